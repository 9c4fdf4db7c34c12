/*
 * Chooses the Java side by name; the build flag decides whether the JVM one is compiled in, and
 * with it the default.
 */
#include "host/java_side.h"

#include "host/simulated_java_side.h"
#ifdef RARO_HAVE_JVM
#include "host/jvm_java_side.h"
#endif

namespace raro::sim {

bool hasJvmJavaSide()
{
#ifdef RARO_HAVE_JVM
    return true;
#else
    return false;
#endif
}

const char* defaultJavaSide()
{
    return hasJvmJavaSide() ? "jvm" : "sim";
}

std::unique_ptr<JavaSide> makeJavaSide(const std::string& name)
{
    if (name == "sim")
        return std::make_unique<SimulatedJavaSide>();
#ifdef RARO_HAVE_JVM
    if (name == "jvm")
        return std::make_unique<JvmJavaSide>();
#endif
    // Callers must test for null.
    return nullptr;
}

}
