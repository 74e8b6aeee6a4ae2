#pragma once
// Open-addressing hash map: linear probing, tombstones, power-of-two sizes.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Hash.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Memory/Prefetch.h"

#include <cstring>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <type_traits>
#include <utility>

namespace foundation::core
{

namespace detail
{

// Sixteen slot states at a time, as masks with bit i for the i-th state
// from `states`.
struct HashMapGroup
{
    static constexpr usize kSize = 16;

    static u32 Match(u8 const* states, u8 value) noexcept
    {
#if defined(__SSE2__)
        __m128i const group = _mm_loadu_si128(reinterpret_cast<__m128i const*>(states));
        return static_cast<u32>(_mm_movemask_epi8(_mm_cmpeq_epi8(group, _mm_set1_epi8(static_cast<char>(value)))));
#else
        u32 bits = 0;
        for (usize i = 0; i < kSize; ++i)
            bits |= u32(states[i] == value) << i;
        return bits;
#endif
    }

    // The states with the top bit set.
    static u32 Full(u8 const* states) noexcept
    {
#if defined(__SSE2__)
        return static_cast<u32>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<__m128i const*>(states))));
#else
        u32 bits = 0;
        for (usize i = 0; i < kSize; ++i)
            bits |= u32(states[i] >> 7) << i;
        return bits;
#endif
    }

    static u32 LowestBit(u32 bits) noexcept { return static_cast<u32>(__builtin_ctz(bits)); }
};

} // namespace detail

// Entries sit inline in one array and the slot states in a byte array of
// their own, so a probe reads one byte per slot until a candidate turns up.
// A full slot's state holds the top seven bits of its key's hash beside the
// full bit, so that keys are compared only where those bits match; 0 is
// empty and 2 deleted. Tombstones count towards the load, so a map
// churned full of them is rebuilt at its live size. At least one slot is
// always empty: every probe ends.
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
            while (m_slot < m_map->m_capacity && !IsFull(m_map->m_states[m_slot]))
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
            // Taken before the old entries end, since `other` may live in one.
            HashMap taken(std::move(other));
            Destroy();
            m_entries = taken.m_entries;
            m_states = taken.m_states;
            m_count = taken.m_count;
            m_tombstones = taken.m_tombstones;
            m_capacity = taken.m_capacity;
            m_allocator = taken.m_allocator;
            taken.Forget();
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

    // Asks for the lines a Find of the key reads first (its home slot's
    // state and entry), for a look-up that comes later; reads neither.
    void Prefetch(K const& key) const noexcept
    {
        if (m_capacity == 0)
            return;
        usize const home = static_cast<usize>(H{}(key)) & (m_capacity - 1);
        PrefetchLine(m_states + home);
        PrefetchLine(m_entries + home);
    }

    usize FindIndex(K const& key) const noexcept
    {
        if (m_capacity == 0)
            return kNotFound;
        return Walk<false>(key, H{}(key)).slot;
    }

    V& InsertOrAssign(K const& key, V value)
    {
        u64 const hash = H{}(key);
        if (m_capacity != 0)
        {
            // One walk finds the key or else the first slot that is not
            // full, which is where InsertNew would place it.
            WalkResult const walk = Walk<true>(key, hash);
            if (walk.slot != kNotFound)
            {
                m_entries[walk.slot].value = std::move(value);
                return m_entries[walk.slot].value;
            }
            if (!GrowthDue())
                return Place(walk.free, FullState(hash), key, std::move(value));
        }
        // Growth moves the entries; a key that lives in one of them must be
        // copied out first. `value` is already a copy.
        if (!InEntries(&key))
            return InsertNewHashed(key, hash, std::move(value));
        K const keyCopy(key);
        return InsertNewHashed(keyCopy, hash, std::move(value));
    }

    // The key's value, left as it is, when the key is there (`inserted`
    // false); otherwise `value` placed as InsertOrAssign places it. One walk
    // serves the look-up and the insertion.
    V& FindOrInsert(K const& key, V value, bool& inserted)
    {
        u64 const hash = H{}(key);
        inserted = false;
        if (m_capacity != 0)
        {
            // An empty home slot ends the chain at once: the key is absent
            // and the home is the first slot that is not full.
            usize const home = static_cast<usize>(hash) & (m_capacity - 1);
            WalkResult const walk =
                m_states[home] == kEmpty ? WalkResult{kNotFound, home} : Walk<true>(key, hash);
            if (walk.slot != kNotFound)
                return m_entries[walk.slot].value;
            inserted = true;
            if (!GrowthDue())
                return Place(walk.free, FullState(hash), key, std::move(value));
        }
        inserted = true;
        if (!InEntries(&key))
            return InsertNewHashed(key, hash, std::move(value));
        K const keyCopy(key);
        return InsertNewHashed(keyCopy, hash, std::move(value));
    }

    // The key must be absent and must not live inside this map.
    V& InsertNew(K const& key, V value) { return InsertNewHashed(key, H{}(key), std::move(value)); }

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

    // Room for `count` entries in all, so that inserting up to that many
    // grows nothing; a map with room already keeps its storage.
    void Reserve(usize count)
    {
        if (count == 0)
            return;
        usize capacity = 16;
        while ((count + m_tombstones) * 4 >= capacity * 3)
            capacity *= 2;
        if (capacity > m_capacity)
            Rehash(capacity);
    }

    // Keeps the storage.
    void Clear() noexcept
    {
        DestroyEntries();
        if (m_capacity != 0)
            std::memset(m_states, kEmpty, m_capacity);
        m_count = 0;
        m_tombstones = 0;
    }

    void Destroy() noexcept
    {
        DestroyEntries();
        FreeArrays(m_entries, m_states);
        Forget();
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
    using Group = detail::HashMapGroup;
    static constexpr u32 kAllSlots = (1u << Group::kSize) - 1;
    static constexpr u8 kEmpty = 0;
    static constexpr u8 kDeleted = 2;
    static constexpr u8 kFullBit = 0x80;

    // The top bits, because the home slot is made of the low ones.
    static u8 FullState(u64 hash) noexcept { return static_cast<u8>(kFullBit | (hash >> 57)); }
    static bool IsFull(u8 state) noexcept { return (state & kFullBit) != 0; }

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

    V& InsertNewHashed(K const& key, u64 hash, V&& value)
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
        return Place(FirstNotFull(hash), FullState(hash), key, std::move(value));
    }

    struct WalkResult
    {
        usize slot; // of the key, or kNotFound
        usize free; // with kWantFree, the first slot of the chain that is not full
    };

    // A probe first tries the home slot, where most keys live: its state and
    // entry load together. The rest of the chain is walked sixteen states at
    // a time, which settles most misses with one load and no key compared.
    template <bool kWantFree>
    WalkResult Walk(K const& key, u64 hash) const noexcept
    {
        u8 const full = FullState(hash);
        usize const mask = m_capacity - 1;
        usize const home = static_cast<usize>(hash) & mask;
        if (m_states[home] == full && m_entries[home].key == key)
            return {home, kNotFound};
        usize free = kNotFound;
        for (Cursor cursor = GroupAt(home);; cursor = GroupAt((cursor.base + Group::kSize) & mask))
        {
            u8 const* const states = m_states + cursor.base;
            // A candidate past an empty slot cannot hold the key, so the
            // empty slots are looked for only when no candidate matched.
            for (u32 candidates = Group::Match(states, full) & cursor.valid; candidates != 0;
                 candidates &= candidates - 1)
            {
                usize const slot = cursor.base + Group::LowestBit(candidates);
                if (m_entries[slot].key == key)
                    return {slot, kNotFound};
            }
            if constexpr (kWantFree)
            {
                u32 const notFull = ~Group::Full(states) & cursor.valid;
                if (free == kNotFound && notFull != 0)
                    free = cursor.base + Group::LowestBit(notFull);
            }
            if ((Group::Match(states, kEmpty) & cursor.valid) != 0)
                return {kNotFound, free};
        }
    }

    usize FirstNotFull(u64 hash) const noexcept
    {
        // Mostly the home slot or the next: one byte at a time is quickest.
        usize const mask = m_capacity - 1;
        usize slot = static_cast<usize>(hash) & mask;
        while (IsFull(m_states[slot]))
            slot = (slot + 1) & mask;
        return slot;
    }

    // Sixteen states in probe order from `slot`: from the slot itself while
    // sixteen states follow it, else the last sixteen of the array with the
    // ones before `slot` left out, so that no load reaches past the array.
    struct Cursor
    {
        usize base;
        u32 valid;
    };

    Cursor GroupAt(usize slot) const noexcept
    {
        usize const last = m_capacity - Group::kSize;
        if (slot <= last) [[likely]]
            return {slot, kAllSlots};
        return {last, (kAllSlots << (slot - last)) & kAllSlots};
    }

    V& Place(usize slot, u8 full, K const& key, V&& value)
    {
        if (m_states[slot] == kDeleted)
            --m_tombstones;
        Entry* entry = ::new (static_cast<void*>(m_entries + slot)) Entry{key, std::move(value)};
        m_states[slot] = full;
        ++m_count;
        return entry->value;
    }

    void DestroyEntries() noexcept
    {
        if constexpr (!std::is_trivially_destructible_v<Entry>)
        {
            for (usize slot = 0; slot < m_capacity; ++slot)
            {
                if (IsFull(m_states[slot]))
                    m_entries[slot].~Entry();
            }
        }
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
            if (!IsFull(oldStates[slot]))
                continue;
            InsertMoved(std::move(oldEntries[slot]));
            oldEntries[slot].~Entry();
        }
        FreeArrays(oldEntries, oldStates);
    }

    // No key comparison: the keys of a rebuild are known to be distinct.
    void InsertMoved(Entry&& entry)
    {
        u64 const hash = H{}(entry.key);
        usize const slot = FirstNotFull(hash);
        ::new (static_cast<void*>(m_entries + slot)) Entry(std::move(entry));
        m_states[slot] = FullState(hash);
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
