#include "engine/services/message_bridge.h"

#include "engine/base/main_thread.h"
#include "engine/base/instance_slot.h"
#include "engine/base/log.h"
#include "engine/base/monitor.h"
#include "engine/services/json_text.h"

namespace raro {

namespace {
constexpr const char* kMethodKey = "calling_method_name";
constexpr const char* kParamsKey = "calling_method_params";
constexpr const char* kReceiverKey = "ndkIdentifier";
}

MessageBridge& MessageBridge::shared()
{
    return sharedInstance<MessageBridge>([] { return new MessageBridge(); }, [](MessageBridge* instance) { delete instance; });
}

void MessageBridge::destroyInstance()
{
    endInstance<MessageBridge>();
}

void MessageBridge::registerCallback(const std::string& group, const std::string& name, Callback callback)
{
    for (auto& registration : m_callbacks) {
        if (registration.group == group && registration.name == name) {
            registration.callback = std::move(callback);
            return;
        }
    }
    m_callbacks.push_back({ group, name, std::move(callback) });
}

bool MessageBridge::hasCallback(const std::string& group, const std::string& name) const
{
    for (const auto& registration : m_callbacks) {
        if (registration.group == group && registration.name == name)
            return true;
    }
    return false;
}

namespace {
void appendOutgoingText(std::string& text, std::string_view method, const Variant& params, std::string_view receiver)
{
    // The two keys in name order, as toJsonText writes a map; the receiver is added to the
    // parameters as they are written, so they are not copied.
    text.append("{\"").append(kMethodKey).append("\":");
    appendJsonString(text, method);
    text.append(",\"").append(kParamsKey).append("\":");
    appendJsonTextWith(text, params.mapRef(), kReceiverKey, receiver);
    text.push_back('}');
}
}

std::string MessageBridge::buildOutgoingText(std::string_view method, const Variant& params, std::string_view receiver)
{
    std::string text;
    appendOutgoingText(text, method, params, receiver);
    return text;
}

void MessageBridge::sendMessage(std::string_view method, const Variant& params, std::string_view receiver)
{
    if (method.empty())
        return;
    // The trace's copy of the parameters is built only for a listener: a big catalogue sends
    // thousands of messages in one frame.
    if (Monitor::isListening()) {
        VariantMap sent = params.asMap();
        sent[kReceiverKey] = std::string(receiver);
        Monitor::report("bridge_out", { { "receiver", std::string(receiver) }, { "method", std::string(method) }, { "params", std::move(sent) } });
    }
    if (!m_endpoint)
        return;
    // The text's room is kept for the next message, for the same reason. An endpoint that sends
    // a message of its own finds the room taken and starts afresh.
    std::string text = std::move(m_spareText);
    text.clear();
    appendOutgoingText(text, method, params, receiver);
    m_endpoint(text);
    m_spareText = std::move(text);
}

Result<MessageBridge::IncomingMessage> MessageBridge::parseIncomingText(const std::string& text)
{
    const Result<Variant> message = parseJsonText(text);
    if (!message)
        return Error { message.error() };
    if (message->getType() != Variant::Type::Map)
        return Error { "not a JSON object" };
    const VariantMap& map = message->mapRef();
    auto name = map.find(kMethodKey);
    if (name == map.end() || name->second.getType() != Variant::Type::String)
        return Error { std::string("no string \"") + kMethodKey + "\"" };
    return IncomingMessage { name->second.asString(), valueOf(map, kParamsKey) };
}

void MessageBridge::receiveFromJava(std::string text)
{
    std::lock_guard<std::mutex> hold(m_incomingLock);
    m_incoming.push_back(std::move(text));
}

void MessageBridge::deliver(const std::string& text)
{
    const Result<IncomingMessage> message = parseIncomingText(text);
    if (!message) {
        Log::write("bridge: dropped a malformed message from Java (" + message.error() + ")");
        return;
    }
    const std::string& method = message->method;
    const Variant& params = message->params;
    Monitor::report("bridge_in", { { "method", method }, { "params", params } });
    // A callback may register others; only those present when the message arrived hear it.
    auto callbacks = m_callbacks;
    for (const auto& registration : callbacks) {
        if (registration.name == method && registration.callback)
            registration.callback(params);
    }
}

void MessageBridge::deliverFinishedWork()
{
    RARO_MAIN_THREAD_ONLY();
    std::deque<std::string> pending;
    {
        std::lock_guard<std::mutex> hold(m_incomingLock);
        pending.swap(m_incoming);
    }
    for (const auto& text : pending)
        deliver(text);
}

}
