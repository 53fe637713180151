#include "SharedInterface/Defer.h"

/*!
  A guard with nothing to run.
*/
Defer::Defer() = default;

/*!
  A guard that runs \a fn when it is destroyed.
*/
Defer::Defer(const std::function<void()>& fn)
    : m_fn(fn)
{
}

/*!
  Runs the function unless it was cancelled or is empty.
*/
Defer::~Defer()
{
    if (!m_cancel && m_fn)
        m_fn();
}

void Defer::SetCancelExec(const bool& cancel)
{
    m_cancel = cancel;
}
