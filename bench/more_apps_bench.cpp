// Hands the more-apps handler a 10,000-app catalogue answer (seven members an app, about 1.9 MB)
// as the server would, and times the whole answer on the main thread: parse, every slot's seven
// lookups, the catalogue's sorting. The peer, in the same run, is rapidjson's DOM parse of the
// same body alone: the least any reader of that answer pays. Exits 1 when the handler takes 50 ms
// or more.
#include "engine/base/format.h"
#include "engine/services/file_utils.h"
#include "src/promo/more_apps_handler.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

using namespace raro;
using namespace raro::app;

namespace {

std::string catalogueAnswer(int apps)
{
    std::string body = "{";
    for (int i = 1; i <= apps; ++i) {
        body += format(R"("Appname_%d":"App number %d","Path_%d":"app%d.png","Enable_%d":"1","Onelink_%d":"https://example.test/app/%d",)",
                       i, i, i, i, i, i, i);
        body += format(R"("Prority_%d":"%d","Andpack_%d":"com.example.app%d","Iospack_%d":"id%d")", i, apps - i, i, i, i, i);
        body += i < apps ? "," : "}";
    }
    return body;
}

template <typename Work>
double fastestMilliseconds(int rounds, Work work)
{
    double best = 1e9;
    for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

}

int main()
{
    constexpr int kApps = 10000;
    constexpr double kLimitMs = 50;
    const std::string folder = (std::filesystem::temp_directory_path() / "raro-bench-more-apps").string();
    std::filesystem::remove_all(folder);
    FileUtils::shared().setWritablePath(folder);

    const std::string body = catalogueAnswer(kApps);
    std::size_t kept = 0;
    double handler = fastestMilliseconds(5, [&] {
        MoreAppsHandler::destroyInstance();
        HttpResponse response(200, std::vector<char>(body.begin(), body.end()));
        MoreAppsHandler::getInstance()->onHttpRequestCompleted(nullptr, &response);
        kept = MoreAppsHandler::getInstance()->catalogue.size();
    });
    double peer = fastestMilliseconds(5, [&] {
        rapidjson::Document document;
        document.Parse(body.c_str(), body.size());
    });
    std::printf("more-apps answer: %d apps, %.2f MB, %zu kept; handler %.1f ms (limit below %.0f), "
                "rapidjson DOM parse alone %.1f ms, handler / parse = %.1f; fastest of 5\n",
                kApps, body.size() / 1e6, kept, handler, kLimitMs, peer, handler / peer);
    std::filesystem::remove_all(folder);
    return handler < kLimitMs && kept == kApps ? 0 : 1;
}
