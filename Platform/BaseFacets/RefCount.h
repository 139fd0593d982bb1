#pragma once

#include <atomic>
#include <type_traits>

namespace Velmora {

// A thread-safe reference count, starting at 0. Copies start at 0 again.
class RefCountImpl
{
public:
    RefCountImpl() noexcept = default;
    RefCountImpl(const RefCountImpl&) noexcept {}
    RefCountImpl& operator=(const RefCountImpl&) noexcept { return *this; }

    long AddRef() noexcept { return m_count.fetch_add(1, std::memory_order_relaxed) + 1; }
    // Returns the new count; the owner deletes the object when it is 0.
    long Release() noexcept { return m_count.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    long GetRefCount() const noexcept { return m_count.load(std::memory_order_acquire); }

private:
    std::atomic<long> m_count{0};
};

// Interface of reference-counted objects held by boost::intrusive_ptr. Derive virtually.
class IRefCountable
{
public:
    virtual long AddRef() const = 0;
    virtual long GetRefCount() const = 0;
    // Deletes the object when the count reaches 0.
    virtual long Release() const = 0;

protected:
    virtual ~IRefCountable() = default;
};

// Implements IRefCountable (or any interface Base that declares the three operations).
template <class Base = IRefCountable>
class RefCounted : public Base
{
public:
    using Base::Base;

    long AddRef() const override { return m_refCount.AddRef(); }
    long GetRefCount() const override { return m_refCount.GetRefCount(); }
    long Release() const override
    {
        const long count = m_refCount.Release();
        if (count == 0)
            delete this;
        return count;
    }

protected:
    ~RefCounted() override = default;

private:
    mutable RefCountImpl m_refCount;
};

// boost::intrusive_ptr hooks for every type with AddRef()/Release() that derives from
// IRefCountable or lives in namespace Velmora (found by argument-dependent lookup).
template <class T>
auto intrusive_ptr_add_ref(const T* p) -> decltype(p->AddRef(), void())
{
    p->AddRef();
}
template <class T>
auto intrusive_ptr_release(const T* p) -> decltype(p->Release(), void())
{
    p->Release();
}

} // namespace Velmora
