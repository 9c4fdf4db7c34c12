/*
 * Turns the pack's JSON files into plain records and answers title lookups on them. The menu and
 * the catalogue pass through parseFile into a document, from which the member helpers copy values,
 * so the records outlive it. The preview list skips the document: readPreviewRecords fills the
 * records from the text, index groups their positions by title in a hash table, and positionsOf
 * reads that table. readShared keeps the last such list for each kind of read and checks the file
 * before handing it out again.
 */
#include "src/screens/content_pack.h"

#include "engine/base/format.h"
#include "engine/scene/sprite_frame_cache.h"
#include "engine/services/file_utils.h"
#include "src/screens/preview_events.h"

#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "src/screens/json_events.h"

#include <algorithm>
#include <cstdint>

namespace raro::app::ContentPack {

namespace {

using Value = rapidjson::Value;

std::string replaceAll(std::string text, char from, char to)
{
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

// The encoded stream skips a UTF-8 byte order mark, so a file saved with one still parses.
template <class Target>
bool readEvents(const std::string& path, const std::string& text, Target& target, std::string& fault)
{
    rapidjson::MemoryStream bytes(text.data(), text.size());
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(bytes);
    // The iterative parser: it does not recurse.
    return readStream<rapidjson::kParseIterativeFlag>(path, stream, target, fault);
}

// A text that fails to parse, or nests too deeply, leaves the document null.
bool parse(const std::string& path, rapidjson::Document& document)
{
    std::string fault;
    return parseFile(path, document, fault);
}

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

// Only a number written as an integer within int range counts: 2.0 and 3000000000 both give 0.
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
    // The order matters: Empty may be asked only of an array.
    return document.IsArray() && !document.Empty();
}

}

bool parseFile(const std::string& path, rapidjson::Document& document, std::string& fault)
{
    std::string text = FileUtils::shared().getStringFromFile(path);
    bool parsed = false;
    // Populate takes over the value only when the generator returns true, and itself returns the
    // document, not the outcome; hence the captured flag.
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

// Only the opened name is converted. A group entry whose own title contains a space is therefore
// never matched, since a file form has none.
bool opensGroup(const CatalogueEntry& entry, const std::string& openedName)
{
    return entry.userId == kGroupEntry && entry.title == toFileForm(openedName);
}

// "Sun_Salutation A" becomes "Sun Salutation A" and then "Sun_Salutation_A", so mixed spellings
// lead to one key.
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
    // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
    // size.
    pictures.reserve(std::min(frames.size(), static_cast<std::size_t>(std::max(count, 0))));
    for (const auto& numbered : frames) {
        // Stopping here relies on the frames being in ascending order of number. With frames 1, 2,
        // 4 and 7 and a count of 5, the result is 1, 2 and 4.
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
    // Every element yields a record, even one that is no object, and a data item that is not text
    // becomes an empty string. Indexes into the result thus equal places in the file.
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

// The folder has to end with its own slash, as none is inserted before "Male".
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
    // A missing or mistyped array leaves the list at its level empty and the enclosing element in
    // place. Each record is moved into its parent only after its own list is filled.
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
    // Separate places keep a list read without bodies from being handed to a caller that wants
    // them. Each holds one path; reading another replaces the entry, while earlier callers keep
    // their list through the shared pointer.
    static Last last[2]; // one for each kind of read
    Last& cached = last[bodies == Bodies::Read ? 0 : 1];
    const FileUtils& files = FileUtils::shared();
    // Time and stamp are taken before the bytes are read. A change made during the read then shows
    // up as a different stamp on the next call, instead of being credited to the old bytes.
    const std::int64_t now = FileUtils::wallClockNow();
    FileUtils::Stamp stamp;
    const bool stamped = files.stampOf(path, stamp);
    if (cached.list && cached.path == path) {
        // A file that had settled when its bytes were read or compared, and is the same file of
        // the same size and times now, holds those bytes: it is not read again.
        if (stamped && cached.stamped && stamp == cached.stamp && cached.stamp.settledAt(cached.verifiedAt))
            return cached.list;
        if (files.fileStillHolds(path, cached.text)) {
            // Same bytes under a new or unproven stamp: renewing stamp and time lets a later call
            // return without comparing, once the file has settled.
            cached.stamp = stamp;
            cached.stamped = stamped;
            cached.verifiedAt = now;
            return cached.list;
        }
    }
    std::string text = files.getStringFromFile(path);
    // Parsing overwrites its input, so it works on a copy, and the original text is kept for later
    // comparisons. The reserve comes first to give the copy spare room behind its last byte.
    std::string parsed;
    parsed.reserve(text.size() + kPreviewTextPadding);
    parsed = text;
    // A list from a text that failed to parse is kept as well, so the same bad bytes are not
    // parsed on each visit.
    cached = { path, std::move(text), std::make_shared<const PreviewList>(fromText(path, parsed, bodies)), stamp, stamped, now };
    return cached.list;
}

PreviewList PreviewList::fromText(const std::string& path, std::string& text, Bodies bodies)
{
    PreviewList list;
    if (readPreviewRecords(path, text, bodies == Bodies::Read, list.m_records))
        list.index();
    return list;
}

void PreviewList::index()
{
    // The table is at least twice as large as the number of records: 5 records give 16 slots. A
    // free slot therefore always remains, which ends the search in slotOf; with no records there
    // is one slot, and it is free.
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
    // Titles A, B, A give A a count of 2 and B a count of 1. A then starts at 0 and B at 2, and
    // m_grouped becomes 0, 2, 1: both positions of A, then that of B.
    std::uint32_t next = 0;
    for (std::size_t position = 0; position < m_records.size(); ++position) {
        Slot& slot = m_slots[slotOfRecord[position]];
        // True only at a title's first record, so the start is set once, before any of its
        // positions is placed.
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
    // Works as a remainder because the size is a power of two: with 16 slots the mask is 15, and
    // the step after slot 15 wraps to 0.
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t slot = std::hash<std::string> {}(title) & mask;; slot = (slot + 1) & mask) {
        const Slot& candidate = m_slots[slot];
        // Different titles can land on the same slot, so the text itself is compared before the
        // slot is accepted.
        if (candidate.first == 0 || m_records[candidate.first - 1].title == title)
            return slot;
    }
}

// The result points into m_grouped and is valid only while the list lives; callers using
// readShared must hold its pointer meanwhile.
PreviewList::Positions PreviewList::positionsOf(const std::string& title) const
{
    // A list that was never indexed has no slots, and slotOf needs at least one.
    if (m_slots.empty())
        return { nullptr, nullptr };
    const Slot& slot = m_slots[slotOf(title)];
    const std::size_t* first = m_grouped.data() + slot.start;
    return { first, first + slot.count }; // a free slot counts none
}

}
