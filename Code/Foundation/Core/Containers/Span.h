#pragma once
// Non-owning view of contiguous elements.
#include "Foundation/Core/Base.h"

#include <concepts>
#include <new>
#include <type_traits>

namespace foundation::core
{

namespace detail
{

// Handed back by an out-of-range access when the assertion handler lets the
// call go on: one object per element type that lives outside every container,
// so the caller's reads and writes touch nothing it does not own. Never
// destroyed, so it stays usable during static destruction.
template <typename T>
T& OutOfRangeSlot() noexcept
{
    using Value = std::remove_cv_t<T>;
    alignas(Value) static unsigned char storage[sizeof(Value)];
    if constexpr (std::is_default_constructible_v<Value>)
    {
        static Value* const slot = ::new (static_cast<void*>(storage)) Value();
        return *slot;
    }
    else
    {
        return *std::launder(reinterpret_cast<Value*>(storage));
    }
}

} // namespace detail

template <typename T>
class Span
{
public:
    using ValueType = T;

    constexpr Span() noexcept = default;
    constexpr Span(T* data, usize size) noexcept : m_data(data), m_size(size) {}

    // Span<T> to Span<T const>.
    template <typename U>
    requires(!std::is_same_v<U, T> && std::is_convertible_v<U (*)[], T (*)[]>) constexpr Span(Span<U> other) noexcept
        : m_data(other.Data()), m_size(other.Size())
    {
    }

    // Any contiguous owner with Data() and Size() (Array, FixedArray, strings).
    // Lvalues only: a view of a temporary would dangle at the end of the line.
    template <typename Container>
    requires(!std::is_same_v<std::remove_cv_t<Container>, Span> &&
             requires(Container & container) {
                 {
                     container.Data()
                     } -> std::convertible_to<T*>;
                 {
                     container.Size()
                     } -> std::convertible_to<usize>;
             }) constexpr Span(Container& container) noexcept // NOLINT(google-explicit-constructor)
        : m_data(container.Data()), m_size(container.Size())
    {
    }

    T& operator[](usize index) const noexcept
    {
        if (index >= m_size) [[unlikely]]
        {
            FOUNDATION_ASSERT(index < m_size);
            return detail::OutOfRangeSlot<T>();
        }
        return m_data[index];
    }

    constexpr T* Data() const noexcept { return m_data; }
    constexpr usize Size() const noexcept { return m_size; }
    constexpr bool IsEmpty() const noexcept { return m_size == 0; }

    constexpr T* begin() const noexcept { return m_data; }
    constexpr T* end() const noexcept { return m_data + m_size; }

private:
    T* m_data = nullptr;
    usize m_size = 0;
};

} // namespace foundation::core
