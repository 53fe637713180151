/*
 * Holds the counters and flags shared with SystemHelper, and on a 100-ms timer turns them into
 * suspension of the idle checker; it also tracks recorded controls for clicks. addControl() writes
 * the control's identity to the record file and queues the control through a QPointer. The 100-ms
 * tick connects queued controls and moves them to the connected list. The 2,000-ms tick drops
 * destroyed controls, connects the rest again so buttons added later are caught, and syncs the
 * file. Clicks arrive through clicked() or through the event filter, and both end in clicked(),
 * which records the identity and signals it.
 */
#include "SystemHelper/SystemHelperPrivate.h"

#include "SystemHelper/IdleChecker.h"
#include "SystemHelper/UiCtrlRecordFile.h"
#include "logging/LogManagement.h"

#include <QAbstractButton>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaMethod>
#include <QTimerEvent>

Q_LOGGING_CATEGORY(lcSysHelper, "SystemHelper.SystemHelper")

namespace {
const char* const LogSource = "SystemHelper\\SystemHelper";
}

SystemHelperPrivate::SystemHelperPrivate(const QString& recordPath, QObject* parent)
    : QObject(parent)
    , m_checker(new IdleChecker(this))
    , m_record(new UiCtrlRecordFile)
{
    if (!recordPath.isEmpty()) {
        // The log directory is created before opening. A failed open only warns; append() then
        // returns false while the file is closed.
        QDir().mkpath(QFileInfo(recordPath).absolutePath());
        if (!m_record->open(recordPath))
            qCWarning(lcSysHelper) << "controls are not recorded:" << m_record->errorString();
    }
    // Started in the constructor, so both timers belong to the thread that created the helper.
    m_fastTimer = startTimer(100, Qt::CoarseTimer);
    m_slowTimer = startTimer(2000, Qt::CoarseTimer);
}

SystemHelperPrivate::~SystemHelperPrivate()
{
    LogManagement::logRecord(0, LogSource, "SystemHelperPrivate开始");
    m_record->close();
    LogManagement::logRecord(0, LogSource, "SystemHelperPrivate结束");
}

QString SystemHelperPrivate::identityOf(const QObject* ctrl)
{
    QStringList parts;
    // Walks up the parent chain and prepends, so the top-level object comes first. A QPushButton
    // "ok" inside a QDialog "main" gives "QDialog:main/QPushButton:ok".
    for (const QObject* o = ctrl; o; o = o->parent())
        parts.prepend(QStringLiteral("%1:%2").arg(QLatin1String(o->metaObject()->className()), o->objectName()));
    return parts.join(QLatin1Char('/'));
}

void SystemHelperPrivate::addControl(QObject* ctrl)
{
    if (!ctrl)
        return;
    m_record->append(identityOf(ctrl));
    m_newControls.append(ctrl);
}

void SystemHelperPrivate::connectControl(QObject* ctrl)
{
    QList<QObject*> buttons{ctrl};
    // findChildren searches recursively, so buttons nested at any depth are found. ctrl itself is
    // already first in the list.
    for (QObject* o : ctrl->findChildren<QObject*>()) {
        if (qobject_cast<QAbstractButton*>(o) || o->inherits("zButtonEx"))
            buttons.append(o);
    }
    for (QObject* o : qAsConst(buttons)) {
        if (o->inherits("zButtonEx")) {
            // Its clicks do not come through clicked(); installing the filter
            // again only moves it to the front, so it is never doubled.
            o->installEventFilter(this);
            continue;
        }
        if (auto* b = qobject_cast<QAbstractButton*>(o))
            connect(b, &QAbstractButton::clicked, this, &SystemHelperPrivate::onClicked, Qt::UniqueConnection);
    }
}

void SystemHelperPrivate::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_fastTimer) {
        // Recomputed on every tick from both counters, so the suspension ends on the first tick
        // after the last mark ends.
        const bool hold = busy.load() > 0 || veto.load() > 0;
        if (hold)
            pending = true;
        paused = hold;
        m_checker->setSuspended(hold);
        while (!m_newControls.isEmpty()) {
            QPointer<QObject> c = m_newControls.takeFirst();
            // A control destroyed while it was queued is dropped.
            if (!c)
                continue;
            connectControl(c);
            // A control added twice appears only once in the connected list.
            if (!m_connectedControls.contains(c))
                m_connectedControls.append(c);
        }
    } else if (event->timerId() == m_slowTimer) {
        // Destroyed controls turn into null QPointers, and removing them keeps the list from
        // growing.
        m_connectedControls.removeAll(QPointer<QObject>());
        for (const QPointer<QObject>& c : qAsConst(m_connectedControls))
            connectControl(c);
        m_record->sync();
    } else {
        QObject::timerEvent(event);
    }
}

bool SystemHelperPrivate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease && watched->inherits("zButtonEx"))
        clicked(watched);
    // The base result is returned, so the release is not swallowed and still reaches the button.
    return QObject::eventFilter(watched, event);
}

void SystemHelperPrivate::onClicked()
{
    if (QObject* s = sender())
        clicked(s);
}

void SystemHelperPrivate::clicked(QObject* ctrl)
{
    ++m_clicks;
    const QString identity = identityOf(ctrl);
    m_record->append(identity);
    emit controlClicked(identity);
}
