// The content pack's install. A downloaded archive is unpacked into a staging folder beside the
// pack folder and checked whole there (every entry's bytes and CRC as it is written, then the
// version file) and flushed to disk before it takes the installed pack's place; only then are
// "isDownloadsuccess" and "localVesrionNo" stored. Until then the installed pack and its flag
// stay as they were, whatever fails and whenever the process is killed.
//
// The install comes in two halves so that the long one can run on a worker thread (pack_stream.h):
// stage() unpacks and checks into the staging folder and flushes it (any thread; on a worker its
// log lines and trace events are deferred, engine/base/monitor.h); putInPlace() swaps the staged
// pack in and records it (main thread).
#pragma once

#include "engine/services/staged_install.h"

#include <string>

namespace raro {
struct StreamedEntries;
}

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

    // Main thread: recovers, then makes the staging folder empty, for an unpacking that follows
    // the download into it. False (with its log line) when it cannot.
    bool beginStaging();
    // Checks the archive at zipPath and unpacks into the staging folder what streamed (when
    // given) has not written as the archive's central directory confirms; without streamed it
    // begins the staging folder itself. Then the version file is checked, the archive removed
    // and the folder flushed. True when the staging folder holds the whole pack on disk; false
    // with its log lines (the archive may still be there then).
    bool stage(const std::string& zipPath, const StreamedEntries* streamed);
    // Main thread, after stage() succeeded: swaps the staged pack in and records it. False with its
    // log line; the installed pack stays.
    bool putInPlace();
    // Removes the staging folder.
    void abandon();
    const std::string& staging() const { return m_staged.staging(); }

private:
    // stage() up to the flush: the staging folder holds the pack, checked.
    bool unpack(const std::string& zipPath, const StreamedEntries* streamed);

    std::string m_writable; // read once: stage() may run on a worker
    StagedInstall m_staged;
    std::string m_version; // of the staged pack
};

}
