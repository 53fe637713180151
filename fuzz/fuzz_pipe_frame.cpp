// Pipe frames as they arrive from another process: parsing, the command
// lookup, the payload and the verification count must cope with any bytes.
#include "PipesManager/PipeDataHelper.h"
#include "PipesManager/SocketInfo.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));

    QJsonObject obj = PipeDataHelper::byte2Json(bytes);
    const PipeDataHelper::PipeCmd cmd = PipeDataHelper::cmdType(bytes);
    if (cmd != PipeDataHelper::cmdType(obj))
        abort();
    const QString name = PipeDataHelper::cmdName(cmd);
    if (name.isEmpty())
        abort(); // every value cmdType returns is a command

    // A known command read from a frame names itself exactly.
    if (cmd != PipeDataHelper::Unknow && obj.value(QLatin1String("cmd")).toString() != name)
        abort();

    SocketInfo wrapped(nullptr, true);
    SocketInfo flat(nullptr, false);
    (void)wrapped.VerfifyJson(obj);
    (void)flat.VerfifyJson(obj);

    // A frame rebuilt from what was read reads back as the same command with a
    // payload of as many members. (Members are not compared one by one: Qt
    // orders keys that hold a NUL character differently after a round trip.)
    QJsonObject payload = obj;
    PipeDataHelper::removeJsonCmd(payload);
    const QByteArray again = PipeDataHelper::combineCmd(cmd, payload).toUtf8();
    if (PipeDataHelper::cmdType(again) != cmd || PipeDataHelper::byte2RemoveCmdJson(again).size() != payload.size())
        abort();
    return 0;
}
