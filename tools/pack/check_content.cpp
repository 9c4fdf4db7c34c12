// The category menu, the exercise catalogues of every age group, level and category the
// onboarding and the main menu can choose, and the preview list with its frame pictures.
#include "tools/pack/check_sections.h"

#include "engine/base/format.h"
#include "src/screens/content_pack.h"
#include "src/app/pack_needs.h"
#include "tools/pack/files.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace raro::pack {

namespace {

namespace ContentPack = app::ContentPack;
using Value = rapidjson::Value;
using Source = PackCheck::Source;

// Builds the place shown in a finding, counted from 0 as in the JSON: index("[3].CatID", 0) gives
// "[3].CatID[0]".
std::string index(const std::string& where, std::size_t i)
{
    return where + "[" + std::to_string(i) + "]";
}

// Gives null both for an absent member and for a value that is no object, so callers can pass any
// value; FindMember itself may be used on objects only. The pointer leads into the document and is
// valid only while that lives.
const Value* member(const Value& object, const char* name)
{
    if (!object.IsObject())
        return nullptr;
    auto found = object.FindMember(name);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

// The integer test comes before the double test, and what passes neither is an integer too large
// for int: 3000000000 is "a number out of range", 1.5 "a number with a fraction".
const char* jsonKind(const Value& value)
{
    if (value.IsNull())
        return "null";
    if (value.IsBool())
        return "a boolean";
    if (value.IsString())
        return "text";
    if (value.IsArray())
        return "an array";
    if (value.IsObject())
        return "an object";
    if (value.IsInt())
        return "an integer";
    return value.IsDouble() ? "a number with a fraction" : "a number out of range";
}

// Checks that a member is text; reports at where when it is missing or of another kind.
void requireText(PackCheck& check, const std::string& file, const std::string& where, const Value& object, const char* name,
                 const std::string& consequence)
{
    const Value* value = member(object, name);
    if (!value)
        check.findings.error("missing-field", file, where, std::string("no \"") + name + "\": " + consequence);
    else if (!value->IsString())
        check.findings.error("wrong-type", file, where + "." + name, std::string("is ") + jsonKind(*value) + ", not text: " + consequence);
}

// Parses a pack JSON file; reports, marks it unread and returns false when it is missing, does
// not parse or holds no records.
bool parsePackFile(PackCheck& check, Source source, const std::string& file, rapidjson::Document& document, const std::string& whenMissing)
{
    if (!check.exists(file)) {
        check.findings.error("missing-file", file, "", "missing: " + whenMissing);
        check.markUnread(source, file);
        return false;
    }
    check.usedFiles.insert(file);
    if (const Result<void> parsed = ContentPack::parseFile(check.folder + file, document); !parsed) {
        const Result<std::string> text = readWholeFile(check.folder + file);
        check.findings.error("bad-json", file, "", "not strict JSON: " + withLineAndColumn(parsed.error(), text ? *text : "") + "; " + whenMissing);
        check.markUnread(source, file);
        return false;
    }
    // IsArray is tested first because Empty may be called on arrays only. A file without records
    // is marked unread although it parsed, since nothing can be compared with it.
    if (!document.IsArray() || document.Empty()) {
        check.findings.error("not-an-array", file, "", std::string(document.IsArray() ? "an empty array" : "not an array") + ": " + whenMissing);
        check.markUnread(source, file);
        return false;
    }
    return true;
}

// Where a listed exercise is first found, and how many places list it.
struct Listed {
    std::string file;
    std::string where;
    // Zero marks an entry that the map's subscript has just created; list() relies on this to
    // recognise the first place.
    std::size_t places { 0 };
};
using ListedExercises = std::map<std::string, Listed>;

void list(ListedExercises& listed, const std::string& title, const std::string& file, const std::string& where)
{
    Listed& entry = listed[title];
    // Only the first call for a title stores the file and place, and later calls just count. An
    // exercise listed in three catalogues keeps the first one's place and has places at 3.
    if (entry.places++ == 0) {
        entry.file = file;
        entry.where = where;
    }
}

using SubCategories = std::map<std::string, std::vector<std::string>>; // by category

// Works on the raw JSON, because the records that readMenu returns hold plain strings and no
// longer show which kind a value had. It only reports, and checkMenu goes on with the records
// whatever it finds.
void checkMenuShape(PackCheck& check, const std::string& file, const rapidjson::Document& document)
{
    for (rapidjson::SizeType i = 0; i < document.Size(); ++i) {
        const Value& record = document[i];
        std::string where = index("", i);
        if (!record.IsObject()) {
            check.findings.error("wrong-type", file, where, std::string("is ") + jsonKind(record) + ", not an object: it adds nothing");
            continue;
        }
        requireText(check, file, where, record, "name", "the record counts for no category");
        const Value* data = member(record, "data");
        if (!data || !data->IsArray()) {
            check.findings.error("missing-field", file, where, "no \"data\" array: the record adds no sub-categories");
            continue;
        }
        for (rapidjson::SizeType j = 0; j < data->Size(); ++j) {
            if (!(*data)[j].IsString())
                check.findings.error("wrong-type", file, index(where + ".data", j),
                                     std::string("is ") + jsonKind((*data)[j]) + ", not text: the row is blank and its list empty");
        }
    }
}

// Returns the sub-categories under each category name the main menu opens, for checkCatalogue to
// match against. When the menu cannot be read the result is empty and the menu is marked unread,
// which stops that matching.
SubCategories checkMenu(PackCheck& check)
{
    const std::string file = ContentPack::kMenuFile;
    SubCategories chosen;
    rapidjson::Document document;
    if (!parsePackFile(check, Source::Menu, file, document, "every category screen is empty"))
        return chosen;
    checkMenuShape(check, file, document);
    const auto categories = app::PackNeeds::categories();
    const auto records = ContentPack::readMenu(check.folder + file);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto& record = records[i];
        if (std::find(categories.begin(), categories.end(), record.name) == categories.end()) {
            std::string near;
            for (const auto& category : categories) {
                // The assignment inside the condition keeps the first category that nearly
                // matches: once near holds text, the loop compares no further. An empty answer
                // from nearMiss leaves near empty, and the next category is tried.
                if (near.empty() && !(near = nearMiss(category, record.name)).empty())
                    near = quote(record.name) + " opens no category screen: it differs from " + quote(category) + " " + near;
            }
            if (!near.empty())
                check.findings.error("category-near-miss", file, index("", i) + ".name", near);
            else if (!record.name.empty())
                check.findings.warning("unknown-category", file, index("", i) + ".name", quote(record.name) + " is no category the main menu opens");
            // The data of a record with an unknown name is left out, so a near miss can also lead
            // to an empty-category error further down for the category it was meant for.
            continue;
        }
        for (std::size_t j = 0; j < record.data.size(); ++j) {
            const std::string& sub = record.data[j];
            // The list is shared by all records of the same name, so a sub-category repeated in a
            // second record is found as well. The repeat is still added, like the second row on
            // the screen.
            auto& subs = chosen[record.name];
            if (std::find(subs.begin(), subs.end(), sub) != subs.end())
                check.findings.warning("duplicate-sub-category", file, index(index("", i) + ".data", j), quote(sub) + " is listed twice: the screen shows two rows");
            subs.push_back(sub);
            if (sub.find('_') != std::string::npos)
                check.findings.error("underscore-sub-category", file, index(index("", i) + ".data", j),
                                     quote(sub) + " holds '_': the exercise list compares it with each record's title in display form, so no record ever matches; write "
                                         + quote(ContentPack::toDisplayForm(sub)));
        }
    }
    for (const auto& category : categories) {
        // The subscript adds an empty list for a category that no record named, so after a menu
        // that was read the result has an entry for each category.
        if (chosen[category].empty())
            check.findings.error("empty-category", file, "", "no sub-categories for " + quote(category) + ": its category screen is empty");
    }
    return chosen;
}

// Walks the raw JSON level by level: elements, their "CatID" records, the "asanas" entries of
// each, and the "asanastitle" members of a group. A missing array ends only its own branch, and
// the neighbours are still checked.
void checkCatalogueShape(PackCheck& check, const std::string& file, const rapidjson::Document& document)
{
    for (rapidjson::SizeType i = 0; i < document.Size(); ++i) {
        const Value* records = member(document[i], "CatID");
        if (!records || !records->IsArray()) {
            check.findings.warning("missing-field", file, index("", i), "no \"CatID\" array: the app reads no records from it");
            continue;
        }
        for (rapidjson::SizeType j = 0; j < records->Size(); ++j) {
            const Value& record = (*records)[j];
            std::string where = index(index("", i) + ".CatID", j);
            requireText(check, file, where, record, "title", "the record matches no sub-category");
            const Value* entries = member(record, "asanas");
            if (!entries || !entries->IsArray()) {
                check.findings.error("missing-field", file, where, "no \"asanas\" array: the sub-category lists nothing");
                continue;
            }
            for (rapidjson::SizeType k = 0; k < entries->Size(); ++k) {
                const Value& entry = (*entries)[k];
                std::string at = index(where + ".asanas", k);
                requireText(check, file, at, entry, "title", "a blank row that opens nothing");
                const Value* kind = member(entry, "userId");
                // These cases only warn, because a missing or odd userId still has a meaning: the
                // entry is listed as an exercise. Only an integer equal to kGroupEntry gets past
                // the next test to the check of its members.
                if (!kind)
                    check.findings.warning("missing-user-id", file, at, "no \"userId\": listed as an exercise");
                else if (!kind->IsInt())
                    check.findings.warning("bad-user-id", file, at + ".userId", std::string("is ") + jsonKind(*kind) + ": read as 0, listed as an exercise");
                else if (kind->GetInt() != ContentPack::kGroupEntry && kind->GetInt() != ContentPack::kExerciseEntry)
                    check.findings.warning("bad-user-id", file, at + ".userId", "is " + std::to_string(kind->GetInt()) + ": listed as an exercise");
                if (!kind || !kind->IsInt() || kind->GetInt() != ContentPack::kGroupEntry)
                    continue;
                const Value* members = member(entry, "asanastitle");
                if (!members || !members->IsArray() || members->Empty()) {
                    check.findings.error("empty-group", file, at, "a group without \"asanastitle\" members: opening it lists no members");
                    continue;
                }
                for (rapidjson::SizeType m = 0; m < members->Size(); ++m)
                    requireText(check, file, index(at + ".asanastitle", m), (*members)[m], "title", "a blank row that opens nothing");
            }
        }
    }
}

// Collects the exercises a record leads to. A group's own title is not collected, only its
// members' titles, because opening the group shows a further list and not a preview.
void listEntries(PackCheck& check, const std::string& file, const std::string& where, const ContentPack::SubCategoryRecord& record,
                 ListedExercises& listed)
{
    for (std::size_t k = 0; k < record.entries.size(); ++k) {
        const auto& entry = record.entries[k];
        std::string at = index(where + ".asanas", k);
        if (entry.title.empty())
            continue;
        // Any value other than kGroupEntry counts as an exercise, in line with the warnings of
        // checkCatalogueShape.
        if (entry.userId != ContentPack::kGroupEntry) {
            list(listed, entry.title, file, at);
            continue;
        }
        // Opening a group hands its row's name, the title's display form, to the inner level.
        if (!ContentPack::opensGroup(entry, ContentPack::toDisplayForm(entry.title))) {
            check.findings.error("group-opens-nothing", file, at,
                                 "opening the group " + quote(entry.title) + " lists no members: the inner level looks for a group titled "
                                     + quote(ContentPack::toFileForm(entry.title)));
            continue;
        }
        for (std::size_t m = 0; m < entry.memberTitles.size(); ++m) {
            // Blank member titles are skipped but still counted in m, so the reported place
            // remains the title's position in the group.
            if (!entry.memberTitles[m].empty())
                list(listed, entry.memberTitles[m], file, index(at + ".asanastitle", m));
        }
    }
}

// Checks one file for one age, level and category: first its shape, then that each sub-category
// finds a record, then that each record is found by a sub-category. Only records that are found
// add to listed, so previews are asked for just the exercises a user can reach.
void checkCatalogue(PackCheck& check, const std::string& age, const std::string& level, const std::string& category,
                    const std::vector<std::string>& subs, ListedExercises& listed)
{
    const std::string file = format(ContentPack::kCatalogueFormat, age, level, category);
    rapidjson::Document document;
    if (!parsePackFile(check, Source::Catalogue, file, document, "every " + category + " list is empty for " + age + " / " + level))
        return;
    checkCatalogueShape(check, file, document);
    // Without the menu there are no sub-categories, and each record would be reported as matching
    // none. The exercises of this file then stay out of listed, which is why checkPreviews asks
    // for the menu too before it calls a record unused.
    if (!check.canCheck({ Source::Menu }, "catalogue records against the menu's sub-categories"))
        return;
    const auto elements = ContentPack::readCatalogue(check.folder + file);
    // Titles that differ from a sub-category only slightly. The second loop leaves them out of its
    // unmatched-record warning, so that one slip does not appear as two findings.
    std::set<std::string> nearRecords;
    for (const auto& sub : subs) {
        if (sub.find('_') != std::string::npos)
            continue; // reported once, in the menu
        bool matched = false;
        std::string near;
        for (const auto& element : elements) {
            for (const auto& record : element.records) {
                matched = matched || ContentPack::matchesSubCategory(record, sub);
                // The title is compared in display form, as the exercise list does it. Only the
                // first near record is kept for the message.
                std::string why = nearMiss(sub, ContentPack::toDisplayForm(record.title));
                if (near.empty() && !why.empty()) {
                    near = "; the record " + quote(record.title) + " differs from it " + why;
                    nearRecords.insert(record.title);
                }
            }
        }
        if (!matched)
            check.findings.error("unmatched-sub-category", file, "", "no record for the sub-category " + quote(sub) + ": its list is empty" + near);
    }
    for (std::size_t i = 0; i < elements.size(); ++i) {
        for (std::size_t j = 0; j < elements[i].records.size(); ++j) {
            const auto& record = elements[i].records[j];
            std::string where = index(index("", i) + ".CatID", j);
            bool chosen = std::any_of(subs.begin(), subs.end(), [&](const std::string& sub) { return ContentPack::matchesSubCategory(record, sub); });
            if (chosen)
                listEntries(check, file, where, record, listed);
            else if (!nearRecords.count(record.title))
                check.findings.warning("unmatched-record", file, where, "the record " + quote(record.title) + " matches no " + category + " sub-category of menu.json");
        }
    }
}

// Reports members of the wrong kind in the raw JSON without stopping checkPreviews, which then
// works with the values the app's reader gives.
void checkPreviewShape(PackCheck& check, const std::string& file, const rapidjson::Document& document)
{
    for (rapidjson::SizeType i = 0; i < document.Size(); ++i) {
        const Value& record = document[i];
        std::string where = index("", i);
        requireText(check, file, where, record, "title", "no row finds this record");
        const Value* frames = member(record, "frames");
        // A count of 0 passes without a finding. checkPreviews then asks for one picture, as it
        // does for a negative count.
        if (!frames)
            check.findings.warning("missing-frame-count", file, where, "no \"frames\": the exercise shows picture 1 still");
        else if (!frames->IsInt())
            check.findings.error("bad-frame-count", file, where + ".frames", std::string("is ") + jsonKind(*frames) + ", not an integer: the app reads 0 frames");
        else if (frames->GetInt() < 0)
            check.findings.error("bad-frame-count", file, where + ".frames", "is negative: the app shows picture 1 still");
        const Value* body = member(record, "body");
        if (!body || !body->IsArray()) {
            check.findings.warning("missing-body", file, where, "no \"body\" array: the preview shows no description");
            continue;
        }
        for (rapidjson::SizeType j = 0; j < body->Size(); ++j) {
            if (!(*body)[j].IsString())
                check.findings.warning("wrong-type", file, index(where + ".body", j), std::string("is ") + jsonKind((*body)[j]) + ", not text: an empty paragraph");
        }
    }
}

// Follows each listed exercise to its preview record and on to that record's pictures in the
// sprite sheets. It needs listed complete and the sheets already checked, since
// requireFramePictures looks in check.frames.
void checkPreviews(PackCheck& check, const ListedExercises& listed)
{
    const std::string file = ContentPack::kPreviewFile;
    rapidjson::Document document;
    if (!parsePackFile(check, Source::Previews, file, document, "no row has a thumbnail and no preview shows pictures or a description"))
        return;
    checkPreviewShape(check, file, document);
    const auto previews = ContentPack::PreviewList::read(check.folder + file);
    const auto& records = previews.records();
    // Positions of the records that some listed title leads to; the rest are reported as unused at
    // the end.
    std::set<std::size_t> used;
    for (const auto& [title, place] : listed) {
        const std::string key = ContentPack::previewKeyOf(title);
        const auto& positions = previews.positionsOf(key);
        std::string places = place.places > 1 ? " (listed in " + std::to_string(place.places) + " places)" : "";
        if (positions.empty()) {
            std::string near;
            // Searched only to help the reader of the error: the first record whose title nearly
            // matches the key is named in it.
            for (const auto& record : records) {
                std::string why = nearMiss(key, record.title);
                if (near.empty() && !why.empty())
                    near = "; the record " + quote(record.title) + " differs from it " + why;
            }
            check.findings.error("missing-preview", place.file, place.where,
                                 "no preview record " + quote(key) + places + ": the row has no thumbnail and its preview no pictures" + near);
            continue;
        }
        // All records with the key count as used, not only the last, so a second one is reported
        // as a duplicate and not as unused too.
        used.insert(positions.begin(), positions.end());
        // The row's frame count is the last matching record's, the same one the preview plays.
        std::size_t position = positions.back();
        // At least one picture is needed because without a usable count the app shows picture 1
        // still: 12 stays 12, while 0 and -2 become 1.
        int pictures = std::max(1, records[position].frames);
        const std::string previewFolder = ContentPack::toFileForm(title);
        check.requireFramePictures(file, index("", position), previewFolder, pictures, "the preview's animation");
        // The preview takes its folder from the title's file form and the thumbnail from the title
        // as written. When the two differ, the sheets need the pictures under both names; when
        // they agree, a second call would repeat the same findings.
        if (title != previewFolder)
            check.requireFramePictures(place.file, place.where, title, pictures, "the list's thumbnail, named from the title as written");
        for (std::size_t i = 1; i < positions.size(); ++i)
            check.findings.warning("duplicate-preview", file, index("", positions[i]), "a second record titled " + quote(key) + ": the row shows a thumbnail for each");
    }
    // An unread menu or catalogue leaves exercises out of listed, and their records would look
    // unused although the app opens them.
    if (!check.canCheck({ Source::Menu, Source::Catalogue }, "preview records no list opens"))
        return;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!used.count(i) && !records[i].title.empty())
            check.findings.warning("unused-preview", file, index("", i), "the record " + quote(records[i].title) + " is opened by no list");
    }
}

}

// The order is fixed: the menu gives the sub-categories, the catalogues turn them into listed
// exercises, and the previews are checked against that list. Because listed is shared by every
// age, level and category, an exercise that appears in many catalogues is checked once. Run it
// after checkSpriteSheets and before checkUnused.
void checkContent(PackCheck& check)
{
    SubCategories subs = checkMenu(check);
    ListedExercises listed;
    for (const auto& age : app::PackNeeds::ages()) {
        for (const auto& level : app::PackNeeds::levels()) {
            for (const auto& category : app::PackNeeds::categories())
                checkCatalogue(check, age, level, category, subs[category], listed);
        }
    }
    checkPreviews(check, listed);
}

std::string withLineAndColumn(const std::string& fault, const std::string& text)
{
    for (const std::string marker : { "at byte ", "at offset " }) {
        const std::size_t at = fault.rfind(marker);
        if (at == std::string::npos)
            continue;
        char* digitsEnd = nullptr;
        const char* digits = fault.c_str() + at + marker.size();
        // The position is clipped to the text's length, so the loop below stays inside the text
        // even when the file could not be read again and the text is empty.
        const std::size_t offset = std::min<std::size_t>(std::strtoull(digits, &digitsEnd, 10), text.size());
        // No digits follow the marker, so the words are not a position; the other marker is tried.
        if (digitsEnd == digits)
            continue;
        std::size_t line = 1, lineStart = 0;
        for (std::size_t i = 0; i < offset; ++i) {
            if (text[i] == '\n') {
                ++line;
                lineStart = i + 1;
            }
        }
        // digitsEnd points into fault's own buffer, so its distance from the start gives the place
        // where the rest of the message continues after the number.
        return fault.substr(0, at) + "at line " + std::to_string(line) + ", column " + std::to_string(offset - lineStart + 1)
               + fault.substr(static_cast<std::size_t>(digitsEnd - fault.c_str()));
    }
    return fault;
}

std::string quote(const std::string& text)
{
    return "'" + text + "'";
}

// Says in words why two names that should be equal are not, or returns an empty string when they
// are equal or really different. It removes one kind of difference at a time and notes each: "Sun
// Bath" against "Sun_Bath " gives "only in a space at the start or end and '_' against space".
std::string nearMiss(const std::string& wanted, const std::string& found)
{
    if (wanted == found)
        return "";
    // Gives the number of spaces before and after the text: " ab" gives 1 and 0, "ab  " gives 0
    // and 2. Text of spaces only has no last character to count from, so all its spaces count as
    // leading.
    auto spacesAround = [](const std::string& text) {
        auto first = text.find_first_not_of(' ');
        auto last = text.find_last_not_of(' ');
        return first == std::string::npos ? std::make_pair(text.size(), std::size_t(0)) : std::make_pair(first, text.size() - 1 - last);
    };
    auto trim = [](const std::string& text) {
        auto first = text.find_first_not_of(' ');
        return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
    };
    auto lower = [](std::string text) {
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which bytes above 127 have where char is signed.
        for (auto& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    std::vector<std::string> reasons;
    std::string a = wanted, b = found;
    if (spacesAround(a) != spacesAround(b))
        reasons.push_back("a space at the start or end");
    a = trim(a);
    b = trim(b);
    bool underscores = false;
    // Positions can be compared one by one only when the trimmed texts have the same length;
    // otherwise the loop does not run and no underscore is noted.
    for (std::size_t i = 0; i < a.size() && a.size() == b.size(); ++i)
        underscores = underscores || (a[i] != b[i] && (a[i] == '_' || a[i] == ' ') && (b[i] == '_' || b[i] == ' '));
    if (underscores)
        reasons.push_back("'_' against space");
    // Brings both names to one form so that an underscore already noted no longer counts as a
    // difference in the comparisons that follow.
    a = ContentPack::toDisplayForm(a);
    b = ContentPack::toDisplayForm(b);
    if (a != b && lower(a) == lower(b)) {
        reasons.push_back("letter case");
        // Made equal on purpose: letter case is noted as a reason, and the next test must fail
        // only for differences that none of the reasons explains.
        a = b;
    }
    if (a != b || reasons.empty())
        return "";
    std::string text = "only in ";
    for (std::size_t i = 0; i < reasons.size(); ++i)
        text += (i ? " and " : "") + reasons[i];
    return text;
}

}
