/*
 * Turns one source tree into a folder and a data.zip for each resolution class. makePacks lists
 * the source, finds out which property lists are sprite sheets, and queues a task per file and
 * class: sheets are cut up and packed again, pictures resampled, other files copied. runAll
 * spreads the tasks over threads; each returns its faults in its own Made, so no lock is needed.
 * The trees are then zipped and checked in the staging folder, and the commit comes last, so an
 * error on the way stops the run before anything is moved into the output folder.
 */
#include "tools/pack/pack_maker.h"

#include "engine/base/format.h"
#include "engine/scene/sprite_frame_cache.h"
#include "engine/scene/texture.h"
#include "src/core/resolution_class.h"
#include "tools/pack/art.h"
#include "tools/pack/files.h"
#include "tools/pack/pack_check.h"
#include "tools/pack/png_codec.h"
#include "tools/pack/resample.h"
#include "tools/pack/sheet_writer.h"
#include "tools/pack/staged_output.h"
#include "tools/pack/zip_writer.h"

#include <SDL2/SDL_image.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace raro::pack {

namespace {

std::string lowerExtension(const std::string& name)
{
    std::string extension = fs::path(name).extension().string();
    // tolower is undefined for negative values, which a plain char may hold for non-ASCII bytes,
    // hence the cast to unsigned char.
    for (auto& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// Goes by the extension alone, in any letter case: "A.PNG" counts as a picture.
bool isPicture(const std::string& name)
{
    const std::string extension = lowerExtension(name);
    return extension == ".png" || extension == ".jpg" || extension == ".jpeg";
}

// The source tree's files, relative and in name order, and a finding for every folder that
// cannot be listed (the make stops on any, so that no file silently goes missing).
struct SourceListing {
    std::vector<std::string> files;
    Findings faults;
};

// Walks down by recursion and adds to one shared listing. A folder that fails adds a fault and the
// walk goes on with its siblings, so one run names the unreadable folders together. Entries that
// are neither folders nor regular files are left out.
void listFolder(const fs::path& root, const fs::path& folder, SourceListing& listing)
{
    std::error_code error;
    fs::directory_iterator it(folder, error);
    // The root would have no useful relative name, so it is reported as ".".
    const std::string name = folder == root ? "." : fs::relative(folder, root).generic_string();
    // A failed open or increment sets error and ends the loop; the test below it then records the
    // fault.
    for (fs::directory_iterator end; !error && it != end; it.increment(error)) {
        if (it->is_directory(error))
            listFolder(root, it->path(), listing);
        else if (it->is_regular_file(error))
            listing.files.push_back(fs::relative(it->path(), root).generic_string());
    }
    if (error)
        listing.faults.error("unreadable-folder", name, "", "cannot read the folder: " + error.message());
}

// What one task made: its faults.
struct Made {
    Findings faults;
};

// The whole source file, or a fault at its name.
std::optional<std::string> readSource(const std::string& source, const std::string& file, Made& made)
{
    Result<std::string> bytes = readWholeFile((fs::path(source) / file).string());
    if (!bytes) {
        made.faults.error("unreadable-file", file, "", "cannot read it: " + bytes.error());
        return std::nullopt;
    }
    return std::move(*bytes);
}

// A source picture's bytes, once its header shows a size the app loads (the check's own limit):
// one too large is refused before it is decoded, since decoding a 20000x20000 picture takes
// gigabytes.
std::optional<std::string> readSourcePicture(const std::string& source, const std::string& file, Made& made)
{
    // The texture is loaded for its verdict alone and dropped; the caller gets the file's raw
    // bytes and decodes them itself.
    if (const Result<RefPtr<Texture>> picture = Texture::loadFromFile((fs::path(source) / file).string()); !picture) {
        made.faults.error("bad-picture", file, "", picture.error());
        return std::nullopt;
    }
    return readSource(source, file, made);
}

// Why make may not write into out from source: out is the source or inside it, or the source lies
// in a class folder that make replaces; "" when neither.
std::string overlapOf(const std::string& source, const std::string& out)
{
    std::error_code error;
    // Both paths are made absolute with links and ".." resolved, so two spellings of one folder
    // compare equal. The weak form also works for an OUT that does not exist yet.
    const fs::path from = fs::weakly_canonical(source, error), to = fs::weakly_canonical(out, error);
    // Compares whole path components: inner lies within outer when outer is used up before a
    // difference appears. /a/pack2 is therefore not inside /a/pack, though the text begins the
    // same, and a folder is within itself.
    auto within = [](const fs::path& inner, const fs::path& outer) {
        auto [end, unused] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
        (void)unused;
        return end == outer.end();
    };
    if (within(to, from))
        return "OUT " + out + " is SRC or inside it: make writes nothing into its source";
    // OUT may still be a parent of SRC. With OUT /w, a source at /w/demo is accepted, but one at
    // /w/HD/demo is refused if a class is called HD, since the commit would replace it.
    for (const auto& resolution : app::kResolutionClasses) {
        if (within(from, to / resolution.name))
            return "SRC " + source + " lies inside " + (fs::path(out) / resolution.name).string() + ", which make replaces";
    }
    return "";
}

// Where one class's files go: the staging folder's CLASS/pack.
struct Target {
    std::string className;
    std::string folder;
};

// A failed write becomes a fault of this task; the other tasks carry on, and makePacks stops after
// they have finished.
void writeTarget(const std::string& file, const Target& target, const std::string& bytes, Made& made)
{
    if (const Result<void> written = writeFile(target.folder + "/" + file, bytes); !written)
        made.faults.error("write-failed", file, "", "cannot write " + target.className + "/pack/" + file + ": " + written.error());
}

std::string rectText(int x, int y, int w, int h)
{
    return format("{{%d,%d},{%d,%d}}", x, y, w, h);
}

// The picture a frame covers in its texture, turned upright when the sheet stores it rotated
// (turned 90 degrees clockwise); empty, with a fault at the frame, when it lies outside.
std::optional<Pixels> framePixels(const Pixels& texture, const SpriteFrame& frame, const std::string& sheet, const std::string& textureName,
                                  Made& made)
{
    const Rect stored = frame.getStoredRect();
    int x0 = static_cast<int>(stored.origin.x), y0 = static_cast<int>(stored.origin.y);
    int w = static_cast<int>(stored.size.width), h = static_cast<int>(stored.size.height);
    // Checked before any pixel is copied, since the loops below do no range checks. A frame may
    // end exactly at the edge: x0 + w equal to the texture's width passes.
    if (x0 < 0 || y0 < 0 || w <= 0 || h <= 0 || x0 + w > texture.width || y0 + h > texture.height) {
        made.faults.error("frame-outside-texture", sheet, frame.getName(),
                          "the frame rectangle " + rectText(x0, y0, w, h) + " reaches outside its texture " + textureName + " of "
                              + format("%dx%d", texture.width, texture.height));
        return std::nullopt;
    }
    Pixels out;
    // The stored rectangle has its sides swapped for a rotated frame: 20 wide and 50 high in the
    // texture becomes 50 by 20 upright. Upright pixel (0,0) then comes from stored (19,0), and
    // (49,19) from (0,49).
    out.width = frame.isRotated() ? h : w;
    out.height = frame.isRotated() ? w : h;
    out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            // Turned clockwise, the picture's top row runs down the stored region's right column.
            int sx = frame.isRotated() ? w - 1 - y : x, sy = frame.isRotated() ? x : y;
            // Four bytes, one RGBA pixel.
            std::memcpy(out.at(x, y), texture.at(x0 + sx, y0 + sy), 4);
        }
    }
    return out;
}

// At scale 1 the pixels are passed on untouched, so the largest class is not blurred by a
// resampling that changes no size.
Pixels scaled(const Pixels& pixels, double scale)
{
    if (scale == 1.0)
        return pixels;
    return resamplePixels(pixels, scaledSize(pixels.width, scale), scaledSize(pixels.height, scale));
}

struct SheetSource {
    SpriteFrameCache::Sheet contents;
};

// Rebuilds one sheet for one class: decode the textures, cut each frame out upright, scale it, and
// pack the frames afresh. Frames are scaled one by one and not as a whole texture, so neighbours
// in the old sheet do not bleed into each other.
Made makeSheet(const std::string& source, const std::string& sheet, const SheetSource& from, const Target& target, double scale,
               const SheetOptions& options)
{
    Made made;
    // Each part's texture, decoded once; a sheet made in parts comes back in as one.
    std::map<std::string, Pixels> textures;
    for (const auto& path : from.contents.texturePaths) {
        const std::string relative = fs::relative(path, source).lexically_normal().generic_string();
        std::error_code error;
        if (!fs::is_regular_file(path, error)) {
            made.faults.error("missing-texture", sheet, "", "its texture " + relative + " is missing");
            return made;
        }
        auto bytes = readSourcePicture(source, relative, made);
        if (!bytes)
            return made;
        Result<Pixels> texture = decodePicture(*bytes);
        if (!texture) {
            made.faults.error("bad-texture", relative, "", "the texture of " + sheet + " does not decode: " + texture.error());
            return made;
        }
        textures[path] = std::move(*texture);
    }
    std::vector<SheetFrame> frames;
    for (const auto& frame : from.contents.frames) {
        const std::string relative = fs::relative(frame->getTextureFile(), source).lexically_normal().generic_string();
        auto pixels = framePixels(textures.at(frame->getTextureFile()), *frame, sheet, relative, made);
        // Goes on to the next frame, so that one run reports all frames that lie outside; the
        // sheet is given up after the loop.
        if (!pixels)
            continue;
        SheetFrame next;
        next.name = frame->getName();
        next.pixels = scaled(*pixels, scale);
        // Offsets stay fractional, while the source sizes are whole pixels from scaledSize. An
        // offset of 5 at scale 0.5 is kept as 2.5.
        next.offsetX = frame->getOffset().x * scale;
        next.offsetY = frame->getOffset().y * scale;
        next.sourceWidth = scaledSize(static_cast<int>(std::lround(frame->getOriginalSize().width)), scale);
        next.sourceHeight = scaledSize(static_cast<int>(std::lround(frame->getOriginalSize().height)), scale);
        frames.push_back(std::move(next));
    }
    if (made.faults.errors() > 0)
        return made;
    // The sheet keeps its place in the tree, and the texture is named relative to the sheet's own
    // folder: "ui/load.plist" with "ui/load.png" gives folder "ui" and texture name "load.png".
    fs::path relative = fs::path(sheet).parent_path();
    std::string textureName = fs::relative(from.contents.texturePath, (fs::path(source) / relative).string()).generic_string();
    if (const Result<void> written = writeSheet((fs::path(target.folder) / relative).string(), fs::path(sheet).filename().string(), textureName,
                                                frames, options);
        !written)
        made.faults.error("write-failed", sheet, "", target.className + ": " + written.error());
    return made;
}

// The output format follows the source's extension, so the name other files use stays valid. Even
// at scale 1 the picture is decoded first, which brings a broken file to light before it is
// copied.
Made makePicture(const std::string& source, const std::string& file, const Target& target, double scale)
{
    Made made;
    auto bytes = readSourcePicture(source, file, made);
    if (!bytes)
        return made;
    const bool png = lowerExtension(file) == ".png";
    const Result<Pixels> pixels = png ? readPng(*bytes) : decodePicture(*bytes);
    if (!pixels) {
        made.faults.error("bad-picture", file, "", "the picture does not decode: " + pixels.error());
        return made;
    }
    std::string out;
    // Here the source bytes go out unchanged. A smaller class has to encode again, at quality 90.
    if (!png && scale == 1.0) {
        out = *bytes; // a JPEG again would lose more
    } else {
        Pixels resized = scaled(*pixels, scale);
        out = png ? writePng(resized) : encodeJpeg(resized, 90);
    }
    // A source already smaller than anything made from it is kept as it is: the same pixels.
    if (png && scale == 1.0 && bytes->size() < out.size())
        out = *bytes;
    writeTarget(file, target, out, made);
    return made;
}

// For whatever is neither a sheet nor a picture, such as layouts and JSON: the same bytes in every
// class.
Made copyFile(const std::string& source, const std::string& file, const Target& target)
{
    Made made;
    if (auto bytes = readSource(source, file, made))
        writeTarget(file, target, *bytes, made);
    return made;
}

// Runs every task on `jobs` threads; the results in the order of the tasks.
std::vector<Made> runAll(const std::vector<std::function<Made()>>& tasks, unsigned jobs)
{
    // Sized in advance so that threads write to separate elements and the vector does not move
    // under them.
    std::vector<Made> results(tasks.size());
    std::atomic<std::size_t> next { 0 };
    auto work = [&] {
        // The atomic increment hands each index to one thread. Long and short tasks even out, as a
        // thread takes the next index when it is done; past the end, every thread draws one index
        // too many and stops.
        for (std::size_t i = next++; i < tasks.size(); i = next++)
            results[i] = tasks[i]();
    };
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread works too: 4 jobs make three new threads, and 0 or 1
    // make none.
    for (unsigned i = 1; i < std::max(1u, jobs); ++i)
        threads.emplace_back(work);
    work();
    // The results may be read once all threads have joined, and the lambda's references to locals
    // stay valid until then.
    for (auto& thread : threads)
        thread.join();
    return results;
}

// The three checks' findings: one that every class has is named by its file alone, as the
// source's fault it is; one of some classes only under each class's name.
Findings mergedChecks(const std::vector<Findings>& checks)
{
    // Maps each distinct finding to the indexes of the classes that have it. sorted() lists a
    // repeated finding once, so a class adds its index at most once and the list's length is the
    // number of classes.
    std::map<std::tuple<Severity, std::string, std::string, std::string, std::string>, std::vector<std::size_t>> classesOf;
    for (std::size_t c = 0; c < checks.size(); ++c) {
        for (const auto& finding : checks[c].sorted())
            classesOf[{ finding.severity, finding.rule, finding.file, finding.where, finding.message }].push_back(c);
    }
    Findings merged;
    for (const auto& [key, classes] : classesOf) {
        const auto& [severity, rule, file, where, message] = key;
        // With three checks, a finding in all three gives one entry under its file; one in two of
        // them gives two entries, each with the class name before the file.
        if (classes.size() == checks.size()) {
            merged.add({ severity, rule, file, where, message });
            continue;
        }
        // The index is used on kResolutionClasses, so the checks must be passed in that table's
        // order.
        for (std::size_t c : classes)
            merged.add({ severity, rule, std::string(app::kResolutionClasses[c].name) + "/" + file, where, message });
    }
    return merged;
}

}

// The steps run from cheap to costly, and each one that adds errors stops the run before the next.
// The reason goes into error, the details into findings.
MakeResult makePacks(const std::string& source, const std::string& out, unsigned jobs, const SheetOptions& sheetOptions)
{
    MakeResult result;
    // Works on result by reference and returns a copy, so the findings gathered so far go back
    // with the reason.
    auto stop = [&](const std::string& why) {
        result.error = why;
        return result;
    };
    std::error_code error;
    if (!fs::is_directory(source, error)) {
        result.findings.error("no-such-path", source, "", fs::exists(source, error) ? "is not a folder" : "does not exist");
        return stop("the source is no pack tree");
    }
    if (std::string overlap = overlapOf(source, out); !overlap.empty()) {
        result.findings.error("output-in-source", out, "", overlap);
        return stop(overlap);
    }
    SourceListing listing;
    listFolder(source, source, listing);
    result.findings.append(listing.faults);
    if (result.findings.errors() > 0)
        return stop("the source cannot be read");
    // Directory order is unspecified. Sorting fixes the order of the tasks, and with it the order
    // in which their faults are appended.
    std::sort(listing.files.begin(), listing.files.end());
    // Sheets are the property lists the frame cache reads as sheets; their textures, and the
    // further parts of a sheet made in parts, are made with them.
    std::map<std::string, SheetSource> sheets;
    std::set<std::string> madeWithSheets;
    for (const auto& file : listing.files) {
        if (lowerExtension(file) != ".plist")
            continue;
        Result<SpriteFrameCache::Sheet> read = SpriteFrameCache::readSheet((fs::path(source) / file).string());
        // A property list that is no sheet is not a fault; it stays in the listing and is copied
        // as it is.
        if (!read)
            continue;
        SheetSource sheet;
        sheet.contents = std::move(*read);
        for (const auto& path : sheet.contents.texturePaths)
            madeWithSheets.insert(fs::relative(path, source).lexically_normal().generic_string());
        for (const auto& path : sheet.contents.partPaths)
            madeWithSheets.insert(fs::relative(path, source).lexically_normal().generic_string());
        sheets.emplace(file, std::move(sheet));
    }
    // A further part may itself read as a sheet and so be in the map. It is removed after the loop
    // because it can come before or after the sheet that names it.
    for (const auto& part : madeWithSheets)
        sheets.erase(part);
    StagedOutput staged(out);
    if (!staged.ok()) {
        result.findings.error("write-failed", out, "", staged.fault());
        return stop("the output folder cannot be prepared");
    }
    // SDL_image sets its decoders up on first use; do it before the threads share them.
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    std::vector<std::function<Made()>> tasks;
    for (std::size_t c = 0; c < std::size(app::kResolutionClasses); ++c) {
        const auto& resolution = app::kResolutionClasses[c];
        const Target target { resolution.name, staged.path() + "/" + resolution.name + "/pack" };
        const double scale = resolution.contentScaleFactor;
        for (const auto& file : listing.files) {
            // The loop's values are copied into the task, since they are gone when it runs; the
            // sheet map is taken by reference, outlives runAll and is just read by the threads.
            if (sheets.count(file))
                tasks.emplace_back([=, &sheets] { return makeSheet(source, file, sheets.at(file), target, scale, sheetOptions); });
            else if (madeWithSheets.count(file))
                continue;
            else if (isPicture(file))
                tasks.emplace_back([=] { return makePicture(source, file, target, scale); });
            else
                tasks.emplace_back([=] { return copyFile(source, file, target); });
        }
    }
    std::vector<Made> made = runAll(tasks, jobs);
    for (const auto& one : made)
        result.findings.append(one.faults);
    // Checked before zipping, as a tree with a failed file would be incomplete.
    if (result.findings.errors() > 0)
        return stop("the packs could not be made");
    std::vector<Findings> checks;
    std::vector<std::string> classes;
    for (std::size_t c = 0; c < std::size(app::kResolutionClasses); ++c) {
        const std::string name = app::kResolutionClasses[c].name, classFolder = staged.path() + "/" + name;
        // The zip is made from the staged tree that is checked below, so both forms of a class
        // hold the same files.
        if (const Result<void> zipped = writeZip(classFolder + "/data.zip", entriesOfTree(classFolder + "/pack")); !zipped) {
            result.findings.error("write-failed", name + "/data.zip", "", zipped.error());
            return stop("the archive cannot be written");
        }
        // The size before starts as 0, which the command line shows as "new". It has to be read
        // here, ahead of the commit that replaces the old archive.
        ClassSize size { name, 0, fs::file_size(classFolder + "/data.zip", error) };
        if (fs::is_regular_file(out + "/" + name + "/data.zip", error))
            size.zipBytesBefore = fs::file_size(out + "/" + name + "/data.zip", error);
        result.sizes.push_back(size);
        checks.push_back(checkFolder(classFolder + "/pack"));
        classes.push_back(name);
    }
    result.findings.append(mergedChecks(checks));
    // Warnings and notes remain in the result without stopping the commit.
    if (result.findings.errors() > 0)
        return stop("the made packs do not check clean");
    // The class names are passed so that the commit concerns those folders and not OUT as a whole,
    // where buildDemoPack keeps its resources as well.
    if (const Result<void> committed = staged.commit(classes); !committed) {
        result.findings.error("write-failed", out, "", committed.error());
        return stop("the made packs cannot be moved into place");
    }
    result.ok = true;
    return result;
}

}
