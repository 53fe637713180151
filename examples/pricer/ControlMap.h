#pragma once
// Where the named controls of the program's windows are on the screen, for
// programs that drive it from outside (the user-interface test, a
// screen-reader-like tool). Written only when the environment variable
// PRICER_CONTROL_MAP names a file.

#include <QByteArray>
#include <QObject>
#include <QString>

class QTimer;

class ControlMap : public QObject
{
    Q_OBJECT
public:
    /// Starts writing when PRICER_CONTROL_MAP is set; does nothing otherwise.
    explicit ControlMap(QObject* parent = nullptr);

private:
    void refresh();

    QString m_path;
    QByteArray m_last;
    QTimer* m_timer = nullptr;
};
