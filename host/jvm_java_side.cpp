/*
 * Runs the app's Java code in a Java machine inside this process. The jar is located relative to
 * the executable, the machine is started with it, and the host class is then given the ad snapshot
 * and the installed packages. Both must be set before install(), which reads them once.
 */
#include "host/jvm_java_side.h"

#include "engine/services/jni_java.h"
#include "src/bridge/native_bridge.h"

#include <filesystem>

#ifndef RARO_JAVA_FROM_BIN
#define RARO_JAVA_FROM_BIN "../share/raro/java"
#endif

namespace fs = std::filesystem;

namespace raro::sim {

namespace {
constexpr const char* kJarName = "raro-java.jar";
constexpr const char* kBridgeClass = "com/stridewell/flexora/bridge/NativeBridge";
constexpr const char* kHostClass = "com/stridewell/flexora/desktop/DesktopHost";

// The app's jar beside the running program: installed, in the share folder beside bin/; in the
// build tree, java/ beside bin/. "" when neither holds it.
std::string appJar()
{
    std::error_code failure;
    // Resolved from the executable, not the working directory, so the program can be started from
    // anywhere.
    const fs::path bin = fs::read_symlink("/proc/self/exe", failure).parent_path();
    if (failure)
        return "";
    for (const fs::path& folder : { bin / RARO_JAVA_FROM_BIN, bin / ".." / "java" }) {
        if (fs::is_regular_file(folder / kJarName, failure))
            return fs::weakly_canonical(folder / kJarName, failure).string();
    }
    return "";
}
}

Result<void> startJavaMachine(const std::vector<std::string>& moreJars, bool checkJni)
{
    JvmSettings settings;
    settings.library = RARO_JVM_LIBRARY;
    const std::string jar = appJar();
    if (jar.empty())
        return Error { std::string("the Java side's ") + kJarName + " is not beside raro-sim (../share/raro/java or ../java)" };
    // The app's jar comes first, then the JSON library, then the caller's extra jars.
    settings.classPath = { jar, RARO_ORG_JSON_JAR };
    settings.classPath.insert(settings.classPath.end(), moreJars.begin(), moreJars.end());
    settings.bridgeClass = kBridgeClass;
    settings.classesAtStart = { app::NativeBridge::kModuleAdsClass, app::NativeBridge::kModuleInstallationDetectionClass, kHostClass };
    settings.checkJni = checkJni;
    return JniJavaEnvironment::start(settings);
}

Result<void> JvmJavaSide::install()
{
    if (Result<void> started = startJavaMachine({}, false); !started)
        return started;
    std::string installed;
    // Joined with newlines into one text argument: packages "a" and "b" become "a\nb", and no
    // packages give an empty string.
    for (const std::string& package : m_installed)
        installed += (installed.empty() ? "" : "\n") + package;
    if (!JniJavaEnvironment::current()->callStaticWithTexts(kHostClass, "start", { m_adsSnapshot, installed }))
        return Error { "the Java side did not start (the log says why)" };
    return {};
}

void JvmJavaSide::sendToApp(const std::string& method, const std::string& paramsJson)
{
    // Uses the current environment directly, so install() must have succeeded first.
    JniJavaEnvironment::current()->callStaticWithTexts(kBridgeClass, "sendParamsUtf8", { method, paramsJson });
}

}
