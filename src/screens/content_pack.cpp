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

namespace raro::app::ContentPack {

namespace {

using Value = rapidjson::Value;

std::string replaceAll(std::string text, char from, char to)
{
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

// Hands the reader's events to the document and stops the parse once arrays and objects nest
// deeper than the limit, so a deep file is refused before any of it is built.
class DepthLimitedHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, DepthLimitedHandler> {
public:
    explicit DepthLimitedHandler(rapidjson::Document& document) : m_document(document) { }
    bool tooDeep() const { return m_tooDeep; }

    bool Null() { return m_document.Null(); }
    bool Bool(bool value) { return m_document.Bool(value); }
    bool Int(int value) { return m_document.Int(value); }
    bool Uint(unsigned value) { return m_document.Uint(value); }
    bool Int64(int64_t value) { return m_document.Int64(value); }
    bool Uint64(uint64_t value) { return m_document.Uint64(value); }
    bool Double(double value) { return m_document.Double(value); }
    bool String(const char* text, rapidjson::SizeType length, bool copy) { return m_document.String(text, length, copy); }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) { return m_document.Key(text, length, copy); }
    bool StartObject() { return open() && m_document.StartObject(); }
    bool EndObject(rapidjson::SizeType count) { --m_depth; return m_document.EndObject(count); }
    bool StartArray() { return open() && m_document.StartArray(); }
    bool EndArray(rapidjson::SizeType count) { --m_depth; return m_document.EndArray(count); }

private:
    bool open()
    {
        m_tooDeep = ++m_depth > kMaxNestingDepth;
        return !m_tooDeep;
    }

    rapidjson::Document& m_document;
    int m_depth { 0 };
    bool m_tooDeep { false };
};

// Strict UTF-8 JSON, read without recursion (the iterative parser), under the nesting limit.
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
    rapidjson::MemoryStream bytes(text.data(), text.size());
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(bytes);
    rapidjson::ParseResult result;
    bool tooDeep = false;
    auto generate = [&](rapidjson::Document& target) {
        DepthLimitedHandler handler(target);
        rapidjson::Reader reader;
        result = reader.Parse<rapidjson::kParseIterativeFlag>(stream, handler);
        tooDeep = handler.tooDeep();
        return !result.IsError();
    };
    document.Populate(generate);
    if (!result.IsError())
        return true;
    if (tooDeep) {
        fault = "nested deeper than " + std::to_string(kMaxNestingDepth) + " levels";
        Log::write("catalogue: " + path + " is " + fault);
    } else {
        fault = std::string(rapidjson::GetParseError_En(result.Code())) + " (at byte " + std::to_string(result.Offset()) + ")";
    }
    return false;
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
    return format(kFramePictureFormat, folder, number);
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
    std::vector<RefPtr<SpriteFrame>> pictures;
    const SpriteFrameCache& cache = SpriteFrameCache::shared();
    for (int number : cache.numberedFrames(folder)) {
        if (number > count)
            break;
        pictures.emplace_back(cache.getSpriteFrameByName(framePictureName(folder, number)));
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
    PreviewList list;
    rapidjson::Document document;
    if (!parse(path, document) || !document.IsArray())
        return list;
    list.m_records.reserve(document.Size());
    list.m_positions.reserve(document.Size());
    for (const auto& recordValue : document.GetArray()) {
        PreviewRecord record;
        record.title = stringMember(recordValue, "title");
        record.frames = intMember(recordValue, "frames");
        const Value* body = bodies == Bodies::Read ? arrayMember(recordValue, "body") : nullptr;
        if (body) {
            for (const auto& paragraph : body->GetArray())
                record.body.push_back(paragraph.IsString() ? std::string(paragraph.GetString()) : std::string());
        }
        list.m_positions[record.title].push_back(list.m_records.size());
        list.m_records.push_back(std::move(record));
    }
    return list;
}

const std::vector<std::size_t>& PreviewList::positionsOf(const std::string& title) const
{
    static const std::vector<std::size_t> none;
    auto found = m_positions.find(title);
    return found == m_positions.end() ? none : found->second;
}

}
