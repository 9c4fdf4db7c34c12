// One place where the engine reports what the app did (scenes shown, messages sent, calls made,
// preferences written, lines printed or logged) to whoever watches: the desktop host's trace or a
// test. Events are named as in the trace ("screen", "bridge_out", "pref", ...), with their fields.
// With no sink set, reports cost one branch and go nowhere; a reporter whose fields cost work to
// build (copies of a message's parameters) asks isListening() first.
#pragma once

#include "engine/base/variant.h"

#include <functional>
#include <string>

namespace raro {

class Monitor {
public:
    using Sink = std::function<void(const std::string& event, const VariantMap& fields)>;

    static void setSink(Sink sink); // replaces the previous sink; an empty function removes it
    static void report(const std::string& event, const VariantMap& fields);
    static bool isListening();
};

}
