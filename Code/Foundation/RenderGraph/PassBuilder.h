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

    PassBuilder& ReadTexture(RGHandle texture, RGSubresourceRange range = {});
    PassBuilder& SampleDepth(RGHandle depth, RGSubresourceRange range = {});
    // The same as SetReadOnlyDepthTarget.
    PassBuilder& ReadDepth(RGHandle depth, RGSubresourceRange range = {});
    PassBuilder& ReadBuffer(RGHandle buffer);
    // Load and Store read and write the target; a Store alone writes it; a
    // discarded store records no access. Slots below `slot` that were never
    // set are filled with empty targets; slots outside 0 to 7 are ignored,
    // since a render pass has eight colour attachments.
    PassBuilder& SetColorTarget(int slot, RGHandle target, rhi::LoadOp load, rhi::StoreOp store,
                                rhi::ClearColor clear = {}, RGSubresourceRange range = {});
    // The slot's multisampled contents are resolved into `target`; the slot's
    // own contents are then discarded.
    PassBuilder& SetResolveTarget(int slot, RGHandle target, RGSubresourceRange range = {});
    // A writable depth attachment: read and written with Load and Store, written otherwise.
    PassBuilder& SetDepthTarget(RGHandle depth, rhi::LoadOp depthLoad, rhi::StoreOp depthStore, float clearDepth = 0.0f,
                                RGSubresourceRange range = {}, rhi::LoadOp stencilLoad = rhi::LoadOp::DontCare,
                                rhi::StoreOp stencilStore = rhi::StoreOp::Discard, u32 clearStencil = 0);
    PassBuilder& SetReadOnlyDepthTarget(RGHandle depth, RGSubresourceRange range = {});
    PassBuilder& WriteStorage(RGHandle resource, RGSubresourceRange range = {});
    PassBuilder& ReadWriteStorage(RGHandle resource, RGSubresourceRange range = {});
    PassBuilder& CopySrc(RGHandle resource);
    PassBuilder& CopyDst(RGHandle resource);
    // No duplicate check: a dependency named twice counts twice when sorting.
    PassBuilder& DependsOn(PassHandle pass);
    PassBuilder& SetViewport(int x, int y, u32 width, u32 height);
    PassBuilder& NeverCull();
    PassBuilder& HasSideEffects();
    PassBuilder& EnableIf(EnableCondition condition);
    PassBuilder& SetExecute(RenderExecute callback);
    PassBuilder& SetBundleExecute(BundleExecute callback);
    PassBuilder& SetComputeExecute(ComputeExecute callback);
    PassBuilder& SetCopyExecute(CopyExecute callback);

private:
    PassBuilder& Access(RGHandle handle, RGAccessKind kind, RGSubresourceRange range)
    {
        m_pass.accesses.PushBack(RGResourceAccess{handle, kind, range});
        return *this;
    }
    // Null for a slot that no render pass can bind.
    RGColorTarget* Slot(int slot);

    RenderGraphPass& m_pass;
};

} // namespace foundation::rendergraph
