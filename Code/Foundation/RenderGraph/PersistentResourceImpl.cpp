/*
 * Keeps one texture and view, or a pair that takes turns: Swap flips the current index, and
 * UpdateTexture replaces just the entry that index selects.
 */
#include "Foundation/RenderGraph/PersistentResource.h"

namespace foundation::rendergraph
{

PersistentResource::PersistentResource(core::IAllocator& allocator, rhi::Texture* texture,
                                       rhi::TextureView* view) noexcept
    : savedStates(allocator)
{
    // Both entries hold the same pointers, so either index finds the one texture.
    textures[0] = textures[1] = texture;
    views[0] = views[1] = view;
}

PersistentResource::PersistentResource(core::IAllocator& allocator, rhi::Texture* a, rhi::Texture* b,
                                       rhi::TextureView* viewA, rhi::TextureView* viewB) noexcept
    : savedStates(allocator), pingPong(true)
{
    textures[0] = a;
    textures[1] = b;
    views[0] = viewA;
    views[1] = viewB;
}

void PersistentResource::Swap() noexcept
{
    // A pair goes 0, 1, 0; a single texture ignores the call.
    if (pingPong)
        current = (current + 1) % 2;
}

void PersistentResource::UpdateTexture(rhi::Texture* texture, rhi::TextureView* view) noexcept
{
    textures[current] = texture;
    views[current] = view;
}

} // namespace foundation::rendergraph
