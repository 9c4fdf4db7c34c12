// raro-sim: runs the app on the desktop through a flow script and writes a trace of what it did.
#include "host/options.h"
#include "host/simulator.h"

#include <cstdio>

int main(int argc, char** argv)
{
    raro::sim::Options options;
    std::string error;
    if (!raro::sim::parseOptions(argc, argv, options, error)) {
        if (error == "help") {
            std::fputs(raro::sim::usage().c_str(), stdout);
            return 0;
        }
        std::fprintf(stderr, "raro-sim: %s\n%s", error.c_str(), raro::sim::usage().c_str());
        return static_cast<int>(raro::sim::ExitCode::BadInput);
    }
    raro::sim::Simulator simulator(options);
    return static_cast<int>(simulator.run());
}
