#pragma once

#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace Velmora {

// Ownership policy of PropagateConstPtr: one owner, never copied.
struct UniquePtr
{};

// Owning pointer of a pimpl part. Const access through a const PropagateConstPtr yields a const
// pointee, so an owner's const methods cannot change the part. Destruction clears the pointer
// before deleting the pointee.
template <class T, class Policy = UniquePtr>
class PropagateConstPtr
{
    static_assert(std::is_same<Policy, UniquePtr>::value, "only unique ownership is supported");

public:
    PropagateConstPtr() noexcept = default;
    explicit PropagateConstPtr(T* p) noexcept
        : m_ptr(p)
    {
    }
    PropagateConstPtr(std::unique_ptr<T> p) noexcept
        : m_ptr(p.release())
    {
    }
    PropagateConstPtr(const PropagateConstPtr&) = delete;
    PropagateConstPtr& operator=(const PropagateConstPtr&) = delete;
    PropagateConstPtr(PropagateConstPtr&& other) noexcept
        : m_ptr(std::exchange(other.m_ptr, nullptr))
    {
    }
    PropagateConstPtr& operator=(PropagateConstPtr&& other) noexcept
    {
        if (this != &other)
            Reset(std::exchange(other.m_ptr, nullptr));
        return *this;
    }
    ~PropagateConstPtr() { Reset(); }

    void Reset(T* p = nullptr) noexcept
    {
        T* old = std::exchange(m_ptr, p);
        delete old;
    }

    T* get() noexcept { return m_ptr; }
    const T* get() const noexcept { return m_ptr; }
    T* operator->() noexcept { return m_ptr; }
    const T* operator->() const noexcept { return m_ptr; }
    T& operator*() noexcept { return *m_ptr; }
    const T& operator*() const noexcept { return *m_ptr; }
    explicit operator bool() const noexcept { return m_ptr != nullptr; }

private:
    T* m_ptr = nullptr;
};

template <class P>
class NotNull;

// A shared pointer that is never null. Built from a null pointer it throws std::logic_error
// "NotNull can not initialized by null".
template <class T>
class NotNull<std::shared_ptr<T>>
{
public:
    NotNull(std::shared_ptr<T> p)
        : m_ptr(Check(std::move(p)))
    {
    }
    template <class U, class = std::enable_if_t<std::is_convertible<U*, T*>::value>>
    NotNull(const NotNull<std::shared_ptr<U>>& other)
        : m_ptr(other.get())
    {
    }

    const std::shared_ptr<T>& get() const noexcept { return m_ptr; }
    operator const std::shared_ptr<T>&() const noexcept { return m_ptr; }
    T* operator->() const noexcept { return m_ptr.get(); }
    T& operator*() const noexcept { return *m_ptr; }

    bool operator==(const NotNull& o) const noexcept { return m_ptr == o.m_ptr; }
    bool operator!=(const NotNull& o) const noexcept { return m_ptr != o.m_ptr; }

private:
    static std::shared_ptr<T> Check(std::shared_ptr<T> p)
    {
        if (!p)
            throw std::logic_error("NotNull can not initialized by null");
        return p;
    }

    std::shared_ptr<T> m_ptr;
};

template <class T>
NotNull<std::shared_ptr<T>> MakeNotNull(std::shared_ptr<T> p)
{
    return NotNull<std::shared_ptr<T>>(std::move(p));
}

} // namespace Velmora
