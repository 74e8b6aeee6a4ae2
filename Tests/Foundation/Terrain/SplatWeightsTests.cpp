// Splat weights: texel and slot addressing, the weight of a layer, the base
// layer's share and the region of changed texels.
#include "Foundation/Terrain/SplatWeights.h"

#include <gtest/gtest.h>

namespace foundation::terrain
{
namespace
{

// Writes straight into the two arrays. The slot is added to the texel's offset as it stands, with
// no wrapping, so it must be 0 to 3 or the write lands in another texel.
void SetSlot(SplatWeights& weights, i32 x, i32 y, i32 slot, u8 index, u8 weight)
{
    usize const offset = weights.TexelOffset(x, y) + usize(slot);
    weights.Indices()[offset] = index;
    weights.Weights()[offset] = weight;
}

TEST(SplatWeights, ANewGridIsAllBase)
{
    SplatWeights const weights(4, 4);
    EXPECT_FALSE(weights.IsEmpty());
    // 4 x 4 texels with four slots each give 64 entries per array.
    EXPECT_EQ(weights.Indices().Size(), 64u);
    EXPECT_EQ(weights.Weights().Size(), 64u);
    EXPECT_EQ(weights.Version(), 1u);
    for (i32 y = 0; y < 4; ++y)
        for (i32 x = 0; x < 4; ++x)
        {
            EXPECT_EQ(weights.BaseWeight(x, y), 255);
            for (u32 layer : {0u, 1u, 7u})
                EXPECT_EQ(weights.WeightOfLayer(x, y, layer), 0) << x << "," << y << " layer " << layer;
        }

    SplatWeights const empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.Width(), 0);
    EXPECT_EQ(empty.Version(), 1u);
    // Both grids are at version 1, so the version alone cannot tell them apart; the uid must.
    EXPECT_NE(empty.Uid(), weights.Uid());
    EXPECT_EQ(empty.WeightOfLayer(3, 3, 0), 0) << "an empty grid reads nothing";
    EXPECT_EQ(empty.SlotIndex(0, 0, 0), 0);
    EXPECT_TRUE(SplatWeights(0, 5).IsEmpty());
    EXPECT_TRUE(SplatWeights(5, -1).IsEmpty());
}

TEST(SplatWeights, TheFirstWeightedSlotOfALayerCountsAndTheBaseTakesTheRest)
{
    SplatWeights weights(3, 2);
    SetSlot(weights, 1, 1, 0, 2, 100);
    SetSlot(weights, 1, 1, 1, 5, 50);
    SetSlot(weights, 1, 1, 2, 2, 30);
    SetSlot(weights, 1, 1, 3, 0, 0);
    struct Case
    {
        u32 layer;
        u8 weight;
    };
    for (Case const& c : {Case{2, 100}, Case{5, 50}, Case{0, 0}, Case{9, 0}})
        EXPECT_EQ(weights.WeightOfLayer(1, 1, c.layer), c.weight) << c.layer;
    // 255 - (100 + 50 + 30 + 0) = 75: the second slot of layer 2 counts here although
    // WeightOfLayer passes over its 30.
    EXPECT_EQ(weights.BaseWeight(1, 1), 75);

    // A zero-weight slot never matches, even ahead of a weighted one.
    SetSlot(weights, 0, 0, 0, 4, 0);
    SetSlot(weights, 0, 0, 1, 4, 20);
    EXPECT_EQ(weights.WeightOfLayer(0, 0, 4), 20);

    struct Sum
    {
        u8 a, b, c, d;
        u8 base;
    };
    // The slots add up to 254, 255, 1020 and 0. The share has to stop at 0; 255 - 1020 cut to
    // eight bits would give 3.
    for (Sum const& s : {Sum{200, 54, 0, 0, 1}, Sum{200, 55, 0, 0, 0}, Sum{255, 255, 255, 255, 0}, Sum{0, 0, 0, 0, 255}})
    {
        SetSlot(weights, 2, 0, 0, 1, s.a);
        SetSlot(weights, 2, 0, 1, 1, s.b);
        SetSlot(weights, 2, 0, 2, 1, s.c);
        SetSlot(weights, 2, 0, 3, 1, s.d);
        EXPECT_EQ(weights.BaseWeight(2, 0), s.base) << int(s.a) + s.b + s.c + s.d;
    }
}

TEST(SplatWeights, CoordinatesClampToTheEdgeAndSlotsWrap)
{
    SplatWeights weights(3, 2);
    SetSlot(weights, 2, 1, 1, 6, 40);
    SetSlot(weights, 0, 0, 0, 3, 90);
    struct Case
    {
        i32 x, y;
        usize offset;
    };
    // After clamping, the offset is (y * 3 + x) * 4: (2, 1) gives 20, and (-1, 7) becomes (0, 1),
    // which gives 12.
    for (Case const& c : {Case{0, 0, 0}, Case{2, 1, 20}, Case{99, 99, 20}, Case{-5, -5, 0}, Case{-1, 7, 12},
                          Case{1000000000, 0, 8}})
        EXPECT_EQ(weights.TexelOffset(c.x, c.y), c.offset) << c.x << "," << c.y;
    EXPECT_EQ(weights.SlotIndex(5, 5, 5), 6) << "slot 5 reads slot 1 of the corner texel";
    EXPECT_EQ(weights.SlotWeight(5, 5, 5), 40);
    // Slot 4 wraps to slot 0, and the negative coordinates clamp to texel (0, 0), where 90 was
    // written.
    EXPECT_EQ(weights.SlotWeight(-1, -1, 4), 90);
    EXPECT_EQ(weights.WeightOfLayer(99, 99, 6), 40);
}

TEST(SplatWeights, OnlyBumpingChangesTheVersion)
{
    SplatWeights weights(2, 2);
    SetSlot(weights, 0, 0, 0, 1, 1);
    EXPECT_EQ(weights.Version(), 1u);
    weights.BumpVersion();
    EXPECT_EQ(weights.Version(), 2u);
    // Consecutive calls hand out consecutive numbers, so nothing else may draw a uid between these
    // two.
    u64 const first = SplatWeights::NextUid();
    EXPECT_EQ(SplatWeights::NextUid(), first + 1);
}

TEST(SplatRegion, AddWidensTheInclusiveRectangle)
{
    SplatRegion region{2, 2, 2, 2};
    EXPECT_FALSE(region.IsEmpty());
    EXPECT_EQ(region.Width(), 1);
    region.Add(0, 4);
    EXPECT_EQ(region.minX, 0);
    EXPECT_EQ(region.minY, 2);
    EXPECT_EQ(region.maxX, 2);
    EXPECT_EQ(region.maxY, 4);
    EXPECT_EQ(region.Width(), 3);
    EXPECT_EQ(region.Height(), 3);

    // One reversed axis is enough to make the region empty. The y range 0 to 5 would be six rows
    // high on its own, yet Height must report 0 as well.
    SplatRegion const reversed{3, 0, 2, 5};
    EXPECT_TRUE(reversed.IsEmpty());
    EXPECT_EQ(reversed.Width(), 0);
    EXPECT_EQ(reversed.Height(), 0);
}

} // namespace
} // namespace foundation::terrain
