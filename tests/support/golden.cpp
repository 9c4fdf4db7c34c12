/*
 * Compares RGBA pictures with reference PNGs byte by byte and leaves pictures on disk when they
 * differ. The renderer overload hands its pixels to the raw overload, which loads the reference,
 * measures the differences and writes the pictures; only the renderer overload rewrites
 * references. A static counter in outputStem numbers the comparisons of a test, so their order
 * decides the file names. missingArt stands apart from this and filters recorded log events by
 * prefix.
 */
#include "tests/support/golden.h"

#include "engine/render/renderer.h"
#include "engine/scene/texture.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace raro::test {

namespace {

// The surface borrows the vector's memory instead of copying it, so rgba has to outlive the
// surface. It is taken by value because SDL wants a pointer it may write through. A surface that
// could not be made yields false.
bool writePng(const std::string& path, int width, int height, std::vector<unsigned char> rgba)
{
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), width, height, 32, width * 4, SDL_PIXELFORMAT_RGBA32);
    bool written = surface && IMG_SavePNG(surface, path.c_str()) == 0;
    SDL_FreeSurface(surface);
    return written;
}

// The running test's own folder, and the number of this comparison within the test, so that no
// comparison's pictures overwrite another's: golden/SUITE.TEST/NN-NAME.
std::string outputStem(const std::string& name)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string folder = test ? std::string(test->test_suite_name()) + "." + test->name() : "no-test";
    // Parameterised tests have slashes in their names, which would otherwise turn into nested
    // folders.
    std::replace(folder.begin(), folder.end(), '/', '_');
    static std::map<std::string, int> comparisons;
    // Counts from 1 for each folder, so a test's first comparison gets the prefix "01-" and its
    // second "02-", even when both use the same name.
    const int number = ++comparisons[folder];
    const std::filesystem::path dir = std::filesystem::path(RARO_TEST_OUTPUT_DIR) / "golden" / folder;
    std::filesystem::create_directories(dir);
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%02d-", number);
    return (dir / (prefix + name)).string();
}

std::string referencePath(const std::string& name)
{
    return std::string(RARO_SOURCE_DIR) + "/tests/golden/" + name + ".png";
}

}

bool updatingGoldens()
{
    const char* update = std::getenv("RARO_UPDATE_GOLDEN");
    return update && std::string(update) == "1";
}

GoldenResult compareWithGolden(const Renderer& renderer, const std::string& name)
{
    // The comparison runs first even while updating, so the pictures of the old state are still
    // written before the reference is replaced.
    GoldenResult result = compareWithGolden(renderer.width(), renderer.height(), renderer.pixels(), name);
    // A reference is rewritten only where the pixels differ: its bytes stay, so the references
    // that changed are exactly the pictures that did.
    if (updatingGoldens() && !result.matches) {
        // From here a match means that the new reference was saved. This also creates a reference
        // that did not exist, since a missing one counts as a mismatch.
        result.matches = renderer.savePng(referencePath(name));
        result.message = "rewrote " + referencePath(name) + " (" + result.message + ")";
    }
    return result;
}

GoldenResult compareWithGolden(int width, int height, const std::vector<unsigned char>& actual, const std::string& name)
{
    GoldenResult result;
    const std::string reference = referencePath(name);
    const std::string stem = outputStem(name);
    const std::string actualPath = stem + "-actual.png", expectedPath = stem + "-expected.png", diffPath = stem + "-diff.png";
    RefPtr<Texture> expected = Texture::loadFromFile(reference).valueOr(nullptr);
    // A reference that fails to load becomes null and is handled like one of the wrong size. The
    // check on the byte count also keeps the loop below inside both buffers, as it indexes them
    // with the same i.
    if (!expected || expected->getPixelsWide() != width || expected->getPixelsHigh() != height || expected->getPixels().size() != actual.size()) {
        writePng(actualPath, width, height, actual);
        result.message = name + ": no reference of the frame's size at " + reference + "; actual " + actualPath;
        return result;
    }
    const auto& want = expected->getPixels();
    std::vector<unsigned char> diff(actual.size());
    std::size_t different = 0;
    int largest = 0;
    for (std::size_t i = 0; i < actual.size(); i += 4) {
        // The pixel's largest channel difference, alpha included. Actual 10, 20, 30, 255 against
        // expected 10, 25, 28, 255 gives 5, and the pixel counts once however many channels
        // differ.
        int off = 0;
        for (std::size_t c = 0; c < 4; ++c)
            off = std::max(off, std::abs(static_cast<int>(actual[i + c]) - static_cast<int>(want[i + c])));
        different += off > 0;
        largest = std::max(largest, off);
        // Dividing the sum of three channels by 6 gives half their average, so white (765) becomes
        // 127 and the red pixels stand out.
        const auto grey = static_cast<unsigned char>((want[i] + want[i + 1] + want[i + 2]) / 6);
        diff[i] = off > 0 ? 255 : grey;
        diff[i + 1] = off > 0 ? 0 : grey;
        diff[i + 2] = off > 0 ? 0 : grey;
        diff[i + 3] = 255;
    }
    result.matches = different == 0;
    if (!result.matches) {
        writePng(actualPath, width, height, actual);
        // With an error code the copy does not throw on a file system error, so the comparison
        // still returns its result and message.
        std::error_code ignored;
        std::filesystem::copy_file(reference, expectedPath, std::filesystem::copy_options::overwrite_existing, ignored);
        writePng(diffPath, width, height, diff);
        result.message = name + ": " + std::to_string(different) + " of " + std::to_string(actual.size() / 4)
            + " pixels differ, by up to " + std::to_string(largest) + " levels; actual " + actualPath + ", expected " + expectedPath
            + ", difference " + diffPath;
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
            // Searching backwards from position 0 can only match at the very start, so a prefix
            // appearing later in a line does not count.
            if (text.rfind(source, 0) == 0) {
                lines.push_back(text);
                break;
            }
        }
    }
    return lines;
}

}
