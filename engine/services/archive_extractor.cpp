/*
 * Unpacks a zip archive in two steps: every entry is judged before anything is written, then the
 * accepted files are written by one or more threads. inspectArchive gives each entry a verdict and
 * lists the folders needed, or refuses the archive as a whole; extractInspected follows those
 * verdicts, so it must get the same archive. The workers draw from one shared list and stop at the
 * first failure that is not about a single name; files finished by then stay. The destination must
 * exist beforehand, since only folders below it are made here.
 */
#include "engine/services/archive_extractor.h"

#include "engine/base/log.h"
#include "engine/services/file_utils.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace fs = std::filesystem;

namespace raro {

namespace {

// Kept free on top of the computed need: 8 MiB, or 8388608 bytes.
constexpr std::uint64_t kSpaceMargin = 8u << 20;
// Charged once per file, since a file's last block is usually only partly filled and even a tiny
// file takes up a whole one.
constexpr std::uint64_t kBlockPerFile = 4096;
constexpr unsigned kMaxWorkers = 4;

// A name as it may stand in a log line: at most 200 bytes of it, control bytes shown as '?'.
std::string shown(const std::string& name)
{
    std::string text = name.substr(0, 200);
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    }
    return text;
}

std::string skipLine(const std::string& name, const std::string& why)
{
    return "archive: skipped the entry '" + shown(name) + "' (" + why + ")";
}

std::string withoutTrailingSlash(std::string path)
{
    // Stops at one character, so that "/" stays the root and does not become an empty path.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The state of one pass over the entries. judge must be called in archive order, since each
// verdict depends on the files and folders accepted before it, and a later entry can change the
// verdict of an earlier one.
struct Verdicts {
    ArchiveInspection& inspection;
    const InspectOptions& options;
    std::unordered_map<std::string, std::size_t> files;  // target -> its verdict
    std::unordered_set<std::string> folders;

    void skip(EntryVerdict& verdict, const std::string& name, const std::string& why)
    {
        verdict.kind = EntryVerdict::Kind::Skipped;
        verdict.reason = skipLine(name, why);
    }

    void addFolder(const std::string& folder)
    {
        // The set keeps the list free of duplicates, while the list keeps the order of first need,
        // parents before children, as createFolders requires.
        if (folders.insert(folder).second)
            inspection.folders.push_back(folder);
    }

    void judge(const ZipEntry& entry, EntryVerdict& verdict)
    {
        const std::string& name = entry.name;
        if (entry.symbolicLink)
            return skip(verdict, name, "a link");
        const Result<EntryPlace> placed = placeEntry(name, options);
        if (!placed)
            return skip(verdict, name, placed.error());
        const EntryPlace& place = *placed;
        const bool folderEntry = place.folder;
        verdict.kind = folderEntry ? EntryVerdict::Kind::Folder : EntryVerdict::Kind::File;
        // Nothing is left of the name once empty and "." parts are dropped. The destination exists
        // already, so there is nothing to create.
        if (place.target.empty())
            return; // the folder itself
        const std::string& path = place.target;
        const std::vector<std::string>& needed = place.folders;
        verdict.target = path;
        // For a folder entry this list includes the entry's own path, so a folder that collides
        // with an earlier file is caught here too.
        for (const auto& folder : needed) {
            if (files.count(folder))
                return skip(verdict, name, "needs a folder where the earlier entry '" + shown(folder) + "' is a file");
        }
        if (!folderEntry && folders.count(path))
            return skip(verdict, name, "a file where an earlier entry needs a folder");
        // Only after both collision checks, so a skipped entry leaves no folder behind in the
        // list.
        for (const auto& folder : needed)
            addFolder(folder);
        if (folderEntry)
            return;
        // Of entries that share a name the last one is written: the earlier ones would be
        // overwritten by it in a walk in archive order.
        auto earlier = files.find(path);
        if (earlier != files.end()) {
            // The earlier verdict is changed in place. Superseded entries are logged but neither
            // written nor counted as skipped, and their sizes do not count towards the space
            // needed.
            EntryVerdict& replaced = inspection.entries[earlier->second];
            replaced.kind = EntryVerdict::Kind::Superseded;
            replaced.reason = "archive: the entry '" + shown(path) + "' is replaced by a later entry of the same name";
        }
        files[path] = verdict.index;
    }
};

// The first pair of entries whose local header and data overlap, as a log line; "" when none do.
std::string overlapOf(const ZipArchive& archive)
{
    // Positions are sorted instead of entries, by header offset. After that, comparing neighbours
    // is enough: if each entry ends at or before the next header, no two can overlap. Data at 40
    // with 60 compressed bytes ends at 100, so a next header at 100 passes and one at 90 does not.
    std::vector<std::size_t> order(archive.entryCount());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return archive.entry(a).headerOffset < archive.entry(b).headerOffset; });
    for (std::size_t i = 1; i < order.size(); ++i) {
        const ZipEntry& before = archive.entry(order[i - 1]);
        const ZipEntry& after = archive.entry(order[i]);
        if (before.dataOffset + before.compressedSize > after.headerOffset)
            return "archive: refused: the entries '" + shown(before.name) + "' and '" + shown(after.name) + "' overlap";
    }
    return "";
}

// Each thread has its own, so a reader is reused from entry to entry but not shared between
// threads.
struct Worker {
    ZipEntryReader reader;
};

// One run over an inspected archive. The archive, the inspection and the written list are
// referenced, not copied, and must outlive it. The counters are not reset, so an object serves for
// a single run.
class Extraction {
public:
    Extraction(const ZipArchive& archive, const ArchiveInspection& inspection, const std::string& folder, const std::vector<bool>* written)
        : m_archive(archive), m_inspection(inspection), m_root(withTrailingSlash(folder)), m_written(written)
    {
    }

    ExtractionResult run(unsigned workers)
    {
        ExtractionResult result;
        for (const auto& verdict : m_inspection.entries) {
            if (!verdict.reason.empty())
                Log::write(verdict.reason);
            if (verdict.kind == EntryVerdict::Kind::Skipped)
                ++result.skipped;
            if (verdict.kind != EntryVerdict::Kind::File)
                continue;
            // An entry already in the folder counts as a written file without being opened.
            // Indexes beyond the end of the list count as not written.
            if (m_written && verdict.index < m_written->size() && (*m_written)[verdict.index])
                ++m_writtenCount;
            else
                m_work.push_back(&verdict);
        }
        if (!createFolders()) {
            result.error = m_failure;
            return result;
        }
        // The largest first, so that no worker is left with a long entry at the end.
        std::stable_sort(m_work.begin(), m_work.end(), [&](const EntryVerdict* a, const EntryVerdict* b) {
            return m_archive.entry(a->index).compressedSize > m_archive.entry(b->index).compressedSize;
        });
        // At least one worker, and no more than there are files: 4 workers for 2 files become 2,
        // and an empty list still gives 1.
        workers = std::max(1u, std::min<unsigned>(workers, static_cast<unsigned>(std::max<std::size_t>(1, m_work.size()))));
        if (workers == 1) {
            work();
        } else {
            std::vector<std::thread> threads;
            for (unsigned i = 0; i < workers; ++i)
                threads.emplace_back([this] { work(); });
            for (auto& thread : threads)
                thread.join();
        }
        // Workers add their skips in whatever order they meet them; sorting by entry index puts
        // the log back into archive order.
        std::sort(m_skips.begin(), m_skips.end());
        for (const auto& [index, line] : m_skips)
            Log::write(line);
        // These entries were judged good but could not be created under their name, so they add to
        // those skipped by the inspection.
        result.skipped += m_skips.size();
        result.files = m_writtenCount;
        if (m_failed) {
            result.error = m_failure;
            return result;
        }
        result.status = ExtractionResult::Status::Done;
        return result;
    }

private:
    static std::string withTrailingSlash(const std::string& folder) { return folder.empty() || folder.back() == '/' ? folder : folder + "/"; }

    bool createFolders()
    {
        for (const auto& folder : m_inspection.folders) {
            const std::string path = m_root + folder;
            // An existing path is accepted. Should it be a file, opening anything below it fails
            // with ENOTDIR and those entries are skipped.
            if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST)
                continue;
            // A folder that cannot be made leaves its files to be skipped when they are opened.
            if (isNameError(errno))
                continue;
            m_failure = "cannot create the folder '" + shown(folder) + "': " + std::strerror(errno);
            return false;
        }
        return true;
    }

    void fail(const std::string& why)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only the first failure keeps its message; the flag it sets also stops the other workers,
        // between entries and in the middle of one.
        if (!m_failed.exchange(true))
            m_failure = why;
    }

    void work()
    {
        Worker worker;
        while (!m_failed) {
            // The atomic increment hands each position to one worker. The counter may run past the
            // end, by at most one step per worker.
            std::size_t next = m_next++;
            if (next >= m_work.size())
                return;
            writeEntry(worker, *m_work[next]);
        }
    }

    void writeEntry(Worker& worker, const EntryVerdict& verdict)
    {
        const ZipEntry& entry = m_archive.entry(verdict.index);
        const std::string path = m_root + verdict.target;
        // O_TRUNC empties a file left from before. With O_NOFOLLOW a link at the target makes open
        // fail with ELOOP, which isNameError counts, so the entry is skipped instead of written
        // through the link.
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            int error = errno;
            if (isNameError(error)) {
                // A name the file system rejects costs only this entry; any other error ends the
                // whole run.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_skips.emplace_back(verdict.index, skipLine(entry.name, std::string("cannot be created: ") + std::strerror(error)));
            } else {
                fail("cannot write the entry '" + shown(entry.name) + "': " + std::strerror(error));
            }
            return;
        }
        // Stays 0 when the sink stops because of m_failed, which is how the code below tells a
        // failed write from another worker's failure.
        int writeError = 0;
        auto sink = [&](const char* data, std::size_t size) { return writeEntryBytes(fd, data, size, m_failed, writeError); };
        std::string reason;
        ZipEntryReader::Outcome outcome = worker.reader.read(m_archive, verdict.index, sink, reason);
        if (outcome == ZipEntryReader::Outcome::Done)
            startWriteback(fd);
        // A delayed write error may surface only at close, so an entry counts as written only when
        // close succeeds as well.
        bool closed = close(fd) == 0;
        if (outcome == ZipEntryReader::Outcome::Done && closed) {
            ++m_writtenCount;
            return;
        }
        // A partial file must not pass for a complete one, whatever the reason it was cut short.
        unlink(path.c_str());
        if (outcome == ZipEntryReader::Outcome::SinkStopped && !writeError)
            return; // another worker failed first
        if (writeError)
            reason = std::string("cannot be written: ") + std::strerror(writeError);
        else if (!closed)
            reason = "cannot be written";
        fail("the entry '" + shown(entry.name) + "' " + reason);
    }

    const ZipArchive& m_archive;
    const ArchiveInspection& m_inspection;
    const std::string m_root;
    // Points into the inspection's entries, so that vector must not change during the run.
    std::vector<const EntryVerdict*> m_work;
    const std::vector<bool>* m_written; // entries in the folder already, or null
    std::atomic<std::size_t> m_next { 0 };
    std::atomic<std::size_t> m_writtenCount { 0 };
    std::atomic<bool> m_failed { false };
    // Guards m_failure and m_skips while workers run; run() reads them without it once the threads
    // are joined.
    std::mutex m_mutex;
    std::string m_failure;
    std::vector<std::pair<std::size_t, std::string>> m_skips;
};

}

// Turns an entry name into a path relative to the destination and the folders it needs, outermost
// first. "a/b/c.txt" gives the target "a/b/c.txt" and the folders "a" and "a/b"; "a/b/" gives the
// target "a/b" and the same folders.
Result<EntryPlace> placeEntry(const std::string& name, const InspectOptions& options)
{
    // The system calls take C strings, which end at the first NUL, so the file created would have
    // another name than the one judged.
    if (name.find('\0') != std::string::npos)
        return Error { "a NUL byte in the name" };
    if (!isSafeEntryName(name))
        return Error { "outside the folder" };
    EntryPlace place;
    // The check above has ruled out an empty name, which back() needs.
    place.folder = name.back() == '/' || name.back() == '\\';
    std::vector<std::string> parts;
    for (auto& part : partsOf(name)) {
        if (part.empty() || part == ".")
            continue;
        if (part.size() > options.nameMax)
            return Error { "a name part longer than " + std::to_string(options.nameMax) + " bytes" };
        parts.push_back(std::move(part));
    }
    // Decided on the cleaned parts, so "." and empty parts do not count as folders.
    if (options.topLevelOnly && (place.folder || parts.size() > 1))
        return Error { place.folder ? "a folder" : "inside a folder" };
    for (std::size_t i = 0; i < parts.size(); ++i) {
        place.target += (i ? "/" : "") + parts[i];
        if (i + 1 < parts.size() || place.folder)
            place.folders.push_back(place.target);
    }
    return place;
}

bool isSafeEntryName(const std::string& name)
{
    return !name.empty() && staysInside(name);
}

// Tells errors that concern one name, such as too long, invalid or blocked by a file, from those
// that would hit the next entry too, such as a full disk. The former skip an entry, the latter
// fail the extraction.
bool isNameError(int error)
{
    return error == ENAMETOOLONG || error == EISDIR || error == ENOTDIR || error == ENOENT || error == EEXIST || error == EILSEQ
        || error == EINVAL || error == ELOOP;
}

// Returns false both on a write error and when stop is set; writeError is changed only in the
// first case. A short write is continued: of 65536 bytes with 40000 written, the loop goes on with
// the other 25536.
bool writeEntryBytes(int fd, const char* data, std::size_t size, const std::atomic<bool>& stop, int& writeError)
{
    while (size > 0 && !stop) {
        ssize_t done = ::write(fd, data, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            // A write that returns 0 sets no errno, so it is reported as a full disk instead of
            // retried without end.
            writeError = done < 0 ? errno : ENOSPC;
            return false;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return !stop;
}

// Asks the kernel to begin writing the file's dirty pages without waiting for them, so they do not
// pile up until later. Offset 0 and length 0 mean the whole file. It needs the open descriptor,
// and it does not make the data durable.
void startWriteback(int fd)
{
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

std::uint64_t spaceNeededFor(std::uint64_t declaredBytes, std::size_t files)
{
    // For 1000000 bytes in 10 files: 1000000 + 40960 + 8388608 = 9429568.
    return declaredBytes + files * kBlockPerFile + kSpaceMargin;
}

ArchiveInspection inspectArchive(const ZipArchive& archive, const InspectOptions& options)
{
    ArchiveInspection inspection;
    if (archive.entryCount() == 0) {
        inspection.refusal = ArchiveInspection::Refusal::Empty;
        return inspection;
    }
    inspection.log = overlapOf(archive);
    if (!inspection.log.empty()) {
        inspection.refusal = ArchiveInspection::Refusal::Overlap;
        return inspection;
    }
    Verdicts verdicts { inspection, options, {}, {} };
    // Sized once before judging: judge holds references into this vector, and growing it would
    // invalidate them.
    inspection.entries.resize(archive.entryCount());
    for (std::size_t i = 0; i < archive.entryCount(); ++i) {
        // Set before judge, which stores the index to find this verdict again if a later entry
        // replaces it.
        inspection.entries[i].index = i;
        verdicts.judge(archive.entry(i), inspection.entries[i]);
    }
    // A second pass, because a file's verdict is final only after all entries are judged. Skipped
    // and replaced entries neither refuse the archive nor add to its size.
    std::size_t files = 0;
    for (const auto& verdict : inspection.entries) {
        if (verdict.kind != EntryVerdict::Kind::File)
            continue;
        const ZipEntry& entry = archive.entry(verdict.index);
        // Bit 0 of the flags marks encryption; method 0 is stored and 8 is deflate. One file
        // outside these refuses the whole archive, before anything is written.
        if ((entry.flags & 1) || (entry.method != 0 && entry.method != 8)) {
            inspection.refusal = ArchiveInspection::Refusal::Unsupported;
            inspection.log = "archive: refused: the entry '" + shown(entry.name) + "' "
                + ((entry.flags & 1) ? std::string("is encrypted") : "uses compression method " + std::to_string(entry.method));
            return inspection;
        }
        inspection.declaredBytes += entry.uncompressedSize;
        ++files;
    }
    // Without a free size in the options the space check is left out.
    if (options.freeBytes && spaceNeededFor(inspection.declaredBytes, files) > *options.freeBytes) {
        inspection.refusal = ArchiveInspection::Refusal::TooLarge;
        inspection.log = "archive: refused: it unpacks to " + std::to_string(inspection.declaredBytes) + " bytes and " + std::to_string(*options.freeBytes)
            + " bytes are free";
    }
    return inspection;
}

namespace {
// 0 means no choice was made, so setting 0 returns to the automatic number.
std::atomic<unsigned> g_workers { 0 };
}

unsigned extractionWorkers()
{
    if (unsigned chosen = g_workers.load())
        return chosen;
    // hardware_concurrency may return 0 when the number is unknown, which gives 1 worker; 8 cores
    // give 4.
    return std::max(1u, std::min(kMaxWorkers, std::thread::hardware_concurrency()));
}

void setExtractionWorkers(unsigned workers)
{
    g_workers = workers;
}

ExtractionResult extractInspected(const ZipArchive& archive, const ArchiveInspection& inspection, const std::string& folder, unsigned workers,
                                  const std::vector<bool>* written)
{
    if (inspection.refusal != ArchiveInspection::Refusal::None) {
        ExtractionResult result;
        result.status = ExtractionResult::Status::Refused;
        result.error = inspection.log;
        return result;
    }
    // A worker count of 0 means the process-wide setting.
    return Extraction(archive, inspection, folder, written).run(workers ? workers : extractionWorkers());
}

ExtractionResult extractArchive(const std::string& zipPath, const std::string& folder, bool topLevelOnly, unsigned workers)
{
    const Result<ZipArchive> archive = ZipArchive::open(zipPath);
    if (!archive) {
        ExtractionResult result;
        result.status = ExtractionResult::Status::CannotOpen;
        result.error = archive.error();
        return result;
    }
    InspectOptions options;
    options.topLevelOnly = topLevelOnly;
    // If the folder cannot be measured this is 0, and as the margin alone exceeds that, a
    // non-empty archive is refused.
    options.freeBytes = freeBytesAt(folder);
    ArchiveInspection inspection = inspectArchive(*archive, options);
    if (inspection.refusal == ArchiveInspection::Refusal::Empty) {
        ExtractionResult result;
        result.status = ExtractionResult::Status::Empty;
        return result;
    }
    // Only logged here; extractInspected turns the refusal into the result, without touching the
    // folder.
    if (inspection.refusal != ArchiveInspection::Refusal::None)
        Log::write(inspection.log);
    return extractInspected(*archive, inspection, folder, workers);
}

// Reads every entry that would be written through to its end and drops the bytes, so damaged data
// shows up without creating a file. Stops at the first bad entry.
Result<void> verifyEntryData(const ZipArchive& archive, const ArchiveInspection& inspection)
{
    ZipEntryReader reader;
    for (const auto& verdict : inspection.entries) {
        if (verdict.kind != EntryVerdict::Kind::File)
            continue;
        std::string reason;
        if (reader.read(archive, verdict.index, [](const char*, std::size_t) { return true; }, reason) != ZipEntryReader::Outcome::Done)
            return Error { "the entry '" + shown(archive.entry(verdict.index).name) + "' " + reason };
    }
    return {};
}

std::uint64_t freeBytesAt(const std::string& path)
{
    struct statvfs volume {};
    if (statvfs(path.c_str(), &volume) != 0)
        return 0;
    // f_bavail counts the blocks open to ordinary users, without those reserved for root, in units
    // of f_frsize.
    return static_cast<std::uint64_t>(volume.f_bavail) * volume.f_frsize;
}

std::uint64_t bytesUnder(const std::string& folder)
{
    std::error_code error;
    // With a trailing slash the path of a link would lead to its target; without it the check
    // below sees the link itself and returns 0.
    const fs::path root(withoutTrailingSlash(folder));
    if (!fs::is_directory(fs::symlink_status(root, error)))
        return 0;
    std::uint64_t total = 0;
    // Links to folders are not entered by default. An error while stepping ends the walk, and the
    // total up to there is returned.
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        // is_regular_file follows links, so a link to a file needs the second test to be left out.
        if (it->is_regular_file(error) && !it->is_symlink(error))
            total += it->file_size(error);
    }
    return total;
}

bool replaceWithEmptyFolder(const std::string& inside, const std::string& folder)
{
    const std::string base = withoutTrailingSlash(inside), target = withoutTrailingSlash(folder);
    // Compares text. The slash test matters for "/data/app" and "/data/app2/x", where the prefix
    // matches but the folder is a different one. The base itself is refused too, so it is not
    // emptied.
    if (target.size() <= base.size() || target.compare(0, base.size(), base) != 0 || target[base.size()] != '/') {
        Log::write("archive: '" + shown(folder) + "' is not inside '" + shown(inside) + "'; nothing is unpacked there");
        return false;
    }
    std::vector<std::string> parts;
    for (auto& part : partsOf(target.substr(base.size() + 1))) {
        if (!part.empty())
            parts.push_back(std::move(part));
    }
    std::string path = base;
    // Leaves out the last part, which is the target and is handled below. Missing folders on the
    // way are created.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        path += "/" + parts[i];
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 && mkdir(path.c_str(), 0755) == 0)
            continue;
        // Looks again in case mkdir failed because the folder had appeared in the meantime. lstat
        // does not follow links, so a link to a folder is refused as well.
        if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            Log::write("archive: '" + shown(path) + "' is not a folder of the app's own; nothing is unpacked below it");
            return false;
        }
    }
    struct stat info {};
    if (lstat(target.c_str(), &info) == 0) {
        std::error_code error;
        if (S_ISDIR(info.st_mode)) {
            // The error is not looked at: if anything remains, the mkdir below fails and reports
            // it.
            fs::remove_all(target, error);
        } else {
            Log::write(std::string("archive: removed the ") + (S_ISLNK(info.st_mode) ? "link" : "file") + " at '" + shown(target)
                       + "' that stood where the folder goes, without following it");
            unlink(target.c_str());
        }
    }
    if (mkdir(target.c_str(), 0755) != 0) {
        Log::write("archive: cannot create the folder '" + shown(target) + "': " + std::strerror(errno));
        return false;
    }
    return true;
}

}
