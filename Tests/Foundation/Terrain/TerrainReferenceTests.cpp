// Terrain chunks against brute force: chunk boxes against every sample they
// cover, holed index lists against a cell-by-cell reading of the hole mask,
// the culled draws against points of each chunk's box carried through the
// view-projection, with levels from the projected size worked out by hand,
// and the seams between chunks at different levels closed by their skirts.
#include "Foundation/Core/Math/BoundingVolumes.h"
#include "Foundation/Heightfield/Heightfield.h"
#include "Foundation/Terrain/TerrainChunkMesh.h"
#include "Foundation/Terrain/TerrainChunks.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace foundation::terrain
{
namespace
{

using core::Float3;
using core::Float4x4;
using core::u16;
using heightfield::Heightfield;

// Builds a field of 3 x 3 chunks from smooth waves with a little noise. The world size differs
// between x and z, so mixing up the axes would show. The generator is passed by reference and
// moves on, so what a caller draws afterwards depends on this call.
Heightfield RollingField(std::mt19937& random)
{
    Heightfield field(193, {380.0f, 260.0f}, -20.0f, 60.0f);
    std::uniform_int_distribution<int> sample(0, 65535);
    for (int z = 0; z < 193; ++z)
        for (int x = 0; x < 193; ++x)
        {
            double const wave = 0.5 + 0.25 * std::sin(x * 0.07) + 0.2 * std::cos(z * 0.05 + x * 0.01);
            // The waves stay between 0.05 and 0.95 of the range and the noise adds -1000 to 999.
            // The clamp keeps the conversion to 16 bits in range should either be made larger.
            field.SetSample(x, z, u16(std::clamp(wave * 65535.0 + (sample(random) % 2000 - 1000), 0.0, 65535.0)));
        }
    return field;
}

TEST(TerrainReference, ChunkBoxesHoldEverySampleTheyCover)
{
    std::mt19937 random(8u);
    Heightfield const field = RollingField(random);
    core::Array<TerrainChunk> chunks;
    BuildChunks(field, chunks);
    ASSERT_EQ(chunks.Size(), 9u);
    for (TerrainChunk const& chunk : chunks)
    {
        // Both start far outside the field's heights, so the first sample replaces them.
        float low = 1e30f, high = -1e30f;
        // The upper bound is inclusive: a chunk covers 65 samples per side and shares the last
        // ones with its neighbour.
        for (int z = chunk.sampleZ; z <= chunk.sampleZ + 64; ++z)
            for (int x = chunk.sampleX; x <= chunk.sampleX + 64; ++x)
            {
                low = std::min(low, field.GetHeightAtGrid(x, z));
                high = std::max(high, field.GetHeightAtGrid(x, z));
                // Every sample position lies in the box, on the grid's own mapping.
                double const wx = (double(x) / 192.0 - 0.5) * 380.0, wz = (double(z) / 192.0 - 0.5) * 260.0;
                // The positions are worked out in double while the box holds floats, hence the
                // small slack.
                EXPECT_GE(wx, chunk.bounds.min.x - 1e-4);
                EXPECT_LE(wx, chunk.bounds.max.x + 1e-4);
                EXPECT_GE(wz, chunk.bounds.min.z - 1e-4);
                EXPECT_LE(wz, chunk.bounds.max.z + 1e-4);
            }
        // Compared exactly, unlike x and z: the box must take its lowest and highest values from
        // the very heights GetHeightAtGrid returns, not from a looser bound.
        EXPECT_EQ(chunk.bounds.min.y, low);
        EXPECT_EQ(chunk.bounds.max.y, high);
        EXPECT_NEAR(chunk.bounds.max.x - chunk.bounds.min.x, 380.0 / 3.0, 1e-3);
        EXPECT_NEAR(chunk.bounds.max.z - chunk.bounds.min.z, 260.0 / 3.0, 1e-3);
    }
}

TEST(TerrainReference, HoledIndicesKeepExactlyTheCellsTheMaskAllows)
{
    std::mt19937 random(19u);
    Heightfield field(129, {128.0f, 128.0f}, 0.0f, 10.0f);
    // Round holes of several sizes and a few single samples.
    std::uniform_int_distribution<int> at(0, 128);
    for (int hole = 0; hole < 6; ++hole)
    {
        // The radii run 1, 3, 5 up to 11, from a hole of five samples to one that can swallow
        // whole cells at coarser levels.
        int const cx = at(random), cz = at(random), r = 1 + hole * 2;
        for (int z = cz - r; z <= cz + r; ++z)
            for (int x = cx - r; x <= cx + r; ++x)
                if (x >= 0 && z >= 0 && x < 129 && z < 129 && (x - cx) * (x - cx) + (z - cz) * (z - cz) <= r * r)
                    field.SetHole(x, z, true);
    }
    // C++ does not fix which of the two arguments is drawn first. The expected cells are read back
    // from the mask, so they follow either order.
    for (int single = 0; single < 10; ++single)
        field.SetHole(at(random), at(random), true);

    for (int sampleZ : {0, 64})
        for (int sampleX : {0, 64})
            for (u32 level = 0; level < kChunkLodCount; ++level)
                for (bool strict : {false, true})
                {
                    int const step = 1 << level;
                    // Decides by itself whether a cell stays, counting the holes among all of its
                    // samples, edges included. A level 0 cell has 4 samples: the strict reading
                    // drops it at one hole, the other only at four. At level 1 the loose limit is
                    // 9.
                    auto const kept = [&](int lx, int lz)
                    {
                        int holes = 0;
                        for (int z = 0; z <= step; ++z)
                            for (int x = 0; x <= step; ++x)
                                holes += field.IsHole(sampleX + lx + x, sampleZ + lz + z) ? 1 : 0;
                        return strict ? holes == 0 : holes < (step + 1) * (step + 1);
                    };
                    std::set<std::tuple<u32, u32, u32>> expected;
                    int cells = 0;
                    for (int lz = 0; lz < 64; lz += step)
                        for (int lx = 0; lx < 64; lx += step)
                            if (kept(lx, lz))
                            {
                                ++cells;
                                // The corners run a = (lx, lz), b one step along z, c opposite a,
                                // and d one step along x. The two triangles share the diagonal
                                // from a to c.
                                u32 const a = u32(lz * 65 + lx), b = u32((lz + step) * 65 + lx),
                                          c = u32((lz + step) * 65 + lx + step), d = u32(lz * 65 + lx + step);
                                // Tuples compare in order, so the index list must match this
                                // starting corner and winding, not just the same three vertices.
                                expected.insert({a, b, c});
                                expected.insert({a, c, d});
                            }
                    int skirts = 0;
                    // One skirt segment hangs under each kept cell on each border it touches, so a
                    // corner cell counts twice. At level 6 the single cell lies on all four
                    // borders and counts four times.
                    for (int s = 0; s < 64; s += step)
                        skirts += int(kept(s, 0)) + int(kept(s, 64 - step)) + int(kept(0, s)) + int(kept(64 - step, s));

                    core::Array<u32> indices;
                    u32 body = 0;
                    BuildHoledChunkIndices(field, sampleX, sampleZ, level, indices, body, strict);
                    ASSERT_EQ(body, u32(cells * 6)) << sampleX << "," << sampleZ << " level " << level;
                    ASSERT_EQ(indices.Size(), usize(cells * 6 + skirts * 12)) << level;
                    // A set would hide a triangle listed twice, but the body length checked above
                    // leaves no room for one: as many triangles as expected, all of them distinct.
                    std::set<std::tuple<u32, u32, u32>> got;
                    for (u32 i = 0; i < body; i += 3)
                    {
                        got.insert({indices[i], indices[i + 1], indices[i + 2]});
                        // Each surface triangle faces up: its corners' (x, z)
                        // turn counter-clockwise seen from +y in a right-handed frame.
                        auto const x = [](u32 v) { return int(v % 65); };
                        auto const z = [](u32 v) { return int(v / 65); };
                        int const ux = x(indices[i + 1]) - x(indices[i]), uz = z(indices[i + 1]) - z(indices[i]);
                        int const vx = x(indices[i + 2]) - x(indices[i]), vz = z(indices[i + 2]) - z(indices[i]);
                        EXPECT_GT(uz * vx - ux * vz, 0) << "triangle " << i / 3;
                    }
                    EXPECT_EQ(got, expected) << sampleX << "," << sampleZ << " level " << level << " strict " << strict;
                    // Skirts use both vertex layers, so their indices may go up to twice the
                    // grid's count but not reach it.
                    for (usize i = body; i < indices.Size(); ++i)
                        EXPECT_LT(indices[i], 2 * kChunkGridVertices);
                }
}

// How far inside the reversed-depth clip volume a point lies, relative to w.
double ClipMargin(Float4x4 const& m, double x, double y, double z)
{
    // Multiplies the row vector (x, y, z, 1) by the matrix in double, so the check does not share
    // the rounding of the float code it is compared with.
    double c[4];
    for (int k = 0; k < 4; ++k)
        c[k] = x * m.m[k] + y * m.m[4 + k] + z * m.m[8 + k] + m.m[12 + k];
    // Written as a negation so that a NaN w is turned away together with points at or behind the
    // eye, before w is divided by.
    if (!(c[3] > 0.0))
        return -1.0;
    double const w = c[3];
    // The smallest distance to the six planes -w <= x <= w, -w <= y <= w and 0 <= z <= w. It is
    // positive inside, and the depth range is the same whichever way depth runs.
    return std::min({(w - c[0]) / w, (w + c[0]) / w, (w - c[1]) / w, (w + c[1]) / w, c[2] / w, (w - c[2]) / w});
}

TEST(TerrainReference, DrawsCoverEveryChunkAPointOfWhichIsInView)
{
    std::mt19937 random(51u);
    Heightfield const field = RollingField(random);
    core::Array<TerrainChunk> chunks;
    BuildChunks(field, chunks);
    TerrainQuadtree tree;
    tree.Build({chunks.Data(), chunks.Size()}, 3);
    float const thresholds[] = {1.0f, 0.25f, 0.08f, 0.03f, 0.012f, 0.005f, 0.002f};
    Float4x4 const world = Float4x4::Identity();
    Float4x4 const projection = Float4x4::PerspectiveFovRH(1.0f, 1.6f, 0.5f, 50000.0f);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::set<u32> levelsSeen;
    for (int trial = 0; trial < 200; ++trial)
    {
        // From close by to far off, so that the chunks spread over the levels.
        Float3 const target(unit(random) * 150.0f, 0.0f, unit(random) * 100.0f);
        // The y part lies between 0.3 and 0.8, which keeps the eye above the field and the vector
        // from having zero length when it is normalized.
        Float3 const away = core::Normalized(Float3(unit(random), 0.3f + 0.5f * std::fabs(unit(random)), unit(random)));
        float const reach = std::fabs(unit(random));
        // Cubing the reach favours close views: 0.5 gives 20 + 2500 units, while 1 gives 20020,
        // still well short of the far plane at 50000.
        Float3 const eye = target + away * (20.0f + 20000.0f * reach * reach * reach);
        Float4x4 const view = Float4x4::LookAtRH(eye, target, {0, 1, 0});
        Float4x4 const viewProjection = world * view * projection;
        core::BoundingFrustum const frustum(viewProjection);
        core::Array<ChunkDraw> draws;
        ExtractVisibleChunkDraws(tree.Nodes(), {chunks.Data(), chunks.Size()}, world, view, projection, frustum,
                                 {thresholds, 7}, 0.0f, draws);
        std::set<int> drawn;
        for (ChunkDraw const& draw : draws)
        {
            EXPECT_TRUE(drawn.insert(draw.chunk).second) << "chunk " << draw.chunk << " drawn twice";
            // The level by hand: the box's half diagonal over its centre's depth.
            TerrainChunk const& chunk = chunks[usize(draw.chunk)];
            Float3 const centre = chunk.bounds.Center();
            // The view's third column gives the depth of the centre. A right-handed camera looks
            // along -z, hence the minus sign. The lower limit keeps the division valid for a
            // centre beside or behind the eye.
            double const depth = std::max(
                -(centre.x * view.m[2] + centre.y * view.m[6] + centre.z * view.m[10] + double(view.m[14])), 0.001);
            // The factor is 1 / tan(0.5), about 1.83. A box 126.7 by 86.7 units wide has a half
            // diagonal of at least 76.7, so at a depth of 20000 its size is just over 0.007, which
            // is level 4.
            double const size = projection.m[5] * core::Length(chunk.bounds.Extents()) / depth;
            u32 level = 6;
            // Takes the first level whose next threshold the size still reaches; a size below all
            // of them keeps the preset 6.
            for (u32 i = 0; i < 6; ++i)
                if (size >= thresholds[i + 1])
                {
                    level = i;
                    break;
                }
            // Within a hundred-thousandth of a threshold, float and double rounding may fall on
            // different sides, so such a level is not compared.
            bool const onEdge =
                std::any_of(thresholds + 1, thresholds + 7, [&](float t) { return std::fabs(size - t) < 1e-5 * t; });
            levelsSeen.insert(draw.lod);
            if (!onEdge)
            {
                EXPECT_EQ(draw.lod, level) << "trial " << trial << " chunk " << draw.chunk;
            }
        }
        // Looks for a point in view on a lattice of 7 x 7 x 7 points per box, faces and corners
        // included. The check goes one way: a chunk drawn without such a point is no failure,
        // because the lattice can miss a thin overlap. The margin leaves out points that only
        // rounding puts inside.
        for (usize c = 0; c < chunks.Size(); ++c)
        {
            core::AABB const& box = chunks[c].bounds;
            bool seen = false;
            for (int i = 0; i <= 6 && !seen; ++i)
                for (int j = 0; j <= 6 && !seen; ++j)
                    for (int k = 0; k <= 6 && !seen; ++k)
                        seen = ClipMargin(viewProjection, box.min.x + (box.max.x - box.min.x) * i / 6.0,
                                          box.min.y + (box.max.y - box.min.y) * j / 6.0,
                                          box.min.z + (box.max.z - box.min.z) * k / 6.0) > 1e-5;
            if (seen)
            {
                EXPECT_TRUE(drawn.count(int(c)) == 1) << "trial " << trial << ": chunk " << c << " is in view";
            }
        }
    }
    EXPECT_GE(levelsSeen.size(), 4u) << "the views reach several levels";
}

// Two chunks side by side at any pair of levels: along their shared border
// each draws the polyline through its own edge vertices (every 2^level-th
// sample, heights as read from the samples) and hangs a skirt under every
// segment of it, half its height range deep and at least a metre. Wherever
// the two polylines part, the higher one's skirt must reach the lower, or
// the seam shows a crack. Read from the index lists and the grid vertices.
TEST(TerrainReference, SkirtsCloseTheSeamBetweenChunksAtEveryPairOfLevels)
{
    std::mt19937 random(129u);
    Heightfield field(129, {200.0f, 200.0f}, -20.0f, 60.0f);
    std::uniform_int_distribution<int> noise(-600, 600);
    for (int z = 0; z < 129; ++z)
        for (int x = 0; x < 129; ++x)
        {
            double const wave = 0.5 + 0.25 * std::sin(x * 0.09) + 0.2 * std::cos(z * 0.07 + x * 0.02);
            field.SetSample(x, z, u16(std::clamp(wave * 65535.0 + noise(random), 0.0, 65535.0)));
        }
    core::Array<TerrainChunk> chunks;
    BuildChunks(field, chunks);
    ASSERT_EQ(chunks.Size(), 4u);
    core::Array<Float3> vertices;
    BuildChunkGridVertices(vertices);

    // The border's vertices of one chunk's list, as (row along the border,
    // height), and its skirt segments, as the rows they span.
    struct Edge
    {
        std::vector<std::pair<int, double>> points;
        std::set<std::pair<int, int>> skirts;
    };
    // Reads one chunk's border back from its index list: x = 1 when highX is set, x = 0 otherwise.
    // Grid coordinates are multiples of 1/64, which floats hold exactly, so comparing them with ==
    // is sound.
    auto const edgeOf = [&](TerrainChunk const& chunk, core::u32 level, bool highX)
    {
        core::Array<core::u32> indices;
        BuildChunkGridIndices(level, indices);
        // The surface comes first with 6 indices per cell, 24576 at level 0 and 6 at level 6; what
        // follows is skirts.
        core::u32 const body = 6 * (64u >> level) * (64u >> level);
        Edge edge;
        // A border vertex belongs to several triangles. The set keeps each row once and in rising
        // order, which heightOn relies on when it looks for a segment.
        std::set<int> rows;
        for (core::u32 i = 0; i < body; ++i)
        {
            Float3 const v = vertices[indices[i]];
            if (v.x == (highX ? 1.0f : 0.0f))
                rows.insert(int(std::lround(v.y * 64.0f)));
        }
        for (int row : rows)
            edge.points.push_back(
                {row, field.GetHeightAtGrid(chunk.sampleX + (highX ? 64 : 0), chunk.sampleZ + row)});
        for (core::u32 i = body; i + 12 <= indices.Size(); i += 12)
        {
            // Each skirt segment takes 12 indices, and its first and sixth name the two ends.
            // Equal x for both ends leaves out the segments of the z borders, and a.z = 0 asks for
            // an end on the surface.
            Float3 const a = vertices[indices[i]], b = vertices[indices[i + 5]];
            if (a.x == (highX ? 1.0f : 0.0f) && b.x == a.x && a.z == 0.0f)
                edge.skirts.insert({int(std::lround(a.y * 64.0f)), int(std::lround(b.y * 64.0f))});
        }
        return edge;
    };
    // Interpolates linearly along the segment that holds the row. It needs at least one point for
    // the fallback; the size checks below run before the first call and ensure two or more.
    auto const heightOn = [](Edge const& edge, double row)
    {
        for (std::size_t k = 0; k + 1 < edge.points.size(); ++k)
            if (row <= edge.points[k + 1].first)
            {
                auto const [r0, h0] = edge.points[k];
                auto const [r1, h1] = edge.points[k + 1];
                return h0 + (h1 - h0) * (row - r0) / (r1 - r0);
            }
        return edge.points.back().second;
    };
    // The grid vertices only mark a skirt with z = 1 and carry no depth, so the depth is worked
    // out from the chunk's box. A range of 10 gives 5, and a range of 1 is raised to the minimum
    // of 1.
    auto const depthOf = [](TerrainChunk const& chunk)
    { return std::max(1.0, 0.5 * (double(chunk.bounds.max.y) - chunk.bounds.min.y)); };

    int pairs = 0;
    for (core::u32 levelA = 0; levelA < kChunkLodCount; ++levelA)
        for (core::u32 levelB = 0; levelB < kChunkLodCount; ++levelB)
        {
            SCOPED_TRACE(::testing::Message() << "levels " << levelA << " and " << levelB);
            // Chunks 0 and 1 are neighbours along x, so the high border of the first and the low
            // border of the second run over the same samples.
            Edge const a = edgeOf(chunks[0], levelA, true);
            Edge const b = edgeOf(chunks[1], levelB, false);
            int const stepA = 1 << levelA, stepB = 1 << levelB;
            ASSERT_EQ(a.points.size(), std::size_t(64 / stepA + 1));
            ASSERT_EQ(b.points.size(), std::size_t(64 / stepB + 1));
            // Looks up each segment from its lower to its higher row, so a gap in the skirt is
            // reported where it starts.
            for (int r = 0; r < 64; r += stepA)
                ASSERT_EQ(a.skirts.count({r, r + stepA}), 1u) << "segment " << r;
            for (int r = 0; r < 64; r += stepB)
                ASSERT_EQ(b.skirts.count({r, r + stepB}), 1u) << "segment " << r;
            // Both polylines bend at whole rows only, so quarter rows cover each bend and the
            // stretches between, where a coarse segment cuts past the finer line.
            for (int q = 0; q <= 64 * 4; ++q)
            {
                double const row = q / 4.0;
                double const ha = heightOn(a, row), hb = heightOn(b, row);
                // The higher side has to cover the gap with its own skirt. Heights of 12 and 10
                // with a depth of 3 reach down to 9, which closes the seam; a lower side at 8
                // would leave a crack.
                double const reach = ha >= hb ? ha - depthOf(chunks[0]) : hb - depthOf(chunks[1]);
                ASSERT_LE(reach, std::min(ha, hb) + 1e-4) << "row " << row;
            }
            ++pairs;
        }
    // Seven levels on each side make 49 pairs; the count shows that the loops went through all of
    // them.
    EXPECT_EQ(pairs, 49);
}

} // namespace
} // namespace foundation::terrain
