// Small text helpers shared across the engine and the app.
#pragma once

#include <algorithm>
#include <cctype>
#include <limits>
#include <string>
#include <string_view>

namespace raro {

// Every ASCII letter in lower case, byte by byte; other bytes stay as they are.
inline std::string toLowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The text's leading decimal number as strtol reads it (blanks first, then an optional sign, then
// digits up to the first other byte), clamped to the int range; 0 when there is none. It reads the
// view alone, never a byte past its end.
inline int leadingInt(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        ++at;
    // One past the int range is enough to tell a clamped value.
    constexpr long long kBeyond = static_cast<long long>(std::numeric_limits<int>::max()) + 2;
    long long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = std::min(value * 10 + (text[at] - '0'), kBeyond);
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}
