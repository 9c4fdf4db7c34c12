// Reading a pack file's JSON as parser events under the engine's nesting limit, for the readers of
// the content pack.
#pragma once

#include "engine/base/log.h"
#include "engine/base/nesting.h"
#include "engine/base/result.h"
#include "engine/services/json_text.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <cstdint>
#include <string>

namespace raro::app::ContentPack {

// Hands the reader's events on and stops the parse once arrays and objects nest deeper than the
// limit, so a deep file is refused before any of it is built, or at the first string or name that
// is not well-formed UTF-8.
template <class Target>
class DepthLimitedHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, DepthLimitedHandler<Target>> {
public:
    explicit DepthLimitedHandler(Target& target) : m_target(target) { }
    bool tooDeep() const { return m_tooDeep; }
    bool badEncoding() const { return m_badEncoding; }

    bool Null() { return m_target.Null(); }
    bool Bool(bool value) { return m_target.Bool(value); }
    bool Int(int value) { return m_target.Int(value); }
    bool Uint(unsigned value) { return m_target.Uint(value); }
    bool Int64(int64_t value) { return m_target.Int64(value); }
    bool Uint64(uint64_t value) { return m_target.Uint64(value); }
    bool Double(double value) { return m_target.Double(value); }
    bool String(const char* text, rapidjson::SizeType length, bool copy) { return wellFormed(text, length) && m_target.String(text, length, copy); }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) { return wellFormed(text, length) && m_target.Key(text, length, copy); }
    bool StartObject() { return open() && m_target.StartObject(); }
    bool EndObject(rapidjson::SizeType count) { --m_depth; return m_target.EndObject(count); }
    bool StartArray() { return open() && m_target.StartArray(); }
    bool EndArray(rapidjson::SizeType count) { --m_depth; return m_target.EndArray(count); }

private:
    bool wellFormed(const char* text, rapidjson::SizeType length)
    {
        m_badEncoding = !isValidUtf8(text, length);
        return !m_badEncoding;
    }
    bool open()
    {
        m_tooDeep = ++m_depth > kMaxNestingDepth;
        return !m_tooDeep;
    }

    Target& m_target;
    int m_depth { 0 };
    bool m_tooDeep { false };
    bool m_badEncoding { false };
};

// Strict UTF-8 JSON under the nesting limit, its events handed to the target. Fails, with the
// parser's message and the byte offset, when the text fails to parse or nests too deeply.
template <unsigned flags, class Stream, class Target>
Result<void> readStream(const std::string& path, Stream& stream, Target& target)
{
    DepthLimitedHandler<Target> handler(target);
    rapidjson::Reader reader;
    rapidjson::ParseResult result = reader.Parse<flags>(stream, handler);
    if (!result.IsError())
        return {};
    if (handler.tooDeep()) {
        const std::string fault = "nested deeper than " + std::to_string(kMaxNestingDepth) + " levels";
        Log::write("catalogue: " + path + " is " + fault);
        return Error { fault };
    }
    const std::string fault = std::string(handler.badEncoding() ? kInvalidUtf8Reason : rapidjson::GetParseError_En(result.Code())) + " (at byte " + std::to_string(result.Offset()) + ")";
    if (handler.badEncoding())
        Log::write("catalogue: " + path + " is refused: " + fault);
    return Error { fault };
}

}
