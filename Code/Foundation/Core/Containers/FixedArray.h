/*
 * Elements are built by placement new in a raw byte buffer inside the object, and a count marks
 * how many slots from the front hold live ones. Appending raises that count, while indexing and
 * iteration stop at it, so unused capacity is never reached through them. Copies, moves and
 * assignments rebuild the elements one by one in the target's own storage, since there is no
 * buffer to hand over.
 */
#pragma once
// Array with inline storage for a fixed number of elements; never allocates.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Span.h"

#include <new>
#include <type_traits>
#include <utility>

namespace foundation::core
{

template <typename T, usize Capacity>
class FixedArray
{
public:
    using ValueType = T;
    static constexpr usize kCapacity = Capacity;

    FixedArray() noexcept = default;

    FixedArray(FixedArray const& other)
    {
        for (usize i = 0; i < other.m_count; ++i)
            ::new (Slot(i)) T(other[i]);
        m_count = other.m_count;
    }

    // The source keeps its count: its elements are moved from but still alive, and its own
    // destructor ends them.
    FixedArray(FixedArray&& other) noexcept(std::is_nothrow_move_constructible_v<T>)
    {
        for (usize i = 0; i < other.m_count; ++i)
            ::new (Slot(i)) T(std::move(other[i]));
        m_count = other.m_count;
    }

    FixedArray& operator=(FixedArray const& other)
    {
        // On self-assignment, DestroyElements would end the very elements about to be copied.
        if (this != &other)
        {
            DestroyElements();
            for (usize i = 0; i < other.m_count; ++i)
                ::new (Slot(i)) T(other[i]);
            m_count = other.m_count;
        }
        return *this;
    }

    FixedArray& operator=(FixedArray&& other) noexcept(std::is_nothrow_move_constructible_v<T>)
    {
        if (this != &other)
        {
            DestroyElements();
            for (usize i = 0; i < other.m_count; ++i)
                ::new (Slot(i)) T(std::move(other[i]));
            m_count = other.m_count;
        }
        return *this;
    }

    ~FixedArray() { DestroyElements(); }

    // Taken by value, so an argument copied from one of this array's own elements is independent
    // of the storage. A full array keeps its count and contents.
    T& Add(T value)
    {
        usize const count = m_count;
        if (count >= Capacity) [[unlikely]]
        {
            FOUNDATION_ASSERT(count < Capacity);
            return detail::OutOfRangeSlot<T>();
        }
        T* element = ::new (Slot(m_count)) T(std::move(value));
        ++m_count;
        return *element;
    }

    T& operator[](usize index) noexcept
    {
        // The bound is the live count, not Capacity: with 3 elements in a capacity of 8, index 3
        // is refused.
        if (index >= m_count) [[unlikely]]
        {
            FOUNDATION_ASSERT(index < m_count);
            return detail::OutOfRangeSlot<T>();
        }
        return Data()[index];
    }

    T const& operator[](usize index) const noexcept
    {
        if (index >= m_count) [[unlikely]]
        {
            FOUNDATION_ASSERT(index < m_count);
            return detail::OutOfRangeSlot<T>();
        }
        return Data()[index];
    }

    T* Data() noexcept { return std::launder(reinterpret_cast<T*>(m_storage)); }
    T const* Data() const noexcept { return std::launder(reinterpret_cast<T const*>(m_storage)); }
    usize Size() const noexcept { return m_count; }
    bool IsEmpty() const noexcept { return m_count == 0; }

    T* begin() noexcept { return Data(); }
    T* end() noexcept { return Data() + m_count; }
    T const* begin() const noexcept { return Data(); }
    T const* end() const noexcept { return Data() + m_count; }

private:
    // Raw address for placement new, without a bounds check; callers keep `index` below Capacity.
    // With a 12-byte T, slot 2 starts at byte 24.
    void* Slot(usize index) noexcept { return m_storage + index * sizeof(T); }

    void DestroyElements() noexcept
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
        {
            for (usize i = 0; i < m_count; ++i)
                Data()[i].~T();
        }
        m_count = 0;
    }

    // Bytes alone would not guarantee T's alignment, hence alignas. They stay unwritten until an
    // element is built, so an empty array constructs no T.
    alignas(T) unsigned char m_storage[sizeof(T) * Capacity];
    usize m_count = 0;
};

} // namespace foundation::core
