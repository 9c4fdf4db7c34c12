// The JSON message bridge between native code and the app's Java side.
//
// Outgoing: sendMessage(method, params, receiver) hands the Java endpoint the text
//   {"calling_method_name":METHOD,"calling_method_params":{...params, "ndkIdentifier":RECEIVER}}
// (a null or non-map params gives a map holding only "ndkIdentifier"; an empty method sends nothing).
// Incoming: receiveFromJava(text) queues the text, from any thread (Java sends from threads of its
// own); in frame step 2 each queued text is parsed and every callback registered under its
// "calling_method_name" is called, in registration order, with its "calling_method_params" (null
// when absent). Text that is not such an object, or not well-formed UTF-8, is logged and dropped.
// Callbacks run on the frame thread only; everything but receiveFromJava belongs to that thread.
#pragma once

#include "engine/base/result.h"
#include "engine/base/variant.h"
#include "engine/services/frame_service.h"

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace raro {

class MessageBridge : public FrameService {
public:
    using Callback = std::function<void(const Variant& params)>;
    using Endpoint = std::function<void(const std::string& text)>;

    static MessageBridge& shared(); // the host registers it with the scene runner
    static void destroyInstance();

    // Registering the same group and name again replaces the callback.
    void registerCallback(const std::string& group, const std::string& name, Callback callback);
    bool hasCallback(const std::string& group, const std::string& name) const;
    void sendMessage(std::string_view method, const Variant& params, std::string_view receiver);
    void setJavaEndpoint(Endpoint endpoint) { m_endpoint = std::move(endpoint); }
    void receiveFromJava(std::string text);

    static std::string buildOutgoingText(std::string_view method, const Variant& params, std::string_view receiver);
    struct IncomingMessage {
        std::string method;
        Variant params;
    };
    // The reason when the text is not a message.
    static Result<IncomingMessage> parseIncomingText(const std::string& text);

    void deliverFinishedWork() override;
    bool hasWorkInFlight() const override { return false; }

private:
    MessageBridge() = default;
    void deliver(const std::string& text);

    struct Registration {
        std::string group;
        std::string name;
        Callback callback;
    };
    std::vector<Registration> m_callbacks;
    std::mutex m_incomingLock;
    std::deque<std::string> m_incoming; // under m_incomingLock
    Endpoint m_endpoint;
    std::string m_spareText; // the last outgoing text's room
};

}
