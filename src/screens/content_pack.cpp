#include "src/screens/content_pack.h"

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/base/nesting.h"
#include "engine/scene/sprite_frame_cache.h"
#include "engine/services/file_utils.h"

#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace raro::app::ContentPack {

namespace {

using Value = rapidjson::Value;

std::string replaceAll(std::string text, char from, char to)
{
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

// Hands the reader's events on and stops the parse once arrays and objects nest deeper than the
// limit, so a deep file is refused before any of it is built.
template <class Target>
class DepthLimitedHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, DepthLimitedHandler<Target>> {
public:
    explicit DepthLimitedHandler(Target& target) : m_target(target) { }
    bool tooDeep() const { return m_tooDeep; }

    bool Null() { return m_target.Null(); }
    bool Bool(bool value) { return m_target.Bool(value); }
    bool Int(int value) { return m_target.Int(value); }
    bool Uint(unsigned value) { return m_target.Uint(value); }
    bool Int64(int64_t value) { return m_target.Int64(value); }
    bool Uint64(uint64_t value) { return m_target.Uint64(value); }
    bool Double(double value) { return m_target.Double(value); }
    bool String(const char* text, rapidjson::SizeType length, bool copy) { return m_target.String(text, length, copy); }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) { return m_target.Key(text, length, copy); }
    bool StartObject() { return open() && m_target.StartObject(); }
    bool EndObject(rapidjson::SizeType count) { --m_depth; return m_target.EndObject(count); }
    bool StartArray() { return open() && m_target.StartArray(); }
    bool EndArray(rapidjson::SizeType count) { --m_depth; return m_target.EndArray(count); }

private:
    bool open()
    {
        m_tooDeep = ++m_depth > kMaxNestingDepth;
        return !m_tooDeep;
    }

    Target& m_target;
    int m_depth { 0 };
    bool m_tooDeep { false };
};

// Strict UTF-8 JSON, read without recursion (the iterative parser), under the nesting limit,
// its events handed to the target. False, with the parser's message and the byte offset in
// fault, when the text fails to parse or nests too deeply.
template <unsigned flags, class Stream, class Target>
bool readStream(const std::string& path, Stream& stream, Target& target, std::string& fault)
{
    DepthLimitedHandler<Target> handler(target);
    rapidjson::Reader reader;
    rapidjson::ParseResult result = reader.Parse<flags>(stream, handler);
    if (!result.IsError())
        return true;
    if (handler.tooDeep()) {
        fault = "nested deeper than " + std::to_string(kMaxNestingDepth) + " levels";
        Log::write("catalogue: " + path + " is " + fault);
    } else {
        fault = std::string(rapidjson::GetParseError_En(result.Code())) + " (at byte " + std::to_string(result.Offset()) + ")";
    }
    return false;
}

template <class Target>
bool readEvents(const std::string& path, const std::string& text, Target& target, std::string& fault)
{
    rapidjson::MemoryStream bytes(text.data(), text.size());
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(bytes);
    return readStream<rapidjson::kParseIterativeFlag>(path, stream, target, fault);
}

// The same events with the strings decoded in place, which overwrites the text, from the
// recursive parser (the faster one; the nesting limit bounds its depth). The text reads to
// its first zero byte, as the byte stream above reads a zero byte as its end, and the same leading
// bytes of a byte-order mark are passed over, each on its own.
template <class Target>
bool readEventsInPlace(const std::string& path, std::string& text, Target& target, std::string& fault)
{
    std::size_t start = 0;
    for (unsigned char mark : { 0xefu, 0xbbu, 0xbfu }) {
        if (start < text.size() && static_cast<unsigned char>(text[start]) == mark)
            ++start;
    }
    rapidjson::InsituStringStream stream(&text[0] + start);
    return readStream<rapidjson::kParseInsituFlag>(path, stream, target, fault);
}

// A text that fails to parse, or nests too deeply, leaves the document null.
bool parse(const std::string& path, rapidjson::Document& document)
{
    std::string fault;
    return parseFile(path, document, fault);
}

// The preview list straight from the reader's events, without a document: every element of the
// top-level array is a record, and of a record object only the first "title", "frames" and "body"
// count, as a document's member lookup finds them; a member of another kind reads as empty.
class PreviewEvents {
public:
    explicit PreviewEvents(bool bodies) : m_bodies(bodies) { }
    bool isArray() const { return m_isArray; }
    std::vector<PreviewRecord>& records() { return m_records; }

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
    int m_depth { 0 };
    bool m_isArray { false };
    bool m_recordIsObject { false };
    bool m_inBody { false };
    Member m_key { Member::Other };
    bool m_seen[3] { false, false, false }; // title, frames, body
    std::vector<PreviewRecord> m_records;
};

const Value* member(const Value& object, const char* name)
{
    if (!object.IsObject())
        return nullptr;
    // FindMember takes the first of equal names, as the file lists them.
    auto found = object.FindMember(name);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

std::string stringMember(const Value& object, const char* name)
{
    const Value* value = member(object, name);
    return value && value->IsString() ? std::string(value->GetString()) : std::string();
}

int intMember(const Value& object, const char* name)
{
    const Value* value = member(object, name);
    return value && value->IsInt() ? value->GetInt() : 0;
}

const Value* arrayMember(const Value& object, const char* name)
{
    const Value* value = member(object, name);
    return value && value->IsArray() ? value : nullptr;
}

bool isNonEmptyArray(const rapidjson::Document& document)
{
    return document.IsArray() && !document.Empty();
}

}

bool parseFile(const std::string& path, rapidjson::Document& document, std::string& fault)
{
    std::string text = FileUtils::shared().getStringFromFile(path);
    bool parsed = false;
    auto generate = [&](rapidjson::Document& target) { return parsed = readEvents(path, text, target, fault); };
    document.Populate(generate);
    return parsed;
}

std::string toDisplayForm(const std::string& title)
{
    return replaceAll(title, '_', ' ');
}

std::string toFileForm(const std::string& title)
{
    return replaceAll(title, ' ', '_');
}

std::string framePictureName(const std::string& folder, int number)
{
    // kFramePictureFormat spelled out: a list builds thousands of these.
    return folder + '/' + std::to_string(number) + ".png";
}

bool matchesSubCategory(const SubCategoryRecord& record, const std::string& chosen)
{
    return toDisplayForm(record.title) == chosen;
}

bool opensGroup(const CatalogueEntry& entry, const std::string& openedName)
{
    return entry.userId == kGroupEntry && entry.title == toFileForm(openedName);
}

std::string previewKeyOf(const std::string& title)
{
    return toFileForm(toDisplayForm(title));
}

std::vector<RefPtr<SpriteFrame>> framePictures(const std::string& folder, int count)
{
    return framePictures(SpriteFrameCache::shared().numberedFrames(folder), count);
}

std::vector<RefPtr<SpriteFrame>> framePictures(const SpriteFrameCache::NumberedFrames& frames, int count)
{
    std::vector<RefPtr<SpriteFrame>> pictures;
    pictures.reserve(std::min(frames.size(), static_cast<std::size_t>(std::max(count, 0))));
    for (const auto& numbered : frames) {
        if (numbered.first > count)
            break;
        pictures.push_back(numbered.second);
    }
    return pictures;
}

std::vector<MenuRecord> readMenu(const std::string& path)
{
    std::vector<MenuRecord> records;
    rapidjson::Document document;
    if (!parse(path, document) || !isNonEmptyArray(document))
        return records;
    for (const auto& element : document.GetArray()) {
        MenuRecord record;
        record.name = stringMember(element, "name");
        if (const Value* data = arrayMember(element, "data")) {
            for (const auto& item : data->GetArray())
                record.data.push_back(item.IsString() ? std::string(item.GetString()) : std::string());
        }
        records.push_back(std::move(record));
    }
    return records;
}

std::string cataloguePath(const std::string& packFolder, const std::string& age, const std::string& level,
                          const std::string& category)
{
    return packFolder + format(kCatalogueFormat, age, level, category);
}

std::vector<CatalogueElement> readCatalogue(const std::string& path)
{
    std::vector<CatalogueElement> elements;
    rapidjson::Document document;
    if (!parse(path, document) || !isNonEmptyArray(document))
        return elements;
    for (const auto& element : document.GetArray()) {
        CatalogueElement parsed;
        if (const Value* catIds = arrayMember(element, "CatID")) {
            for (const auto& recordValue : catIds->GetArray()) {
                SubCategoryRecord record;
                record.title = stringMember(recordValue, "title");
                if (const Value* asanas = arrayMember(recordValue, "asanas")) {
                    for (const auto& entryValue : asanas->GetArray()) {
                        CatalogueEntry entry;
                        entry.userId = intMember(entryValue, "userId");
                        entry.title = stringMember(entryValue, "title");
                        if (const Value* members = arrayMember(entryValue, "asanastitle")) {
                            for (const auto& memberValue : members->GetArray())
                                entry.memberTitles.push_back(stringMember(memberValue, "title"));
                        }
                        record.entries.push_back(std::move(entry));
                    }
                }
                parsed.records.push_back(std::move(record));
            }
        }
        elements.push_back(std::move(parsed));
    }
    return elements;
}

PreviewList PreviewList::read(const std::string& path, Bodies bodies)
{
    std::string text = FileUtils::shared().getStringFromFile(path);
    return fromText(path, text, bodies);
}

std::shared_ptr<const PreviewList> PreviewList::readShared(const std::string& path, Bodies bodies)
{
    struct Last {
        std::string path;
        std::string text;
        std::shared_ptr<const PreviewList> list;
        FileUtils::Stamp stamp;  // taken before the text was read or last compared
        bool stamped { false };
        std::int64_t verifiedAt { 0 }; // when that stamp was taken
    };
    static Last last[2]; // one for each kind of read
    Last& cached = last[bodies == Bodies::Read ? 0 : 1];
    const FileUtils& files = FileUtils::shared();
    const std::int64_t now = FileUtils::wallClockNow();
    FileUtils::Stamp stamp;
    const bool stamped = files.stampOf(path, stamp);
    if (cached.list && cached.path == path) {
        // A file that had settled when its bytes were read or compared, and is the same file of
        // the same size and times now, holds those bytes: it is not read again.
        if (stamped && cached.stamped && stamp == cached.stamp && cached.stamp.settledAt(cached.verifiedAt))
            return cached.list;
        if (files.fileStillHolds(path, cached.text)) {
            cached.stamp = stamp;
            cached.stamped = stamped;
            cached.verifiedAt = now;
            return cached.list;
        }
    }
    std::string text = files.getStringFromFile(path);
    std::string parsed = text;
    cached = { path, std::move(text), std::make_shared<const PreviewList>(fromText(path, parsed, bodies)), stamp, stamped, now };
    return cached.list;
}

PreviewList PreviewList::fromText(const std::string& path, std::string& text, Bodies bodies)
{
    PreviewList list;
    PreviewEvents events(bodies == Bodies::Read);
    std::string fault;
    if (!readEventsInPlace(path, text, events, fault) || !events.isArray())
        return list;
    list.m_records = std::move(events.records());
    list.index();
    return list;
}

void PreviewList::index()
{
    std::size_t size = 1;
    while (size < 2 * m_records.size())
        size *= 2;
    m_slots.assign(size, Slot());
    std::vector<std::uint32_t> slotOfRecord(m_records.size());
    for (std::size_t position = 0; position < m_records.size(); ++position) {
        std::size_t slot = slotOf(m_records[position].title);
        if (m_slots[slot].first == 0)
            m_slots[slot].first = static_cast<std::uint32_t>(position + 1);
        ++m_slots[slot].count;
        slotOfRecord[position] = static_cast<std::uint32_t>(slot);
    }
    // Titles take their places in the order of their first records; a slot's count restarts and
    // counts the positions placed.
    m_grouped.resize(m_records.size());
    std::uint32_t next = 0;
    for (std::size_t position = 0; position < m_records.size(); ++position) {
        Slot& slot = m_slots[slotOfRecord[position]];
        if (slot.first == position + 1) {
            slot.start = next;
            next += slot.count;
            slot.count = 0;
        }
        m_grouped[slot.start + slot.count++] = position;
    }
}

// The slot of a title: its own, or the free one where it would go.
std::size_t PreviewList::slotOf(const std::string& title) const
{
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t slot = std::hash<std::string> {}(title) & mask;; slot = (slot + 1) & mask) {
        const Slot& candidate = m_slots[slot];
        if (candidate.first == 0 || m_records[candidate.first - 1].title == title)
            return slot;
    }
}

PreviewList::Positions PreviewList::positionsOf(const std::string& title) const
{
    if (m_slots.empty())
        return { nullptr, nullptr };
    const Slot& slot = m_slots[slotOf(title)];
    const std::size_t* first = m_grouped.data() + slot.start;
    return { first, first + slot.count }; // a free slot counts none
}

}
