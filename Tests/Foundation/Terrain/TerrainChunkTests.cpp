// Chunks cut from heightfields, the quadtree over them and its culling, the
// level of detail of a chunk, and the shared and holed chunk meshes.
#include "Foundation/Core/Math/BoundingVolumes.h"
#include "Foundation/Heightfield/Heightfield.h"
#include "Foundation/Terrain/TerrainChunkMesh.h"
#include "Foundation/Terrain/TerrainChunks.h"

#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace foundation::terrain
{
namespace
{

using core::Float3;
using core::Float4x4;
using heightfield::Heightfield;

// The containment test at every node, depth first: what culling must give
// however it skips planes.
void CullByContainment(TerrainQuadtree const& tree, int index, core::BoundingFrustum const& frustum,
                       std::vector<int>& visible)
{
    TerrainQuadtree::Node const& node = tree.Nodes()[usize(index)];
    // An outside node drops its whole subtree, which loses nothing because a node's box holds the
    // boxes of its children.
    if (core::Contains(frustum, node.bounds) == core::Containment::Outside)
        return;
    if (node.childCount == 0)
        visible.push_back(node.chunk);
    // Children are visited in stored order, so the result can be compared with the cull as a
    // sequence and not just as a set.
    for (int i = 0; i < node.childCount; ++i)
        CullByContainment(tree, node.children[i], frustum, visible);
}

TEST(TerrainQuadtree, CullingMatchesTheContainmentTestAtEveryNode)
{
    // Eight by eight chunks (full nodes), five by five (nodes with fewer
    // than four children) and one (the root is the leaf).
    struct Grid
    {
        int chunksPerSide;
        // 64 world units per chunk in each grid, so samples lie one unit apart and the chunk
        // borders of the eight by eight grid fall on multiples of 64.
        float worldSize;
    } const grids[] = {{8, 512.0f}, {5, 320.0f}, {1, 64.0f}};
    float const nan = std::numeric_limits<float>::quiet_NaN();
    // Straight down, orthographic, with the frustum's sides on chunk borders:
    // distances of exactly 0 and normals with zero components.
    auto const down = [](float x, float z, float width)
    {
        // The up vector is -z because the view direction is -y, and +y would be parallel to it. A
        // width of 128 around the origin puts the side planes at -64 and 64, on borders of the
        // eight by eight grid.
        return Float4x4::LookAtRH({x, 500, z}, {x, 0, z}, {0, 0, -1}) *
               Float4x4::OrthographicRH(width, width, 1.0f, 1000.0f);
    };
    // Reversed depth without a far plane, as the renderer's cameras use.
    Float4x4 reversed{};
    // Vectors are rows here, so entry (2, 3) makes clip w the distance in front of the camera and
    // entry (3, 2) makes clip z a constant 0.1. Depth is then 0.1 / distance: 1 at distance 0.1
    // and falling towards 0 without reaching it.
    reversed(0, 0) = 1.2f;
    reversed(1, 1) = 1.8f;
    reversed(2, 3) = -1.0f;
    reversed(3, 2) = 0.1f;
    // Comparisons with NaN are false, so a plane test and its negated form disagree. The case
    // holds the cull to the same answer as the containment test even then.
    Float4x4 nanMatrix = Float4x4::Identity();
    nanMatrix(0, 0) = nan;
    nanMatrix(3, 1) = nan;
    struct Case
    {
        char const* name;
        Float4x4 viewProjection;
    } const cases[] = {
        {"whole grid, mostly wholly inside",
         Float4x4::LookAtRH({0, 300, 600}, {0, 0, 0}, {0, 1, 0}) * Float4x4::PerspectiveFovRH(1.0f, 1.5f, 0.5f, 2000.0f)},
        {"low and across",
         Float4x4::LookAtRH({-200, 20, -200}, {0, 0, 0}, {0, 1, 0}) *
             Float4x4::PerspectiveFovRH(0.6f, 1.5f, 0.5f, 2000.0f)},
        {"straight down on a few chunks",
         Float4x4::LookAtRH({100, 400, 100}, {100, 0, 100}, {0, 0, -1}) *
             Float4x4::PerspectiveFovRH(0.2f, 1.5f, 0.5f, 2000.0f)},
        {"from inside the grid",
         Float4x4::LookAtRH({0, 50, 0}, {300, 50, 0}, {0, 1, 0}) * Float4x4::PerspectiveFovRH(1.4f, 1.5f, 0.5f, 2000.0f)},
        {"away from it",
         Float4x4::LookAtRH({0, 100, 2000}, {0, 100, 3000}, {0, 1, 0}) *
             Float4x4::PerspectiveFovRH(1.0f, 1.5f, 0.5f, 2000.0f)},
        {"down on borders", down(0.0f, 0.0f, 128.0f)},
        {"down on borders off centre", down(64.0f, -128.0f, 256.0f)},
        {"down wider than the grid", down(0.0f, 0.0f, 4096.0f)},
        {"reversed infinite", Float4x4::LookAtRH({0, 150, 300}, {0, 0, -300}, {0, 1, 0}) * reversed},
        {"NaN", nanMatrix},
    };
    for (Grid const& grid : grids)
    {
        // Neighbouring chunks share their border samples, so n chunks need n * 64 + 1 samples per
        // side: 513, 321 and 65 here.
        Heightfield field(grid.chunksPerSide * 64 + 1, {grid.worldSize, grid.worldSize}, 0.0f, 40.0f);
        // Multiplying the index and keeping 16 of the product's middle bits scatters the heights
        // while giving the same field on each run.
        for (usize i = 0; i < field.Samples().Size(); ++i)
            field.Samples()[i] = core::u16((i * 2654435761u) >> 16);
        core::Array<TerrainChunk> chunks;
        BuildChunks(field, chunks);
        TerrainQuadtree tree;
        tree.Build({chunks.Data(), chunks.Size()}, grid.chunksPerSide);
        ASSERT_FALSE(tree.IsEmpty());
        float const thresholds[] = {1.0f, 0.25f, 0.08f};
        for (Case const& c : cases)
        {
            core::BoundingFrustum const frustum(c.viewProjection);
            std::vector<int> expected;
            CullByContainment(tree, 0, frustum, expected);
            core::Array<int> visible;
            tree.Cull(frustum, visible);
            EXPECT_EQ(std::vector<int>(visible.begin(), visible.end()), expected)
                << grid.chunksPerSide << " per side, " << c.name;
            core::Array<ChunkDraw> draws;
            // The draws go through the same nodes and frustum and must give the same chunks in the
            // same order. The identity matrices feed the level selection, which this test does not
            // look at.
            ExtractVisibleChunkDraws(tree.Nodes(), {chunks.Data(), chunks.Size()}, Float4x4::Identity(),
                                     Float4x4::Identity(), Float4x4::Identity(), frustum, core::Span<float const>(thresholds, 3), 0.0f,
                                     draws);
            std::vector<int> drawn;
            for (ChunkDraw const& draw : draws)
                drawn.push_back(draw.chunk);
            EXPECT_EQ(drawn, expected) << grid.chunksPerSide << " per side, " << c.name;
        }
    }
}

TEST(TerrainChunks, SizesGiveChunksAndTrees)
{
    struct Case
    {
        int size;
        usize chunks;
        // Chunks per side are (size - 1) / 64 rounded down. 64 samples make no chunk, 100 make one
        // and leave the remaining 35 intervals uncovered, and 129 make 2 x 2 chunks, whose tree is
        // four leaves under a root.
        usize nodes;
    } const cases[] = {{64, 0, 0}, {65, 1, 1}, {100, 1, 1}, {129, 4, 5}};
    for (Case const& c : cases)
    {
        Heightfield const field(c.size, {64.0f, 64.0f}, 0.0f, 10.0f);
        core::Array<TerrainChunk> chunks;
        BuildChunks(field, chunks);
        EXPECT_EQ(chunks.Size(), c.chunks) << c.size;
        TerrainQuadtree tree;
        int const perSide = (c.size - 1) / 64;
        // For 64 samples this passes no chunks and 0 per side, and the tree must come out with no
        // nodes.
        tree.Build({chunks.Data(), chunks.Size()}, perSide);
        EXPECT_EQ(tree.NodeCount(), c.nodes) << c.size;
        if (c.nodes == 1)
        {
            EXPECT_EQ(tree.Nodes()[0].chunk, 0) << "the root is a leaf";
        }
    }

    Heightfield field(129, {128.0f, 128.0f}, 0.0f, 10.0f);
    // Sample (70, 100) lies past sample 64 on both axes, so it belongs to chunk (1, 1) alone,
    // stored at 1 * 2 + 1 = 3. The full 65535 maps to the top height of 10, while chunk 0 must
    // stay flat at 0.
    field.SetSample(70, 100, 65535);
    core::Array<TerrainChunk> chunks;
    BuildChunks(field, chunks);
    ASSERT_EQ(chunks.Size(), 4u);
    EXPECT_EQ(chunks[3].chunkX, 1);
    EXPECT_EQ(chunks[3].chunkZ, 1);
    EXPECT_EQ(chunks[3].sampleX, 64);
    // The field is centred on the origin: sample 64 of 129 lies at (64 / 128 - 0.5) * 128 = 0.
    EXPECT_EQ(chunks[3].bounds.min.x, 0.0f);
    EXPECT_EQ(chunks[3].bounds.max.x, 64.0f);
    EXPECT_EQ(chunks[3].bounds.max.y, 10.0f);
    EXPECT_EQ(chunks[0].bounds.max.y, 0.0f);
}

TEST(TerrainChunks, HolesMarkTheirChunks)
{
    Heightfield field(129, {128.0f, 128.0f}, 0.0f, 10.0f);
    // Column 64 is the last one of chunk 0 and the first one of chunk 1. Row 10 keeps the hole
    // away from chunks 2 and 3.
    field.SetHole(64, 10, true);
    core::Array<TerrainChunk> chunks;
    BuildChunks(field, chunks);
    EXPECT_TRUE(chunks[0].hasHoles && chunks[1].hasHoles) << "a border sample belongs to both chunks";
    EXPECT_FALSE(chunks[0].allHoles);
    EXPECT_FALSE(chunks[2].hasHoles);
    // Covers all 65 x 65 samples of chunk 3, borders included. Chunk 2 shares column 64 and so
    // gets some holes, but not all of its samples.
    for (int z = 64; z <= 128; ++z)
        for (int x = 64; x <= 128; ++x)
            field.SetHole(x, z, true);
    // The hole flags are worked out while building, so a changed mask needs a new build. It
    // replaces the array's contents, which is why index 3 still means chunk (1, 1).
    BuildChunks(field, chunks);
    EXPECT_TRUE(chunks[3].hasHoles && chunks[3].allHoles);
    EXPECT_FALSE(chunks[2].allHoles);
}

// Builds chunks without a heightfield, row by row, so that chunk (x, z) sits at z * perSide + x,
// the order the tree expects. Each box is 10 units wide and 1 high, and the grid starts at the
// origin instead of being centred on it.
core::Array<TerrainChunk> Grid(int perSide)
{
    core::Array<TerrainChunk> chunks;
    for (int z = 0; z < perSide; ++z)
        for (int x = 0; x < perSide; ++x)
        {
            TerrainChunk chunk;
            chunk.chunkX = x;
            chunk.chunkZ = z;
            chunk.bounds = core::AABB({x * 10.0f, 0.0f, z * 10.0f}, {x * 10.0f + 10.0f, 1.0f, z * 10.0f + 10.0f});
            chunks.PushBack(chunk);
        }
    return chunks;
}

TEST(TerrainQuadtree, SplitsCullsAndStaysEmptyWithoutChunks)
{
    core::Array<TerrainChunk> const chunks = Grid(3);
    TerrainQuadtree tree;
    tree.Build({chunks.Data(), chunks.Size()}, 3);
    ASSERT_FALSE(tree.IsEmpty());
    TerrainQuadtree::Node const& root = tree.Nodes()[0];
    // Three chunks split into [0, 1) and [1, 3) on each axis, which gives the root one leaf, two
    // strips of two chunks and one block of 2 x 2.
    ASSERT_EQ(root.childCount, 4);
    EXPECT_EQ(tree.Nodes()[usize(root.children[0])].chunk, 0) << "[0, 1) x [0, 1) is a leaf";
    TerrainQuadtree::Node const& second = tree.Nodes()[usize(root.children[1])];
    EXPECT_EQ(second.childCount, 2) << "[1, 3) x [0, 1) splits along x only";
    EXPECT_EQ(tree.Nodes()[usize(second.children[0])].chunk, 1);
    EXPECT_EQ(tree.Nodes()[usize(second.children[1])].chunk, 2);
    // The root, then 1 node for the leaf, 3 for each strip and 5 for the block: 1 + 1 + 3 + 3 + 5
    // = 13.
    EXPECT_EQ(tree.NodeCount(), 13u);
    EXPECT_EQ(root.bounds.max.x, 30.0f);
    EXPECT_EQ(root.bounds.min.z, 0.0f);

    // A camera above chunk (2, 2) looking down sees only what is below it.
    Float4x4 const view = Float4x4::LookAtRH({25, 50, 25}, {25, 0, 25}, {0, 0, -1});
    // From 50 units up, a field of view of 0.05 reaches 50 * tan(0.025), about 1.25 units to each
    // side. That stays well inside chunk (2, 2), which spans 20 to 30 and has index 2 * 3 + 2 = 8.
    Float4x4 const narrow = Float4x4::PerspectiveFovRH(0.05f, 1.0f, 0.1f, 100.0f);
    core::BoundingFrustum const frustum(view * narrow);
    core::Array<int> visible;
    tree.Cull(frustum, visible);
    ASSERT_EQ(visible.Size(), 1u);
    EXPECT_EQ(visible[0], 8);
    // The camera sits above the boxes and looks up. The array still holds chunk 8 from the last
    // call, so an empty result also shows that Cull clears its output first.
    core::BoundingFrustum const away(Float4x4::LookAtRH({25, 50, 25}, {25, 100, 25}, {0, 0, -1}) * narrow);
    tree.Cull(away, visible);
    EXPECT_TRUE(visible.IsEmpty());
    core::BoundingFrustum const wide(view * Float4x4::PerspectiveFovRH(2.5f, 1.0f, 0.1f, 100.0f));
    tree.Cull(wide, visible);
    EXPECT_EQ(visible.Size(), 9u);
    // The root's children come in the order leaf, x strip, z strip, block. The x strip gives
    // chunks 1 and 2, and the z strip then starts with chunk 3.
    EXPECT_EQ(visible[1], 1) << "depth-first child order";
    EXPECT_EQ(visible[3], 3);

    TerrainQuadtree empty;
    // Three per side need nine chunks. With eight the build has to leave the tree empty, since a
    // leaf would otherwise name a chunk that was not passed in.
    empty.Build({chunks.Data(), 8}, 3);
    EXPECT_TRUE(empty.IsEmpty());
    empty.Build({chunks.Data(), chunks.Size()}, 0);
    EXPECT_TRUE(empty.IsEmpty());
    // Culling an empty tree still has to clear the nine chunks left by the wide view.
    empty.Cull(wide, visible);
    EXPECT_TRUE(visible.IsEmpty());
}

TEST(TerrainQuadtree, LevelsOfDetailFollowTheProjectedSize)
{
    // A chunk keeps level i while its projected size is at least entry i + 1. The first entry
    // therefore decides nothing, and sizes below the last one take the last level.
    float const defaults[] = {1.0f, 0.25f, 0.08f, 0.03f, 0.012f, 0.005f, 0.002f};
    core::Span<float const> const thresholds(defaults, 7);
    TerrainChunk chunk;
    // Half-extents (0.6, 0, 0.8): radius 1.
    chunk.bounds = core::AABB({-0.6f, 0.0f, -0.8f}, {0.6f, 0.0f, 0.8f});
    Float4x4 const identity = Float4x4::Identity();
    // With identity matrices, w is 1 and nothing is divided by distance. The projected size is
    // then this scale times the radius of 1, so each case states its size directly.
    auto const ortho = [](float scale)
    {
        Float4x4 m = Float4x4::Identity();
        m(1, 1) = scale;
        return m;
    };
    struct Case
    {
        char const* name;
        float scale;
        float bias;
        usize thresholdCount;
        // A size of exactly 0.25 still counts as level 0, while 0.2499 falls to level 1. The bias
        // of 1 moves 0.3 from level 0 to level 1. With one threshold or none, level 0 is all there
        // is, however small the size.
        u32 level;
    } const cases[] = {
        {"exactly 0.25", 0.25f, 0.0f, 7, 0},       {"just below 0.25", 0.2499f, 0.0f, 7, 1},
        {"just below 0.002", 0.00199f, 0.0f, 7, 6}, {"0.3 unbiased", 0.3f, 0.0f, 7, 0},
        {"0.3 biased by 1", 0.3f, 1.0f, 7, 1},      {"one threshold", 0.00001f, 0.0f, 1, 0},
        {"no thresholds", 0.00001f, 0.0f, 0, 0},
    };
    for (Case const& c : cases)
        EXPECT_EQ(SelectChunkLod(chunk, identity, identity, ortho(c.scale), {defaults, c.thresholdCount}, c.bias),
                  c.level)
            << c.name;

    Float4x4 const orthographic = Float4x4::OrthographicRH(10.0f, 10.0f, 0.1f, 1000.0f);
    Float4x4 const perspective = Float4x4::PerspectiveFovRH(1.0f, 1.0f, 0.1f, 1000.0f);
    Float4x4 const nearView = Float4x4::LookAtRH({0, 0, 3}, {0, 0, 0}, {0, 1, 0});
    Float4x4 const farView = Float4x4::LookAtRH({0, 0, 300}, {0, 0, 0}, {0, 1, 0});
    // An orthographic projection does not shrink with distance, so views from 3 and from 300 units
    // away must agree.
    EXPECT_EQ(SelectChunkLod(chunk, identity, nearView, orthographic, thresholds, 0.0f),
              SelectChunkLod(chunk, identity, farView, orthographic, thresholds, 0.0f));
    // In perspective the scale is 1 / tan(0.5), about 1.83. The size is about 0.61 at 3 units,
    // which is level 0, and about 0.0061 at 300 units, which is level 4.
    EXPECT_LT(SelectChunkLod(chunk, identity, nearView, perspective, thresholds, 0.0f),
              SelectChunkLod(chunk, identity, farView, perspective, thresholds, 0.0f));

    core::Array<TerrainChunk> const chunks = Grid(2);
    TerrainQuadtree tree;
    tree.Build({chunks.Data(), chunks.Size()}, 2);
    core::Array<ChunkDraw> draws;
    // The 2 x 2 grid spans 0 to 20 on both axes. The camera hangs 30 units above its middle and
    // sees about 16 units to each side, so all four chunks are drawn.
    Float4x4 const view = Float4x4::LookAtRH({10, 30, 10}, {10, 0, 10}, {0, 0, -1});
    ExtractVisibleChunkDraws(tree.Nodes(), {chunks.Data(), chunks.Size()}, identity, view, perspective,
                             core::BoundingFrustum(view * perspective), thresholds, 0.0f, draws);
    ASSERT_EQ(draws.Size(), 4u);
    EXPECT_EQ(draws[2].chunk, 2);
    EXPECT_EQ(draws[2].lod, SelectChunkLod(chunks[2], identity, view, perspective, thresholds, 0.0f));
}

// The frame's draws are the cull's chunks in its order, each at the level
// SelectChunkLod gives it alone, whatever the camera, bias and thresholds.
TEST(TerrainQuadtree, DrawsAreTheCulledChunksAtTheirOwnLevels)
{
    Heightfield field(8 * 64 + 1, {512.0f, 512.0f}, 0.0f, 40.0f);
    for (usize i = 0; i < field.Samples().Size(); ++i)
        field.Samples()[i] = core::u16((i * 2654435761u) >> 16);
    core::Array<TerrainChunk> chunks;
    BuildChunks(field, chunks);
    TerrainQuadtree tree;
    tree.Build({chunks.Data(), chunks.Size()}, 8);
    float const descending[] = {1.0f, 0.25f, 0.08f, 0.03f, 0.012f, 0.005f, 0.002f};
    // Tables that tie, rise or hold NaN leave room for disagreement about which level wins. The
    // levels worked out for a whole frame must settle it exactly as SelectChunkLod does for one
    // chunk.
    float const ties[] = {1.0f, 0.1f, 0.1f, 0.01f};
    float const rising[] = {0.0f, 0.01f, 0.2f, 0.05f};
    float const nan[] = {1.0f, 0.1f, std::numeric_limits<float>::quiet_NaN(), 0.01f};
    // More levels than the counts the comparisons are unrolled for.
    float const many[] = {2.0f, 1.0f, 0.5f, 0.25f, 0.12f, 0.06f, 0.03f, 0.015f, 0.008f, 0.004f, 0.002f, 0.001f};
    struct Thresholds
    {
        char const* name;
        // Several entries view a prefix of the same array: "two" sees just 1.0 and 0.25 of the
        // descending table.
        core::Span<float const> values;
    } const tables[] = {{"descending", {descending, 7}}, {"two", {descending, 2}}, {"ties", {ties, 4}},
                        {"rising", {rising, 4}},         {"NaN", {nan, 4}},        {"one", {descending, 1}},
                        {"nine", {many, 9}},             {"ten", {many, 10}},      {"twelve", {many, 12}}};
    struct Camera
    {
        Float3 eye, target;
    } const cameras[] = {{{0, 300, 600}, {0, 0, 0}}, {{0, 50, 0}, {300, 50, 0}}, {{-200, 20, -200}, {0, 0, 0}}};
    Float4x4 const projections[] = {Float4x4::PerspectiveFovRH(1.4f, 1.5f, 0.5f, 2000.0f),
                                    Float4x4::OrthographicRH(800.0f, 600.0f, 0.5f, 2000.0f)};
    Float4x4 translated = Float4x4::Identity();
    // Row 3 holds the translation. The world matrix goes into the level selection but not into the
    // frustum below, so moving the chunks by -7 in y may change their levels but not which of them
    // are drawn.
    translated(3, 1) = -7.0f;
    // The identity with zeros of both signs is still the identity.
    Float4x4 signedZeros = Float4x4::Identity();
    // -0.0 compares equal to 0.0 but has different bits, so a shortcut for the identity that
    // compared bytes would miss this matrix.
    signedZeros(1, 0) = -0.0f;
    signedZeros(3, 2) = -0.0f;
    Float4x4 const worlds[] = {translated, Float4x4::Identity(), signedZeros};
    // The tree culls by its own boxes; levels come from the chunks' boxes,
    // here some with infinite and NaN corners.
    float const inf = std::numeric_limits<float>::infinity();
    float const qnan = std::numeric_limits<float>::quiet_NaN();
    // The tree was built from the original chunks and keeps its own boxes, so both sets are culled
    // alike and differ only in their levels.
    core::Array<TerrainChunk> strange = chunks;
    // -inf + inf and inf - inf are NaN, so infinite corners can also lead to NaN sizes. The two
    // ways of choosing a level must still agree on them.
    core::AABB const odd[] = {{{-inf, 0, 0}, {inf, 1, 1}}, {{0, 0, 0}, {1, inf, 1}},  {{0, 0, inf}, {1, 1, inf}},
                              {{qnan, 0, 0}, {1, 1, 1}},   {{0, 0, 0}, {1, 1, qnan}}, {{-inf, -inf, -inf}, {0, 0, 0}}};
    // Only odd indices are replaced, which leaves ordinary and strange boxes side by side in one
    // frame. The six boxes take turns: chunk 1 gets the first, chunk 3 the second, and chunk 13
    // the first again.
    for (usize i = 0; i < strange.Size(); ++i)
        if (i % 2 == 1)
            strange[i].bounds = odd[(i / 2) % 6];
    core::Array<TerrainChunk> const* const chunkSets[] = {&chunks, &strange};
    // 2 sets, 3 worlds, 3 cameras, 2 projections, 9 tables and 2 biases make 648 frames.
    for (core::Array<TerrainChunk> const* set : chunkSets)
        for (Float4x4 const& world : worlds)
            for (Camera const& camera : cameras)
                for (Float4x4 const& projection : projections)
                    for (Thresholds const& table : tables)
                        for (float const bias : {0.0f, 1.5f})
                        {
                            Float4x4 const view = Float4x4::LookAtRH(camera.eye, camera.target, {0, 1, 0});
                            core::BoundingFrustum const frustum(view * projection);
                            core::Array<int> visible;
                            tree.Cull(frustum, visible);
                            core::Array<ChunkDraw> draws;
                            ExtractVisibleChunkDraws(tree.Nodes(), {set->Data(), set->Size()}, world, view, projection,
                                                     frustum, table.values, bias, draws);
                            ASSERT_EQ(draws.Size(), visible.Size()) << table.name;
                            // Guards against a camera that sees next to nothing, for which the
                            // loop below would pass without checking much.
                            ASSERT_GT(draws.Size(), 4u);
                            for (usize i = 0; i < draws.Size(); ++i)
                            {
                                EXPECT_EQ(draws[i].chunk, visible[i]) << table.name << " " << i;
                                EXPECT_EQ(draws[i].lod, SelectChunkLod((*set)[usize(visible[i])], world, view,
                                                                       projection, table.values, bias))
                                    << table.name << " bias " << bias << " draw " << i << " chunk " << visible[i]
                                    << (set == &strange ? " strange" : "");
                            }
                        }
}

// Every leaf of the tree depth first, nothing culled: the order the draws
// keep.
void LeavesInOrder(TerrainQuadtree const& tree, int index, std::vector<int>& leaves)
{
    TerrainQuadtree::Node const& node = tree.Nodes()[usize(index)];
    // Leaves are the nodes without children; an inner node's chunk is never read.
    if (node.childCount == 0)
        leaves.push_back(node.chunk);
    for (int i = 0; i < node.childCount; ++i)
        LeavesInOrder(tree, node.children[i], leaves);
}

// A chunk is drawn when its own box is not outside the frustum (a node holds
// its children's boxes, so no node above it is outside either): every chunk
// tested alone, in the tree's leaf order, with its level from SelectChunkLod.
// Cameras from far off see whole subtrees inside every plane; near ones cut
// through them.
TEST(TerrainQuadtree, DrawsMatchEveryChunkTestedAlone)
{
    struct Grid
    {
        // 16 per side gives a full tree of 256 leaves, 5 gives nodes with fewer than four
        // children, and 1 makes the root the leaf.
        int chunksPerSide;
    } const grids[] = {{16}, {5}, {1}};
    struct Camera
    {
        char const* name;
        // The "away" camera stands beyond the grid and looks further out, so both sides of the
        // comparison have to be empty.
        Float3 eye, target;
    } const cameras[] = {{"far above", {0, 4000, 3000}, {0, 0, 0}},
                         {"over the middle", {0, 600, 1200}, {0, 0, 0}},
                         {"low across", {-600, 30, -600}, {600, 0, 600}},
                         {"away", {0, 100, -5000}, {0, 100, -6000}}};
    float const thresholds[] = {0.25f, 0.12f, 0.06f, 0.03f, 0.015f, 0.007f, 0.002f};
    Float4x4 translated = Float4x4::Identity();
    // The expected list tests the boxes as they are, without this offset, so it too must reach the
    // levels alone.
    translated(3, 0) = 13.0f;
    translated(3, 1) = -7.0f;
    Float4x4 const worlds[] = {translated, Float4x4::Identity()};
    Float4x4 const projections[] = {Float4x4::PerspectiveFovRH(1.0f, 16.0f / 9.0f, 0.5f, 8000.0f),
                                    Float4x4::OrthographicRH(900.0f, 500.0f, 0.5f, 8000.0f)};
    for (Grid const& grid : grids)
    {
        Heightfield field(grid.chunksPerSide * 64 + 1, {float(grid.chunksPerSide) * 64.0f,
                                                        float(grid.chunksPerSide) * 64.0f},
                          0.0f, 60.0f);
        for (usize i = 0; i < field.Samples().Size(); ++i)
            field.Samples()[i] = core::u16((i * 2654435761u) >> 17);
        core::Array<TerrainChunk> chunks;
        BuildChunks(field, chunks);
        TerrainQuadtree tree;
        tree.Build({chunks.Data(), chunks.Size()}, grid.chunksPerSide);
        std::vector<int> leaves;
        LeavesInOrder(tree, 0, leaves);
        // Checks that the walk yields as many leaves as there are chunks before the expected lists
        // are built from it.
        ASSERT_EQ(leaves.size(), chunks.Size());
        for (Float4x4 const& world : worlds)
            for (Camera const& camera : cameras)
                for (Float4x4 const& projection : projections)
                {
                    Float4x4 const view = Float4x4::LookAtRH(camera.eye, camera.target, {0, 1, 0});
                    core::BoundingFrustum const frustum(view * projection);
                    std::vector<int> expected;
                    // Going through the leaves in tree order lets the draws be compared by
                    // position, so a chunk drawn out of turn fails as well as a missing one.
                    for (int chunk : leaves)
                        if (core::Contains(frustum, chunks[usize(chunk)].bounds) != core::Containment::Outside)
                            expected.push_back(chunk);
                    core::Array<ChunkDraw> draws;
                    ExtractVisibleChunkDraws(tree.Nodes(), {chunks.Data(), chunks.Size()}, world, view, projection,
                                             frustum, {thresholds, 7}, 0.0f, draws);
                    // Stops the test on a different count, because the loop below indexes both
                    // lists with the same i.
                    ASSERT_EQ(draws.Size(), expected.size()) << grid.chunksPerSide << " " << camera.name;
                    for (usize i = 0; i < draws.Size(); ++i)
                    {
                        ASSERT_EQ(draws[i].chunk, expected[i]) << grid.chunksPerSide << " " << camera.name << " " << i;
                        EXPECT_EQ(draws[i].lod, SelectChunkLod(chunks[usize(expected[i])], world, view, projection,
                                                               {thresholds, 7}, 0.0f))
                            << grid.chunksPerSide << " " << camera.name << " " << i;
                    }
                }
    }
}

TEST(TerrainChunkMesh, GridAndLevelsHaveTheirSizesAndFaceUp)
{
    core::Array<Float3> vertices;
    BuildChunkGridVertices(vertices);
    // Two layers of 65 x 65 = 4225 vertices: the surface first, then the same grid again for the
    // skirts.
    ASSERT_EQ(vertices.Size(), 8450u);
    // Vertex (x, z) sits at z * 65 + x, so 4160 = 64 * 65 is the start of the last row. Vertex
    // 8385 = 4225 + 4160 is the same point in the second layer, marked by z = 1.
    EXPECT_EQ(vertices[4160].x, 0.0f);
    EXPECT_EQ(vertices[4160].y, 1.0f);
    EXPECT_EQ(vertices[4160].z, 0.0f);
    EXPECT_EQ(vertices[8385].y, 1.0f);
    EXPECT_EQ(vertices[8385].z, 1.0f);
    EXPECT_EQ(vertices[66].x, 1.0f / 64.0f);

    struct Level
    {
        u32 level;
        usize surface;
        // Level 0 has 64 x 64 cells of 6 indices, and skirts of 12 indices under 64 segments on
        // four borders, 3072 in all. Level 6 is a single cell: 6 + 4 * 12 = 54. Levels past the
        // last give an empty list; 40 would also be too far to shift a 32-bit number.
        usize total;
    } const levels[] = {{0, 24576, 24576 + 3072}, {6, 6, 54}, {7, 0, 0}, {40, 0, 0}};
    for (Level const& l : levels)
    {
        core::Array<u32> indices;
        BuildChunkGridIndices(l.level, indices);
        EXPECT_EQ(indices.Size(), l.total) << l.level;
        // Covers the surface part alone, since skirts hang down and have no upward side. For
        // levels without indices the loop does not run.
        for (usize i = 0; i + 2 < l.surface; i += 3)
        {
            Float3 const a = vertices[indices[i]], b = vertices[indices[i + 1]], c = vertices[indices[i + 2]];
            // (u, v) stand for (x, z): the y of (b - a) x (c - a).
            float const up = (b.y - a.y) * (c.x - a.x) - (b.x - a.x) * (c.y - a.y);
            ASSERT_GT(up, 0.0f) << "level " << l.level << " triangle " << i / 3;
        }
    }
}

TEST(TerrainChunkMesh, HoledChunksLeaveHoleCellsOut)
{
    Heightfield field(129, {128.0f, 128.0f}, 0.0f, 10.0f);
    // A hole on one inner sample of chunk (1, 0): only corners of cells.
    field.SetHole(64 + 10, 10, true);
    core::Array<u32> indices;
    u32 body = 0;
    BuildHoledChunkIndices(field, 64, 0, 0, indices, body, false);
    EXPECT_EQ(body, 24576u) << "no cell lies wholly in the hole";
    // The hole is at local sample (10, 10), a corner of four cells and away from the borders. That
    // costs 4 * 6 body indices and leaves all 3072 skirt indices in place.
    BuildHoledChunkIndices(field, 64, 0, 0, indices, body, true);
    EXPECT_EQ(body, 24576u - 4 * 6) << "strict drops the four cells touching it";
    EXPECT_EQ(indices.Size(), body + 3072u);

    // A 3 x 3 hole of samples: four whole cells at level 0, none at level 1.
    for (int z = 1; z <= 3; ++z)
        for (int x = 1; x <= 3; ++x)
            field.SetHole(x, z, true);
    BuildHoledChunkIndices(field, 0, 0, 0, indices, body, false);
    EXPECT_EQ(body, 24576u - 4 * 6);
    BuildHoledChunkIndices(field, 0, 0, 1, indices, body, false);
    EXPECT_EQ(body, 6u * 32 * 32) << "holes shrink at coarser levels";
    // A level past the last must clear both outputs, which still hold the values of the call
    // before.
    BuildHoledChunkIndices(field, 0, 0, 7, indices, body, false);
    EXPECT_TRUE(indices.IsEmpty());
    EXPECT_EQ(body, 0u);

    // The first two sample rows of chunk (0, 1) are holes: its z = 0 border
    // has no skirt, nor the first segments of its x borders.
    for (int x = 0; x <= 64; ++x)
        for (int z = 64; z <= 65; ++z)
            field.SetHole(x, z, true);
    BuildHoledChunkIndices(field, 0, 64, 0, indices, body, false);
    EXPECT_EQ(body, 24576u - 64 * 6);
    // The z = 0 border loses 64 segments and the two x borders one each, at 12 indices a segment.
    EXPECT_EQ(indices.Size() - body, 3072u - 64 * 12 - 2 * 12);
}

} // namespace
} // namespace foundation::terrain
