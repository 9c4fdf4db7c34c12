// The engine's network work: transfers run on a network thread of their own; every callback runs on
// the main thread, in frame step 2, so the frame rate never limits a transfer and a frame never
// waits for the network.
//
//  - HttpClient::send: asynchronous requests with method, URL and body bytes exactly as given; the
//    completion callback gets the status (0, or another non-200 code, for a transport failure)
//    and the body. An answer is read up to kMaxAnswerBytes; a longer one fails with status 0.
//  - HttpClient::download: one task from a URL to a file, with progress (bytes this step, total
//    received, total expected), success and error (code, internal code, text). The file appears
//    only when complete: the bytes go to path + ".part", renamed on success. That temporary file
//    is created exclusively and never opened through a link; one left by an earlier run is
//    resumed with a range request when the server named a strong validator for it (a tag that
//    is not weak, or a Last-Modified at least a second before the answer's Date; kept in
//    path + ".part.validator"). The range starts kResumeOverlapBytes inside what is held, and
//    the answer's first bytes must repeat those, else the file is fetched again from the start.
//    A dropped or stalled transfer keeps its temporary file; one whose answer broke its framing
//    (a bad chunk, a chunked body cut inside, a range that disagrees with its length) keeps
//    none. At most one download writes a path at a time. A download may not grow past
//    kMaxDownloadBytes nor past the free space of its volume less kFreeSpaceMargin.
// Completions are delivered oldest first. Connections give up after kConnectSeconds; a transfer
// slower than kStallBytesPerSecond for kStallSeconds is given up as failed. A download whose
// connection dropped or stalled after it had moved at least that fast on average (a phone's link
// that came back too late for the open connection) is continued at once from what it holds, up to
// kDropResumes times, before its error is reported; one that crawled from its start is not. TLS
// certificates are always verified.
#pragma once

#include "engine/services/frame_service.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace raro {

// A download's temporary file as a reader on another thread follows it while it grows: the first
// held() bytes are in the file and stay as they are for as long as rewrites() stays the same. The
// download counts a rewrite before it empties, truncates or replaces the file (a copy that changed
// on the server, a resume that could not continue).
class DownloadWatch {
public:
    long long held() const { return m_held.load(); }
    unsigned rewrites() const { return m_rewrites.load(); }
    // Waits until more than `beyond` bytes are held, the file is rewritten, wake() is called or
    // `most` has passed (or, rarely, for no reason: the caller looks again).
    void waitBeyond(long long beyond, unsigned rewrites, std::chrono::milliseconds most);
    void wake();

    // The download's side.
    void setHeld(long long bytes);
    void rewriting();

private:
    std::atomic<long long> m_held { 0 };
    std::atomic<unsigned> m_rewrites { 0 };
    std::mutex m_mutex;
    std::condition_variable m_moved;
};

class HttpClient;

class HttpResponse {
public:
    HttpResponse() = default;
    // An answer as the server gave it, for readers that take one apart.
    HttpResponse(long status, std::vector<char> body, std::string error = "")
        : m_status(status), m_body(std::move(body)), m_error(std::move(error))
    {
    }
    long getResponseCode() const { return m_status; }          // 200 on success
    const std::vector<char>& getResponseData() const { return m_body; }
    const std::string& getErrorBuffer() const { return m_error; } // why a transfer failed

private:
    long m_status { 0 };
    std::vector<char> m_body;
    std::string m_error;
};

using HttpResponseCallback = std::function<void(HttpClient* client, HttpResponse* response)>;

class HttpClient : public FrameService {
public:
    static constexpr long kConnectSeconds = 15;
    static constexpr long kStallSeconds = 30;
    static constexpr long kStallBytesPerSecond = 1024;
    static constexpr long long kResumeOverlapBytes = 4096;
    static constexpr int kDropResumes = 3;
    static constexpr std::size_t kMaxAnswerBytes = std::size_t { 4 } << 20;
    static constexpr long long kMaxDownloadBytes = 2LL << 30;
    static constexpr long long kFreeSpaceMargin = 16LL << 20;

    static HttpClient& shared(); // the host registers it with the scene runner
    static void destroyInstance(); // tests: ends the instance; the next shared() makes a new one

    // Names one request or download: send and download return it, cancel takes it. Never 0, and
    // never given twice in a process.
    using TransferId = unsigned long long;

    TransferId send(const std::string& method, const std::string& url, const std::string& body, HttpResponseCallback callback);

    // The codes a download's error callback gets: the transfer failed or was refused (the internal
    // code is libcurl's), or the server answered with a failing status (the internal code is it).
    static constexpr int kDownloadFailed = 1;
    static constexpr int kDownloadStatusFailed = 2;

    // A download task; the callbacks run on the main thread.
    struct DownloadCallbacks {
        std::function<void(long long step, long long received, long long expected)> onProgress;
        std::function<void()> onSuccess;
        std::function<void(int code, int internalCode, const std::string& text)> onError;
        // Optional: kept up to date from the network thread as the temporary file grows.
        std::shared_ptr<DownloadWatch> watch;
    };
    // A download to a path that another download is writing fails at once (its error callback
    // runs in the next frame).
    TransferId download(const std::string& url, const std::string& path, DownloadCallbacks callbacks);
    // True while a download to path is under way (started and neither delivered nor cancelled).
    bool isDownloading(const std::string& path) const;
    // True while the transfer is under way (started and neither delivered nor cancelled).
    bool isUnderWay(TransferId id) const;
    // Ends one transfer under way, at once: none of its callbacks runs afterwards, and a download
    // writes no byte more. A download keeps its temporary file when it can be resumed, as after
    // a dropped connection; any other is removed. Nothing happens for one that is not under way.
    void cancel(TransferId id);

    // How long each frame may wait for a transfer to finish while transfers are under way, in
    // milliseconds (0 by default). A host with a virtual clock sets it so that simulated time
    // does not race ahead of the network.
    void setFrameWait(int milliseconds);
    // Repeatable delivery for a host with a virtual clock (0 seconds, the default, turns it off):
    // no work is delivered in the frame that started it. A transfer to this machine (localhost,
    // 127.x.x.x, [::1]) is waited for in the next frame, up to this many seconds of wall time,
    // so that it is delivered in exactly that frame; a download from it advances by
    // kLockstepStepBytes a frame, waiting for each step the same way. One whose wait ran out is
    // reported ("network_late") and is delivered from then on as it comes.
    void setLockstep(double seconds);
    static constexpr long long kLockstepStepBytes = 256 * 1024;
    // The time-outs of transfers started from now on, in seconds, and the speed below which a
    // transfer counts as stalled (defaults above).
    void setTimeouts(long connectSeconds, long stallSeconds, long stallBytesPerSecond = kStallBytesPerSecond);
    // How many times a download started from now on is continued after a drop (above).
    void setDropResumes(int count);

    // Ends every transfer under way without calling back (the host is shutting down). A download
    // that can be resumed keeps its temporary file; any other is removed.
    void cancelAll();

    void frameBegins() override;
    void deliverFinishedWork() override;
    bool hasWorkInFlight() const override;

    // The transfers one owner started: destroying it cancels those still under way, so no
    // callback of theirs outlives the owner.
    class Owned {
    public:
        Owned() = default;
        ~Owned();
        Owned(const Owned&) = delete;
        Owned& operator=(const Owned&) = delete;
        void add(TransferId id);

    private:
        std::vector<TransferId> m_ids;
    };

private:
    HttpClient();
    ~HttpClient() override;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}
