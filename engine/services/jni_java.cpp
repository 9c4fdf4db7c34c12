#include "engine/services/jni_java.h"

#include "engine/base/log.h"
#include "engine/base/monitor.h"
#include "engine/services/message_bridge.h"

#include <dlfcn.h>
#include <jni.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>

namespace raro {

// Classes and methods found so far, kept for the machine's life in lists that only grow at their
// head: a lookup that finds one takes no lock, and a new one is added under the machine's lock.
// A core has few of either.
struct JavaMethod {
    jmethodID id;
    std::string name;
    std::string signature;
    bool isStatic;
    JavaMethod* next;
};

struct JavaClass {
    jclass global;
    std::string path;
    JavaClass* next;
    std::atomic<JavaMethod*> methods { nullptr };
};

struct JniJavaEnvironment::Machine {
    JavaVM* vm { nullptr };
    jobject loader { nullptr };      // the app's class loader (global)
    jmethodID loadClass { nullptr }; // ClassLoader.loadClass(String)
    jclass stringClass { nullptr };  // java.lang.String (global)
    jmethodID stringFromBytes { nullptr };
    jmethodID stringToBytes { nullptr };
    jobject utf8 { nullptr };        // StandardCharsets.UTF_8 (global)
    jmethodID toText { nullptr };    // Object.toString
    JavaClass* bridge { nullptr };
    jmethodID receiveFromNative { nullptr };

    std::mutex lock; // adding to the lists
    std::atomic<JavaClass*> classes { nullptr };
};

namespace {

constexpr jint kVersion = JNI_VERSION_1_8;

JniJavaEnvironment::Machine* startedMachine = nullptr;

// Never destroyed: the machine's own threads may still write while the process exits.
std::mutex& outputLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}
std::string& outputSoFar()
{
    static auto* output = new std::string;
    return *output;
}

// The machine's own writing, through its output hook: kept for machineOutput and written on.
jint JNICALL machineWrites(FILE* stream, const char* format, va_list arguments)
{
    va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(&text[0], text.size() + 1, format, again);
    va_end(again);
    {
        std::lock_guard<std::mutex> hold(outputLock());
        outputSoFar() += text;
    }
    std::fwrite(text.data(), 1, text.size(), stream ? stream : stderr);
    return length;
}

// Detaches, when its thread ends, a thread the core attached.
struct Detacher {
    JavaVM* vm { nullptr };
    ~Detacher()
    {
        if (vm)
            vm->DetachCurrentThread();
    }
};

JNIEnv* threadEnvironment(JavaVM* vm)
{
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), kVersion) == JNI_OK)
        return env;
    JavaVMAttachArgs arguments { kVersion, const_cast<char*>("raro core"), nullptr };
    // A daemon: the machine does not wait for the core's threads.
    if (vm->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&env), &arguments) != JNI_OK) {
        Log::write("java: cannot attach a thread to the Java machine");
        return nullptr;
    }
    thread_local Detacher detacher;
    detacher.vm = vm;
    return env;
}

// Deletes a local reference when the scope ends.
template <class Ref>
class Local {
public:
    Local(JNIEnv* env, Ref ref) : m_env(env), m_ref(ref) {}
    ~Local()
    {
        if (m_ref)
            m_env->DeleteLocalRef(m_ref);
    }
    Local(const Local&) = delete;
    Local& operator=(const Local&) = delete;
    Ref get() const { return m_ref; }

private:
    JNIEnv* m_env;
    Ref m_ref;
};

jbyteArray newBytes(JNIEnv* env, std::string_view text)
{
    jbyteArray bytes = env->NewByteArray(static_cast<jsize>(text.size()));
    if (bytes)
        env->SetByteArrayRegion(bytes, 0, static_cast<jsize>(text.size()), reinterpret_cast<const jbyte*>(text.data()));
    return bytes;
}

std::string textOf(JNIEnv* env, jbyteArray bytes)
{
    const jsize length = env->GetArrayLength(bytes);
    std::string text(static_cast<std::size_t>(length), '\0');
    env->GetByteArrayRegion(bytes, 0, length, reinterpret_cast<jbyte*>(&text[0]));
    return text;
}

// Java's bridge end hands the core a message; any Java thread may.
void JNICALL sendToNative(JNIEnv* env, jclass, jbyteArray message)
{
    if (message)
        MessageBridge::shared().receiveFromJava(textOf(env, message));
}

std::string dotted(std::string classPath)
{
    std::replace(classPath.begin(), classPath.end(), '/', '.');
    return classPath;
}

}

namespace {

// A Java string's text as UTF-8, through String.getBytes: "" when that fails.
std::string utf8Of(JNIEnv* env, JniJavaEnvironment::Machine& machine, jobject string)
{
    if (!string)
        return "null";
    Local<jbyteArray> bytes(env, static_cast<jbyteArray>(env->CallObjectMethod(string, machine.stringToBytes, machine.utf8)));
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return "";
    }
    return textOf(env, bytes.get());
}

// True, after one log line naming the step and the exception, when a step left one pending; it
// is cleared either way, so the next call starts clean.
bool threw(JNIEnv* env, JniJavaEnvironment::Machine& machine, const std::string& step)
{
    if (!env->ExceptionCheck())
        return false;
    Local<jthrowable> thrown(env, env->ExceptionOccurred());
    env->ExceptionClear();
    Local<jobject> description(env, env->CallObjectMethod(thrown.get(), machine.toText));
    std::string text = "an exception that cannot describe itself";
    if (env->ExceptionCheck())
        env->ExceptionClear();
    else
        text = utf8Of(env, machine, description.get());
    Log::write("java: " + step + " (" + text + ")");
    return true;
}

// A new Java string of UTF-8 text, through the String(byte[], Charset) constructor.
jstring newString(JNIEnv* env, JniJavaEnvironment::Machine& machine, std::string_view text)
{
    Local<jbyteArray> bytes(env, newBytes(env, text));
    if (!bytes.get())
        return nullptr;
    return static_cast<jstring>(env->NewObject(machine.stringClass, machine.stringFromBytes, bytes.get(), machine.utf8));
}

class JniObject final : public JavaObject {
public:
    JniObject(std::string classPath, JavaVM* vm, jobject local) : JavaObject(std::move(classPath)), m_vm(vm), m_local(local) {}
    ~JniObject() override
    {
        if (JNIEnv* env = threadEnvironment(m_vm))
            env->DeleteLocalRef(m_local);
    }
    jobject get() const { return m_local; }

private:
    JavaVM* m_vm;
    jobject m_local; // on the thread that allocated it
};

// The machine's fixed pieces, found on the starting thread.
Result<void> findFixedPieces(JNIEnv* env, JniJavaEnvironment::Machine& machine)
{
    const Error missingPieces { "the Java machine's own classes or methods are missing" };
    auto failed = [&](bool missing) { return threw(env, machine, missingPieces.text) || missing; };
    Local<jclass> strings(env, env->FindClass("java/lang/String"));
    if (failed(!strings.get()))
        return missingPieces;
    Local<jclass> charsets(env, env->FindClass("java/nio/charset/StandardCharsets"));
    if (failed(!charsets.get()))
        return missingPieces;
    Local<jclass> objects(env, env->FindClass("java/lang/Object"));
    if (failed(!objects.get()))
        return missingPieces;
    Local<jclass> loaders(env, env->FindClass("java/lang/ClassLoader"));
    if (failed(!loaders.get()))
        return missingPieces;
    machine.stringFromBytes = env->GetMethodID(strings.get(), "<init>", "([BLjava/nio/charset/Charset;)V");
    if (failed(!machine.stringFromBytes))
        return missingPieces;
    machine.stringToBytes = env->GetMethodID(strings.get(), "getBytes", "(Ljava/nio/charset/Charset;)[B");
    if (failed(!machine.stringToBytes))
        return missingPieces;
    machine.toText = env->GetMethodID(objects.get(), "toString", "()Ljava/lang/String;");
    if (failed(!machine.toText))
        return missingPieces;
    machine.loadClass = env->GetMethodID(loaders.get(), "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;");
    if (failed(!machine.loadClass))
        return missingPieces;
    jfieldID utf8Field = env->GetStaticFieldID(charsets.get(), "UTF_8", "Ljava/nio/charset/Charset;");
    if (failed(!utf8Field))
        return missingPieces;
    Local<jobject> utf8(env, env->GetStaticObjectField(charsets.get(), utf8Field));
    if (failed(!utf8.get()))
        return missingPieces;
    machine.utf8 = env->NewGlobalRef(utf8.get());
    machine.stringClass = static_cast<jclass>(env->NewGlobalRef(strings.get()));
    return {};
}

// The app's own class loader over the jars: a URLClassLoader whose parent is the system loader.
Result<void> makeAppLoader(JNIEnv* env, JniJavaEnvironment::Machine& machine, const std::vector<std::string>& jars)
{
    auto failed = [&](bool missing, const Error& step) { return threw(env, machine, step.text) || missing; };
    const Error cannot { "the class loader cannot be made" };
    Local<jclass> files(env, env->FindClass("java/io/File"));
    if (failed(!files.get(), cannot))
        return cannot;
    Local<jclass> uris(env, env->FindClass("java/net/URI"));
    if (failed(!uris.get(), cannot))
        return cannot;
    Local<jclass> urls(env, env->FindClass("java/net/URL"));
    if (failed(!urls.get(), cannot))
        return cannot;
    Local<jclass> loaders(env, env->FindClass("java/net/URLClassLoader"));
    if (failed(!loaders.get(), cannot))
        return cannot;
    jmethodID newFile = env->GetMethodID(files.get(), "<init>", "(Ljava/lang/String;)V");
    if (failed(!newFile, cannot))
        return cannot;
    jmethodID toUri = env->GetMethodID(files.get(), "toURI", "()Ljava/net/URI;");
    if (failed(!toUri, cannot))
        return cannot;
    jmethodID toUrl = env->GetMethodID(uris.get(), "toURL", "()Ljava/net/URL;");
    if (failed(!toUrl, cannot))
        return cannot;
    jmethodID newLoader = env->GetMethodID(loaders.get(), "<init>", "([Ljava/net/URL;)V");
    if (failed(!newLoader, cannot))
        return cannot;
    Local<jobjectArray> list(env, env->NewObjectArray(static_cast<jsize>(jars.size()), urls.get(), nullptr));
    if (failed(!list.get(), cannot))
        return cannot;
    for (std::size_t at = 0; at < jars.size(); ++at) {
        const Error noUrl { "the jar " + jars[at] + " has no URL" };
        Local<jstring> path(env, newString(env, machine, jars[at]));
        if (failed(!path.get(), noUrl))
            return noUrl;
        Local<jobject> file(env, env->NewObject(files.get(), newFile, path.get()));
        if (failed(!file.get(), noUrl))
            return noUrl;
        Local<jobject> uri(env, env->CallObjectMethod(file.get(), toUri));
        if (failed(!uri.get(), noUrl))
            return noUrl;
        Local<jobject> url(env, env->CallObjectMethod(uri.get(), toUrl));
        if (failed(!url.get(), noUrl))
            return noUrl;
        env->SetObjectArrayElement(list.get(), static_cast<jsize>(at), url.get());
        if (failed(false, noUrl))
            return noUrl;
    }
    Local<jobject> loader(env, env->NewObject(loaders.get(), newLoader, list.get()));
    if (failed(!loader.get(), cannot))
        return cannot;
    machine.loader = env->NewGlobalRef(loader.get());
    return {};
}

using CreateMachine = jint (*)(JavaVM**, void**, void*);

// The started machine, and in env the starting thread's environment.
Result<JavaVM*> createMachine(const JvmSettings& settings, JNIEnv*& env)
{
    void* library = dlopen(settings.library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return Error { "cannot open the Java machine's library " + settings.library };
    auto create = reinterpret_cast<CreateMachine>(dlsym(library, "JNI_CreateJavaVM"));
    if (!create)
        return Error { settings.library + " has no JNI_CreateJavaVM" };
    // The app's classes are not on the system class path: they get a loader of their own. The
    // machine leaves the host's signals alone (-Xrs), writes no performance files and writes
    // its output to standard error, which keeps standard output the app's.
    std::vector<std::string> texts = { "-Djava.class.path=", "-Xrs", "-XX:-UsePerfData", "-XX:+DisplayVMOutputToStderr" };
    if (settings.checkJni)
        texts.push_back("-Xcheck:jni");
    std::vector<JavaVMOption> options;
    for (std::string& text : texts)
        options.push_back({ &text[0], nullptr });
    char hook[] = "vfprintf";
    options.push_back({ hook, reinterpret_cast<void*>(&machineWrites) });
    JavaVMInitArgs arguments { kVersion, static_cast<jint>(options.size()), options.data(), JNI_FALSE };
    JavaVM* vm = nullptr;
    if (create(&vm, reinterpret_cast<void**>(&env), &arguments) != JNI_OK)
        return Error { "the Java machine did not start" };
    return vm;
}

}

Result<void> JniJavaEnvironment::start(const JvmSettings& settings)
{
    if (!startedMachine) {
        auto machine = std::make_unique<Machine>();
        JNIEnv* env = nullptr;
        const Result<JavaVM*> vm = createMachine(settings, env);
        if (!vm)
            return Error { vm.error() };
        machine->vm = *vm;
        if (Result<void> found = findFixedPieces(env, *machine); !found)
            return found;
        if (Result<void> made = makeAppLoader(env, *machine, settings.classPath); !made)
            return made;
        JniJavaEnvironment finder(*machine);
        for (const std::string& classPath : settings.classesAtStart)
            finder.findClass(classPath);
        machine->bridge = finder.findClass(settings.bridgeClass);
        if (!machine->bridge)
            return Error { "the bridge class " + settings.bridgeClass + " is missing" };
        const JNINativeMethod natives[] = { { const_cast<char*>("sendToNative"), const_cast<char*>("([B)V"), reinterpret_cast<void*>(&sendToNative) } };
        env->RegisterNatives(machine->bridge->global, natives, 1);
        machine->receiveFromNative = env->GetStaticMethodID(machine->bridge->global, "receiveFromNative", "([B)V");
        if (threw(env, *machine, "the bridge class " + settings.bridgeClass + " lacks its methods"))
            return Error { "the bridge class " + settings.bridgeClass + " lacks its methods" };
        startedMachine = machine.release();
    }
    auto environment = std::unique_ptr<JniJavaEnvironment>(new JniJavaEnvironment(*startedMachine));
    JniJavaEnvironment* plugged = environment.get();
    MessageBridge::shared().setJavaEndpoint([plugged](const std::string& text) {
        Machine& machine = plugged->m_machine;
        JNIEnv* env = threadEnvironment(machine.vm);
        if (!env)
            return;
        Local<jbyteArray> bytes(env, newBytes(env, text));
        if (bytes.get())
            env->CallStaticVoidMethod(machine.bridge->global, machine.receiveFromNative, bytes.get());
        threw(env, machine, "the bridge's Java end failed on a message");
    });
    setCurrent(std::move(environment));
    return {};
}

JniJavaEnvironment* JniJavaEnvironment::current()
{
    return dynamic_cast<JniJavaEnvironment*>(JavaEnvironment::current());
}

std::string JniJavaEnvironment::machineOutput()
{
    std::lock_guard<std::mutex> hold(outputLock());
    return outputSoFar();
}

namespace {
JavaClass* knownClass(JavaClass* from, const std::string& classPath)
{
    for (; from; from = from->next) {
        if (from->path == classPath)
            return from;
    }
    return nullptr;
}
}

JavaClass* JniJavaEnvironment::findClass(const std::string& classPath)
{
    if (JavaClass* known = knownClass(m_machine.classes.load(std::memory_order_acquire), classPath))
        return known;
    std::lock_guard<std::mutex> hold(m_machine.lock);
    JavaClass* head = m_machine.classes.load(std::memory_order_acquire);
    if (JavaClass* known = knownClass(head, classPath))
        return known;
    JNIEnv* env = threadEnvironment(m_machine.vm);
    if (!env)
        return nullptr;
    Local<jstring> name(env, newString(env, m_machine, dotted(classPath)));
    if (threw(env, m_machine, "cannot name the class " + classPath) || !name.get())
        return nullptr;
    Local<jobject> found(env, env->CallObjectMethod(m_machine.loader, m_machine.loadClass, name.get()));
    if (threw(env, m_machine, "no class " + classPath) || !found.get())
        return nullptr;
    auto* added = new JavaClass { static_cast<jclass>(env->NewGlobalRef(found.get())), classPath, head };
    m_machine.classes.store(added, std::memory_order_release);
    return added;
}

void JniJavaEnvironment::deleteLocalRef(JavaClass*)
{
    // Classes are handed out as the kept global references: there is no local one to delete.
}

namespace {
JavaMethod* knownMethod(JavaMethod* from, bool isStatic, const std::string& name, const std::string& signature)
{
    for (; from; from = from->next) {
        if (from->isStatic == isStatic && from->name == name && from->signature == signature)
            return from;
    }
    return nullptr;
}

JavaMethod* lookUp(JNIEnv* env, JniJavaEnvironment::Machine& machine, JavaClass* javaClass, bool isStatic, const std::string& name,
                   const std::string& signature)
{
    if (JavaMethod* known = knownMethod(javaClass->methods.load(std::memory_order_acquire), isStatic, name, signature))
        return known;
    std::lock_guard<std::mutex> hold(machine.lock);
    JavaMethod* head = javaClass->methods.load(std::memory_order_acquire);
    if (JavaMethod* known = knownMethod(head, isStatic, name, signature))
        return known;
    jmethodID id = isStatic ? env->GetStaticMethodID(javaClass->global, name.c_str(), signature.c_str())
                            : env->GetMethodID(javaClass->global, name.c_str(), signature.c_str());
    if (threw(env, machine, std::string("no ") + (isStatic ? "static " : "") + "method " + name + signature + " in " + javaClass->path) || !id)
        return nullptr;
    auto* added = new JavaMethod { id, name, signature, isStatic, head };
    javaClass->methods.store(added, std::memory_order_release);
    return added;
}
}

JavaMethod* JniJavaEnvironment::getStaticMethodID(JavaClass* javaClass, const std::string& name, const std::string& signature)
{
    JNIEnv* env = javaClass ? threadEnvironment(m_machine.vm) : nullptr;
    return env ? lookUp(env, m_machine, javaClass, true, name, signature) : nullptr;
}

JavaMethod* JniJavaEnvironment::getMethodID(JavaClass* javaClass, const std::string& name, const std::string& signature)
{
    JNIEnv* env = javaClass ? threadEnvironment(m_machine.vm) : nullptr;
    return env ? lookUp(env, m_machine, javaClass, false, name, signature) : nullptr;
}

void JniJavaEnvironment::callStaticVoidMethod(JavaClass* javaClass, JavaMethod* method)
{
    JNIEnv* env = javaClass && method && method->isStatic ? threadEnvironment(m_machine.vm) : nullptr;
    if (!env)
        return;
    Monitor::report("java_call", { { "class", javaClass->path }, { "method", method->name }, { "static", true } });
    env->CallStaticVoidMethod(javaClass->global, method->id);
    // Checked first on the calls made often: the step's name is built only for a log line.
    if (env->ExceptionCheck())
        threw(env, m_machine, javaClass->path + "." + method->name + " threw");
}

std::unique_ptr<JavaObject> JniJavaEnvironment::allocObject(JavaClass* javaClass)
{
    JNIEnv* env = javaClass ? threadEnvironment(m_machine.vm) : nullptr;
    if (!env)
        return nullptr;
    jobject object = env->AllocObject(javaClass->global);
    if (threw(env, m_machine, "cannot allocate a " + javaClass->path) || !object)
        return nullptr;
    return std::make_unique<JniObject>(javaClass->path, m_machine.vm, object);
}

void JniJavaEnvironment::callVoidMethod(JavaObject& object, JavaMethod* method)
{
    auto* jniObject = dynamic_cast<JniObject*>(&object);
    JNIEnv* env = jniObject && method && !method->isStatic ? threadEnvironment(m_machine.vm) : nullptr;
    if (!env)
        return;
    Monitor::report("java_call", { { "class", object.getClassPath() }, { "method", method->name }, { "static", false } });
    env->CallVoidMethod(jniObject->get(), method->id);
    if (env->ExceptionCheck())
        threw(env, m_machine, object.getClassPath() + "." + method->name + " threw");
}

bool JniJavaEnvironment::callStaticWithTexts(const std::string& classPath, const std::string& method, const std::vector<std::string_view>& texts)
{
    JNIEnv* env = threadEnvironment(m_machine.vm);
    JavaClass* javaClass = env ? findClass(classPath) : nullptr;
    std::string signature = "(";
    for (std::size_t at = 0; at < texts.size(); ++at)
        signature += "[B";
    signature += ")V";
    JavaMethod* found = javaClass ? getStaticMethodID(javaClass, method, signature) : nullptr;
    if (!found)
        return false;
    std::vector<jvalue> arguments(texts.size());
    bool made = true;
    for (std::size_t at = 0; at < texts.size(); ++at) {
        arguments[at].l = newBytes(env, texts[at]);
        made = made && arguments[at].l;
    }
    if (made)
        env->CallStaticVoidMethodA(javaClass->global, found->id, arguments.data());
    const bool failed = (env->ExceptionCheck() && threw(env, m_machine, classPath + "." + method + " threw")) || !made;
    for (const jvalue& argument : arguments) {
        if (argument.l)
            env->DeleteLocalRef(argument.l);
    }
    return !failed;
}

}
