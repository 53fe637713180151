#include "DBManager/exDBM.h"

namespace DBM {

/*!
  Keeps \a message as UTF-8 bytes.
*/
exDBMStdOverrider::exDBMStdOverrider(const QString& message)
    : m_message(message.toUtf8())
{
}

exDBMStdOverrider::~exDBMStdOverrider() = default;

/*!
  The message bytes (UTF-8, NUL-terminated); never null.
*/
const char* exDBMStdOverrider::what() const noexcept
{
    return m_message.constData();
}

void exDBMStdOverrider::appendMessage(const char* text)
{
    m_message.append(text);
}

/*!
  An error with \a message and the code -1.
*/
exDBMBase::exDBMBase(const QString& message)
    : exDBMStdOverrider(message)
{
}

/*!
  An error with \a message and \a code.
*/
exDBMBase::exDBMBase(const QString& message, int code)
    : exDBMStdOverrider(message)
    , m_code(code)
{
}

exDBMBase::~exDBMBase() = default;

/*!
  The message decoded from UTF-8.
*/
QString exDBMBase::what()
{
    return QString::fromUtf8(exDBMStdOverrider::what());
}

/*!
  Throws a copy of this error as an exDBMBase (message and code kept).
*/
void exDBMBase::raise() const
{
    throw exDBMBase(*this);
}

/*!
  A heap copy of this error as an exDBMBase (message and code kept); the
  caller deletes it.
*/
exDBMBase* exDBMBase::clone() const
{
    return new exDBMBase(*this);
}

#define SI_DEFINE_EXDBM(Class, Base)                                                                                   \
    Class::Class(const QString& message)                                                                               \
        : Base(message)                                                                                                \
    {                                                                                                                  \
        appendMessage(" >;" #Class);                                                                                   \
    }                                                                                                                  \
    Class::~Class() = default;

SI_DEFINE_EXDBM(exDBM, exDBMBase)
SI_DEFINE_EXDBM(exDBMEngineNotRegistered, exDBM)
SI_DEFINE_EXDBM(exDBMEngineNotSupported, exDBM)
SI_DEFINE_EXDBM(exDBMInvalidConnectionString, exDBM)
SI_DEFINE_EXDBM(exDBMOpeningFailure, exDBM)
SI_DEFINE_EXDBM(exDBMSQLStatementError, exDBM)
SI_DEFINE_EXDBM(exDBMTransactionError, exDBM)
SI_DEFINE_EXDBM(exDBMUnableToExecuteQuery, exDBM)
SI_DEFINE_EXDBM(exDBMUnableToPrepareQuery, exDBM)
SI_DEFINE_EXDBM(exDBMConnectionLost, exDBMUnableToExecuteQuery)

#undef SI_DEFINE_EXDBM

} // namespace DBM
