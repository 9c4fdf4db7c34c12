#include "src/delivery/server_answer_reading.h"

#include "engine/base/console.h"
#include "src/core/utility.h"
#include "src/delivery/http_downloader.h"

#include <utility>

namespace raro::app {

std::optional<ServerAnswer> readServerAnswer(const HttpResponse& response, const AnswerHandling& handling)
{
    if (handling.whenDropped && !Utility::isAppInForeGround) {
        handling.whenDropped();
        return std::nullopt;
    }
    Result<ServerAnswer> answer = ServerAnswer::parse(httpDownloader::responseText(response));
    // A 200 whose body is no JSON object fails like any other answer, so a broken answer changes
    // nothing the handler keeps.
    if (response.getResponseCode() != 200 || !answer) {
        if (handling.whenFailed)
            handling.whenFailed();
        Console::print(handling.failureLine);
        return std::nullopt;
    }
    return std::move(*answer);
}

}
