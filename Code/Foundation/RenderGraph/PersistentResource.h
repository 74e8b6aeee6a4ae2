#pragma once
// A texture (or a ping-pong pair) that outlives the frame cycle, with the
// resource states it was left in at the end of the last executed frame. The
// graph never creates or destroys these textures.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/RenderGraph/Types.h"

namespace foundation::rhi
{
class Texture;
class TextureView;
} // namespace foundation::rhi

namespace foundation::rendergraph
{

struct PersistentResource
{
    explicit PersistentResource(core::IAllocator& allocator, rhi::Texture* texture = nullptr,
                                rhi::TextureView* view = nullptr) noexcept;
    PersistentResource(core::IAllocator& allocator, rhi::Texture* a, rhi::Texture* b, rhi::TextureView* viewA,
                       rhi::TextureView* viewB) noexcept;

    rhi::Texture* CurrentTexture() const noexcept { return textures[current]; }
    rhi::TextureView* CurrentView() const noexcept { return views[current]; }
    // The other texture of a pair; the current one of a single resource.
    rhi::Texture* PreviousTexture() const noexcept { return textures[pingPong ? 1 - current : current]; }
    rhi::TextureView* PreviousView() const noexcept { return views[pingPong ? 1 - current : current]; }
    bool IsPingPong() const noexcept { return pingPong; }
    // Alternates a pair; nothing for a single resource.
    void Swap() noexcept;
    void UpdateTexture(rhi::Texture* texture, rhi::TextureView* view) noexcept;

    // No state has been saved yet.
    bool fresh = true;
    rhi::ResourceState savedState = rhi::ResourceState::Undefined;
    // Per mip and layer, empty while every subresource was in savedState.
    core::Array<rhi::ResourceState> savedStates;
    rhi::Texture* textures[2] = {};
    rhi::TextureView* views[2] = {};
    int current = 0;
    bool pingPong = false;
};

} // namespace foundation::rendergraph
