// One place where the engine reports what the app did (scenes shown, messages sent, calls made,
// preferences written, lines printed or logged) to whoever watches: the desktop host's trace or a
// test. Events are named as in the trace ("screen", "bridge_out", "pref", ...), with their fields.
// With no sink set, reports cost one branch and go nowhere; a reporter whose fields cost work to
// build (copies of a message's parameters) asks isListening() first.
//
// The sink belongs to the main thread. Work on a thread of its own reports through a
// Monitor::Deferral set on that thread: its reports (and log lines) are kept, and the main thread
// hands them on in order with replay().
#pragma once

#include "engine/base/variant.h"

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace raro {

class Monitor {
public:
    using Sink = std::function<void(const std::string& event, const VariantMap& fields)>;

    static void setSink(Sink sink); // replaces the previous sink; an empty function removes it
    static void report(const std::string& event, const VariantMap& fields);
    static bool isListening();

    // While one is set on a thread (setOn), that thread's reports are kept in it instead of
    // reaching the sink; replay() delivers what was kept so far, oldest first.
    class Deferral {
    public:
        void replay();
        void keep(const std::string& event, const VariantMap& fields);

    private:
        std::mutex m_mutex;
        std::vector<std::pair<std::string, VariantMap>> m_kept;
    };
    // Sets the deferral of the calling thread (null: none); returns the one it replaces.
    static Deferral* setDeferral(Deferral* deferral);
    static bool isDeferring();
};

}
