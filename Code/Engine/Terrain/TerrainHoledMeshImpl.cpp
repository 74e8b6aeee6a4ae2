/*
 * Supplies the hole texture of a heightfield and the index buffers of its partly holed chunks. The
 * mesh cache holds one entry per heightfield uid; GetOrBuild reuses it while the version matches
 * and otherwise runs Release and then Build on it. Build makes up to one buffer per level of
 * detail for each chunk concerned. Since entries own raw buffer pointers, they must pass through
 * Release before they are dropped.
 */
#include "Engine/Terrain/TerrainHoledMesh.h"

#include "Engine/Terrain/TerrainGpuUpload.h"
#include "Foundation/Heightfield/Heightfield.h"
#include "Foundation/Rhi/Descriptors.h"
#include "Foundation/Terrain/TerrainChunkMesh.h"

namespace engine::terrain
{

namespace core = foundation::core;
namespace rhi = foundation::rhi;
using foundation::terrain::TerrainChunk;

rhi::TextureView* TerrainHoleTextureCache::GetOrCreate(rhi::Device& device,
                                                       foundation::heightfield::Heightfield const& heightfield,
                                                       core::u64 version)
{
    if (heightfield.IsEmpty())
        return nullptr;
    return GetOrBuild(device, heightfield.Uid(), version, static_cast<core::u32>(heightfield.Size()), 1,
                      static_cast<int>(rhi::TextureFormat::R8Unorm), heightfield.Holes(), u8"terrain.holes");
}

core::Span<HoledChunkMesh const> TerrainHoledMeshCache::GetOrBuild(rhi::Device& device,
                                                                   foundation::heightfield::Heightfield const& heightfield,
                                                                   core::Span<TerrainChunk const> chunks,
                                                                   core::u64 version)
{
    for (Entry& entry : m_entries)
        if (entry.uid == heightfield.Uid())
        {
            // An entry whose heightfield has lost its holes is rebuilt as well: it ends with no
            // meshes but the new version, so later calls return at once.
            if (entry.version != version)
            {
                Release(device, entry);
                Build(device, heightfield, chunks, entry);
                entry.version = version;
            }
            // The span points into the entry's own array, so callers must copy what they need
            // before the cache changes again.
            return {entry.meshes.Data(), entry.meshes.Size()};
        }
    if (!heightfield.HasHoles())
        return {};
    Entry entry;
    entry.uid = heightfield.Uid();
    entry.version = version;
    Build(device, heightfield, chunks, entry);
    m_entries.PushBack(std::move(entry));
    // The local was moved from, so the answer has to come from the stored entry.
    Entry const& stored = m_entries[m_entries.Size() - 1];
    return {stored.meshes.Data(), stored.meshes.Size()};
}

core::usize TerrainHoledMeshCache::MeshCount(core::u64 uid) const
{
    for (Entry const& entry : m_entries)
        if (entry.uid == uid)
            return entry.meshes.Size();
    return 0;
}

void TerrainHoledMeshCache::Clear(rhi::Device& device)
{
    for (Entry& entry : m_entries)
        Release(device, entry);
    m_entries.Clear();
}

void TerrainHoledMeshCache::Build(rhi::Device& device, foundation::heightfield::Heightfield const& heightfield,
                                  core::Span<TerrainChunk const> chunks, Entry& entry)
{
    // Shared by all chunks and levels and cleared before each use.
    core::Array<core::u32> indices;
    for (core::usize i = 0; i < chunks.Size(); ++i)
    {
        TerrainChunk const& chunk = chunks[i];
        // Whole chunks use the renderer's shared grid and all-hole chunks are not drawn, so
        // neither needs its own indices.
        if (!chunk.hasHoles || chunk.allHoles)
            continue;
        HoledChunkMesh mesh;
        // Skipped chunks make positions in the mesh list differ from chunk indices. If only chunks
        // 1 and 3 of four are partly holed, meshes 0 and 1 carry the values 1 and 3.
        mesh.chunk = static_cast<core::u32>(i);
        for (core::u32 level = 0; level < kTerrainLodLevels; ++level)
        {
            indices.Clear();
            core::u32 body = 0;
            foundation::terrain::BuildHoledChunkIndices(heightfield, chunk.sampleX, chunk.sampleZ, level, indices, body,
                                                        false);
            if (indices.IsEmpty())
                continue;
            mesh.indexBuffers[level] = BuildTerrainBuffer(
                device, rhi::BufferUsage::Index,
                core::Span<core::u8 const>(reinterpret_cast<core::u8 const*>(indices.Data()), indices.Size() * 4),
                u8"terrain.holed.indices");
            if (mesh.indexBuffers[level] == nullptr)
                continue;
            // Set only once the buffer exists, so a level with a non-zero count has a buffer; a
            // skipped level keeps null and 0.
            mesh.indexCounts[level] = static_cast<core::u32>(indices.Size());
            mesh.bodyIndexCounts[level] = body;
        }
        // Added even if every level was skipped, so the chunk still has its entry.
        entry.meshes.PushBack(mesh);
    }
}

void TerrainHoledMeshCache::Release(rhi::Device& device, Entry& entry)
{
    // Taken by reference so that ReleaseTerrainBuffer can null the pointer inside the mesh.
    for (HoledChunkMesh& mesh : entry.meshes)
        for (rhi::Buffer*& buffer : mesh.indexBuffers)
            ReleaseTerrainBuffer(device, m_retire, buffer);
    // Build only appends, so without this a rebuilt entry would still list the meshes of its
    // former version.
    entry.meshes.Clear();
}

} // namespace engine::terrain
