#pragma once
// The terrains of one scene: the component store under "terrain", the chunk
// and GPU caches of what they draw, the frame's terrain records and the
// walkable ground they offer.
#include "Engine/Terrain/TerrainComponents.h"
#include "Engine/Terrain/TerrainHoledMesh.h"
#include "Engine/Terrain/TerrainSplatTexture.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Render/Frame/RenderData.h"
#include "Foundation/Scene/ComponentManager.h"
#include "Foundation/Scene/SceneCapabilities.h"
#include "Foundation/Terrain/TerrainChunks.h"

namespace engine::terrain
{

// The terrains of one scene: their records, the chunks and quadtree of each
// heightfield they draw, their GPU objects, the frame's terrain records and
// the walkable ground they offer.
class TerrainComponentManager final : public foundation::scene::SerializableComponentManager<TerrainComponent>,
                                      public foundation::render::IRenderDataProvider,
                                      public foundation::scene::IStaticGeometrySource
{
public:
    struct ChunkCache
    {
        foundation::core::Array<foundation::terrain::TerrainChunk> chunks;
        // Spans `chunks`' buffer, which moves with the record.
        foundation::terrain::TerrainQuadtree quadtree;
        // Union of the chunk bounds in the heightfield's own space.
        foundation::core::AABB bounds = foundation::core::AABB::Empty();
        foundation::core::u64 version = 0;
        // New at every build, unique in the process: chunks and quadtree
        // change only with it.
        foundation::core::u64 serial = 0;
    };

    TerrainComponentManager();
    ~TerrainComponentManager() override;

    foundation::scene::IStaticGeometrySource* AsStaticGeometrySource() override { return this; }
    void OnSceneCreate(foundation::scene::Scene& scene) override { m_scene = &scene; }
    bool IsSimulationOnly() const override { return false; }

    // The triangles of every active terrain overlapping `bounds`, resampled
    // at whole samples about `spacing` apart, hole blocks left out.
    void CollectStaticGeometry(foundation::scene::Scene& scene, foundation::core::AABB const& bounds, float spacing,
                               foundation::core::Array<foundation::core::Float3>& triangles) override;

    // One TerrainRenderData per visible terrain; nothing without a device.
    // Afterwards caches of sources no component references are dropped.
    void ExtractRenderData(foundation::render::ExtractedScene& scene) override;
    void SetRenderContext(foundation::rhi::Device* device, foundation::core::u16 rendererId,
                          foundation::render::GpuRetireQueue* retire);
    // Releases every GPU cache and forgets the device; chunk caches stay.
    void ClearGpu();
    foundation::core::usize HeightTextureCount() const { return m_heightTextures.Size(); }
    foundation::core::usize SplatTextureCount() const { return m_splatTextures.Size(); }
    foundation::core::usize PaletteTextureCount() const { return m_paletteTextures.Size(); }
    foundation::core::usize HoleTextureCount() const { return m_holeTextures.Size(); }
    foundation::core::usize HoledMeshCount(foundation::core::u64 heightfieldUid) const
    {
        return m_holedMeshes.MeshCount(heightfieldUid);
    }

    // Rebuilt when the heightfield's version moved.
    ChunkCache* GetOrBuildChunks(foundation::heightfield::Heightfield const* heightfield);
    foundation::core::usize ChunkCacheCount() const { return m_chunkCaches.Size(); }
    // Drops the chunk caches of heightfields no live component draws, and
    // with a device the GPU entries of sources none references.
    void EvictUnusedChunkCaches();

private:
    void ExtractOne(foundation::render::ExtractedScene& scene, foundation::scene::EntityHandle entity,
                    TerrainComponent const& component);

    foundation::scene::Scene* m_scene = nullptr;
    foundation::rhi::Device* m_device = nullptr;
    foundation::core::u16 m_rendererId = 0;
    TerrainHeightTextureCache m_heightTextures;
    TerrainSplatTextureCache m_splatTextures;
    TerrainPaletteTextureCache m_paletteTextures;
    TerrainHoledMeshCache m_holedMeshes;
    TerrainHoleTextureCache m_holeTextures;
    foundation::core::HashMap<foundation::core::u64, ChunkCache> m_chunkCaches;
};

// The asset, then its heightfield, of a component; null when either is not
// loaded (or not of the expected type).
foundation::heightfield::Heightfield* ResolveTerrainHeightfield(TerrainComponent const& component);

} // namespace engine::terrain
