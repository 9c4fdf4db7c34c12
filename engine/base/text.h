// Small text helpers shared across the engine and the app.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>

namespace raro {

// Every ASCII letter in lower case, byte by byte; other bytes stay as they are.
inline std::string toLowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}
