/*
 * Runs small compute shaders through Vulkan bind groups and checks on the CPU what they wrote, so
 * that bindings, views, samplers and dynamic offsets are tested by their effect. A test first
 * builds the layout and pipeline with makePipeline, then creates its resources, binds them with
 * makeGroup, dispatches and reads the output back. The fixture owns the layout, pipeline layout,
 * pipeline and current group and releases them in TearDown, while buffers, textures, views and
 * samplers belong to the test that made them. Tests that try several views or samplers keep one
 * pipeline and swap only the group.
 */
#include "Foundation/Rhi/Vulkan/VkDescriptors.h"
#include "VulkanTestSupport.h"

#include <cmath>

namespace foundation::rhi::vk::testing
{
namespace
{

// SPIR-V of the shaders under Fixtures/, compiled by glslc with the tests.
constexpr u32 kBindingProbe[] = {
#include "BindingProbe.spv.inc"
};
constexpr u32 kSamplerProbe[] = {
#include "SamplerProbe.spv.inc"
};
constexpr u32 kShadowProbe[] = {
#include "ShadowProbe.spv.inc"
};
constexpr u32 kStorageProbe[] = {
#include "StorageProbe.spv.inc"
};

// N is deduced from the array, so the span's length counts 32-bit words of SPIR-V and not bytes.
template <usize N>
Span<u32 const> Words(u32 const (&words)[N])
{
    return Span<u32 const>(words, N);
}

// The shaders read and write what the back end bound, so each test reads its
// results back: a wrong binding, layout or descriptor shows as wrong values
// (and, under validation, as an error).
class VkDescriptorDispatchTest : public VulkanTest
{
protected:
    // Releases users before what they use: the pipeline and group go before the layouts they were
    // made from, and all of it before the base class teardown. Googletest calls this after a
    // failed assertion too, so a test that stopped halfway can arrive here with some members still
    // null.
    void TearDown() override
    {
        if (m_device != nullptr)
        {
            // The pipeline is a raw Vulkan handle, not an object of the device wrapper, so it is
            // destroyed through the Vulkan call and guarded here.
            if (m_pipeline != VK_NULL_HANDLE)
                vkDestroyPipeline(m_device->handle(), m_pipeline, nullptr);
            m_device->DestroyBindGroup(m_group);
            m_device->DestroyPipelineLayout(m_pipelineLayout);
            m_device->DestroyBindGroupLayout(m_layout);
        }
        VulkanTest::TearDown();
    }

    // One group layout as set 0 and a compute pipeline of `spirv` over it.
    void makePipeline(std::initializer_list<BindGroupLayoutEntry> entries, Span<u32 const> spirv)
    {
        // The descriptor's span points into this vector, which therefore has to outlive the
        // CreateBindGroupLayout call.
        std::vector<BindGroupLayoutEntry> const list(entries);
        BindGroupLayoutDesc layoutDesc;
        layoutDesc.entries = Span<BindGroupLayoutEntry const>(list.data(), list.size());
        ASSERT_EQ(m_device->CreateBindGroupLayout(layoutDesc, m_layout), ErrorCode::Ok);
        // The position in this array is the set number, so the only layout becomes set 0.
        BindGroupLayout* const layouts[] = {m_layout};
        PipelineLayoutDesc pipelineLayoutDesc;
        pipelineLayoutDesc.bindGroupLayouts = Span<BindGroupLayout* const>(layouts, 1);
        ASSERT_EQ(m_device->CreatePipelineLayout(pipelineLayoutDesc, m_pipelineLayout), ErrorCode::Ok);
        m_pipeline = makeComputePipeline(spirv, m_pipelineLayout);
        ASSERT_NE(m_pipeline, VkPipeline(VK_NULL_HANDLE));
    }

    // Makes m_group from the layout that makePipeline stored, so makePipeline has to run first.
    // The entries carry no binding number; the tests list them in the same order as the entries of
    // the layout.
    void makeGroup(std::initializer_list<BindGroupEntry> entries)
    {
        // Dropping the previous group first lets a test call this once per case without keeping
        // track of the old one.
        m_device->DestroyBindGroup(m_group);
        std::vector<BindGroupEntry> const list(entries);
        BindGroupDesc desc;
        desc.layout = m_layout;
        desc.entries = Span<BindGroupEntry const>(list.data(), list.size());
        ASSERT_EQ(m_device->CreateBindGroup(desc, m_group), ErrorCode::Ok);
    }

    // A texture filled level by level through a transfer batch.
    Texture* uploadTexture(TextureFormat format, u32 width, u32 height, std::vector<std::vector<u8>> const& levels,
                           u32 texelSize, TextureUsage usage = TextureUsage::Sampled | TextureUsage::CopyDst)
    {
        // The number of mip levels follows from how many byte vectors are passed, and each vector
        // holds one tightly packed level. For a 2x1 RGBA8 texture with two levels that is 8 bytes,
        // then 4.
        TextureDesc desc;
        desc.format = format;
        desc.width = width;
        desc.height = height;
        desc.mipLevels = u32(levels.size());
        desc.usage = usage;
        Texture* texture = nullptr;
        // EXPECT is used because the ASSERT macros cannot appear in a function that returns a
        // value; the caller checks the returned pointer for null instead.
        EXPECT_EQ(m_device->CreateTexture(desc, texture), ErrorCode::Ok);
        if (texture == nullptr)
            return nullptr;
        TransferBatch* batch = makeBatch();
        for (u32 mip = 0; mip < levels.size(); ++mip)
        {
            // Each level halves the size but never falls below 1. A 2x1 texture at mip 1 has width
            // 2 >> 1 = 1 and height 1 >> 1 = 0, which is raised to 1.
            u32 const levelWidth = width >> mip > 0 ? width >> mip : 1;
            u32 const levelHeight = height >> mip > 0 ? height >> mip : 1;
            // Rows have no padding, so the row pitch is just width times texel size, and it has to
            // be worked out again for each level.
            batch->WriteTexture(texture, AsSpan(levels[mip]), TextureDataLayout{0, levelWidth * texelSize, levelHeight},
                                Extent3D{levelWidth, levelHeight, 1}, mip, 0);
        }
        // A failed submit is reported but does not return early, so the batch is still destroyed
        // and the caller still gets the texture to release.
        EXPECT_EQ(batch->Submit(), kStatusOk);
        destroyBatch(batch);
        return texture;
    }

    // Filled by makePipeline and makeGroup and released in TearDown; tests pass them on to
    // dispatch.
    BindGroupLayout* m_layout = nullptr;
    PipelineLayout* m_pipelineLayout = nullptr;
    VkPipeline m_pipeline = VK_NULL_HANDLE;
    BindGroup* m_group = nullptr;
};

// Registers b2, t3, s1 and u0 of the shader are Vulkan bindings 2, 103, 301 and 200.
TEST_F(VkDescriptorDispatchTest, ShaderSeesEveryEntryOfTheGroupAtItsShiftedBinding)
{
    // Entries give the register number of the shader, and the back end adds a shift by kind: 0 for
    // uniform buffers, 100 for sampled textures, 200 for writable storage and 300 for samplers.
    // Using a different number for each kind here makes a wrong shift visible.
    makePipeline({BindGroupLayoutEntry::UniformBuffer(2, ShaderStage::Compute),
                  BindGroupLayoutEntry::SampledTexture(3, ShaderStage::Compute, TextureViewDimension::D2),
                  BindGroupLayoutEntry::Sampler(1, ShaderStage::Compute),
                  BindGroupLayoutEntry::StorageBuffer(0, ShaderStage::Compute, false, 4)},
                 Words(kBindingProbe));
    // Adds 1 to each byte of a texel. The largest byte below is 253, so no byte carries into the
    // next: bytes 1, 2, 3, 4 come back as 2, 3, 4, 5. A result without the added ones would mean
    // the uniform was not read.
    u32 const addend = 0x01010101u;
    Buffer* uniform = makeBuffer(256, BufferUsage::Uniform, MemoryLocation::CpuToGpu);
    Buffer* output = makeBuffer(16, BufferUsage::Storage | BufferUsage::CopySrc, MemoryLocation::GpuOnly);
    ASSERT_NE(uniform, nullptr);
    ASSERT_NE(output, nullptr);
    std::memcpy(uniform->Map(), &addend, 4);
    uniform->Unmap();
    std::vector<u8> const texels = {1, 2, 3, 4, 10, 20, 30, 40, 100, 110, 120, 130, 250, 251, 252, 253};
    Texture* texture = uploadTexture(TextureFormat::RGBA8Unorm, 4, 1, {texels}, 4);
    ASSERT_NE(texture, nullptr);
    TextureView* view = nullptr;
    ASSERT_EQ(m_device->CreateTextureView(texture, TextureViewDesc{}, view), ErrorCode::Ok);
    SamplerDesc samplerDesc;
    samplerDesc.minFilter = FilterMode::Nearest;
    samplerDesc.magFilter = FilterMode::Nearest;
    Sampler* sampler = nullptr;
    ASSERT_EQ(m_device->CreateSampler(samplerDesc, sampler), ErrorCode::Ok);
    // The uniform binds an explicit 16 bytes of its 256. A size of 0, as for the output, binds
    // from the offset to the end of the buffer.
    makeGroup({BindGroupEntry::BufferEntry(uniform, 0, 16), BindGroupEntry::TextureEntry(view),
               BindGroupEntry::SamplerEntry(sampler), BindGroupEntry::BufferEntry(output, 0, 0)});

    ASSERT_EQ(dispatch(m_pipeline, m_pipelineLayout, m_group, 1), 0);
    std::vector<u8> const bytes = readBuffer(output, 16);
    // The loop copies up to byte 15, so a short readback has to stop the test here.
    ASSERT_EQ(bytes.size(), 16u);
    for (u32 i = 0; i < 4; ++i)
    {
        u32 value;
        // Copying with memcpy reads a word from the byte vector without alignment or aliasing
        // trouble. Shader output and source texels are compared as whole words, which covers all
        // four channels at once.
        std::memcpy(&value, bytes.data() + i * 4, 4);
        u32 texel;
        std::memcpy(&texel, texels.data() + i * 4, 4);
        EXPECT_EQ(value, texel + addend) << "texel " << i;
    }
    m_device->DestroySampler(sampler);
    m_device->DestroyTextureView(view);
    m_device->DestroyTexture(texture);
    m_device->DestroyBuffer(uniform);
    m_device->DestroyBuffer(output);
}

// The probe reads texels 0 to 3 of row 0 of level 0 of the view: each view
// must show the subresource its base level and layer name.
TEST_F(VkDescriptorDispatchTest, ViewsShowTheLevelAndLayerTheyName)
{
    makePipeline({BindGroupLayoutEntry::UniformBuffer(2, ShaderStage::Compute),
                  BindGroupLayoutEntry::SampledTexture(3, ShaderStage::Compute, TextureViewDimension::D2),
                  BindGroupLayoutEntry::Sampler(1, ShaderStage::Compute),
                  BindGroupLayoutEntry::StorageBuffer(0, ShaderStage::Compute, false, 4)},
                 Words(kBindingProbe));
    Buffer* uniform = makeBuffer(256, BufferUsage::Uniform, MemoryLocation::CpuToGpu);
    Buffer* output = makeBuffer(16, BufferUsage::Storage | BufferUsage::CopySrc, MemoryLocation::GpuOnly);
    ASSERT_NE(uniform, nullptr);
    ASSERT_NE(output, nullptr);
    // With a zero addend the probe's output is the texel bytes themselves, so it can be compared
    // directly with the uploaded data. The 16 bytes cleared are exactly the range bound below.
    std::memset(uniform->Map(), 0, 16);
    uniform->Unmap();
    TextureDesc desc;
    desc.format = TextureFormat::RGBA8Unorm;
    desc.width = 8;
    desc.height = 2;
    desc.mipLevels = 2;
    desc.arrayLayers = 2;
    desc.usage = TextureUsage::Sampled | TextureUsage::CopyDst;
    Texture* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(desc, texture), ErrorCode::Ok);
    // Level 0 is 8x2 (64 bytes), level 1 4x1 (16 bytes); every subresource gets its own bytes.
    std::vector<u8> subresources[2][2];
    TransferBatch* batch = makeBatch();
    // All four subresources are written in one batch, so they are all in place before the first
    // view is sampled.
    for (u32 layer = 0; layer < 2; ++layer)
    {
        for (u32 mip = 0; mip < 2; ++mip)
        {
            u32 const width = 8 >> mip;
            u32 const height = mip == 0 ? 2 : 1;
            // The seed is 20, 21, 22 or 23 depending on mip and layer, so a view of the wrong
            // subresource gives different bytes. For mip 1, layer 0 it is 20 + 2 + 0 = 22.
            subresources[mip][layer] = Pattern(usize(width) * height * 4, 20 + mip * 2 + layer);
            batch->WriteTexture(texture, AsSpan(subresources[mip][layer]), TextureDataLayout{0, width * 4, height},
                                Extent3D{width, height, 1}, mip, layer);
        }
    }
    ASSERT_EQ(batch->Submit(), kStatusOk);
    destroyBatch(batch);
    Sampler* sampler = nullptr;
    ASSERT_EQ(m_device->CreateSampler(SamplerDesc{}, sampler), ErrorCode::Ok);

    for (u32 mip = 0; mip < 2; ++mip)
    {
        for (u32 layer = 0; layer < 2; ++layer)
        {
            SCOPED_TRACE(::testing::Message() << "level " << mip << ", layer " << layer);
            // Only the base level and layer change between the four views. The shader still reads
            // level 0 of the view, so for baseMipLevel 1 it must get level 1 of the texture.
            TextureViewDesc viewDesc;
            viewDesc.baseMipLevel = mip;
            viewDesc.baseArrayLayer = layer;
            TextureView* view = nullptr;
            ASSERT_EQ(m_device->CreateTextureView(texture, viewDesc, view), ErrorCode::Ok);
            makeGroup({BindGroupEntry::BufferEntry(uniform, 0, 16), BindGroupEntry::TextureEntry(view),
                       BindGroupEntry::SamplerEntry(sampler), BindGroupEntry::BufferEntry(output, 0, 0)});
            ASSERT_EQ(dispatch(m_pipeline, m_pipelineLayout, m_group, 1), 0);
            std::vector<u8> const bytes = readBuffer(output, 16);
            // Four RGBA8 texels are 16 bytes. That is the left half of the first row at level 0,
            // whose rows are 32 bytes, and the whole of level 1.
            std::vector<u8> const expected(subresources[mip][layer].begin(), subresources[mip][layer].begin() + 16);
            EXPECT_EQ(bytes, expected);
            // The group refers to the view, so it goes first, and the next pass builds a new one
            // for its own view.
            m_device->DestroyBindGroup(m_group);
            m_device->DestroyTextureView(view);
        }
    }
    m_device->DestroySampler(sampler);
    m_device->DestroyTexture(texture);
    m_device->DestroyBuffer(uniform);
    m_device->DestroyBuffer(output);
}

// Four packed floats, 16 bytes. This matches the element size given to the storage buffer layout,
// so results can be copied straight out of the readback.
struct FloatRgba
{
    f32 r, g, b, a;
};
constexpr FloatRgba kRed{1, 0, 0, 1};
constexpr FloatRgba kGreen{0, 1, 0, 1};
constexpr FloatRgba kBlue{0, 0, 1, 1};
constexpr FloatRgba kWhite{1, 1, 1, 1};
constexpr FloatRgba kZero{0, 0, 0, 0};
// Linear filtering at u = 0.5 lies midway between the red and green texel centres and takes half
// of each.
constexpr FloatRgba kHalfway{0.5f, 0.5f, 0, 1};
// Linear mip filtering at lod 0.25 mixes 0.75 of red from level 0 with 0.25 of blue from level 1.
constexpr FloatRgba kQuarterToMip1{0.75f, 0, 0.25f, 1};

// Level 0 is red then green (2x1), level 1 blue (1x1). The probe samples at
// these (u, v, lod): inside each texel, past either edge, between the texels, on level 1, between the levels.
constexpr f32 kProbeCoordinates[8][4] = {
    {0.25f, 0.5f, 0, 0}, {0.75f, 0.5f, 0, 0},  {1.25f, 0.5f, 0, 0}, {-0.25f, 0.5f, 0, 0},
    {0.5f, 0.5f, 0, 0},  {0.25f, 0.5f, 1, 0},  {1.75f, 0.5f, 0, 0}, {0.25f, 0.5f, 0.25f, 0},
};

// Runs the same eight probes through eight samplers. The three texel colours tell which texel and
// level was picked, and blends of them show the filter weights, so each expected row follows from
// the sampler description alone.
TEST_F(VkDescriptorDispatchTest, SamplersFilterAddressAndClampAsDescribed)
{
    makePipeline({BindGroupLayoutEntry::UniformBuffer(0, ShaderStage::Compute),
                  BindGroupLayoutEntry::SampledTexture(0, ShaderStage::Compute, TextureViewDimension::D2),
                  BindGroupLayoutEntry::Sampler(0, ShaderStage::Compute),
                  BindGroupLayoutEntry::StorageBuffer(0, ShaderStage::Compute, false, 16)},
                 Words(kSamplerProbe));
    // Eight rows of four floats make 128 bytes. The fourth float is not a coordinate; it fills
    // each row to the 16 bytes between elements of a uniform array.
    Buffer* coordinates = makeBuffer(sizeof(kProbeCoordinates), BufferUsage::Uniform, MemoryLocation::CpuToGpu);
    Buffer* output = makeBuffer(8 * sizeof(FloatRgba), BufferUsage::Storage | BufferUsage::CopySrc, MemoryLocation::GpuOnly);
    ASSERT_NE(coordinates, nullptr);
    ASSERT_NE(output, nullptr);
    std::memcpy(coordinates->Map(), kProbeCoordinates, sizeof(kProbeCoordinates));
    coordinates->Unmap();
    Texture* texture =
        uploadTexture(TextureFormat::RGBA8Unorm, 2, 1, {{255, 0, 0, 255, 0, 255, 0, 255}, {0, 0, 255, 255}}, 4);
    ASSERT_NE(texture, nullptr);
    TextureViewDesc viewDesc;
    // The view has to reach level 1 as well as level 0, since the probes with a non-zero lod and
    // the cases that clamp or bias the lod expect blue from it.
    viewDesc.mipLevelCount = 0;
    TextureView* view = nullptr;
    ASSERT_EQ(m_device->CreateTextureView(texture, viewDesc, view), ErrorCode::Ok);

    // Base description for all cases but the linear one. With nearest mip filtering lod 0.25
    // rounds to level 0, so these cases see pure texel colours or the border, never a blend.
    auto nearest = [](AddressMode mode) {
        SamplerDesc desc;
        desc.minFilter = FilterMode::Nearest;
        desc.magFilter = FilterMode::Nearest;
        desc.mipmapFilter = MipmapFilterMode::Nearest;
        desc.addressModeU = mode;
        desc.addressModeV = mode;
        desc.addressModeW = mode;
        return desc;
    };
    struct Case
    {
        char const* name;
        SamplerDesc desc;
        FloatRgba expected[8];
    };
    // The filters stay at the defaults of SamplerDesc, and the expected blends need those to be
    // linear for texels and for mips. The W mode does not matter for a 2D texture.
    SamplerDesc linearClamped;
    linearClamped.addressModeU = AddressMode::ClampToEdge;
    linearClamped.addressModeV = AddressMode::ClampToEdge;
    // The case before it in the table leaves the border colour at its default and expects zeros;
    // this one differs only in the colour, so the pair shows that borderColor is passed on.
    SamplerDesc whiteBorder = nearest(AddressMode::ClampToBorder);
    whiteBorder.borderColor = BorderColor::OpaqueWhite;
    // This and the next two change one lod field each. A minimum of 1 lifts lod 0 and 0.25 to
    // level 1; a bias of 1 turns them into 1 and 1.25, which also pick level 1; a maximum of 0
    // pulls the lod 1 probe back to level 0.
    SamplerDesc clampedToLevel1 = nearest(AddressMode::Repeat);
    clampedToLevel1.lodMinClamp = 1;
    SamplerDesc biasedToLevel1 = nearest(AddressMode::Repeat);
    biasedToLevel1.mipLodBias = 1;
    SamplerDesc clampedToLevel0 = nearest(AddressMode::Repeat);
    clampedToLevel0.lodMaxClamp = 0;
    // Expected colours stand in the order of kProbeCoordinates. Take u = 1.25, the third probe:
    // repeat wraps it to 0.25 and gives red, mirroring folds it to 0.75 and gives green, clamping
    // stays on the last texel, also green, and a border mode returns the border colour. At u = 0.5
    // nearest filtering gives texel floor(0.5 * 2) = 1, green.
    Case const cases[] = {
        {"nearest, repeat", nearest(AddressMode::Repeat),
         {kRed, kGreen, kRed, kGreen, kGreen, kBlue, kGreen, kRed}},
        {"linear, clamp to edge", linearClamped,
         {kRed, kGreen, kGreen, kRed, kHalfway, kBlue, kGreen, kQuarterToMip1}},
        {"nearest, mirrored repeat", nearest(AddressMode::MirrorRepeat),
         {kRed, kGreen, kGreen, kRed, kGreen, kBlue, kRed, kRed}},
        {"nearest, transparent black border", nearest(AddressMode::ClampToBorder),
         {kRed, kGreen, kZero, kZero, kGreen, kBlue, kZero, kRed}},
        {"nearest, opaque white border", whiteBorder, {kRed, kGreen, kWhite, kWhite, kGreen, kBlue, kWhite, kRed}},
        {"lod clamped to at least 1", clampedToLevel1, {kBlue, kBlue, kBlue, kBlue, kBlue, kBlue, kBlue, kBlue}},
        {"lod biased by 1", biasedToLevel1, {kBlue, kBlue, kBlue, kBlue, kBlue, kBlue, kBlue, kBlue}},
        {"lod clamped to at most 0", clampedToLevel0, {kRed, kGreen, kRed, kGreen, kGreen, kRed, kGreen, kRed}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Sampler* sampler = nullptr;
        ASSERT_EQ(m_device->CreateSampler(c.desc, sampler), ErrorCode::Ok);
        // The sampler is part of the group, so each case needs a new group, while the pipeline,
        // buffers and view are shared. The output buffer is overwritten by each dispatch and read
        // before the next.
        makeGroup({BindGroupEntry::BufferEntry(coordinates, 0, 0), BindGroupEntry::TextureEntry(view),
                   BindGroupEntry::SamplerEntry(sampler), BindGroupEntry::BufferEntry(output, 0, 0)});
        ASSERT_EQ(dispatch(m_pipeline, m_pipelineLayout, m_group, 1), 0);
        std::vector<u8> const bytes = readBuffer(output, 8 * sizeof(FloatRgba));
        ASSERT_EQ(bytes.size(), 8 * sizeof(FloatRgba));
        for (u32 i = 0; i < 8; ++i)
        {
            FloatRgba seen;
            std::memcpy(&seen, bytes.data() + i * sizeof(FloatRgba), sizeof(FloatRgba));
            FloatRgba const& want = c.expected[i];
            // Filtering of 8-bit texels is exact to about one step.
            f32 const tolerance = 2.0f / 255.0f;
            // All four channels have to lie within the tolerance of about 0.008, far less than the
            // 0.25 by which the closest expected colours differ in a channel.
            EXPECT_TRUE(std::fabs(seen.r - want.r) <= tolerance && std::fabs(seen.g - want.g) <= tolerance &&
                        std::fabs(seen.b - want.b) <= tolerance && std::fabs(seen.a - want.a) <= tolerance)
                << "coordinate " << i << ": saw (" << seen.r << ", " << seen.g << ", " << seen.b << ", " << seen.a
                << "), wanted (" << want.r << ", " << want.g << ", " << want.b << ", " << want.a << ")";
        }
        m_device->DestroyBindGroup(m_group);
        m_device->DestroySampler(sampler);
    }
    m_device->DestroyTextureView(view);
    m_device->DestroyTexture(texture);
    m_device->DestroyBuffer(coordinates);
    m_device->DestroyBuffer(output);
}

// A depth texture uploaded by a transfer batch and bound as a sampled texture
// is compared through each comparison sampler; as a depth attachment it is
// sampled in the depth read-only layout, else in the shader read-only one.
class VkComparisonSamplerTest : public VkDescriptorDispatchTest, public ::testing::WithParamInterface<bool>
{
};

// Runs once for each usage set. The compare results must be the same in both; only the layout the
// texture rests in after the upload differs.
TEST_P(VkComparisonSamplerTest, ComparesTheReferenceWithUploadedDepth)
{
    TextureUsage const usage = GetParam() ? TextureUsage::Sampled | TextureUsage::CopyDst | TextureUsage::DepthStencil
                                          : TextureUsage::Sampled | TextureUsage::CopyDst;
    // Starts as an ordinary sampler entry and changes only the type, so it keeps the binding
    // number and visibility of a plain sampler.
    BindGroupLayoutEntry comparison = BindGroupLayoutEntry::Sampler(0, ShaderStage::Compute);
    comparison.type = BindingType::ComparisonSampler;
    makePipeline({BindGroupLayoutEntry::UniformBuffer(0, ShaderStage::Compute),
                  BindGroupLayoutEntry::SampledTexture(0, ShaderStage::Compute, TextureViewDimension::D2), comparison,
                  BindGroupLayoutEntry::StorageBuffer(0, ShaderStage::Compute, false, 4)},
                 Words(kShadowProbe));
    // (u, v, unused, reference): the left texel holds 0.25, the right one 0.75.
    constexpr f32 kReferences[8][4] = {
        {0.25f, 0.5f, 0, 0.2f}, {0.25f, 0.5f, 0, 0.3f}, {0.75f, 0.5f, 0, 0.5f}, {0.75f, 0.5f, 0, 0.8f},
        {0.25f, 0.5f, 0, 0.25f}, {0.75f, 0.5f, 0, 0.75f}, {0.25f, 0.5f, 0, 1.0f}, {0.75f, 0.5f, 0, 0.0f},
    };
    Buffer* references = makeBuffer(sizeof(kReferences), BufferUsage::Uniform, MemoryLocation::CpuToGpu);
    Buffer* output = makeBuffer(32, BufferUsage::Storage | BufferUsage::CopySrc, MemoryLocation::GpuOnly);
    ASSERT_NE(references, nullptr);
    ASSERT_NE(output, nullptr);
    std::memcpy(references->Map(), kReferences, sizeof(kReferences));
    references->Unmap();
    // Both depths are exact in binary floating point and are stored as 32-bit floats, so
    // references 4 and 5 can equal them exactly. Without that the Equal and NotEqual rows could
    // not be tested.
    f32 const depths[2] = {0.25f, 0.75f};
    std::vector<u8> depthBytes(8);
    std::memcpy(depthBytes.data(), depths, 8);
    Texture* texture = uploadTexture(TextureFormat::Depth32Float, 2, 1, {depthBytes}, 4, usage);
    ASSERT_NE(texture, nullptr);
    // Checks the layout recorded for the texture after the upload, before any sampling: the depth
    // read-only one if it can be an attachment, otherwise the shader read-only one.
    EXPECT_EQ(static_cast<VkTextureImpl*>(texture)->getSubresourceLayout(0, 0),
              GetParam() ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    TextureView* view = nullptr;
    ASSERT_EQ(m_device->CreateTextureView(texture, TextureViewDesc{}, view), ErrorCode::Ok);

    struct Case
    {
        CompareFunction compare;
        f32 expected[8];
    };
    // The reference is the left operand and the stored depth the right one. For Less, reference 0
    // gives 0.2 < 0.25, so 1; reference 1 gives 0.3 < 0.25, so 0; reference 4 is equal, so 0.
    // Swapped operands would exchange the Less and Greater rows.
    Case const cases[] = {
        {CompareFunction::Never, {0, 0, 0, 0, 0, 0, 0, 0}},
        {CompareFunction::Less, {1, 0, 1, 0, 0, 0, 0, 1}},
        {CompareFunction::LessEqual, {1, 0, 1, 0, 1, 1, 0, 1}},
        {CompareFunction::Equal, {0, 0, 0, 0, 1, 1, 0, 0}},
        {CompareFunction::Greater, {0, 1, 0, 1, 0, 0, 1, 0}},
        {CompareFunction::NotEqual, {1, 1, 1, 1, 0, 0, 1, 1}},
        {CompareFunction::GreaterEqual, {0, 1, 0, 1, 1, 1, 1, 0}},
        {CompareFunction::Always, {1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(u32(c.compare));
        SamplerDesc desc;
        // Nearest filtering compares a single texel, so the result is exactly 0 or 1. Linear
        // filtering could mix several comparisons into a fraction and break the exact check below.
        desc.minFilter = FilterMode::Nearest;
        desc.magFilter = FilterMode::Nearest;
        desc.mipmapFilter = MipmapFilterMode::Nearest;
        desc.addressModeU = AddressMode::ClampToEdge;
        desc.addressModeV = AddressMode::ClampToEdge;
        desc.compare = c.compare;
        Sampler* sampler = nullptr;
        ASSERT_EQ(m_device->CreateSampler(desc, sampler), ErrorCode::Ok);
        makeGroup({BindGroupEntry::BufferEntry(references, 0, 0), BindGroupEntry::TextureEntry(view),
                   BindGroupEntry::SamplerEntry(sampler), BindGroupEntry::BufferEntry(output, 0, 0)});
        ASSERT_EQ(dispatch(m_pipeline, m_pipelineLayout, m_group, 1), 0);
        std::vector<u8> const bytes = readBuffer(output, 32);
        ASSERT_EQ(bytes.size(), 32u);
        for (u32 i = 0; i < 8; ++i)
        {
            f32 seen;
            std::memcpy(&seen, bytes.data() + i * 4, 4);
            // Exact equality is right here because a one-texel comparison has no rounding, unlike
            // the filtered colours of the sampler test.
            EXPECT_EQ(seen, c.expected[i]) << "reference " << i;
        }
        m_device->DestroyBindGroup(m_group);
        m_device->DestroySampler(sampler);
    }
    m_device->DestroyTextureView(view);
    m_device->DestroyTexture(texture);
    m_device->DestroyBuffer(references);
    m_device->DestroyBuffer(output);
}

// Bool() supplies false and true, so the test is registered twice.
INSTANTIATE_TEST_SUITE_P(DepthUsage, VkComparisonSamplerTest, ::testing::Bool(),
                         [](::testing::TestParamInfo<bool> const& info) {
                             // The text becomes part of the test's name, so it must be unique for
                             // each value and made of letters and digits. True is the case that
                             // adds the DepthStencil usage.
                             return info.param ? "DepthAttachment" : "SampledOnly";
                         });

// A uniform with a dynamic offset, a read-only storage buffer bound from an
// offset to its end, and a storage texture written in the GENERAL layout.
TEST_F(VkDescriptorDispatchTest, StorageEntriesAndDynamicOffsetsReachTheShader)
{
    // The flag makes the offset of this uniform an argument of the dispatch instead of a fixed
    // part of the group.
    BindGroupLayoutEntry dynamicUniform = BindGroupLayoutEntry::UniformBuffer(0, ShaderStage::Compute);
    dynamicUniform.hasDynamicOffset = true;
    BindGroupLayoutEntry storageTexture;
    // The storage texture and the read-only storage buffer both use number 1. They can share a set
    // only because the back end shifts their kinds into different binding ranges.
    storageTexture.binding = 1;
    storageTexture.type = BindingType::StorageTexture;
    storageTexture.visibility = ShaderStage::Compute;
    makePipeline(
        {dynamicUniform, BindGroupLayoutEntry::StorageBuffer(1, ShaderStage::Compute, true, 4), storageTexture},
        Words(kStorageProbe));

    u64 const offset = 256;
    // Vulkan wants buffer offsets to be multiples of these limits. The limits are powers of two,
    // so any limit up to 256 divides the offset.
    ASSERT_LE(m_device->EnabledFeatures().minUniformBufferOffsetAlignment, offset);
    ASSERT_LE(m_device->EnabledFeatures().minStorageBufferOffsetAlignment, offset);
    Buffer* uniform = makeBuffer(512, BufferUsage::Uniform, MemoryLocation::CpuToGpu);
    ASSERT_NE(uniform, nullptr);
    // The 1000 at offset 0 is a decoy and the 7 at offset 256 is the value to use. If the dynamic
    // offset were ignored, texel 0 would be 1 + 1000 = 1001 instead of 8.
    u32 const addends[2] = {1000, 7};
    std::memcpy(static_cast<u8*>(uniform->Map()), &addends[0], 4);
    std::memcpy(static_cast<u8*>(uniform->Map()) + offset, &addends[1], 4);
    uniform->Unmap();
    // Bytes before the offset hold values the shader must not see.
    std::vector<u8> inputBytes(offset + 32, 0xFF);
    // Writes 1, 4, 7 and so on up to 22 behind the filler. Reading from the start of the buffer
    // would give 0xFFFFFFFF instead.
    for (u32 i = 0; i < 8; ++i)
    {
        u32 const value = 3 * i + 1;
        std::memcpy(inputBytes.data() + offset + 4 * i, &value, 4);
    }
    // The buffer lives in GPU-only memory, so its contents go through a transfer batch rather than
    // Map.
    Buffer* inputs =
        makeBuffer(inputBytes.size(), BufferUsage::StorageRead | BufferUsage::CopyDst, MemoryLocation::GpuOnly);
    ASSERT_NE(inputs, nullptr);
    TransferBatch* batch = makeBatch();
    batch->WriteBuffer(inputs, 0, AsSpan(inputBytes));
    ASSERT_EQ(batch->Submit(), kStatusOk);
    destroyBatch(batch);

    Texture* texture = makeTexture(TextureFormat::R32Uint, 4, 2, TextureUsage::Storage | TextureUsage::CopySrc);
    ASSERT_NE(texture, nullptr);
    TextureView* view = nullptr;
    ASSERT_EQ(m_device->CreateTextureView(texture, TextureViewDesc{}, view), ErrorCode::Ok);
    // The uniform is bound at 0 with a 16-byte window that the dynamic offset later moves to bytes
    // 256 to 271. The input's offset is fixed in the group, and its size of 0 covers the remaining
    // 32 bytes.
    makeGroup({BindGroupEntry::BufferEntry(uniform, 0, 16), BindGroupEntry::BufferEntry(inputs, offset, 0),
               BindGroupEntry::TextureEntry(view)});

    auto* vkTexture = static_cast<VkTextureImpl*>(texture);
    u32 const dynamicOffset = u32(offset);
    // The texture was never uploaded to, so nothing has put it in a layout the shader can write.
    // The callback records the change to GENERAL, which storage image writes need. There is no
    // earlier access to wait for, hence the empty source mask and the top-of-pipe stage.
    int const status = dispatch(m_pipeline, m_pipelineLayout, m_group, 1, 1, Span<u32 const>(&dynamicOffset, 1),
                                [&](VkCommandBuffer commands) {
                                    RecordTransition(commands, vkTexture, 0, 0, VK_IMAGE_LAYOUT_GENERAL, 0,
                                                     VK_ACCESS_SHADER_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                                                     VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
                                });
    ASSERT_EQ(status, 0);
    // 4 by 2 texels of 4 bytes each make the 32 bytes requested.
    std::vector<u8> const bytes = readTexture(texture, 0, 0, VK_IMAGE_ASPECT_COLOR_BIT, 4, 2, 32);
    ASSERT_EQ(bytes.size(), 32u);
    for (u32 i = 0; i < 8; ++i)
    {
        u32 value;
        std::memcpy(&value, bytes.data() + 4 * i, 4);
        // Texels come back row by row, so i = 5 is column 1 of the second row: input 3 * 5 + 1 =
        // 16, plus the addend 7, gives 23.
        EXPECT_EQ(value, 3 * i + 1 + 7) << "texel " << i;
    }
    m_device->DestroyTextureView(view);
    m_device->DestroyTexture(texture);
    m_device->DestroyBuffer(uniform);
    m_device->DestroyBuffer(inputs);
}

} // namespace
} // namespace foundation::rhi::vk::testing
