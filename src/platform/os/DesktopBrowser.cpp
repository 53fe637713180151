/*
 * Finds the user's default web browser on a freedesktop.org desktop. defaultBrowserPath walks the
 * mimeapps.list files in the order mimeappsFiles gives and reads the http scheme handler ids with
 * keyFileValue. It locates each id's desktop entry through findDesktopFile and takes the program
 * from the entry's Exec line with execProgram. The first handler whose program resolves to an
 * executable wins; the helpers keep no state.
 */
#include "platform/os/DesktopBrowser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QTextStream>

namespace os {

namespace {

// Splits a colon-separated variable, using fallback when it is unset or empty; empty entries are
// dropped, so "/a::/b" gives two folders, and an unset XDG_DATA_DIRS gives /usr/local/share and
// /usr/share.
QStringList envDirs(const char* name, const QString& fallback)
{
    const QString value = qEnvironmentVariable(name);
    QStringList dirs;
    for (const QString& d : (value.isEmpty() ? fallback : value).split(QLatin1Char(':'), Qt::SkipEmptyParts))
        dirs << d;
    return dirs;
}

QString homeDir(const char* name, const QString& underHome)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QDir::homePath() + underHome : value;
}

// The mimeapps.list files in the order the freedesktop.org standard gives.
QStringList mimeappsFiles()
{
    // Desktop names are lower-cased for the file prefix: XDG_CURRENT_DESKTOP="ubuntu:GNOME" makes
    // each folder try ubuntu-mimeapps.list, then gnome-mimeapps.list, then mimeapps.list.
    QStringList desktops;
    for (const QString& d : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        desktops << d.toLower();
    QStringList dirs;
    dirs << homeDir("XDG_CONFIG_HOME", QStringLiteral("/.config"));
    dirs << envDirs("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    const QString dataHome = homeDir("XDG_DATA_HOME", QStringLiteral("/.local/share"));
    const QStringList dataDirs = envDirs("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    dirs << dataHome + QStringLiteral("/applications");
    for (const QString& d : dataDirs)
        dirs << d + QStringLiteral("/applications");
    QStringList files;
    for (const QString& dir : qAsConst(dirs)) {
        for (const QString& desktop : qAsConst(desktops))
            files << dir + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list");
        files << dir + QStringLiteral("/mimeapps.list");
    }
    return files;
}

QStringList applicationDirs()
{
    QStringList dirs;
    dirs << homeDir("XDG_DATA_HOME", QStringLiteral("/.local/share")) + QStringLiteral("/applications");
    for (const QString& d : envDirs("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")))
        dirs << d + QStringLiteral("/applications");
    return dirs;
}

// The value of key in [group] of a desktop-style key file; empty when absent.
QString keyFileValue(const QString& path, const QString& group, const QString& key)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream in(&f);
    in.setCodec("UTF-8");
    bool inGroup = false;
    const QString header = QLatin1Char('[') + group + QLatin1Char(']');
    // Lines are trimmed, every header line switches the current group, and only an exact header
    // match turns reading on, so keys of other groups and comment lines are ignored.
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == header;
            continue;
        }
        if (!inGroup || line.startsWith(QLatin1Char('#')))
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        // eq > 0 skips lines that start with '='; the first matching key is returned, so a later
        // duplicate or a localized key such as Exec[de] is never taken.
        if (eq > 0 && line.leftRef(eq).trimmed() == key)
            return line.mid(eq + 1).trimmed();
    }
    return QString();
}

QString findDesktopFile(const QString& id)
{
    // The data-home folder is searched first, so a user's own desktop entry shadows a system one
    // with the same id.
    for (const QString& dir : applicationDirs()) {
        const QString path = dir + QLatin1Char('/') + id;
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

// The program of an Exec line: its first word, with the quoting rules of
// desktop entries (double quotes, backslash escapes inside them).
QString execProgram(const QString& exec)
{
    QString word;
    bool quoted = false;
    for (int i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            // A backslash inside quotes takes the next character literally; outside quotes it is
            // kept as an ordinary character.
            if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                word += exec.at(++i);
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c.isSpace()) {
            // Leading spaces are skipped and the first space after a word ends it: "/opt/My
            // Browser/run" %u (quoted) yields /opt/My Browser/run, and firefox %u yields firefox.
            if (!word.isEmpty())
                break;
        } else {
            word += c;
        }
    }
    return word;
}

} // namespace

QString defaultBrowserPath()
{
    for (const QString& file : mimeappsFiles()) {
        const QString handlers =
            keyFileValue(file, QStringLiteral("Default Applications"), QStringLiteral("x-scheme-handler/http"));
        // A value may list several ids, such as "a.desktop;b.desktop;", tried in order; an
        // unreadable mimeapps file gives no ids and the search moves to the next file.
        for (const QString& id : handlers.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString desktopFile = findDesktopFile(id.trimmed());
            if (desktopFile.isEmpty())
                continue;
            const QString program =
                execProgram(keyFileValue(desktopFile, QStringLiteral("Desktop Entry"), QStringLiteral("Exec")));
            if (program.isEmpty())
                continue;
            // An absolute program must be an existing executable file; otherwise the next handler
            // is tried instead of searching PATH.
            if (QDir::isAbsolutePath(program)) {
                const QFileInfo info(program);
                if (info.isFile() && info.isExecutable())
                    return info.absoluteFilePath();
                continue;
            }
            const QString found = QStandardPaths::findExecutable(program);
            if (!found.isEmpty())
                return found;
        }
    }
    return QString();
}

} // namespace os
