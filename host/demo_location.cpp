/*
 * Finds folders relative to the running program, whose path comes from Linux's /proc/self/exe
 * link. Filesystem calls take an error code, so a failed lookup leads to the next candidate or the
 * fallback result instead of an exception.
 */
#include "host/demo_location.h"

#include <filesystem>

#ifndef RARO_DEMO_FROM_BIN
#define RARO_DEMO_FROM_BIN "../share/raro/demo"
#endif
#ifndef RARO_DOCS_FROM_BIN
#define RARO_DOCS_FROM_BIN "../share/doc/Raro"
#endif

namespace fs = std::filesystem;

namespace raro::sim {

std::string demoFolderFor(const std::string& executablePath)
{
    std::error_code failure;
    // parent_path drops the program's name: /opt/x/bin/raro-sim gives /opt/x/bin, and the default
    // installed candidate becomes /opt/x/share/raro/demo.
    const fs::path bin = fs::weakly_canonical(fs::absolute(executablePath, failure), failure).parent_path();
    // Installed: the share folder beside bin/; in the build tree: demo/ beside bin/.
    for (const fs::path& candidate : { bin / RARO_DEMO_FROM_BIN, bin / ".." / "demo" }) {
        if (fs::is_directory(candidate / "resources", failure))
            return fs::weakly_canonical(candidate, failure).string();
    }
    return "";
}

std::string demoFolder()
{
    std::error_code failure;
    const fs::path self = fs::read_symlink("/proc/self/exe", failure);
    return failure ? "" : demoFolderFor(self.string());
}

std::string docsFolder()
{
    std::error_code failure;
    const fs::path installed = fs::read_symlink("/proc/self/exe", failure).parent_path() / RARO_DOCS_FROM_BIN;
    if (!failure && fs::is_regular_file(installed / "raro-sim.md", failure))
        return fs::weakly_canonical(installed, failure).string();
    return RARO_SOURCE_DOCS;
}

}
