/*
 * Checks which barriers the render graph submits, where and how often, by running it on a device
 * that logs its calls as text and comparing the lines. The first tests use the per-subresource
 * state tracker alone; the Barriers tests declare small frames and compare whole logs, or drive
 * the solver pass by pass. The last two suites run the same frames on a graph that may replay
 * earlier barriers and on one that never does, and expect equal logs. In the logs 0x0 is
 * Undefined, 0x8 ShaderRead, 0x10 ShaderWrite, 0x20 RenderTarget, 0x200 CopySrc and 0x400 CopyDst;
 * "m2+1 l0+*" means one mip from mip 2 and all layers from layer 0.
 */
#include "Foundation/Core/Support/AssertCapture.h"
#include "Foundation/Core/Support/CountingAllocator.h"
#include "Foundation/RenderGraph/BarrierSolver.h"
#include "Foundation/RenderGraph/PassBuilder.h"
#include "Foundation/RenderGraph/RenderGraph.h"
#include "Foundation/RenderGraph/Support/RecordingDevice.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::rendergraph
{
namespace
{

using rhi::LoadOp;
using rhi::ResourceState;
using rhi::StoreOp;
using rhi::TextureFormat;
using Lines = std::vector<std::string>;

// The barrier lines of a recording and the debug labels between them.
Lines BarrierLines(Lines const& log)
{
    // `rfind(prefix, 0) == 0` tests for a prefix without searching the rest of the line. The order
    // is kept, so each barrier can be placed by the label before it. Draws and end labels are
    // dropped, so a barrier inside a pass's label scope looks the same as one just after it.
    Lines lines;
    for (std::string const& line : log)
        if (line.rfind("Barrier", 0) == 0 || line.rfind("BeginDebugLabel", 0) == 0)
            lines.push_back(line);
    return lines;
}

TEST(SubresourceStateTracker, EndsResolveAgainstTheTotals)
{
    struct Case
    {
        u32 base;
        u32 count;
        u32 total;
        u32 end;
    };
    // A count of 0 or 0xFFFFFFFF runs to the end, and 3 + 9 is cut to the total of 5. In the last
    // case 4 + 0xFFFFFFFE would wrap to 2 in 32 bits, so the end must not be found by a plain
    // addition.
    Case const cases[] = {{0, 0, 5, 5}, {2, 0xFFFFFFFFu, 5, 5}, {2, 2, 5, 4}, {3, 9, 5, 5}, {4, 0xFFFFFFFEu, 5, 5}};
    for (Case const& c : cases)
        EXPECT_EQ(SubresourceStateTracker::ResolveEnd(c.base, c.count, c.total), c.end)
            << c.base << "+" << c.count << " of " << c.total;
}

TEST(SubresourceStateTracker, SplitsPerSubresourceAndCollapsesWhenAllAgree)
{
    // Counts of 0 mips and 0 layers are taken as one each.
    SubresourceStateTracker tracker(core::DefaultAllocator(), 0, 0, ResourceState::ShaderRead);
    EXPECT_EQ(tracker.MipCount(), 1u);
    EXPECT_EQ(tracker.LayerCount(), 1u);

    SubresourceStateTracker cube(core::DefaultAllocator(), 3, 2, ResourceState::ShaderRead);
    // The range reads first mip, mip count, first layer, layer count: here mip 1 of layer 1 alone.
    // GetState takes the mip before the layer.
    cube.SetState(RGSubresourceRange{1, 1, 1, 1}, ResourceState::RenderTarget);
    ASSERT_FALSE(cube.IsUniform());
    EXPECT_EQ(cube.GetState(1, 1), ResourceState::RenderTarget);
    EXPECT_EQ(cube.GetState(1, 0), ResourceState::ShaderRead);
    EXPECT_EQ(cube.GetState(9, 9), ResourceState::ShaderRead) << "outside: the uniform state";
    core::Array<ResourceState> const saved = cube.CopyStates();
    ASSERT_EQ(saved.Size(), 6u);
    // Saved states lie layer by layer, at layer * mip count + mip. With 3 mips, layer 1 mip 1 is
    // entry 4 of 6.
    EXPECT_EQ(saved[1 * 3 + 1], ResourceState::RenderTarget);

    // The same state again changes nothing; the whole range makes it uniform.
    SubresourceStateTracker same(core::DefaultAllocator(), 3, 2, ResourceState::CopyDst);
    // Setting the state a subresource already has must not split the tracker, or later barriers
    // would be issued piece by piece for no gain.
    same.SetState(1, 1, 0, 1, ResourceState::CopyDst);
    EXPECT_TRUE(same.IsUniform());
    // A default range covers the whole texture, so the one differing subresource is overwritten
    // and a single state is enough again.
    cube.SetState(RGSubresourceRange{}, ResourceState::CopySrc);
    EXPECT_TRUE(cube.IsUniform());
    EXPECT_EQ(cube.UniformState(), ResourceState::CopySrc);

    SubresourceStateTracker restored(core::DefaultAllocator(), 3, 2, ResourceState::Undefined);
    // The six saved states fit 3 mips by 2 layers, so they are used and the fallback General is
    // not.
    restored.InitFromStates(saved, ResourceState::General);
    EXPECT_EQ(restored.GetState(1, 1), ResourceState::RenderTarget);
    EXPECT_EQ(restored.GetState(0, 0), ResourceState::ShaderRead);
    core::Array<ResourceState> wrongSize;
    // Five states cannot describe six subresources, so the list is ignored and the fallback
    // applies to the whole texture.
    wrongSize.Resize(5, ResourceState::CopyDst);
    restored.InitFromStates(wrongSize, ResourceState::General);
    EXPECT_TRUE(restored.IsUniform());
    EXPECT_EQ(restored.UniformState(), ResourceState::General);
}

// Declares passes on a graph over the recording device. Tests either call Run and compare the log,
// or reset the solver and emit one pass's barriers at a time to look at the tracker in between.
class Barriers : public ::testing::Test
{
protected:
    // A texture of the caller's, imported in `initial`.
    RGHandle Import(char8_t const* name, u32 mips, core::Optional<ResourceState> final, ResourceState initial)
    {
        // `owned` makes the texture, and its name is what the barrier lines show. An empty `final`
        // asks for no closing transition.
        rhi::TextureView* view = nullptr;
        rhi::Texture* texture = owned.Make(name, 64, 64, mips, &view);
        return graph.ImportTarget(name, texture, view, final, initial);
    }

    // Gives the pass an empty body of the kind its type needs. NeverCull matters because most
    // results here are read by nobody, and a culled pass would take its barriers with it. A test
    // can set another body afterwards.
    PassBuilder Add(char8_t const* name, RGPassType type = RGPassType::Compute)
    {
        PassBuilder builder(*graph.AddPass(name, type));
        if (type == RGPassType::Render)
            builder.SetExecute([](rhi::RenderPassEncoder&) {});
        else
            builder.SetComputeExecute([](rhi::ComputePassEncoder&) {});
        return builder.NeverCull();
    }

    // The barrier lines between the debug labels of each pass, and after the last.
    Lines Run()
    {
        // Clears the log first, so the lines come from this Execute and not from creating the
        // textures.
        device.ClearLog();
        EXPECT_EQ(graph.Execute(&encoder), 0);
        return BarrierLines(device.log);
    }

    // Declared before the encoder, the textures and the graph, which all refer to it and so are
    // destroyed before it.
    testing::RecordingDevice device;
    testing::RecordingEncoder encoder{device};
    testing::CallerTextures owned{device};
    RenderGraph graph{core::DefaultAllocator(), &device};
};

// The first read moves CopyDst to ShaderRead; the second finds the state it needs and gets no
// barrier.
TEST_F(Barriers, ATextureSampledTwiceInARowIsTransitionedOnce)
{
    RGHandle const source = Import(u8"source", 1, {}, ResourceState::CopyDst);
    Add(u8"first").ReadTexture(source);
    Add(u8"second").ReadTexture(source);
    EXPECT_EQ(Run(), (Lines{"BeginDebugLabel first", "Barrier source 0x400>0x8", "BeginDebugLabel second"}));
}

TEST_F(Barriers, ConsecutiveReadWriteTargetsAreStillOrdered)
{
    // Blend a loads what the import held on entry, so even the first pass waits with 0x20>0x20. In
    // the next test the first pass clears instead and needs no such barrier.
    RGHandle const target = Import(u8"target", 1, {}, ResourceState::RenderTarget);
    Add(u8"blend a", RGPassType::Render).SetColorTarget(0, target, LoadOp::Load, StoreOp::Store);
    Add(u8"blend b", RGPassType::Render).SetColorTarget(0, target, LoadOp::Load, StoreOp::Store);
    Add(u8"overwrite", RGPassType::Render).SetColorTarget(0, target, LoadOp::Clear, StoreOp::Store);
    // The clear of the last pass writes over what blend b wrote: it waits too.
    EXPECT_EQ(Run(), (Lines{"BeginDebugLabel blend a", "Barrier target 0x20>0x20", "BeginDebugLabel blend b",
                            "Barrier target 0x20>0x20", "BeginDebugLabel overwrite", "Barrier target 0x20>0x20"}));
}

// An import that enters the frame as a render target is drawn at once, but a
// second pass writing it in the same state waits for the first.
TEST_F(Barriers, AWriteAfterAnEarlierWriteInTheSameStateIsOrdered)
{
    RGHandle const target = Import(u8"target", 1, {}, ResourceState::RenderTarget);
    // A transient starts Undefined, so its first write shows 0x0>0x10. In the second pass the
    // buffer and the target both repeat a write, and both waits go into one barrier call.
    RGHandle const data = graph.CreateTransientBuffer(u8"data", RGBufferDesc{64, rhi::BufferUsage::Storage});
    Add(u8"first", RGPassType::Render).SetColorTarget(0, target, LoadOp::Clear, StoreOp::Store).WriteStorage(data);
    Add(u8"second", RGPassType::Render).SetColorTarget(0, target, LoadOp::Clear, StoreOp::Store).WriteStorage(data);
    EXPECT_EQ(Run(), (Lines{"BeginDebugLabel first", "Barrier data 0x0>0x10", "BeginDebugLabel second",
                            "Barrier target 0x20>0x20, data 0x10>0x10"}));
}

TEST_F(Barriers, OneMipWrittenGoesPerSubresourceAndTheRestBringsItBack)
{
    // Five mips that all start as ShaderRead. Writing one of them must split the tracking, and
    // writing the other four and then that one again must bring back a single state.
    RGHandle const chain = Import(u8"chain", 5, {}, ResourceState::ShaderRead);
    // The range {2, 1, 0, 0} is mip 2 alone in every layer, since a layer count of 0 runs to the
    // end.
    RenderGraphPass& mip2 = Add(u8"mip2", RGPassType::Render)
                                .SetColorTarget(0, chain, LoadOp::Clear, StoreOp::Store, {}, {2, 1, 0, 0})
                                .Pass();
    // Two ranges that leave out mip 2: mips 0 and 1, then mip 3 up to the last, mip 4.
    RenderGraphPass& rest = Add(u8"rest").WriteStorage(chain, {0, 2, 0, 0}).WriteStorage(chain, {3, 0, 0, 0}).Pass();
    BarrierSolver& solver = graph.Barriers();
    // The solver is driven by hand because Run would emit both passes before the tracker could be
    // examined. Reset has to come first, as it loads the trackers from the graph's records.
    solver.Reset(graph.ResourceSpan());
    rhi::Texture* texture = graph.GetTexture(chain);
    solver.EmitBarriers(mip2, graph.ResourceSpan(), encoder);
    ASSERT_EQ(device.barriers.size(), 1u);
    ASSERT_EQ(device.barriers[0].textures.size(), 1u);
    rhi::TextureBarrier const& barrier = device.barriers[0].textures[0];
    EXPECT_EQ(barrier.baseMipLevel, 2u);
    EXPECT_EQ(barrier.mipLevelCount, 1u);
    EXPECT_EQ(barrier.baseArrayLayer, 0u);
    // The texture was still in one state, so a single barrier with the layer range left open is
    // enough.
    EXPECT_EQ(barrier.arrayLayerCount, rhi::kAllLayers);
    SubresourceStateTracker const* tracker = solver.GetTextureTracker(texture);
    ASSERT_NE(tracker, nullptr);
    EXPECT_FALSE(tracker->IsUniform());
    EXPECT_EQ(tracker->GetState(2, 0), ResourceState::RenderTarget);
    // For a split texture this query answers with its first subresource, so it still says
    // ShaderRead although mip 2 differs.
    EXPECT_EQ(solver.GetTextureState(texture), ResourceState::ShaderRead) << "mip 0 layer 0";

    // Storage writes of the other four mips, one barrier per mip.
    device.ClearLog();
    // The tracker is split by now, so each mip gets a barrier of its own with an explicit layer,
    // l0+1 in place of l0+*.
    solver.EmitBarriers(rest, graph.ResourceSpan(), encoder);
    EXPECT_EQ(device.log, (Lines{"Barrier chain 0x8>0x10 m0+1 l0+1, chain 0x8>0x10 m1+1 l0+1, "
                                 "chain 0x8>0x10 m3+1 l0+1, chain 0x8>0x10 m4+1 l0+1"}));
    // Mips 0, 1, 3 and 4 are ShaderWrite, but mip 2 is still RenderTarget.
    EXPECT_FALSE(tracker->IsUniform());
    // With the last differing mip written, all five agree and the tracker returns to one state.
    RenderGraphPass& mip2Storage = Add(u8"mip2 storage").WriteStorage(chain, {2, 1, 0, 1}).Pass();
    solver.EmitBarriers(mip2Storage, graph.ResourceSpan(), encoder);
    EXPECT_TRUE(tracker->IsUniform());
    EXPECT_EQ(tracker->UniformState(), ResourceState::ShaderWrite);
    EXPECT_EQ(solver.GetState(static_cast<int>(chain.index)), ResourceState::ShaderWrite);
}

// Mips 0 and 2 are never written and stay ShaderRead, so reading the whole chain must transition
// mips 1 and 3 alone. The first barrier shows l0+* because the texture was in one state until
// then; the later ones name single subresources.
TEST_F(Barriers, ReadingAMixedTextureWholeTransitionsOnlyTheMipsNotYetReadable)
{
    RGHandle const chain = Import(u8"chain", 4, {}, ResourceState::ShaderRead);
    Add(u8"write mip 1").WriteStorage(chain, {1, 1, 0, 0});
    Add(u8"copy into mip 3", RGPassType::Render)
        .SetColorTarget(0, chain, LoadOp::Clear, StoreOp::Store, {}, {3, 1, 0, 0});
    Add(u8"read all").ReadTexture(chain);
    EXPECT_EQ(Run(), (Lines{"BeginDebugLabel write mip 1", "Barrier chain 0x8>0x10 m1+1 l0+*",
                            "BeginDebugLabel copy into mip 3", "Barrier chain 0x8>0x20 m3+1 l0+1",
                            "BeginDebugLabel read all", "Barrier chain 0x10>0x8 m1+1 l0+1, chain 0x20>0x8 m3+1 l0+1"}));
}

// Nothing uses the target after `draw`, so its final transition comes directly after that pass and
// not at the end of the frame. It must stand after EndRenderPass, outside the render pass. The
// full log is compared because BarrierLines would hide that position.
TEST_F(Barriers, AnUnreadImportWithAFinalStateIsTransitionedRightAfterItsPass)
{
    RGHandle const target = Import(u8"target", 1, ResourceState::ShaderRead, ResourceState::RenderTarget);
    Add(u8"draw", RGPassType::Render).SetColorTarget(0, target, LoadOp::Clear, StoreOp::Store);
    Add(u8"unrelated");
    device.ClearLog();
    ASSERT_EQ(graph.Execute(&encoder), 0);
    Lines const expected{"BeginDebugLabel draw",
                         "BeginRenderPass draw color=target/",
                         "SetViewport 0 0 64 64 0 1",
                         "SetScissor 0 0 64 64",
                         "EndRenderPass",
                         "Barrier target 0x20>0x8",
                         "EndDebugLabel",
                         "BeginDebugLabel unrelated",
                         "BeginComputePass unrelated",
                         "EndComputePass",
                         "EndDebugLabel"};
    EXPECT_EQ(device.log, expected);
    EXPECT_EQ(graph.GetResourceState(target), ResourceState::ShaderRead);
}

// The final transition follows the last use, which changes between frames. Since a graph may reuse
// an earlier compile, a frame whose last use moved must not inherit the old place, and a frame
// that was compiled but not recorded must not disturb the next one.
TEST_F(Barriers, EachFrameLeavesAnImportInItsFinalStateAfterThatFramesLastUse)
{
    rhi::TextureView* view = nullptr;
    rhi::Texture* texture = owned.Make(u8"target", 64, 64, 1, &view);
    // Declares a frame and records it, or only compiles it.
    auto const frame = [&](int index, bool readLater, bool record)
    {
        graph.BeginFrame(index);
        RGHandle const target =
            graph.ImportTarget(u8"target", texture, view, ResourceState::CopySrc, ResourceState::RenderTarget);
        Add(u8"write").WriteStorage(target);
        // The second pass is added in every frame. Just its read of the target varies, so the
        // frames differ in usage and not in their list of passes.
        PassBuilder read = Add(u8"read");
        if (readLater)
            read.ReadTexture(target);
        Lines lines;
        if (record)
            lines = Run();
        else
            EXPECT_EQ(graph.Execute(nullptr), 0);
        graph.EndFrame();
        return lines;
    };
    // Here the write is the last use, and CopySrc (0x200) follows before the label of `read`. In
    // `late` the read is the last use, so the same final transition moves behind it.
    Lines const early{"BeginDebugLabel write", "Barrier target 0x20>0x10", "Barrier target 0x10>0x200",
                      "BeginDebugLabel read"};
    Lines const late{"BeginDebugLabel write", "Barrier target 0x20>0x10", "BeginDebugLabel read",
                     "Barrier target 0x10>0x8", "Barrier target 0x8>0x200"};
    // Alike frames reuse the last compile, also one only compiled before them.
    struct Step
    {
        bool readLater;
        bool record;
    };
    // Covers a repeat of each kind and a switch between them. Frames 4 and 6 are compiled only,
    // each followed by a recorded frame of the same kind.
    Step const steps[] = {{false, true},  {false, true}, {true, true},  {true, true},
                          {false, false}, {false, true}, {true, false}, {true, true}};
    for (int i = 0; i < 8; ++i)
        if (steps[i].record)
            EXPECT_EQ(frame(i, steps[i].readLater, true), steps[i].readLater ? late : early) << "frame " << i;
        else
            frame(i, steps[i].readLater, false);
}

// The second reader finds the buffer in ShaderRead already and gets no barrier.
TEST_F(Barriers, ABufferIsTransitionedOnlyWhenItsStateChanges)
{
    RGHandle const lights = graph.CreateTransientBuffer(u8"lights", {256, rhi::BufferUsage::Storage});
    Add(u8"fill").WriteStorage(lights);
    Add(u8"shade a").ReadBuffer(lights);
    Add(u8"shade b").ReadBuffer(lights);
    EXPECT_EQ(Run(), (Lines{"BeginDebugLabel fill", "Barrier lights 0x0>0x10", "BeginDebugLabel shade a",
                            "Barrier lights 0x10>0x8", "BeginDebugLabel shade b"}));
    // The second barrier call is the one from ShaderWrite to ShaderRead. Buffers are tracked
    // whole, so it covers offset 0 to the end.
    ASSERT_EQ(device.barriers[1].buffers.size(), 1u);
    EXPECT_EQ(device.barriers[1].buffers[0].offset, 0u);
    EXPECT_EQ(device.barriers[1].buffers[0].size, rhi::kWholeSize);
}

// The transition to ShaderRead is submitted behind the write itself, before the next label, so the
// sampling pass needs none of its own.
TEST_F(Barriers, ReadableAfterWriteTexturesAreMadeReadableAfterEachWrite)
{
    RGHandle const bloom = graph.CreateTransient(u8"bloom", {TextureFormat::RGBA16Float, 16, 16});
    graph.RequireReadableAfterWrite(bloom);
    Add(u8"downsample").WriteStorage(bloom);
    Add(u8"sample").ReadTexture(bloom);
    EXPECT_EQ(Run(), (Lines{"BeginDebugLabel downsample", "Barrier bloom 0x0>0x10", "Barrier bloom 0x10>0x8",
                            "BeginDebugLabel sample"}));
}

TEST_F(Barriers, ReadableAfterWriteAskedWhileRecordingHoldsForTheLaterWrites)
{
    RGHandle const bloom = graph.CreateTransient(u8"bloom", {TextureFormat::RGBA16Float, 16, 16});
    Add(u8"first write").WriteStorage(bloom);
    // Replaces the empty body from Add. The request arrives while the frame is being recorded,
    // after the first write: that write keeps the ordinary barrier at its reader, and the second
    // write is the first to get a closing transition of its own.
    Add(u8"asks").ReadTexture(bloom).SetComputeExecute([this, bloom](rhi::ComputePassEncoder&)
                                                       { graph.RequireReadableAfterWrite(bloom); });
    Add(u8"second write").WriteStorage(bloom);
    EXPECT_EQ(Run(), (Lines{"BeginDebugLabel first write", "Barrier bloom 0x0>0x10", "BeginDebugLabel asks",
                            "Barrier bloom 0x10>0x8", "BeginDebugLabel second write", "Barrier bloom 0x8>0x10",
                            "Barrier bloom 0x10>0x8"}));
}

// Barriers apply to the texture, not to the handle, so two records of one texture must agree on
// its state. The alias is imported without states and takes CopySrc from the first record. A null
// texture and an index past the records both answer Undefined.
TEST_F(Barriers, TwoRecordsOfOneTextureShareItsTracker)
{
    RGHandle const first = Import(u8"shared", 1, {}, ResourceState::CopySrc);
    RGHandle const second = graph.ImportTarget(u8"alias", graph.GetTexture(first), graph.GetTextureView(first));
    BarrierSolver& solver = graph.Barriers();
    solver.Reset(graph.ResourceSpan());
    EXPECT_EQ(solver.GetState(static_cast<int>(second.index)), ResourceState::CopySrc)
        << "an unknown state takes the known one";
    EXPECT_EQ(solver.GetTextureState(graph.GetTexture(first)), ResourceState::CopySrc);
    EXPECT_EQ(solver.GetTextureState(nullptr), ResourceState::Undefined);
    EXPECT_EQ(solver.GetState(99), ResourceState::Undefined);
}

TEST_F(Barriers, ASecondResetOverTheSameTexturesStartsFromTheRecordsAgain)
{
    RGHandle const first = Import(u8"shared", 1, {}, ResourceState::CopySrc);
    RGHandle const second = graph.ImportTarget(u8"alias", graph.GetTexture(first), graph.GetTextureView(first));
    BarrierSolver& solver = graph.Barriers();
    solver.Reset(graph.ResourceSpan());
    // Changes the tracker behind the records' back; the next Reset must discard this and start
    // from the states in the records.
    solver.GetTextureTracker(graph.GetTexture(first))->SetState(0, 1, 0, 1, ResourceState::RenderTarget);
    graph.Resolve(first)->state = ResourceState::CopyDst;
    solver.Reset(graph.ResourceSpan());
    // The edited record gives CopyDst, not the RenderTarget set on the tracker, and the alias,
    // whose own state is still unknown, follows it.
    EXPECT_EQ(solver.GetTextureState(graph.GetTexture(first)), ResourceState::CopyDst);
    EXPECT_TRUE(solver.GetTextureTracker(graph.GetTexture(first))->IsUniform());
    EXPECT_EQ(solver.GetState(static_cast<int>(second.index)), ResourceState::CopyDst);
    // Both records now have a known state and disagree. The shared tracker takes the later one,
    // while asking by the first record's index still gives that record's own CopyDst.
    graph.Resolve(second)->state = ResourceState::ShaderRead;
    solver.Reset(graph.ResourceSpan());
    EXPECT_EQ(solver.GetTextureState(graph.GetTexture(first)), ResourceState::ShaderRead)
        << "the later record's known state wins";
    EXPECT_EQ(solver.GetState(static_cast<int>(first.index)), ResourceState::CopyDst);
}

// The graph keeps the texture between frames, so a split state has to be saved when a frame ends.
// Otherwise the next frame would start mip 1 from the wrong state.
TEST_F(Barriers, PersistentTexturesCarryTheirPerSubresourceStatesAcrossFrames)
{
    rhi::TextureView* view = nullptr;
    rhi::Texture* texture = owned.Make(u8"history", 64, 64, 2, &view);
    RGHandle const history = graph.RegisterPersistent(u8"history", texture, view);
    Add(u8"write mip 1").WriteStorage(history, {1, 1, 0, 0});
    EXPECT_EQ(Run(), (Lines{"BeginDebugLabel write mip 1", "Barrier history 0x0>0x10 m1+1 l0+*"}));
    PersistentResource const& holder = *graph.Resolve(history)->persistent;
    EXPECT_FALSE(holder.fresh);
    // The mips differ, so the states are saved one by one: entry 0, never touched, is Undefined
    // and entry 1 is ShaderWrite. The single saved state agrees with mip 0.
    EXPECT_EQ(holder.savedState, ResourceState::Undefined);
    ASSERT_EQ(holder.savedStates.Size(), 2u);
    EXPECT_EQ(holder.savedStates[1], ResourceState::ShaderWrite);

    graph.EndFrame();
    graph.BeginFrame(1);
    // The handle stays valid in the next frame without registering again. Each mip leaves from its
    // own saved state, 0x0 for mip 0 and 0x10 for mip 1.
    Add(u8"read all").ReadTexture(history);
    EXPECT_EQ(Run(),
              (Lines{"BeginDebugLabel read all", "Barrier history 0x0>0x8 m0+1 l0+1, history 0x10>0x8 m1+1 l0+1"}));
    // After the read both mips agree, so the list is emptied and one state is enough.
    EXPECT_TRUE(holder.savedStates.IsEmpty());
    EXPECT_EQ(holder.savedState, ResourceState::ShaderRead);
    EXPECT_EQ(graph.GetResourceState(history), ResourceState::ShaderRead);
}

// A frame declared alike on a graph that may replay the barriers of an
// earlier frame and on one whose passes all have a condition, which never
// does: both record the same barriers and end in the same states.
class AlikeFrames : public ::testing::Test
{
protected:
    // What a frame does differently from the plain one. Each value stands for something that could
    // make an earlier frame's barriers wrong for this frame or for the one after it.
    enum class Change
    {
        None,
        ReadableDeclared,
        // Set on the record after declaring, past RequireReadableAfterWrite.
        ReadableField,
        // A holder of the caller's given to the transient's record after declaring.
        HolderField,
        // This change and the ones below are made from inside the `post` pass while the frame is
        // being recorded, so they come too late for any check made before recording starts.
        ReadableAfterWrite,
        Swap,
        Declare,
        Condition
    };
    // One frame of the sequence. `initial` and `final` are the target's states, `otherTarget`
    // imports the second texture under the same name, and `what` is printed when the comparison
    // fails.
    struct Step
    {
        char const* what;
        ResourceState initial;
        ResourceState final;
        bool otherTarget;
        Change change;
    };
    // One graph with textures of its own, so neither side changes the states of the other. The
    // labels are the same on both sides, which lets the logs be compared directly.
    struct Side
    {
        Side(testing::RecordingDevice& device, testing::CallerTextures& owned, bool conditioned)
            : graph(core::DefaultAllocator(), &device), conditioned(conditioned)
        {
            // Labelled apart: a replay that kept the first one's barriers would name it.
            targets[0] = owned.Make(u8"target", 32, 32, 1, &views[0]);
            targets[1] = owned.Make(u8"other target", 32, 32, 1, &views[1]);
            rhi::Texture* a = owned.Make(u8"history a", 32, 32, 1, &historyViews[0]);
            rhi::Texture* b = owned.Make(u8"history b", 32, 32, 1, &historyViews[1]);
            history = graph.RegisterPersistentPingPong(u8"history", a, b, historyViews[0], historyViews[1]);
            held = owned.Make(u8"held", 32, 32, 1, &heldView);
        }

        RenderGraph graph;
        // When set, every pass gets a condition that is always true. The frame's work is the same,
        // but the graph then emits its barriers each time.
        bool conditioned;
        rhi::Texture* targets[2] = {};
        rhi::TextureView* views[2] = {};
        rhi::TextureView* historyViews[2] = {};
        RGHandle history;
        rhi::Texture* held = nullptr;
        rhi::TextureView* heldView = nullptr;
    };

    // Declares four passes, draw, post, blur and present, applies the step's change at its moment,
    // and returns the barrier lines together with the states in which the frame ends.
    Lines Frame(Side& side, int index, Step const& step)
    {
        RenderGraph& graph = side.graph;
        graph.BeginFrame(index);
        int const t = step.otherTarget ? 1 : 0;
        RGHandle const target = graph.ImportTarget(u8"target", side.targets[t], side.views[t], step.final, step.initial);
        RGHandle const color = graph.CreateTransient(u8"color", {TextureFormat::RGBA8Unorm, 32, 32});
        if (step.change == Change::ReadableDeclared)
            graph.RequireReadableAfterWrite(color);
        if (step.change == Change::ReadableField)
            graph.Resolve(color)->readableAfterWrite = true;
        // `color` is declared as a transient, but its record now holds a persistent resource
        // around the `held` texture, which was made outside the graph.
        if (step.change == Change::HolderField)
            graph.Resolve(color)->persistent =
                core::MakeUnique<PersistentResource>(graph.Allocator(), graph.Allocator(), side.held, side.heldView);
        // A condition goes on every pass of the conditioned side, because a pass without one could
        // let the graph replay.
        auto const add = [&](char8_t const* name, RGPassType type)
        {
            PassBuilder builder(*graph.AddPass(name, type));
            if (side.conditioned)
                builder.EnableIf([] { return true; });
            return builder;
        };
        add(u8"draw", RGPassType::Render)
            .ReadTexture(side.history)
            .SetColorTarget(0, color, LoadOp::Clear, StoreOp::Store)
            .SetExecute([](rhi::RenderPassEncoder&) {});
        // The second pass, so changes made in its body come after the barriers of `draw` and
        // before those of `blur`.
        add(u8"post", RGPassType::Compute)
            .ReadTexture(color)
            .WriteStorage(target)
            .SetComputeExecute(
                [&graph, &side, color, change = step.change](rhi::ComputePassEncoder&)
                {
                    if (change == Change::ReadableAfterWrite)
                        graph.RequireReadableAfterWrite(color);
                    else if (change == Change::Swap)
                        graph.SwapPingPong(side.history);
                    else if (change == Change::Declare)
                        graph.CreateTransient(u8"late", {TextureFormat::RGBA8Unorm, 8, 8});
                    else if (change == Change::Condition)
                        graph.Passes()[2]->enableIf = [] { return false; };
                });
        // Writes `color` again after it was read and writes the history that `draw` read, so both
        // change state late in the frame.
        add(u8"blur", RGPassType::Compute)
            .ReadWriteStorage(color)
            .WriteStorage(side.history)
            .SetComputeExecute([](rhi::ComputePassEncoder&) {});
        add(u8"present", RGPassType::Render)
            .ReadTexture(color)
            .SetColorTarget(0, target, LoadOp::Load, StoreOp::Store)
            .SetExecute([](rhi::RenderPassEncoder&) {});
        device.ClearLog();
        EXPECT_EQ(graph.Execute(&encoder), 0);
        Lines lines = BarrierLines(device.log);
        // The end states are added as text, so one comparison of lines covers them too. They must
        // be read before EndFrame closes the frame.
        lines.push_back("target ends in " + std::to_string(static_cast<u32>(graph.GetResourceState(target))));
        lines.push_back("history ends in " + std::to_string(static_cast<u32>(graph.GetResourceState(side.history))));
        lines.push_back("target texture " + std::to_string(static_cast<u32>(
                                                graph.Barriers().GetTextureState(side.targets[t]))));
        graph.EndFrame();
        return lines;
    }

    testing::RecordingDevice device;
    testing::RecordingEncoder encoder{device};
    testing::CallerTextures owned{device};
};

TEST_F(AlikeFrames, RecordTheBarriersAndEndStatesOfAFrameThatEmitsThem)
{
    ResourceState const rt = ResourceState::RenderTarget;
    ResourceState const src = ResourceState::CopySrc;
    // Each change is followed by at least one plain frame. The changed frame shows that old
    // barriers are not replayed where they no longer fit, and the plain ones after it that the
    // change does not linger in a later replay.
    Step const steps[] = {
        {"first", rt, src, false, Change::None},
        {"alike", rt, src, false, Change::None},
        {"alike again", rt, src, false, Change::None},
        {"readable-after-write asked while declaring", rt, src, false, Change::ReadableDeclared},
        {"alike after that request", rt, src, false, Change::None},
        {"alike once again", rt, src, false, Change::None},
        {"readable-after-write set on the record", rt, src, false, Change::ReadableField},
        {"alike after the record was set", rt, src, false, Change::None},
        {"alike before a holder", rt, src, false, Change::None},
        {"a holder given to the record", rt, src, false, Change::HolderField},
        {"alike after the holder", rt, src, false, Change::None},
        {"readable-after-write asked while recording", rt, src, false, Change::ReadableAfterWrite},
        {"alike after it", rt, src, false, Change::None},
        {"alike once more", rt, src, false, Change::None},
        {"another initial state", ResourceState::ShaderRead, src, false, Change::None},
        {"alike with it", ResourceState::ShaderRead, src, false, Change::None},
        {"another final state", rt, ResourceState::ShaderRead, false, Change::None},
        {"alike with that", rt, ResourceState::ShaderRead, false, Change::None},
        {"the first final state again, alone changed", rt, src, false, Change::None},
        {"another target texture", rt, src, true, Change::None},
        {"alike on it", rt, src, true, Change::None},
        {"history swapped while recording", rt, src, false, Change::Swap},
        {"alike after the swap", rt, src, false, Change::None},
        {"alike after that", rt, src, false, Change::None},
        {"a transient declared while recording", rt, src, false, Change::Declare},
        {"alike after the declaration", rt, src, false, Change::None},
        {"alike at last", rt, src, false, Change::None},
        {"a later pass given a false condition while recording", rt, src, false, Change::Condition},
        {"alike after the skipped pass", rt, src, false, Change::None},
    };
    // `warm` may replay and `reference` may not. Both go through the same steps with the same
    // frame indices.
    Side warm(device, owned, false);
    Side reference(device, owned, true);
    for (usize i = 0; i < std::size(steps); ++i)
    {
        Lines const replayed = Frame(warm, static_cast<int>(i), steps[i]);
        Lines const emitted = Frame(reference, static_cast<int>(i), steps[i]);
        EXPECT_EQ(replayed, emitted) << steps[i].what;
        // Four pass labels and three end-state lines make 7, so a longer list means that barriers
        // were recorded. Two logs without any would otherwise compare equal and prove nothing.
        EXPECT_GT(emitted.size(), 7u) << steps[i].what;
    }
}

// A recording whose lists had no room for every barrier it submitted (an
// allocation failed and the handler went on) is not replayed: the frames
// after it submit what emitting submits, as on a graph that never replays.
TEST(AlikeFramesWithoutRoom, ARecordingMissingBarriersIsNotReplayed)
{
    // Used by the `warm` graph alone, so failures can be forced there without touching the
    // reference.
    core::testing::CountingAllocator allocator;
    testing::RecordingDevice device;
    testing::RecordingEncoder encoder{device};
    testing::CallerTextures owned{device};
    // Enough imports that the recording's lists have to grow when the number of barriers doubles.
    constexpr int kImports = 64;
    rhi::Texture* textures[kImports] = {};
    rhi::TextureView* views[kImports] = {};
    for (int i = 0; i < kImports; ++i)
        textures[i] = owned.Make(u8"import", 16, 16, 1, &views[i]);
    // Every import is read by a pass of its own and ends as a render target.
    auto const frame = [&](RenderGraph& graph, int index, ResourceState initial, bool conditioned, bool failing)
    {
        // Declares and records one frame of 64 passes on the given graph and returns its barrier
        // lines. `failing` makes allocations fail, but just during Execute, so the declarations
        // themselves are complete.
        graph.BeginFrame(index);
        for (int i = 0; i < kImports; ++i)
        {
            RGHandle const handle =
                graph.ImportTarget(u8"import", textures[i], views[i], ResourceState::RenderTarget, initial);
            PassBuilder builder(*graph.AddPass(u8"read", RGPassType::Compute));
            builder.ReadTexture(handle).SetComputeExecute([](rhi::ComputePassEncoder&) {}).NeverCull();
            if (conditioned)
                builder.EnableIf([] { return true; });
        }
        device.ClearLog();
        int failures = 0;
        {
            // A failed allocation raises an assertion. The capture keeps that from ending the test
            // and counts it, and the inner scope ends the capture before the checks below.
            core::testing::ScopedAssertCapture capture;
            allocator.failNext = failing;
            EXPECT_EQ(graph.Execute(&encoder), 0);
            allocator.failNext = false;
            failures = capture.Count();
        }
        // Makes sure that the frame meant to fail really ran out of room and that the others did
        // not; otherwise the test could pass without reaching its case.
        EXPECT_EQ(failures > 0, failing) << "frame " << index;
        Lines lines = BarrierLines(device.log);
        graph.EndFrame();
        return lines;
    };
    ResourceState const read = ResourceState::ShaderRead;
    ResourceState const target = ResourceState::RenderTarget;
    struct Step
    {
        ResourceState initial;
        bool failing;
    };
    // Started as read, the frames submit the final transitions only; started
    // as render targets, twice as many barriers, for which the recording's
    // lists must grow while allocations fail.
    Step const steps[] = {{read, false}, {read, false}, {target, true}, {target, false}, {target, false}};
    {
        // The inner scope destroys both graphs before the count of live allocations is checked.
        RenderGraph warm(allocator, &device);
        RenderGraph reference(core::DefaultAllocator(), &device);
        for (usize i = 0; i < std::size(steps); ++i)
        {
            Lines const replayed = frame(warm, static_cast<int>(i), steps[i].initial, false, steps[i].failing);
            // The reference gets the conditions and never the failure, so its log is the full list
            // of barriers.
            Lines const emitted = frame(reference, static_cast<int>(i), steps[i].initial, true, false);
            EXPECT_EQ(replayed, emitted) << "frame " << i;
            // 64 labels and 64 final transitions make 128 lines when the imports start as read.
            // Started as render targets they also need 64 transitions to ShaderRead, which makes
            // 192.
            EXPECT_GE(emitted.size(), steps[i].initial == read ? 2u * kImports : 3u * kImports) << "frame " << i;
        }
    }
    // Every block the `warm` graph took has been given back, including those of the frame whose
    // allocations failed.
    EXPECT_EQ(allocator.live, 0);
}

} // namespace
} // namespace foundation::rendergraph
