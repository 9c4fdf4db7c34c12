// Weak pointers for callbacks that can outlive their owner (a bridge message, a request's answer,
// a download's progress or end arriving after the owner is gone). The owner keeps a
// WeakPtrFactory as its last member, so it is the first thing destroyed; a callback holds a
// WeakPtr and does nothing once it reads null:
//
//   callbacks.onSuccess = [weak = m_weakFactory.getWeakPtr()] {
//       if (auto* self = weak.get())
//           self->readZipandExtract();
//   };
//
// Main thread only, like every callback of the app (checked where RARO_CHECK_THREADS is on).
// bindWeak(m_weakFactory, &T::method) makes such a callback for a method.
#pragma once

#include "engine/base/main_thread.h"

#include <memory>
#include <utility>

namespace raro {

template <class T>
class WeakPtr {
public:
    WeakPtr() = default;
    T* get() const
    {
        RARO_MAIN_THREAD_ONLY();
        auto owner = m_owner.lock();
        return owner ? *owner : nullptr;
    }
    explicit operator bool() const { return get() != nullptr; }

private:
    template <class>
    friend class WeakPtrFactory;
    explicit WeakPtr(std::weak_ptr<T*> owner) : m_owner(std::move(owner)) {}

    std::weak_ptr<T*> m_owner;
};

template <class T>
class WeakPtrFactory {
public:
    explicit WeakPtrFactory(T* owner) : m_owner(std::make_shared<T*>(owner)) {}
    ~WeakPtrFactory() { *m_owner = nullptr; }
    WeakPtrFactory(const WeakPtrFactory&) = delete;
    WeakPtrFactory& operator=(const WeakPtrFactory&) = delete;

    WeakPtr<T> getWeakPtr() const { return WeakPtr<T>(m_owner); }

private:
    std::shared_ptr<T*> m_owner;
};

// A callback that calls method on the owner while it lives, with the callback's arguments, and does
// nothing once it is gone.
template <class T, class... Args>
auto bindWeak(const WeakPtrFactory<T>& factory, void (T::*method)(Args...))
{
    return [weak = factory.getWeakPtr(), method](Args... args) {
        if (T* self = weak.get())
            (self->*method)(std::forward<Args>(args)...);
    };
}

}
