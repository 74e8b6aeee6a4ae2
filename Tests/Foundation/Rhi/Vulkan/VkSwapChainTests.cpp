// Swap chains on a real X window (Xvfb in CI): creation with its log lines,
// frames, presentation results and re-creation.
#include "Foundation/Rhi/Log.h"
#include "Support/GpuWorkTimeout.h"
#include "Foundation/Rhi/Vulkan/VkQueue.h"
#include "Foundation/Rhi/Vulkan/VkSurface.h"
#include "Foundation/Rhi/Vulkan/VkSwapChain.h"
#include "VulkanTestSupport.h"
#include "XlibTestWindow.h"

#include <cstdio>
#include <string>

namespace foundation::rhi::vk::testing
{
namespace
{

struct LoggedLine
{
    bool isError;
    std::string text;
};

// The log sink that make() installs; context is the address of its local vector. The message is
// copied into a std::string, so a line stays readable after the logger's call is over.
bool KeepLoggedLine(void* context, bool isError, char const* message)
{
    static_cast<std::vector<LoggedLine>*>(context)->push_back({isError, message});
    return true;
}

// Counts calls, not batches or command buffers. It is a global because the entry point is a plain
// function pointer with no context; a test sets it to 0 before counting.
u32 g_countedSubmissions = 0;
// Takes the place of vkQueueSubmit2 on the queue. It forwards the call, so the work runs and its
// fences and semaphores are signalled as usual.
VkResult VKAPI_CALL CountSubmission(VkQueue queue, u32 count, VkSubmitInfo2 const* submits, VkFence fence)
{
    ++g_countedSubmissions;
    return vkQueueSubmit2(queue, count, submits, fence);
}

// Presents for real, then reports what this platform never does.
VkResult g_presentResult = VK_SUCCESS;
// The real present has to run: it waits on the frame's semaphore and hands the image back, without
// which later acquires could run out of images. Its own result is dropped in favour of
// g_presentResult.
VkResult VKAPI_CALL PresentAndReport(VkQueue queue, VkPresentInfoKHR const* info)
{
    vkQueuePresentKHR(queue, info);
    return g_presentResult;
}

// Fixture with a window, a surface, a queue, a command pool and a fence, but no swap chain: each
// test makes its own with make(). After that frame() runs a whole frame, and record() followed by
// Present() runs the same frame in two steps.
class VkSwapChainTest : public VulkanTest
{
protected:
    void SetUp() override
    {
        VulkanTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function, so a null
        // device is the sign to stop here too.
        if (m_device == nullptr)
            return;
        if (m_window.window == 0)
            GTEST_SKIP() << "no X display to open a window on (set DISPLAY or run under xvfb-run)";
        ASSERT_EQ(m_backend->CreateSurface(m_window.handle(), m_window.display, m_surface, SurfacePlatform::X11),
                  ErrorCode::Ok);
        m_queue = static_cast<VkQueueImpl*>(m_device->GetQueue(QueueType::Graphics, 0));
        m_pool = makePool();
        ASSERT_EQ(m_device->CreateFence(0, m_fence), ErrorCode::Ok);
    }
    // gtest calls this even when SetUp skipped or failed half way, so the device and the queue may
    // still be null.
    void TearDown() override
    {
        if (m_device != nullptr)
        {
            // Puts the real call back in case a test installed CountSubmission.
            if (m_queue != nullptr)
                m_queue->setSubmitEntryPoint(vkQueueSubmit2);
            // Vulkan requires a surface to outlive the swap chains made on it, so the surface goes
            // last.
            m_device->DestroySwapChain(m_swapChain);
            m_device->DestroyFence(m_fence);
            m_device->DestroyCommandPool(m_pool);
            m_device->DestroySurface(m_surface);
        }
        VulkanTest::TearDown();
    }

    // Asks for the size m_window is opened with; present mode and image count keep the defaults of
    // SwapChainDesc.
    SwapChainDesc descFor(TextureFormat format, TextureFormat alternate = TextureFormat::Undefined)
    {
        SwapChainDesc desc;
        desc.width = 320;
        desc.height = 240;
        desc.format = format;
        desc.alternateViewFormat = alternate;
        return desc;
    }

    // The swap chain and the GPU log lines its creation wrote.
    std::vector<LoggedLine> make(SwapChainDesc const& desc)
    {
        std::vector<LoggedLine> lines;
        // A window cannot have two live swap chains, so a test that calls make() in a loop must
        // lose the old one first. This also happens before the sink is installed, which keeps the
        // lines to those of the creation.
        m_device->DestroySwapChain(m_swapChain);
        SetLogSink(KeepLoggedLine, &lines);
        EXPECT_EQ(m_device->CreateSwapChain(m_surface, desc, m_swapChain), ErrorCode::Ok);
        // The sink points at the local vector and must not stay installed after the return.
        SetLogSink(nullptr, nullptr);
        return lines;
    }
    // Reaches the Vulkan side of the chain: its handle, frame slot and present entry point. Valid
    // only after make() has succeeded.
    VkSwapChainImpl& chain() { return *static_cast<VkSwapChainImpl*>(m_swapChain); }

    // Asks the driver anew on each call, so the answer follows the window's present state.
    VkSurfaceCapabilitiesKHR surface()
    {
        VkSurfaceCapabilitiesKHR capabilities{};
        vkGetPhysicalDeviceSurfaceCapabilitiesKHR(m_adapter->physicalDevice(),
                                                  static_cast<VkSurfaceImpl*>(m_surface)->handle(), &capabilities);
        return capabilities;
    }

    // Acquires, clears the image, submits with the frame's semaphores and
    // (unless `signal` is null) waits for the work; the caller presents.
    Status record(Fence* signal)
    {
        // If no image was acquired there is nothing to draw to, so the status goes back before the
        // pool is touched.
        Status const acquired = m_swapChain->AcquireNextImage();
        if (acquired != kStatusOk)
            return acquired;
        // Resetting a pool is allowed only once its command buffers have finished, which the wait
        // at the end of the previous frame ensures.
        m_pool->Reset();
        CommandEncoder* encoder = nullptr;
        EXPECT_EQ(m_pool->CreateEncoder(encoder), kStatusOk);
        // Undefined as the old state drops the image's former contents, so the same code serves a
        // new image and one shown before.
        encoder->TransitionTexture(m_swapChain->CurrentTexture(), ResourceState::Undefined,
                                   ResourceState::RenderTarget);
        RenderPassDesc clear;
        clear.colorAttachments[0].view = m_swapChain->CurrentTextureView();
        clear.colorAttachmentCount = 1;
        encoder->BeginRenderPass(clear)->End();
        // Vulkan presents an image only from its present layout, so this must be the last
        // transition recorded.
        encoder->TransitionTexture(m_swapChain->CurrentTexture(), ResourceState::RenderTarget, ResourceState::Present);
        CommandBuffer* const buffers[] = {encoder->Finish()};
        m_pool->DestroyEncoder(encoder);
        // The value rises with every submission, since a timeline must not go back or repeat. It
        // rises without a signal fence too; that number is then skipped.
        m_queue->SubmitFrame(Span<CommandBuffer* const>(buffers, 1), *m_swapChain, signal, ++m_value);
        if (signal != nullptr)
        {
            EXPECT_TRUE(signal->Wait(m_value, foundation::testing::kGpuWorkTimeout));
        }
        return kStatusOk;
    }
    // One whole frame. An acquire that fails is returned as it is, and nothing is presented.
    Status frame()
    {
        Status const recorded = record(m_fence);
        return recorded != kStatusOk ? recorded : m_swapChain->Present(m_queue);
    }

    // Being a member, the window outlives TearDown and so the surface made on it.
    XlibTestWindow m_window{320, 240};
    Surface* m_surface = nullptr;
    SwapChain* m_swapChain = nullptr;
    VkQueueImpl* m_queue = nullptr;
    CommandPool* m_pool = nullptr;
    Fence* m_fence = nullptr;
    // The last value given to a submission. The fence starts at 0 and the value is raised before
    // use, so the first frame signals 1.
    u64 m_value = 0;
};

// Checks the exact text and order of the creation log, then that the chain's getters agree with
// it.
TEST_F(VkSwapChainTest, LogsThePresentModeAndTheNegotiatedFormat)
{
    VkSurfaceCapabilitiesKHR const capabilities = surface();
    std::vector<LoggedLine> const lines = make(descFor(TextureFormat::BGRA8UnormSrgb, TextureFormat::BGRA8Unorm));
    ASSERT_NE(m_swapChain, nullptr);
    // The default request comes out as 2 images, or the surface's minimum if that is larger: a
    // minimum of 3 gives 3.
    u32 const images = capabilities.minImageCount > 2 ? capabilities.minImageCount : 2;
    char expected[256];
    std::snprintf(expected, sizeof(expected),
                  "[RHI] swapchain present mode: requested FIFO, chosen FIFO; %u images (the surface allows %u to %u)",
                  images, capabilities.minImageCount, capabilities.maxImageCount);
    // Stops before lines[0] to lines[2] are read from a shorter vector; the exact count is checked
    // after them, so a surplus line still lets their text be compared.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, expected);
    EXPECT_EQ(lines[1].text, "[RHI] swapchain surface format: requested B8G8R8A8_SRGB, negotiated B8G8R8A8_SRGB "
                             "[SRGB_NONLINEAR]");
    // An alternate view needs images created with a mutable format. The adapter's flag therefore
    // decides the third log line, the reported format and whether a second view exists.
    bool const mutableFormats = m_adapter->swapchainMutableFormat;
    EXPECT_EQ(lines[2].text, mutableFormats
                                 ? "[RHI] swapchain alternate view format B8G8R8A8_UNORM: honoured as B8G8R8A8_UNORM"
                                 : "[RHI] swapchain alternate view format B8G8R8A8_UNORM: unavailable (no "
                                   "VK_KHR_swapchain_mutable_format)");
    EXPECT_EQ(lines.size(), 3u);

    EXPECT_EQ(m_swapChain->Format(), TextureFormat::BGRA8UnormSrgb);
    EXPECT_EQ(m_swapChain->Width(), 320u);
    EXPECT_EQ(m_swapChain->Height(), 240u);
    EXPECT_EQ(m_swapChain->BufferCount(), images);
    EXPECT_EQ(m_swapChain->PreRotation(), 0u);
    EXPECT_EQ(m_swapChain->AlternateViewFormat(),
              mutableFormats ? TextureFormat::BGRA8Unorm : TextureFormat::Undefined);
    EXPECT_EQ(m_swapChain->CurrentAlternateTextureView() != nullptr, mutableFormats);
    // No image has been acquired yet; the current texture and its view must be there right after
    // creation.
    ASSERT_NE(m_swapChain->CurrentTexture(), nullptr);
    EXPECT_EQ(m_swapChain->CurrentTexture()->Desc().format, TextureFormat::BGRA8UnormSrgb);
    EXPECT_EQ(m_swapChain->CurrentTexture()->Desc().width, 320u);
    EXPECT_EQ(m_swapChain->CurrentTextureView()->GetTexture(), m_swapChain->CurrentTexture());
}

// Carries the choice rules onto a real surface: the log names both the requested and the
// negotiated format, and the warning about a non-sRGB target appears only when UNORM was really
// chosen.
TEST_F(VkSwapChainTest, RequestsTheSurfaceLacksAreNegotiatedAndNonSrgbIsWarnedAbout)
{
    // This surface offers sRGB and UNORM BGRA only.
    struct Case
    {
        TextureFormat requested;
        TextureFormat alternate;
        TextureFormat negotiated;
        char const* formatLine;
        bool warned;
    };
    // In the first row RGBA UNORM is not offered, so sRGB BGRA is taken and there is no warning.
    // In the second BGRA UNORM is offered and wins as the requested format, with the warning.
    // R32Float has no name in the log table and prints as "(other)".
    Case const cases[] = {
        {TextureFormat::RGBA8Unorm, TextureFormat::RGBA8UnormSrgb, TextureFormat::BGRA8UnormSrgb,
         "[RHI] swapchain surface format: requested R8G8B8A8_UNORM, negotiated B8G8R8A8_SRGB [SRGB_NONLINEAR]", false},
        {TextureFormat::BGRA8Unorm, TextureFormat::Undefined, TextureFormat::BGRA8Unorm,
         "[RHI] swapchain surface format: requested B8G8R8A8_UNORM, negotiated B8G8R8A8_UNORM [SRGB_NONLINEAR]", true},
        {TextureFormat::R32Float, TextureFormat::Undefined, TextureFormat::BGRA8UnormSrgb,
         "[RHI] swapchain surface format: requested (other), negotiated B8G8R8A8_SRGB [SRGB_NONLINEAR]", false},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.formatLine);
        std::vector<LoggedLine> const lines = make(descFor(c.requested, c.alternate));
        ASSERT_NE(m_swapChain, nullptr);
        EXPECT_EQ(m_swapChain->Format(), c.negotiated);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[1].text, c.formatLine);
        bool warned = false;
        // Searches all the lines, so the check does not depend on where the warning stands among
        // them.
        for (LoggedLine const& line : lines)
        {
            if (line.text == "[RHI] swapchain negotiated a NON-sRGB format (B8G8R8A8_UNORM) - the surface offered no "
                             "sRGB target; output may look washed out where the final pass assumes encode-on-write")
                warned = true;
        }
        EXPECT_EQ(warned, c.warned);
        // The first row asks for the sRGB twin of RGBA8. The images became sRGB BGRA, so the view
        // granted is their twin, BGRA8Unorm, and its line is the last one written.
        if (c.alternate != TextureFormat::Undefined && m_adapter->swapchainMutableFormat)
        {
            EXPECT_EQ(m_swapChain->AlternateViewFormat(), TextureFormat::BGRA8Unorm);
            EXPECT_EQ(lines.back().text, "[RHI] swapchain alternate view format R8G8B8A8_SRGB: honoured as "
                                         "B8G8R8A8_UNORM");
        }
    }
}

TEST_F(VkSwapChainTest, FramesTakeTheNextAcquireSemaphoreAfterEveryPresent)
{
    make(descFor(TextureFormat::BGRA8UnormSrgb));
    ASSERT_NE(m_swapChain, nullptr);
    u32 const images = m_swapChain->BufferCount();
    ASSERT_GE(images, 2u);
    // Enough frames to pass through every slot twice and begin again: 3 images give 7 frames with
    // slots 0, 1, 2, 0, 1, 2, 0.
    for (u32 k = 0; k < 2 * images + 1; ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(chain().frameSlot(), k % images);
        ASSERT_EQ(frame(), kStatusOk);
        // The driver picks the image, which need not equal the frame slot, so only its range is
        // checked.
        EXPECT_LT(m_swapChain->CurrentImageIndex(), images);
        // frame() waits for its own value, so the fence stands at exactly that value here.
        EXPECT_EQ(m_fence->CompletedValue(), m_value);
    }
    EXPECT_FALSE(m_device->IsLost());
}

// Without a fence nothing could tell when the frame's work is over, and SubmitFrame must then not
// reach the queue at all. The image stays acquired, and the test sends it out afterwards with a
// fence.
TEST_F(VkSwapChainTest, AFrameWithoutASignalFenceSubmitsNothing)
{
    make(descFor(TextureFormat::BGRA8UnormSrgb));
    ASSERT_NE(m_swapChain, nullptr);
    m_queue->setSubmitEntryPoint(CountSubmission);
    g_countedSubmissions = 0;
    ASSERT_EQ(record(nullptr), kStatusOk);
    // The counter sits in the submit entry point, so 0 shows that vkQueueSubmit2 was not called,
    // not even with an empty batch.
    EXPECT_EQ(g_countedSubmissions, 0u);
    // The same image goes out with a fence; the commands recorded before never ran.
    static_cast<VkTextureImpl*>(m_swapChain->CurrentTexture())
        ->setSubresourceLayout(0, 0xFFFFFFFFu, 0, 0xFFFFFFFFu, VK_IMAGE_LAYOUT_UNDEFINED);
    m_pool->Reset();
    CommandEncoder* encoder = nullptr;
    ASSERT_EQ(m_pool->CreateEncoder(encoder), kStatusOk);
    // Goes straight to the present state without drawing: the test needs a valid frame, not a
    // picture.
    encoder->TransitionTexture(m_swapChain->CurrentTexture(), ResourceState::Undefined, ResourceState::Present);
    CommandBuffer* const buffers[] = {encoder->Finish()};
    m_pool->DestroyEncoder(encoder);
    // There is no second acquire. This submission uses the image and semaphores of the frame that
    // record() began.
    m_queue->SubmitFrame(Span<CommandBuffer* const>(buffers, 1), *m_swapChain, m_fence, ++m_value);
    EXPECT_EQ(g_countedSubmissions, 1u);
    EXPECT_TRUE(m_fence->Wait(m_value, foundation::testing::kGpuWorkTimeout));
    EXPECT_EQ(m_swapChain->Present(m_queue), kStatusOk);
}

// The slot must move on even after a failed present, because the next frame needs another acquire
// semaphore. Each result is injected through PresentAndReport.
TEST_F(VkSwapChainTest, PresentResultsAdvanceTheFrameSlotWhateverTheyAre)
{
    make(descFor(TextureFormat::BGRA8UnormSrgb));
    ASSERT_NE(m_swapChain, nullptr);
    chain().setPresentEntryPoint(PresentAndReport);
    struct Case
    {
        VkResult result;
        Status status;
    };
    // Suboptimal counts as success, since the image was shown. Out of date has its own status,
    // which tells the caller to resize, and a lost surface gives the general failure.
    Case const cases[] = {{VK_ERROR_OUT_OF_DATE_KHR, kStatusOutOfDate},
                          {VK_SUBOPTIMAL_KHR, kStatusOk},
                          {VK_SUCCESS, kStatusOk},
                          {VK_ERROR_SURFACE_LOST_KHR, kStatusUnknown}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.result);
        u32 const slot = chain().frameSlot();
        g_presentResult = c.result;
        ASSERT_EQ(record(m_fence), kStatusOk);
        EXPECT_EQ(m_swapChain->Present(m_queue), c.status);
        // The modulo covers the wrap: with 3 images slot 2 is followed by 0.
        EXPECT_EQ(chain().frameSlot(), (slot + 1) % m_swapChain->BufferCount());
    }
    EXPECT_FALSE(m_device->IsLost());
    // Device loss comes after the table because it marks the device as lost, while the check above
    // requires that no earlier result did so, not even the lost surface.
    g_presentResult = VK_ERROR_DEVICE_LOST;
    ASSERT_EQ(record(m_fence), kStatusOk);
    EXPECT_EQ(m_swapChain->Present(m_queue), kStatusUnknown);
    EXPECT_TRUE(m_device->IsLost());
}

// Resizes twice, first to a full size and then with one side 0. Each time the handle must change
// and a frame must still go through.
TEST_F(VkSwapChainTest, ResizingRecreatesTheChainAtTheAskedOrTheSurfacesSize)
{
    make(descFor(TextureFormat::BGRA8UnormSrgb));
    ASSERT_NE(m_swapChain, nullptr);
    ASSERT_EQ(frame(), kStatusOk);
    u32 const images = m_swapChain->BufferCount();
    VkSwapchainKHR const first = chain().handle();
    m_window.resize(400, 300);
    // The old chain still gives images (this platform reports it suboptimal, not out of date).
    ASSERT_EQ(frame(), kStatusOk);
    ASSERT_EQ(m_swapChain->Resize(400, 300), kStatusOk);
    EXPECT_NE(chain().handle(), first);
    EXPECT_EQ(m_swapChain->Width(), 400u);
    EXPECT_EQ(m_swapChain->Height(), 300u);
    EXPECT_EQ(m_swapChain->BufferCount(), images) << "the count settled at creation is kept";
    // Two frames have gone out by now, so with 3 images the old chain stood at slot 2; the new
    // chain starts over.
    EXPECT_EQ(chain().frameSlot(), 0u);
    EXPECT_EQ(m_swapChain->CurrentTexture()->Desc().width, 400u);
    ASSERT_EQ(frame(), kStatusOk);

    // Without a whole size the surface's current one is taken.
    m_window.resize(200, 100);
    VkSwapchainKHR const second = chain().handle();
    // One zero side makes the whole request void: the result is the window's 200 by 100, not 200
    // by 300.
    ASSERT_EQ(m_swapChain->Resize(0, 300), kStatusOk);
    EXPECT_NE(chain().handle(), second);
    EXPECT_EQ(m_swapChain->Width(), 200u);
    EXPECT_EQ(m_swapChain->Height(), 100u);
    EXPECT_EQ(frame(), kStatusOk);
}

TEST_F(VkSwapChainTest, NeedsASurface)
{
    // Starts as a non-null value that is never dereferenced, so the check can tell that the failed
    // call itself set the pointer to null.
    SwapChain* made = reinterpret_cast<SwapChain*>(this);
    EXPECT_EQ(m_device->CreateSwapChain(nullptr, descFor(TextureFormat::BGRA8UnormSrgb), made), ErrorCode::Unknown);
    EXPECT_EQ(made, nullptr);
    // The pointer is null here, so this also covers destroying a chain that was never made.
    m_device->DestroySwapChain(made);
}

} // namespace
} // namespace foundation::rhi::vk::testing
