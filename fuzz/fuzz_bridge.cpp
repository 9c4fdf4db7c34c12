// The incoming bridge message parser and the Variant conversions of what it yields.
#include "engine/services/json_text.h"
#include "engine/services/message_bridge.h"
#include "fuzz/fuzz_support.h"

using namespace raro;

namespace {
// Runs the scalar conversions on a value whatever type it holds, then descends into list items and
// map entries.
void convert(const Variant& value, int depth)
{
    (void)value.asBool();
    (void)value.asInt();
    (void)value.asFloat();
    (void)value.asDouble();
    (void)value.asString();
    // The check follows the conversions, so a value at depth 9 is still converted but its children
    // are not visited.
    if (depth > 8)
        return;
    for (const auto& item : value.vectorRef())
        convert(item, depth + 1);
    for (const auto& entry : value.mapRef())
        convert(entry.second, depth + 1);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    if (const auto message = MessageBridge::parseIncomingText(text)) {
        convert(message->params, 0);
        (void)MessageBridge::buildOutgoingText(message->method, message->params, "ndk-receiver-ads-module");
    }
    // The raw bytes also go through the general JSON reader, whether or not they formed a bridge
    // message.
    if (const Result<Variant> any = parseJsonText(text))
        (void)toJsonText(*any);
    return 0;
}
