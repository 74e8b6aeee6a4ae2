/*
 * Splits a record's texel bytes into GPU writes, either the tightly packed mip levels of layer 0
 * or the six faces of a cube. WriteOf fills in each write, and the enumeration stops at the first
 * one the bytes do not cover.
 */
#include "Foundation/Texture/Resource/TextureUpload.h"

#include "Foundation/Texture/TextureFormatUtils.h"

namespace foundation::texture
{

namespace
{

TextureWrite WriteOf(rhi::TextureFormat format, u32 width, u32 height, u64 offset, u64 size, u32 mip, u32 layer)
{
    TextureWrite write;
    write.offset = offset;
    write.size = size;
    write.layout.offset = 0;
    write.layout.bytesPerRow = u32(TextureFormatUtils::BytesPerRow(format, width));
    write.layout.rowsPerImage = TextureFormatUtils::RowsPerImage(format, height);
    write.extent = rhi::Extent3D{width, height, 1};
    write.mipLevel = mip;
    write.arrayLayer = layer;
    return write;
}

} // namespace

u32 FullMipChainLength(u32 width, u32 height) noexcept
{
    // The larger side sets the length, as the smaller one stays at 1 once it gets there. 256 x 64
    // gives 9 levels, 256 down to 1.
    u32 largest = width > height ? width : height;
    u32 levels = 0;
    for (; largest != 0; largest >>= 1)
        ++levels;
    return levels;
}

void EnumerateTextureWrites(TextureResource const& record, u64 available, core::Array<TextureWrite>& out)
{
    out.Clear();
    if (record.IsCube())
    {
        u64 const face = TextureFormatUtils::SurfaceSize(record.format, record.width, record.height);
        // A size past 64 bits saturates and is never covered; the division
        // keeps (layer + 1) x face from wrapping.
        if (face == 0 || face == ~u64(0) || face > available)
            return;
        // With faces of 64 bytes and 200 available, the quotients 200, 100 and 66 let three faces
        // in, and 50 stops the fourth.
        for (u32 layer = 0; layer < 6 && face <= available / (u64(layer) + 1); ++layer)
            out.PushBack(WriteOf(record.format, record.width, record.height, layer * face, face, 0, layer));
        return;
    }

    // Levels past the chain name nothing on the GPU.
    u32 const chain = FullMipChainLength(record.width, record.height);
    u32 const levels = record.mipLevels < chain ? record.mipLevels : chain;
    u32 width = record.width;
    u32 height = record.height;
    u64 offset = 0;
    for (u32 mip = 0; mip < levels; ++mip)
    {
        u64 const size = TextureFormatUtils::SurfaceSize(record.format, width, height);
        // offset never passes available, so the difference cannot wrap.
        if (size == 0 || size == ~u64(0) || size > available - offset)
            return;
        out.PushBack(WriteOf(record.format, width, height, offset, size, mip, 0));
        offset += size;
        // Each side halves, rounding down but not below 1: 8 x 2 goes to 4 x 1, 2 x 1 and 1 x 1.
        width = width / 2 > 0 ? width / 2 : 1;
        height = height / 2 > 0 ? height / 2 : 1;
    }
}

} // namespace foundation::texture
