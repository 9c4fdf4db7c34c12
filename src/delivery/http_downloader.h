// httpDownloader: the one gateway between the app and the maker's server. Form requests (an HTTP
// POST of a name=value&... body to a server path, the outcome handed to the caller's callback),
// and the content pack: its download to writable path + "data.zip", its install as the pack
// folder writable path + "Raro/", and the flags that say whether a complete pack is there.
#pragma once

#include "engine/base/weak_ptr.h"
#include "engine/services/background_tasks.h"
#include "engine/services/http_client.h"
#include "src/delivery/pack_stream.h"
#include "src/delivery/server_contract.h"

#include <cstdint>
#include <memory>
#include <string>

namespace raro::app {

class httpDownloader {
public:
    static constexpr const char* kPackPathFormat = ServerContract::kPackPathFormat;
    static constexpr const char* kPlatform = "ANDROID";
    static constexpr const char* kZipName = "data.zip";

    static httpDownloader* getInstance();
    static void destroyInstance();
    virtual ~httpDownloader();

    // POSTs body (used as it stands) to url; the callback runs later, on the main thread.
    // Each returns the request's id, for its owner to cancel.
    HttpClient::TransferId httpcallFun(const std::string& url, HttpResponseCallback callback, const std::string& body);
    HttpClient::TransferId httprequest(const std::string& method, const std::string& url, HttpResponseCallback callback, const char* data,
                                       std::size_t length);
    HttpClient::TransferId httprequest(const std::string& method, const std::string& url, HttpResponseCallback callback);
    // Starts the pack download for the name, the platform and the resolution class. Worker
    // threads unpack the pack while it arrives (pack_stream.h); once it is whole and checked it is
    // put in place as readZipandExtract does, in a later frame.
    void downloadFileToFolder(const std::string& name);
    // Installs the downloaded pack in the installed one's place (pack_install.h), all of it now;
    // a refused or failed one sets isZipError and leaves the installed pack and
    // "isDownloadsuccess" as they were.
    void readZipandExtract();
    void addSearchPath(const std::string& path);

    // The pack download's side, public for tests that play the download: the download to zipPath
    // has begun (its temporary file exists) and is followed by workers; it has succeeded (the
    // archive is whole at zipPath); it has failed.
    void followPackDownload(const std::string& zipPath, std::shared_ptr<DownloadWatch> watch);
    void packDownloaded();
    void packDownloadFailed();
    // True while a pack is on its way: downloading, or being put in place.
    bool packUnderWay() const { return m_pack != nullptr; }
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

    // The running pack download's progress in whole percent: the bytes received and the bytes
    // unpacked together, each counting half.
    int32_t progressPercent { 0 };
    float bytesExpected { 0 };
    float bytesReceived { 0 };
    // Set when the running pack download ended in an error, so the loading screen can say so.
    bool downloadFailed { false };

private:
    void showProgress();
    void reportTenths();
    // Once a frame while a pack is on its way: true when it has ended.
    bool pollPack();
    void endPack();
    // What the pack's last progress said, in whole bytes.
    long long m_received { 0 };
    long long m_expected { 0 };
    std::uint64_t m_unpacked { 0 };
    int m_reportedTenths { 0 };
    std::unique_ptr<PackStream> m_pack;
    BackgroundTasks::TaskId m_packTask { 0 };
    HttpClient::TransferId m_packDownload { 0 };
    // The pack download still under way when it goes is cancelled (its temporary file is kept
    // for resumption as after a dropped connection).
    HttpClient::Owned m_transfers;
    // The download's progress and end, arriving after destroyInstance, find no downloader.
    WeakPtrFactory<httpDownloader> m_weakFactory { this }; // last member
};

}
