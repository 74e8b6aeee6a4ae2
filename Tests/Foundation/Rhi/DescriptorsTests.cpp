#include "Foundation/Rhi/Descriptors.h"

#include <gtest/gtest.h>

namespace foundation::rhi
{
namespace
{

struct FormatRow
{
    TextureFormat format;
    u32 bytes;
    u32 block;
    bool depth;
    bool stencil;
    bool srgb;
};

using F = TextureFormat;

// Every format in value order: bytes per texel or block, block edge, aspects, sRGB.
constexpr FormatRow kFormatTable[] = {
    {F::Undefined, 0, 0, false, false, false},
    {F::R8Unorm, 1, 1, false, false, false},
    {F::R8Snorm, 1, 1, false, false, false},
    {F::R8Uint, 1, 1, false, false, false},
    {F::R8Sint, 1, 1, false, false, false},
    {F::R16Uint, 2, 1, false, false, false},
    {F::R16Sint, 2, 1, false, false, false},
    {F::R16Float, 2, 1, false, false, false},
    {F::RG8Unorm, 2, 1, false, false, false},
    {F::RG8Snorm, 2, 1, false, false, false},
    {F::RG8Uint, 2, 1, false, false, false},
    {F::RG8Sint, 2, 1, false, false, false},
    {F::R32Uint, 4, 1, false, false, false},
    {F::R32Sint, 4, 1, false, false, false},
    {F::R32Float, 4, 1, false, false, false},
    {F::RG16Uint, 4, 1, false, false, false},
    {F::RG16Sint, 4, 1, false, false, false},
    {F::RG16Float, 4, 1, false, false, false},
    {F::RGBA8Unorm, 4, 1, false, false, false},
    {F::RGBA8UnormSrgb, 4, 1, false, false, true},
    {F::RGBA8Snorm, 4, 1, false, false, false},
    {F::RGBA8Uint, 4, 1, false, false, false},
    {F::RGBA8Sint, 4, 1, false, false, false},
    {F::BGRA8Unorm, 4, 1, false, false, false},
    {F::BGRA8UnormSrgb, 4, 1, false, false, true},
    {F::RGB10A2Unorm, 4, 1, false, false, false},
    {F::RGB10A2Uint, 4, 1, false, false, false},
    {F::RG11B10Ufloat, 4, 1, false, false, false},
    {F::RGB9E5Ufloat, 4, 1, false, false, false},
    {F::RG32Uint, 8, 1, false, false, false},
    {F::RG32Sint, 8, 1, false, false, false},
    {F::RG32Float, 8, 1, false, false, false},
    {F::RGBA16Uint, 8, 1, false, false, false},
    {F::RGBA16Sint, 8, 1, false, false, false},
    {F::RGBA16Float, 8, 1, false, false, false},
    {F::RGBA16Unorm, 8, 1, false, false, false},
    {F::RGBA16Snorm, 8, 1, false, false, false},
    {F::RGBA32Uint, 16, 1, false, false, false},
    {F::RGBA32Sint, 16, 1, false, false, false},
    {F::RGBA32Float, 16, 1, false, false, false},
    {F::Depth16Unorm, 2, 1, true, false, false},
    {F::Depth24Plus, 4, 1, true, false, false},
    {F::Depth24PlusStencil8, 4, 1, true, true, false},
    {F::Depth32Float, 4, 1, true, false, false},
    {F::Depth32FloatStencil8, 8, 1, true, true, false},
    {F::Stencil8, 1, 1, false, true, false},
    {F::BC1RGBAUnorm, 8, 4, false, false, false},
    {F::BC1RGBAUnormSrgb, 8, 4, false, false, true},
    {F::BC2RGBAUnorm, 16, 4, false, false, false},
    {F::BC2RGBAUnormSrgb, 16, 4, false, false, true},
    {F::BC3RGBAUnorm, 16, 4, false, false, false},
    {F::BC3RGBAUnormSrgb, 16, 4, false, false, true},
    {F::BC4RUnorm, 8, 4, false, false, false},
    {F::BC4RSnorm, 8, 4, false, false, false},
    {F::BC5RGUnorm, 16, 4, false, false, false},
    {F::BC5RGSnorm, 16, 4, false, false, false},
    {F::BC6HRGBUfloat, 16, 4, false, false, false},
    {F::BC6HRGBFloat, 16, 4, false, false, false},
    {F::BC7RGBAUnorm, 16, 4, false, false, false},
    {F::BC7RGBAUnormSrgb, 16, 4, false, false, true},
    {F::ASTC4x4Unorm, 16, 4, false, false, false},
    {F::ASTC4x4UnormSrgb, 16, 4, false, false, true},
    {F::ASTC5x5Unorm, 16, 5, false, false, false},
    {F::ASTC5x5UnormSrgb, 16, 5, false, false, true},
    {F::ASTC6x6Unorm, 16, 6, false, false, false},
    {F::ASTC6x6UnormSrgb, 16, 6, false, false, true},
    {F::ASTC8x8Unorm, 16, 8, false, false, false},
    {F::ASTC8x8UnormSrgb, 16, 8, false, false, true},
};

TEST(RhiFormats, TableGivesBytesBlocksAspectsAndSrgbForEveryFormat)
{
    static_assert(sizeof(kFormatTable) / sizeof(kFormatTable[0]) == kTextureFormatCount);
    for (u32 index = 0; index < kTextureFormatCount; ++index)
    {
        FormatRow const& row = kFormatTable[index];
        SCOPED_TRACE(index);
        ASSERT_EQ(u32(row.format), index);
        FormatInfo const info = GetFormatInfo(row.format);
        EXPECT_EQ(info.bytesPerBlock, row.bytes);
        EXPECT_EQ(FormatBytesPerBlock(row.format), row.bytes);
        EXPECT_EQ(info.blockWidth, row.block);
        EXPECT_EQ(info.blockHeight, row.block);
        EXPECT_EQ(IsCompressedFormat(row.format), row.block > 1);
        EXPECT_EQ(HasDepthAspect(row.format), row.depth);
        EXPECT_EQ(HasStencilAspect(row.format), row.stencil);
        EXPECT_EQ(IsSrgbFormat(row.format), row.srgb);
    }
}

TEST(RhiFormats, ValuesOutsideTheEnumerationHaveNoSize)
{
    EXPECT_EQ(FormatBytesPerBlock(TextureFormat(kTextureFormatCount)), 0u);
    EXPECT_EQ(FormatBytesPerBlock(TextureFormat(0xFFFFFFFFu)), 0u);
    EXPECT_FALSE(HasDepthAspect(TextureFormat(200)));
}

TEST(RhiFormats, OnlyTheSixPairsHaveAnSrgbUnormTwin)
{
    struct Pair
    {
        TextureFormat a, b;
    };
    Pair const pairs[] = {{F::RGBA8Unorm, F::RGBA8UnormSrgb},     {F::BGRA8Unorm, F::BGRA8UnormSrgb},
                          {F::BC1RGBAUnorm, F::BC1RGBAUnormSrgb}, {F::BC2RGBAUnorm, F::BC2RGBAUnormSrgb},
                          {F::BC3RGBAUnorm, F::BC3RGBAUnormSrgb}, {F::BC7RGBAUnorm, F::BC7RGBAUnormSrgb}};
    u32 twinned = 0;
    for (Pair const& pair : pairs)
    {
        EXPECT_EQ(SrgbUnormTwin(pair.a), pair.b);
        EXPECT_EQ(SrgbUnormTwin(pair.b), pair.a);
    }
    for (u32 index = 0; index < kTextureFormatCount; ++index)
        twinned += SrgbUnormTwin(TextureFormat(index)) != F::Undefined ? 1 : 0;
    EXPECT_EQ(twinned, 12u);
    EXPECT_EQ(SrgbUnormTwin(F::ASTC4x4UnormSrgb), F::Undefined);
    EXPECT_EQ(SrgbUnormTwin(F::RGBA16Float), F::Undefined);
}

TextureDesc Texture2D(TextureFormat format, u32 width, u32 height, u32 mips)
{
    TextureDesc desc;
    desc.format = format;
    desc.width = width;
    desc.height = height;
    desc.mipLevels = mips;
    return desc;
}

TEST(RhiTextureSize, EstimatesSumEveryLevelOfAMipChain)
{
    // 4 x 256^2 / 4^k for k = 0..8.
    EXPECT_EQ(EstimateTextureBytes(Texture2D(F::RGBA8Unorm, 256, 256, 9)), 349524u);
}

TEST(RhiTextureSize, CompressedLevelsRoundUpToWholeBlocks)
{
    struct Case
    {
        TextureFormat format;
        u32 width, height, mips;
        u64 bytes;
    };
    Case const cases[] = {
        {F::BC1RGBAUnorm, 6, 6, 1, 32}, // 2x2 blocks of 8
        {F::BC7RGBAUnorm, 6, 6, 1, 64}, // 2x2 blocks of 16
        {F::BC4RSnorm, 1, 1, 1, 8},     // a single texel still takes a block
        {F::ASTC5x5Unorm, 10, 11, 1, 2 * 3 * 16},
        {F::ASTC8x8UnormSrgb, 16, 16, 2, 4 * 16 + 16},
        {F::BC1RGBAUnorm, 8, 8, 4, 4 * 8 + 8 + 8 + 8}, // 2x2, 1x1, then levels of 2 and 1 texels
    };
    for (Case const& test : cases)
    {
        SCOPED_TRACE(u32(test.format));
        EXPECT_EQ(EstimateTextureBytes(Texture2D(test.format, test.width, test.height, test.mips)), test.bytes);
    }
}

TEST(RhiTextureSize, LayersAndSamplesMultiplyButVolumesHalveTheirDepth)
{
    TextureDesc layered = Texture2D(F::R8Unorm, 4, 4, 1);
    layered.arrayLayers = 6;
    layered.sampleCount = 4;
    EXPECT_EQ(EstimateTextureBytes(layered), 16u * 6 * 4);

    TextureDesc volume = Texture2D(F::R8Unorm, 4, 4, 3);
    volume.dimension = TextureDimension::D3;
    volume.depth = 4;
    volume.arrayLayers = 5; // ignored for volumes
    EXPECT_EQ(EstimateTextureBytes(volume), 4u * 16 + 2 * 4 + 1 * 1);

    TextureDesc zero = Texture2D(F::RGBA8Unorm, 0, 0, 0);
    zero.arrayLayers = 0;
    zero.sampleCount = 0;
    EXPECT_EQ(EstimateTextureBytes(zero), 4u);
    EXPECT_EQ(EstimateTextureBytes(Texture2D(F::Undefined, 64, 64, 1)), 0u);
}

TEST(RhiDescriptions, HelpersFillTheirFieldsOverDefaults)
{
    TextureDesc const hdr = TextureDesc::RenderTarget(F::RGBA16Float, 1920, 1080, 1, u8"hdr");
    EXPECT_EQ(u32(hdr.usage), 0x14u);
    EXPECT_EQ(hdr.arrayLayers, 1u);
    EXPECT_EQ(hdr.mipLevels, 1u);
    EXPECT_EQ(hdr.sampleCount, 1u);
    EXPECT_EQ(hdr.width, 1920u);
    EXPECT_EQ(hdr.height, 1080u);
    EXPECT_TRUE(hdr.label == StringView(u8"hdr"));
    EXPECT_EQ(u32(TextureDesc::DepthBuffer(F::Depth32Float, 8, 8, 4, u8"").usage), 0x20u);

    BindGroupLayoutEntry const storage = BindGroupLayoutEntry::StorageBuffer(3, ShaderStage::Compute, true, 16);
    EXPECT_EQ(storage.type, BindingType::ReadOnlyStorageBuffer);
    EXPECT_EQ(storage.binding, 3u);
    EXPECT_EQ(storage.stride, 16u);
    EXPECT_EQ(storage.count, 1u);
    EXPECT_EQ(storage.viewDimension, TextureViewDimension::D2);
    EXPECT_EQ(BindGroupLayoutEntry::StorageBuffer(0, ShaderStage::Compute, false, 0).type, BindingType::StorageBuffer);
    EXPECT_EQ(BindGroupLayoutEntry::Sampler(1, ShaderStage::Fragment).type, BindingType::Sampler);
    EXPECT_EQ(BindGroupLayoutEntry::SampledTexture(2, ShaderStage::Fragment, TextureViewDimension::Cube).viewDimension,
              TextureViewDimension::Cube);

    SamplerDesc sampler;
    EXPECT_FALSE(sampler.Anisotropic());
    EXPECT_FALSE(sampler.compare.HasValue());
    EXPECT_EQ(sampler.lodMaxClamp, 1000.0f);
    sampler.maxAnisotropy = 2;
    EXPECT_TRUE(sampler.Anisotropic());
}

TEST(RhiDescriptions, ZeroViewCountsCoverTheRestOfTheTexture)
{
    TextureDesc texture = Texture2D(F::RGBA8Unorm, 1000, 600, 10);
    texture.arrayLayers = 6;
    TextureViewDesc view;
    view.baseMipLevel = 4;
    view.mipLevelCount = 0;
    view.baseArrayLayer = 2;
    view.arrayLayerCount = 0;
    TextureViewRange const range = ResolveViewRange(texture, view);
    EXPECT_EQ(range.baseMipLevel, 4u);
    EXPECT_EQ(range.mipLevelCount, 6u); // levels 4 to 9
    EXPECT_EQ(range.arrayLayerCount, 4u);
    EXPECT_EQ(range.width, 62u);
    EXPECT_EQ(range.height, 37u);

    view.baseMipLevel = 40; // far past the chain: the size stays 1, not undefined
    EXPECT_EQ(ResolveViewRange(texture, view).width, 1u);
    EXPECT_EQ(ResolveViewRange(texture, view).mipLevelCount, 0u);
}

TEST(RhiDescriptions, ShaderCodeIsSpirVOnlyWithTheMagicNumber)
{
    u8 const spirv[] = {0x03, 0x02, 0x23, 0x07, 0, 0, 0, 0};
    u8 const wgsl[] = {'f', 'n', ' ', 'm'};
    ShaderModuleDesc desc;
    desc.code = Span<u8 const>(spirv, sizeof(spirv));
    EXPECT_TRUE(desc.IsSpirV());
    desc.code = Span<u8 const>(spirv, 3);
    EXPECT_FALSE(desc.IsSpirV());
    desc.code = Span<u8 const>(wgsl, sizeof(wgsl));
    EXPECT_FALSE(desc.IsSpirV());
}

TEST(RhiEnumerations, FlagValuesCombine)
{
    ResourceState const both = ResourceState::VertexBuffer | ResourceState::IndexBuffer;
    EXPECT_EQ(u32(both), 0x3u);
    EXPECT_TRUE(HasAny(both, ResourceState::IndexBuffer));
    EXPECT_FALSE(HasAny(both, ResourceState::CopySrc));
    EXPECT_EQ(u32(ResourceState::AccelStructWrite), 0x8000u);
    EXPECT_EQ(u32(BufferUsage::AccelStructScratch), 0x400u);
    EXPECT_EQ(u32(ShaderStage::Callable), 0x400u);
    EXPECT_EQ(u32(VertexFormat::Sint32x4), 29u);
    EXPECT_EQ(u32(BindingType::AccelStruct), 12u);
    EXPECT_EQ(EffectiveSampleCount(3), 1u);
    EXPECT_EQ(EffectiveSampleCount(64), 64u);
    EXPECT_EQ(EffectiveSampleCount(0), 1u);
}

} // namespace
} // namespace foundation::rhi
