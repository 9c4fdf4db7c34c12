// The engine's dynamic value: property lists, bridge parameters and server answers are read into it.
// A Variant holds one of null, bool, int, float, double, string, vector or map and converts between
// kinds on request. The conversions never fail; each has a documented result for every kind:
//
//   asBool    null, vector, map -> false; numbers -> != 0; string -> false when empty, "0" or "false"
//             (any case), true otherwise.
//   asInt     null, vector, map -> 0; bool -> 0 or 1; float, double -> truncated toward zero and
//             clamped to the int range (NaN -> 0); string -> its leading number as strtol reads it
//             after leading blanks ("12abc" -> 12, "3.9" -> 3, "abc" -> 0), clamped.
//   asFloat / asDouble   like asInt, but a string gives its leading decimal number ("2.5x" -> 2.5).
//   asString  null, vector, map -> ""; bool -> "true" / "false"; int -> decimal; float, double -> the
//             shortest decimal text that reads back to the same value ("3", "0.1", "2.5").
//   asMap / asVector   the held map or vector; any other kind -> empty.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace raro {

class Variant;
using VariantMap = std::unordered_map<std::string, Variant>;
using VariantVector = std::vector<Variant>;

class Variant;

// The value under key, or a null Variant when the map has none (never inserts, never throws).
const Variant& valueOf(const VariantMap& map, const std::string& key);

class Variant {
public:
    enum class Type { Null, Bool, Int, Float, Double, String, Vector, Map };

    Variant() = default;
    Variant(std::nullptr_t) {}
    Variant(bool value);
    Variant(int value);
    Variant(float value);
    Variant(double value);
    Variant(const char* value);
    Variant(std::string value);
    Variant(VariantVector value);
    Variant(VariantMap value);

    Variant(const Variant& other);
    Variant(Variant&& other) noexcept = default;
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept = default;
    ~Variant();

    Type getType() const { return m_type; }
    bool isNull() const { return m_type == Type::Null; }
    bool isNumber() const { return m_type == Type::Int || m_type == Type::Float || m_type == Type::Double; }

    bool asBool() const;
    int asInt() const;
    float asFloat() const;
    double asDouble() const;
    std::string asString() const;
    VariantMap asMap() const;
    VariantVector asVector() const;

    // Direct access without copying; empty text or containers for other kinds.
    const std::string& stringRef() const;
    const VariantMap& mapRef() const;
    const VariantVector& vectorRef() const;

    bool operator==(const Variant& other) const;
    bool operator!=(const Variant& other) const { return !(*this == other); }

    static const char* typeName(Type type);

private:
    Type m_type { Type::Null };
    bool m_bool { false };
    int m_int { 0 };
    float m_float { 0 };
    double m_double { 0 };
    std::string m_string;
    // Containers live behind pointers so that a Variant can hold maps of Variants.
    std::unique_ptr<VariantVector> m_vector;
    std::unique_ptr<VariantMap> m_map;
};

// Shortest decimal text that reads back to the same value.
std::string doubleToText(double value);
std::string floatToText(float value);

}
