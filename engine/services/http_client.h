// The engine's network work on libcurl's multi interface, polled once a frame (frame step 2): no
// thread, no blocking, and every callback runs on the main thread.
//
//  - HttpClient: asynchronous requests with method, URL and body bytes exactly as given; the
//    completion callback gets the status (0, or another non-200 code, for a transport failure)
//    and the body.
//  - FileDownloader: one task from a URL to a file, with progress (bytes this step, total
//    received, total expected), success and error (code, internal code, text). The file appears
//    only when complete: the bytes go to a temporary file beside it, renamed on success.
// Completions are delivered oldest first. Connections give up after kConnectSeconds; a transfer
// that moves no byte for kStallSeconds is given up. TLS certificates are always verified.
#pragma once

#include "engine/base/ref_counted.h"
#include "engine/services/frame_service.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef void CURLM;
typedef void CURL;

namespace raro {

class HttpClient;

class HttpResponse {
public:
    HttpResponse() = default;
    // An answer as the server gave it, for readers that take one apart.
    HttpResponse(long status, std::vector<char> body) : m_status(status), m_body(std::move(body)) {}
    long getResponseCode() const { return m_status; }          // 200 on success
    const std::vector<char>& getResponseData() const { return m_body; }
    const std::string& getErrorBuffer() const { return m_error; } // why a transfer failed

private:
    friend class HttpClient;
    long m_status { 0 };
    std::vector<char> m_body;
    std::string m_error;
};

using HttpResponseCallback = std::function<void(HttpClient* client, HttpResponse* response)>;

class HttpClient : public FrameService {
public:
    static constexpr long kConnectSeconds = 15;
    static constexpr long kStallSeconds = 60;

    static HttpClient& shared(); // the host registers it with the scene runner

    void send(const std::string& method, const std::string& url, const std::string& body, HttpResponseCallback callback);

    // A download task; the callbacks run on the main thread.
    struct DownloadCallbacks {
        std::function<void(long long step, long long received, long long expected)> onProgress;
        std::function<void()> onSuccess;
        std::function<void(int code, int internalCode, const std::string& text)> onError;
    };
    void download(const std::string& url, const std::string& path, DownloadCallbacks callbacks);

    // How long each frame may wait for network activity while transfers are under way, in
    // milliseconds (0 by default). A host with a virtual clock sets it so that simulated time
    // does not race ahead of the network.
    void setFrameWait(int milliseconds) { m_frameWait = milliseconds; }
    // The time-outs of transfers started from now on, in seconds (defaults above).
    void setTimeouts(long connectSeconds, long stallSeconds)
    {
        m_connectSeconds = connectSeconds;
        m_stallSeconds = stallSeconds;
    }

    // Drops every transfer under way without calling back (the host is shutting down); partial
    // download files are removed.
    void cancelAll();

    void deliverFinishedWork() override;
    bool hasWorkInFlight() const override { return !m_transfers.empty(); }

private:
    HttpClient();
    struct Transfer;
    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* transfer);
    CURL* newHandle(const std::string& url, Transfer& transfer);
    void finish(Transfer& transfer, int curlCode);

    CURLM* m_multi { nullptr };
    int m_frameWait { 0 };
    long m_connectSeconds { kConnectSeconds };
    long m_stallSeconds { kStallSeconds };
    std::vector<std::unique_ptr<Transfer>> m_transfers; // in the order they started
};

}
