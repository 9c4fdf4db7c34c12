/*
 * Scales a straight RGBA picture to a given size by averaging the source area under each target
 * pixel. Each axis is first turned into spans of weighted source pixels. The columns are then
 * averaged into a floating-point buffer, and the rows of that buffer into the result. Colours stay
 * multiplied by alpha through both passes and are divided by it only at the end, so rounding to
 * bytes happens once.
 */
#include "tools/pack/resample.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace raro::pack {

namespace {

// Premultiplied colour and alpha in floating point, 0..1.
struct Sample {
    double r { 0 }, g { 0 }, b { 0 }, a { 0 };
};

// The source pixels each target pixel of one axis covers, with the share of each.
struct Span {
    // weights[k] belongs to source pixel first + k; the weights of a span add up to 1, apart from
    // rounding.
    int first { 0 };
    std::vector<double> weights;
};

std::vector<Span> spansOf(int sourceSize, int targetSize)
{
    std::vector<Span> spans(static_cast<std::size_t>(targetSize));
    // From 5 pixels to 2 the step is 2.5: the first span starts at 0 with weights 0.4, 0.4, 0.2,
    // the second at 2 with 0.2, 0.4, 0.4, so both share pixel 2.
    const double step = static_cast<double>(sourceSize) / targetSize;
    for (int i = 0; i < targetSize; ++i) {
        const double begin = i * step, end = std::min<double>(sourceSize, (i + 1) * step);
        Span& span = spans[static_cast<std::size_t>(i)];
        span.first = std::min(sourceSize - 1, static_cast<int>(std::floor(begin)));
        for (int s = span.first; s < sourceSize && s < end; ++s)
            span.weights.push_back((std::min<double>(s + 1, end) - std::max<double>(s, begin)) / (end - begin));
    }
    return spans;
}

unsigned char channel(double value)
{
    return static_cast<unsigned char>(std::clamp(std::lround(value * 255), 0L, 255L));
}

}

Pixels resamplePixels(const Pixels& pixels, int width, int height)
{
    const auto columns = spansOf(pixels.width, width), rows = spansOf(pixels.height, height);
    // Across first: every source row averaged into the target's columns.
    std::vector<Sample> across(static_cast<std::size_t>(width) * pixels.height);
    for (int y = 0; y < pixels.height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Span& span = columns[static_cast<std::size_t>(x)];
            Sample& sum = across[static_cast<std::size_t>(y) * width + x];
            for (std::size_t k = 0; k < span.weights.size(); ++k) {
                const unsigned char* p = pixels.at(span.first + static_cast<int>(k), y);
                // Weighting by alpha keeps the hidden colour of transparent pixels out of the
                // average: opaque red and a transparent pixel, half each, give r 0.5 and a 0.5,
                // which ends as full red at alpha 128.
                const double alpha = p[3] / 255.0, w = span.weights[k] * alpha / 255.0;
                sum.r += w * p[0];
                sum.g += w * p[1];
                sum.b += w * p[2];
                sum.a += span.weights[k] * alpha;
            }
        }
    }
    Pixels out;
    out.width = width;
    out.height = height;
    out.rgba.assign(static_cast<std::size_t>(width) * height * 4, '\0');
    for (int y = 0; y < height; ++y) {
        const Span& span = rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < width; ++x) {
            Sample sum;
            for (std::size_t k = 0; k < span.weights.size(); ++k) {
                const Sample& s = across[static_cast<std::size_t>(span.first + static_cast<int>(k)) * width + x];
                sum.r += span.weights[k] * s.r;
                sum.g += span.weights[k] * s.g;
                sum.b += span.weights[k] * s.b;
                sum.a += span.weights[k] * s.a;
            }
            unsigned char* p = out.at(x, y);
            p[3] = channel(sum.a);
            // A pixel that keeps no alpha keeps no colour either, as premultiplied art would.
            if (p[3] > 0) {
                // A nonzero alpha byte means sum.a is at least 0.5 / 255, so the division is never
                // by zero.
                p[0] = channel(sum.r / sum.a);
                p[1] = channel(sum.g / sum.a);
                p[2] = channel(sum.b / sum.a);
            }
        }
    }
    return out;
}

}
