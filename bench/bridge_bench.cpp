// The Java boundary, through a real Java machine beside the C++ simulation, in one run:
// - a bridge round trip: the app asks "isGameInstalled", the ad module answers, and frame step 2
//   delivers the answer to the app's callback (text out, parse on the Java side, text back, the
//   locked inbox, parse and delivery in the core);
// - a direct call of a cached class: `ModuleInstallationDetection.initialize`, as the start-up
//   sequence calls it.
// Each figure is the process's CPU time (every thread's: the Java machine's collector and compiler
// count too) for one operation, the fastest of 15 rounds of 20,000 operations after one warm-up
// round (the Java machine compiles the hot paths). CPU time, not wall time: on a shared machine a
// thread waiting for a core is not the code's cost. Target: the Java machine's path within 1.2 times the
// simulation's; exits 1 when it is not.
#include "engine/services/message_bridge.h"
#include "engine/services/simulated_java.h"
#include "host/jvm_java_side.h"
#include "host/simulated_java_side.h"
#include "src/bridge/native_bridge.h"
#include "src/core/utility.h"

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

using namespace raro;
using namespace raro::app;

namespace {

constexpr int kRounds = 15;
constexpr int kPerRound = 20000;

double processNanoseconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

double fastestNanoseconds(const std::function<void()>& operation)
{
    double best = 1e18;
    for (int round = 0; round <= kRounds; ++round) {
        const double start = processNanoseconds();
        for (int i = 0; i < kPerRound; ++i)
            operation();
        const double each = (processNanoseconds() - start) / kPerRound;
        if (round > 0) // the first round warms up
            best = std::min(best, each);
    }
    return best;
}

struct Figures {
    double roundTrip;
    double directCall;
};

Figures measure(sim::JavaSide& side)
{
    if (const Result<void> installed = side.install(); !installed) {
        std::fprintf(stderr, "bridge_bench: %s\n", installed.error().c_str());
        std::exit(2);
    }
    long answers = 0;
    NativeBridge::listen(NativeBridge::Group::CheckGameInstalled, NativeBridge::Callback::isGameInstalledStatus, [&](const Variant&) { ++answers; });
    const VariantMap question { { NativeBridge::Param::packageName, "com.stridewell.sleepsounds" } };
    Figures figures {};
    figures.roundTrip = fastestNanoseconds([&] {
        NativeBridge::sendToAdsModule(NativeBridge::Message::isGameInstalled, question);
        MessageBridge::shared().deliverFinishedWork();
    });
    figures.directCall = fastestNanoseconds(
        [] { Utility::setupNativeBridge(NativeBridge::kModuleInstallationDetectionClass, NativeBridge::kInitializeMethod, true); });
    if (answers != static_cast<long>(kRounds + 1) * kPerRound) {
        std::fprintf(stderr, "bridge_bench: %ld answers, not one per question\n", answers);
        std::exit(2);
    }
    return figures;
}

std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

}

int main()
{
    sim::SimulatedJavaSide simulated;
    const Figures simulation = measure(simulated);
    SimulatedJavaEnvironment::detach();
    sim::JvmJavaSide machine;
    const Figures jvm = measure(machine);
    const double roundTripRatio = jvm.roundTrip / simulation.roundTrip;
    const double directCallRatio = jvm.directCall / simulation.directCall;
    std::printf("bridge round trip, process CPU time, fastest of %d x %d: Java machine %.0f ns, simulation %.0f ns, machine / simulation = %.2f (target at most 1.2)\n",
                kRounds, kPerRound, jvm.roundTrip, simulation.roundTrip, roundTripRatio);
    std::printf("direct call of a cached class, process CPU time, fastest of %d x %d: Java machine %.0f ns, simulation %.0f ns, machine / simulation = %.2f (target at most 1.2)\n",
                kRounds, kPerRound, jvm.directCall, simulation.directCall, directCallRatio);
    std::printf("load average: %s\n", loadAverage().c_str());
    return roundTripRatio <= 1.2 && directCallRatio <= 1.2 ? 0 : 1;
}
