#pragma once
// Every piece of memory comes from an allocator object that its owner keeps.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Memory/MemoryTag.h"

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace foundation::core
{

namespace detail
{
// The start of the block that holds `*pointer`. Differs from `pointer` when
// it points to a non-first base of a polymorphic object.
template <class T>
void* BlockStartOf(T* pointer) noexcept
{
    if constexpr (std::is_polymorphic_v<T>)
        return const_cast<void*>(dynamic_cast<void const volatile*>(pointer));
    else
        return const_cast<void*>(static_cast<void const volatile*>(pointer));
}
} // namespace detail

template <class T, class... Args>
T* Construct(void* memory, Args&&... args)
{
    return ::new (memory) T(std::forward<Args>(args)...);
}

template <class T>
void Destruct(T* pointer)
{
    pointer->~T();
}

class IAllocator
{
public:
    constexpr IAllocator() noexcept = default;
    virtual ~IAllocator() = default;

    // Null on failure; a zero size may give null.
    virtual void* Allocate(usize size, usize alignment) = 0;
    // Null is allowed and does nothing.
    virtual void Free(void* pointer) = 0;

    // Null, without constructing, when the allocation fails.
    template <class T, class... Args>
    T* New(Args&&... args)
    {
        void* memory = Allocate(sizeof(T), alignof(T));
        if (memory == nullptr)
            return nullptr;
        return Construct<T>(memory, std::forward<Args>(args)...);
    }

    template <class T>
    void Delete(T* pointer)
    {
        if (pointer == nullptr)
            return;
        void* block = detail::BlockStartOf(pointer);
        pointer->~T();
        Free(block);
    }

protected:
    IAllocator(IAllocator const&) = default;
    IAllocator& operator=(IAllocator const&) = default;
};

// aligned_alloc and free; no state, no header.
class SystemAllocator final : public IAllocator
{
public:
    constexpr SystemAllocator() noexcept = default;
    void* Allocate(usize size, usize alignment) override;
    void Free(void* pointer) override;
};

// The process-wide SystemAllocator. Constant-initialised and never
// destroyed, so it can be used from any static constructor or destructor.
// Always the same object and reading nothing: one call serves a whole
// constructor's members (a GUI node's dozens of arrays and strings) instead
// of one call each, through another library's stub.
[[gnu::const]] IAllocator& DefaultAllocator() noexcept;

// Keeps atomic statistics for its tag in the registry; the memory comes from
// `inner`, which must be thread-safe when this allocator is shared between
// threads. Each block carries a header of 16 bytes (or the alignment, when
// larger): the requested size at -16 and the inner block's start at -8.
class TaggedAllocator final : public IAllocator
{
public:
    TaggedAllocator(IAllocator& inner, MemoryTag tag) noexcept : m_inner(inner), m_tag(tag) {}

    void* Allocate(usize size, usize alignment) override;
    void Free(void* pointer) override;

    IAllocator& Inner() const noexcept { return m_inner; }
    MemoryTag Tag() const noexcept { return m_tag; }

private:
    IAllocator& m_inner;
    MemoryTag m_tag;
};

// Single owner of an object together with the allocator that made it. With a
// null allocator the pointer is not owned and is only forgotten on reset.
template <class T>
class UniquePtr
{
public:
    constexpr UniquePtr() noexcept = default;
    constexpr UniquePtr(std::nullptr_t) noexcept {}
    UniquePtr(T* pointer, IAllocator* allocator) noexcept : m_pointer(pointer), m_allocator(allocator) {}

    UniquePtr(UniquePtr&& other) noexcept : m_pointer(other.m_pointer), m_allocator(other.m_allocator)
    {
        other.m_pointer = nullptr;
    }
    template <class U>
    requires std::is_convertible_v<U*, T*> UniquePtr(UniquePtr<U>&& other)
    noexcept : m_pointer(other.Get()), m_allocator(other.Allocator()) { other.Release(); }

    UniquePtr(UniquePtr const&) = delete;
    UniquePtr& operator=(UniquePtr const&) = delete;

    UniquePtr& operator=(UniquePtr&& other) noexcept
    {
        if (this != &other)
        {
            T* previous = m_pointer;
            IAllocator* previousAllocator = m_allocator;
            m_pointer = other.m_pointer;
            m_allocator = other.m_allocator;
            other.m_pointer = nullptr;
            DestroyAndFree(previous, previousAllocator);
        }
        return *this;
    }
    template <class U>
    requires std::is_convertible_v<U*, T*> UniquePtr& operator=(UniquePtr<U>&& other) noexcept
    {
        UniquePtr converted(std::move(other));
        return *this = std::move(converted);
    }
    UniquePtr& operator=(std::nullptr_t) noexcept
    {
        Reset();
        return *this;
    }

    ~UniquePtr() { Reset(); }

    void Reset() noexcept
    {
        T* pointer = m_pointer;
        m_pointer = nullptr;
        DestroyAndFree(pointer, m_allocator);
    }

    // Gives up ownership without destroying anything.
    T* Release() noexcept
    {
        T* pointer = m_pointer;
        m_pointer = nullptr;
        return pointer;
    }

    T* Get() const noexcept { return m_pointer; }
    IAllocator* Allocator() const noexcept { return m_allocator; }
    T* operator->() const noexcept { return m_pointer; }
    T& operator*() const noexcept { return *m_pointer; }
    explicit operator bool() const noexcept { return m_pointer != nullptr; }

    friend bool operator==(UniquePtr const& a, std::nullptr_t) noexcept { return a.m_pointer == nullptr; }

private:
    static void DestroyAndFree(T* pointer, IAllocator* allocator) noexcept
    {
        if (pointer != nullptr && allocator != nullptr)
            allocator->Delete(pointer);
    }

    T* m_pointer = nullptr;
    IAllocator* m_allocator = nullptr;
};

// Null pointer (still carrying the allocator) when the allocation fails.
template <class T, class... Args>
UniquePtr<T> MakeUnique(IAllocator& allocator, Args&&... args)
{
    return UniquePtr<T>(allocator.New<T>(std::forward<Args>(args)...), &allocator);
}

} // namespace foundation::core
