// The desktop's Java side: classes registered by class path, each with named static and instance
// no-argument void methods, behind the direct Java call of java_bridge.h. Every call is reported to
// the monitor as "java_call" (class, method, static). The desktop host registers its simulated
// modules here; tests register their own. Desktop only: a device build has the real environment.
#pragma once

#include "engine/services/java_bridge.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace raro {

struct JavaClassDefinition {
    std::map<std::string, std::function<void()>> staticMethods;
    std::map<std::string, std::function<void(JavaObject&)>> instanceMethods;
};

class SimulatedJavaEnvironment final : public JavaEnvironment {
public:
    static void attach();                        // a new empty environment, unless one is attached
    static void detach();
    static SimulatedJavaEnvironment* current();  // null while none is attached

    // Registering a class path again replaces the class.
    void registerClass(const std::string& classPath, JavaClassDefinition definition);
    int localReferenceCount() const { return m_localReferences; } // found classes not yet released

    JavaClass* findClass(const std::string& classPath) override;
    void deleteLocalRef(JavaClass* localClass) override;
    JavaMethod* getStaticMethodID(JavaClass* javaClass, const std::string& name, const std::string& signature) override;
    JavaMethod* getMethodID(JavaClass* javaClass, const std::string& name, const std::string& signature) override;
    void callStaticVoidMethod(JavaClass* javaClass, JavaMethod* method) override;
    std::unique_ptr<JavaObject> allocObject(JavaClass* javaClass) override;
    void callVoidMethod(JavaObject& object, JavaMethod* method) override;

private:
    SimulatedJavaEnvironment() = default;

    std::map<std::string, std::unique_ptr<JavaClass>> m_classes;
    int m_localReferences { 0 };
};

}
