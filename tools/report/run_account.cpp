/*
 * Turns a run's trace, one JSON object per line, into a RunAccount and words its result for
 * people. readAccount goes through the lines once, in order, and the kind of event decides what is
 * filled in. An event is read against what earlier ones left behind: the current step, the
 * preferences stored so far, the pictures taken and the transfers still open. Which step failed is
 * known only from the flow's end, so that is filled in after the loop. The RunAccount methods and
 * accountText then derive their texts from the finished account without changing it.
 */
#include "tools/report/run_account.h"

#include "engine/services/json_text.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <sstream>

namespace raro::report {

namespace {

std::string fileNameOf(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

std::string frameNote(long frame, const std::string& text)
{
    return "frame " + std::to_string(frame) + ": " + text;
}

// Storing one of these keys adds a note to the account; other keys show up only in the preferences
// of later visits.
bool isAnswerKey(const std::string& key)
{
    return key == "Gender" || key == "Age" || key == "XP";
}

}

std::string RunAccount::result() const
{
    if (status == "completed")
        return "completed";
    if (status == "app_ended")
        return reason.empty() ? "the app ended" : "the app ended itself (" + reason + ")";
    if (status == "failed")
        return line > 0 ? "failed at line " + std::to_string(line) + ": " + reason : "failed: " + reason;
    if (status == "timeout")
        return "timed out at line " + std::to_string(line) + ": " + reason;
    // An account without a flow_end event keeps its empty status and ends up here; failed() counts
    // it as a failure too.
    return "unknown: the trace has no end (the run was killed or is still going)";
}

namespace {

// Pairs each end with its start: by the trace's id, or (in traces without ids) in order by URL.
class OpenTransfers {
public:
    void started(int id, const std::string& url, std::size_t index)
    {
        // An id of 0 or less counts as no id. Several open transfers of one URL then wait in a
        // queue, oldest first.
        if (id > 0)
            m_byId[id] = index;
        else
            m_byUrl[url].push_back(index);
    }
    // The index of the request that ended, or -1.
    long ended(int id, const std::string& url)
    {
        // The same test as in started(), so that an end looks in the container its start went
        // into.
        if (id > 0) {
            auto found = m_byId.find(id);
            if (found == m_byId.end())
                return -1;
            const auto index = static_cast<long>(found->second);
            // The entry goes once it is matched, so a second end with the same id yields -1 and
            // can't overwrite a finished transfer.
            m_byId.erase(found);
            return index;
        }
        auto& waiting = m_byUrl[url];
        if (waiting.empty())
            return -1;
        // With starts at index 4 and 7 for the same URL, the first end gives 4 and the next gives
        // 7.
        const auto index = static_cast<long>(waiting.front());
        waiting.pop_front();
        return index;
    }

private:
    std::map<int, std::size_t> m_byId;
    std::map<std::string, std::deque<std::size_t>> m_byUrl;
};

std::string parametersText(const Variant& params)
{
    return params.getType() == Variant::Type::String ? params.asString() : toJsonText(params);
}

}

RunAccount readAccount(const std::string& traceText)
{
    RunAccount account;
    // Requests and downloads are paired apart, so an id or URL found in both can't match an end
    // with the wrong start. The indexes in both point into the one list account.requests.
    OpenTransfers requests, downloads;
    // Holds the latest value for a key up to the current trace line, and hands the keys over
    // sorted, as Preferences expects.
    std::map<std::string, std::string> stored;
    std::string step = "launch";
    std::istringstream lines(traceText);
    for (std::string line; std::getline(lines, line);) {
        const Result<Variant> parsed = parseJsonText(line);
        if (!parsed || parsed->getType() != Variant::Type::Map)
            continue;
        const VariantMap& event = parsed->mapRef();
        const std::string kind = valueOf(event, "ev").asString();
        const long frame = static_cast<long>(valueOf(event, "frame").asInt());
        const std::string url = valueOf(event, "url").asString();
        const int id = valueOf(event, "id").asInt();
        account.lastFrame = std::max(account.lastFrame, frame);
        if (kind == "run_start") {
            account.flow = valueOf(event, "flow").asString();
            account.started = valueOf(event, "started").asString();
            account.width = valueOf(event, "width").asInt();
            account.height = valueOf(event, "height").asInt();
        } else if (kind == "step") {
            // This stays set after step_done, so a screen that appears between two steps is
            // credited to the earlier one.
            step = valueOf(event, "command").asString();
            Step ran;
            ran.line = valueOf(event, "line").asInt();
            ran.command = step;
            ran.frame = frame;
            ran.outcome = "ok";
            // The cast comes before the subtraction, so an empty list gives -1, meaning no
            // picture; with 3 pictures the index is 2.
            ran.picture = static_cast<int>(account.pictures.size()) - 1;
            account.steps.push_back(ran);
        } else if (kind == "step_done" && !account.steps.empty()) {
            // The end is credited to the step started last, without comparing line numbers, so
            // steps must not overlap in the trace.
            Step& ran = account.steps.back();
            ran.endFrame = frame;
            ran.wallMs = valueOf(event, "ms").asInt();
            ran.picture = static_cast<int>(account.pictures.size()) - 1;
        } else if (kind == "screen" && !valueOf(event, "name").asString().empty()) {
            // The preferences are copied at this moment, so a value stored later doesn't change
            // what an earlier visit shows.
            account.visits.push_back({ valueOf(event, "name").asString(), frame, step, -1, Preferences(stored.begin(), stored.end()) });
        } else if (kind == "screenshot") {
            const Picture picture { valueOf(event, "path").asString(), valueOf(event, "screen").asString(), valueOf(event, "cause").asString(), frame };
            // A screen's own picture is the first one taken for it after it was shown.
            if (picture.cause == "screen" && !account.visits.empty() && account.visits.back().picture < 0
                && account.visits.back().screen == picture.screen)
                account.visits.back().picture = static_cast<int>(account.pictures.size());
            // The visit's index is taken before this push and the step's after it, hence the
            // subtraction there. With 5 pictures before, both get index 5.
            account.pictures.push_back(picture);
            // A step's picture is the last one taken by its end; the run's last picture, taken
            // at a failure, shows what the failing step left.
            if (!account.steps.empty() && (account.steps.back().endFrame < 0 || picture.cause == "flow_end"))
                account.steps.back().picture = static_cast<int>(account.pictures.size()) - 1;
        } else if (kind == "http" || kind == "download") {
            Request request;
            request.id = id;
            request.download = kind == "download";
            request.method = request.download ? "GET" : valueOf(event, "method").asString();
            request.url = url;
            request.sent = valueOf(event, request.download ? "path" : "body").asString();
            request.file = fileNameOf(request.sent);
            request.frame = frame;
            // A transfer starts out as failed and keeps this outcome unless its end event arrives,
            // so one cut off by the end of the run shows up as failed.
            request.outcome = request.download ? "unfinished" : "no answer";
            request.failed = true;
            (request.download ? downloads : requests).started(id, url, account.requests.size());
            account.requests.push_back(request);
        } else if (kind == "http_done" || kind == "download_done") {
            const bool download = kind == "download_done";
            const long index = (download ? downloads : requests).ended(id, url);
            if (index < 0)
                continue;
            // The reference stays valid because nothing is added to the list while it is in use,
            // and the index does because requests are only ever appended.
            Request& request = account.requests[static_cast<std::size_t>(index)];
            request.endFrame = frame;
            // A missing field becomes -1, which keeps "unknown" apart from a measured 0.
            request.wallMs = event.count("ms") ? valueOf(event, "ms").asInt() : -1;
            request.size = event.count("size") ? valueOf(event, "size").asDouble() : -1;
            if (download) {
                const bool ok = valueOf(event, "ok").asBool();
                request.outcome = ok ? "finished" : "failed: " + valueOf(event, "error").asString();
                request.failed = !ok;
                account.notes.push_back(frameNote(frame, "download of " + request.file + " " + request.outcome));
            } else {
                request.status = valueOf(event, "status").asInt();
                request.answer = valueOf(event, "body").asString();
                const std::string why = valueOf(event, "error").asString();
                request.outcome = request.status > 0 ? "status " + std::to_string(request.status)
                                                     : "no answer (" + (why.empty() ? std::string("the connection failed") : why) + ")";
                // Status 204 passes; 302 and 404 count as failed, and so does 0, which stands for
                // no answer.
                request.failed = request.status < 200 || request.status >= 300;
            }
        } else if (kind == "bridge_out" || kind == "bridge_in") {
            const std::string receiver = valueOf(event, "receiver").asString();
            account.messages.push_back({ frame, kind == "bridge_out" ? "to Java" : "from Java",
                                         (receiver.empty() ? "" : receiver + ": ") + valueOf(event, "method").asString(),
                                         parametersText(valueOf(event, "params")) });
        } else if (kind == "java_call") {
            account.messages.push_back({ frame, "Java call", valueOf(event, "class").asString() + "." + valueOf(event, "method").asString(),
                                         valueOf(event, "static").asBool() ? "static, no parameters" : "on the instance, no parameters" });
        } else if (kind == "open_url") {
            account.messages.push_back({ frame, "open URL", url, "" });
        } else if (kind == "print" || kind == "log") {
            account.logs.push_back({ frame, kind, valueOf(event, "text").asString() });
        } else if (kind == "pref") {
            const std::string key = valueOf(event, "key").asString(), value = valueOf(event, "value").asString();
            stored[key] = value;
            if (isAnswerKey(key))
                account.notes.push_back(frameNote(frame, "stored " + key + " = " + value));
        } else if (kind == "quit") {
            account.notes.push_back(frameNote(frame, "the app ended"));
            // Gives a step without a step_done its end. Later pictures then no longer go to it,
            // except one whose cause is "flow_end".
            if (!account.steps.empty() && account.steps.back().endFrame < 0)
                account.steps.back().endFrame = frame;
        } else if (kind == "flow_end") {
            account.status = valueOf(event, "status").asString();
            account.line = valueOf(event, "line").asInt();
            account.reason = valueOf(event, "reason").asString();
        }
    }
    // Steps carry the outcome "ok" until this point. A run with status "app_ended" leaves them
    // that way.
    if (account.status == "failed" || account.status == "timeout") {
        for (auto& ran : account.steps) {
            if (ran.line == account.line) {
                ran.outcome = (account.status == "timeout" ? "timed out: " : "failed: ") + account.reason;
                ran.failed = true;
            }
        }
    }
    return account;
}

std::string RunAccount::flowName() const
{
    return flow.empty() ? "no flow" : fileNameOf(flow);
}

std::string RunAccount::failedAt() const
{
    if (!failed() || line <= 0)
        return "";
    return (flow.empty() ? std::string("flow") : flow) + ":" + std::to_string(line);
}

std::string accountText(const RunAccount& account)
{
    std::ostringstream out;
    out << "Result: " << account.result() << "\n";
    out << "Screens visited:\n";
    char row[512];
    for (std::size_t i = 0; i < account.visits.size(); ++i) {
        const Visit& visit = account.visits[i];
        // The width pads a short screen name to 17 characters to line up the columns; a longer
        // name isn't cut but pushes the rest to the right.
        std::snprintf(row, sizeof row, "  %2zu. %-17s frame %5ld   after: %s\n", i + 1, visit.screen.c_str(), visit.frame, visit.step.c_str());
        out << row;
    }
    out << "Along the way:\n";
    for (const auto& note : account.notes)
        out << "  " << note << "\n";
    return out.str();
}

}
