#include "engine/services/property_list_nesting.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace raro {

namespace {

// --- XML -------------------------------------------------------------------------------------
// The scan reads the text token by token the way the XML reader does (comments, processing
// instructions, the DOCTYPE, CDATA, tags whose quoted parts may hold '>'), so it never loses step
// with it: where the reader would stop on an error the scan may go on, which can only count more.

// Characters a scan stops at. A NUL byte is in every set: the scan stops at it as the reader
// does at the end of a C string.
struct CharacterSet {
    constexpr explicit CharacterSet(const char* characters)
    {
        for (; *characters; ++characters)
            members[static_cast<unsigned char>(*characters)] = true;
        members[0] = true;
    }
    bool has(char c) const { return members[static_cast<unsigned char>(c)]; }
    bool members[256] {};
};
constexpr CharacterSet kNameEnd { " \r\n\t<>" };
constexpr CharacterSet kTagEnd { "<>" };
constexpr CharacterSet kDoctypeEnd { "[>" };

class XmlScan {
public:
    XmlScan(const std::string& text) : m_text(text) { }

    PropertyListNesting run(int limit)
    {
        int depth = 0;
        while (skipPast('<')) {
            if (atEnd())
                break;
            bool ok = true;
            char first = m_text[m_pos];
            if (first == '?')
                ok = skipPastString("?>", true);
            else if (first == '!' && startsWith("!--"))
                ok = skipPastString("-->", false);
            else if (first == '!' && startsWith("![CDATA["))
                ok = skipPastString("]]>", false);
            else if (first == '!' && startsWith("!DOCTYPE"))
                ok = skipDoctype();
            else if (first == '!')
                ok = false; // the reader refuses any other special tag
            else {
                Tag tag = readTag(ok);
                if (!ok)
                    break;
                if (isContainer(tag.name) && !tag.empty && ++depth > limit)
                    return PropertyListNesting::TooDeep;
                if (tag.name.size() > 1 && tag.name[0] == '/' && isContainer(tag.name.substr(1)) && depth > 0)
                    --depth;
            }
            if (!ok)
                break;
        }
        return PropertyListNesting::Within;
    }

private:
    struct Tag {
        std::string_view name; // within the text
        bool empty { false };
    };

    static bool isContainer(std::string_view name) { return name == "dict" || name == "array"; }
    bool atEnd() const { return m_pos >= m_text.size(); }
    bool startsWith(const char* prefix) const { return m_text.compare(m_pos, std::strlen(prefix), prefix) == 0; }

    bool skipPast(char c)
    {
        std::size_t found = m_text.find(c, m_pos);
        if (found == std::string::npos)
            return false;
        m_pos = found + 1;
        return true;
    }

    // Steps over a double-quoted part when the position is at its opening quote.
    bool skipQuoted()
    {
        std::size_t close = m_text.find('"', m_pos + 1);
        if (close == std::string::npos)
            return false;
        m_pos = close + 1;
        return true;
    }

    bool skipPastString(const char* end, bool quotes)
    {
        std::size_t length = std::strlen(end);
        while (!atEnd()) {
            if (startsWith(end)) {
                m_pos += length;
                return true;
            }
            if (quotes && m_text[m_pos] == '"') {
                if (!skipQuoted())
                    return false;
                continue;
            }
            ++m_pos;
        }
        return false;
    }

    // Moves to the first of the characters outside quotes; false at the end of the text.
    bool findOneOf(const CharacterSet& characters, bool quotes)
    {
        while (!atEnd()) {
            char c = m_text[m_pos];
            if (characters.has(c))
                return true;
            if (quotes && c == '"') {
                if (!skipQuoted())
                    return false;
                continue;
            }
            ++m_pos;
        }
        return false;
    }

    bool skipDoctype()
    {
        m_pos += std::strlen("!DOCTYPE");
        if (!findOneOf(kDoctypeEnd, true))
            return false;
        if (m_text[m_pos] == '>') {
            ++m_pos;
            return true;
        }
        return skipPastString("]>", true);
    }

    Tag readTag(bool& ok)
    {
        Tag tag;
        std::size_t start = m_pos;
        ok = findOneOf(kNameEnd, false);
        if (!ok)
            return tag;
        tag.name = std::string_view(m_text).substr(start, m_pos - start);
        ok = findOneOf(kTagEnd, true) && m_text[m_pos] == '>';
        if (!ok)
            return tag;
        if (m_text[m_pos - 1] == '/') {
            tag.empty = true;
            if (!tag.name.empty() && tag.name.back() == '/')
                tag.name.remove_suffix(1);
        }
        ++m_pos;
        return tag;
    }

    const std::string& m_text;
    std::size_t m_pos { 0 };
};

// --- Binary ----------------------------------------------------------------------------------
// "bplist00", the objects, the offset table, and a 32-byte trailer. Arrays, sets and dictionaries
// hold references (indexes into the offset table) to their members. The longest chain of
// containers from the top object is found with an explicit stack and each object's depth is
// remembered, so an object shared by many parents is walked once.

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kTrailerSize = 32;

bool isSupportedWidth(unsigned width)
{
    return width == 1 || width == 2 || width == 3 || width == 4 || width == 8;
}

uint64_t readBigEndian(const std::string& bytes, std::size_t at, unsigned width)
{
    uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

struct Container {
    bool isContainer { false };
    std::size_t refs { 0 };  // where the member references start
    uint64_t count { 0 };    // how many references (a dictionary's keys and values both)
};

class BinaryScan {
public:
    BinaryScan(const std::string& bytes) : m_bytes(bytes) { }

    PropertyListNesting run(int limit)
    {
        if (m_bytes.size() < kHeaderSize + kTrailerSize)
            return PropertyListNesting::Malformed;
        std::size_t trailer = m_bytes.size() - kTrailerSize;
        m_offsetWidth = static_cast<unsigned char>(m_bytes[trailer + 6]);
        m_refWidth = static_cast<unsigned char>(m_bytes[trailer + 7]);
        uint64_t objects = readBigEndian(m_bytes, trailer + 8, 8);
        uint64_t top = readBigEndian(m_bytes, trailer + 16, 8);
        uint64_t table = readBigEndian(m_bytes, trailer + 24, 8);
        if (!isSupportedWidth(m_offsetWidth) || !isSupportedWidth(m_refWidth) || objects == 0 || top >= objects
            || table < kHeaderSize || table >= trailer || objects > (trailer - table) / m_offsetWidth)
            return PropertyListNesting::Malformed;
        m_table = static_cast<std::size_t>(table);
        m_objects = static_cast<std::size_t>(objects);
        // Real lists refer to each object about once; a list whose references overlap so that
        // walking them would cost far more than its size is refused rather than walked.
        m_referenceBudget = 16 * static_cast<uint64_t>(m_bytes.size()) + 4096;
        return walk(static_cast<std::size_t>(top), limit);
    }

private:
    enum class Mark : uint8_t { New, Open, Done };
    struct Frame {
        std::size_t object;
        Container container;
        uint64_t next { 0 };
        int deepest { 0 }; // the deepest member seen so far, in containers
    };

    // False when the object's bytes do not hold together.
    bool readObject(std::size_t index, Container& container) const
    {
        uint64_t offset = readBigEndian(m_bytes, m_table + index * m_offsetWidth, m_offsetWidth);
        if (offset < kHeaderSize || offset >= m_table)
            return false;
        auto at = static_cast<std::size_t>(offset);
        auto marker = static_cast<unsigned char>(m_bytes[at]);
        unsigned kind = marker >> 4;
        bool dictionary = kind == 0xD;
        if (kind != 0xA && kind != 0xC && !dictionary)
            return true;
        uint64_t count = marker & 0x0F;
        ++at;
        if (count == 0x0F) {
            // The count follows as an integer object.
            if (at >= m_table || (static_cast<unsigned char>(m_bytes[at]) >> 4) != 0x1)
                return false;
            unsigned exponent = static_cast<unsigned char>(m_bytes[at]) & 0x0F;
            ++at;
            if (exponent > 3 || (1u << exponent) > m_table - at)
                return false;
            count = readBigEndian(m_bytes, at, 1u << exponent);
            at += 1u << exponent;
        }
        if (count > (m_table - at) / m_refWidth / (dictionary ? 2 : 1))
            return false;
        container.isContainer = true;
        container.refs = at;
        container.count = dictionary ? count * 2 : count;
        return true;
    }

    PropertyListNesting walk(std::size_t top, int limit)
    {
        std::vector<Mark> marks(m_objects, Mark::New);
        std::vector<int> depths(m_objects, 0); // containers from the object down, itself included
        std::vector<Frame> stack;              // containers only, so never longer than the limit
        auto enter = [&](std::size_t object) {
            Frame frame { object, {}, 0, 0 };
            if (!readObject(object, frame.container))
                return PropertyListNesting::Malformed;
            if (!frame.container.isContainer) {
                marks[object] = Mark::Done;
                return PropertyListNesting::Within;
            }
            if (static_cast<int>(stack.size()) >= limit)
                return PropertyListNesting::TooDeep;
            marks[object] = Mark::Open;
            stack.push_back(frame);
            return PropertyListNesting::Within;
        };
        PropertyListNesting result = enter(top);
        while (result == PropertyListNesting::Within && !stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next == frame.container.count) {
                int depth = frame.deepest + 1;
                depths[frame.object] = depth;
                marks[frame.object] = Mark::Done;
                stack.pop_back();
                if (depth > limit)
                    return PropertyListNesting::TooDeep;
                if (!stack.empty())
                    stack.back().deepest = std::max(stack.back().deepest, depth);
                continue;
            }
            if (m_referenceBudget-- == 0)
                return PropertyListNesting::Malformed;
            uint64_t child = readBigEndian(m_bytes, frame.container.refs + frame.next * m_refWidth, m_refWidth);
            ++frame.next;
            if (child >= m_objects)
                return PropertyListNesting::Malformed;
            auto index = static_cast<std::size_t>(child);
            if (marks[index] == Mark::Open)
                return PropertyListNesting::Malformed; // a list that holds itself
            if (marks[index] == Mark::Done)
                frame.deepest = std::max(frame.deepest, depths[index]);
            else
                result = enter(index);
        }
        return result;
    }

    const std::string& m_bytes;
    unsigned m_offsetWidth { 0 };
    unsigned m_refWidth { 0 };
    std::size_t m_table { 0 };
    std::size_t m_objects { 0 };
    uint64_t m_referenceBudget { 0 };
};

}

PropertyListNesting checkPropertyListNesting(const std::string& bytes, bool binary, int limit)
{
    return binary ? BinaryScan(bytes).run(limit) : XmlScan(bytes).run(limit);
}

}
