#include "Foundation/RenderGraph/PassBuilder.h"

#include <utility>

namespace foundation::rendergraph
{

RGColorTarget* PassBuilder::GrowTo(int slot)
{
    // A negative slot would index before the list, and a huge one would only
    // grow it: neither can become an attachment.
    if (slot < 0 || slot >= static_cast<int>(rhi::MaxColorAttachments))
        return nullptr;
    while (m_pass.colorTargets.Size() < static_cast<usize>(slot) + 1)
        m_pass.colorTargets.PushBack(RGColorTarget{});
    return &m_pass.colorTargets[static_cast<usize>(slot)];
}

PassBuilder& PassBuilder::ReadDepth(RGHandle depth, RGSubresourceRange range)
{
    return SetReadOnlyDepthTarget(depth, range);
}

PassBuilder& PassBuilder::SetColorTargetAt(int slot, RGHandle target, rhi::LoadOp load, rhi::StoreOp store,
                                           rhi::ClearColor clear, RGSubresourceRange range)
{
    RGColorTarget* entry = Slot(slot);
    if (entry == nullptr)
        return *this;
    *entry = RGColorTarget{target, load, store, clear, range, RGHandle::Invalid()};
    if (store != rhi::StoreOp::Store)
        return *this;
    return Access(target, load == rhi::LoadOp::Load ? RGAccessKind::ColorRw : RGAccessKind::ColorOut, range);
}

PassBuilder& PassBuilder::SetResolveTarget(int slot, RGHandle target, RGSubresourceRange range)
{
    RGColorTarget* entry = Slot(slot);
    if (entry == nullptr)
        return *this;
    entry->resolve = target;
    entry->store = rhi::StoreOp::Discard;
    return Access(target, RGAccessKind::ColorOut, range);
}

PassBuilder& PassBuilder::SetDepthTarget(RGHandle depth, rhi::LoadOp depthLoad, rhi::StoreOp depthStore,
                                         float clearDepth, RGSubresourceRange range, rhi::LoadOp stencilLoad,
                                         rhi::StoreOp stencilStore, u32 clearStencil)
{
    m_pass.hasDepthTarget = true;
    m_pass.depthTarget = depth;
    m_pass.depthLoad = depthLoad;
    m_pass.depthStore = depthStore;
    m_pass.clearDepth = clearDepth;
    m_pass.depthReadOnly = false;
    m_pass.stencilLoad = stencilLoad;
    m_pass.stencilStore = stencilStore;
    m_pass.clearStencil = clearStencil;
    m_pass.depthRange = range;
    bool const readWrite = depthLoad == rhi::LoadOp::Load && depthStore == rhi::StoreOp::Store;
    return Access(depth, readWrite ? RGAccessKind::DepthRw : RGAccessKind::DepthOut, range);
}

PassBuilder& PassBuilder::SetReadOnlyDepthTarget(RGHandle depth, RGSubresourceRange range)
{
    m_pass.hasDepthTarget = true;
    m_pass.depthTarget = depth;
    m_pass.depthLoad = rhi::LoadOp::Load;
    m_pass.depthStore = rhi::StoreOp::Store;
    m_pass.clearDepth = 0.0f;
    m_pass.depthReadOnly = true;
    m_pass.stencilLoad = rhi::LoadOp::DontCare;
    m_pass.stencilStore = rhi::StoreOp::Discard;
    m_pass.clearStencil = 0;
    m_pass.depthRange = range;
    return Access(depth, RGAccessKind::DepthRead, range);
}

PassBuilder& PassBuilder::SetViewport(int x, int y, u32 width, u32 height)
{
    m_pass.hasViewport = true;
    m_pass.viewportX = x;
    m_pass.viewportY = y;
    m_pass.viewportWidth = width;
    m_pass.viewportHeight = height;
    return *this;
}

PassBuilder& PassBuilder::EnableIf(EnableCondition condition)
{
    m_pass.enableIf = std::move(condition);
    return *this;
}

} // namespace foundation::rendergraph
