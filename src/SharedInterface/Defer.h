#pragma once

#include "sharedinterface_export.h"

#include <functional>

/**
 * A scope guard: runs its function when it goes out of scope, unless
 * cancelled.
 *
 * \code
 * file.open(QIODevice::ReadOnly);
 * Defer closing([&] { file.close(); });
 * \endcode
 */
class SHAREDINTERFACE_EXPORT Defer
{
public:
    Defer();
    explicit Defer(const std::function<void()>& fn);
    ~Defer();
    Defer(const Defer&) = delete;
    Defer& operator=(const Defer&) = delete;

    /// With true the function is not run at the end of the scope.
    void SetCancelExec(const bool& cancel);

private:
    std::function<void()> m_fn;
    bool m_cancel = false;
};
