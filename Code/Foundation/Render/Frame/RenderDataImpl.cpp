#include "Foundation/Core/Debug.h"
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Render/Frame/FrameArena.h"
#include "Foundation/Render/Frame/RenderData.h"

#include <cstdint>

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
