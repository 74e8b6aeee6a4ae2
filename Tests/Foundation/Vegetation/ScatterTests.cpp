// The scatter over a 65 x 65 terrain of 64 x 64 m (one chunk): repeatable
// output, candidate counts and the per-chunk cap, the slope, height, scale,
// hole and share rules, orientation, the layer hash, the brush stamp and
// eraser, chunks a region touches, and non-finite or huge input.
#include "Foundation/Terrain/SplatWeights.h"
#include "Foundation/Vegetation/Resource/VegetationMask.h"
#include "Foundation/Vegetation/Scatter.h"
#include "Support/SampleStatistics.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace foundation::vegetation
{
namespace
{

using core::Float4x4;
using heightfield::Heightfield;

// One chunk of terrain to scatter on. Heights rise along x by the given number of raw units per
// sample and are constant along z, so 0 is flat ground at height 0. The last column holds 64 *
// slope, which must fit 16 bits: slopes above 1023 would wrap.
struct ScatterTerrain
{
    explicit ScatterTerrain(int slope = 0) : field(65, core::Float2{64, 64}, 0.0f, 64.0f)
    {
        for (int z = 0; z < 65; ++z)
            for (int x = 0; x < 65; ++x)
                field.SetSample(x, z, static_cast<core::u16>(x * slope));
        core::Array<terrain::TerrainChunk> chunks;
        terrain::BuildChunks(field, chunks);
        // Copied out, because the array ends with the constructor.
        chunk = chunks[0];
    }

    // Scatters into a fresh result each time, so runs can be compared with each other. By default
    // there are no splat weights, no mask and an empty mesh box.
    ScatterResult Run(ScatterLayer const& layer, u64 seed = 7, terrain::SplatWeights const* weights = nullptr,
                      VegetationMask const* mask = nullptr, core::AABB meshBounds = core::AABB::Empty())
    {
        ScatterResult result;
        ScatterChunk(seed, chunk, field, weights, mask, layer, meshBounds, result);
        return result;
    }

    Heightfield field;
    terrain::TerrainChunk chunk;
};

// A layer that accepts every candidate on flat ground: the height range contains 0 and the cap
// lies far above the 2048 candidates of the default density. Tests then change the one rule they
// are after.
ScatterLayer UniformLayer(float density = 0.5f, u32 cap = 100000)
{
    ScatterLayer layer;
    layer.placement = u8(VegetationPlacement::Uniform);
    layer.density = density;
    layer.maxInstancesPerChunk = cap;
    layer.heightRange = {-100.0f, 100.0f};
    layer.scaleRange = {0.8f, 1.2f};
    return layer;
}

// Compares bytes, not values, so even a changed sign of zero counts as a difference. The sizes are
// compared first because memcmp reads the length of a from both arrays.
bool SameInstances(ScatterResult const& a, ScatterResult const& b)
{
    return a.instances.Size() == b.instances.Size() &&
           std::memcmp(a.instances.Data(), b.instances.Data(), a.instances.Size() * sizeof(Float4x4)) == 0;
}

TEST(ScatterChunk, RepeatsBitForBitAndAnotherSeedMovesEveryInstance)
{
    ScatterTerrain terrain;
    ScatterResult const first = terrain.Run(UniformLayer());
    // Uniform on flat ground: every candidate passes (r < 1).
    EXPECT_EQ(first.instances.Size(), 2048u);
    // 0.5 per square metre over 64 x 64 m makes the 2048 instances above, and the same seed must
    // give the same bytes.
    EXPECT_TRUE(SameInstances(first, terrain.Run(UniformLayer())));
    ScatterResult const other = terrain.Run(UniformLayer(), 8);
    // Equal sizes are required before the loop indexes both arrays. Elements 12, 13 and 14 of an
    // instance hold its x, y and z position.
    ASSERT_EQ(other.instances.Size(), first.instances.Size());
    for (core::usize i = 0; i < first.instances.Size(); ++i)
        EXPECT_NE(first.instances[i].m[12], other.instances[i].m[12]) << i;
    EXPECT_EQ(kScatterStream, 0xda3e39cb94b95bdbull);
}

TEST(ScatterChunk, CandidatesFollowDensityAndTheChunkCap)
{
    ScatterTerrain terrain;
    struct Row
    {
        float density;
        u32 cap;
        u32 candidates;
        core::usize instances;
        bool capped;
        float usedDensity;
    };
    // 1000 per square metre over 4096 asks for 4,096,000 candidates, so the fixed limit on
    // candidates comes into play. The height range lies above the flat ground, so none of them is
    // stored.
    ScatterLayer rejectAll = UniformLayer(1000.0f);
    rejectAll.heightRange = {5.0f, 6.0f};
    // A cap equal to the 2048 wanted does not count as capped; a cap of 100 does, and the density
    // used drops to 100 / 4096. That fraction is exact in a float, so it can be compared with ==.
    // NaN, infinite density and a cap of 0 plan nothing and report a used density of 0.
    for (Row const row : {Row{0.5f, 100000, 2048, 2048, false, 0.5f}, Row{0.5f, 100, 100, 100, true, 100.0f / 4096.0f},
                          Row{0.5f, 2048, 2048, 2048, false, 0.5f}, Row{0.0f, 100, 0, 0, false, 0.0f},
                          Row{std::numeric_limits<float>::quiet_NaN(), 100, 0, 0, false, 0.0f},
                          Row{std::numeric_limits<float>::infinity(), 100, 0, 0, false, 0.0f},
                          Row{0.5f, 0, 0, 0, false, 0.0f}})
    {
        ScatterResult const result = terrain.Run(UniformLayer(row.density, row.cap));
        EXPECT_EQ(result.candidates, row.candidates) << row.density << " " << row.cap;
        EXPECT_EQ(result.instances.Size(), row.instances);
        EXPECT_EQ(result.capped, row.capped);
        EXPECT_EQ(result.usedDensity, row.usedDensity);
    }
    ScatterResult const planned = terrain.Run(rejectAll);
    EXPECT_EQ(planned.candidates, kMaxScatterCandidates);
    EXPECT_TRUE(planned.instances.IsEmpty());
    EXPECT_EQ(planned.bounds.min.x, terrain.chunk.bounds.min.x) << "nothing placed: the chunk's bounds";
}

TEST(ScatterChunk, SlopeHeightAndScaleRules)
{
    ScatterTerrain flat;
    ScatterTerrain sloped(400);
    struct Row
    {
        float slope;
        bool onSlope;
        bool places;
    };
    // A limit of 0 degrees still accepts level ground. On the slope a negative limit rejects like
    // 0, while 45 and 90 both let it through.
    for (Row const row : {Row{0, false, true}, Row{0, true, false}, Row{-10, true, false}, Row{90, true, true},
                          Row{45, true, true}})
    {
        ScatterLayer layer = UniformLayer(0.05f);
        layer.maxSlopeDegrees = row.slope;
        // Wide enough that the height on the sloped terrain never decides, which leaves the slope
        // limit alone to reject.
        layer.heightRange = {-1000.0f, 1000.0f};
        ScatterResult const result = (row.onSlope ? sloped : flat).Run(layer);
        EXPECT_EQ(!result.instances.IsEmpty(), row.places) << row.slope << " " << row.onSlope;
    }
    ScatterLayer reversed = UniformLayer(0.05f);
    // Ranges given backwards are put in order before use, so the result matches the normal layer
    // bit for bit.
    reversed.scaleRange = {1.2f, 0.8f};
    reversed.heightRange = {100.0f, -100.0f};
    EXPECT_TRUE(SameInstances(flat.Run(reversed), flat.Run(UniformLayer(0.05f))));
    for (Float4x4 const& instance : flat.Run(UniformLayer(0.05f)).instances)
    {
        // An upright instance turns about y only, so elements 0 and 2 carry the scale times the
        // cosine and sine of its yaw, and their length is the scale.
        float const scale = std::sqrt(instance.m[0] * instance.m[0] + instance.m[2] * instance.m[2]);
        EXPECT_GE(scale, 0.8f - 1e-5f);
        EXPECT_LE(scale, 1.2f + 1e-5f);
        EXPECT_EQ(instance.m[13], 0.0f);
    }
    ScatterLayer high = UniformLayer(0.05f);
    high.heightRange = {1.0f, 2.0f};
    EXPECT_TRUE(flat.Run(high).instances.IsEmpty());
}

TEST(ScatterChunk, HolesMasksAndSplatsDecideTheShare)
{
    ScatterTerrain holed;
    for (int z = 0; z < 65; ++z)
        for (int x = 0; x < 65; ++x)
            holed.field.SetHole(x, z, true);
    EXPECT_TRUE(holed.Run(UniformLayer()).instances.IsEmpty()) << "holes reject Uniform too";

    ScatterTerrain terrain;
    ScatterLayer masked = UniformLayer();
    masked.placement = u8(VegetationPlacement::Mask);
    // Mask placement without a mask has nothing to read and so places nothing.
    EXPECT_TRUE(terrain.Run(masked).instances.IsEmpty());
    VegetationMask mask(4, 4, 1);
    for (u8& byte : mask.Densities())
        byte = 128;
    // The mask has only plane 0. Its bytes are half full, so the rejection comes from the plane
    // number.
    masked.maskPlane = 1;
    EXPECT_TRUE(terrain.Run(masked, 7, nullptr, &mask).instances.IsEmpty()) << "a plane past the count";

    terrain::SplatWeights weights(4, 4);
    // Layer 2 at 0.6 in every texel's first slot.
    for (core::usize texel = 0; texel < 16; ++texel)
    {
        // Each texel has four slots of layer index and weight. 153 / 255 is 0.6, and the other
        // three slots are left as they were created.
        weights.Indices()[texel * 4] = 2;
        weights.Weights()[texel * 4] = 153;
    }
    ScatterLayer both = UniformLayer();
    both.placement = u8(VegetationPlacement::SplatTimesMask);
    both.splatLayer = 2;
    both.splatThreshold = 0.25f;
    float const share = PlacementShareAt(both, terrain.field, &weights, &mask, 3.0f, -7.0f);
    EXPECT_NEAR(share, 0.6f * 128.0f / 255.0f, 1e-6f);
    // The share is 0.6 * 128 / 255, about 0.301, so around 617 of the 2048 candidates should pass.
    // The limits of 512 and 716 leave room for the random spread.
    ScatterResult const accepted = terrain.Run(both, 7, &weights, &mask);
    // About 0.3 of the candidates: those drawing r below the share.
    EXPECT_GT(accepted.instances.Size(), 2048u * 25 / 100);
    EXPECT_LT(accepted.instances.Size(), 2048u * 35 / 100);
    // The threshold is held against the product of splat and mask: 0.301 falls below 0.35 although
    // the splat weight alone, 0.6, would pass. A share under the threshold is dropped to 0, not
    // reduced.
    both.splatThreshold = 0.35f;
    EXPECT_TRUE(terrain.Run(both, 7, &weights, &mask).instances.IsEmpty());
    // With the mask absent the product is 0, whatever the splat weights say.
    EXPECT_EQ(PlacementShareAt(both, terrain.field, &weights, nullptr, 0, 0), 0.0f);

    ScatterLayer base = UniformLayer();
    base.placement = u8(VegetationPlacement::Splat);
    base.splatLayer = kBaseSplatLayer;
    // The base layer gets what the painted layers leave over: 255 - 153 = 102, or 0.4.
    EXPECT_NEAR(PlacementShareAt(base, terrain.field, &weights, nullptr, 0, 0), 102.0f / 255.0f, 1e-6f);
    ScatterLayer third = base;
    // A placement byte of 3 gives no share, even with a base share of 0.4 and a half-full mask at
    // hand.
    third.placement = 3;
    EXPECT_EQ(PlacementShareAt(third, terrain.field, &weights, &mask, 0, 0), 0.0f);
}

TEST(ScatterChunk, AlignedOnFlatGroundIsPlainYawAndBoundsGrowByTheMeshReach)
{
    ScatterTerrain terrain;
    ScatterLayer aligned = UniformLayer(0.01f);
    aligned.alignToNormal = true;
    ScatterResult const plain = terrain.Run(UniformLayer(0.01f));
    ScatterResult const onNormal = terrain.Run(aligned);
    ASSERT_EQ(plain.instances.Size(), onNormal.instances.Size());
    // Nearly equal, not bit for bit, since an aligned instance may reach the same rotation through
    // other arithmetic.
    for (core::usize i = 0; i < plain.instances.Size(); ++i)
        for (int e = 0; e < 16; ++e)
            EXPECT_NEAR(plain.instances[i].m[e], onNormal.instances[i].m[e], 1e-6f);

    core::AABB const mesh({-0.5f, 0.0f, -0.5f}, {0.5f, 2.0f, 0.5f});
    ScatterResult const grown = terrain.Run(UniformLayer(0.01f), 7, nullptr, nullptr, mesh);
    // The farthest a mesh point can lie from the instance's origin in any direction: the distance
    // to the box centre plus the reach of its extents, at the largest scale of 1.2. The chunk's
    // own bounds grow by it, so the result does not depend on where the instances fell.
    float const pad = 1.2f * (core::Length(mesh.Center()) + core::Length(mesh.Extents()));
    EXPECT_NEAR(grown.bounds.min.x, terrain.chunk.bounds.min.x - pad, 1e-4f);
    EXPECT_NEAR(grown.bounds.max.y, terrain.chunk.bounds.max.y + pad, 1e-4f);
}

TEST(LayerScatterHash, DrawingOnlyFieldsStayOut)
{
    ScatterLayer layer = UniformLayer(2.0f);
    u64 const hash = LayerScatterHash(layer);
    ScatterLayer changed = layer;
    // A small step on purpose: the hash must see any change that could move instances, not a
    // rounded density.
    changed.density = 2.0001f;
    EXPECT_NE(LayerScatterHash(changed), hash);
    changed = layer;
    changed.fadeEnd = 80.0f;
    changed.fadeStart = 3.0f;
    changed.castShadows = false;
    EXPECT_EQ(LayerScatterHash(changed), hash);
    // Set on top of the drawing fields changed above. Those left the hash as it was, so only the
    // alignment can change it here.
    changed.alignToNormal = true;
    EXPECT_NE(LayerScatterHash(changed), hash);
}

TEST(ScatterStamp, StrengthSpacingBlockingAndNonFiniteOrHugeInput)
{
    ScatterTerrain terrain;
    ScatterLayer const layer = UniformLayer();
    core::AABB const mesh({-0.5f, 0.0f, -0.5f}, {0.5f, 1.0f, 0.5f});
    // Stamps with seed 3 around (1, 2) and varies only what the test is about. An empty function
    // as the blocked test means that nothing is blocked.
    auto const stamp = [&](float radius, float density, float strength, float spacing,
                           core::Function<bool(core::Float3, float)> const& blocked, core::Array<Float4x4>& out)
    { return ScatterStamp(3, terrain.field, layer, mesh, 1.0f, 2.0f, radius, density, strength, spacing, {}, blocked, out); };

    core::Array<Float4x4> strong, one;
    StampResult const capped = stamp(5.0f, 1.0f, 3.0f, 0.0f, {}, strong);
    StampResult const full = stamp(5.0f, 1.0f, 1.0f, 0.0f, {}, one);
    // The disc holds pi * 25 = 78.5 attempts at density 1, taken as 79. Strength 3 acts like 1, so
    // all of them are placed and none twice.
    EXPECT_EQ(capped.attempts, 79u);
    EXPECT_EQ(capped.placed, full.placed);
    EXPECT_EQ(capped.crowded, 0u);
    EXPECT_EQ(capped.placed, 79u);
    for (Float4x4 const& instance : one)
        EXPECT_LE((instance.m[12] - 1.0f) * (instance.m[12] - 1.0f) + (instance.m[14] - 2.0f) * (instance.m[14] - 2.0f),
                  25.0f + 1e-3f);

    core::Array<Float4x4> spaced;
    // 79 instances cannot keep 4 m apart in a disc of radius 5, so some are counted as crowded.
    // Flat ground rejects none, which is why placed and crowded add up to the attempts.
    StampResult const crowded = stamp(5.0f, 1.0f, 1.0f, 4.0f, {}, spaced);
    EXPECT_GT(crowded.crowded, 0u);
    EXPECT_EQ(crowded.placed + crowded.crowded, crowded.attempts);

    core::Array<Float4x4> none;
    StampResult const refused =
        stamp(5.0f, 1.0f, 1.0f, 0.0f, [](core::Float3 position, float) { return position.x > 1.0f; }, none);
    EXPECT_GT(refused.blocked, 0u);
    EXPECT_EQ(refused.blocked + refused.placed, refused.attempts);

    float const nan = std::numeric_limits<float>::quiet_NaN();
    for (float bad : {nan, std::numeric_limits<float>::infinity()})
    {
        core::Array<Float4x4> out;
        // One non-finite argument at a time: radius, density, then strength. Each must end the
        // stamp before a count is worked out from it.
        EXPECT_EQ(stamp(bad, 1.0f, 1.0f, 0.0f, {}, out).attempts, 0u);
        EXPECT_EQ(stamp(5.0f, bad, 1.0f, 0.0f, {}, out).attempts, 0u);
        EXPECT_EQ(stamp(5.0f, 1.0f, bad, 0.0f, {}, out).attempts, 0u);
        EXPECT_TRUE(out.IsEmpty());
    }
    // Far more attempts than a chunk's candidates: capped alike.
    ScatterLayer none2 = layer;
    none2.heightRange = {5.0f, 6.0f};
    core::Array<Float4x4> out;
    StampResult const huge =
        ScatterStamp(3, terrain.field, none2, mesh, 0.0f, 0.0f, 1e6f, 1e6f, 1.0f, 0.0f, {}, {}, out);
    EXPECT_EQ(huge.attempts, kMaxScatterCandidates);
    EXPECT_EQ(huge.rejected, kMaxScatterCandidates);
}

// Against the uniform distributions over the areas: a chunk's instances
// have x and z uniform over its bounds and scales uniform over the scale
// range; a stamp's squared distance from the centre over radius^2 and its
// angle are uniform (the disc's area, not its radius). Kolmogorov-Smirnov
// over seeded samples, with every candidate accepted on flat ground.
TEST(ScatterChunk, InstancesSpreadEvenlyOverTheChunkAndTheStampDisc)
{
    constexpr double kPi = 3.14159265358979323846;
    // Makes the distribution function of a uniform range: 0 at lo, 1 at hi. The inner lambda
    // copies both ends because it outlives the call that made it.
    auto const uniform = [](double lo, double hi) { return [lo, hi](double x) { return (x - lo) / (hi - lo); }; };
    ScatterTerrain terrain;
    // 8 * 4096 = 32768 candidates, with a cap high enough not to cut them.
    ScatterResult const result = terrain.Run(UniformLayer(8.0f, 1000000));
    ASSERT_EQ(result.instances.Size(), result.candidates);
    ASSERT_GT(result.candidates, 30000u);
    core::AABB const& bounds = terrain.chunk.bounds;
    std::vector<double> xs;
    std::vector<double> zs;
    std::vector<double> scales;
    for (Float4x4 const& m : result.instances)
    {
        xs.push_back(m.m[12]);
        zs.push_back(m.m[14]);
        scales.push_back(std::sqrt(double(m.m[0]) * m.m[0] + double(m.m[1]) * m.m[1] + double(m.m[2]) * m.m[2]));
    }
    // The seeds are fixed, so each p-value is the same on every run and the low limit fails only
    // on a clear departure from uniform.
    EXPECT_GT(foundation::testing::KolmogorovPValue(xs, uniform(bounds.min.x, bounds.max.x)), 1e-6);
    EXPECT_GT(foundation::testing::KolmogorovPValue(zs, uniform(bounds.min.z, bounds.max.z)), 1e-6);
    EXPECT_GT(foundation::testing::KolmogorovPValue(scales, uniform(0.8, 1.2)), 1e-6);

    constexpr float kCentreX = 3.0f;
    constexpr float kCentreZ = -2.0f;
    constexpr float kRadius = 25.0f;
    core::Array<Float4x4> stamped;
    // pi * 25 * 25 * 20 is about 39,270 attempts, which clears the 30,000 required below.
    StampResult const stamp = ScatterStamp(11, terrain.field, UniformLayer(), core::AABB::Empty(), kCentreX, kCentreZ,
                                           kRadius, 20.0f, 1.0f, 0.0f, {}, {}, stamped);
    ASSERT_EQ(stamp.placed, stamp.attempts);
    ASSERT_GT(stamp.placed, 30000u);
    std::vector<double> areas;
    std::vector<double> angles;
    for (Float4x4 const& m : stamped)
    {
        double const dx = double(m.m[12]) - kCentreX;
        double const dz = double(m.m[14]) - kCentreZ;
        // The share of the disc's area inside the point's distance: 12.5 m out gives 0.25. Radii
        // drawn evenly would crowd these values towards 0.
        areas.push_back((dx * dx + dz * dz) / (double(kRadius) * kRadius));
        angles.push_back(std::atan2(dz, dx));
    }
    EXPECT_GT(foundation::testing::KolmogorovPValue(areas, uniform(0.0, 1.0)), 1e-6);
    EXPECT_GT(foundation::testing::KolmogorovPValue(angles, uniform(-kPi, kPi)), 1e-6);
}

TEST(EraseInstancesInDisc, TheRimGoesAndSurvivorsKeepTheirOrder)
{
    core::Array<Float4x4> instances;
    // With radius 4 around the origin, 0 and 3 lie inside and -4 exactly on the rim, so three go.
    // 5 and 9 stay in that order.
    for (float x : {0.0f, 3.0f, 5.0f, 9.0f, -4.0f})
    {
        Float4x4 instance = Float4x4::Identity();
        instance.m[12] = x;
        instances.PushBack(instance);
    }
    EXPECT_EQ(EraseInstancesInDisc(instances, 0.0f, 0.0f, 4.0f), 3u);
    ASSERT_EQ(instances.Size(), 2u);
    EXPECT_EQ(instances[0].m[12], 5.0f);
    EXPECT_EQ(instances[1].m[12], 9.0f);
}

TEST(ChunksTouchedBy, BorderSamplesTouchBothSides)
{
    struct Row
    {
        heightfield::HeightfieldRegion region;
        std::vector<u32> chunks;
    };
    // Four chunks a side, numbered row by row. Neighbours share their border samples, so sample 64
    // belongs to chunks 0 and 1, and the corner (64, 64) to 0, 1, 4 and 5. A region beyond the
    // terrain is clamped to the last chunk, 15, and reversed bounds touch none.
    for (Row const& row : std::vector<Row>{
             {{64, 10, 64, 10}, {0, 1}},
             {{0, 0, 0, 0}, {0}},
             {{300, 300, 400, 400}, {15}},
             {{64, 64, 64, 64}, {0, 1, 4, 5}},
             {{5, 5, 4, 5}, {}},
         })
    {
        core::Array<u32> out;
        ChunksTouchedBy(row.region, 4, out);
        EXPECT_EQ(std::vector<u32>(out.begin(), out.end()), row.chunks) << row.region.minX << "," << row.region.minZ;
    }
    core::Array<u32> out;
    // Results are added to what the array holds, without duplicates: 1 is already there, so only 0
    // is appended.
    out.PushBack(1);
    ChunksTouchedBy({64, 10, 64, 10}, 4, out);
    EXPECT_EQ(std::vector<u32>(out.begin(), out.end()), (std::vector<u32>{1, 0}));
    // With no chunks a side there is nothing to touch, and the array keeps its two entries.
    ChunksTouchedBy({64, 10, 64, 10}, 0, out);
    EXPECT_EQ(out.Size(), 2u);
}

} // namespace
} // namespace foundation::vegetation
