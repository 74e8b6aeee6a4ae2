// The material system on a real Vulkan device: its default textures, samplers,
// layouts, buffers and bind groups are what real shaders read. The material's
// group is bound as set 2 (register space 2), as the engine's shaders place it.
#include "Foundation/Materials/Builder.h"
#include "Foundation/Materials/System.h"
#include "Foundation/Rhi/Vulkan/VulkanTestSupport.h"
#include "Foundation/Shaders/EffectLibrary.h"
#include "Foundation/Shaders/ShaderTestSupport.h"
#include "MaterialTestSupport.h"

#include <array>
#include <memory>

namespace foundation::materials
{
namespace
{

using namespace testing;
using rhi::BindGroupLayoutEntry;
using rhi::BindingType;
using rhi::ErrorCode;
using rhi::ResourceState;
using rhi::ShaderStage;
using rhi::TextureFormat;
using rhi::TextureViewDimension;
using Pixel = std::array<float, 4>;

// The targets are 4 by 4 pixels of four 32-bit floats, hence 16 bytes per pixel, 64 per row and
// 256 per target. kMaxTargets is also the upper limit for the targetCount given to
// MaterialPipeline and Draw, which index arrays of that length.
constexpr u32 kTargetSize = 4;
constexpr u32 kMaxTargets = 4;
constexpr u32 kPixelBytes = 16;

// Finds fixtures below the directory named by the environment variable, or below the working
// directory if it is unset. A file that cannot be opened yields an empty string, so a wrong
// directory shows up later as a shader or effect that does not compile or parse.
std::string ReadMaterialsFixture(std::string const& name)
{
    char const* root = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
    std::ifstream file(std::string(root != nullptr ? root : ".") + "/Tests/Foundation/Materials/Fixtures/" + name,
                       std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The default tolerance covers expectations written to four digits: 0.5 in linear light is about
// 0.21404, while the tests say 0.2140. Callers tighten it where the expected value is itself small
// or must be exact.
void ExpectPixel(Pixel const& seen, Pixel const& expected, char const* what, float tolerance = 1e-4f)
{
    for (usize i = 0; i < 4; ++i)
        EXPECT_NEAR(seen[i], expected[i], tolerance) << what << " component " << i;
}

// Owns what the tests create on the device. The helpers record each object in a vector as they
// make it, and TearDown destroys the vectors in dependency order, so a test may stop at a failed
// ASSERT without cleaning up itself.
class MaterialSystemVulkanTest : public rhi::vk::testing::VulkanTest
{
protected:
    void SetUp() override
    {
        VulkanTest::SetUp();
        // The base may have skipped or failed the test, in which case there may be no device to
        // initialise the system with.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(system.Initialize(*m_device), 0);
    }

    void TearDown() override
    {
        // The device is null when the base never got one, and then there is nothing on it to
        // destroy.
        if (m_device != nullptr)
        {
            // The GPU may still be using these objects, and Vulkan forbids destroying them until
            // that work has finished.
            m_device->WaitIdle();
            // Instances call back into the system as they go.
            instances.clear();
            // Users go before what they use: pipelines before their layouts, bind groups before
            // group layouts, views before their textures.
            for (rhi::RenderPipeline*& pipeline : m_renderPipelines)
                m_device->DestroyRenderPipeline(pipeline);
            for (rhi::ComputePipeline*& pipeline : m_computePipelines)
                m_device->DestroyComputePipeline(pipeline);
            for (rhi::PipelineLayout*& layout : m_pipelineLayouts)
                m_device->DestroyPipelineLayout(layout);
            for (rhi::BindGroup*& group : m_groups)
                m_device->DestroyBindGroup(group);
            for (rhi::BindGroupLayout*& layout : m_groupLayouts)
                m_device->DestroyBindGroupLayout(layout);
            for (rhi::ShaderModule*& module : m_modules)
                m_device->DestroyShaderModule(module);
            for (rhi::TextureView*& view : m_targetViews)
                m_device->DestroyTextureView(view);
            for (rhi::Texture*& target : m_targets)
                m_device->DestroyTexture(target);
            // This covers the readback buffers too, since Buffer() records each one here.
            // Destroying m_readbacks as well would free them twice.
            for (rhi::Buffer*& buffer : m_buffers)
                m_device->DestroyBuffer(buffer);
            if (m_pool != nullptr)
                m_device->DestroyCommandPool(m_pool);
            // Comes after the instances are gone, because their destructors still reach into the
            // system, but before the base gives up the device.
            system.Shutdown();
        }
        // Outside the device check because the compiler does not belong to the device.
        if (m_compiler != nullptr)
            m_compiler->Destroy();
        VulkanTest::TearDown();
    }

    // Each instance has its own allocation, so the returned reference stays valid while the vector
    // grows. That matters because the system also keeps pointers to instances. The reference ends
    // when the entry is erased or TearDown clears the vector.
    MaterialInstance& Instance(Material* material)
    {
        instances.push_back(std::make_unique<MaterialInstance>(material));
        return *instances.back();
    }

    // Compiles a fixture to SPIR-V, validates it and makes a module that TearDown destroys. The
    // effects and the declared flags must match those of the material the shader is used with,
    // because they decide the registers at which the effect blocks are read.
    rhi::ShaderModule* Module(std::string const& fixture, shaders::ShaderStage stage,
                              core::Span<shaders::ShaderEffect const> effects = {}, ShaderFlags declared = 0)
    {
        // The compiler is made on first use and then shared, so tests that compile nothing do not
        // pay for it.
        if (m_compiler == nullptr)
        {
            std::string lines;
            EXPECT_EQ(shaders::testing::CreateCompiler(u8"", m_compiler, lines), 0) << lines;
            if (m_compiler == nullptr)
                return nullptr;
        }
        // The options hold only a span over this array, so it has to stay alive until Compile has
        // returned.
        core::Array<shaders::ShaderEffectRegister> registers;
        shaders::AssignEffectRegisters(effects, declared, registers);
        shaders::CompileOptions options = shaders::testing::ShaderSystemOptions({}, nullptr);
        options.effectRegisters = core::Span<shaders::ShaderEffectRegister const>(registers);
        shaders::testing::Compiled const compiled =
            shaders::testing::Compile(*m_compiler, ReadMaterialsFixture(fixture), stage, options);
        EXPECT_EQ(compiled.status, 0) << fixture << ": " << compiled.errors;
        // The validator is run apart from the compile status, so that SPIR-V which compiled but
        // breaks the rules is reported here and not as odd behaviour in the driver.
        EXPECT_EQ(shaders::testing::SpirvValidationErrors(compiled.words), "") << fixture;
        rhi::ShaderModuleDesc desc;
        // SPIR-V is counted in 32-bit words while the descriptor takes bytes, hence the factor of
        // 4.
        desc.code = core::Span<u8 const>(reinterpret_cast<u8 const*>(compiled.words.data()), compiled.words.size() * 4);
        desc.entryPoint = u8"main";
        rhi::ShaderModule* module = nullptr;
        EXPECT_EQ(m_device->CreateShaderModule(desc, module), ErrorCode::Ok) << fixture;
        m_modules.push_back(module);
        return module;
    }

    // An empty list is a valid argument: MaterialPipeline uses it to fill the sets in front of the
    // material's.
    rhi::BindGroupLayout* GroupLayout(std::vector<BindGroupLayoutEntry> const& entries)
    {
        rhi::BindGroupLayoutDesc desc;
        desc.entries = core::Span<BindGroupLayoutEntry const>(entries.data(), entries.size());
        rhi::BindGroupLayout* layout = nullptr;
        EXPECT_EQ(m_device->CreateBindGroupLayout(desc, layout), ErrorCode::Ok);
        m_groupLayouts.push_back(layout);
        return layout;
    }

    // Sets 0 and 1 are empty; the material's layout is set 2.
    rhi::RenderPipeline* MaterialPipeline(rhi::ShaderModule* vertex, rhi::ShaderModule* fragment,
                                          rhi::BindGroupLayout* materialLayout, u32 targetCount)
    {
        // One empty layout fills both set 0 and set 1. They cannot be left out, because a layout's
        // place in the array is its set number and the shaders expect the material at 2.
        rhi::BindGroupLayout* const empty = GroupLayout({});
        rhi::BindGroupLayout* const sets[] = {empty, empty, materialLayout};
        rhi::PipelineLayoutDesc layoutDesc;
        layoutDesc.bindGroupLayouts = core::Span<rhi::BindGroupLayout* const>(sets, 3);
        rhi::PipelineLayout* layout = nullptr;
        EXPECT_EQ(m_device->CreatePipelineLayout(layoutDesc, layout), ErrorCode::Ok);
        m_pipelineLayouts.push_back(layout);
        rhi::ColorTargetState targets[kMaxTargets];
        // All four entries get the format, but the pipeline sees only the first targetCount. The
        // format has to equal that of the textures made in EnsureTargets, as the pipeline renders
        // into them.
        for (rhi::ColorTargetState& target : targets)
            target.format = TextureFormat::RGBA32Float;
        rhi::RenderPipelineDesc desc;
        desc.layout = layout;
        desc.vertexModule = vertex;
        desc.fragment = rhi::FragmentState{fragment, {}, core::Span<rhi::ColorTargetState const>(targets, targetCount)};
        rhi::RenderPipeline* pipeline = nullptr;
        EXPECT_EQ(m_device->CreateRenderPipeline(desc, pipeline), ErrorCode::Ok);
        m_renderPipelines.push_back(pipeline);
        return pipeline;
    }

    // Use this instead of makeBuffer for buffers that should live until TearDown, since the vector
    // is what gets them destroyed.
    rhi::Buffer* Buffer(u64 size, rhi::BufferUsage usage, rhi::MemoryLocation memory)
    {
        m_buffers.push_back(makeBuffer(size, usage, memory));
        return m_buffers.back();
    }

    // Makes the pool, targets, views and readbacks on the first draw and reuses them afterwards.
    // It assigns m_pool, so a test that sets up its own pool there must not call Draw as well.
    void EnsureTargets()
    {
        if (!m_targets.empty())
            return;
        m_pool = makePool();
        for (u32 i = 0; i < kMaxTargets; ++i)
        {
            // CopySrc is needed beside RenderTarget, because Draw copies each target into a buffer
            // to read it.
            m_targets.push_back(makeTexture(TextureFormat::RGBA32Float, kTargetSize, kTargetSize,
                                            rhi::TextureUsage::RenderTarget | rhi::TextureUsage::CopySrc));
            rhi::TextureView* view = nullptr;
            EXPECT_EQ(m_device->CreateTextureView(m_targets.back(), {}, view), ErrorCode::Ok);
            m_targetViews.push_back(view);
            // GpuToCpu memory can be mapped by the CPU. Each buffer holds one whole target, 4 * 4
            // * 16 = 256 bytes.
            m_readbacks.push_back(Buffer(kTargetSize * kTargetSize * kPixelBytes, rhi::BufferUsage::CopyDst,
                                         rhi::MemoryLocation::GpuToCpu));
        }
    }

    // Draws the full-target triangle with `group` as set 2 and returns the centre pixel of each target.
    std::vector<Pixel> Draw(rhi::RenderPipeline* pipeline, rhi::BindGroup* group, u32 targetCount)
    {
        EnsureTargets();
        rhi::CommandEncoder* encoder = nullptr;
        EXPECT_EQ(m_pool->CreateEncoder(encoder), rhi::kStatusOk);
        rhi::RenderPassDesc pass;
        for (u32 i = 0; i < targetCount; ++i)
        {
            // Starting from Undefined discards the old contents. This lets a second Draw use
            // targets that the first one left in CopySrc without tracking their state.
            encoder->TransitionTexture(m_targets[i], ResourceState::Undefined, ResourceState::RenderTarget);
            pass.colorAttachments[i].view = m_targetViews[i];
            // No expected pixel is negative, so a target that the triangle or the shader did not
            // write stands out at -1.
            pass.colorAttachments[i].clearValue = rhi::ClearColor{-1.0f, -1.0f, -1.0f, -1.0f};
        }
        pass.colorAttachmentCount = targetCount;
        rhi::RenderPassEncoder* render = encoder->BeginRenderPass(pass);
        render->SetViewport(0, 0, f32(kTargetSize), f32(kTargetSize), 0, 1);
        render->SetScissor(0, 0, kTargetSize, kTargetSize);
        render->SetPipeline(pipeline);
        // The index has to agree with the place of the material's layout in MaterialPipeline. The
        // empty span means there are no dynamic offsets.
        render->SetBindGroup(2, group, core::Span<u32 const>());
        // No vertex buffer is bound. The vertex shader makes the three corners from the vertex
        // index.
        render->Draw(3, 1, 0, 0);
        render->End();
        rhi::BufferTextureCopyRegion region;
        // Rows are packed without padding, 4 * 16 = 64 bytes, and the pixel address computed below
        // depends on that.
        region.bytesPerRow = kTargetSize * kPixelBytes;
        region.rowsPerImage = kTargetSize;
        region.extent = {kTargetSize, kTargetSize, 1};
        for (u32 i = 0; i < targetCount; ++i)
        {
            // The transition also makes the copy wait for the colour writes. Without it the buffer
            // could receive unfinished pixels.
            encoder->TransitionTexture(m_targets[i], ResourceState::RenderTarget, ResourceState::CopySrc);
            encoder->CopyTextureToBuffer(m_targets[i], m_readbacks[i], region);
        }
        // Returning only after the GPU is done is what allows the encoder to be destroyed, the
        // pool to be reset and the buffers to be read right after.
        runAndWait(encoder);
        m_pool->DestroyEncoder(encoder);
        m_pool->Reset();
        std::vector<Pixel> pixels(targetCount);
        for (u32 i = 0; i < targetCount; ++i)
        {
            auto const* texels = static_cast<u8 const*>(m_readbacks[i]->Map());
            // Row 1, column 1 of the target: (4 + 1) * 16 = byte 80. Being an inner pixel, it does
            // not depend on how the edges are covered.
            std::memcpy(pixels[i].data(), texels + (kTargetSize + 1) * kPixelBytes, kPixelBytes);
        }
        return pixels;
    }

    // Declared before the instances, so member destruction, which runs in reverse, would also end
    // the instances first.
    MaterialSystem system;
    std::vector<std::unique_ptr<MaterialInstance>> instances;
    shaders::Compiler* m_compiler = nullptr;
    std::vector<rhi::ShaderModule*> m_modules;
    std::vector<rhi::BindGroupLayout*> m_groupLayouts;
    std::vector<rhi::PipelineLayout*> m_pipelineLayouts;
    std::vector<rhi::RenderPipeline*> m_renderPipelines;
    std::vector<rhi::ComputePipeline*> m_computePipelines;
    std::vector<rhi::BindGroup*> m_groups;
    std::vector<rhi::Texture*> m_targets;
    std::vector<rhi::TextureView*> m_targetViews;
    // Does not own its buffers: each one is also in m_buffers, where TearDown destroys it.
    std::vector<rhi::Buffer*> m_readbacks;
    std::vector<rhi::Buffer*> m_buffers;
    rhi::CommandPool* m_pool = nullptr;
};

// A compute shader samples the three default textures through the default sampler and writes one
// float4 for each into a buffer. This checks the texels as a shader sees them, where the
// descriptors alone would show only size and format.
TEST_F(MaterialSystemVulkanTest, TheDefaultTexturesSampleWhiteFlatNormalAndBlack)
{
    ASSERT_NE(system.WhiteTexture(), nullptr);
    ASSERT_NE(system.NormalTexture(), nullptr);
    ASSERT_NE(system.BlackTexture(), nullptr);
    ASSERT_NE(system.DefaultSampler(), nullptr);
    EXPECT_EQ(system.Device(), m_device);
    rhi::SamplerDesc const& sampler = system.DefaultSampler()->Desc();
    EXPECT_EQ(sampler.minFilter, rhi::FilterMode::Linear);
    EXPECT_EQ(sampler.mipmapFilter, rhi::MipmapFilterMode::Linear);
    EXPECT_EQ(sampler.addressModeW, rhi::AddressMode::Repeat);
    // The high clamp leaves every mip level reachable, so the sampler also suits textures with
    // full mip chains.
    EXPECT_EQ(sampler.lodMaxClamp, 1000.0f);
    EXPECT_FALSE(sampler.compare.HasValue());
    rhi::TextureDesc const& texture = system.WhiteTexture()->GetTexture()->Desc();
    EXPECT_EQ(texture.format, TextureFormat::RGBA8Unorm);
    EXPECT_EQ(texture.width, 1u);
    EXPECT_EQ(texture.usage, rhi::TextureUsage::Sampled | rhi::TextureUsage::CopyDst);
    EXPECT_EQ(foundation::testing::Text(texture.label), "1x1");

    ShaderStage const compute = ShaderStage::Compute;
    // Numbers are counted per kind of resource, as HLSL does with its t, s and u registers.
    // Texture 0, sampler 0 and storage buffer 0 therefore do not collide. The storage stride of 16
    // is one float4.
    rhi::BindGroupLayout* layout = GroupLayout(
        {BindGroupLayoutEntry::SampledTexture(0, compute, TextureViewDimension::D2),
         BindGroupLayoutEntry::SampledTexture(1, compute, TextureViewDimension::D2),
         BindGroupLayoutEntry::SampledTexture(2, compute, TextureViewDimension::D2),
         BindGroupLayoutEntry::Sampler(0, compute), BindGroupLayoutEntry::StorageBuffer(0, compute, false, 16)});
    // Made by the base helper and not recorded in m_pipelineLayouts, so the test destroys it
    // itself once the GPU has finished.
    rhi::PipelineLayout* pipelineLayout = makePipelineLayout({layout}, {});
    rhi::ComputePipelineDesc pipelineDesc;
    pipelineDesc.layout = pipelineLayout;
    pipelineDesc.module = Module("DefaultTextures.cs.hlsl", shaders::ShaderStage::Compute);
    rhi::ComputePipeline* pipeline = nullptr;
    ASSERT_EQ(m_device->CreateComputePipeline(pipelineDesc, pipeline), ErrorCode::Ok);
    m_computePipelines.push_back(pipeline);

    // The shader writes to GPU-only memory, which the CPU does not map. The result is therefore
    // copied to a second buffer.
    rhi::Buffer* seen =
        Buffer(3 * kPixelBytes, rhi::BufferUsage::Storage | rhi::BufferUsage::CopySrc, rhi::MemoryLocation::GpuOnly);
    rhi::Buffer* readback = Buffer(3 * kPixelBytes, rhi::BufferUsage::CopyDst, rhi::MemoryLocation::GpuToCpu);
    // In the same order as the layout's entries, since an entry carries no binding number of its
    // own here.
    rhi::BindGroupEntry const entries[] = {
        rhi::BindGroupEntry::TextureEntry(system.WhiteTexture()),
        rhi::BindGroupEntry::TextureEntry(system.NormalTexture()),
        rhi::BindGroupEntry::TextureEntry(system.BlackTexture()),
        rhi::BindGroupEntry::SamplerEntry(system.DefaultSampler()),
        rhi::BindGroupEntry::BufferEntry(seen, 0, 0),
    };
    rhi::BindGroupDesc groupDesc;
    groupDesc.layout = layout;
    groupDesc.entries = core::Span<rhi::BindGroupEntry const>(entries, 5);
    rhi::BindGroup* group = nullptr;
    ASSERT_EQ(m_device->CreateBindGroup(groupDesc, group), ErrorCode::Ok);
    m_groups.push_back(group);

    m_pool = makePool();
    rhi::CommandEncoder* encoder = nullptr;
    ASSERT_EQ(m_pool->CreateEncoder(encoder), rhi::kStatusOk);
    encoder->TransitionBuffer(seen, ResourceState::Undefined, ResourceState::ShaderWrite);
    rhi::ComputePassEncoder* pass = encoder->BeginComputePass(u8"probe");
    pass->SetPipeline(pipeline);
    pass->SetBindGroup(0, group, core::Span<u32 const>());
    pass->Dispatch(1, 1, 1);
    pass->End();
    // Makes the shader's writes visible to the copy. Without this barrier the copy could run
    // before the dispatch had written.
    encoder->TransitionBuffer(seen, ResourceState::ShaderWrite, ResourceState::CopySrc);
    encoder->CopyBufferToBuffer(seen, 0, readback, 0, 3 * kPixelBytes);
    runAndWait(encoder);
    m_pool->DestroyEncoder(encoder);
    m_device->DestroyPipelineLayout(pipelineLayout);

    Pixel texels[3];
    // Three pixels of 16 bytes, 48 in all, which is the size of the buffer.
    std::memcpy(texels, readback->Map(), sizeof(texels));
    ExpectPixel(texels[0], {1, 1, 1, 1}, "white");
    // An 8-bit channel cannot hold 0.5 exactly. Byte 128 reads as 128 / 255 = 0.50196, so a flat
    // normal is slightly off centre in x and y.
    ExpectPixel(texels[1], {128.0f / 255.0f, 128.0f / 255.0f, 1, 1}, "normal");
    EXPECT_NEAR(texels[1][0], 0.502f, 0.0005f);
    ExpectPixel(texels[2], {0, 0, 0, 1}, "black");
}

// Follows one material from its builder to the pixels, and then again after overrides. Target 0
// shows the tint, target 1 the albedo sample times Scale, and target 2 the wind strength in red,
// so each kind of input can fail on its own.
TEST_F(MaterialSystemVulkanTest, AMaterialsUniformsTexturesSamplersAndEffectsReachItsShaders)
{
    std::string const windSource = ReadMaterialsFixture("WindProbe.vs.hlsl");
    // The effect is parsed from the same source that is compiled below. Names, offsets and
    // defaults on the material side therefore cannot drift from what the shader declares.
    shaders::ShaderEffect const wind = ParseEffect(windSource);
    core::RefPtr<Material> material = MaterialBuilder(u8"probe")
                                          .Shader(u8"probe")
                                          .Color(u8"Tint", Float4(0.5f, 0.5f, 0.5f, 0.8f))
                                          .Float(u8"Scale", 2.0f)
                                          .Texture(u8"AlbedoMap", nullptr)
                                          .Sampler(u8"MainSampler", nullptr)
                                          .Effect(wind)
                                          .Build();
    rhi::BindGroupLayout* const layout = system.GetOrCreateLayout(*material);
    ASSERT_NE(layout, nullptr);
    // The vertex module gets the effect and its flag, so that its wind block is read from the
    // register at which the system's layout places the buffer.
    rhi::RenderPipeline* pipeline =
        MaterialPipeline(Module("WindProbe.vs.hlsl", shaders::ShaderStage::Vertex,
                                core::Span<shaders::ShaderEffect const>(&wind, 1), shaders::kFlagWind),
                         Module("MaterialProbe.ps.hlsl", shaders::ShaderStage::Fragment), layout, 3);
    ASSERT_NE(pipeline, nullptr);

    MaterialInstance& instance = Instance(material.Get());
    // A null layout leaves the choice to the system, which uses the one belonging to the material,
    // as the next check on the instance shows.
    rhi::BindGroup* const first = system.PrepareInstance(instance, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(instance.BindGroupLayout(), layout);
    // Preparing must clear both flags, otherwise the instance would be uploaded and bound anew on
    // each call.
    EXPECT_FALSE(instance.IsUniformDirty());
    EXPECT_FALSE(instance.IsBindGroupDirty());
    std::vector<Pixel> pixels = Draw(pipeline, first, 3);
    // The tint reaches the GPU in linear light with its alpha as stored; the
    // albedo map falls back to white through the material's own sampler.
    ExpectPixel(pixels[0], {0.2140f, 0.2140f, 0.2140f, 0.8f}, "tint");
    // White is 1 in each channel and Scale is 2, so the product is 2 in all four, alpha included.
    ExpectPixel(pixels[1], {2, 2, 2, 2}, "white albedo");
    ExpectPixel(pixels[2], {0.5f, 0, 0, 1}, "wind");

    instance.SetFloat(u8"Scale", 3.0f);
    // Effect lanes are addressed as group name, dot, property name. The value goes to the group's
    // own buffer and not to the material's uniform block.
    instance.SetFloat(u8"Wind.strength", 0.25f);
    instance.SetTexture(u8"AlbedoMap", system.NormalTexture());
    // Three changes queue the instance only once.
    ASSERT_EQ(system.DirtyList().Size(), 1u);
    system.PrepareDirtyInstances();
    rhi::BindGroup* const second = system.GetBindGroup(instance);
    ASSERT_NE(second, nullptr);
    // The texture is part of the bind group, so replacing it needs a new group. Uniform changes
    // alone would have kept the old one.
    EXPECT_NE(second, first);
    pixels = Draw(pipeline, second, 3);
    // The normal texture holds 128 / 255 in x and y and 1 in the rest. Times the new Scale of 3
    // this gives about 1.506 and 3.
    ExpectPixel(pixels[1], {3 * 128.0f / 255.0f, 3 * 128.0f / 255.0f, 3, 3}, "normal albedo");
    ExpectPixel(pixels[2], {0.25f, 0, 0, 1}, "wind");
}

// A texture property with no view gets a default chosen by its name. The test looks for "ormal"
// with case respected, so that both "normal" and "Normal" match without folding case; "Norm" is
// too short and "BUMPNORMAL" is in capitals, so both get white.
TEST_F(MaterialSystemVulkanTest, TexturesWithoutViewsFallBackToTheNormalOnlyWhenTheNameSaysNormal)
{
    core::RefPtr<Material> material = MaterialBuilder(u8"fallbacks")
                                          .Texture(u8"normalMap", nullptr)
                                          .Texture(u8"DetailNormal", nullptr)
                                          .Texture(u8"Norm", nullptr)
                                          .Texture(u8"BUMPNORMAL", nullptr)
                                          .Build();
    rhi::BindGroupLayout* const layout = system.GetOrCreateLayout(*material);
    ASSERT_NE(layout, nullptr);
    rhi::RenderPipeline* pipeline =
        MaterialPipeline(Module("Fullscreen.vs.hlsl", shaders::ShaderStage::Vertex),
                         Module("FallbackProbe.ps.hlsl", shaders::ShaderStage::Fragment), layout, 4);
    MaterialInstance& instance = Instance(material.Get());
    // Here the layout is passed in by the caller, the other way of calling PrepareInstance.
    rhi::BindGroup* const group = system.PrepareInstance(instance, layout);
    ASSERT_NE(group, nullptr);
    std::vector<Pixel> const pixels = Draw(pipeline, group, 4);
    float const half = 128.0f / 255.0f;
    ExpectPixel(pixels[0], {half, half, 1, 1}, "normalMap");
    ExpectPixel(pixels[1], {half, half, 1, 1}, "DetailNormal");
    ExpectPixel(pixels[2], {1, 1, 1, 1}, "Norm");
    ExpectPixel(pixels[3], {1, 1, 1, 1}, "BUMPNORMAL");

    struct Case
    {
        char const* text;
        char const* needle;
        bool found;
    };
    // An empty needle is not found, not even in an empty text, which differs from
    // std::string::find. The other cases cover a match of the whole text and one at its very end.
    Case const cases[] = {{"normalMap", "ormal", true},
                          {"Norm", "ormal", false},
                          {"BUMPNORMAL", "ormal", false},
                          {"ormal", "ormal", true},
                          {"abc", "", false},
                          {"", "", false},
                          {"xyz", "z", true}};
    for (Case const& c : cases)
        EXPECT_EQ(MaterialSystem::Contains(View(c.text), View(c.needle)), c.found) << c.text << " / " << c.needle;
}

// Reads the uploaded bytes directly, without a draw. Conversion to linear light belongs to the
// upload and depends on the property type: Color and ColorHdr are converted, while a Float4 with
// the same numbers is copied as it is.
TEST_F(MaterialSystemVulkanTest, ColoursAreUploadedInLinearLightAndHdrColoursTakeTheirIntensity)
{
    shaders::ShaderEffect const glow = ParseEffect(
        "effect Glow : EMISSIVE\n{\n    ColorHdr glow = (0.5, 0.5, 0.5, 0.8);\n    float on = 1 (gate);\n}\n");
    core::RefPtr<Material> material = MaterialBuilder(u8"colours")
                                          .Color(u8"Plain", Float4(0.5f, 0.5f, 0.5f, 0.8f))
                                          .ColorHdr(u8"Bright", Float4(0.5f, 0.5f, 0.5f, 0.8f))
                                          .Color(u8"Dark", Float4(0.04f, 0.0f, 1.0f, 0.25f))
                                          .Float4(u8"Raw", Float4(0.5f, 0.5f, 0.5f, 0.8f))
                                          .Effect(glow)
                                          .Build();
    MaterialInstance& instance = Instance(material.Get());
    ASSERT_NE(system.PrepareInstance(instance, nullptr), nullptr);
    rhi::Buffer* const buffer = system.EnsureUniformBuffer(instance);
    ASSERT_NE(buffer, nullptr);
    // Four properties of 16 bytes each, so they lie at offsets 0, 16, 32 and 48 in the order they
    // were added.
    EXPECT_EQ(buffer->GetSize(), 64u);
    EXPECT_EQ(buffer->Desc().usage, rhi::BufferUsage::Uniform);
    EXPECT_EQ(buffer->Desc().memory, rhi::MemoryLocation::CpuToGpu);
    core::Span<u8 const> const gpu(static_cast<u8 const*>(buffer->Map()), 64);
    auto pixel = [](std::vector<float> const& v) { return Pixel{v[0], v[1], v[2], v[3]}; };
    ExpectPixel(pixel(ReadFloats(gpu, 0, 4)), {0.2140f, 0.2140f, 0.2140f, 0.8f}, "Color");
    // For an HDR colour the fourth component is an intensity: 0.2140 * 0.8 = 0.1712 in each
    // channel, and the alpha that is uploaded is 1.
    ExpectPixel(pixel(ReadFloats(gpu, 16, 4)), {0.1712f, 0.1712f, 0.1712f, 1.0f}, "ColorHdr");
    // 0.04 lies below the sRGB threshold of 0.04045, so it is divided by 12.92 and gives about
    // 0.0031. The default tolerance would be too coarse for so small a number. The ends 0 and 1
    // map to themselves.
    ExpectPixel(pixel(ReadFloats(gpu, 32, 4)), {0.04f / 12.92f, 0, 1, 0.25f}, "Color at the linear segment", 1e-6f);
    ExpectPixel(pixel(ReadFloats(gpu, 48, 4)), {0.5f, 0.5f, 0.5f, 0.8f}, "Float4 unchanged", 0.0f);
    buffer->Unmap();
    // The conversion must work on a copy. If it changed the instance's own data, each later upload
    // would darken the colour once more.
    EXPECT_EQ(ReadFloats(instance.UniformData(), 0, 4), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.8f}))
        << "the instance keeps its colours as authored";

    core::Array<rhi::Buffer*> effectBuffers;
    // Detaching is how the test gets at the effect's buffer, and it hands over ownership. The
    // system no longer frees this buffer, so the test destroys it below.
    system.DetachEffectBuffers(&instance, effectBuffers);
    ASSERT_EQ(effectBuffers.Size(), 1u);
    core::Span<u8 const> const effect(static_cast<u8 const*>(effectBuffers[0]->Map()), 16);
    ExpectPixel(pixel(ReadFloats(effect, 0, 4)), {0.1712f, 0.1712f, 0.1712f, 1.0f}, "effect ColorHdr");
    m_device->DestroyBuffer(effectBuffers[0]);
}

// Checks the order and numbering of layout entries and what makes two materials share a layout.
// Each kind of resource counts from 0 by itself, and these numbers have to match the registers in
// the shaders.
TEST_F(MaterialSystemVulkanTest, LayoutsListUniformsThenEffectBuffersThenTexturesAndSamplersCountedApart)
{
    core::RefPtr<Material> simple =
        MaterialBuilder(u8"simple").Float(u8"Value", 1.0f).Texture(u8"Map", nullptr).Build();
    rhi::BindGroupLayout* const layout = system.GetOrCreateLayout(*simple);
    ASSERT_NE(layout, nullptr);
    core::Span<BindGroupLayoutEntry const> entries = layout->Entries();
    ASSERT_EQ(entries.Size(), 2u);
    EXPECT_EQ(entries[0].type, BindingType::UniformBuffer);
    EXPECT_EQ(entries[0].binding, 0u);
    // The material's own block is visible to both stages, textures to the fragment stage only.
    EXPECT_EQ(entries[0].visibility, ShaderStage::Vertex | ShaderStage::Fragment);
    EXPECT_EQ(entries[1].type, BindingType::SampledTexture);
    EXPECT_EQ(entries[1].binding, 0u);
    EXPECT_EQ(entries[1].visibility, ShaderStage::Fragment);
    EXPECT_EQ(entries[1].viewDimension, TextureViewDimension::D2);
    MaterialInstance& instance = Instance(simple.Get());
    EXPECT_NE(system.PrepareInstance(instance, nullptr), nullptr);
    // The block holds one 4-byte float and is rounded up to 16 bytes.
    EXPECT_EQ(system.EnsureUniformBuffer(instance)->GetSize(), 16u);

    // Same types, bindings and block size: one layout object.
    core::RefPtr<Material> twin = MaterialBuilder(u8"twin").Float(u8"Other", 5.0f).Texture(u8"Tex", nullptr).Build();
    // Names and values differ from the first material. They do not enter the hash, so the same
    // layout object comes back.
    EXPECT_EQ(system.GetOrCreateLayout(*twin), layout);
    EXPECT_EQ(MaterialSystem::ComputeLayoutHash(*twin), MaterialSystem::ComputeLayoutHash(*simple));
    // A change to the properties or the groups is a new layout.
    twin->AddProperty({u8"Main", MaterialPropertyType::Sampler, 2, 0, 0});
    u64 const withSampler = MaterialSystem::ComputeLayoutHash(*twin);
    EXPECT_NE(withSampler, MaterialSystem::ComputeLayoutHash(*simple));
    EXPECT_NE(system.GetOrCreateLayout(*twin), layout);
    // The sampler adds a third entry to the uniform block and the texture.
    EXPECT_EQ(system.GetOrCreateLayout(*twin)->Entries().Size(), 3u);
    twin->AddEffectGroup(ParseEffect(kWindEffect));
    EXPECT_NE(MaterialSystem::ComputeLayoutHash(*twin), withSampler);
    twin->ClearEffectGroups();
    // Removing the groups restores the earlier hash, so the hash depends on the present contents
    // and not on the history of edits.
    EXPECT_EQ(MaterialSystem::ComputeLayoutHash(*twin), withSampler);

    core::RefPtr<Material> effects = MaterialBuilder(u8"effects")
                                         .Texture(u8"Map", nullptr)
                                         .TextureCube(u8"Sky", nullptr)
                                         .Sampler(u8"Main", nullptr)
                                         .Sampler(u8"Other", nullptr)
                                         .Build();
    // A group with a uniform size of 0 has no buffer and adds no entry. That is why five entries
    // are expected below and not six.
    effects->SetEffectGroup(u8"NoBlock", shaders::kFlagDither, 0, 0, {}, {});
    effects->AddEffectGroup(ParseEffect(kWindEffect));
    EXPECT_TRUE(MaterialSystem::HasUniformBuffers(*simple));
    // This material has no uniform properties of its own, so the effect buffer alone is enough for
    // a yes.
    EXPECT_TRUE(MaterialSystem::HasUniformBuffers(*effects));
    rhi::BindGroupLayout* const effectLayout = system.GetOrCreateLayout(*effects);
    ASSERT_NE(effectLayout, nullptr);
    entries = effectLayout->Entries();
    ASSERT_EQ(entries.Size(), 5u);
    EXPECT_EQ(entries[0].type, BindingType::UniformBuffer);
    // Binding 0 stays reserved for the material's own block even though this material has none.
    // Effect buffers start at 1, so an effect's register does not depend on whether the material
    // has plain uniforms.
    EXPECT_EQ(entries[0].binding, 1u);
    EXPECT_EQ(entries[0].visibility, ShaderStage::Vertex);
    EXPECT_EQ(entries[1].binding, 0u);
    EXPECT_EQ(entries[1].viewDimension, TextureViewDimension::D2);
    EXPECT_EQ(entries[2].binding, 1u);
    EXPECT_EQ(entries[2].viewDimension, TextureViewDimension::Cube);
    EXPECT_EQ(entries[3].type, BindingType::Sampler);
    // Samplers start again at 0 after the two textures, because they are counted apart.
    EXPECT_EQ(entries[3].binding, 0u);
    EXPECT_EQ(entries[4].binding, 1u);

    core::RefPtr<Material> nothing = MaterialBuilder(u8"nothing").Build();
    // With nothing to bind there is no layout, and no group or buffer either. Callers have to take
    // null here as a valid answer and not as a failure.
    EXPECT_EQ(system.GetOrCreateLayout(*nothing), nullptr);
    MaterialInstance& empty = Instance(nothing.Get());
    EXPECT_EQ(system.PrepareInstance(empty, nullptr), nullptr);
    EXPECT_EQ(system.EnsureUniformBuffer(empty), nullptr);
}

// Equal states must give the same sampler object. The key has one hexadecimal digit per state: the
// two address modes, with ClampToEdge as 2, in the low digits and the three filters, with Linear
// as 1, above them, which makes 0x11122.
TEST_F(MaterialSystemVulkanTest, SamplersAreCachedByTheirState)
{
    EXPECT_EQ(MaterialSystem::SamplerKey(rhi::AddressMode::ClampToEdge, rhi::AddressMode::ClampToEdge,
                                         rhi::FilterMode::Linear, rhi::FilterMode::Linear,
                                         rhi::MipmapFilterMode::Linear),
              0x11122u);
    rhi::Sampler* const clamped =
        system.GetOrCreateSampler(rhi::AddressMode::ClampToEdge, rhi::AddressMode::ClampToEdge, rhi::FilterMode::Linear,
                                  rhi::FilterMode::Linear, rhi::MipmapFilterMode::Linear);
    ASSERT_NE(clamped, nullptr);
    EXPECT_NE(clamped, system.DefaultSampler());
    EXPECT_EQ(clamped->Desc().addressModeU, rhi::AddressMode::ClampToEdge);
    // W is not a parameter and not part of the key. It stays at Repeat whatever U and V are.
    EXPECT_EQ(clamped->Desc().addressModeW, rhi::AddressMode::Repeat);
    EXPECT_EQ(system.GetOrCreateSampler(rhi::AddressMode::ClampToEdge, rhi::AddressMode::ClampToEdge,
                                        rhi::FilterMode::Linear, rhi::FilterMode::Linear,
                                        rhi::MipmapFilterMode::Linear),
              clamped);
    // Only the first of the two filters differs, which is enough for a separate sampler.
    rhi::Sampler* const nearest =
        system.GetOrCreateSampler(rhi::AddressMode::ClampToEdge, rhi::AddressMode::ClampToEdge,
                                  rhi::FilterMode::Nearest, rhi::FilterMode::Linear, rhi::MipmapFilterMode::Linear);
    EXPECT_NE(nearest, clamped);

    // A sampler property without a sampler takes the material's address modes.
    core::RefPtr<Material> material = MaterialBuilder(u8"m").Sampler(u8"Main", nullptr).Build();
    material->SetSamplerAddressModes(rhi::AddressMode::ClampToEdge, rhi::AddressMode::ClampToEdge);
    MaterialInstance& instance = Instance(material.Get());
    EXPECT_NE(system.PrepareInstance(instance, nullptr), nullptr);
    // The fallback is used for the bind group only. The instance still reports that no sampler was
    // set, so a later change of the material's address modes is not hidden by a stored one.
    EXPECT_EQ(instance.GetSampler(0), nullptr);
    EXPECT_EQ(system.GetOrCreateSampler(rhi::AddressMode::ClampToEdge, rhi::AddressMode::ClampToEdge,
                                        rhi::FilterMode::Linear, rhi::FilterMode::Linear,
                                        rhi::MipmapFilterMode::Linear),
              clamped);
}

// Separates the two costs of an override. A uniform change writes into the existing buffer and
// keeps the group; a texture change builds a new group and puts the old one on the retired list.
TEST_F(MaterialSystemVulkanTest, TextureOverridesMakeANewGroupAndUniformOverridesRewriteTheBuffer)
{
    core::RefPtr<Material> material =
        MaterialBuilder(u8"m").Float(u8"Value", 1.0f).Texture(u8"Map", nullptr).Sampler(u8"Main", nullptr).Build();
    MaterialInstance& instance = Instance(material.Get());
    rhi::BindGroup* const first = system.PrepareInstance(instance, nullptr);
    ASSERT_NE(first, nullptr);
    rhi::Buffer* const buffer = system.EnsureUniformBuffer(instance);

    instance.SetFloat(u8"Value", 7.0f);
    // The group refers to the buffer and not to its contents, so it is still right after the
    // rewrite.
    EXPECT_EQ(system.PrepareInstance(instance, nullptr), first);
    EXPECT_EQ(system.EnsureUniformBuffer(instance), buffer);
    EXPECT_EQ(Read(core::Span<u8 const>(static_cast<u8 const*>(buffer->Map()), 16), 0), 7.0f);
    buffer->Unmap();
    EXPECT_TRUE(system.RetiredBindGroups().IsEmpty());

    instance.SetTexture(u8"Map", system.BlackTexture());
    rhi::BindGroup* const second = system.PrepareInstance(instance, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    ASSERT_EQ(system.RetiredBindGroups().Size(), 1u);
    // The old group is not destroyed at once, because frames already submitted may still read it.
    // It waits for three calls of TickRetired: 3, 2, 1, then gone.
    EXPECT_EQ(system.RetiredBindGroups()[0].bindGroup, first);
    EXPECT_EQ(system.RetiredBindGroups()[0].framesLeft, 3u);
    system.TickRetired();
    system.TickRetired();
    ASSERT_EQ(system.RetiredBindGroups().Size(), 1u) << "still alive after two ticks";
    EXPECT_EQ(system.RetiredBindGroups()[0].framesLeft, 1u);
    system.TickRetired();
    EXPECT_TRUE(system.RetiredBindGroups().IsEmpty()) << "destroyed by the third";
    EXPECT_EQ(system.GetBindGroup(instance), second);
}

// The dirty list has one slot per instance, and slots are emptied and not removed, so the
// positions of the others hold until PrepareDirtyInstances drains the list.
TEST_F(MaterialSystemVulkanTest, TheDirtyListIsDrainedOnceAndReleasedInstancesLeaveNullSlots)
{
    core::RefPtr<Material> material = MaterialBuilder(u8"m").Float(u8"Value", 1.0f).Build();
    std::vector<MaterialInstance*> prepared;
    for (int i = 0; i < 4; ++i)
    {
        prepared.push_back(&Instance(material.Get()));
        // Preparing first clears the dirty state from creation, so the list checked below comes
        // only from the changes made in the next loop.
        ASSERT_NE(system.PrepareInstance(*prepared.back(), nullptr), nullptr);
    }
    for (MaterialInstance* instance : prepared)
    {
        instance->SetFloat(u8"Value", 2.0f);
        instance->SetFloat(u8"Value", 3.0f);
    }
    ASSERT_EQ(system.DirtyList().Size(), 4u) << "one slot per queued instance";
    EXPECT_TRUE(prepared[0]->IsInDirtyList());
    system.RemoveFromDirty(prepared[1]);
    EXPECT_EQ(system.DirtyList()[1], nullptr);
    // Leaving the flag set has a visible effect after the drain: this instance is skipped and
    // keeps its changed value unuploaded.
    EXPECT_TRUE(prepared[1]->IsInDirtyList()) << "RemoveFromDirty leaves the flag alone";
    // Destroys the third instance, whose destructor has the system empty its slot. prepared[2]
    // dangles from here on and must not be used.
    instances.erase(instances.begin() + 2);
    EXPECT_EQ(system.DirtyList()[2], nullptr);
    EXPECT_EQ(system.DirtyList().Size(), 4u);

    // Has to step over the two null slots, and it clears the queued flag of those it prepares so
    // that they can be queued again.
    system.PrepareDirtyInstances();
    EXPECT_TRUE(system.DirtyList().IsEmpty());
    EXPECT_FALSE(prepared[0]->IsUniformDirty());
    EXPECT_FALSE(prepared[0]->IsInDirtyList());
    EXPECT_TRUE(prepared[1]->IsUniformDirty()) << "its slot was emptied";
    EXPECT_FALSE(prepared[3]->IsUniformDirty());
    rhi::Buffer* const buffer = system.EnsureUniformBuffer(*prepared[3]);
    // Both changes were made before the drain, so only the last value, 3, is uploaded.
    EXPECT_EQ(Read(core::Span<u8 const>(static_cast<u8 const*>(buffer->Map()), 16), 0), 3.0f);
    buffer->Unmap();

    // The next change queues the instance again.
    prepared[0]->SetFloat(u8"Value", 4.0f);
    EXPECT_EQ(system.DirtyList().Size(), 1u);
}

// The instances here are locals in their own scopes, because the end of the scope is what triggers
// the release. The device's buffer counter shows whether the objects went with the instance or
// outlived it.
TEST_F(MaterialSystemVulkanTest, ReleaseDestroysAtOnceUnlessTheObjectsWereDetached)
{
    core::RefPtr<Material> material = MaterialBuilder(u8"m")
                                          .Float(u8"Value", 1.0f)
                                          .Texture(u8"Map", nullptr)
                                          .Effect(ParseEffect(kWindEffect))
                                          .Build();
    u64 const buffersBefore = m_device->Counters().bufferCount;
    {
        MaterialInstance instance(material.Get());
        ASSERT_NE(system.PrepareInstance(instance, nullptr), nullptr);
        // Two buffers: one for the material's uniform block and one for the Wind effect.
        EXPECT_EQ(m_device->Counters().bufferCount, buffersBefore + 2);
    }
    EXPECT_EQ(m_device->Counters().bufferCount, buffersBefore) << "released with the instance";

    rhi::Buffer* uniform = nullptr;
    rhi::BindGroup* group = nullptr;
    core::Array<rhi::Buffer*> effectBuffers;
    {
        MaterialInstance instance(material.Get());
        ASSERT_NE(system.PrepareInstance(instance, nullptr), nullptr);
        uniform = system.DetachUniformBuffer(&instance);
        group = system.DetachBindGroup(&instance);
        system.DetachEffectBuffers(&instance, effectBuffers);
        // A second detach returns null, as the system has already forgotten the object and cannot
        // hand it out twice.
        EXPECT_EQ(system.DetachUniformBuffer(&instance), nullptr);
        EXPECT_EQ(system.DetachBindGroup(&instance), nullptr);
    }
    EXPECT_EQ(m_device->Counters().bufferCount, buffersBefore + 2) << "detached objects are the caller's";
    ASSERT_NE(uniform, nullptr);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(effectBuffers.Size(), 1u);
    // The group refers to the buffers, so it goes first. Nothing was submitted with these objects,
    // so no wait is needed.
    m_device->DestroyBindGroup(group);
    m_device->DestroyBuffer(uniform);
    m_device->DestroyBuffer(effectBuffers[0]);
    EXPECT_EQ(m_device->Counters().bufferCount, buffersBefore);
}

// Shutdown has to cope with live instances, with a group that is still waiting on the retired
// list, and with being called again. TearDown relies on the last, as it calls Shutdown after this
// test has done so.
TEST_F(MaterialSystemVulkanTest, ShutdownReleasesEverythingOnceAndAgainDoesNothing)
{
    core::RefPtr<Material> material =
        MaterialBuilder(u8"m").Float(u8"Value", 1.0f).Texture(u8"Map", nullptr).Sampler(u8"Main", nullptr).Build();
    MaterialInstance& instance = Instance(material.Get());
    ASSERT_NE(system.PrepareInstance(instance, nullptr), nullptr);
    // Replacing the texture retires the first group, so Shutdown finds one on the retired list
    // that no tick has destroyed yet.
    instance.SetTexture(u8"Map", system.WhiteTexture());
    ASSERT_NE(system.PrepareInstance(instance, nullptr), nullptr);
    u64 const texturesBefore = m_device->Counters().textureCount;
    system.Shutdown();
    EXPECT_EQ(system.Device(), nullptr);
    EXPECT_EQ(system.WhiteTexture(), nullptr);
    EXPECT_EQ(system.DefaultSampler(), nullptr);
    // The three are the white, normal and black default textures, the only textures the system
    // made here.
    EXPECT_EQ(m_device->Counters().textureCount, texturesBefore - 3);
    EXPECT_TRUE(system.RetiredBindGroups().IsEmpty());
    system.Shutdown();
    // Shutdown also forgets the instance's entry, so the lookup gives null and not a pointer to a
    // destroyed group.
    EXPECT_EQ(system.GetBindGroup(instance), nullptr);
    // The instance, still told to the system, goes after it without harm.
    instances.clear();
    EXPECT_EQ(system.CreateDefaultResources(), 1) << "no device any more";
}

} // namespace
} // namespace foundation::materials
