// The server-answer reader and every answer handler, fed the fuzzer's bytes as a 200 answer.
#include "engine/services/server_answer.h"
#include "fuzz/fuzz_support.h"
#include "src/ads/ads_handler.h"
#include "src/ads/placement_handler.h"
#include "src/core/utility.h"
#include "src/delivery/update_version.h"
#include "src/promo/more_apps_handler.h"

using namespace raro;
using namespace raro::app;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    raro::fuzz::world();
    std::string body(reinterpret_cast<const char*>(data), size);
    if (const Result<ServerAnswer> answer = ServerAnswer::parse(body))
        (void)answer->getString("version", "Unknown");
    HttpResponse response(200, std::vector<char>(body.begin(), body.end()));
    AdsHandler::getInstance()->onHttpRequestCompleted(nullptr, &response);
    PlacementHandler::getInstance()->onHttpRequestCompleted(nullptr, &response);
    MoreAppsHandler::getInstance()->onHttpRequestCompleted(nullptr, &response);
    // The store answer opens nothing without a main menu; the content answer may ask for a
    // download, which goes nowhere without a server and is dropped before the next input.
    UpdateVersion::getInstance()->onStoreVersion(nullptr, &response);
    UpdateVersion::getInstance()->onLevelVersion(nullptr, &response);
    HttpClient::shared().cancelAll();
    MoreAppsHandler::getInstance()->catalogue.clear();
    return 0;
}
