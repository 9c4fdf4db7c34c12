// How the app reads a configuration answer of the maker's server, in one place for every handler:
//  1. an answer that arrives while the app is in the background is dropped, and the handler's
//     whenDropped runs (a handler without whenDropped reads its answers in the background too);
//  2. an answer without status 200, or whose body is not a JSON object, is a failed answer: the
//     handler's whenFailed runs, then its fixed failure line is printed;
//  3. any other answer is the handler's to read.
#pragma once

#include "engine/services/http_client.h"
#include "engine/services/server_answer.h"

#include <functional>
#include <optional>

namespace raro::app {

struct AnswerHandling {
    const char* failureLine;           // printed exactly as given
    std::function<void()> whenFailed;  // may be empty
    std::function<void()> whenDropped; // empty: the answer is read in the background too
};

// The answer to read; empty when it was dropped or failed (and the handling has run).
std::optional<ServerAnswer> readServerAnswer(const HttpResponse& response, const AnswerHandling& handling);

}
