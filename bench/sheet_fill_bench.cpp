// How well raro-pack make fills its sprite sheets: the demo pack's twelve sheets, cut into their
// frames and scaled to each class as make scales them, packed by make's own code (the skyline
// packer and its width search) with and without --trim, beside a MaxRects packer (best short side
// fit, Jylanki's free-rectangle form, written here) given the same frames and the same 2-pixel
// padding, in the lowest bin that takes them at each of 40 widths over the range make searches;
// and make's packing before its width search, at its one fixed width. Prints each class's total sheet area and fill ratio (the
// frames' pixels over the sheets' pixels) and the load average at the start and the end. Target:
// make's fill at most 3 points below MaxRects', trimmed and untrimmed, in every class.
#include "engine/base/log.h"
#include "engine/scene/sprite_frame_cache.h"
#include "src/core/resolution_class.h"
#include "tools/pack/art.h"
#include "tools/pack/resample.h"
#include "tools/pack/sheet_writer.h"

#include <stb_rect_pack.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

using namespace raro;
using namespace raro::pack;

namespace {

constexpr int kPadding = 2;
constexpr double kTargetPoints = 3.0;

std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// A sheet's frames, cut from its texture at HDR.
std::vector<SheetFrame> framesOf(const std::string& list)
{
    std::vector<SheetFrame> frames;
    const Result<SpriteFrameCache::Sheet> sheet = SpriteFrameCache::readSheet(list);
    if (!sheet) {
        std::fprintf(stderr, "%s: %s\n", list.c_str(), sheet.error().c_str());
        return frames;
    }
    std::ifstream in(sheet->texturePath, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Result<Pixels> texture = decodePicture(bytes);
    if (!texture)
        return frames;
    for (const auto& frame : sheet->frames) {
        const Rect r = frame->getStoredRect();
        SheetFrame cut;
        cut.name = frame->getName();
        cut.pixels.width = static_cast<int>(r.size.width);
        cut.pixels.height = static_cast<int>(r.size.height);
        cut.pixels.rgba.resize(static_cast<std::size_t>(cut.pixels.width) * cut.pixels.height * 4);
        for (int y = 0; y < cut.pixels.height; ++y)
            std::memcpy(cut.pixels.at(0, y), texture->at(static_cast<int>(r.origin.x), static_cast<int>(r.origin.y) + y),
                        static_cast<std::size_t>(cut.pixels.width) * 4);
        frames.push_back(std::move(cut));
    }
    return frames;
}

// The rectangle of pixels that are not fully transparent (one pixel when none is).
std::pair<int, int> trimmedSize(const Pixels& pixels)
{
    int minX = pixels.width, minY = pixels.height, maxX = -1, maxY = -1;
    for (int y = 0; y < pixels.height; ++y) {
        for (int x = 0; x < pixels.width; ++x) {
            if (pixels.at(x, y)[3] != 0) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    return maxX < 0 ? std::make_pair(1, 1) : std::make_pair(maxX - minX + 1, maxY - minY + 1);
}

struct FreeRect {
    int x, y, w, h;
};

// MaxRects, best short side fit: each step places the rectangle, of all left, whose best free
// spot leaves the least on its shorter side; free space is kept as maximal rectangles.
class MaxRects {
public:
    MaxRects(int width, int height) : m_free { { 0, 0, width, height } } {}

    // The used width and height after placing them all; {0, 0} when one does not fit.
    std::pair<int, int> packAll(std::vector<std::pair<int, int>> sizes)
    {
        int right = 0, bottom = 0;
        while (!sizes.empty()) {
            int bestShort = std::numeric_limits<int>::max(), bestLong = bestShort;
            std::size_t bestIndex = 0;
            FreeRect bestPlace {};
            bool found = false;
            for (std::size_t i = 0; i < sizes.size(); ++i) {
                for (const auto& spot : m_free) {
                    if (spot.w < sizes[i].first || spot.h < sizes[i].second)
                        continue;
                    const int dw = spot.w - sizes[i].first, dh = spot.h - sizes[i].second;
                    const int shortSide = std::min(dw, dh), longSide = std::max(dw, dh);
                    if (shortSide < bestShort || (shortSide == bestShort && longSide < bestLong)) {
                        bestShort = shortSide;
                        bestLong = longSide;
                        bestIndex = i;
                        bestPlace = { spot.x, spot.y, sizes[i].first, sizes[i].second };
                        found = true;
                    }
                }
            }
            if (!found)
                return { 0, 0 };
            place(bestPlace);
            right = std::max(right, bestPlace.x + bestPlace.w - kPadding);
            bottom = std::max(bottom, bestPlace.y + bestPlace.h - kPadding);
            sizes.erase(sizes.begin() + static_cast<std::ptrdiff_t>(bestIndex));
        }
        return { right, bottom };
    }

private:
    void place(const FreeRect& used)
    {
        std::vector<FreeRect> next;
        for (const auto& spot : m_free) {
            if (used.x >= spot.x + spot.w || used.x + used.w <= spot.x || used.y >= spot.y + spot.h || used.y + used.h <= spot.y) {
                next.push_back(spot);
                continue;
            }
            if (used.x > spot.x)
                next.push_back({ spot.x, spot.y, used.x - spot.x, spot.h });
            if (used.x + used.w < spot.x + spot.w)
                next.push_back({ used.x + used.w, spot.y, spot.x + spot.w - used.x - used.w, spot.h });
            if (used.y > spot.y)
                next.push_back({ spot.x, spot.y, spot.w, used.y - spot.y });
            if (used.y + used.h < spot.y + spot.h)
                next.push_back({ spot.x, used.y + used.h, spot.w, spot.y + spot.h - used.y - used.h });
        }
        // Keep only the maximal ones: drop every rectangle inside another.
        m_free.clear();
        for (std::size_t i = 0; i < next.size(); ++i) {
            bool inside = false;
            for (std::size_t j = 0; j < next.size() && !inside; ++j) {
                const auto& a = next[i];
                const auto& b = next[j];
                inside = i != j && a.x >= b.x && a.y >= b.y && a.x + a.w <= b.x + b.w && a.y + a.h <= b.y + b.h
                    && (a.x != b.x || a.y != b.y || a.w != b.w || a.h != b.h || i > j);
            }
            if (!inside)
                m_free.push_back(next[i]);
        }
    }

    std::vector<FreeRect> m_free;
};

// MaxRects' smallest sheet of aspect at most 2 over the same range of widths make searches.
long long maxRectsArea(const std::vector<std::pair<int, int>>& frameSizes)
{
    std::vector<std::pair<int, int>> sizes;
    long long area = 0, total = 0;
    int widest = 1;
    for (auto [w, h] : frameSizes) {
        sizes.emplace_back(w + kPadding, h + kPadding);
        area += static_cast<long long>(w + kPadding) * (h + kPadding);
        widest = std::max(widest, w + kPadding);
        total += h + kPadding;
    }
    const int low = std::max(widest, static_cast<int>(std::floor(std::sqrt(area / 4.0))));
    const int high = std::max(low, static_cast<int>(std::ceil(std::sqrt(area * 4.0))) + widest);
    constexpr int kWidths = 40;
    long long best = 0, bestAny = 0;
    for (int i = 0; i < kWidths; ++i) {
        const int width = low + static_cast<int>(static_cast<long long>(high - low) * i / (kWidths - 1));
        // MaxRects fills a bin of a given size: the lowest bin of this width that takes them all.
        int fits = static_cast<int>(total), fails = static_cast<int>(area / width) - 1;
        while (fits - fails > 1) {
            const int height = fails + (fits - fails) / 2;
            (MaxRects(width, height).packAll(sizes).first > 0 ? fits : fails) = height;
        }
        auto [w, h] = MaxRects(width, fits).packAll(sizes);
        if (w <= 0)
            continue;
        const long long size = static_cast<long long>(w) * h;
        if (bestAny == 0 || size < bestAny)
            bestAny = size;
        if (std::max(w, h) <= 2 * std::min(w, h) && (best == 0 || size < best))
            best = size;
    }
    return best ? best : bestAny;
}

// make's packing before its width search: the skyline packer at one width, the square root of
// 1.1 times the padded area.
long long fixedWidthArea(const std::vector<std::pair<int, int>>& frameSizes)
{
    std::vector<stbrp_rect> rects;
    long long area = 0;
    int widest = 1, total = 0;
    for (auto [w, h] : frameSizes) {
        stbrp_rect rect {};
        rect.id = static_cast<int>(rects.size());
        rect.w = w + kPadding;
        rect.h = h + kPadding;
        area += static_cast<long long>(rect.w) * rect.h;
        widest = std::max(widest, rect.w);
        total += rect.h;
        rects.push_back(rect);
    }
    const int width = std::max(widest, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(area) * 1.1))));
    std::vector<stbrp_node> nodes(static_cast<std::size_t>(width));
    stbrp_context context;
    stbrp_init_target(&context, width, total, nodes.data(), width);
    stbrp_pack_rects(&context, rects.data(), static_cast<int>(rects.size()));
    int right = 1, bottom = 1;
    for (const auto& rect : rects) {
        right = std::max(right, rect.x + rect.w - kPadding);
        bottom = std::max(bottom, rect.y + rect.h - kPadding);
    }
    return static_cast<long long>(right) * bottom;
}

struct Figures {
    long long framePixels { 0 }, sheetPixels { 0 };
    double fill() const { return sheetPixels ? 100.0 * static_cast<double>(framePixels) / static_cast<double>(sheetPixels) : 0; }
};

}

int main()
{
    Log::setQuiet(true);
    std::printf("load average at start: %s\n", loadAverage().c_str());
    const std::string folder = std::string(RARO_DEMO_DIR) + "/HDR/pack/";
    std::vector<std::vector<SheetFrame>> sheets;
    for (const char* name : { "INNER-0.plist", "INNER-1.plist", "INNER-2.plist", "INNER-3.plist", "INNER-4.plist", "INNER-5.plist", "INNER-6.plist",
                              "INNER-7.plist", "internal-1.plist", "load-2.plist", "load-1.plist", "UpdatePopup_1.plist" })
        sheets.push_back(framesOf(folder + name));
    bool met = true;
    const auto started = std::chrono::steady_clock::now();
    for (const auto& resolution : app::kResolutionClasses) {
        const double scale = resolution.contentScaleFactor;
        Figures make[2], maxRects[2], fixedWidth; // [untrimmed, trimmed]
        long long transparentMargin = 0, untrimmedPixels = 0;
        for (const auto& source : sheets) {
            std::vector<SheetFrame> frames = source;
            for (auto& frame : frames) {
                if (scale != 1.0)
                    frame.pixels = resamplePixels(frame.pixels, scaledSize(frame.pixels.width, scale), scaledSize(frame.pixels.height, scale));
            }
            for (int trim = 0; trim < 2; ++trim) {
                SheetOptions options;
                options.trim = trim == 1;
                const Result<std::vector<SheetPart>> parts = composeSheet(frames, options);
                if (!parts) {
                    std::fprintf(stderr, "make's packer failed: %s\n", parts.error().c_str());
                    return 1;
                }
                std::vector<std::pair<int, int>> sizes;
                long long pixels = 0;
                for (const auto& frame : frames) {
                    sizes.push_back(trim ? trimmedSize(frame.pixels) : std::make_pair(frame.pixels.width, frame.pixels.height));
                    pixels += static_cast<long long>(sizes.back().first) * sizes.back().second;
                }
                for (const auto& part : *parts) {
                    make[trim].framePixels += part.framePixels;
                    make[trim].sheetPixels += static_cast<long long>(part.texture.width) * part.texture.height;
                }
                if (!trim) {
                    fixedWidth.framePixels += pixels;
                    fixedWidth.sheetPixels += fixedWidthArea(sizes);
                }
                maxRects[trim].framePixels += pixels;
                maxRects[trim].sheetPixels += maxRectsArea(sizes);
                if (trim)
                    transparentMargin += untrimmedPixels - pixels;
                else
                    untrimmedPixels = pixels;
            }
        }
        std::printf("%-3s untrimmed: make %lld px (fill %.1f %%), MaxRects %lld px (fill %.1f %%); make's fixed width before: %lld px (fill %.1f %%)\n",
                    resolution.name, make[0].sheetPixels, make[0].fill(), maxRects[0].sheetPixels, maxRects[0].fill(), fixedWidth.sheetPixels,
                    fixedWidth.fill());
        std::printf("%-3s trimmed:   make %lld px (fill %.1f %%), MaxRects %lld px (fill %.1f %%); trimming saves %.1f %% of make's sheet area\n",
                    resolution.name, make[1].sheetPixels, make[1].fill(), maxRects[1].sheetPixels, maxRects[1].fill(),
                    100.0 * (1.0 - static_cast<double>(make[1].sheetPixels) / static_cast<double>(make[0].sheetPixels)));
        std::printf("%-3s fully transparent margins: %.1f %% of the frames' pixels\n", resolution.name,
                    100.0 * static_cast<double>(transparentMargin) / static_cast<double>(maxRects[0].framePixels));
        for (int trim = 0; trim < 2; ++trim) {
            if (make[trim].fill() < maxRects[trim].fill() - kTargetPoints) {
                std::printf("%-3s %s: make's fill is more than %.0f points below MaxRects'\n", resolution.name, trim ? "trimmed" : "untrimmed", kTargetPoints);
                met = false;
            }
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("packed in %.1f s (both packers, three classes)\n", seconds);
    std::printf("load average at end: %s\n", loadAverage().c_str());
    return met ? 0 : 1;
}
