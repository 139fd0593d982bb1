#pragma once

#include "Velmora/Core/Interfaces/EventHandlerList.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace Velmora::App {

// What one application of the family can tell another. Every handler does nothing by default.
class DefaultProtocolEvents
{
public:
    virtual ~DefaultProtocolEvents() = default;
    virtual void OnRequestAvailability(const QString&) {}
    virtual void OnAvailableState(const QString&) {}
    virtual void OnNewApplication(const QString&) {}
    virtual void OnApplicationQuit(const QString&) {}
    virtual void OnOpenProject(const QString&) {}
    virtual void OnAddFiles(const QStringList&) {}
    virtual void OnChangedLocale(const QString&) {}
    virtual void OnErrorMessage(const QByteArray&) {}
    virtual void OnPrepareToCapture(const QString&) {}
    virtual void OnSwitchPresetsTab(const QString&) {}
};

// One message of the protocol.
struct ProtocolMessage
{
    enum Kind {
        RequestAvailability,
        AvailableState,
        NewApplication,
        ApplicationQuit,
        OpenProject,
        AddFiles,
        ChangedLocale,
        ErrorMessage,
        PrepareToCapture,
        SwitchPresetsTab,
    };

    Kind kind = RequestAvailability;
    QString sender;
    // The text argument; AddFiles uses `texts`, ErrorMessage uses `bytes`.
    QString text;
    QStringList texts;
    QByteArray bytes;
};

// Encodes, decodes and dispatches protocol messages. A message on the wire is a 4-byte big-endian
// length followed by that many bytes of compact JSON. Receivers are told on the thread that calls
// Dispatch, in the order they registered.
class DefaultProtocol
{
public:
    // Largest encoded message body, and the most files one AddFiles message may carry.
    static constexpr int MaxMessageSize = 64 * 1024;
    static constexpr int MaxListEntries = 1000;

    void RegisterReceiver(DefaultProtocolEvents* receiver);
    void UnregisterReceiver(DefaultProtocolEvents* receiver);
    bool IsRegistered(const DefaultProtocolEvents* receiver) const;

    // The framed bytes of a message; empty when the message is larger than MaxMessageSize.
    static QByteArray Encode(const ProtocolMessage& message);
    // Decodes one message body (without its length prefix); nothing when it is malformed.
    static std::optional<ProtocolMessage> Decode(const QByteArray& body);

    void Dispatch(const ProtocolMessage& message);

private:
    Core::EventHandlerList<DefaultProtocolEvents> m_receivers;
};

} // namespace Velmora::App
