#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/RenderGraph/RenderGraph.h"
#include "Foundation/Rhi/Device.h"

#include <cstring>
#include <utility>

namespace foundation::rendergraph
{

namespace
{

struct Interval
{
    u32 begin = 0;
    u32 end = 0;
};

// [base, base + count), a count of 0 reaching to the total.
Interval Span(u32 base, u32 count, u32 total) noexcept
{
    u64 const end = count == 0 ? total : static_cast<u64>(base) + count;
    return {base, end > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(end)};
}

constexpr u32 Smaller(u32 a, u32 b) noexcept
{
    return a < b ? a : b;
}

constexpr u32 Larger(u32 a, u32 b) noexcept
{
    return a < b ? b : a;
}

bool Intersect(Interval a, Interval b) noexcept
{
    return a.begin < b.end && b.begin < a.end;
}

bool IsDepthFormat(rhi::TextureFormat format) noexcept
{
    u32 const value = static_cast<u32>(format);
    return value >= static_cast<u32>(rhi::TextureFormat::Depth16Unorm) &&
           value <= static_cast<u32>(rhi::TextureFormat::Depth32FloatStencil8);
}

bool IsDepthStencilFormat(rhi::TextureFormat format) noexcept
{
    return format == rhi::TextureFormat::Depth24PlusStencil8 || format == rhi::TextureFormat::Depth32FloatStencil8;
}

// TotalMipLevels and TotalArrayLayers, here where they are asked per slot and per access.
u32 MipsOf(RenderGraphResource const& resource) noexcept
{
    if (rhi::Texture const* current = resource.CurrentTexture())
        return current->Desc().mipLevels;
    return resource.type == RGResourceType::Buffer ? 1 : resource.textureDesc.mipLevels;
}

u32 LayersOf(RenderGraphResource const& resource) noexcept
{
    if (rhi::Texture const* current = resource.CurrentTexture())
        return current->Desc().arrayLayers;
    return resource.type == RGResourceType::Buffer ? 1 : resource.textureDesc.arrayLayers;
}

void AddDependencyIfNew(RenderGraphPass& pass, PassHandle dependency)
{
    for (PassHandle known : pass.dependencies)
        if (known == dependency)
            return;
    pass.dependencies.PushBack(dependency);
}

} // namespace

core::Span<RGResourceAccess const> RenderGraph::Inputs(u32 pass) const noexcept
{
    AccessRange const& range = m_accessRanges[pass];
    return {m_accessLists.Data() + range.inputBegin, range.inputEnd - range.inputBegin};
}

core::Span<RGResourceAccess const> RenderGraph::Outputs(u32 pass) const noexcept
{
    AccessRange const& range = m_accessRanges[pass];
    return {m_accessLists.Data() + range.outputBegin, range.outputEnd - range.outputBegin};
}

void RenderGraph::BuildAccessLists()
{
    u32 const passes = PassCount();
    u32 const slots = SlotCount();
    m_accessLists.Clear();
    m_accessRanges.Resize(passes);
    for (u32 p = 0; p < passes; ++p)
    {
        RenderGraphPass const& pass = *m_passes[p];
        AccessRange& range = m_accessRanges[p];
        range.inputBegin = range.inputEnd = static_cast<u32>(m_accessLists.Size());
        range.outputBegin = range.outputEnd = range.inputEnd;
        pass.GetInputs(m_accessLists);
        range.inputEnd = range.outputBegin = static_cast<u32>(m_accessLists.Size());
        pass.GetOutputs(m_accessLists);
        range.outputEnd = static_cast<u32>(m_accessLists.Size());
    }

    // Per slot, every access naming it, in pass order (a counting sort).
    m_slotUseBegin.Clear();
    m_slotUseBegin.Resize(static_cast<usize>(slots) + 1, 0);
    for (RGResourceAccess const& access : m_accessLists)
        if (access.handle.index < slots)
            ++m_slotUseBegin[access.handle.index + 1];
    for (u32 s = 0; s < slots; ++s)
        m_slotUseBegin[s + 1] += m_slotUseBegin[s];
    m_slotUses.Resize(m_slotUseBegin[slots]);
    m_pending.Clear();
    m_pending.Resize(slots, 0);
    for (u32 p = 0; p < passes; ++p)
    {
        AccessRange const& range = m_accessRanges[p];
        for (u32 a = range.inputBegin; a < range.outputEnd; ++a)
        {
            u32 const slot = m_accessLists[a].handle.index;
            if (slot >= slots)
                continue;
            m_slotUses[m_slotUseBegin[slot] + m_pending[slot]++] = SlotUse{p, a, a >= range.outputBegin};
        }
    }
    m_listedPasses = passes;
}

bool RenderGraph::Overlap(RGResourceAccess const& a, RGResourceAccess const& b) const noexcept
{
    if (a.range.IsWhole() || b.range.IsWhole())
        return true;
    RenderGraphResource const* resource = Resolve(a.handle);
    u32 const mips = resource != nullptr ? MipsOf(*resource) : 1;
    u32 const layers = resource != nullptr ? LayersOf(*resource) : 1;
    return Intersect(Span(a.range.baseMip, a.range.mipCount, mips), Span(b.range.baseMip, b.range.mipCount, mips)) &&
           Intersect(Span(a.range.baseLayer, a.range.layerCount, layers),
                     Span(b.range.baseLayer, b.range.layerCount, layers));
}

int RenderGraph::Compile()
{
    if (m_passes.IsEmpty())
        return 0;
    // Counts the references too.
    BuildCompileKey();
    m_compileReused = ReuseCompile();
    if (!m_compileReused)
    {
        m_lastUsesKept = false;
        CullPasses();
        BuildDependencies();
        if (TopologicalSort() != 0)
        {
            m_keyKept = false;
            return 1;
        }
        KeepCompile();
    }
    AllocateTransientResources();
    m_compiled = true;
    return 0;
}

void RenderGraph::BuildCompileKey()
{
    // Sized for the longest key this declaration can give, then written
    // through a pointer: no capacity check per word.
    usize bound = 2 + static_cast<usize>(SlotCount()) * 4;
    for (RenderGraphPass const* pass : m_passes)
        bound += 11 + 7 * (pass->accesses.Size() + pass->colorTargets.Size() + 1) + pass->dependencies.Size();
    if (m_nextKey.Size() < bound)
        m_nextKey.Resize(bound);
    u32* key = m_nextKey.Data();
    // A range follows its kind word only when it is not the whole resource.
    auto const range = [&key](RGSubresourceRange const& r)
    {
        key[0] = r.baseMip;
        key[1] = r.mipCount;
        key[2] = r.baseLayer;
        key[3] = r.layerCount;
        key += 4;
    };
    auto const use = [&key, &range](RGHandle h, u32 word, RGSubresourceRange const& r)
    {
        key[0] = h.index;
        key[1] = h.generation;
        bool const whole = r.IsWhole();
        key[2] = word | (whole ? 0u : 1u << 31);
        key += 3;
        if (!whole)
            range(r);
    };
    RenderGraphResource* const* const records = m_resources.Data();
    u32 const slots = SlotCount();
    *key++ = slots;
    *key++ = PassCount();
    for (u32 s = 0; s < slots; ++s)
    {
        RenderGraphResource* resource = records[s];
        if (resource == nullptr)
        {
            *key++ = 0;
            continue;
        }
        // Counted afresh below, so that compiling twice in a frame counts each access once.
        resource->refCount = 0;
        key[0] = 1u | static_cast<u32>(resource->type) << 8 | static_cast<u32>(resource->lifetime) << 16 |
                 (resource->finalState.HasValue() ? 1u << 24 : 0u);
        key[1] = resource->generation;
        key[2] = MipsOf(*resource);
        key[3] = LayersOf(*resource);
        key += 4;
    }
    for (RenderGraphPass const* pass : m_passes)
    {
        *key++ = static_cast<u32>(pass->type) | (pass->neverCull ? 1u << 8 : 0u) |
                 (pass->hasSideEffects ? 1u << 9 : 0u) | (pass->hasDepthTarget ? 1u << 10 : 0u) |
                 (pass->depthReadOnly ? 1u << 11 : 0u);
        *key++ = static_cast<u32>(pass->accesses.Size());
        for (RGResourceAccess const& access : pass->accesses)
        {
            use(access.handle, static_cast<u32>(access.kind), access.range);
            if (access.handle.index < slots)
                if (RenderGraphResource* resource = records[access.handle.index])
                    ++resource->refCount;
        }
        *key++ = static_cast<u32>(pass->colorTargets.Size());
        for (RGColorTarget const& target : pass->colorTargets)
            use(target.target, static_cast<u32>(target.load) | static_cast<u32>(target.store) << 16, target.range);
        if (pass->hasDepthTarget)
            use(pass->depthTarget, static_cast<u32>(pass->depthLoad) | static_cast<u32>(pass->depthStore) << 16,
                pass->depthRange);
        *key++ = static_cast<u32>(pass->dependencies.Size());
        for (PassHandle dependency : pass->dependencies)
            *key++ = dependency;
    }
    m_nextKeySize = static_cast<usize>(key - m_nextKey.Data());
}

bool RenderGraph::ReuseCompile()
{
    if (!m_keyKept || m_nextKeySize != m_compileKeySize ||
        std::memcmp(m_nextKey.Data(), m_compileKey.Data(), m_nextKeySize * sizeof(u32)) != 0)
        return false;
    u32 const passes = PassCount();
    RenderGraphPass* const* const records = m_passes.Data();
    u8 const* const culled = m_keptCulled.Data();
    u32 const* const begins = m_keptDependencyBegin.Data();
    for (u32 p = 0; p < passes; ++p)
    {
        RenderGraphPass& pass = *records[p];
        pass.culled = culled[p] != 0;
        pass.orderIndex = -1;
        u32 const first = begins[p];
        u32 const count = begins[p + 1] - first;
        // A pass has a few dependencies, and its record kept their buffer.
        pass.dependencies.Clear();
        PassHandle const* kept = m_keptDependencies.Data() + first;
        for (u32 d = 0; d < count; ++d)
            pass.dependencies.PushBack(kept[d]);
    }
    usize const ordered = m_keptOrder.Size();
    m_executionOrder.Clear();
    m_executionOrder.Resize(ordered);
    int const* const kept = m_keptOrder.Data();
    int* const order = m_executionOrder.Data();
    for (usize j = 0; j < ordered; ++j)
    {
        order[j] = kept[j];
        records[static_cast<usize>(kept[j])]->orderIndex = static_cast<i32>(j);
    }
    return true;
}

void RenderGraph::KeepCompile()
{
    u32 const passes = PassCount();
    m_keptCulled.Resize(passes);
    m_keptDependencyBegin.Resize(static_cast<usize>(passes) + 1);
    m_keptDependencies.Clear();
    for (u32 p = 0; p < passes; ++p)
    {
        RenderGraphPass const& pass = *m_passes[p];
        m_keptCulled[p] = pass.culled ? 1 : 0;
        m_keptDependencyBegin[p] = static_cast<u32>(m_keptDependencies.Size());
        for (PassHandle dependency : pass.dependencies)
            m_keptDependencies.PushBack(dependency);
    }
    m_keptDependencyBegin[passes] = static_cast<u32>(m_keptDependencies.Size());
    m_keptOrder.Clear();
    for (int index : m_executionOrder)
        m_keptOrder.PushBack(index);
    // The key stays what the declaration was before dependencies were derived.
    std::swap(m_compileKey, m_nextKey);
    std::swap(m_compileKeySize, m_nextKeySize);
    m_keyKept = true;
}

void RenderGraph::BuildResourceReferences()
{
    // Counted afresh, so that compiling twice in a frame counts each access once.
    for (RenderGraphResource* resource : m_resources)
        if (resource != nullptr)
            resource->refCount = 0;
    for (RenderGraphPass const* pass : m_passes)
        for (RGResourceAccess const& access : pass->accesses)
            if (RenderGraphResource* resource = Resolve(access.handle))
                ++resource->refCount;
}

void RenderGraph::CullPasses()
{
    u32 const passes = PassCount();
    for (RenderGraphPass* pass : m_passes)
        pass->culled = !pass->ShouldSurviveCulling();
    BuildAccessLists();

    // Passes that write an import with a final state are the roots.
    for (u32 p = 0; p < passes; ++p)
    {
        RenderGraphPass& pass = *m_passes[p];
        if (!pass.culled)
            continue;
        for (RGResourceAccess const& output : Outputs(p))
        {
            RenderGraphResource const* resource = Resolve(output.handle);
            if (resource != nullptr && resource->finalState.HasValue())
            {
                pass.culled = false;
                break;
            }
        }
    }

    // Every writer of what a live pass reads lives, not only the latest one.
    // The set reached does not depend on the order the passes are visited in.
    m_pending.Clear();
    for (u32 p = 0; p < passes; ++p)
        if (!m_passes[p]->culled)
            m_pending.PushBack(p);
    while (!m_pending.IsEmpty())
    {
        u32 const live = m_pending.Back();
        m_pending.PopBack();
        for (RGResourceAccess const& input : Inputs(live))
        {
            u32 const slot = input.handle.index;
            if (slot >= SlotCount())
                continue;
            for (u32 u = m_slotUseBegin[slot]; u < m_slotUseBegin[slot + 1]; ++u)
            {
                SlotUse const& use = m_slotUses[u];
                RenderGraphPass& writer = *m_passes[use.pass];
                if (!use.output || !writer.culled)
                    continue;
                RGResourceAccess const& output = m_accessLists[use.access];
                if (output.handle == input.handle && Overlap(output, input))
                {
                    writer.culled = false;
                    m_pending.PushBack(use.pass);
                }
            }
        }
    }
}

void RenderGraph::CoverageOf(RGResourceAccess const& read, ReadCoverage& coverage) const
{
    RenderGraphResource const* resource = Resolve(read.handle);
    u32 const mips = resource != nullptr ? MipsOf(*resource) : 1;
    u32 const layers = resource != nullptr ? LayersOf(*resource) : 1;
    // Counts beyond the resource are cut to it: no writer can cover what is not there.
    auto const count = [](u32 base, u32 requested, u32 total) -> u32
    {
        u32 const available = base < total ? total - base : 1;
        return requested == 0 || requested > available ? available : requested;
    };
    coverage.baseMip = read.range.baseMip;
    coverage.mipCount = count(read.range.baseMip, read.range.mipCount, mips);
    coverage.baseLayer = read.range.baseLayer;
    coverage.layerCount = count(read.range.baseLayer, read.range.layerCount, layers);
    coverage.remaining = static_cast<u64>(coverage.mipCount) * coverage.layerCount;
    coverage.cells.Clear();
    coverage.cells.Resize(static_cast<usize>(coverage.remaining), 1);
}

bool RenderGraph::Cover(ReadCoverage& coverage, RGResourceAccess const& write) const
{
    RenderGraphResource const* resource = Resolve(write.handle);
    u32 const mips = resource != nullptr ? MipsOf(*resource) : 1;
    u32 const layers = resource != nullptr ? LayersOf(*resource) : 1;
    Interval writtenMips{0, mips};
    Interval writtenLayers{0, layers};
    if (!write.range.IsWhole())
    {
        writtenMips = Span(write.range.baseMip, write.range.mipCount, mips);
        writtenLayers = Span(write.range.baseLayer, write.range.layerCount, layers);
    }
    u32 const mipBegin = Larger(writtenMips.begin, coverage.baseMip);
    u32 const mipEnd = Smaller(writtenMips.end, coverage.baseMip + coverage.mipCount);
    u32 const layerBegin = Larger(writtenLayers.begin, coverage.baseLayer);
    u32 const layerEnd = Smaller(writtenLayers.end, coverage.baseLayer + coverage.layerCount);
    bool covered = false;
    for (u32 mip = mipBegin; mip < mipEnd; ++mip)
    {
        for (u32 layer = layerBegin; layer < layerEnd; ++layer)
        {
            u8& cell = coverage.cells[static_cast<usize>(mip - coverage.baseMip) * coverage.layerCount +
                                      (layer - coverage.baseLayer)];
            if (cell != 0)
            {
                cell = 0;
                --coverage.remaining;
                covered = true;
            }
        }
    }
    return covered;
}

void RenderGraph::BuildDependencies()
{
    // The lists culling made serve here too; culled passes count as having none.
    if (m_listedPasses != PassCount())
        BuildAccessLists();
    u32 const passes = PassCount();
    u32 const slots = SlotCount();
    for (u32 i = 0; i < passes; ++i)
    {
        RenderGraphPass& pass = *m_passes[i];
        if (pass.culled)
            continue;

        // Read after write: the nearest earlier writer of each read subresource.
        for (RGResourceAccess const& input : Inputs(i))
        {
            u32 const slot = input.handle.index;
            if (slot >= slots)
                continue;
            CoverageOf(input, m_coverage);
            u32 u = m_slotUseBegin[slot + 1];
            while (u > m_slotUseBegin[slot] && m_coverage.remaining != 0)
            {
                SlotUse const& use = m_slotUses[--u];
                if (use.pass >= i || !use.output || m_passes[use.pass]->culled)
                    continue;
                RGResourceAccess const& output = m_accessLists[use.access];
                if (output.handle == input.handle && Cover(m_coverage, output))
                    AddDependencyIfNew(pass, use.pass);
            }
        }

        // Write after write and after read: back to the nearest earlier
        // writer, taking every reader met on the way.
        for (RGResourceAccess const& output : Outputs(i))
        {
            u32 const slot = output.handle.index;
            if (slot >= slots)
                continue;
            u32 u = m_slotUseBegin[slot + 1];
            while (u > m_slotUseBegin[slot])
            {
                u32 const earlier = m_slotUses[u - 1].pass;
                if (earlier >= i || m_passes[earlier]->culled)
                {
                    --u;
                    continue;
                }
                bool writes = false;
                bool reads = false;
                for (; u > m_slotUseBegin[slot] && m_slotUses[u - 1].pass == earlier; --u)
                {
                    SlotUse const& use = m_slotUses[u - 1];
                    RGResourceAccess const& access = m_accessLists[use.access];
                    if (access.handle == output.handle && Overlap(access, output))
                        (use.output ? writes : reads) = true;
                }
                if (writes || reads)
                    AddDependencyIfNew(pass, earlier);
                if (writes)
                    break;
            }
        }
    }
}

int RenderGraph::TopologicalSort()
{
    u32 const passes = PassCount();
    m_executionOrder.Clear();
    m_inDegree.Clear();
    m_inDegree.Resize(passes, 0);
    m_successorBegin.Clear();
    m_successorBegin.Resize(static_cast<usize>(passes) + 1, 0);
    u32 live = 0;
    for (u32 i = 0; i < passes; ++i)
    {
        RenderGraphPass& pass = *m_passes[i];
        pass.orderIndex = -1;
        if (pass.culled)
            continue;
        ++live;
        for (PassHandle dependency : pass.dependencies)
            if (dependency < passes)
                ++m_successorBegin[dependency + 1];
    }
    for (u32 i = 0; i < passes; ++i)
        m_successorBegin[i + 1] += m_successorBegin[i];
    // Successors in the order the edges were met: by dependent, then by list position.
    m_successors.Resize(m_successorBegin[passes]);
    m_pending.Clear();
    m_pending.Resize(passes, 0);
    for (u32 i = 0; i < passes; ++i)
    {
        RenderGraphPass const& pass = *m_passes[i];
        if (pass.culled)
            continue;
        for (PassHandle dependency : pass.dependencies)
        {
            if (dependency >= passes)
                continue;
            m_successors[m_successorBegin[dependency] + m_pending[dependency]++] = i;
            ++m_inDegree[i];
        }
    }

    // First in, first out: the execution order itself is the queue.
    for (u32 i = 0; i < passes; ++i)
        if (!m_passes[i]->culled && m_inDegree[i] == 0)
            m_executionOrder.PushBack(static_cast<int>(i));
    for (usize front = 0; front < m_executionOrder.Size(); ++front)
    {
        u32 const ready = static_cast<u32>(m_executionOrder[front]);
        m_passes[ready]->orderIndex = static_cast<i32>(front);
        for (u32 s = m_successorBegin[ready]; s < m_successorBegin[ready + 1]; ++s)
        {
            u32 const successor = m_successors[s];
            if (--m_inDegree[successor] == 0)
                m_executionOrder.PushBack(static_cast<int>(successor));
        }
    }
    return m_executionOrder.Size() == live ? 0 : 1;
}

bool RenderGraph::MakeDepthOnlyView(RenderGraphResource& resource)
{
    rhi::TextureViewDesc desc;
    desc.dimension = rhi::TextureViewDimension::D2;
    desc.aspect = rhi::TextureAspect::DepthOnly;
    desc.label = u8"RGDepthOnlyView";
    return m_device->CreateTextureView(resource.texture, desc, resource.depthOnlyView) == core::ErrorCode::Ok &&
           resource.depthOnlyView != nullptr;
}

bool RenderGraph::AllocateTexture(RenderGraphResource& resource, rhi::TextureDesc desc)
{
    // Stencil8 has no depth aspect but is a depth-stencil attachment all the same.
    bool const depthStencil = IsDepthFormat(desc.format) || rhi::HasStencilAspect(desc.format);
    desc.usage |=
        rhi::TextureUsage::Sampled | (depthStencil ? rhi::TextureUsage::DepthStencil : rhi::TextureUsage::RenderTarget);
    if (m_device->CreateTexture(desc, resource.texture) != core::ErrorCode::Ok || resource.texture == nullptr)
    {
        resource.texture = nullptr;
        return false;
    }
    rhi::TextureViewDesc view;
    view.dimension = rhi::TextureViewDimension::D2;
    bool made = m_device->CreateTextureView(resource.texture, view, resource.view) == core::ErrorCode::Ok &&
                resource.view != nullptr;
    if (made && IsDepthStencilFormat(desc.format))
        made = MakeDepthOnlyView(resource);
    if (!made)
    {
        m_device->DestroyTextureView(resource.depthOnlyView);
        m_device->DestroyTextureView(resource.view);
        m_device->DestroyTexture(resource.texture);
    }
    return made;
}

namespace
{

bool NeedsTexture(RenderGraphResource const* resource) noexcept
{
    return resource != nullptr && resource->lifetime == RGResourceLifetime::Transient &&
           resource->type == RGResourceType::Texture && resource->refCount != 0 && resource->texture == nullptr;
}

} // namespace

u32 RenderGraph::TakePoolInOrder()
{
    // A steady frame asks, in slot order, for the textures the last one
    // handed back in the same order: request i then matches free entry i, and
    // asking one by one would give each request that entry.
    core::Span<TransientTexturePool::PooledTexture const> const free = m_pool->Free();
    usize const count = free.Size();
    if (count == 0)
        return 0;
    TransientTexturePool::PooledTexture const* const entries = free.Data();
    RenderGraphResource* const* const records = m_resources.Data();
    usize const slots = m_resources.Size();
    // Handed out as they match, the slots noted; a mismatch takes them back.
    m_taken.Clear();
    m_taken.Reserve(count);
    bool matched = true;
    bool depthStencil = false;
    for (usize s = 0; s < slots; ++s)
    {
        RenderGraphResource* resource = records[s];
        if (!NeedsTexture(resource))
            continue;
        usize const next = m_taken.Size();
        if (next == count)
        {
            matched = false;
            break;
        }
        RGTextureDesc const& want = resource->textureDesc;
        TransientTexturePool::PooledTexture const& entry = entries[next];
        rhi::TextureDesc const& have = entry.desc;
        // DescriptorsMatch against the description the request would make.
        if (have.dimension != rhi::TextureDimension::D2 || have.format != want.format || have.width != want.width ||
            have.height != want.height || have.depth != 1 || have.arrayLayers != want.arrayLayers ||
            have.mipLevels != want.mipLevels || have.sampleCount != want.sampleCount || have.usage != want.usage)
        {
            matched = false;
            break;
        }
        resource->texture = entry.texture;
        resource->view = entry.view;
        resource->textureGeneration = entry.generation;
        depthStencil = depthStencil || IsDepthStencilFormat(want.format);
        m_taken.PushBack(static_cast<u32>(s));
    }
    usize const taken = m_taken.Size();
    if (!matched || taken != count)
    {
        for (u32 s : m_taken)
        {
            records[s]->texture = nullptr;
            records[s]->view = nullptr;
            records[s]->textureGeneration = 0;
        }
        return 0;
    }
    if (depthStencil)
        for (u32 s : m_taken)
            if (IsDepthStencilFormat(records[s]->textureDesc.format) && !MakeDepthOnlyView(*records[s]))
                records[s]->depthOnlyView = nullptr;
    m_pool->TakeAll();
    return static_cast<u32>(taken);
}

void RenderGraph::AllocateTransientResources()
{
    if (m_device == nullptr)
        return;
    u32 failures = 0;
    u32 misses = 0;
    u32 hits = m_pool ? TakePoolInOrder() : 0;
    RenderGraphResource const* firstFailure = nullptr;
    for (RenderGraphResource* resource : m_resources)
    {
        if (resource == nullptr || resource->lifetime != RGResourceLifetime::Transient || resource->refCount == 0)
            continue;
        if (resource->type == RGResourceType::Buffer)
        {
            // Already made by an earlier compilation of this frame.
            if (resource->buffer != nullptr)
                continue;
            rhi::BufferDesc desc;
            desc.size = resource->bufferDesc.size;
            desc.usage = resource->bufferDesc.usage;
            desc.label = resource->name.View();
            if (m_device->CreateBuffer(desc, resource->buffer) != core::ErrorCode::Ok)
                resource->buffer = nullptr;
            resource->state = rhi::ResourceState::Undefined;
            continue;
        }
        if (resource->texture != nullptr)
            continue;
        rhi::TextureDesc const desc = resource->textureDesc.ToTextureDesc(resource->name.View());
        if (m_pool && m_pool->TryAcquire(desc, resource->texture, resource->view, resource->textureGeneration))
        {
            ++hits;
            if (IsDepthStencilFormat(desc.format) && !MakeDepthOnlyView(*resource))
                resource->depthOnlyView = nullptr;
            continue;
        }
        ++misses;
        if (!AllocateTexture(*resource, desc))
        {
            ++failures;
            if (firstFailure == nullptr)
                firstFailure = resource;
        }
        resource->textureGeneration = ++m_generation;
    }
    if (failures != 0)
        core::Logf(core::LogLevel::Warning, u8"RenderGraph",
                   u8"transient alloc FAILED {}/{} (poolHit={}); first fail '{}' {}x{}", failures, misses, hits,
                   firstFailure->name.View(), firstFailure->textureDesc.width, firstFailure->textureDesc.height);
}

} // namespace foundation::rendergraph
