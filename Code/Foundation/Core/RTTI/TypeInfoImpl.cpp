/*
 * Interns type records, so that one signature id leads to one TypeInfo address for the rest of the
 * process. TypeInfoSlot takes the lock, probes an open-addressed index and, on a miss, copies the
 * prototype into the next free record of a chunk. Index and chunks start in static storage and
 * continue on the heap. Growing moves index entries but not records, so pointers already handed
 * out stay valid.
 */
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/Threading/SpinLock.h"

#include <cstring>
#include <new>

namespace foundation::core
{

namespace
{

constexpr u64 kRecordsPerChunk = 4096;
constexpr u64 kStaticIndexCapacity = 16384;

struct IndexEntry
{
    u64 signatureId;
    TypeInfo* record;
};

struct RecordChunk
{
    TypeInfo records[kRecordsPerChunk];
    u64 count;
    RecordChunk* previous;
};

// Static storage, so that start-up interns the engine's types without heap
// allocation and before any constructor of this unit has run.
constinit SpinLock g_lock;
constinit IndexEntry g_staticIndex[kStaticIndexCapacity] = {};
constinit RecordChunk g_staticPool = {};
constinit IndexEntry* g_index = g_staticIndex;
constinit u64 g_indexCapacity = kStaticIndexCapacity;
constinit u64 g_indexUsed = 0;
constinit RecordChunk* g_pool = &g_staticPool;
constinit u64 g_chunkCount = 1;

constinit u64 g_mutationGeneration = 1;

// Linear probing that returns the entry of the id or the free entry where it belongs. The mask
// works as a modulo only while the capacity is a power of two: with 16384, id 16385 starts at slot
// 1. The loop ends because the index is kept at most half full.
IndexEntry* Probe(IndexEntry* index, u64 capacity, u64 signatureId) noexcept
{
    u64 slot = signatureId & (capacity - 1);
    while (index[slot].signatureId != 0 && index[slot].signatureId != signatureId)
        slot = (slot + 1) & (capacity - 1);
    return &index[slot];
}

void GrowIndex()
{
    u64 const capacity = g_indexCapacity * 2;
    void* memory = DefaultAllocator().Allocate(capacity * sizeof(IndexEntry), alignof(IndexEntry));
    FOUNDATION_ASSERT_MSG(memory != nullptr, "type interning index allocation failed");
    auto* grown = static_cast<IndexEntry*>(memory);
    std::memset(grown, 0, capacity * sizeof(IndexEntry));
    for (u64 i = 0; i < g_indexCapacity; ++i)
    {
        if (g_index[i].signatureId != 0)
            *Probe(grown, capacity, g_index[i].signatureId) = g_index[i];
    }
    // The first index is static storage that did not come from the allocator, so it must not be
    // freed.
    if (g_index != g_staticIndex)
        DefaultAllocator().Free(g_index);
    g_index = grown;
    g_indexCapacity = capacity;
}

TypeInfo* NextRecord()
{
    if (g_pool->count == kRecordsPerChunk)
    {
        void* memory = DefaultAllocator().Allocate(sizeof(RecordChunk), 8);
        FOUNDATION_ASSERT_MSG(memory != nullptr, "type record chunk allocation failed");
        std::memset(memory, 0, sizeof(RecordChunk));
        auto* chunk = ::new (memory) RecordChunk();
        chunk->count = 0;
        // Full chunks stay linked and are not freed, since callers hold pointers into them.
        chunk->previous = g_pool;
        g_pool = chunk;
        ++g_chunkCount;
    }
    return &g_pool->records[g_pool->count++];
}

struct SpinGuard
{
    explicit SpinGuard(SpinLock& lock) : m_lock(lock) { m_lock.Lock(); }
    ~SpinGuard() { m_lock.Unlock(); }
    SpinGuard(SpinGuard const&) = delete;
    SpinGuard& operator=(SpinGuard const&) = delete;
    SpinLock& m_lock;
};

} // namespace

u64& ReflectionMutationGenerationRef() noexcept
{
    return g_mutationGeneration;
}

bool detail::DerivesFrom(TypeInfo const* type, TypeInfo const& base) noexcept
{
    for (; type != nullptr; type = type->base)
    {
        // Equal ids count as well as equal addresses, so a separate copy of a record still
        // matches. A type also derives from itself.
        if (type == &base || type->id == base.id)
            return true;
    }
    return false;
}

namespace detail
{

char const kPlaceholderName[] = "<value>";
char const kPlaceholderNamespace[] = "";

TypeInfo* TypeInfoSlot(u64 signatureId, TypeInfo const& prototype)
{
    FOUNDATION_ASSERT_MSG(signatureId != 0, "signature ids are never 0");
    // 0 marks a free index entry: there is no record to give.
    if (signatureId == 0)
        return nullptr;
    SpinGuard guard(g_lock);
    IndexEntry* entry = Probe(g_index, g_indexCapacity, signatureId);
    if (entry->signatureId == signatureId)
    {
        // A known id only gets its size and alignment refreshed; the other fields keep what was
        // filled in since the first call.
        entry->record->size = prototype.size;
        entry->record->alignment = prototype.alignment;
        return entry->record;
    }
    TypeInfo* record = NextRecord();
    *record = prototype;
    entry->signatureId = signatureId;
    entry->record = record;
    ++g_indexUsed;
    // Checked after the insert: the 8193rd id gives 16386 > 16384 and doubles the index. The entry
    // pointer may dangle after this.
    if (g_indexUsed * 2 > g_indexCapacity)
        GrowIndex();
    return record;
}

TypeInfoSlotStats GetTypeInfoSlotStats()
{
    SpinGuard guard(g_lock);
    return {g_indexCapacity, g_indexUsed, g_chunkCount};
}

} // namespace detail

} // namespace foundation::core
