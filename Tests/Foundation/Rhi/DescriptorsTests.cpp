/*
 * Pins down the plain data side of the RHI: format properties, texture size estimates, description
 * helpers and defaults, and the numbers behind the enumerators. Two tables carry most of the
 * weight, kFormatTable for what each texture format is and kEnumerators for fixed enumerator
 * values, and loops compare them with what the headers give. The size tests build their input with
 * Texture2D and compare EstimateTextureBytes with sums worked out by hand. No device is created,
 * and each test stands alone, so they can run in any order.
 */
#include "Foundation/Rhi/Descriptors.h"

#include <gtest/gtest.h>

namespace foundation::rhi
{
namespace
{

// One expected row of the format table. A single block edge is enough because the listed formats
// all have square blocks; an edge of 1 means an uncompressed format, whose bytes are then per
// texel.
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

// Walks the table by index and checks the combined GetFormatInfo and the single-purpose queries
// against the same row, so the two ways of asking cannot drift apart unnoticed.
TEST(RhiFormats, TableGivesBytesBlocksAspectsAndSrgbForEveryFormat)
{
    // A format added to the enumeration without a row here stops the build, and the loop below
    // cannot run past the end of the table.
    static_assert(sizeof(kFormatTable) / sizeof(kFormatTable[0]) == kTextureFormatCount);
    for (u32 index = 0; index < kTextureFormatCount; ++index)
    {
        FormatRow const& row = kFormatTable[index];
        // Adds the index to each failure message, since the checks below do not say which row they
        // belong to.
        SCOPED_TRACE(index);
        // The row's position must equal the format's value. If two rows were swapped, every later
        // check in that row would still pass, as it looks up by the row's own format, so the order
        // is checked on its own.
        ASSERT_EQ(u32(row.format), index);
        FormatInfo const info = GetFormatInfo(row.format);
        EXPECT_EQ(info.bytesPerBlock, row.bytes);
        EXPECT_EQ(FormatBytesPerBlock(row.format), row.bytes);
        EXPECT_EQ(info.blockWidth, row.block);
        EXPECT_EQ(info.blockHeight, row.block);
        // Compression follows from the block edge: 4 for the BC formats and 4 to 8 for ASTC count
        // as compressed, while 1 does not, and neither does the 0 of Undefined.
        EXPECT_EQ(IsCompressedFormat(row.format), row.block > 1);
        EXPECT_EQ(HasDepthAspect(row.format), row.depth);
        EXPECT_EQ(HasStencilAspect(row.format), row.stencil);
        EXPECT_EQ(IsSrgbFormat(row.format), row.srgb);
    }
}

// The count itself is the first value past the last format, 200 lies further out and 0xFFFFFFFF is
// the largest 32-bit value. These lookups must give an empty answer instead of reading beyond the
// known formats.
TEST(RhiFormats, ValuesOutsideTheEnumerationHaveNoSize)
{
    EXPECT_EQ(FormatBytesPerBlock(TextureFormat(kTextureFormatCount)), 0u);
    EXPECT_EQ(FormatBytesPerBlock(TextureFormat(0xFFFFFFFFu)), 0u);
    EXPECT_FALSE(HasDepthAspect(TextureFormat(200)));
}

// Tests the pairs in both directions and then counts over the whole enumeration, so an extra twin
// on a format not listed here is found too.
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
        // Each lookup is checked from both sides: the linear format gives the sRGB one, and the
        // sRGB format leads back to the linear one.
        EXPECT_EQ(SrgbUnormTwin(pair.a), pair.b);
        EXPECT_EQ(SrgbUnormTwin(pair.b), pair.a);
    }
    // Undefined means that a format has no twin. The six pairs hold twelve formats, so a total of
    // 12 together with the loop above leaves no room for another twinned format.
    for (u32 index = 0; index < kTextureFormatCount; ++index)
        twinned += SrgbUnormTwin(TextureFormat(index)) != F::Undefined ? 1 : 0;
    EXPECT_EQ(twinned, 12u);
    // Being sRGB is not enough: the ASTC formats come in Unorm and sRGB versions too, yet they
    // report no twin.
    EXPECT_EQ(SrgbUnormTwin(F::ASTC4x4UnormSrgb), F::Undefined);
    EXPECT_EQ(SrgbUnormTwin(F::RGBA16Float), F::Undefined);
}

// Sets only format, size and level count. The rest keeps its defaults, a D2 texture with depth,
// layers and samples of 1, so the sums in the size tests need no further factors unless a test
// changes those fields.
TextureDesc Texture2D(TextureFormat format, u32 width, u32 height, u32 mips)
{
    TextureDesc desc;
    desc.format = format;
    desc.width = width;
    desc.height = height;
    desc.mipLevels = mips;
    return desc;
}

// Nine levels take 256 down to 1. The first level is 256 x 256 x 4 = 262144 bytes, the second
// 65536, and the last a single texel of 4 bytes; all nine add up to 349524.
TEST(RhiTextureSize, EstimatesSumEveryLevelOfAMipChain)
{
    // 4 x 256^2 / 4^k for k = 0..8.
    EXPECT_EQ(EstimateTextureBytes(Texture2D(F::RGBA8Unorm, 256, 256, 9)), 349524u);
}

// Each level is measured in whole blocks, with width and height rounded up separately. A 6 x 6
// texture with 4 x 4 blocks therefore needs 2 blocks each way, and a level smaller than one block
// still costs a full block.
TEST(RhiTextureSize, CompressedLevelsRoundUpToWholeBlocks)
{
    struct Case
    {
        TextureFormat format;
        u32 width, height, mips;
        u64 bytes;
    };
    // The ASTC rows use other block edges. With 5 x 5 blocks, 10 texels fill exactly 2 blocks
    // while 11 need 3, so 6 blocks of 16 give 96 bytes. With 8 x 8 blocks, a 16 x 16 level takes 4
    // blocks and its 8 x 8 successor 1, together 80 bytes.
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
        // Several cases could fail in the same expectation, so the numeric format value is added
        // to the message to tell them apart.
        SCOPED_TRACE(u32(test.format));
        EXPECT_EQ(EstimateTextureBytes(Texture2D(test.format, test.width, test.height, test.mips)), test.bytes);
    }
}

// Covers the factors beyond width and height. Layers and samples scale the whole sum, while the
// depth of a volume shrinks from level to level like its other sides.
TEST(RhiTextureSize, LayersAndSamplesMultiplyButVolumesHalveTheirDepth)
{
    TextureDesc layered = Texture2D(F::R8Unorm, 4, 4, 1);
    layered.arrayLayers = 6;
    layered.sampleCount = 4;
    // One layer with one sample is 4 x 4 texels of 1 byte, so 6 layers of 4 samples come to 384
    // bytes.
    EXPECT_EQ(EstimateTextureBytes(layered), 16u * 6 * 4);

    TextureDesc volume = Texture2D(F::R8Unorm, 4, 4, 3);
    volume.dimension = TextureDimension::D3;
    volume.depth = 4;
    volume.arrayLayers = 5; // ignored for volumes
    // Depth goes 4, 2, 1 along with the sides: 4 x 4 x 4 = 64, then 2 x 2 x 2 = 8, then 1,
    // together 73 bytes. The five layers set above would make it 365 if they counted.
    EXPECT_EQ(EstimateTextureBytes(volume), 4u * 16 + 2 * 4 + 1 * 1);

    // Zero in the size, level, layer and sample fields counts as one, so the estimate is a single
    // RGBA8 texel of 4 bytes and not 0.
    TextureDesc zero = Texture2D(F::RGBA8Unorm, 0, 0, 0);
    zero.arrayLayers = 0;
    zero.sampleCount = 0;
    EXPECT_EQ(EstimateTextureBytes(zero), 4u);
    // Undefined has 0 bytes and a block edge of 0 in the format table, so the estimate must come
    // out as 0 without dividing by that edge.
    EXPECT_EQ(EstimateTextureBytes(Texture2D(F::Undefined, 64, 64, 1)), 0u);
}

// Checks that the static helpers put each argument in the right field and leave the others at
// their defaults, and that the sampler's Anisotropic answer follows from its fields.
TEST(RhiDescriptions, HelpersFillTheirFieldsOverDefaults)
{
    TextureDesc const hdr = TextureDesc::RenderTarget(F::RGBA16Float, 1920, 1080, 1, u8"hdr");
    // 0x14 is RenderTarget (0x10) with Sampled (0x4), so a target made this way can be read by a
    // shader later without adding a usage.
    EXPECT_EQ(u32(hdr.usage), 0x14u);
    EXPECT_EQ(hdr.arrayLayers, 1u);
    EXPECT_EQ(hdr.mipLevels, 1u);
    EXPECT_EQ(hdr.sampleCount, 1u);
    EXPECT_EQ(hdr.width, 1920u);
    EXPECT_EQ(hdr.height, 1080u);
    EXPECT_TRUE(hdr.label == StringView(u8"hdr"));
    // 0x20 is DepthStencil alone; unlike the color helper, this one does not add Sampled.
    EXPECT_EQ(u32(TextureDesc::DepthBuffer(F::Depth32Float, 8, 8, 4, u8"").usage), 0x20u);

    // The third argument picks the binding type: true gives ReadOnlyStorageBuffer here and false
    // gives StorageBuffer further down. The last one ends up in stride.
    BindGroupLayoutEntry const storage = BindGroupLayoutEntry::StorageBuffer(3, ShaderStage::Compute, true, 16);
    EXPECT_EQ(storage.type, BindingType::ReadOnlyStorageBuffer);
    EXPECT_EQ(storage.binding, 3u);
    EXPECT_EQ(storage.stride, 16u);
    EXPECT_EQ(storage.count, 1u);
    // No view dimension was passed, so the default must still be there; the SampledTexture check
    // below passes Cube and must get it back.
    EXPECT_EQ(storage.viewDimension, TextureViewDimension::D2);
    EXPECT_EQ(BindGroupLayoutEntry::StorageBuffer(0, ShaderStage::Compute, false, 0).type, BindingType::StorageBuffer);
    EXPECT_EQ(BindGroupLayoutEntry::Sampler(1, ShaderStage::Fragment).type, BindingType::Sampler);
    EXPECT_EQ(BindGroupLayoutEntry::SampledTexture(2, ShaderStage::Fragment, TextureViewDimension::Cube).viewDimension,
              TextureViewDimension::Cube);

    SamplerDesc sampler;
    // The default maxAnisotropy is 1, which does not count as anisotropic; 2 is the smallest value
    // that does, so the two checks sit on either side of the limit.
    EXPECT_FALSE(sampler.Anisotropic());
    // The comparison function is optional and starts out empty, which keeps a plain sampler
    // distinct from one that compares with some function.
    EXPECT_FALSE(sampler.compare.HasValue());
    EXPECT_EQ(sampler.lodMaxClamp, 1000.0f);
    sampler.maxAnisotropy = 2;
    EXPECT_TRUE(sampler.Anisotropic());
}

// A count of 0 in a view means everything from the base to the end, while the default count is 1.
// ResolveViewRange turns this into real counts and gives the size of the base level.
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
    // Layers 2 to 5 of the six.
    EXPECT_EQ(range.arrayLayerCount, 4u);
    // The size is that of level 4, halved four times and rounded down: 1000 / 16 = 62.5 gives 62,
    // and 600 / 16 = 37.5 gives 37.
    EXPECT_EQ(range.width, 62u);
    EXPECT_EQ(range.height, 37u);

    view.baseMipLevel = 40; // far past the chain: the size stays 1, not undefined
    EXPECT_EQ(ResolveViewRange(texture, view).width, 1u);
    // Nothing is left after level 40 of a chain of 10. Taking 40 from 10 in unsigned arithmetic
    // would wrap to a huge count, so the expected answer is 0.
    EXPECT_EQ(ResolveViewRange(texture, view).mipLevelCount, 0u);
}

// Shader code arrives as plain bytes, so its kind is read from the first four of them. The SPIR-V
// magic number 0x07230203 appears here in little-endian order, lowest byte first.
TEST(RhiDescriptions, ShaderCodeIsSpirVOnlyWithTheMagicNumber)
{
    u8 const spirv[] = {0x03, 0x02, 0x23, 0x07, 0, 0, 0, 0};
    u8 const wgsl[] = {'f', 'n', ' ', 'm'};
    ShaderModuleDesc desc;
    desc.code = Span<u8 const>(spirv, sizeof(spirv));
    EXPECT_TRUE(desc.IsSpirV());
    // Three matching bytes are too short for the magic number, so the length has to be checked
    // before the bytes are compared.
    desc.code = Span<u8 const>(spirv, 3);
    EXPECT_FALSE(desc.IsSpirV());
    // The text is exactly four bytes long, so it passes any length check and must be turned down
    // for its content.
    desc.code = Span<u8 const>(wgsl, sizeof(wgsl));
    EXPECT_FALSE(desc.IsSpirV());
}

// Sets an enumerator's number as compiled next to the number written by hand. The macro below
// fills in name from the enumerator's own spelling, so a failure can say which one moved.
struct EnumeratorRow
{
    char const* name;
    u32 value;
    u32 expected;
};

// clang-format off
#define QUORAVEL_ENUMERATOR(enumerator, number) {#enumerator, u32(enumerator), number}
// clang-format on

// Back ends and stored data depend on these numbers, so each is listed with its fixed value.
// clang-format off
EnumeratorRow const kEnumerators[] = {
    QUORAVEL_ENUMERATOR(TextureDimension::D1, 0), QUORAVEL_ENUMERATOR(TextureDimension::D2, 1),
    QUORAVEL_ENUMERATOR(TextureDimension::D3, 2),
    QUORAVEL_ENUMERATOR(TextureViewDimension::D1, 0), QUORAVEL_ENUMERATOR(TextureViewDimension::D1Array, 1),
    QUORAVEL_ENUMERATOR(TextureViewDimension::D2, 2), QUORAVEL_ENUMERATOR(TextureViewDimension::D2Array, 3),
    QUORAVEL_ENUMERATOR(TextureViewDimension::Cube, 4), QUORAVEL_ENUMERATOR(TextureViewDimension::CubeArray, 5),
    QUORAVEL_ENUMERATOR(TextureViewDimension::D3, 6),
    QUORAVEL_ENUMERATOR(TextureAspect::All, 0), QUORAVEL_ENUMERATOR(TextureAspect::DepthOnly, 1),
    QUORAVEL_ENUMERATOR(TextureAspect::StencilOnly, 2),
    QUORAVEL_ENUMERATOR(TextureUsage::CopySrc, 0x1), QUORAVEL_ENUMERATOR(TextureUsage::CopyDst, 0x2),
    QUORAVEL_ENUMERATOR(TextureUsage::Sampled, 0x4), QUORAVEL_ENUMERATOR(TextureUsage::Storage, 0x8),
    QUORAVEL_ENUMERATOR(TextureUsage::RenderTarget, 0x10), QUORAVEL_ENUMERATOR(TextureUsage::DepthStencil, 0x20),
    QUORAVEL_ENUMERATOR(TextureUsage::InputAttachment, 0x40),
    QUORAVEL_ENUMERATOR(BufferUsage::CopySrc, 0x1), QUORAVEL_ENUMERATOR(BufferUsage::CopyDst, 0x2),
    QUORAVEL_ENUMERATOR(BufferUsage::Vertex, 0x4), QUORAVEL_ENUMERATOR(BufferUsage::Index, 0x8),
    QUORAVEL_ENUMERATOR(BufferUsage::Uniform, 0x10), QUORAVEL_ENUMERATOR(BufferUsage::Storage, 0x20),
    QUORAVEL_ENUMERATOR(BufferUsage::StorageRead, 0x40), QUORAVEL_ENUMERATOR(BufferUsage::Indirect, 0x80),
    QUORAVEL_ENUMERATOR(BufferUsage::AccelStructInput, 0x100),
    QUORAVEL_ENUMERATOR(BufferUsage::ShaderBindingTable, 0x200),
    QUORAVEL_ENUMERATOR(BufferUsage::AccelStructScratch, 0x400),
    QUORAVEL_ENUMERATOR(MemoryLocation::GpuOnly, 0), QUORAVEL_ENUMERATOR(MemoryLocation::CpuToGpu, 1),
    QUORAVEL_ENUMERATOR(MemoryLocation::GpuToCpu, 2), QUORAVEL_ENUMERATOR(MemoryLocation::GpuPreferred, 3),
    QUORAVEL_ENUMERATOR(ShaderStage::Vertex, 0x1), QUORAVEL_ENUMERATOR(ShaderStage::Fragment, 0x2),
    QUORAVEL_ENUMERATOR(ShaderStage::Compute, 0x4), QUORAVEL_ENUMERATOR(ShaderStage::Mesh, 0x8),
    QUORAVEL_ENUMERATOR(ShaderStage::Task, 0x10), QUORAVEL_ENUMERATOR(ShaderStage::RayGen, 0x20),
    QUORAVEL_ENUMERATOR(ShaderStage::ClosestHit, 0x40), QUORAVEL_ENUMERATOR(ShaderStage::Miss, 0x80),
    QUORAVEL_ENUMERATOR(ShaderStage::AnyHit, 0x100), QUORAVEL_ENUMERATOR(ShaderStage::Intersection, 0x200),
    QUORAVEL_ENUMERATOR(ShaderStage::Callable, 0x400),
    QUORAVEL_ENUMERATOR(BindingType::UniformBuffer, 0), QUORAVEL_ENUMERATOR(BindingType::ReadOnlyStorageBuffer, 1),
    QUORAVEL_ENUMERATOR(BindingType::StorageBuffer, 2), QUORAVEL_ENUMERATOR(BindingType::SampledTexture, 3),
    QUORAVEL_ENUMERATOR(BindingType::ReadOnlyStorageTexture, 4), QUORAVEL_ENUMERATOR(BindingType::StorageTexture, 5),
    QUORAVEL_ENUMERATOR(BindingType::Sampler, 6), QUORAVEL_ENUMERATOR(BindingType::ComparisonSampler, 7),
    QUORAVEL_ENUMERATOR(BindingType::BindlessTextures, 8), QUORAVEL_ENUMERATOR(BindingType::BindlessSamplers, 9),
    QUORAVEL_ENUMERATOR(BindingType::BindlessStorageBuffers, 10),
    QUORAVEL_ENUMERATOR(BindingType::BindlessStorageTextures, 11), QUORAVEL_ENUMERATOR(BindingType::AccelStruct, 12),
    QUORAVEL_ENUMERATOR(TextureSampleType::Float, 0), QUORAVEL_ENUMERATOR(TextureSampleType::UnfilterableFloat, 1),
    QUORAVEL_ENUMERATOR(TextureSampleType::Depth, 2), QUORAVEL_ENUMERATOR(TextureSampleType::Uint, 3),
    QUORAVEL_ENUMERATOR(TextureSampleType::Sint, 4),
    QUORAVEL_ENUMERATOR(FilterMode::Nearest, 0), QUORAVEL_ENUMERATOR(FilterMode::Linear, 1),
    QUORAVEL_ENUMERATOR(MipmapFilterMode::Nearest, 0), QUORAVEL_ENUMERATOR(MipmapFilterMode::Linear, 1),
    QUORAVEL_ENUMERATOR(AddressMode::Repeat, 0), QUORAVEL_ENUMERATOR(AddressMode::MirrorRepeat, 1),
    QUORAVEL_ENUMERATOR(AddressMode::ClampToEdge, 2), QUORAVEL_ENUMERATOR(AddressMode::ClampToBorder, 3),
    QUORAVEL_ENUMERATOR(BorderColor::TransparentBlack, 0), QUORAVEL_ENUMERATOR(BorderColor::OpaqueBlack, 1),
    QUORAVEL_ENUMERATOR(BorderColor::OpaqueWhite, 2),
    QUORAVEL_ENUMERATOR(CompareFunction::Never, 0), QUORAVEL_ENUMERATOR(CompareFunction::Less, 1),
    QUORAVEL_ENUMERATOR(CompareFunction::Equal, 2), QUORAVEL_ENUMERATOR(CompareFunction::LessEqual, 3),
    QUORAVEL_ENUMERATOR(CompareFunction::Greater, 4), QUORAVEL_ENUMERATOR(CompareFunction::NotEqual, 5),
    QUORAVEL_ENUMERATOR(CompareFunction::GreaterEqual, 6), QUORAVEL_ENUMERATOR(CompareFunction::Always, 7),
    QUORAVEL_ENUMERATOR(PrimitiveTopology::PointList, 0), QUORAVEL_ENUMERATOR(PrimitiveTopology::LineList, 1),
    QUORAVEL_ENUMERATOR(PrimitiveTopology::LineStrip, 2), QUORAVEL_ENUMERATOR(PrimitiveTopology::TriangleList, 3),
    QUORAVEL_ENUMERATOR(PrimitiveTopology::TriangleStrip, 4),
    QUORAVEL_ENUMERATOR(FrontFace::CounterClockwise, 0), QUORAVEL_ENUMERATOR(FrontFace::Clockwise, 1),
    QUORAVEL_ENUMERATOR(CullMode::None, 0), QUORAVEL_ENUMERATOR(CullMode::Front, 1),
    QUORAVEL_ENUMERATOR(CullMode::Back, 2),
    QUORAVEL_ENUMERATOR(FillMode::Solid, 0), QUORAVEL_ENUMERATOR(FillMode::Wireframe, 1),
    QUORAVEL_ENUMERATOR(IndexFormat::Uint16, 0), QUORAVEL_ENUMERATOR(IndexFormat::Uint32, 1),
    QUORAVEL_ENUMERATOR(VertexStepMode::Vertex, 0), QUORAVEL_ENUMERATOR(VertexStepMode::Instance, 1),
    QUORAVEL_ENUMERATOR(VertexFormat::Uint8x2, 0), QUORAVEL_ENUMERATOR(VertexFormat::Uint8x4, 1),
    QUORAVEL_ENUMERATOR(VertexFormat::Sint8x2, 2), QUORAVEL_ENUMERATOR(VertexFormat::Sint8x4, 3),
    QUORAVEL_ENUMERATOR(VertexFormat::Unorm8x2, 4), QUORAVEL_ENUMERATOR(VertexFormat::Unorm8x4, 5),
    QUORAVEL_ENUMERATOR(VertexFormat::Snorm8x2, 6), QUORAVEL_ENUMERATOR(VertexFormat::Snorm8x4, 7),
    QUORAVEL_ENUMERATOR(VertexFormat::Uint16x2, 8), QUORAVEL_ENUMERATOR(VertexFormat::Uint16x4, 9),
    QUORAVEL_ENUMERATOR(VertexFormat::Sint16x2, 10), QUORAVEL_ENUMERATOR(VertexFormat::Sint16x4, 11),
    QUORAVEL_ENUMERATOR(VertexFormat::Unorm16x2, 12), QUORAVEL_ENUMERATOR(VertexFormat::Unorm16x4, 13),
    QUORAVEL_ENUMERATOR(VertexFormat::Snorm16x2, 14), QUORAVEL_ENUMERATOR(VertexFormat::Snorm16x4, 15),
    QUORAVEL_ENUMERATOR(VertexFormat::Float16x2, 16), QUORAVEL_ENUMERATOR(VertexFormat::Float16x4, 17),
    QUORAVEL_ENUMERATOR(VertexFormat::Float32, 18), QUORAVEL_ENUMERATOR(VertexFormat::Float32x2, 19),
    QUORAVEL_ENUMERATOR(VertexFormat::Float32x3, 20), QUORAVEL_ENUMERATOR(VertexFormat::Float32x4, 21),
    QUORAVEL_ENUMERATOR(VertexFormat::Uint32, 22), QUORAVEL_ENUMERATOR(VertexFormat::Uint32x2, 23),
    QUORAVEL_ENUMERATOR(VertexFormat::Uint32x3, 24), QUORAVEL_ENUMERATOR(VertexFormat::Uint32x4, 25),
    QUORAVEL_ENUMERATOR(VertexFormat::Sint32, 26), QUORAVEL_ENUMERATOR(VertexFormat::Sint32x2, 27),
    QUORAVEL_ENUMERATOR(VertexFormat::Sint32x3, 28), QUORAVEL_ENUMERATOR(VertexFormat::Sint32x4, 29),
    QUORAVEL_ENUMERATOR(BlendFactor::Zero, 0), QUORAVEL_ENUMERATOR(BlendFactor::One, 1),
    QUORAVEL_ENUMERATOR(BlendFactor::Src, 2), QUORAVEL_ENUMERATOR(BlendFactor::OneMinusSrc, 3),
    QUORAVEL_ENUMERATOR(BlendFactor::SrcAlpha, 4), QUORAVEL_ENUMERATOR(BlendFactor::OneMinusSrcAlpha, 5),
    QUORAVEL_ENUMERATOR(BlendFactor::Dst, 6), QUORAVEL_ENUMERATOR(BlendFactor::OneMinusDst, 7),
    QUORAVEL_ENUMERATOR(BlendFactor::DstAlpha, 8), QUORAVEL_ENUMERATOR(BlendFactor::OneMinusDstAlpha, 9),
    QUORAVEL_ENUMERATOR(BlendFactor::SrcAlphaSaturated, 10), QUORAVEL_ENUMERATOR(BlendFactor::Constant, 11),
    QUORAVEL_ENUMERATOR(BlendFactor::OneMinusConstant, 12),
    QUORAVEL_ENUMERATOR(BlendOperation::Add, 0), QUORAVEL_ENUMERATOR(BlendOperation::Subtract, 1),
    QUORAVEL_ENUMERATOR(BlendOperation::ReverseSubtract, 2), QUORAVEL_ENUMERATOR(BlendOperation::Min, 3),
    QUORAVEL_ENUMERATOR(BlendOperation::Max, 4),
    QUORAVEL_ENUMERATOR(StencilOperation::Keep, 0), QUORAVEL_ENUMERATOR(StencilOperation::Zero, 1),
    QUORAVEL_ENUMERATOR(StencilOperation::Replace, 2), QUORAVEL_ENUMERATOR(StencilOperation::IncrementClamp, 3),
    QUORAVEL_ENUMERATOR(StencilOperation::DecrementClamp, 4), QUORAVEL_ENUMERATOR(StencilOperation::Invert, 5),
    QUORAVEL_ENUMERATOR(StencilOperation::IncrementWrap, 6), QUORAVEL_ENUMERATOR(StencilOperation::DecrementWrap, 7),
    QUORAVEL_ENUMERATOR(ColorWriteMask::Red, 0x1), QUORAVEL_ENUMERATOR(ColorWriteMask::Green, 0x2),
    QUORAVEL_ENUMERATOR(ColorWriteMask::Blue, 0x4), QUORAVEL_ENUMERATOR(ColorWriteMask::Alpha, 0x8),
    QUORAVEL_ENUMERATOR(LoadOp::Load, 0), QUORAVEL_ENUMERATOR(LoadOp::Clear, 1),
    QUORAVEL_ENUMERATOR(LoadOp::DontCare, 2),
    QUORAVEL_ENUMERATOR(StoreOp::Store, 0), QUORAVEL_ENUMERATOR(StoreOp::Discard, 1),
    QUORAVEL_ENUMERATOR(QueueType::Graphics, 0), QUORAVEL_ENUMERATOR(QueueType::Compute, 1),
    QUORAVEL_ENUMERATOR(QueueType::Transfer, 2),
    QUORAVEL_ENUMERATOR(QueryType::Timestamp, 0), QUORAVEL_ENUMERATOR(QueryType::Occlusion, 1),
    QUORAVEL_ENUMERATOR(QueryType::PipelineStatistics, 2),
    QUORAVEL_ENUMERATOR(PresentMode::Immediate, 0), QUORAVEL_ENUMERATOR(PresentMode::Mailbox, 1),
    QUORAVEL_ENUMERATOR(PresentMode::Fifo, 2), QUORAVEL_ENUMERATOR(PresentMode::FifoRelaxed, 3),
    QUORAVEL_ENUMERATOR(SurfacePlatform::Unknown, 0), QUORAVEL_ENUMERATOR(SurfacePlatform::Win32, 1),
    QUORAVEL_ENUMERATOR(SurfacePlatform::X11, 2), QUORAVEL_ENUMERATOR(SurfacePlatform::Wayland, 3),
    QUORAVEL_ENUMERATOR(SurfacePlatform::Cocoa, 4),
    QUORAVEL_ENUMERATOR(AccelStructType::TopLevel, 0), QUORAVEL_ENUMERATOR(AccelStructType::BottomLevel, 1),
    QUORAVEL_ENUMERATOR(RayTracingShaderGroupType::General, 0),
    QUORAVEL_ENUMERATOR(RayTracingShaderGroupType::TrianglesHitGroup, 1),
    QUORAVEL_ENUMERATOR(RayTracingShaderGroupType::ProceduralHitGroup, 2),
    QUORAVEL_ENUMERATOR(ResourceState::Undefined, 0), QUORAVEL_ENUMERATOR(ResourceState::VertexBuffer, 0x1),
    QUORAVEL_ENUMERATOR(ResourceState::IndexBuffer, 0x2), QUORAVEL_ENUMERATOR(ResourceState::UniformBuffer, 0x4),
    QUORAVEL_ENUMERATOR(ResourceState::ShaderRead, 0x8), QUORAVEL_ENUMERATOR(ResourceState::ShaderWrite, 0x10),
    QUORAVEL_ENUMERATOR(ResourceState::RenderTarget, 0x20), QUORAVEL_ENUMERATOR(ResourceState::DepthWrite, 0x40),
    QUORAVEL_ENUMERATOR(ResourceState::DepthRead, 0x80), QUORAVEL_ENUMERATOR(ResourceState::IndirectArgument, 0x100),
    QUORAVEL_ENUMERATOR(ResourceState::CopySrc, 0x200), QUORAVEL_ENUMERATOR(ResourceState::CopyDst, 0x400),
    QUORAVEL_ENUMERATOR(ResourceState::Present, 0x800), QUORAVEL_ENUMERATOR(ResourceState::TopOfPipe, 0x1000),
    QUORAVEL_ENUMERATOR(ResourceState::General, 0x2000), QUORAVEL_ENUMERATOR(ResourceState::AccelStructRead, 0x4000),
    QUORAVEL_ENUMERATOR(ResourceState::AccelStructWrite, 0x8000),
};
// clang-format on

#undef QUORAVEL_ENUMERATOR

// Uses EXPECT and not ASSERT, so one run reports all the rows that changed. The loop sees just the
// rows listed in kEnumerators; a new enumerator is covered once it has a row there.
TEST(RhiEnumerations, EveryEnumeratorHasItsFixedValue)
{
    for (EnumeratorRow const& row : kEnumerators)
        EXPECT_EQ(row.value, row.expected) << row.name;
    // A constant and not an enumerator, so it is checked outside the table.
    EXPECT_EQ(MaxColorAttachments, 8u);
}

// Defaults of the records other objects are made from, as a default-constructed record holds them.
TEST(RhiDescriptions, DefaultConstructedRecordsHoldTheirDefaults)
{
    // A const object without an initializer compiles only if its type supplies its own defaults,
    // so this declaration already tests something before any field is compared. The other const
    // records in this test rely on the same rule.
    TextureDesc const texture;
    EXPECT_EQ(texture.dimension, TextureDimension::D2);
    EXPECT_EQ(texture.format, F::Undefined);
    EXPECT_EQ(texture.width, 1u);
    EXPECT_EQ(texture.height, 1u);
    EXPECT_EQ(texture.depth, 1u);
    EXPECT_EQ(texture.arrayLayers, 1u);
    EXPECT_EQ(texture.mipLevels, 1u);
    EXPECT_EQ(texture.sampleCount, 1u);
    // No usage is assumed, so whoever fills in a description has to name the usages.
    EXPECT_EQ(texture.usage, TextureUsage::None);
    EXPECT_EQ(texture.alternateViewFormat, F::Undefined);

    TextureViewDesc const view;
    EXPECT_EQ(view.format, F::Undefined);
    EXPECT_EQ(view.dimension, TextureViewDimension::D2);
    // A default view covers one level and one layer. To take in the rest of the texture a caller
    // must write 0, as ZeroViewCountsCoverTheRestOfTheTexture shows.
    EXPECT_EQ(view.mipLevelCount, 1u);
    EXPECT_EQ(view.arrayLayerCount, 1u);
    EXPECT_EQ(view.aspect, TextureAspect::All);

    EXPECT_EQ(BufferDesc{}.memory, MemoryLocation::GpuOnly);

    SamplerDesc const sampler;
    EXPECT_EQ(sampler.minFilter, FilterMode::Linear);
    EXPECT_EQ(sampler.magFilter, FilterMode::Linear);
    EXPECT_EQ(sampler.mipmapFilter, MipmapFilterMode::Linear);
    EXPECT_EQ(sampler.addressModeU, AddressMode::Repeat);
    EXPECT_EQ(sampler.addressModeW, AddressMode::Repeat);
    EXPECT_EQ(sampler.lodMinClamp, 0.0f);
    // This is the value that makes Anisotropic() false on an untouched sampler.
    EXPECT_EQ(sampler.maxAnisotropy, 1u);
    EXPECT_EQ(sampler.borderColor, BorderColor::TransparentBlack);

    // The same defaults show through the BindGroupLayoutEntry helpers, which overwrite only some
    // of the fields.
    BindGroupLayoutEntry const entry;
    EXPECT_EQ(entry.visibility, ShaderStage::None);
    EXPECT_EQ(entry.type, BindingType::UniformBuffer);
    EXPECT_EQ(entry.sampleType, TextureSampleType::Float);
    EXPECT_EQ(entry.storageFormat, F::Undefined);
    EXPECT_EQ(entry.count, 1u);
    EXPECT_EQ(BindGroupEntry{}.size, 0u);

    RenderPassColorAttachment const color;
    // Clear is 1 in the enumeration and not the zero value, so this default has to be set
    // explicitly; zeroed memory would read as Load.
    EXPECT_EQ(color.loadOp, LoadOp::Clear);
    EXPECT_EQ(color.storeOp, StoreOp::Store);
    EXPECT_EQ(color.clearValue.r, 0.0f);
    // Alpha starts at 1 while red starts at 0, so the default clear color is not all zeros.
    EXPECT_EQ(color.clearValue.a, 1.0f);
    EXPECT_EQ(RenderPassDesc{}.colorAttachmentCount, 0u);

    BufferBarrier const buffer;
    EXPECT_EQ(buffer.offset, 0u);
    // Compared with the written-out number and not a named constant, so a change to the constant
    // itself would show up here. The same goes for the level and layer counts below.
    EXPECT_EQ(buffer.size, 0xFFFFFFFFFFFFFFFFull);
    TextureBarrier const barrier;
    EXPECT_EQ(barrier.baseMipLevel, 0u);
    EXPECT_EQ(barrier.mipLevelCount, 0xFFFFFFFFu);
    EXPECT_EQ(barrier.arrayLayerCount, 0xFFFFFFFFu);

    RayTracingShaderGroup const group;
    // Unused shader slots hold the largest 32-bit value and not 0, so a group that is filled in
    // only partly does not seem to name shader 0.
    EXPECT_EQ(group.generalShader, 0xFFFFFFFFu);
    EXPECT_EQ(group.intersectionShader, 0xFFFFFFFFu);
}

// The vertex and index counts differ on purpose, so the result shows which of them was used.
TEST(RhiDescriptions, IndexedTriangleGeometriesCountTheirIndices)
{
    AccelStructGeometryTriangles geometry;
    geometry.vertexCount = 9;
    geometry.indexCount = 12;
    // No index buffer is set yet, so the 9 vertices make 3 triangles, and the indexCount of 12 is
    // ignored although it is filled in.
    EXPECT_EQ(geometry.TriangleCount(), 3u);
    // The address only serves as a non-null pointer, and no Buffer lives there. The test depends
    // on TriangleCount looking at whether it is null and not following it.
    geometry.indexBuffer = reinterpret_cast<Buffer*>(&geometry);
    // With an index buffer present, the 12 indices decide and give 4 triangles.
    EXPECT_EQ(geometry.TriangleCount(), 4u);
}

// Flags are separate bits, so VertexBuffer (0x1) and IndexBuffer (0x2) join to 0x3, and HasAny
// finds either of them in it but not CopySrc (0x200).
TEST(RhiEnumerations, FlagValuesCombine)
{
    ResourceState const both = ResourceState::VertexBuffer | ResourceState::IndexBuffer;
    EXPECT_EQ(u32(both), 0x3u);
    EXPECT_TRUE(HasAny(both, ResourceState::IndexBuffer));
    EXPECT_FALSE(HasAny(both, ResourceState::CopySrc));
    // High values from several enumerations are repeated as plain literals, apart from the macro
    // that fills the table.
    EXPECT_EQ(u32(ResourceState::AccelStructWrite), 0x8000u);
    EXPECT_EQ(u32(BufferUsage::AccelStructScratch), 0x400u);
    EXPECT_EQ(u32(ShaderStage::Callable), 0x400u);
    EXPECT_EQ(u32(VertexFormat::Sint32x4), 29u);
    EXPECT_EQ(u32(BindingType::AccelStruct), 12u);
    // An unsupported count of 3 falls back to 1 instead of being rounded to 2 or 4, while 64 is
    // kept. Zero also becomes 1, which agrees with the size estimate of the all-zero texture
    // above.
    EXPECT_EQ(EffectiveSampleCount(3), 1u);
    EXPECT_EQ(EffectiveSampleCount(64), 64u);
    EXPECT_EQ(EffectiveSampleCount(0), 1u);
}

} // namespace
} // namespace foundation::rhi
