// The preview list is the largest file a screen reads, and read whole on the first visit of an
// exercise list: its parser scans strings and white space 16 bytes at a time where the processor
// can. That parser is built here in a namespace of its own, so that no other reader's parser
// changes with it (the wide scans read past the text's end up to the next 16-byte boundary, which
// only this reader pads for).
#define RAPIDJSON_NAMESPACE raro_preview_rapidjson
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>
#if defined(__SSE2__) || defined(__ARM_NEON)
#include "src/screens/preview_block_scans.inc"
#endif
namespace rapidjson = raro_preview_rapidjson;

#include "src/screens/preview_events.h"

#include "src/screens/json_events.h"

#include <cstdint>
#include <string_view>

namespace raro::app::ContentPack {

namespace {

class PreviewEvents {
public:
    PreviewEvents(bool bodies, std::vector<PreviewRecord>& records) : m_bodies(bodies), m_records(records) { }
    bool isArray() const { return m_isArray; }

    bool Null() { return value(Kind::Other); }
    bool Bool(bool) { return value(Kind::Other); }
    bool Int(int number) { return value(Kind::Int, nullptr, number); }
    bool Uint(unsigned number) { return number <= INT32_MAX ? value(Kind::Int, nullptr, static_cast<int>(number)) : value(Kind::Other); }
    bool Int64(int64_t) { return value(Kind::Other); }
    bool Uint64(uint64_t) { return value(Kind::Other); }
    bool Double(double) { return value(Kind::Other); }
    // Text ends at its first zero byte, as the document's strings are read.
    bool String(const char* text, rapidjson::SizeType, bool) { return value(Kind::String, text); }
    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        if (m_depth == 2 && m_recordIsObject)
            m_key = std::string_view(text, length) == "title" ? Member::Title
                : std::string_view(text, length) == "frames"  ? Member::Frames
                : std::string_view(text, length) == "body"    ? Member::Body
                                                               : Member::Other;
        return true;
    }
    bool StartObject() { return value(Kind::Object) && ++m_depth; }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return value(Kind::Array) && ++m_depth; }
    bool EndArray(rapidjson::SizeType) { return close(); }

private:
    enum class Kind { String, Int, Object, Array, Other };
    enum class Member { Title, Frames, Body, Other };

    // A value, or the start of a container, at the current depth.
    bool value(Kind kind, const char* text = nullptr, int number = 0)
    {
        if (m_depth == 0) {
            m_isArray = kind == Kind::Array;
        } else if (m_depth == 1 && m_isArray) {
            m_records.emplace_back();
            m_recordIsObject = kind == Kind::Object;
            m_seen[0] = m_seen[1] = m_seen[2] = false;
        } else if (m_depth == 2 && m_isArray && m_recordIsObject && m_key != Member::Other) {
            std::size_t which = static_cast<std::size_t>(m_key);
            if (!m_seen[which]) {
                m_seen[which] = true;
                PreviewRecord& record = m_records.back();
                if (m_key == Member::Title && kind == Kind::String)
                    record.title = text;
                else if (m_key == Member::Frames && kind == Kind::Int)
                    record.frames = number;
                else if (m_key == Member::Body && kind == Kind::Array)
                    m_inBody = m_bodies;
            }
            m_key = Member::Other;
        } else if (m_depth == 3 && m_inBody) {
            m_records.back().body.push_back(kind == Kind::String ? std::string(text) : std::string());
        }
        return true;
    }

    bool close()
    {
        if (m_depth == 3)
            m_inBody = false;
        --m_depth;
        return true;
    }

    bool m_bodies;
    std::vector<PreviewRecord>& m_records;
    int m_depth { 0 };
    bool m_isArray { false };
    bool m_recordIsObject { false };
    bool m_inBody { false };
    Member m_key { Member::Other };
    bool m_seen[3] { false, false, false }; // title, frames, body
};

}

bool readPreviewRecords(const std::string& path, std::string& text, bool bodies, std::vector<PreviewRecord>& records)
{
    records.clear();
    std::size_t start = 0;
    for (unsigned char mark : { 0xefu, 0xbbu, 0xbfu }) {
        if (start < text.size() && static_cast<unsigned char>(text[start]) == mark)
            ++start;
    }
    // A 16-byte read that starts at or before the text's end stays inside it.
    text.append(kPreviewTextPadding, '\0');
    // The recursive parser, the faster one: the nesting limit bounds its depth.
    rapidjson::InsituStringStream stream(&text[0] + start);
    PreviewEvents events(bodies, records);
    std::string fault;
    if (readStream<rapidjson::kParseInsituFlag>(path, stream, events, fault) && events.isArray())
        return true;
    records.clear();
    return false;
}

}
