/*
 * Checks how draws are ordered and recorded: view depth becomes an integer, category, batch key
 * and depth are packed into a 64-bit sort key, and items are sorted by that key and split into
 * category runs. A last step turns a resolved draw into encoder calls. Each stage is tested by
 * itself with hand-made input, so a failure points at one function. Render data, pipelines, groups
 * and buffers are made-up addresses that serve as identities and must not be dereferenced.
 */
#include "Foundation/Render/Frame/DrawItems.h"
#include "Foundation/Render/Frame/RenderData.h"
#include "Foundation/Rhi/Commands.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace foundation::render
{
namespace
{

// Equals 0xFFFFFF, the largest value that fits the 24 depth bits of the sort key.
constexpr u32 kNear = 16777215;

TEST(DrawKeyDepth, QuantisesClampedViewDepthPerSortMode)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        char const* what;
        float viewZ;
        float invFar;
        u32 frontToBack;
        u32 backToFront;
    };
    // Back to front flips the normalised depth before scaling, not the finished integer, and both
    // results are truncated. With depth 0.25, 0.25 * 16777215 = 4194303.75 gives 4194303, and 0.75
    // * 16777215 = 12582911.25 gives 12582911. Subtracting the first integer from kNear would give
    // 12582912 instead. NaN must land on the same values as a position at the camera, so that a
    // bad transform still yields a defined key.
    Row const rows[] = {
        {"at the camera", 0.0f, 0.01f, 0, kNear},
        {"at the far plane", -100.0f, 0.01f, kNear, 0},
        {"half way", -50.0f, 0.01f, 8388607, 8388607},
        {"behind the camera", 20.0f, 0.01f, 0, kNear},
        {"beyond the far plane", -500.0f, 0.01f, kNear, 0},
        {"far distance 0 taken as 1", -0.25f, 1.0f, 4194303, 12582911},
        {"a NaN position", nan, 0.01f, 0, kNear},
        {"an infinite distance", -std::numeric_limits<float>::infinity(), 0.01f, kNear, 0},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(DrawKeyDepth(row.viewZ, row.invFar, SortMode::FrontToBack), row.frontToBack);
        EXPECT_EQ(DrawKeyDepth(row.viewZ, row.invFar, SortMode::BackToFront), row.backToFront);
    }
}

TEST(MakeDrawKey, PacksCategoryBatchKeyAndDepth)
{
    // Category fills bits 48 to 63, the low 24 bits of the batch key fill bits 24 to 47, and depth
    // fills the rest. The top byte of the batch key is dropped: 0xABCDEF12 leaves 0xCDEF12.
    EXPECT_EQ(MakeDrawKey(2, SortMode::FrontToBack, 0xABCDEF12u, 0x123456), 0x0002CDEF12123456ull);
    // Back-to-front categories leave the batch key out, so depth alone orders them.
    EXPECT_EQ(MakeDrawKey(2, SortMode::BackToFront, 0xABCDEF12u, 0x123456), 0x0002000000123456ull);
    // A depth wider than 24 bits must not spill into the batch key, which stays zero here.
    EXPECT_EQ(MakeDrawKey(0xFFFF, SortMode::FrontToBack, 0, 0xFFFFFFFFu), 0xFFFF000000FFFFFFull);
}

std::vector<DrawItem> Items(core::Array<DrawItem> const& array)
{
    return std::vector<DrawItem>(array.begin(), array.end());
}

// Gives each index its own non-null address, so items with equal keys can still be told apart
// after sorting. Adding 1 keeps index 0 from becoming a null pointer.
RenderData const* Tag(usize i)
{
    return reinterpret_cast<RenderData const*>(uintptr_t(16 * (i + 1)));
}

TEST(RadixSortDrawItems, SortsAscendingAndKeepsEqualKeysInInputOrder)
{
    // The fixed seed makes every run sort the same keys.
    std::mt19937_64 random(7);
    core::Array<DrawItem> items;
    std::vector<DrawItem> expected;
    // At most 7 * 3 * 5 = 105 distinct keys for 5000 items, so each key is shared by about 48
    // items on average.
    for (usize i = 0; i < 5000; ++i)
    {
        // Few distinct keys across all bytes, so that ties are common.
        u64 const key = (random() % 7) << 56 | (random() % 3) << 20 | (random() % 5);
        items.PushBack(DrawItem{key, Tag(i)});
        expected.push_back(DrawItem{key, Tag(i)});
    }
    // A stable sort is the reference because the order of ties is compared too; std::sort could
    // order them differently.
    std::stable_sort(expected.begin(), expected.end(),
                     [](DrawItem const& a, DrawItem const& b) { return a.sortKey < b.sortKey; });
    core::Array<DrawItem> scratch;
    RadixSortDrawItems(items, scratch);
    ASSERT_EQ(items.Size(), expected.size());
    for (usize i = 0; i < expected.size(); ++i)
    {
        ASSERT_EQ(items[i].sortKey, expected[i].sortKey) << i;
        ASSERT_EQ(items[i].data, expected[i].data) << "equal keys must keep their order, at " << i;
    }
}

TEST(RadixSortDrawItems, EqualKeysKeepTheirOrder)
{
    core::Array<DrawItem> items;
    // Keys 5, 5, 1, 5 with tags 0, 1, 2, 3 must come out as tags 2, 0, 1, 3.
    items.PushBack(DrawItem{5, Tag(0)});
    items.PushBack(DrawItem{5, Tag(1)});
    items.PushBack(DrawItem{1, Tag(2)});
    items.PushBack(DrawItem{5, Tag(3)});
    core::Array<DrawItem> scratch;
    RadixSortDrawItems(items, scratch);
    std::vector<DrawItem> const sorted = Items(items);
    ASSERT_EQ(sorted.size(), 4u);
    EXPECT_EQ(sorted[0].data, Tag(2));
    EXPECT_EQ(sorted[1].data, Tag(0));
    EXPECT_EQ(sorted[2].data, Tag(1));
    EXPECT_EQ(sorted[3].data, Tag(3));
}

TEST(RadixSortDrawItems, FewerThanTwoItemsLeaveScratchUntouched)
{
    core::Array<DrawItem> items;
    core::Array<DrawItem> scratch;
    RadixSortDrawItems(items, scratch);
    // Zero capacity shows that the early exit comes before any allocation, which a check of the
    // size alone could not.
    EXPECT_EQ(scratch.Capacity(), 0u);
    items.PushBack(DrawItem{~u64(0), Tag(0)});
    RadixSortDrawItems(items, scratch);
    EXPECT_EQ(scratch.Capacity(), 0u);
    ASSERT_EQ(items.Size(), 1u);
    EXPECT_EQ(items[0].sortKey, ~u64(0));
    EXPECT_EQ(items[0].data, Tag(0));
}

TEST(RadixSortDrawItems, AllocatesNothingOnceBothArraysHaveGrown)
{
    core::Array<DrawItem> items;
    core::Array<DrawItem> scratch;
    for (u64 key : {9u, 3u, 7u, 1u})
        items.PushBack(DrawItem{key, nullptr});
    RadixSortDrawItems(items, scratch);
    // Taken after the first sort, which may grow the arrays. The second sort must leave each array
    // with its own storage, so ending with the two buffers exchanged would fail as well.
    DrawItem const* const itemStorage = items.Data();
    DrawItem const* const scratchStorage = scratch.Data();
    RadixSortDrawItems(items, scratch);
    EXPECT_EQ(items.Data(), itemStorage);
    EXPECT_EQ(scratch.Data(), scratchStorage);
    EXPECT_EQ(items[0].sortKey, 1u);
    EXPECT_EQ(items[3].sortKey, 9u);
}

// Every call as one line with its arguments.
class CallLog final : public rhi::RenderCommandEncoder
{
public:
    void SetPipeline(rhi::RenderPipeline* pipeline) override { Add("pipeline " + Name(pipeline)); }
    void SetBindGroup(u32 index, rhi::BindGroup* group, core::Span<u32 const> offsets) override
    {
        std::string line = "group " + std::to_string(index) + " " + Name(group);
        // An empty span adds nothing, so a group bound without offsets shows no plus sign.
        for (u32 offset : offsets)
            line += " +" + std::to_string(offset);
        Add(line);
    }
    // Logged by bare name, like the non-indexed and indirect draws: no expected log contains these
    // calls, so their mere presence fails the comparison.
    void SetPushConstants(rhi::ShaderStage, u32, u32, void const*) override { Add("push"); }
    void SetVertexBuffer(u32 slot, rhi::Buffer* buffer, u64 offset) override
    {
        Add("vertex " + std::to_string(slot) + " " + Name(buffer) + " +" + std::to_string(offset));
    }
    void SetIndexBuffer(rhi::Buffer* buffer, rhi::IndexFormat format, u64 offset) override
    {
        // The format is logged as its numeric enum value, which ties the expected text to the
        // enum's order.
        Add("index " + Name(buffer) + " " + std::to_string(u32(format)) + " +" + std::to_string(offset));
    }
    void Draw(u32, u32, u32, u32) override { Add("draw"); }
    void DrawIndexed(u32 indices, u32 instances, u32 first, rhi::i32 base, u32 firstInstance) override
    {
        Add("drawIndexed " + std::to_string(indices) + " " + std::to_string(instances) + " " + std::to_string(first) +
            " " + std::to_string(base) + " " + std::to_string(firstInstance));
    }
    void DrawIndirect(rhi::Buffer*, u64, u32, u32) override { Add("drawIndirect"); }
    void DrawIndexedIndirect(rhi::Buffer*, u64, u32, u32) override { Add("drawIndexedIndirect"); }

    std::vector<std::string> lines;

private:
    // Objects are fake addresses 0x10, 0x20, ...; named by them.
    static std::string Name(void const* object) { return std::to_string(uintptr_t(object) / 16); }
    void Add(std::string line) { lines.push_back(std::move(line)); }
};

// Builds the address that CallLog::Name divides back by 16, so Fake<rhi::Buffer>(5) is logged as
// 5.
template <class T>
T* Fake(uintptr_t n)
{
    return reinterpret_cast<T*>(n * 16);
}

// Against the end found item by item, from every start, in sorted lists
// whose category runs have lengths around the galloping steps.
TEST(CategoryRunEnd, EndsWhereTheCategoryOfItsFirstItemEnds)
{
    std::vector<std::vector<u32>> const layouts = {{1}, {1, 1}, {7}, {1, 2, 1}, {3, 5, 8, 1, 16, 17}, {64, 1, 33}};
    for (std::vector<u32> const& runs : layouts)
    {
        core::Array<DrawItem> items;
        u16 category = 0;
        for (u32 length : runs)
        {
            // Using i for both batch key and depth keeps keys ascending within a run, and the
            // growing category keeps them ascending across runs, so the list needs no sorting. The
            // low bits differ inside a run, so comparing whole keys instead of the top 16 bits
            // would end it too early.
            for (u32 i = 0; i < length; ++i)
                items.PushBack(DrawItem{MakeDrawKey(category, SortMode::FrontToBack, i, i), nullptr});
            category = u16(category + 3);
        }
        core::Span<DrawItem const> const sorted(items);
        for (u64 begin = 0; begin < sorted.Size(); ++begin)
        {
            // For the runs 64, 1, 33 the end is 64 from any start in 0 to 63, 65 from 64, and 98
            // from 65 onwards.
            u64 end = begin + 1;
            while (end < sorted.Size() && sorted[end].sortKey >> 48 == sorted[begin].sortKey >> 48)
                ++end;
            EXPECT_EQ(CategoryRunEnd(sorted, begin), end) << "runs " << runs.size() << ", from " << begin;
        }
    }
}

TEST(EmitDraw, BindsWhatIsSetAndDrawsIndexedFromTheStart)
{
    ResolvedDraw draw;
    draw.pipeline = Fake<rhi::RenderPipeline>(1);
    draw.bindGroups[0] = Fake<rhi::BindGroup>(2);
    draw.dynamicOffsets[0] = 512;
    draw.hasDynamicOffset[0] = 1;
    draw.bindGroups[1] = Fake<rhi::BindGroup>(3);
    draw.dynamicOffsets[1] = 256; // ignored: no dynamic offset flagged
    // Slot 2 stays unset between used slots, as does vertex slot 1 below, so a loop that stops at
    // the first gap would miss the later bindings.
    draw.bindGroups[3] = Fake<rhi::BindGroup>(4);
    draw.vertexBuffers[0] = {Fake<rhi::Buffer>(5), 64};
    draw.vertexBuffers[2] = {Fake<rhi::Buffer>(6), 128};
    draw.indexBuffer = Fake<rhi::Buffer>(7);
    draw.indexOffset = 12;
    draw.indexFormat = rhi::IndexFormat::Uint32;
    draw.indexCount = 36;
    draw.instanceCount = 5;
    CallLog log;
    EmitDraw(log, draw);
    // The order is compared as well: pipeline, groups, vertex buffers, index buffer, draw. The
    // index offset of 12 travels with the index buffer, so the draw's first index remains 0, as do
    // its base vertex and first instance.
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"pipeline 1", "group 0 2 +512", "group 1 3", "group 3 4", "vertex 0 5 +64",
                                        "vertex 2 6 +128", "index 7 1 +12", "drawIndexed 36 5 0 0 0"}));
}

TEST(EmitDraw, RecordsNothingWithoutPipelineOrIndexBuffer)
{
    // Each draw lacks one required object but has a non-zero index count, so the count cannot be
    // what stops it. The log must stay empty, so the check has to come before the first binding
    // call.
    ResolvedDraw noIndex;
    noIndex.pipeline = Fake<rhi::RenderPipeline>(1);
    noIndex.indexCount = 3;
    ResolvedDraw noPipeline;
    noPipeline.indexBuffer = Fake<rhi::Buffer>(2);
    noPipeline.indexCount = 3;
    CallLog log;
    EmitDraw(log, noIndex);
    EmitDraw(log, noPipeline);
    EXPECT_TRUE(log.lines.empty());
}

} // namespace
} // namespace foundation::render
