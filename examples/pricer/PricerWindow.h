#pragma once
// The main window of the pricing application in miniature: menus from the
// ribbon-menu configuration, the bill of the open project in a table whose
// columns come from a table-head file, companion programs' pages in tabs,
// the services of the installation, and the state of the program (busy,
// idle, backup) in the status bar.

#include "BillProject.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QMainWindow>
#include <QStringList>

class QLabel;
class QListWidget;
class QProgressBar;
class QTabWidget;
class QTableWidget;
class ServicePanel;

class PricerWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit PricerWindow(QWidget* parent = nullptr);
    ~PricerWindow() override;

    /// Opens the project file \a path: its bill fills the table and its
    /// companion program shows its page in a tab. False (said in the
    /// notification list) when the file cannot be read.
    bool openProjectFile(const QString& path);
    /// Writes the bill as shown to <project>.xlsx and <project>.xls beside the
    /// project file; false when there is no project or a book cannot be saved.
    bool exportWorkbooks();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildStatusBar();
    void chooseProject();
    void editSettings();
    void refreshBill();
    void recordActiveTab(int tab);
    void onPageMsg(int sendAppFlag, int code, const QJsonObject& msg);
    void updateStatus();
    void note(const QString& text);
    QString cellText(const QString& column, int i) const;

    BillProject m_project;
    QStringList m_columns; // from the table-head file
    QTabWidget* m_tabs;
    QWidget* m_billTab;
    QTableWidget* m_table;
    QLabel* m_total;
    QListWidget* m_notes;
    QLabel* m_busyLabel;
    QLabel* m_idleLabel;
    QLabel* m_backupLabel;
    QLabel* m_serviceLabel;
    QLabel* m_batchLabel;
    QLabel* m_activeLabel;
    QProgressBar* m_progress;
    ServicePanel* m_services;
    int m_billIndex;             // the bill tab's project-widget index on the bus
    QElapsedTimer m_pointerRest; // since the pointer last moved
    bool m_pointerIdle = false;
    bool m_idleReported = false;
    int m_backupSignals = 0;
    bool m_closed = false;
    QString m_lastServices; // the state of the services last reported
};
