#pragma once
// Declares a pass's accesses, attachments, dependencies, flags and callbacks.
// Every method returns the builder; none fails.
#include "Foundation/RenderGraph/Pass.h"

namespace foundation::rendergraph
{

class PassBuilder
{
public:
    explicit PassBuilder(RenderGraphPass& pass) noexcept : m_pass(pass) {}

    RenderGraphPass& Pass() const noexcept { return m_pass; }

    PassBuilder& ReadTexture(RGHandle texture, RGSubresourceRange range = {})
    {
        return Access(texture, RGAccessKind::ReadTexture, range);
    }
    PassBuilder& SampleDepth(RGHandle depth, RGSubresourceRange range = {})
    {
        return Access(depth, RGAccessKind::DepthSample, range);
    }
    // The same as SetReadOnlyDepthTarget.
    PassBuilder& ReadDepth(RGHandle depth, RGSubresourceRange range = {});
    PassBuilder& ReadBuffer(RGHandle buffer) { return Access(buffer, RGAccessKind::ReadBuffer, {}); }
    // Load and Store read and write the target; a Store alone writes it; a
    // discarded store records no access. Slots below `slot` that were never
    // set are filled with empty targets; slots outside 0 to 7 are ignored,
    // since a render pass has eight colour attachments.
    PassBuilder& SetColorTarget(int slot, RGHandle target, rhi::LoadOp load, rhi::StoreOp store,
                                rhi::ClearColor clear = {}, RGSubresourceRange range = {})
    {
        // The next slot, as passes mostly declare them.
        if (static_cast<usize>(slot) != m_pass.colorTargets.Size() ||
            slot >= static_cast<int>(rhi::MaxColorAttachments))
            return SetColorTargetAt(slot, target, load, store, clear, range);
        m_pass.colorTargets.PushBack(RGColorTarget{target, load, store, clear, range, RGHandle::Invalid()});
        if (store != rhi::StoreOp::Store)
            return *this;
        return Access(target, load == rhi::LoadOp::Load ? RGAccessKind::ColorRw : RGAccessKind::ColorOut, range);
    }
    // The slot's multisampled contents are resolved into `target`; the slot's
    // own contents are then discarded.
    PassBuilder& SetResolveTarget(int slot, RGHandle target, RGSubresourceRange range = {});
    // A writable depth attachment: read and written with Load and Store, written otherwise.
    PassBuilder& SetDepthTarget(RGHandle depth, rhi::LoadOp depthLoad, rhi::StoreOp depthStore, float clearDepth = 0.0f,
                                RGSubresourceRange range = {}, rhi::LoadOp stencilLoad = rhi::LoadOp::DontCare,
                                rhi::StoreOp stencilStore = rhi::StoreOp::Discard, u32 clearStencil = 0);
    PassBuilder& SetReadOnlyDepthTarget(RGHandle depth, RGSubresourceRange range = {});
    PassBuilder& WriteStorage(RGHandle resource, RGSubresourceRange range = {})
    {
        return Access(resource, RGAccessKind::StorageWrite, range);
    }
    PassBuilder& ReadWriteStorage(RGHandle resource, RGSubresourceRange range = {})
    {
        return Access(resource, RGAccessKind::RwStorage, range);
    }
    PassBuilder& CopySrc(RGHandle resource) { return Access(resource, RGAccessKind::CopySrc, {}); }
    PassBuilder& CopyDst(RGHandle resource) { return Access(resource, RGAccessKind::CopyDst, {}); }
    // No duplicate check: a dependency named twice counts twice when sorting.
    PassBuilder& DependsOn(PassHandle pass)
    {
        m_pass.dependencies.PushBack(pass);
        return *this;
    }
    PassBuilder& SetViewport(int x, int y, u32 width, u32 height);
    PassBuilder& NeverCull()
    {
        m_pass.neverCull = true;
        return *this;
    }
    PassBuilder& HasSideEffects()
    {
        m_pass.hasSideEffects = true;
        return *this;
    }
    PassBuilder& EnableIf(EnableCondition condition);
    PassBuilder& SetExecute(RenderExecute callback)
    {
        m_pass.execute = static_cast<RenderExecute&&>(callback);
        return *this;
    }
    PassBuilder& SetBundleExecute(BundleExecute callback)
    {
        m_pass.bundleExecute = static_cast<BundleExecute&&>(callback);
        return *this;
    }
    PassBuilder& SetComputeExecute(ComputeExecute callback)
    {
        m_pass.computeExecute = static_cast<ComputeExecute&&>(callback);
        return *this;
    }
    PassBuilder& SetCopyExecute(CopyExecute callback)
    {
        m_pass.copyExecute = static_cast<CopyExecute&&>(callback);
        return *this;
    }

private:
    PassBuilder& Access(RGHandle handle, RGAccessKind kind, RGSubresourceRange range)
    {
        m_pass.accesses.EmplaceBack(handle, kind, range);
        return *this;
    }
    // Null for a slot that no render pass can bind.
    RGColorTarget* Slot(int slot)
    {
        if (static_cast<usize>(slot) < m_pass.colorTargets.Size())
            return m_pass.colorTargets.Data() + slot;
        return GrowTo(slot);
    }
    RGColorTarget* GrowTo(int slot);
    // SetColorTarget on any slot but the next one.
    PassBuilder& SetColorTargetAt(int slot, RGHandle target, rhi::LoadOp load, rhi::StoreOp store,
                                  rhi::ClearColor clear, RGSubresourceRange range);

    RenderGraphPass& m_pass;
};

} // namespace foundation::rendergraph
