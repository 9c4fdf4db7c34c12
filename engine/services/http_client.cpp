#include "engine/services/http_client.h"

#include "engine/base/log.h"
#include "engine/base/monitor.h"

#include <curl/curl.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace raro {

struct HttpClient::Transfer {
    CURL* handle { nullptr };
    std::string url;
    bool isDownload { false };
    HttpResponseCallback callback;
    HttpResponse response;
    std::string requestBody;
    char error[CURL_ERROR_SIZE] {};
    // Downloads.
    DownloadCallbacks download;
    std::string path;
    std::string partPath;
    std::FILE* file { nullptr };
    long long received { 0 };
    long long reported { 0 };
    bool writeFailed { false };
};

HttpClient& HttpClient::shared()
{
    static HttpClient* instance = new HttpClient();
    return *instance;
}

HttpClient::HttpClient()
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    m_multi = curl_multi_init();
}

std::size_t HttpClient::onBody(char* data, std::size_t size, std::size_t count, void* opaque)
{
    auto* transfer = static_cast<Transfer*>(opaque);
    std::size_t bytes = size * count;
    if (!transfer->isDownload) {
        transfer->response.m_body.insert(transfer->response.m_body.end(), data, data + bytes);
        return bytes;
    }
    if (!transfer->file || std::fwrite(data, 1, bytes, transfer->file) != bytes) {
        transfer->writeFailed = true;
        return 0; // stops the transfer
    }
    transfer->received += static_cast<long long>(bytes);
    return bytes;
}

CURL* HttpClient::newHandle(const std::string& url, Transfer& transfer)
{
    CURL* handle = curl_easy_init();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &HttpClient::onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, transfer.error);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, m_connectSeconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, m_stallSeconds);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_PRIVATE, &transfer);
    return handle;
}

void HttpClient::send(const std::string& method, const std::string& url, const std::string& body, HttpResponseCallback callback)
{
    auto transfer = std::make_unique<Transfer>();
    transfer->url = url;
    transfer->callback = std::move(callback);
    transfer->requestBody = body;
    CURL* handle = newHandle(url, *transfer);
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
    Monitor::report("http", { { "method", method }, { "url", url }, { "body", body } });
    curl_multi_add_handle(m_multi, handle);
    m_transfers.push_back(std::move(transfer));
}

void HttpClient::download(const std::string& url, const std::string& path, DownloadCallbacks callbacks)
{
    auto transfer = std::make_unique<Transfer>();
    transfer->url = url;
    transfer->isDownload = true;
    transfer->download = std::move(callbacks);
    transfer->path = path;
    transfer->partPath = path + ".part";
    transfer->file = std::fopen(transfer->partPath.c_str(), "wb");
    Monitor::report("download", { { "url", url }, { "path", path } });
    transfer->handle = newHandle(url, *transfer);
    curl_multi_add_handle(m_multi, transfer->handle);
    m_transfers.push_back(std::move(transfer));
}

void HttpClient::finish(Transfer& transfer, int curlCode)
{
    long status = 0;
    curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
    curl_multi_remove_handle(m_multi, transfer.handle);
    curl_easy_cleanup(transfer.handle);
    transfer.handle = nullptr;
    if (!transfer.isDownload) {
        // A transport failure reaches the callback as a status other than 200.
        transfer.response.m_status = curlCode == CURLE_OK ? status : 0;
        transfer.response.m_error = curlCode == CURLE_OK ? "" : (transfer.error[0] ? transfer.error : curl_easy_strerror(static_cast<CURLcode>(curlCode)));
        Monitor::report("http_done", { { "url", transfer.url }, { "status", static_cast<int>(transfer.response.m_status) } });
        if (transfer.callback)
            transfer.callback(this, &transfer.response);
        return;
    }
    bool closed = transfer.file && std::fclose(transfer.file) == 0;
    transfer.file = nullptr;
    std::error_code failure;
    std::string error;
    if (curlCode != CURLE_OK)
        error = transfer.writeFailed ? "cannot write " + transfer.partPath : (transfer.error[0] ? transfer.error : curl_easy_strerror(static_cast<CURLcode>(curlCode)));
    else if (status != 200)
        error = "status " + std::to_string(status);
    else if (!closed)
        error = "cannot write " + transfer.partPath;
    if (error.empty()) {
        std::filesystem::rename(transfer.partPath, transfer.path, failure);
        if (failure)
            error = "cannot move the download to " + transfer.path + ": " + failure.message();
    }
    if (!error.empty())
        std::filesystem::remove(transfer.partPath, failure);
    Monitor::report("download_done", { { "url", transfer.url }, { "ok", error.empty() }, { "error", error } });
    if (error.empty()) {
        if (transfer.download.onSuccess)
            transfer.download.onSuccess();
    } else if (transfer.download.onError) {
        transfer.download.onError(curlCode != CURLE_OK ? 1 : 2, curlCode != CURLE_OK ? curlCode : static_cast<int>(status), error);
    }
}

void HttpClient::cancelAll()
{
    for (auto& transfer : m_transfers) {
        curl_multi_remove_handle(m_multi, transfer->handle);
        curl_easy_cleanup(transfer->handle);
        if (transfer->file) {
            std::fclose(transfer->file);
            std::error_code ignored;
            std::filesystem::remove(transfer->partPath, ignored);
        }
    }
    m_transfers.clear();
}

void HttpClient::deliverFinishedWork()
{
    if (m_transfers.empty())
        return;
    int running = 0;
    if (m_frameWait > 0)
        curl_multi_wait(m_multi, nullptr, 0, m_frameWait, nullptr);
    curl_multi_perform(m_multi, &running);
    // Progress once a frame for every download that moved.
    for (auto& transfer : m_transfers) {
        if (!transfer->isDownload || !transfer->handle || transfer->received == transfer->reported)
            continue;
        curl_off_t expected = -1;
        curl_easy_getinfo(transfer->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
        long long step = transfer->received - transfer->reported;
        transfer->reported = transfer->received;
        if (transfer->download.onProgress)
            transfer->download.onProgress(step, transfer->received, static_cast<long long>(expected));
    }
    std::vector<std::pair<Transfer*, int>> done;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        Transfer* transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        done.emplace_back(transfer, static_cast<int>(message->data.result));
    }
    // Oldest first: in the order the transfers started.
    std::sort(done.begin(), done.end(), [this](const auto& a, const auto& b) {
        auto position = [this](Transfer* t) {
            return std::find_if(m_transfers.begin(), m_transfers.end(), [t](const auto& owned) { return owned.get() == t; });
        };
        return position(a.first) < position(b.first);
    });
    for (auto& [transfer, code] : done) {
        auto owned = std::find_if(m_transfers.begin(), m_transfers.end(), [t = transfer](const auto& o) { return o.get() == t; });
        if (owned == m_transfers.end())
            continue;
        std::unique_ptr<Transfer> keep = std::move(*owned);
        m_transfers.erase(owned);
        // A callback may start new transfers; they go on in later frames.
        finish(*keep, code);
    }
}

}
