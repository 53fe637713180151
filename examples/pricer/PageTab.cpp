/*
 * Wraps a companion program's page widget in a tab and answers the bus for it. When
 * Server_Open_Project arrives for APP_PAGE with this tab's program, the tab replies
 * Add_Tab_Finished. The reply carries its program, type, index, the file and the text of a QLabel
 * found under the page.
 */
#include "PageTab.h"

#include "Communication/Communication.h"
#include "PipesManager/PipeDataHelper.h"
#include "platform/VevMain.h"

#include <QLabel>
#include <QVBoxLayout>

PageTab::PageTab(const QString& program, int type, QWidget* page, int index, QWidget* parent)
    : QWidget(parent)
    , m_program(program)
    , m_type(type)
    , m_index(index)
    , m_page(page)
{
    setObjectName(program + QStringLiteral("Tab"));
    auto* layout = new QVBoxLayout(this);
    // A null page still makes an empty tab. m_page is a QPointer, so a page deleted later reads as
    // null in onPluginMsg.
    if (page) {
        page->setParent(this);
        page->setWindowFlags(Qt::Widget);
        layout->addWidget(page);
        page->show();
    }
    connect(Communication::GetInstance(), &Communication::PluginAcceptMsg, this, &PageTab::onPluginMsg);
}

void PageTab::onPluginMsg(int acceptAppFlag, int code, const QJsonObject& msg)
{
    // Every tab gets every plugin message, so each tab filters by target flag and program name.
    if (acceptAppFlag != VevMain::APP_PAGE || msg.value(QStringLiteral("program")).toString() != m_program)
        return;
    if (code != PipeDataHelper::Server_Open_Project)
        return;
    // The page reports that its project is open, with what its page shows.
    const auto* label = m_page ? m_page->findChild<QLabel*>() : nullptr;
    QJsonObject reply{{QStringLiteral("program"), m_program},
                      {QStringLiteral("type"), m_type},
                      {QStringLiteral("index"), m_index},
                      {QStringLiteral("file"), msg.value(QStringLiteral("file"))},
                      {QStringLiteral("page"), label ? label->text() : QString()}};
    Communication::GetInstance()->SendMsgToMain(VevMain::APP_PAGE, PipeDataHelper::Add_Tab_Finished, reply);
}
