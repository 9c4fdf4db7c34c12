// raro-sim: runs the app on the desktop through a flow script and writes a trace of what it did.
#include "host/options.h"
#include "host/simulator.h"

int main(int argc, char** argv)
{
    raro::sim::Options options;
    if (auto done = raro::sim::parseOptions(argc, argv, options))
        return *done;
    raro::sim::Simulator simulator(options);
    return static_cast<int>(simulator.run());
}
