#pragma once
// What the host programs do between the main program and a plug-in process:
// carry message-bus traffic over a local connection. One JSON line per bus
// message, {"flag":n,"code":n,"msg":{...}}.
//
//  - main side: the main bus's messages for plug-ins (110, broadcasts 138)
//    go to the plug-in; lines from the plug-in are handed to the main bus
//    with SendMsgToMain (so the main program's handlers see 163 and 164);
//  - plug-in side: the plug-in bus's messages for the main program go over;
//    a line 110 becomes the plug-in's bus command 123 (an answer, "sync"
//    true) or 122 (a notification), a broadcast 138 becomes 122.
// Lines with a "test" key are the test's own commands to the plug-in.

#include "Communication/Communication.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QObject>

#include <functional>

class BusBridge : public QObject
{
public:
    enum Side { MainSide, PluginSide };

    BusBridge(Side side, QLocalSocket* socket, QObject* parent = nullptr)
        : QObject(parent)
        , m_side(side)
        , m_socket(socket)
    {
        Communication* bus = Communication::GetInstance();
        if (side == MainSide) {
            connect(
                bus, &Communication::PluginAcceptMsg, this,
                [this](int flag, int code, const QJsonObject& msg) {
                    if (code == 110 || code == 138)
                        write(flag, code, msg);
                },
                Qt::QueuedConnection);
        } else {
            connect(
                bus, &Communication::MainAcceptMsg, this,
                [this](int flag, int code, const QJsonObject& msg) {
                    if (code == 163 || code == 164)
                        write(flag, code, msg);
                },
                Qt::QueuedConnection);
        }
        connect(socket, &QLocalSocket::readyRead, this, [this] { readLines(); });
    }

    // The test's own commands (plug-in side): called for lines with "test".
    std::function<void(const QJsonObject&)> onTestCommand;

    void write(int flag, int code, const QJsonObject& msg)
    {
        writeObject(QJsonObject{{"flag", flag}, {"code", code}, {"msg", msg}});
    }

    void writeObject(const QJsonObject& o)
    {
        m_socket->write(QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n');
        m_socket->flush();
    }

private:
    void readLines()
    {
        while (m_socket->canReadLine()) {
            const QJsonObject o = QJsonDocument::fromJson(m_socket->readLine()).object();
            if (o.contains("test")) {
                if (onTestCommand)
                    onTestCommand(o);
                continue;
            }
            const int flag = o.value("flag").toInt();
            const int code = o.value("code").toInt();
            const QJsonObject msg = o.value("msg").toObject();
            Communication* bus = Communication::GetInstance();
            if (m_side == MainSide)
                bus->SendMsgToMain(flag, code, msg);
            else if (code == 110)
                bus->SendMsgToPlugin(flag, msg.value("sync").toBool() ? 123 : 122, msg);
            else if (code == 138)
                bus->SendMsgToPlugin(flag, 122, msg);
        }
    }

    Side m_side;
    QLocalSocket* m_socket;
};
