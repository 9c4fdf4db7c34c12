#include "tools/pack/pack_maker.h"

#include "engine/scene/sprite_frame_cache.h"
#include "engine/scene/texture.h"
#include "tools/pack/art.h"
#include "tools/pack/files.h"
#include "src/core/resolution_class.h"
#include "tools/pack/pack_check.h"
#include "tools/pack/sheet_writer.h"
#include "tools/pack/zip_writer.h"

#include <SDL2/SDL_image.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace raro::pack {

namespace {

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return bytes.str();
}

std::string lowerExtension(const std::string& name)
{
    std::string extension = fs::path(name).extension().string();
    for (auto& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// The picture a frame covers in its texture, turned upright when the sheet stores it rotated
// (turned 90 degrees clockwise).
Pixels framePixels(const Pixels& texture, const SpriteFrame& frame)
{
    const Rect stored = frame.getStoredRect();
    int x0 = static_cast<int>(stored.origin.x), y0 = static_cast<int>(stored.origin.y);
    int w = static_cast<int>(stored.size.width), h = static_cast<int>(stored.size.height);
    if (x0 < 0 || y0 < 0 || w <= 0 || h <= 0 || x0 + w > texture.width || y0 + h > texture.height)
        throw std::runtime_error("the frame " + frame.getName() + " lies outside its texture");
    Pixels out;
    out.width = frame.isRotated() ? h : w;
    out.height = frame.isRotated() ? w : h;
    out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            // Turned clockwise, the picture's top row runs down the stored region's right column.
            int sx = frame.isRotated() ? w - 1 - y : x, sy = frame.isRotated() ? x : y;
            std::memcpy(&out.rgba[(static_cast<std::size_t>(y) * out.width + x) * 4],
                        &texture.rgba[(static_cast<std::size_t>(y0 + sy) * texture.width + x0 + sx) * 4], 4);
        }
    }
    return out;
}

// A picture's bytes, once its header shows a size the app loads (the check's own limit): one too
// large is refused before it is decoded, since decoding a 20000x20000 picture takes gigabytes.
std::string readPicture(const std::string& path)
{
    std::string why;
    if (!Texture::loadFromFile(path, &why))
        throw std::runtime_error(path + " " + why);
    return readBytes(path);
}

// Why make may not write into out from source: out is the source or inside it, or the source lies
// in a class folder that make replaces; "" when neither.
std::string overlapOf(const std::string& source, const std::string& out)
{
    std::error_code error;
    const fs::path from = fs::weakly_canonical(source, error), to = fs::weakly_canonical(out, error);
    auto within = [](const fs::path& inner, const fs::path& outer) {
        auto [end, unused] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
        (void)unused;
        return end == outer.end();
    };
    if (within(to, from))
        return "OUT " + out + " is SRC or inside it: make writes nothing into its source";
    for (const auto& resolution : app::kResolutionClasses) {
        if (within(from, to / resolution.name))
            return "SRC " + source + " lies inside " + (fs::path(out) / resolution.name).string() + ", which make replaces";
    }
    return "";
}

Pixels scaled(const Pixels& pixels, double scale)
{
    if (scale == 1.0)
        return pixels;
    return scalePixels(pixels, scaledSize(pixels.width, scale), scaledSize(pixels.height, scale));
}

void makeSheet(const std::string& source, const std::string& sheet, const SpriteFrameCache::Sheet& contents, const std::string& target,
               double scale)
{
    Pixels texture = decodePicture(readPicture(contents.texturePath));
    std::vector<SheetFrame> frames;
    for (const auto& frame : contents.frames) {
        SheetFrame made;
        made.name = frame->getName();
        made.pixels = scaled(framePixels(texture, *frame), scale);
        made.offsetX = frame->getOffset().x * scale;
        made.offsetY = frame->getOffset().y * scale;
        made.sourceWidth = scaledSize(static_cast<int>(std::lround(frame->getOriginalSize().width)), scale);
        made.sourceHeight = scaledSize(static_cast<int>(std::lround(frame->getOriginalSize().height)), scale);
        frames.push_back(std::move(made));
    }
    fs::path relative = fs::path(sheet).parent_path();
    std::string textureName = fs::relative(contents.texturePath, (fs::path(source) / relative).string()).generic_string();
    writeSheet((fs::path(target) / relative).string(), fs::path(sheet).filename().string(), textureName, frames);
}

void makePicture(const std::string& from, const std::string& to, double scale)
{
    std::string bytes = readPicture(from);
    if (scale == 1.0) {
        writeBytes(to, bytes);
        return;
    }
    Pixels pixels = scaled(decodePicture(bytes), scale);
    writeBytes(to, lowerExtension(from) == ".png" ? encodePng(pixels) : encodeJpeg(pixels, 90));
}

// Runs every task on `jobs` threads; the first failure's reason, or empty.
std::string runAll(const std::vector<std::function<void()>>& tasks, unsigned jobs)
{
    std::atomic<std::size_t> next { 0 };
    std::mutex failureLock;
    std::string failure;
    auto work = [&] {
        for (std::size_t i = next++; i < tasks.size(); i = next++) {
            try {
                tasks[i]();
            } catch (const std::exception& error) {
                std::lock_guard<std::mutex> lock(failureLock);
                if (failure.empty())
                    failure = error.what();
            }
        }
    };
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < std::max(1u, jobs); ++i)
        threads.emplace_back(work);
    work();
    for (auto& thread : threads)
        thread.join();
    return failure;
}

}

MakeResult makePacks(const std::string& source, const std::string& out, unsigned jobs)
{
    MakeResult result;
    std::error_code error;
    if (!fs::is_directory(source, error)) {
        result.error = source + " is not a folder";
        return result;
    }
    result.error = overlapOf(source, out);
    if (!result.error.empty())
        return result;
    // What the source holds, in name order: sheets (read as the app reads them), their textures,
    // pictures, and the rest.
    std::vector<std::string> files;
    for (fs::recursive_directory_iterator it(source, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file())
            files.push_back(fs::relative(it->path(), source).generic_string());
    }
    if (error) {
        result.error = "cannot list " + source + ": " + error.message();
        return result;
    }
    std::sort(files.begin(), files.end());
    std::map<std::string, SpriteFrameCache::Sheet> sheets;
    std::set<std::string> textures;
    for (const auto& file : files) {
        SpriteFrameCache::Sheet sheet;
        std::string fault;
        if (lowerExtension(file) == ".plist" && SpriteFrameCache::readSheet((fs::path(source) / file).string(), sheet, fault)) {
            textures.insert(fs::relative(sheet.texturePath, source).generic_string());
            sheets.emplace(file, std::move(sheet));
        }
    }
    // SDL_image sets its decoders up on first use; do it before the threads share them.
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    std::vector<std::function<void()>> tasks;
    for (const auto& resolution : app::kResolutionClasses) {
        const std::string target = out + "/" + resolution.name + "/pack";
        fs::remove_all(out + "/" + resolution.name, error);
        const double scale = resolution.contentScaleFactor;
        for (const auto& file : files) {
            const std::string from = (fs::path(source) / file).string(), to = target + "/" + file;
            if (sheets.count(file))
                tasks.emplace_back([=, &sheets] { makeSheet(source, file, sheets.at(file), target, scale); });
            else if (textures.count(file))
                continue;
            else if (lowerExtension(file) == ".png" || lowerExtension(file) == ".jpg" || lowerExtension(file) == ".jpeg")
                tasks.emplace_back([=] { makePicture(from, to, scale); });
            else
                tasks.emplace_back([=] { writeBytes(to, readBytes(from)); });
        }
    }
    result.error = runAll(tasks, jobs);
    if (!result.error.empty())
        return result;
    for (const auto& resolution : app::kResolutionClasses) {
        const std::string classFolder = out + "/" + resolution.name;
        if (!writeZip(classFolder + "/data.zip", entriesOfTree(classFolder + "/pack"), result.error))
            return result;
        for (const auto& finding : checkFolder(classFolder + "/pack").sorted())
            result.findings.add(Finding { finding.severity, std::string(resolution.name) + "/" + finding.file, finding.where, finding.message });
    }
    if (result.findings.errors() > 0) {
        result.error = "the made packs do not check clean";
        return result;
    }
    result.ok = true;
    return result;
}

}
