#pragma once

#include "sharedinterface_export.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>

class IdleChecker;
class UiCtrlRecordFile;

/**
 * The state behind SystemHelper: the busy and veto counters, the idle
 * checker, the recorded controls and the control record file.
 *
 * It runs two coarse timers on the thread that made it:
 * - every 100 ms it holds back the idle checker's backup signal while the
 *   program is busy or vetoed (the paused flag; the pending flag is set then,
 *   see markInvoked()), and connects the controls recorded since the last
 *   run to its click slot;
 * - every 2,000 ms it connects every recorded control that is still alive
 *   once more (unique connections, so never twice), forgets destroyed ones
 *   and writes the record file out.
 *
 * A control is connected through the "clicked()" signal of each button in
 * it (itself included). Controls that inherit "zButtonEx" take their clicks
 * their own way and have no usable "clicked()"; they are watched through an
 * event filter for the release of a mouse button instead.
 */
class SHAREDINTERFACE_EXPORT SystemHelperPrivate : public QObject
{
    Q_OBJECT

public:
    /**
     * Opens the record file \a recordPath (none when empty), makes the idle
     * checker (not started) and starts both timers on the current thread.
     * A record file that cannot be opened leaves recording off.
     */
    explicit SystemHelperPrivate(const QString& recordPath, QObject* parent = nullptr);
    /// Closes the record file, logging "SystemHelperPrivate开始" and "SystemHelperPrivate结束" around it.
    ~SystemHelperPrivate() override;

    /// The busy counter: above 0 while code marked busy runs.
    std::atomic<int> busy{0};
    /// The veto counter: above 0 while an AutoSysMark lives.
    std::atomic<int> veto{0};
    /// Set while the backup signal is held back for busy or vetoed code.
    std::atomic<bool> paused{false};
    /// Set when the backup signal was held back; cleared by SystemHelper::markInvoked.
    std::atomic<bool> pending{false};

    /// The idle checker, owned by this object.
    IdleChecker* checker() const { return m_checker; }
    /// The record file (open or not).
    UiCtrlRecordFile& recordFile() const { return *m_record; }

    /// Records \a ctrl in the file by its identifying text and queues it for connection.
    void addControl(QObject* ctrl);
    /**
     * The identifying text of a control: "Class:objectName" for it and each
     * parent, from the top-level object down, joined by "/".
     */
    static QString identityOf(const QObject* ctrl);
    /// How many clicks on recorded controls were seen.
    int clickCount() const { return m_clicks; }

signals:
    /// A recorded control was clicked; \a identity is its identifying text.
    void controlClicked(const QString& identity);

protected:
    /// The 100-ms and 2,000-ms timers.
    void timerEvent(QTimerEvent* event) override;
    /// Counts the clicks of "zButtonEx" controls.
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onClicked();

private:
    void connectControl(QObject* ctrl);
    void clicked(QObject* ctrl);

    IdleChecker* m_checker = nullptr;
    QList<QPointer<QObject>> m_newControls;       // recorded, not yet connected
    QList<QPointer<QObject>> m_connectedControls; // connected to the click slot
    std::unique_ptr<UiCtrlRecordFile> m_record;
    int m_fastTimer = 0; // 100 ms
    int m_slowTimer = 0; // 2,000 ms
    int m_clicks = 0;
};
