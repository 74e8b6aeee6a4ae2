// Heights, normals, quantization, hole cells and blocks, height bounds and
// ray marches of the heightfield, as tables of cases, including rays that
// could never end (no extent, NaN or zero direction, far origins) and
// positions from files that are huge or NaN.
#include "Foundation/Heightfield/Heightfield.h"

#include <gtest/gtest.h>
#include <limits>

namespace foundation::heightfield
{
namespace
{

using core::Float3;

// NaN compares false with every number, so an ordinary range check can let it through. The cases
// below use it to require a defined result instead.
float const kNaN = std::numeric_limits<float>::quiet_NaN();

// 65 samples over 64 x 64 m, heights 0..100, a ramp along X.
Heightfield Ramp()
{
    // 65 samples make 64 cells a side, so the spacing is exactly 1 m and a height difference
    // between neighbours is also the slope.
    Heightfield field(65, {64.0f, 64.0f}, 0.0f, 100.0f);
    // The last column stores 64 * 1000 = 64000, which still fits the 16 bits of a sample. A
    // steeper factor would wrap and break the ramp.
    for (int z = 0; z < 65; ++z)
        for (int x = 0; x < 65; ++x)
            field.SetSample(x, z, u16(x * 1000));
    return field;
}

TEST(HeightfieldQueries, HeightsNormalsAndQuantization)
{
    Heightfield const empty;
    // Its samples are left as constructed, so the "flat" rows also fix that a new field lies at
    // MinY.
    Heightfield const flat(65, {64.0f, 64.0f}, -10.0f, 30.0f);
    Heightfield const ramp = Ramp();
    // MaxY equals MinY here, a height range of zero that quantization cannot divide by.
    Heightfield const inverted(65, {64.0f, 64.0f}, 5.0f, 5.0f);
    Heightfield const other;
    // With a range of 65535 one sample step is one unit of height, so 2.51 and 2.49 show the
    // rounding directly.
    Heightfield const unit(65, {64.0f, 64.0f}, 0.0f, 65535.0f);
    // Two default-constructed fields hold equal contents, yet each must have its own id.
    EXPECT_NE(empty.Uid(), other.Uid());
    EXPECT_EQ(flat.Samples().Size(), 4225u);
    EXPECT_EQ(flat.Holes().Size(), 4225u);

    // The calls run while the table is built, before any row is checked. A tolerance of 0 asks for
    // the exact value, and a NaN result fails with any tolerance.
    struct Row
    {
        char const* name;
        float actual;
        float expected;
        float tolerance;
    };
    // Rise of the ramp per cell, about 1.526 m. Over 1 m the normal is (-step, 1, 0) divided by
    // its length, so its x is about -0.836; a cell centre in the first column lies half a step up.
    float const step = 1000.0f / 65535.0f * 100.0f;
    Row const rows[] = {
        {"empty height", empty.GetHeightAt(3.0f, 4.0f), 0.0f, 0.0f},
        {"empty normal y", empty.GetNormalAt(3.0f, 4.0f).y, 1.0f, 0.0f},
        {"flat is MinY", flat.GetHeightAt(7.0f, -3.0f), -10.0f, 0.0f},
        {"corner (-W/2, -D/2)", ramp.GetHeightAt(-32.0f, -32.0f), ramp.GetHeightAtGrid(0, 0), 1e-4f},
        {"corner (+W/2, +D/2)", ramp.GetHeightAt(32.0f, 32.0f), ramp.GetHeightAtGrid(64, 64), 1e-3f},
        {"beyond the edge", ramp.GetHeightAt(1000.0f, 0.0f), ramp.GetHeightAtGrid(64, 32), 1e-3f},
        {"cell centre is the corner mean", ramp.GetHeightAt(-31.5f, -31.5f), 0.5f * step, 1e-4f},
        {"huge position", ramp.GetHeightAt(1e30f, -1e30f), ramp.GetHeightAtGrid(64, 0), 1e-3f},
        {"NaN position is the first sample", ramp.GetHeightAt(kNaN, kNaN), ramp.GetHeightAtGrid(0, 0), 0.0f},
        {"ramp normal leans back", ramp.GetNormalAt(0.0f, 0.0f).x, -step / core::Sqrt(step * step + 1.0f), 1e-4f},
        {"flat normal", flat.GetNormalAt(0.0f, 0.0f).y, 1.0f, 0.0f},
        {"MinY quantizes to 0", float(flat.WorldYToSample(-10.0f)), 0.0f, 0.0f},
        {"MaxY quantizes to 65535", float(flat.WorldYToSample(30.0f)), 65535.0f, 0.0f},
        {"below MinY", float(flat.WorldYToSample(-50.0f)), 0.0f, 0.0f},
        {"above MaxY", float(flat.WorldYToSample(90.0f)), 65535.0f, 0.0f},
        {"rounds to nearest", float(unit.WorldYToSample(2.51f)), 3.0f, 0.0f},
        {"below a half rounds down", float(unit.WorldYToSample(2.49f)), 2.0f, 0.0f},
        {"MaxY <= MinY", float(inverted.WorldYToSample(5.0f)), 0.0f, 0.0f},
        {"NaN height", float(flat.WorldYToSample(kNaN)), 0.0f, 0.0f},
    };
    for (Row const& row : rows)
        EXPECT_NEAR(row.actual, row.expected, row.tolerance) << row.name;
}

TEST(HeightfieldQueries, HolesMarkCellsBlocksAndCounts)
{
    Heightfield field(65, {64.0f, 64.0f}, 0.0f, 10.0f);
    field.SetHole(10, 20, true);
    // Marking the same sample again must not count it twice: HoleCount counts marked samples, not
    // calls.
    field.SetHole(10, 20, true);
    EXPECT_EQ(field.HoleCount(), 1);
    int marked = 0;
    // A hole is stored on a sample but opens every cell that has it as a corner. Sample (10, 20)
    // is shared by cells 9 and 10 in X and 19 and 20 in Z, hence four.
    for (int cz = 0; cz < 64; ++cz)
        for (int cx = 0; cx < 64; ++cx)
            if (field.CellHasHole(cx, cz))
            {
                ++marked;
                EXPECT_TRUE((cx == 9 || cx == 10) && (cz == 19 || cz == 20)) << cx << ", " << cz;
            }
    EXPECT_EQ(marked, 4);
    EXPECT_TRUE(field.BlockHasHole(0, 0, 64, 64));
    EXPECT_TRUE(field.BlockHasHole(-100, -100, 10, 20)) << "clamped bounds";
    EXPECT_FALSE(field.BlockHasHole(10, 20, 9, 20)) << "reversed";
    // This block starts at column 11, just past the cells that the hole opens.
    EXPECT_FALSE(field.BlockHasHole(11, 0, 64, 64));
    field.SetHole(10, 20, false);
    EXPECT_EQ(field.HoleCount(), 0);
    EXPECT_FALSE(field.CellHasHole(9, 19));

    core::Array<u8> flags;
    flags.Resize(4225, 0);
    flags[5] = 1;
    // Any nonzero byte marks a hole and is stored as 0xFF, so 0x42 does not survive as written.
    flags[7] = 0x42;
    EXPECT_TRUE(field.SetHoles({flags.Data(), flags.Size()}));
    EXPECT_EQ(field.HoleCount(), 2);
    EXPECT_EQ(field.Holes()[7], 0xFF);
    // The array must hold one byte per sample. A wrong length is refused and the earlier two holes
    // stay.
    EXPECT_FALSE(field.SetHoles({flags.Data(), 10}));
    EXPECT_EQ(field.HoleCount(), 2);

    float low = 0.0f;
    float high = 0.0f;
    Heightfield const ramp = Ramp();
    // The X range 5..3 is reversed and so covers nothing. The result is then an inverted interval,
    // low at MaxY and high at MinY.
    ramp.CellBounds(5, 5, 3, 7, low, high);
    EXPECT_EQ(low, ramp.MaxY());
    EXPECT_EQ(high, ramp.MinY());
    // Bounds far outside are clamped first. The upper X bound of 2 takes in sample 2 and goes no
    // further.
    ramp.CellBounds(-1000000, 0, 2, 1000000, low, high);
    EXPECT_EQ(low, ramp.GetHeightAtGrid(0, 0));
    EXPECT_EQ(high, ramp.GetHeightAtGrid(2, 0));

    // Both ends of a region are inclusive: X grows from 3..3 to 1..3, which is 3 wide.
    HeightfieldRegion region{3, 5, 3, 5};
    region.Add(1, 7);
    EXPECT_EQ(region.minX, 1);
    EXPECT_EQ(region.minZ, 5);
    EXPECT_EQ(region.maxX, 3);
    EXPECT_EQ(region.maxZ, 7);
    EXPECT_EQ(region.Width(), 3);
    EXPECT_EQ(region.Height(), 3);
    // Only X is reversed, but the whole region counts as empty, so Height is 0 despite the valid Z
    // range 0..9.
    HeightfieldRegion const reversed{4, 0, 2, 9};
    EXPECT_TRUE(reversed.IsEmpty());
    EXPECT_EQ(reversed.Width(), 0);
    EXPECT_EQ(reversed.Height(), 0);

    int cx = -1;
    int cz = -1;
    // Far positions end in the last cell, 63, not at the last sample, 64.
    ramp.CellOfLocal(1e30f, -1e30f, cx, cz);
    EXPECT_EQ(cx, 63);
    EXPECT_EQ(cz, 0);
    ramp.CellOfLocal(kNaN, kNaN, cx, cz);
    EXPECT_EQ(cx, 0);
    EXPECT_EQ(cz, 0);
}

TEST(HeightfieldQueries, RaysHitFromAboveAndEndOnInputThatCannotAdvance)
{
    // Flat at height 2 (samples at 20% of 0..10).
    Heightfield flat(65, {64.0f, 64.0f}, 0.0f, 10.0f);
    for (u16& sample : flat.Samples())
        sample = 13107;
    // Copied after the samples are filled, so both fields have the same surface and differ only in
    // the hole.
    Heightfield holed = flat;
    // Sample 32 lies at local 0, so the opening spans -1..1 m on both axes and the rays at 0.1
    // pass through it.
    holed.SetHole(32, 32, true);
    Heightfield flatless(65, {0.0f, 0.0f}, 0.0f, 10.0f);
    float const inf = std::numeric_limits<float>::infinity();

    // The expected t is a distance in metres whatever the length of the direction: from 9 down to
    // 2 it is 7 for (0, -5, 0) too. It is read only when a hit is expected.
    struct Ray
    {
        char const* name;
        Heightfield const* field;
        Float3 origin;
        Float3 direction;
        bool honourHoles;
        bool hits;
        float t;
    };
    // A start below the surface hits at once with t 0, unless it is over a hole. The rising ray
    // leaves the hole at x = 1 still below height 2 and surfaces near x = 2.1, which is no hit
    // because only a crossing from above counts.
    Ray const rays[] = {
        {"straight down", &flat, {0.3f, 9.0f, 0.2f}, {0, -1, 0}, true, true, 7.0f},
        {"down, unnormalised", &flat, {0.3f, 9.0f, 0.2f}, {0, -5, 0}, true, true, 7.0f},
        {"slanted", &flat, {-10.0f, 8.0f, 0.0f}, {1, -1, 0}, true, true, 6.0f * 1.41421356f},
        {"pointing away", &flat, {0.0f, 9.0f, 0.0f}, {0, 1, 0}, true, false, 0.0f},
        {"missing the box", &flat, {100.0f, 9.0f, 0.0f}, {0, -1, 0}, true, false, 0.0f},
        {"inside, below", &flat, {0.0f, 1.0f, 0.0f}, {1, 0, 0}, true, true, 0.0f},
        {"through a hole", &holed, {0.1f, 9.0f, 0.1f}, {0, -1, 0}, true, false, 0.0f},
        {"ignoring holes", &holed, {0.1f, 9.0f, 0.1f}, {0, -1, 0}, false, true, 7.0f},
        {"below, over a hole, rising out", &holed, {0.1f, 1.0f, 0.1f}, {1, 0.5f, 0}, true, false, 0.0f},
        {"empty", nullptr, {0, 9, 0}, {0, -1, 0}, true, false, 0.0f},
        {"no world size", &flatless, {0, 9, 0}, {0, -1, 0}, true, false, 0.0f},
        {"NaN direction", &flat, {0, 9, 0}, {kNaN, -1, 0}, true, false, 0.0f},
        {"NaN origin", &flat, {kNaN, 9, 0}, {0, -1, 0}, true, false, 0.0f},
        {"infinite origin", &flat, {0, inf, 0}, {0, -1, 0}, true, false, 0.0f},
        {"zero direction above", &flat, {0, 9, 0}, {0, 0, 0}, true, false, 0.0f},
    };
    Heightfield const empty;
    for (Ray const& ray : rays)
    {
        Heightfield const& field = ray.field != nullptr ? *ray.field : empty;
        // A value no march would return, so that a miss which writes t is noticed.
        float t = -123.0f;
        bool const hit = field.MarchRay(ray.origin, ray.direction, t, ray.honourHoles);
        EXPECT_EQ(hit, ray.hits) << ray.name;
        if (ray.hits)
            EXPECT_NEAR(t, ray.t, 0.01f) << ray.name;
        else
            EXPECT_EQ(t, -123.0f) << ray.name << ": t untouched";
    }
    float t = 0.0f;
    // The two wrappers must agree with MarchRay called with honourHoles true and false on the same
    // ray.
    EXPECT_FALSE(holed.QueryRay({0.1f, 9.0f, 0.1f}, {0, -1, 0}, t));
    EXPECT_TRUE(holed.QueryRayIgnoringHoles({0.1f, 9.0f, 0.1f}, {0, -1, 0}, t));
}

} // namespace
} // namespace foundation::heightfield
