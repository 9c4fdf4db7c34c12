// What a raro-sim trace says about its run: which flow ran and when (run_start), how it ended
// (flow_end), the flow's steps with their frames, wall times and the screen after each, the
// screens in order with the step that led to each and the preferences stored by then, every
// picture taken (screenshot events), the server requests and downloads with their outcomes, the
// bridge messages and Java calls, the printed and logged lines, and the notable moments.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace raro::report {

// A screenshot the run wrote, as its screenshot event names it.
struct Picture {
    std::string path;   // as raro-sim wrote it (absolute)
    std::string screen;
    std::string cause;  // "screen", "command" or "flow_end"
    long frame { 0 };
};

using Preferences = std::vector<std::pair<std::string, std::string>>; // key, value; in key order

struct Visit {
    std::string screen;
    long frame { 0 };
    std::string step;          // the flow line that led to it, "launch" before the first
    int picture { -1 };        // its screenshot in pictures, -1 when none was taken
    Preferences preferences;   // what was stored when it was shown
};

struct Step {
    int line { 0 };
    std::string command;
    long frame { 0 };
    long endFrame { -1 };      // -1: the trace does not say (no step_done)
    int wallMs { -1 };         // the step's wall-clock time, -1 when unknown
    std::string outcome;       // "ok", or why it failed or timed out
    bool failed { false };
    int picture { -1 };        // the latest picture taken by the step's end, -1 when none
};

// A server request or a download.
struct Request {
    int id { 0 };              // the trace's id, 0 in traces without one
    bool download { false };
    std::string method;        // "GET" for a download
    std::string url;
    std::string sent;          // a request's body; a download's file
    long frame { 0 };
    long endFrame { -1 };      // -1: it never ended
    int wallMs { -1 };
    int status { 0 };
    double size { -1 };        // bytes of the answer or the file, -1 when unknown
    std::string answer;        // a JSON answer, as the trace holds it
    std::string outcome;       // "status 200", "no answer", "finished", "failed: ERROR", ...
    bool failed { false };
    std::string file;          // a download's file name
};

// A bridge message, a Java call or an opened link.
struct Message {
    long frame { 0 };
    std::string kind;          // "to Java", "from Java", "Java call", "open URL"
    std::string name;          // the method, the class and method, or the URL
    std::string parameters;    // JSON text, or the call's form
};

struct LogLine {
    long frame { 0 };
    std::string kind;          // "print" or "log"
    std::string text;
};

struct RunAccount {
    std::string flow;          // run_start: the flow file; "" when the trace has no run_start
    std::string started;       // run_start: the wall-clock start, ISO 8601 UTC
    int width { 0 }, height { 0 };
    long lastFrame { 0 };
    std::string status;        // the flow_end status; "" when the trace has none
    int line { 0 };
    std::string reason;
    std::vector<Picture> pictures;
    std::vector<Visit> visits;
    std::vector<Step> steps;
    std::vector<Request> requests; // downloads among them, in the order they started
    std::vector<Message> messages;
    std::vector<LogLine> logs;
    std::vector<std::string> notes;

    // True for a run that did not end as its flow meant: failed, timed out, or no end recorded.
    bool failed() const { return status != "completed" && status != "app_ended"; }
    // One line: "completed", "the app ended itself; ...", "failed at line N: REASON", ...
    std::string result() const;
    // The flow's name: its file name, "no flow" without one.
    std::string flowName() const;
    // FLOW:LINE of the line the run failed at, "" when none is to blame.
    std::string failedAt() const;
};

// Reads the trace's lines; lines that are no JSON object are skipped.
RunAccount readAccount(const std::string& traceText);

// The account on standard output: the result, the screens visited, the notable moments.
std::string accountText(const RunAccount& account);

}
