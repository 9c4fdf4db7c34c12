/*
 * Gives the fuzz targets one engine state per process and turns their input bytes into files. The
 * first call of world() does the setup and later calls only return the folder, so a target calls
 * it before it uses the engine.
 */
#include "fuzz/fuzz_support.h"

#include "engine/base/log.h"
#include "engine/scene/scene_runner.h"
#include "engine/services/file_utils.h"
#include "src/core/utility.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace raro::fuzz {

const std::string& world()
{
    static const std::string folder = [] {
        // The process id keeps parallel fuzzers apart; the final slash lets callers append a
        // relative name directly.
        std::string path = (std::filesystem::temp_directory_path() / ("raro-fuzz-" + std::to_string(getpid()))).string() + "/";
        std::filesystem::create_directories(path);
        FileUtils::shared().setWritablePath(path);
        auto view = View::createWithFrameSize("fuzz", Size(720, 1280));
        view->setDesignResolutionSize(1152, 2048, ResolutionPolicy::FixedWidth);
        SceneRunner::shared().setView(view);
        SceneRunner::shared().setContentScaleFactor(0.5f);
        app::Utility::resourceTYPE = "HD";
        // The engine's log would fill the fuzzer's output; the fuzzer keeps standard error.
        Log::setQuiet(true);
        return path;
    }();
    return folder;
}

std::string writeInput(const std::string& path, const uint8_t* data, std::size_t size)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Truncating removes the tail of a longer earlier input.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

}
