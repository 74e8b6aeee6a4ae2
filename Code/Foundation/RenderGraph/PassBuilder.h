#pragma once
// Declares a pass's accesses, attachments, dependencies, flags and callbacks.
// Every method returns the builder; none fails.
#include "Foundation/RenderGraph/Pass.h"

#include <new>
#include <type_traits>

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
    // The same for a callable that is not yet a Function: it is made in
    // place, without a Function to move from.
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, RenderExecute> && std::is_constructible_v<RenderExecute, F &&>)
        PassBuilder& SetExecute(F&& callback)
    {
        return Replace(m_pass.execute, static_cast<F&&>(callback));
    }
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, BundleExecute> && std::is_constructible_v<BundleExecute, F &&>)
        PassBuilder& SetBundleExecute(F&& callback)
    {
        return Replace(m_pass.bundleExecute, static_cast<F&&>(callback));
    }
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, ComputeExecute> && std::is_constructible_v<ComputeExecute, F &&>)
        PassBuilder& SetComputeExecute(F&& callback)
    {
        return Replace(m_pass.computeExecute, static_cast<F&&>(callback));
    }
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, CopyExecute> && std::is_constructible_v<CopyExecute, F &&>)
        PassBuilder& SetCopyExecute(F&& callback)
    {
        return Replace(m_pass.copyExecute, static_cast<F&&>(callback));
    }

private:
    // The old callable is released first, as assigning a new Function would.
    template <class Callback, class F>
    PassBuilder& Replace(Callback& slot, F&& callable)
    {
        slot.~Callback();
        // A callable stored inline uses no allocator: the pass's is handed
        // over rather than the default one being looked up for nothing.
        if constexpr (std::is_constructible_v<Callback, F&&, core::IAllocator&> &&
                      Callback::template kStoresInline<std::decay_t<F>>)
            ::new (static_cast<void*>(&slot)) Callback(static_cast<F&&>(callable), m_pass.accesses.GetAllocator());
        else
            ::new (static_cast<void*>(&slot)) Callback(static_cast<F&&>(callable));
        return *this;
    }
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
