// The direct Java call, in the shape of the platform's native interface: find the class, look the
// method up, allocate an object without running a constructor, call, release the class. Only
// static and instance no-argument void methods (signature "()V") are called. The platform supplies
// the environment: a Java machine's (jni_java.h) or, on the desktop, the simulation of
// simulated_java.h.
#pragma once

#include <memory>
#include <string>

namespace raro {

class JavaObject {
public:
    explicit JavaObject(std::string classPath) : m_classPath(std::move(classPath)) {}
    virtual ~JavaObject() = default; // an environment's objects hold its references
    const std::string& getClassPath() const { return m_classPath; }

private:
    std::string m_classPath;
};

// Handles the environment hands out and takes back; their contents are the environment's own.
struct JavaClass;
struct JavaMethod;

class JavaEnvironment {
public:
    static constexpr const char* kVoidNoArguments = "()V";

    // The Java side's environment; null while none is attached. Its calls may come from any
    // thread: each finds that thread's own native environment.
    static JavaEnvironment* current();
    virtual ~JavaEnvironment() = default;

    virtual JavaClass* findClass(const std::string& classPath) = 0; // a local reference; null when missing
    virtual void deleteLocalRef(JavaClass* localClass) = 0;
    // Null when the class has no such method with that signature.
    virtual JavaMethod* getStaticMethodID(JavaClass* javaClass, const std::string& name, const std::string& signature) = 0;
    virtual JavaMethod* getMethodID(JavaClass* javaClass, const std::string& name, const std::string& signature) = 0;
    virtual void callStaticVoidMethod(JavaClass* javaClass, JavaMethod* method) = 0;
    virtual std::unique_ptr<JavaObject> allocObject(JavaClass* javaClass) = 0;
    virtual void callVoidMethod(JavaObject& object, JavaMethod* method) = 0;

protected:
    JavaEnvironment() = default;
    // The platform's attach (an environment) and detach (null).
    static void setCurrent(std::unique_ptr<JavaEnvironment> environment);
};

}
