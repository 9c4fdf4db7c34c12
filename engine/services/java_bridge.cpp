/*
 * Owns the attached Java environment in one static slot: setCurrent fills it, current lends it
 * out.
 */
#include "engine/services/java_bridge.h"

namespace raro {

namespace {
std::unique_ptr<JavaEnvironment>& environmentSlot()
{
    static std::unique_ptr<JavaEnvironment> environment;
    return environment;
}
}

JavaEnvironment* JavaEnvironment::current()
{
    return environmentSlot().get();
}

void JavaEnvironment::setCurrent(std::unique_ptr<JavaEnvironment> environment)
{
    // Destroys the previous environment, so pointers current() gave earlier dangle.
    environmentSlot() = std::move(environment);
}

}
