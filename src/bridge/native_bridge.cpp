/*
 * Reaches the app's Java modules in two ways. Messages and callback registrations go through the
 * shared MessageBridge, while direct calls look up the environment, then the class, then a void
 * no-argument method, and stop at the first lookup that yields null.
 */
#include "src/bridge/native_bridge.h"

#include "engine/services/java_bridge.h"

namespace raro::app::NativeBridge {

void sendToAdsModule(const std::string& method, const Variant& params)
{
    MessageBridge::shared().sendMessage(method, params, kAdsModuleReceiver);
}

void listen(const char* group, const char* name, MessageBridge::Callback callback)
{
    MessageBridge::shared().registerCallback(group, name, std::move(callback));
}

void callJavaMethod(const std::string& classPath, const std::string& methodName, bool isStatic)
{
    if (classPath.empty())
        return;
    JavaEnvironment* environment = JavaEnvironment::current();
    if (!environment)
        return;
    JavaClass* javaClass = environment->findClass(classPath);
    if (!javaClass)
        return;
    if (isStatic) {
        if (JavaMethod* method = environment->getStaticMethodID(javaClass, methodName, JavaEnvironment::kVoidNoArguments))
            environment->callStaticVoidMethod(javaClass, method);
    } else if (JavaMethod* method = environment->getMethodID(javaClass, methodName, JavaEnvironment::kVoidNoArguments)) {
        if (auto object = environment->allocObject(javaClass))
            environment->callVoidMethod(*object, method);
    }
    // Both branches fall through to here, method found or not; a return added after the class
    // lookup would leave this reference held.
    environment->deleteLocalRef(javaClass);
}

}
