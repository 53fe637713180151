#pragma once
// A tab that holds the page of a companion program. It stands for the page
// on the message bus: it answers the main window's messages addressed to its
// program, as a page module of the application does.

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

class PageTab : public QWidget
{
    Q_OBJECT
public:
    /// Takes \a page (the program's window) into the tab; \a index is the
    /// project-widget index the bus issued for it.
    PageTab(const QString& program, int type, QWidget* page, int index, QWidget* parent = nullptr);

    QString program() const { return m_program; }
    int index() const { return m_index; }
    QWidget* page() const { return m_page.data(); }

private:
    void onPluginMsg(int acceptAppFlag, int code, const QJsonObject& msg);

    QString m_program;
    int m_type;
    int m_index;
    QPointer<QWidget> m_page;
};
