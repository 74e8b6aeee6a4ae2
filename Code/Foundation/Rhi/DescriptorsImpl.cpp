/*
 * Answers format questions from one constant table and turns short argument lists into filled-in
 * descriptors for textures and bind groups. The format predicates and the size estimate read the
 * table through GetFormatInfo, so a wrong row shows up in all of them at once. ResolveViewRange
 * and EstimateTextureBytes treat a zero extent or count in a texture description as one, while a
 * zero count in a view means "the rest of the texture". The functions keep no mutable state, so
 * they need no call order.
 */
#include "Foundation/Rhi/Descriptors.h"

#include <cstring>

namespace foundation::rhi
{

namespace
{

// The initialisers here are positional: bytes per block, block width, block height, compressed,
// depth, stencil, srgb. Reordering the fields of FormatInfo would silently swap the adjacent bools
// in these helpers. An uncompressed texel counts as a 1x1 block.
constexpr FormatInfo Plain(u32 bytes) noexcept
{
    return FormatInfo{bytes, 1, 1, false, false, false, false};
}
constexpr FormatInfo PlainSrgb(u32 bytes) noexcept
{
    return FormatInfo{bytes, 1, 1, false, false, false, true};
}
// The byte count covers the whole texel with both aspects together, so Depth32FloatStencil8 is
// entered as 8.
constexpr FormatInfo DepthStencil(u32 bytes, bool depth, bool stencil) noexcept
{
    return FormatInfo{bytes, 1, 1, false, depth, stencil, false};
}
// Bytes are per block, not per texel, and size is the edge in texels, as only square blocks are
// described. BC1 with 8 bytes per 4x4 block therefore works out at half a byte per texel.
constexpr FormatInfo Block(u32 bytes, u32 size, bool srgb) noexcept
{
    return FormatInfo{bytes, size, size, true, false, false, srgb};
}

// Indexed by the format's value.
// clang-format off
constexpr FormatInfo kFormats[kTextureFormatCount] = {
    FormatInfo{},                   // Undefined
    Plain(1), Plain(1), Plain(1), Plain(1),          // R8
    Plain(2), Plain(2), Plain(2),                    // R16
    Plain(2), Plain(2), Plain(2), Plain(2),          // RG8
    Plain(4), Plain(4), Plain(4),                    // R32
    Plain(4), Plain(4), Plain(4),                    // RG16
    Plain(4), PlainSrgb(4), Plain(4), Plain(4), Plain(4), // RGBA8
    Plain(4), PlainSrgb(4),                          // BGRA8
    Plain(4), Plain(4), Plain(4), Plain(4),          // packed 32-bit
    Plain(8), Plain(8), Plain(8),                    // RG32
    Plain(8), Plain(8), Plain(8), Plain(8), Plain(8), // RGBA16
    Plain(16), Plain(16), Plain(16),                 // RGBA32
    DepthStencil(2, true, false),                    // Depth16Unorm
    DepthStencil(4, true, false),                    // Depth24Plus
    DepthStencil(4, true, true),                     // Depth24PlusStencil8
    DepthStencil(4, true, false),                    // Depth32Float
    DepthStencil(8, true, true),                     // Depth32FloatStencil8
    DepthStencil(1, false, true),                    // Stencil8
    Block(8, 4, false), Block(8, 4, true),           // BC1
    Block(16, 4, false), Block(16, 4, true),         // BC2
    Block(16, 4, false), Block(16, 4, true),         // BC3
    Block(8, 4, false), Block(8, 4, false),          // BC4
    Block(16, 4, false), Block(16, 4, false),        // BC5
    Block(16, 4, false), Block(16, 4, false),        // BC6H
    Block(16, 4, false), Block(16, 4, true),         // BC7
    Block(16, 4, false), Block(16, 4, true),         // ASTC 4x4
    Block(16, 5, false), Block(16, 5, true),         // ASTC 5x5
    Block(16, 6, false), Block(16, 6, true),         // ASTC 6x6
    Block(16, 8, false), Block(16, 8, true),         // ASTC 8x8
};
// clang-format on

u32 AtLeastOne(u32 value) noexcept
{
    return value == 0 ? 1 : value;
}

} // namespace

// Table rows are matched to formats by position alone, so a new enum value needs its row at the
// same place. A row left out at the end gives a default entry, not a compile error, and one left
// out in the middle shifts every later format.
FormatInfo GetFormatInfo(TextureFormat format) noexcept
{
    u32 const index = u32(format);
    // A value outside the enum gets the same default entry as Undefined instead of reading past
    // the table.
    return index < kTextureFormatCount ? kFormats[index] : FormatInfo{};
}

u32 FormatBytesPerBlock(TextureFormat format) noexcept
{
    return GetFormatInfo(format).bytesPerBlock;
}

bool IsCompressedFormat(TextureFormat format) noexcept
{
    return GetFormatInfo(format).compressed;
}

bool HasDepthAspect(TextureFormat format) noexcept
{
    return GetFormatInfo(format).depth;
}

// Independent of the depth flag: Stencil8 has stencil without depth, and Depth32Float has depth
// without stencil.
bool HasStencilAspect(TextureFormat format) noexcept
{
    return GetFormatInfo(format).stencil;
}

bool IsSrgbFormat(TextureFormat format) noexcept
{
    return GetFormatInfo(format).srgb;
}

// The mapping runs both ways, so applying it twice to a paired format gives that format back.
TextureFormat SrgbUnormTwin(TextureFormat format) noexcept
{
    // Swap chains and alternate views use only these pairs; the ASTC sRGB
    // formats deliberately get none.
    switch (format)
    {
    case TextureFormat::RGBA8Unorm:
        return TextureFormat::RGBA8UnormSrgb;
    case TextureFormat::RGBA8UnormSrgb:
        return TextureFormat::RGBA8Unorm;
    case TextureFormat::BGRA8Unorm:
        return TextureFormat::BGRA8UnormSrgb;
    case TextureFormat::BGRA8UnormSrgb:
        return TextureFormat::BGRA8Unorm;
    case TextureFormat::BC1RGBAUnorm:
        return TextureFormat::BC1RGBAUnormSrgb;
    case TextureFormat::BC1RGBAUnormSrgb:
        return TextureFormat::BC1RGBAUnorm;
    case TextureFormat::BC2RGBAUnorm:
        return TextureFormat::BC2RGBAUnormSrgb;
    case TextureFormat::BC2RGBAUnormSrgb:
        return TextureFormat::BC2RGBAUnorm;
    case TextureFormat::BC3RGBAUnorm:
        return TextureFormat::BC3RGBAUnormSrgb;
    case TextureFormat::BC3RGBAUnormSrgb:
        return TextureFormat::BC3RGBAUnorm;
    case TextureFormat::BC7RGBAUnorm:
        return TextureFormat::BC7RGBAUnormSrgb;
    case TextureFormat::BC7RGBAUnormSrgb:
        return TextureFormat::BC7RGBAUnorm;
    default:
        // Callers have to handle Undefined. IsSrgbFormat returning true is no promise of a twin,
        // as the ASTC formats show.
        return TextureFormat::Undefined;
    }
}

// Fields not assigned here, such as the mip and layer counts, keep the defaults of TextureDesc.
TextureDesc TextureDesc::RenderTarget(TextureFormat format, u32 width, u32 height, u32 sampleCount, StringView label)
{
    TextureDesc desc;
    desc.dimension = TextureDimension::D2;
    desc.format = format;
    desc.width = width;
    desc.height = height;
    desc.sampleCount = sampleCount;
    desc.usage = TextureUsage::Sampled | TextureUsage::RenderTarget;
    desc.label = label;
    return desc;
}

TextureDesc TextureDesc::DepthBuffer(TextureFormat format, u32 width, u32 height, u32 sampleCount, StringView label)
{
    TextureDesc desc = RenderTarget(format, width, height, sampleCount, label);
    // This replaces the usage set by RenderTarget rather than adding to it, so the result is not
    // marked Sampled. A depth buffer that shaders read needs that flag added by the caller.
    desc.usage = TextureUsage::DepthStencil;
    return desc;
}

// Sums the mip chain for one layer and one sample, then multiplies by both counts. An 8x8 BC1
// texture with 4 levels has 4, 1, 1 and 1 blocks, so 7 * 8 = 56 bytes. Row alignment and driver
// padding are not counted.
u64 EstimateTextureBytes(TextureDesc const& desc) noexcept
{
    FormatInfo const info = GetFormatInfo(desc.format);
    // Held in 64 bits so that the products below do not wrap at 4 GiB.
    u64 width = AtLeastOne(desc.width);
    u64 height = AtLeastOne(desc.height);
    u64 depth = AtLeastOne(desc.depth);
    u32 const levels = AtLeastOne(desc.mipLevels);

    u64 total = 0;
    // The level count is not capped by the extent; each level past 1x1x1 adds the smallest size
    // again.
    for (u32 level = 0; level < levels; ++level)
    {
        u64 bytes = 0;
        if (info.compressed)
        {
            // Rounds up because a partly covered block is stored whole: a width of 5 with 4-wide
            // blocks gives (5 + 3) / 4 = 2.
            u64 const blocksWide = (width + info.blockWidth - 1) / info.blockWidth;
            u64 const blocksHigh = (height + info.blockHeight - 1) / info.blockHeight;
            bytes = blocksWide * blocksHigh * info.bytesPerBlock;
        }
        else
        {
            bytes = u64(info.bytesPerBlock) * width * height;
        }
        total += depth * bytes;
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        depth = depth > 1 ? depth / 2 : 1;
    }

    // The slices of a 3D texture are already counted through depth, which halves per level,
    // whereas array layers keep their number at every level.
    if (desc.dimension != TextureDimension::D3)
        total *= AtLeastOne(desc.arrayLayers);
    return total * AtLeastOne(desc.sampleCount);
}

// Turns the zero counts of a view into real ones and finds the extent of its first mip level.
// Nonzero counts are passed on as given, without clamping to the texture.
TextureViewRange ResolveViewRange(TextureDesc const& texture, TextureViewDesc const& view) noexcept
{
    TextureViewRange range;
    u32 const levels = AtLeastOne(texture.mipLevels);
    u32 const layers = AtLeastOne(texture.arrayLayers);
    range.baseMipLevel = view.baseMipLevel;
    // With 10 levels and base 3, a zero count becomes 7. A base at or past the end gives 0, where
    // the plain unsigned subtraction would wrap to a huge count.
    range.mipLevelCount = view.mipLevelCount != 0      ? view.mipLevelCount
                          : view.baseMipLevel < levels ? levels - view.baseMipLevel
                                                       : 0;
    range.baseArrayLayer = view.baseArrayLayer;
    range.arrayLayerCount = view.arrayLayerCount != 0      ? view.arrayLayerCount
                            : view.baseArrayLayer < layers ? layers - view.baseArrayLayer
                                                           : 0;
    // Shifts of 32 or more are undefined; the size is 1 long before that.
    u32 const shift = view.baseMipLevel < 32 ? view.baseMipLevel : 31;
    // The shorter side of a texture can shift down to zero before the chain ends: 1024x256 at
    // level 9 gives 2 and 0, and the 0 becomes 1.
    range.width = AtLeastOne(texture.width >> shift);
    range.height = AtLeastOne(texture.height >> shift);
    return range;
}

// Looks at the leading magic word only, so true does not mean that the rest of the module is
// valid.
bool ShaderModuleDesc::IsSpirV() const noexcept
{
    // Guards the copy below; empty or very short code is reported as not SPIR-V.
    if (code.Size() < 4)
        return false;
    u32 word = 0;
    // Copying avoids the alignment and aliasing trouble of a pointer cast. The word is read in the
    // host's byte order, so a module stored in the opposite order does not match.
    std::memcpy(&word, code.Data(), sizeof(word));
    return word == kSpirVMagic;
}

BindGroupLayoutEntry BindGroupLayoutEntry::UniformBuffer(u32 binding, ShaderStage visibility)
{
    BindGroupLayoutEntry entry;
    entry.binding = binding;
    entry.visibility = visibility;
    entry.type = BindingType::UniformBuffer;
    return entry;
}

BindGroupLayoutEntry BindGroupLayoutEntry::SampledTexture(u32 binding, ShaderStage visibility,
                                                          TextureViewDimension viewDimension)
{
    BindGroupLayoutEntry entry;
    entry.binding = binding;
    entry.visibility = visibility;
    entry.type = BindingType::SampledTexture;
    entry.viewDimension = viewDimension;
    return entry;
}

BindGroupLayoutEntry BindGroupLayoutEntry::Sampler(u32 binding, ShaderStage visibility)
{
    BindGroupLayoutEntry entry;
    entry.binding = binding;
    entry.visibility = visibility;
    entry.type = BindingType::Sampler;
    return entry;
}

// Read-only access is expressed through a separate binding type, not a flag, so code that switches
// on the type must handle both.
BindGroupLayoutEntry BindGroupLayoutEntry::StorageBuffer(u32 binding, ShaderStage visibility, bool readOnly, u32 stride)
{
    BindGroupLayoutEntry entry;
    entry.binding = binding;
    entry.visibility = visibility;
    entry.type = readOnly ? BindingType::ReadOnlyStorageBuffer : BindingType::StorageBuffer;
    entry.stride = stride;
    return entry;
}

// Each of these entry factories fills in one kind of resource and leaves the other resource fields
// at their defaults. The pointer is stored without a null check.
BindGroupEntry BindGroupEntry::BufferEntry(Buffer* buffer, u64 offset, u64 size)
{
    BindGroupEntry entry;
    entry.buffer = buffer;
    entry.offset = offset;
    entry.size = size;
    return entry;
}

BindGroupEntry BindGroupEntry::TextureEntry(TextureView* view)
{
    BindGroupEntry entry;
    entry.textureView = view;
    return entry;
}

BindGroupEntry BindGroupEntry::SamplerEntry(rhi::Sampler* sampler)
{
    BindGroupEntry entry;
    entry.sampler = sampler;
    return entry;
}

BindGroupEntry BindGroupEntry::AccelStructEntry(rhi::AccelStruct* accelStruct)
{
    BindGroupEntry entry;
    entry.accelStruct = accelStruct;
    return entry;
}

} // namespace foundation::rhi
