// The content pack as the content screens read it: the category menu ("menu.json"), the exercise
// catalogues ("Male/<age>/<level>/<category>.json"), the preview list ("preview.json"), title
// forms and the matching rules the screens share.
//
// Reading: the whole file by full path (missing or unreadable: empty text), parsed into rapidjson's
// DOM as strict UTF-8 JSON by the iterative parser, which does not recurse; a file nesting deeper
// than the engine's nesting limit counts as unparsable, with one log line. Members are looked up by
// exact name, first match winning. A member that is missing or of another JSON type reads as
// missing: "" for text (up to its first zero byte), 0 for numbers, an empty list for arrays. The
// menu and the catalogue count only when the top is a non-empty array; the preview list has
// records only when its top is an array.
#pragma once

#include "engine/base/result.h"
#include "engine/scene/sprite_frame_cache.h"
#include "src/screens/preview_record.h"

#include <rapidjson/document.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace raro::app::ContentPack {

constexpr const char* kMenuFile = "menu.json";
constexpr const char* kPreviewFile = "preview.json";
constexpr const char* kCatalogueFormat = "Male/%s/%s/%s.json";
constexpr const char* kFramePictureFormat = "%s/%d.png";
constexpr int kGroupEntry = 1;
constexpr int kExerciseEntry = 2;

// Reads and parses a pack file as every reader here does; fails, with the parser's message and the
// byte offset, when it does not parse.
Result<void> parseFile(const std::string& path, rapidjson::Document& document);

// Title forms: '_' for spaces on file, spaces on screen; plain substitutions over the whole text.
std::string toDisplayForm(const std::string& title);
std::string toFileForm(const std::string& title);
std::string framePictureName(const std::string& folder, int number); // "Sun_Salutation/1.png"
// The frames folder/1.png … folder/count.png that the sprite-frame cache holds, in order (missing
// ones left out). Only the frames held are walked, so a huge count costs no more than a small one.
std::vector<RefPtr<SpriteFrame>> framePictures(const std::string& folder, int count);
// The same, from a folder's numbered frames already looked up.
std::vector<RefPtr<SpriteFrame>> framePictures(const SpriteFrameCache::NumberedFrames& frames, int count);

struct MenuRecord {
    std::string name;
    std::vector<std::string> data;
};
// The menu's records; empty unless the file's top is a non-empty array.
std::vector<MenuRecord> readMenu(const std::string& path);

struct CatalogueEntry {
    int userId { 0 };                       // 1 group, 2 exercise; any other value lists as an exercise
    std::string title;                      // file form
    std::vector<std::string> memberTitles;  // "asanastitle" titles of a group, in order
};
struct SubCategoryRecord {
    std::string title;                      // file form
    std::vector<CatalogueEntry> entries;    // "asanas", in order
};
struct CatalogueElement {
    std::vector<SubCategoryRecord> records; // "CatID", in order
};
// The matching rules of the exercise list. A sub-category record counts for the chosen
// sub-category when its title's display form equals it; an opened group is a group entry whose
// title as written equals the file form of the opened name; a listed exercise or member finds its
// preview record under the file form of its title's display form (its pictures are named from the
// title as written).
bool matchesSubCategory(const SubCategoryRecord& record, const std::string& chosen);
bool opensGroup(const CatalogueEntry& entry, const std::string& openedName);
std::string previewKeyOf(const std::string& title);

// The catalogue's top-level elements; empty unless the top is a non-empty array.
std::vector<CatalogueElement> readCatalogue(const std::string& path);
// The catalogue file of the stored age group and level for a category, inside the pack folder.
std::string cataloguePath(const std::string& packFolder, const std::string& age, const std::string& level,
                          const std::string& category);

// The preview list, read once and indexed by title, so looking a title up costs the same however
// long the list is. Positions are zero-based places in the file.
class PreviewList {
public:
    enum class Bodies { Read, Skip }; // the exercise list needs no descriptions

    static PreviewList read(const std::string& path, Bodies bodies = Bodies::Read);
    // The same, shared: a file whose bytes are those of the last one read from that path is not
    // parsed again, so a list built on every visit pays for the parse once.
    static std::shared_ptr<const PreviewList> readShared(const std::string& path, Bodies bodies);
    const std::vector<PreviewRecord>& records() const { return m_records; }
    // Positions of the records titled exactly so, in file order.
    const std::vector<std::size_t>& positionsOf(const std::string& title) const;

private:
    static PreviewList fromText(const std::string& path, const std::string& text, Bodies bodies);

    std::vector<PreviewRecord> m_records;
    std::unordered_map<std::string, std::vector<std::size_t>> m_positions;
};

}
