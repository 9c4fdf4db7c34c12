// The run report as one self-contained HTML page that opens from disk with no server and no
// network: every picture is inside it once (as a data: address its script puts into each place
// that shows it), and so are its style and its script.
// It shows the flow's name and start, the result (red when the run failed, with the failing
// FLOW:LINE and reason; the page opens at the failing step), the timeline of steps (command,
// outcome, frames, virtual and wall time, the screen after each), the screens with their facts
// (frame, the step that led there, the preferences stored by then), every picture, the network
// (method, address, status, frames, duration, size, a JSON answer folded), the bridge messages and
// Java calls, and the log with a text filter.
#pragma once

#include "tools/report/run_account.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace raro::report {

// The bytes of a picture file, nothing when it cannot be read.
using PictureReader = std::function<std::optional<std::string>(const std::string& path)>;

std::string accountPage(const RunAccount& account, const PictureReader& readPicture);

// One line of the index of several runs.
struct IndexEntry {
    std::string page;   // the run's page, relative to the index
    RunAccount account;
};
// The index of a folder of runs: each run's flow, start, result and steps, linked to its page.
std::string indexPage(const std::vector<IndexEntry>& runs);

}
