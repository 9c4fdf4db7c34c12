// Intrusive reference counting. An object derived from RefCounted is kept alive by the RefPtrs that
// point to it and deleted when the last one lets go. A freshly constructed object has a count of 0;
// the first RefPtr takes it to 1. Raw pointers to such objects never own.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace raro {

class RefCounted {
public:
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    void retain() const { ++m_refCount; }
    void release() const
    {
        if (--m_refCount == 0)
            delete this;
    }
    int referenceCount() const { return m_refCount; }

protected:
    RefCounted() = default;
    virtual ~RefCounted() = default;

private:
    mutable int m_refCount { 0 };
};

template<typename T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) {}
    RefPtr(T* object) : m_ptr(object) { retainIfSet(); }
    RefPtr(const RefPtr& other) : m_ptr(other.m_ptr) { retainIfSet(); }
    RefPtr(RefPtr&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
    template<typename U>
    RefPtr(const RefPtr<U>& other) : m_ptr(other.get()) { retainIfSet(); }
    ~RefPtr() { releaseIfSet(); }

    RefPtr& operator=(RefPtr other) noexcept
    {
        std::swap(m_ptr, other.m_ptr);
        return *this;
    }

    T* get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }
    bool operator==(const RefPtr& other) const { return m_ptr == other.m_ptr; }
    bool operator!=(const RefPtr& other) const { return m_ptr != other.m_ptr; }

private:
    void retainIfSet() { if (m_ptr) m_ptr->retain(); }
    void releaseIfSet() { if (m_ptr) m_ptr->release(); }

    T* m_ptr { nullptr };
};

// The factory shape every node class uses: allocate without throwing, run init(args...), and hand
// the object to reference counting; null when allocation or initialisation fails.
template<typename T, typename... Args>
RefPtr<T> createInitialized(Args&&... args)
{
    T* object = new (std::nothrow) T();
    if (!object)
        return nullptr;
    RefPtr<T> owner(object);
    if (!object->init(std::forward<Args>(args)...))
        return nullptr;
    return owner;
}

}
