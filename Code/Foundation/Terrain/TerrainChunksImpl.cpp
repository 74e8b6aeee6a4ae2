#include "Foundation/Terrain/TerrainChunks.h"

#include "Foundation/Core/Debug.h"
#include "Foundation/Core/Math/BoundingVolumes.h"
#include "Foundation/Heightfield/Heightfield.h"

#include <cmath>

namespace foundation::terrain
{

using core::AABB;

void BuildChunks(heightfield::Heightfield const& heightfield, core::Array<TerrainChunk>& out)
{
    out.Clear();
    if (heightfield.Size() < kChunkQuads + 1)
        return;
    int const n = (heightfield.Size() - 1) / kChunkQuads;
    out.Reserve(usize(n) * usize(n));
    for (int chunkZ = 0; chunkZ < n; ++chunkZ)
        for (int chunkX = 0; chunkX < n; ++chunkX)
        {
            int const x0 = chunkX * kChunkQuads;
            int const z0 = chunkZ * kChunkQuads;
            int const x1 = x0 + kChunkQuads;
            int const z1 = z0 + kChunkQuads;
            TerrainChunk chunk;
            chunk.chunkX = chunkX;
            chunk.chunkZ = chunkZ;
            chunk.sampleX = x0;
            chunk.sampleZ = z0;
            float low = 0.0f;
            float high = 0.0f;
            heightfield.CellBounds(x0, z0, x1, z1, low, high);
            core::Float2 const from = heightfield.GridToWorld(float(x0), float(z0));
            core::Float2 const to = heightfield.GridToWorld(float(x1), float(z1));
            chunk.bounds = AABB({from.x, low, from.y}, {to.x, high, to.y});
            chunk.hasHoles = heightfield.BlockHasHole(x0, z0, x1, z1);
            if (chunk.hasHoles)
            {
                bool all = true;
                for (int z = z0; z <= z1 && all; ++z)
                    for (int x = x0; x <= x1 && all; ++x)
                        all = heightfield.IsHole(x, z);
                chunk.allHoles = all;
            }
            out.PushBack(chunk);
        }
}

void TerrainQuadtree::Build(core::Span<TerrainChunk const> chunks, int chunksPerSide)
{
    m_nodes.Clear();
    m_chunks = chunks;
    m_chunksPerSide = chunksPerSide;
    if (chunksPerSide <= 0 || chunks.Size() < usize(chunksPerSide) * usize(chunksPerSide))
        return;
    BuildNode(0, chunksPerSide, 0, chunksPerSide);
}

int TerrainQuadtree::BuildNode(int x0, int x1, int z0, int z1)
{
    int const index = int(m_nodes.Size());
    m_nodes.PushBack(Node{});
    if (x1 - x0 == 1 && z1 - z0 == 1)
    {
        int const chunk = z0 * m_chunksPerSide + x0;
        m_nodes[usize(index)].chunk = chunk;
        m_nodes[usize(index)].bounds = m_chunks[usize(chunk)].bounds;
        return index;
    }
    int const width = x1 - x0;
    int const depth = z1 - z0;
    int const xm = width > 1 ? (x0 + x1) / 2 : x1;
    int const zm = (z0 + z1) / 2;
    int const zRanges[2][2] = {{z0, depth >= 2 ? zm : z1}, {zm, z1}};
    int const ranges = depth >= 2 ? 2 : 1;
    int children[4] = {-1, -1, -1, -1};
    int count = 0;
    for (int r = 0; r < ranges; ++r)
    {
        children[count++] = BuildNode(x0, xm, zRanges[r][0], zRanges[r][1]);
        if (width >= 2)
            children[count++] = BuildNode(xm, x1, zRanges[r][0], zRanges[r][1]);
    }
    // Children were appended after the parent: take the parent anew.
    Node& node = m_nodes[usize(index)];
    node.childCount = count;
    for (int i = 0; i < count; ++i)
    {
        node.children[i] = children[i];
        AABB const& child = m_nodes[usize(children[i])].bounds;
        node.bounds.min = {core::Min(node.bounds.min.x, child.min.x), core::Min(node.bounds.min.y, child.min.y),
                           core::Min(node.bounds.min.z, child.min.z)};
        node.bounds.max = {core::Max(node.bounds.max.x, child.max.x), core::Max(node.bounds.max.y, child.max.y),
                           core::Max(node.bounds.max.z, child.max.z)};
    }
    return index;
}

void TerrainQuadtree::Cull(core::BoundingFrustum const& frustum, core::Array<int>& visible) const
{
    CullNodes(Nodes(), frustum, visible);
}

void TerrainQuadtree::CullNodes(core::Span<Node const> nodes, core::BoundingFrustum const& frustum,
                                core::Array<int>& visible)
{
    visible.Clear();
    if (!nodes.IsEmpty())
        CullNodeIn(nodes, 0, frustum, visible);
}

namespace
{

// Depth-first as the containment test would go, but a plane that a node lies
// wholly inside of is not tested again below it: its descendants lie inside
// it too, so the visible list is the same.
void CullMasked(core::Span<TerrainQuadtree::Node const> nodes, int index, core::Plane const (&planes)[6],
                unsigned mask, core::Array<int>& visible)
{
    TerrainQuadtree::Node const& node = nodes[usize(index)];
    core::AABB const& box = node.bounds;
    for (unsigned i = 0; i < 6; ++i)
    {
        if ((mask & (1u << i)) == 0)
            continue;
        core::Plane const& plane = planes[i];
        core::Float3 const nearest{plane.normal.x >= 0.0f ? box.min.x : box.max.x,
                                   plane.normal.y >= 0.0f ? box.min.y : box.max.y,
                                   plane.normal.z >= 0.0f ? box.min.z : box.max.z};
        if (plane.SignedDistance(nearest) > 0.0f)
            return;
        core::Float3 const farthest{plane.normal.x >= 0.0f ? box.max.x : box.min.x,
                                    plane.normal.y >= 0.0f ? box.max.y : box.min.y,
                                    plane.normal.z >= 0.0f ? box.max.z : box.min.z};
        if (plane.SignedDistance(farthest) < 0.0f)
            mask &= ~(1u << i);
    }
    if (node.childCount == 0)
    {
        visible.PushBack(node.chunk);
        return;
    }
    for (int i = 0; i < node.childCount; ++i)
        CullMasked(nodes, node.children[i], planes, mask, visible);
}

} // namespace

void TerrainQuadtree::CullNodeIn(core::Span<Node const> nodes, int index, core::BoundingFrustum const& frustum,
                                 core::Array<int>& visible)
{
    CullMasked(nodes, index, frustum.Planes(), 0x3Fu, visible);
}

u32 SelectChunkLod(TerrainChunk const& chunk, core::Float4x4 const& world, core::Float4x4 const& view,
                   core::Float4x4 const& projection, core::Span<float const> thresholds, float lodBias)
{
    core::Float3 const centre = chunk.bounds.Center();
    float const radius = core::Length(chunk.bounds.Extents());
    float size = projection(1, 1) * radius;
    if (projection(3, 3) == 0.0f)
    {
        core::Float3 const viewPoint = core::TransformPoint(core::TransformPoint(centre, world), view);
        float const depth = core::Max(-viewPoint.z, 0.001f);
        size /= depth;
    }
    if (lodBias != 0.0f)
        size *= std::exp2(-lodBias);
    usize const n = thresholds.Size();
    if (n < 2)
        return 0;
    for (usize i = 0; i + 1 < n; ++i)
        if (size >= thresholds[i + 1])
            return u32(i);
    return u32(n - 1);
}

void ExtractVisibleChunkDraws(core::Span<TerrainQuadtree::Node const> nodes, core::Span<TerrainChunk const> chunks,
                              core::Float4x4 const& world, core::Float4x4 const& view,
                              core::Float4x4 const& projection, core::BoundingFrustum const& frustum,
                              core::Span<float const> thresholds, float lodBias, core::Array<ChunkDraw>& out)
{
    out.Clear();
    core::Array<int> visible;
    TerrainQuadtree::CullNodes(nodes, frustum, visible);
    out.Reserve(visible.Size());
    for (int index : visible)
    {
        FOUNDATION_ASSERT(usize(index) < chunks.Size());
        out.PushBack({index, SelectChunkLod(chunks[usize(index)], world, view, projection, thresholds, lodBias)});
    }
}

} // namespace foundation::terrain
