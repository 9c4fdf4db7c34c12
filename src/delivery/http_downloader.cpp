#include "src/delivery/http_downloader.h"

#include "engine/base/format.h"
#include "engine/base/instance_slot.h"
#include "engine/base/log.h"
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
