#pragma once
// What a frame carries of one terrain: the index lists of its partly holed
// chunks, one per level of detail.
#include "Engine/Terrain/TerrainSplatTexture.h"
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Render/Frame/RenderData.h"
#include "Foundation/Terrain/TerrainChunks.h"

namespace engine::terrain
{

inline constexpr foundation::core::u32 kTerrainLodLevels = 7;

struct HoledChunkMesh
{
    foundation::core::u32 chunk = 0;
    // Null where the level has no indices or the device refused the buffer.
    foundation::rhi::Buffer* indexBuffers[kTerrainLodLevels] = {};
    foundation::core::u32 indexCounts[kTerrainLodLevels] = {};
    // The surface's share; the skirt indices follow.
    foundation::core::u32 bodyIndexCounts[kTerrainLodLevels] = {};
};

// One visible terrain for one frame, in the frame arena; the arrays are
// frame-arena copies, so the renderer never reads the manager's memory.
struct TerrainRenderData : foundation::render::RenderData
{
    foundation::terrain::TerrainChunk const* chunks = nullptr;
    foundation::terrain::TerrainQuadtree::Node const* nodes = nullptr;
    foundation::core::u32 chunkCount = 0;
    foundation::core::u32 nodeCount = 0;
    // Records with the same non-zero serial carry the same chunks and nodes
    // (the manager's chunk cache build they were copied from); 0 promises
    // nothing.
    foundation::core::u64 chunkSerial = 0;
    foundation::rhi::TextureView* heightView = nullptr;
    // Null when no chunk is partly holed.
    HoledChunkMesh const* holedMeshes = nullptr;
    foundation::core::u32 holedMeshCount = 0;
    // Null without holes.
    foundation::rhi::TextureView* holeView = nullptr;
    foundation::core::Float4x4 world = foundation::core::Float4x4::Identity();
    foundation::core::i32 heightfieldSize = 0;
    foundation::core::Float2 worldSize;
    // World heights of sample values 0 and 65535.
    float minY = 0.0f;
    float maxY = 0.0f;
    float lodThresholds[8] = {1.0f};
    foundation::core::u32 lodCount = 1;
    float lodBias = 0.0f;
    foundation::rhi::TextureView* splatWeightsView = nullptr;
    foundation::rhi::TextureView* splatIndicesView = nullptr;
    foundation::rhi::TextureView* baseAlbedoView = nullptr;
    foundation::rhi::TextureView* baseNormalView = nullptr;
    foundation::rhi::TextureView* baseOrmView = nullptr;
    foundation::rhi::TextureView* baseHeightView = nullptr;
    float baseTileScale = 1.0f;
    PaletteTextures palette;
    // 0 without a valid palette.
    foundation::core::u32 paletteLayerCount = 0;
    float heightBlendContrast = 0.25f;
    // PackEntity of the terrain's entity, for picking.
    foundation::core::u64 entity = 0;
};

} // namespace engine::terrain
