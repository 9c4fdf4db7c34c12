// The flow commands raro-sim knows: for each, its name, the shape of its arguments and what it
// does. A new command is one row of the table in flow_verbs.cpp.
#pragma once

#include "host/flow.h"
#include "host/simulator.h"

#include <string>
#include <vector>

namespace raro::sim {

// The names and argument shapes, for parsing.
const std::vector<VerbSyntax>& flowSyntax();
// Parses a script against the table.
FlowParseResult parseFlowScript(const std::string& script);
// Runs one parsed command on the simulator.
Outcome runCommand(Simulator& simulator, const FlowCommand& command, std::string& failure);

}
