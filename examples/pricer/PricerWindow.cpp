/*
 * Main window of the pricing example. It shows the open project's bill in a table whose columns
 * come from the table-head file, builds menus from the mode's menu configuration, hosts
 * companion-program pages in tabs, and shows service and idle state in the status bar. Opening a
 * project loads it into m_project, redraws the bill, then starts or reuses the program's PageTab
 * and sends it the file over the bus; the page answers in onPageMsg. Every shown and exported
 * amount comes from BillProject::rowOf, and report lines on standard output trace each step.
 */
#include "PricerWindow.h"

#include "PageTab.h"
#include "ServicePanel.h"
#include "SettingsDialog.h"

#include "Communication/Communication.h"
#include "JsonAccess/JsonAccessEx.h"
#include "LibXLTool/LibXLExcel.h"
#include "LibXLTool/LibXLExcelSheet.h"
#include "PipesManager/PipeDataHelper.h"
#include "ProjectSettingHelper/StaticFileHelper.h"
#include "SharedInterface/SharedInterface.h"
#include "SystemHelper/IdleChecker.h"
#include "SystemHelper/SystemHelper.h"
#include "platform/VevMain.h"
#include "processes/AppPluginManager.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// One line on standard output for whoever watches the program (the
// user-interface test reads them).
void report(const QString& text)
{
    // Flushing after each line lets a reader on a pipe see it at once rather than when the buffer
    // fills.
    std::printf("pricer: %s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// The product mode whose menus and settings the window shows.
const QString kMode = QStringLiteral("Qxys");

} // namespace

PricerWindow::PricerWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_tabs(new QTabWidget(this))
    , m_billTab(new QWidget(m_tabs))
    , m_table(new QTableWidget(m_billTab))
    , m_total(new QLabel(m_billTab))
    , m_notes(new QListWidget(this))
    , m_services(new ServicePanel(this))
{
    // The object names set in this constructor are the names ControlMap writes and report lines
    // cite.
    setObjectName(QStringLiteral("pricerWindow"));
    setWindowTitle(QStringLiteral("Pricer — 计价示例"));
    Communication* bus = Communication::GetInstance();

    // The table heads of the bill page come from the installation's
    // table-head file.
    QString head;
    QJsonObject headDoc;
    // If the head file is missing, unparsable or has no columns, the four fixed columns below are
    // used. A column name that cellText does not know shows as empty text.
    if (StaticFileHelper::AquireTableHeadConfig(QStringLiteral("Fbfx.json"), head) &&
        JsonAccessEx::GetContentObject(head, headDoc)) {
        const QJsonArray columns = headDoc.value(QStringLiteral("columns")).toArray();
        for (const QJsonValue& c : columns)
            m_columns << c.toString();
    }
    if (m_columns.isEmpty())
        m_columns = QStringList{QStringLiteral("项目编码"), QStringLiteral("项目名称"), QStringLiteral("单位"),
                                QStringLiteral("工程量")};
    m_table->setObjectName(QStringLiteral("billTable"));
    m_table->setColumnCount(m_columns.size());
    m_table->setHorizontalHeaderLabels(m_columns);
    // Cells are read-only; the table changes only through refreshBill.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_total->setObjectName(QStringLiteral("totalLabel"));
    m_total->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* billLayout = new QVBoxLayout(m_billTab);
    billLayout->addWidget(m_table);
    billLayout->addWidget(m_total);
    m_billTab->setObjectName(QStringLiteral("billTab"));
    m_tabs->setObjectName(QStringLiteral("projectTabs"));
    m_tabs->addTab(m_billTab, QStringLiteral("分部分项"));
    setCentralWidget(m_tabs);
    // The bill tab gets its own project-widget index from the bus, as a page tab does, so
    // recordActiveTab has an index to store for it.
    m_billIndex = bus->GetNewProWidgetIndex();

    auto* dock = new QDockWidget(QStringLiteral("消息与通知"), this);
    dock->setObjectName(QStringLiteral("notesDock"));
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    m_notes->setObjectName(QStringLiteral("notes"));
    dock->setWidget(m_notes);
    addDockWidget(Qt::BottomDockWidgetArea, dock);

    buildMenus();
    buildStatusBar();
    refreshBill();

    // The bus: the pages answer the main window through it, and it keeps the
    // record of the active page widgets, which follows the tabs.
    connect(bus, &Communication::MainAcceptMsg, this, &PricerWindow::onPageMsg);
    connect(m_tabs, &QTabWidget::currentChanged, this, &PricerWindow::recordActiveTab);
    // The tab change caused by adding the first tab happened before this connection, so the bill
    // tab is recorded by hand.
    recordActiveTab(0);

    AppPluginManager* programs = AppPluginManager::instance();
    connect(programs, &AppPluginManager::sigProcessCrashed, this,
            [this](qint64 type, const QString& text) { note(QStringLiteral("程序 %1: %2").arg(type).arg(text)); });

    // Busy, idle and backup: the idle checker of the process watches the
    // pointer and the backup interval of the settings store.
    SystemHelper* system = SystemHelper::instance();
    IdleChecker* checker = system->idleChecker();
    checker->setMousePeriod(250);
    // m_pointerRest measures how long the pointer has rested. It restarts on every active report
    // and on the first idle one, and keeps running through repeated idle reports. For example,
    // active, idle, idle, idle restarts it at the active report and at the first idle report only.
    connect(checker, &IdleChecker::doMouseIdle, this, [this](bool idle) {
        if (!idle || !m_pointerIdle)
            m_pointerRest.restart();
        m_pointerIdle = idle;
    });
    // Each app-idle signal counts as a backup signal, whatever its argument, and the count only
    // grows.
    connect(checker, &IdleChecker::doAppIdle, this, [this](bool) {
        ++m_backupSignals;
        m_backupLabel->setText(QStringLiteral("备份信号 %1 (%2)")
                                   .arg(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")))
                                   .arg(m_backupSignals));
        report(QStringLiteral("backup signal %1").arg(m_backupSignals));
    });
    checker->start();
    m_pointerRest.start();
    // Every button of the window (and of pages added later) is recorded when clicked.
    system->addUiCtrlRecord(this);

    auto* status = new QTimer(this);
    connect(status, &QTimer::timeout, this, &PricerWindow::updateStatus);
    // Status is polled every 500 ms, and also updated on each service state change.
    status->start(500);

    connect(m_services, &ServicePanel::stateChanged, this, &PricerWindow::updateStatus);
    connect(m_services, &ServicePanel::notification, this, &PricerWindow::note);
    // A zero timer starts the services once the event loop runs, after construction has finished.
    QTimer::singleShot(0, m_services, &ServicePanel::start);
}

PricerWindow::~PricerWindow() = default;

void PricerWindow::buildMenus()
{
    // The ribbon-menu configuration of the product mode: tabs become menus,
    // groups sections, actions items named by their id.
    QString text;
    QJsonObject config;
    // A missing or bad configuration leaves config empty, so no configured menus are built. wire
    // below then creates the four actions without a menu, and only the tool bar shows them.
    if (!StaticFileHelper::AquireMenuConfig(kMode, QStringLiteral("MainMenu.json"), text) ||
        !JsonAccessEx::GetContentObject(text, config))
        note(QStringLiteral("没有菜单配置 %1/MainMenu.json").arg(kMode));
    QMap<QString, QAction*> actions;
    const QJsonArray tabs = config.value(QStringLiteral("tabs")).toArray();
    for (const QJsonValue& tabValue : tabs) {
        const QJsonObject tab = tabValue.toObject();
        QMenu* menu = menuBar()->addMenu(tab.value(QStringLiteral("name")).toString());
        const QJsonArray groups = tab.value(QStringLiteral("groups")).toArray();
        for (const QJsonValue& groupValue : groups) {
            const QJsonObject group = groupValue.toObject();
            menu->addSection(group.value(QStringLiteral("name")).toString());
            const QJsonArray items = group.value(QStringLiteral("actions")).toArray();
            for (const QJsonValue& itemValue : items) {
                const QJsonObject item = itemValue.toObject();
                QAction* a = menu->addAction(item.value(QStringLiteral("text")).toString());
                a->setObjectName(item.value(QStringLiteral("id")).toString());
                a->setEnabled(false); // until this example gives it something to do
                actions.insert(a->objectName(), a);
            }
        }
    }
    // wire enables the action for id, creating it when the configuration lacks it, and connects
    // run. With a duplicate id in the configuration the map holds the last one, so earlier
    // duplicates stay disabled.
    const auto wire = [&actions, this](const QString& id, const std::function<void()>& run) {
        QAction* a = actions.value(id);
        if (!a) {
            // A configuration without the entry: the example still offers it.
            a = new QAction(id, this);
            a->setObjectName(id);
            actions.insert(id, a);
        }
        a->setEnabled(true);
        connect(a, &QAction::triggered, this, run);
        return a;
    };
    QAction* open = wire(QStringLiteral("openProject"), [this] { chooseProject(); });
    QAction* exportBook = wire(QStringLiteral("exportExcel"), [this] { exportWorkbooks(); });
    QAction* options = wire(QStringLiteral("options"), [this] { editSettings(); });
    wire(QStringLiteral("decimals"), [this] { editSettings(); });
    open->setShortcut(QKeySequence::Open);

    // The services of the installation: a command sent from the menu.
    QMenu* services = menuBar()->addMenu(QStringLiteral("服务"));
    QAction* send = services->addAction(QStringLiteral("发送命令"));
    send->setObjectName(QStringLiteral("sendCommand"));
    connect(send, &QAction::triggered, m_services, &ServicePanel::sendCommand);
    QAction* quit = new QAction(QStringLiteral("退出"), this);
    quit->setObjectName(QStringLiteral("quit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, &QWidget::close);
    // When the configuration has no menus, the first menu-bar entry is the 服务 menu added above, so
    // quit lands there.
    if (QMenu* file = menuBar()->actions().isEmpty() ? nullptr : menuBar()->actions().first()->menu())
        file->addAction(quit);
    else
        services->addAction(quit);

    // The tool bar's buttons carry the ids of their actions, so that the
    // control record names them.
    QToolBar* bar = addToolBar(QStringLiteral("常用"));
    bar->setObjectName(QStringLiteral("mainToolBar"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (QAction* a : {open, exportBook, options, send}) {
        bar->addAction(a);
        // widgetForAction gives the tool button made for the action. Naming it after the action id
        // lets ControlMap find it.
        bar->widgetForAction(a)->setObjectName(a->objectName() + QStringLiteral("Button"));
    }
}

void PricerWindow::buildStatusBar()
{
    const auto label = [this](const QString& name) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        statusBar()->addPermanentWidget(l);
        return l;
    };
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("exportProgress"));
    m_progress->setMaximumWidth(120);
    // The progress bar stays hidden except while exportWorkbooks runs.
    m_progress->hide();
    statusBar()->addWidget(m_progress);
    m_busyLabel = label(QStringLiteral("busyLabel"));
    m_idleLabel = label(QStringLiteral("idleLabel"));
    m_backupLabel = label(QStringLiteral("backupLabel"));
    m_backupLabel->setText(QStringLiteral("备份信号: 无"));
    m_activeLabel = label(QStringLiteral("activeLabel"));
    m_serviceLabel = label(QStringLiteral("serviceLabel"));
    m_batchLabel = label(QStringLiteral("batchLabel"));
    updateStatus();
}

void PricerWindow::updateStatus()
{
    m_busyLabel->setText(SystemHelper::instance()->isBusy() ? QStringLiteral("忙") : QStringLiteral("就绪"));
    // This is the number of seconds the pointer has rested, or 0 while it moves.
    const qint64 rest = m_pointerIdle ? m_pointerRest.elapsed() / 1000 : 0;
    m_idleLabel->setText(QStringLiteral("空闲 %1 秒").arg(rest));
    // Idle is reported once per rest. The flag stays set while rest is 2 s or more and clears when
    // rest drops below that. For example, rests of 1, 2, 3, 0, 2 s report at the first 2 and again
    // at the last 2.
    if (rest >= 2 && !m_idleReported) {
        m_idleReported = true;
        report(QStringLiteral("idle %1 s").arg(rest));
    }
    m_idleReported = m_idleReported && rest >= 2;
    m_serviceLabel->setText(QStringLiteral("后台服务: ") + m_services->backgroundState());
    m_batchLabel->setText(QStringLiteral("批处理服务: ") + m_services->batchState());
    const QString services = m_serviceLabel->text() + QStringLiteral("; ") + m_batchLabel->text();
    // The service state is reported only when the combined text changes, not on every tick.
    if (services != m_lastServices) {
        m_lastServices = services;
        report(QStringLiteral("services: ") + services);
    }
}

void PricerWindow::note(const QString& text)
{
    m_notes->addItem(QTime::currentTime().toString(QStringLiteral("hh:mm:ss ")) + text);
    m_notes->scrollToBottom();
    report(QStringLiteral("note: ") + text);
}

void PricerWindow::chooseProject()
{
    QFileDialog dialog(this, QStringLiteral("Pricer 打开工程"),
                       SharedInterface::GetAppPath() + QStringLiteral("/Projects"),
                       QStringLiteral("工程文件 (*.gcf *.gcfj *.gcfz *.nqs *.GCF *.GCFJ *.GCFZ *.NQS);;所有文件 (*)"));
    dialog.setObjectName(QStringLiteral("openDialog"));
    // Without the native dialog, the dialog is built from Qt widgets that addUiCtrlRecord and
    // ControlMap can see.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    SystemHelper::instance()->addUiCtrlRecord(&dialog);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        openProjectFile(dialog.selectedFiles().first());
}

bool PricerWindow::openProjectFile(const QString& path)
{
    BillProject project;
    QString error;
    // A failed load leaves m_project untouched and the current bill on screen.
    if (!project.load(path, error)) {
        note(error);
        return false;
    }
    // m_project is replaced whole, path included, before the companion program is looked up from
    // m_project.path.
    m_project = project;
    refreshBill();
    report(QStringLiteral("opened %1").arg(m_project.path));

    // The project file's companion program shows its page in a tab of its own.
    AppPluginManager* programs = AppPluginManager::instance();
    int type = programs->GetProgramTypeByFile(m_project.path);
    const QString program = programs->GetProcessNameByType(type);
    // A project without a companion program still counts as opened; true only says that the bill
    // loaded.
    if (program.isEmpty()) {
        note(QStringLiteral("没有程序打开 %1").arg(QFileInfo(path).fileName()));
        return true;
    }
    // There is one PageTab per program, found by the object name that PageTab sets. Another
    // project of the same program reuses the tab, whose title keeps the first file name.
    PageTab* tab = m_tabs->findChild<PageTab*>(program + QStringLiteral("Tab"));
    if (!tab) {
        if (!programs->StartProgram(type))
            return true; // sigProcessCrashed said why
        // The program opens its page as a window of this process; the tab takes it in.
        QWidget* page = nullptr;
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget* w : windows) {
            // The last top-level window named <program>Page wins; if none is found, the tab holds
            // no page.
            if (w->objectName() == program + QStringLiteral("Page"))
                page = w;
        }
        tab = new PageTab(program, type, page, Communication::GetInstance()->GetNewProWidgetIndex(), m_tabs);
        m_tabs->addTab(tab, program + QStringLiteral(" · ") + QFileInfo(path).fileName());
    }
    m_tabs->setCurrentWidget(tab);
    // The open request is sent for a reused tab too. The PageTab answers with Add_Tab_Finished,
    // which onPageMsg turns into a note.
    Communication::GetInstance()->SendMsgToPlugin(
        VevMain::APP_PAGE, PipeDataHelper::Server_Open_Project,
        QJsonObject{{QStringLiteral("program"), program}, {QStringLiteral("file"), m_project.path}});
    return true;
}

QString PricerWindow::cellText(const QString& column, int i) const
{
    const BillItem& item = m_project.items.at(i);
    const BillRow row = BillProject::rowOf(item);
    if (column == QStringLiteral("序号"))
        return QString::number(i + 1);
    if (column == QStringLiteral("项目编码"))
        return item.code;
    if (column == QStringLiteral("项目名称"))
        return item.name;
    if (column == QStringLiteral("单位"))
        return SharedInterface::DwToPrintDw(item.unit);
    if (column == QStringLiteral("工程量"))
        return row.quantityText;
    if (column == QStringLiteral("综合单价"))
        return row.priceText;
    if (column == QStringLiteral("合价"))
        return row.amountText;
    // A column name not listed here gives empty text.
    return QString();
}

void PricerWindow::refreshBill()
{
    m_table->setRowCount(m_project.items.size());
    double total = 0;
    for (int i = 0; i < m_project.items.size(); ++i) {
        for (int c = 0; c < m_columns.size(); ++c) {
            auto* cell = new QTableWidgetItem(cellText(m_columns.at(c), i));
            // Columns from index 3 on are right-aligned whatever their name; with the default
            // heads that is only the 工程量 column.
            if (c >= 3)
                cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_table->setItem(i, c, cell);
        }
        const BillRow row = BillProject::rowOf(m_project.items.at(i));
        // The total sums the already rounded amounts, then rounds again to 2 decimals for both the
        // figure and the NumToChar_ text.
        total += row.amount;
        report(QStringLiteral("shown %1 %2 %3 %4")
                   .arg(m_project.items.at(i).code, row.quantityText, row.priceText, row.amountText));
    }
    m_table->resizeColumnsToContents();
    const double rounded = SharedInterface::Round(total, 2);
    // setRowCount(0) has already emptied the table when no project is open.
    if (m_project.items.isEmpty()) {
        m_total->setText(QStringLiteral("没有打开的工程"));
    } else {
        m_total->setText(
            QStringLiteral("%1    合计 %2 元    大写 %3")
                .arg(m_project.name, SharedInterface::Round(total, 2, true), SharedInterface::NumToChar_(rounded)));
        report(QStringLiteral("total %1 %2")
                   .arg(SharedInterface::Round(total, 2, true), SharedInterface::NumToChar_(rounded)));
    }
}

bool PricerWindow::exportWorkbooks()
{
    if (m_project.items.isEmpty()) {
        note(QStringLiteral("没有可导出的工程"));
        return false;
    }
    // No backup starts while the books are written.
    BusyKeeper busy(QStringLiteral("export"));
    // busy is a local, so it lives until return, through both books and any break. updateStatus
    // here shows the busy state at once rather than on the next tick.
    updateStatus();
    const QFileInfo file(m_project.path);
    const QString base = file.absolutePath() + QLatin1Char('/') + file.completeBaseName();
    const int rows = m_project.items.size();
    // Each format adds one step per row, e.g. 3 items give a range of 0 to 6, 3 steps per book.
    m_progress->setRange(0, 2 * rows);
    m_progress->setValue(0);
    m_progress->show();
    bool ok = true;
    for (int type : {int(LibXLExcel::XLSX), int(LibXLExcel::XLS)}) {
        const QString path = base + (type == LibXLExcel::XLSX ? QStringLiteral(".xlsx") : QStringLiteral(".xls"));
        LibXLExcel book(type);
        // Each format gets a fresh book with one sheet, whose header row repeats the table's
        // columns.
        std::unique_ptr<LibXLExcelSheet> sheet(book.AddSheet(QStringLiteral("分部分项")));
        if (!sheet) {
            ok = false;
            break;
        }
        for (int c = 0; c < m_columns.size(); ++c)
            sheet->WriteStr(0, c, m_columns.at(c));
        double total = 0;
        for (int i = 0; i < rows; ++i) {
            const BillRow row = BillProject::rowOf(m_project.items.at(i));
            total += row.amount;
            for (int c = 0; c < m_columns.size(); ++c) {
                const QString& column = m_columns.at(c);
                // Amounts go in as the numbers shown, not as measured.
                if (column == QStringLiteral("序号"))
                    sheet->WriteNum(i + 1, c, i + 1);
                else if (column == QStringLiteral("工程量"))
                    sheet->WriteNum(i + 1, c, row.quantity);
                else if (column == QStringLiteral("综合单价"))
                    sheet->WriteNum(i + 1, c, row.price);
                else if (column == QStringLiteral("合价"))
                    sheet->WriteNum(i + 1, c, row.amount);
                else
                    sheet->WriteStr(i + 1, c, cellText(column, i));
            }
            m_progress->setValue(m_progress->value() + 1);
            // Events other than user input are processed, so the progress bar repaints while
            // clicks cannot start another export.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        // The total goes in the last column of the row after the data, and its NumToChar_ text in
        // column 1 of the row after that; with 3 items these are rows 4 and 5.
        const int last = m_columns.size() - 1;
        sheet->WriteStr(rows + 1, 0, QStringLiteral("合计"));
        sheet->WriteNum(rows + 1, last, SharedInterface::Round(total, 2));
        sheet->WriteStr(rows + 2, 0, QStringLiteral("大写"));
        sheet->WriteStr(rows + 2, 1, SharedInterface::NumToChar_(SharedInterface::Round(total, 2)));
        if (!book.Save(path)) {
            note(QStringLiteral("无法保存 %1: %2").arg(path, book.ErrorToMessage()));
            ok = false;
            break;
        }
        report(QStringLiteral("exported %1").arg(path));
    }
    m_progress->hide();
    // The note appears only after both books are saved. A failure in the first format skips the
    // second.
    if (ok)
        note(QStringLiteral("已导出 %1.xlsx 和 %1.xls").arg(file.completeBaseName()));
    return ok;
}

void PricerWindow::editSettings()
{
    QStringList units;
    for (const BillItem& item : qAsConst(m_project.items)) {
        if (!units.contains(item.unit))
            units << item.unit;
    }
    // With no project open, the dialog offers three default units.
    if (units.isEmpty())
        units = QStringList{QStringLiteral("m2"), QStringLiteral("m3"), QStringLiteral("t")};
    SettingsDialog dialog(units, this);
    SystemHelper::instance()->addUiCtrlRecord(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Nothing is saved on cancel. After a save the bill is redrawn, so new decimals show at once.
    dialog.save();
    report(QStringLiteral("settings saved"));
    refreshBill();
}

void PricerWindow::recordActiveTab(int tab)
{
    Communication* bus = Communication::GetInstance();
    QWidget* widget = m_tabs->widget(tab);
    // When the last tab goes, QTabWidget reports index -1, which gives a null widget here.
    if (!widget)
        return;
    auto* page = qobject_cast<PageTab*>(widget);
    // The bill tab is not a PageTab, so it uses m_billIndex, and the table serves as its
    // first-level widget.
    const int index = page ? page->index() : m_billIndex;
    bus->SaveActiveProWidgetIndex(index);
    bus->SaveActiveTopLevelWidget(widget);
    bus->SaveActiveFirstLevelWidget(page ? page->page() : m_table);
    m_activeLabel->setText(QStringLiteral("活动页 %1").arg(bus->GetCurActiveProWidgetIndex()));
    // The values are read back from the bus, so the line shows what the bus stored.
    report(QStringLiteral("active %1 %2")
               .arg(bus->GetCurActiveProWidgetIndex())
               .arg(bus->GetActiveTopLevelWidget()->objectName()));
}

void PricerWindow::onPageMsg(int sendAppFlag, int code, const QJsonObject& msg)
{
    if (code != PipeDataHelper::Add_Tab_Finished)
        return;
    // The index in the message is the one the PageTab was given when it was created, echoed back
    // in its reply.
    note(QStringLiteral("页面 %1 (%2, 发送者 %3): %4")
             .arg(msg.value(QStringLiteral("program")).toString())
             .arg(msg.value(QStringLiteral("index")).toInt())
             .arg(sendAppFlag)
             .arg(msg.value(QStringLiteral("page")).toString()));
}

void PricerWindow::closeEvent(QCloseEvent* event)
{
    // m_closed makes the cleanup run once even if another close event arrives; the event is
    // accepted either way.
    if (!m_closed) {
        m_closed = true;
        // The companion programs and the services this program started end with it.
        AppPluginManager::instance()->StopRunningProcess();
        m_services->stop();
    }
    event->accept();
}
