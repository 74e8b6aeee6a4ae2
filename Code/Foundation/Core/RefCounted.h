#pragma once
// Intrusive shared ownership. MakeRef puts the control block and the object
// in one allocation; the weak count keeps that block alive after the object
// died, so weak holders can still read the strong count.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Memory/Allocator.h"

#include <atomic>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace foundation::core
{

struct RefControl
{
    // One weak unit is held by all strong holders together.
    std::atomic<i32> strong{1};
    std::atomic<i32> weak{1};
    IAllocator* allocator = nullptr;
    void (*destroy)(void* object) = nullptr;
    void* object = nullptr;
    void* memory = nullptr;

    // The object is alive while the strong count is not 0. A weak holder takes
    // its unit while it still holds a strong reference.
    bool IsAlive() const noexcept { return strong.load() != 0; }
    void AddWeak() noexcept { weak.fetch_add(1); }
    // Frees the block when the last weak unit goes; `this` is then gone.
    void ReleaseWeak() noexcept
    {
        if (weak.fetch_sub(1) == 1 && allocator != nullptr)
            allocator->Free(memory);
    }
};

namespace detail
{
// Null except while MakeRef constructs an object on this thread.
RefControl*& PendingRefControl() noexcept;
} // namespace detail

template <class T>
class RefPtr;

class RefCounted
{
public:
    // Counted only when made by MakeRef; on the stack, as a member or from
    // IAllocator::New the object is owned by whoever made it.
    RefCounted() noexcept;
    // A copy is a new object: it never shares the source's control block.
    RefCounted(RefCounted const&) noexcept : RefCounted() {}
    RefCounted& operator=(RefCounted const&) noexcept { return *this; }
    virtual ~RefCounted() = default;

    void AddRef() const noexcept
    {
        FOUNDATION_ASSERT(m_control != nullptr);
        if (m_control != nullptr)
            m_control->strong.fetch_add(1);
    }

    void Release() const noexcept
    {
        FOUNDATION_ASSERT(m_control != nullptr);
        if (m_control == nullptr)
            return;
        RefControl* control = m_control;
        if (control->strong.fetch_sub(1) != 1)
            return;
        control->destroy(control->object);
        control->ReleaseWeak();
    }

    bool IsCounted() const noexcept { return m_control != nullptr; }

    u32 RefCount() const noexcept
    {
        FOUNDATION_ASSERT(m_control != nullptr);
        return m_control != nullptr ? static_cast<u32>(m_control->strong.load()) : 0;
    }

    IAllocator& MemoryAllocator() const noexcept;

    RefControl* Control() const noexcept { return m_control; }

private:
    template <class T, class... Args>
    friend RefPtr<T> MakeRef(IAllocator& allocator, Args&&... args);

    RefControl* m_control;
};

// One strong reference, or null.
template <class T>
class RefPtr
{
public:
    constexpr RefPtr() noexcept = default;
    constexpr RefPtr(std::nullptr_t) noexcept {}
    // Any pointer to a counted object can become a new reference: the count
    // lives in the object's control block.
    RefPtr(T* pointer) noexcept : m_pointer(pointer)
    {
        if (m_pointer != nullptr)
            m_pointer->AddRef();
    }
    RefPtr(RefPtr const& other) noexcept : RefPtr(other.m_pointer) {}
    RefPtr(RefPtr&& other) noexcept : m_pointer(other.m_pointer) { other.m_pointer = nullptr; }
    template <class U>
    requires std::is_convertible_v<U*, T*> RefPtr(RefPtr<U> const& other)
    noexcept : RefPtr(other.Get()) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> RefPtr(RefPtr<U>&& other)
    noexcept : m_pointer(other.Detach()) {}

    ~RefPtr()
    {
        if (m_pointer != nullptr)
            m_pointer->Release();
    }

    RefPtr& operator=(RefPtr const& other) noexcept
    {
        // Taking the new reference first keeps self-assignment harmless.
        RefPtr copy(other);
        Swap(copy);
        return *this;
    }
    RefPtr& operator=(RefPtr&& other) noexcept
    {
        if (this != &other)
        {
            RefPtr taken(std::move(other));
            Swap(taken);
        }
        return *this;
    }
    template <class U>
    requires std::is_convertible_v<U*, T*> RefPtr& operator=(RefPtr<U> const& other) noexcept
    {
        RefPtr copy(other);
        Swap(copy);
        return *this;
    }
    template <class U>
    requires std::is_convertible_v<U*, T*> RefPtr& operator=(RefPtr<U>&& other) noexcept
    {
        RefPtr taken(std::move(other));
        Swap(taken);
        return *this;
    }
    RefPtr& operator=(std::nullptr_t) noexcept
    {
        Reset();
        return *this;
    }

    void Reset() noexcept
    {
        T* pointer = m_pointer;
        m_pointer = nullptr;
        if (pointer != nullptr)
            pointer->Release();
    }

    T* Get() const noexcept { return m_pointer; }
    T* operator->() const noexcept { return m_pointer; }
    T& operator*() const noexcept { return *m_pointer; }
    explicit operator bool() const noexcept { return m_pointer != nullptr; }

    // Hands the reference over to the caller, who must Release it.
    T* Detach() noexcept
    {
        T* pointer = m_pointer;
        m_pointer = nullptr;
        return pointer;
    }

    // Takes over a reference the caller already owns, without adding one.
    static RefPtr Adopt(T* pointer) noexcept
    {
        RefPtr result;
        result.m_pointer = pointer;
        return result;
    }

    void Swap(RefPtr& other) noexcept { std::swap(m_pointer, other.m_pointer); }

    template <class U>
    friend bool operator==(RefPtr const& a, RefPtr<U> const& b) noexcept
    {
        return a.Get() == b.Get();
    }
    friend bool operator==(RefPtr const& a, std::nullptr_t) noexcept { return a.m_pointer == nullptr; }

private:
    T* m_pointer = nullptr;
};

// One block: the control block, then the object at its aligned offset. A
// null RefPtr when the allocator fails. The object is counted while its own
// constructor runs, so it may hand out references to itself.
template <class T, class... Args>
RefPtr<T> MakeRef(IAllocator& allocator, Args&&... args)
{
    static_assert(std::is_base_of_v<RefCounted, T>, "MakeRef makes RefCounted objects");
    constexpr usize alignment = alignof(T) > 8 ? alignof(T) : 8;
    constexpr usize objectOffset = AlignUp(sizeof(RefControl), alignment);
    void* memory = allocator.Allocate(objectOffset + sizeof(T), alignment);
    if (memory == nullptr)
        return RefPtr<T>();

    RefControl* control = Construct<RefControl>(memory);
    control->allocator = &allocator;
    control->memory = memory;

    RefControl*& pending = detail::PendingRefControl();
    pending = control;
    T* object = Construct<T>(static_cast<std::byte*>(memory) + objectOffset, std::forward<Args>(args)...);
    pending = nullptr;

    control->object = object;
    control->destroy = [](void* target) { static_cast<T*>(target)->~T(); };
    static_cast<RefCounted*>(object)->m_control = control;
    return RefPtr<T>::Adopt(object);
}

} // namespace foundation::core
