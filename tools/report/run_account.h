// What a raro-sim trace says about its run: how it ended (the flow_end event), the screens in
// order with the step that led to each, the flow's steps, the server requests and the downloads
// with their outcomes, and the notable moments (stored answers, the app's end).
#pragma once

#include <string>
#include <vector>

namespace raro::report {

struct Visit {
    std::string screen;
    long frame { 0 };
    std::string step; // the flow line that led to it, "launch" before the first
};

struct Step {
    int line { 0 };
    std::string command;
    long frame { 0 };
    std::string outcome; // "ok", or why it failed or timed out
    bool failed { false };
};

struct Request {
    std::string method;
    std::string url;
    long frame { 0 };
    std::string outcome; // the status, or "no answer"
    bool failed { false };
};

struct Download {
    std::string file;
    std::string url;
    long frame { 0 };
    std::string outcome; // "finished", "failed: ERROR" or "unfinished"
    bool failed { false };
};

struct RunAccount {
    std::string status; // the flow_end status; "" when the trace has none
    int line { 0 };
    std::string reason;
    std::vector<Visit> visits;
    std::vector<Step> steps;
    std::vector<Request> requests;
    std::vector<Download> downloads;
    std::vector<std::string> notes;

    // True for a run that did not end as its flow meant: failed, timed out, or no end recorded.
    bool failed() const { return status != "completed" && status != "app_ended"; }
    // One line: "completed", "the app ended itself; ...", "failed at line N: REASON", ...
    std::string result() const;
};

// Reads the trace's lines; lines that are no JSON object are skipped.
RunAccount readAccount(const std::string& traceText);

// The account on standard output: the result, the screens visited, the notable moments.
std::string accountText(const RunAccount& account);
// The page: a result banner (red when the run failed), each screenshot linked to itself at full
// size with the screen and step that led to it, then the steps, requests and downloads.
std::string accountPage(const RunAccount& account, const std::vector<std::string>& pictures);

}
