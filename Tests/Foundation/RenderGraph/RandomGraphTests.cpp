// Random graphs held against a reference written from the graph's rules
// alone: culling by reachability from the roots, dependencies from the
// accesses, Kahn's order with its queue tie-break, and, on the recorded
// barriers, a per-subresource simulation in which every access must find its
// subresources in the state its kind asks for and every read must see a
// barrier after the last write. Frames repeat alike declarations, so that
// whatever the graph keeps between alike frames is checked too.
#include "Foundation/RenderGraph/PassBuilder.h"
#include "Foundation/RenderGraph/RenderGraph.h"
#include "Foundation/RenderGraph/Support/RecordingDevice.h"
#include "Foundation/RenderGraph/Validator.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace foundation::rendergraph
{
namespace
{

using rhi::LoadOp;
using rhi::StoreOp;
using rhi::TextureFormat;

enum class Lifetime
{
    Transient,
    Persistent,
    Imported
};

struct ResourcePlan
{
    bool buffer = false;
    Lifetime lifetime = Lifetime::Transient;
    u32 mips = 1;
    u32 layers = 1;
    u32 size = 16;
    // Absolute (the size above), or else sized from the output.
    std::optional<SizeMode> sizeMode;
    TextureFormat format = TextureFormat::RGBA8Unorm;
    std::optional<u32> finalState;
    std::optional<u32> initialState;
    bool readableAfterWrite = false;
};

// Builder calls that add one access each.
enum class Method
{
    ReadTexture,
    SampleDepth,
    ReadBuffer,
    WriteStorage,
    ReadWriteStorage,
    CopySrc,
    CopyDst
};

struct AccessPlan
{
    int resource;
    Method method;
    RGSubresourceRange range;
};

struct TargetPlan
{
    int resource;
    LoadOp load;
    StoreOp store;
    RGSubresourceRange range;
    bool readOnly = false;
};

struct PassPlan
{
    RGPassType type = RGPassType::Compute;
    std::vector<AccessPlan> accesses;
    std::vector<TargetPlan> colors;
    std::optional<TargetPlan> depth;
    bool neverCull = false;
    bool sideEffects = false;
    // The pass has a run-time condition.
    bool conditional = false;
    std::vector<int> dependsOn;
};

// What may differ between frames of one plan: which of two alike textures
// each import names, its initial state, and which conditional passes run.
struct Variation
{
    std::vector<int> alternate;
    std::vector<std::optional<u32>> initialState;
    std::vector<bool> skipped;
    u32 outputWidth = 64;
    u32 outputHeight = 64;
};

// A transient's width and height at an output size: full, half or a
// quarter of it (integer division, at least 1), or the absolute size.
std::pair<u32, u32> SizeAt(ResourcePlan const& resource, u32 width, u32 height)
{
    if (!resource.sizeMode)
        return {resource.size, resource.size};
    u32 const divisor = *resource.sizeMode == SizeMode::Half ? 2 : *resource.sizeMode == SizeMode::Quarter ? 4 : 1;
    return {std::max(width / divisor, 1u), std::max(height / divisor, 1u)};
}

struct Plan
{
    std::vector<ResourcePlan> resources;
    std::vector<PassPlan> passes;
};

// Access kinds by their numbers and the states they ask for.
constexpr u8 kRead = 0, kReadBuffer = 1, kDepthRead = 2, kCopySrc = 3, kDepthSample = 4, kColorOut = 5, kDepthOut = 6,
             kStorageWrite = 7, kCopyDst = 8, kRwStorage = 9, kDepthRw = 10, kColorRw = 11;

bool Reads(u8 kind)
{
    return kind <= 4 || kind >= 9;
}

bool Writes(u8 kind)
{
    return kind >= 5;
}

u32 StateOf(u8 kind)
{
    static constexpr u32 states[] = {0x8, 0x8, 0x80, 0x200, 0x80, 0x20, 0x40, 0x10, 0x400, 0x18, 0x40, 0x20};
    return states[kind];
}

struct Use
{
    int resource;
    u8 kind;
    RGSubresourceRange range;
};

bool Whole(RGSubresourceRange const& r)
{
    return r.baseMip == 0 && r.mipCount == 0 && r.baseLayer == 0 && r.layerCount == 0;
}

// [begin, end) of one axis of a range that is not whole; a count of 0 reaches the total.
std::pair<u32, u32> Axis(u32 base, u32 count, u32 total)
{
    return {base, count == 0 ? total : base + count};
}

struct Reference
{
    std::vector<std::vector<Use>> declared;
    std::vector<std::vector<Use>> inputs;
    std::vector<std::vector<Use>> outputs;
    std::vector<bool> culled;
    std::vector<std::vector<int>> dependencies;
    std::vector<int> order;
    int result = 0;
};

struct Reach
{
    u32 mipBegin, mipEnd, layerBegin, layerEnd;
};

Reach ReachOf(ResourcePlan const& resource, RGSubresourceRange const& range)
{
    u32 const mips = resource.buffer ? 1 : resource.mips;
    u32 const layers = resource.buffer ? 1 : resource.layers;
    if (Whole(range))
        return {0, mips, 0, layers};
    auto const m = Axis(range.baseMip, range.mipCount, mips);
    auto const l = Axis(range.baseLayer, range.layerCount, layers);
    return {m.first, m.second, l.first, l.second};
}

bool Overlaps(Plan const& plan, Use const& a, Use const& b)
{
    if (a.resource != b.resource)
        return false;
    if (Whole(a.range) || Whole(b.range))
        return true;
    Reach const x = ReachOf(plan.resources[a.resource], a.range);
    Reach const y = ReachOf(plan.resources[b.resource], b.range);
    return x.mipBegin < y.mipEnd && y.mipBegin < x.mipEnd && x.layerBegin < y.layerEnd && y.layerBegin < x.layerEnd;
}

Reference Compute(Plan const& plan)
{
    Reference ref;
    usize const n = plan.passes.size();
    ref.declared.resize(n);
    ref.inputs.resize(n);
    ref.outputs.resize(n);
    for (usize p = 0; p < n; ++p)
    {
        PassPlan const& pass = plan.passes[p];
        std::vector<Use>& declared = ref.declared[p];
        for (AccessPlan const& a : pass.accesses)
        {
            static constexpr u8 kinds[] = {kRead,      kDepthSample, kReadBuffer, kStorageWrite,
                                           kRwStorage, kCopySrc,     kCopyDst};
            bool const wholeOnly =
                a.method == Method::ReadBuffer || a.method == Method::CopySrc || a.method == Method::CopyDst;
            declared.push_back(
                {a.resource, kinds[static_cast<int>(a.method)], wholeOnly ? RGSubresourceRange{} : a.range});
        }
        for (TargetPlan const& c : pass.colors)
        {
            if (c.store != StoreOp::Store)
                continue;
            declared.push_back({c.resource, c.load == LoadOp::Load ? kColorRw : kColorOut, c.range});
        }
        if (pass.depth)
        {
            TargetPlan const& d = *pass.depth;
            if (d.readOnly)
                declared.push_back({d.resource, kDepthRead, d.range});
            else
                declared.push_back(
                    {d.resource, d.load == LoadOp::Load && d.store == StoreOp::Store ? kDepthRw : kDepthOut, d.range});
        }
        for (Use const& u : declared)
            if (Reads(u.kind))
                ref.inputs[p].push_back(u);
        for (TargetPlan const& c : pass.colors)
            if (c.load == LoadOp::Load)
                ref.inputs[p].push_back({c.resource, kRead, c.range});
        if (pass.depth && (pass.depth->load == LoadOp::Load || pass.depth->readOnly))
            ref.inputs[p].push_back({pass.depth->resource, kDepthRead, pass.depth->range});
        for (Use const& u : declared)
            if (Writes(u.kind))
                ref.outputs[p].push_back(u);
        for (TargetPlan const& c : pass.colors)
            if (c.store == StoreOp::Store)
                ref.outputs[p].push_back({c.resource, kColorOut, c.range});
        if (pass.depth && pass.depth->store == StoreOp::Store && !pass.depth->readOnly)
            ref.outputs[p].push_back({pass.depth->resource, kDepthOut, pass.depth->range});
    }

    // Culling: the kept passes, the writers of an import with a final
    // state, then every writer of anything a live pass reads, to a fixed point.
    ref.culled.assign(n, true);
    for (usize p = 0; p < n; ++p)
    {
        ref.culled[p] = !(plan.passes[p].neverCull || plan.passes[p].sideEffects);
        for (Use const& o : ref.outputs[p])
            if (plan.resources[o.resource].finalState)
                ref.culled[p] = false;
    }
    for (bool changed = true; changed;)
    {
        changed = false;
        for (usize p = 0; p < n; ++p)
        {
            if (ref.culled[p])
                continue;
            for (Use const& in : ref.inputs[p])
                for (usize q = n; q-- > 0;)
                    if (ref.culled[q])
                        for (Use const& o : ref.outputs[q])
                            if (ref.culled[q] && Overlaps(plan, in, o))
                            {
                                ref.culled[q] = false;
                                changed = true;
                            }
        }
    }

    // Dependencies: declared first, then for each read the nearest earlier
    // writer of every read subresource, then for each write the readers back
    // to and including the nearest earlier overlapping writer.
    ref.dependencies.resize(n);
    auto const add = [](std::vector<int>& list, int d)
    {
        if (std::find(list.begin(), list.end(), d) == list.end())
            list.push_back(d);
    };
    for (usize i = 0; i < n; ++i)
    {
        std::vector<int>& deps = ref.dependencies[i];
        deps = plan.passes[i].dependsOn;
        if (ref.culled[i])
            continue;
        for (Use const& in : ref.inputs[i])
        {
            ResourcePlan const& resource = plan.resources[in.resource];
            Reach const r = ReachOf(resource, in.range);
            std::set<std::pair<u32, u32>> open;
            for (u32 m = r.mipBegin; m < r.mipEnd; ++m)
                for (u32 l = r.layerBegin; l < r.layerEnd; ++l)
                    open.insert({m, l});
            for (int k = static_cast<int>(i) - 1; k >= 0 && !open.empty(); --k)
            {
                if (ref.culled[k])
                    continue;
                bool covered = false;
                for (Use const& o : ref.outputs[k])
                {
                    if (o.resource != in.resource)
                        continue;
                    Reach const w = ReachOf(resource, o.range);
                    for (auto it = open.begin(); it != open.end();)
                    {
                        if (it->first >= w.mipBegin && it->first < w.mipEnd && it->second >= w.layerBegin &&
                            it->second < w.layerEnd)
                        {
                            it = open.erase(it);
                            covered = true;
                        }
                        else
                        {
                            ++it;
                        }
                    }
                }
                if (covered)
                    add(deps, k);
            }
        }
        for (Use const& w : ref.outputs[i])
        {
            for (int j = static_cast<int>(i) - 1; j >= 0; --j)
            {
                if (ref.culled[j])
                    continue;
                bool writes = false;
                for (Use const& o : ref.outputs[j])
                    writes = writes || Overlaps(plan, o, w);
                if (writes)
                {
                    add(deps, j);
                    break;
                }
                bool reads = false;
                for (Use const& in : ref.inputs[j])
                    reads = reads || Overlaps(plan, in, w);
                if (reads)
                    add(deps, j);
            }
        }
    }

    // Kahn's algorithm with a first-in first-out queue.
    std::vector<int> inDegree(n, 0);
    std::vector<std::vector<int>> successors(n);
    usize live = 0;
    for (usize i = 0; i < n; ++i)
    {
        if (ref.culled[i])
            continue;
        ++live;
        for (int d : ref.dependencies[i])
            if (d >= 0 && static_cast<usize>(d) < n)
            {
                successors[d].push_back(static_cast<int>(i));
                ++inDegree[i];
            }
    }
    std::vector<int> queue;
    for (usize i = 0; i < n; ++i)
        if (!ref.culled[i] && inDegree[i] == 0)
            queue.push_back(static_cast<int>(i));
    for (usize front = 0; front < queue.size(); ++front)
    {
        ref.order.push_back(queue[front]);
        for (int s : successors[queue[front]])
            if (--inDegree[s] == 0)
                queue.push_back(s);
    }
    ref.result = ref.order.size() == live ? 0 : 1;
    return ref;
}

RGSubresourceRange RandomRange(std::mt19937& random, ResourcePlan const& resource)
{
    if (resource.buffer || random() % 2 == 0)
        return {};
    RGSubresourceRange range;
    range.baseMip = random() % resource.mips;
    range.mipCount = random() % 3 == 0 ? 0 : 1 + random() % (resource.mips - range.baseMip);
    range.baseLayer = random() % resource.layers;
    range.layerCount = random() % 3 == 0 ? 0 : 1 + random() % (resource.layers - range.baseLayer);
    // All zero would be the whole resource: a count of 0 past a base of 0 is asked for above.
    return range;
}

Plan RandomPlan(std::mt19937& random, std::vector<ResourcePlan> const& fixed)
{
    Plan plan;
    plan.resources = fixed;
    int const transients = 2 + static_cast<int>(random() % 4);
    for (int r = 0; r < transients; ++r)
    {
        ResourcePlan resource;
        resource.buffer = random() % 5 == 0;
        resource.mips = 1 + random() % 3;
        resource.layers = 1 + random() % 2;
        resource.size = random() % 2 == 0 ? 16 : 32;
        if (random() % 3 == 0)
            resource.sizeMode = static_cast<SizeMode>(random() % 3);
        static constexpr TextureFormat formats[] = {TextureFormat::RGBA8Unorm, TextureFormat::RGBA8Unorm,
                                                    TextureFormat::RGBA16Float, TextureFormat::Depth24PlusStencil8,
                                                    TextureFormat::Depth32Float};
        resource.format = formats[random() % 5];
        resource.readableAfterWrite = !resource.buffer && random() % 6 == 0;
        plan.resources.push_back(resource);
    }
    if (random() % 3 == 0)
    {
        ResourcePlan buffer;
        buffer.buffer = true;
        buffer.lifetime = Lifetime::Imported;
        plan.resources.push_back(buffer);
    }
    int const resources = static_cast<int>(plan.resources.size());
    int const passes = 1 + static_cast<int>(random() % 10);
    for (int p = 0; p < passes; ++p)
    {
        PassPlan pass;
        pass.type = static_cast<RGPassType>(random() % 3);
        std::set<int> touched;
        int const accesses = static_cast<int>(random() % 4);
        for (int a = 0; a < accesses; ++a)
        {
            int const r = static_cast<int>(random() % resources);
            if (!touched.insert(r).second)
                continue;
            ResourcePlan const& resource = plan.resources[r];
            static constexpr Method textureMethods[] = {Method::ReadTexture,  Method::SampleDepth,
                                                        Method::WriteStorage, Method::ReadWriteStorage,
                                                        Method::CopySrc,      Method::CopyDst};
            static constexpr Method bufferMethods[] = {Method::ReadBuffer, Method::WriteStorage,
                                                       Method::ReadWriteStorage, Method::CopySrc, Method::CopyDst};
            Method const method = resource.buffer ? bufferMethods[random() % 5] : textureMethods[random() % 6];
            pass.accesses.push_back({r, method, RandomRange(random, resource)});
        }
        if (pass.type == RGPassType::Render)
        {
            int const colors = static_cast<int>(random() % 3);
            for (int c = 0; c < colors; ++c)
            {
                int const r = static_cast<int>(random() % resources);
                if (plan.resources[r].buffer || !touched.insert(r).second)
                    continue;
                static constexpr LoadOp loads[] = {LoadOp::Load, LoadOp::Clear, LoadOp::DontCare};
                pass.colors.push_back({r, loads[random() % 3], random() % 4 == 0 ? StoreOp::Discard : StoreOp::Store,
                                       RandomRange(random, plan.resources[r])});
            }
            int const r = static_cast<int>(random() % resources);
            if (random() % 3 == 0 && !plan.resources[r].buffer && touched.insert(r).second)
            {
                TargetPlan depth{r, random() % 2 == 0 ? LoadOp::Load : LoadOp::Clear,
                                 random() % 4 == 0 ? StoreOp::Discard : StoreOp::Store,
                                 RandomRange(random, plan.resources[r])};
                depth.readOnly = random() % 3 == 0;
                pass.depth = depth;
            }
        }
        pass.neverCull = random() % 6 == 0;
        pass.sideEffects = random() % 8 == 0;
        pass.conditional = random() % 6 == 0;
        // Mostly on earlier passes; now and then on a later one, which may make a cycle.
        if (p > 0 && random() % 4 == 0)
            pass.dependsOn.push_back(static_cast<int>(random() % p));
        if (random() % 40 == 0)
            pass.dependsOn.push_back(static_cast<int>(random() % passes));
        plan.passes.push_back(std::move(pass));
    }
    // A pass that always runs, so that the objects behind every handle are
    // seen even when no other pass records.
    PassPlan probe;
    probe.neverCull = true;
    plan.passes.push_back(probe);
    return plan;
}

std::string RangeText(RGSubresourceRange const& r)
{
    return "[" + std::to_string(r.baseMip) + "+" + std::to_string(r.mipCount) + "," + std::to_string(r.baseLayer) +
           "+" + std::to_string(r.layerCount) + "]";
}

// The plan as text, for the message of a failing frame.
std::string Describe(Plan const& plan)
{
    std::string text;
    for (usize r = 0; r < plan.resources.size(); ++r)
    {
        ResourcePlan const& resource = plan.resources[r];
        text += "\n  r" + std::to_string(r) + (resource.buffer ? " buffer" : " texture") + " lifetime " +
                std::to_string(static_cast<int>(resource.lifetime)) + " mips " + std::to_string(resource.mips) +
                " layers " + std::to_string(resource.layers) + " final " +
                std::to_string(resource.finalState.value_or(0)) + " initial " +
                std::to_string(resource.initialState.value_or(0)) + (resource.readableAfterWrite ? " readable" : "");
    }
    for (usize p = 0; p < plan.passes.size(); ++p)
    {
        PassPlan const& pass = plan.passes[p];
        text += "\n  p" + std::to_string(p) + " type " + std::to_string(static_cast<int>(pass.type)) +
                (pass.neverCull ? " nevercull" : "") + (pass.sideEffects ? " sidefx" : "");
        for (AccessPlan const& a : pass.accesses)
            text += " m" + std::to_string(static_cast<int>(a.method)) + "(r" + std::to_string(a.resource) +
                    RangeText(a.range) + ")";
        for (TargetPlan const& c : pass.colors)
            text += " color(r" + std::to_string(c.resource) + RangeText(c.range) + " load " +
                    std::to_string(static_cast<int>(c.load)) + " store " + std::to_string(static_cast<int>(c.store)) +
                    ")";
        if (pass.depth)
            text += " depth(r" + std::to_string(pass.depth->resource) + RangeText(pass.depth->range) + " load " +
                    std::to_string(static_cast<int>(pass.depth->load)) + " store " +
                    std::to_string(static_cast<int>(pass.depth->store)) + (pass.depth->readOnly ? " ro" : "") + ")";
        for (int d : pass.dependsOn)
            text += " after p" + std::to_string(d);
    }
    return text;
}

// Textures of the caller's that outlive the graph, with mips and layers.
class OwnTextures
{
public:
    explicit OwnTextures(testing::RecordingDevice& device) : m_device(device) {}
    ~OwnTextures()
    {
        for (rhi::TextureView*& view : m_views)
            m_device.DestroyTextureView(view);
        for (rhi::Texture*& texture : m_textures)
            m_device.DestroyTexture(texture);
        for (rhi::Buffer*& buffer : m_buffers)
            m_device.DestroyBuffer(buffer);
    }
    OwnTextures(OwnTextures const&) = delete;
    int Textures() const { return static_cast<int>(m_textures.size()); }
    int Views() const { return static_cast<int>(m_views.size()); }
    int Buffers() const { return static_cast<int>(m_buffers.size()); }
    OwnTextures& operator=(OwnTextures const&) = delete;

    void Make(ResourcePlan const& plan, rhi::Texture*& texture, rhi::TextureView*& view, rhi::Buffer*& buffer)
    {
        if (plan.buffer)
        {
            rhi::BufferDesc desc;
            desc.size = 256;
            desc.label = u8"own buffer";
            m_device.CreateBuffer(desc, buffer);
            m_buffers.push_back(buffer);
            return;
        }
        rhi::TextureDesc desc;
        desc.format = plan.format;
        desc.width = plan.size;
        desc.height = plan.size;
        desc.mipLevels = plan.mips;
        desc.arrayLayers = plan.layers;
        desc.label = u8"own texture";
        m_device.CreateTexture(desc, texture);
        m_device.CreateTextureView(texture, {}, view);
        m_textures.push_back(texture);
        m_views.push_back(view);
    }

private:
    testing::RecordingDevice& m_device;
    std::vector<rhi::Texture*> m_textures;
    std::vector<rhi::TextureView*> m_views;
    std::vector<rhi::Buffer*> m_buffers;
};

// One graph over several frames of random plans, checked frame by frame.
class RandomFrames
{
public:
    RandomFrames(testing::RecordingDevice& device, OwnTextures& own, std::vector<ResourcePlan> fixed)
        : m_device(device), m_fixed(std::move(fixed)), m_graph(core::DefaultAllocator(), &device, RenderGraphConfig{2})
    {
        m_graph.SetOutputSize(64, 64);
        m_fixedObjects.resize(m_fixed.size());
        m_alternates.resize(m_fixed.size());
        m_persistentStates.resize(m_fixed.size());
        for (usize r = 0; r < m_fixed.size(); ++r)
        {
            Objects& objects = m_fixedObjects[r];
            own.Make(m_fixed[r], objects.texture, objects.view, objects.buffer);
            own.Make(m_fixed[r], m_alternates[r].texture, m_alternates[r].view, m_alternates[r].buffer);
            if (m_fixed[r].lifetime == Lifetime::Persistent)
            {
                objects.handle = m_graph.RegisterPersistent(u8"persistent", objects.texture, objects.view);
                m_persistentStates[r].assign(m_fixed[r].mips * m_fixed[r].layers, 0);
            }
        }
    }

    // Declares, executes and checks one frame; false stops the caller at the first failure.
    void Run(Plan const& plan, Variation const& variation, int frame, std::string const& context)
    {
        m_graph.BeginFrame(frame % 2);
        m_graph.SetOutputSize(variation.outputWidth, variation.outputHeight);
        std::vector<RGHandle> handles(plan.resources.size());
        std::vector<Objects> imported(plan.resources.size());
        for (usize r = 0; r < plan.resources.size(); ++r)
        {
            ResourcePlan const& resource = plan.resources[r];
            if (r < m_fixed.size())
            {
                // A persistent texture is registered once: only imports alternate.
                bool const alternate = variation.alternate[r] != 0 && resource.lifetime == Lifetime::Imported;
                imported[r] = alternate ? m_alternates[r] : m_fixedObjects[r];
                if (resource.lifetime == Lifetime::Persistent)
                {
                    handles[r] = imported[r].handle;
                    continue;
                }
                core::Optional<rhi::ResourceState> finalState;
                core::Optional<rhi::ResourceState> initialState;
                if (resource.finalState)
                    finalState = static_cast<rhi::ResourceState>(*resource.finalState);
                if (variation.initialState[r])
                    initialState = static_cast<rhi::ResourceState>(*variation.initialState[r]);
                handles[r] =
                    m_graph.ImportTarget(u8"import", imported[r].texture, imported[r].view, finalState, initialState);
                continue;
            }
            if (resource.lifetime == Lifetime::Imported)
            {
                Objects& objects = m_importedBuffers.emplace_back();
                m_own->Make(resource, objects.texture, objects.view, objects.buffer);
                imported[r] = objects;
                handles[r] = m_graph.ImportBuffer(u8"imported buffer", objects.buffer);
                continue;
            }
            std::string const name = "t" + std::to_string(r);
            core::BasicStringView<char8_t> const label(reinterpret_cast<char8_t const*>(name.data()), name.size());
            if (resource.buffer)
            {
                handles[r] = m_graph.CreateTransientBuffer(label, RGBufferDesc{256, rhi::BufferUsage::None});
            }
            else
            {
                RGTextureDesc desc(resource.format, resource.size, resource.size);
                if (resource.sizeMode)
                    desc = RGTextureDesc(resource.format, *resource.sizeMode);
                desc.mipLevels = resource.mips;
                desc.arrayLayers = resource.layers;
                handles[r] = m_graph.CreateTransient(label, desc);
            }
            if (resource.readableAfterWrite)
                m_graph.RequireReadableAfterWrite(handles[r]);
        }

        m_calls.clear();
        for (usize p = 0; p < plan.passes.size(); ++p)
        {
            PassPlan const& pass = plan.passes[p];
            std::string const name = "p" + std::to_string(p);
            RenderGraphPass* record = m_graph.AddPass(
                core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(name.data()), name.size()), pass.type);
            PassBuilder builder(*record);
            for (AccessPlan const& a : pass.accesses)
            {
                RGHandle const h = handles[a.resource];
                switch (a.method)
                {
                case Method::ReadTexture:
                    builder.ReadTexture(h, a.range);
                    break;
                case Method::SampleDepth:
                    builder.SampleDepth(h, a.range);
                    break;
                case Method::ReadBuffer:
                    builder.ReadBuffer(h);
                    break;
                case Method::WriteStorage:
                    builder.WriteStorage(h, a.range);
                    break;
                case Method::ReadWriteStorage:
                    builder.ReadWriteStorage(h, a.range);
                    break;
                case Method::CopySrc:
                    builder.CopySrc(h);
                    break;
                case Method::CopyDst:
                    builder.CopyDst(h);
                    break;
                }
            }
            for (usize c = 0; c < pass.colors.size(); ++c)
                builder.SetColorTarget(static_cast<int>(c), handles[pass.colors[c].resource], pass.colors[c].load,
                                       pass.colors[c].store, rhi::ClearColor{}, pass.colors[c].range);
            if (pass.depth)
            {
                if (pass.depth->readOnly)
                    builder.SetReadOnlyDepthTarget(handles[pass.depth->resource], pass.depth->range);
                else
                    builder.SetDepthTarget(handles[pass.depth->resource], pass.depth->load, pass.depth->store, 0.0f,
                                           pass.depth->range, LoadOp::DontCare, StoreOp::Discard, 0);
            }
            for (int d : pass.dependsOn)
                builder.DependsOn(static_cast<PassHandle>(d));
            if (pass.neverCull)
                builder.NeverCull();
            if (pass.sideEffects)
                builder.HasSideEffects();
            if (pass.conditional)
                builder.EnableIf([skip = variation.skipped[p]] { return !skip; });
            // Notes when the pass ran, after how many barrier calls, and the objects then behind every handle.
            auto const note = [this, p, handles]
            {
                Call call;
                call.pass = static_cast<int>(p);
                call.barriers = m_device.barriers.size();
                for (RGHandle h : handles)
                    call.objects.push_back({m_graph.GetTexture(h), m_graph.GetBuffer(h)});
                m_calls.push_back(std::move(call));
            };
            if (pass.type == RGPassType::Render)
                builder.SetExecute([note](rhi::RenderPassEncoder&) { note(); });
            else if (pass.type == RGPassType::Compute)
                builder.SetComputeExecute([note](rhi::ComputePassEncoder&) { note(); });
            else
                builder.SetCopyExecute([note](rhi::CommandEncoder&) { note(); });
        }

        Reference const ref = Compute(plan);
        m_variation = &variation;
        m_device.ClearLog();
        testing::RecordingEncoder encoder{m_device};
        int const result = m_graph.Execute(&encoder);
        ASSERT_EQ(result, ref.result) << context;
        CheckValidation(plan, ref, handles, context);
        if (result == 0)
        {
            CheckCompilation(plan, ref, context);
            CheckBarriers(plan, ref, imported, handles, context);
        }
        m_graph.EndFrame();
        AgePool(context);
    }

    void SetOwn(OwnTextures* own) { m_own = own; }

private:
    struct Objects
    {
        rhi::Texture* texture = nullptr;
        rhi::TextureView* view = nullptr;
        rhi::Buffer* buffer = nullptr;
        RGHandle handle;
    };

    struct Call
    {
        int pass;
        usize barriers;
        std::vector<std::pair<rhi::Texture*, rhi::Buffer*>> objects;
    };

    // The validator's messages as its three checks word them, worked out
    // from the declared accesses in declaration order.
    void CheckValidation(Plan const& plan, Reference const& ref, std::vector<RGHandle> const& handles,
                         std::string const& context)
    {
        auto const name = [&](int r)
        {
            ResourcePlan const& resource = plan.resources[r];
            if (static_cast<usize>(r) < m_fixed.size())
                return std::string(resource.lifetime == Lifetime::Persistent ? "persistent" : "import");
            if (resource.lifetime == Lifetime::Imported)
                return std::string("imported buffer");
            return "t" + std::to_string(r);
        };
        std::vector<std::string> expected;
        std::set<int> written;
        for (usize r = 0; r < plan.resources.size(); ++r)
            if (plan.resources[r].lifetime != Lifetime::Transient)
                written.insert(static_cast<int>(r));
        for (usize p = 0; p < plan.passes.size(); ++p)
        {
            for (Use const& use : ref.declared[p])
                if (Reads(use.kind) && written.count(use.resource) == 0)
                    expected.push_back("E Pass 'p" + std::to_string(p) + "' reads resource '" + name(use.resource) +
                                       "' (index " + std::to_string(handles[use.resource].index) +
                                       ") which has not been written to");
            for (Use const& use : ref.declared[p])
                if (Writes(use.kind))
                    written.insert(use.resource);
        }
        std::map<int, std::string> lastWriter;
        for (usize p = 0; p < plan.passes.size(); ++p)
        {
            std::string const pass = "p" + std::to_string(p);
            for (Use const& use : ref.declared[p])
                if (Reads(use.kind))
                    lastWriter.erase(use.resource);
            for (Use const& use : ref.declared[p])
            {
                if (!Writes(use.kind))
                    continue;
                auto const it = lastWriter.find(use.resource);
                if (it != lastWriter.end())
                    expected.push_back("W Resource '" + name(use.resource) + "' written by pass '" + pass +
                                       "' was already written by '" + it->second + "' without being read");
                lastWriter[use.resource] = pass;
            }
        }
        core::Array<ValidationMessage> messages;
        GraphValidator::Validate(m_graph, messages);
        std::vector<std::string> got;
        for (ValidationMessage const& message : messages)
            got.push_back((message.severity == ValidationMessage::kError ? "E " : "W ") +
                          testing::Text(message.text.View()));
        EXPECT_EQ(got, expected) << context;
    }

    void CheckCompilation(Plan const& plan, Reference const& ref, std::string const& context)
    {
        core::Array<RenderGraphPass*> const& passes = m_graph.Passes();
        ASSERT_EQ(passes.Size(), plan.passes.size()) << context;
        for (usize p = 0; p < plan.passes.size(); ++p)
        {
            EXPECT_EQ(passes[p]->culled, ref.culled[p]) << context << " pass " << p;
            std::vector<int> const deps(passes[p]->dependencies.begin(), passes[p]->dependencies.end());
            EXPECT_EQ(deps, ref.dependencies[p]) << context << " pass " << p;
        }
        std::vector<int> const order(m_graph.ExecutionOrder().begin(), m_graph.ExecutionOrder().end());
        EXPECT_EQ(order, ref.order) << context;
        for (usize j = 0; j < ref.order.size(); ++j)
            EXPECT_EQ(passes[ref.order[j]]->orderIndex, static_cast<i32>(j)) << context;
    }

    // The pool as its rules keep it: entries in the order returned, the
    // first identical one taken, each aged at the end of a frame and
    // destroyed when idle for more than four.
    struct PoolEntry
    {
        TextureFormat format;
        u32 width, height, mips, layers;
        rhi::Texture* texture;
        int idle;
    };

    // Transient textures asked for in slot order get the pool's first match,
    // else a texture no entry holds; all go back in slot order.
    void CheckPool(Plan const& plan, std::vector<RGHandle> const& handles, std::vector<rhi::Texture*> const& textures,
                   std::vector<int> const& declaredUses, std::string const& context)
    {
        std::vector<usize> asking;
        for (usize r = m_fixed.size(); r < plan.resources.size(); ++r)
            if (!plan.resources[r].buffer && plan.resources[r].lifetime == Lifetime::Transient && declaredUses[r] != 0)
                asking.push_back(r);
        std::sort(asking.begin(), asking.end(), [&](usize a, usize b) { return handles[a].index < handles[b].index; });
        for (usize r : asking)
        {
            ResourcePlan const& want = plan.resources[r];
            std::pair<u32, u32> const size = SizeAt(want, m_variation->outputWidth, m_variation->outputHeight);
            u32 const width = size.first;
            u32 const height = size.second;
            auto const match = std::find_if(m_poolModel.begin(), m_poolModel.end(),
                                            [&](PoolEntry const& e)
                                            {
                                                return e.format == want.format && e.width == width &&
                                                       e.height == height && e.mips == want.mips &&
                                                       e.layers == want.layers;
                                            });
            if (match != m_poolModel.end())
            {
                EXPECT_EQ(textures[r], match->texture)
                    << context << " resource " << r << " should reuse a pooled texture";
                m_poolModel.erase(match);
            }
            else
            {
                for (PoolEntry const& e : m_poolModel)
                    EXPECT_NE(textures[r], e.texture)
                        << context << " resource " << r << " took a pooled texture of another description";
            }
        }
        for (usize r : asking)
        {
            auto const [width, height] = SizeAt(plan.resources[r], m_variation->outputWidth, m_variation->outputHeight);
            m_poolModel.push_back({plan.resources[r].format, width, height, plan.resources[r].mips,
                                   plan.resources[r].layers, textures[r], 0});
        }
    }

    void AgePool(std::string const& context)
    {
        for (usize i = m_poolModel.size(); i-- > 0;)
            if (++m_poolModel[i].idle > 4)
                m_poolModel.erase(m_poolModel.begin() + static_cast<std::ptrdiff_t>(i));
        // What lives is the pool's and the caller's, nothing more: the rest was destroyed.
        EXPECT_EQ(m_device.liveTextures, static_cast<int>(m_poolModel.size()) + m_own->Textures()) << context;
        for (usize i = 0; i < m_poolModel.size(); ++i)
            for (usize j = 0; j < i; ++j)
                EXPECT_NE(m_poolModel[i].texture, m_poolModel[j].texture) << context << " one texture pooled twice";
    }

    void CheckBarriers(Plan const& plan, Reference const& ref, std::vector<Objects> const& imported,
                       std::vector<RGHandle> const& handles, std::string const& context)
    {
        // Every live pass ran, in the order, but a render pass with a target
        // that got no texture: a transient that no pass declares an access
        // to (a colour target neither loaded nor stored) is not allocated.
        std::vector<int> declaredUses(plan.resources.size(), 0);
        for (std::vector<Use> const& uses : ref.declared)
            for (Use const& use : uses)
                ++declaredUses[use.resource];
        std::vector<int> expected;
        for (int p : ref.order)
        {
            bool drawable = true;
            for (TargetPlan const& c : plan.passes[p].colors)
                drawable = drawable && (c.resource < static_cast<int>(m_fixed.size()) || declaredUses[c.resource] != 0);
            if (drawable && !(plan.passes[p].conditional && m_variation->skipped[p]))
                expected.push_back(p);
        }
        std::vector<int> ran;
        for (Call const& call : m_calls)
            ran.push_back(call.pass);
        ASSERT_EQ(ran, expected) << context;
        std::vector<rhi::Texture*> seen(plan.resources.size(), nullptr);
        for (usize r = 0; r < plan.resources.size(); ++r)
            if (!m_calls.empty())
                seen[r] = m_calls.back().objects[r].first;
        CheckPool(plan, handles, seen, declaredUses, context);

        // The object behind each resource this frame; transients in use get distinct textures.
        usize const resources = plan.resources.size();
        std::vector<rhi::Texture*> textures(resources, nullptr);
        std::vector<rhi::Buffer*> buffers(resources, nullptr);
        for (Call const& call : m_calls)
            for (usize r = 0; r < resources; ++r)
            {
                if (textures[r] == nullptr)
                    textures[r] = call.objects[r].first;
                if (buffers[r] == nullptr)
                    buffers[r] = call.objects[r].second;
                EXPECT_EQ(call.objects[r].first, textures[r]) << context << " resource " << r << " changed texture";
            }
        std::map<rhi::Texture*, int> owner;
        for (usize r = 0; r < resources; ++r)
        {
            if (textures[r] == nullptr)
                continue;
            auto const [it, fresh] = owner.insert({textures[r], static_cast<int>(r)});
            EXPECT_TRUE(fresh) << context << " resources " << it->second << " and " << r << " share a texture";
            ResourcePlan const& plan_ = plan.resources[r];
            if (r >= m_fixed.size())
            {
                rhi::TextureDesc const& desc = textures[r]->Desc();
                EXPECT_EQ(desc.format, plan_.format) << context;
                auto const [width, height] = SizeAt(plan_, m_variation->outputWidth, m_variation->outputHeight);
                EXPECT_EQ(desc.width, width) << context;
                EXPECT_EQ(desc.height, height) << context;
                EXPECT_EQ(desc.mipLevels, plan_.mips) << context;
                EXPECT_EQ(desc.arrayLayers, plan_.layers) << context;
            }
        }

        // Per subresource: state, the barrier call that last covered it, the call mark of its last write.
        struct Sub
        {
            u32 state = 0;
            long lastBarrier = -1;
            long lastWrite = -1;
            long lastRead = -1;
        };
        std::vector<std::vector<Sub>> subs(resources);
        std::map<rhi::Texture*, int> byTexture;
        std::map<rhi::Buffer*, int> byBuffer;
        for (usize r = 0; r < resources; ++r)
        {
            ResourcePlan const& resource = plan.resources[r];
            subs[r].resize(resource.buffer ? 1 : resource.mips * resource.layers);
            u32 initial = 0;
            if (resource.lifetime == Lifetime::Imported && r < m_fixed.size() && m_variation->initialState[r])
                initial = *m_variation->initialState[r];
            for (usize s = 0; s < subs[r].size(); ++s)
                subs[r][s].state = resource.lifetime == Lifetime::Persistent ? m_persistentStates[r][s] : initial;
            if (textures[r] != nullptr)
                byTexture[textures[r]] = static_cast<int>(r);
            else if (!resource.buffer && r < m_fixed.size())
                byTexture[imported[r].texture] = static_cast<int>(r);
            if (!resource.buffer && r < m_fixed.size())
            {
                EXPECT_EQ(textures[r] == nullptr ? imported[r].texture : textures[r], imported[r].texture) << context;
            }
            if (buffers[r] != nullptr)
                byBuffer[buffers[r]] = static_cast<int>(r);
        }

        auto const apply = [&](usize b) { BarrierRecordCheck(b, subs, byTexture, byBuffer, plan, context); };
        usize b = 0;
        for (Call const& call : m_calls)
        {
            for (; b < call.barriers; ++b)
                apply(b);
            for (Use const& use : ref.declared[call.pass])
            {
                ResourcePlan const& resource = plan.resources[use.resource];
                if (!resource.buffer && textures[use.resource] == nullptr)
                    continue;
                Reach const reach = ReachOf(resource, use.range);
                for (u32 m = reach.mipBegin; m < reach.mipEnd; ++m)
                    for (u32 l = reach.layerBegin; l < reach.layerEnd; ++l)
                    {
                        Sub& sub = subs[use.resource][resource.buffer ? 0 : l * resource.mips + m];
                        EXPECT_EQ(sub.state, StateOf(use.kind))
                            << context << " pass " << call.pass << " resource " << use.resource << " mip " << m
                            << " layer " << l << " kind " << int(use.kind);
                        // After a write anything waits for it, and a write waits for the reads before it.
                        if (sub.lastWrite >= 0)
                        {
                            EXPECT_GE(sub.lastBarrier, sub.lastWrite)
                                << context << " pass " << call.pass << (Reads(use.kind) ? " reads" : " writes")
                                << " resource " << use.resource << " mip " << m << " layer " << l
                                << " with no barrier after its last write";
                        }
                        if (Writes(use.kind) && sub.lastRead >= 0)
                        {
                            EXPECT_GE(sub.lastBarrier, sub.lastRead)
                                << context << " pass " << call.pass << " writes resource " << use.resource << " mip "
                                << m << " layer " << l << " with no barrier after its last read";
                        }
                    }
            }
            for (Use const& use : ref.declared[call.pass])
            {
                ResourcePlan const& resource = plan.resources[use.resource];
                Reach const reach = ReachOf(resource, use.range);
                for (u32 m = reach.mipBegin; m < reach.mipEnd; ++m)
                    for (u32 l = reach.layerBegin; l < reach.layerEnd; ++l)
                    {
                        Sub& sub = subs[use.resource][resource.buffer ? 0 : l * resource.mips + m];
                        if (Writes(use.kind))
                            sub.lastWrite = static_cast<long>(call.barriers);
                        if (Reads(use.kind))
                            sub.lastRead = static_cast<long>(call.barriers);
                    }
            }
        }
        for (; b < m_device.barriers.size(); ++b)
            apply(b);

        for (usize r = 0; r < resources; ++r)
        {
            ResourcePlan const& resource = plan.resources[r];
            if (resource.finalState && !resource.buffer)
            {
                for (Sub const& sub : subs[r])
                    EXPECT_EQ(sub.state, *resource.finalState)
                        << context << " import " << r << " left in its final state";
            }
            if (resource.lifetime == Lifetime::Persistent)
                for (usize s = 0; s < subs[r].size(); ++s)
                    m_persistentStates[r][s] = subs[r][s].state;
        }
    }

    template <class Subs>
    void BarrierRecordCheck(usize b, Subs& subs, std::map<rhi::Texture*, int> const& byTexture,
                            std::map<rhi::Buffer*, int> const& byBuffer, Plan const& plan, std::string const& context)
    {
        testing::BarrierRecord const& record = m_device.barriers[b];
        for (rhi::TextureBarrier const& barrier : record.textures)
        {
            auto const it = byTexture.find(barrier.texture);
            if (it == byTexture.end())
            {
                ADD_FAILURE() << context << " barrier on a texture of no resource";
                continue;
            }
            ResourcePlan const& resource = plan.resources[it->second];
            auto const end = [](u32 base, u32 count, u32 total)
            { return count == 0xFFFFFFFFu ? total : std::min(base + count, total); };
            for (u32 l = barrier.baseArrayLayer;
                 l < end(barrier.baseArrayLayer, barrier.arrayLayerCount, resource.layers); ++l)
                for (u32 m = barrier.baseMipLevel; m < end(barrier.baseMipLevel, barrier.mipLevelCount, resource.mips);
                     ++m)
                {
                    auto& sub = subs[it->second][l * resource.mips + m];
                    EXPECT_EQ(static_cast<u32>(barrier.before), sub.state)
                        << context << " barrier " << b << " on resource " << it->second << " mip " << m << " layer "
                        << l << " claims a state the subresource is not in";
                    sub.state = static_cast<u32>(barrier.after);
                    sub.lastBarrier = static_cast<long>(b);
                }
        }
        for (rhi::BufferBarrier const& barrier : record.buffers)
        {
            auto const it = byBuffer.find(barrier.buffer);
            if (it == byBuffer.end())
            {
                ADD_FAILURE() << context << " barrier on a buffer of no resource";
                continue;
            }
            auto& sub = subs[it->second][0];
            EXPECT_EQ(static_cast<u32>(barrier.before), sub.state) << context << " buffer barrier " << b;
            sub.state = static_cast<u32>(barrier.after);
            sub.lastBarrier = static_cast<long>(b);
        }
    }

    testing::RecordingDevice& m_device;
    OwnTextures* m_own = nullptr;
    std::vector<ResourcePlan> m_fixed;
    std::vector<Objects> m_fixedObjects;
    std::vector<Objects> m_alternates;
    std::vector<PoolEntry> m_poolModel;
    Variation const* m_variation = nullptr;
    std::vector<Objects> m_importedBuffers;
    std::vector<std::vector<u32>> m_persistentStates;
    std::vector<Call> m_calls;
    RenderGraph m_graph;
};

// The caller's resources of one run: imports with and without final and
// initial states, one with mips and layers, and a persistent texture.
std::vector<ResourcePlan> FixedResources(std::mt19937& random)
{
    std::vector<ResourcePlan> fixed;
    static constexpr u32 finals[] = {0x8, 0x20, 0x200};
    static constexpr u32 initials[] = {0x20, 0x8, 0x400};
    for (int i = 0; i < 2; ++i)
    {
        ResourcePlan import;
        import.lifetime = Lifetime::Imported;
        import.mips = 1 + random() % 3;
        import.layers = 1 + random() % 2;
        if (random() % 2 == 0)
            import.finalState = finals[random() % 3];
        if (random() % 2 == 0)
            import.initialState = initials[random() % 3];
        fixed.push_back(import);
    }
    ResourcePlan persistent;
    persistent.lifetime = Lifetime::Persistent;
    persistent.mips = 3;
    persistent.layers = 1 + random() % 2;
    fixed.push_back(persistent);
    return fixed;
}

// Each run declares a plan for three alike frames, then a changed one, then
// the first again; the checks run after every frame.
TEST(RandomGraphs, CompileAndBarriersMatchTheReference)
{
    std::mt19937 random(20270101);
    testing::RecordingDevice device;
    OwnTextures own(device);
    for (int run = 0; run < 2000 && !::testing::Test::HasFailure(); ++run)
    {
        std::vector<ResourcePlan> const fixed = FixedResources(random);
        auto frames = std::make_unique<RandomFrames>(device, own, fixed);
        frames->SetOwn(&own);
        Plan const first = RandomPlan(random, fixed);
        Plan const second = RandomPlan(random, fixed);
        Plan const* const sequence[] = {&first, &first, &first, &second, &first, &first, &first, &first};
        Variation variation;
        for (int f = 0; f < 8 && !::testing::Test::HasFailure(); ++f)
        {
            Plan const& plan = *sequence[f];
            // Mostly the frame before's again; now and then one thing changes.
            if (f == 0 || random() % 3 == 0)
            {
                variation.alternate.assign(fixed.size(), 0);
                variation.initialState.clear();
                for (usize r = 0; r < fixed.size(); ++r)
                {
                    variation.alternate[r] = random() % 4 == 0 ? 1 : 0;
                    variation.initialState.push_back(random() % 4 == 0 ? std::optional<u32>{0x400}
                                                                       : fixed[r].initialState);
                }
            }
            variation.skipped.resize(std::max(first.passes.size(), second.passes.size()));
            if (f == 0 || random() % 4 == 0)
            {
                static constexpr u32 widths[] = {64, 63, 9, 1};
                variation.outputWidth = widths[random() % 4];
                variation.outputHeight = widths[random() % 4];
            }
            if (f == 0 || random() % 3 == 0)
                for (usize p = 0; p < variation.skipped.size(); ++p)
                    variation.skipped[p] = random() % 2 == 0;
            std::string context = "run " + std::to_string(run) + " frame " + std::to_string(f) + Describe(plan);
            for (usize r = 0; r < fixed.size(); ++r)
                context += "\n  import r" + std::to_string(r) + " alternate " + std::to_string(variation.alternate[r]) +
                           " initial " + std::to_string(variation.initialState[r].value_or(0));
            context +=
                "\n  output " + std::to_string(variation.outputWidth) + "x" + std::to_string(variation.outputHeight);
            for (usize p = 0; p < plan.passes.size(); ++p)
                if (plan.passes[p].conditional)
                    context += "\n  p" + std::to_string(p) + (variation.skipped[p] ? " skipped" : " runs");
            frames->Run(plan, variation, f, context + "\n");
        }
        // The graph goes with everything it made.
        frames.reset();
        EXPECT_EQ(device.liveTextures, own.Textures()) << "run " << run;
        EXPECT_EQ(device.liveViews, own.Views()) << "run " << run;
        EXPECT_EQ(device.liveBuffers, own.Buffers()) << "run " << run;
    }
}

} // namespace
} // namespace foundation::rendergraph
