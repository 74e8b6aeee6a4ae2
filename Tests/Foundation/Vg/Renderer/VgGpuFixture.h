/*
 * Runs vector drawing on a real GPU and hands the result to a test as bytes. SetUp builds the
 * device, shaders, target and readback buffer; MakeRenderer, Configure and Frame then follow in
 * that order, because the last two depend on the stencil support, sample count and blend space
 * that MakeRenderer settled. Frame and OwnFrame both end in ReadBack, which waits for the GPU and
 * fills `pixels`, where At looks values up. Log lines gather from SetUp until TearDown, which
 * fails the test on validation lines and on layer counts that have grown.
 */
#pragma once
// A 256 x 256 sRGB target on the machine's Vulkan driver with validation on,
// the engine's vector shaders and one frame: draw, prepare, layers, the pass,
// read back (and a PNG beside the log).
#include "Foundation/Gui/Hosting/VgShaders.h"
#include "Foundation/Image/Image.h"
#include "Foundation/Image/ImageIO.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Foundation/Vg/Context.h"
#include "Foundation/Vg/Fills.h"
#include "Foundation/Vg/Renderer/VGRendererModule.h"
#include "Foundation/Rhi/Log.h"
#include "Foundation/Rhi/Validation/ValidatedBackend.h"
#include "Foundation/Rhi/Validation/ValidatedDevice.h"
#include "Foundation/Rhi/Vulkan/VkBackend.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace foundation::vg::renderer::testing
{

// Default edge of the square target in pixels. The tests' literal coordinates, such as a clip fill
// of 256 x 256, rely on this size.
inline constexpr u32 kSize = 256;

// Channels from 0 to 255, widened from bytes so that expected values and tolerances are plain int
// arithmetic.
struct Rgba
{
    int r, g, b, a;
};

// `context` is the line list given to SetLogSink. The message is copied into a string, so it
// outlives the caller's buffer. The flag is ignored and each line kept; TearDown sorts out which
// ones count.
inline bool KeepValidationLine(void* context, bool, char const* message)
{
    static_cast<std::vector<std::string>*>(context)->push_back(message);
    return true;
}

// Vulkan with the Khronos layer, wrapped in the engine's validating layer: a
// test fails on anything either reports. One square BGRA sRGB target (with a
// UNORM view; 256 x 256 unless a derived fixture asks otherwise), the
// engine's vector shaders, and a frame: draw, prepare, layers, the pass,
// read back.
class VgGpuTest : public ::testing::Test
{
public:
    // Fixtures of other sizes derive and pass theirs.
    explicit VgGpuTest(u32 size = kSize) : m_size(size), m_height(size) {}
    VgGpuTest(u32 width, u32 height) : m_size(width), m_height(height) {}

    // A failed ASSERT or a skip returns from here at once and leaves the later members null.
    // GoogleTest still calls TearDown then, which is why that checks `device` and `m_backend`
    // before using them.
    void SetUp() override
    {
        // Installed before the backend exists, so that lines logged while it is being created are
        // kept too.
        rhi::SetLogSink(&KeepValidationLine, &m_lines);
        rhi::vk::VkBackendDesc backendDesc;
        backendDesc.validation = true;
        rhi::Backend* vulkan = nullptr;
        if (rhi::vk::CreateBackend(backendDesc, vulkan, core::DefaultAllocator()) != core::ErrorCode::Ok)
            GTEST_SKIP() << "no Vulkan instance on this machine (vkCreateInstance failed)";
        m_backend = rhi::validation::CreateValidatedBackend(vulkan, core::DefaultAllocator());
        ASSERT_NE(m_backend, nullptr);
        core::Span<rhi::Adapter* const> const adapters = m_backend->EnumerateAdapters();
        if (adapters.IsEmpty())
            GTEST_SKIP() << "the Vulkan loader lists no physical device";
        // Baselines for TearDown. The counts may already be above zero from an earlier test in the
        // process: starting at 2 and ending at 2 is a pass. They are taken before CreateDevice, so
        // messages from device creation count against this test.
        m_errors = rhi::vk::ValidationErrorCount();
        m_warnings = rhi::vk::ValidationWarningCount();
        ASSERT_EQ(adapters[0]->CreateDevice(rhi::DeviceDesc{}, device), core::ErrorCode::Ok);
        // Proves that the device is the wrapped one; with a bare Vulkan device the tests could
        // pass without the engine's own checks having run.
        ASSERT_NE(dynamic_cast<rhi::validation::ValidatedDevice*>(device), nullptr);
        // Without the variable the data is looked for in "./Data", relative to the working
        // directory.
        char const* root = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
        std::string const data = std::string(root != nullptr ? root : ".") + "/Data";
        m_files = std::make_unique<vfs::NativeFileSystem>(
            core::StringView(reinterpret_cast<char8_t const*>(data.data()), data.size()), core::DefaultAllocator());
        m_library = std::make_unique<gui::VgShaderLibrary>();
        ASSERT_TRUE(m_library->Load(*device, *m_files));
        ASSERT_EQ(device->CreateCommandPool(rhi::QueueType::Graphics, m_pool), core::ErrorCode::Ok);
        // The fence starts at 0, as m_fenceValue does, so the first submit signals 1.
        ASSERT_EQ(device->CreateFence(0, m_fence), core::ErrorCode::Ok);
        rhi::TextureDesc target =
            rhi::TextureDesc::RenderTarget(rhi::TextureFormat::BGRA8UnormSrgb, m_size, m_height, 1, u8"vg test target");
        // CopySrc is what lets ReadBack copy the finished picture out.
        target.usage = rhi::TextureUsage::RenderTarget | rhi::TextureUsage::CopySrc | rhi::TextureUsage::Sampled;
        // Declares the second format up front so that m_unormView can be made over the same
        // texels. Writes through the sRGB view are encoded and blended in linear light; writes
        // through the UNORM view are stored as they come.
        target.alternateViewFormat = rhi::TextureFormat::BGRA8Unorm;
        ASSERT_EQ(device->CreateTexture(target, m_target), core::ErrorCode::Ok);
        rhi::TextureViewDesc view;
        view.format = rhi::TextureFormat::BGRA8UnormSrgb;
        ASSERT_EQ(device->CreateTextureView(m_target, view, m_srgbView), core::ErrorCode::Ok);
        view.format = rhi::TextureFormat::BGRA8Unorm;
        ASSERT_EQ(device->CreateTextureView(m_target, view, m_unormView), core::ErrorCode::Ok);
        rhi::BufferDesc readback;
        // Four bytes a pixel with no row padding, 262144 bytes for 256 x 256. ReadBack's
        // bytesPerRow and its copy into `pixels` assume the same layout. The u64 cast keeps the
        // product from being computed in 32 bits.
        readback.size = u64(m_size) * m_height * 4;
        readback.usage = rhi::BufferUsage::CopyDst;
        readback.memory = rhi::MemoryLocation::GpuToCpu;
        readback.label = u8"vg readback";
        ASSERT_EQ(device->CreateBuffer(readback, m_readback), core::ErrorCode::Ok);
    }

    void TearDown() override
    {
        if (device != nullptr)
        {
            // A test may end with work still on the queue, such as uploads begun by Prepare, and
            // nothing below may be destroyed while the GPU uses it.
            device->WaitIdle();
            // Whatever was made from the device goes before the device itself.
            renderer.Dispose();
            targets.Destroy();
            m_library.reset();
            device->DestroyBuffer(m_readback);
            device->DestroyTextureView(m_srgbView);
            device->DestroyTextureView(m_unormView);
            device->DestroyTexture(m_target);
            device->DestroyFence(m_fence);
            device->DestroyCommandPool(m_pool);
            device->Destroy();
        }
        if (m_backend != nullptr)
        {
            // Destroyed before the counts are compared, so that messages raised during the
            // shutdown are included.
            m_backend->Destroy();
            EXPECT_EQ(rhi::vk::ValidationErrorCount(), m_errors) << "the Khronos layer reported errors";
            EXPECT_EQ(rhi::vk::ValidationWarningCount(), m_warnings) << "the Khronos layer reported warnings";
        }
        // The sink points at m_lines, which dies with the fixture, so it must be taken out here.
        rhi::SetLogSink(nullptr, nullptr);
        // rfind with position 0 tries the start of the line alone: it gives 0 for a line that
        // begins with "[Validation]" and npos for other log lines, which pass.
        for (std::string const& line : m_lines)
            EXPECT_NE(line.rfind("[Validation]", 0), 0u) << line;
    }

    // msaa: a 4-sample stencil-capable pass through VGPassTargets.
    void MakeRenderer(bool msaa, VGBlendSpace space = VGBlendSpace::Linear)
    {
        // Remembered so that Frame opens the kind of pass, on the view, that the renderer was set
        // up for.
        m_msaa = msaa;
        m_space = space;
        VGTargetConfig config;
        config.blendSpace = space;
        // Must agree with the view that Frame attaches: the UNORM one for Encoded, the sRGB one
        // for Linear.
        rhi::TextureFormat const format =
            space == VGBlendSpace::Encoded ? rhi::TextureFormat::BGRA8Unorm : rhi::TextureFormat::BGRA8UnormSrgb;
        if (msaa)
        {
            // Configure comes first because ConfigFor reports what it settled. That result
            // replaces the whole config, so the blend space is passed in again.
            targets.Configure(*device, 4);
            ASSERT_TRUE(targets.IsValid());
            config = targets.ConfigFor(space);
            ASSERT_EQ(config.samples, 4u);
            ASSERT_TRUE(targets.Create(format, m_size, m_height));
        }
        gui::VgShaderSet const& s = m_library->Set();
        ASSERT_EQ(renderer.Initialize(*device, *s.vertex, *s.pixel, format, 1, s.distanceField, s.gradRadial,
                                      s.gradConic, config, s.shadow, s.boxVertex, s.boxPixel, s.layer, s.blurVertex,
                                      s.blurPixel),
                  0);
        // Stencil fills are expected exactly when the multisampled pass was asked for.
        ASSERT_EQ(renderer.StencilFillsSupported(), msaa);
    }

    // Turns on the renderer's optional routes. Stencil fills follow what the renderer reports, so
    // the context does not record draws its pass cannot take; call this after MakeRenderer. A test
    // that wants the other route switches one setting off afterwards.
    void Configure(VGContext& context) const
    {
        context.SetStencilFills(renderer.StencilFillsSupported());
        context.SetLayers(true);
        context.SetAnalyticBoxes(true);
        context.SetPerPixelGradients(true);
    }

    // Draws one frame; the pixels land in `pixels` (RGBA) and in <name>.png.
    void Frame(VGContext& context, std::function<void(VGContext&)> const& draw, char const* name,
               rhi::ClearColor clear = {0, 0, 0, 1})
    {
        // Drops what an earlier frame recorded, so one context can serve several frames.
        context.Clear();
        draw(context);
        VGBatch& batch = context.GetBatch();
        // The same frame index 0 goes to Prepare, RenderLayers and Render. One index is enough
        // because ReadBack waits for the GPU before the next frame can begin.
        renderer.BeginFrame(0);
        VGRenderSlice const slice = renderer.Prepare(batch, 0, m_size, m_height);
        ASSERT_TRUE(slice.valid);
        rhi::CommandEncoder* encoder = nullptr;
        ASSERT_EQ(m_pool->CreateEncoder(encoder), rhi::kStatusOk);
        // Recorded ahead of BeginRenderPass, since render passes cannot nest and the main pass
        // uses the finished layers.
        renderer.RenderLayers(*encoder, 0, slice);
        rhi::TextureView* const view = m_space == VGBlendSpace::Encoded ? m_unormView : m_srgbView;
        // Undefined lets the old contents be discarded, which is fine because the pass clears. It
        // also spares ReadBack a transition back from CopySrc.
        encoder->TransitionTexture(m_target, rhi::ResourceState::Undefined, rhi::ResourceState::RenderTarget);
        rhi::RenderPassDesc desc;
        if (m_msaa)
            desc = targets.BeginPass(*encoder, view, clear, u8"vg test pass");
        else
        {
            desc.colorAttachmentCount = 1;
            desc.colorAttachments[0].view = view;
            desc.colorAttachments[0].loadOp = rhi::LoadOp::Clear;
            desc.colorAttachments[0].clearValue = clear;
            desc.label = u8"vg test pass";
        }
        rhi::RenderPassEncoder* pass = encoder->BeginRenderPass(desc);
        ASSERT_NE(pass, nullptr);
        renderer.Render(*pass, m_size, m_height, 0, slice);
        pass->End();
        ReadBack(*encoder, name);
        // A draw the renderer left out fails here, even if the pixels a test samples happen to
        // look right.
        EXPECT_EQ(renderer.LastRenderStats().skipped, 0u) << name;
    }

    // One frame drawn by the caller: `before` records outside the pass (given
    // the encoder), `inside` into a single-sampled pass on the sRGB view (the
    // UNORM one when `encoded`) cleared to `clear`; then the read back.
    void OwnFrame(std::function<void(rhi::CommandEncoder&)> const& before,
                  std::function<void(rhi::RenderPassEncoder&)> const& inside, char const* name,
                  rhi::ClearColor clear = {0, 0, 0, 1}, bool encoded = false)
    {
        rhi::CommandEncoder* encoder = nullptr;
        ASSERT_EQ(m_pool->CreateEncoder(encoder), rhi::kStatusOk);
        // Runs before the pass opens because copies and barriers of this kind belong outside one.
        before(*encoder);
        encoder->TransitionTexture(m_target, rhi::ResourceState::Undefined, rhi::ResourceState::RenderTarget);
        rhi::RenderPassDesc desc;
        desc.colorAttachmentCount = 1;
        desc.colorAttachments[0].view = encoded ? m_unormView : m_srgbView;
        desc.colorAttachments[0].loadOp = rhi::LoadOp::Clear;
        desc.colorAttachments[0].clearValue = clear;
        desc.label = u8"vg test pass";
        rhi::RenderPassEncoder* pass = encoder->BeginRenderPass(desc);
        ASSERT_NE(pass, nullptr);
        inside(*pass);
        pass->End();
        ReadBack(*encoder, name);
    }

    // Copies the target out after the pass, submits, waits and keeps the pixels.
    void ReadBack(rhi::CommandEncoder& encoderRef, char const* name)
    {
        rhi::CommandEncoder* encoder = &encoderRef;
        encoder->TransitionTexture(m_target, rhi::ResourceState::RenderTarget, rhi::ResourceState::CopySrc);
        rhi::BufferTextureCopyRegion region;
        region.bytesPerRow = m_size * 4;
        region.rowsPerImage = m_height;
        region.extent = {m_size, m_height, 1};
        encoder->CopyTextureToBuffer(m_target, m_readback, region);
        rhi::CommandBuffer* commands = encoder->Finish();
        ASSERT_NE(commands, nullptr);
        // Each submit signals a value one higher than the last, so the wait below cannot be
        // satisfied by an earlier frame.
        device->GetQueue(rhi::QueueType::Graphics, 0)->Submit({&commands, 1}, m_fence, ++m_fenceValue);
        // Must succeed before the encoder is destroyed, the pool reset or the buffer mapped: until
        // then the GPU may be reading the commands or writing the pixels.
        ASSERT_TRUE(m_fence->Wait(m_fenceValue, 30'000'000'000ull));
        m_pool->DestroyEncoder(encoder);
        m_pool->Reset();
        auto const* bytes = static_cast<u8 const*>(m_readback->Map());
        // Copied out, because the mapped pointer is no longer usable after Unmap.
        pixels.assign(bytes, bytes + u64(m_size) * m_height * 4);
        m_readback->Unmap();
        // The target is BGRA, so bytes 0 and 2 trade places: pure red arrives as 0, 0, 255, 255
        // and becomes 255, 0, 0, 255.
        for (usize i = 0; i < pixels.size(); i += 4)
            std::swap(pixels[i], pixels[i + 2]);
        // Written to the working directory, "vg-star-evenodd.png" for example. A failed save does
        // not fail the test; the line is just not printed.
        std::string const path = std::string("vg-") + name + ".png";
        image::Image const picture(m_size, m_height, image::PixelFormat::RGBA8, {pixels.data(), pixels.size()});
        if (image::io::SaveImage(picture, core::StringView(reinterpret_cast<char8_t const*>(path.data()), path.size()),
                                 image::io::ImageFileFormat::PNG, 90) == core::ErrorCode::Ok)
            std::printf("picture: %s\n", path.c_str());
    }

    // Needs a finished frame, with x below the width and y below the height. Rows are packed: at
    // width 256, (10, 2) starts at byte (2 * 256 + 10) * 4 = 2088.
    Rgba At(u32 x, u32 y) const
    {
        u8 const* p = pixels.data() + (usize(y) * m_size + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }

    // The reference holds until TearDown releases the library.
    gui::VgShaderSet const& Shaders() const { return m_library->Set(); }
    vfs::NativeFileSystem& DataFiles() const { return *m_files; }

    rhi::Device* device = nullptr;
    VGRenderer renderer;
    VGPassTargets targets;
    // RGBA rows from the top, replaced by each read back. A test that compares two frames copies
    // it in between.
    std::vector<u8> pixels;

protected:
    // Width and height of the target.
    u32 m_size;
    u32 m_height;

private:
    rhi::Backend* m_backend = nullptr;
    u32 m_errors = 0;
    u32 m_warnings = 0;
    std::vector<std::string> m_lines;
    std::unique_ptr<vfs::NativeFileSystem> m_files;
    std::unique_ptr<gui::VgShaderLibrary> m_library;
    rhi::CommandPool* m_pool = nullptr;
    rhi::Fence* m_fence = nullptr;
    u64 m_fenceValue = 0;
    rhi::Texture* m_target = nullptr;
    rhi::TextureView* m_srgbView = nullptr;
    rhi::TextureView* m_unormView = nullptr;
    rhi::Buffer* m_readback = nullptr;
    bool m_msaa = false;
    VGBlendSpace m_space = VGBlendSpace::Linear;
};

// Clamps first, then rounds halves away from zero: 0.5 gives 127.5 and so 128, and 1.2 gives 255.
inline int ToByte(f32 c)
{
    return int(std::lround(core::Clamp(c, 0.0f, 1.0f) * 255.0f));
}

// The byte an sRGB-encoded channel reads back as when drawn with `alpha`
// over `under` and blended in linear light.
inline int LinearBlendByte(f32 over, f32 alpha, f32 under)
{
    // Both colours are decoded, mixed, then encoded again. White at alpha 0.5 over black is 0.5 in
    // linear light, which encodes to about 0.735 and reads back as 188, where a mix of the encoded
    // values would give 128.
    f32 const c = core::SrgbToLinear(over) * alpha + core::SrgbToLinear(under) * (1.0f - alpha);
    // The sRGB curve has a straight part near zero and a power curve above it.
    f32 const encoded = c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
    return ToByte(encoded);
}

// Red, green and blue are compared. The alpha in `expected` is not looked at, so a test that cares
// about alpha checks it by itself.
inline void ExpectNear(Rgba actual, Rgba expected, int tolerance, char const* where)
{
    EXPECT_NEAR(actual.r, expected.r, tolerance) << where;
    EXPECT_NEAR(actual.g, expected.g, tolerance) << where;
    EXPECT_NEAR(actual.b, expected.b, tolerance) << where;
}


} // namespace foundation::vg::renderer::testing
