// sitool md5 / taskkey: file hashes and task keys.
#include "SitoolCommand.h"

#include "SharedInterface/SharedInterface.h"

#include <QFile>
#include <QFileInfo>

namespace {

int runMd5(const QStringList& args, sitool::Io& io)
{
    // Exactly one argument, the file path.
    if (args.size() != 1)
        return io.usage(QStringLiteral("usage: sitool md5 FILE"));
    const QString& path = args.at(0);
    const QFileInfo info(path);
    // A folder is tested before existence, because exists() is also true for folders and would
    // otherwise give a misleading message.
    if (info.isDir())
        return io.fail(QStringLiteral("%1 is a folder, not a file").arg(path));
    if (!info.exists())
        return io.fail(QStringLiteral("no such file: %1").arg(path));
    // An empty MD5 means failure. The file is then opened only so that QFile::errorString can
    // supply the reason for the message.
    const QString md5 = SharedInterface::getFileMd5(path);
    if (md5.isEmpty()) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return io.fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    }
    io.out << md5 << '\n';
    return 0;
}

// "new" prints a fresh key as JSON; "check JSON" prints the number the key
// carries and succeeds when it is 2 (a key made by "new").
int runTaskKey(const QStringList& args, sitool::Io& io)
{
    if (args.size() == 1 && args.at(0) == QLatin1String("new")) {
        io.out << SharedInterface::CreateTaskKey() << '\n';
        return 0;
    }
    if (args.size() == 2 && args.at(0) == QLatin1String("check")) {
        // An empty result means the text is not a key.
        const QString number = SharedInterface::GetTaskKey(args.at(1));
        if (number.isEmpty())
            return io.fail(QStringLiteral("not a task key: expected {\"V1\":\"<ten digits><number>\"}"));
        // The carried number is printed even when the check fails, and the stream is flushed so it
        // appears before the failure message.
        io.out << number << '\n';
        if (number != QLatin1String("2")) {
            io.out.flush();
            return io.fail(QStringLiteral("task key does not check: carries %1, expected 2").arg(number));
        }
        return 0;
    }
    return io.usage(QStringLiteral("usage: sitool taskkey new | sitool taskkey check JSON"));
}

} // namespace

SITOOL_COMMAND("md5", "md5 FILE", "MD5 of a file's bytes (32 lower-case hex digits)", runMd5)
SITOOL_COMMAND("taskkey", "taskkey new | taskkey check JSON", "make a task key, or check one", runTaskKey)
