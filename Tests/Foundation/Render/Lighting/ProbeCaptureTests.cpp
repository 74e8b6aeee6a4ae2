// Reflection-probe captures composed by the frame composer on lavapipe with
// validation: a probe's six faces drawn with the scene and its sky into the
// captured array, copied into the prefiltered chain the way a cube map lays
// its faces out, and filtered; a probe that stays put is captured once.
#include "Foundation/Render/Frame/RenderFrame.h"
#include "Foundation/Render/Lighting/IBLSystem.h"
#include "Foundation/Render/Lighting/ReflectionProbeSystem.h"
#include "Foundation/Render/Lighting/SkyMode.h"
#include "Foundation/Render/Lighting/SkyPass.h"
#include "Foundation/Render/Support/MeshRendererFixture.h"
#include "Support/LogCapture.h"

#include <array>

namespace foundation::render::testing
{
namespace
{

// Renders a small scene around one reflection probe and checks both the pass list of each frame
// and the float texels that end up in the prefiltered array. The fixture builds the scene, the
// probe system and the frame, and each composed frame assigns the probe again before recording a
// view and returns the names of the graph's passes. To read a layer and mip, it draws them into a
// float image, copies that into a buffer and maps the buffer. The test runs its frames in order,
// because the later ones rely on the capture made by the first.
constexpr u32 kTargetSize = 32;
// Sets the probe resolution, the float image, the readback buffer and the texel index arithmetic
// together, so these cannot drift apart.
constexpr u32 kProbeSize = 32;

// One triangle covers the whole viewport without a vertex buffer: ids 0, 1 and 2 give uv (0,0),
// (2,0) and (0,2), hence clip positions (-1,1), (3,1) and (-1,-3).
constexpr char kProbeShowVertex[] = R"(
float4 main(uint id : SV_VertexID) : SV_Position
{
    float2 uv = float2((id << 1) & 2, id & 2);
    return float4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, 0.0, 1.0);
}
)";

// Load takes whole texel coordinates and no sampler, so nothing is filtered. A pixel centre such
// as 5.5 truncates to 5, which makes target pixel and source texel coincide while the viewport
// starts at the origin.
constexpr char kProbeShowPixel[] = R"(
Texture2D<float4> Source : register(t0, space0);
float4 main(float4 position : SV_Position) : SV_Target0
{
    return Source.Load(int3(position.xy, 0));
}
)";

StringView ShaderText(char const* text)
{
    // The view leaves out the terminating zero and owns nothing; the shader texts passed in are
    // static arrays, so they outlive it.
    return StringView(reinterpret_cast<char8_t const*>(text), std::strlen(text));
}


u64 Count(std::vector<std::string> const& names, char const* name)
{
    // Matches whole names only, so a pass whose name merely starts with the given one is not
    // counted.
    return u64(std::count(names.begin(), names.end(), std::string(name)));
}

// A red block up and to the +z side of the probe's +x face, under a flat
// dark blue sky.
class ProbeCaptureTest : public MeshRendererTest
{
protected:
    void SetUp() override
    {
        MeshRendererTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be checked again before the device is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        registry.Register(renderer.get());
        ibl = std::make_unique<IBLSystem>(*device, Shaders());
        ibl->SetPrefilterResolution(32);
        ASSERT_EQ(ibl->Initialize(), 0);
        sky = std::make_unique<SkyPass>(*device, Shaders(), 2);
        ASSERT_EQ(sky->Initialize(), 0);
        probes = std::make_unique<ReflectionProbeSystem>(*device, Shaders());
        // Prefiltered derives each mip's size from kProbeSize, so the probe array must be created
        // at this size.
        probes->SetResolution(kProbeSize);
        ASSERT_EQ(probes->Initialize(), 0);
        frame = std::make_unique<RenderFrame>(core::DefaultAllocator(), *device, registry, 2, nullptr, nullptr,
                                              nullptr, ibl.get(), sky.get(), nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr);
        frame->SetProbes(probes.get());

        rhi::TextureDesc desc;
        desc.format = rhi::TextureFormat::RGBA8Unorm;
        desc.width = kTargetSize;
        desc.height = kTargetSize;
        desc.usage = rhi::TextureUsage::RenderTarget;
        ASSERT_EQ(device->CreateTexture(desc, target), core::ErrorCode::Ok);
        ASSERT_EQ(device->CreateTextureView(target, rhi::TextureViewDesc{}, targetView), core::ErrorCode::Ok);
        // The description is reused, so fields not set again keep their earlier values. This float
        // image is drawn to and then copied from, hence the two usages.
        desc.format = rhi::TextureFormat::RGBA32Float;
        desc.width = kProbeSize;
        desc.height = kProbeSize;
        desc.usage = rhi::TextureUsage::RenderTarget | rhi::TextureUsage::CopySrc;
        ASSERT_EQ(device->CreateTexture(desc, show), core::ErrorCode::Ok);
        ASSERT_EQ(device->CreateTextureView(show, rhi::TextureViewDesc{}, showView), core::ErrorCode::Ok);
        MakeShowPipeline();
        rhi::BufferDesc buffer;
        // Sixteen bytes hold four 32-bit floats, so mip 0 needs 32 * 32 * 16 = 16384 bytes;
        // smaller mips use only the start of the buffer.
        buffer.size = u64(kProbeSize) * kProbeSize * 16;
        buffer.usage = rhi::BufferUsage::CopyDst;
        buffer.memory = rhi::MemoryLocation::GpuToCpu;
        ASSERT_EQ(device->CreateBuffer(buffer, readback), core::ErrorCode::Ok);

        SkySnapshot snapshot;
        snapshot.skyMode = u32(SkyMode::Color);
        // The sky has no red at all, so red found in a face must come from the block, while a blue
        // of 0.25 marks open sky.
        snapshot.skyZenith = {0.0f, 0.0f, 0.25f};
        snapshot.skyBackgroundIntensity = 1.0f;
        snapshot.sunIntensity = 0.0f;
        scene.SetSky(snapshot);
        scene.SetAmbient({1.0f, 1.0f, 1.0f});
        // Seen from the origin, the point (3, 1.5, 1.5) lands on face +x at u = (1 - 1.5/3) / 2 =
        // 0.25 and likewise v = 0.25, which is where the test samples the block.
        Float4x4 world = Translation(3.0f, 1.5f, 1.5f);
        world(0, 0) = world(1, 1) = world(2, 2) = 1.5f;
        Record(cube.Get(), red.Get(), world);
        probe.id = 7;
        probe.halfExtents = {5.0f, 5.0f, 5.0f};
        probe.intensity = 1.0f;
        settings.clearColor = {0.0f, 0.0f, 0.0f, 1.0f};
        settings.targetTexture = target;
    }

    void MakeShowPipeline()
    {
        shaders::ShaderSystem& system = Shaders();
        system.RegisterSource(u8"test_probe_show", shaders::ShaderStage::Vertex, ShaderText(kProbeShowVertex), u8"main", {});
        system.RegisterSource(u8"test_probe_show", shaders::ShaderStage::Fragment, ShaderText(kProbeShowPixel), u8"main", {});
        rhi::BindGroupLayoutEntry const entry =
            rhi::BindGroupLayoutEntry::SampledTexture(0, rhi::ShaderStage::Fragment, rhi::TextureViewDimension::D2);
        ASSERT_EQ(device->CreateBindGroupLayout({{&entry, 1}, u8"show"}, showGroupLayout), core::ErrorCode::Ok);
        rhi::PipelineLayoutDesc layout;
        layout.bindGroupLayouts = {&showGroupLayout, 1};
        ASSERT_EQ(device->CreatePipelineLayout(layout, showLayout), core::ErrorCode::Ok);
        // This local hides the fixture's texture of the same name. Its format has to equal that of
        // the float image the pipeline draws into.
        rhi::ColorTargetState target;
        target.format = rhi::TextureFormat::RGBA32Float;
        rhi::RenderPipelineDesc pipeline;
        pipeline.layout = showLayout;
        pipeline.vertexModule = system.GetVariant(u8"test_probe_show", shaders::ShaderStage::Vertex, 0);
        pipeline.fragment = rhi::FragmentState{
            system.GetVariant(u8"test_probe_show", shaders::ShaderStage::Fragment, 0), {}, {&target, 1}};
        pipeline.primitive.cullMode = rhi::CullMode::None;
        pipeline.label = u8"test_probe_show";
        ASSERT_EQ(device->CreateRenderPipeline(pipeline, showPipeline), core::ErrorCode::Ok);
    }

    void TearDown() override
    {
        if (device != nullptr)
        {
            // The GPU must be finished with these objects before they are destroyed.
            device->WaitIdle();
            device->DestroyRenderPipeline(showPipeline);
            device->DestroyPipelineLayout(showLayout);
            device->DestroyBindGroupLayout(showGroupLayout);
            device->DestroyTextureView(showView);
            device->DestroyTexture(show);
            // The frame was given raw pointers to the three systems below, so it goes first. They
            // are reset by hand because members would otherwise live on until after the base
            // TearDown.
            frame.reset();
            probes.reset();
            sky.reset();
            ibl.reset();
            device->DestroyBuffer(readback);
            device->DestroyTextureView(targetView);
            device->DestroyTexture(target);
        }
        MeshRendererTest::TearDown();
    }

    // One frame: the probe assigned as the render subsystem does, one view of
    // the scene composed.
    std::vector<std::string> Compose(u32 frameIndex)
    {
        probes->BeginFrame();
        // The fixture's probe is passed anew on every call, so a test moves it simply by editing
        // the field before the next Compose.
        probes->Assign(&scene, Span<ReflectionProbe const>(&probe, 1));
        Submit(
            [&](rhi::CommandEncoder& encoder)
            {
                frame->Begin(encoder, frameIndex);
                frame->AddView(scene, camera, settings, targetView, rhi::TextureFormat::RGBA8Unorm, kTargetSize,
                               kTargetSize, nullptr, nullptr, nullptr);
                frame->End();
            });
        return PassNames(frame->Graph());
    }

    // Texels of one layer and mip of the prefiltered array (which cannot be
    // copied from), loaded texel for texel into a float image.
    std::vector<std::array<f32, 4>> Prefiltered(u32 layer, u32 mip)
    {
        u32 const size = kProbeSize >> mip;
        rhi::TextureViewDesc desc;
        // A plain 2D view of the array matches the layout entry and the shader's Texture2D; mip 0
        // in the shader's Load then means baseMipLevel here.
        desc.dimension = rhi::TextureViewDimension::D2;
        desc.baseMipLevel = mip;
        desc.baseArrayLayer = layer;
        rhi::TextureView* view = nullptr;
        // EXPECT is used since the ASSERT macros do not compile in a function that returns a
        // value.
        EXPECT_EQ(device->CreateTextureView(probes->PrefilterTexture(), desc, view), core::ErrorCode::Ok);
        rhi::BindGroupEntry const entry = rhi::BindGroupEntry::TextureEntry(view);
        rhi::BindGroup* group = nullptr;
        EXPECT_EQ(device->CreateBindGroup({showGroupLayout, {&entry, 1}, u8"show"}, group), core::ErrorCode::Ok);
        Submit(
            [&](rhi::CommandEncoder& encoder)
            {
                // Starting from Undefined drops the old contents, whatever state the previous call
                // left the image in. That is fine because the draw covers every texel that is
                // copied afterwards.
                encoder.TransitionTexture(show, rhi::ResourceState::Undefined, rhi::ResourceState::RenderTarget);
                rhi::RenderPassDesc pass;
                pass.colorAttachments[0].view = showView;
                pass.colorAttachmentCount = 1;
                rhi::RenderPassEncoder* render = encoder.BeginRenderPass(pass);
                render->SetViewport(0.0f, 0.0f, f32(size), f32(size), 0.0f, 1.0f);
                render->SetScissor(0, 0, size, size);
                render->SetPipeline(showPipeline);
                render->SetBindGroup(0, group, {});
                render->Draw(3, 1, 0, 0);
                render->End();
                encoder.TransitionTexture(show, rhi::ResourceState::RenderTarget, rhi::ResourceState::CopySrc);
                rhi::BufferTextureCopyRegion region;
                // Rows are packed without padding, which lets a single memcpy fetch them all: mip
                // 1 has 16 rows of 256 bytes, 4096 in total.
                region.bytesPerRow = size * 16;
                region.rowsPerImage = size;
                region.extent = {size, size, 1};
                encoder.CopyTextureToBuffer(show, readback, region);
            });
        // The group is released and the buffer mapped straight after Submit, so this relies on
        // Submit returning only when the GPU work is done.
        device->DestroyBindGroup(group);
        device->DestroyTextureView(view);
        std::vector<std::array<f32, 4>> texels(u64(size) * size);
        std::memcpy(texels.data(), readback->Map(), texels.size() * 16);
        readback->Unmap();
        return texels;
    }

    core::RefPtr<geometry::StaticMesh> cube = MakeCube();
    core::RefPtr<Material> red = materials::CreatePBR(u8"red", {1.0f, 0.0f, 0.0f, 1.0f}, 0.0f, 0.9f, u8"forward");
    std::unique_ptr<IBLSystem> ibl;
    std::unique_ptr<SkyPass> sky;
    std::unique_ptr<ReflectionProbeSystem> probes;
    std::unique_ptr<RenderFrame> frame;
    RendererRegistry registry;
    // The raw handles from here to the pipeline belong to the fixture and are given back to the
    // device in TearDown.
    rhi::Texture* target = nullptr;
    rhi::TextureView* targetView = nullptr;
    rhi::Buffer* readback = nullptr;
    rhi::Texture* show = nullptr;
    rhi::TextureView* showView = nullptr;
    rhi::BindGroupLayout* showGroupLayout = nullptr;
    rhi::PipelineLayout* showLayout = nullptr;
    rhi::RenderPipeline* showPipeline = nullptr;
    ViewCamera camera;
    ViewSettings settings;
    ReflectionProbe probe;
};

TEST_F(ProbeCaptureTest, AStillProbeIsCapturedOnceIntoItsLayersAndFiltered)
{
    // Both captures are declared ahead of the first Compose so that they span all frames of the
    // test.
    GpuLogCapture log;
    foundation::testing::LogCapture engineLog;
    std::vector<std::string> const first = Compose(0);
    std::string all;
    for (std::string const& name : first)
        all += name + " ";
    // Six faces of forward and sky, then the copy and four filtered mips of
    // each face, all before the view's own passes.
    EXPECT_EQ(Count(first, "forward"), 7u) << all;
    EXPECT_EQ(Count(first, "sky"), 7u) << all;
    EXPECT_EQ(Count(first, "probes.blit"), 6u) << all;
    EXPECT_EQ(Count(first, "probes.prefilter"), 24u) << all;
    u64 lastCapturePass = 0;
    for (u64 i = 0; i < first.size(); ++i)
        if (first[i].rfind("probes.", 0) == 0)
            lastCapturePass = i;
    u64 const prepass = u64(std::find(first.begin(), first.end(), std::string("depth.prepass")) - first.begin());
    EXPECT_LT(lastCapturePass, prepass) << all;
    EXPECT_TRUE(probes->SlotRecord(0).captured);
    EXPECT_FALSE(probes->SlotRecord(0).pending);

    // Face +x of slot 0 as a cube map lays it out: u runs toward -z, v
    // toward -y, so the block (at +y, +z) fills the top-left quarter.
    std::vector<std::array<f32, 4>> const face = Prefiltered(0, 0);
    // Both coordinates must stay below 1. For (0.25, 0.25) the index is 8 * 32 + 8 = 264, for
    // (0.75, 0.75) it is 24 * 32 + 24 = 792.
    auto at = [&](f32 u, f32 v) { return face[u64(v * kProbeSize) * kProbeSize + u64(u * kProbeSize)]; };
    std::array<f32, 4> const block = at(0.25f, 0.25f);
    std::array<f32, 4> const open = at(0.75f, 0.75f);
    EXPECT_GT(block[0], 0.05f);
    EXPECT_GT(block[0], 4.0f * block[2]) << "red at the top left";
    EXPECT_NEAR(open[0], 0.0f, 1e-3f);
    EXPECT_NEAR(open[2], 0.25f, 0.01f) << "the sky at the bottom right";
    EXPECT_LT(at(0.75f, 0.25f)[0], 1e-3f) << "not mirrored";
    EXPECT_LT(at(0.25f, 0.75f)[0], 1e-3f) << "not upside down";
    // Face -x sees only the sky.
    EXPECT_NEAR(Prefiltered(1, 0)[kProbeSize * kProbeSize / 2 + kProbeSize / 2][2], 0.25f, 0.01f);
    // The filtered mips of face +x are written: the block spreads into them.
    for (u32 mip = 1; mip < ReflectionProbeSystem::kMips; ++mip)
    {
        SCOPED_TRACE(mip);
        std::vector<std::array<f32, 4>> const texels = Prefiltered(0, mip);
        // Hides the fixture's material. The brightest texel is compared, as a mip need only
        // contain some red and some blue, not at a given place.
        f32 red = 0.0f;
        f32 blue = 0.0f;
        for (std::array<f32, 4> const& texel : texels)
        {
            red = std::max(red, texel[0]);
            blue = std::max(blue, texel[2]);
        }
        EXPECT_GT(red, 0.01f);
        EXPECT_GT(blue, 0.05f);
    }

    // Nothing moved: no second capture.
    for (u32 f = 1; f < 3; ++f)
    {
        std::vector<std::string> const names = Compose(f);
        EXPECT_EQ(Count(names, "probes.blit"), 0u);
        // The one forward pass left is the view's own.
        EXPECT_EQ(Count(names, "forward"), 1u);
    }
    // Moved by a hair: captured again.
    probe.position.x = std::nextafter(0.0f, 1.0f);
    EXPECT_EQ(Count(Compose(3), "probes.blit"), 6u);
    // The streamed message is evaluated only on failure, so front() is never called on an empty
    // list.
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    // The renderers were told of the six face passes: no ring ran short.
    for (foundation::testing::LoggedLine const& line : engineLog.lines)
        EXPECT_LT(line.level, core::LogLevel::Warning) << line.category << ": " << line.message;
}

} // namespace
} // namespace foundation::render::testing
