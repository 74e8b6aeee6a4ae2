/*
 * Creates buffers, textures, views, samplers, fences and query sets on a real Vulkan device and
 * checks what they hold and report. Most upload tests follow one path: a byte pattern goes through
 * a transfer batch, the batch is submitted, and the resource is read back and compared with the
 * bytes that were sent. Where a layout has padding, the expected bytes are cut out of the staged
 * ones first. Formats and features the device lacks are skipped, and some tests check little
 * beyond success because the validation layer is what would object.
 */
#include "Foundation/Rhi/Vulkan/VkFormats.h"
#include "Support/GpuWorkTimeout.h"
#include "VulkanTestSupport.h"

#include <cstdio>

namespace foundation::rhi::vk::testing
{
namespace
{

using VkResourceTest = VulkanTest;

TEST_F(VkResourceTest, BufferUploadedThroughABatchReadsBackTheSameBytes)
{
    struct Case
    {
        MemoryLocation memory;
        u64 size;
    };
    // Sizes 1 and 65537 are not multiples of four and 65537 lies just past 64 KiB, so a copy that
    // rounds or splits its length wrongly would show.
    Case const cases[] = {{MemoryLocation::GpuOnly, 4096}, {MemoryLocation::GpuPreferred, 100},
                          {MemoryLocation::CpuToGpu, 1}, {MemoryLocation::GpuToCpu, 65537}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "memory " << u32(c.memory) << ", size " << c.size);
        Buffer* buffer = makeBuffer(c.size, BufferUsage::CopyDst | BufferUsage::CopySrc | BufferUsage::Storage,
                                    c.memory);
        ASSERT_NE(buffer, nullptr);
        // The size also seeds the pattern, which ties the contents to the case.
        std::vector<u8> const data = Pattern(c.size, u32(c.size));
        TransferBatch* batch = makeBatch();
        batch->WriteBuffer(buffer, 0, AsSpan(data));
        EXPECT_EQ(batch->Submit(), kStatusOk);
        EXPECT_EQ(readBuffer(buffer, c.size), data);
        destroyBatch(batch);
        m_device->DestroyBuffer(buffer);
        // Destroying takes the pointer by reference and clears it, so the caller is left without a
        // dangling one.
        EXPECT_EQ(buffer, nullptr);
    }
}

TEST_F(VkResourceTest, MappedBuffersStayMappedAndCarryHostWrites)
{
    Buffer* upload = makeBuffer(256, BufferUsage::CopySrc, MemoryLocation::CpuToGpu);
    ASSERT_NE(upload, nullptr);
    auto* bytes = static_cast<u8*>(upload->Map());
    ASSERT_NE(bytes, nullptr);
    std::vector<u8> const data = Pattern(256, 3);
    std::memcpy(bytes, data.data(), data.size());
    upload->Unmap();
    // Unmap does not end the mapping: the next Map returns the same address, so pointers kept by
    // callers stay usable while the buffer lives.
    EXPECT_EQ(upload->Map(), bytes);
    // No batch wrote this buffer, so the bytes can match only if the write through the mapped
    // pointer reached the GPU.
    EXPECT_EQ(readBuffer(upload, 256), data);
    m_device->DestroyBuffer(upload);

    // Read-back memory is cached, and coherent when the device has such a type.
    Buffer* readback = makeBuffer(256, BufferUsage::CopyDst, MemoryLocation::GpuToCpu);
    ASSERT_NE(readback, nullptr);
    EXPECT_NE(readback->Map(), nullptr);
    VkMemoryPropertyFlags const cachedCoherent = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                                 VK_MEMORY_PROPERTY_HOST_CACHED_BIT |
                                                 VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    // The mask ~0u admits every memory type, so this asks whether the device has any type with the
    // three properties. A negative index means that it has none, and then nothing is claimed about
    // coherence.
    if (m_adapter->findMemoryType(~0u, cachedCoherent) >= 0)
    {
        EXPECT_FALSE(static_cast<VkBufferImpl*>(readback)->nonCoherent());
    }
    m_device->DestroyBuffer(readback);

    Buffer* deviceOnly = makeBuffer(256, BufferUsage::CopyDst, MemoryLocation::GpuOnly);
    ASSERT_NE(deviceOnly, nullptr);
    // Memory the CPU cannot reach maps to null, so callers must test the pointer before writing.
    EXPECT_EQ(deviceOnly->Map(), nullptr);
    m_device->DestroyBuffer(deviceOnly);
}

TEST_F(VkResourceTest, CountsLiveBufferAndTextureMemory)
{
    // The device may already own resources, so the test compares differences between snapshots
    // rather than absolute counts.
    DeviceCounterSnapshot const before = m_device->Counters();
    Buffer* buffer = makeBuffer(1000, BufferUsage::Uniform, MemoryLocation::CpuToGpu);
    ASSERT_NE(buffer, nullptr);
    // Vulkan may require more memory than was asked for, to meet size and alignment rules, so the
    // counter is checked against the real allocation and not against 1000.
    u64 const bufferBytes = static_cast<VkBufferImpl*>(buffer)->allocationSize();
    EXPECT_GE(bufferBytes, 1000u);
    Texture* target =
        makeTexture(TextureFormat::RGBA8Unorm, 16, 16, TextureUsage::RenderTarget | TextureUsage::Sampled);
    ASSERT_NE(target, nullptr);
    DeviceCounterSnapshot const during = m_device->Counters();
    EXPECT_EQ(during.bufferBytes - before.bufferBytes, bufferBytes);
    EXPECT_EQ(during.bufferCount - before.bufferCount, 1u);
    // A render target is counted as attachment memory even though it can also be sampled, so the
    // plain texture total must not move.
    EXPECT_EQ(during.attachmentBytes - before.attachmentBytes, static_cast<VkTextureImpl*>(target)->allocationSize());
    EXPECT_EQ(during.textureBytes, before.textureBytes);
    m_device->DestroyBuffer(buffer);
    m_device->DestroyTexture(target);
    DeviceCounterSnapshot const after = m_device->Counters();
    EXPECT_EQ(after.bufferBytes, before.bufferBytes);
    EXPECT_EQ(after.attachmentBytes, before.attachmentBytes);
    EXPECT_EQ(after.textureCount, before.textureCount);
}

// One row of the table below. The mask is applied to 32-bit words, so a mask other than all ones
// suits only formats with four-byte texels.
struct FormatCase
{
    TextureFormat format;
    char const* name;
    // Bits of each texel that survive a copy (the padding of X8_D24 does not).
    u32 keptMask;
};

// Every uncompressed format with one copyable aspect. Formats with both depth
// and stencil need one copy per aspect, which transfer batches do not make.
FormatCase const kFormats[] = {
    {TextureFormat::R8Unorm, "R8Unorm", ~0u},         {TextureFormat::R8Snorm, "R8Snorm", ~0u},
    {TextureFormat::R8Uint, "R8Uint", ~0u},           {TextureFormat::R8Sint, "R8Sint", ~0u},
    {TextureFormat::R16Uint, "R16Uint", ~0u},         {TextureFormat::R16Sint, "R16Sint", ~0u},
    {TextureFormat::R16Float, "R16Float", ~0u},       {TextureFormat::RG8Unorm, "RG8Unorm", ~0u},
    {TextureFormat::RG8Snorm, "RG8Snorm", ~0u},       {TextureFormat::RG8Uint, "RG8Uint", ~0u},
    {TextureFormat::RG8Sint, "RG8Sint", ~0u},         {TextureFormat::R32Uint, "R32Uint", ~0u},
    {TextureFormat::R32Sint, "R32Sint", ~0u},         {TextureFormat::R32Float, "R32Float", ~0u},
    {TextureFormat::RG16Uint, "RG16Uint", ~0u},       {TextureFormat::RG16Sint, "RG16Sint", ~0u},
    {TextureFormat::RG16Float, "RG16Float", ~0u},     {TextureFormat::RGBA8Unorm, "RGBA8Unorm", ~0u},
    {TextureFormat::RGBA8UnormSrgb, "RGBA8UnormSrgb", ~0u}, {TextureFormat::RGBA8Snorm, "RGBA8Snorm", ~0u},
    {TextureFormat::RGBA8Uint, "RGBA8Uint", ~0u},     {TextureFormat::RGBA8Sint, "RGBA8Sint", ~0u},
    {TextureFormat::BGRA8Unorm, "BGRA8Unorm", ~0u},   {TextureFormat::BGRA8UnormSrgb, "BGRA8UnormSrgb", ~0u},
    {TextureFormat::RGB10A2Unorm, "RGB10A2Unorm", ~0u}, {TextureFormat::RGB10A2Uint, "RGB10A2Uint", ~0u},
    {TextureFormat::RG11B10Ufloat, "RG11B10Ufloat", ~0u}, {TextureFormat::RGB9E5Ufloat, "RGB9E5Ufloat", ~0u},
    {TextureFormat::RG32Uint, "RG32Uint", ~0u},       {TextureFormat::RG32Sint, "RG32Sint", ~0u},
    {TextureFormat::RG32Float, "RG32Float", ~0u},     {TextureFormat::RGBA16Uint, "RGBA16Uint", ~0u},
    {TextureFormat::RGBA16Sint, "RGBA16Sint", ~0u},   {TextureFormat::RGBA16Float, "RGBA16Float", ~0u},
    {TextureFormat::RGBA16Unorm, "RGBA16Unorm", ~0u}, {TextureFormat::RGBA16Snorm, "RGBA16Snorm", ~0u},
    {TextureFormat::RGBA32Uint, "RGBA32Uint", ~0u},   {TextureFormat::RGBA32Sint, "RGBA32Sint", ~0u},
    {TextureFormat::RGBA32Float, "RGBA32Float", ~0u}, {TextureFormat::Depth16Unorm, "Depth16Unorm", ~0u},
    {TextureFormat::Depth24Plus, "Depth24Plus", 0x00FFFFFFu}, {TextureFormat::Depth32Float, "Depth32Float", ~0u},
    {TextureFormat::Stencil8, "Stencil8", ~0u},
};

// Depth values outside [0, 1] are not kept by float depth formats.
std::vector<u8> TexelsFor(TextureFormat format, usize size, u32 seed)
{
    std::vector<u8> bytes = Pattern(size, seed);
    // Depth24Plus may be backed by a 32-bit float format, and then it needs the same treatment.
    // Arbitrary bits read as a float could be negative, above 1 or not a number.
    if (format == TextureFormat::Depth32Float || (format == TextureFormat::Depth24Plus &&
                                                  toVkFormat(format) == VK_FORMAT_D32_SFLOAT))
    {
        // The first byte of each group of four becomes a depth between 0 and 1: 0 gives 0.0, 51
        // gives 0.2 and 255 gives 1.0. The bound i + 4 keeps the four-byte write inside the
        // vector.
        for (usize i = 0; i + 4 <= size; i += 4)
        {
            f32 const value = f32(bytes[i]) / 255.0f;
            std::memcpy(&bytes[i], &value, 4);
        }
    }
    return bytes;
}

// Clears the bits that a copy may change, and is applied to both sides of a comparison. With the
// mask 0x00FFFFFF the texel 0xAB123456 becomes 0x00123456.
void MaskTexels(std::vector<u8>& bytes, u32 mask)
{
    if (mask == ~0u)
        return;
    for (usize i = 0; i + 4 <= bytes.size(); i += 4)
    {
        u32 texel;
        // Copied rather than cast, because the byte vector gives no right to read it through a u32
        // pointer.
        std::memcpy(&texel, &bytes[i], 4);
        texel &= mask;
        std::memcpy(&bytes[i], &texel, 4);
    }
}

TEST_F(VkResourceTest, TextureUploadReadsBackTheSameTexelsInEveryCopyableFormat)
{
    u32 tested = 0;
    for (FormatCase const& c : kFormats)
    {
        SCOPED_TRACE(c.name);
        FormatSupport const support = m_device->GetFormatSupport(c.format);
        // Either capability is enough, so depth formats that report only the second are tried as
        // well.
        if (!HasAny(support, FormatSupport::Sampled | FormatSupport::DepthStencil))
        {
            std::printf("skipped %s: the device cannot use it as a texture\n", c.name);
            continue;
        }
        u32 const texel = texelSizeForCopy(c.format);
        // A 5x3 level 1 below a 10x6 level 0, in layer 1 of 2: only the one
        // subresource written is moved, with a padded row pitch.
        TextureDesc desc;
        desc.format = c.format;
        desc.width = 10;
        desc.height = 6;
        desc.mipLevels = 2;
        desc.arrayLayers = 2;
        desc.usage = TextureUsage::CopyDst | TextureUsage::CopySrc | TextureUsage::Sampled;
        Texture* texture = nullptr;
        ASSERT_EQ(m_device->CreateTexture(desc, texture), ErrorCode::Ok);
        u32 const width = 5;
        u32 const height = 3;
        // Rows are 8 texels apart but only 5 are used. With four-byte texels that is a pitch of 32
        // bytes, of which 20 are data and 12 are padding.
        u32 const pitch = 8 * texel;
        std::vector<u8> const padded = TexelsFor(c.format, usize(pitch) * height, u32(c.format));
        TransferBatch* batch = makeBatch();
        TextureDataLayout layout;
        layout.bytesPerRow = pitch;
        layout.rowsPerImage = height;
        // The last two arguments pick mip level 1 and array layer 1. Using a subresource other
        // than the first shows that the offsets into the chain and the array are right.
        batch->WriteTexture(texture, AsSpan(padded), layout, Extent3D{width, height, 1}, 1, 1);
        ASSERT_EQ(batch->Submit(), kStatusOk);
        destroyBatch(batch);

        auto* vkTexture = static_cast<VkTextureImpl*>(texture);
        // Not depth attachments, so depth too is left in the shader read-only layout.
        EXPECT_EQ(vkTexture->getSubresourceLayout(1, 1), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        // This subresource was not written, so it must keep its initial layout; an upload that
        // marked the whole texture would fail here.
        EXPECT_EQ(vkTexture->getSubresourceLayout(0, 0), VK_IMAGE_LAYOUT_UNDEFINED);

        // Drops the padding, since the read-back is tightly packed: with four-byte texels, bytes 0
        // to 19, 32 to 51 and 64 to 83 of the staged data, 60 in all.
        std::vector<u8> expected;
        for (u32 row = 0; row < height; ++row)
            expected.insert(expected.end(), padded.begin() + row * pitch, padded.begin() + row * pitch + width * texel);
        std::vector<u8> actual =
            readTexture(texture, 1, 1, aspectOf(c.format), width, height, u64(width) * height * texel);
        // Both sides are masked, because the expected bytes also carry pattern in the bits that do
        // not survive.
        MaskTexels(expected, c.keptMask);
        MaskTexels(actual, c.keptMask);
        EXPECT_EQ(actual, expected);
        m_device->DestroyTexture(texture);
        ++tested;
    }
    // Keeps the test from passing when most of the table was skipped.
    EXPECT_GT(tested, 30u);
}

// Depth with stencil cannot come through a transfer batch (one copy per aspect
// is needed), so the test clears it and reads each aspect back on its own.
TEST_F(VkResourceTest, DepthStencilTexturesKeepBothAspects)
{
    u32 tested = 0;
    for (TextureFormat format : {TextureFormat::Depth24PlusStencil8, TextureFormat::Depth32FloatStencil8})
    {
        SCOPED_TRACE(u32(format));
        if (!HasAny(m_device->GetFormatSupport(format), FormatSupport::DepthStencil))
            continue;
        Texture* texture =
            makeTexture(format, 4, 2, TextureUsage::DepthStencil | TextureUsage::CopySrc | TextureUsage::CopyDst);
        ASSERT_NE(texture, nullptr);
        auto* vkTexture = static_cast<VkTextureImpl*>(texture);
        // The clear range below is built from this mask, so a missing bit would leave one aspect
        // uncleared.
        ASSERT_EQ(aspectOf(format), VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT));
        int const status = m_device->submitOneShot([&](VkCommandBuffer commands) {
            // The clear needs the image in the transfer destination layout. Nothing has touched
            // the image yet, so there is no earlier access to wait for: the source mask is 0 and
            // the source stage is the top of the pipe.
            RecordTransition(commands, vkTexture, 0, 0, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                             VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                             VK_PIPELINE_STAGE_TRANSFER_BIT);
            VkImageSubresourceRange const range{aspectOf(format), 0, 1, 0, 1};
            // The two aspects get unrelated values, so a read-back that mixed them up would not
            // match.
            VkClearDepthStencilValue const value{0.5f, 0x5A};
            vkCmdClearDepthStencilImage(commands, vkTexture->handle(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &value, 1,
                                        &range);
        });
        ASSERT_EQ(status, 0);
        // Eight texels, with depth copied as four bytes each and stencil as one byte each,
        // whichever combined format backs the texture: 32 and 8 bytes.
        std::vector<u8> const depth = readTexture(texture, 0, 0, VK_IMAGE_ASPECT_DEPTH_BIT, 4, 2, 32);
        std::vector<u8> const stencil = readTexture(texture, 0, 0, VK_IMAGE_ASPECT_STENCIL_BIT, 4, 2, 8);
        ASSERT_EQ(depth.size(), 32u);
        ASSERT_EQ(stencil.size(), 8u);
        for (u32 i = 0; i < 8; ++i)
        {
            u32 word;
            std::memcpy(&word, depth.data() + 4 * i, 4);
            // The depth bits are decoded by the actual Vulkan format, because the requested name
            // does not settle whether they are 24-bit integers or floats.
            if (toVkFormat(format) == VK_FORMAT_D24_UNORM_S8_UINT)
            {
                // 24-bit unsigned normalized depth in the low bits.
                f32 const value = f32(word & 0x00FFFFFFu) / f32(0x00FFFFFFu);
                // One half has no exact 24-bit form: 0.5 times 16777215 is 8388607.5, so the
                // stored integer lies just above or below it. One step of tolerance accepts both.
                EXPECT_NEAR(value, 0.5f, 1.0f / 0x00FFFFFF) << "texel " << i;
            }
            else
            {
                f32 value;
                std::memcpy(&value, &word, 4);
                // A float holds 0.5 exactly, so no tolerance is needed.
                EXPECT_EQ(value, 0.5f) << "texel " << i;
            }
            EXPECT_EQ(stencil[i], 0x5A) << "texel " << i;
        }
        m_device->DestroyTexture(texture);
        ++tested;
    }
    // Skipping is decided after the loop, so one supported format is enough for a real result.
    if (tested == 0)
        GTEST_SKIP() << "the device has no combined depth-stencil format";
}

// Each depth slice of a 3D texture starts rowsPerImage rows after the last.
TEST_F(VkResourceTest, VolumeUploadReadsBackEverySlice)
{
    TextureDesc desc;
    desc.dimension = TextureDimension::D3;
    desc.format = TextureFormat::RGBA8Unorm;
    desc.width = 4;
    desc.height = 3;
    desc.depth = 2;
    desc.usage = TextureUsage::CopyDst | TextureUsage::CopySrc | TextureUsage::Sampled;
    Texture* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(desc, texture), ErrorCode::Ok);
    // Rows of 16 bytes, slices of 5 rows of which 3 are texels.
    u32 const rowsPerImage = 5;
    // Two slices of five 16-byte rows make 160 bytes.
    std::vector<u8> const staged = Pattern(16 * rowsPerImage * 2, 14);
    TransferBatch* batch = makeBatch();
    // The row pitch of 16 is exactly four texels, so the only padding is the two unused rows that
    // end each slice.
    batch->WriteTexture(texture, AsSpan(staged), TextureDataLayout{0, 16, rowsPerImage}, Extent3D{4, 3, 2}, 0, 0);
    ASSERT_EQ(batch->Submit(), kStatusOk);
    destroyBatch(batch);
    std::vector<u8> expected;
    for (u32 slice = 0; slice < 2; ++slice)
    {
        // Slice 1 starts at byte 80, and 48 bytes are taken from it. An upload that ignored
        // rowsPerImage would take it from byte 48 instead.
        auto const first = staged.begin() + slice * 16 * rowsPerImage;
        expected.insert(expected.end(), first, first + 16 * 3);
    }
    // The final argument asks for two slices, which come back without gaps as 96 bytes.
    EXPECT_EQ(readTexture(texture, 0, 0, VK_IMAGE_ASPECT_COLOR_BIT, 4, 3, expected.size(), 2), expected);
    m_device->DestroyTexture(texture);
}

// Block-compressed data is copied tightly packed, whatever row pitch is given.
TEST_F(VkResourceTest, CompressedUploadReadsBackTheSameBlocksInEverySupportedFormat)
{
    u32 tested = 0;
    // Walks the enum by number, so the compressed formats must stay contiguous between these two.
    // An uncompressed value placed among them would stop the test at the assertion below if the
    // device can sample it.
    for (u32 value = u32(TextureFormat::BC1RGBAUnorm); value <= u32(TextureFormat::ASTC8x8UnormSrgb); ++value)
    {
        TextureFormat const format = TextureFormat(value);
        SCOPED_TRACE(value);
        if (!HasAny(m_device->GetFormatSupport(format), FormatSupport::Sampled))
        {
            std::printf("skipped format %u: the device cannot sample it\n", value);
            continue;
        }
        FormatInfo const info = GetFormatInfo(format);
        ASSERT_TRUE(info.compressed);
        // Two blocks each way. For BC1, with 4x4 blocks of 8 bytes, this is an 8x8 texture of four
        // blocks, 32 bytes.
        u32 const width = info.blockWidth * 2;
        u32 const height = info.blockHeight * 2;
        Texture* texture =
            makeTexture(format, width, height, TextureUsage::CopyDst | TextureUsage::CopySrc | TextureUsage::Sampled);
        ASSERT_NE(texture, nullptr);
        u64 const size = 4u * info.bytesPerBlock;
        std::vector<u8> const blocks = Pattern(size, value);
        TransferBatch* batch = makeBatch();
        // Row pitch and row count are given in blocks, not texels: two blocks per row and two rows
        // of blocks.
        batch->WriteTexture(texture, AsSpan(blocks), TextureDataLayout{0, 2 * info.bytesPerBlock, 2},
                            Extent3D{width, height, 1}, 0, 0);
        ASSERT_EQ(batch->Submit(), kStatusOk);
        destroyBatch(batch);
        EXPECT_EQ(readTexture(texture, 0, 0, VK_IMAGE_ASPECT_COLOR_BIT, width, height, size), blocks);
        m_device->DestroyTexture(texture);
        ++tested;
    }
    if (tested == 0)
        GTEST_SKIP() << "the device samples no block-compressed format";
}

// Whole mip chains of odd sizes through one batch, as the texture factory
// uploads them: the first levels are larger than what staging copies at once
// and do not end on such a step, the later ones start at odd places of the
// staging memory. Every level reads back as its slice of the texel bytes,
// block formats included.
TEST_F(VkResourceTest, OddMipChainsLargerThanAStagingStepReadBackEveryLevel)
{
    struct ChainCase
    {
        TextureFormat format;
        u32 width;
        u32 height;
    };
    // Odd widths and heights make the halved sizes round down, and for the block formats many
    // levels end in a partly filled block.
    ChainCase const cases[] = {
        {TextureFormat::RGBA8Unorm, 333, 517},
        {TextureFormat::R8Unorm, 1031, 263},
        {TextureFormat::BC1RGBAUnorm, 1030, 522},
        {TextureFormat::BC7RGBAUnorm, 515, 517},
    };
    u32 tested = 0;
    for (ChainCase const& c : cases)
    {
        SCOPED_TRACE(u32(c.format));
        if (!HasAny(m_device->GetFormatSupport(c.format), FormatSupport::Sampled))
        {
            std::printf("skipped format %u: the device cannot sample it\n", u32(c.format));
            continue;
        }
        FormatInfo const info = GetFormatInfo(c.format);
        u32 levels = 0;
        // Counts the halvings of the longer edge until it reaches zero. 517 runs through 258, 129,
        // 64, 32, 16, 8, 4, 2 and 1, which makes 10 levels.
        for (u32 edge = c.width > c.height ? c.width : c.height; edge != 0; edge >>= 1)
            ++levels;
        // Describes one mip level and where its bytes lie in the shared texel vector. Width and
        // height are in texels, while bytesPerRow and rows count blocks for compressed formats.
        struct Level
        {
            u32 width;
            u32 height;
            u32 bytesPerRow;
            u32 rows;
            usize offset;
            usize size;
        };
        std::vector<Level> chain;
        usize total = 0;
        for (u32 mip = 0; mip < levels; ++mip)
        {
            // The shorter edge can run out before the longer one, and a level is at least one
            // texel wide: 333 shifted by 9 is 0 and becomes 1, while 517 is then still 1.
            u32 const width = c.width >> mip > 0 ? c.width >> mip : 1;
            u32 const height = c.height >> mip > 0 ? c.height >> mip : 1;
            // Rounds up to whole blocks. BC1 at 1030x522 needs 258 blocks across and 131 down,
            // 270384 bytes for level 0; a 1x1 level still takes one full block. Uncompressed
            // formats pass through if their block is a single texel.
            u32 const across = (width + info.blockWidth - 1) / info.blockWidth;
            u32 const rows = (height + info.blockHeight - 1) / info.blockHeight;
            usize const size = usize(across) * rows * info.bytesPerBlock;
            // The offset is the total before this level is added, so the levels lie back to back
            // with no alignment between them.
            chain.push_back(Level{width, height, across * info.bytesPerBlock, rows, total, size});
            total += size;
        }
        // Guards the premise of the test: level 0 must exceed 262144 bytes. The BC7 case comes
        // closest with 129 x 130 x 16 = 268320, so shrinking a case may trip this.
        ASSERT_GT(chain[0].size, usize(1) << 18);

        TextureDesc desc;
        desc.format = c.format;
        desc.width = c.width;
        desc.height = c.height;
        desc.mipLevels = levels;
        desc.usage = TextureUsage::CopyDst | TextureUsage::CopySrc | TextureUsage::Sampled;
        Texture* texture = nullptr;
        ASSERT_EQ(m_device->CreateTexture(desc, texture), ErrorCode::Ok);
        std::vector<u8> const texels = Pattern(total, u32(c.format));
        TransferBatch* batch = makeBatch();
        for (u32 mip = 0; mip < levels; ++mip)
        {
            Level const& level = chain[mip];
            // All levels go into the same batch before the single submit, largest first, so each
            // later one lands behind data of an uneven length.
            batch->WriteTexture(texture, Span<u8 const>(texels.data() + level.offset, level.size),
                                TextureDataLayout{0, level.bytesPerRow, level.rows},
                                Extent3D{level.width, level.height, 1}, mip, 0);
        }
        ASSERT_EQ(batch->Submit(), kStatusOk);
        destroyBatch(batch);
        for (u32 mip = 0; mip < levels; ++mip)
        {
            Level const& level = chain[mip];
            std::vector<u8> const expected(texels.begin() + level.offset, texels.begin() + level.offset + level.size);
            // Compared with == inside EXPECT_TRUE so that a mismatch reports the mip number and
            // does not print the contents of the vectors.
            EXPECT_TRUE(readTexture(texture, mip, 0, VK_IMAGE_ASPECT_COLOR_BIT, level.width, level.height,
                                    level.size) == expected)
                << "mip " << mip;
        }
        m_device->DestroyTexture(texture);
        ++tested;
    }
    // The uncompressed cases run on every device.
    EXPECT_GE(tested, 2u);
}

TEST_F(VkResourceTest, UploadRecordsItsLayoutSoALaterBarrierKeepsTheTexels)
{
    Texture* texture = makeTexture(TextureFormat::RGBA8Unorm, 4, 4,
                                   TextureUsage::CopyDst | TextureUsage::CopySrc | TextureUsage::Sampled);
    ASSERT_NE(texture, nullptr);
    std::vector<u8> const data = Pattern(64, 9);
    TransferBatch* batch = makeBatch();
    batch->WriteTexture(texture, AsSpan(data), TextureDataLayout{0, 16, 4}, Extent3D{4, 4, 1}, 0, 0);
    Fence* fence = nullptr;
    ASSERT_EQ(m_device->CreateFence(0, fence), ErrorCode::Ok);
    // Returns without waiting for the GPU. The fence reaches 1 when the upload is done, and the
    // batch has to stay alive until then.
    ASSERT_EQ(batch->SubmitAsync(fence, 1), kStatusOk);
    EXPECT_TRUE(fence->Wait(1, foundation::testing::kGpuWorkTimeout));
    auto* vkTexture = static_cast<VkTextureImpl*>(texture);
    EXPECT_TRUE(vkTexture->hasUniformLayout());
    // The read-back starts its barrier from this recorded layout. If the record still said
    // undefined, Vulkan would be free to discard the texels in that barrier.
    EXPECT_EQ(vkTexture->getSubresourceLayout(0, 0), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(readTexture(texture, 0, 0, VK_IMAGE_ASPECT_COLOR_BIT, 4, 4, 64), data);
    destroyBatch(batch);
    m_device->DestroyFence(fence);
    m_device->DestroyTexture(texture);
}

TEST_F(VkResourceTest, ASmallerLaterUploadKeepsTheTexelsItDoesNotCover)
{
    Texture* texture = makeTexture(TextureFormat::RGBA8Unorm, 4, 4,
                                   TextureUsage::CopyDst | TextureUsage::CopySrc | TextureUsage::Sampled);
    ASSERT_NE(texture, nullptr);
    std::vector<u8> const whole = Pattern(64, 12);
    std::vector<u8> const corner = Pattern(16, 13);
    TransferBatch* batch = makeBatch();
    batch->WriteTexture(texture, AsSpan(whole), TextureDataLayout{0, 16, 4}, Extent3D{4, 4, 1}, 0, 0);
    ASSERT_EQ(batch->Submit(), kStatusOk);
    // The batch is emptied for a second use, which is allowed here because Submit has already been
    // called and checked.
    batch->Reset();
    // Covers the 2x2 corner at the origin. The other 12 texels survive only if the second upload
    // starts from the layout the first one left, since a transition from undefined may drop the
    // contents.
    batch->WriteTexture(texture, AsSpan(corner), TextureDataLayout{0, 8, 2}, Extent3D{2, 2, 1}, 0, 0);
    ASSERT_EQ(batch->Submit(), kStatusOk);
    destroyBatch(batch);
    std::vector<u8> expected = whole;
    // Patches the corner into the expected image: bytes 0 to 7 and 16 to 23 of the 64 change,
    // because its rows are 8 bytes long and the texture's are 16.
    for (u32 row = 0; row < 2; ++row)
        std::memcpy(expected.data() + row * 16, corner.data() + row * 8, 8);
    EXPECT_EQ(readTexture(texture, 0, 0, VK_IMAGE_ASPECT_COLOR_BIT, 4, 4, 64), expected);
    m_device->DestroyTexture(texture);
}

TEST_F(VkResourceTest, LayoutTrackerSplitsAndCollapsesPerSubresource)
{
    TextureDesc desc;
    desc.format = TextureFormat::RGBA8Unorm;
    desc.width = 8;
    desc.height = 8;
    desc.mipLevels = 3;
    desc.usage = TextureUsage::Sampled | TextureUsage::CopyDst;
    Texture* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(desc, texture), ErrorCode::Ok);
    auto* vkTexture = static_cast<VkTextureImpl*>(texture);
    // Marks mip 1 of layer 0 alone, which forces the tracker to hold separate layouts. These calls
    // change the record and submit no barrier, so the image is not used on the GPU in this test.
    vkTexture->setSubresourceLayout(1, 1, 0, 1, VK_IMAGE_LAYOUT_GENERAL);
    EXPECT_FALSE(vkTexture->hasUniformLayout());
    EXPECT_EQ(vkTexture->getSubresourceLayout(0, 0), VK_IMAGE_LAYOUT_UNDEFINED);
    EXPECT_EQ(vkTexture->getSubresourceLayout(1, 0), VK_IMAGE_LAYOUT_GENERAL);
    vkTexture->setSubresourceLayout(0, 1, 0, 1, VK_IMAGE_LAYOUT_GENERAL);
    // The largest count stands for whatever remains from the base on. Mip 2 plus 0xFFFFFFFF would
    // wrap around in 32 bits, so the range has to be clamped rather than added up.
    vkTexture->setSubresourceLayout(2, 0xFFFFFFFFu, 0, 0xFFFFFFFFu, VK_IMAGE_LAYOUT_GENERAL);
    // By now mips 0, 1 and 2 have been set to the same layout in separate calls, and the tracker
    // must notice that they agree again.
    EXPECT_TRUE(vkTexture->hasUniformLayout());
    EXPECT_EQ(vkTexture->getSubresourceLayout(2, 0), VK_IMAGE_LAYOUT_GENERAL);
    m_device->DestroyTexture(texture);
}

// Under validation an unsupported sample count handed to Vulkan is an error.
TEST_F(VkResourceTest, MakesSingleSampledImagesForCountsVulkanDoesNotHave)
{
    // Vulkan sample counts are powers of two, so 0 and 3 have no flag of their own. 1 is the plain
    // case and 4 is a real multisampled one, tried where the device supports it.
    for (u32 samples : {0u, 1u, 3u, 4u})
    {
        SCOPED_TRACE(samples);
        if (samples == 4 && !m_device->SupportsSampleCount(4))
            continue;
        TextureDesc desc;
        desc.format = TextureFormat::RGBA8Unorm;
        desc.width = 8;
        desc.height = 8;
        desc.sampleCount = samples;
        desc.usage = TextureUsage::RenderTarget | TextureUsage::Sampled;
        Texture* texture = nullptr;
        ASSERT_EQ(m_device->CreateTexture(desc, texture), ErrorCode::Ok);
        m_device->DestroyTexture(texture);
    }
}

TEST_F(VkResourceTest, ViewsResolveTheirMipRangeAndSize)
{
    TextureDesc desc;
    desc.format = TextureFormat::RGBA8Unorm;
    desc.width = 64;
    desc.height = 64;
    desc.mipLevels = 5;
    desc.arrayLayers = 6;
    desc.usage = TextureUsage::Sampled;
    Texture* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(desc, texture), ErrorCode::Ok);
    struct Case
    {
        TextureViewDimension dimension;
        u32 baseMip;
        u32 mipCount;
        u32 layers;
        TextureFormat format;
        u32 width;
        u32 height;
    };
    // A view's size is that of its base level: 64 shifted by 2 is 16, and shifted by 4 is 4. The
    // zero counts leave the range to be resolved at creation, and an undefined format takes that
    // of the texture.
    Case const cases[] = {
        {TextureViewDimension::D2, 2, 0, 1, TextureFormat::Undefined, 16, 16},
        {TextureViewDimension::D2Array, 0, 1, 0, TextureFormat::RGBA8Unorm, 64, 64},
        {TextureViewDimension::Cube, 4, 1, 6, TextureFormat::Undefined, 4, 4},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(u32(c.dimension));
        TextureViewDesc view;
        view.dimension = c.dimension;
        view.baseMipLevel = c.baseMip;
        view.mipLevelCount = c.mipCount;
        view.arrayLayerCount = c.layers;
        view.format = c.format;
        TextureView* made = nullptr;
        ASSERT_EQ(m_device->CreateTextureView(texture, view, made), ErrorCode::Ok);
        auto* vkView = static_cast<VkTextureViewImpl*>(made);
        EXPECT_EQ(vkView->Format(), TextureFormat::RGBA8Unorm);
        EXPECT_EQ(vkView->Width(), c.width);
        EXPECT_EQ(vkView->Height(), c.height);
        EXPECT_EQ(made->GetTexture(), texture);
        EXPECT_GT(made->UniqueId(), 0u);
        m_device->DestroyTextureView(made);
        EXPECT_EQ(made, nullptr);
    }
    // Starts from a non-null value so that the null below proves the failed call wrote to it. The
    // pointer is not dereferenced.
    TextureView* none = reinterpret_cast<TextureView*>(this);
    // A null texture is reported through the error code instead of crashing.
    EXPECT_EQ(m_device->CreateTextureView(nullptr, TextureViewDesc{}, none), ErrorCode::Unknown);
    EXPECT_EQ(none, nullptr);
    m_device->DestroyTexture(texture);
}

// Under validation a view in another format of an image not made mutable is an error.
TEST_F(VkResourceTest, ViewsTheAlternateFormatOfAMutableTexture)
{
    TextureDesc desc;
    desc.format = TextureFormat::RGBA8Unorm;
    // Vulkan lets a view reinterpret the format only if the image was created for it, so the
    // second format has to be named before the texture is made.
    desc.alternateViewFormat = TextureFormat::RGBA8UnormSrgb;
    desc.width = 4;
    desc.height = 4;
    desc.usage = TextureUsage::Sampled;
    Texture* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(desc, texture), ErrorCode::Ok);
    // An undefined view format must fall back to the texture's main format, not to the alternate
    // one.
    for (TextureFormat format : {TextureFormat::RGBA8UnormSrgb, TextureFormat::Undefined})
    {
        SCOPED_TRACE(u32(format));
        TextureViewDesc viewDesc;
        viewDesc.format = format;
        TextureView* view = nullptr;
        ASSERT_EQ(m_device->CreateTextureView(texture, viewDesc, view), ErrorCode::Ok);
        EXPECT_EQ(static_cast<VkTextureViewImpl*>(view)->Format(),
                  format == TextureFormat::Undefined ? TextureFormat::RGBA8Unorm : format);
        m_device->DestroyTextureView(view);
    }
    m_device->DestroyTexture(texture);
}

TEST_F(VkResourceTest, MakesNonSquareSixLayerArraysWithoutCubeCompatibility)
{
    // Under validation a cube-compatible non-square image is an error.
    TextureDesc desc;
    desc.format = TextureFormat::RGBA8Unorm;
    desc.width = 32;
    desc.height = 8;
    // Six layers are what a cube has, but cube faces must be square and these are 32x8, so the
    // layer count alone must not decide.
    desc.arrayLayers = 6;
    desc.usage = TextureUsage::Sampled;
    Texture* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(desc, texture), ErrorCode::Ok);
    TextureViewDesc viewDesc;
    viewDesc.dimension = TextureViewDimension::D2Array;
    // Zero is given here in place of the count of six, and creation must still succeed.
    viewDesc.arrayLayerCount = 0;
    TextureView* view = nullptr;
    ASSERT_EQ(m_device->CreateTextureView(texture, viewDesc, view), ErrorCode::Ok);
    EXPECT_EQ(static_cast<VkTextureViewImpl*>(view)->Width(), 32u);
    EXPECT_EQ(static_cast<VkTextureViewImpl*>(view)->Height(), 8u);
    m_device->DestroyTextureView(view);
    m_device->DestroyTexture(texture);
}

TEST_F(VkResourceTest, MakesSamplersOfEveryKind)
{
    SamplerDesc plain;
    SamplerDesc nearestClamped;
    nearestClamped.minFilter = FilterMode::Nearest;
    nearestClamped.magFilter = FilterMode::Nearest;
    nearestClamped.mipmapFilter = MipmapFilterMode::Nearest;
    // Each axis gets its own address mode, so one sampler exercises three of them. The border
    // colour set below matters only for the axis that clamps to the border.
    nearestClamped.addressModeU = AddressMode::ClampToEdge;
    nearestClamped.addressModeV = AddressMode::MirrorRepeat;
    nearestClamped.addressModeW = AddressMode::ClampToBorder;
    nearestClamped.borderColor = BorderColor::OpaqueWhite;
    SamplerDesc shadow;
    shadow.compare = CompareFunction::LessEqual;
    SamplerDesc anisotropic;
    anisotropic.maxAnisotropy = 4;
    for (SamplerDesc const* desc : {&plain, &nearestClamped, &shadow, &anisotropic})
    {
        // Anisotropic filtering is an optional Vulkan feature, and a sampler may not enable it
        // where the device lacks it.
        if (desc->Anisotropic() && m_adapter->features().samplerAnisotropy == VK_FALSE)
            continue;
        Sampler* sampler = nullptr;
        ASSERT_EQ(m_device->CreateSampler(*desc, sampler), ErrorCode::Ok);
        EXPECT_NE(static_cast<VkSamplerImpl*>(sampler)->handle(), VkSampler(VK_NULL_HANDLE));
        m_device->DestroySampler(sampler);
        EXPECT_EQ(sampler, nullptr);
    }
}

TEST_F(VkResourceTest, FencesAreTimelinesThatReachSignalledValues)
{
    Fence* fence = nullptr;
    ASSERT_EQ(m_device->CreateFence(5, fence), ErrorCode::Ok);
    EXPECT_EQ(fence->CompletedValue(), 5u);
    // The timeline starts at 5, so waiting for 5 succeeds even with a zero timeout, while 6 has no
    // signal pending and has to time out.
    EXPECT_TRUE(fence->Wait(5, 0));
    EXPECT_FALSE(fence->Wait(6, 1'000'000));

    Buffer* buffer = makeBuffer(64, BufferUsage::CopyDst | BufferUsage::CopySrc, MemoryLocation::GpuOnly);
    ASSERT_NE(buffer, nullptr);
    std::vector<u8> const data = Pattern(64, 4);
    TransferBatch* batch = makeBatch();
    batch->WriteBuffer(buffer, 0, AsSpan(data));
    // Jumps from 5 to 9: timeline values need to grow but not by one at a time.
    ASSERT_EQ(batch->SubmitAsync(fence, 9), kStatusOk);
    EXPECT_TRUE(fence->Wait(9, foundation::testing::kGpuWorkTimeout));
    EXPECT_EQ(fence->CompletedValue(), 9u);
    EXPECT_EQ(readBuffer(buffer, 64), data);
    destroyBatch(batch);
    m_device->DestroyBuffer(buffer);
    m_device->DestroyFence(fence);
    EXPECT_EQ(fence, nullptr);
}

TEST_F(VkResourceTest, MakesQuerySetsOfEachType)
{
    for (QueryType type : {QueryType::Timestamp, QueryType::Occlusion, QueryType::PipelineStatistics})
    {
        // A pool of pipeline statistics needs an optional device feature, so the type is left out
        // when that was not enabled.
        if (type == QueryType::PipelineStatistics && !m_device->EnabledFeatures().pipelineStatistics)
            continue;
        QuerySetDesc desc;
        desc.type = type;
        desc.count = 4;
        QuerySet* set = nullptr;
        ASSERT_EQ(m_device->CreateQuerySet(desc, set), ErrorCode::Ok);
        EXPECT_EQ(set->Type(), type);
        EXPECT_EQ(set->Count(), 4u);
        m_device->DestroyQuerySet(set);
    }
}

} // namespace
} // namespace foundation::rhi::vk::testing
