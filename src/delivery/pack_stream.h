// The content pack unpacked while it downloads. Made when the pack download starts: worker
// threads follow the download's temporary file into the staging folder (engine/services/
// zip_stream.h). When the download has succeeded, a worker checks the whole archive, confirms what
// was unpacked against its central directory, unpacks whatever was not (all of it again on any
// mismatch), checks the version file and flushes the staging folder (PackInstall::stage); the main
// thread, polling once a frame, then swaps it in and records it (PackInstall::putInPlace). The main
// thread never waits for the workers, but when the object ends.
//
// A run killed part way leaves the staging folder to the next launch's recovery, which removes it,
// and the download's temporary file to the next download, which continues it: the next launch
// unpacks afresh from the start of what is held.
#pragma once

#include "engine/base/monitor.h"
#include "engine/services/http_client.h"
#include "src/delivery/pack_install.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace raro {
class ZipStream;
}

namespace raro::app {

class PackStream {
public:
    // zipPath: where the download lands (its temporary file is zipPath + ".part", existing now).
    PackStream(const std::string& zipPath, std::shared_ptr<DownloadWatch> watch);
    // Stops the workers and waits for them; an install not yet in place is abandoned.
    ~PackStream();
    PackStream(const PackStream&) = delete;
    PackStream& operator=(const PackStream&) = delete;

    // Main thread: the whole archive is at zipPath; the workers finish the install's long half.
    void downloadSucceeded();
    // Main thread: the download failed; the workers end and the staging folder goes.
    void downloadFailed();

    enum class Outcome { Pending, Installed, Refused, Ended };
    // Main thread, once a frame: writes what the workers logged, and once they are done puts the
    // pack in place. Installed or Refused once, after downloadSucceeded; Ended after
    // downloadFailed.
    Outcome poll();
    // Whether the download has ended (downloadSucceeded or downloadFailed was called).
    bool isDue() const { return m_due; }
    // Whether workers follow the download (they do unless the staging folder could not be made).
    bool follows() const;
    // The archive bytes unpacked so far, for the progress.
    std::uint64_t unpackedBytes() const;
    // Waits up to seconds for the workers' outcome when one is due (the download has ended);
    // true when none is due or it came.
    bool awaitDue(double seconds);

private:
    void finishOnWorker();

    const std::string m_zipPath;
    std::shared_ptr<DownloadWatch> m_watch;
    PackInstall m_install;
    std::unique_ptr<ZipStream> m_stream;
    Monitor::Deferral m_deferral;
    std::thread m_finisher;
    std::mutex m_mutex;
    std::condition_variable m_settled;
    bool m_due { false };   // main thread: the download has ended
    bool m_succeeded { false }; // set before the finisher starts
    bool m_done { false };  // under m_mutex: the finisher has ended
    bool m_staged { false };// under m_mutex: with the pack staged
    bool m_delivered { false };
};

}
