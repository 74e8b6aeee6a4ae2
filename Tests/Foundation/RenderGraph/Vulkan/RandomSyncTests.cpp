// Random graphs of render passes and copies on the machine's Vulkan driver
// with the validation layer on. Run under its synchronization checks (the
// CTest entry that sets them), every hazard between passes that the graph's
// barriers leave open is reported, and the test fails on any report.
#include "Foundation/RenderGraph/PassBuilder.h"
#include "Foundation/RenderGraph/RenderGraph.h"
#include "Foundation/Rhi/Vulkan/VkBackend.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace foundation::rendergraph
{
namespace
{

using rhi::LoadOp;
using rhi::ResourceState;
using rhi::StoreOp;
using rhi::TextureFormat;

// Builds frames out of random clears, loads and copies and lets the validation layer judge the
// barriers the graph puts between them. SetUp notes the layer's message counts as a baseline,
// Frame declares one graph, records it, submits it and waits for it, and the test compares the
// counts with the baseline after each frame. The only state carried from frame to frame is the
// graph itself, the imported target with its last state, and the fence value. No pixel is read
// back, so a wrong image would go unnoticed here; only messages and failed calls count.
constexpr u32 kSide = 16;
// Room for mip 0 of one layer at four bytes a texel, 16 * 16 * 4 = 1024 bytes, so a copy between a
// buffer and any mip fits.
constexpr u64 kBufferBytes = kSide * kSide * 4;

class RandomSync : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rhi::vk::VkBackendDesc desc;
        desc.validation = true;
        // GTEST_SKIP returns from SetUp and the test body does not run, but TearDown still does,
        // with whatever members were set by then.
        if (rhi::vk::CreateBackend(desc, m_backend, core::DefaultAllocator()) != core::ErrorCode::Ok)
            GTEST_SKIP() << "no Vulkan instance on this machine (vkCreateInstance failed)";
        core::Span<rhi::Adapter* const> adapters = m_backend->EnumerateAdapters();
        if (adapters.Size() == 0)
            GTEST_SKIP() << "the Vulkan loader lists no physical device";
        // Taken before the device exists, so messages from creating the device and the objects
        // below count against the test, while those of earlier tests in the process do not.
        m_errors = rhi::vk::ValidationErrorCount();
        m_warnings = rhi::vk::ValidationWarningCount();
        ASSERT_EQ(adapters[0]->CreateDevice(rhi::DeviceDesc{}, device), core::ErrorCode::Ok);
        queue = device->GetQueue(rhi::QueueType::Graphics, 0);
        ASSERT_NE(queue, nullptr);
        ASSERT_EQ(device->CreateCommandPool(rhi::QueueType::Graphics, m_pool), core::ErrorCode::Ok);
        ASSERT_EQ(device->CreateFence(0, m_fence), core::ErrorCode::Ok);
        rhi::TextureDesc targetDesc =
            rhi::TextureDesc::RenderTarget(TextureFormat::RGBA8Unorm, kSide, kSide, 1, u8"random target");
        // The target is drawn to and also picked as either end of a copy, so it needs both copy
        // usages on top of the render target one.
        targetDesc.usage = targetDesc.usage | rhi::TextureUsage::CopySrc | rhi::TextureUsage::CopyDst;
        ASSERT_EQ(device->CreateTexture(targetDesc, target), core::ErrorCode::Ok);
        ASSERT_EQ(device->CreateTextureView(target, {}, targetView), core::ErrorCode::Ok);
        graph = new RenderGraph(core::DefaultAllocator(), device, RenderGraphConfig{2});
    }

    void TearDown() override
    {
        // Without a device none of the later objects were made. The backend may still exist, when
        // no adapter was listed or CreateDevice failed, and is then the only thing to release.
        if (device == nullptr)
        {
            if (m_backend != nullptr)
                m_backend->Destroy();
            return;
        }
        // The GPU must be done with everything before it is destroyed. Objects then go before the
        // device that made them, and the device before its backend.
        device->WaitIdle();
        delete graph;
        device->DestroyTextureView(targetView);
        device->DestroyTexture(target);
        device->DestroyFence(m_fence);
        device->DestroyCommandPool(m_pool);
        device->Destroy();
        m_backend->Destroy();
    }

    // Texture i of a frame: mips and layers vary, all copyable and drawable.
    struct Resource
    {
        bool buffer = false;
        u32 mips = 1;
        u32 layers = 1;
        RGHandle handle;
    };

    // One random frame: declared, recorded, submitted and waited for.
    void Frame(std::mt19937& random, int index)
    {
        rhi::CommandEncoder* encoder = nullptr;
        ASSERT_EQ(m_pool->CreateEncoder(encoder), rhi::kStatusOk);
        // Alternates between 0 and 1, matching the 2 given to RenderGraphConfig.
        graph->BeginFrame(index % 2);
        graph->SetOutputSize(kSide, kSide);
        std::vector<Resource> resources;
        // Three to five transients, about one in four a buffer. With the target added below,
        // passes choose among four to six resources.
        int const count = 3 + static_cast<int>(random() % 3);
        for (int r = 0; r < count; ++r)
        {
            Resource resource;
            resource.buffer = random() % 4 == 0;
            std::string const name = "r" + std::to_string(r);
            core::BasicStringView<char8_t> const label(reinterpret_cast<char8_t const*>(name.data()), name.size());
            if (resource.buffer)
            {
                resource.handle = graph->CreateTransientBuffer(
                    label, RGBufferDesc{kBufferBytes, rhi::BufferUsage::CopySrc | rhi::BufferUsage::CopyDst});
            }
            else
            {
                // One to three mips and one or two layers, so up to six subresources that can each
                // be in a different state. The smallest mip is 16 >> 2 = 4 texels wide.
                resource.mips = 1 + random() % 3;
                resource.layers = 1 + random() % 2;
                RGTextureDesc desc(TextureFormat::RGBA8Unorm, kSide, kSide);
                desc.mipLevels = resource.mips;
                desc.arrayLayers = resource.layers;
                desc.usage = rhi::TextureUsage::CopySrc | rhi::TextureUsage::CopyDst;
                resource.handle = graph->CreateTransient(label, desc);
                // Made readable after every write: the next access starts from shader read.
                if (random() % 4 == 0)
                    graph->RequireReadableAfterWrite(resource.handle);
            }
            resources.push_back(resource);
        }
        Resource back;
        // The target keeps its contents and state across frames: m_targetState says how the last
        // frame left it, Undefined in the first frame and CopySrc from then on. It must match what
        // the graph was asked for, or the first barrier would start from the wrong state.
        back.handle = graph->ImportTarget(u8"target", target, targetView, ResourceState::CopySrc, m_targetState);
        resources.push_back(back);
        m_targetState = ResourceState::CopySrc;

        int const passes = 2 + static_cast<int>(random() % 8);
        for (int p = 0; p < passes; ++p)
        {
            std::string const name = "p" + std::to_string(p);
            core::BasicStringView<char8_t> const label(reinterpret_cast<char8_t const*>(name.data()), name.size());
            Resource const& a = resources[random() % resources.size()];
            Resource const& b = resources[random() % resources.size()];
            // A copy of the whole buffer onto itself would overlap, which Vulkan forbids. The pass
            // is dropped, so a frame can hold fewer passes than were drawn.
            if (a.buffer && a.handle == b.handle)
                continue;
            // A texture picked twice always becomes a render pass, so the copies below have two
            // different resources.
            if (!a.buffer && (random() % 2 == 0 || a.handle == b.handle))
            {
                // Drawn into one mip and layer, cleared or loaded, never drawn over.
                RGSubresourceRange range;
                // A texture with a single subresource keeps the default range. The braces also fix
                // the order of the two random draws, left to right, so a seed gives the same
                // frames with every compiler.
                if (a.mips * a.layers > 1)
                    range = {static_cast<u32>(random() % a.mips), 1, static_cast<u32>(random() % a.layers), 1};
                // Load makes the pass read what earlier passes wrote, Clear only writes, so the
                // two ask for different dependencies.
                LoadOp const load = random() % 2 == 0 ? LoadOp::Load : LoadOp::Clear;
                PassBuilder(*graph->AddPass(label, RGPassType::Render))
                    .SetColorTarget(0, a.handle, load, StoreOp::Store, {0.5f, 0, 0, 1}, range)
                    .HasSideEffects()
                    .SetExecute([](rhi::RenderPassEncoder&) {});
                continue;
            }
            // A copy of one mip and layer (or of the buffer) from a to b, the
            // smaller of the two mips in extent.
            u32 const fromMip = a.buffer ? 0 : static_cast<u32>(random() % a.mips);
            u32 const toMip = b.buffer ? 0 : static_cast<u32>(random() % b.mips);
            u32 const fromLayer = a.buffer ? 0 : static_cast<u32>(random() % a.layers);
            u32 const toLayer = b.buffer ? 0 : static_cast<u32>(random() % b.layers);
            // Buffers count as mip 0. From mip 0 to mip 2 this gives 16 >> 2 = 4, a 4x4 corner of
            // the source that fills the destination mip.
            u32 const extent = kSide >> std::max(fromMip, toMip);
            RGHandle const from = a.handle;
            RGHandle const to = b.handle;
            bool const fromBuffer = a.buffer;
            bool const toBuffer = b.buffer;
            // The callback runs during Execute, after this iteration has ended, so it captures
            // values. Handles are turned into real buffers and textures only there.
            PassBuilder(*graph->AddPass(label, RGPassType::Copy))
                .CopySrc(from)
                .CopyDst(to)
                .HasSideEffects()
                .SetCopyExecute(
                    [this, from, to, fromBuffer, toBuffer, fromMip, toMip, fromLayer, toLayer,
                     extent](rhi::CommandEncoder& commands)
                    {
                        rhi::BufferTextureCopyRegion region;
                        // Rows are packed tightly: an extent of 8 gives 32 bytes a row and 256
                        // bytes in all. Only the two mixed copies use this region.
                        region.bytesPerRow = extent * 4;
                        region.rowsPerImage = extent;
                        region.extent = {extent, extent, 1};
                        if (fromBuffer && toBuffer)
                        {
                            commands.CopyBufferToBuffer(graph->GetBuffer(from), 0, graph->GetBuffer(to), 0,
                                                        kBufferBytes);
                        }
                        else if (fromBuffer)
                        {
                            region.mipLevel = toMip;
                            region.arrayLayer = toLayer;
                            commands.CopyBufferToTexture(graph->GetBuffer(from), graph->GetTexture(to), region);
                        }
                        else if (toBuffer)
                        {
                            region.mipLevel = fromMip;
                            region.arrayLayer = fromLayer;
                            commands.CopyTextureToBuffer(graph->GetTexture(from), graph->GetBuffer(to), region);
                        }
                        else
                        {
                            commands.CopyTextureToTexture(
                                graph->GetTexture(from), graph->GetTexture(to),
                                rhi::TextureCopyRegion{fromMip, fromLayer, toMip, toLayer, {extent, extent, 1}});
                        }
                    });
        }
        ASSERT_EQ(graph->Execute(encoder), 0);
        graph->EndFrame();
        rhi::CommandBuffer* commands = encoder->Finish();
        ASSERT_NE(commands, nullptr);
        // The value rises by one with each submit, so a wait can't be satisfied by an earlier
        // frame.
        queue->Submit({&commands, 1}, m_fence, ++m_fenceValue);
        ASSERT_TRUE(m_fence->Wait(m_fenceValue, ~u64(0)));
        // Command buffers may not be freed or reset while the GPU still runs them, hence only
        // after the wait.
        m_pool->DestroyEncoder(encoder);
        m_pool->Reset();
    }

    RenderGraph* graph = nullptr;
    rhi::Device* device = nullptr;
    rhi::Queue* queue = nullptr;
    rhi::Texture* target = nullptr;
    rhi::TextureView* targetView = nullptr;
    u64 m_errors = 0;
    u64 m_warnings = 0;

private:
    rhi::Backend* m_backend = nullptr;
    rhi::CommandPool* m_pool = nullptr;
    rhi::Fence* m_fence = nullptr;
    u64 m_fenceValue = 0;
    ResourceState m_targetState = ResourceState::Undefined;
};

TEST_F(RandomSync, RandomFramesOfDrawsAndCopiesLeaveNoHazard)
{
    // The fixed seed makes a failing frame number reproducible, provided all frames before it run
    // too, since they share one generator.
    std::mt19937 random(7);
    // A failed ASSERT inside Frame only returns from Frame, so the loop has to look for it before
    // starting another.
    for (int frame = 0; frame < 400 && !HasFatalFailure(); ++frame)
    {
        Frame(random, frame);
        // Checked per frame, after its work has finished, so the message names the frame that
        // caused the report.
        ASSERT_EQ(rhi::vk::ValidationErrorCount(), m_errors) << "frame " << frame;
        ASSERT_EQ(rhi::vk::ValidationWarningCount(), m_warnings) << "frame " << frame;
    }
}

} // namespace
} // namespace foundation::rendergraph
