// Type-safe printf-style formatting: format("Male/%s/%s/%s.json", age, level, category).
// Each argument is captured with its type, so a conversion can never read the wrong kind of value
// and the result is built in a string that grows as needed: it cannot overflow.
//
// Supported: flags "-+ #0", a width and a precision (digits only, each at most 4096), length
// modifiers (accepted and ignored), conversions d i u x X o c f F e E g G a A s and "%%".
//   - An argument of another kind is converted first: a number for %s prints as text, a string for
//     %d gives its leading number, a floating value for %d is truncated toward zero.
//   - A conversion with no argument left prints nothing and is logged once per call.
//   - Arguments beyond the last conversion are ignored. An unknown conversion is copied as it stands.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace raro {

class FormatArg {
public:
    enum class Kind { Signed, Unsigned, Floating, Text };

    template<typename T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>, int> = 0>
    FormatArg(T value) : m_kind(Kind::Signed), m_signed(value) {}
    template<typename T, std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool>, int> = 0>
    FormatArg(T value) : m_kind(Kind::Unsigned), m_unsigned(value) {}
    FormatArg(bool value) : m_kind(Kind::Signed), m_signed(value ? 1 : 0) {}
    FormatArg(double value) : m_kind(Kind::Floating), m_floating(value) {}
    FormatArg(float value) : m_kind(Kind::Floating), m_floating(value) {}
    FormatArg(const char* value) : m_kind(Kind::Text), m_text(value ? value : "") {}
    FormatArg(const std::string& value) : m_kind(Kind::Text), m_text(value) {}
    FormatArg(std::string_view value) : m_kind(Kind::Text), m_text(value) {}

    long long asSigned() const;
    unsigned long long asUnsigned() const;
    double asFloating() const;
    std::string asText() const;

private:
    Kind m_kind;
    long long m_signed { 0 };
    unsigned long long m_unsigned { 0 };
    double m_floating { 0 };
    std::string_view m_text;
};

// The worker behind format(); args may be null when count is 0.
std::string formatArgs(const char* format, const FormatArg* args, std::size_t count);

template<typename... Args>
std::string format(const char* fmt, const Args&... args)
{
    if constexpr (sizeof...(Args) == 0) {
        return formatArgs(fmt, nullptr, 0);
    } else {
        const FormatArg list[] = { FormatArg(args)... };
        return formatArgs(fmt, list, sizeof...(Args));
    }
}

}
