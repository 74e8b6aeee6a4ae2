// Buffers and their shadows, textures, views, samplers, bind group layouts
// and groups, pipeline layouts, push-constant emulation and query sets.
#include "Foundation/Rhi/WebGpu/Support/WebGpuFixture.h"

#include <cstring>

namespace foundation::rhi::webgpu::testing
{
namespace
{

// Each test drives the real device against a fake WebGPU that records the calls and descriptors
// reaching it. A test creates an object through the device, then compares the fake's last
// descriptor, its call list or the device's counters with what is expected. The constructor makes
// the device, so a test body can use it at once.
class WebGpuResourceTest : public WebGpuTest
{
protected:
    WebGpuResourceTest() { MakeDevice(); }

    // The result is a copy taken at the time of the call, so a test that uploads again has to call
    // this again. In each record `args` holds the byte offset and the size of the write, and
    // `bytes` holds the data.
    std::vector<FakeCall> Writes() const { return FakeWebGpu().CallsOf("wgpuQueueWriteBuffer"); }
};

// WebGPU wants buffer writes in multiples of four bytes, so the 6 bytes asked for become 8.
// CopyDst is added because the shadow behind Map reaches the GPU through queue writes, which
// WebGPU refuses on a buffer without it.
TEST_F(WebGpuResourceTest, ACpuToGpuBufferIsRoundedToFourBytesOfZerosWithCopyDestination)
{
    WebGpuBuffer* buffer = MakeBuffer(6, MemoryLocation::CpuToGpu);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(FakeWebGpu().lastBuffer.size, 8u);
    EXPECT_EQ(FakeWebGpu().lastBuffer.usage, u64(WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst));
    auto const* bytes = static_cast<u8 const*>(buffer->Map());
    ASSERT_NE(bytes, nullptr);
    u8 const zeros[8] = {};
    // All 8 bytes are compared, not just the 6 asked for, because the two padding bytes are
    // uploaded with the rest.
    EXPECT_EQ(std::memcmp(bytes, zeros, 8), 0);
    // The counter keeps the size the caller asked for, 6, and not the rounded 8.
    EXPECT_EQ(device->Counters().bufferBytes, 6u);
    Destroy(buffer);
    EXPECT_EQ(device->Counters().bufferCount, 0u);
}

// Each row is one CreateBuffer call with its expected result. WebGPU lets MapRead be combined with
// CopyDst alone, so a readback buffer gets exactly those two bits whatever usage was asked for.
// That is also why a usage of None is accepted for GpuToCpu memory but refused for GpuOnly.
TEST_F(WebGpuResourceTest, UsagesAndRefusals)
{
    struct Case
    {
        char const* label;
        u64 size;
        MemoryLocation memory;
        BufferUsage usage;
        ErrorCode expected;
        // Compared only when a buffer was made, so the refused rows leave it 0. Bits without a
        // WebGPU counterpart vanish without an error: StorageRead, AccelStructInput and Indirect
        // together give just Storage and Indirect.
        u64 wgpuUsage;
    } const cases[] = {
        {"size 0", 0, MemoryLocation::GpuOnly, BufferUsage::Vertex, ErrorCode::InvalidArgument, 0},
        {"no usage", 4, MemoryLocation::GpuOnly, BufferUsage::None, ErrorCode::InvalidArgument, 0},
        {"readback without usage", 4, MemoryLocation::GpuToCpu, BufferUsage::None, ErrorCode::Ok,
         WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst},
        {"readback keeps only map-read", 4, MemoryLocation::GpuToCpu, BufferUsage::Storage, ErrorCode::Ok,
         WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst},
        {"storage read and the dropped bits", 4, MemoryLocation::GpuOnly,
         BufferUsage::StorageRead | BufferUsage::AccelStructInput | BufferUsage::Indirect, ErrorCode::Ok,
         WGPUBufferUsage_Storage | WGPUBufferUsage_Indirect},
        {"every plain bit", 4, MemoryLocation::GpuOnly,
         BufferUsage::CopySrc | BufferUsage::CopyDst | BufferUsage::Vertex | BufferUsage::Index, ErrorCode::Ok,
         WGPUBufferUsage_CopySrc | WGPUBufferUsage_CopyDst | WGPUBufferUsage_Vertex | WGPUBufferUsage_Index},
    };
    for (Case const& item : cases)
    {
        BufferDesc desc;
        desc.size = item.size;
        desc.memory = item.memory;
        desc.usage = item.usage;
        Buffer* buffer = nullptr;
        EXPECT_EQ(device->CreateBuffer(desc, buffer), item.expected) << item.label;
        // The out pointer and the error code have to agree: a buffer comes back exactly when the
        // result is Ok.
        EXPECT_EQ(buffer != nullptr, item.expected == ErrorCode::Ok) << item.label;
        if (buffer != nullptr)
        {
            EXPECT_EQ(FakeWebGpu().lastBuffer.usage, item.wgpuUsage) << item.label;
            device->DestroyBuffer(buffer);
        }
    }
    // From here the fake returns null for this call, as if the driver had failed. The name stays
    // in the set for the rest of the test, so this case has to come after the table. The device
    // must answer Unknown, leave the out pointer null and keep no entry in its buffer list.
    FakeWebGpu().nullFrom.insert("wgpuDeviceCreateBuffer");
    BufferDesc desc;
    desc.size = 4;
    desc.usage = BufferUsage::Vertex;
    Buffer* buffer = nullptr;
    EXPECT_EQ(device->CreateBuffer(desc, buffer), ErrorCode::Unknown);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(device->Buffers().Size(), 0u);
}

// The mapped pointer leads to a shadow in CPU memory, and FlushRange or Unmap sends the changed
// part of it to the queue. The test follows one 16-byte buffer through both ways and counts the
// writes after each step.
TEST_F(WebGpuResourceTest, AFlushedRangeIsWidenedToWordsAndTheUnmapAfterItUploadsNothing)
{
    WebGpuBuffer* buffer = MakeBuffer(16, MemoryLocation::CpuToGpu);
    auto* bytes = static_cast<u8*>(buffer->Map());
    bytes[5] = 7;
    bytes[6] = 9;
    // Bytes 5 and 6 are flushed. The start rounds down to 4 and the end, 7, rounds up to 8, which
    // gives a write of 4 bytes at offset 4. Its data is 0, 7, 9, 0, so the neighbours come from
    // the shadow and keep their values.
    buffer->FlushRange(5, 2);
    std::vector<FakeCall> writes = Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].args, (std::vector<u64>{4, 4}));
    EXPECT_EQ(writes[0].bytes, (std::vector<u8>{0, 7, 9, 0}));
    buffer->Unmap();
    // The count is still 1, because the flush already covered everything that changed since Map.
    EXPECT_EQ(Writes().size(), 1u);

    // Unchanged bytes are not written again; an unflushed Map uploads whole.
    buffer->Map();
    buffer->FlushRange(4, 4);
    // A size of ~0 asks for far more than the 16 bytes there are, and the next call starts exactly
    // at the end of the buffer. Neither may read past the shadow, and neither finds anything new
    // to write.
    buffer->FlushRange(0, ~u64(0));
    buffer->FlushRange(16, 4);
    EXPECT_EQ(Writes().size(), 1u) << "the bytes match what was uploaded";
    bytes = static_cast<u8*>(buffer->Map());
    // One changed byte without a flush is enough to make Unmap upload the whole buffer, offset 0
    // and size 16. Together with the earlier flush that makes an UploadCount of 2.
    bytes[15] = 1;
    buffer->Unmap();
    writes = Writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[1].args, (std::vector<u64>{0, 16}));
    EXPECT_EQ(buffer->UploadCount(), 2u);
    Destroy(buffer);
}

// A readback Map is asynchronous in WebGPU, but this interface returns a pointer, so Map has to
// wait for the answer itself. The test covers the three outcomes: the answer comes, it comes as an
// error, or it does not come in time.
TEST_F(WebGpuResourceTest, ReadbackMapsWaitForTheMappingAndGpuOnlyBuffersDoNotMap)
{
    WebGpuBuffer* gpuOnly = MakeBuffer(16, MemoryLocation::GpuOnly);
    EXPECT_EQ(gpuOnly->Map(), nullptr);

    WebGpuBuffer* readback = MakeBuffer(6, MemoryLocation::GpuToCpu);
    EXPECT_NE(readback->Map(), nullptr);
    // The 6-byte buffer is mapped over its rounded size, 0 to 8, since WebGPU requires the mapped
    // size to be a multiple of four.
    EXPECT_EQ(FakeWebGpu().CallsOf("wgpuBufferMapAsync")[0].args, (std::vector<u64>{WGPUMapMode_Read, 0, 8}));
    readback->Unmap();
    EXPECT_EQ(FakeWebGpu().CountOf("wgpuBufferUnmap"), 1u);

    // A failed request must leave the buffer usable: the same buffer is asked to map again below.
    FakeWebGpu().failMaps = true;
    EXPECT_EQ(readback->Map(), nullptr);
    EXPECT_EQ(Texts(true).back(), "[webgpu] Buffer::Map failed (MapAsync error)");
    FakeWebGpu().failMaps = false;
    // With the answer held back, Map gives up by itself and returns null while the request is
    // still outstanding. The request therefore outlives the call that made it, and its callback
    // may run long after.
    FakeWebGpu().holdMaps = true;
    EXPECT_EQ(readback->Map(), nullptr);
    EXPECT_EQ(Texts(true).back(), "[webgpu] Buffer::Map timed out with the map request PENDING");
    // The late answer frees the abandoned request.
    FakeWebGpu().ReleaseHeld();
    // The events are processed before the buffer is destroyed, so the late callback still finds
    // its buffer alive.
    Pump();
    Destroy(readback);
    Destroy(gpuOnly);
}

// Each row creates a square texture and checks the usage bits and size that reach WebGPU. A
// sampled texture with several mips also gets RenderAttachment when its format is renderable, so
// its levels can be drawn into. RGBA8Snorm is not renderable in core WebGPU, so the same request
// gets TextureBinding alone.
TEST_F(WebGpuResourceTest, TexturesGetTheirUsagesSizesAndRenderableMipChains)
{
    struct Case
    {
        char const* label;
        TextureFormat format;
        TextureUsage usage;
        u32 width;
        u32 mips;
        ErrorCode expected;
        u64 wgpuUsage;
        // WebGPU requires the size of a compressed texture to be a multiple of its block size, so
        // the device rounds up. With 4x4 blocks 30 becomes 32, and with 6x6 blocks 13 becomes 18.
        // Uncompressed formats keep their width.
        u32 wgpuWidth;
    } const cases[] = {
        {"mips of a renderable format", TextureFormat::RGBA8Unorm, TextureUsage::Sampled, 64, 5, ErrorCode::Ok,
         WGPUTextureUsage_TextureBinding | WGPUTextureUsage_RenderAttachment, 64},
        {"mips of a snorm format", TextureFormat::RGBA8Snorm, TextureUsage::Sampled, 64, 5, ErrorCode::Ok,
         WGPUTextureUsage_TextureBinding, 64},
        {"attachments", TextureFormat::Depth32Float, TextureUsage::DepthStencil | TextureUsage::CopySrc, 8, 1,
         ErrorCode::Ok, WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc, 8},
        {"input attachment and storage", TextureFormat::R32Float, TextureUsage::InputAttachment | TextureUsage::Storage,
         8, 1, ErrorCode::Ok, WGPUTextureUsage_TextureBinding | WGPUTextureUsage_StorageBinding, 8},
        {"bc blocks", TextureFormat::BC1RGBAUnorm, TextureUsage::CopyDst, 30, 1, ErrorCode::Ok,
         WGPUTextureUsage_CopyDst, 32},
        {"astc 6x6 blocks", TextureFormat::ASTC6x6Unorm, TextureUsage::CopyDst, 13, 1, ErrorCode::Ok,
         WGPUTextureUsage_CopyDst, 18},
        {"no equivalent", TextureFormat::RGBA16Unorm, TextureUsage::Sampled, 8, 1, ErrorCode::NotSupported, 0, 0},
    };
    for (Case const& item : cases)
    {
        TextureDesc desc;
        desc.format = item.format;
        desc.usage = item.usage;
        desc.width = item.width;
        // The height equals the width, so a single column, `wgpuWidth`, serves for both size
        // checks below.
        desc.height = item.width;
        desc.mipLevels = item.mips;
        Texture* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(desc, texture), item.expected) << item.label;
        // A refused format made no texture, and the fake's last descriptor would still be that of
        // the row before, so the checks below would compare the wrong thing.
        if (texture == nullptr)
            continue;
        EXPECT_EQ(FakeWebGpu().lastTexture.usage, item.wgpuUsage) << item.label;
        EXPECT_EQ(FakeWebGpu().lastTexture.size.width, item.wgpuWidth) << item.label;
        EXPECT_EQ(FakeWebGpu().lastTexture.size.height, item.wgpuWidth) << item.label;
        EXPECT_EQ(FakeWebGpu().lastTexture.mipLevelCount, item.mips) << item.label;
        device->DestroyTexture(texture);
    }
    // The count is back to 0 after the whole table, which also shows that the refused row was not
    // counted.
    EXPECT_EQ(device->Counters().textureCount, 0u);
}

// WebGPU has one field, depthOrArrayLayers, for both the layers of a 2D texture and the depth of a
// 3D one. The test makes one of each from the same description to show which value is passed on.
TEST_F(WebGpuResourceTest, ArrayLayersDepthAndTheAlternateViewFormat)
{
    TextureDesc desc;
    desc.format = TextureFormat::RGBA8Unorm;
    desc.alternateViewFormat = TextureFormat::RGBA8UnormSrgb;
    desc.arrayLayers = 6;
    desc.usage = TextureUsage::RenderTarget;
    Texture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(desc, texture), ErrorCode::Ok);
    EXPECT_EQ(FakeWebGpu().lastTexture.size.depthOrArrayLayers, 6u);
    // WebGPU allows a view in another format only when that format was listed at texture creation,
    // so the sRGB twin has to be in the list already here.
    EXPECT_EQ(FakeWebGpu().lastTextureViewFormats,
              (std::vector<WGPUTextureFormat>{ToWgpuTextureFormat(TextureFormat::RGBA8UnormSrgb)}));
    // A render target is counted under attachment bytes, by the same estimate that
    // EstimateTextureBytes gives for the description.
    EXPECT_EQ(device->Counters().attachmentBytes, EstimateTextureBytes(desc));
    device->DestroyTexture(texture);

    // `arrayLayers` is still 6 from above. The expected 4 shows that a 3D texture takes its depth
    // and ignores the layer count.
    desc.dimension = TextureDimension::D3;
    desc.depth = 4;
    desc.alternateViewFormat = TextureFormat::Undefined;
    ASSERT_EQ(device->CreateTexture(desc, texture), ErrorCode::Ok);
    EXPECT_EQ(FakeWebGpu().lastTexture.dimension, WGPUTextureDimension_3D);
    EXPECT_EQ(FakeWebGpu().lastTexture.size.depthOrArrayLayers, 4u);
    EXPECT_TRUE(FakeWebGpu().lastTextureViewFormats.empty());
    device->DestroyTexture(texture);
}

// A count of 0 is translated to WebGPU's own "undefined" constants, which mean the rest of the
// texture from the base on. Passing 0 through unchanged would be a validation error.
TEST_F(WebGpuResourceTest, AViewCountOfZeroIsEveryRemainingLevelOrLayer)
{
    TextureDesc textureDesc;
    textureDesc.format = TextureFormat::RGBA8Unorm;
    textureDesc.mipLevels = 4;
    textureDesc.arrayLayers = 3;
    textureDesc.usage = TextureUsage::Sampled;
    Texture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(textureDesc, texture), ErrorCode::Ok);

    TextureViewDesc desc;
    desc.dimension = TextureViewDimension::D2Array;
    // The texture has 4 levels, so a view from level 1 with a count of 0 covers levels 1, 2 and 3.
    // In the same way the layer count of 0 covers all 3 layers.
    desc.baseMipLevel = 1;
    desc.mipLevelCount = 0;
    desc.arrayLayerCount = 0;
    desc.aspect = TextureAspect::All;
    TextureView* view = nullptr;
    ASSERT_EQ(device->CreateTextureView(texture, desc, view), ErrorCode::Ok);
    EXPECT_EQ(FakeWebGpu().lastView.mipLevelCount, WGPU_MIP_LEVEL_COUNT_UNDEFINED);
    EXPECT_EQ(FakeWebGpu().lastView.arrayLayerCount, WGPU_ARRAY_LAYER_COUNT_UNDEFINED);
    EXPECT_EQ(FakeWebGpu().lastView.baseMipLevel, 1u);
    EXPECT_EQ(FakeWebGpu().lastView.dimension, WGPUTextureViewDimension_2DArray);
    EXPECT_EQ(FakeWebGpu().lastView.format, WGPUTextureFormat_Undefined) << "the texture's format";
    device->DestroyTextureView(view);

    // Counts other than 0 pass through as they are.
    desc.mipLevelCount = 2;
    desc.arrayLayerCount = 1;
    desc.aspect = TextureAspect::DepthOnly;
    ASSERT_EQ(device->CreateTextureView(texture, desc, view), ErrorCode::Ok);
    EXPECT_EQ(FakeWebGpu().lastView.mipLevelCount, 2u);
    EXPECT_EQ(FakeWebGpu().lastView.arrayLayerCount, 1u);
    EXPECT_EQ(FakeWebGpu().lastView.aspect, WGPUTextureAspect_DepthOnly);
    device->DestroyTextureView(view);

    // WebGPU has no 1D array views. The refusal must leave `view` null, although the variable has
    // been used for two views before.
    desc.dimension = TextureViewDimension::D1Array;
    EXPECT_EQ(device->CreateTextureView(texture, desc, view), ErrorCode::NotSupported);
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(device->CreateTextureView(nullptr, TextureViewDesc{}, view), ErrorCode::InvalidArgument);
    device->DestroyTexture(texture);
}

// Values that WebGPU cannot express are replaced by the nearest one it has, and creation still
// succeeds. ClampToBorder becomes ClampToEdge, because core WebGPU has no border colour, and an
// address mode outside the enumeration, 9, becomes Repeat.
TEST_F(WebGpuResourceTest, SamplersMapFiltersAddressingComparisonAndAnisotropy)
{
    SamplerDesc desc;
    desc.addressModeU = AddressMode::ClampToBorder;
    desc.addressModeV = AddressMode::MirrorRepeat;
    desc.addressModeW = AddressMode(9);
    desc.maxAnisotropy = 8;
    desc.compare = CompareFunction(12);
    Sampler* sampler = nullptr;
    ASSERT_EQ(device->CreateSampler(desc, sampler), ErrorCode::Ok);
    // This refers to the fake's own record rather than a copy, so it is read before the next
    // sampler is created.
    WGPUSamplerDescriptor const& made = FakeWebGpu().lastSampler;
    EXPECT_EQ(made.addressModeU, WGPUAddressMode_ClampToEdge);
    EXPECT_EQ(made.addressModeV, WGPUAddressMode_MirrorRepeat);
    EXPECT_EQ(made.addressModeW, WGPUAddressMode_Repeat);
    EXPECT_EQ(made.compare, WGPUCompareFunction_Always) << "past the last function counts as Always";
    EXPECT_EQ(made.maxAnisotropy, 8u);
    device->DestroySampler(sampler);

    // An empty comparison must become Undefined and not some default function, since any function
    // would turn this into a comparison sampler, which needs another kind of binding.
    desc.compare = {};
    // WebGPU accepts an anisotropy above 1 only when the magnification, minification and mipmap
    // filters are all linear. Changing this one filter to Nearest therefore lowers the requested 8
    // to 1.
    desc.mipmapFilter = MipmapFilterMode::Nearest;
    ASSERT_EQ(device->CreateSampler(desc, sampler), ErrorCode::Ok);
    EXPECT_EQ(FakeWebGpu().lastSampler.compare, WGPUCompareFunction_Undefined);
    EXPECT_EQ(FakeWebGpu().lastSampler.maxAnisotropy, 1u) << "anisotropy needs every filter linear";
    EXPECT_EQ(FakeWebGpu().lastSampler.mipmapFilter, WGPUMipmapFilterMode_Nearest);
    device->DestroySampler(sampler);
}

// WebGPU has one number space for all bindings of a group, while the engine numbers each register
// class from 0. The device adds an offset for each class: 0 for uniform buffers, 100 for sampled
// textures and read-only storage, 200 for writable storage and 300 for samplers. The texture and
// the sampler below both use slot 3 and end up at 103 and 303, so they do not collide.
TEST_F(WebGpuResourceTest, BindingsAreShiftedByRegisterClassAndArraysRefused)
{
    BindGroupLayoutEntry entries[] = {
        BindGroupLayoutEntry::UniformBuffer(0, ShaderStage::Vertex | ShaderStage::Mesh),
        BindGroupLayoutEntry::StorageBuffer(1, ShaderStage::Compute, true, 16),
        BindGroupLayoutEntry::StorageBuffer(2, ShaderStage::Compute, false, 16),
        BindGroupLayoutEntry::SampledTexture(3, ShaderStage::Fragment, TextureViewDimension::Cube),
        BindGroupLayoutEntry::Sampler(3, ShaderStage::Fragment),
    };
    // The entry is changed to a comparison sampler by hand. It stays in the sampler class, so the
    // offset of 300 still applies, and only the sampler type differs.
    entries[4].type = BindingType::ComparisonSampler;
    BindGroupLayoutDesc desc;
    desc.entries = Span<BindGroupLayoutEntry const>(entries, 5);
    BindGroupLayout* layout = nullptr;
    ASSERT_EQ(device->CreateBindGroupLayout(desc, layout), ErrorCode::Ok);
    std::vector<WGPUBindGroupLayoutEntry> const& made = FakeWebGpu().lastLayoutEntries;
    ASSERT_EQ(made.size(), 5u);
    EXPECT_EQ(made[0].binding, 0u);
    EXPECT_EQ(made[0].visibility, u64(WGPUShaderStage_Vertex)) << "stages WebGPU lacks are dropped";
    EXPECT_EQ(made[0].buffer.type, WGPUBufferBindingType_Uniform);
    EXPECT_EQ(made[1].binding, 101u);
    EXPECT_EQ(made[1].buffer.type, WGPUBufferBindingType_ReadOnlyStorage);
    EXPECT_EQ(made[2].binding, 202u);
    EXPECT_EQ(made[3].binding, 103u);
    EXPECT_EQ(made[3].texture.viewDimension, WGPUTextureViewDimension_Cube);
    EXPECT_EQ(made[4].binding, 303u);
    EXPECT_EQ(made[4].sampler.type, WGPUSamplerBindingType_Comparison);
    EXPECT_EQ(layout->Entries().Size(), 5u);

    // A group's entries take their layout entry's shifted binding.
    WebGpuBuffer* buffer = MakeBuffer(64, MemoryLocation::GpuOnly);
    SamplerDesc samplerDesc;
    Sampler* sampler = nullptr;
    ASSERT_EQ(device->CreateSampler(samplerDesc, sampler), ErrorCode::Ok);
    BindGroupLayoutEntry const two[] = {BindGroupLayoutEntry::UniformBuffer(4, ShaderStage::Fragment),
                                        BindGroupLayoutEntry::Sampler(1, ShaderStage::Fragment)};
    BindGroupLayout* pair = nullptr;
    ASSERT_EQ(device->CreateBindGroupLayout(BindGroupLayoutDesc{Span<BindGroupLayoutEntry const>(two, 2), {}}, pair),
              ErrorCode::Ok);
    // These entries carry no slot numbers, so they are matched to the layout by position. The
    // first takes slot 4 of the uniform class and is bound at 4; the second takes slot 1 of the
    // sampler class and is bound at 301. Giving them in another order than the layout would pair
    // resources with the wrong bindings.
    BindGroupEntry const groupEntries[] = {BindGroupEntry::BufferEntry(buffer, 16, 0),
                                           BindGroupEntry::SamplerEntry(sampler)};
    BindGroupDesc groupDesc;
    groupDesc.layout = pair;
    groupDesc.entries = Span<BindGroupEntry const>(groupEntries, 2);
    BindGroup* group = nullptr;
    ASSERT_EQ(device->CreateBindGroup(groupDesc, group), ErrorCode::Ok);
    std::vector<WGPUBindGroupEntry> const& bound = FakeWebGpu().lastGroupEntries;
    ASSERT_EQ(bound.size(), 2u);
    EXPECT_EQ(bound[0].binding, 4u);
    EXPECT_EQ(bound[0].offset, 16u);
    EXPECT_EQ(bound[0].size, WGPU_WHOLE_SIZE) << "0 is the rest of the buffer";
    EXPECT_EQ(bound[1].binding, 301u);
    EXPECT_EQ(group->Layout(), pair);
    device->DestroyBindGroup(group);

    // Matching by position needs exactly as many entries as the layout has, so one entry for a
    // layout of two is refused.
    groupDesc.entries = Span<BindGroupEntry const>(groupEntries, 1);
    EXPECT_EQ(device->CreateBindGroup(groupDesc, group), ErrorCode::InvalidArgument) << "entry count";
    // The count is right this time, so the missing resource in the first entry is the sole reason
    // for the refusal.
    BindGroupEntry const empty[] = {BindGroupEntry{}, BindGroupEntry::SamplerEntry(sampler)};
    groupDesc.entries = Span<BindGroupEntry const>(empty, 2);
    EXPECT_EQ(device->CreateBindGroup(groupDesc, group), ErrorCode::InvalidArgument) << "no resource";
    groupDesc.layout = nullptr;
    EXPECT_EQ(device->CreateBindGroup(groupDesc, group), ErrorCode::InvalidArgument) << "no layout";

    // Neither an entry with a count above 1 nor a bindless type can be expressed as a plain WebGPU
    // binding, and the whole layout is refused rather than cut down to one element.
    BindGroupLayoutEntry arrayed =
        BindGroupLayoutEntry::SampledTexture(0, ShaderStage::Fragment, TextureViewDimension::D2);
    arrayed.count = 2;
    BindGroupLayout* refused = nullptr;
    EXPECT_EQ(
        device->CreateBindGroupLayout(BindGroupLayoutDesc{Span<BindGroupLayoutEntry const>(&arrayed, 1), {}}, refused),
        ErrorCode::NotSupported);
    BindGroupLayoutEntry bindless = arrayed;
    // The count goes back to 1 so that the type alone causes this refusal.
    bindless.count = 1;
    bindless.type = BindingType::BindlessTextures;
    EXPECT_EQ(
        device->CreateBindGroupLayout(BindGroupLayoutDesc{Span<BindGroupLayoutEntry const>(&bindless, 1), {}}, refused),
        ErrorCode::NotSupported);
    EXPECT_EQ(refused, nullptr);

    device->DestroyBindGroupLayout(pair);
    device->DestroyBindGroupLayout(layout);
    device->DestroySampler(sampler);
    Destroy(buffer);
}

// Two empty bind group layouts take groups 0 and 1, which makes 2 the first group free for
// emulated push constants. The tests vary the requested group and whether the device supports
// immediates.
class WebGpuPipelineLayoutTest : public WebGpuResourceTest
{
protected:
    WebGpuPipelineLayoutTest()
    {
        // The loop variable is a reference so that each created layout lands in the array. EXPECT
        // is used because gtest's ASSERT macros cannot be used in a constructor.
        for (BindGroupLayout*& layout : layouts)
            EXPECT_EQ(device->CreateBindGroupLayout(BindGroupLayoutDesc{}, layout), ErrorCode::Ok);
    }
    ~WebGpuPipelineLayoutTest() override
    {
        // This destructor runs before those of the base classes, so the device is still there to
        // take the layouts back.
        for (BindGroupLayout*& layout : layouts)
            device->DestroyBindGroupLayout(layout);
    }

    ErrorCode Make(u32 groupIndex, PipelineLayout*& out)
    {
        // The vertex range covers bytes 0 to 15 and the fragment range bytes 16 to 63, so the
        // block is 64 bytes, the end of the furthest range. Only the last range carries
        // `groupIndex`; the first one names group 0, which is already in use, so a device that
        // read the group from the first range would fail these tests.
        PushConstantRange ranges[] = {{ShaderStage::Vertex, 0, 16, 0}, {ShaderStage::Fragment, 16, 48, groupIndex}};
        PipelineLayoutDesc desc;
        desc.bindGroupLayouts = Span<BindGroupLayout* const>(layouts, 2);
        desc.pushConstantRanges = Span<PushConstantRange const>(ranges, 2);
        return device->CreatePipelineLayout(desc, out);
    }

    BindGroupLayout* layouts[2] = {};
};

// Without immediates, push constants live in a uniform buffer bound at a group of its own. WebGPU
// numbers groups by their position in the pipeline layout, so asking for group 4 after groups 0
// and 1 needs empty layouts at 2 and 3, five in all.
TEST_F(WebGpuPipelineLayoutTest, EmulatedPushConstantsTakeTheLastRangesGroupFillingTheGap)
{
    ASSERT_TRUE(device->EmulatesPushConstants());
    PipelineLayout* layout = nullptr;
    EXPECT_EQ(Make(1, layout), ErrorCode::InvalidArgument) << "group 1 is taken";
    EXPECT_EQ(layout, nullptr);

    // The baseline already includes the device and the two layouts of the fixture, so the end of
    // the test compares with this number and not with 0.
    u64 const live = FakeWebGpu().liveObjects;
    ASSERT_EQ(Make(4, layout), ErrorCode::Ok);
    auto* webgpu = static_cast<WebGpuPipelineLayout*>(layout);
    EXPECT_EQ(FakeWebGpu().lastPipelineLayoutGroups, 5u);
    EXPECT_EQ(FakeWebGpu().lastImmediateSize, 0u);
    EXPECT_EQ(webgpu->EmptyLayoutCount(), 2u) << "groups 2 and 3";
    EXPECT_EQ(webgpu->EmulatedPushConstantGroup(), 4);
    EXPECT_EQ(webgpu->EmulatedPushConstantBlockSize(), 64u);
    EXPECT_NE(webgpu->EmulatedPushConstantLayout(), nullptr);
    device->DestroyPipelineLayout(layout);
    EXPECT_EQ(FakeWebGpu().liveObjects, live) << "the layout, its emulation group and its fillers are released";
}

// The same request for group 1 that the emulation refuses is accepted here, because immediates
// take up no group. The layout keeps its 2 groups, and an emulated group of -1 means there is
// none.
TEST_F(WebGpuPipelineLayoutTest, WithImmediatesTheBlockSizeIsTheImmediateSize)
{
    device->SetImmediatesSupported(true);
    PipelineLayout* layout = nullptr;
    ASSERT_EQ(Make(1, layout), ErrorCode::Ok);
    EXPECT_EQ(FakeWebGpu().lastPipelineLayoutGroups, 2u);
    EXPECT_EQ(FakeWebGpu().lastImmediateSize, 64u);
    EXPECT_EQ(static_cast<WebGpuPipelineLayout*>(layout)->EmulatedPushConstantGroup(), -1);
    device->DestroyPipelineLayout(layout);

    // A null layout given by the caller is an error. It is not treated as a gap to be filled with
    // an empty layout.
    BindGroupLayout* withNull[] = {layouts[0], nullptr};
    PipelineLayoutDesc desc;
    desc.bindGroupLayouts = Span<BindGroupLayout* const>(withNull, 2);
    EXPECT_EQ(device->CreatePipelineLayout(desc, layout), ErrorCode::InvalidArgument);
}

// The emulator is used in a fixed order: Begin with the device, SetPipeline to learn the group and
// block size, Write to change the block, then FlushBeforeDraw to get a bind group. The test walks
// through that order and then through a refused write and a failed flush.
TEST_F(WebGpuPipelineLayoutTest, TheEmulatorWritesTheBlockAndBindsAFreshGroupPerChange)
{
    PipelineLayout* layout = nullptr;
    ASSERT_EQ(Make(2, layout), ErrorCode::Ok);
    PushConstantEmulator emulator(core::DefaultAllocator());
    emulator.Begin(device->Api(), device->Handle());
    u32 const words[2] = {0x11111111u, 0x22222222u};
    EXPECT_FALSE(emulator.Write(0, 8, words)) << "no emulated group before a pipeline";
    EXPECT_EQ(emulator.SetPipeline(static_cast<WebGpuPipelineLayout*>(layout)->EmulationInfo()), 2);
    // The two words go to bytes 4 to 7 and 8 to 11 of the block. The check further down therefore
    // reads the second word at byte 8.
    EXPECT_TRUE(emulator.Write(4, 8, words));

    // The call list is emptied so that the buffer and the write found below can come only from the
    // flush.
    FakeWebGpu().calls.clear();
    i32 group = -1;
    WGPUBindGroup bindGroup = nullptr;
    // True means that the caller has a new group to bind, given through the two out parameters.
    // The uniform buffer behind it has the 64 bytes of the block.
    ASSERT_TRUE(emulator.FlushBeforeDraw(group, bindGroup));
    EXPECT_EQ(group, 2);
    EXPECT_NE(bindGroup, nullptr);
    std::vector<FakeCall> const buffers = FakeWebGpu().CallsOf("wgpuDeviceCreateBuffer");
    ASSERT_EQ(buffers.size(), 1u);
    EXPECT_EQ(buffers[0].args, (std::vector<u64>{WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst, 64}));
    std::vector<FakeCall> const writes = Writes();
    ASSERT_EQ(writes.size(), 1u);
    u32 word = 0;
    // The recorded data is a plain byte array, so the word is copied out instead of being read
    // through a cast pointer.
    std::memcpy(&word, writes[0].bytes.data() + 8, 4);
    EXPECT_EQ(word, 0x22222222u);
    EXPECT_FALSE(emulator.FlushBeforeDraw(group, bindGroup)) << "nothing changed";

    // A write past the block changes nothing, is noted, and still counts as a change.
    u8 const block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(emulator.Write(250, 8, block));
    // Write returned true although nothing was stored, so this flag is what tells a caller about
    // the refusal. Not even the first byte was copied, or Block()[250] would be 1.
    EXPECT_TRUE(emulator.WriteRefused());
    EXPECT_TRUE(emulator.Dirty());
    EXPECT_EQ(emulator.Block()[250], 0u);

    // The refused write left the block dirty, which is why the next flush tries to build a group
    // at all and runs into this failure. Its false looks the same as "nothing changed", and Failed
    // tells the two apart.
    FakeWebGpu().nullFrom.insert("wgpuDeviceCreateBindGroup");
    EXPECT_FALSE(emulator.FlushBeforeDraw(group, bindGroup));
    EXPECT_TRUE(emulator.Failed());
    emulator.Release();
    device->DestroyPipelineLayout(layout);
}

// WebGPU knows occlusion and timestamp queries but no pipeline statistics, so that type is refused
// with a null set.
TEST_F(WebGpuResourceTest, QuerySetsAreTimestampsOrOcclusion)
{
    QuerySet* set = nullptr;
    ASSERT_EQ(device->CreateQuerySet(QuerySetDesc{QueryType::Occlusion, 4, {}}, set), ErrorCode::Ok);
    EXPECT_EQ(FakeWebGpu().lastQuerySet.type, WGPUQueryType_Occlusion);
    EXPECT_EQ(FakeWebGpu().lastQuerySet.count, 4u);
    device->DestroyQuerySet(set);
    EXPECT_EQ(device->CreateQuerySet(QuerySetDesc{QueryType::PipelineStatistics, 4, {}}, set), ErrorCode::NotSupported);
    EXPECT_EQ(set, nullptr);
}

} // namespace
} // namespace foundation::rhi::webgpu::testing
