// Hands the more-apps handler a 10,000-app catalogue answer (seven members an app, about 2 MB)
// as the network client would, and times the whole answer on the main thread: parse, every slot's
// seven lookups, the installed-app question sent over the bridge for every kept app (its text
// handed to an endpoint, as the Java side receives it on a phone), the catalogue's sorting, the
// answer freed. The peer, in the same run, is rapidjson's DOM parse of the same body alone (the
// document freed too): the least any reader of that answer pays. Fastest of 9 rounds each; a
// round's fresh handler and response are made before its clock starts. Exits 1 when the handler
// takes 50 ms or more. The same handler with raro-sim's trace written to a file is measured too,
// and printed without a target: the trace is a tool's, not the app's.
#include "bench/work_folder.h"
#include "engine/base/format.h"
#include "engine/services/file_utils.h"
#include "engine/services/message_bridge.h"
#include "host/trace.h"
#include "src/promo/more_apps_handler.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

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

// The fastest of the rounds: each starts from a fresh handler and a response that holds the body,
// as the network client hands it over; only the handler's own work is timed.
template <typename Prepare, typename Work>
double fastestMilliseconds(int rounds, Prepare prepare, Work work)
{
    double best = 1e9;
    for (int round = 0; round < rounds; ++round) {
        auto prepared = prepare();
        auto start = std::chrono::steady_clock::now();
        work(prepared);
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

}

int main()
{
    constexpr int kApps = 10000;
    constexpr double kLimitMs = 50;
    constexpr int kRounds = 9;
    const raro::bench::WorkFolder work("more-apps");
    const std::string folder = work.string();
    FileUtils::shared().setWritablePath(folder);

    const std::string body = catalogueAnswer(kApps);
    std::size_t messages = 0;
    MessageBridge::shared().setJavaEndpoint([&](const std::string& text) { messages += !text.empty(); });
    std::size_t kept = 0;
    auto freshHandlerAndResponse = [&] {
        MoreAppsHandler::destroyInstance();
        MoreAppsHandler::getInstance();
        messages = 0;
        return std::make_unique<HttpResponse>(200, std::vector<char>(body.begin(), body.end()));
    };
    auto handleTheAnswer = [&](const std::unique_ptr<HttpResponse>& response) {
        MoreAppsHandler::getInstance()->onHttpRequestCompleted(nullptr, response.get());
        kept = MoreAppsHandler::getInstance()->catalogue.size();
    };
    double handler = fastestMilliseconds(kRounds, freshHandlerAndResponse, handleTheAnswer);
    const std::size_t sent = messages;
    double peer = fastestMilliseconds(kRounds, [] { return 0; }, [&](int) {
        rapidjson::Document document;
        document.Parse(body.c_str(), body.size());
    });
    double traced = 0;
    {
        sim::Trace trace(folder + "/trace.jsonl");
        traced = fastestMilliseconds(kRounds, freshHandlerAndResponse, handleTheAnswer);
    }
    std::printf("more-apps answer: %d apps, %.2f MB, %zu kept, %zu bridge messages; handler %.1f ms (limit below %.0f), "
                "rapidjson DOM parse alone %.1f ms, handler / parse = %.1f; with the trace written to a file %.1f ms; fastest of %d\n",
                kApps, body.size() / 1e6, kept, sent, handler, kLimitMs, peer, handler / peer, traced, kRounds);
    MoreAppsHandler::destroyInstance();
    std::filesystem::remove_all(folder);
    return handler < kLimitMs && kept == kApps && sent == kApps ? 0 : 1;
}
