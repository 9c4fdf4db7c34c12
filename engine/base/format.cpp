/*
 * Walks a printf-style format once, copying plain text and rebuilding each conversion as a small
 * validated spec that the C library prints on its own. The next captured argument is first
 * converted to the type the rebuilt spec expects, which keeps the spec and the value passed to
 * snprintf in agreement. For example, "%05.1f" with the integer 3 becomes the spec "%05.1f" with
 * 3.0 and yields "003.0".
 */
#include "engine/base/format.h"

#include "engine/base/log.h"
#include "engine/base/variant.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace raro {

namespace {

constexpr int kMaxWidthOrPrecision = 4096;

// Formats one already-validated conversion with the C library into a string of the measured size.
template<typename T>
std::string printOne(const std::string& spec, T value)
{
    int needed = std::snprintf(nullptr, 0, spec.c_str(), value);
    // Covers both a failed conversion and an empty result, such as "%.0s".
    if (needed <= 0)
        return "";
    // snprintf also writes a terminating zero, so the buffer has one extra byte that the resize
    // drops.
    std::string out(static_cast<std::size_t>(needed) + 1, '\0');
    std::snprintf(out.data(), out.size(), spec.c_str(), value);
    out.resize(static_cast<std::size_t>(needed));
    return out;
}

int readNumber(const char*& p)
{
    long value = 0;
    while (*p >= '0' && *p <= '9') {
        // Once past the limit, further digits are consumed but not added, so the value cannot
        // overflow: "99999" stops growing at 9999 and returns 4096.
        if (value <= kMaxWidthOrPrecision)
            value = value * 10 + (*p - '0');
        ++p;
    }
    return static_cast<int>(value > kMaxWidthOrPrecision ? kMaxWidthOrPrecision : value);
}

}

long long FormatArg::asSigned() const
{
    switch (m_kind) {
    case Kind::Signed: return m_signed;
    case Kind::Unsigned: return static_cast<long long>(m_unsigned);
    case Kind::Floating: {
        if (std::isnan(m_floating))
            return 0;
        // Casting a double outside the range of long long is undefined, so values near the limits
        // of about 9.22e18 are clamped first.
        if (m_floating >= 9.2e18)
            return std::numeric_limits<long long>::max();
        if (m_floating <= -9.2e18)
            return std::numeric_limits<long long>::min();
        return static_cast<long long>(m_floating);
    }
    // A string_view need not end in a zero, which strtoll requires, hence the copy.
    case Kind::Text: return std::strtoll(std::string(m_text).c_str(), nullptr, 10);
    }
    return 0;
}

unsigned long long FormatArg::asUnsigned() const
{
    if (m_kind == Kind::Unsigned)
        return m_unsigned;
    // Negative values wrap modulo 2^64, so -1 under %u prints 18446744073709551615.
    return static_cast<unsigned long long>(asSigned());
}

double FormatArg::asFloating() const
{
    switch (m_kind) {
    case Kind::Signed: return static_cast<double>(m_signed);
    case Kind::Unsigned: return static_cast<double>(m_unsigned);
    case Kind::Floating: return m_floating;
    case Kind::Text: return std::strtod(std::string(m_text).c_str(), nullptr);
    }
    return 0;
}

std::string FormatArg::asText() const
{
    switch (m_kind) {
    case Kind::Signed: return std::to_string(m_signed);
    case Kind::Unsigned: return std::to_string(m_unsigned);
    case Kind::Floating: return doubleToText(m_floating);
    case Kind::Text: return std::string(m_text);
    }
    return "";
}

std::string formatArgs(const char* format, const FormatArg* args, std::size_t count)
{
    std::string out;
    if (!format)
        return out;
    std::size_t next = 0;
    bool reportedMissing = false;
    for (const char* p = format; *p;) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        const char* start = p++;
        if (*p == '%') {
            out += '%';
            ++p;
            continue;
        }
        std::string spec = "%";
        // strchr also matches the terminating zero, so *p is tested first to stop at the end of
        // the format.
        while (*p && std::strchr("-+ #0", *p))
            spec += *p++;
        if (*p >= '0' && *p <= '9')
            spec += std::to_string(readNumber(p));
        int precision = -1;
        if (*p == '.') {
            ++p;
            precision = readNumber(p);
            spec += "." + std::to_string(precision);
        }
        // Length modifiers are dropped because integers are always widened to long long, and "ll"
        // is added back below.
        while (*p && std::strchr("hlLqjzt", *p))
            ++p;
        char conversion = *p;
        if (!conversion || !std::strchr("diuxXocfFeEgGaAs", conversion)) {
            // Copies up to the offending character, which the main loop then handles: "%5y" gives
            // "%5", then "y".
            out.append(start, static_cast<std::size_t>(p - start));
            continue;
        }
        ++p;
        if (next >= count) {
            if (!reportedMissing)
                Log::write(std::string("format: missing argument in \"") + format + "\"");
            reportedMissing = true;
            continue;
        }
        const FormatArg& arg = args[next++];
        switch (conversion) {
        case 'd':
        case 'i':
            out += printOne(spec + "lld", arg.asSigned());
            break;
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            out += printOne(spec + "ll" + conversion, arg.asUnsigned());
            break;
        case 'c':
            out += printOne(spec + "c", static_cast<int>(static_cast<unsigned char>(arg.asSigned())));
            break;
        case 's': {
            std::string text = arg.asText();
            // A bare %s appends the string directly, keeping any zero bytes inside it.
            out += spec == "%" ? text : printOne(spec + "s", text.c_str());
            break;
        }
        default:
            out += printOne(spec + conversion, arg.asFloating());
            break;
        }
    }
    return out;
}

}
