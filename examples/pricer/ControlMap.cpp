/*
 * Publishes the screen position of named controls to a file every 100 ms for outside tools,
 * rewriting it only when the content changes. The constructor reads the target path from
 * PRICER_CONTROL_MAP and creates the timer only when the path is set. refresh scans visible, named
 * top-level windows, lists tab-bar tabs, buttons, spin boxes and line edits, and replaces the file
 * with QSaveFile.
 */
#include "ControlMap.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QSaveFile>
#include <QTabBar>
#include <QTimer>
#include <QWidget>

ControlMap::ControlMap(QObject* parent)
    : QObject(parent)
    , m_path(qEnvironmentVariable("PRICER_CONTROL_MAP"))
{
    // Without the variable no timer exists, so refresh never runs.
    if (m_path.isEmpty())
        return;
    m_timer = new QTimer(this);
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &ControlMap::refresh);
    m_timer->start();
}

// One line per visible named control: "window<TAB>name<TAB>x<TAB>y", the
// centre in screen coordinates; tabs appear as "tab:<text>". The file is
// replaced whole (never seen half written) and only when something moved.
void ControlMap::refresh()
{
    QByteArray text;
    const auto line = [&text](const QWidget* window, const QString& name, const QPoint& centre) {
        text += window->objectName().toUtf8() + '\t' + name.toUtf8() + '\t' + QByteArray::number(centre.x()) + '\t' +
                QByteArray::number(centre.y()) + '\n';
    };
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget* window : windows) {
        if (!window->isVisible() || window->objectName().isEmpty())
            continue;
        const QList<QWidget*> children = window->findChildren<QWidget*>();
        for (const QWidget* w : children) {
            if (!w->isVisible())
                continue;
            // Tab bars are handled before the name check, so their tabs are listed even when the
            // bar itself has no name.
            if (const auto* bar = qobject_cast<const QTabBar*>(w)) {
                for (int i = 0; i < bar->count(); ++i)
                    line(window, QStringLiteral("tab:") + bar->tabText(i), bar->mapToGlobal(bar->tabRect(i).center()));
                continue;
            }
            if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
                continue;
            if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
                qobject_cast<const QLineEdit*>(w))
                line(window, w->objectName(), w->mapToGlobal(w->rect().center()));
        }
    }
    if (text == m_last)
        return;
    QSaveFile file(m_path);
    // m_last changes only after a full write and commit. A failed write is therefore tried again
    // on the next tick with the same text.
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit())
        m_last = text;
}
