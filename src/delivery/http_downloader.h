// httpDownloader: the one gateway between the app and the maker's server. Form requests (an HTTP
// POST of a name=value&... body to a server path, the outcome handed to the caller's callback),
// and the content pack: its download to writable path + "data.zip", its install as the pack
// folder writable path + "Raro/", and the flags that say whether a complete pack is there.
#pragma once

#include "engine/base/weak_ptr.h"
#include "engine/services/http_client.h"
#include "src/delivery/server_contract.h"

#include <string>

namespace raro::app {

class httpDownloader {
public:
    static constexpr const char* kPackPathFormat = ServerContract::kPackPathFormat;
    static constexpr const char* kPlatform = "ANDROID";
    static constexpr const char* kZipName = "data.zip";

    static httpDownloader* getInstance();
    static void destroyInstance();
    virtual ~httpDownloader() = default;

    // POSTs body (used as it stands) to url; the callback runs later, on the main thread.
    // Each returns the request's id, for its owner to cancel.
    HttpClient::TransferId httpcallFun(const std::string& url, HttpResponseCallback callback, const std::string& body);
    HttpClient::TransferId httprequest(const std::string& method, const std::string& url, HttpResponseCallback callback, const char* data,
                                       std::size_t length);
    HttpClient::TransferId httprequest(const std::string& method, const std::string& url, HttpResponseCallback callback);
    // Starts the pack download for the name, the platform and the resolution class.
    void downloadFileToFolder(const std::string& name);
    // Installs the downloaded pack in the installed one's place (pack_install.h); a refused or
    // failed one sets isZipError and leaves the installed pack and "isDownloadsuccess" as they were.
    void readZipandExtract();
    void addSearchPath(const std::string& path);
    // True when the path is empty, has no slash, or no dot after its last slash.
    static bool isDirectory(const std::string& path);

    // The server address of a path: the server base address followed by the path.
    static std::string serverUrl(const std::string& path);
    // Posts body to the server path (httpcallFun on serverUrl(path)).
    HttpClient::TransferId post(const std::string& path, const std::string& body, HttpResponseCallback callback);
    // The body most endpoints take: "gameId=%s" with the game identifier.
    static std::string gameIdBody();
    // A response's body as text, up to its first zero byte.
    static std::string responseText(const HttpResponse& response);
    // A value made safe to stand in a form body: every byte but letters, digits and "-._~" as %XX.
    static std::string formValue(const std::string& value);

    int32_t progressPercent { 0 };
    float bytesExpected { 0 };
    float bytesReceived { 0 };
    // Set when the running pack download ended in an error, so the loading screen can say so.
    bool downloadFailed { false };

private:
    // The pack download still under way when it goes is cancelled (its temporary file is kept
    // for resumption as after a dropped connection).
    HttpClient::Owned m_transfers;
    // The download's progress and end, arriving after destroyInstance, find no downloader.
    WeakPtrFactory<httpDownloader> m_weakFactory { this }; // last member
};

}
