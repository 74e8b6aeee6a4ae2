/*
 * Runs small graphs against a device and encoder that write down what they are asked to do, and
 * compares those lines and the recorded render pass descriptors with expected ones. Tests declare
 * imports, transients and passes; Run then clears the log, executes the graph and returns the new
 * lines, so order is checked as well as content. Tests over several frames keep one graph, whose
 * frame index picks the slot in which released objects wait until it comes round. In barrier lines
 * the state before stands left of the state after, with 0x0 for Undefined and 0x800 for Present.
 */
#include "Foundation/Core/Support/CountingAllocator.h"
#include "Foundation/RenderGraph/PassBuilder.h"
#include "Foundation/RenderGraph/RenderGraph.h"
#include "Foundation/RenderGraph/Support/RecordingDevice.h"
#include "Support/LogCapture.h"

#include <algorithm>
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

// Imported textures are made through 'owned', outside the graph, so they stay usable when the
// graph is reset between cases.
class Execution : public ::testing::Test
{
protected:
    // view is an out parameter that may stay null when the caller needs no view. It comes before
    // mips here but after it in Make, so the two argument lists are not interchangeable.
    rhi::Texture* MakeTexture(char8_t const* label, u32 width, u32 height, rhi::TextureView** view = nullptr,
                              u32 mips = 1)
    {
        return owned.Make(label, width, height, mips, view);
    }

    // The back buffer: a 1280 x 720 import left ready to present.
    RGHandle BackBuffer()
    {
        rhi::TextureView* view = nullptr;
        rhi::Texture* texture = MakeTexture(u8"back", 1280, 720, &view);
        // The last two arguments are the state to leave the texture in and the state it arrives
        // in, in that order. Undefined gives the 0x0 on the left of the first barrier, Present the
        // 0x800 on the right of the last.
        return graph.ImportTarget(u8"back", texture, view, ResourceState::Present, ResourceState::Undefined);
    }

    PassBuilder Render(char8_t const* name)
    {
        // The callback keeps the name pointer, not a copy of the text, and runs inside Execute, so
        // the name has to live until then; the string literals passed in this suite do. Its log
        // line shows when the callback ran. A later SetExecute on the returned builder replaces
        // it.
        return PassBuilder(*graph.AddPass(name, RGPassType::Render))
            .SetExecute(
                [this, name](rhi::RenderPassEncoder& pass)
                {
                    device.Log("execute " + testing::Text(name));
                    pass.Draw(3, 1, 0, 0);
                });
    }

    Lines Run()
    {
        // Lines logged while declaring are dropped here, so the result covers the execution alone,
        // including a compilation that Execute does itself.
        device.ClearLog();
        EXPECT_EQ(graph.Execute(&encoder), 0);
        return device.log;
    }

    // Members are destroyed in reverse order, the graph first and the device last. Encoder,
    // textures and graph refer to the device, and the graph releases its objects through it, so
    // the device has to be declared before them.
    testing::RecordingDevice device;
    testing::RecordingEncoder encoder{device};
    testing::CallerTextures owned{device};
    RenderGraph graph{core::DefaultAllocator(), &device};
};

TEST_F(Execution, APassRecordsInsideItsLabelAndTheBackBufferEndsReadyToPresent)
{
    RGHandle const back = BackBuffer();
    Render(u8"clear").SetColorTarget(0, back, LoadOp::Clear, StoreOp::Store, {0.1f, 0.2f, 0.3f, 1.0f});
    // The first barrier comes before BeginRenderPass and the last after EndRenderPass, both inside
    // the pass's label. The pass sets no viewport, so 1280 x 720 is taken from its attachment.
    EXPECT_EQ(Run(), (Lines{"BeginDebugLabel clear", "Barrier back 0x0>0x20", "BeginRenderPass clear color=back/",
                            "SetViewport 0 0 1280 720 0 1", "SetScissor 0 0 1280 720", "execute clear", "Draw 3 1",
                            "EndRenderPass", "Barrier back 0x20>0x800", "EndDebugLabel"}));
    ASSERT_EQ(device.renderPasses.size(), 1u);
    rhi::RenderPassDesc const& desc = device.renderPasses[0].desc;
    EXPECT_EQ(desc.colorAttachmentCount, 1u);
    EXPECT_EQ(desc.colorAttachments[0].view, graph.GetTextureView(back));
    EXPECT_EQ(desc.colorAttachments[0].loadOp, LoadOp::Clear);
    EXPECT_EQ(desc.colorAttachments[0].storeOp, StoreOp::Store);
    EXPECT_EQ(desc.colorAttachments[0].clearValue.g, 0.2f);
    EXPECT_FALSE(desc.depthStencilAttachment.HasValue());
    EXPECT_FALSE(desc.bundlesOnly);
    EXPECT_EQ(device.renderPasses[0].label, "clear");
    EXPECT_EQ(graph.GetResourceState(back), ResourceState::Present);
}

TEST_F(Execution, ANullEncoderOnlyCompiles)
{
    RGHandle const back = BackBuffer();
    RGHandle const scratch = graph.CreateTransient(u8"scratch", {TextureFormat::RGBA8Unorm, 8, 8});
    Render(u8"draw").ReadTexture(scratch).SetColorTarget(0, back, LoadOp::Clear, StoreOp::Store);
    PassBuilder(*graph.AddPass(u8"fill", RGPassType::Compute)).WriteStorage(scratch);
    device.ClearLog();
    // Execute compiles, gives the transients their textures and stops there, so scratch remains
    // held for a later execution.
    EXPECT_EQ(graph.Execute(nullptr), 0);
    EXPECT_TRUE(graph.IsCompiled());
    EXPECT_NE(graph.GetTexture(scratch), nullptr) << "transients are not returned";
    EXPECT_TRUE(device.barriers.empty());
    EXPECT_TRUE(device.renderPasses.empty());
    // Executing later records with what the compilation made.
    Lines const lines = Run();
    EXPECT_EQ(device.Lines("CreateTexture ").size(), 0u);
    EXPECT_EQ(graph.GetTexture(scratch), nullptr) << "returned at the end of the execution";
    // The free entry is the texture of scratch, handed back by the second Execute. back is an
    // import and does not enter the pool.
    EXPECT_EQ(graph.Pool()->Free().Size(), 1u);
}

TEST_F(Execution, ALastUserSkippedByItsConditionStillLeavesTheTargetInItsFinalState)
{
    RGHandle const back = BackBuffer();
    Render(u8"first").SetColorTarget(0, back, LoadOp::Clear, StoreOp::Store);
    // 'skipped' is the last declared user of back, and in other tests the transition to Present is
    // recorded with the last user. The condition turns this pass off, so the transition has to be
    // made up for at the end of the run.
    Render(u8"skipped").SetColorTarget(0, back, LoadOp::Load, StoreOp::Store).EnableIf([] { return false; });
    Render(u8"unrelated")
        .NeverCull()
        .SetColorTarget(0, graph.CreateTransient(u8"other", {TextureFormat::RGBA8Unorm, 4, 4}), LoadOp::Clear,
                        StoreOp::Store);
    Lines const lines = Run();
    EXPECT_EQ(device.Lines("BeginDebugLabel"), (Lines{"BeginDebugLabel first", "BeginDebugLabel unrelated"}));
    ASSERT_FALSE(lines.empty());
    // The barrier is the very last line, past the closing label of 'unrelated'. back gets two
    // barriers in this run: 0x0>0x20 for 'first' and this one.
    EXPECT_EQ(lines.back(), "Barrier back 0x20>0x800") << "after every pass";
    EXPECT_EQ(device.Lines("Barrier back").size(), 2u);
}

// A frame declared as the one before and then edited through the records
// the graph hands out runs as edited; the unchanged frames around it run as
// declared. A kept pass with nothing between it and the others runs where
// it was declared, once the passes ready before it have run.
TEST_F(Execution, AnEditAfterDeclaringAnUnchangedFrameIsHonoured)
{
    // One texture and view serve the whole test, so unchanged frames declare the same thing and
    // differ in nothing but the frame index.
    rhi::TextureView* backView = nullptr;
    rhi::Texture* const backTexture = MakeTexture(u8"back", 1280, 720, &backView);
    // apply is a plain function pointer, so the lambdas in the table cannot capture and receive
    // the graph and the handle as arguments. 'edited' and editedViewport are what the edited frame
    // should log: its execute lines and its first viewport.
    struct Case
    {
        char const* edit;
        void (*apply)(RenderGraph& graph, RGHandle scratch);
        Lines edited;
        char const* editedViewport;
    };
    // 'side' draws into a texture nobody reads, so it is culled from a plain frame and has no line
    // here.
    Lines const plain = {"execute fill", "execute main"};
    char const* const plainViewport = "SetViewport 0 0 64 64 0 1";
    // Passes are indexed in order of declaration: 0 is fill, 1 main and 2 side. The first two
    // edits keep 'side' from being culled. The condition stops 'main' alone: 'fill', whose output
    // it would have read, still runs. The width edit shrinks scratch from 64 to 16, so 'fill' gets
    // a 16 x 64 viewport.
    Case const cases[] = {
        {"never cull", [](RenderGraph& graph, RGHandle) { graph.Passes()[2]->neverCull = true; },
         {"execute fill", "execute side", "execute main"}, plainViewport},
        {"side effects", [](RenderGraph& graph, RGHandle) { graph.Passes()[2]->hasSideEffects = true; },
         {"execute fill", "execute side", "execute main"}, plainViewport},
        {"condition", [](RenderGraph& graph, RGHandle) { graph.Passes()[1]->enableIf = [] { return false; }; },
         {"execute fill"}, plainViewport},
        {"width", [](RenderGraph& graph, RGHandle scratch) { graph.Resolve(scratch)->textureDesc.width = 16; },
         plain, "SetViewport 0 0 16 64 0 1"},
    };
    for (Case const& c : cases)
    {
        for (int frame = 0; frame < 5; ++frame)
        {
            // Frames 0 to 2 are alike and let the graph settle, frame 3 is edited, and frame 4
            // shows that nothing of the edit stays behind.
            bool const edited = frame == 3;
            SCOPED_TRACE(::testing::Message() << c.edit << ", frame " << frame);
            graph.BeginFrame(frame);
            RGHandle const back =
                graph.ImportTarget(u8"back", backTexture, backView, ResourceState::Present, ResourceState::Undefined);
            RGHandle const scratch = graph.CreateTransient(u8"scratch", {TextureFormat::RGBA8Unorm, 64, 64});
            RGHandle const unread = graph.CreateTransient(u8"unread", {TextureFormat::RGBA8Unorm, 64, 64});
            Render(u8"fill").SetColorTarget(0, scratch, LoadOp::Clear, StoreOp::Store);
            Render(u8"main").ReadTexture(scratch).SetColorTarget(0, back, LoadOp::Clear, StoreOp::Store);
            Render(u8"side").SetColorTarget(0, unread, LoadOp::Clear, StoreOp::Store);
            // The edit is made after the last declaration and straight on the records, so no
            // declaring call tells the graph about it; Execute has to find it in the records
            // themselves.
            if (edited)
                c.apply(graph, scratch);
            Run();
            EXPECT_EQ(device.Lines("execute "), edited ? c.edited : plain);
            Lines const viewports = device.Lines("SetViewport ");
            ASSERT_FALSE(viewports.empty());
            // The first viewport belongs to 'fill', which runs first in each case and draws into
            // scratch.
            EXPECT_EQ(viewports.front(), edited ? c.editedViewport : plainViewport);
            graph.EndFrame();
        }
        // The next case starts without the frames this one left in the graph.
        graph.Reset();
    }
}

// Steady frames replay the barriers of the first one; every record, the
// transients' included, must still end each frame in the state a graph made
// for that frame alone, which emits its barriers, leaves it in.
TEST_F(Execution, EveryRecordEndsAsInAFreshGraphWhileTheBarriersAreReplayed)
{
    rhi::TextureView* backView = nullptr;
    rhi::Texture* const backTexture = MakeTexture(u8"back", 1280, 720, &backView);
    // The graph is a parameter so that the same declarations go to the fresh graph and to the
    // reused one. The transients differ in use: color is written and then read by two passes,
    // storage is written and read once, and written and unread are not read at all.
    auto const declare = [&](RenderGraph& g)
    {
        RGHandle const back =
            g.ImportTarget(u8"back", backTexture, backView, ResourceState::Present, ResourceState::Undefined);
        RGHandle const color = g.CreateTransient(u8"color", {TextureFormat::RGBA8Unorm, 64, 64});
        RGHandle const storage = g.CreateTransient(u8"storage", {TextureFormat::RGBA8Unorm, 64, 64});
        RGHandle const written = g.CreateTransient(u8"written", {TextureFormat::RGBA8Unorm, 64, 64});
        RGHandle const unread = g.CreateTransient(u8"unread", {TextureFormat::RGBA8Unorm, 64, 64});
        PassBuilder(*g.AddPass(u8"fill", RGPassType::Render))
            .SetColorTarget(0, color, LoadOp::Clear, StoreOp::Store)
            .SetColorTarget(1, unread, LoadOp::Clear, StoreOp::Store)
            .SetExecute([](rhi::RenderPassEncoder& pass) { pass.Draw(3, 1, 0, 0); });
        PassBuilder(*g.AddPass(u8"blur", RGPassType::Compute))
            .ReadTexture(color)
            .WriteStorage(storage)
            .WriteStorage(written)
            .SetComputeExecute([](rhi::ComputePassEncoder& pass) { pass.Dispatch(1, 1, 1); });
        PassBuilder(*g.AddPass(u8"present", RGPassType::Render))
            .ReadTexture(storage)
            .ReadTexture(color)
            .SetColorTarget(0, back, LoadOp::Clear, StoreOp::Store)
            .SetExecute([](rhi::RenderPassEncoder& pass) { pass.Draw(3, 1, 0, 0); });
    };
    // By name: a graph reused across frames hands its slots out in another order.
    auto const states = [](RenderGraph const& g)
    {
        // Entries of the resource list can be null, hence the check. Sorting makes the result
        // independent of slot order, so two graphs can be compared line by line.
        Lines lines;
        for (RenderGraphResource const* resource : g.Resources())
            if (resource != nullptr)
                lines.push_back(testing::Text(resource->name.View()) + " " + testing::StateText(resource->state));
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    for (int frame = 0; frame < 4; ++frame)
    {
        SCOPED_TRACE(::testing::Message() << "frame " << frame);
        // This graph runs a single frame and so has no earlier one to replay. It shares the device
        // and encoder with the fixture's graph and is reset before that one runs.
        RenderGraph fresh{core::DefaultAllocator(), &device};
        fresh.BeginFrame(0);
        declare(fresh);
        EXPECT_EQ(fresh.Execute(&encoder), 0);
        Lines const expected = states(fresh);
        fresh.EndFrame();
        fresh.Reset();

        graph.BeginFrame(frame);
        declare(graph);
        Run();
        // The states are read before EndFrame, the same point at which they were taken from the
        // fresh graph.
        EXPECT_EQ(states(graph), expected);
        graph.EndFrame();
    }
    graph.Reset();
}

TEST_F(Execution, BundlesReplaceTheExecuteCallback)
{
    RGHandle const back = BackBuffer();
    rhi::RenderBundle bundles[2];
    // Render has already installed an execute callback. The bundle callback set on top takes its
    // place, so no 'execute' line may appear in the log.
    Render(u8"bundled")
        .SetColorTarget(0, back, LoadOp::Clear, StoreOp::Store)
        .SetBundleExecute(
            [&](rhi::CommandEncoder&, core::Array<rhi::RenderBundle*>& out)
            {
                device.Log("bundles");
                out.PushBack(&bundles[0]);
                out.PushBack(&bundles[1]);
            });
    Render(u8"empty")
        .SetColorTarget(0, back, LoadOp::Load, StoreOp::Store)
        .SetBundleExecute([&](rhi::CommandEncoder&, core::Array<rhi::RenderBundle*>&) { device.Log("no bundles"); });
    Run();
    EXPECT_EQ(device.Lines("execute"), Lines{});
    // 'empty' hands over no bundle and adds no ExecuteBundles line, although its render pass
    // begins and ends like the other.
    EXPECT_EQ(device.Lines("ExecuteBundles"), Lines{"ExecuteBundles 2"});
    // Bundles are made before their render pass begins; an empty list still clears.
    Lines const order = device.Lines("bundles");
    ASSERT_EQ(device.renderPasses.size(), 2u);
    // bundlesOnly follows from the kind of callback, not from the number of bundles, so it is set
    // for the empty list too.
    EXPECT_TRUE(device.renderPasses[0].desc.bundlesOnly);
    EXPECT_TRUE(device.renderPasses[1].desc.bundlesOnly);
    auto const position = [&](std::string const& line)
    { return std::find(device.log.begin(), device.log.end(), line) - device.log.begin(); };
    EXPECT_LT(position("bundles"), position("BeginRenderPass bundled color=back/ bundles"));
    EXPECT_LT(position("no bundles"), position("BeginRenderPass empty color=back/ bundles"));
    EXPECT_EQ(device.Lines("EndRenderPass").size(), 2u);
}

TEST_F(Execution, PassesWithoutUsableTargetsRecordNothingButTheirBarriers)
{
    // This import has a texture but no view to attach. It arrives as CopyDst and is to be left as
    // ShaderRead.
    RGHandle const nullView = graph.ImportTarget(u8"no view", MakeTexture(u8"viewless", 8, 8), nullptr,
                                                 ResourceState::ShaderRead, ResourceState::CopyDst);
    RGHandle const back = BackBuffer();
    Render(u8"into null").SetColorTarget(0, nullView, LoadOp::Clear, StoreOp::Store);
    // Color slot 1 is set while slot 0 stays empty, which is not a usable set of targets.
    Render(u8"gap").SetColorTarget(1, back, LoadOp::Clear, StoreOp::Store);
    // SetExecute(nullptr) takes away the callback that Render installed, so this pass has a target
    // but nothing to run.
    Render(u8"no callback").NeverCull().SetExecute(nullptr).SetColorTarget(0, back, LoadOp::Load, StoreOp::Store);
    Run();
    EXPECT_TRUE(device.renderPasses.empty());
    EXPECT_EQ(device.Lines("execute"), Lines{});
    // viewless goes from CopyDst, 0x400, to the attachment state 0x20 and at once on to
    // ShaderRead, 0x8, since 'into null' is its last user. back is an attachment twice, so a
    // 0x20>0x20 barrier stands between the two uses before the final one to Present. States thus
    // stay correct although no render pass began.
    EXPECT_EQ(device.Lines("Barrier"),
              (Lines{"Barrier viewless 0x400>0x20", "Barrier viewless 0x20>0x8", "Barrier back 0x0>0x20",
                     "Barrier back 0x20>0x20", "Barrier back 0x20>0x800"}));
}

TEST_F(Execution, TheRenderAreaIsTheViewportOrTheFirstSizedAttachment)
{
    rhi::TextureView* view = nullptr;
    RGHandle const back = BackBuffer();
    rhi::Texture* small = MakeTexture(u8"small", 320, 200, &view);
    RGHandle const sized = graph.ImportTarget(u8"small", small, view);
    // The expected 960 x 540 is half of 1920 x 1080, the output size the graph has in this test
    // without a SetOutputSize call.
    RGHandle const transient = graph.CreateTransient(u8"half", {TextureFormat::RGBA8Unorm, SizeMode::Half});
    RGHandle const depth = graph.CreateTransient(u8"depth", {TextureFormat::Depth32Float, 100, 50});
    // The explicit area wins over the 1280 x 720 of the target and is used for the scissor as
    // well.
    Render(u8"explicit").SetColorTarget(0, back, LoadOp::Clear, StoreOp::Store).SetViewport(10, 20, 30, 40);
    Render(u8"transient").NeverCull().SetColorTarget(0, transient, LoadOp::Clear, StoreOp::Store);
    Render(u8"import").NeverCull().SetColorTarget(0, sized, LoadOp::Clear, StoreOp::Store);
    // With no color target the size comes from the depth texture, 100 x 50.
    Render(u8"depth only").NeverCull().SetDepthTarget(depth, LoadOp::Clear, StoreOp::Store, 0.0f);
    // A width of 0 makes the area empty even though the target has a size. The pass sets no
    // viewport or scissor, which is why five passes give four lines of each.
    Render(u8"empty area").NeverCull().SetColorTarget(0, back, LoadOp::Load, StoreOp::Store).SetViewport(5, 5, 0, 9);
    Run();
    EXPECT_EQ(device.Lines("SetViewport"), (Lines{"SetViewport 10 20 30 40 0 1", "SetViewport 0 0 960 540 0 1",
                                                  "SetViewport 0 0 320 200 0 1", "SetViewport 0 0 100 50 0 1"}));
    EXPECT_EQ(device.Lines("SetScissor"), (Lines{"SetScissor 10 20 30 40", "SetScissor 0 0 960 540",
                                                 "SetScissor 0 0 320 200", "SetScissor 0 0 100 50"}));
    // 7 is a marker: for a pass without attachments PassRenderArea returns false and leaves the
    // width as it was.
    u32 width = 7;
    u32 height = 7;
    RenderGraphPass empty(core::DefaultAllocator(), u8"none", RGPassType::Render);
    EXPECT_FALSE(graph.PassRenderArea(empty, width, height));
    EXPECT_EQ(width, 7u);
}

TEST_F(Execution, AttachmentsCarryTheirOperationsRangesAndResolveTargets)
{
    RGHandle const msaa = graph.CreateTransient(u8"msaa", {TextureFormat::RGBA8Unorm, 64, 64});
    RGHandle const resolved = graph.CreateTransient(u8"resolved", {TextureFormat::RGBA8Unorm, 64, 64});
    // The texture has 4 layers and 3 mips. The range {1, 1, 2, 2} given for color slot 1 selects
    // one mip from mip 1 and two layers from layer 2, which the log shows as m1+1 l2+2.
    RGTextureDesc arrayDesc(TextureFormat::RGBA16Float, 64, 64);
    arrayDesc.arrayLayers = 4;
    arrayDesc.mipLevels = 3;
    RGHandle const layers = graph.CreateTransient(u8"layers", arrayDesc);
    RGTextureDesc depthDesc(TextureFormat::Depth24PlusStencil8, 64, 64);
    RGHandle const depth = graph.CreateTransient(u8"depth", depthDesc);
    rhi::TextureView* msaaView = nullptr;
    rhi::TextureView* resolvedView = nullptr;
    Render(u8"main")
        .NeverCull()
        .SetExecute(
            [&](rhi::RenderPassEncoder&)
            {
                // The views are fetched inside the callback because transients are given back when
                // the execution ends, after which their handles no longer lead to a texture.
                msaaView = graph.GetTextureView(msaa);
                resolvedView = graph.GetTextureView(resolved);
            })
        .SetColorTarget(0, msaa, LoadOp::Clear, StoreOp::Store, {1, 0, 0, 1})
        .SetResolveTarget(0, resolved)
        .SetColorTarget(1, layers, LoadOp::Clear, StoreOp::Store, {}, {1, 1, 2, 2})
        .SetDepthTarget(depth, LoadOp::Clear, StoreOp::Discard, 0.5f, {}, LoadOp::Clear, StoreOp::Store, 3);
    // ReadDepth attaches the depth texture that 'main' wrote, this time without writing it, so the
    // log marks it as read-only.
    Render(u8"read depth").NeverCull().SetColorTarget(0, resolved, LoadOp::Load, StoreOp::Store).ReadDepth(depth);
    Render(u8"no depth").NeverCull().SetColorTarget(0, resolved, LoadOp::Load, StoreOp::Store);
    Run();
    ASSERT_EQ(device.renderPasses.size(), 3u);
    rhi::RenderPassDesc const& main = device.renderPasses[0].desc;
    EXPECT_EQ(main.colorAttachmentCount, 2u);
    EXPECT_EQ(main.colorAttachments[0].view, msaaView);
    EXPECT_EQ(main.colorAttachments[0].resolveTarget, resolvedView);
    // Store was asked for, but this attachment has a resolve target. The result lives on in
    // resolved, so the contents of msaa itself are discarded.
    EXPECT_EQ(main.colorAttachments[0].storeOp, StoreOp::Discard);
    EXPECT_EQ(main.colorAttachments[1].loadOp, LoadOp::Clear);
    EXPECT_EQ(main.colorAttachments[2].loadOp, LoadOp::Clear) << "unused entries keep their defaults";
    EXPECT_EQ(main.colorAttachments[2].view, nullptr);
    ASSERT_TRUE(main.depthStencilAttachment.HasValue());
    EXPECT_EQ(main.depthStencilAttachment->depthClearValue, 0.5f);
    EXPECT_EQ(main.depthStencilAttachment->depthStoreOp, StoreOp::Discard);
    EXPECT_EQ(main.depthStencilAttachment->stencilStoreOp, StoreOp::Store);
    EXPECT_EQ(main.depthStencilAttachment->stencilClearValue, 3u);
    EXPECT_FALSE(main.depthStencilAttachment->stencilReadOnly);
    // The layer range is a view of its own: a 2-D array view of one mip.
    EXPECT_EQ(device.Lines("CreateTextureView layers/ dim=3"),
              Lines{"CreateTextureView layers/ dim=3 m1+1 l2+2 aspect=0"});
    EXPECT_EQ(device.Lines("BeginRenderPass")[0],
              "BeginRenderPass main color=msaa/>resolved/ color=layers/ depth=depth/");
    EXPECT_EQ(device.Lines("BeginRenderPass")[1],
              "BeginRenderPass read depth color=resolved/ depth=depth/ (read-only)");
    // What an earlier pass set is not carried into a later one.
    for (usize p = 1; p < 3; ++p)
    {
        // 'main' used two color entries, a resolve target on entry 0 and a depth attachment. The
        // later passes set one color entry, so the rest has to be back at its defaults.
        rhi::RenderPassDesc const& later = device.renderPasses[p].desc;
        EXPECT_EQ(later.colorAttachmentCount, 1u);
        EXPECT_EQ(later.colorAttachments[0].resolveTarget, nullptr) << p;
        EXPECT_EQ(later.colorAttachments[1].view, nullptr) << p;
    }
    EXPECT_FALSE(device.renderPasses[2].desc.depthStencilAttachment.HasValue());
}

TEST_F(Execution, ComputeAndCopyPassesRecordThroughTheirOwnEncoders)
{
    RGHandle const buffer = graph.CreateTransientBuffer(u8"particles", {4096, rhi::BufferUsage::Storage});
    PassBuilder(*graph.AddPass(u8"simulate", RGPassType::Compute))
        .NeverCull()
        .ReadWriteStorage(buffer)
        .SetComputeExecute([](rhi::ComputePassEncoder& pass) { pass.Dispatch(4, 2, 1); });
    PassBuilder(*graph.AddPass(u8"upload", RGPassType::Copy))
        .NeverCull()
        .CopyDst(buffer)
        .SetCopyExecute(
            [&](rhi::CommandEncoder& commands)
            {
                // The copy callback gets the very encoder that was handed to Execute, not a pass
                // encoder as the compute callback does.
                EXPECT_EQ(&commands, &encoder);
                device.Log("copy");
            });
    // This pass and the next have no callback, so they leave an empty pair of label lines and no
    // compute pass begins. The type value 7 takes the same quiet path instead of failing the
    // execution.
    PassBuilder(*graph.AddPass(u8"empty compute", RGPassType::Compute)).NeverCull();
    PassBuilder(*graph.AddPass(u8"odd type", static_cast<RGPassType>(7))).NeverCull();
    // The two independent passes are ready before the upload, which waits for the simulation.
    EXPECT_EQ(Run(),
              (Lines{"CreateBuffer particles 4096", "BeginDebugLabel simulate", "Barrier particles 0x0>0x18",
                     "BeginComputePass simulate", "Dispatch 4 2 1", "EndComputePass", "EndDebugLabel",
                     "BeginDebugLabel empty compute", "EndDebugLabel", "BeginDebugLabel odd type", "EndDebugLabel",
                     "BeginDebugLabel upload", "Barrier particles 0x18>0x400", "copy", "EndDebugLabel"}));
}

TEST_F(Execution, SubresourceViewsLiveUntilTheirFrameSlotComesRoundAgain)
{
    rhi::TextureView* view = nullptr;
    rhi::Texture* texture = MakeTexture(u8"chain", 64, 64, &view, 4);
    graph.BeginFrame(0);
    RGHandle const chain = graph.ImportTarget(u8"chain", texture, view);
    // The range {2, 1, 0, 1} is one mip starting at mip 2 and one layer starting at layer 0. That
    // is less than the whole texture, so the graph makes a view of its own instead of using the
    // imported one.
    Render(u8"mip 2").NeverCull().SetColorTarget(0, chain, LoadOp::Clear, StoreOp::Store, {}, {2, 1, 0, 1});
    Run();
    ASSERT_EQ(device.Lines("CreateTextureView chain/ dim=2 m2+1").size(), 1u);
    graph.EndFrame();
    // Beginning slot 1 leaves the objects of slot 0 alone, since a GPU may still be working on the
    // frame that used them.
    graph.BeginFrame(1);
    graph.EndFrame();
    EXPECT_TRUE(device.Lines("DestroyTextureView").empty());
    // Slot 0 begins again, so the view it kept is destroyed now. Exactly one line is expected: the
    // caller's own view of the texture is not the graph's to destroy.
    graph.BeginFrame(0);
    EXPECT_EQ(device.Lines("DestroyTextureView"), Lines{"DestroyTextureView chain/"});
}

TEST_F(Execution, AGraphWithoutPassesStillLeavesImportsInTheirFinalStates)
{
    RGHandle const back = BackBuffer();
    // No final state is given for this import, so the graph leaves it alone and the expected log
    // has no barrier for it.
    graph.ImportTarget(u8"undecided", MakeTexture(u8"undecided", 4, 4), nullptr);
    EXPECT_EQ(Run(), (Lines{"Barrier back 0x0>0x800"}));
    EXPECT_EQ(graph.GetResourceState(back), ResourceState::Present);
}

TEST_F(Execution, AFailedCompilationIsLoggedOncePerRunAndStillPresentsTheBackBuffer)
{
    foundation::testing::LogCapture log;
    auto const failingFrame = [&](int index)
    {
        graph.BeginFrame(index);
        RGHandle const back = BackBuffer();
        // DependsOn takes the index of a pass within the frame. 'a' is 0 and waits for 1, 'b' is 1
        // and waits for 0, so neither can run first.
        Render(u8"a").SetColorTarget(0, back, LoadOp::Clear, StoreOp::Store).DependsOn(1);
        Render(u8"b").SetColorTarget(0, back, LoadOp::Load, StoreOp::Store).DependsOn(0);
        device.ClearLog();
        // Execute returns 1 when the compilation fails. Run is not used in this frame because it
        // expects 0.
        EXPECT_EQ(graph.Execute(&encoder), 1);
        EXPECT_EQ(device.log, (Lines{"Barrier back 0x0>0x800"})) << "nothing recorded but the final transition";
        graph.EndFrame();
    };
    // Two failing frames in a row share one warning, so a graph that stays broken does not fill
    // the log.
    failingFrame(0);
    failingFrame(1);
    Lines const warning{"render graph: passes form a cycle or depend on a culled pass - nothing recorded this frame"};
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "RenderGraph"), warning);

    // A frame that succeeds ends the run of failures. The next failing frame logs again, which
    // raises the count from 1 to 2.
    graph.BeginFrame(0);
    Render(u8"fine").SetColorTarget(0, BackBuffer(), LoadOp::Clear, StoreOp::Store);
    EXPECT_EQ(graph.Execute(&encoder), 0);
    graph.EndFrame();
    failingFrame(1);
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "RenderGraph").size(), 2u) << "a new run of failures";

    // Without an encoder the failure is still reported as such.
    graph.BeginFrame(0);
    // A pass with index 0 that depends on pass 0 waits for itself, the smallest possible cycle.
    Render(u8"self").NeverCull().DependsOn(0);
    EXPECT_EQ(graph.Execute(nullptr), 1);
}

TEST_F(Execution, TransientsWithoutAPoolEntryWaitInTheirFrameSlot)
{
    // With three frame slots, an object released in slot 2 has to wait while slots 0 and 1 begin.
    RenderGraph headless(core::DefaultAllocator(), &device, RenderGraphConfig{3});
    // A negative index wraps into range: -1 + 3 = 2.
    headless.BeginFrame(-1);
    RGHandle const buffer = headless.CreateTransientBuffer(u8"scratch", {64, rhi::BufferUsage::Storage});
    PassBuilder(*headless.AddPass(u8"use", RGPassType::Compute)).NeverCull().WriteStorage(buffer);
    ASSERT_EQ(headless.Execute(&encoder), 0);
    // After the run the record no longer leads to the buffer, yet the device still counts it as
    // alive: it has moved to the deferred slot of this frame.
    EXPECT_EQ(headless.GetBuffer(buffer), nullptr);
    EXPECT_EQ(device.liveBuffers, 1);
    // Frame index -1 is slot 2 of 3.
    EXPECT_EQ(headless.DeferredSlot().Size(), 1u);
    headless.BeginFrame(0);
    headless.BeginFrame(1);
    EXPECT_EQ(device.liveBuffers, 1);
    // Slot 2 begins again, and the buffer that waited there is destroyed, not kept for reuse.
    headless.BeginFrame(2);
    EXPECT_EQ(device.liveBuffers, 0);
}

// Resources declared by a pass while the graph records grow its resource
// list; the passes after it still find every earlier resource.
TEST_F(Execution, DeclarationsWhileRecordingLeaveTheLaterPassesTheirResources)
{
    // The index goes on counting from one call of the lambda to the next, so consecutive calls are
    // consecutive frames.
    int index = 0;
    auto const frame = [&](int declaredWhileRecording)
    {
        graph.BeginFrame(index++);
        RGHandle const back = BackBuffer();
        RGHandle const color = graph.CreateTransient(u8"color", {TextureFormat::RGBA8Unorm, 32, 32});
        Render(u8"draw").SetColorTarget(0, color, LoadOp::Clear, StoreOp::Store);
        PassBuilder(*graph.AddPass(u8"declare", RGPassType::Compute))
            .NeverCull()
            .ReadTexture(color)
            .SetComputeExecute(
                [&, declaredWhileRecording](rhi::ComputePassEncoder&)
                {
                    // No pass uses these transients, so they should add nothing to the log. With
                    // 300 of them on top of the two declared resources, the list grows while
                    // Execute is still going through the frame.
                    for (int i = 0; i < declaredWhileRecording; ++i)
                        graph.CreateTransient(u8"late", {TextureFormat::RGBA8Unorm, 8, 8});
                });
        // 'present' looks up color and back after 'declare' has run, so a reference into the old
        // list kept across that callback would fail here.
        Render(u8"present").ReadTexture(color).SetColorTarget(0, back, LoadOp::Load, StoreOp::Store);
        Lines const lines = Run();
        EXPECT_EQ(graph.GetResourceState(back), ResourceState::Present);
        graph.EndFrame();
        return lines;
    };
    // The first frame has to create the texture of color, which later frames can take from the
    // pool. Its log differs for that reason and is not compared.
    frame(0);
    // Alike frames after the first, recorded afresh or replayed.
    Lines const quiet = frame(0);
    EXPECT_EQ(frame(300), quiet);
    // One more quiet frame shows that the 300 late records leave no trace in the frame after them.
    EXPECT_EQ(frame(0), quiet);
}

TEST_F(Execution, ACompilationWithoutAnExecutionLosesNoTransient)
{
    {
        // The inner block destroys the graph before the device's counts are read. No BeginFrame
        // follows the second compilation, so it falls to the destructor to release that texture
        // and its view.
        RenderGraph graphOnly(core::DefaultAllocator(), &device);
        RGHandle const texture = graphOnly.CreateTransient(u8"t", {TextureFormat::RGBA8Unorm, 8, 8});
        PassBuilder(*graphOnly.AddPass(u8"use", RGPassType::Compute)).NeverCull().WriteStorage(texture);
        ASSERT_EQ(graphOnly.Compile(), 0);
        graphOnly.BeginFrame(1); // the next frame, with no execution in between
        // BeginFrame found the texture still held by the old record and moved it to the pool,
        // where the next compilation can pick it up.
        EXPECT_EQ(graphOnly.Pool()->Free().Size(), 1u);
        graphOnly.CreateTransient(u8"t", {TextureFormat::RGBA8Unorm, 8, 8});
        PassBuilder(*graphOnly.AddPass(u8"use", RGPassType::Compute))
            .NeverCull()
            .WriteStorage(graphOnly.GetResource(u8"t"));
        ASSERT_EQ(graphOnly.Compile(), 0);
    }
    EXPECT_EQ(device.liveTextures, 0);
    EXPECT_EQ(device.liveViews, 0);
}

// What the next frame finds still held by a record it recycles: a transient
// buffer made by a compilation without an execution goes to the deferred
// slot, and a holder on a record that is not persistent goes at once.
TEST_F(Execution, ACompilationWithoutAnExecutionLosesNoTransientBuffer)
{
    {
        RenderGraph graphOnly(core::DefaultAllocator(), &device);
        // From the second round on, BeginFrame finds the buffer of the previous compilation still
        // on its record. The buffer of the last round is left for the graph's destructor.
        for (int frame = 0; frame < 3; ++frame)
        {
            graphOnly.BeginFrame(frame);
            RGHandle const buffer = graphOnly.CreateTransientBuffer(u8"b", {256, rhi::BufferUsage::Storage});
            PassBuilder(*graphOnly.AddPass(u8"use", RGPassType::Compute)).NeverCull().WriteStorage(buffer);
            ASSERT_EQ(graphOnly.Compile(), 0);
            EXPECT_NE(graphOnly.GetBuffer(buffer), nullptr) << frame;
        }
    }
    EXPECT_EQ(device.liveBuffers, 0);
}

TEST(Recycling, AHolderOnARecordThatIsNotPersistentGoesWithItsSlot)
{
    // The frees of the BeginFrame that recycles the record, with and without a holder on it.
    auto const freesRecycling = [](bool holder)
    {
        // The device and the allocator are declared outside the inner block because the graph uses
        // both until it is destroyed. Both are new in each call, so the two runs start alike.
        testing::RecordingDevice device;
        core::testing::CountingAllocator allocator;
        int frees = 0;
        {
            RenderGraph graph{allocator, &device};
            auto const add = [&](bool held)
            {
                // The record is made with the same allocator as the graph because AddResource
                // hands it over: the graph frees it, and the live count of 0 at the end checks
                // that.
                auto* record = allocator.New<RenderGraphResource>(allocator, u8"held", RGResourceType::Texture,
                                                                  RGResourceLifetime::Imported);
                // The holder is put straight on a record whose lifetime is Imported, so recycling
                // has to go by the pointer and not by the lifetime to release it.
                if (held)
                    record->persistent = core::MakeUnique<PersistentResource>(allocator, allocator);
                graph.AddResource(record);
            };
            // A frame first, so that the lists the recycling writes have room.
            graph.BeginFrame(0);
            add(false);
            graph.BeginFrame(1);
            add(holder);
            // The count is taken just before the BeginFrame that recycles the second record, so
            // the frees of declaring and of destroying the graph stay out of the difference.
            int const before = allocator.frees;
            graph.BeginFrame(0);
            frees = allocator.frees - before;
        }
        EXPECT_EQ(allocator.live, 0);
        return frees;
    };
    // The two runs differ in nothing but the holder, so the one extra free is the
    // PersistentResource itself, released in that same BeginFrame and not put off to a later one.
    EXPECT_EQ(freesRecycling(true), freesRecycling(false) + 1);
}

} // namespace
} // namespace foundation::rendergraph
