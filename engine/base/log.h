// The engine log: one line per call, written to standard error and reported to the monitor
// (the desktop host puts it into its trace). The app writes its "zip file corrupt" here.
#pragma once

#include <string>

namespace raro {

class Log {
public:
    static void write(const std::string& line);
    // Keeps lines off standard error (they still reach the monitor): for tools that own it.
    static void setQuiet(bool quiet);
};

}
