#pragma once
// Move-only type-erased callable. Callables of up to 24 bytes (three
// pointers) live inline; larger ones go to the allocator given at
// construction.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Memory/Allocator.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace foundation::core
{

template <class Signature>
class Function;

template <class R, class... Args>
class Function<R(Args...)>
{
public:
    static constexpr usize kInlineSize = 24;
    static constexpr usize kInlineAlignment = alignof(std::max_align_t);

    template <class F>
    static constexpr bool kStoresInline = sizeof(F) <= kInlineSize && alignof(F) <= kInlineAlignment;
    template <class F>
    static constexpr bool kPlain = std::is_trivially_copyable_v<F> && std::is_trivially_destructible_v<F>;

    Function() noexcept = default;
    Function(std::nullptr_t) noexcept {}

    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, Function> && std::is_invocable_r_v<R, std::decay_t<F>&, Args...>)
        Function(F&& callable, IAllocator& allocator = DefaultAllocator())
    {
        using Stored = std::decay_t<F>;
        // A null function pointer stays an empty Function, so calling it is
        // reported instead of jumping to address 0.
        if constexpr (std::is_pointer_v<Stored>)
        {
            if (callable == nullptr)
                return;
        }
        if constexpr (kStoresInline<Stored>)
        {
            m_callable = Construct<Stored>(m_inline, std::forward<F>(callable));
            // Plain captures (pointers, values) move as bytes and need no
            // destruction: no call through a pointer for either.
            if constexpr (!kPlain<Stored>)
                m_relocate = &RelocateCallable<Stored>;
        }
        else
        {
            void* memory = allocator.Allocate(sizeof(Stored), alignof(Stored));
            FOUNDATION_ASSERT_MSG(memory != nullptr, "Function allocation failed");
            if (memory == nullptr)
                return;
            m_callable = Construct<Stored>(memory, std::forward<F>(callable));
            m_allocator = &allocator;
        }
        m_invoke = &InvokeCallable<Stored>;
        if constexpr (!std::is_trivially_destructible_v<Stored>)
            m_destroy = &DestroyCallable<Stored>;
    }

    Function(Function&& other) noexcept { TakeFrom(other); }
    Function& operator=(Function&& other) noexcept
    {
        if (this != &other)
        {
            Reset();
            TakeFrom(other);
        }
        return *this;
    }
    Function& operator=(std::nullptr_t) noexcept
    {
        Reset();
        return *this;
    }

    Function(Function const&) = delete;
    Function& operator=(Function const&) = delete;

    ~Function() { Reset(); }

    // The callable may keep state and change it, even through a const Function.
    R operator()(Args... args) const
    {
        if (m_invoke == nullptr) [[unlikely]]
        {
            FOUNDATION_ASSERT_MSG(m_invoke != nullptr, "Called an empty Function");
            if constexpr (std::is_void_v<R>)
                return;
            else if constexpr (!std::is_reference_v<R> && std::is_default_constructible_v<R>)
                return R{};
            else
                DebugBreak();
        }
        return m_invoke(m_callable, std::forward<Args>(args)...);
    }

    // The invoker is set exactly when a callable is held: testing it lets a
    // test before a call share the call's own.
    bool IsEmpty() const noexcept { return m_invoke == nullptr; }
    explicit operator bool() const noexcept { return m_invoke != nullptr; }

    // Whether the callable lives in the inline buffer (no allocation).
    bool IsInline() const noexcept { return m_callable != nullptr && m_allocator == nullptr; }

    void Reset() noexcept
    {
        // Empty: every pointer is already null.
        if (m_callable == nullptr)
            return;
        if (m_destroy != nullptr)
            m_destroy(m_callable);
        if (m_allocator != nullptr)
            m_allocator->Free(m_callable);
        Clear();
    }

private:
    using InvokeFn = R (*)(void* callable, Args&&... args);
    using RelocateFn = void (*)(void* destination, void* source);
    using DestroyFn = void (*)(void* callable);

    template <class F>
    static R InvokeCallable(void* callable, Args&&... args)
    {
        if constexpr (std::is_void_v<R>)
            (*static_cast<F*>(callable))(std::forward<Args>(args)...);
        else
            return (*static_cast<F*>(callable))(std::forward<Args>(args)...);
    }

    template <class F>
    static void RelocateCallable(void* destination, void* source)
    {
        F* from = static_cast<F*>(source);
        Construct<F>(destination, std::move(*from));
        from->~F();
    }

    template <class F>
    static void DestroyCallable(void* callable)
    {
        static_cast<F*>(callable)->~F();
    }

    void TakeFrom(Function& other) noexcept
    {
        if (other.m_callable == nullptr)
            return;
        m_invoke = other.m_invoke;
        m_destroy = other.m_destroy;
        if (other.m_allocator != nullptr)
        {
            m_callable = other.m_callable;
            m_allocator = other.m_allocator;
        }
        else if (other.m_relocate == nullptr)
        {
            std::memcpy(m_inline, other.m_inline, kInlineSize);
            m_callable = m_inline;
        }
        else
        {
            other.m_relocate(m_inline, other.m_callable);
            m_callable = m_inline;
            m_relocate = other.m_relocate;
        }
        other.Clear();
    }

    void Clear() noexcept
    {
        m_callable = nullptr;
        m_allocator = nullptr;
        m_invoke = nullptr;
        m_relocate = nullptr;
        m_destroy = nullptr;
    }

    alignas(kInlineAlignment) std::byte m_inline[kInlineSize];
    void* m_callable = nullptr;
    IAllocator* m_allocator = nullptr;
    InvokeFn m_invoke = nullptr;
    RelocateFn m_relocate = nullptr;
    DestroyFn m_destroy = nullptr;
};

} // namespace foundation::core
