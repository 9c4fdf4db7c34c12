#include "src/delivery/http_downloader.h"

#include "engine/base/format.h"
#include "engine/base/instance_slot.h"
#include "engine/base/log.h"
#include "engine/services/archive_extractor.h"
#include "engine/services/zip_archive.h"
#include "engine/services/file_utils.h"
#include "src/core/app_config.h"
#include "src/core/utility.h"
#include "src/delivery/update_version.h"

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

void httpDownloader::downloadFileToFolder(const std::string& name)
{
    const std::string zipPath = FileUtils::shared().getWritablePath() + kZipName;
    // One download of the pack at a time: the one under way brings the server's current pack.
    if (HttpClient::shared().isDownloading(zipPath)) {
        Log::write("content pack: a download is under way already");
        return;
    }
    FileUtils::shared().removeFile(zipPath);
    downloadFailed = false;
    const std::string url = serverUrl(format(kPackPathFormat, name, kPlatform, Utility::resourceTYPE));
    HttpClient::DownloadCallbacks callbacks;
    const WeakPtr<httpDownloader> weak = m_weakFactory.getWeakPtr();
    callbacks.onProgress = [weak](long long, long long received, long long expected) {
        httpDownloader* self = weak.get();
        if (!self)
            return;
        // Without an announced size the percentage stays where it is.
        if (expected > 0)
            self->progressPercent = static_cast<int32_t>(received * 100 / expected);
        self->bytesExpected = static_cast<float>(expected);
        self->bytesReceived = static_cast<float>(received);
    };
    callbacks.onSuccess = [weak] {
        if (httpDownloader* self = weak.get())
            self->readZipandExtract();
    };
    callbacks.onError = [weak](int, int, const std::string&) {
        if (httpDownloader* self = weak.get())
            self->downloadFailed = true;
    };
    m_transfers.add(HttpClient::shared().download(url, zipPath, std::move(callbacks)));
}

namespace {

// Unpacks the downloaded archive into folder; false when it is refused or fails. The archive is
// opened once and checked whole before the old pack is touched: one refused here leaves the old
// pack as it was.
bool unpackPack(httpDownloader& downloader, const std::string& zipPath, const std::string& writable, const std::string& folder)
{
    ZipArchive archive;
    std::string error;
    if (!archive.open(zipPath, error)) {
        Log::write("zip file corrupt");
        return false;
    }
    InspectOptions options;
    // The old pack's files go before the new ones are written: their space counts as free.
    options.freeBytes = freeBytesAt(writable) + bytesUnder(folder);
    ArchiveInspection inspection = inspectArchive(archive, options);
    if (inspection.refusal != ArchiveInspection::Refusal::None) {
        if (!inspection.log.empty())
            Log::write(inspection.log);
        return false;
    }
    downloader.addSearchPath(folder);
    // From here the old pack is gone, so no pack is ready until this one is.
    Utility::setboolDefaults(PrefKey::isDownloadsuccess, false);
    if (!replaceWithEmptyFolder(writable, folder))
        return false;
    ExtractionResult result = extractInspected(archive, inspection, folder);
    if (result.status != ExtractionResult::Status::Done) {
        Log::write("content pack: extraction failed: " + result.error);
        return false;
    }
    return true;
}

}

void httpDownloader::readZipandExtract()
{
    const std::string writable = FileUtils::shared().getWritablePath();
    const std::string zipPath = writable + kZipName;
    const std::string folder = writable + format("%s/", Utility::kFolderName);
    bool unpacked = unpackPack(*this, zipPath, writable, folder);
    // Whatever the outcome the archive is of no more use, and a refused one would only hold space.
    FileUtils::shared().removeFile(zipPath);
    // A pack refused before its extraction began leaves the old one, and its flag, as they were.
    if (!unpacked) {
        Utility::isZipError = true;
        return;
    }
    if (UpdateVersion::getInstance()->updateResouceData())
        Utility::setboolDefaults(PrefKey::isDownloadsuccess, true);
    else
        Utility::isZipError = true;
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
