/*
 * Generates triangle lists over a fixed 65 x 65 vertex grid, where coarser levels reuse the same
 * vertices and only stride further between them. Full and holed chunks share one builder and
 * differ just in the predicate that decides whether a cell is drawn. Skirt indices rely on the
 * vertex builder's order, so the two must change together.
 */
#include "Foundation/Terrain/TerrainChunkMesh.h"

#include "Foundation/Heightfield/Heightfield.h"

namespace foundation::terrain
{

using core::u32;

namespace
{

constexpr u32 kSide = 65;
constexpr u32 kQuads = 64;

u32 Vertex(u32 x, u32 z)
{
    return z * kSide + x;
}

void AppendCell(core::Array<u32>& out, u32 x0, u32 z0, u32 step)
{
    u32 const x1 = x0 + step;
    u32 const z1 = z0 + step;
    // Both triangles share the diagonal from (x0, z0) to (x1, z1) and wind the same way. The first
    // cell at step 1 gives 0, 65, 66 and 0, 66, 1.
    u32 const triangles[6] = {Vertex(x0, z0), Vertex(x0, z1), Vertex(x1, z1),
                              Vertex(x0, z0), Vertex(x1, z1), Vertex(x1, z0)};
    for (u32 index : triangles)
        out.PushBack(index);
}

// The quad (A, A', B', B) in both windings.
void AppendSkirt(core::Array<u32>& out, u32 a, u32 b)
{
    u32 const a2 = a + kChunkGridVertices;
    u32 const b2 = b + kChunkGridVertices;
    u32 const indices[12] = {a, a2, b2, a, b2, b, a, b2, a2, a, b, b2};
    for (u32 index : indices)
        out.PushBack(index);
}

// Cells and skirts of one level; `included(x0, z0)` says whether the cell
// starting at that local sample is drawn.
template <class Included>
void BuildLevel(u32 level, core::Array<u32>& out, u32& bodyIndexCount, Included included)
{
    // Level 3 has step 8 and 8 cells a side; level 6 is a single cell of step 64.
    u32 const step = 1u << level;
    u32 const cells = kQuads / step;
    for (u32 z = 0; z < cells; ++z)
        for (u32 x = 0; x < cells; ++x)
            if (included(x * step, z * step))
                AppendCell(out, x * step, z * step, step);
    // Taken before any skirt is added. It counts from the start of the array, so callers clear it
    // first.
    bodyIndexCount = u32(out.Size());
    u32 const last = kQuads - step;
    for (u32 i = 0; i < cells; ++i)
    {
        u32 const s = i * step;
        if (included(s, 0))
            AppendSkirt(out, Vertex(s, 0), Vertex(s + step, 0));
        if (included(s, last))
            AppendSkirt(out, Vertex(s, kQuads), Vertex(s + step, kQuads));
        if (included(0, s))
            AppendSkirt(out, Vertex(0, s), Vertex(0, s + step));
        if (included(last, s))
            AppendSkirt(out, Vertex(kQuads, s), Vertex(kQuads, s + step));
    }
}

} // namespace

void BuildChunkGridVertices(core::Array<core::Float3>& out)
{
    out.Clear();
    out.Reserve(2 * kChunkGridVertices);
    // Skirt is the outermost loop so that each twin lands exactly 4225 places after its surface
    // vertex.
    for (float skirt : {0.0f, 1.0f})
        for (u32 z = 0; z < kSide; ++z)
            for (u32 x = 0; x < kSide; ++x)
                out.PushBack({float(x) / float(kQuads), float(z) / float(kQuads), skirt});
}

void BuildChunkGridIndices(u32 level, core::Array<u32>& out)
{
    out.Clear();
    if (level >= kChunkLodCount)
        return;
    u32 body = 0;
    BuildLevel(level, out, body, [](u32, u32) { return true; });
}

void BuildHoledChunkIndices(heightfield::Heightfield const& heightfield, int sampleX, int sampleZ, u32 level,
                            core::Array<u32>& out, u32& bodyIndexCount, bool strict)
{
    out.Clear();
    bodyIndexCount = 0;
    if (level >= kChunkLodCount)
        return;
    int const step = 1 << level;
    auto const included = [&](u32 lx, u32 lz)
    {
        int const x0 = sampleX + int(lx);
        int const z0 = sampleZ + int(lz);
        if (strict)
            return !heightfield.BlockHasHole(x0, z0, x0 + step, z0 + step);
        // Bounds include the far edge, so level 0 looks at 2 x 2 samples; one solid sample keeps
        // the cell.
        for (int z = z0; z <= z0 + step; ++z)
            for (int x = x0; x <= x0 + step; ++x)
                if (!heightfield.IsHole(x, z))
                    return true;
        return false;
    };
    BuildLevel(level, out, bodyIndexCount, included);
}

} // namespace foundation::terrain
