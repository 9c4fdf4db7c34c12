// What the app prints to standard output (its fixed failure lines, for example). Each call writes
// the text exactly as given and reports it to the monitor.
#pragma once

#include <string>

namespace raro {

class Console {
public:
    static void print(const std::string& text);
};

}
