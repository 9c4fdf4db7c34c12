// The direct Java call: the platform's Java side exposes classes by class path, each with static
// and instance no-argument void methods (signature "()V"). The desktop host registers its
// simulated modules here. The call steps mirror the platform's native interface: find the class,
// look the method up, allocate an object without running a constructor, call, release the class.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace raro {

class JavaObject {
public:
    explicit JavaObject(std::string classPath) : m_classPath(std::move(classPath)) {}
    const std::string& getClassPath() const { return m_classPath; }

private:
    std::string m_classPath;
};

struct JavaClassDefinition {
    std::map<std::string, std::function<void()>> staticMethods;
    std::map<std::string, std::function<void(JavaObject&)>> instanceMethods;
};

struct JavaClass;
struct JavaMethod;

class JavaEnvironment {
public:
    static constexpr const char* kVoidNoArguments = "()V";

    // The calling thread's environment; null while no Java side is attached.
    static JavaEnvironment* current();
    static void attach();
    static void detach();

    void registerClass(const std::string& classPath, JavaClassDefinition definition);

    JavaClass* findClass(const std::string& classPath);   // a local reference; null when missing
    void deleteLocalRef(JavaClass* localClass);
    int localReferenceCount() const { return m_localReferences; }
    JavaMethod* getStaticMethodID(JavaClass* javaClass, const std::string& name, const std::string& signature);
    JavaMethod* getMethodID(JavaClass* javaClass, const std::string& name, const std::string& signature);
    void callStaticVoidMethod(JavaClass* javaClass, JavaMethod* method);
    std::unique_ptr<JavaObject> allocObject(JavaClass* javaClass);
    void callVoidMethod(JavaObject& object, JavaMethod* method);

private:
    JavaEnvironment() = default;

    std::map<std::string, std::unique_ptr<JavaClass>> m_classes;
    int m_localReferences { 0 };
};

}
