/*
 * Opens a validated device for a test, lets the test declare passes into a render graph, and hands
 * the drawn target back as bytes on the CPU. SetUp builds the shared objects; Frame imports the
 * target, calls the test's declaration, adds a copy into the readback buffer, submits, waits and
 * refills `pixels`, which Pixel indexes. Textures from MakeTexture go into one list and live until
 * TearDown. The half-float and sRGB helpers let a test work out the values it expects. If no
 * device opens, SetUp skips and `device` stays null, which TearDown and derived fixtures check.
 */
#pragma once
// A validated Vulkan device with the shader system over the data root, a
// render graph, owned textures with uploaded contents, a 320 x 180 RGBA8
// target and the frame loop: declare, copy the target out, submit, wait.
#include "Foundation/Core/Function.h"
#include "Foundation/RenderGraph/PassBuilder.h"
#include "Foundation/RenderGraph/RenderGraph.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Shaders/System/Host.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Support/ValidatedVulkanDevice.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace foundation::render::testing
{

using core::f32;
using core::f64;
using core::i32;
using core::u16;
using core::u32;
using core::u64;
using core::u8;
using rendergraph::RenderGraph;
using rendergraph::RGHandle;

inline constexpr u32 kWidth = 320;
inline constexpr u32 kHeight = 180;

// Normal numbers and zero only; rounds to nearest.
inline u16 FloatToHalf(f32 value)
{
    u32 bits = 0;
    std::memcpy(&bits, &value, 4);
    u32 const sign = (bits >> 16) & 0x8000u;
    // Moves the exponent from bias 127 to bias 15: 1.0 has the field 127, which becomes 15 and
    // ends as 0x3C00.
    i32 const exponent = i32((bits >> 23) & 0xFF) - 127 + 15;
    u32 mantissa = bits & 0x7FFFFFu;
    // Magnitudes below 2^-14 have no normal half, so they become a zero that keeps its sign.
    // HalfToFloat likewise reads exponent 0 as zero.
    if (exponent <= 0)
        return u16(sign);
    u32 half = sign | (u32(exponent) << 10) | (mantissa >> 13);
    // The 13 dropped bits decide the rounding, and a tie goes to the even half: 1 + 2^-11 stays
    // 0x3C00, while 1 + 3 * 2^-11 lies halfway above 0x3C01 and becomes 0x3C02. A carry out of the
    // mantissa runs into the exponent, which is right: 0x3FFF becomes 0x4000, or 2.0.
    if ((mantissa & 0x1FFFu) > 0x1000u || ((mantissa & 0x1FFFu) == 0x1000u && (half & 1u)))
        ++half;
    return u16(half);
}

inline f32 HalfToFloat(u16 half)
{
    u32 const sign = u32(half & 0x8000u) << 16;
    u32 const exponent = (half >> 10) & 0x1Fu;
    u32 const mantissa = half & 0x3FFu;
    // For exponents below 15 the unsigned subtraction wraps and adding 127 brings it back: 1 gives
    // 113, the field of 2^-14.
    u32 const bits = exponent == 0 ? sign : sign | ((exponent - 15 + 127) << 23) | (mantissa << 13);
    f32 value = 0.0f;
    std::memcpy(&value, &bits, 4);
    return value;
}

// What an RGBA16Float texel holds for `value`.
inline f32 AsHalf(f32 value)
{
    return HalfToFloat(FloatToHalf(value));
}

// Clamps to 0..1 first, then takes the linear toe or the power curve. 0.5 gives about 0.7354,
// which ToByte turns into 188.
inline f32 LinearToSrgb(f32 c)
{
    c = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

// Rounds to the nearest byte as a UNORM target does, halves going up: 0.5 is 127.5 and gives 128.
inline int ToByte(f32 c)
{
    c = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
    return int(std::lround(c * 255.0f));
}

// Plain handles without a destructor. Copies name the same GPU objects, which the fixture destroys
// from its own list, so a test must not destroy them.
struct OwnedTexture
{
    rhi::Texture* texture = nullptr;
    rhi::TextureView* view = nullptr;
    rhi::TextureFormat format = rhi::TextureFormat::Undefined;
    u32 width = 0;
    u32 height = 0;
};

class PassTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        std::string reason;
        // GTEST_SKIP returns from here with `device` still null. GoogleTest still runs TearDown
        // after a skip.
        if (!m_gpu.Open(reason))
            GTEST_SKIP() << reason;
        device = m_gpu.device;
        char const* root = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
        // A member, so the characters behind the view passed below live as long as the fixture.
        // Without the variable the path is "./Data".
        m_dataRoot = std::string(root != nullptr ? root : ".") + "/Data";
        m_fileSystem = std::make_unique<vfs::NativeFileSystem>(
            StringView(reinterpret_cast<char8_t const*>(m_dataRoot.data()), m_dataRoot.size()),
            core::DefaultAllocator());
        ASSERT_TRUE(m_host.Initialize(*device, *m_fileSystem, shaders::ShaderPackPolicy::CompileOnly));
        shaders = m_host.System();
        graph = std::make_unique<RenderGraph>(core::DefaultAllocator(), device, rendergraph::RenderGraphConfig{2});
        ASSERT_EQ(device->CreateCommandPool(rhi::QueueType::Graphics, m_pool), core::ErrorCode::Ok);
        // Starts at 0 like m_fenceValue, so the first frame signals and awaits 1.
        ASSERT_EQ(device->CreateFence(0, m_fence), core::ErrorCode::Ok);
        target = MakeTexture(rhi::TextureFormat::RGBA8Unorm, kWidth, kHeight,
                             rhi::TextureUsage::RenderTarget | rhi::TextureUsage::CopySrc);
        rhi::BufferDesc buffer;
        // Tightly packed RGBA8: 320 * 180 * 4 = 230400 bytes. Pixel relies on rows without
        // padding.
        buffer.size = u64(kWidth) * kHeight * 4;
        buffer.usage = rhi::BufferUsage::CopyDst;
        buffer.memory = rhi::MemoryLocation::GpuToCpu;
        buffer.label = u8"readback";
        ASSERT_EQ(device->CreateBuffer(buffer, m_readback), core::ErrorCode::Ok);
    }

    // Passes made by a test are destroyed in ReleasePasses, before the device.
    virtual void ReleasePasses() {}

    // The GPU must be idle before anything goes. Passes and graph are released while the device is
    // open, then the textures and the fixture's own objects, and the device closes last.
    void TearDown() override
    {
        if (device != nullptr)
        {
            device->WaitIdle();
            ReleasePasses();
            graph.reset();
            m_host.Shutdown();
            for (OwnedTexture& texture : m_textures)
            {
                device->DestroyTextureView(texture.view);
                device->DestroyTexture(texture.texture);
            }
            device->DestroyBuffer(m_readback);
            device->DestroyFence(m_fence);
            device->DestroyCommandPool(m_pool);
        }
        m_gpu.Close();
    }

    // With `data`, the caller must also give `bytesPerTexel`, since the upload size comes from it
    // and not from the format. Without `data` nothing is uploaded. Failures use EXPECT because
    // ASSERT cannot return from a function with a result.
    OwnedTexture MakeTexture(rhi::TextureFormat format, u32 width, u32 height, rhi::TextureUsage usage,
                             void const* data = nullptr, u32 bytesPerTexel = 0)
    {
        OwnedTexture owned{nullptr, nullptr, format, width, height};
        rhi::TextureDesc desc;
        desc.format = format;
        desc.width = width;
        desc.height = height;
        // Copying into the texture is allowed just when there is something to upload.
        desc.usage = usage | (data != nullptr ? rhi::TextureUsage::CopyDst : rhi::TextureUsage::None);
        desc.label = u8"test";
        EXPECT_EQ(device->CreateTexture(desc, owned.texture), core::ErrorCode::Ok);
        rhi::TextureViewDesc view;
        view.format = format;
        EXPECT_EQ(device->CreateTextureView(owned.texture, view, owned.view), core::ErrorCode::Ok);
        if (data != nullptr)
        {
            rhi::Queue* queue = device->GetQueue(rhi::QueueType::Graphics, 0);
            rhi::TransferBatch* batch = nullptr;
            EXPECT_EQ(queue->CreateTransferBatch(batch), rhi::kStatusOk);
            // Widened before multiplying; an image from MakeHdrImage has 320 * 180 * 8 = 460800
            // bytes, and `data` must hold that many.
            u64 const bytes = u64(width) * height * bytesPerTexel;
            batch->WriteTexture(owned.texture, core::Span<u8 const>(static_cast<u8 const*>(data), bytes),
                                rhi::TextureDataLayout{0, width * bytesPerTexel, height}, rhi::Extent3D{width, height, 1},
                                0, 0);
            EXPECT_EQ(batch->Submit(), rhi::kStatusOk);
            queue->DestroyTransferBatch(batch);
        }
        // The list's copy is what TearDown destroys, so a caller may drop or overwrite the
        // returned handles.
        m_textures.push_back(owned);
        return owned;
    }

    // An RGBA16Float image of kWidth x kHeight from a colour per pixel.
    template <class Colour>
    OwnedTexture MakeHdrImage(Colour&& colour)
    {
        // Four halves per pixel, row by row. Pixel (3, 2) starts at element (2 * 320 + 3) * 4 =
        // 2572.
        std::vector<u16> texels(u64(kWidth) * kHeight * 4);
        for (u32 y = 0; y < kHeight; ++y)
            for (u32 x = 0; x < kWidth; ++x)
            {
                std::array<f32, 4> const c = colour(x, y);
                for (u32 i = 0; i < 4; ++i)
                    texels[(u64(y) * kWidth + x) * 4 + i] = FloatToHalf(c[i]);
            }
        return MakeTexture(rhi::TextureFormat::RGBA16Float, kWidth, kHeight, rhi::TextureUsage::Sampled,
                           texels.data(), 8);
    }

    // An uploaded texture as the frame sees it: sampled, left sampled.
    RGHandle ImportSampled(OwnedTexture const& texture, StringView name = u8"input")
    {
        // ImportTarget takes the final state before the initial one; here both are ShaderRead.
        return graph->ImportTarget(name, texture.texture, texture.view, rhi::ResourceState::ShaderRead,
                                   rhi::ResourceState::ShaderRead);
    }

    // One frame: `declare` gets the imported target and declares into the
    // graph; the target is then copied out. Returns the graph's Execute result.
    int Frame(core::Function<void(RGHandle)> const& declare, u32 frameIndex = 0,
              rhi::ResourceState targetInitial = rhi::ResourceState::Undefined)
    {
        // The default Undefined for `targetInitial` promises nothing about old contents. To draw
        // over the last frame's picture, pass CopySrc, the state in which each frame leaves the
        // target.
        rhi::CommandEncoder* encoder = nullptr;
        EXPECT_EQ(m_pool->CreateEncoder(encoder), rhi::kStatusOk);
        graph->BeginFrame(int(frameIndex));
        graph->SetOutputSize(kWidth, kHeight);
        RGHandle const back =
            graph->ImportTarget(u8"target", target.texture, target.view, rhi::ResourceState::CopySrc, targetInitial);
        RGHandle const copy = graph->ImportBuffer(u8"readback", m_readback);
        declare(back);
        rhi::Texture* texture = target.texture;
        rhi::Buffer* readback = m_readback;
        // Added after `declare`, so the copy follows the test's passes. No pass reads the buffer,
        // hence the side-effect mark.
        rendergraph::PassBuilder(*graph->AddPass(u8"copy out", rendergraph::RGPassType::Copy))
            .HasSideEffects()
            .CopySrc(back)
            .CopyDst(copy)
            .SetCopyExecute(
                [texture, readback](rhi::CommandEncoder& commands)
                {
                    rhi::BufferTextureCopyRegion region;
                    region.bytesPerRow = kWidth * 4;
                    region.rowsPerImage = kHeight;
                    region.extent = {kWidth, kHeight, 1};
                    commands.CopyTextureToBuffer(texture, readback, region);
                });
        // Returned and not checked here, so the test decides which result it expects.
        int const result = graph->Execute(encoder);
        graph->EndFrame();
        rhi::CommandBuffer* commands = encoder->Finish();
        EXPECT_NE(commands, nullptr);
        // Every frame signals a value one higher than the last, so an earlier signal cannot
        // satisfy this wait.
        device->GetQueue(rhi::QueueType::Graphics, 0)->Submit({&commands, 1}, m_fence, ++m_fenceValue);
        // The encoder, the pool and the mapped memory may be touched only once the GPU has
        // finished with them.
        EXPECT_TRUE(m_fence->Wait(m_fenceValue, 30'000'000'000ull));
        m_pool->DestroyEncoder(encoder);
        m_pool->Reset();
        auto const* bytes = static_cast<u8 const*>(m_readback->Map());
        // Copied out before Unmap, so the bytes stay readable until the next Frame replaces them.
        pixels.assign(bytes, bytes + u64(kWidth) * kHeight * 4);
        m_readback->Unmap();
        return result;
    }

    // Four bytes, R first, in the last frame's copy; (10, 1) is at byte (320 + 10) * 4 = 1320.
    // Coordinates are not checked, and the pointer goes stale with the next Frame.
    u8 const* Pixel(u32 x, u32 y) const { return pixels.data() + (u64(y) * kWidth + x) * 4; }

    // A render pass that clears `target` to `colour`.
    void Clear(RGHandle handle, rhi::ClearColor colour)
    {
        // The load operation does the clearing, so the pass body is empty. NeverCull keeps the
        // pass even if nothing reads the result.
        rendergraph::PassBuilder(*graph->AddPass(u8"clear", rendergraph::RGPassType::Render))
            .SetColorTarget(0, handle, rhi::LoadOp::Clear, rhi::StoreOp::Store, colour)
            .NeverCull()
            .SetExecute([](rhi::RenderPassEncoder&) {});
    }

    // Matches the whole name, not a prefix.
    bool PassDeclared(char const* name) const
    {
        for (rendergraph::RenderGraphPass const* pass : graph->Passes())
        {
            if (pass->name == StringView(reinterpret_cast<char8_t const*>(name), std::strlen(name)))
                return true;
        }
        return false;
    }

    // Borrowed from m_gpu; null after a skipped SetUp.
    rhi::Device* device = nullptr;
    shaders::ShaderSystem* shaders = nullptr;
    std::unique_ptr<RenderGraph> graph;
    OwnedTexture target;
    std::vector<u8> pixels;

private:
    foundation::testing::ValidatedVulkanDevice m_gpu;
    std::string m_dataRoot;
    std::unique_ptr<vfs::NativeFileSystem> m_fileSystem;
    shaders::ShaderSystemHost m_host;
    rhi::CommandPool* m_pool = nullptr;
    rhi::Fence* m_fence = nullptr;
    // The value last submitted to m_fence; it must never go down.
    u64 m_fenceValue = 0;
    rhi::Buffer* m_readback = nullptr;
    std::vector<OwnedTexture> m_textures;
};

} // namespace foundation::render::testing
