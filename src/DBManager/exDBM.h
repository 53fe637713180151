#pragma once

#include "sharedinterface_export.h"

#include <QByteArray>
#include <QException>
#include <QString>

/**
 * Database errors offered to callers of the data-access classes. The library
 * itself reports failures by results and never throws these; callers that
 * prefer exceptions throw them.
 *
 * Each class appends its own suffix (" >;exDBM", " >;exDBMConnectionLost", ...)
 * to the message, after the suffixes of its bases, so the text shows the whole
 * chain. raise() and clone() are those of exDBMBase in every class: a raised
 * or cloned copy is an exDBMBase with the same message and code.
 *
 * \code
 * try {
 *     throw DBM::exDBMConnectionLost(QStringLiteral("server gone"));
 * } catch (DBM::exDBM& e) {
 *     qWarning() << e.what();   // "server gone >;exDBM >;exDBMUnableToExecuteQuery >;exDBMConnectionLost"
 * }
 * \endcode
 */
namespace DBM {

/// Keeps the message as UTF-8 bytes and answers std::exception::what() with them.
class SHAREDINTERFACE_EXPORT exDBMStdOverrider : public QException
{
public:
    explicit exDBMStdOverrider(const QString& message = QString());
    /// @{
    /// Copies and moves carry the message.
    exDBMStdOverrider(const exDBMStdOverrider&) = default;
    exDBMStdOverrider(exDBMStdOverrider&&) = default;
    exDBMStdOverrider& operator=(const exDBMStdOverrider&) = default;
    exDBMStdOverrider& operator=(exDBMStdOverrider&&) = default;
    /// @}
    ~exDBMStdOverrider() override;

    // The message as UTF-8 bytes, valid as long as the object lives.
    const char* what() const noexcept override;

protected:
    /// Adds text to the end of the message (used by the constructors of derived classes).
    void appendMessage(const char* text);

private:
    QByteArray m_message;
};

/// The base of the family: the message and an error code (-1 unless given).
class SHAREDINTERFACE_EXPORT exDBMBase : public exDBMStdOverrider
{
public:
    explicit exDBMBase(const QString& message = QString());
    exDBMBase(const QString& message, int code);
    /// @{
    /// Copies and moves carry the message and the code.
    exDBMBase(const exDBMBase&) = default;
    exDBMBase(exDBMBase&&) = default;
    exDBMBase& operator=(const exDBMBase&) = default;
    exDBMBase& operator=(exDBMBase&&) = default;
    /// @}
    ~exDBMBase() override;

    using exDBMStdOverrider::what;
    // The message decoded from UTF-8 (non-const; the const what() gives the bytes).
    QString what();
    /// The error code; -1 unless the object was built with one.
    int code() const { return m_code; }

    // Throws a copy of this object as an exDBMBase.
    void raise() const override;
    // A new heap copy as an exDBMBase; the caller owns it.
    exDBMBase* clone() const override;

private:
    int m_code = -1;
};

#define SI_DECLARE_EXDBM(Class, Base)                                                                                  \
    class SHAREDINTERFACE_EXPORT Class : public Base                                                                   \
    {                                                                                                                  \
    public:                                                                                                            \
        explicit Class(const QString& message = QString());                                                            \
        Class(const Class&) = default;                                                                                 \
        Class(Class&&) = default;                                                                                      \
        Class& operator=(const Class&) = default;                                                                      \
        Class& operator=(Class&&) = default;                                                                           \
        ~Class() override;                                                                                             \
    };

// Any database error; the message ends in " >;exDBM".
SI_DECLARE_EXDBM(exDBM, exDBMBase)
// No driver is registered for the engine.
SI_DECLARE_EXDBM(exDBMEngineNotRegistered, exDBM)
// The engine is not supported.
SI_DECLARE_EXDBM(exDBMEngineNotSupported, exDBM)
// The connection string is not valid.
SI_DECLARE_EXDBM(exDBMInvalidConnectionString, exDBM)
// The database could not be opened.
SI_DECLARE_EXDBM(exDBMOpeningFailure, exDBM)
// The statement is not valid SQL.
SI_DECLARE_EXDBM(exDBMSQLStatementError, exDBM)
// A transaction could not be started, committed or rolled back.
SI_DECLARE_EXDBM(exDBMTransactionError, exDBM)
// A statement could not be run.
SI_DECLARE_EXDBM(exDBMUnableToExecuteQuery, exDBM)
// A statement could not be prepared.
SI_DECLARE_EXDBM(exDBMUnableToPrepareQuery, exDBM)
// The connection was lost while a statement ran.
SI_DECLARE_EXDBM(exDBMConnectionLost, exDBMUnableToExecuteQuery)

#undef SI_DECLARE_EXDBM

} // namespace DBM
