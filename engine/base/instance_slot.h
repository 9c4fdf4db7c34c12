// The engine's and the app's process-wide instances: each is made on first use and registered
// then, in the order they were made, so that one call ends every live one, the last made first, as
// the end of a process would (a relaunch inside the desktop host, a fresh start between tests).
#pragma once

#include <cstddef>

namespace raro {

namespace detail {
template <class T>
struct InstanceSlot {
    static inline T* instance = nullptr;
    static inline void (*end)(T*) = nullptr;
};
void registerInstance(void (*end)());
void unregisterInstance(void (*end)());
}

// The live instance of T, or null while there is none.
template <class T>
T* liveInstance()
{
    return detail::InstanceSlot<T>::instance;
}

// Ends T's instance, if one is live: end() runs while it is still the live one, then it is gone.
template <class T>
void endInstance()
{
    T* instance = detail::InstanceSlot<T>::instance;
    if (!instance)
        return;
    detail::unregisterInstance(&endInstance<T>);
    detail::InstanceSlot<T>::end(instance);
    detail::InstanceSlot<T>::instance = nullptr;
}

// T's instance: on first use made by make(), registered, then started by start() (which may use it).
// end(instance) is how it is ended (the class's own, as its destructor is its own to call).
template <class T, class Make>
T& sharedInstance(Make make, void (*end)(T*), void (*start)(T&) = nullptr)
{
    if (!detail::InstanceSlot<T>::instance) {
        detail::InstanceSlot<T>::end = end;
        detail::InstanceSlot<T>::instance = make();
        detail::registerInstance(&endInstance<T>);
        if (start)
            start(*detail::InstanceSlot<T>::instance);
    }
    return *detail::InstanceSlot<T>::instance;
}

// Ends every live instance, the last made first; one made while the others end is ended too.
void endProcessInstances();
std::size_t liveProcessInstanceCount();

}
