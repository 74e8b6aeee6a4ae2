// The heightfield grid as the physics components read it: construction, the
// clamped sample index, hole masks taken whole or not at all, and the height
// a sample stands for.
#include "Foundation/Heightfield/Heightfield.h"

#include <cstring>
#include <gtest/gtest.h>

namespace foundation::heightfield
{
namespace
{

TEST(Heightfield, ConstructionAndDefaults)
{
    Heightfield const empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.Size(), 0);
    EXPECT_EQ(empty.Samples().Size(), 0u);
    EXPECT_EQ(empty.Holes().Size(), 0u);
    EXPECT_EQ(empty.Version(), 1u);

    Heightfield const grid(4, {30, 20}, -5, 15);
    EXPECT_FALSE(grid.IsEmpty());
    EXPECT_EQ(grid.Size(), 4);
    EXPECT_EQ(grid.WorldSize().x, 30.0f);
    EXPECT_EQ(grid.WorldSize().y, 20.0f);
    EXPECT_EQ(grid.MinY(), -5.0f);
    EXPECT_EQ(grid.MaxY(), 15.0f);
    // One sample and one hole byte per grid point, so size 4 gives 4 * 4 = 16 of each.
    ASSERT_EQ(grid.Samples().Size(), 16u);
    ASSERT_EQ(grid.Holes().Size(), 16u);
    for (core::u16 sample : grid.Samples())
        EXPECT_EQ(sample, 0);
    EXPECT_FALSE(grid.HasHoles());
    // Holds because the empty field was constructed first; swapping the two declarations would
    // fail it.
    EXPECT_GT(grid.Uid(), empty.Uid()) << "ids count up";
    EXPECT_STREQ(Heightfield::StaticType().name, "Heightfield");
    EXPECT_STREQ(Heightfield::StaticType().typeNamespace, "rtti::heightfield");
    EXPECT_EQ(Heightfield::StaticType().base, &core::Object::StaticType());
}

TEST(Heightfield, IndexClampsToTheNearestEdgeSample)
{
    Heightfield grid(4, {3, 3}, 0, 1);
    struct Case
    {
        int x, z;
        usize index;
    };
    // The index is z * 4 + x after both are clamped to 0..3: {1, 2} gives 9, {-7, 1} becomes {0,
    // 1} and gives 4, {9, 9} becomes {3, 3} and gives 15.
    Case const cases[] = {{0, 0, 0}, {3, 0, 3}, {1, 2, 9}, {-7, 1, 4}, {9, 9, 15}, {2, -1, 2}};
    for (Case const& item : cases)
        EXPECT_EQ(grid.Index(item.x, item.z), item.index) << item.x << ", " << item.z;
    // x 5 clamps to 3, so the write lands at 1 * 4 + 3 = 7.
    grid.SetSample(5, 1, 700);
    EXPECT_EQ(grid.Samples()[7], 700) << "written at the clamped sample";
    EXPECT_EQ(grid.Version(), 1u) << "a sample write is not an edit count";
}

TEST(Heightfield, HoleMasksAreTakenWholeOrNotAtAll)
{
    Heightfield grid(2, {1, 1}, 0, 1);
    core::u8 const wrong[] = {1, 0, 1};
    EXPECT_FALSE(grid.SetHoles({wrong, 3}));
    EXPECT_EQ(grid.HoleCount(), 0);
    // 7 is neither 0 nor 0xFF: any nonzero byte counts as a hole and is stored as 0xFF.
    core::u8 const mask[] = {0, 7, 0, 0xFF};
    ASSERT_TRUE(grid.SetHoles({mask, 4}));
    EXPECT_EQ(grid.HoleCount(), 2);
    EXPECT_TRUE(grid.HasHoles());
    core::u8 const stored[] = {0, 0xFF, 0, 0xFF};
    EXPECT_EQ(std::memcmp(grid.Holes().Data(), stored, 4), 0) << "only 0 and 0xFF are stored";
    core::u8 const solid[] = {0, 0, 0, 0};
    ASSERT_TRUE(grid.SetHoles({solid, 4}));
    EXPECT_EQ(grid.HoleCount(), 0) << "the count starts over";
}

TEST(Heightfield, SamplesMapOntoTheHeightRange)
{
    Heightfield const grid(2, {1, 1}, -10, 30);
    struct Case
    {
        float sample, height;
    };
    // The range is 40 high, so 16383.75, a quarter of 65535, gives -10 + 0.25 * 40 = 0. Fractional
    // samples are accepted, as interpolation between grid points needs.
    Case const cases[] = {{0, -10}, {65535, 30}, {32767.5f, 10}, {16383.75f, 0}};
    for (Case const& item : cases)
        EXPECT_NEAR(grid.SampleToWorldY(item.sample), item.height, 1e-3f) << item.sample;
}

} // namespace
} // namespace foundation::heightfield
