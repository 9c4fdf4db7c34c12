#include "tools/devserver/demo_server.h"

#include "engine/base/format.h"
#include "engine/base/variant.h"
#include "engine/services/json_text.h"
#include "src/delivery/server_contract.h"
#include "tools/devserver/worker_pool.h"

#include <httplib.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>

namespace raro::devserver {

namespace {
using app::ServerContract::kFormPaths;
namespace Path = app::ServerContract::Path;
// The demo app's folder and platform in the pack and picture paths.
constexpr const char* kAppFolder = "Raro";
constexpr const char* kPlatform = "ANDROID";
const char* const kPackClasses[] = { "HDR", "HD", "SD" };
constexpr time_t kWriteTimeoutSeconds = 60;
const std::string kPicturesPath = format(app::ServerContract::kPicturesPathFormat, kAppFolder);

struct NamedFault {
    const char* name;
    Fault fault;
};
constexpr NamedFault kFaultNames[] = {
    { "reset", Fault::Reset }, { "hang", Fault::Hang }, { "trickle", Fault::Trickle }, { "truncate", Fault::Truncate },
};
}

bool faultNamed(const std::string& name, Fault& fault)
{
    for (const auto& known : kFaultNames) {
        if (name == known.name) {
            fault = known.fault;
            return true;
        }
    }
    return false;
}

bool holdsAPack(const std::string& folder)
{
    for (const char* resolutionClass : kPackClasses) {
        struct stat status {};
        if (::stat((folder + "/" + resolutionClass).c_str(), &status) == 0 && S_ISDIR(status.st_mode))
            return true;
    }
    return false;
}

std::string faultNames()
{
    std::string names;
    for (const auto& known : kFaultNames)
        names += (names.empty() ? "" : ", ") + std::string(known.name);
    return names;
}

DemoServer::DemoServer(std::string packFolder) : m_packFolder(std::move(packFolder)), m_answers(defaultAnswers()) {}

DemoServer::~DemoServer()
{
    stop();
}

std::map<std::string, Answer> DemoServer::defaultAnswers()
{
    return {
        { Path::downloadsNotice, { 200, "1" } },
        { Path::storeVersion, { 200, "0" } },
        { Path::levelUpdate, { 200, R"({"version":"1.0"})" } },
        { Path::userInsert, { 200, "1" } },
        { Path::activeUsers, { 200, "1" } },
        { Path::inactiveUser, { 200, "1" } },
        { Path::ads, { 200, R"({"network_1":"AdMob","android_1":"1","network_2":"UnityAds","android_2":"2",)"
                                       R"("network_3":"Vungle","android_3":"3"})" } },
        // The pack's placements, with the server's values: an interstitial every third content
        // screen, a video every fourth preview, the banner on the menus and lists.
        { Path::placements, { 200, R"({"Placement_1":"OnEnter","Interstitial_1":"all","VideoAd_1":"none","Banner_1":"none","ScreenCount_1":"0",)"
                                             R"("Placement_2":"OnLevels","Interstitial_2":"none","VideoAd_2":"none","Banner_2":"none","ScreenCount_2":"0",)"
                                             R"("Placement_3":"MainMenu","Interstitial_3":"none","VideoAd_3":"none","Banner_3":"all","ScreenCount_3":"0",)"
                                             R"("Placement_4":"OnExit","Interstitial_4":"all","VideoAd_4":"none","Banner_4":"none","ScreenCount_4":"0",)"
                                             R"("Placement_5":"GameScene","Interstitial_5":"android","VideoAd_5":"none","Banner_5":"all","ScreenCount_5":"3",)"
                                             R"("Placement_6":"GameOver","Interstitial_6":"none","VideoAd_6":"all","Banner_6":"none","ScreenCount_6":"4",)"
                                             R"("Placement_7":"OnLoad","Interstitial_7":"none","VideoAd_7":"none","Banner_7":"all","ScreenCount_7":"0"})" } },
        { Path::moreAppsSwitch, { 200, "1" } },
        // Four apps: the third is disabled, the fourth is the package the demo reports installed.
        { Path::moreAppsCatalogue, { 200, R"({"Appname_1":"Pose Timer","Path_1":"moreapp_1.png","Enable_1":"1","Onelink_1":"https://apps.example.invalid/pose-timer","Prority_1":"2","Andpack_1":"com.stridewell.posetimer","Iospack_1":"posetimer",)"
                                                R"("Appname_2":"Breath Coach","Path_2":"moreapp_2.png","Enable_2":"1","Onelink_2":"https://apps.example.invalid/breath-coach","Prority_2":"1","Andpack_2":"com.stridewell.breathcoach","Iospack_2":"breathcoach",)"
                                                R"("Appname_3":"Old Stretch","Path_3":"moreapp_3.png","Enable_3":"0","Onelink_3":"https://apps.example.invalid/old-stretch","Prority_3":"3","Andpack_3":"com.stridewell.oldstretch","Iospack_3":"oldstretch",)"
                                                R"("Appname_4":"Sleep Sounds","Path_4":"moreapp_4.png","Enable_4":"1","Onelink_4":"https://apps.example.invalid/sleep-sounds","Prority_4":"4","Andpack_4":"com.stridewell.sleepsounds","Iospack_4":"sleepsounds"})" } },
    };
}

void DemoServer::setFault(const std::string& path, Fault fault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults[path] = fault;
}

Fault DemoServer::faultFor(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_faults.find(path);
    return found == m_faults.end() ? Fault::None : found->second;
}

void DemoServer::countServed(const std::string& path, std::size_t bytes, bool sent)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (sent) {
        m_bytesServed += bytes;
        m_bytesByPath[path] += bytes;
    } else {
        m_bytesServed -= bytes;
        m_bytesByPath[path] -= bytes;
    }
}

std::size_t DemoServer::bytesServed(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_bytesByPath.find(path);
    return found == m_bytesByPath.end() ? 0 : found->second;
}

void DemoServer::respond(const std::string& path, std::string body, const char* type, void* opaque)
{
    if (faultFor(path) == Fault::None) {
        // Whole, in one write with its headers: a small answer waits for no acknowledgement.
        countServed(path, body.size(), true);
        static_cast<httplib::Response*>(opaque)->set_content(body, type);
        return;
    }
    auto shared = std::make_shared<std::string>(std::move(body));
    Source source { shared->size(), [shared](std::size_t offset, std::size_t length, char* out) {
                       std::copy_n(shared->data() + offset, length, out);
                       return true;
                   } };
    respond(path, std::move(source), type, opaque);
}

void DemoServer::respond(const std::string& path, Source source, const char* type, void* opaque)
{
    auto& response = *static_cast<httplib::Response*>(opaque);
    const Fault fault = faultFor(path);
    if (fault == Fault::Hang) {
        // Held until the fault is lifted or the server stops, two minutes at most.
        for (int i = 0; i < 12000 && !m_stopping && faultFor(path) == Fault::Hang; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // reset: half the body, then the connection drops; truncate: all of it, but a length that
    // promises more; trickle: one byte every 50 ms.
    const std::size_t size = source.size;
    const std::size_t announced = fault == Fault::Truncate ? size + 4096 : size;
    const std::size_t sent = fault == Fault::Reset ? size / 2 : size;
    const std::size_t step = fault == Fault::Trickle ? 1 : std::size_t { 256 } << 10;
    const bool slow = fault == Fault::Trickle;
    auto read = std::make_shared<Source>(std::move(source));
    // One window for the whole answer, filled from the file before each write.
    std::shared_ptr<char[]> window(new char[step]);
    response.set_content_provider(announced, type, [this, path, read, window, sent, step, slow](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        if (m_stopping || offset >= sent)
            return false;
        if (slow)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::size_t size = std::min({ length, step, sent - offset });
        if (!read->read(offset, size, window.get()))
            return false;
        // Counted before the write: once it returns the client may already hold these bytes and
        // read the count, before this thread runs again. A write that fails takes them back.
        countServed(path, size, true);
        if (!sink.write(window.get(), size)) {
            countServed(path, size, false);
            return false;
        }
        return true;
    });
}

// Streams the file from disk, a window at a time. Every answer names the file's validators (an
// ETag of its size and change time, and Last-Modified); a range request is answered with 206 for
// the rest of the file, or with the whole file (200) when its If-Range no longer matches.
std::vector<std::string> DemoServer::faultPaths()
{
    std::vector<std::string> paths(std::begin(kFormPaths), std::end(kFormPaths));
    for (const char* resolution : kPackClasses)
        paths.push_back(format(app::ServerContract::kPackPathFormat, kAppFolder, kPlatform, resolution));
    paths.push_back(kPicturesPath);
    return paths;
}

void DemoServer::serveFile(const std::string& file, const void* opaqueRequest, void* opaque)
{
    const auto& request = *static_cast<const httplib::Request*>(opaqueRequest);
    auto& response = *static_cast<httplib::Response*>(opaque);
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat found {};
    if (fd < 0 || ::fstat(fd, &found) != 0 || !S_ISREG(found.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        response.status = 404;
        return;
    }
    auto handle = std::shared_ptr<int>(new int(fd), [](int* owned) {
        ::close(*owned);
        delete owned;
    });
    const std::size_t size = static_cast<std::size_t>(found.st_size);
    const std::string etag = "\"" + std::to_string(size) + "-" + std::to_string(found.st_mtim.tv_sec) + "." + std::to_string(found.st_mtim.tv_nsec) + "\"";
    const std::string modified = httpDate(found.st_mtim.tv_sec);
    response.set_header("ETag", etag);
    response.set_header("Last-Modified", modified);
    response.set_header("Accept-Ranges", "bytes");
    const std::string ifRange = request.get_header_value("If-Range");
    if (!ifRange.empty() && ifRange != etag && ifRange != modified) {
        // The copy asked for is gone: the whole file. (The router parsed the ranges into the
        // request it owns; they are dropped so that it answers in full.)
        const_cast<httplib::Request&>(request).ranges.clear();
        response.status = 200;
    } else if (request.ranges.size() == 1) {
        auto [first, last] = request.ranges.front();
        if (first < 0 || static_cast<std::size_t>(first) >= size) {
            const_cast<httplib::Request&>(request).ranges.clear();
            response.status = 416;
            response.set_header("Content-Range", "bytes */" + std::to_string(size));
            return;
        }
        (void)last;
    }
    respond(request.path,
            Source { size, [handle](std::size_t offset, std::size_t length, char* out) {
                        return ::pread(*handle, out, length, static_cast<off_t>(offset)) == static_cast<ssize_t>(length);
                    } },
            "application/zip", &response);
}

std::string DemoServer::httpDate(long long seconds)
{
    std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts {};
    gmtime_r(&time, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

void DemoServer::setAnswer(const std::string& path, Answer answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers[path] = std::move(answer);
}

Result<void> DemoServer::configure(const std::string& json)
{
    const Result<Variant> config = parseJsonText(json);
    if (!config)
        return Error { config.error() };
    if (config->getType() != Variant::Type::Map)
        return Error { "the configuration is not a JSON object" };
    struct Change {
        std::string path;
        Answer answer;
        Fault fault;
    };
    std::vector<Change> changes;
    const std::vector<std::string> served = faultPaths();
    for (const auto& [path, value] : config->mapRef()) {
        if (std::find(served.begin(), served.end(), path) == served.end())
            return Error { "unknown key '" + path + "': not a path the server answers" };
        if (value.getType() != Variant::Type::Map)
            return Error { "the entry for " + path + " is not a JSON object" };
        const VariantMap& fields = value.mapRef();
        for (const auto& field : fields) {
            if (field.first != "status" && field.first != "body" && field.first != "fault")
                return Error { "unknown key '" + field.first + "' for " + path + " (known: status, body, fault)" };
        }
        Change change { path, { fields.count("status") ? fields.at("status").asInt() : 200, fields.count("body") ? fields.at("body").asString() : "" },
                        Fault::None };
        if (fields.count("fault") && !faultNamed(fields.at("fault").asString(), change.fault))
            return Error { "unknown fault '" + fields.at("fault").asString() + "' for " + path + " (known: " + faultNames() + ")" };
        changes.push_back(std::move(change));
    }
    for (const auto& change : changes) {
        setAnswer(change.path, change.answer);
        setFault(change.path, change.fault);
    }
    return {};
}

void DemoServer::log(const LoggedRequest& request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back(request);
    if (m_logPath.empty())
        return;
    std::ofstream out(m_logPath, std::ios::app);
    out << toJsonText(VariantMap { { "method", request.method }, { "path", request.path }, { "body", request.body } }) << "\n";
    out.flush();
    if (!out && m_logFailure.empty()) {
        const int error = errno;
        m_logFailure = "cannot write to " + m_logPath + (error ? std::string(": ") + std::strerror(error) : "");
    }
}

std::string DemoServer::logFailure() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_logFailure;
}

std::vector<LoggedRequest> DemoServer::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

bool DemoServer::start(int port, const std::string& address)
{
    m_address = address;
    m_stopping = false;
    m_server = std::make_unique<httplib::Server>();
    // One request a connection: nothing lingers when the server stops.
    m_server->set_keep_alive_max_count(1);
    // Headers and body leave at once: a small answer waits for no acknowledgement.
    m_server->set_tcp_nodelay(true);
    // A phone's link can stall longer than the library's 5 s before a write gives up; like nginx's
    // send_timeout, the server waits a minute and leaves it to the client to call a transfer too slow.
    m_server->set_write_timeout(kWriteTimeoutSeconds, 0);
    // Without the library's SO_REUSEPORT, a port that another server holds cannot be bound;
    // SO_REUSEADDR still lets a restarted server take its port back at once.
    m_server->set_socket_options([](int socket) {
        int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // As many requests at once as httplib's own pool serves, its threads started as needed.
    m_server->new_task_queue = [] { return new WorkerPool(CPPHTTPLIB_THREAD_POOL_COUNT); };
    for (const char* path : kFormPaths) {
        std::string name = path;
        m_server->Post(path, [this, name](const httplib::Request& request, httplib::Response& response) {
            log({ "POST", name, request.body });
            Answer answer;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                answer = m_answers[name];
            }
            response.status = answer.status;
            respond(name, answer.body, "text/plain", &response);
        });
    }
    m_server->Get(R"(/vantorweb/Raro/new/ANDROID/(HDR|HD|SD)/data\.zip)", [this](const httplib::Request& request, httplib::Response& response) {
        log({ "GET", request.path, "" });
        serveFile(m_packFolder + "/" + std::string(request.matches[1]) + "/data.zip", &request, &response);
    });
    m_server->Get(kPicturesPath, [this](const httplib::Request& request, httplib::Response& response) {
        log({ "GET", request.path, "" });
        serveFile(m_packFolder + "/moreapps.zip", &request, &response);
    });
    m_port = port == 0 ? m_server->bind_to_any_port(address) : (m_server->bind_to_port(address, port) ? port : -1);
    if (m_port <= 0)
        return false;
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // The socket is bound already, so early connections wait in its queue; this only bounds the start.
    for (int i = 0; i < 500 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return true;
}

void DemoServer::stop()
{
    m_stopping = true;
    if (m_server)
        m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
    m_server.reset();
}

std::string DemoServer::baseUrl() const
{
    return "http://" + m_address + ":" + std::to_string(m_port);
}

}
