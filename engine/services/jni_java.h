// The real Java side: a Java virtual machine in this process, reached through the native interface
// behind the direct Java call of java_bridge.h, and the message bridge's Java end.
//
// - Each call looks up its own thread's native environment; a thread that is no Java thread is
//   attached on its first call and detached when it ends.
// - The app's classes live in a class loader of their own (on a phone, the APK's): a thread the
//   core attached would find none of them through the system loader. Classes are therefore looked
//   up through the app's loader, once, and kept as global references; the ones named at start are
//   taken there, on the thread that starts the machine.
// - A pending Java exception after any step (a missing class or method, a module that throws) is
//   cleared and logged in one line, and the call ends quietly.
// - Every local reference made is deleted before the call returns: the core's threads never return
//   to Java, so nothing else would free them.
// - Text crosses as UTF-8 byte arrays both ways. A Java string's own native form is modified UTF-8,
//   which writes a character beyond the basic plane as two three-byte surrogates.
//
// One machine per process, started once and never ended (the native interface cannot start a
// second one). Available where the build found a JDK (RARO_HAVE_JVM).
#pragma once

#include "engine/base/result.h"
#include "engine/services/java_bridge.h"

#include <string>
#include <string_view>
#include <vector>

namespace raro {

struct JvmSettings {
    std::string library;                       // libjvm's path
    std::vector<std::string> classPath;        // the jars of the app's own class loader
    std::string bridgeClass;                   // the message bridge's Java end, as a class path (a/b/C)
    std::vector<std::string> classesAtStart;   // class paths looked up on the starting thread
    bool checkJni { false };                   // -Xcheck:jni
};

class JniJavaEnvironment final : public JavaEnvironment {
public:
    // Starts the machine, makes the app's class loader, plugs the bridge's Java end into the
    // message bridge (both ways) and attaches this environment. The reason when the library, the
    // machine, the loader or the bridge class fails. Once a machine runs, a later
    // call (after the process-wide state was reset, a relaunch) plugs it in again and attaches a
    // new environment: its settings are the first call's.
    static Result<void> start(const JvmSettings& settings);
    static JniJavaEnvironment* current(); // null until started
    // What the machine wrote through its output hook (its warnings, -Xcheck:jni's among them),
    // kept besides going to standard error.
    static std::string machineOutput();

    // Calls a static method of signature ([B...)V with each text as a UTF-8 byte array. False, with
    // one log line, when the class or method is missing or the method threw.
    bool callStaticWithTexts(const std::string& classPath, const std::string& method, const std::vector<std::string_view>& texts);

    JavaClass* findClass(const std::string& classPath) override;
    void deleteLocalRef(JavaClass* javaClass) override;
    JavaMethod* getStaticMethodID(JavaClass* javaClass, const std::string& name, const std::string& signature) override;
    JavaMethod* getMethodID(JavaClass* javaClass, const std::string& name, const std::string& signature) override;
    void callStaticVoidMethod(JavaClass* javaClass, JavaMethod* method) override;
    std::unique_ptr<JavaObject> allocObject(JavaClass* javaClass) override;
    void callVoidMethod(JavaObject& object, JavaMethod* method) override;

    struct Machine; // the started machine's pieces, the .cpp's own

private:
    explicit JniJavaEnvironment(Machine& machine) : m_machine(machine) {}
    Machine& m_machine;
};

}
