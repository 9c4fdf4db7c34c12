/*
 * Finds texture sizes by trying many bin widths and keeping the best result. packRectangles first
 * refuses a rectangle too large for a bin of its own, then loops: bestLayout looks for one bin
 * that holds everything left, and when there is none, packAt fills a bin of the largest size and
 * the remainder goes round again. bestLayout takes its candidate widths from widthsToTry and runs
 * packAt on each, in both orientations when rotation is allowed. Rectangles travel as indices into
 * the caller's sizes, which lets the placements come back in the caller's order.
 */
#include "tools/pack/sheet_packer.h"

#include "engine/base/format.h"

#include <stb_rect_pack.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

namespace raro::pack {

namespace {

// Widths tried for one texture: enough to find a good fill, few enough to stay quick.
constexpr int kWidthsTried = 160;
constexpr double kMostAspect = 2.0;

// One packing attempt. The bin is the extent actually used, not the width and height tried; when
// `complete` is false, the rectangles that found no room have their placement's bin set to 1.
struct Layout {
    std::vector<Placement> placements; // by the subset's order; bin left 0
    Bin bin;
    bool complete { false };
};

// Packs the subset's rectangles (each taking `padding` more each way) into a bin `width` wide and
// `height` high, rotating the upright ones when `landscape`.
Layout packAt(const std::vector<std::pair<int, int>>& sizes, const std::vector<std::size_t>& subset, const PackingOptions& options,
              bool landscape, int width, int height)
{
    std::vector<stbrp_rect> rects(subset.size());
    for (std::size_t i = 0; i < subset.size(); ++i) {
        auto [w, h] = sizes[subset[i]];
        // The same test decides `rotated` below and the measurements in bestLayout; all three must
        // agree, or the space reserved would not match the picture stored.
        const bool turn = landscape && h > w;
        rects[i].id = static_cast<int>(i);
        // The padding is added on the right and bottom only: a 10x6 picture with padding 2 takes
        // 12x8.
        rects[i].w = (turn ? h : w) + options.padding;
        rects[i].h = (turn ? w : h) + options.padding;
    }
    // With at least one node per column of width, stb_rect_pack works at full precision instead of
    // rounding widths up. The context points into this vector, so it must live until the packing
    // is done.
    std::vector<stbrp_node> nodes(static_cast<std::size_t>(width));
    stbrp_context context;
    stbrp_init_target(&context, width, height, nodes.data(), width);
    Layout layout;
    layout.complete = stbrp_pack_rects(&context, rects.data(), static_cast<int>(rects.size())) != 0;
    layout.placements.resize(subset.size());
    // Starting from 1 keeps the bin from having a zero side, which aspectOf divides by.
    int right = 1, bottom = 1;
    for (const auto& rect : rects) {
        auto [w, h] = sizes[subset[static_cast<std::size_t>(rect.id)]];
        Placement& placement = layout.placements[static_cast<std::size_t>(rect.id)];
        placement.rotated = landscape && h > w;
        if (!rect.was_packed) {
            placement.bin = 1; // marks it left over
            continue;
        }
        placement.x = rect.x;
        placement.y = rect.y;
        // The padding after the last rectangle is not part of the texture: a 10 wide picture at x
        // 12 with padding 2 ends at 12 + 12 - 2 = 22, which becomes 32 for power-of-two sides.
        right = std::max(right, rect.x + rect.w - options.padding);
        bottom = std::max(bottom, rect.y + rect.h - options.padding);
    }
    layout.bin = options.powerOfTwo ? Bin { powerOfTwoAtLeast(right), powerOfTwoAtLeast(bottom) } : Bin { right, bottom };
    return layout;
}

// A limit of zero or less leaves that side unbounded. The bin is measured without trailing
// padding, so it is compared with the plain maximum.
bool withinLimits(const Bin& bin, const PackingOptions& options)
{
    return (options.maxWidth <= 0 || bin.width <= options.maxWidth) && (options.maxHeight <= 0 || bin.height <= options.maxHeight);
}

double aspectOf(const Bin& bin)
{
    return static_cast<double>(std::max(bin.width, bin.height)) / std::min(bin.width, bin.height);
}

// The widths to try for rectangles of this total area, the widest `widest`: from a tall bin to a
// wide one, within the maximum width.
std::vector<int> widthsToTry(long long area, int widest, const PackingOptions& options)
{
    // The last column's padding may hang over the edge, so a maximum of 100 with padding 2 allows
    // a packing width of 102.
    const int limit = options.maxWidth > 0 ? options.maxWidth + options.padding : std::numeric_limits<int>::max();
    // The range runs to twice the accepted aspect ratio on either side of a square. An area of
    // 40000 gives sqrt(40000 / 4) = 100 as the low end and sqrt(40000 * 4) = 400 plus `widest` as
    // the high end. The low end is never below `widest`, since a narrower bin could not hold that
    // rectangle.
    int low = std::max(widest, static_cast<int>(std::floor(std::sqrt(static_cast<double>(area) / (2 * kMostAspect)))));
    int high = std::max(low, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(area) * 2 * kMostAspect))) + widest);
    high = std::min(high, limit);
    std::vector<int> widths;
    // The widest rectangle exceeds the limit in this orientation; with no widths to try,
    // bestLayout finds nothing here.
    if (low > high)
        return widths;
    if (options.powerOfTwo) {
        // A texture side is a power of two: only the widths that fill one exactly matter.
        for (long long side = 1; side <= (1LL << 24); side *= 2) {
            const long long width = side + options.padding;
            if (width > limit)
                break;
            if (width >= low)
                widths.push_back(static_cast<int>(width));
            // The test comes after the push, so the first width to reach `high` is kept. With
            // padding 2, low 140 and high 200, side 128 gives 130 and is skipped, while side 256
            // gives 258 and is tried if the limit allows it.
            if (width >= high)
                break;
        }
        return widths;
    }
    // No more steps than there are whole widths in the range. From 100 to 418, 160 steps give 100,
    // 102, 104 and so on up to 418, both ends included.
    const int steps = std::min(kWidthsTried, high - low + 1);
    for (int i = 0; i < steps; ++i)
        widths.push_back(steps == 1 ? low : low + static_cast<int>(static_cast<long long>(high - low) * i / (steps - 1)));
    widths.erase(std::unique(widths.begin(), widths.end()), widths.end());
    return widths;
}

// The best layout of all the subset's rectangles in one bin: the smallest area among those of
// aspect ratio at most 2, or the smallest of any aspect when none is; empty when they do not fit
// the maximum size.
std::optional<Layout> bestLayout(const std::vector<std::pair<int, int>>& sizes, const std::vector<std::size_t>& subset,
                                 const PackingOptions& options)
{
    std::optional<Layout> best;
    bool bestInAspect = false;
    for (bool landscape : { false, true }) {
        if (landscape && !options.rotate)
            continue;
        // Measured anew for each orientation, because turning rectangles changes the widest one
        // and the total height.
        long long area = 0, totalHeight = 0;
        int widest = 1;
        for (std::size_t index : subset) {
            auto [w, h] = sizes[index];
            const bool turn = landscape && h > w;
            const int allocatedW = (turn ? h : w) + options.padding, allocatedH = (turn ? w : h) + options.padding;
            area += static_cast<long long>(allocatedW) * allocatedH;
            widest = std::max(widest, allocatedW);
            totalHeight += allocatedH;
        }
        // Without a maximum height, the bin is as high as all the rectangles stacked in one
        // column, so that height does not get in the way of a narrow width.
        const int height = options.maxHeight > 0 ? options.maxHeight + options.padding
                                                 : static_cast<int>(std::min<long long>(totalHeight, std::numeric_limits<int>::max()));
        for (int width : widthsToTry(area, widest, options)) {
            Layout layout = packAt(sizes, subset, options, landscape, width, height);
            if (!layout.complete || !withinLimits(layout.bin, options))
                continue;
            const bool inAspect = aspectOf(layout.bin) <= kMostAspect;
            const long long size = static_cast<long long>(layout.bin.width) * layout.bin.height;
            const long long bestSize = best ? static_cast<long long>(best->bin.width) * best->bin.height : 0;
            // An acceptable aspect ratio beats a smaller area: 200x180 replaces 100x300 although
            // it is larger, and after that only a smaller bin within the ratio can win. On a tie
            // the earlier layout stays, which favours the unturned orientation and keeps the
            // result repeatable.
            if (!best || (inAspect && !bestInAspect) || (inAspect == bestInAspect && size < bestSize)) {
                best = std::move(layout);
                bestInAspect = inAspect;
            }
        }
    }
    return best;
}

}

// Reads "1024x768" in one pass: `number` moves `at` past the digits, then an x of either case must
// follow, then a second number that ends the text.
Result<std::pair<int, int>> parseSheetSize(const std::string& text)
{
    constexpr int kLargest = 16384;
    const Error refused { "not WxH, each 1 to " + std::to_string(kLargest) };
    int width = 0, height = 0;
    std::size_t at = 0;
    auto number = [&](int& value) {
        const std::size_t start = at;
        // Stopping once the value passes the largest keeps it from overflowing, however many
        // digits follow.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && value <= kLargest)
            value = value * 10 + (text[at++] - '0');
        // At most five digits are taken, leading zeros included: "00001" is 1, but "000001" is
        // refused.
        return at > start && at - start <= 5 && value >= 1 && value <= kLargest;
    };
    if (!number(width) || at >= text.size() || (text[at] != 'x' && text[at] != 'X'))
        return refused;
    ++at;
    if (!number(height) || at != text.size())
        return refused;
    return std::make_pair(width, height);
}

// Gives 1 for 1, 8 for 5 and 8 for 8; a value below 1 also gives 1.
int powerOfTwoAtLeast(int value)
{
    int side = 1;
    while (side < value)
        side *= 2;
    return side;
}

Result<Packing> packRectangles(const std::vector<std::pair<int, int>>& sizes, const PackingOptions& given)
{
    PackingOptions options = given;
    if (options.powerOfTwo) {
        // The largest power-of-two sides within the limits.
        for (int* side : { &options.maxWidth, &options.maxHeight }) {
            // Rounds down: 1000 becomes powerOfTwoAtLeast(1001) / 2 = 512, while 1024 becomes 2048
            // / 2 and stays 1024. The error message below still quotes the limits as given.
            if (*side > 0)
                *side = powerOfTwoAtLeast(*side + 1) / 2;
        }
    }
    Packing packing;
    packing.placements.assign(sizes.size(), {});
    // No rectangles still make one bin of 1x1, so the caller always has a texture to write.
    if (sizes.empty()) {
        packing.bins.push_back({});
        return packing;
    }
    for (const auto& [w, h] : sizes) {
        Bin alone = options.powerOfTwo ? Bin { powerOfTwoAtLeast(w), powerOfTwoAtLeast(h) } : Bin { w, h };
        Bin turned { alone.height, alone.width };
        if (!withinLimits(alone, options) && !(options.rotate && withinLimits(turned, options)))
            return Error { format("a %dx%d picture is larger than the largest sheet, %dx%d", w, h, given.maxWidth, given.maxHeight) };
    }
    std::vector<std::size_t> left(sizes.size());
    std::iota(left.begin(), left.end(), std::size_t { 0 });
    while (!left.empty()) {
        std::vector<std::size_t> taken = left, rest;
        std::optional<Layout> layout = bestLayout(sizes, taken, options);
        if (!layout) {
            // They do not fit one texture of the largest size: fill one as far as it goes, the
            // rest go on to the next; then find the best size for what it took.
            Layout full = packAt(sizes, left, options, options.rotate, options.maxWidth + options.padding, options.maxHeight + options.padding);
            taken.clear();
            std::vector<Placement> placed;
            for (std::size_t i = 0; i < left.size(); ++i) {
                // packAt leaves 0 for a rectangle it placed and 1 for one it did not. `placed`
                // grows together with `taken`, so the two stay matched by index.
                if (full.placements[i].bin == 0) {
                    taken.push_back(left[i]);
                    placed.push_back(full.placements[i]);
                } else {
                    rest.push_back(left[i]);
                }
            }
            // Each round has to take at least one rectangle, or `left` would never shrink and the
            // loop would not end.
            if (taken.empty())
                return Error { "the pictures cannot be placed within the largest sheet" };
            layout = bestLayout(sizes, taken, options);
            // The search may find nothing even for what did fit, as it tries other widths; the
            // full-size layout then stands, reduced to the rectangles it placed.
            if (!layout) {
                full.placements = std::move(placed);
                layout = std::move(full);
            }
        }
        const std::size_t bin = packing.bins.size();
        for (std::size_t i = 0; i < taken.size(); ++i) {
            // The layout's placements follow the order of `taken`, whose values are positions in
            // the caller's sizes. The bin is overwritten because a layout knows nothing of the
            // bins before it.
            packing.placements[taken[i]] = layout->placements[i];
            packing.placements[taken[i]].bin = bin;
        }
        packing.bins.push_back(layout->bin);
        left = std::move(rest);
    }
    return packing;
}

}
