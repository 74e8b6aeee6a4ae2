/*
 * Turns a request (configuration, pipeline layout, target format) into a fixed key of seven
 * 16-byte chunks and returns the pipeline stored under an equal key, building one when there is
 * none. A request first tries the record its configuration object matched last, then probes the
 * hash table; long names, wide formats and NaN slope scales take a separate path. Records and
 * entries share one index, to which slots and memo point, so all four are emptied together. A
 * moved version serial makes a hit compare shader versions; a rebuild then sends the old pipeline
 * to the retirement list, which the per-frame tick drains.
 */
#include "Foundation/Materials/PipelineCache/PipelineStateCache.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Shaders/System/ShaderSystem.h"

#include <bit>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace foundation::materials
{

namespace
{

// Sixteen bytes at a time, in SSE2 registers where there are any.
#if defined(__SSE2__)
using Chunk = __m128i;
Chunk LoadChunk(void const* at) noexcept
{
    // The unaligned load is needed because chunks of a configuration start at its field offsets,
    // which need not be multiples of 16.
    return _mm_loadu_si128(static_cast<__m128i const*>(at));
}
void StoreChunk(void* at, Chunk chunk) noexcept
{
    _mm_storeu_si128(static_cast<__m128i*>(at), chunk);
}
Chunk And(Chunk a, Chunk b) noexcept
{
    return _mm_and_si128(a, b);
}
Chunk Or(Chunk a, Chunk b) noexcept
{
    return _mm_or_si128(a, b);
}
Chunk Xor(Chunk a, Chunk b) noexcept
{
    return _mm_xor_si128(a, b);
}
Chunk Add(Chunk a, Chunk b) noexcept
{
    // Carries pass from lane 0 to 1 and from 2 to 3 here, while the fallback adds four separate
    // lanes. The two variants can therefore hash one request differently, so a hash has meaning
    // only within one running program.
    return _mm_add_epi64(a, b);
}
// Lane i of the result is lane (i + n) % 4 of `chunk`, lanes being 32 bits.
template <int n>
Chunk Rotate(Chunk chunk) noexcept
{
    // _MM_SHUFFLE names the source of the highest lane first. For n = 1 it is (0, 3, 2, 1), which
    // turns lanes {a, b, c, d} into {b, c, d, a}.
    return _mm_shuffle_epi32(chunk, _MM_SHUFFLE((n + 3) % 4, (n + 2) % 4, (n + 1) % 4, n % 4));
}
Chunk MakeChunk(u64 low, u64 high) noexcept
{
    return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
}
bool IsZero(Chunk chunk) noexcept
{
    // The compare sets each zero byte to 0xFF and movemask gathers one bit per byte, so 0xFFFF
    // means that all sixteen bytes were zero.
    return _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_setzero_si128())) == 0xFFFF;
}
u64 LowWord(Chunk chunk) noexcept
{
    return u64(_mm_cvtsi128_si64(chunk));
}
u64 HighWord(Chunk chunk) noexcept
{
    // The 64-bit extraction reads the low half of a register, so the high half is first copied
    // down.
    return u64(_mm_cvtsi128_si64(_mm_unpackhi_epi64(chunk, chunk)));
}
#else
// Stands in for the SSE2 register with the same byte order in memory, so masks and stored keys
// work alike in both variants.
struct Chunk
{
    u32 lanes[4];
};
Chunk LoadChunk(void const* at) noexcept
{
    Chunk chunk;
    std::memcpy(&chunk, at, sizeof(chunk));
    return chunk;
}
void StoreChunk(void* at, Chunk chunk) noexcept
{
    std::memcpy(at, &chunk, sizeof(chunk));
}
template <class Operation>
Chunk Lanewise(Chunk a, Chunk b, Operation operation) noexcept
{
    for (usize i = 0; i < 4; ++i)
        a.lanes[i] = operation(a.lanes[i], b.lanes[i]);
    return a;
}
Chunk And(Chunk a, Chunk b) noexcept
{
    return Lanewise(a, b, [](u32 x, u32 y) { return x & y; });
}
Chunk Or(Chunk a, Chunk b) noexcept
{
    return Lanewise(a, b, [](u32 x, u32 y) { return x | y; });
}
Chunk Xor(Chunk a, Chunk b) noexcept
{
    return Lanewise(a, b, [](u32 x, u32 y) { return x ^ y; });
}
Chunk Add(Chunk a, Chunk b) noexcept
{
    return Lanewise(a, b, [](u32 x, u32 y) { return x + y; });
}
template <int n>
Chunk Rotate(Chunk chunk) noexcept
{
    Chunk result;
    for (usize i = 0; i < 4; ++i)
        result.lanes[i] = chunk.lanes[(i + n) % 4];
    return result;
}
Chunk MakeChunk(u64 low, u64 high) noexcept
{
    // Lane 0 takes the lowest 32 bits, as on a little-endian register: a low word of
    // 0x1122334455667788 gives lanes 0x55667788 and 0x11223344.
    return Chunk{{u32(low), u32(low >> 32), u32(high), u32(high >> 32)}};
}
bool IsZero(Chunk chunk) noexcept
{
    return (chunk.lanes[0] | chunk.lanes[1] | chunk.lanes[2] | chunk.lanes[3]) == 0;
}
u64 LowWord(Chunk chunk) noexcept
{
    return u64(chunk.lanes[0]) | (u64(chunk.lanes[1]) << 32);
}
u64 HighWord(Chunk chunk) noexcept
{
    return u64(chunk.lanes[2]) | (u64(chunk.lanes[3]) << 32);
}
#endif

// The configuration's bytes after its shader view, read as six chunks; the
// last one overlaps the one before so that no read passes the end.
constexpr usize kStateBegin = offsetof(PipelineConfig, flags);
constexpr usize kStateChunks = 6;
// The first condition keeps chunks 0 to 4 inside the structure, the second makes the sixth reach
// its end. If the configuration outgrows this, kStateChunks must rise, and with it Record::key and
// the sum in HashOf, which names its chunks one by one.
static_assert(kStateBegin + 16 * (kStateChunks - 1) < sizeof(PipelineConfig) &&
                  kStateBegin + 16 * kStateChunks >= sizeof(PipelineConfig),
              "six chunks cover the configuration after its name");
static_assert(std::endian::native == std::endian::little, "byte i of a lane is its bits 8i to 8i+7");

constexpr usize ChunkOffset(usize chunk) noexcept
{
    usize const offset = kStateBegin + 16 * chunk;
    // Chunks 0 to 4 follow one another from kStateBegin. Chunk 5 would run past the end unless the
    // size fits exactly, so it is pulled back to the last 16 bytes and re-reads some bytes of
    // chunk 4.
    return offset + 16 <= sizeof(PipelineConfig) ? offset : sizeof(PipelineConfig) - 16;
}

// Per number of colour targets used (0 to 8): the bytes of each chunk that
// belong to a compared field, each byte in the first chunk that holds it.
// Padding and the colour formats beyond the count read as zero.
struct StateMasks
{
    alignas(16) u8 bytes[kMaxPipelineColorTargets + 1][kStateChunks][16] = {};
};

// Runs at compile time and yields one set of masks per colour count, so making a key needs no
// branch per field.
constexpr StateMasks MakeStateMasks() noexcept
{
    StateMasks masks;
    for (usize used = 0; used <= kMaxPipelineColorTargets; ++used)
    {
        // Sets the mask bytes of one field. The break gives a byte that lies in both chunk 4 and
        // chunk 5 to chunk 4 alone, which leaves the start of chunk 5 zero for the layout pointer.
        auto const mark = [&](usize offset, usize size)
        {
            for (usize at = offset; at < offset + size; ++at)
                for (usize chunk = 0; chunk < kStateChunks; ++chunk)
                    if (at >= ChunkOffset(chunk) && at < ChunkOffset(chunk) + 16)
                    {
                        masks.bytes[used][chunk][at - ChunkOffset(chunk)] = 0xFF;
                        break;
                    }
        };
#define QUORAVEL_MARK(field) mark(offsetof(PipelineConfig, field), sizeof(PipelineConfig::field))
        // Each compared field needs its line here. A field left out is masked to zero in the key,
        // and two requests that differ only in it would then share one pipeline.
        QUORAVEL_MARK(flags);
        QUORAVEL_MARK(vertexLayout);
        QUORAVEL_MARK(reserved0);
        QUORAVEL_MARK(reserved1);
        QUORAVEL_MARK(instanceOffsets);
        QUORAVEL_MARK(topology);
        QUORAVEL_MARK(cull);
        QUORAVEL_MARK(frontFace);
        QUORAVEL_MARK(polygonMode);
        QUORAVEL_MARK(blend);
        QUORAVEL_MARK(writeMask);
        QUORAVEL_MARK(depth);
        QUORAVEL_MARK(depthCompare);
        QUORAVEL_MARK(depthFormat);
        QUORAVEL_MARK(depthBias);
        QUORAVEL_MARK(depthBiasSlopeScale);
        QUORAVEL_MARK(colorCount);
        QUORAVEL_MARK(sampleCount);
        QUORAVEL_MARK(depthOnly);
        QUORAVEL_MARK(writeAllTargets);
#undef QUORAVEL_MARK
        // With 2 targets used, formats 0 and 1 are marked and formats 2 to 7 stay zero, so stale
        // values there do not split equal requests into separate records.
        for (usize i = 0; i < used; ++i)
            mark(offsetof(PipelineConfig, colorFormats) + i * sizeof(rhi::TextureFormat), sizeof(rhi::TextureFormat));
    }
    return masks;
}

constexpr StateMasks kStateMasks = MakeStateMasks();

constexpr usize kShortName = 16;

// The request's name length, format and layout ride in bytes the masks leave
// zero: the length in three padding bytes of chunk 0, the format in its two
// last ones, the layout in the low half of the last state chunk (whose bytes
// the chunk before holds). A format over 16 bits goes the long way.
constexpr bool Unmasked(usize chunk, usize from, usize to) noexcept
{
    for (usize used = 0; used <= kMaxPipelineColorTargets; ++used)
        for (usize at = from; at < to; ++at)
            if (kStateMasks.bytes[used][chunk][at] != 0)
                return false;
    return true;
}
static_assert(Unmasked(0, 5, 8) && Unmasked(0, 14, 16) && Unmasked(kStateChunks - 1, 0, 8),
              "the request's extras land on bytes no field uses");
constexpr usize kMaxKeySize = 0xFFFFFF;
constexpr u32 kMaxKeyFormat = 0xFFFF;

// 64 slots at first.
constexpr u32 kFirstSlotShift = 58;

// A request as its key, in chunks: the configuration's with the extras,
// then the name's words. The hash sums the chunks with their lanes turned
// apart, so that fields at the same place in two chunks do not cancel, and
// mixes the two halves of the sum by products; the table homes a key by the
// top bits, to which the last product carries every bit.
constexpr usize kKeyChunks = kStateChunks + 1;

struct Request
{
    Chunk chunks[kKeyChunks];
    // Filled by HashOf when the memo cannot answer.
    u64 hash;
};

// Reads the chunks and never the hash field, so Insert can recompute the same hash from a stored
// key when the table grows.
inline u64 HashOf(Request const& request) noexcept
{
    Chunk const* const chunks = request.chunks;
    Chunk const sum = Add(Add(Add(chunks[0], Rotate<1>(chunks[1])), Add(Rotate<2>(chunks[2]), Rotate<3>(chunks[3]))),
                          Add(Add(chunks[4], Rotate<1>(chunks[5])), Rotate<2>(chunks[6])));
    u64 const product = LowWord(sum) * 0x9E3779B97F4A7C15ull + HighWord(sum) * 0xC2B2AE3D27D4EB4Full;
    // A product carries bits only upwards. The shift folds the upper half into the lower one
    // first, so that the second product can spread both into the top bits.
    return (product ^ (product >> 32)) * 0xD6E8FEB86659FD93ull;
}

// Builds the key but leaves the hash at 0, since a memo hit compares chunks alone; callers that
// probe or insert set it with HashOf.
inline Request MakeRequest(PipelineConfig const& config, rhi::PipelineLayout const* layout,
                           rhi::TextureFormat format) noexcept
{
    Request request;
    StringView const name = config.shader;
    usize const size = name.Size();
    shaders::ShaderNameWords const nameWords = shaders::NameWords(name);
    // A count above 8 uses the masks for 8, which keeps the index within the table. The count byte
    // itself stays in the key, so counts 8 and 12 are still different requests.
    u8 const(*const masks)[16] =
        kStateMasks.bytes[config.colorCount < kMaxPipelineColorTargets ? config.colorCount : kMaxPipelineColorTargets];
    auto const* const bytes = reinterpret_cast<unsigned char const*>(&config);
    Chunk* const chunks = request.chunks;
    for (usize i = 0; i < kStateChunks; ++i)
        chunks[i] = And(LoadChunk(bytes + ChunkOffset(i)), LoadChunk(masks[i]));
    // The length lands in bytes 5 to 7 and the format in bytes 14 and 15. A name of 5 bytes puts 5
    // into byte 5, and format value 0x2A goes into byte 14. Both are cut to the room they have, so
    // that neither spills into a neighbouring field.
    chunks[0] = Or(chunks[0], MakeChunk(u64(size < kMaxKeySize ? size : kMaxKeySize) << 40,
                                        u64(u32(format) & kMaxKeyFormat) << 48));
    chunks[kStateChunks - 1] = Or(chunks[kStateChunks - 1], MakeChunk(reinterpret_cast<std::uintptr_t>(layout), 0));
    // The second word of a long name is a hash of the whole text, so equal keys do not prove equal
    // long names; Lookup compares the text itself.
    chunks[kStateChunks] =
        MakeChunk(nameWords.first, size <= kShortName ? nameWords.last : core::WordHash64(name.Data(), size));
    request.hash = 0;
    return request;
}

// Gathers the differences of all seven chunks and tests once, which leaves a single branch for the
// common case of equality. Two u64 words of the stored key make one chunk.
inline bool SameKey(u64 const* stored, Request const& request) noexcept
{
    Chunk difference = Xor(LoadChunk(stored), request.chunks[0]);
    for (usize i = 1; i < kKeyChunks; ++i)
        difference = Or(difference, Xor(LoadChunk(stored + 2 * i), request.chunks[i]));
    return IsZero(difference);
}

void StoreKey(Request const& request, u64* stored) noexcept
{
    for (usize i = 0; i < kKeyChunks; ++i)
        StoreChunk(stored + 2 * i, request.chunks[i]);
}

} // namespace

PipelineStateCache::PipelineStateCache(shaders::ShaderSystem& shaders, rhi::Device& device, u32 framesInFlight,
                                       core::IAllocator& allocator)
    : m_shaders(shaders), m_device(device), m_framesInFlight(framesInFlight != 0 ? framesInFlight : 1),
      m_records(allocator), m_entries(allocator), m_slots(allocator), m_memo(allocator), m_retired(allocator)
{
    // Never empty, so a look-up needs no test for it.
    m_slots.Resize(usize(1) << (64 - kFirstSlotShift));
    // The memo has as many places as the table has slots, a power of two, because MemoOf masks
    // with the size less one.
    m_memo.Resize(m_slots.Size());
    m_slotShift = kFirstSlotShift;
    m_memoBits = 64 - kFirstSlotShift;
    static_assert(sizeof(Record::key) == 16 * kKeyChunks, "the key holds every chunk");
    static_assert(sizeof(Record) == 128, "a record is one pair of cache lines");
}

// By the cache line the configuration starts in, so that the configurations
// of one array (each over 64 bytes) take consecutive places, with the higher
// address bits folded in.
usize PipelineStateCache::MemoOf(PipelineConfig const* config) const noexcept
{
    static_assert(sizeof(PipelineConfig) >= 64, "two configurations never start in one cache line");
    usize const line = usize(reinterpret_cast<std::uintptr_t>(config) >> 6);
    return (line ^ (line >> m_memoBits)) & (m_memo.Size() - 1);
}

PipelineStateCache::~PipelineStateCache()
{
    // Clear leaves retired pipelines alone, so both calls are needed to hand every pipeline back
    // to the device, which must still exist here.
    Clear();
    ReleaseRetired();
}

bool PipelineStateCache::Entry::Matches(PipelineConfig const& request, rhi::PipelineLayout const* requestLayout,
                                        rhi::TextureFormat requestFormat) const noexcept
{
    // The name is compared on its own because the entry's configuration holds an empty shader
    // view, which StateEquals does not look at.
    return layout == requestLayout && format == requestFormat && shaderName.View() == request.shader &&
           config.StateEquals(request);
}

u64 PipelineStateCache::KeyOf(PipelineConfig const& config, rhi::PipelineLayout const* layout,
                              rhi::TextureFormat format) noexcept
{
    // Separate from the table's own hash: slots are homed by HashOf, so a change here moves no
    // entry.
    u64 key = config.HashCode();
    key = key * 31 + reinterpret_cast<std::uintptr_t>(layout);
    key = key * 31 + u64(u32(format));
    return key;
}

// Enters a record that is about to be appended: `record` is its future index, and m_records does
// not hold it yet. No equal key is searched for, because Add gets here only after a probe has
// ended at an empty slot.
void PipelineStateCache::Insert(u64 hash, u32 record)
{
    // Steps from the home slot to the first empty one, wrapping at the end. Slots are emptied only
    // all at once, in Clear; emptying a single one would cut the run and hide the records placed
    // behind it.
    auto const place = [](core::Array<Slot>& slots, u64 home, Slot const& slot) noexcept
    {
        usize const mask = slots.Size() - 1;
        usize at = usize(home);
        while (slots[at].record != 0)
            at = (at + 1) & mask;
        slots[at] = slot;
    };
    // At most half full, so probes stay short and always end at an empty slot.
    if ((m_records.Size() + 1) * 2 > m_slots.Size())
    {
        // One less shift doubles the table. With 64 slots the 32nd record still fits (32 * 2 =
        // 64), and the 33rd (66) makes it 128 slots with a shift of 57.
        u32 const shift = m_slotShift - 1;
        core::Array<Slot> grown(m_slots.GetAllocator());
        grown.Resize(usize(1) << (64 - shift));
        // A slot keeps only the low half of its hash: the home comes from the record's key.
        for (Slot const& slot : m_slots)
            if (slot.record != 0)
            {
                Request request;
                for (usize i = 0; i < kKeyChunks; ++i)
                    request.chunks[i] = LoadChunk(m_records[slot.record - 1].key + 2 * i);
                place(grown, HashOf(request) >> shift, slot);
            }
        m_slots = static_cast<core::Array<Slot>&&>(grown);
        m_slotShift = shift;
        // Places depend on m_memoBits, so the memo starts blank at its new size. This costs one
        // probe per configuration object, which then fills its place again.
        m_memo.Clear();
        m_memo.Resize(m_slots.Size());
        m_memoBits = 64 - shift;
    }
    // With a shift of 58, hash 0xA400000000000007 has home 41 (its top six bits) and tag 7 (its
    // low half). The index is stored plus one, since 0 means an empty slot.
    place(m_slots, hash >> m_slotShift, Slot{u32(hash), record + 1});
}

rhi::CullMode PipelineStateCache::CullFor(CullModeConfig cull) noexcept
{
    switch (cull)
    {
    case CullModeConfig::Back:
        return rhi::CullMode::Back;
    case CullModeConfig::Front:
        return rhi::CullMode::Front;
    default:
        return rhi::CullMode::None;
    }
}

rhi::RenderPipeline* PipelineStateCache::GetPipeline(PipelineConfig const& config, rhi::PipelineLayout* layout,
                                                     rhi::TextureFormat format)
{
    // NaN never compares equal: such a request matches no entry at all.
    // Longer names and wider formats need the entry's to confirm them.
    if (config.shader.Size() > kShortName || u32(format) > kMaxKeyFormat ||
        config.depthBiasSlopeScale != config.depthBiasSlopeScale) [[unlikely]]
        return Lookup(config, layout, format);
    // The record this configuration object matched last, if it still matches.
    Memo const& memo = m_memo.Data()[MemoOf(&config)];
    // An equal address is not enough: the object may have changed, or another may now live there,
    // so the key is compared as well. A blank memo holds null and never matches, so its record
    // index is not used while the cache is empty.
    if (memo.config == &config) [[likely]]
    {
        Request const request = MakeRequest(config, layout, format);
        Record const& record = m_records.Data()[memo.record];
        if (SameKey(record.key, request)) [[likely]]
        {
            // A null pipeline is returned as well: a failed build counts as an answer as long as
            // the serial stands still.
            if (record.serial == m_shaders.VersionSerial()) [[likely]]
                return record.pipeline;
            return Refresh(memo.record, config, layout, format);
        }
    }
    return Probe(config, layout, format);
}

// Finds the request in the table or adds it, and leaves its record in the memo for the next call
// with the same object.
rhi::RenderPipeline* PipelineStateCache::Probe(PipelineConfig const& config, rhi::PipelineLayout* layout,
                                               rhi::TextureFormat format)
{
    Request request = MakeRequest(config, layout, format);
    request.hash = HashOf(request);
    Record const* const records = m_records.Data();
    Slot const* const slots = m_slots.Data();
    usize const mask = m_slots.Size() - 1;
    u32 const tag = u32(request.hash);
    for (usize at = usize(request.hash >> m_slotShift);; at = (at + 1) & mask)
    {
        // Copied by value. The pointers taken above are not used after Add, which may move the
        // records and replace the slots.
        Slot const slot = slots[at];
        if (slot.record == 0)
        {
            rhi::RenderPipeline* const pipeline = Add(config, layout, format);
            // Must follow Add: growth there may resize the memo and change the place MemoOf gives.
            // The new record is then the last one.
            m_memo[MemoOf(&config)] = Memo{&config, m_records.Size() - 1};
            return pipeline;
        }
        Record const& record = records[slot.record - 1];
        // The tag rejects most other records without touching their cache lines; the key decides.
        if (slot.tag != tag || !SameKey(record.key, request))
            continue;
        m_memo[MemoOf(&config)] = Memo{&config, usize(slot.record - 1)};
        // No version changed since the entry was last checked: its version is still current.
        if (record.serial == m_shaders.VersionSerial()) [[likely]]
            return record.pipeline;
        return Refresh(slot.record - 1, config, layout, format);
    }
}

// Takes the requests whose key alone does not settle the match, and never touches the memo, which
// GetPipeline does not consult for them.
rhi::RenderPipeline* PipelineStateCache::Lookup(PipelineConfig const& config, rhi::PipelineLayout* layout,
                                                rhi::TextureFormat format)
{
    // No later request can equal this one, so there is no point in probing. Add still records the
    // pipeline, so that Clear can destroy it, but gives it no slot.
    if (config.depthBiasSlopeScale != config.depthBiasSlopeScale)
        return Add(config, layout, format);
    Request request = MakeRequest(config, layout, format);
    request.hash = HashOf(request);
    usize const mask = m_slots.Size() - 1;
    for (usize at = usize(request.hash >> m_slotShift);; at = (at + 1) & mask)
    {
        Slot const& slot = m_slots[at];
        if (slot.record == 0)
            return Add(config, layout, format);
        usize const index = slot.record - 1;
        Record const& record = m_records[index];
        // Different long names can share a key; the probe then goes on to the next slot instead of
        // returning the wrong shader's pipeline.
        if (slot.tag == u32(request.hash) && SameKey(record.key, request) && m_entries[index].format == format &&
            m_entries[index].shaderName.View() == config.shader)
            return record.serial == m_shaders.VersionSerial() ? record.pipeline
                                                              : Refresh(index, config, layout, format);
    }
}

// Called for a matching record whose serial is out of date. The request must be the one the record
// stands for, as the rebuild takes the shader name from it, not from the entry.
rhi::RenderPipeline* PipelineStateCache::Refresh(usize index, PipelineConfig const& config, rhi::PipelineLayout* layout,
                                                 rhi::TextureFormat format)
{
    Record& record = m_records[index];
    Entry& entry = m_entries[index];
    u64 const version = m_shaders.Version(config.shader);
    // Stored even when this shader did not change, so later hits return early again. As it is read
    // before Build, a serial that moves during the build makes the next request compare versions
    // once more.
    record.serial = m_shaders.VersionSerial();
    if (entry.version == version)
        return record.pipeline;
    // Retired before the result of the rebuild is known: if Build fails, the record holds null and
    // requests get null until the version changes again.
    if (record.pipeline != nullptr)
        m_retired.PushBack(Retired{record.pipeline, m_framesInFlight});
    record.pipeline = Build(config, layout, format);
    entry.version = version;
    return record.pipeline;
}

// Builds the pipeline and appends its record and entry. A failed build is recorded with a null
// pipeline, which keeps every later request from trying again.
rhi::RenderPipeline* PipelineStateCache::Add(PipelineConfig const& config, rhi::PipelineLayout* layout,
                                             rhi::TextureFormat format)
{
    // Taken before the version is read and the pipeline built: if the serial moves meanwhile, the
    // next hit finds a difference and goes through Refresh.
    u64 const serial = m_shaders.VersionSerial();
    Entry entry;
    // The configuration does not own its shader text, so the entry keeps a copy and drops the
    // view, which could outlive the caller's text.
    entry.shaderName = String(config.shader, m_entries.GetAllocator());
    entry.config = config;
    entry.config.shader = StringView();
    entry.layout = layout;
    entry.format = format;
    entry.version = m_shaders.Version(config.shader);
    rhi::RenderPipeline* const pipeline = Build(config, layout, format);
    Request request = MakeRequest(config, layout, format);
    request.hash = HashOf(request);
    // The index is the size before the append below. Record and entry must both be appended once
    // per call, or their indices drift apart.
    if (config.depthBiasSlopeScale == config.depthBiasSlopeScale)
        Insert(request.hash, u32(m_records.Size()));
    Record& record = m_records.EmplaceBack();
    StoreKey(request, record.key);
    record.pipeline = pipeline;
    record.serial = serial;
    m_entries.PushBack(static_cast<Entry&&>(entry));
    return pipeline;
}

rhi::RenderPipeline* PipelineStateCache::Build(PipelineConfig const& config, rhi::PipelineLayout* layout,
                                               rhi::TextureFormat format)
{
    // Counts failed attempts too, including those that end for want of a shader module.
    ++m_buildAttempts;
    rhi::RenderPipelineDesc desc;
    desc.layout = layout;
    desc.vertexModule = m_shaders.GetVariant(config.shader, shaders::ShaderStage::Vertex, config.flags);
    if (desc.vertexModule == nullptr)
        return nullptr;

    // The descriptor only points at this array and at `targets`, so both are declared at function
    // level and last until the device call.
    rhi::VertexBufferLayout buffers[3];
    u32 const bufferCount = VertexLayoutHelper::VertexBuffers(config, buffers);
    desc.vertexBuffers = core::Span<rhi::VertexBufferLayout const>(buffers, bufferCount);

    rhi::ColorTargetState targets[kMaxPipelineColorTargets];
    u32 const targetCount = config.colorCount < kMaxPipelineColorTargets ? config.colorCount : kMaxPipelineColorTargets;
    // A depth-only pipeline gets neither a fragment stage nor colour targets, whatever its colour
    // count says.
    if (config.depthOnly == 0)
    {
        rhi::FragmentState fragment;
        fragment.fragmentModule = m_shaders.GetVariant(config.shader, shaders::ShaderStage::Fragment, config.flags);
        if (fragment.fragmentModule == nullptr)
            return nullptr;
        auto const writeMask = static_cast<rhi::ColorWriteMask>(config.writeMask & 0x0F);
        for (u32 i = 0; i < targetCount; ++i)
        {
            targets[i].format = config.colorFormats[i];
            targets[i].writeMask = config.writeAllTargets != 0 ? writeMask : rhi::ColorWriteMask::None;
        }
        if (targetCount != 0)
        {
            // Target 0 is set again after the loop: it takes the requested format, or the
            // configuration's own when that is Undefined, it alone gets blending, and it keeps the
            // write mask even when writeAllTargets is 0.
            targets[0].format = format != rhi::TextureFormat::Undefined ? format : config.colorFormats[0];
            targets[0].blend = BlendFor(config.blend);
            targets[0].writeMask = writeMask;
        }
        fragment.colorTargets = core::Span<rhi::ColorTargetState const>(targets, targetCount);
        desc.fragment = fragment;
    }

    desc.primitive.topology = config.topology;
    desc.primitive.frontFace = config.frontFace == 0 ? rhi::FrontFace::CounterClockwise : rhi::FrontFace::Clockwise;
    desc.primitive.cullMode = CullFor(config.cull);
    desc.primitive.fillMode = config.polygonMode == 0 ? rhi::FillMode::Solid : rhi::FillMode::Wireframe;
    desc.primitive.depthClip = true;

    if (config.depth != DepthMode::Disabled)
    {
        rhi::DepthStencilState depth;
        depth.format = config.depthFormat;
        depth.depthTestEnabled = config.depth == DepthMode::ReadWrite || config.depth == DepthMode::ReadOnly;
        depth.depthWriteEnabled = config.depth == DepthMode::ReadWrite || config.depth == DepthMode::WriteOnly;
        depth.depthCompare = config.depthCompare;
        depth.stencilEnabled = false;
        depth.stencilReadMask = 0xFF;
        depth.stencilWriteMask = 0xFF;
        depth.depthBias = config.depthBias;
        depth.depthBiasSlopeScale = config.depthBiasSlopeScale;
        depth.depthBiasClamp = 0.0f;
        desc.depthStencil = depth;
    }

    desc.sampleCount = config.sampleCount;
    desc.sampleMask = 0xFFFFFFFFu;
    desc.alphaToCoverage = false;
    desc.cache = nullptr;

    rhi::RenderPipeline* pipeline = nullptr;
    if (m_device.CreateRenderPipeline(desc, pipeline) != rhi::ErrorCode::Ok)
        return nullptr;
    return pipeline;
}

void PipelineStateCache::TickRetired()
{
    for (usize i = 0; i < m_retired.Size();)
    {
        Retired& retired = m_retired[i];
        // With 2 frames in flight, the first tick lowers the count to 1 and the second destroys
        // the pipeline.
        if (retired.framesLeft > 1)
        {
            --retired.framesLeft;
            ++i;
            continue;
        }
        m_device.DestroyRenderPipeline(retired.pipeline);
        // The last element moves into place i, so the index stays where it is and that element
        // gets its tick in this same pass.
        m_retired.RemoveAtSwap(i);
    }
}

// Destroys without regard to the frames left, so the frames that used these pipelines must be
// over.
void PipelineStateCache::ReleaseRetired()
{
    for (Retired& retired : m_retired)
        m_device.DestroyRenderPipeline(retired.pipeline);
    m_retired.Clear();
}

// Pipelines are destroyed at once, without the wait Refresh gives a replaced one. Slots and memo
// hold record indices, so leaving either filled would point into the emptied arrays; both keep
// their grown size.
void PipelineStateCache::Clear()
{
    for (Record& record : m_records)
        if (record.pipeline != nullptr)
            m_device.DestroyRenderPipeline(record.pipeline);
    m_records.Clear();
    for (Memo& memo : m_memo)
        memo = Memo{};
    m_entries.Clear();
    for (Slot& slot : m_slots)
        slot = Slot{};
}

} // namespace foundation::materials
