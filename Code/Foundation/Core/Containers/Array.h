#pragma once
// Growable contiguous array that keeps the allocator it was given.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Memory/Allocator.h"

#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace foundation::core
{

// Growth: pushes and inserts double (8 from empty), Resize and
// ReserveForGrowth take the larger of the request and one and a half times the
// capacity, Reserve and copies allocate exactly. Nothing ever shrinks the
// buffer but Destroy, destruction and move assignment.
template <typename T>
class Array
{
public:
    using ValueType = T;

    Array() noexcept : m_allocator(&DefaultAllocator()) {}
    explicit Array(IAllocator& allocator) noexcept : m_allocator(&allocator) {}

    Array(Array const& other) : m_allocator(other.m_allocator) { CopyFrom(other); }

    Array(Array&& other) noexcept
        : m_data(other.m_data), m_size(other.m_size), m_capacity(other.m_capacity), m_allocator(other.m_allocator)
    {
        other.m_data = nullptr;
        other.m_size = 0;
        other.m_capacity = 0;
    }

    // Keeps this array's allocator.
    Array& operator=(Array const& other)
    {
        if (this != &other)
        {
            // An array held by one of this array's elements ends with it:
            // copy it out first.
            if (Holds(&other)) [[unlikely]]
            {
                Array copy(*m_allocator);
                copy.CopyFrom(other);
                return *this = std::move(copy);
            }
            DestroyElements();
            m_size = 0;
            CopyFrom(other);
        }
        return *this;
    }

    // Takes the source's allocator along with its buffer.
    Array& operator=(Array&& other) noexcept
    {
        if (this != &other)
        {
            // Taken before the old elements end, since `other` may be held
            // by one of them.
            T* const data = other.m_data;
            usize const size = other.m_size;
            usize const capacity = other.m_capacity;
            IAllocator* const allocator = other.m_allocator;
            other.m_data = nullptr;
            other.m_size = 0;
            other.m_capacity = 0;
            DestroyElements();
            FreeBuffer();
            m_data = data;
            m_size = size;
            m_capacity = capacity;
            m_allocator = allocator;
        }
        return *this;
    }

    // Exchanges the buffers and the allocators; no element is moved.
    void Swap(Array& other) noexcept
    {
        T* const data = m_data;
        usize const size = m_size;
        usize const capacity = m_capacity;
        IAllocator* const allocator = m_allocator;
        m_data = other.m_data;
        m_size = other.m_size;
        m_capacity = other.m_capacity;
        m_allocator = other.m_allocator;
        other.m_data = data;
        other.m_size = size;
        other.m_capacity = capacity;
        other.m_allocator = allocator;
    }

    ~Array()
    {
        DestroyElements();
        FreeBuffer();
    }

    T& operator[](usize index) noexcept
    {
        if (index >= m_size) [[unlikely]]
        {
            FOUNDATION_ASSERT(index < m_size);
            return detail::OutOfRangeSlot<T>();
        }
        return m_data[index];
    }

    T const& operator[](usize index) const noexcept
    {
        if (index >= m_size) [[unlikely]]
        {
            FOUNDATION_ASSERT(index < m_size);
            return detail::OutOfRangeSlot<T>();
        }
        return m_data[index];
    }

    T& Back() noexcept
    {
        if (m_size == 0) [[unlikely]]
        {
            FOUNDATION_ASSERT(m_size > 0);
            return detail::OutOfRangeSlot<T>();
        }
        return m_data[m_size - 1];
    }

    T const& Back() const noexcept
    {
        if (m_size == 0) [[unlikely]]
        {
            FOUNDATION_ASSERT(m_size > 0);
            return detail::OutOfRangeSlot<T>();
        }
        return m_data[m_size - 1];
    }

    T& PushBack(T const& value) { return EmplaceBack(value); }
    T& PushBack(T&& value) { return EmplaceBack(std::move(value)); }

    template <typename... Args>
    T& EmplaceBack(Args&&... args)
    {
        if (m_size < m_capacity) [[likely]]
        {
            T* element = ::new (static_cast<void*>(m_data + m_size)) T(std::forward<Args>(args)...);
            ++m_size;
            return *element;
        }
        return GrowAndEmplace(std::forward<Args>(args)...);
    }

    T& Insert(usize index, T const& value)
    {
        if (index > m_size) [[unlikely]]
        {
            FOUNDATION_ASSERT(index <= m_size);
            return detail::OutOfRangeSlot<T>();
        }
        // Shifting (or growing) would move the element under `value`.
        if (Holds(&value))
        {
            T copy(value);
            return InsertAt(index, std::move(copy));
        }
        return InsertAt(index, value);
    }

    T& Insert(usize index, T&& value)
    {
        if (index > m_size) [[unlikely]]
        {
            FOUNDATION_ASSERT(index <= m_size);
            return detail::OutOfRangeSlot<T>();
        }
        if (Holds(&value))
        {
            T moved(std::move(value));
            return InsertAt(index, std::move(moved));
        }
        return InsertAt(index, std::move(value));
    }

    void RemoveAt(usize index)
    {
        if (index >= m_size) [[unlikely]]
        {
            FOUNDATION_ASSERT(index < m_size);
            return;
        }
        for (usize i = index + 1; i < m_size; ++i)
            m_data[i - 1] = std::move(m_data[i]);
        --m_size;
        m_data[m_size].~T();
    }

    void RemoveAtSwap(usize index)
    {
        if (index >= m_size) [[unlikely]]
        {
            FOUNDATION_ASSERT(index < m_size);
            return;
        }
        if (index != m_size - 1)
            m_data[index] = std::move(m_data[m_size - 1]);
        --m_size;
        m_data[m_size].~T();
    }

    void PopBack()
    {
        if (m_size == 0) [[unlikely]]
        {
            FOUNDATION_ASSERT(m_size > 0);
            return;
        }
        --m_size;
        m_data[m_size].~T();
    }

    // New elements are value-initialised: zero for scalars.
    void Resize(usize size)
    {
        if (size <= m_size)
        {
            ShrinkTo(size);
            return;
        }
        ReserveForGrowth(size);
        if (size > m_capacity)
            return; // allocation failed and the handler went on
        // A local pointer: stores of byte elements may alias m_data itself,
        // which would reload it every element and keep the loop from
        // becoming a memset.
        T* const data = m_data;
        for (usize i = m_size; i < size; ++i)
            ::new (static_cast<void*>(data + i)) T();
        m_size = size;
    }

    // Appends `count` elements left unwritten, for a caller that fills them
    // all at once; their first, or null when the allocation failed.
    T* AppendUninitialized(usize count)
    {
        static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
        usize const size = m_size + count;
        ReserveForGrowth(size);
        if (size > m_capacity)
            return nullptr; // allocation failed and the handler went on
        T* const first = m_data + m_size;
        m_size = size;
        return first;
    }

    void Resize(usize size, T const& value)
    {
        if (size <= m_size)
        {
            ShrinkTo(size);
            return;
        }
        if (size > m_capacity && Holds(&value))
        {
            T copy(value);
            GrowFilled(size, copy);
            return;
        }
        GrowFilled(size, value);
    }

    void Reserve(usize capacity)
    {
        if (capacity <= m_capacity)
            return;
        T* newData = AllocateBuffer(capacity);
        if (newData == nullptr) [[unlikely]]
        {
            FOUNDATION_ASSERT_MSG(newData != nullptr, "Array allocation failed");
            return;
        }
        Relocate(m_data, m_size, newData);
        FreeBuffer();
        m_data = newData;
        m_capacity = capacity;
    }

    void ReserveForGrowth(usize capacity)
    {
        if (capacity > m_capacity)
            Reserve(Larger(capacity, m_capacity + m_capacity / 2));
    }

    void EnsureCapacityForOne()
    {
        if (m_size == m_capacity)
            Reserve(DoubledCapacity());
    }

    // Keeps the buffer.
    void Clear() noexcept
    {
        DestroyElements();
        m_size = 0;
    }

    void Destroy() noexcept
    {
        DestroyElements();
        FreeBuffer();
        m_data = nullptr;
        m_size = 0;
        m_capacity = 0;
    }

    // Stable sort of [first, last).
    template <typename Less>
    void InsertionSort(usize first, usize last, Less less)
    {
        if (last > m_size)
            last = m_size;
        for (usize i = first + 1; i < last; ++i)
        {
            T taken(std::move(m_data[i]));
            usize hole = i;
            while (hole > first && less(taken, m_data[hole - 1]))
            {
                m_data[hole] = std::move(m_data[hole - 1]);
                --hole;
            }
            m_data[hole] = std::move(taken);
        }
    }

    // Stable: runs of 32 are insertion-sorted, then merged pairwise through
    // `scratch`, whose buffer the caller can keep across sorts.
    template <typename Less>
    void Sort(Less less, Array& scratch)
    {
        constexpr usize kRun = 32;
        if (m_size == 0)
            return;
        for (usize first = 0; first < m_size; first += kRun)
        {
            InsertionSort(first, Smaller(first + kRun, m_size), less);
        }
        if (m_size <= kRun)
            return;
        scratch.Reserve(m_size);
        if (scratch.m_capacity < m_size)
            return; // allocation failed and the handler went on
        for (usize width = kRun;; width *= 2)
        {
            scratch.Clear();
            for (usize left = 0; left < m_size; left += 2 * width)
            {
                usize const middle = Smaller(left + width, m_size);
                usize const end = Smaller(left + 2 * width, m_size);
                usize i = left;
                usize j = middle;
                while (i < middle && j < end)
                {
                    // Ties take the left run first, which keeps the sort stable.
                    if (less(m_data[j], m_data[i]))
                    {
                        scratch.PushBack(std::move(m_data[j++]));
                    }
                    else
                    {
                        scratch.PushBack(std::move(m_data[i++]));
                    }
                }
                while (i < middle)
                    scratch.PushBack(std::move(m_data[i++]));
                while (j < end)
                    scratch.PushBack(std::move(m_data[j++]));
            }
            for (usize k = 0; k < m_size; ++k)
                m_data[k] = std::move(scratch.m_data[k]);
            if (2 * width >= m_size)
                break;
        }
    }

    T* Data() noexcept { return m_data; }
    T const* Data() const noexcept { return m_data; }
    usize Size() const noexcept { return m_size; }
    usize Capacity() const noexcept { return m_capacity; }
    bool IsEmpty() const noexcept { return m_size == 0; }
    IAllocator& GetAllocator() const noexcept { return *m_allocator; }

    T* begin() noexcept { return m_data; }
    T* end() noexcept { return m_data + m_size; }
    T const* begin() const noexcept { return m_data; }
    T const* end() const noexcept { return m_data + m_size; }

private:
    static constexpr usize Larger(usize a, usize b) noexcept { return a > b ? a : b; }
    static constexpr usize Smaller(usize a, usize b) noexcept { return a < b ? a : b; }

    usize DoubledCapacity() const noexcept { return m_capacity == 0 ? 8 : m_capacity * 2; }

    // Whether `element` (or any object) lies within the live elements.
    bool Holds(void const* element) const noexcept
    {
        auto const address = reinterpret_cast<std::uintptr_t>(element);
        auto const first = reinterpret_cast<std::uintptr_t>(m_data);
        return m_size != 0 && address >= first && address < first + m_size * sizeof(T);
    }

    // Null for a byte count that does not fit, as for any failed allocation.
    T* AllocateBuffer(usize capacity) const noexcept
    {
        if (capacity > ~usize(0) / sizeof(T))
            return nullptr;
        return static_cast<T*>(m_allocator->Allocate(capacity * sizeof(T), alignof(T)));
    }

    void FreeBuffer() noexcept
    {
        if (m_data != nullptr)
            m_allocator->Free(m_data);
    }

    // Moves `count` elements into raw storage and ends the sources.
    static void Relocate(T* source, usize count, T* target) noexcept
    {
        if constexpr (std::is_trivially_copyable_v<T>)
        {
            if (count != 0)
                std::memcpy(static_cast<void*>(target), static_cast<void const*>(source), count * sizeof(T));
        }
        else
        {
            for (usize i = 0; i < count; ++i)
            {
                ::new (static_cast<void*>(target + i)) T(std::move(source[i]));
                source[i].~T();
            }
        }
    }

    void DestroyElements() noexcept
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
        {
            for (usize i = 0; i < m_size; ++i)
                m_data[i].~T();
        }
    }

    void ShrinkTo(usize size) noexcept
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
        {
            for (usize i = size; i < m_size; ++i)
                m_data[i].~T();
        }
        m_size = size;
    }

    // Expects an empty array.
    void CopyFrom(Array const& other)
    {
        Reserve(other.m_size);
        if (m_capacity < other.m_size)
            return; // allocation failed and the handler went on
        for (usize i = 0; i < other.m_size; ++i)
            ::new (static_cast<void*>(m_data + i)) T(other.m_data[i]);
        m_size = other.m_size;
    }

    // `value` must not live in this array.
    void GrowFilled(usize size, T const& value)
    {
        ReserveForGrowth(size);
        if (size > m_capacity)
            return; // allocation failed and the handler went on
        T* const data = m_data;
        for (usize i = m_size; i < size; ++i)
            ::new (static_cast<void*>(data + i)) T(value);
        m_size = size;
    }

    // The new element is built in the new buffer before the old elements move,
    // so an argument that refers into this array (a.PushBack(a[0])) is still
    // valid when it is read.
    template <typename... Args>
    T& GrowAndEmplace(Args&&... args)
    {
        usize const newCapacity = DoubledCapacity();
        T* newData = AllocateBuffer(newCapacity);
        if (newData == nullptr) [[unlikely]]
        {
            FOUNDATION_ASSERT_MSG(newData != nullptr, "Array allocation failed");
            return detail::OutOfRangeSlot<T>();
        }
        T* element = ::new (static_cast<void*>(newData + m_size)) T(std::forward<Args>(args)...);
        Relocate(m_data, m_size, newData);
        FreeBuffer();
        m_data = newData;
        m_capacity = newCapacity;
        ++m_size;
        return *element;
    }

    // `value` must not live in this array; `index` <= m_size.
    template <typename U>
    T& InsertAt(usize index, U&& value)
    {
        if (m_size == m_capacity)
        {
            Reserve(DoubledCapacity());
            if (m_size == m_capacity)
                return detail::OutOfRangeSlot<T>(); // allocation failed
        }
        if (index == m_size)
        {
            ::new (static_cast<void*>(m_data + m_size)) T(std::forward<U>(value));
        }
        else
        {
            ::new (static_cast<void*>(m_data + m_size)) T(std::move(m_data[m_size - 1]));
            for (usize i = m_size - 1; i > index; --i)
                m_data[i] = std::move(m_data[i - 1]);
            m_data[index] = std::forward<U>(value);
        }
        ++m_size;
        return m_data[index];
    }

    T* m_data = nullptr;
    usize m_size = 0;
    usize m_capacity = 0;
    IAllocator* m_allocator;
};

} // namespace foundation::core
