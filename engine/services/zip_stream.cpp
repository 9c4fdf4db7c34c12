#include "engine/services/zip_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace raro {

namespace {

// How long a worker waits for bytes before it looks again whether it should end.
constexpr std::chrono::milliseconds kWaitSlice { 50 };
// Workers enough to inflate what a link on this machine brings (a gigabyte a second and more);
// on a slower link most of them wait.
constexpr unsigned kMostWorkers = 8;

}

struct ZipStream::Job {
    ZipEntry entry;
    EntryPlace place;
    std::size_t headerBytes { 0 };
};

ZipStream::ZipStream(const std::string& path, std::shared_ptr<DownloadWatch> watch, const std::string& folder, const InspectOptions& options,
                     unsigned workers)
    : m_watch(std::move(watch)), m_rewrites(m_watch->rewrites()), m_root(folder.empty() || folder.back() == '/' ? folder : folder + "/"),
      m_options(options)
{
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        stopWith(std::string("cannot open the download: ") + std::strerror(errno), 0);
        return;
    }
    const unsigned count = workers ? workers : std::max(1u, std::min(kMostWorkers, std::thread::hardware_concurrency()));
    for (unsigned i = 0; i < count; ++i)
        m_threads.emplace_back([this] { work(); });
}

ZipStream::~ZipStream()
{
    stop();
    for (auto& thread : m_threads)
        if (thread.joinable())
            thread.join();
    closeDownload();
}

// Once no worker reads the download: its file may be removed then without this descriptor keeping
// its pages until the stream ends.
void ZipStream::closeDownload()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void ZipStream::downloadEnded()
{
    m_ended = true;
    m_watch->wake();
}

void ZipStream::stop()
{
    m_stopping = true;
    m_watch->wake();
}

StreamedEntries ZipStream::finish()
{
    for (auto& thread : m_threads)
        thread.join();
    m_threads.clear();
    closeDownload();
    std::lock_guard<std::mutex> lock(m_resultMutex);
    m_result.folders.assign(m_claimedFolders.begin(), m_claimedFolders.end());
    return std::move(m_result);
}

void ZipStream::stopWith(const std::string& why, std::uint64_t at, bool abort)
{
    {
        std::lock_guard<std::mutex> lock(m_resultMutex);
        if (m_result.stopped.empty()) {
            m_result.stopped = why;
            m_result.stoppedAt = at;
        }
    }
    // Entries being written go on unless what they read may be wrong.
    m_noMore = true;
    if (abort)
        stop();
}

// Reads bytes of the download once they are held; -1 when they never will be (the download ended
// short, began its file again, or the stream is stopping).
long long ZipStream::readHeld(std::uint64_t offset, void* buffer, std::size_t size)
{
    const long long end = static_cast<long long>(offset + size);
    for (;;) {
        if (m_stopping)
            return -1;
        if (noticedRewrite(offset))
            return -1;
        const long long held = m_watch->held();
        if (held >= end)
            break;
        if (m_ended)
            return -1;
        m_watch->waitBeyond(held, m_rewrites, kWaitSlice);
    }
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = ::pread(m_fd, static_cast<char*>(buffer) + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            noticedRewrite(offset); // a file cut short while it was begun again
            return -1;
        }
        done += static_cast<std::size_t>(got);
    }
    // Bytes read while the file was being begun again may be of either copy.
    return noticedRewrite(offset) ? -1 : static_cast<long long>(done);
}

// Whether the download has begun its file again since the stream began; then nothing the stream
// wrote counts, and it ends.
bool ZipStream::noticedRewrite(std::uint64_t at)
{
    if (m_watch->rewrites() == m_rewrites)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_resultMutex);
        m_result.rewritten = true;
    }
    stopWith("the download began its file again", at, true);
    return true;
}

bool ZipStream::claim(const EntryPlace& place)
{
    for (const auto& folder : place.folders)
        if (m_claimedFiles.count(folder))
            return false;
    if (!place.folder && (m_claimedFiles.count(place.target) || m_claimedFolders.count(place.target)))
        return false;
    m_claimedFolders.insert(place.folders.begin(), place.folders.end());
    if (!place.folder)
        m_claimedFiles.insert(place.target);
    return true;
}

// Takes the next entry to write, handling on the way those that need no worker (skipped names,
// folders); false when the stream has ended.
bool ZipStream::nextJob(Job& job)
{
    std::lock_guard<std::mutex> lock(m_cursorMutex);
    std::vector<unsigned char> header(kLocalHeaderFixedBytes);
    for (;;) {
        if (m_stopping || m_noMore)
            return false;
        // Once the download has ended, what is left may be shorter than a local header.
        const bool ended = m_ended;
        const long long held = m_watch->held();
        const std::size_t ask = ended ? static_cast<std::size_t>(std::min<long long>(
                                            kLocalHeaderFixedBytes, std::max<long long>(0, held - static_cast<long long>(m_cursor))))
                                      : kLocalHeaderFixedBytes;
        header.resize(kLocalHeaderFixedBytes);
        if (readHeld(m_cursor, header.data(), ask) < 0) {
            if (!m_stopping)
                stopWith("the download ended inside the archive", m_cursor);
            return false;
        }
        std::size_t headerBytes = 0;
        LocalHeaderRead read = readLocalHeader(header.data(), ask, m_cursor, job.entry, headerBytes);
        if (read == LocalHeaderRead::NeedMore && headerBytes > kLocalHeaderFixedBytes) {
            header.resize(headerBytes);
            if (readHeld(m_cursor, header.data(), headerBytes) < 0) {
                if (!m_stopping)
                    stopWith("the download ended inside a local header", m_cursor);
                return false;
            }
            read = readLocalHeader(header.data(), headerBytes, m_cursor, job.entry, headerBytes);
        }
        if (read == LocalHeaderRead::CentralDirectory) {
            std::lock_guard<std::mutex> result(m_resultMutex);
            m_result.reachedEnd = true;
            return false;
        }
        if (read != LocalHeaderRead::Entry) {
            stopWith(read == LocalHeaderRead::NeedMore ? "the download ended inside a local header" : "no local header where one should be",
                     m_cursor);
            return false;
        }
        const ZipEntry& entry = job.entry;
        if (entry.flags & 8) {
            stopWith("an entry whose sizes follow its data", m_cursor);
            return false;
        }
        if ((entry.flags & 1) || (entry.method != 0 && entry.method != 8)) {
            stopWith("an entry that is encrypted or of another method", m_cursor);
            return false;
        }
        const std::uint64_t advance = headerBytes + entry.compressedSize;
        const Result<EntryPlace> placed = placeEntry(entry.name, m_options);
        if (placed)
            job.place = *placed;
        if (placed && !claim(job.place)) {
            stopWith("an entry whose name another entry takes", m_cursor);
            return false;
        }
        m_cursor += advance;
        if (!placed || (job.place.target.empty() && !job.place.folder)) {
            m_handled += advance; // the name rules skip it: the whole-file extraction says so
            continue;
        }
        if (job.place.folder) {
            for (const auto& folder : job.place.folders)
                ::mkdir((m_root + folder).c_str(), 0755);
            m_handled += advance;
            continue;
        }
        job.headerBytes = headerBytes;
        return true;
    }
}

bool ZipStream::writeJob(ZipEntryReader& reader, const Job& job)
{
    for (const auto& folder : job.place.folders)
        ::mkdir((m_root + folder).c_str(), 0755);
    const std::string path = m_root + job.place.target;
    const std::uint64_t covered = job.headerBytes + job.entry.compressedSize;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (!isNameError(errno)) {
            stopWith(std::string("cannot write an entry: ") + std::strerror(errno), job.entry.headerOffset);
            return false;
        }
        // A name this file system cannot hold is left to the whole-file extraction, which skips it
        // with its log line.
        m_handled += covered;
        return true;
    }
    int writeError = 0;
    auto sink = [&](const char* data, std::size_t size) { return writeEntryBytes(fd, data, size, m_stopping, writeError); };
    auto readAt = [this](std::uint64_t offset, void* buffer, std::size_t size) { return readHeld(offset, buffer, size); };
    std::string reason;
    const ZipEntryReader::Outcome outcome = reader.read(job.entry, readAt, sink, reason);
    if (outcome == ZipEntryReader::Outcome::Done)
        startWriteback(fd);
    const bool closed = ::close(fd) == 0;
    if (outcome == ZipEntryReader::Outcome::Done && closed) {
        std::lock_guard<std::mutex> lock(m_resultMutex);
        m_result.files.push_back({ job.entry, job.place.target });
        m_result.bytes += job.entry.uncompressedSize;
        m_handled += covered;
        return true;
    }
    ::unlink(path.c_str());
    if (writeError)
        reason = std::string("cannot be written: ") + std::strerror(writeError);
    stopWith("an entry " + reason, job.entry.headerOffset);
    return false;
}

void ZipStream::work()
{
    ZipEntryReader reader;
    Job job;
    while (nextJob(job) && writeJob(reader, job)) {
    }
}

bool confirmStreamed(const ZipArchive& archive, const ArchiveInspection& inspection, const StreamedEntries& streamed, std::vector<bool>& written)
{
    written.assign(archive.entryCount(), false);
    if (streamed.rewritten)
        return false;
    const std::unordered_set<std::string> folders(inspection.folders.begin(), inspection.folders.end());
    for (const auto& folder : streamed.folders)
        if (!folders.count(folder))
            return false;
    std::unordered_map<std::string, std::size_t> fileAt; // target -> the entry written there
    for (const auto& verdict : inspection.entries)
        if (verdict.kind == EntryVerdict::Kind::File)
            fileAt[verdict.target] = verdict.index;
    for (const auto& file : streamed.files) {
        auto found = fileAt.find(file.target);
        if (found == fileAt.end())
            return false;
        const ZipEntry& entry = archive.entry(found->second);
        const ZipEntry& local = file.entry;
        written[found->second] = entry.headerOffset == local.headerOffset && entry.dataOffset == local.dataOffset && entry.name == local.name
            && entry.method == local.method && entry.compressedSize == local.compressedSize
            && entry.uncompressedSize == local.uncompressedSize && entry.crc == local.crc;
    }
    return true;
}

}
