// Flow scripts: one command a line, '#' comments and blank lines ignored. A command's last text
// argument (NAME, TEXT, JSON, FILE or SCREEN) is the rest of the line, spaces included. Which
// commands exist and what arguments each takes is the caller's table (host/flow_verbs.h).
#pragma once

#include <string>
#include <vector>

namespace raro::sim {

// The shapes of a command's arguments.
enum class Arguments {
    None,              // nothing
    Count,             // N: a whole number of at least 0
    WholeNumber,       // N: a whole number, negative too
    Point,             // X Y: design points
    Drag,              // X1 Y1 X2 Y2 [FRAMES]
    Text,              // the rest of the line, not empty
    TextThenSeconds,   // NAME [S]: the rest of the line, then optional positive seconds
    Seconds,           // [S]: optional positive seconds
    ScreenClass,       // one of the app's screen classes
    Popup,             // FACTORY [DESCRIPTION]
    Bridge,            // METHOD JSON
    ServerFault,       // PATH FAULT: a server path and none or one of the demo server's faults
    UrlThenFile,       // URL FILE: an http:// or https:// address, then the rest of the line
};

struct VerbSyntax {
    const char* name;
    Arguments arguments;
};

struct FlowCommand {
    int line { 0 };
    std::string source;           // the line as written, trimmed
    std::string verb;             // the command's name
    std::string text;             // NAME, TEXT, JSON, FILE or SCREEN; the method for bridge; the popup factory
    std::string json;             // bridge parameters; a popup's description
    std::string file;             // where a download goes
    std::vector<double> numbers;  // numeric arguments in order
};

struct FlowParseResult {
    bool ok { true };
    int errorLine { 0 };
    std::string error;
    std::vector<FlowCommand> commands;
};

FlowParseResult parseFlow(const std::string& script, const std::vector<VerbSyntax>& verbs);

// A design point as flow lines write it, "X Y" to a tenth of a point.
std::string flowPoint(float x, float y);

// The largest seconds a wait takes and the largest coordinate, so every number stays in range.
constexpr double kMaxWaitSeconds = 1e6;
constexpr double kMaxCoordinate = 1e6;

}
