// Flow scripts: one command a line, '#' comments and blank lines ignored. A command's last text
// argument (NAME, TEXT, JSON, FILE, SCREEN) is the rest of the line, spaces included.
#pragma once

#include <string>
#include <vector>

namespace raro::sim {

enum class FlowVerb {
    Frames, WaitScreen, WaitIdle, Tap, TapTag, Touch, Drag, Back, Key, Background, Foreground,
    Bridge, Show, Dump, AssertScreen, AssertVisible, AssertText, Screenshot, Popup,
};

struct FlowCommand {
    int line { 0 };
    std::string source;           // the line as written, trimmed
    FlowVerb verb { FlowVerb::Frames };
    std::string text;             // NAME, TEXT, JSON, FILE or SCREEN; the method for bridge
    std::string json;             // bridge parameters; a popup's description
    std::vector<double> numbers;  // numeric arguments in order
};

struct FlowParseResult {
    bool ok { true };
    int errorLine { 0 };
    std::string error;
    std::vector<FlowCommand> commands;
};

FlowParseResult parseFlow(const std::string& script);

}
