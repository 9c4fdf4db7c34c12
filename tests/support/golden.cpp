/*
 * Compares a rendered frame with its reference picture, pixel by pixel, and leaves pictures behind
 * for a person to look at when they disagree. In update mode the reference is overwritten and
 * nothing is compared. The log filter at the end complements this: it finds art that was missing
 * while the frame was drawn.
 */
#include "tests/support/golden.h"

#include "engine/render/renderer.h"
#include "engine/scene/texture.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace raro::test {

namespace {
// The surface borrows the pixel buffer and SDL asks for a non-const pointer, so the function takes
// its own copy, which outlives the surface. Rows are packed, width * 4 bytes each.
bool writePng(const std::string& path, int width, int height, std::vector<unsigned char> rgba)
{
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), width, height, 32, width * 4, SDL_PIXELFORMAT_RGBA32);
    bool written = surface && IMG_SavePNG(surface, path.c_str()) == 0;
    SDL_FreeSurface(surface);
    return written;
}
}

GoldenResult compareWithGolden(const Renderer& renderer, const std::string& name)
{
    GoldenResult result;
    const std::string reference = std::string(RARO_SOURCE_DIR) + "/tests/golden/" + name + ".png";
    const char* update = std::getenv("RARO_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        result.matches = renderer.savePng(reference);
        result.message = "rewrote " + reference;
        return result;
    }
    std::vector<unsigned char> actual = renderer.pixels();
    RefPtr<Texture> expected = Texture::loadFromFile(reference);
    const std::string outDir = std::string(RARO_TEST_OUTPUT_DIR) + "/golden";
    std::filesystem::create_directories(outDir);
    const std::string actualPath = outDir + "/" + name + "-actual.png", diffPath = outDir + "/" + name + "-diff.png";
    // The buffer sizes must agree as well, because the loop below indexes both pictures with the
    // same i. Here only the actual picture is written; without a matching reference there is no
    // difference to draw.
    if (!expected || expected->getPixelsWide() != renderer.width() || expected->getPixelsHigh() != renderer.height()
        || expected->getPixels().size() != actual.size()) {
        writePng(actualPath, renderer.width(), renderer.height(), actual);
        result.message = "no reference of the frame's size at " + reference + "; the actual picture is " + actualPath;
        return result;
    }
    const auto& want = expected->getPixels();
    std::vector<unsigned char> diff(actual.size());
    std::size_t different = 0;
    for (std::size_t i = 0; i < actual.size(); i += 4) {
        bool differs = false;
        for (int c = 0; c < 4; ++c)
            differs = differs || std::abs(static_cast<int>(actual[i + c]) - static_cast<int>(want[i + c])) > kChannelTolerance;
        different += differs;
        // Dividing the sum of three channels by 6 gives half their average, so white becomes 127
        // and the red pixels stand out against a dark picture.
        unsigned char grey = static_cast<unsigned char>((want[i] + want[i + 1] + want[i + 2]) / 6);
        diff[i] = differs ? 255 : grey;
        diff[i + 1] = differs ? 0 : grey;
        diff[i + 2] = differs ? 0 : grey;
        diff[i + 3] = 255;
    }
    double share = static_cast<double>(different) / static_cast<double>(actual.size() / 4);
    // For a 720x1280 frame, 921600 pixels, the limit is 184.32: 184 different pixels still pass
    // and 185 fail. The message stays empty on a match.
    result.matches = share <= kDifferentShare;
    if (!result.matches) {
        writePng(actualPath, renderer.width(), renderer.height(), actual);
        writePng(diffPath, renderer.width(), renderer.height(), diff);
        result.message = name + ": " + std::to_string(different) + " pixels differ (" + std::to_string(share * 100)
            + "% > " + std::to_string(kDifferentShare * 100) + "%); actual " + actualPath + ", difference " + diffPath;
    }
    return result;
}

std::vector<std::string> missingArt(const EventRecorder& events)
{
    // The prefixes of the engine's lines about art it could not find or read.
    static const char* const sources[] = { "sprite frame: ", "picture: ", "sprite sheet: ", "font: " };
    std::vector<std::string> lines;
    for (const auto& line : events.named("log")) {
        const std::string text = line.fields.at("text").asString();
        for (const char* source : sources) {
            // Searching backwards from position 0 can match only at the start, so a line that
            // merely mentions one of these words later on is not taken.
            if (text.rfind(source, 0) == 0) {
                lines.push_back(text);
                break;
            }
        }
    }
    return lines;
}

}
