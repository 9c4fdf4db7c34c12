/*
 * Stores a value in the member that matches its type tag and converts on request by switching on
 * that tag. Numbers written as text go through the shortest-digits loops, and text read as numbers
 * goes through the leading-number readers, so both directions share one set of rules. The
 * reference accessors hand out shared static empties for a kind that does not match, so callers
 * need no check first.
 */
#include "engine/base/variant.h"

#include "engine/base/text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <strings.h>

namespace raro {

namespace {

int clampToInt(double value)
{
    // NaN compares false with both limits below, so it must be caught first. The limits matter
    // because casting a double outside the int range is undefined behaviour: 3e9 gives the largest
    // int, while -3.9 passes through and truncates to -3.
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

double leadingDouble(const std::string& text)
{
    double value = std::strtod(text.c_str(), nullptr);
    // strtod accepts the word "nan", which becomes 0 here; "inf" is accepted too and stays
    // infinite.
    return std::isnan(value) ? 0.0 : value;
}

const VariantMap& emptyMap()
{
    static const VariantMap empty;
    return empty;
}

const VariantVector& emptyVector()
{
    static const VariantVector empty;
    return empty;
}

}

std::string doubleToText(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    char buffer[40];
    // Tries one more significant digit until the text reads back equal: 2.5 fails as "2" and stops
    // at "2.5". Seventeen digits are enough for any finite double, so the last try always holds.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
        if (std::strtod(buffer, nullptr) == value)
            break;
    }
    return buffer;
}

std::string floatToText(float value)
{
    if (std::isnan(value) || std::isinf(value))
        return doubleToText(value);
    char buffer[40];
    for (int precision = 1; precision <= 9; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, static_cast<double>(value));
        // The comparison is made as a float, so 0.1f stops at "0.1"; compared as a double it would
        // need many more digits. Nine digits are enough for any finite float.
        if (std::strtof(buffer, nullptr) == value)
            break;
    }
    return buffer;
}

Variant::Variant(bool value) : m_type(Type::Bool), m_bool(value) {}
Variant::Variant(int value) : m_type(Type::Int), m_int(value) {}
Variant::Variant(float value) : m_type(Type::Float), m_float(value) {}
Variant::Variant(double value) : m_type(Type::Double), m_double(value) {}
// A null pointer gives a Null variant; the "" is there because a std::string must not be built
// from null.
Variant::Variant(const char* value) : m_type(value ? Type::String : Type::Null), m_string(value ? value : "") {}
Variant::Variant(std::string value) : m_type(Type::String), m_string(std::move(value)) {}
Variant::Variant(VariantVector value) : m_type(Type::Vector), m_vector(std::make_unique<VariantVector>(std::move(value))) {}
Variant::Variant(VariantMap value) : m_type(Type::Map), m_map(std::make_unique<VariantMap>(std::move(value))) {}

Variant::Variant(const Variant& other)
    : m_type(other.m_type)
    , m_bool(other.m_bool)
    , m_int(other.m_int)
    , m_float(other.m_float)
    , m_double(other.m_double)
    , m_string(other.m_string)
    , m_vector(other.m_vector ? std::make_unique<VariantVector>(*other.m_vector) : nullptr)
    , m_map(other.m_map ? std::make_unique<VariantMap>(*other.m_map) : nullptr)
{
}

Variant& Variant::operator=(const Variant& other)
{
    // The copy is complete before anything here changes. That keeps this value intact if copying
    // throws, and allows other to be an element inside this variant's own map or vector, which the
    // move destroys.
    if (this != &other) {
        Variant copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Variant::~Variant() = default;

bool Variant::asBool() const
{
    switch (m_type) {
    case Type::Bool: return m_bool;
    case Type::Int: return m_int != 0;
    case Type::Float: return m_float != 0;
    case Type::Double: return m_double != 0;
    case Type::String:
        // The whole text is compared, so "FALSE" is false but "0.0" and " 0" are true.
        return !(m_string.empty() || m_string == "0" || strcasecmp(m_string.c_str(), "false") == 0);
    default: return false;
    }
}

int Variant::asInt() const
{
    switch (m_type) {
    case Type::Bool: return m_bool ? 1 : 0;
    case Type::Int: return m_int;
    case Type::Float: return clampToInt(m_float);
    case Type::Double: return clampToInt(m_double);
    // Text is not read through a double, so an exponent is ignored: "1e3" gives 1 here and 1000
    // from asDouble().
    case Type::String: return leadingInt(m_string);
    default: return 0;
    }
}

double Variant::asDouble() const
{
    switch (m_type) {
    case Type::Bool: return m_bool ? 1.0 : 0.0;
    case Type::Int: return m_int;
    case Type::Float: return m_float;
    case Type::Double: return m_double;
    case Type::String: return leadingDouble(m_string);
    default: return 0.0;
    }
}

float Variant::asFloat() const
{
    return m_type == Type::Float ? m_float : static_cast<float>(asDouble());
}

std::string Variant::asString() const
{
    switch (m_type) {
    case Type::Bool: return m_bool ? "true" : "false";
    case Type::Int: return std::to_string(m_int);
    case Type::Float: return floatToText(m_float);
    case Type::Double: return doubleToText(m_double);
    case Type::String: return m_string;
    default: return "";
    }
}

const Variant& valueOf(const VariantMap& map, const std::string& key)
{
    // Being static, the null result outlives the call; a found value is a reference into the map
    // and lasts only as long as its entry.
    static const Variant none;
    auto found = map.find(key);
    return found == map.end() ? none : found->second;
}

VariantMap Variant::asMap() const { return mapRef(); }
VariantVector Variant::asVector() const { return vectorRef(); }

const std::string& Variant::stringRef() const
{
    static const std::string none;
    return m_type == Type::String ? m_string : none;
}

const VariantMap& Variant::mapRef() const
{
    return m_type == Type::Map ? *m_map : emptyMap();
}

const VariantVector& Variant::vectorRef() const
{
    return m_type == Type::Vector ? *m_vector : emptyVector();
}

bool Variant::operator==(const Variant& other) const
{
    // Kinds are not converted before comparing, so int 1 differs from double 1.0 and from "1".
    if (m_type != other.m_type)
        return false;
    switch (m_type) {
    case Type::Null: return true;
    case Type::Bool: return m_bool == other.m_bool;
    case Type::Int: return m_int == other.m_int;
    case Type::Float: return m_float == other.m_float;
    case Type::Double: return m_double == other.m_double;
    case Type::String: return m_string == other.m_string;
    case Type::Vector: return *m_vector == *other.m_vector;
    case Type::Map: return *m_map == *other.m_map;
    }
    return false;
}

const char* Variant::typeName(Type type)
{
    switch (type) {
    case Type::Null: return "null";
    case Type::Bool: return "bool";
    case Type::Int: return "int";
    case Type::Float: return "float";
    case Type::Double: return "double";
    case Type::String: return "string";
    case Type::Vector: return "vector";
    case Type::Map: return "map";
    }
    return "unknown";
}

}
