#include "engine/services/http_client.h"

#include "engine/base/instance_slot.h"
#include "engine/base/log.h"
#include "engine/base/monitor.h"
#include "engine/base/result.h"
#include "engine/services/json_text.h"

#include <curl/curl.h>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <thread>

namespace raro {

namespace {

constexpr long kDownloadBufferBytes = 512 * 1024;
// A download's bytes go to its file in pieces of this size at least, or after this long: the
// system then keeps the file in large pages, which it also lets go of several times faster once
// the file is removed; on a slow link every piece still goes at once.
constexpr std::size_t kFileWriteBytes = 256 * 1024;
constexpr auto kFileWriteDelay = std::chrono::milliseconds(10);
// How long the network thread waits for new work before it ends: the next request of a burst then
// finds it awake.
constexpr auto kIdleLinger = std::chrono::seconds(2);

std::string systemError(const std::string& what, int error)
{
    return what + ": " + std::strerror(error);
}

struct OwnFile {
    int fd;
    long long size; // what a reopened file holds; 0 for a new one
};

// Opens path for writing as a file of our own. Whatever is found there is never followed: a link,
// or a file that has other names as well (a hard link), is removed as a name and a new file is
// created exclusively. An existing regular file of ours is reopened when keep is set and replaced
// otherwise; anything else (a folder, a pipe) is refused.
Result<OwnFile> openOwnFile(const std::string& path, bool keep)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0)
            return OwnFile { fd, 0 };
        if (errno != EEXIST)
            return Error { systemError("cannot create " + path, errno) };
        struct stat found {};
        if (::lstat(path.c_str(), &found) != 0)
            continue; // gone meanwhile
        const bool regular = S_ISREG(found.st_mode);
        if (!S_ISLNK(found.st_mode) && !regular)
            return Error { path + " is not a regular file" };
        if (!regular || found.st_nlink != 1 || !keep) {
            if (::unlink(path.c_str()) != 0 && errno != ENOENT)
                return Error { systemError("cannot remove " + path, errno) };
            continue;
        }
        // O_NONBLOCK: should a pipe take the file's place meanwhile, opening it does not wait.
        fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened {};
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_nlink == 1 && opened.st_ino == found.st_ino
            && opened.st_dev == found.st_dev)
            return OwnFile { fd, static_cast<long long>(opened.st_size) };
        ::close(fd);
    }
    return Error { "cannot create " + path + ": it keeps being replaced" };
}

bool writeAll(int fd, const char* data, std::size_t bytes)
{
    while (bytes > 0) {
        ssize_t written = ::write(fd, data, bytes);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        bytes -= static_cast<std::size_t>(written);
    }
    return true;
}

// A small file of our own read without following a link; empty when absent or not ours.
std::string readOwnFile(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return "";
    std::string text;
    struct stat found {};
    if (::fstat(fd, &found) == 0 && S_ISREG(found.st_mode) && found.st_nlink == 1 && found.st_size < 4096) {
        text.resize(static_cast<std::size_t>(found.st_size));
        if (::read(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            text.clear();
    }
    ::close(fd);
    return text;
}

long long freeBytesBeside(const std::string& path)
{
    std::string folder = path.substr(0, path.rfind('/') + 1);
    struct statvfs volume {};
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &volume) != 0)
        return 0;
    return static_cast<long long>(volume.f_bavail) * static_cast<long long>(volume.f_frsize);
}

bool startsWithNoCase(const std::string& text, const char* prefix)
{
    std::size_t length = std::strlen(prefix);
    return text.size() >= length && strncasecmp(text.c_str(), prefix, length) == 0;
}

// Whether the address names this machine: only such a server can be waited for without
// stalling the run on the outside world.
bool isLoopbackUrl(const std::string& url)
{
    std::size_t begin = url.find("://");
    begin = begin == std::string::npos ? 0 : begin + 3;
    std::size_t end = url.find_first_of("/?#", begin);
    std::string host = url.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    host = host.substr(host.rfind('@') == std::string::npos ? 0 : host.rfind('@') + 1);
    if (host.rfind("[::1]", 0) == 0)
        return true;
    host = host.substr(0, host.find(':'));
    return strcasecmp(host.c_str(), "localhost") == 0 || host.rfind("127.", 0) == 0;
}

std::string trimmed(const std::string& text)
{
    std::size_t begin = text.find_first_not_of(" \t\r\n");
    std::size_t end = text.find_last_not_of(" \t\r\n");
    return begin == std::string::npos ? "" : text.substr(begin, end - begin + 1);
}

}


namespace {

// Answers up to this size go into the trace whole when they are JSON.
constexpr std::size_t kTracedAnswerBytes = 64 * 1024;

int millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

// A byte count as the trace writes it: a whole number while it fits an int.
Variant traceNumber(long long value)
{
    return value <= std::numeric_limits<int>::max() ? Variant(static_cast<int>(value)) : Variant(static_cast<double>(value));
}

struct Transfer {
    HttpClient::TransferId id { 0 }; // also the order of delivery: ids grow
    CURL* handle { nullptr };
    std::string url;
    std::string method; // requests
    bool isDownload { false };
    std::chrono::steady_clock::time_point startedAt; // for the trace's durations
    std::chrono::steady_clock::time_point attemptStartedAt; // a download's latest connection
    HttpResponseCallback callback;
    std::string requestBody;
    std::vector<char> body; // an answer, moved to its handler
    char error[CURL_ERROR_SIZE] {};
    curl_slist* headers { nullptr };
    // Written by the network thread while the transfer runs; read by the main thread once done.
    long status { 0 };
    std::string failure; // why our side stopped the transfer
    bool statusFailure { false };
    int curlCode { CURLE_OK };
    // Downloads.
    HttpClient::DownloadCallbacks download;
    std::string path;
    std::string partPath;
    std::string validatorPath;
    std::string refusal; // why the download could not start
    int fd { -1 };
    long long offset { 0 }; // bytes of the temporary file that this transfer continues
    std::string overlap;    // the file's last bytes, which a continuing answer sends again first
    std::size_t overlapMatched { 0 }; // how many of them the answer has repeated so far
    long long limit { 0 };  // the most the file may hold
    long long freeBytes { 0 }; // free on the file's volume when the download started
    std::string etag, lastModified, date, contentRange;
    bool chunked { false }; // the answer's body comes in chunks
    bool bodyStarted { false };
    bool restart { false }; // the temporary file cannot be continued: fetch the whole file now
    int resumesLeft { 0 };  // continuations after a drop this download may still make
    bool continuesDrop { false }; // this attempt continues one that dropped
    std::atomic<long long> received { 0 }; // bytes in the file
    std::string unwritten; // network thread: bytes received that are not in the file yet
    std::chrono::steady_clock::time_point lastWrite;
    std::atomic<long long> fetched { 0 }; // body bytes every attempt brought, repeats included
    std::atomic<long long> expected { -1 };
    long long reported { 0 }; // main thread only
    bool taken { false };     // main thread: handed back and being delivered this frame
    // Main thread, for lockstep delivery: the frame it started in, whether its server is on this
    // machine, and whether its wait ran out.
    unsigned long startFrame { 0 };
    bool local { false };
    bool late { false };

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer()
    {
        if (handle)
            curl_easy_cleanup(handle);
        curl_slist_free_all(headers);
        if (fd >= 0)
            ::close(fd);
    }
};

// The download is about to empty or replace its temporary file: a reader following it stops.
void rewriting(Transfer& transfer)
{
    if (transfer.download.watch)
        transfer.download.watch->rewriting();
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* opaque)
{
    auto* transfer = static_cast<Transfer*>(opaque);
    std::string line(data, size * count);
    if (startsWithNoCase(line, "HTTP/")) {
        // A new answer (after a redirect or an interim one): forget the previous one's fields.
        std::size_t space = line.find(' ');
        transfer->status = space == std::string::npos ? 0 : std::atol(line.c_str() + space + 1);
        transfer->etag.clear();
        transfer->lastModified.clear();
        transfer->date.clear();
        transfer->contentRange.clear();
        transfer->chunked = false;
    } else if (startsWithNoCase(line, "etag:")) {
        transfer->etag = trimmed(line.substr(5));
    } else if (startsWithNoCase(line, "last-modified:")) {
        transfer->lastModified = trimmed(line.substr(14));
    } else if (startsWithNoCase(line, "date:")) {
        transfer->date = trimmed(line.substr(5));
    } else if (startsWithNoCase(line, "transfer-encoding:")) {
        transfer->chunked = strcasestr(line.c_str(), "chunked") != nullptr;
    } else if (startsWithNoCase(line, "content-range:")) {
        transfer->contentRange = trimmed(line.substr(14));
    }
    return size * count;
}

std::size_t onAnswerBody(char* data, std::size_t size, std::size_t count, void* opaque)
{
    auto* transfer = static_cast<Transfer*>(opaque);
    std::size_t bytes = size * count;
    if (transfer->body.size() + bytes > HttpClient::kMaxAnswerBytes) {
        transfer->failure = "the answer is longer than " + std::to_string(HttpClient::kMaxAnswerBytes) + " bytes";
        return 0; // stops the transfer
    }
    transfer->body.insert(transfer->body.end(), data, data + bytes);
    return bytes;
}

// A Last-Modified date names one copy of a file only when it lies at least a second before the
// answer's Date: a file changed within the second it was served may change again in that second.
bool isStrongDate(const std::string& lastModified, const std::string& date)
{
    if (lastModified.empty() || date.empty())
        return false;
    const time_t modified = curl_getdate(lastModified.c_str(), nullptr), served = curl_getdate(date.c_str(), nullptr);
    return modified >= 0 && served >= 0 && served - modified >= 1;
}

// What the validator file holds: the address on the first line, the If-Range value on the second;
// "" when the answer names no strong validator, so that what arrives of it is never continued.
std::string validatorText(const Transfer& transfer)
{
    std::string validator;
    if (!transfer.etag.empty() && !startsWithNoCase(transfer.etag, "W/"))
        validator = transfer.etag;
    else if (isStrongDate(transfer.lastModified, transfer.date))
        validator = transfer.lastModified;
    return validator.empty() ? "" : transfer.url + "\n" + validator + "\n";
}

// Whether a 206's length agrees with its Content-Range ("bytes FIRST-LAST/TOTAL").
bool rangeMatchesLength(const std::string& contentRange, long long length)
{
    long long first = 0, last = 0;
    char total[32] = "";
    if (std::sscanf(contentRange.c_str(), "bytes %lld-%lld/%31s", &first, &last, total) != 3 || last < first)
        return false;
    if (length >= 0 && last - first + 1 != length)
        return false;
    return std::strcmp(total, "*") == 0 || std::atoll(total) == last + 1;
}

// The If-Range value saved for url, or "" when the temporary file cannot be continued.
std::string savedValidator(const std::string& validatorPath, const std::string& url)
{
    std::string text = readOwnFile(validatorPath);
    if (text.compare(0, url.size() + 1, url + "\n") != 0)
        return "";
    std::string value = text.substr(url.size() + 1);
    return value.empty() || value.back() != '\n' ? "" : trimmed(value);
}

// Why `what` (a download of `total` bytes so far) cannot be written: the cap on a download, or the
// space on its volume, with what is free and what it needs.
std::string tooLarge(const Transfer& transfer, const std::string& what, long long total)
{
    if (total > HttpClient::kMaxDownloadBytes)
        return what + " is larger than the " + std::to_string(HttpClient::kMaxDownloadBytes) + " bytes a download may take";
    const long long needed = total - transfer.offset + HttpClient::kFreeSpaceMargin;
    return what + " does not fit: its volume has " + std::to_string(transfer.freeBytes) + " bytes free and it needs "
        + std::to_string(needed) + " (" + std::to_string(total - transfer.offset) + " to write and "
        + std::to_string(HttpClient::kFreeSpaceMargin) + " kept free)";
}

// The first bytes of the body, or the end of an empty one: they continue the temporary file (206
// from where it stops) or replace it (200).
bool beginBody(Transfer& transfer)
{
    transfer.bodyStarted = true;
    curl_off_t length = -1;
    curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (transfer.status == 206) {
        // The range asked for starts the overlap early (see openPartFile).
        const long long start = transfer.offset - static_cast<long long>(transfer.overlap.size());
        std::string expectedStart = "bytes " + std::to_string(start) + "-";
        if (transfer.offset == 0 || transfer.contentRange.compare(0, expectedStart.size(), expectedStart) != 0) {
            transfer.failure = "the server answered another range: " + transfer.contentRange;
            return false;
        }
        if (!rangeMatchesLength(transfer.contentRange, static_cast<long long>(length))) {
            transfer.failure = "the server's range " + transfer.contentRange + " and its length " + std::to_string(length) + " disagree";
            return false;
        }
        // A server that ignored If-Range would continue another copy.
        if (validatorText(transfer) != readOwnFile(transfer.validatorPath)) {
            transfer.restart = true;
            transfer.failure = "the server continued another copy of the file";
            return false;
        }
    } else if (transfer.status == 200) {
        transfer.overlap.clear();
        if (transfer.offset > 0) {
            // The whole file instead of the rest: the server's copy changed, or it has no ranges.
            rewriting(transfer);
            if (::ftruncate(transfer.fd, 0) != 0 || ::lseek(transfer.fd, 0, SEEK_SET) != 0) {
                transfer.failure = systemError("cannot write " + transfer.partPath, errno);
                return false;
            }
            transfer.offset = 0;
            transfer.received = 0;
        }
        ::unlink(transfer.validatorPath.c_str());
        std::string text = validatorText(transfer);
        if (const Result<OwnFile> file = text.empty() ? Error {} : openOwnFile(transfer.validatorPath, false)) {
            if (!writeAll(file->fd, text.data(), text.size()))
                ::unlink(transfer.validatorPath.c_str());
            ::close(file->fd);
        }
    } else {
        transfer.statusFailure = true;
        transfer.failure = "status " + std::to_string(transfer.status);
        return false;
    }
    if (length >= 0)
        transfer.expected = transfer.offset - static_cast<long long>(transfer.overlap.size()) + static_cast<long long>(length);
    if (transfer.expected >= 0 && transfer.expected > transfer.limit) {
        transfer.failure = tooLarge(transfer, "the download of " + std::to_string(transfer.expected.load()) + " bytes", transfer.expected);
        return false;
    }
    return true;
}

// Puts the bytes received so far into the file; false, with the failure set, when it cannot.
bool writeUnwritten(Transfer& transfer)
{
    transfer.lastWrite = std::chrono::steady_clock::now();
    if (transfer.unwritten.empty())
        return true;
    if (!writeAll(transfer.fd, transfer.unwritten.data(), transfer.unwritten.size())) {
        transfer.failure = systemError("cannot write " + transfer.partPath, errno);
        return false;
    }
    transfer.received += static_cast<long long>(transfer.unwritten.size());
    transfer.unwritten.clear();
    if (transfer.download.watch)
        transfer.download.watch->setHeld(transfer.received);
    return true;
}

std::size_t onDownloadBody(char* data, std::size_t size, std::size_t count, void* opaque)
{
    auto* transfer = static_cast<Transfer*>(opaque);
    std::size_t bytes = size * count;
    transfer->fetched += static_cast<long long>(bytes);
    if (!transfer->bodyStarted && !beginBody(*transfer))
        return 0; // stops the transfer
    // The bytes the answer sends again must be those the file holds: another copy, or a file
    // that took in bytes of a broken answer, is fetched again from the start.
    const std::size_t repeated = std::min(bytes, transfer->overlap.size() - transfer->overlapMatched);
    if (std::memcmp(data, transfer->overlap.data() + transfer->overlapMatched, repeated) != 0) {
        transfer->restart = true;
        transfer->failure = "the bytes the server sent again differ from those held";
        return 0;
    }
    transfer->overlapMatched += repeated;
    data += repeated;
    bytes -= repeated;
    const long long grown = transfer->received + static_cast<long long>(transfer->unwritten.size() + bytes);
    if (grown > transfer->limit) {
        transfer->failure = tooLarge(*transfer, "the download grew past " + std::to_string(transfer->limit) + " bytes and", grown);
        return 0;
    }
    transfer->unwritten.append(data, bytes);
    if ((transfer->unwritten.size() >= kFileWriteBytes || std::chrono::steady_clock::now() - transfer->lastWrite >= kFileWriteDelay)
        && !writeUnwritten(*transfer))
        return 0;
    return bytes + repeated;
}

}

void DownloadWatch::waitBeyond(long long beyond, unsigned rewrites, std::chrono::milliseconds most)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_held.load() <= beyond && m_rewrites.load() == rewrites)
        m_moved.wait_for(lock, most);
}

void DownloadWatch::wake()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_moved.notify_all();
}

void DownloadWatch::setHeld(long long bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_held = bytes;
    m_moved.notify_all();
}

void DownloadWatch::rewriting()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_rewrites;
    m_held = 0;
    m_moved.notify_all();
}

struct HttpClient::Impl {
    HttpClient* owner { nullptr };
    CURLM* multi { nullptr };
    int frameWait { 0 };
    double lockstepSeconds { 0 };
    unsigned long frame { 0 }; // frames begun
    long connectSeconds { kConnectSeconds };
    long stallSeconds { kStallSeconds };
    long stallBytesPerSecond { kStallBytesPerSecond };
    int dropResumes { kDropResumes };
    // Main thread: every transfer started and not yet delivered; downloads refused at their start.
    std::vector<std::unique_ptr<Transfer>> inFlight;
    std::vector<Transfer*> refused;

    std::mutex mutex;
    std::condition_variable finished;
    std::vector<Transfer*> incoming; // handed to the network thread
    std::vector<Transfer*> done;     // handed back by it
    std::vector<Transfer*> dropping; // running ones a cancel asks it to drop
    std::condition_variable dropped; // the network thread dropped them
    std::size_t running { 0 };       // transfers the network thread holds
    bool stopping { false };
    bool threadRunning { false };
    std::thread thread;

    CURL* newHandle(Transfer& transfer) const;
    std::unique_ptr<Transfer> newDownload(const std::string& url, const std::string& path, DownloadCallbacks callbacks);
    TransferId start(std::unique_ptr<Transfer> transfer, TransferId id);
    std::vector<std::unique_ptr<Transfer>>::iterator find(TransferId id);
    void stopRunning(Transfer& transfer);
    void runNetwork();
    void stopNetwork();
    void openPartFile(Transfer& transfer) const;
    void finish(Transfer& transfer);
    void finishDownload(Transfer& transfer);
    static void discard(Transfer& transfer);
    bool movedAtTheFloor(const Transfer& transfer) const;
    bool lockstepped(const Transfer& transfer) const { return lockstepSeconds > 0 && transfer.local && !transfer.late; }
    bool due(const Transfer& transfer) const { return lockstepSeconds <= 0 || transfer.startFrame < frame; }
    bool arrived(const Transfer& transfer) const; // under the lock
    void awaitDueTransfers();
    std::vector<Transfer*> takeDueWork();
};

CURL* HttpClient::Impl::newHandle(Transfer& transfer) const
{
    CURL* handle = curl_easy_init();
    curl_easy_setopt(handle, CURLOPT_URL, transfer.url.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, transfer.error);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, connectSeconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, stallBytesPerSecond);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_PRIVATE, &transfer);
    return handle;
}

HttpClient& HttpClient::shared()
{
    return sharedInstance<HttpClient>([] { return new HttpClient(); }, [](HttpClient* instance) { delete instance; });
}

void HttpClient::destroyInstance()
{
    endInstance<HttpClient>();
}

HttpClient::HttpClient() : m_impl(std::make_unique<Impl>())
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    m_impl->owner = this;
    m_impl->multi = curl_multi_init();
}

HttpClient::~HttpClient()
{
    cancelAll();
    curl_multi_cleanup(m_impl->multi);
}

void HttpClient::setFrameWait(int milliseconds)
{
    m_impl->frameWait = milliseconds;
}

void HttpClient::setLockstep(double seconds)
{
    m_impl->lockstepSeconds = seconds;
}

void HttpClient::frameBegins()
{
    ++m_impl->frame;
}

void HttpClient::setTimeouts(long connectSeconds, long stallSeconds, long stallBytesPerSecond)
{
    m_impl->connectSeconds = connectSeconds;
    m_impl->stallSeconds = stallSeconds;
    m_impl->stallBytesPerSecond = stallBytesPerSecond;
}

void HttpClient::setDropResumes(int count)
{
    m_impl->dropResumes = std::max(0, count);
}

bool HttpClient::hasWorkInFlight() const
{
    return !m_impl->inFlight.empty();
}

bool HttpClient::isDownloading(const std::string& path) const
{
    return std::any_of(m_impl->inFlight.begin(), m_impl->inFlight.end(),
                       [&](const auto& transfer) { return transfer->isDownload && transfer->refusal.empty() && transfer->path == path; });
}

HttpClient::TransferId HttpClient::send(const std::string& method, const std::string& url, const std::string& body, HttpResponseCallback callback)
{
    auto transfer = std::make_unique<Transfer>();
    transfer->url = url;
    transfer->callback = std::move(callback);
    transfer->requestBody = body;
    CURL* handle = m_impl->newHandle(*transfer);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &onAnswerBody);
    // An announced length above the limit fails before any byte is read.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxAnswerBytes));
    if (method == "POST") {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, transfer->requestBody.data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer->requestBody.size()));
    } else if (method != "GET") {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (!body.empty()) {
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, transfer->requestBody.data());
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer->requestBody.size()));
        }
    }
    transfer->handle = handle;
    transfer->method = method;
    return m_impl->start(std::move(transfer), 0);
}

// Opens the temporary file: continued from where it stops when the server named a validator for
// it, else created anew; how much it may hold is fixed here.
void HttpClient::Impl::openPartFile(Transfer& transfer) const
{
    const std::string validator = savedValidator(transfer.validatorPath, transfer.url);
    const Result<OwnFile> file = openOwnFile(transfer.partPath, !validator.empty());
    if (!file) {
        transfer.refusal = file.error();
        return;
    }
    transfer.fd = file->fd;
    long long size = file->size;
    // The last bytes held, which the continuing answer must repeat before it adds any.
    const std::size_t overlap = static_cast<std::size_t>(std::min<long long>(size, kResumeOverlapBytes));
    transfer.overlap.resize(validator.empty() ? 0 : overlap);
    const bool heldReadable = !transfer.overlap.empty()
        && ::pread(transfer.fd, transfer.overlap.data(), overlap, static_cast<off_t>(size - static_cast<long long>(overlap))) == static_cast<ssize_t>(overlap);
    if (!heldReadable || ::lseek(transfer.fd, 0, SEEK_END) != size) {
        transfer.overlap.clear();
        rewriting(transfer);
        if (size > 0 && ::ftruncate(transfer.fd, 0) != 0) {
            transfer.refusal = systemError("cannot write " + transfer.partPath, errno);
            return;
        }
        ::unlink(transfer.validatorPath.c_str());
        size = 0;
    } else {
        transfer.offset = size;
        transfer.received = size;
        transfer.reported = size;
        if (transfer.download.watch)
            transfer.download.watch->setHeld(size);
        // From inside what is held: a range the server can always satisfy, even when the file is
        // complete (so a file killed before its rename still finishes), whose first bytes show
        // whether the file holds what the server holds.
        const long long start = size - static_cast<long long>(overlap);
        transfer.headers = curl_slist_append(transfer.headers, ("Range: bytes=" + std::to_string(start) + "-").c_str());
        transfer.headers = curl_slist_append(transfer.headers, ("If-Range: " + validator).c_str());
        curl_easy_setopt(transfer.handle, CURLOPT_HTTPHEADER, transfer.headers);
    }
    transfer.freeBytes = freeBytesBeside(transfer.partPath);
    transfer.limit = std::max(0LL, std::min(kMaxDownloadBytes, size + transfer.freeBytes - kFreeSpaceMargin));
}

HttpClient::TransferId HttpClient::download(const std::string& url, const std::string& path, DownloadCallbacks callbacks)
{
    return m_impl->start(m_impl->newDownload(url, path, std::move(callbacks)), 0);
}

std::unique_ptr<Transfer> HttpClient::Impl::newDownload(const std::string& url, const std::string& path, DownloadCallbacks callbacks)
{
    auto transfer = std::make_unique<Transfer>();
    transfer->url = url;
    transfer->isDownload = true;
    transfer->download = std::move(callbacks);
    transfer->path = path;
    transfer->partPath = path + ".part";
    transfer->validatorPath = transfer->partPath + ".validator";
    transfer->resumesLeft = dropResumes;
    transfer->handle = newHandle(*transfer);
    curl_easy_setopt(transfer->handle, CURLOPT_WRITEFUNCTION, &onDownloadBody);
    curl_easy_setopt(transfer->handle, CURLOPT_BUFFERSIZE, kDownloadBufferBytes);
    if (owner->isDownloading(path))
        transfer->refusal = "another download is writing " + path;
    else
        openPartFile(*transfer);
    return transfer;
}

// Hands the transfer to the network thread under a new id, or under id when it continues one.
HttpClient::TransferId HttpClient::Impl::start(std::unique_ptr<Transfer> transfer, TransferId id)
{
    // Process-wide, so that an id kept past the client's end names nothing in the next one.
    static TransferId lastId = 0;
    Transfer* started = transfer.get();
    started->id = id != 0 ? id : ++lastId;
    started->startFrame = frame;
    started->local = isLoopbackUrl(started->url);
    started->attemptStartedAt = std::chrono::steady_clock::now();
    if (id == 0)
        started->startedAt = started->attemptStartedAt;
    const int traceId = static_cast<int>(started->id);
    if (started->continuesDrop)
        Monitor::report("download_resumed", { { "url", started->url }, { "id", traceId }, { "from", traceNumber(started->offset) } });
    else if (started->isDownload)
        Monitor::report("download", { { "url", started->url }, { "path", started->path }, { "id", traceId } });
    else
        Monitor::report("http", { { "method", started->method }, { "url", started->url }, { "body", started->requestBody }, { "id", traceId } });
    inFlight.push_back(std::move(transfer));
    if (!started->refusal.empty()) {
        refused.push_back(started);
        return started->id;
    }
    bool newThread = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        incoming.push_back(started);
        newThread = !threadRunning;
        threadRunning = true;
    }
    if (!newThread) {
        curl_multi_wakeup(multi);
        return started->id;
    }
    if (thread.joinable())
        thread.join(); // one that has just ended for want of work
    thread = std::thread([this] { runNetwork(); });
    return started->id;
}

// The network thread: moves every transfer it holds as fast as the peer allows, hands finished
// ones back and ends when it has held none for a while.
void HttpClient::Impl::runNetwork()
{
    auto busyUntil = std::chrono::steady_clock::now() + kIdleLinger;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping)
                return;
            for (Transfer* transfer : incoming)
                curl_multi_add_handle(multi, transfer->handle);
            running += incoming.size();
            incoming.clear();
            // A cancelled one is out of the multi handle, or handed back meanwhile.
            for (Transfer* transfer : dropping) {
                auto handedBack = std::find(done.begin(), done.end(), transfer);
                if (handedBack != done.end()) {
                    done.erase(handedBack);
                } else {
                    curl_multi_remove_handle(multi, transfer->handle);
                    --running;
                }
            }
            if (!dropping.empty()) {
                dropping.clear();
                dropped.notify_all();
            }
        }
        int active = 0;
        curl_multi_perform(multi, &active);
        {
            // A lockstep wait may be for a download's bytes: they have moved.
            std::lock_guard<std::mutex> lock(mutex);
        }
        finished.notify_all();
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            Transfer* transfer = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
            transfer->curlCode = static_cast<int>(message->data.result);
            curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &transfer->status);
            // What came last goes to the file as well, while a reader may follow it: a file kept
            // to be continued holds all of it too.
            if (transfer->failure.empty())
                writeUnwritten(*transfer);
            curl_multi_remove_handle(multi, transfer->handle);
            std::lock_guard<std::mutex> lock(mutex);
            done.push_back(transfer);
            --running;
            finished.notify_all();
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (running > 0 || !incoming.empty() || !dropping.empty())
                busyUntil = std::chrono::steady_clock::now() + kIdleLinger;
            if (stopping || std::chrono::steady_clock::now() >= busyUntil) {
                threadRunning = stopping;
                return;
            }
        }
        curl_multi_poll(multi, nullptr, 0, 500, nullptr);
    }
}

void HttpClient::Impl::stopNetwork()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    curl_multi_wakeup(multi);
    if (thread.joinable())
        thread.join();
    std::lock_guard<std::mutex> lock(mutex);
    stopping = false;
    threadRunning = false;
    incoming.clear();
    done.clear();
    dropping.clear();
    running = 0;
}

// A transfer ended without its callbacks: a temporary file is kept for the next start when it can
// be continued.
void HttpClient::Impl::discard(Transfer& transfer)
{
    if (transfer.fd < 0)
        return;
    writeUnwritten(transfer);
    ::close(transfer.fd);
    transfer.fd = -1;
    if (savedValidator(transfer.validatorPath, transfer.url).empty()) {
        rewriting(transfer);
        ::unlink(transfer.partPath.c_str());
    }
}

void HttpClient::cancelAll()
{
    m_impl->stopNetwork();
    for (auto& transfer : m_impl->inFlight) {
        curl_multi_remove_handle(m_impl->multi, transfer->handle);
        Impl::discard(*transfer);
    }
    m_impl->inFlight.clear();
    m_impl->refused.clear();
}

std::vector<std::unique_ptr<Transfer>>::iterator HttpClient::Impl::find(TransferId id)
{
    return std::find_if(inFlight.begin(), inFlight.end(), [id](const auto& held) { return held->id == id; });
}

bool HttpClient::isUnderWay(TransferId id) const
{
    return m_impl->find(id) != m_impl->inFlight.end();
}

// Takes a transfer back from wherever it waits or runs; once this returns, the network thread no
// longer touches it.
void HttpClient::Impl::stopRunning(Transfer& transfer)
{
    auto forget = [&transfer](std::vector<Transfer*>& list) {
        auto found = std::find(list.begin(), list.end(), &transfer);
        if (found == list.end())
            return false;
        list.erase(found);
        return true;
    };
    if (transfer.taken || forget(refused))
        return;
    std::unique_lock<std::mutex> lock(mutex);
    if (forget(incoming) || forget(done))
        return;
    dropping.push_back(&transfer);
    curl_multi_wakeup(multi);
    dropped.wait(lock, [this] { return dropping.empty(); });
}

void HttpClient::cancel(TransferId id)
{
    auto found = m_impl->find(id);
    if (found == m_impl->inFlight.end())
        return;
    m_impl->stopRunning(**found);
    Impl::discard(**found);
    m_impl->inFlight.erase(found);
}

HttpClient::Owned::~Owned()
{
    // The client may be gone already, and with it every transfer.
    if (HttpClient* client = liveInstance<HttpClient>())
        for (TransferId id : m_ids)
            client->cancel(id);
}

void HttpClient::Owned::add(TransferId id)
{
    // Those delivered meanwhile are forgotten, so the list stays as short as the work under way.
    if (HttpClient* client = liveInstance<HttpClient>())
        m_ids.erase(std::remove_if(m_ids.begin(), m_ids.end(), [client](TransferId held) { return !client->isUnderWay(held); }), m_ids.end());
    m_ids.push_back(id);
}

void HttpClient::Impl::finishDownload(Transfer& transfer)
{
    std::string error = transfer.refusal;
    int code = HttpClient::kDownloadFailed, internalCode = transfer.curlCode;
    if (error.empty()) {
        if (transfer.curlCode == CURLE_OK && !transfer.bodyStarted)
            beginBody(transfer); // an empty body
        bool closed = ::close(transfer.fd) == 0;
        transfer.fd = -1;
        if (transfer.statusFailure) {
            error = transfer.failure;
            code = HttpClient::kDownloadStatusFailed;
            internalCode = static_cast<int>(transfer.status);
        } else if (!transfer.failure.empty()) {
            error = transfer.failure;
        } else if (transfer.curlCode != CURLE_OK) {
            error = transfer.error[0] ? transfer.error : curl_easy_strerror(static_cast<CURLcode>(transfer.curlCode));
        } else if (!closed) {
            error = systemError("cannot write " + transfer.partPath, errno);
        } else if (::rename(transfer.partPath.c_str(), transfer.path.c_str()) != 0) {
            error = systemError("cannot move the download to " + transfer.path, errno);
        }
        // A dropped connection, a stall (or a server error) keeps a file that the server can
        // continue; our own refusals, a refused range and a complete file leave none, and so does
        // an answer whose framing broke (a bad chunk, a chunked body cut inside, content that
        // cannot be decoded), since nothing vouches for the bytes it gave.
        bool stalled = transfer.curlCode == CURLE_OPERATION_TIMEDOUT;
        bool broken = (transfer.chunked && !stalled) || transfer.curlCode == CURLE_BAD_CONTENT_ENCODING
            || transfer.curlCode == CURLE_WEIRD_SERVER_REPLY;
        bool dropped = transfer.failure.empty() && transfer.curlCode != CURLE_OK && !broken;
        bool keep = (dropped || (transfer.statusFailure && transfer.status >= 500))
            && !savedValidator(transfer.validatorPath, transfer.url).empty();
        if (!keep) {
            if (!error.empty())
                rewriting(transfer); // a complete one is at its path already
            ::unlink(transfer.partPath.c_str());
            ::unlink(transfer.validatorPath.c_str());
        }
        const bool resume = keep && dropped && transfer.resumesLeft > 0 && movedAtTheFloor(transfer);
        if (transfer.restart || resume) {
            if (resume)
                Log::write("download: " + error + " after " + std::to_string(transfer.received - transfer.offset) + " bytes of " + transfer.url
                           + "; continuing from what is held");
            auto next = newDownload(transfer.url, transfer.path, std::move(transfer.download));
            next->resumesLeft = transfer.resumesLeft - (resume ? 1 : 0);
            next->continuesDrop = resume;
            next->fetched = transfer.fetched.load();
            next->startedAt = transfer.startedAt;
            // Under the same id, so that its owner can still cancel it.
            start(std::move(next), transfer.id);
            return;
        }
    }
    if (Monitor::isListening()) {
        struct stat file {};
        const long long size = error.empty() && ::stat(transfer.path.c_str(), &file) == 0 ? static_cast<long long>(file.st_size) : transfer.received.load();
        Monitor::report("download_done", { { "url", transfer.url }, { "ok", error.empty() }, { "error", error },
                                           { "id", static_cast<int>(transfer.id) }, { "size", traceNumber(size) },
                                           { "fetched", traceNumber(transfer.fetched) }, { "ms", millisecondsSince(transfer.startedAt) } });
    }
    if (error.empty()) {
        if (transfer.download.onSuccess)
            transfer.download.onSuccess();
    } else if (transfer.download.onError) {
        transfer.download.onError(code, internalCode, error);
    }
}

// Whether the attempt brought its bytes at least as fast as the floor, over its whole time.
bool HttpClient::Impl::movedAtTheFloor(const Transfer& transfer) const
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - transfer.attemptStartedAt).count();
    return static_cast<double>(transfer.received - transfer.offset) >= static_cast<double>(stallBytesPerSecond) * std::max(seconds, 1.0);
}

void HttpClient::Impl::finish(Transfer& transfer)
{
    if (transfer.isDownload) {
        finishDownload(transfer);
        return;
    }
    // A transport failure, or an answer too long to read, reaches the callback as a status other
    // than 200.
    const bool ok = transfer.curlCode == CURLE_OK && transfer.failure.empty();
    std::string error = !transfer.failure.empty() ? transfer.failure
        : ok                                      ? ""
                                                  : (transfer.error[0] ? transfer.error : curl_easy_strerror(static_cast<CURLcode>(transfer.curlCode)));
    if (!ok)
        transfer.body.clear(); // a part of an answer is no answer
    HttpResponse response(ok ? transfer.status : 0, std::move(transfer.body), std::move(error));
    if (Monitor::isListening()) {
        const std::vector<char>& bytes = response.getResponseData();
        const std::string answer(bytes.begin(), bytes.end());
        // A JSON answer goes into the trace whole while it is small; anything else by its size only.
        const bool json = answer.size() <= kTracedAnswerBytes && parseJsonText(answer).ok();
        Monitor::report("http_done", { { "url", transfer.url }, { "status", static_cast<int>(response.getResponseCode()) },
                                       { "id", static_cast<int>(transfer.id) }, { "size", traceNumber(static_cast<long long>(answer.size())) },
                                       { "body", json ? answer : std::string() }, { "error", response.getErrorBuffer() },
                                       { "ms", millisecondsSince(transfer.startedAt) } });
    }
    if (transfer.callback)
        transfer.callback(owner, &response);
}

bool HttpClient::Impl::arrived(const Transfer& transfer) const
{
    if (std::find(done.begin(), done.end(), &transfer) != done.end())
        return true;
    return transfer.isDownload && transfer.received >= transfer.reported + kLockstepStepBytes;
}

// Lockstep: waits for every transfer to this machine that is due (its answer, or a download's
// next step), up to the bound; those still out then are late from now on.
void HttpClient::Impl::awaitDueTransfers()
{
    std::vector<Transfer*> awaited;
    for (const auto& transfer : inFlight)
        if (lockstepped(*transfer) && due(*transfer) && transfer->refusal.empty())
            awaited.push_back(transfer.get());
    if (awaited.empty())
        return;
    std::vector<Transfer*> late;
    {
        std::unique_lock<std::mutex> lock(mutex);
        auto allArrived = [&] { return std::all_of(awaited.begin(), awaited.end(), [&](Transfer* t) { return arrived(*t); }); };
        if (finished.wait_for(lock, std::chrono::duration<double>(lockstepSeconds), allArrived))
            return;
        for (Transfer* transfer : awaited)
            if (!arrived(*transfer))
                late.push_back(transfer);
    }
    for (Transfer* transfer : late) {
        transfer->late = true;
        Monitor::report("network_late", { { "url", transfer->url }, { "seconds", lockstepSeconds } });
    }
}

// The finished work that may be delivered this frame; the rest stays for a later one.
std::vector<Transfer*> HttpClient::Impl::takeDueWork()
{
    std::vector<Transfer*> ready;
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Only for work nobody waits for: lockstepped work was waited for already.
        bool unawaited = std::any_of(inFlight.begin(), inFlight.end(), [this](const auto& t) { return !lockstepped(*t); });
        if (done.empty() && refused.empty() && frameWait > 0 && unawaited)
            finished.wait_for(lock, std::chrono::milliseconds(frameWait), [&] { return !done.empty(); });
        auto notDue = std::stable_partition(done.begin(), done.end(), [this](Transfer* t) { return due(*t); });
        ready.assign(done.begin(), notDue);
        done.erase(done.begin(), notDue);
    }
    auto notDue = std::stable_partition(refused.begin(), refused.end(), [this](Transfer* t) { return due(*t); });
    ready.insert(ready.end(), refused.begin(), notDue);
    refused.erase(refused.begin(), notDue);
    return ready;
}

void HttpClient::deliverFinishedWork()
{
    Impl& impl = *m_impl;
    if (impl.inFlight.empty())
        return;
    impl.awaitDueTransfers();
    std::vector<Transfer*> ready = impl.takeDueWork();
    // Callbacks may start transfers (they go on in later frames) or cancel any, so every step
    // below looks its transfer up by id: a cancelled one is no longer there.
    std::vector<TransferId> readyIds;
    for (Transfer* transfer : ready) {
        transfer->taken = true;
        readyIds.push_back(transfer->id);
    }
    std::sort(readyIds.begin(), readyIds.end()); // oldest first
    // Progress for every download that moved, then the finished work.
    std::vector<TransferId> downloads;
    for (const auto& transfer : impl.inFlight)
        if (transfer->isDownload)
            downloads.push_back(transfer->id);
    for (TransferId id : downloads) {
        auto found = impl.find(id);
        if (found == impl.inFlight.end())
            continue;
        Transfer& transfer = **found;
        long long received = transfer.received;
        if (impl.lockstepped(transfer))
            received = std::min(received, transfer.reported + kLockstepStepBytes);
        if (received == transfer.reported || !impl.due(transfer))
            continue;
        long long step = received - transfer.reported;
        transfer.reported = received;
        if (transfer.download.onProgress)
            transfer.download.onProgress(step, received, transfer.expected);
    }
    for (TransferId id : readyIds) {
        auto found = impl.find(id);
        if (found == impl.inFlight.end())
            continue;
        if ((*found)->reported < (*found)->received) {
            // A lockstepped download ends once its last step was delivered.
            (*found)->taken = false;
            std::lock_guard<std::mutex> lock(impl.mutex);
            impl.done.push_back(found->get());
            continue;
        }
        std::unique_ptr<Transfer> transfer = std::move(*found);
        impl.inFlight.erase(found);
        impl.finish(*transfer);
    }
}

}
