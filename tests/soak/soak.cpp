// The soak: several processes drive the service channel (ServicesUtil and the
// reference service ZIRovorad.exe), the batch channel (zAzeUtil, zAzeMessage
// and a page process relayed through it, against vuradorar.exe) and the
// settings store at once, while the driver kills (SIGKILL) and stops
// (SIGSTOP, SIGCONT) services and clients at random moments. At the end it
// reads every process's event log (soak_roles.cpp) and prints the summary.
//
//   soak drive SECONDS LOGDIR        the driver; run from the application
//                                    directory (scripts/soak sets one up)
//   soak ROLE INDEX LOGDIR [SOCKET]  a client (started by the driver)
//
// Exit 0 when nothing was misrouted, duplicated, lost without the
// documented failure, torn, left running or left in the runtime folder.
#include "SoakLog.h"

#include "HttpUtil/Prepar.h"
#include "HttpUtil/ServicesUtil.h"
#include "platform/os/MessageWindow.h"
#include "platform/os/ProgramProcesses.h"
#include "platform/os/RuntimeDir.h"
#include "platform/zudera.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <map>
#include <memory>

namespace soak {

namespace {

// Inclusive on both ends: bounded(hi - lo + 1) yields 0..hi-lo, so rnd(200, 1500) gives 200 to
// 1500 ms and rnd(0, 1) picks one of two choices.
quint32 rnd(quint32 lo, quint32 hi)
{
    return lo + QRandomGenerator::global()->bounded(hi - lo + 1);
}

// Sends a signal to a process by its id (SIGSTOP and SIGCONT have no Qt form).
void sendSignal(qint64 pid, const char* sig)
{
    // Runs /bin/kill with "-KILL", "-STOP" or "-CONT" and waits for it to finish; the return value
    // is not checked.
    QProcess::execute(QStringLiteral("/bin/kill"), {QStringLiteral("-%1").arg(sig), QString::number(pid)});
}

// One process the driver runs: a service or a client.
struct Member
{
    // The role decides the program started and the argument list (see start) and its log category
    // (see category).
    QString role;  // ZIRovorad, vuradorar, svc, bat, win, page, set
    // Counts from 0 among members of the same role; it names the client's output file and is
    // passed to the client as INDEX.
    int index = 0; // of its role
    std::unique_ptr<QProcess> proc;
    // Kept after the process ends, so onFinished can match it against m_killedPids.
    qint64 pid = 0;
    // Set while the process is held by SIGSTOP and not yet resumed; chaos skips such a member, and
    // shutDown resumes it.
    bool stopped = false;
};

class Driver : public QObject
{
public:
    Driver(int seconds, const QString& logDir)
        : m_seconds(seconds)
        , m_logDir(logDir)
        , m_appDir(QCoreApplication::applicationDirPath())
        , m_log(logDir + QStringLiteral("/driver.txt"))
    {
        // Passed only to the "win" and "page" clients as their SOCKET argument.
        m_socket = m_logDir + QStringLiteral("/bus.sock");
    }

    int run();

private:
    QString category(const Member& m) const;
    void start(Member& m);
    void onFinished(Member* m);
    void chaos();
    void shutDown();
    qint64 servicePid(const Member& m) const;
    int report();

    int m_seconds;
    QString m_logDir;
    QString m_appDir;
    QString m_socket;
    Log m_log;
    std::vector<std::unique_ptr<Member>> m_members;
    // Set in shutDown; from then on chaos stops and no ended process is restarted.
    bool m_ending = false;
    // Set for the last part of the run; chaos stops acting, while ended processes are still
    // restarted.
    bool m_calm = false;
    // Pids the driver ended on purpose; onFinished does not report their end as a failure.
    QSet<qint64> m_killedPids;
    QSet<qint64> m_allPids;
    int m_hung = 0;
    QStringList m_failedEnds;
    // Counts per category, printed in the summary; the "client-batch-shm" kill count is also used
    // there.
    QMap<QString, int> m_kills, m_stops;
};

// The categories written to driver.txt; report relies on the "service-" prefix and on
// "client-batch-shm", so renaming them changes what report counts.
QString Driver::category(const Member& m) const
{
    if (m.role == QLatin1String("ZIRovorad"))
        return QStringLiteral("service-svc");
    if (m.role == QLatin1String("vuradorar"))
        return QStringLiteral("service-batch");
    if (m.role == QLatin1String("bat"))
        return QStringLiteral("client-batch-shm");
    return QStringLiteral("client-") + m.role;
}

qint64 Driver::servicePid(const Member& m) const
{
    // The batch service may have been started by a client (zAzeUtil starts it
    // when a write fails): find this installation's one.
    if (m.role == QLatin1String("vuradorar"))
        return Prepar::GetZAzePid();
    // Zero while the process is not running, which makes chaos pass over this member.
    return m.proc && m.proc->state() == QProcess::Running ? m.proc->processId() : 0;
}

void Driver::start(Member& m)
{
    // No batch service is started while Prepar::IsStartCurrent() returns true.
    if (m.role == QLatin1String("vuradorar") && Prepar::IsStartCurrent())
        return;
    // Replaces any previous QProcess of this member, which is destroyed here.
    m.proc = std::make_unique<QProcess>();
    m.proc->setWorkingDirectory(m_appDir);
    // Output is appended, so a restarted member adds to the same ROLE INDEX.out file; standard
    // error is discarded.
    m.proc->setStandardOutputFile(m_logDir + QStringLiteral("/%1%2.out").arg(m.role).arg(m.index), QIODevice::Append);
    m.proc->setStandardErrorFile(QProcess::nullDevice());
    QString program;
    QStringList args;
    if (m.role == QLatin1String("ZIRovorad")) {
        program = m_appDir + QStringLiteral("/ZIRovorad.exe");
    } else if (m.role == QLatin1String("vuradorar")) {
        program = m_appDir + QLatin1Char('/') + Prepar::ZAzeName() + QStringLiteral(".exe");
        args = QStringList{QStringLiteral("zAze"), QStringLiteral("soak")};
    } else {
        // Clients are this same executable, started as "ROLE INDEX LOGDIR [SOCKET]", which main
        // sends to runRole.
        program = QCoreApplication::applicationFilePath();
        args = QStringList{m.role, QString::number(m.index), m_logDir};
        if (m.role == QLatin1String("win") || m.role == QLatin1String("page"))
            args << m_socket;
    }
    // The Member lives in its own heap block owned by m_members, so this pointer stays valid for
    // the driver's lifetime.
    Member* self = &m;
    QObject::connect(m.proc.get(), qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
                     [this, self] { onFinished(self); });
    m.proc->start(program, args);
    // Waits up to 10 s; processId() is 0 if the start failed, and that 0 is logged and recorded as
    // the pid.
    m.proc->waitForStarted(10000);
    m.pid = m.proc->processId();
    m.stopped = false;
    m_allPids.insert(m.pid);
    m_log.line(QStringLiteral("START %1 %2").arg(category(m)).arg(m.pid));
}

void Driver::onFinished(Member* m)
{
    // END lines carry category, pid and exit code.
    m_log.line(QStringLiteral("END %1 %2 %3").arg(category(*m)).arg(m->pid).arg(m->proc->exitCode()));
    // A crash, or an end with an error, that the driver did not cause. (The
    // batch service exits with 3 when another one of the installation runs.)
    // The main program on the window channel ends (kills) a batch service that
    // does not answer its verification and starts another.
    const bool expectedExit = m->proc->exitCode() == 0 || (m->role == QLatin1String("vuradorar") &&
                                                           (m->proc->exitCode() == 3 || m->proc->exitCode() == 9));
    // Only an end the driver did not cause is reported, and only a crash or an exit code that is
    // not expected for the role.
    if (!m_killedPids.contains(m->pid) && (m->proc->exitStatus() == QProcess::CrashExit || !expectedExit)) {
        m_failedEnds << QStringLiteral("%1 %2 ended by itself with %3 %4")
                            .arg(category(*m))
                            .arg(m->pid)
                            .arg(m->proc->exitStatus() == QProcess::CrashExit ? "a crash" : "exit code")
                            .arg(m->proc->exitCode());
    }
    if (m_ending)
        return;
    // Back after a short while, as a user or the application would bring it.
    QTimer::singleShot(int(rnd(200, 1500)), this, [this, m] {
        // The member may already have been restarted meanwhile (for the batch service, by chaos),
        // so it is started again only while nothing runs in it.
        if (!m_ending && (!m->proc || m->proc->state() == QProcess::NotRunning))
            start(*m);
    });
}

void Driver::chaos()
{
    if (m_ending || m_calm)
        return;
    // Every member has the same chance, services and clients alike.
    Member& m = *m_members[rnd(0, quint32(m_members.size() - 1))];
    const qint64 pid = servicePid(m);
    // Members without a running process, and members already stopped, are skipped on this turn.
    if (pid > 0 && !m.stopped) {
        if (rnd(0, 1) == 0) {
            // Recorded before the signal, so that onFinished already sees the pid as killed when
            // the process ends.
            m_killedPids.insert(pid);
            ++m_kills[category(m)];
            m_log.line(QStringLiteral("KILL %1 %2").arg(category(m)).arg(pid));
            sendSignal(pid, "KILL");
            // A batch service started by a client is not this member's QProcess, so no finished
            // signal will restart it; this timer does it instead.
            if (m.role == QLatin1String("vuradorar") && pid != m.pid) {
                // Not necessarily the driver's child: bring it back here.
                QTimer::singleShot(int(rnd(300, 1500)), this, [this, &m] {
                    if (!m_ending && !Prepar::IsStartCurrent())
                        start(m);
                });
            }
        } else {
            ++m_stops[category(m)];
            m.stopped = true;
            m_log.line(QStringLiteral("STOP %1 %2").arg(category(m)).arg(pid));
            sendSignal(pid, "STOP");
            // The pid is captured, so the CONT goes to the process that was stopped even if the
            // member is running a different process by then.
            QTimer::singleShot(int(rnd(200, 2500)), this, [this, &m, pid] {
                sendSignal(pid, "CONT");
                m.stopped = false;
                m_log.line(QStringLiteral("CONT %1 %2").arg(category(m)).arg(pid));
            });
        }
    }
    // Reschedules itself every 0.5 to 2 s; once the run is calm or ending, the early return above
    // ends the chain.
    QTimer::singleShot(int(rnd(500, 2000)), this, [this] { chaos(); });
}

void Driver::shutDown()
{
    // Set first, so the finished handlers that the ends below trigger schedule no restarts.
    m_ending = true;
    // Creates an empty file named "stop" in the log directory.
    QFile(m_logDir + QStringLiteral("/stop")).open(QIODevice::WriteOnly);
    for (auto& m : m_members) {
        if (m->stopped) {
            // A stopped process would never finish its wait below, so every stopped process is
            // resumed before the waits.
            sendSignal(servicePid(*m), "CONT");
            m->stopped = false;
        }
    }
    // Clients first (a window-channel wait lasts 30 s at most), then services.
    QElapsedTimer t;
    t.start();
    for (auto& m : m_members) {
        if (m->role == QLatin1String("ZIRovorad") || m->role == QLatin1String("vuradorar") || !m->proc)
            continue;
        // All clients share one 70 s budget, with at least 1 s each: after 65 s have gone, the
        // next client gets 5 s; after 70 s, each remaining one gets 1 s.
        if (!m->proc->waitForFinished(int(qMax<qint64>(1000, 70000 - t.elapsed())))) {
            ++m_hung;
            // A hung client is counted in m_hung and fails the run; its forced end is not also
            // reported as a failure by itself.
            m_killedPids.insert(m->pid);
            m_log.line(QStringLiteral("HUNG %1 %2").arg(category(*m)).arg(m->pid));
            m->proc->kill();
            m->proc->waitForFinished(5000);
        }
    }
    for (auto& m : m_members) {
        if (m->role == QLatin1String("ZIRovorad") && m->proc) {
            m_killedPids.insert(m->pid);
            // Asked to end with SIGTERM first, then killed if it has not ended after 10 s.
            m->proc->terminate();
            if (!m->proc->waitForFinished(10000)) {
                m->proc->kill();
                m->proc->waitForFinished(5000);
            }
        }
    }
    // Asks whichever batch service the installation reports to end, up to 10 times, until
    // Prepar::GetZAzePid() returns 0; this covers a batch service started by a client.
    for (int pid = Prepar::GetZAzePid(), tries = 0; pid != 0 && tries < 10; pid = Prepar::GetZAzePid(), ++tries) {
        m_killedPids.insert(pid); // ended without a chance to clean up
        Prepar::shutDownProcess(QString::number(pid));
    }
    // Collects the remaining finished signals so every END line is written before report reads the
    // logs.
    for (auto& m : m_members)
        if (m->proc)
            m->proc->waitForFinished(5000);
}

int Driver::run()
{
    // Eleven processes at a time: one of each service, three service-channel clients, two batch
    // clients, one window client, one page client and two settings clients.
    const QStringList roles{QStringLiteral("ZIRovorad"), QStringLiteral("vuradorar"), QStringLiteral("svc"),
                            QStringLiteral("svc"),       QStringLiteral("svc"),       QStringLiteral("bat"),
                            QStringLiteral("bat"),       QStringLiteral("win"),       QStringLiteral("page"),
                            QStringLiteral("set"),       QStringLiteral("set")};
    QHash<QString, int> count;
    for (const QString& r : roles) {
        m_members.push_back(std::make_unique<Member>());
        m_members.back()->role = r;
        // Gives the svc members indices 0, 1, 2 and the set members 0, 1; the index of a set
        // client picks its settings field in report.
        m_members.back()->index = count[r]++;
    }
    for (auto& m : m_members)
        start(*m);
    // The last quarter (at least 20 s) is calm, so that every death before
    // it has time to show its recovery.
    const int calmAfter = qMax(m_seconds * 750, m_seconds * 1000 - 20000);
    QTimer::singleShot(2000, this, [this] { chaos(); });
    QTimer::singleShot(calmAfter, this, [this] {
        m_calm = true;
        m_log.line(QStringLiteral("CALM"));
    });
    QTimer::singleShot(m_seconds * 1000, this, [] { QCoreApplication::quit(); });
    // Returns after the quit at m_seconds; shutDown and report then run outside the event loop.
    QCoreApplication::exec();
    shutDown();
    return report();
}

// One client request, gathered from the lines that share its channel and id.
struct Request
{
    QString chan;
    qint64 sentAt = 0;
    // A null QChar means no outcome line was seen.
    QChar outcome;
    qint64 elapsed = 0;
    // The time of the outcome; for a settings save it holds the value written instead (see the W
    // and V lines).
    qint64 at = 0;
};

int timeoutOf(const QString& chan)
{
    if (chan == QLatin1String("bat"))
        return 10000;
    if (chan == QLatin1String("win") || chan == QLatin1String("rel"))
        return 30000;
    // Every other channel uses the service channel's reply time-out.
    return ServicesUtil::ReplyTimeout();
}

int Driver::report()
{
    // Allowance on top of a documented time-out: a stopped client (at most
    // 2.5 s) on a loaded machine.
    const int grace = 8000;
    struct Counts
    {
        int sent = 0, answered = 0, failed = 0, lost = 0, misrouted = 0, duplicated = 0, late = 0, cut = 0;
        int deliveries = 0, deliveriesMissing = 0;
    };
    std::map<QString, Counts> byChan;
    int torn = 0, setChecked = 0, setWrong = 0, heartbeatsSent = 0, heartbeatsSeen = 0;
    // Times of answers, used below to decide whether a service came back after its death.
    QList<qint64> answerTimes[2]; // 0 service channel, 1 batch channels
    QList<qint64> batFailTimes;
    QMap<int, QPair<qint64, int>> lastSetValue; // index -> (time, value) of the last save
    QMap<int, QSet<int>> setValues;
    QStringList problems;

    // Reads each client's "*.log" event log; driver.txt and the .out files do not match and are
    // read separately or not at all.
    const QFileInfoList logs = QDir(m_logDir).entryInfoList({QStringLiteral("*.log")}, QDir::Files);
    for (const QFileInfo& fi : logs) {
        QFile f(fi.absoluteFilePath());
        f.open(QIODevice::ReadOnly);
        const QList<QByteArray> lines = f.readAll().split('\n');
        // The text ends with a newline, so the second-to-last piece is the last line; if it ends
        // with " E", the client ended normally, and a request with no outcome is then lost rather
        // than cut.
        const bool ended = lines.size() >= 2 && lines.at(lines.size() - 2).endsWith(" E");
        // Takes the single character after "set" in the file name as the client's index, so this
        // works only for indices 0 to 9.
        const int setIndex = fi.fileName().startsWith(QLatin1String("set")) ? fi.fileName().mid(3, 1).toInt() : -1;
        std::map<QString, Request> requests;
        QMap<QString, int> deliveries;
        for (const QByteArray& raw : lines) {
            // Line format "<ms> <kind> <chan> <id> [<value>]"; lines with fewer than two words are
            // skipped, the empty last piece among them.
            const QStringList w = QString::fromUtf8(raw).split(QLatin1Char(' '));
            if (w.size() < 2)
                continue;
            const qint64 at = w.at(0).toLongLong();
            const QString kind = w.at(1);
            const QString chan = w.value(2);
            const QString key = chan + QLatin1Char('/') + w.value(3);
            // A repeated send line with the same key replaces the earlier record.
            if (kind == QLatin1String("S")) {
                requests[key] = Request{chan, at, QChar(), 0, 0};
            } else if (kind == QLatin1String("A") || kind == QLatin1String("F") || kind == QLatin1String("M")) {
                // An outcome without a send line still creates a record, which is then counted as
                // sent.
                Request& r = requests[key];
                r.chan = chan;
                r.outcome = kind.at(0);
                r.elapsed = w.value(4).toLongLong();
                r.at = at;
            } else if (kind == QLatin1String("D")) {
                ++byChan[chan].duplicated;
            } else if (kind == QLatin1String("G")) {
                ++byChan[chan].late;
            } else if (kind == QLatin1String("N")) {
                // Deliveries counted for the channel "ntf" go to "svn", all others to "svb"; they
                // are also counted per request id, to find missing ones.
                ++byChan[chan == QLatin1String("ntf") ? QStringLiteral("svn") : QStringLiteral("svb")].deliveries;
                ++deliveries[(chan == QLatin1String("ntf") ? QStringLiteral("svn/") : QStringLiteral("svb/")) +
                             w.value(3)];
            } else if (kind == QLatin1String("H")) {
                if (chan == QLatin1String("sent"))
                    ++heartbeatsSent;
                else
                    heartbeatsSeen += w.value(3).toInt();
            } else if (kind == QLatin1String("T")) {
                ++torn;
            } else if (kind == QLatin1String("W")) {
                // Remembers every value this settings client saved, and its last one.
                setValues[setIndex].insert(w.value(4).toInt());
                lastSetValue[setIndex] = qMakePair(at, w.value(4).toInt());
                requests[key].outcome = QLatin1Char('W');
                // Keeps the value written in the request's time field, for the V line of the same
                // save to compare with.
                requests[key].at = w.value(4).toInt();
            } else if (kind == QLatin1String("V")) {
                ++setChecked;
                // A mismatch between the value read back and the value written, or a read of
                // "none", counts as wrong.
                if (w.value(4).toInt() != int(requests[key].at) || w.value(4) == QLatin1String("none")) {
                    ++setWrong;
                    problems << QStringLiteral("%1: save %2 wrote %3, the document holds %4")
                                    .arg(fi.fileName(), w.value(3))
                                    .arg(requests[key].at)
                                    .arg(w.value(4));
                }
                // A checked save counts as answered, whatever the comparison gave.
                requests[key].outcome = QLatin1Char('A');
            } else if (kind == QLatin1String("M")) {
                ++byChan[chan].misrouted;
            }
        }
        for (const auto& kv : requests) {
            const Request& r = kv.second;
            Counts& c = byChan[r.chan];
            ++c.sent;
            if (r.outcome == QLatin1Char('A')) {
                ++c.answered;
                if (r.chan != QLatin1String("set"))
                    answerTimes[r.chan.startsWith(QLatin1String("sv")) ? 0 : 1] << r.at;
                if (r.chan == QLatin1String("svn") || r.chan == QLatin1String("svb"))
                    c.deliveriesMissing += qMax(0, 2 - deliveries.value(kv.first));
            } else if (r.outcome == QLatin1Char('M')) {
                ++c.misrouted;
            } else if (r.outcome == QLatin1Char('F')) {
                // A failure within the channel's time-out plus grace is the failure the channel is
                // expected to report; a later one is lost.
                if (r.elapsed <= timeoutOf(r.chan) + grace) {
                    ++c.failed;
                    if (r.chan == QLatin1String("bat"))
                        batFailTimes << r.sentAt;
                } else {
                    ++c.lost;
                    problems
                        << QStringLiteral("%1: %2 failed only after %3 ms").arg(fi.fileName(), kv.first).arg(r.elapsed);
                }
            } else if (!ended) {
                // Its log has no final " E" line, so the client was killed before the answer.
                ++c.cut; // its process was killed before the answer
            } else {
                ++c.lost;
                problems << QStringLiteral("%1: %2 has no outcome").arg(fi.fileName(), kv.first);
            }
        }
    }

    // Deaths of services and their recovery; failures of the batch channel
    // near a kill of a batch client.
    int recovered = 0, unrecovered = 0, batFailsNearClientKill = 0;
    {
        QFile f(m_logDir + QStringLiteral("/driver.txt"));
        f.open(QIODevice::ReadOnly);
        QList<qint64> batClientKills;
        for (const QByteArray& raw : f.readAll().split('\n')) {
            const QStringList w = QString::fromUtf8(raw).split(QLatin1Char(' '));
            if (w.value(1) != QLatin1String("KILL"))
                continue;
            // Driver lines are "<ms> <kind> <category> <pid>", as written through m_log.
            const qint64 at = w.at(0).toLongLong();
            if (w.value(2) == QLatin1String("client-batch-shm"))
                batClientKills << at;
            if (!w.value(2).startsWith(QLatin1String("service-")))
                continue;
            // A service death counts as recovered if any answer on its channel came after the
            // kill.
            const QList<qint64>& answers = answerTimes[w.value(2) == QLatin1String("service-svc") ? 0 : 1];
            bool back = false;
            for (qint64 a : answers)
                back = back || a > at;
            if (back) {
                ++recovered;
            } else {
                ++unrecovered;
                problems << QStringLiteral("no answer after the death of %1 at %2").arg(w.value(2)).arg(at);
            }
        }
        for (qint64 t : batFailTimes) {
            for (qint64 k : batClientKills) {
                // Counted when the failed call was sent between 1 s before and 15 s after a
                // batch-client kill; each failure counts once.
                if (t >= k - 1000 && t <= k + 15000) {
                    ++batFailsNearClientKill;
                    break;
                }
            }
        }
    }

    // The settings documents: whole, and holding what each field's owner
    // saved last.
    {
        // Read from the application directory, where the settings clients save.
        QFile f(m_appDir + QString::fromUtf8(UserOptionConfigFilePath));
        f.open(QIODevice::ReadOnly);
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
        if (!doc.isObject()) {
            ++torn;
            problems << QStringLiteral("the user option document is not whole JSON at the end");
        } else {
            const QJsonObject basic = doc.object().value(QStringLiteral("BasicSettings")).toObject();
            for (auto it = setValues.cbegin(); it != setValues.cend(); ++it) {
                // The client with index 0 owns "FreeTime"; every other index owns "TimeInterval".
                const QString key = it.key() == 0 ? QStringLiteral("FreeTime") : QStringLiteral("TimeInterval");
                const int v = basic.value(key).toInt();
                // The final value must be one that its owning client saved at some time, not
                // necessarily the last one.
                if (!it->contains(v)) {
                    ++setWrong;
                    problems << QStringLiteral("%1 = %2 at the end, a value nobody saved").arg(key).arg(v);
                }
            }
        }
    }

    // Processes and runtime entries.
    int processesLeft = 0;
    const QStringList programs{m_appDir + QStringLiteral("/ZIRovorad.exe"),
                               m_appDir + QLatin1Char('/') + Prepar::ZAzeName() + QStringLiteral(".exe"),
                               QCoreApplication::applicationFilePath()};
    for (const QString& p : programs) {
        for (qint64 pid : os::listProgramProcesses(p)) {
            // The driver runs the same executable as the clients, so its own pid is not counted.
            if (pid == QCoreApplication::applicationPid())
                continue;
            ++processesLeft;
            problems << QStringLiteral("process %1 (%2) still runs").arg(pid).arg(p);
        }
    }
    // A killed process cannot clean up after itself: what its windows left is
    // swept by the next window made or destroyed in the runtime folder, as
    // here. Whatever remains after that is left behind for good.
    const int entriesOfKilled = os::sweepDeadWindows();
    int entriesLeft = 0;
    const QString runtime = os::runtimeDir();
    for (const QFileInfo& e : QDir(runtime + QStringLiteral("/hwnd")).entryInfoList(QDir::System | QDir::Files)) {
        // The owner pid is read from the entry's file name, taken as a number shifted right by 20
        // bits.
        const qint64 owner = e.fileName().toLongLong() >> 20;
        ++entriesLeft;
        problems << QStringLiteral("runtime entry %1 of process %2, which has ended").arg(e.filePath()).arg(owner);
    }
    // Printed only; leftover shared-memory files do not fail the run.
    const int shmLeft = QDir(runtime + QStringLiteral("/shm")).entryList(QDir::Files).size();

    QTextStream out(stdout);
    out << "soak: " << m_seconds << " s, " << m_members.size() << " processes at a time\n";
    // A negative field width left-aligns the channel name; the other columns are right-aligned.
    out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9\n")
               .arg("channel", -8)
               .arg("sent", 7)
               .arg("answered", 9)
               .arg("failed", 7)
               .arg("lost", 5)
               .arg("misrouted", 10)
               .arg("duplicated", 11)
               .arg("late", 5)
               .arg("cut-by-kill", 12);
    // The totals leave out late and cut requests, which are shown only per channel.
    Counts total;
    for (const auto& kv : byChan) {
        const Counts& c = kv.second;
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
                   .arg(kv.first, -8)
                   .arg(c.sent, 7)
                   .arg(c.answered, 9)
                   .arg(c.failed, 7)
                   .arg(c.lost, 5)
                   .arg(c.misrouted, 10)
                   .arg(c.duplicated, 11)
                   .arg(c.late, 5)
                   .arg(c.cut, 12);
        if (kv.first == QLatin1String("svn") || kv.first == QLatin1String("svb"))
            out << "  deliveries " << c.deliveries << ", missing " << c.deliveriesMissing;
        out << '\n';
        total.sent += c.sent;
        total.answered += c.answered;
        total.failed += c.failed;
        total.lost += c.lost;
        total.misrouted += c.misrouted;
        total.duplicated += c.duplicated;
    }
    out << "sent " << total.sent << ", answered " << total.answered << ", failed within the documented time-out "
        << total.failed << ", lost " << total.lost << ", misrouted " << total.misrouted << ", duplicated "
        << total.duplicated << '\n';
    QStringList kills, stops;
    for (auto it = m_kills.cbegin(); it != m_kills.cend(); ++it)
        kills << QStringLiteral("%1 %2").arg(it.key()).arg(*it);
    for (auto it = m_stops.cbegin(); it != m_stops.cend(); ++it)
        stops << QStringLiteral("%1 %2").arg(it.key()).arg(*it);
    out << "service-channel heartbeats sent " << heartbeatsSent
        << ", counted by the service for the clients that ended normally " << heartbeatsSeen << '\n';
    out << "killed: " << kills.join(QStringLiteral(", ")) << '\n';
    out << "stopped: " << stops.join(QStringLiteral(", ")) << '\n';
    out << "service deaths recovered " << recovered << ", not recovered " << unrecovered << '\n';
    out << "batch-client kills " << m_kills.value(QStringLiteral("client-batch-shm"))
        << ": batch calls failed within the time-out near one " << batFailsNearClientKill << '\n';
    out << "settings saves " << byChan["set"].sent << ", checked " << setChecked << ", wrong " << setWrong
        << ", torn documents " << torn << '\n';
    out << "clients that did not end " << m_hung << ", processes left " << processesLeft
        << ", runtime entries of ended processes left " << entriesLeft << " (swept after kills " << entriesOfKilled
        << ", shared-memory files " << shmLeft << ")\n";
    out << "processes that crashed or failed by themselves " << m_failedEnds.size() << '\n';
    // The driver's own failures come first, and at most 30 problems are printed.
    problems = m_failedEnds + problems;
    for (const QString& p : qAsConst(problems).mid(0, 30))
        out << "  " << p << '\n';
    // Late requests, missing deliveries, cut requests and leftover shared-memory files do not
    // decide the verdict, and a run with no answer at all fails.
    const bool ok = total.lost == 0 && total.misrouted == 0 && total.duplicated == 0 && torn == 0 && setWrong == 0 &&
                    unrecovered == 0 && m_hung == 0 && m_failedEnds.isEmpty() && processesLeft == 0 &&
                    entriesLeft == 0 && total.answered > 0;
    out << (ok ? "soak: PASS" : "soak: FAIL") << '\n';
    return ok ? 0 : 1;
}

} // namespace

int runDrive(const QStringList& args)
{
    // args holds the program, "drive", SECONDS and LOGDIR; a non-numeric or non-positive SECONDS,
    // or a missing LOGDIR, gives the usage message and exit 2.
    const int seconds = args.value(2).toInt();
    if (seconds <= 0 || args.value(3).isEmpty()) {
        std::fprintf(stderr, "usage: soak drive SECONDS LOGDIR\n");
        return 2;
    }
    Driver d(seconds, args.value(3));
    return d.run();
}

} // namespace soak

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("drive"))
        return soak::runDrive(args);
    // Four or more arguments whose first is not "drive" are taken as "ROLE INDEX LOGDIR [SOCKET]".
    if (args.size() >= 4)
        return soak::runRole(args);
    std::fprintf(stderr, "usage: soak drive SECONDS LOGDIR | soak ROLE INDEX LOGDIR [SOCKET]\n");
    return 2;
}
