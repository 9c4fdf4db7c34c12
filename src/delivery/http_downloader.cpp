#include "src/delivery/http_downloader.h"

#include "engine/base/format.h"
#include "engine/base/instance_slot.h"
#include "engine/base/log.h"
#include "engine/base/monitor.h"
#include "engine/services/file_utils.h"
#include "src/core/app_config.h"
#include "src/core/utility.h"
#include "src/delivery/pack_install.h"

#include <algorithm>
#include <cstring>
#include <cctype>

namespace raro::app {

httpDownloader* httpDownloader::getInstance()
{
    return &sharedInstance<httpDownloader>([] { return new httpDownloader(); }, [](httpDownloader* instance) { delete instance; });
}

void httpDownloader::destroyInstance()
{
    endInstance<httpDownloader>();
}

std::string httpDownloader::serverUrl(const std::string& path)
{
    return AppConfig::serverBaseUrl() + path;
}

HttpClient::TransferId httpDownloader::post(const std::string& path, const std::string& body, HttpResponseCallback callback)
{
    return httpcallFun(serverUrl(path), std::move(callback), body);
}

std::string httpDownloader::gameIdBody()
{
    return format("gameId=%s", formValue(AppConfig::kGameId));
}

std::string httpDownloader::responseText(const HttpResponse& response)
{
    const auto& bytes = response.getResponseData();
    if (bytes.empty())
        return {};
    const void* end = std::memchr(bytes.data(), '\0', bytes.size());
    return std::string(bytes.data(), end ? static_cast<const char*>(end) : bytes.data() + bytes.size());
}

std::string httpDownloader::formValue(const std::string& value)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

HttpClient::TransferId httpDownloader::httpcallFun(const std::string& url, HttpResponseCallback callback, const std::string& body)
{
    return httprequest("POST", url, std::move(callback), body.data(), body.size());
}

HttpClient::TransferId httpDownloader::httprequest(const std::string& method, const std::string& url, HttpResponseCallback callback,
                                                   const char* data, std::size_t length)
{
    return HttpClient::shared().send(method, url, std::string(data ? data : "", data ? length : 0), std::move(callback));
}

HttpClient::TransferId httpDownloader::httprequest(const std::string& method, const std::string& url, HttpResponseCallback callback)
{
    return HttpClient::shared().send(method, url, "", std::move(callback));
}

httpDownloader::~httpDownloader()
{
    endPack();
}

void httpDownloader::downloadFileToFolder(const std::string& name)
{
    const std::string zipPath = FileUtils::shared().getWritablePath() + kZipName;
    // One download of the pack at a time: the one under way brings the server's current pack.
    // A pack whose download was cancelled without its callbacks (every transfer ended at once)
    // has nothing more to wait for; one being installed has.
    if (m_pack && !m_pack->isDue() && m_packDownload && !HttpClient::shared().isUnderWay(m_packDownload))
        endPack();
    if (HttpClient::shared().isDownloading(zipPath) || m_pack) {
        Log::write("content pack: a download is under way already");
        return;
    }
    FileUtils::shared().removeFile(zipPath);
    downloadFailed = false;
    m_received = m_expected = 0;
    m_unpacked = 0;
    m_reportedTenths = 0;
    const std::string url = serverUrl(format(kPackPathFormat, name, kPlatform, Utility::resourceTYPE));
    HttpClient::DownloadCallbacks callbacks;
    callbacks.watch = std::make_shared<DownloadWatch>();
    const WeakPtr<httpDownloader> weak = m_weakFactory.getWeakPtr();
    callbacks.onProgress = [weak](long long, long long received, long long expected) {
        httpDownloader* self = weak.get();
        if (!self)
            return;
        self->m_received = received;
        self->m_expected = expected;
        self->reportTenths();
        self->bytesExpected = static_cast<float>(expected);
        self->bytesReceived = static_cast<float>(received);
        self->showProgress();
    };
    callbacks.onSuccess = [weak] {
        if (httpDownloader* self = weak.get())
            self->packDownloaded();
    };
    callbacks.onError = [weak](int, int, const std::string&) {
        if (httpDownloader* self = weak.get())
            self->packDownloadFailed();
    };
    std::shared_ptr<DownloadWatch> watch = callbacks.watch;
    m_packDownload = HttpClient::shared().download(url, zipPath, std::move(callbacks));
    m_transfers.add(m_packDownload);
    // The download has made its temporary file by now.
    followPackDownload(zipPath, std::move(watch));
}

void httpDownloader::followPackDownload(const std::string& zipPath, std::shared_ptr<DownloadWatch> watch)
{
    m_pack = std::make_unique<PackStream>(zipPath, std::move(watch));
    const WeakPtr<httpDownloader> weak = m_weakFactory.getWeakPtr();
    BackgroundTasks::Task task;
    task.name = "content pack";
    task.poll = [weak] {
        httpDownloader* self = weak.get();
        return !self || self->pollPack();
    };
    task.awaitDue = [weak](double seconds) {
        httpDownloader* self = weak.get();
        return !self || !self->m_pack || self->m_pack->awaitDue(seconds);
    };
    m_packTask = BackgroundTasks::shared().add(std::move(task));
}

void httpDownloader::packDownloaded()
{
    if (m_pack)
        m_pack->downloadSucceeded();
    else
        readZipandExtract();
}

void httpDownloader::packDownloadFailed()
{
    downloadFailed = true;
    if (m_pack)
        m_pack->downloadFailed();
}

// Each tenth of the pack received, as the download delivers its progress (so in a repeatable run
// in the same frames): a point that tests can stop a run at (raro-sim --stop-at pack_progress:percent=30).
void httpDownloader::reportTenths()
{
    if (m_expected <= 0)
        return;
    const int tenths = static_cast<int>(std::min<long long>(10, m_received * 10 / m_expected));
    while (m_reportedTenths < tenths) {
        ++m_reportedTenths;
        Monitor::report("pack_progress", { { "percent", m_reportedTenths * 10 } });
    }
}

void httpDownloader::showProgress()
{
    // Without an announced size the percentage stays where it is.
    if (m_expected <= 0)
        return;
    if (!m_pack || !m_pack->follows()) {
        progressPercent = static_cast<int32_t>(m_received * 100 / m_expected);
        return;
    }
    const long long unpacked = std::min<long long>(static_cast<long long>(m_unpacked), m_received);
    progressPercent = static_cast<int32_t>((m_received + unpacked) * 50 / m_expected);
}

void httpDownloader::endPack()
{
    if (BackgroundTasks* tasks = liveInstance<BackgroundTasks>())
        tasks->remove(m_packTask);
    m_packTask = 0;
    m_pack.reset();
}

bool httpDownloader::pollPack()
{
    if (!m_pack)
        return true;
    if (!m_pack->isDue() && m_packDownload && !HttpClient::shared().isUnderWay(m_packDownload)) {
        m_pack.reset();
        return true;
    }
    if (m_pack->unpackedBytes() != m_unpacked) {
        m_unpacked = m_pack->unpackedBytes();
        showProgress();
    }
    const PackStream::Outcome outcome = m_pack->poll();
    if (outcome == PackStream::Outcome::Pending)
        return false;
    m_pack.reset();
    m_packTask = 0;
    m_packDownload = 0;
    if (outcome == PackStream::Outcome::Installed) {
        if (m_expected > 0)
            progressPercent = 100;
        addSearchPath(Utility::getCachepath());
    } else if (outcome == PackStream::Outcome::Refused) {
        Utility::isZipError = true;
    }
    return true;
}

void httpDownloader::readZipandExtract()
{
    const std::string zipPath = FileUtils::shared().getWritablePath() + kZipName;
    const bool installed = PackInstall().install(zipPath);
    // Whatever the outcome the archive is of no more use, and a refused one would only hold space.
    FileUtils::shared().removeFile(zipPath);
    if (!installed) {
        Utility::isZipError = true;
        return;
    }
    addSearchPath(Utility::getCachepath());
}

void httpDownloader::addSearchPath(const std::string& path)
{
    std::vector<std::string> paths = FileUtils::shared().getSearchPaths();
    paths.push_back(path);
    FileUtils::shared().setSearchPaths(paths);
}

bool httpDownloader::isDirectory(const std::string& path)
{
    if (path.empty())
        return true;
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return true;
    return path.find('.', slash) == std::string::npos;
}

}
