// raro-sim's monkey: random events, each chosen from the seed, written as flow lines so that a run
// can be replayed with --flow. It taps what can be tapped and random points, drags, presses back,
// sends the app to the background and back, waits, and switches the built-in server's faults on
// and off.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace raro::sim {

class Monkey {
public:
    // faultPaths: the built-in server's paths whose faults may be switched; none with another server.
    Monkey(std::uint64_t seed, std::vector<std::string> faultPaths);

    // The next event's flow lines, for the running scene as it is now.
    std::vector<std::string> nextEvent();

private:
    // A number from 0 to below - 1; the same for the same seed on every machine.
    std::uint64_t below(std::uint64_t bound);
    std::string tap();
    std::string randomPoint();

    std::mt19937_64 m_random;
    std::vector<std::string> m_faultPaths;
    std::string m_faultyPath; // the path whose fault is on, if any
};

}
