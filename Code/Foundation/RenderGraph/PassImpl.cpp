#include "Foundation/RenderGraph/Pass.h"

namespace foundation::rendergraph
{

RenderGraphPass::RenderGraphPass(core::IAllocator& allocator, StringView name_, RGPassType type_)
    : name(name_, allocator), type(type_), accesses(allocator), colorTargets(allocator), dependencies(allocator)
{
}

void RenderGraphPass::GetInputs(core::Array<RGResourceAccess>& out) const
{
    for (RGResourceAccess const& access : accesses)
        if (access.IsRead())
            out.PushBack(access);
    for (RGColorTarget const& target : colorTargets)
        if (target.load == rhi::LoadOp::Load)
            out.PushBack(RGResourceAccess{target.target, RGAccessKind::ReadTexture, target.range});
    if (hasDepthTarget && (depthLoad == rhi::LoadOp::Load || depthReadOnly))
        out.PushBack(RGResourceAccess{depthTarget, RGAccessKind::DepthRead, depthRange});
}

void RenderGraphPass::GetOutputs(core::Array<RGResourceAccess>& out) const
{
    for (RGResourceAccess const& access : accesses)
        if (access.IsWrite())
            out.PushBack(access);
    for (RGColorTarget const& target : colorTargets)
        if (target.store == rhi::StoreOp::Store)
            out.PushBack(RGResourceAccess{target.target, RGAccessKind::ColorOut, target.range});
    if (hasDepthTarget && depthStore == rhi::StoreOp::Store && !depthReadOnly)
        out.PushBack(RGResourceAccess{depthTarget, RGAccessKind::DepthOut, depthRange});
}

} // namespace foundation::rendergraph
