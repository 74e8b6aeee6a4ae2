// Queues, fences, transfer batches and the swap chain.
#include "Foundation/Rhi/WebGpu/Support/WebGpuFixture.h"
#include "Foundation/Rhi/WebGpu/WebGpuCommands.h"
#include "Foundation/Rhi/WebGpu/WebGpuQueue.h"
#include "Foundation/Rhi/WebGpu/WebGpuSwapChain.h"

#include <cstring>

namespace foundation::rhi::webgpu::testing
{
namespace
{

// The tests share one device, its graphics queue, a command pool and at most one fence. Finished
// makes something to submit, MakeFence makes something to wait on, and the fake decides when the
// work counts as done: `holdWork` keeps the completion callbacks back until ReleaseHeld.
class WebGpuSubmissionTest : public WebGpuTest
{
protected:
    WebGpuSubmissionTest()
    {
        MakeDevice();
        queue = static_cast<WebGpuQueue*>(device->GetQueue(QueueType::Graphics, 0));
        EXPECT_EQ(device->CreateCommandPool(QueueType::Graphics, pool), ErrorCode::Ok);
    }
    ~WebGpuSubmissionTest() override
    {
        // Tests that make no fence arrive here with a null pointer, so DestroyFence has to accept
        // one.
        device->DestroyFence(fence);
        device->DestroyCommandPool(pool);
    }

    // `count` finished command buffers, each from an encoder of its own.
    std::vector<CommandBuffer*> Finished(int count)
    {
        std::vector<CommandBuffer*> buffers;
        for (int i = 0; i < count; ++i)
        {
            CommandEncoder* encoder = nullptr;
            EXPECT_EQ(pool->CreateEncoder(encoder), kStatusOk);
            buffers.push_back(encoder->Finish());
        }
        return buffers;
    }

    // The fence is stored in the fixture, and the destructor releases it. A second call in the
    // same test would overwrite the first pointer, so call it once per test.
    Fence* MakeFence(u64 initial = 0)
    {
        EXPECT_EQ(device->CreateFence(initial, fence), ErrorCode::Ok);
        return fence;
    }

    WebGpuQueue* queue = nullptr;
    CommandPool* pool = nullptr;
    Fence* fence = nullptr;
};

// The queue passes on at most 16 command buffers at a time, so 20 of them become one submission of
// 16 and one of 4.
TEST_F(WebGpuSubmissionTest, CommandBuffersGoInGroupsOfSixteenAndEachIsReleasedAfterIt)
{
    std::vector<CommandBuffer*> const buffers = Finished(20);
    FakeWebGpu().calls.clear();
    queue->Submit(Span<CommandBuffer* const>(buffers.data(), buffers.size()));
    std::vector<FakeCall> const submits = FakeWebGpu().CallsOf("wgpuQueueSubmitForIndex");
    ASSERT_EQ(submits.size(), 2u);
    EXPECT_EQ(submits[0].args[0], 16u);
    EXPECT_EQ(submits[1].args[0], 4u);
    EXPECT_EQ(FakeWebGpu().CountOf("wgpuCommandBufferRelease"), 20u);

    FakeWebGpu().calls.clear();
    // The first submission used up the WebGPU handle inside this buffer. Submitting it again finds
    // nothing to pass on, and with no fence to signal no WebGPU call is made at all.
    queue->Submit(Span<CommandBuffer* const>(buffers.data(), 1));
    EXPECT_EQ(FakeWebGpu().CountOf("wgpuQueueSubmitForIndex"), 0u) << "a submitted buffer holds nothing";
}

// A fence is signalled from the completion of a submission, so with a fence even an empty list has
// to be submitted, with 0 command buffers. The value moves when the callback runs, which takes a
// Pump.
TEST_F(WebGpuSubmissionTest, AnEmptySubmissionWithAFenceStillSignalsIt)
{
    MakeFence();
    queue->Submit(Span<CommandBuffer* const>(), fence, 5);
    EXPECT_EQ(FakeWebGpu().CallsOf("wgpuQueueSubmitForIndex")[0].args[0], 0u);
    EXPECT_EQ(fence->CompletedValue(), 0u) << "not before events are processed";
    Pump();
    EXPECT_EQ(fence->CompletedValue(), 5u);
}

TEST_F(WebGpuSubmissionTest, AFenceWaitsForItsSubmissionWithOneBlockingPoll)
{
    MakeFence();
    // The completion callback is held back, so Wait cannot succeed by seeing it. It has to block
    // on the submission noted for the value 3 and then mark the fence itself.
    FakeWebGpu().holdWork = true;
    std::vector<CommandBuffer*> const buffers = Finished(1);
    queue->Submit(Span<CommandBuffer* const>(buffers.data(), 1), fence, 3);
    // Only the polls made by Wait should be counted, so those of the submission are dropped.
    FakeWebGpu().calls.clear();
    EXPECT_TRUE(fence->Wait(3, kWaitForever));
    std::vector<FakeCall> const polls = FakeWebGpu().CallsOf("wgpuDevicePoll");
    ASSERT_EQ(polls.size(), 1u);
    EXPECT_NE(polls[0].args[1], 0u) << "on the noted submission";
    EXPECT_EQ(fence->CompletedValue(), 3u);

    // A value nothing signals: a time-out of 0 polls once, a finite one
    // gives up when it has passed, an unbounded wait after its rounds.
    u64 before = FakeWebGpu().nonBlockingPolls;
    EXPECT_FALSE(fence->Wait(4, 0));
    EXPECT_EQ(FakeWebGpu().nonBlockingPolls - before, 1u);
    EXPECT_FALSE(fence->Wait(4, 2000000));
    // The finite wait before this polls as often as its time allows, so the starting count is read
    // again. The wait below must stop after kPumpRoundsWithDevice rounds; otherwise waiting for a
    // value that nobody signals would hang.
    before = FakeWebGpu().nonBlockingPolls;
    EXPECT_FALSE(fence->Wait(4, kWaitForever));
    EXPECT_EQ(FakeWebGpu().nonBlockingPolls - before, u64(kPumpRoundsWithDevice));

    // The signal held back arrives late and changes nothing.
    FakeWebGpu().ReleaseHeld();
    Pump();
    EXPECT_EQ(fence->CompletedValue(), 3u);
}

// The callback is still outstanding when the fence is destroyed, so it must not rely on the fence
// being alive. There is no value left to check afterwards, and reaching the end is the result.
TEST_F(WebGpuSubmissionTest, ADestroyedFenceIsNotTouchedByALateSignal)
{
    MakeFence();
    FakeWebGpu().holdWork = true;
    queue->Submit(Span<CommandBuffer* const>(), fence, 1);
    device->DestroyFence(fence);
    FakeWebGpu().ReleaseHeld();
    Pump();
    SUCCEED() << "the sanitizer would see the callback touch the freed fence";
}

// The buffer stays mapped and is not flushed, so it is Submit that has to find the changes. Frames
// 0, 1 and 3 write the values 1, 2 and 4, and frame 2 leaves the byte alone, which makes 3 uploads
// in 4 submissions.
TEST_F(WebGpuSubmissionTest, AMappedBufferUploadsAtEachSubmissionOnlyWhenItChanged)
{
    WebGpuBuffer* buffer = MakeBuffer(16, MemoryLocation::CpuToGpu);
    auto* bytes = static_cast<u8*>(buffer->Map());
    for (int frame = 0; frame < 4; ++frame)
    {
        if (frame != 2)
            bytes[0] = u8(frame + 1);
        // Even a submission without command buffers or a fence uploads the changed buffers.
        queue->Submit(Span<CommandBuffer* const>());
    }
    EXPECT_EQ(buffer->UploadCount(), 3u) << "frame 2 changed nothing";
    Destroy(buffer);
}

// A queue write must have an offset and a size that are multiples of four. Padding the size is
// harmless only where the extra bytes lie beyond the end the caller asked for; anywhere else it
// would overwrite live data.
TEST_F(WebGpuSubmissionTest, UnalignedWritesArePaddedOnlyIntoTheBuffersOwnRounding)
{
    WebGpuBuffer* small = MakeBuffer(6);
    WebGpuBuffer* end = MakeBuffer(14);
    WebGpuBuffer* middle = MakeBuffer(16);
    TransferBatch* batch = nullptr;
    ASSERT_EQ(queue->CreateTransferBatch(batch), kStatusOk);
    u8 const six[6] = {1, 2, 3, 4, 5, 6};
    batch->WriteBuffer(small, 0, Span<u8 const>(six, 6));
    // The write ends at 8 + 6 = 14, exactly the buffer's requested end, and the buffer really has
    // 16 bytes. It can grow to 8 bytes and touch only the rounding.
    batch->WriteBuffer(end, 8, Span<u8 const>(six, 6));
    // This one ends at 6 inside a 16-byte buffer, so padding it would zero bytes 6 and 7, which
    // belong to the caller. It is refused, as is the next one for its offset of 2.
    batch->WriteBuffer(middle, 0, Span<u8 const>(six, 6));
    batch->WriteBuffer(middle, 2, Span<u8 const>(six, 4));
    batch->WriteBuffer(middle, 4, Span<u8 const>(six, 4));
    // The list is emptied after the WriteBuffer calls, yet three writes are found later: the batch
    // keeps them until Submit.
    FakeWebGpu().calls.clear();
    EXPECT_EQ(batch->Submit(), kStatusOk);
    std::vector<FakeCall> const writes = FakeWebGpu().CallsOf("wgpuQueueWriteBuffer");
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].args, (std::vector<u64>{0, 8}));
    EXPECT_EQ(writes[0].bytes, (std::vector<u8>{1, 2, 3, 4, 5, 6, 0, 0}));
    EXPECT_EQ(writes[1].args, (std::vector<u64>{8, 8}));
    EXPECT_EQ(writes[2].args, (std::vector<u64>{4, 4}));
    EXPECT_EQ(Texts(true).size(), 2u) << "the write in the middle and the unaligned offset";
    EXPECT_EQ(FakeWebGpu().CountOf("wgpuQueueOnSubmittedWorkDone"), 1u) << "Submit waits for the queue";
    // The counter adds up the five sizes asked for, 6 + 6 + 6 + 4 + 4 = 26, and not the 20 padded
    // bytes that reached the queue.
    EXPECT_EQ(device->Counters().transferBytes, 26u);
    queue->DestroyTransferBatch(batch);
    Destroy(small);
    Destroy(end);
    Destroy(middle);
}

// BC1 stores each 4x4 block in 8 bytes, so 30 texels need 8 blocks, or 64 bytes, in a row. Eight
// such rows make the 512 bytes of data. The copy size must be whole blocks too, so 30 by 30 is
// sent as 32 by 32.
TEST_F(WebGpuSubmissionTest, CompressedTextureWritesCoverWholeBlocks)
{
    TextureDesc desc;
    desc.format = TextureFormat::BC1RGBAUnorm;
    desc.width = 30;
    desc.height = 30;
    desc.usage = TextureUsage::CopyDst;
    Texture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(desc, texture), ErrorCode::Ok);
    TransferBatch* batch = nullptr;
    ASSERT_EQ(queue->CreateTransferBatch(batch), kStatusOk);
    std::vector<u8> const data(512, 1);
    batch->WriteTexture(texture, Span<u8 const>(data.data(), data.size()), TextureDataLayout{0, 64, 0}, {30, 30, 1}, 0,
                        0);
    MakeFence();
    // Unlike Submit, this does not wait for the queue; the fence value 2 tells when the work is
    // done.
    EXPECT_EQ(batch->SubmitAsync(fence, 2), kStatusOk);
    std::vector<FakeCall> const writes = FakeWebGpu().CallsOf("wgpuQueueWriteTexture");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].args, (std::vector<u64>{512, 32, 32, 1}));
    EXPECT_TRUE(fence->Wait(2, kWaitForever));
    queue->DestroyTransferBatch(batch);
    device->DestroyTexture(texture);
}

// A surface is made once per test, and the swap chain is left to the test, because the fake's
// surface formats must be set before Make negotiates with them.
class WebGpuSwapChainTest : public WebGpuSubmissionTest
{
protected:
    WebGpuSwapChainTest()
    {
        int window = 0;
        int display = 0;
        EXPECT_EQ(backend->CreateSurface(&window, &display, surface, SurfacePlatform::X11), ErrorCode::Ok);
    }
    ~WebGpuSwapChainTest() override
    {
        // The swap chain presents to the surface, so it goes first.
        device->DestroySwapChain(swapChain);
        device->DestroySurface(surface);
    }

    Status Make(TextureFormat format, u32 width = 64, u32 bufferCount = 3)
    {
        SwapChainDesc desc;
        desc.width = width;
        desc.height = 64;
        desc.format = format;
        desc.bufferCount = bufferCount;
        // The error code is wrapped in a Status so that the tests can compare creation with the
        // same constants as the other swap chain calls.
        return Status(device->CreateSwapChain(surface, desc, swapChain));
    }

    Surface* surface = nullptr;
    SwapChain* swapChain = nullptr;
};

WGPUTextureFormat Wgpu(TextureFormat format)
{
    return ToWgpuTextureFormat(format);
}

// The requested RGBA8UnormSrgb is not offered. The device prefers a format that keeps the sRGB
// encoding, even though the surface lists the plain one first, and falls back to a plain one only
// when no sRGB format exists.
TEST_F(WebGpuSwapChainTest, TheFormatIsNegotiatedWithTheSurfaceAndANonSrgbOneIsWarnedAbout)
{
    FakeWebGpu().surfaceFormats = {Wgpu(TextureFormat::BGRA8Unorm), Wgpu(TextureFormat::BGRA8UnormSrgb)};
    ASSERT_EQ(Make(TextureFormat::RGBA8UnormSrgb), kStatusOk);
    EXPECT_EQ(swapChain->Format(), TextureFormat::BGRA8UnormSrgb);
    EXPECT_EQ(FakeWebGpu().lastConfiguration.format, Wgpu(TextureFormat::BGRA8UnormSrgb));
    std::vector<std::string> info = Texts(false);
    EXPECT_EQ(info.back(), "[RHI] swapchain surface format: requested RGBA8UnormSrgb, negotiated BGRA8UnormSrgb");
    device->DestroySwapChain(swapChain);

    // With the log emptied, exactly two lines are expected: the negotiation result and then the
    // warning.
    log.lines.clear();
    FakeWebGpu().surfaceFormats = {Wgpu(TextureFormat::BGRA8Unorm)};
    ASSERT_EQ(Make(TextureFormat::RGBA8UnormSrgb), kStatusOk);
    EXPECT_EQ(swapChain->Format(), TextureFormat::BGRA8Unorm);
    info = Texts(false);
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[1],
              "[RHI] swapchain negotiated a NON-sRGB format (BGRA8Unorm) - the surface offered no sRGB target; "
              "output may look washed out where the final pass assumes encode-on-write");
    device->DestroySwapChain(swapChain);

    // A surface that offers no formats cannot be presented to by this adapter, so creation fails
    // instead of guessing a format.
    FakeWebGpu().surfaceFormats.clear();
    EXPECT_EQ(Make(TextureFormat::BGRA8Unorm), kStatusNotSupported);
    EXPECT_EQ(swapChain, nullptr);
    EXPECT_EQ(Texts(true).back(), "[webgpu] this adapter cannot present to the window surface - set "
                                  "ENV_WEBGPU_ADAPTER=<index> (adapter list logged at startup)");
}

// Acquire and Present alternate, and presenting without an acquired image is an error. The image
// index is counted by the swap chain: it steps on before each image is handed out and wraps at the
// buffer count of 3, giving 1, 2, 0.
TEST_F(WebGpuSwapChainTest, ImagesAreCountedHeldAndPresented)
{
    FakeWebGpu().surfaceFormats = {Wgpu(TextureFormat::BGRA8UnormSrgb)};
    ASSERT_EQ(Make(TextureFormat::BGRA8UnormSrgb), kStatusOk);
    EXPECT_EQ(swapChain->Present(queue), kStatusInvalidArgument) << "nothing acquired";
    EXPECT_EQ(swapChain->CurrentTexture(), nullptr);
    std::vector<u32> indexes;
    u64 firstId = 0;
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ(swapChain->AcquireNextImage(), kStatusOk);
        indexes.push_back(swapChain->CurrentImageIndex());
        ASSERT_NE(swapChain->CurrentTextureView(), nullptr);
        if (i == 0)
            firstId = swapChain->CurrentTextureView()->UniqueId();
        EXPECT_EQ(swapChain->CurrentTextureView()->UniqueId(), firstId) << "one view identity for every image";
        EXPECT_EQ(swapChain->Present(queue), kStatusOk);
    }
    EXPECT_EQ(indexes, (std::vector<u32>{1, 2, 0}));

    // Outdated has a status of its own, so a caller can tell that it should reconfigure. A
    // time-out is reported as Unknown.
    FakeWebGpu().textureStatus = WGPUSurfaceGetCurrentTextureStatus_Outdated;
    EXPECT_EQ(swapChain->AcquireNextImage(), kStatusOutOfDate);
    FakeWebGpu().textureStatus = WGPUSurfaceGetCurrentTextureStatus_Timeout;
    EXPECT_EQ(swapChain->AcquireNextImage(), kStatusUnknown);
    // A suboptimal image is still usable, so the acquire succeeds. The size then comes from the
    // image itself, 80 by 48, and not from the configured 64 by 64.
    FakeWebGpu().textureStatus = WGPUSurfaceGetCurrentTextureStatus_SuccessSuboptimal;
    FakeWebGpu().surfaceWidth = 80;
    FakeWebGpu().surfaceHeight = 48;
    ASSERT_EQ(swapChain->AcquireNextImage(), kStatusOk);
    EXPECT_EQ(swapChain->Width(), 80u) << "the image's own size";
    EXPECT_EQ(swapChain->CurrentTexture()->Desc().height, 48u);
}

// A width of 0 is enough to put off the configuration, since WebGPU refuses to configure a surface
// with an empty size. The swap chain still exists, and Resize does the work later.
TEST_F(WebGpuSwapChainTest, AZeroSizedSwapChainIsConfiguredByItsFirstResize)
{
    FakeWebGpu().surfaceFormats = {Wgpu(TextureFormat::BGRA8UnormSrgb)};
    FakeWebGpu().surfacePresentModes = {WGPUPresentMode_Fifo, WGPUPresentMode_Mailbox};
    ASSERT_EQ(Make(TextureFormat::BGRA8UnormSrgb, 0), kStatusOk);
    EXPECT_EQ(FakeWebGpu().CountOf("wgpuSurfaceConfigure"), 0u);
    EXPECT_EQ(swapChain->Resize(32, 32), kStatusOk);
    EXPECT_EQ(FakeWebGpu().CountOf("wgpuSurfaceConfigure"), 1u);
    EXPECT_EQ(FakeWebGpu().lastConfiguration.usage,
              u64(WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopyDst | WGPUTextureUsage_CopySrc));
    EXPECT_EQ(FakeWebGpu().lastConfiguration.presentMode, WGPUPresentMode_Fifo);
    auto* webgpu = static_cast<WebGpuSwapChain*>(swapChain);
    // Immediate is not offered, and Mailbox is the closest mode that does not hold back the
    // renderer. FifoRelaxed falls back to Fifo instead.
    EXPECT_EQ(webgpu->SupportedPresentMode(PresentMode::Immediate), WGPUPresentMode_Mailbox);
    EXPECT_EQ(webgpu->SupportedPresentMode(PresentMode::FifoRelaxed), WGPUPresentMode_Fifo);
    // When the capabilities cannot be read, even Mailbox, which this surface offers, gives way to
    // Fifo, the mode WebGPU guarantees.
    FakeWebGpu().surfaceCapabilitiesRead = false;
    EXPECT_EQ(webgpu->SupportedPresentMode(PresentMode::Mailbox), WGPUPresentMode_Fifo);
    device->DestroySwapChain(swapChain);
    EXPECT_EQ(FakeWebGpu().CountOf("wgpuSurfaceUnconfigure"), 1u);
    EXPECT_EQ(device->CreateSwapChain(nullptr, SwapChainDesc{}, swapChain), ErrorCode::InvalidArgument);
}

} // namespace
} // namespace foundation::rhi::webgpu::testing
