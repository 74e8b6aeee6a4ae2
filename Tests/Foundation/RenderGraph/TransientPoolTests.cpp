#include "Foundation/Core/Support/AssertCapture.h"
#include "Foundation/Core/Support/CountingAllocator.h"
#include "Foundation/RenderGraph/PassBuilder.h"
#include "Foundation/RenderGraph/RenderGraph.h"
#include "Foundation/RenderGraph/Support/RecordingDevice.h"
#include "Foundation/RenderGraph/TransientPool.h"

#include <gtest/gtest.h>
#include <set>

namespace foundation::rendergraph
{
namespace
{

using rhi::TextureFormat;

rhi::TextureDesc Desc(u32 width, rhi::TextureUsage usage = rhi::TextureUsage::Sampled)
{
    rhi::TextureDesc desc;
    desc.format = TextureFormat::RGBA8Unorm;
    desc.width = width;
    desc.height = 8;
    desc.usage = usage;
    return desc;
}

class Pool : public ::testing::Test
{
protected:
    // Makes a texture with a view and hands both to the pool.
    void Return(rhi::TextureDesc const& desc, u64 generation)
    {
        rhi::Texture* texture = nullptr;
        rhi::TextureView* view = nullptr;
        device.CreateTexture(desc, texture);
        device.CreateTextureView(texture, {}, view);
        pool.ReturnToPool(desc, texture, view, generation);
    }

    testing::RecordingDevice device;
    TransientTexturePool pool{core::DefaultAllocator(), device};
};

TEST_F(Pool, MatchesIgnoreTheLabelAndTheAlternateFormatOnly)
{
    rhi::TextureDesc const base = Desc(16);
    struct Case
    {
        char const* change;
        rhi::TextureDesc desc;
        bool matches;
    };
    Case cases[] = {
        {"label", base, true},    {"alternate format", base, true}, {"usage", base, false},  {"format", base, false},
        {"width", base, false},   {"height", base, false},          {"layers", base, false}, {"mips", base, false},
        {"samples", base, false}, {"dimension", base, false},       {"depth", base, false}};
    cases[0].desc.label = u8"another name";
    cases[1].desc.alternateViewFormat = TextureFormat::RGBA8UnormSrgb;
    cases[2].desc.usage = rhi::TextureUsage::Sampled | rhi::TextureUsage::Storage;
    cases[3].desc.format = TextureFormat::BGRA8Unorm;
    cases[4].desc.width = 17;
    cases[5].desc.height = 9;
    cases[6].desc.arrayLayers = 2;
    cases[7].desc.mipLevels = 2;
    cases[8].desc.sampleCount = 4;
    cases[9].desc.dimension = rhi::TextureDimension::D3;
    cases[10].desc.depth = 2;
    for (Case const& c : cases)
        EXPECT_EQ(TransientTexturePool::DescriptorsMatch(base, c.desc), c.matches) << c.change;
}

TEST_F(Pool, HandsOutTheOldestMatchAndRemovesIt)
{
    Return(Desc(16), 1);
    Return(Desc(32), 2);
    Return(Desc(16), 3);
    rhi::Texture* texture = nullptr;
    rhi::TextureView* view = nullptr;
    u64 generation = 0;
    ASSERT_TRUE(pool.TryAcquire(Desc(16), texture, view, generation));
    EXPECT_EQ(generation, 1u);
    EXPECT_EQ(view->GetTexture(), texture);
    ASSERT_EQ(pool.Free().Size(), 2u);
    EXPECT_EQ(pool.Free()[0].generation, 2u) << "the rest keep their order";
    EXPECT_EQ(pool.Free()[1].generation, 3u);
    EXPECT_TRUE(pool.Free()[0].desc.label.IsEmpty());
    device.DestroyTextureView(view);
    device.DestroyTexture(texture);

    EXPECT_FALSE(pool.TryAcquire(Desc(64), texture, view, generation));
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(generation, 0u);
}

TEST_F(Pool, AnEntryIdleForMoreThanFourFramesIsDestroyedViewFirst)
{
    Return(Desc(16), 1);
    for (int frame = 1; frame <= 4; ++frame)
    {
        pool.EndFrame();
        ASSERT_EQ(pool.Free().Size(), 1u) << frame;
        EXPECT_EQ(pool.Free()[0].idleFrames, frame);
    }
    device.ClearLog();
    pool.EndFrame();
    EXPECT_TRUE(pool.Free().IsEmpty());
    EXPECT_EQ(device.log, (std::vector<std::string>{"DestroyTextureView /", "DestroyTexture "}));
    EXPECT_EQ(device.liveTextures, 0);
}

TEST_F(Pool, EntriesAgeFromTheFrameTheyCameBackInAndExpireLastReturnedFirst)
{
    // Textures labelled by generation. Frame 0 returns 1, 2 and 3, frame 1
    // returns 4, frame 2 returns 5; 2 is handed out in frame 3, leaving a
    // hole among the oldest.
    auto const returnLabelled = [&](u32 width, u64 generation)
    {
        std::string const label = "g" + std::to_string(generation);
        rhi::TextureDesc desc = Desc(width);
        desc.label = {reinterpret_cast<char8_t const*>(label.data()), label.size()};
        Return(desc, generation);
    };
    returnLabelled(1, 1);
    returnLabelled(2, 2);
    returnLabelled(3, 3);
    pool.EndFrame();
    returnLabelled(4, 4);
    pool.EndFrame();
    returnLabelled(5, 5);
    pool.EndFrame();
    rhi::Texture* texture = nullptr;
    rhi::TextureView* view = nullptr;
    u64 generation = 0;
    ASSERT_TRUE(pool.TryAcquire(Desc(2), texture, view, generation));
    std::vector<std::pair<u64, int>> idle;
    for (TransientTexturePool::PooledTexture const& entry : pool.Free())
        idle.emplace_back(entry.generation, entry.idleFrames);
    EXPECT_EQ(idle, (std::vector<std::pair<u64, int>>{{1, 3}, {3, 3}, {4, 2}, {5, 1}}));

    struct Step
    {
        std::vector<u64> left;
        std::vector<std::string> destroyed;
    };
    Step const steps[] = {
        {{1, 3, 4, 5}, {}},
        {{4, 5}, {"DestroyTextureView g3/", "DestroyTexture g3", "DestroyTextureView g1/", "DestroyTexture g1"}},
        {{5}, {"DestroyTextureView g4/", "DestroyTexture g4"}},
        {{}, {"DestroyTextureView g5/", "DestroyTexture g5"}},
    };
    for (usize s = 0; s < std::size(steps); ++s)
    {
        device.ClearLog();
        pool.EndFrame();
        std::vector<u64> left;
        for (TransientTexturePool::PooledTexture const& entry : pool.Free())
            left.push_back(entry.generation);
        EXPECT_EQ(left, steps[s].left) << "EndFrame " << s + 4;
        EXPECT_EQ(device.log, steps[s].destroyed) << "EndFrame " << s + 4;
    }
    EXPECT_EQ(device.liveTextures, 1) << "only the texture handed out is left";
    device.DestroyTextureView(view);
    device.DestroyTexture(texture);
}

class PooledFrames : public ::testing::Test
{
protected:
    // One frame declaring the given transients, all written by one pass.
    std::vector<rhi::Texture*> Frame(int index, std::vector<std::pair<char8_t const*, RGTextureDesc>> const& declared)
    {
        graph.BeginFrame(index);
        PassBuilder builder(*graph.AddPass(u8"write", RGPassType::Compute));
        builder.NeverCull().SetComputeExecute([](rhi::ComputePassEncoder&) {});
        std::vector<RGHandle> handles;
        for (auto const& [name, desc] : declared)
        {
            handles.push_back(graph.CreateTransient(name, desc));
            builder.WriteStorage(handles.back());
        }
        EXPECT_EQ(graph.Compile(), 0);
        std::vector<rhi::Texture*> textures;
        for (RGHandle handle : handles)
            textures.push_back(graph.GetTexture(handle));
        EXPECT_EQ(graph.Execute(&encoder), 0);
        graph.EndFrame();
        return textures;
    }

    testing::RecordingDevice device;
    testing::RecordingEncoder encoder{device};
    RenderGraph graph{core::DefaultAllocator(), &device};
    RGTextureDesc const color{TextureFormat::RGBA8Unorm, 16, 16};
};

TEST_F(PooledFrames, TheSameDeclarationsEveryFrameMakeTexturesOnlyInTheFirst)
{
    std::vector<rhi::Texture*> const first = Frame(0, {{u8"a", color}, {u8"b", color}});
    ASSERT_EQ(first.size(), 2u);
    EXPECT_NE(first[0], first[1]) << "identical descriptions in one frame get two textures";
    EXPECT_EQ(device.texturesMade, 2);
    for (int frame = 1; frame < 10; ++frame)
    {
        std::vector<rhi::Texture*> const again = Frame(frame, {{u8"renamed", color}, {u8"b", color}});
        EXPECT_EQ(std::set<rhi::Texture*>(again.begin(), again.end()),
                  std::set<rhi::Texture*>(first.begin(), first.end()))
            << frame;
    }
    EXPECT_EQ(device.texturesMade, 2);
    EXPECT_EQ(device.liveTextures, 2);
    EXPECT_EQ(graph.Pool()->Free().Size(), 2u);
}

TEST_F(PooledFrames, ADifferentUsageGetsItsOwnTextureAndTheUnusedOneAgesOut)
{
    RGTextureDesc storage = color;
    storage.usage = rhi::TextureUsage::Storage;
    std::vector<rhi::Texture*> const first = Frame(0, {{u8"a", color}});
    std::vector<rhi::Texture*> const second = Frame(1, {{u8"a", storage}});
    EXPECT_NE(first[0], second[0]);
    EXPECT_EQ(device.texturesMade, 2);
    // Returned in frame 0: still pooled after frame 3's EndFrame, gone at frame 4's.
    for (int frame = 2; frame <= 3; ++frame)
        Frame(frame, {{u8"a", storage}});
    EXPECT_EQ(device.liveTextures, 2);
    Frame(4, {{u8"a", storage}});
    EXPECT_EQ(device.liveTextures, 1);
    EXPECT_EQ(device.Lines("DestroyTexture "), (std::vector<std::string>{"DestroyTexture a"}));
}

TEST_F(PooledFrames, APooledDepthTextureGetsAFreshDepthOnlyViewEachFrame)
{
    RGTextureDesc const depth{TextureFormat::Depth32FloatStencil8, 16, 16};
    Frame(0, {{u8"ds", depth}});
    EXPECT_EQ(device.Lines("CreateTextureView ds/RGDepthOnlyView").size(), 1u);
    Frame(1, {{u8"ds", depth}});
    EXPECT_EQ(device.Lines("CreateTextureView ds/RGDepthOnlyView").size(), 2u);
    // Frame 0's depth-only view waited in slot 0 until frame 2 began.
    EXPECT_TRUE(device.Lines("DestroyTextureView ds/RGDepthOnlyView").empty());
    Frame(2, {{u8"ds", depth}});
    EXPECT_EQ(device.Lines("DestroyTextureView ds/RGDepthOnlyView").size(), 1u);
    EXPECT_EQ(device.texturesMade, 1);
}

TEST_F(PooledFrames, AsManyRequestsAsFreeEntriesTakeThemOldestReturnedFirst)
{
    Frame(0, {{u8"a", color}});
    std::vector<rhi::Texture*> const both = Frame(1, {{u8"a", color}, {u8"b", color}});
    rhi::Texture* const again = Frame(2, {{u8"a", color}})[0];
    rhi::Texture* const older = again == both[0] ? both[1] : both[0];
    // The free list now holds the texture frame 1 returned before the one
    // frame 2 returned; the lower slot asks first.
    std::vector<rhi::Texture*> const last = Frame(3, {{u8"x", color}, {u8"y", color}});
    bool const xFirst = graph.GetResource(u8"x").index < graph.GetResource(u8"y").index;
    EXPECT_EQ(last[xFirst ? 0 : 1], older);
    EXPECT_EQ(last[xFirst ? 1 : 0], again);
    EXPECT_EQ(device.texturesMade, 2);
}

TEST_F(PooledFrames, TexturesTheCallerPutsInThePoolBetweenAlikeFramesAreMatchedByTheirDescriptions)
{
    Frame(0, {{u8"a", color}, {u8"b", color}});
    Frame(1, {{u8"a", color}, {u8"b", color}});
    // In place of one of the frame's textures the caller puts back one of another size.
    rhi::TextureDesc const wanted = color.ToTextureDesc({});
    rhi::Texture* taken = nullptr;
    rhi::TextureView* takenView = nullptr;
    u64 generation = 0;
    ASSERT_TRUE(graph.Pool()->TryAcquire(wanted, taken, takenView, generation));
    rhi::TextureDesc smaller = wanted;
    smaller.width = 8;
    rhi::Texture* other = nullptr;
    rhi::TextureView* otherView = nullptr;
    device.CreateTexture(smaller, other);
    device.CreateTextureView(other, {}, otherView);
    graph.Pool()->ReturnToPool(smaller, other, otherView, 99);

    std::vector<rhi::Texture*> const again = Frame(2, {{u8"a", color}, {u8"b", color}});
    for (rhi::Texture* texture : again)
    {
        ASSERT_NE(texture, nullptr);
        EXPECT_NE(texture, other);
        EXPECT_EQ(texture->Desc().width, 16u);
    }
    EXPECT_EQ(device.texturesMade, 4) << "one new texture for the one the caller kept";
    device.DestroyTextureView(takenView);
    device.DestroyTexture(taken);
}

// A frame like the last hands its textures back as a batch the pool builds
// its entries from only when looked at; the next frame takes it whole.
TEST_F(PooledFrames, ABatchHandedBackReadsAsTheEntriesAndAgesAsThem)
{
    RGTextureDesc storage{TextureFormat::RG16Float, 8, 4};
    storage.usage = rhi::TextureUsage::Storage;
    struct Held
    {
        rhi::Texture* texture;
        rhi::TextureView* view;
        u64 generation;
        bool operator==(Held const&) const = default;
    };
    // Declares a, b and c (b a storage texture), records, and gives what
    // each slot held.
    auto const frame = [&](int index)
    {
        graph.BeginFrame(index);
        PassBuilder builder(*graph.AddPass(u8"write", RGPassType::Compute));
        builder.NeverCull().SetComputeExecute([](rhi::ComputePassEncoder&) {});
        std::vector<RGHandle> handles;
        for (auto const& [name, desc] : {std::pair{u8"a", color}, {u8"b", storage}, {u8"c", color}})
        {
            handles.push_back(graph.CreateTransient(name, desc));
            builder.WriteStorage(handles.back());
        }
        EXPECT_EQ(graph.Compile(), 0);
        // The slots change hands between frames; their objects stay with them.
        std::vector<Held> held(handles.size());
        for (RGHandle handle : handles)
            held.at(handle.index) = {graph.GetTexture(handle), graph.GetTextureView(handle),
                                     graph.GetTextureGeneration(handle)};
        EXPECT_EQ(graph.Execute(&encoder), 0);
        graph.EndFrame();
        return held;
    };
    std::vector<Held> const first = frame(0);
    for (int index = 1; index < 4; ++index)
    {
        EXPECT_EQ(graph.Pool()->Batch().Size(), 3u) << "kept as handed back, frame " << index;
        EXPECT_EQ(graph.Pool()->Count(), 3u);
        EXPECT_EQ(frame(index), first) << index;
    }
    EXPECT_EQ(device.texturesMade, 3);

    // Looked at, the entries are those a return one by one makes: slot
    // order, the declared descriptions, the objects and generations held.
    core::Span<TransientTexturePool::PooledTexture const> const free = graph.Pool()->Free();
    EXPECT_TRUE(graph.Pool()->Batch().IsEmpty());
    ASSERT_EQ(free.Size(), 3u);
    RGTextureDesc const declared[] = {color, storage, color};
    for (usize i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(TransientTexturePool::DescriptorsMatch(free[i].desc, declared[i].ToTextureDesc({}))) << i;
        EXPECT_EQ((Held{free[i].texture, free[i].view, free[i].generation}), first[i]) << i;
        EXPECT_EQ(free[i].idleFrames, 1) << i;
    }
    // Taken whole by the next frame again, then left: gone, views first and
    // the last returned first, once idle for more than four frames.
    EXPECT_EQ(frame(4), first);
    ASSERT_EQ(graph.Pool()->Batch().Size(), 3u);
    for (int index = 5; index < 8; ++index)
        graph.EndFrame();
    EXPECT_EQ(device.liveTextures, 3);
    EXPECT_EQ(graph.Pool()->Batch().Size(), 3u) << "ageing alone builds nothing";
    device.ClearLog();
    graph.EndFrame();
    EXPECT_EQ(device.liveTextures, 0);
    EXPECT_EQ(graph.Pool()->Count(), 0u);
    EXPECT_EQ(device.log, (std::vector<std::string>{"DestroyTextureView c/", "DestroyTexture c", "DestroyTextureView b/",
                                                    "DestroyTexture b", "DestroyTextureView a/", "DestroyTexture a"}));
}

// A buffer the caller leaves on a record whose texture goes back with the
// frame's batch is deferred with that frame, as any record's buffer is.
TEST_F(PooledFrames, ABufferLeftOnARecordOfTheBatchWaitsInItsFramesSlot)
{
    for (int index = 0; index < 3; ++index)
    {
        graph.BeginFrame(index % 2);
        RGHandle const a = graph.CreateTransient(u8"a", color);
        PassBuilder(*graph.AddPass(u8"write", RGPassType::Compute))
            .NeverCull()
            .WriteStorage(a)
            .SetComputeExecute([](rhi::ComputePassEncoder&) {});
        ASSERT_EQ(graph.Compile(), 0);
        if (index == 2)
        {
            ASSERT_EQ(device.CreateBuffer({64, rhi::BufferUsage::Storage}, graph.Resolve(a)->buffer),
                      core::ErrorCode::Ok);
        }
        EXPECT_EQ(graph.Execute(&encoder), 0);
        graph.EndFrame();
    }
    ASSERT_EQ(graph.Pool()->Batch().Size(), 1u) << "the texture went back with a batch";
    graph.BeginFrame(1);
    EXPECT_EQ(device.liveBuffers, 1);
    graph.BeginFrame(0);
    EXPECT_EQ(device.liveBuffers, 0) << "gone when its frame's slot comes round";
}

// The entries read a frame's batch waiting unbuilt in the pool; a texture
// that comes in beside it was returned after it and comes last, whether the
// caller puts it back or a frame hands back a record the caller gave it to.
TEST_F(PooledFrames, ATextureReturnedBesideAWaitingBatchComesAfterIt)
{
    enum class Then
    {
        Nothing,
        CallerReturns,
        RecordHandedBack
    };
    for (Then then : {Then::Nothing, Then::CallerReturns, Then::RecordHandedBack})
    {
        int const row = static_cast<int>(then);
        RenderGraph graph{core::DefaultAllocator(), &device};
        auto const frame = [&](int index)
        {
            graph.BeginFrame(index);
            PassBuilder builder(*graph.AddPass(u8"write", RGPassType::Compute));
            builder.NeverCull().SetComputeExecute([](rhi::ComputePassEncoder&) {});
            RGHandle const a = graph.CreateTransient(u8"a", color);
            RGHandle const b = graph.CreateTransient(u8"b", color);
            builder.WriteStorage(a).WriteStorage(b);
            EXPECT_EQ(graph.Compile(), 0);
            // In slot order, as the textures go back; the slots change hands between frames.
            std::vector<rhi::Texture*> held(2);
            held.at(a.index) = graph.GetTexture(a);
            held.at(b.index) = graph.GetTexture(b);
            EXPECT_EQ(graph.Execute(&encoder), 0);
            graph.EndFrame();
            return held;
        };
        frame(0);
        std::vector<rhi::Texture*> const held = frame(1);
        ASSERT_EQ(graph.Pool()->Batch().Size(), 2u) << row;
        std::vector<rhi::Texture*> expected = held;
        rhi::TextureDesc const desc = color.ToTextureDesc({});
        rhi::Texture* other = nullptr;
        rhi::TextureView* otherView = nullptr;
        if (then != Then::Nothing)
        {
            device.CreateTexture(desc, other);
            device.CreateTextureView(other, {}, otherView);
            expected.push_back(other);
        }
        if (then == Then::CallerReturns)
        {
            graph.Pool()->ReturnToPool(desc, other, otherView, 7);
        }
        else if (then == Then::RecordHandedBack)
        {
            // A frame that asks the pool for nothing hands the record's texture back.
            graph.BeginFrame(0);
            auto* record = core::DefaultAllocator().New<RenderGraphResource>(
                core::DefaultAllocator(), u8"given", RGResourceType::Texture, RGResourceLifetime::Transient);
            record->textureDesc = color;
            record->texture = other;
            record->view = otherView;
            graph.AddResource(record);
            EXPECT_EQ(graph.Compile(), 0);
            EXPECT_EQ(graph.Execute(&encoder), 0);
            graph.EndFrame();
        }
        std::vector<rhi::Texture*> textures;
        for (TransientTexturePool::Entry const& entry : graph.Pool()->Entries())
            textures.push_back(entry.texture);
        EXPECT_EQ(textures, expected) << row;
    }
    EXPECT_EQ(device.liveTextures, 0);
}

// Frame `frame`: one pass writing three alike transients; their handles.
std::vector<RGHandle> DeclareThreeWrites(RenderGraph& graph, int frame, RGTextureDesc const& desc)
{
    graph.BeginFrame(frame);
    PassBuilder builder(*graph.AddPass(u8"write", RGPassType::Compute));
    builder.NeverCull().SetComputeExecute([](rhi::ComputePassEncoder&) {});
    std::vector<RGHandle> handles;
    for (char8_t const* name : {u8"a", u8"b", u8"c"})
    {
        handles.push_back(graph.CreateTransient(name, desc));
        builder.WriteStorage(handles.back());
    }
    return handles;
}

// Without room to note the slots handed back to the pool, or the slots the
// in-order sweep serves (an allocation failed and its handler went on),
// nothing is written past the lists and the textures go back and out as usual.
TEST(PooledFramesWithoutRoom, TexturesGoBackAndOutWithoutTheSlotLists)
{
    testing::RecordingDevice device;
    testing::RecordingEncoder encoder{device};
    // Refused, when told, are blocks of at most 64 bytes: the graph's short
    // slot lists, not its compile key or the pool's entries.
    core::testing::CountingAllocator allocator;
    allocator.failUpTo = 64;
    {
        RenderGraph graph{allocator, &device};
        RGTextureDesc const color{TextureFormat::RGBA8Unorm, 16, 16};
        auto const declare = [&](int frame) { return DeclareThreeWrites(graph, frame, color); };
        auto const refused = [&](auto&& step)
        {
            core::testing::ScopedAssertCapture capture;
            allocator.failNext = true;
            step();
            allocator.failNext = false;
            EXPECT_GT(capture.Count(), 0);
        };
        std::vector<RGHandle> handles = declare(0);
        ASSERT_EQ(graph.Compile(), 0);
        std::set<rhi::Texture*> made;
        for (RGHandle handle : handles)
            made.insert(graph.GetTexture(handle));
        // Handed back without noting the slots: the next frame's sweep
        // serves the requests.
        refused([&] { graph.ReturnTransientResources(); });
        EXPECT_EQ(graph.Pool()->Free().Size(), 3u);
        graph.EndFrame();

        handles = declare(1);
        refused([&] { EXPECT_EQ(graph.Compile(), 0); });
        std::set<rhi::Texture*> again;
        for (RGHandle handle : handles)
            again.insert(graph.GetTexture(handle));
        EXPECT_EQ(again, made);
        EXPECT_EQ(graph.Execute(&encoder), 0);
        graph.EndFrame();
        for (int frame = 2; frame < 4; ++frame)
        {
            handles = declare(frame);
            ASSERT_EQ(graph.Compile(), 0);
            for (RGHandle handle : handles)
                EXPECT_EQ(made.count(graph.GetTexture(handle)), 1u) << frame;
            EXPECT_EQ(graph.Execute(&encoder), 0);
            graph.EndFrame();
        }
        EXPECT_EQ(device.texturesMade, 3);
    }
    EXPECT_EQ(device.liveTextures, 0);
    EXPECT_EQ(allocator.live, 0);
}

// Without room in the pool to keep a batch as handed back, its entries are
// built at once, and the next alike frame takes them from there.
TEST(PooledFramesWithoutRoom, ABatchThePoolCannotKeepGoesBackAsEntries)
{
    testing::RecordingDevice device;
    testing::RecordingEncoder encoder{device};
    core::testing::CountingAllocator allocator;
    {
        RenderGraph graph{allocator, &device};
        RGTextureDesc const color{TextureFormat::RGBA8Unorm, 16, 16};
        std::set<rhi::Texture*> made;
        for (int frame = 0; frame < 3; ++frame)
        {
            std::vector<RGHandle> const handles = DeclareThreeWrites(graph, frame % 2, color);
            ASSERT_EQ(graph.Compile(), 0);
            std::set<rhi::Texture*> held;
            for (RGHandle handle : handles)
                held.insert(graph.GetTexture(handle));
            if (frame == 0)
                made = held;
            EXPECT_EQ(held, made) << frame;
            {
                // Refused when the first two frames hand back (the third is
                // the first to take a batch) are blocks the size of the
                // batch's three entries: not the slot list, nor the pool's
                // room for built entries.
                static_assert(sizeof(TransientTexturePool::BatchEntry) < sizeof(TransientTexturePool::Entry));
                core::testing::ScopedAssertCapture capture;
                allocator.failFrom = 3 * sizeof(TransientTexturePool::BatchEntry);
                allocator.failUpTo = 3 * sizeof(TransientTexturePool::Entry) - 1;
                allocator.failNext = frame < 2;
                EXPECT_EQ(graph.Execute(&encoder), 0);
                allocator.failNext = false;
            }
            EXPECT_EQ(graph.Pool()->Batch().Size(), frame == 2 ? 3u : 0u) << frame;
            EXPECT_EQ(graph.Pool()->Count(), 3u) << frame;
            graph.EndFrame();
        }
        EXPECT_EQ(device.texturesMade, 3);
    }
    EXPECT_EQ(device.liveTextures, 0);
    EXPECT_EQ(allocator.live, 0);
}

TEST(PersistentResource, SwapAlternatesPairsOnly)
{
    testing::RecordingDevice device;
    rhi::Texture* a = nullptr;
    rhi::Texture* b = nullptr;
    device.CreateTexture({}, a);
    device.CreateTexture({}, b);
    PersistentResource single(core::DefaultAllocator(), a, nullptr);
    single.Swap();
    EXPECT_EQ(single.CurrentTexture(), a);
    EXPECT_EQ(single.PreviousTexture(), a);
    EXPECT_FALSE(single.IsPingPong());
    EXPECT_TRUE(single.fresh);

    PersistentResource pair(core::DefaultAllocator(), a, b, nullptr, nullptr);
    EXPECT_EQ(pair.CurrentTexture(), a);
    EXPECT_EQ(pair.PreviousTexture(), b);
    pair.Swap();
    EXPECT_EQ(pair.CurrentTexture(), b);
    EXPECT_EQ(pair.PreviousTexture(), a);
    pair.UpdateTexture(a, nullptr);
    EXPECT_EQ(pair.CurrentTexture(), a);
    EXPECT_EQ(pair.textures[0], a);
    device.DestroyTexture(a);
    device.DestroyTexture(b);
}

} // namespace
} // namespace foundation::rendergraph
