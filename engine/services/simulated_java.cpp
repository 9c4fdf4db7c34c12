/*
 * Serves Java-style calls from C++ function objects held in maps. A caller finds a class, asks it
 * for a method by name and signature, then calls through the pointer it got, on the class itself
 * or on an object allocated from it. Those pointers lead into the environment's own maps, so they
 * last no longer than the registration they came from. A failed lookup gives null, and the call
 * functions do nothing with a null method.
 */
#include "engine/services/simulated_java.h"

#include "engine/base/monitor.h"

namespace raro {

struct JavaMethod {
    std::string name;
    bool isStatic { false };
    std::function<void()> staticBody;
    std::function<void(JavaObject&)> instanceBody;
};

struct JavaClass {
    std::string path;
    std::map<std::string, JavaMethod> methods; // keyed by (static ? "s:" : "i:") + name
};

namespace {
// The prefix lets a static and an instance method share a name: "run" is kept as "s:run" and
// "i:run".
std::string methodKey(bool isStatic, const std::string& name)
{
    return (isStatic ? "s:" : "i:") + name;
}
}

SimulatedJavaEnvironment* SimulatedJavaEnvironment::current()
{
    // Also null when the attached environment is of another kind.
    return dynamic_cast<SimulatedJavaEnvironment*>(JavaEnvironment::current());
}

void SimulatedJavaEnvironment::attach()
{
    if (!JavaEnvironment::current())
        setCurrent(std::unique_ptr<JavaEnvironment>(new SimulatedJavaEnvironment()));
}

void SimulatedJavaEnvironment::detach()
{
    setCurrent(nullptr);
}

void SimulatedJavaEnvironment::registerClass(const std::string& classPath, JavaClassDefinition definition)
{
    auto javaClass = std::make_unique<JavaClass>();
    javaClass->path = classPath;
    for (auto& [name, body] : definition.staticMethods)
        javaClass->methods[methodKey(true, name)] = JavaMethod { name, true, body, nullptr };
    for (auto& [name, body] : definition.instanceMethods)
        javaClass->methods[methodKey(false, name)] = JavaMethod { name, false, nullptr, body };
    // Replacing a class destroys the old one, so class and method pointers found earlier must not
    // be used again.
    m_classes[classPath] = std::move(javaClass);
}

JavaClass* SimulatedJavaEnvironment::findClass(const std::string& classPath)
{
    auto it = m_classes.find(classPath);
    if (it == m_classes.end())
        return nullptr;
    // Finding the same class twice counts twice; each find needs its own release.
    ++m_localReferences;
    return it->second.get();
}

void SimulatedJavaEnvironment::deleteLocalRef(JavaClass* localClass)
{
    // Only the count changes: the class stays registered, and the count stops at zero.
    if (localClass && m_localReferences > 0)
        --m_localReferences;
}

namespace {
JavaMethod* lookUp(JavaClass* javaClass, bool isStatic, const std::string& name, const std::string& signature)
{
    if (!javaClass || signature != JavaEnvironment::kVoidNoArguments)
        return nullptr;
    auto it = javaClass->methods.find(methodKey(isStatic, name));
    return it == javaClass->methods.end() ? nullptr : &it->second;
}
}

JavaMethod* SimulatedJavaEnvironment::getStaticMethodID(JavaClass* javaClass, const std::string& name, const std::string& signature)
{
    return lookUp(javaClass, true, name, signature);
}

JavaMethod* SimulatedJavaEnvironment::getMethodID(JavaClass* javaClass, const std::string& name, const std::string& signature)
{
    return lookUp(javaClass, false, name, signature);
}

void SimulatedJavaEnvironment::callStaticVoidMethod(JavaClass* javaClass, JavaMethod* method)
{
    if (!javaClass || !method || !method->isStatic)
        return;
    // Reported before the body runs, so calls made inside the body are reported after this one.
    Monitor::report("java_call", { { "class", javaClass->path }, { "method", method->name }, { "static", true } });
    if (method->staticBody)
        method->staticBody();
}

std::unique_ptr<JavaObject> SimulatedJavaEnvironment::allocObject(JavaClass* javaClass)
{
    return javaClass ? std::make_unique<JavaObject>(javaClass->path) : nullptr;
}

void SimulatedJavaEnvironment::callVoidMethod(JavaObject& object, JavaMethod* method)
{
    if (!method || method->isStatic)
        return;
    Monitor::report("java_call", { { "class", object.getClassPath() }, { "method", method->name }, { "static", false } });
    if (method->instanceBody)
        method->instanceBody(object);
}

}
