#include "Foundation/Core/Debug.h"
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Render/Frame/FrameArena.h"
#include "Foundation/Render/Frame/RenderData.h"

#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <xmmintrin.h>

namespace foundation::render
{

namespace
{
// The alignment of every chunk; requests up to it always fit a fresh chunk.
constexpr u64 kChunkAlignment = 16;
} // namespace

FrameArena::FrameArena(core::IAllocator& allocator, u64 chunkSize) noexcept
    : m_allocator(&allocator), m_chunks(allocator), m_chunkSize(chunkSize)
{
}

FrameArena::~FrameArena()
{
    for (Chunk const& chunk : m_chunks)
        m_allocator->Free(chunk.memory);
}

void* FrameArena::AllocateInNextChunk(u64 size, u64 alignment)
{
    FOUNDATION_ASSERT(core::IsPowerOfTwo(alignment));
    if (!core::IsPowerOfTwo(alignment))
        alignment = kChunkAlignment;
    for (;;)
    {
        while (m_current < m_chunks.Size())
        {
            std::uintptr_t const candidate = (m_cursor + alignment - 1) & ~std::uintptr_t(alignment - 1);
            if (candidate <= m_limit && size <= m_limit - candidate)
            {
                m_cursor = candidate + size;
                return reinterpret_cast<void*>(candidate);
            }
            ++m_current;
            EnterCurrent();
        }
        // Alignments beyond the chunk's own need room to move the start; without
        // it a fresh chunk could never hold the request and this would not end.
        u64 const slack = alignment > kChunkAlignment ? alignment - kChunkAlignment : 0;
        u64 const needed = size + slack < size ? size : size + slack;
        if (!AddChunk(needed > m_chunkSize ? needed : m_chunkSize))
            return nullptr;
    }
}

void* FrameArena::CopyIn(void const* source, u64 size, u64 alignment)
{
    constexpr u64 kLine = 64;
    u64 const offset = reinterpret_cast<std::uintptr_t>(source) & (kLine - 1);
    // The source's own alignment keeps the copy aligned as asked; a source
    // less aligned than that takes the plain placement.
    bool const shifted =
        alignment != 0 && alignment <= kLine && (offset & (alignment - 1)) == 0 && size <= ~u64(0) - (kLine - 1);
    u8* memory = static_cast<u8*>(shifted ? Allocate(size + (kLine - 1), kLine) : Allocate(size, alignment));
    if (memory == nullptr)
        return nullptr;
    if (shifted)
    {
        memory += offset;
        GiveBackFrom(memory + size);
    }
    if (size != 0)
        std::memcpy(memory, source, size);
    return memory;
}

bool FrameArena::AddChunk(u64 size)
{
    void* memory = m_allocator->Allocate(size, kChunkAlignment);
    if (memory == nullptr)
        return false;
    m_chunks.PushBack(Chunk{static_cast<u8*>(memory), size});
    // Past the last chunk until now: the new one is the current chunk.
    if (m_current + 1 == m_chunks.Size())
        EnterCurrent();
    return true;
}

bool MeshRenderData::SameSubmeshMaterials(MeshRenderData const& other) const noexcept
{
    if (materialCount != other.materialCount)
        return false;
    for (u32 i = 0; i < materialCount; ++i)
    {
        if (materials[i] != other.materials[i])
            return false;
    }
    return true;
}

ExtractedScene::ExtractedScene(core::IAllocator& allocator) noexcept
    : m_arena(allocator, kArenaChunkSize), m_items(allocator), m_lights(allocator), m_localShadowCasters(allocator)
{
}

void ExtractedScene::AddExternal(Span<RenderData* const> records)
{
    core::usize const start = m_items.Size();
    core::usize const count = records.Size();
    // Every appended entry is written below: no zeroing first.
    RenderData** const out = m_items.AppendUninitialized(count);
    if (out == nullptr)
        return;
    // Lists of records hold no null as a rule: copied whole, four at a time
    // while looking for one (a pointer is null when both its halves are),
    // and closed up only when one was found.
    RenderData* const* const in = records.Data();
    __m128i found = _mm_setzero_si128();
    core::usize i = 0;
    for (; i + 4 <= count; i += 4)
    {
        __m128i const a = _mm_loadu_si128(reinterpret_cast<__m128i const*>(in + i));
        __m128i const b = _mm_loadu_si128(reinterpret_cast<__m128i const*>(in + i + 2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 2), b);
        __m128 const af = _mm_castsi128_ps(a);
        __m128 const bf = _mm_castsi128_ps(b);
        __m128i const low = _mm_castps_si128(_mm_shuffle_ps(af, bf, _MM_SHUFFLE(2, 0, 2, 0)));
        __m128i const high = _mm_castps_si128(_mm_shuffle_ps(af, bf, _MM_SHUFFLE(3, 1, 3, 1)));
        found = _mm_or_si128(found, _mm_cmpeq_epi32(_mm_or_si128(low, high), _mm_setzero_si128()));
    }
    bool anyNull = _mm_movemask_epi8(found) != 0;
    for (; i < count; ++i)
    {
        out[i] = in[i];
        anyNull = anyNull || in[i] == nullptr;
    }
    if (!anyNull)
        return;
    core::usize kept = 0;
    for (core::usize k = 0; k < count; ++k)
    {
        out[kept] = out[k];
        kept += out[k] != nullptr ? 1 : 0;
    }
    m_items.Resize(start + kept);
}

void ExtractedScene::DisableShadows() noexcept
{
    m_directionalShadow.enabled = false;
    m_localShadowCasters.Clear();
    for (GpuLight& light : m_lights)
        light.shadowIndex = -1.0f;
}

void ExtractedScene::Reset() noexcept
{
    m_items.Clear();
    m_lights.Clear();
    m_localShadowCasters.Clear();
    m_decals.Clear();
    m_reflectionProbes.Clear();
    m_arena.Reset();
    m_ambient = Float3{0.03f, 0.03f, 0.03f};
    m_sky = SkySnapshot{};
    m_directionalShadow = DirectionalShadow{};
    m_shadowSettings = SceneShadowSettings{};
    m_viewOrigin = Float3{};
    m_hasViewOrigin = false;
    m_timeSeconds = 0.0f;
    m_prevTimeSeconds = 0.0f;
    m_hasTime = false;
    m_sceneSerial = 0;
    m_plainFirst = 0;
    m_plainEnd = 0;
}

} // namespace foundation::render
