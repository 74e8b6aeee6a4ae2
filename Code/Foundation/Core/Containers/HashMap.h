#pragma once
// Open-addressing hash map: linear probing, tombstones, power-of-two sizes.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Hash.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Memory/Allocator.h"

#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace foundation::core
{

// Entries sit inline in one array and the slot states in a byte array of
// their own, so a probe reads one byte per slot until a candidate turns up.
// Tombstones count towards the load, so a map churned full of them is rebuilt
// at its live size. At least one slot is always empty: every probe ends.
template <typename K, typename V, typename H = Hash<K>>
class HashMap
{
public:
    struct Entry
    {
        K key;
        V value;
    };

    static constexpr usize kNotFound = ~usize(0);

    template <bool kConst>
    class Iterator
    {
        using Map = std::conditional_t<kConst, HashMap const, HashMap>;
        using Reference = std::conditional_t<kConst, Entry const&, Entry&>;

    public:
        Iterator(Map* map, usize slot) noexcept : m_map(map), m_slot(slot) { SkipFree(); }
        Reference operator*() const noexcept { return m_map->m_entries[m_slot]; }
        auto* operator->() const noexcept { return &m_map->m_entries[m_slot]; }
        Iterator& operator++() noexcept
        {
            ++m_slot;
            SkipFree();
            return *this;
        }
        bool operator==(Iterator const& other) const noexcept { return m_slot == other.m_slot; }

    private:
        void SkipFree() noexcept
        {
            while (m_slot < m_map->m_capacity && m_map->m_states[m_slot] != kFull)
                ++m_slot;
        }
        Map* m_map;
        usize m_slot;
    };

    HashMap() noexcept : m_allocator(&DefaultAllocator()) {}
    explicit HashMap(IAllocator& allocator) noexcept : m_allocator(&allocator) {}

    HashMap(HashMap const&) = delete;
    HashMap& operator=(HashMap const&) = delete;

    HashMap(HashMap&& other) noexcept
        : m_entries(other.m_entries), m_states(other.m_states), m_count(other.m_count),
          m_tombstones(other.m_tombstones), m_capacity(other.m_capacity), m_allocator(other.m_allocator)
    {
        other.Forget();
    }

    HashMap& operator=(HashMap&& other) noexcept
    {
        if (this != &other)
        {
            Destroy();
            m_entries = other.m_entries;
            m_states = other.m_states;
            m_count = other.m_count;
            m_tombstones = other.m_tombstones;
            m_capacity = other.m_capacity;
            m_allocator = other.m_allocator;
            other.Forget();
        }
        return *this;
    }

    ~HashMap() { Destroy(); }

    V* Find(K const& key) noexcept
    {
        usize const slot = FindIndex(key);
        return slot == kNotFound ? nullptr : &m_entries[slot].value;
    }

    V const* Find(K const& key) const noexcept
    {
        usize const slot = FindIndex(key);
        return slot == kNotFound ? nullptr : &m_entries[slot].value;
    }

    usize FindIndex(K const& key) const noexcept
    {
        if (m_capacity == 0)
            return kNotFound;
        usize const mask = m_capacity - 1;
        for (usize slot = static_cast<usize>(H{}(key)) & mask;; slot = (slot + 1) & mask)
        {
            u8 const state = m_states[slot];
            if (state == kEmpty)
                return kNotFound;
            if (state == kFull && m_entries[slot].key == key)
                return slot;
        }
    }

    V& InsertOrAssign(K const& key, V value)
    {
        usize const slot = FindIndex(key);
        if (slot != kNotFound)
        {
            m_entries[slot].value = std::move(value);
            return m_entries[slot].value;
        }
        // Growth moves the entries; a key that lives in one of them must be
        // copied out first. `value` is already a copy.
        if (!GrowthDue() || !InEntries(&key))
            return InsertNew(key, std::move(value));
        K const keyCopy(key);
        return InsertNew(keyCopy, std::move(value));
    }

    // The key must be absent and must not live inside this map.
    V& InsertNew(K const& key, V value)
    {
        if (m_capacity == 0)
        {
            Rehash(16);
        }
        else if (GrowthDue())
        {
            Rehash(CapacityFor(m_count));
        }
        // A failed rehash that the handler let through leaves the old arrays;
        // use them only while an empty slot would remain.
        if (m_count + m_tombstones + 1 >= m_capacity) [[unlikely]]
            return detail::OutOfRangeSlot<V>();
        usize const mask = m_capacity - 1;
        usize slot = static_cast<usize>(H{}(key)) & mask;
        while (m_states[slot] == kFull)
            slot = (slot + 1) & mask;
        if (m_states[slot] == kDeleted)
            --m_tombstones;
        Entry* entry = ::new (static_cast<void*>(m_entries + slot)) Entry{key, std::move(value)};
        m_states[slot] = kFull;
        ++m_count;
        return entry->value;
    }

    bool Remove(K const& key) noexcept
    {
        usize const slot = FindIndex(key);
        if (slot == kNotFound)
            return false;
        m_entries[slot].~Entry();
        m_states[slot] = kDeleted;
        --m_count;
        ++m_tombstones;
        return true;
    }

    // Keeps the storage.
    void Clear() noexcept
    {
        for (usize slot = 0; slot < m_capacity; ++slot)
        {
            if (m_states[slot] == kFull)
                m_entries[slot].~Entry();
            m_states[slot] = kEmpty;
        }
        m_count = 0;
        m_tombstones = 0;
    }

    void Destroy() noexcept
    {
        Clear();
        FreeArrays(m_entries, m_states);
        m_entries = nullptr;
        m_states = nullptr;
        m_capacity = 0;
    }

    usize Size() const noexcept { return m_count; }
    bool IsEmpty() const noexcept { return m_count == 0; }
    usize Capacity() const noexcept { return m_capacity; }
    usize TombstoneCount() const noexcept { return m_tombstones; }
    IAllocator& GetAllocator() const noexcept { return *m_allocator; }

    // Slot order: stable until the next rehash. Removing the current entry
    // while iterating is safe, because removal only marks its slot.
    Iterator<false> begin() noexcept { return Iterator<false>(this, 0); }
    Iterator<false> end() noexcept { return Iterator<false>(this, m_capacity); }
    Iterator<true> begin() const noexcept { return Iterator<true>(this, 0); }
    Iterator<true> end() const noexcept { return Iterator<true>(this, m_capacity); }

private:
    static constexpr u8 kEmpty = 0;
    static constexpr u8 kFull = 1;
    static constexpr u8 kDeleted = 2;

    // The live entries count towards the new size, the tombstones do not.
    static usize CapacityFor(usize count) noexcept
    {
        usize const wanted = 2 * count + 2;
        usize capacity = 16;
        while (capacity < wanted)
            capacity *= 2;
        return capacity;
    }

    bool GrowthDue() const noexcept { return m_capacity == 0 || (m_count + m_tombstones + 1) * 4 >= m_capacity * 3; }

    bool InEntries(void const* pointer) const noexcept
    {
        auto const address = reinterpret_cast<std::uintptr_t>(pointer);
        auto const first = reinterpret_cast<std::uintptr_t>(m_entries);
        return m_capacity != 0 && address >= first && address < first + m_capacity * sizeof(Entry);
    }

    void FreeArrays(Entry* entries, u8* states) noexcept
    {
        if (entries != nullptr)
            m_allocator->Free(entries);
        if (states != nullptr)
            m_allocator->Free(states);
    }

    void Forget() noexcept
    {
        m_entries = nullptr;
        m_states = nullptr;
        m_count = 0;
        m_tombstones = 0;
        m_capacity = 0;
    }

    void Rehash(usize capacity)
    {
        Entry* const oldEntries = m_entries;
        u8* const oldStates = m_states;
        usize const oldCapacity = m_capacity;
        m_entries = nullptr;
        if (capacity <= ~usize(0) / sizeof(Entry))
        {
            m_entries = static_cast<Entry*>(m_allocator->Allocate(capacity * sizeof(Entry), alignof(Entry)));
        }
        m_states = static_cast<u8*>(m_allocator->Allocate(capacity, 1));
        if (m_entries == nullptr || m_states == nullptr) [[unlikely]]
        {
            FOUNDATION_ASSERT_MSG(m_entries != nullptr && m_states != nullptr, "HashMap allocation failed");
            FreeArrays(m_entries, m_states);
            m_entries = oldEntries;
            m_states = oldStates;
            return;
        }
        std::memset(m_states, kEmpty, capacity);
        m_capacity = capacity;
        m_count = 0;
        m_tombstones = 0;
        for (usize slot = 0; slot < oldCapacity; ++slot)
        {
            if (oldStates[slot] != kFull)
                continue;
            InsertMoved(std::move(oldEntries[slot]));
            oldEntries[slot].~Entry();
        }
        FreeArrays(oldEntries, oldStates);
    }

    // No key comparison: the keys of a rebuild are known to be distinct.
    void InsertMoved(Entry&& entry)
    {
        usize const mask = m_capacity - 1;
        usize slot = static_cast<usize>(H{}(entry.key)) & mask;
        while (m_states[slot] == kFull)
            slot = (slot + 1) & mask;
        ::new (static_cast<void*>(m_entries + slot)) Entry(std::move(entry));
        m_states[slot] = kFull;
        ++m_count;
    }

    Entry* m_entries = nullptr;
    u8* m_states = nullptr;
    usize m_count = 0;
    usize m_tombstones = 0;
    usize m_capacity = 0;
    IAllocator* m_allocator;
};

} // namespace foundation::core
