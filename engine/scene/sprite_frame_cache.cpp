/*
 * Reads sprite sheets from property lists and keeps their frames by name.
 * addSpriteFramesWithFile() resolves the path, readSheet() gathers the list and its further parts
 * into a local Sheet, and only a complete one reaches store(), so a broken part leaves the cache
 * as it was. store() also files frames named by number under their folder, in numeric order, for
 * numberedFrames(). Loaded and reported sheets are remembered, so a sheet is read once and its
 * problems do not fill the log.
 */
#include "engine/scene/sprite_frame_cache.h"

#include "engine/base/instance_slot.h"
#include "engine/base/log.h"
#include "engine/services/file_utils.h"
#include "engine/services/property_list.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

namespace raro {

namespace {

// The numbers of a text such as "{{2,4},{30,40}}", in order.
std::vector<float> numbersIn(const std::string& text)
{
    std::vector<float> numbers;
    const char* p = text.c_str();
    while (*p) {
        char* end = nullptr;
        float value = std::strtof(p, &end);
        // strtof leaves end at p when no number starts there; the brace or comma is then skipped.
        // In "{{2,4}" two braces are skipped, 2 is read, and p lands on the comma.
        if (end != p) {
            numbers.push_back(value);
            p = end;
        } else {
            ++p;
        }
    }
    return numbers;
}

Rect rectFrom(const Variant& value)
{
    auto n = numbersIn(value.asString());
    // Too few numbers, as from missing or malformed text, give an empty rectangle; further ones
    // are ignored.
    return n.size() >= 4 ? Rect(n[0], n[1], n[2], n[3]) : Rect();
}

Vec2 pointFrom(const Variant& value)
{
    auto n = numbersIn(value.asString());
    return n.size() >= 2 ? Vec2(n[0], n[1]) : Vec2();
}

Size sizeFrom(const Variant& value)
{
    auto n = numbersIn(value.asString());
    return n.size() >= 2 ? Size(n[0], n[1]) : Size();
}

const Variant& member(const VariantMap& map, const char* first, const char* second)
{
    // The first key wins whenever it is present, even with an empty value; the second is the other
    // spelling lists use.
    return map.count(first) ? valueOf(map, first) : valueOf(map, second);
}

std::string folderOf(const std::string& path)
{
    auto slash = path.rfind('/');
    // The slash stays on, so folder and file name can simply be joined, and the folder's length is
    // where the name starts: "ui/hero.plist" gives "ui/".
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

}

SpriteFrameCache& SpriteFrameCache::shared()
{
    return sharedInstance<SpriteFrameCache>([] { return new SpriteFrameCache(); }, [](SpriteFrameCache* instance) { delete instance; });
}

void SpriteFrameCache::destroyInstance()
{
    endInstance<SpriteFrameCache>();
}

bool SpriteFrameCache::isSheetLoaded(const std::string& path) const
{
    std::string full = FileUtils::shared().fullPathForFilename(path);
    // Sheets are remembered by full path; an unresolved name is looked up as given.
    return m_loadedSheets.count(full.empty() ? path : full) > 0;
}

std::string SpriteFrameCache::partName(const std::string& name, int part)
{
    const std::size_t slash = name.rfind('/');
    std::size_t dot = name.rfind('.');
    // A dot before the last slash belongs to a folder. Part 2 of "ui/hero.plist" is
    // "ui/hero-part2.plist", while "v1.2/hero" becomes "v1.2/hero-part2".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        dot = name.size();
    return name.substr(0, dot) + "-part" + std::to_string(part) + name.substr(dot);
}

namespace {

// One list's frames and texture, added to the sheet; the number of parts its metadata gives (1
// when none).
Result<int> readOnePart(const std::string& fullPath, SpriteFrameCache::Sheet& sheet)
{
    const Result<Variant> list = PropertyList::parse(FileUtils::shared().getStringFromFile(fullPath));
    if (!list)
        return Error { "is not a readable property list" };
    const VariantMap& top = list->mapRef();
    auto frames = top.find("frames");
    if (frames == top.end() || frames->second.getType() != Variant::Type::Map)
        return Error { "has no \"frames\" dictionary" };
    const VariantMap& metadata = valueOf(top, "metadata").mapRef();
    const int parts = metadata.count("parts") ? valueOf(metadata, "parts").asInt() : 1;
    std::string texture = member(metadata, "textureFileName", "realTextureFileName").asString();
    if (texture.empty()) {
        // With no texture named, the list's own name is used: "ui/hero.plist" looks for "hero.png"
        // beside it.
        texture = fullPath.substr(folderOf(fullPath).size());
        auto dot = texture.rfind('.');
        texture = (dot == std::string::npos ? texture : texture.substr(0, dot)) + ".png";
    } else {
        // The texture sits beside the list: a name that leaves its folder names none.
        texture = insideName(texture, "sprite sheet " + fullPath);
    }
    const std::string texturePath = texture.empty() ? "" : folderOf(fullPath) + texture;
    // Added even when empty, so each list read this far has an entry and readSheet() can take the
    // front one.
    sheet.texturePaths.push_back(texturePath);
    for (const auto& [name, value] : frames->second.mapRef()) {
        const VariantMap& entry = value.mapRef();
        Rect rect = rectFrom(member(entry, "frame", "textureRect"));
        Vec2 offset = pointFrom(member(entry, "offset", "spriteOffset"));
        bool rotated = member(entry, "rotated", "textureRotated").asBool();
        Size source = sizeFrom(member(entry, "sourceSize", "spriteSourceSize"));
        if (source.width <= 0 || source.height <= 0)
            source = rotated ? Size(rect.size.height, rect.size.width) : rect.size;
        sheet.frames.push_back(SpriteFrame::create(name, texturePath, rect, rotated, offset, source));
    }
    return parts;
}

}

Result<SpriteFrameCache::Sheet> SpriteFrameCache::readSheet(const std::string& fullPath)
{
    Sheet sheet;
    const Result<int> parts = readOnePart(fullPath, sheet);
    if (!parts)
        return Error { parts.error() };
    sheet.texturePath = sheet.texturePaths.front();
    // Checked before the loop, so a wrong count in the metadata cannot set off a long run of file
    // reads.
    if (*parts < 1 || *parts > kMostParts)
        return Error { "gives " + std::to_string(*parts) + " parts, not 1 to " + std::to_string(kMostParts) };
    for (int part = 2; part <= *parts; ++part) {
        const std::string path = partName(fullPath, part);
        const std::string name = path.substr(folderOf(path).size());
        if (!FileUtils::shared().isFileExist(path))
            return Error { "has its part " + name + " missing" };
        // Only success matters here: a parts count inside a further part is not followed.
        if (const Result<int> read = readOnePart(path, sheet); !read)
            return Error { "has its part " + name + " that " + read.error() };
        sheet.partPaths.push_back(path);
    }
    // Brings the parts' frames into one order by name. Being stable, it leaves equal names in part
    // order, so the later part's frame is the one that stays when they are stored.
    std::stable_sort(sheet.frames.begin(), sheet.frames.end(), [](const auto& a, const auto& b) { return a->getName() < b->getName(); });
    return sheet;
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& path)
{
    std::string full = FileUtils::shared().fullPathForFilename(path);
    if (full.empty()) {
        // insert() reports whether the path is new, which limits the log to one line however often
        // the sheet is asked for.
        if (m_reportedSheets.insert(path).second)
            Log::write("sprite sheet: " + path + " not found");
        return false;
    }
    // Tested on the resolved path, so two names that lead to the same file load it once.
    if (m_loadedSheets.count(full))
        return true;
    const Result<Sheet> read = readSheet(full);
    if (!read) {
        if (m_reportedSheets.insert(full).second)
            Log::write("sprite sheet: " + full + " " + read.error());
        return false;
    }
    const Sheet& sheet = *read;
    for (const auto& texture : sheet.texturePaths) {
        // A missing texture does not stop the load: the frames are stored all the same, and at
        // most one such line is logged per sheet.
        if (!FileUtils::shared().isFileExist(texture) && m_reportedSheets.insert(full).second)
            Log::write("sprite sheet: texture " + texture + " of " + full + " not found");
    }
    for (const auto& frame : sheet.frames)
        store(frame->getName(), frame);
    // Reached only on success, so a sheet that failed is read again at the next request.
    m_loadedSheets.insert(full);
    return true;
}

void SpriteFrameCache::addSpriteFrame(const RefPtr<SpriteFrame>& frame, const std::string& name)
{
    if (frame)
        store(name, frame);
}

namespace {
constexpr const char* kNumberedSuffix = ".png";

// N of a name folder/N.png, N written without sign or leading zero and within int; 0 otherwise.
int frameNumberOf(const std::string& name, std::size_t slash)
{
    const std::size_t suffix = std::char_traits<char>::length(kNumberedSuffix);
    // Room for the slash, at least one digit and the suffix: "a/7.png" has 7 characters, exactly 1
    // + 2 + 4.
    if (name.size() < slash + 2 + suffix || name.compare(name.size() - suffix, suffix, kNumberedSuffix) != 0)
        return 0;
    const std::size_t first = slash + 1, end = name.size() - suffix;
    // Refusing a leading zero keeps "07.png" from taking the place of "7.png", and leaves 0 free
    // to mean that the name is not numbered.
    if (name[first] == '0')
        return 0;
    long long number = 0;
    for (std::size_t i = first; i < end; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        number = number * 10 + (name[i] - '0');
        // Tested after each digit, so the long long cannot overflow however long the name is;
        // 2147483648 is already refused.
        if (number > std::numeric_limits<int>::max())
            return 0;
    }
    return static_cast<int>(number);
}
}

void SpriteFrameCache::store(const std::string& name, RefPtr<SpriteFrame> frame)
{
    const std::size_t slash = name.rfind('/');
    if (slash != std::string::npos) {
        if (int number = frameNumberOf(name, slash)) {
            NumberedFrames& numbered = m_numberedFrames[name.substr(0, slash)];
            // Finds the first held number not below the new one, which keeps the list ascending:
            // 10 comes after 2, unlike in an order by name. A number already held has its frame
            // replaced, so no number appears twice.
            auto place = std::lower_bound(numbered.begin(), numbered.end(), number,
                                          [](const auto& held, int wanted) { return held.first < wanted; });
            if (place != numbered.end() && place->first == number)
                place->second = frame;
            else
                numbered.emplace(place, number, frame);
        }
    }
    // Moved only here, since the numbered list above takes its own reference from frame first.
    m_frames[name] = std::move(frame);
}

const SpriteFrameCache::NumberedFrames& SpriteFrameCache::numberedFrames(const std::string& folder) const
{
    // Static, so the reference returned for an unknown folder stays valid after the call.
    static const NumberedFrames none;
    auto found = m_numberedFrames.find(folder);
    return found == m_numberedFrames.end() ? none : found->second;
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const
{
    auto it = m_frames.find(name);
    // The pointer is borrowed: it holds only while the cache or another RefPtr keeps the frame.
    return it == m_frames.end() ? nullptr : it->second.get();
}

}
