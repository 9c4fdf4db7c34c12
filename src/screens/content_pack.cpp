/*
 * Turns the pack's JSON files into plain records and holds the title rules the screens match with.
 * A file's text goes through parseText() into a rapidjson document, and the readers copy what they
 * need out of it with the member helpers, so the records outlive the document. Faulty input does
 * not stop a reader: an unparsable file gives an empty result and a faulty element gives a record
 * with default values. PreviewList adds an index by title and, through readShared(), a small
 * cache.
 */
#include "src/screens/content_pack.h"

#include "engine/base/format.h"
#include "engine/scene/sprite_frame_cache.h"
#include "engine/services/file_utils.h"
#include "src/screens/json_events.h"

#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>

#include <algorithm>

namespace raro::app::ContentPack {

namespace {

using Value = rapidjson::Value;

// positionsOf() returns a reference, so a title that is not found needs an empty list that
// outlives the call.
const std::vector<std::size_t> kNoPositions;

std::string replaceAll(std::string text, char from, char to)
{
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

template <class Target>
Result<void> readEvents(const std::string& path, const std::string& text, Target& target)
{
    rapidjson::MemoryStream bytes(text.data(), text.size());
    // The encoded stream skips a leading UTF-8 byte order mark, which the parser would otherwise
    // refuse as an invalid value.
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(bytes);
    // The iterative parser: it does not recurse.
    return readStream<rapidjson::kParseIterativeFlag>(path, stream, target);
}

// A text that fails to parse, or nests too deeply, leaves the document null.
Result<void> parseText(const std::string& path, const std::string& text, rapidjson::Document& document)
{
    Result<void> parsed;
    // Populate() hands back the document and not the error, so the lambda keeps the result in
    // parsed. Returning false from it is what leaves the document null after a failure.
    auto generate = [&](rapidjson::Document& target) { return (parsed = readEvents(path, text, target)).ok(); };
    document.Populate(generate);
    return parsed;
}

bool parse(const std::string& path, rapidjson::Document& document)
{
    return parseFile(path, document).ok();
}

const Value* member(const Value& object, const char* name)
{
    if (!object.IsObject())
        return nullptr;
    // FindMember takes the first of equal names, as the file lists them.
    auto found = object.FindMember(name);
    // The pointer leads into the document's own storage, so it must not be used after the document
    // is gone or changed.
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
    // IsInt() is strict: 12 reads as 12, but 12.0, "12" and a number beyond the int range all read
    // as 0.
    return value && value->IsInt() ? value->GetInt() : 0;
}

const Value* arrayMember(const Value& object, const char* name)
{
    const Value* value = member(object, name);
    return value && value->IsArray() ? value : nullptr;
}

// An array's strings in order, an item of another kind as "".
std::vector<std::string> stringItems(const Value& array)
{
    std::vector<std::string> items;
    items.reserve(array.Size());
    for (const auto& item : array.GetArray())
        items.push_back(item.IsString() ? std::string(item.GetString()) : std::string());
    return items;
}

bool isNonEmptyArray(const rapidjson::Document& document)
{
    // The type test has to come first, because rapidjson's Empty() may be called on an array only.
    return document.IsArray() && !document.Empty();
}

}

Result<void> parseFile(const std::string& path, rapidjson::Document& document)
{
    return parseText(path, FileUtils::shared().getStringFromFile(path), document);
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
    // A record titled "Sun_Salutation" matches the choice "Sun Salutation". A choice that itself
    // holds '_' matches nothing, since the display form has none left.
    return toDisplayForm(record.title) == chosen;
}

bool opensGroup(const CatalogueEntry& entry, const std::string& openedName)
{
    // The entry's title is compared as written: "Sun_Salutation" opens for "Sun Salutation", while
    // an entry written with a space cannot equal the file form.
    return entry.userId == kGroupEntry && entry.title == toFileForm(openedName);
}

std::string previewKeyOf(const std::string& title)
{
    // Both spellings of a title end at one key: "Sun Salutation" and "Sun_Salutation" give
    // "Sun_Salutation".
    return toFileForm(toDisplayForm(title));
}

std::vector<RefPtr<SpriteFrame>> framePictures(const std::string& folder, int count)
{
    return framePictures(SpriteFrameCache::shared().numberedFrames(folder), count);
}

std::vector<RefPtr<SpriteFrame>> framePictures(const SpriteFrameCache::NumberedFrames& frames, int count)
{
    std::vector<RefPtr<SpriteFrame>> pictures;
    // max() keeps a negative count from turning into a huge unsigned size, and min() limits the
    // reservation to the frames held: with 40 held, a count of 1000000 reserves 40.
    pictures.reserve(std::min(frames.size(), static_cast<std::size_t>(std::max(count, 0))));
    for (const auto& numbered : frames) {
        // Stopping here relies on the frames being sorted by rising number. With 1, 2, 4 and 7
        // held, a count of 5 gives pictures 1, 2 and 4.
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
        if (const Value* data = arrayMember(element, "data"))
            record.data = stringItems(*data);
        // An element without a usable name or data is still added, so a record's index equals its
        // place in the file.
        records.push_back(std::move(record));
    }
    return records;
}

std::string cataloguePath(const std::string& packFolder, const std::string& age, const std::string& level,
                          const std::string& category)
{
    // No separator is added, so packFolder must end with one: "pack/" with "a", "b" and "c" gives
    // "pack/Male/a/b/c.json".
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
                        // An entry that is no object is kept as well, with userId 0 and an empty
                        // title; the exercise list then shows it as an exercise row.
                        record.entries.push_back(std::move(entry));
                    }
                }
                parsed.records.push_back(std::move(record));
            }
        }
        // Added even without "CatID", so the index stays the element's place in the file;
        // LoadFloders uses it as the row tag.
        elements.push_back(std::move(parsed));
    }
    return elements;
}

PreviewList PreviewList::read(const std::string& path, Bodies bodies)
{
    return fromText(path, FileUtils::shared().getStringFromFile(path), bodies);
}

std::shared_ptr<const PreviewList> PreviewList::readShared(const std::string& path, Bodies bodies)
{
    struct Last {
        std::string path;
        std::string text;
        std::shared_ptr<const PreviewList> list;
    };
    static Last last[2]; // one for each kind of read
    // The two kinds need separate slots, because a list read with Skip has empty bodies and must
    // not answer a Read request. The slots are static and have no lock, so calls must not run at
    // the same time on several threads.
    Last& cached = last[bodies == Bodies::Read ? 0 : 1];
    const FileUtils& files = FileUtils::shared();
    if (cached.list && cached.path == path && files.fileStillHolds(path, cached.text))
        return cached.list;
    std::string text = files.getStringFromFile(path);
    auto list = std::make_shared<const PreviewList>(fromText(path, text, bodies));
    // Replacing the slot does not disturb a screen that still holds the former list, as shared
    // ownership keeps it alive. An unparsable text is stored too, as an empty list. After the move
    // the local list is null, hence the return from the slot.
    cached = { path, std::move(text), std::move(list) };
    return cached.list;
}

PreviewList PreviewList::fromText(const std::string& path, const std::string& text, Bodies bodies)
{
    PreviewList list;
    rapidjson::Document document;
    if (!parseText(path, text, document).ok() || !document.IsArray())
        return list;
    list.m_records.reserve(document.Size());
    for (const auto& element : document.GetArray()) {
        PreviewRecord record;
        record.title = stringMember(element, "title");
        record.frames = intMember(element, "frames");
        const Value* body = bodies == Bodies::Read ? arrayMember(element, "body") : nullptr;
        if (body)
            record.body = stringItems(*body);
        // Must run before the record is added: the current size is the index it is about to get,
        // and the move below empties its title. A title found in records 2 and 5 ends with the
        // positions {2, 5}.
        list.m_positions[record.title].push_back(list.m_records.size());
        list.m_records.push_back(std::move(record));
    }
    return list;
}

const std::vector<std::size_t>& PreviewList::positionsOf(const std::string& title) const
{
    auto found = m_positions.find(title);
    return found == m_positions.end() ? kNoPositions : found->second;
}

}
