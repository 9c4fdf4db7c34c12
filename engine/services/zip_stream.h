// Unpacks a zip archive into a folder while a download writes it (HttpClient::download and its
// DownloadWatch), on worker threads: the entries' local headers arrive in archive order, so each
// entry is written as soon as its bytes are in, its count and CRC checked against its local header
// as it is inflated (ZipEntryReader, the same reader as the whole-file extraction).
//
// The local headers vouch for nothing: what the stream wrote counts only once the archive's
// central directory, at its end, has confirmed it (confirmStreamed), and the inspection of that
// directory decides, as for the whole file, what may be written at all. The stream writes only
// what the name rules allow (placeEntry), never through a link, and stops at the first entry it
// cannot follow (sizes only in a data descriptor after the data, an unknown method, encryption, a
// name another entry of the stream claims, a read or write error, a download that began its file
// again): whatever it did not write is unpacked from the whole file afterwards.
//
// The stream's threads report nothing (no log, no monitor): why it stopped is in its result.
#pragma once

#include "engine/services/archive_extractor.h"
#include "engine/services/http_client.h"
#include "engine/services/zip_archive.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace raro {

struct StreamedEntries {
    struct File {
        ZipEntry entry;     // as its local header gave it
        std::string target; // inside the folder (placeEntry)
    };
    std::vector<File> files;          // written whole and checked against their local headers
    std::vector<std::string> folders; // that the stream may have created
    std::uint64_t bytes { 0 };        // unpacked bytes written
    bool reachedEnd { false };        // every local entry was met, up to the central directory
    bool rewritten { false };         // the download began its file again: nothing written counts
    std::string stopped;              // why the stream stopped early ("" when it did not)
    std::uint64_t stoppedAt { 0 };    // the archive offset it stopped at
};

class ZipStream {
public:
    // Follows the file at path (opened now) and unpacks into folder, which exists and is the
    // stream's alone. workers 0 means one a core, up to 8.
    ZipStream(const std::string& path, std::shared_ptr<DownloadWatch> watch, const std::string& folder, const InspectOptions& options,
              unsigned workers = 0);
    // Stops the workers and waits for them.
    ~ZipStream();
    ZipStream(const ZipStream&) = delete;
    ZipStream& operator=(const ZipStream&) = delete;

    // The archive bytes whose entries have been handled (written, or skipped by the name rules).
    std::uint64_t handledBytes() const { return m_handled.load(); }
    // The download has ended: no byte more comes. The workers handle what is held, then end.
    void downloadEnded();
    // Waits for the workers to end (after downloadEnded, or at once when stop was asked), closes
    // the download's file and gives what they wrote. Call once.
    StreamedEntries finish();
    // Asks the workers to end as soon as they can.
    void stop();

private:
    struct Job;
    void work();
    bool nextJob(Job& job);
    bool writeJob(ZipEntryReader& reader, const Job& job);
    long long readHeld(std::uint64_t offset, void* buffer, std::size_t size);
    bool noticedRewrite(std::uint64_t at);
    void closeDownload();
    // Takes no entry more; abort also ends the entries being written.
    void stopWith(const std::string& why, std::uint64_t at, bool abort = false);
    bool claim(const EntryPlace& place);

    int m_fd { -1 };
    std::shared_ptr<DownloadWatch> m_watch;
    const unsigned m_rewrites;
    const std::string m_root;
    const InspectOptions m_options;
    std::atomic<bool> m_ended { false };
    std::atomic<bool> m_stopping { false }; // every worker ends as soon as it can
    std::atomic<bool> m_noMore { false };   // no entry more is taken
    std::atomic<std::uint64_t> m_handled { 0 };

    std::mutex m_cursorMutex; // the next local header, and what the stream has claimed
    std::uint64_t m_cursor { 0 };
    std::unordered_set<std::string> m_claimedFiles;
    std::unordered_set<std::string> m_claimedFolders;

    std::mutex m_resultMutex;
    StreamedEntries m_result;
    std::vector<std::thread> m_threads;
};

// Whether the central directory confirms what the stream wrote: false when the stream wrote a file
// or made a folder that the inspection does not allow (it must be unpacked whole then). Otherwise
// written[i] tells for each entry i whether the stream wrote it exactly as the directory describes
// it (the same name, place, method, sizes and CRC); the rest is to be written from the archive.
bool confirmStreamed(const ZipArchive& archive, const ArchiveInspection& inspection, const StreamedEntries& streamed,
                     std::vector<bool>& written);

}
