#include "Foundation/RenderGraph/PassBuilder.h"
#include "Foundation/RenderGraph/RenderGraph.h"
#include "Foundation/RenderGraph/Support/RecordingDevice.h"

#include <gtest/gtest.h>
#include <map>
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
using testing::Text;

// The frame every change starts from: a chain in which each pass reads what
// the one before wrote, so that every pass but the first has derived
// dependencies, and the last pass draws into the back buffer.
enum Change
{
    kNone,
    kLastReadsEarlier,  // the last pass reads t1: p2 is culled, its derived dependency goes
    kLastReadsNothing,  // everything before the last pass is culled
    kLastIsCompute,     // the type and the colour targets of the last pass
    kLastLoadsTarget,   // the load operation of a colour target
    kLastReadsOneMip,   // the range of a read: p2 is culled
    kLastNeverCull,     // a flag beside the type
    kLastDepthTarget,   // a depth target
    kLastDepthReadOnly, // a depth target made read-only after declaring
    kLastDependsOnP0,   // a declared dependency
    kLastDisabled,      // a condition that skips the pass
    kOneMorePass,       // a pass after the last
    kT1Format,          // one resource's description
    kNoFinalState,      // the import is no longer a root
    kP1ReadsOneMip,     // the range of a read in the middle: p0 is culled
    kLastCallersRecord, // the same declaration, the last pass a new record of the caller's, with no buffers yet
};

struct Declared
{
    RGHandle t[4];
    RGHandle depth;
};

void Declare(RenderGraph& graph, rhi::Texture* backTexture, rhi::TextureView* backView, Change change)
{
    Declared d;
    char8_t const* const names[4] = {u8"t0", u8"t1", u8"t2", u8"t3"};
    for (int i = 0; i < 4; ++i)
    {
        RGTextureDesc desc(i == 1 && change == kT1Format ? TextureFormat::RGBA8Unorm : TextureFormat::RGBA16Float, 64,
                           64);
        desc.mipLevels = 2;
        d.t[i] = graph.CreateTransient(names[i], desc);
    }
    d.depth = graph.CreateTransient(u8"depth", {TextureFormat::Depth32Float, 64, 64});
    core::Optional<ResourceState> final;
    if (change != kNoFinalState)
        final = ResourceState::Present;
    RGHandle const back = graph.ImportTarget(u8"back", backTexture, backView, final);

    auto const draw = [](rhi::RenderPassEncoder& encoder) { encoder.Draw(3, 1, 0, 0); };
    auto const dispatch = [](rhi::ComputePassEncoder& encoder) { encoder.Dispatch(1, 1, 1); };
    // Reads and writes of p0, p2 and p3 name mip 0 only: a read of mip 1 depends on no writer.
    RGSubresourceRange const mip0{0, 1, 0, 1};
    RGSubresourceRange const mip1{1, 1, 0, 1};
    PassBuilder(*graph.AddPass(u8"p0", RGPassType::Compute)).WriteStorage(d.t[0], mip0).SetComputeExecute(dispatch);
    PassBuilder(*graph.AddPass(u8"p1", RGPassType::Compute))
        .ReadTexture(d.t[0], change == kP1ReadsOneMip ? mip1 : mip0)
        .WriteStorage(d.t[1])
        .SetComputeExecute(dispatch);
    PassBuilder(*graph.AddPass(u8"p2", RGPassType::Render))
        .ReadTexture(d.t[1])
        .SetColorTarget(0, d.t[2], LoadOp::Clear, StoreOp::Store, {}, mip0)
        .SetExecute(draw);

    bool const compute = change == kLastIsCompute;
    RGPassType const lastType = compute ? RGPassType::Compute : RGPassType::Render;
    RenderGraphPass* lastPass = nullptr;
    if (change == kLastCallersRecord)
    {
        lastPass = graph.Allocator().New<RenderGraphPass>(graph.Allocator(), u8"p3", lastType);
        graph.Passes().PushBack(lastPass);
    }
    else
    {
        lastPass = graph.AddPass(u8"p3", lastType);
    }
    PassBuilder last(*lastPass);
    if (change == kLastReadsEarlier)
        last.ReadTexture(d.t[1]);
    else if (change != kLastReadsNothing)
        last.ReadTexture(d.t[2], change == kLastReadsOneMip ? mip1 : mip0);
    if (compute)
        last.WriteStorage(back).SetComputeExecute(dispatch);
    else
        last.SetColorTarget(0, back, change == kLastLoadsTarget ? LoadOp::Load : LoadOp::Clear, StoreOp::Store)
            .SetExecute(draw);
    if (change == kLastNeverCull)
        last.NeverCull();
    if (change == kLastDepthTarget || change == kLastDepthReadOnly)
        last.SetDepthTarget(d.depth, LoadOp::Clear, StoreOp::Store);
    if (change == kLastDependsOnP0)
        last.DependsOn(0);
    if (change == kLastDisabled)
        last.EnableIf([] { return false; });
    if (change == kOneMorePass)
        PassBuilder(*graph.AddPass(u8"p4", RGPassType::Compute))
            .NeverCull()
            .ReadTexture(d.t[0])
            .WriteStorage(d.t[3])
            .SetComputeExecute(dispatch);
    // A pass sampling the depth depends on the last pass only while that writes it.
    if (change == kLastDepthTarget || change == kLastDepthReadOnly)
        PassBuilder(*graph.AddPass(u8"p4", RGPassType::Compute))
            .NeverCull()
            .SampleDepth(d.depth)
            .SetComputeExecute(dispatch);
    // Past the builder, as a caller may set it.
    if (change == kLastDepthReadOnly)
        graph.Passes()[3]->depthReadOnly = true;
}

// What a frame compiled to and recorded, with GPU objects named by the
// resource they stood for, so that graphs with different pools compare.
struct Outcome
{
    int result = 0;
    std::vector<int> order;
    std::vector<std::string> passes;
    std::vector<std::string> barriers;
    std::vector<std::string> renderPasses;
    std::vector<std::string> labels;
    // Each transient's texture as compiled: format, size and mips.
    std::vector<std::string> textures;

    bool operator==(Outcome const&) const = default;
};

std::ostream& operator<<(std::ostream& out, std::vector<std::string> const& lines)
{
    for (std::string const& line : lines)
        out << "\n    " << line;
    return out;
}

std::ostream& operator<<(std::ostream& out, Outcome const& outcome)
{
    out << "result " << outcome.result << ", order";
    for (int p : outcome.order)
        out << ' ' << p;
    return out << "\n  passes" << outcome.passes << "\n  barriers" << outcome.barriers << "\n  render passes"
               << outcome.renderPasses << "\n  labels" << outcome.labels << "\n  textures" << outcome.textures;
}

// One graph on its own recording device, with a back buffer of its own.
struct Recorded
{
    Recorded()
    {
        device.CreateTexture(rhi::TextureDesc::RenderTarget(TextureFormat::BGRA8Unorm, 64, 64, 1, u8"back"),
                             backTexture);
        device.CreateTextureView(backTexture, {}, backView);
    }
    ~Recorded()
    {
        graph.Reset();
        device.DestroyTextureView(backView);
        device.DestroyTexture(backTexture);
    }

    Outcome Frame(int frameIndex, Change change)
    {
        graph.BeginFrame(frameIndex);
        Declare(graph, backTexture, backView, change);
        Outcome outcome;
        outcome.result = graph.Compile();
        // Compiled, every transient in use holds its texture until the execution hands it back.
        std::map<void const*, std::string> names;
        for (char8_t const* name : {u8"t0", u8"t1", u8"t2", u8"t3", u8"depth", u8"back"})
        {
            RGHandle const handle = graph.GetResource(name);
            if (rhi::Texture* texture = graph.GetTexture(handle))
            {
                names[texture] = Text(name);
                rhi::TextureDesc const& desc = texture->Desc();
                outcome.textures.push_back(Text(name) + " " + std::to_string(static_cast<int>(desc.format)) + " " +
                                           std::to_string(desc.width) + "x" + std::to_string(desc.height) + " m" +
                                           std::to_string(desc.mipLevels));
            }
            if (rhi::TextureView* view = graph.GetTextureView(handle))
                names[view] = Text(name);
        }
        auto const nameOf = [&](void const* object) -> std::string
        {
            auto const found = names.find(object);
            return found != names.end() ? found->second : object == nullptr ? "null" : "?";
        };
        device.barriers.clear();
        device.renderPasses.clear();
        device.ClearLog();
        EXPECT_EQ(graph.Execute(&encoder), outcome.result);
        outcome.order.assign(graph.ExecutionOrder().begin(), graph.ExecutionOrder().end());
        for (RenderGraphPass const* pass : graph.Passes())
        {
            std::string line = Text(pass->name.View()) + (pass->culled ? " culled" : "") + " at " +
                               std::to_string(pass->orderIndex) + " after";
            for (PassHandle dependency : pass->dependencies)
                line += " " + std::to_string(dependency);
            outcome.passes.push_back(line);
        }
        for (testing::BarrierRecord const& record : device.barriers)
        {
            std::string line;
            for (rhi::TextureBarrier const& barrier : record.textures)
                line += nameOf(barrier.texture) + " " + testing::StateText(barrier.before) + ">" +
                        testing::StateText(barrier.after) + " m" + std::to_string(barrier.baseMipLevel) + "+" +
                        std::to_string(barrier.mipLevelCount) + " l" + std::to_string(barrier.baseArrayLayer) + "+" +
                        std::to_string(barrier.arrayLayerCount) + "; ";
            outcome.barriers.push_back(line);
        }
        for (testing::RenderPassRecord const& record : device.renderPasses)
        {
            std::string line = record.label;
            for (u64 c = 0; c < record.desc.colorAttachmentCount; ++c)
                line += " color " + nameOf(record.desc.colorAttachments[c].view) + " load " +
                        std::to_string(static_cast<int>(record.desc.colorAttachments[c].loadOp));
            if (record.desc.depthStencilAttachment.HasValue())
                line += " depth " + nameOf(record.desc.depthStencilAttachment->view) +
                        (record.desc.depthStencilAttachment->depthReadOnly ? " read-only" : "");
            outcome.renderPasses.push_back(line);
        }
        outcome.labels = device.Lines("BeginDebugLabel ");
        graph.EndFrame();
        return outcome;
    }

    testing::RecordingDevice device;
    testing::RecordingEncoder encoder{device};
    rhi::Texture* backTexture = nullptr;
    rhi::TextureView* backView = nullptr;
    RenderGraph graph{core::DefaultAllocator(), &device};
};

// A graph that runs steady frames, then a frame changed in one detail, then
// the changed frame again and the steady one again, compiles and records
// each as a graph built for that frame alone does: the reuse of the last
// compile may only happen where the declarations are the same.
TEST(CompileReuse, EveryFrameRecordsAsAFreshGraphWouldAfterAnyOneChange)
{
    struct Case
    {
        Change steady;
        Change changed;
    };
    Case const cases[] = {
        {kNone, kNone},
        {kNone, kLastReadsEarlier},
        {kNone, kLastReadsNothing},
        {kNone, kLastIsCompute},
        {kNone, kLastLoadsTarget},
        {kNone, kLastReadsOneMip},
        {kNone, kLastNeverCull},
        {kNone, kLastDepthTarget},
        {kNone, kLastDepthReadOnly},
        {kNone, kLastDependsOnP0},
        {kNone, kLastDisabled},
        {kNone, kOneMorePass},
        {kNone, kT1Format},
        {kNone, kNoFinalState},
        {kNone, kP1ReadsOneMip},
        {kNone, kLastCallersRecord},
        // From one changed frame to another.
        {kLastReadsEarlier, kLastReadsNothing},
        {kOneMorePass, kLastDepthTarget},
    };
    Recorded reused;
    int frameIndex = 0;
    for (Case const& c : cases)
        for (Change frame : {c.steady, c.steady, c.changed, c.changed, c.steady})
        {
            SCOPED_TRACE(::testing::Message()
                         << "change " << static_cast<int>(c.steady) << " to " << static_cast<int>(c.changed)
                         << ", frame " << frameIndex << ", declaring " << static_cast<int>(frame));
            Recorded fresh;
            Outcome const expected = fresh.Frame(0, frame);
            Outcome const actual = reused.Frame(frameIndex++, frame);
            EXPECT_EQ(actual, expected);
        }
}

// The frames differ where the reference says they must: without these
// differences the comparison above could not tell one change from another.
TEST(CompileReuse, TheChangesAreVisibleInAFreshGraphsRecording)
{
    Recorded none;
    Outcome const steady = none.Frame(0, kNone);
    EXPECT_EQ(steady.order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(steady.passes,
              (std::vector<std::string>{"p0 at 0 after", "p1 at 1 after 0", "p2 at 2 after 1", "p3 at 3 after 2"}));
    for (Change change :
         {kLastReadsEarlier, kLastReadsNothing, kLastIsCompute, kLastLoadsTarget, kLastReadsOneMip, kLastDepthTarget,
          kLastDepthReadOnly, kLastDependsOnP0, kLastDisabled, kOneMorePass, kT1Format, kNoFinalState, kP1ReadsOneMip})
    {
        Recorded fresh;
        EXPECT_NE(fresh.Frame(0, change), steady) << "change " << static_cast<int>(change);
    }
    Recorded culled;
    EXPECT_EQ(
        culled.Frame(0, kLastReadsEarlier).passes,
        (std::vector<std::string>{"p0 at 0 after", "p1 at 1 after 0", "p2 culled at -1 after", "p3 at 2 after 1"}));
}

} // namespace
} // namespace foundation::rendergraph
