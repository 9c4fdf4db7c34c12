#include "src/screens/content_pack.h"

#include "engine/base/format.h"
#include "engine/services/file_utils.h"

#include <rapidjson/error/en.h>

#include <algorithm>

namespace raro::app::ContentPack {

namespace {

using Value = rapidjson::Value;

std::string replaceAll(std::string text, char from, char to)
{
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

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
    document.Parse(text.c_str(), text.size());
    if (!document.HasParseError())
        return true;
    fault = std::string(rapidjson::GetParseError_En(document.GetParseError())) + " (at byte " + std::to_string(document.GetErrorOffset()) + ")";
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
