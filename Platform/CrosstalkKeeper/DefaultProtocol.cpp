/*
 * Turns messages between applications into length-prefixed JSON and back, and hands decoded
 * messages to registered receivers. Encoding yields a whole frame, while decoding expects the body
 * alone, so the code that reads the stream must strip the four length bytes first. Both directions
 * share one table of event names, one version number and the same limits. Dispatching makes one
 * receiver call per message, chosen by its kind.
 */
#include "DefaultProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <algorithm>
#include <array>

namespace Velmora::App {

namespace {

constexpr int ProtocolVersion = 1;

// The position in this table is the numeric value of ProtocolMessage::Kind: Encode indexes by it
// and Decode turns the position back into a kind. A new kind therefore needs its name at the
// matching place, and the array size raised.
const std::array<const char*, 10> KindNames = {
    "RequestAvailability", "AvailableState",   "NewApplication", "ApplicationQuit",
    "OpenProject",         "AddFiles",         "ChangedLocale",  "ErrorMessage",
    "PrepareToCapture",    "SwitchPresetsTab",
};

} // namespace

void DefaultProtocol::RegisterReceiver(DefaultProtocolEvents* receiver)
{
    m_receivers.RegisterEventHandler(receiver);
}

void DefaultProtocol::UnregisterReceiver(DefaultProtocolEvents* receiver)
{
    m_receivers.UnregisterEventHandler(receiver);
}

bool DefaultProtocol::IsRegistered(const DefaultProtocolEvents* receiver) const
{
    return m_receivers.Contains(receiver);
}

QByteArray DefaultProtocol::Encode(const ProtocolMessage& message)
{
    QJsonObject object;
    object["v"] = ProtocolVersion;
    // at() throws std::out_of_range for a kind that has no name in the table.
    object["event"] = KindNames.at(std::size_t(message.kind));
    object["from"] = message.sender;
    // The kind decides which payload field is written, and Decode requires that same field. Error
    // data is raw bytes, which a JSON string cannot carry as they are, hence Base64.
    if (message.kind == ProtocolMessage::AddFiles)
        object["files"] = QJsonArray::fromStringList(message.texts);
    else if (message.kind == ProtocolMessage::ErrorMessage)
        object["data"] = QString::fromLatin1(message.bytes.toBase64());
    else
        object["text"] = message.text;
    const QByteArray body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // The limit applies to the encoded body without its prefix, so Base64 growth counts: 3000 data
    // bytes take 4000 characters. An empty result tells the caller that the message was refused.
    if (body.size() > MaxMessageSize || message.texts.size() > MaxListEntries)
        return {};
    QByteArray frame(4, '\0');
    // The fixed byte order lets both ends agree on the length: a body of 300 bytes gets the prefix
    // 00 00 01 2C.
    qToBigEndian<quint32>(quint32(body.size()), frame.data());
    return frame + body;
}

std::optional<ProtocolMessage> DefaultProtocol::Decode(const QByteArray& body)
{
    if (body.size() > MaxMessageSize)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // toInt gives 0 for a missing or non-numeric version, so such a message fails this test as
    // well.
    if (object.value("v").toInt() != ProtocolVersion || !object.value("from").isString())
        return std::nullopt;
    const QString event = object.value("event").toString();
    const auto it = std::find_if(KindNames.begin(), KindNames.end(),
                                 [&](const char* name) { return event == QLatin1String(name); });
    if (it == KindNames.end())
        return std::nullopt;

    ProtocolMessage message;
    message.kind = ProtocolMessage::Kind(it - KindNames.begin());
    message.sender = object.value("from").toString();
    if (message.kind == ProtocolMessage::AddFiles) {
        const QJsonValue files = object.value("files");
        if (!files.isArray() || files.toArray().size() > MaxListEntries)
            return std::nullopt;
        // One entry that is not text rejects the whole message, so receivers do not get a partial
        // file list.
        for (const QJsonValue& file : files.toArray()) {
            if (!file.isString())
                return std::nullopt;
            message.texts << file.toString();
        }
    } else if (message.kind == ProtocolMessage::ErrorMessage) {
        if (!object.value("data").isString())
            return std::nullopt;
        message.bytes = QByteArray::fromBase64(object.value("data").toString().toLatin1());
    } else {
        if (!object.value("text").isString())
            return std::nullopt;
        message.text = object.value("text").toString();
    }
    return message;
}

void DefaultProtocol::Dispatch(const ProtocolMessage& message)
{
    // A receiver may unregister itself or others while being told.
    m_receivers.PerformForEachEventHandler([&message](DefaultProtocolEvents* receiver) {
        // Only AddFiles passes the list and only ErrorMessage passes the bytes; the other kinds
        // pass the text, matching the field that Decode filled.
        switch (message.kind) {
        case ProtocolMessage::RequestAvailability:
            receiver->OnRequestAvailability(message.text);
            break;
        case ProtocolMessage::AvailableState:
            receiver->OnAvailableState(message.text);
            break;
        case ProtocolMessage::NewApplication:
            receiver->OnNewApplication(message.text);
            break;
        case ProtocolMessage::ApplicationQuit:
            receiver->OnApplicationQuit(message.text);
            break;
        case ProtocolMessage::OpenProject:
            receiver->OnOpenProject(message.text);
            break;
        case ProtocolMessage::AddFiles:
            receiver->OnAddFiles(message.texts);
            break;
        case ProtocolMessage::ChangedLocale:
            receiver->OnChangedLocale(message.text);
            break;
        case ProtocolMessage::ErrorMessage:
            receiver->OnErrorMessage(message.bytes);
            break;
        case ProtocolMessage::PrepareToCapture:
            receiver->OnPrepareToCapture(message.text);
            break;
        case ProtocolMessage::SwitchPresetsTab:
            receiver->OnSwitchPresetsTab(message.text);
            break;
        }
    });
}

} // namespace Velmora::App
