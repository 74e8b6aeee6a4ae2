#pragma once
// A heightfield cut into chunks of 64 x 64 quads (65 x 65 samples, borders
// shared), the quadtree that culls the chunk grid against a frustum, and the
// level of detail of each visible chunk. Positions are in the heightfield's
// own space.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Math/AABB.h"
#include "Foundation/Core/Math/Float4x4.h"

namespace foundation::core
{
class BoundingFrustum;
}

namespace foundation::heightfield
{
class Heightfield;
}

namespace foundation::terrain
{

namespace core = foundation::core;
using core::i32;
using core::u32;
using core::usize;

inline constexpr i32 kChunkQuads = 64;

struct TerrainChunk
{
    i32 chunkX = 0;
    i32 chunkZ = 0;
    i32 sampleX = 0;
    i32 sampleZ = 0;
    core::AABB bounds = core::AABB::Empty();
    bool hasHoles = false;
    // Every one of the 65 x 65 samples is a hole.
    bool allHoles = false;
};

struct ChunkDraw
{
    i32 chunk = 0;
    // 0 is the finest.
    u32 lod = 0;
};

// Rows outermost: chunk (x, z) lands at z * chunksPerSide + x. Fewer than
// 65 samples per side give none.
void BuildChunks(heightfield::Heightfield const& heightfield, core::Array<TerrainChunk>& out);

class TerrainQuadtree
{
public:
    struct Node
    {
        core::AABB bounds = core::AABB::Empty();
        // Row * chunksPerSide + column for a leaf, -1 inside.
        i32 chunk = -1;
        i32 childCount = 0;
        i32 children[4] = {-1, -1, -1, -1};
    };

    // The chunks are not owned: they stay alive and unchanged while the
    // tree is used. Too few chunks leave the tree empty.
    void Build(core::Span<TerrainChunk const> chunks, int chunksPerSide);
    bool IsEmpty() const { return m_nodes.IsEmpty(); }
    usize NodeCount() const { return m_nodes.Size(); }
    core::Span<Node const> Nodes() const { return {m_nodes.Data(), m_nodes.Size()}; }

    // Depth-first, children in order: the chunk indices whose leaves are not
    // outside the frustum (in the chunks' space).
    void Cull(core::BoundingFrustum const& frustum, core::Array<int>& visible) const;
    static void CullNodes(core::Span<Node const> nodes, core::BoundingFrustum const& frustum,
                          core::Array<int>& visible);
    static void CullNodeIn(core::Span<Node const> nodes, int index, core::BoundingFrustum const& frustum,
                           core::Array<int>& visible);

private:
    // The subtree of the chunk rectangle [x0, x1) x [z0, z1).
    int BuildNode(int x0, int x1, int z0, int z1);

    core::Array<Node> m_nodes;
    core::Span<TerrainChunk const> m_chunks;
    i32 m_chunksPerSide = 0;
};

// The first level i whose next threshold the projected size reaches; the
// last level below all of them. Fewer than two thresholds give 0.
u32 SelectChunkLod(TerrainChunk const& chunk, core::Float4x4 const& world, core::Float4x4 const& view,
                   core::Float4x4 const& projection, core::Span<float const> thresholds, float lodBias);

// The culled chunks in culling order with their levels.
void ExtractVisibleChunkDraws(core::Span<TerrainQuadtree::Node const> nodes, core::Span<TerrainChunk const> chunks,
                              core::Float4x4 const& world, core::Float4x4 const& view,
                              core::Float4x4 const& projection, core::BoundingFrustum const& frustum,
                              core::Span<float const> thresholds, float lodBias, core::Array<ChunkDraw>& out);

} // namespace foundation::terrain
