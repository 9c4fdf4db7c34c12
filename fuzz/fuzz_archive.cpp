// The archive extractor: archive bytes in, extraction into a fresh folder, and a check that
// nothing was created outside it.
#include "engine/services/archive_extractor.h"
#include "fuzz/fuzz_support.h"

#include <cstdlib>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {
std::set<std::string> listing(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; it != end; it.increment(error))
        names.insert(it->path().string());
    return names;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const fs::path base = fs::path(raro::fuzz::world()) / "archive";
    const fs::path target = base / "inside" / "pack";
    fs::remove_all(base);
    fs::create_directories(target);
    const std::string zip = raro::fuzz::writeInput((base / "input.zip").string(), data, size);
    const auto before = listing(base);
    raro::extractArchive(zip, target.string());
    for (const auto& path : listing(base)) {
        bool inside = path.rfind(target.string(), 0) == 0;
        if (!inside && !before.count(path))
            std::abort(); // written outside the target folder
    }
    return 0;
}
