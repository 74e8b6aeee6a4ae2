#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Profiler/Profiler.h"
#include "Foundation/RenderGraph/RenderGraph.h"
#include "Foundation/Rhi/Device.h"

#include <type_traits>

namespace foundation::rendergraph
{

namespace
{

// Inline in the execution loop, which records every other pass as one.
[[gnu::always_inline]] inline void RecordComputePass(RenderGraphPass& pass, rhi::CommandEncoder& encoder)
{
    if (!pass.computeExecute)
        return;
    rhi::ComputePassEncoder* compute = encoder.BeginComputePass(pass.name.View());
    if (compute == nullptr)
        return;
    pass.computeExecute(*compute);
    compute->End();
}

// The render area of a pass without a viewport: the size of the first
// attachment that has one, from its description or else its view's texture.
[[gnu::always_inline]] inline bool SizeFrom(RenderGraphResource const& resource, rhi::TextureView const* view,
                                            u32& width, u32& height)
{
    if (resource.textureDesc.width != 0 && resource.textureDesc.height != 0)
    {
        width = resource.textureDesc.width;
        height = resource.textureDesc.height;
        return true;
    }
    rhi::Texture const* texture = view != nullptr ? view->GetTexture() : nullptr;
    if (texture == nullptr || texture->Desc().width == 0 || texture->Desc().height == 0)
        return false;
    width = texture->Desc().width;
    height = texture->Desc().height;
    return true;
}

// A target's record and its current view; the view is null when the handle
// names no live record or the record has no view.
[[gnu::always_inline]] inline rhi::TextureView* TargetView(RGHandle handle, RenderGraphResource* const* records,
                                                           usize slots, RenderGraphResource const*& resource)
{
    resource = handle.index < slots ? records[handle.index] : nullptr;
    if (resource == nullptr || resource->generation != handle.generation)
        return nullptr;
    return resource->CurrentView();
}

// A colour attachment as its target asks, without a resolve.
[[gnu::always_inline]] inline void SetColorAttachment(rhi::RenderPassColorAttachment& attachment,
                                                      rhi::TextureView* view, RGColorTarget const& target)
{
    attachment.view = view;
    attachment.resolveTarget = nullptr;
    attachment.loadOp = target.load;
    attachment.storeOp = target.store;
    attachment.clearValue = target.clear;
}

// The depth attachment of a pass with a depth target.
[[gnu::always_inline]] inline void SetDepthAttachment(rhi::RenderPassDesc& desc, RenderGraphPass const& pass,
                                                      rhi::TextureView* view)
{
    rhi::RenderPassDepthStencilAttachment depth;
    depth.view = view;
    depth.depthLoadOp = pass.depthLoad;
    depth.depthStoreOp = pass.depthStore;
    depth.depthClearValue = pass.clearDepth;
    depth.depthReadOnly = pass.depthReadOnly;
    depth.stencilLoadOp = pass.stencilLoad;
    depth.stencilStoreOp = pass.stencilStore;
    depth.stencilClearValue = pass.clearStencil;
    depth.stencilReadOnly = false;
    desc.depthStencilAttachment = depth;
}

// The rest of the kept description once the pass's attachments are written:
// `written` is the count of leading colour attachments that may differ from
// their defaults, and those past `colorCount` are put back to them.
[[gnu::always_inline]] inline void FinishPassDesc(rhi::RenderPassDesc& desc, u32& written, usize colorCount,
                                                  RenderGraphPass const& pass, bool bundled)
{
    for (usize i = colorCount; i < written; ++i)
        desc.colorAttachments[i] = rhi::RenderPassColorAttachment{};
    written = static_cast<u32>(colorCount);
    desc.colorAttachmentCount = colorCount;
    desc.bundlesOnly = bundled;
    desc.label = pass.name.View();
}

// A pass drawn by its callback starts with its own viewport and scissor, or
// else with the render area found from its attachments when it has one.
[[gnu::always_inline]] inline void SetPassArea(rhi::RenderPassEncoder& renderPass, RenderGraphPass const& pass,
                                               u32 width, u32 height)
{
    i32 x = 0;
    i32 y = 0;
    if (pass.hasViewport)
    {
        x = pass.viewportX;
        y = pass.viewportY;
        width = pass.viewportWidth;
        height = pass.viewportHeight;
    }
    if (width != 0 && height != 0)
    {
        renderPass.SetViewport(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                               static_cast<float>(height), 0.0f, 1.0f);
        renderPass.SetScissor(x, y, width, height);
    }
}

// A render pass with a callback, no bundles, at most as many colour targets
// as there are attachments, and whole targets without resolves, depth
// included, is recorded here, inline in the execution loop, as
// ExecuteRenderPass records it. False, with nothing recorded or called, for
// any other pass.
[[gnu::always_inline]] inline bool RecordPlainRenderPass(RenderGraphPass& pass, rhi::CommandEncoder& encoder,
                                                         rhi::RenderPassDesc& desc, u32& written,
                                                         RenderGraphResource* const* records, usize slots)
{
    usize const targets = pass.colorTargets.Size();
    if (!pass.execute || pass.bundleExecute || targets > rhi::MaxColorAttachments) [[unlikely]]
        return false;
    if (written < targets)
        written = static_cast<u32>(targets);
    u32 areaWidth = 0;
    u32 areaHeight = 0;
    bool sized = pass.hasViewport;
    RGColorTarget const* const colors = pass.colorTargets.Data();
    for (usize i = 0; i < targets; ++i)
    {
        RGColorTarget const& target = colors[i];
        if (!target.range.IsWhole() || target.resolve.IsValid()) [[unlikely]]
            return false;
        // Looked up in place: through TargetView this loop takes more instructions per target.
        RenderGraphResource const* resource = target.target.index < slots ? records[target.target.index] : nullptr;
        if (resource == nullptr || resource->generation != target.target.generation)
            return true;
        rhi::TextureView* view = resource->CurrentView();
        if (view == nullptr)
            return true;
        if (!sized)
            sized = SizeFrom(*resource, view, areaWidth, areaHeight);
        SetColorAttachment(desc.colorAttachments[i], view, target);
    }
    if (pass.hasDepthTarget)
    {
        if (!pass.depthRange.IsWhole()) [[unlikely]]
            return false;
        RenderGraphResource const* resource = nullptr;
        rhi::TextureView* view = TargetView(pass.depthTarget, records, slots, resource);
        if (view == nullptr)
            return true;
        if (!sized)
            sized = SizeFrom(*resource, view, areaWidth, areaHeight);
        SetDepthAttachment(desc, pass, view);
    }
    else if (desc.depthStencilAttachment.HasValue())
    {
        desc.depthStencilAttachment.Reset();
    }
    FinishPassDesc(desc, written, targets, pass, false);

    rhi::RenderPassEncoder* renderPass = encoder.BeginRenderPass(desc);
    if (renderPass == nullptr)
        return true;
    SetPassArea(*renderPass, pass, areaWidth, areaHeight);
    pass.execute(*renderPass);
    renderPass->End();
    return true;
}

// Submits the next recorded barrier call, when it submitted any.
[[gnu::always_inline]] inline void Replay(BarrierSolver& barriers, rhi::CommandEncoder& encoder)
{
    if (rhi::BarrierGroup const* group = barriers.ReplayNext())
        encoder.Barrier(*group);
}

} // namespace

void RenderGraph::EmitFailedFrameTransitions(rhi::CommandEncoder* encoder)
{
    if (encoder == nullptr)
        return;
    // Nothing is recorded, but imports still reach the states their owners
    // expect: a back buffer left as a render target could not be presented.
    m_barriers.Reset(ResourceSpan());
    m_barriers.EmitFinalTransitions(ResourceSpan(), *encoder);
    m_barriers.UpdatePersistentStates(ResourceSpan());
}

void RenderGraph::BuildLastUses(u32 slots)
{
    // Per execution position, in access order, the slots whose last use it
    // is; a slot named twice by its last pass is listed once. Only slots of
    // records with a final state are listed: the others have no final
    // transition, and whether a record has one is part of the compile key.
    m_lastUse.Clear();
    m_lastUse.Resize(slots, -1);
    int* const lastUse = m_lastUse.Data();
    usize const ordered = m_executionOrder.Size();
    for (usize j = 0; j < ordered; ++j)
        for (RGResourceAccess const& access : m_passes[static_cast<usize>(m_executionOrder[j])]->accesses)
            if (access.handle.index < slots)
                lastUse[access.handle.index] = static_cast<int>(j);
    m_lastUseBegin.Resize(ordered + 1);
    m_lastUseSlots.Clear();
    for (usize j = 0; j < ordered; ++j)
    {
        m_lastUseBegin[j] = static_cast<u32>(m_lastUseSlots.Size());
        for (RGResourceAccess const& access : m_passes[static_cast<usize>(m_executionOrder[j])]->accesses)
        {
            u32 const slot = access.handle.index;
            if (slot < slots && lastUse[slot] == static_cast<int>(j))
            {
                RenderGraphResource const* resource = m_resources[slot];
                if (resource != nullptr && resource->finalState.HasValue())
                    m_lastUseSlots.PushBack(slot);
                lastUse[slot] = -1;
            }
        }
    }
    m_lastUseBegin[ordered] = static_cast<u32>(m_lastUseSlots.Size());
    m_lastUseSlotCount = slots;
}

int RenderGraph::Execute(rhi::CommandEncoder* encoder)
{
    bool const compiles = !m_compiled && !m_passes.IsEmpty();
    if (compiles && Compile() != 0)
    {
        if (!m_failing)
            core::Logf(core::LogLevel::Warning, u8"RenderGraph",
                       u8"render graph: passes form a cycle or depend on a culled pass - nothing recorded this frame");
        m_failing = true;
        EmitFailedFrameTransitions(encoder);
        DeferFrameViews();
        return 1;
    }
    m_failing = false;
    m_compiled = true;
    if (encoder == nullptr)
        return 0;

    ResourceList resources = ResourceSpan();
    u32 const slots = SlotCount();
    // A compile this call reused saw the same passes, accesses and order as
    // the frame the lists were made for.
    // Lists made after a compile of an earlier call may see passes changed
    // since, so only those of a compile made here are kept.
    if (!compiles || !m_compileReused || !m_lastUsesKept || m_lastUseSlotCount != slots ||
        m_lastUseBegin.Size() != m_executionOrder.Size() + 1)
        BuildLastUses(slots);
    m_lastUsesKept = compiles;

    // The same compile, reused here, over the same objects in the same
    // starting states gives the barriers of the recorded execution.
    bool const replay = compiles && m_compileReused && m_tapeValid && m_tapeSerial == m_compileSerial &&
                        m_tapeResets == m_barriers.Resets() && StartMatchesTape();
    if (replay)
    {
        m_barriers.BeginReplay();
        m_replaySlots = slots;
        m_replayEncoder = encoder;
    }
    else
    {
        m_barriers.Reset(resources);
        KeepTapeStart();
        m_barriers.BeginTape();
    }
    m_replaying = replay;
    m_executing = true;
    m_changedWhileExecuting = false;
    bool skippable = false;

    profiler::Profiler& profiler = profiler::Profiler::Get();
    bool const armed = profiler.Armed();
    GraphProfiler* timer = BeginGpuProfiling(*encoder);
    u32 const* const lastUseBegin = m_lastUseBegin.Data();
    u32 const* const lastUseSlots = m_lastUseSlots.Data();

    // Written twice: without the profiler and the GPU timer (the usual
    // frame) the loop has no look at either.
    auto const recordPasses = [&](auto profiling) [[gnu::always_inline]]
    {
        constexpr bool kProfiling = decltype(profiling)::value;
        for (usize j = 0; j < m_executionOrder.Size(); ++j)
        {
            RenderGraphPass& pass = *m_passes[static_cast<usize>(m_executionOrder[j])];
            if (pass.culled)
                continue;
            if (pass.enableIf)
            {
                // Given while replaying (the compile saw none): the pass may be skipped.
                if (m_replaying) [[unlikely]]
                    LeaveReplay(j, false);
                skippable = true;
                if (!pass.enableIf())
                    continue;
            }
            bool scoped = false;
            if (kProfiling && armed)
            {
                u32 const nameId = m_profileNames.NameFor(pass.name.View());
                scoped = profiler.BeginScope(nameId);
                if (timer != nullptr)
                    timer->BeginPass(*encoder, nameId,
                                     pass.type == RGPassType::Render && static_cast<bool>(pass.bundleExecute));
            }
            encoder->BeginDebugLabel(pass.name.View(), 0.0f, 0.0f, 0.0f, 1.0f);
            if (m_replaying)
            {
                m_replayPosition = j;
                Replay(m_barriers, *encoder);
            }
            else
            {
                m_barriers.EmitBarriers(pass, resources, *encoder);
            }
            switch (pass.type)
            {
            case RGPassType::Render:
                if (!RecordPlainRenderPass(pass, *encoder, m_passDesc, m_passDescColors, m_resources.Data(),
                                           m_resources.Size())) [[unlikely]]
                    ExecuteRenderPass(pass, *encoder);
                break;
            case RGPassType::Compute:
                RecordComputePass(pass, *encoder);
                break;
            case RGPassType::Copy:
                ExecuteCopyPass(pass, *encoder);
                break;
            }
            // A resource declared by the pass may have moved the list; the slots
            // the frame began with are the ones it goes on with.
            resources = ResourceList{m_resources.Data(), resources.Size()};
            // Both emit nothing for records that ask for nothing, so those are not visited.
            if (m_barriers.AnyReadableAfterWrite())
                m_barriers.EmitReadableAfterWriteBarriers(pass, resources, *encoder);
            for (u32 k = lastUseBegin[j]; k < lastUseBegin[j + 1]; ++k)
            {
                u32 const slot = lastUseSlots[k];
                RenderGraphResource const* resource = resources[slot];
                if (resource == nullptr || !resource->finalState.HasValue())
                    continue;
                if (m_replaying)
                    Replay(m_barriers, *encoder);
                else
                    m_barriers.EmitFinalTransition(static_cast<int>(slot), resources, *encoder);
            }
            encoder->EndDebugLabel();
            if (kProfiling && timer != nullptr)
                timer->EndPass(*encoder);
            if (kProfiling && scoped)
                profiler.EndScope();
        }
    };
    if (armed || timer != nullptr)
        recordPasses(std::true_type{});
    else
        recordPasses(std::false_type{});
    if (timer != nullptr)
        timer->EndFrame(*encoder);

    // Resources whose last pass was skipped still reach their final states.
    if (m_replaying)
    {
        // The trackers still hold the states the recorded execution ended
        // in: nothing changed them since.
        Replay(m_barriers, *encoder);
        if (m_tapeHolders)
        {
            m_barriers.UpdatePersistentStates(resources);
        }
        else
        {
            RenderGraphResource* const* const records = resources.Data();
            rhi::ResourceState const* const ends = m_tapeEndStates.Data();
            for (u32 s = 0; s < slots; ++s)
                if (RenderGraphResource* resource = records[s])
                    resource->state = ends[s];
        }
        m_replaying = false;
    }
    else
    {
        bool const taped = !replay;
        m_barriers.EmitFinalTransitions(resources, *encoder);
        m_barriers.UpdatePersistentStates(resources);
        if (taped)
        {
            bool const complete = m_barriers.EndTape();
            // A pass that may be skipped, a readable-after-write request or a
            // change made while recording makes another execution differ.
            m_tapeValid = m_tapeValid && complete && compiles && !skippable && !m_changedWhileExecuting &&
                          !m_barriers.AnyReadableAfterWrite();
            if (m_tapeValid)
            {
                m_tapeEndStates.Resize(slots);
                for (u32 s = 0; s < slots; ++s)
                    m_tapeEndStates[s] = resources[s] != nullptr ? resources[s]->state : rhi::ResourceState::Undefined;
                m_tapeSerial = m_compileSerial;
                m_tapeResets = m_barriers.Resets();
            }
        }
    }
    m_executing = false;
    // What the transients hand back now are the tape's textures.
    m_executionAsTape = m_tapeValid && m_tapeSerial == m_compileSerial && m_tapeResets == m_barriers.Resets();

    DeferFrameViews();
    ReturnTransientResources();
    return 0;
}

bool RenderGraph::SlotMatchesTape(RenderGraphResource const* resource, TapeSlot const& slot) const noexcept
{
    // The reused compile saw what the tape's did: the same slots occupied,
    // of the same types and lifetimes, with final states or not. A transient
    // texture starts undefined and has no final state.
    if (slot.transient)
        return resource != nullptr && resource->texture == slot.texture && !resource->readableAfterWrite &&
               !resource->persistent;
    if (resource == nullptr)
        return !slot.occupied;
    if (!slot.occupied || resource->readableAfterWrite || (resource->persistent.Get() != nullptr) != slot.holder)
        return false;
    bool const texture = resource->type == RGResourceType::Texture;
    PersistentResource const* holder = resource->persistent.Get();
    if (holder != nullptr && !holder->savedStates.IsEmpty())
        return false;
    u32 const final = resource->finalState.HasValue() ? static_cast<u32>(*resource->finalState) : kNoFinalState;
    return (texture ? resource->CurrentTexture() : nullptr) == slot.texture &&
           (texture ? nullptr : resource->buffer) == slot.buffer && final == slot.final &&
           static_cast<u32>(BarrierSolver::StartState(*resource)) == slot.start;
}

bool RenderGraph::StartMatchesTape() const noexcept
{
    usize const slots = m_resources.Size();
    if (m_tapeSlots.Size() != slots)
        return false;
    RenderGraphResource* const* const records = m_resources.Data();
    TapeSlot const* const kept = m_tapeSlots.Data();
    // The transients hold the textures the tape's did when the pool handed
    // them back as the batch of an execution like it, and nothing since
    // could have marked one readable-after-write, given one a holder or
    // placed a record of the caller's (the compile of this call saw every
    // record): only the other slots need looking at.
    if (m_transientsAsTape && m_compiledPlain && !m_frameReadableAsked && !m_frameAdded)
    {
        for (u32 s : m_tapeOthers)
            if (!SlotMatchesTape(records[s], kept[s]))
                return false;
        return true;
    }
    for (usize s = 0; s < slots; ++s)
        if (!SlotMatchesTape(records[s], kept[s]))
            return false;
    return true;
}

void RenderGraph::KeepTapeStart()
{
    // Valid until the execution shows otherwise.
    usize const slots = m_resources.Size();
    m_tapeSlots.Resize(slots);
    m_tapeOthers.Clear();
    m_tapeValid = true;
    m_tapeHolders = false;
    for (usize s = 0; s < slots; ++s)
    {
        RenderGraphResource const* resource = m_resources[s];
        TapeSlot& slot = m_tapeSlots[s];
        slot = TapeSlot{};
        if (resource == nullptr)
            continue;
        bool const texture = resource->type == RGResourceType::Texture;
        PersistentResource const* holder = resource->persistent.Get();
        // Per-subresource starting states are not kept; a transient buffer is new every frame.
        if ((holder != nullptr && !holder->savedStates.IsEmpty()) || resource->readableAfterWrite ||
            (!texture && resource->lifetime == RGResourceLifetime::Transient && resource->buffer != nullptr))
            m_tapeValid = false;
        slot.occupied = true;
        slot.holder = holder != nullptr;
        m_tapeHolders = m_tapeHolders || slot.holder;
        slot.transient = texture && resource->lifetime == RGResourceLifetime::Transient &&
                         !resource->finalState.HasValue() && holder == nullptr;
        slot.texture = texture ? resource->CurrentTexture() : nullptr;
        slot.buffer = texture ? nullptr : resource->buffer;
        slot.final = resource->finalState.HasValue() ? static_cast<u32>(*resource->finalState) : kNoFinalState;
        slot.start = static_cast<u32>(BarrierSolver::StartState(*resource));
        if (!slot.transient)
            m_tapeOthers.PushBack(static_cast<u32>(s));
    }
}

void RenderGraph::ChangeWhileExecuting()
{
    m_changedWhileExecuting = true;
    if (m_replaying)
        LeaveReplay(m_replayPosition, true);
}

void RenderGraph::LeaveReplay(usize position, bool throughBarriers)
{
    // Before the change: the barriers the passes up to this one would have
    // emitted are emitted again without submitting them, from the states the
    // frame started in.
    m_replaying = false;
    ResourceList const resources{m_resources.Data(), m_replaySlots};
    m_barriers.Reset(resources);
    m_barriers.SetSilent(true);
    u32 const* const lastUseBegin = m_lastUseBegin.Data();
    u32 const* const lastUseSlots = m_lastUseSlots.Data();
    for (usize j = 0; j <= position && j < m_executionOrder.Size(); ++j)
    {
        RenderGraphPass const& pass = *m_passes[static_cast<usize>(m_executionOrder[j])];
        if (pass.culled)
            continue;
        if (j == position && !throughBarriers)
            break;
        m_barriers.EmitBarriers(pass, resources, *m_replayEncoder);
        if (j == position)
            break;
        for (u32 k = lastUseBegin[j]; k < lastUseBegin[j + 1]; ++k)
        {
            RenderGraphResource const* resource = resources[lastUseSlots[k]];
            if (resource != nullptr && resource->finalState.HasValue())
                m_barriers.EmitFinalTransition(static_cast<int>(lastUseSlots[k]), resources, *m_replayEncoder);
        }
    }
    m_barriers.SetSilent(false);
}

void RenderGraph::DeferFrameViews()
{
    core::Array<DeferredDeletion>& deferred = DeferredSlot();
    for (rhi::TextureView* view : m_frameViews)
        deferred.PushBack(DeferredDeletion{nullptr, view, nullptr, nullptr});
    m_frameViews.Clear();
}

void RenderGraph::ExecuteComputePass(RenderGraphPass& pass, rhi::CommandEncoder& encoder)
{
    RecordComputePass(pass, encoder);
}

void RenderGraph::ExecuteCopyPass(RenderGraphPass& pass, rhi::CommandEncoder& encoder)
{
    if (pass.copyExecute)
        pass.copyExecute(encoder);
}

bool RenderGraph::TargetUsable(RGHandle handle) const noexcept
{
    RenderGraphResource const* resource = ResolveChecked(handle);
    return resource != nullptr && resource->CurrentView() != nullptr;
}

void RenderGraph::ExecuteRenderPass(RenderGraphPass& pass, rhi::CommandEncoder& encoder)
{
    bool const bundled = static_cast<bool>(pass.bundleExecute);
    if (!pass.execute && !bundled)
        return;
    // A target without a view (a failed allocation, a null import, a gap slot)
    // would make the render pass invalid. Each target is resolved once: the
    // views found are the attachments' unless a range asks for a view of its own.
    // The description is the graph's, kept between passes: only what this
    // pass sets is written, and attachments past its count are put back to
    // their defaults before it is handed over.
    rhi::RenderPassDesc& desc = m_passDesc;
    usize const targets = pass.colorTargets.Size();
    usize const colorCount = targets < rhi::MaxColorAttachments ? targets : rhi::MaxColorAttachments;
    if (m_passDescColors < colorCount)
        m_passDescColors = static_cast<u32>(colorCount);
    RGColorTarget const* const colors = pass.colorTargets.Data();
    RenderGraphResource* const* const records = m_resources.Data();
    usize const slots = m_resources.Size();
    bool partial = false;
    // The render area as PassRenderArea finds it, from the records resolved here.
    u32 areaWidth = 0;
    u32 areaHeight = 0;
    bool sized = pass.hasViewport;
    for (usize i = 0; i < targets; ++i)
    {
        RenderGraphResource const* resource = nullptr;
        rhi::TextureView* view = TargetView(colors[i].target, records, slots, resource);
        if (view == nullptr)
            return;
        if (!sized)
            sized = SizeFrom(*resource, view, areaWidth, areaHeight);
        if (i >= colorCount)
            continue;
        SetColorAttachment(desc.colorAttachments[i], view, colors[i]);
        partial = partial || !colors[i].range.IsWhole() || colors[i].resolve.IsValid();
    }
    rhi::TextureView* depthView = nullptr;
    if (pass.hasDepthTarget)
    {
        RenderGraphResource const* resource = nullptr;
        depthView = TargetView(pass.depthTarget, records, slots, resource);
        if (depthView == nullptr)
            return;
        if (!sized)
            sized = SizeFrom(*resource, depthView, areaWidth, areaHeight);
    }

    // Only a pass of bundles makes a list for them.
    core::Optional<core::Array<rhi::RenderBundle*>> bundles;
    if (bundled) [[unlikely]]
    {
        bundles = core::Array<rhi::RenderBundle*>(m_allocator);
        pass.bundleExecute(encoder, *bundles);
    }

    // Subresource views and resolve targets, in slot order.
    for (usize i = 0; partial && i < colorCount; ++i)
    {
        RGColorTarget const& target = colors[i];
        rhi::RenderPassColorAttachment& attachment = desc.colorAttachments[i];
        if (!target.range.IsWhole())
            if (rhi::TextureView* part = CreateSubresourceView(target.target, target.range))
                attachment.view = part;
        if (RenderGraphResource const* resolve = ResolveChecked(target.resolve))
            attachment.resolveTarget = resolve->CurrentView();
    }
    FinishPassDesc(desc, m_passDescColors, colorCount, pass, bundled);
    if (pass.hasDepthTarget)
    {
        if (!pass.depthRange.IsWhole())
            if (rhi::TextureView* part = CreateSubresourceView(pass.depthTarget, pass.depthRange))
                depthView = part;
        SetDepthAttachment(desc, pass, depthView);
    }
    else if (desc.depthStencilAttachment.HasValue())
    {
        desc.depthStencilAttachment.Reset();
    }

    rhi::RenderPassEncoder* renderPass = encoder.BeginRenderPass(desc);
    if (renderPass == nullptr)
        return;
    // A pass of bundles takes no state of the primary: each bundle sets its own viewport.
    if (bundled) [[unlikely]]
    {
        if (!bundles->IsEmpty())
            renderPass->ExecuteBundles({bundles->Data(), bundles->Size()});
    }
    else
    {
        SetPassArea(*renderPass, pass, areaWidth, areaHeight);
        pass.execute(*renderPass);
    }
    renderPass->End();
}

bool RenderGraph::PassRenderArea(RenderGraphPass& pass, u32& width, u32& height) const
{
    auto const sizeOf = [&](RGHandle handle) -> bool
    {
        RenderGraphResource const* resource = Resolve(handle);
        return resource != nullptr &&
               SizeFrom(*resource, resource->generation == handle.generation ? resource->CurrentView() : nullptr,
                        width, height);
    };
    for (RGColorTarget const& target : pass.colorTargets)
        if (sizeOf(target.target))
            return true;
    return pass.hasDepthTarget && sizeOf(pass.depthTarget);
}

rhi::TextureView* RenderGraph::CreateSubresourceView(RGHandle handle, RGSubresourceRange range)
{
    RenderGraphResource const* resource = ResolveChecked(handle);
    rhi::Texture* texture = resource != nullptr ? resource->CurrentTexture() : nullptr;
    if (m_device == nullptr || texture == nullptr)
        return nullptr;
    u32 const layers = range.layerCount == 0 ? 1 : range.layerCount;
    rhi::TextureViewDesc desc;
    desc.dimension = layers == 1 ? rhi::TextureViewDimension::D2 : rhi::TextureViewDimension::D2Array;
    desc.baseMipLevel = range.baseMip;
    desc.mipLevelCount = range.mipCount == 0 ? 1 : range.mipCount;
    desc.baseArrayLayer = range.baseLayer;
    desc.arrayLayerCount = layers;
    rhi::TextureView* view = nullptr;
    if (m_device->CreateTextureView(texture, desc, view) != core::ErrorCode::Ok || view == nullptr)
        return nullptr;
    m_frameViews.PushBack(view);
    return view;
}

GraphProfiler* RenderGraph::BeginGpuProfiling(rhi::CommandEncoder& encoder)
{
    if (!m_gpuProfiler)
    {
        if (m_gpuProfilerFailed || m_device == nullptr || !profiler::Profiler::Get().Armed())
            return nullptr;
        m_gpuProfiler = core::MakeUnique<GraphProfiler>(m_allocator, m_allocator);
        if (!m_gpuProfiler || m_gpuProfiler->Init(*m_device, static_cast<u32>(m_deferred.Size())) != 0)
        {
            m_gpuProfiler.Reset();
            m_gpuProfilerFailed = true;
            return nullptr;
        }
    }
    return m_gpuProfiler->BeginFrame(encoder, DeferredIndex(m_frameIndex)) ? m_gpuProfiler.Get() : nullptr;
}

} // namespace foundation::rendergraph
