// The content pack's install. A downloaded archive is unpacked into a staging folder beside the
// pack folder and checked whole there (every entry's bytes and CRC as it is written, then the
// version file) and flushed to disk before it takes the installed pack's place; only then are
// "isDownloadsuccess" and "localVesrionNo" stored. Until then the installed pack and its flag
// stay as they were, whatever fails and whenever the process is killed.
#pragma once

#include "engine/services/staged_install.h"

#include <string>

namespace raro::app {

class PackInstall {
public:
    // For the pack folder of the writable path as it is now.
    PackInstall();

    // Finishes or undoes an install a killed run left part way; a finished one is recorded as
    // after any install. Runs at launch, before anything reads the pack.
    void recover();
    // Installs the archive at zipPath as the pack; true when it is in place and recorded. A
    // refusal or failure writes its log line and leaves the installed pack.
    bool install(const std::string& zipPath);

private:
    bool installChecked(const std::string& zipPath);
    StagedInstall m_staged;
};

}
