#include "Foundation/RenderGraph/PassBuilder.h"
#include "Foundation/RenderGraph/RenderGraph.h"
#include "Foundation/RenderGraph/Support/RecordingDevice.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <random>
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
    kT1Size,            // one resource's size
    kCulledReadsT3,     // as kLastReadsEarlier, and the culled p2 also reads t3, which then needs a texture
    // A second colour target loaded and discarded: read through the target alone, with no access declared.
    kLastKeepsT2,       // t2, which p3 reads anyway
    kLastKeepsT1,       // t1 instead: p3 depends on p1 too
    kLastDependsOnP2,   // as kLastDependsOnP0, on p2, which p3 then depends on only as declared
    // As kLastReadsEarlier, p2 also writing the depth, which p3 takes as a discarded depth target.
    kDepthCleared,      // p3 clears it: p2 stays culled
    kDepthLoaded,       // p3 loads it, through no access of its own: p2 is kept
    // The same accesses, the last pass given no recording callback.
    kLastWithoutCallback,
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
        u32 const size = i == 1 && change == kT1Size ? 32 : 64;
        RGTextureDesc desc(i == 1 && change == kT1Format ? TextureFormat::RGBA8Unorm : TextureFormat::RGBA16Float, size,
                           size);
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
    PassBuilder p2(*graph.AddPass(u8"p2", RGPassType::Render));
    p2.ReadTexture(d.t[1]);
    if (change == kCulledReadsT3)
        p2.ReadTexture(d.t[3]);
    p2.SetColorTarget(0, d.t[2], LoadOp::Clear, StoreOp::Store, {}, mip0).SetExecute(draw);
    bool const depthDiscarded = change == kDepthCleared || change == kDepthLoaded;
    if (depthDiscarded)
        p2.SetDepthTarget(d.depth, LoadOp::Clear, StoreOp::Store);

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
    if (change == kLastReadsEarlier || change == kCulledReadsT3 || depthDiscarded)
        last.ReadTexture(d.t[1]);
    else if (change != kLastReadsNothing)
        last.ReadTexture(d.t[2], change == kLastReadsOneMip ? mip1 : mip0);
    if (compute)
        last.WriteStorage(back).SetComputeExecute(dispatch);
    else if (change == kLastWithoutCallback)
        last.SetColorTarget(0, back, LoadOp::Clear, StoreOp::Store);
    else
        last.SetColorTarget(0, back, change == kLastLoadsTarget ? LoadOp::Load : LoadOp::Clear, StoreOp::Store)
            .SetExecute(draw);
    if (change == kLastKeepsT2 || change == kLastKeepsT1)
        last.SetColorTarget(1, change == kLastKeepsT1 ? d.t[1] : d.t[2], LoadOp::Load, StoreOp::Discard);
    if (change == kLastNeverCull)
        last.NeverCull();
    if (change == kLastDepthTarget || change == kLastDepthReadOnly)
        last.SetDepthTarget(d.depth, LoadOp::Clear, StoreOp::Store);
    if (change == kLastDependsOnP0 || change == kLastDependsOnP2)
        last.DependsOn(change == kLastDependsOnP2 ? 2 : 0);
    if (depthDiscarded)
        last.SetDepthTarget(d.depth, change == kDepthLoaded ? LoadOp::Load : LoadOp::Clear, StoreOp::Discard);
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
        return Frame(
            frameIndex, [&](RenderGraph& g) { Declare(g, backTexture, backView, change); },
            {"t0", "t1", "t2", "t3", "depth", "back"});
    }

    // Any declaration; `resources` names what the outcome lists, with their textures.
    template <class Declaring>
    Outcome Frame(int frameIndex, Declaring&& declare, std::vector<std::string> const& resources)
    {
        graph.BeginFrame(frameIndex);
        declare(graph);
        Outcome outcome;
        outcome.result = graph.Compile();
        // Compiled, every transient in use holds its texture until the execution hands it back.
        std::map<void const*, std::string> names;
        compiledTextures.clear();
        for (std::string const& text : resources)
        {
            StringView const name(reinterpret_cast<char8_t const*>(text.data()), text.size());
            RGHandle const handle = graph.GetResource(name);
            compiledTextures.push_back(graph.GetTexture(handle));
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
    // The texture each listed resource held once compiled, in the order listed.
    std::vector<rhi::Texture*> compiledTextures;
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
        // Early, while the pool holds just last frame's textures: those go
        // back to the slots that returned them only under a reused compile.
        {kNone, kT1Size},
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
        {kNone, kLastWithoutCallback},
        // Only a culled pass's reads change: the order and the recording stay, the textures do not.
        {kLastReadsEarlier, kCulledReadsT3},
        // From one changed frame to another.
        {kLastReadsEarlier, kLastReadsNothing},
        // Only a colour target's resource differs: the accesses and the target count are the same.
        {kLastKeepsT2, kLastKeepsT1},
        // Only which pass a declared dependency names differs.
        {kLastDependsOnP0, kLastDependsOnP2},
        // Only the depth target's load differs.
        {kDepthCleared, kDepthLoaded},
        {kOneMorePass, kLastDepthTarget},
    };
    Recorded reused;
    int frameIndex = 0;
    for (Case const& c : cases)
        for (Change frame : {c.steady, c.steady, c.steady, c.changed, c.changed, c.steady})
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

// A frame as data, so that seeded changes can be made to it and a reference
// can be worked out from it in the test.
struct FramePlan
{
    struct Resource
    {
        TextureFormat format = TextureFormat::RGBA8Unorm;
        u32 size = 64;
    };
    enum Use
    {
        kRead,
        kWrite,
        kReadWrite,
    };
    struct Access
    {
        int resource = 0;
        Use use = kRead;
        // -1 for the whole resource, else that mip alone.
        int mip = -1;
    };
    struct Pass
    {
        int name = 0;
        bool compute = false;
        std::vector<Access> accesses;
        // A colour target of a render pass (-1 for none), loaded or cleared.
        int color = -1;
        bool loadColor = false;
        bool neverCull = false;
        // Earlier passes it depends on, by position.
        std::vector<int> dependsOn;
    };
    // After declaring, through the records: the first access of this pass
    // is narrowed to mip 1, and this resource is made a quarter as large.
    int narrowAfter = -1;
    int shrinkAfter = -1;
    std::vector<Resource> resources;
    std::vector<Pass> passes;
};

constexpr int kPlanResources = 6;

std::string PlanName(int resource)
{
    return resource < kPlanResources ? "r" + std::to_string(resource) : "back";
}

// Accesses as the graph derives them, for the reference: declared ones,
// then the colour target (read when loaded), then the back buffer written by the last pass.
struct PlanUse
{
    int resource;
    bool reads;
    bool writes;
    int mip;
};

std::vector<PlanUse> UsesOf(FramePlan const& plan, usize p)
{
    FramePlan::Pass const& pass = plan.passes[p];
    std::vector<PlanUse> uses;
    for (usize a = 0; a < pass.accesses.size(); ++a)
    {
        FramePlan::Access const& access = pass.accesses[a];
        int const mip = a == 0 && plan.narrowAfter == static_cast<int>(p) ? 1 : access.mip;
        uses.push_back({access.resource, access.use != FramePlan::kWrite, access.use != FramePlan::kRead, mip});
    }
    if (!pass.compute && pass.color >= 0)
        uses.push_back({pass.color, pass.loadColor, true, -1});
    if (p + 1 == plan.passes.size())
        uses.push_back({kPlanResources, false, true, -1});
    return uses;
}

bool Overlaps(PlanUse const& a, PlanUse const& b)
{
    return a.resource == b.resource && (a.mip < 0 || b.mip < 0 || a.mip == b.mip);
}

void DeclarePlan(RenderGraph& graph, FramePlan const& plan, rhi::Texture* backTexture, rhi::TextureView* backView)
{
    std::vector<std::string> names;
    std::vector<RGHandle> handles;
    for (int r = 0; r < kPlanResources; ++r)
    {
        names.push_back(PlanName(r));
        RGTextureDesc desc(plan.resources[r].format, plan.resources[r].size, plan.resources[r].size);
        desc.mipLevels = 2;
        desc.usage = rhi::TextureUsage::Storage;
        handles.push_back(
            graph.CreateTransient(StringView(reinterpret_cast<char8_t const*>(names.back().data()), names.back().size()),
                                  desc));
    }
    handles.push_back(graph.ImportTarget(u8"back", backTexture, backView, ResourceState::Present));
    auto const draw = [](rhi::RenderPassEncoder& encoder) { encoder.Draw(3, 1, 0, 0); };
    auto const dispatch = [](rhi::ComputePassEncoder& encoder) { encoder.Dispatch(1, 1, 1); };
    for (usize p = 0; p < plan.passes.size(); ++p)
    {
        FramePlan::Pass const& pass = plan.passes[p];
        bool const last = p + 1 == plan.passes.size();
        std::string const name = "pass " + std::to_string(pass.name);
        PassBuilder builder(*graph.AddPass(StringView(reinterpret_cast<char8_t const*>(name.data()), name.size()),
                                           pass.compute ? RGPassType::Compute : RGPassType::Render));
        for (FramePlan::Access const& access : pass.accesses)
        {
            RGSubresourceRange range;
            if (access.mip >= 0)
                range = {static_cast<u32>(access.mip), 1, 0, 1};
            RGHandle const handle = handles[access.resource];
            if (access.use == FramePlan::kRead)
                builder.ReadTexture(handle, range);
            else if (access.use == FramePlan::kWrite)
                builder.WriteStorage(handle, range);
            else
                builder.ReadWriteStorage(handle, range);
        }
        for (int dependency : pass.dependsOn)
            builder.DependsOn(static_cast<PassHandle>(dependency));
        if (pass.neverCull)
            builder.NeverCull();
        if (pass.compute)
        {
            if (last)
                builder.WriteStorage(handles[kPlanResources]);
            builder.SetComputeExecute(dispatch);
        }
        else
        {
            int slot = 0;
            if (pass.color >= 0)
                builder.SetColorTarget(slot++, handles[pass.color], pass.loadColor ? LoadOp::Load : LoadOp::Clear,
                                       StoreOp::Store);
            if (last)
                builder.SetColorTarget(slot, handles[kPlanResources], LoadOp::Clear, StoreOp::Store);
            builder.SetExecute(draw);
        }
    }
    // Past the builder, in the records, as a caller may change them.
    if (plan.narrowAfter >= 0)
        graph.Passes()[static_cast<usize>(plan.narrowAfter)]->accesses[0].range = {1, 1, 0, 1};
    if (plan.shrinkAfter >= 0)
    {
        RGTextureDesc& desc = graph.Resolve(handles[static_cast<usize>(plan.shrinkAfter)])->textureDesc;
        desc.width /= 4;
        desc.height /= 4;
    }
}

FramePlan::Pass RandomPass(std::mt19937& random, int name, int position)
{
    FramePlan::Pass pass;
    pass.name = name;
    pass.compute = random() % 2 == 0;
    int const accesses = 1 + static_cast<int>(random() % 3);
    for (int a = 0; a < accesses; ++a)
        pass.accesses.push_back({static_cast<int>(random() % kPlanResources), static_cast<FramePlan::Use>(random() % 3),
                                 random() % 3 == 0 ? static_cast<int>(random() % 2) : -1});
    if (!pass.compute && random() % 2 == 0)
    {
        pass.color = static_cast<int>(random() % kPlanResources);
        pass.loadColor = random() % 3 == 0;
    }
    pass.neverCull = random() % 5 == 0;
    if (position > 0 && random() % 4 == 0)
        pass.dependsOn.push_back(static_cast<int>(random() % static_cast<unsigned>(position)));
    return pass;
}

// Declared dependencies name earlier passes only: after passes moved, the
// ones that no longer do go.
void KeepDependenciesEarlier(FramePlan& plan)
{
    for (usize p = 0; p < plan.passes.size(); ++p)
    {
        std::vector<int>& dependsOn = plan.passes[p].dependsOn;
        dependsOn.erase(std::remove_if(dependsOn.begin(), dependsOn.end(),
                                       [&](int d) { return d < 0 || d >= static_cast<int>(p); }),
                        dependsOn.end());
    }
}

void Mutate(std::mt19937& random, FramePlan& plan, int& nextName)
{
    int const passes = static_cast<int>(plan.passes.size());
    switch (random() % 8)
    {
    case 0: // a pass added
    {
        int const at = static_cast<int>(random() % static_cast<unsigned>(passes + 1));
        plan.passes.insert(plan.passes.begin() + at, RandomPass(random, nextName++, at));
        for (usize p = static_cast<usize>(at) + 1; p < plan.passes.size(); ++p)
            for (int& d : plan.passes[p].dependsOn)
                d += d >= at ? 1 : 0;
        break;
    }
    case 1: // a pass removed
        if (passes > 2)
        {
            int const at = static_cast<int>(random() % static_cast<unsigned>(passes));
            plan.passes.erase(plan.passes.begin() + at);
            for (FramePlan::Pass& pass : plan.passes)
            {
                pass.dependsOn.erase(std::remove(pass.dependsOn.begin(), pass.dependsOn.end(), at),
                                     pass.dependsOn.end());
                for (int& d : pass.dependsOn)
                    d -= d > at ? 1 : 0;
            }
        }
        break;
    case 2: // two passes swapped
        if (passes > 1)
        {
            usize const at = random() % static_cast<unsigned>(passes - 1);
            std::swap(plan.passes[at], plan.passes[at + 1]);
        }
        break;
    case 3: // a resource's size
        plan.resources[random() % kPlanResources].size = 16u << (random() % 3);
        break;
    case 4: // a resource's format
    {
        TextureFormat const formats[] = {TextureFormat::RGBA8Unorm, TextureFormat::RGBA16Float,
                                         TextureFormat::RG16Float};
        plan.resources[random() % kPlanResources].format = formats[random() % 3];
        break;
    }
    case 5: // an access's kind or range
    {
        FramePlan::Pass& pass = plan.passes[random() % static_cast<unsigned>(passes)];
        FramePlan::Access& access = pass.accesses[random() % pass.accesses.size()];
        if (random() % 2 == 0)
            access.use = static_cast<FramePlan::Use>(random() % 3);
        else
            access.mip = access.mip < 0 ? static_cast<int>(random() % 2) : -1;
        break;
    }
    case 6: // a flag or a colour target's load
    {
        FramePlan::Pass& pass = plan.passes[random() % static_cast<unsigned>(passes)];
        if (random() % 2 == 0)
            pass.neverCull = !pass.neverCull;
        else
            pass.loadColor = !pass.loadColor;
        break;
    }
    default: // a record edited after declaring, or no longer
        if (random() % 2 == 0)
            plan.narrowAfter = plan.narrowAfter >= 0 ? -1 : static_cast<int>(random() % static_cast<unsigned>(passes));
        else
            plan.shrinkAfter = plan.shrinkAfter >= 0 ? -1 : static_cast<int>(random() % kPlanResources);
        break;
    }
    KeepDependenciesEarlier(plan);
    if (plan.narrowAfter >= static_cast<int>(plan.passes.size()))
        plan.narrowAfter = -1;
}

// What culling must keep, worked out from the frame alone: passes that
// never cull, the one writing the back buffer, and every writer of what a
// kept pass reads, wherever it is declared.
std::vector<bool> ReferenceLive(FramePlan const& plan)
{
    usize const passes = plan.passes.size();
    std::vector<std::vector<PlanUse>> uses;
    for (usize p = 0; p < passes; ++p)
        uses.push_back(UsesOf(plan, p));
    std::vector<bool> live(passes, false);
    std::vector<usize> pending;
    for (usize p = 0; p < passes; ++p)
        if (plan.passes[p].neverCull || p + 1 == passes)
        {
            live[p] = true;
            pending.push_back(p);
        }
    while (!pending.empty())
    {
        usize const p = pending.back();
        pending.pop_back();
        for (PlanUse const& read : uses[p])
            for (usize w = 0; read.reads && w < passes; ++w)
                for (PlanUse const& write : uses[w])
                    if (!live[w] && write.writes && Overlaps(read, write))
                    {
                        live[w] = true;
                        pending.push_back(w);
                    }
    }
    return live;
}

// A graph reused from frame to frame through a seeded run of frames, each
// the one before it unchanged or changed a little or a lot, compiles and
// records every frame as a graph made for that frame alone does. Checked
// besides against the frame itself: the kept passes, an order that a plain
// first-in-first-out sort over the passes' dependencies gives and that puts
// every writer before or after whatever touches the same subresources as in
// declaration order, an unchanged frame served by the pool without a texture
// being made, and no texture serving two resources.
TEST(CompileReuse, SeededFramesCompileAsAFreshGraphAndAsTheFrameRequires)
{
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u})
    {
        std::mt19937 random(seed);
        FramePlan plan;
        for (int r = 0; r < kPlanResources; ++r)
            plan.resources.push_back({r % 2 == 0 ? TextureFormat::RGBA8Unorm : TextureFormat::RGBA16Float, 64});
        int nextName = 0;
        for (int p = 0; p < 8; ++p)
            plan.passes.push_back(RandomPass(random, nextName++, p));
        std::vector<std::string> listed;
        for (int r = 0; r <= kPlanResources; ++r)
            listed.push_back(PlanName(r));
        Recorded reused;
        int steadyFrames = 0;
        bool lastFailed = false;
        for (int frame = 0; frame < 40; ++frame)
        {
            // Mostly unchanged; else one change, or several at once.
            unsigned const kind = frame == 0 ? 0 : random() % 4;
            int const changes = kind < 2 ? 0 : kind == 2 ? 1 : 2 + static_cast<int>(random() % 4);
            for (int c = 0; c < changes; ++c)
                Mutate(random, plan, nextName);
            SCOPED_TRACE(::testing::Message() << "seed " << seed << ", frame " << frame << ", changes " << changes);

            Recorded fresh;
            Outcome const expected =
                fresh.Frame(0, [&](RenderGraph& g) { DeclarePlan(g, plan, fresh.backTexture, fresh.backView); }, listed);
            int const madeBefore = reused.device.texturesMade;
            Outcome const actual = reused.Frame(
                frame, [&](RenderGraph& g) { DeclarePlan(g, plan, reused.backTexture, reused.backView); }, listed);
            ASSERT_EQ(actual, expected);

            // The reference: culling, whether a kept pass depends on a culled one, then the order.
            RenderGraph const& graph = reused.graph;
            usize const passes = plan.passes.size();
            ASSERT_EQ(graph.PassCount(), passes);
            std::vector<bool> const live = ReferenceLive(plan);
            for (usize p = 0; p < passes; ++p)
                EXPECT_EQ(!graph.Passes()[p]->culled, live[p]) << "pass " << p;
            bool onCulled = false;
            for (usize p = 0; p < passes; ++p)
                for (int d : plan.passes[p].dependsOn)
                    onCulled = onCulled || (live[p] && !live[static_cast<usize>(d)]);
            ASSERT_EQ(actual.result, onCulled ? 1 : 0);
            bool const afterFailure = lastFailed;
            lastFailed = onCulled;
            if (onCulled)
                continue;
            std::vector<int> inDegree(passes, 0);
            std::vector<std::vector<int>> successors(passes);
            for (usize p = 0; p < passes; ++p)
                for (PassHandle d : graph.Passes()[p]->dependencies)
                    if (live[p] && d < passes)
                    {
                        successors[d].push_back(static_cast<int>(p));
                        ++inDegree[p];
                    }
            std::vector<int> order;
            for (usize p = 0; p < passes; ++p)
                if (live[p] && inDegree[p] == 0)
                    order.push_back(static_cast<int>(p));
            for (usize front = 0; front < order.size(); ++front)
                for (int s : successors[static_cast<usize>(order[front])])
                    if (--inDegree[static_cast<usize>(s)] == 0)
                        order.push_back(s);
            EXPECT_EQ(actual.order, order);
            std::vector<int> position(passes, -1);
            for (usize i = 0; i < actual.order.size(); ++i)
                position[static_cast<usize>(actual.order[i])] = static_cast<int>(i);
            for (usize a = 0; a < passes; ++a)
                for (usize b = a + 1; b < passes; ++b)
                {
                    if (!live[a] || !live[b])
                        continue;
                    bool hazard = std::find(plan.passes[b].dependsOn.begin(), plan.passes[b].dependsOn.end(),
                                            static_cast<int>(a)) != plan.passes[b].dependsOn.end();
                    for (PlanUse const& x : UsesOf(plan, a))
                        for (PlanUse const& y : UsesOf(plan, b))
                            hazard = hazard || ((x.writes || y.writes) && Overlaps(x, y));
                    if (hazard)
                    {
                        EXPECT_LT(position[a], position[b]) << "passes " << a << " and " << b;
                    }
                }

            // Reuse: an unchanged frame after one that compiled makes no texture, and no
            // texture serves two resources.
            if (changes == 0 && frame > 0 && !afterFailure)
            {
                ++steadyFrames;
                EXPECT_EQ(reused.device.texturesMade, madeBefore);
            }
            std::vector<rhi::Texture*> held;
            for (rhi::Texture* texture : reused.compiledTextures)
                if (texture != nullptr)
                    held.push_back(texture);
            std::sort(held.begin(), held.end());
            EXPECT_EQ(std::adjacent_find(held.begin(), held.end()), held.end());
        }
        EXPECT_GT(steadyFrames, 5);
    }
}

// A pass that reads what many passes wrote: a reused compile gives it back
// every derived dependency, few or many, after frames with more or fewer.
TEST(CompileReuse, AReaderOfManyWritersGetsEveryDependencyBackWhenReused)
{
    constexpr int kWriters = 9;
    std::vector<std::string> names;
    for (int w = 0; w < kWriters; ++w)
        names.push_back("w" + std::to_string(w));
    names.push_back("back");
    struct Step
    {
        int reads;
        bool dependsOnFirst;
    };
    Step const steps[] = {{6, false}, {6, false}, {2, false}, {2, false}, {6, false}, {9, false},
                          {9, false}, {1, false}, {1, false}, {4, true},  {4, true},  {5, false},
                          {5, false}, {4, false}, {4, false}, {9, true},  {9, true},  {0, false}};
    Recorded reused;
    int frameIndex = 0;
    for (Step const& step : steps)
    {
        SCOPED_TRACE(::testing::Message() << "frame " << frameIndex << ", reads " << step.reads);
        // On the back buffer of the graph that records it.
        auto const declare = [&](RenderGraph& graph, Recorded const& on)
        {
            auto const dispatch = [](rhi::ComputePassEncoder& encoder) { encoder.Dispatch(1, 1, 1); };
            RGHandle written[kWriters];
            for (int w = 0; w < kWriters; ++w)
            {
                written[w] = graph.CreateTransient(
                    StringView(reinterpret_cast<char8_t const*>(names[w].data()), names[w].size()),
                    RGTextureDesc(TextureFormat::RGBA8Unorm, 16, 16));
                std::string const pass = "writer " + std::to_string(w);
                PassBuilder(*graph.AddPass(StringView(reinterpret_cast<char8_t const*>(pass.data()), pass.size()),
                                           RGPassType::Compute))
                    .WriteStorage(written[w])
                    .SetComputeExecute(dispatch);
            }
            RGHandle const back = graph.ImportTarget(u8"back", on.backTexture, on.backView, ResourceState::Present);
            PassBuilder reader(*graph.AddPass(u8"reader", RGPassType::Compute));
            // The caller used the list as scratch: what its buffer held before must not show.
            core::Array<PassHandle>& scratch = reader.Pass().dependencies;
            for (int i = 0; i < 2 * kWriters; ++i)
                scratch.PushBack(77);
            scratch.Clear();
            for (int r = 0; r < step.reads; ++r)
                reader.ReadTexture(written[r]);
            if (step.dependsOnFirst)
                reader.DependsOn(0);
            reader.WriteStorage(back).SetComputeExecute(dispatch);
        };
        Outcome const actual = reused.Frame(frameIndex, [&](RenderGraph& graph) { declare(graph, reused); }, names);
        // The same declaration in a graph that never compiled before.
        Recorded fresh;
        Outcome const expected = fresh.Frame(0, [&](RenderGraph& graph) { declare(graph, fresh); }, names);
        EXPECT_EQ(actual, expected);
        // The reader runs after the writers it reads, each named once after a declared one.
        std::string line = "reader at " + std::to_string(step.reads) + " after";
        if (step.dependsOnFirst)
            line += " 0";
        for (int r = 0; r < step.reads; ++r)
            if (!(step.dependsOnFirst && r == 0))
                line += " " + std::to_string(r);
        ASSERT_FALSE(actual.passes.empty());
        EXPECT_EQ(actual.passes.back(), line);
        ++frameIndex;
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
          kLastDepthReadOnly, kLastDependsOnP0, kLastDisabled, kOneMorePass, kT1Format, kNoFinalState, kP1ReadsOneMip,
          kT1Size, kLastWithoutCallback})
    {
        Recorded fresh;
        EXPECT_NE(fresh.Frame(0, change), steady) << "change " << static_cast<int>(change);
    }
    // A target loaded and discarded is an input of its pass: loading t1, which
    // p1 wrote, p3 also runs after p1; t2 it reads anyway from p2.
    Recorded keepsT2;
    Recorded keepsT1;
    EXPECT_EQ(keepsT2.Frame(0, kLastKeepsT2).passes.back(), "p3 at 3 after 2");
    EXPECT_EQ(keepsT1.Frame(0, kLastKeepsT1).passes.back(), "p3 at 3 after 2 1");
    // A declared dependency that reading gives too is named once.
    Recorded onP2;
    EXPECT_EQ(onP2.Frame(0, kLastDependsOnP2).passes.back(), "p3 at 3 after 2");
    // A depth target loaded is an input too: the depth's writer p2 is kept only then.
    Recorded depthCleared;
    Recorded depthLoaded;
    EXPECT_EQ(depthCleared.Frame(0, kDepthCleared).passes[2], "p2 culled at -1 after");
    EXPECT_EQ(depthLoaded.Frame(0, kDepthLoaded).passes[2], "p2 at 2 after 1");
    Recorded culled;
    Outcome const earlier = culled.Frame(0, kLastReadsEarlier);
    EXPECT_EQ(
        earlier.passes,
        (std::vector<std::string>{"p0 at 0 after", "p1 at 1 after 0", "p2 culled at -1 after", "p3 at 2 after 1"}));
    // A culled pass's read still gives its resource a texture: the two differ in that alone.
    Recorded culledReader;
    Outcome const reading = culledReader.Frame(0, kCulledReadsT3);
    EXPECT_EQ(reading.order, earlier.order);
    EXPECT_EQ(reading.passes, earlier.passes);
    EXPECT_EQ(reading.barriers, earlier.barriers);
    EXPECT_EQ(reading.renderPasses, earlier.renderPasses);
    EXPECT_NE(reading.textures, earlier.textures);
}

} // namespace
} // namespace foundation::rendergraph
