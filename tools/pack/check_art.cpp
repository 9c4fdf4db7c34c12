// Sprite sheets, layouts, the frames and pictures the code names, and what nothing uses.
#include "tools/pack/check_sections.h"

#include "engine/base/format.h"
#include "engine/scene/sprite_frame_cache.h"
#include "engine/scene/texture.h"
#include "engine/ui/layout_file.h"
#include "engine/ui/page_view.h"
#include "src/screens/content_pack.h"
#include "src/app/pack_needs.h"
#include "tools/pack/files.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace raro::pack {

namespace {

using app::PackNeeds::NodePath;
using Source = PackCheck::Source;

// A frame is missing only when every sheet read: the frame may be in one that did not.
const char* const kFramesAskedFor = "frames the layouts, screens and previews ask for";

// Strips the folder only when the path starts with it and otherwise returns the path unchanged.
// The folder is cut and joined as plain text, so it has to carry its own trailing slash: "pack/"
// and "pack/ui/a.png" give "ui/a.png", the form in which usedFiles holds its names.
std::string relativeTo(const std::string& folder, const std::string& full)
{
    return full.rfind(folder, 0) == 0 ? full.substr(folder.size()) : full;
}

std::string rectText(const Rect& rect)
{
    return "{{" + format("%g,%g", rect.origin.x, rect.origin.y) + "},{" + format("%g,%g", rect.size.width, rect.size.height) + "}}";
}

// Reads one sheet and enters its frames in check.frames, where the later sections look up every
// frame they need. A sheet that is missing or does not read is marked unread, so that a frame it
// may hold is not reported as missing.
void checkSheet(PackCheck& check, const std::string& name)
{
    if (!check.exists(name)) {
        check.findings.error("missing-sheet", name, "", "missing: the app loads this sprite sheet at start-up");
        check.markUnread(Source::Sheet, name);
        return;
    }
    check.usedFiles.insert(name);
    const Result<SpriteFrameCache::Sheet> read = SpriteFrameCache::readSheet(check.folder + name);
    if (!read) {
        check.findings.error("bad-sheet", name, "", read.error());
        check.markUnread(Source::Sheet, name);
        return;
    }
    const SpriteFrameCache::Sheet& sheet = *read;
    for (const auto& part : sheet.partPaths)
        check.usedFiles.insert(relativeTo(check.folder, part));
    // Every part's texture, by its full path: null where it is missing or does not decode.
    std::map<std::string, RefPtr<Texture>> textures;
    for (const auto& path : sheet.texturePaths) {
        std::string texture = relativeTo(check.folder, path);
        // The subscript creates a null entry first, and the last condition below fills it through
        // this reference. A missing or undecodable texture therefore stays null, and the frames on
        // it skip the bounds check.
        RefPtr<Texture>& pixels = textures[path];
        if (!check.exists(texture))
            check.findings.error("missing-texture", name, "", "its texture " + quote(texture) + " is missing");
        else if (!(pixels = Texture::loadFromFile(path).valueOr(nullptr)))
            check.findings.error("bad-texture", texture, "", "the texture of " + name + " does not decode");
        // Counted as used even when it is missing or broken, so a texture that does not decode is
        // not reported a second time as unused.
        check.usedFiles.insert(texture);
    }
    for (const auto& frame : sheet.frames) {
        const RefPtr<Texture>& pixels = textures[frame->getTextureFile()];
        bool usable = pixels != nullptr;
        const Rect stored = frame->getStoredRect();
        // The size is tested before the bounds, so an empty frame gives one finding. Touching the
        // edge is allowed: on a texture 256 wide, x 192 with width 64 ends at 256 and passes,
        // while x 193 is reported.
        if (stored.size.width <= 0 || stored.size.height <= 0) {
            check.findings.error("empty-frame", name, frame->getName(), "the frame rectangle " + rectText(frame->getRect()) + " is empty");
            usable = false;
        } else if (pixels && (stored.origin.x < 0 || stored.origin.y < 0 || stored.origin.x + stored.size.width > pixels->getPixelsWide()
                              || stored.origin.y + stored.size.height > pixels->getPixelsHigh())) {
            check.findings.error("frame-outside-texture", name, frame->getName(),
                                 "the frame rectangle " + rectText(stored) + " reaches outside its texture of "
                                     + format("%dx%d", pixels->getPixelsWide(), pixels->getPixelsHigh()));
            usable = false;
        }
        // Has to be looked up before the assignment below, which replaces the entry and with it
        // the earlier sheet's name. The last sheet wins here as in the app, so the sheets must be
        // checked in the order the app loads them.
        auto earlier = check.frames.find(frame->getName());
        if (earlier != check.frames.end())
            check.findings.warning("duplicate-frame", name, frame->getName(), "also in " + earlier->second.sheet + ": the app keeps the one loaded last");
        // Entered even when the frame is not usable: its fault is already reported, and leaving it
        // out would add a missing-frame error for each place that asks for it.
        check.frames[frame->getName()] = { name, usable };
    }
}

// Resolves each node path the app relies on in the layout's tree, then compares the kind of the
// node found. The page names are checked last, and only for a layout that names a page view.
void checkLayoutNodes(PackCheck& check, const app::PackNeeds::Layout& layout, Node* root)
{
    for (const NodePath& path : layout.nodes) {
        std::size_t reached = 0;
        Node* node = app::PackNeeds::resolve(root, path, reached);
        const auto& last = path.back();
        if (!node) {
            // After a failed resolve, reached is the index of the first step not found. With three
            // steps and the first two found it is 2: the message names path[2] and places it
            // within the first two. At 0 there is nothing to place it in.
            const auto& missing = path[reached];
            std::string within = reached ? " in " + quote(app::PackNeeds::describe(path, reached)) : "";
            check.findings.error("missing-node", layout.file, app::PackNeeds::describe(path, path.size()),
                                 std::string("no ") + app::PackNeeds::kindName(missing.kind) + " " + quote(missing.name)
                                     + (missing.search == app::PackNeeds::Search::Child ? " directly" : "") + within);
        } else if (!app::PackNeeds::hasKind(node, last.kind)) {
            check.findings.error("wrong-node-kind", layout.file, app::PackNeeds::describe(path, path.size()),
                                 quote(last.name) + " is a " + node->typeName() + ", not a " + app::PackNeeds::kindName(last.kind));
        }
    }
    if (layout.pageView.empty())
        return;
    std::size_t reached = 0;
    // The cast gives null both for a node that was not found and for one that is no PageView, and
    // either way there are no pages to go through.
    auto* pages = dynamic_cast<PageView*>(app::PackNeeds::resolve(root, layout.pageView, reached));
    if (!pages)
        return;
    // Page names count from 1, so a format such as "p%d" asks for p1, p2 and so on up to the page
    // count. The cast matches the int that the format expects.
    for (std::size_t i = 1; i <= pages->getPageCount(); ++i) {
        std::string wanted = format(layout.pageNameFormat.c_str(), static_cast<int>(i));
        if (!pages->getChildByName(wanted))
            check.findings.warning("page-name", layout.file, app::PackNeeds::describe(layout.pageView, layout.pageView.size()),
                                   "page " + std::to_string(i) + " is not named " + quote(wanted) + ": the screen is not scaled to it");
    }
}

// Needs the sprite sheets checked first, because requireFrame looks in check.frames. A layout that
// cannot be read is marked unread, which makes checkUnused hold back its findings on frames and
// files.
void checkLayout(PackCheck& check, const app::PackNeeds::Layout& layout)
{
    if (!check.exists(layout.file)) {
        check.findings.error("missing-layout", layout.file, "", "missing: the app opens this layout");
        check.markUnread(Source::Layout, layout.file);
        return;
    }
    check.usedFiles.insert(layout.file);
    LayoutFile::Contents contents = LayoutFile::read(check.folder + layout.file);
    if (!contents.root) {
        const Result<std::string> text = readWholeFile(check.folder + layout.file);
        check.findings.error("bad-layout", layout.file, "", "does not read: " + withLineAndColumn(contents.fault, text ? *text : ""));
        check.markUnread(Source::Layout, layout.file);
        return;
    }
    checkLayoutNodes(check, layout, contents.root.get());
    // The timeline is read only when the app names clips in this layout. A timeline fault does not
    // mark the layout unread, since its nodes and pictures are known and are still checked below.
    if (!layout.clips.empty()) {
        std::string fault;
        bool isDocument = false;
        RefPtr<ActionTimeline> timeline = LayoutFile::readTimeline(check.folder + layout.file, fault, isDocument);
        if (!timeline) {
            check.findings.error("bad-timeline", layout.file, "timeline", "does not read: " + fault);
        } else {
            for (const auto& clip : layout.clips) {
                if (!timeline->hasClip(clip))
                    check.findings.error("missing-clip", layout.file, "timeline", "no clip " + quote(clip));
            }
        }
    }
    for (const auto& reference : contents.frames)
        check.requireFrame(layout.file, reference.node, reference.picture);
    for (const auto& reference : contents.files)
        check.requirePicture(layout.file, reference.node, reference.picture);
}

}

// Has to run before the other sections: it fills check.frames and marks the sheets that did not
// read, and the frame checks depend on both.
void checkSpriteSheets(PackCheck& check)
{
    for (const auto& sheet : app::PackNeeds::spriteSheets())
        checkSheet(check, sheet);
}

void checkLayouts(PackCheck& check)
{
    for (const auto& layout : app::PackNeeds::layouts())
        checkLayout(check, layout);
}

void checkCodeNeeds(PackCheck& check)
{
    for (const auto& frame : app::PackNeeds::codeFrames()) {
        check.usedFrames.insert(frame);
        // The order of the two conditions matters. canCheck also records a skipped check, so it is
        // asked only once a frame was not found, and a run that finds every frame notes nothing as
        // skipped.
        if (!check.frames.count(frame) && check.canCheck({ Source::Sheet }, kFramesAskedFor))
            check.findings.error("missing-frame", frame, "", "no sprite sheet holds this frame, which the screens ask for");
    }
    for (const auto& picture : app::PackNeeds::packPictures())
        check.requirePicture(picture, "", picture);
}

// Has to run last, after the layouts, the code needs and the content have entered what they use.
// Anything not yet entered in usedFrames or usedFiles would be reported as unused.
void checkUnused(PackCheck& check)
{
    // What is used is known only when everything that uses it was read.
    const bool pictures = check.canCheck({ Source::Menu, Source::Catalogue, Source::Previews }, "pictures no preview record uses");
    const bool frames = check.canCheck({ Source::Layout }, "frames nothing asks for");
    const bool files = check.canCheck({ Source::Layout, Source::Sheet }, "picture files nothing opens");
    for (const auto& [name, frame] : check.frames) {
        if (check.usedFrames.count(name))
            continue;
        // A slash in the name tells an exercise's picture, "folder/N.png", from a frame of the
        // interface. The two depend on different sources, so an unread catalogue holds back only
        // the findings on pictures.
        bool exercisePicture = name.find('/') != std::string::npos;
        if (!(exercisePicture ? pictures : frames))
            continue;
        check.findings.warning(exercisePicture ? "unused-picture" : "unused-frame", frame.sheet, name,
                               exercisePicture ? "a picture no preview record uses" : "a frame no layout or screen asks for");
    }
    std::error_code error;
    // The error_code forms end the walk instead of throwing when a folder cannot be opened. The
    // files flag is part of the condition, so nothing is walked when a layout or sheet was not
    // read.
    for (fs::recursive_directory_iterator it(check.folder, error), end; files && !error && it != end; it.increment(error)) {
        if (!it->is_regular_file())
            continue;
        std::string extension = it->path().extension().string();
        // generic_string gives forward slashes on every platform, as the names in usedFiles have
        // them.
        std::string relative = relativeTo(check.folder, it->path().generic_string());
        if ((extension == ".png" || extension == ".jpg" || extension == ".jpeg") && !check.usedFiles.count(relative))
            check.findings.warning("unused-file", relative, "", "a picture nothing in the app opens");
    }
}

bool PackCheck::exists(const std::string& relative) const
{
    std::error_code error;
    return fs::is_regular_file(folder + relative, error);
}

// Returns false only for a frame known to be missing. With an unread sheet the answer is open, so
// it returns true and the check is noted as skipped. The name counts as used in every case.
bool PackCheck::requireFrame(const std::string& file, const std::string& where, const std::string& frame)
{
    usedFrames.insert(frame);
    if (frames.count(frame) || !canCheck({ Source::Sheet }, kFramesAskedFor))
        return true;
    findings.error("missing-frame", file, where, "no sprite sheet holds the frame " + quote(frame));
    return false;
}

// Looks for pictures 1 to count and gathers the gaps into one error: with a count of 5 and
// pictures 2 and 4 absent it reports "pictures 2, 4". A count below 1 asks for nothing.
void PackCheck::requireFramePictures(const std::string& file, const std::string& where, const std::string& folderName, int count,
                                     const std::string& purpose)
{
    std::vector<int> missing;
    for (int n = 1; n <= count; ++n) {
        std::string name = app::ContentPack::framePictureName(folderName, n);
        usedFrames.insert(name);
        if (!frames.count(name))
            missing.push_back(n);
    }
    if (missing.empty() || !canCheck({ Source::Sheet }, kFramesAskedFor))
        return;
    std::string numbers;
    for (std::size_t i = 0; i < missing.size(); ++i)
        numbers += (i ? ", " : "") + std::to_string(missing[i]);
    findings.error("missing-frame-pictures", file, where,
                   "no sprite sheet holds " + std::string(missing.size() == 1 ? "picture " : "pictures ") + numbers + " of "
                       + quote(folderName + "/N.png") + " (" + purpose + ")");
}

// Loads the picture to prove that it decodes. A missing picture is reported against the file that
// asks for it, a broken one against the picture itself.
bool PackCheck::requirePicture(const std::string& file, const std::string& where, const std::string& picture)
{
    usedFiles.insert(picture);
    if (!exists(picture)) {
        findings.error("missing-picture", file, where, "the picture " + quote(picture) + " is missing from the pack");
        return false;
    }
    if (!Texture::loadFromFile(folder + picture)) {
        findings.error("bad-picture", picture, "", "does not decode");
        return false;
    }
    return true;
}

void PackCheck::markUnread(Source source, const std::string& file)
{
    // emplace leaves an existing entry alone, so marking a file twice keeps the checks already
    // noted as skipped for it.
    unread.emplace(file, Unread { source, {} });
}

// Returns true when no unread file belongs to the needed sources. It also writes: the check's name
// is added once to every unread file that stands in its way, which is why the loop does not stop
// at the first one.
bool PackCheck::canCheck(std::initializer_list<Source> needs, const std::string& check)
{
    bool all = true;
    for (auto& [file, state] : unread) {
        if (std::find(needs.begin(), needs.end(), state.source) == needs.end())
            continue;
        all = false;
        if (std::find(state.skipped.begin(), state.skipped.end(), check) == state.skipped.end())
            state.skipped.push_back(check);
    }
    return all;
}

// Has to run after all the checks, because canCheck fills the skipped lists as they go. An unread
// file that held nothing back gets no note.
void PackCheck::noteSkipped()
{
    for (const auto& [file, state] : unread) {
        if (state.skipped.empty())
            continue;
        std::string checks;
        for (const auto& name : state.skipped)
            checks += (checks.empty() ? "" : "; ") + name;
        findings.note("skipped-checks", file, "", "not read, so the checks that need it were skipped: " + checks);
    }
}

}
