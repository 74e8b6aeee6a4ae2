#pragma once
// Which parts of a texture record's texel bytes upload where: one write per
// mip level of layer 0, or one per face of a cube's mip 0.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Texture/Resource/TextureResource.h"

namespace foundation::texture
{

struct TextureWrite
{
    // Into the texel bytes.
    u64 offset = 0;
    u64 size = 0;
    rhi::TextureDataLayout layout;
    rhi::Extent3D extent;
    u32 mipLevel = 0;
    u32 arrayLayer = 0;
};

// The writes the first `available` bytes cover, in order; `out` is emptied
// first. A write that would pass `available` and everything after it are
// left out, and so are levels past the end of the mip chain.
void EnumerateTextureWrites(TextureResource const& record, u64 available, core::Array<TextureWrite>& out);

// floor(log2(max(width, height))) + 1; 0 for a 0 x 0 texture.
u32 FullMipChainLength(u32 width, u32 height) noexcept;

} // namespace foundation::texture
