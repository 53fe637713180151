#pragma once
// Internal: one option document as read from disk, and the decimals database
// as read at start-up. Not a public header.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace si {

// How a warning names a JSON type: "a number", "text", "an object", ...;
// "missing" for an undefined value.
const char* jsonTypeName(QJsonValue::Type t);

struct DocumentRead
{
    enum State {
        Missing,    // no file
        Unreadable, // a file that does not open (permissions, a folder)
        Damaged,    // bytes that are not a JSON object
        Read
    };
    State state = Missing;
    QByteArray bytes; // what the file held (Damaged, Read)
    QJsonObject obj;  // the root object (Read)
    QString why;      // the reason (Unreadable, Damaged)
};

// The file at path, read and parsed; an error record for a file that does
// not open or parse. The caller holds the documents' mutex.
DocumentRead readDocumentFile(const QString& path);

// Keeps the bytes of a document that a repair is about to replace beside it,
// as path + ".bad", and says so as a warning. False when they could not be kept.
bool keepDamagedDocument(const QString& path, const QByteArray& bytes, const QString& why);

struct DecimalsRead
{
    bool ok = false;
    QJsonArray system; // "Decimals", sorted by "xh"
    QJsonArray user;   // "DecimalsUser", sorted by "xh"
    QString error;
};

// Both decimals tables (only "Decimals" unless withUser). A database that is
// not there is an error and is not created; with busyMs > 0 a locked database
// is waited for that long at most.
DecimalsRead readDecimalsDatabase(bool withUser, int busyMs);

} // namespace si
