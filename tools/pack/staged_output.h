// An output folder replaced only when its new contents are complete: they are written into a
// staging folder beside it (same parent, so on the same file system), and on commit each named
// sub-folder is exchanged with the one in place in one rename. Until then, and when anything
// fails, the output folder stays exactly as it was; the staging folder is removed in every case.
#pragma once

#include "engine/base/result.h"

#include <string>
#include <vector>

namespace raro::pack {

class StagedOutput {
public:
    // Creates the staging folder beside out (and out's parent when missing); check ok(), and
    // fault() for why it could not be made.
    explicit StagedOutput(const std::string& out);
    ~StagedOutput();
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;

    bool ok() const { return m_fault.empty(); }
    const std::string& fault() const { return m_fault; }
    const std::string& path() const { return m_path; } // the staging folder, no trailing '/'

    // Moves path()/NAME to out/NAME for each name, replacing what stood there; the reason when a
    // move fails, after the ones already made have been undone. When out is missing or an empty
    // folder, path() itself becomes out in one rename.
    Result<void> commit(const std::vector<std::string>& names);

private:
    std::string m_out;
    std::string m_path;
    std::string m_fault;
};

}
