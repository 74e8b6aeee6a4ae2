/*
 * Drives a render window on the null device through its life: creation, frames, resizes,
 * suspension, a lost device and destruction. Tests change the window by writing the fake's fields,
 * and the render window picks the change up at its next BeginFrame or CheckResize. A full cycle is
 * BeginFrame, drawing, EndFrame and then AdvanceFrame on the device, which moves to the other of
 * two slots, each with its own pool, fence and fence value. A scripted back end supplies the lost
 * device, and the shared profiler shows which waits took place.
 */
#include "Foundation/Graphics/FakeWindow.h"
#include "Foundation/Graphics/RenderWindow.h"
#include "Foundation/Graphics/ScriptedNullBackend.h"
#include "Foundation/Profiler/Profiler.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::graphics
{
namespace
{

using testing::FakeWindow;

class RenderWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The k % 2 slot arithmetic in the tests rests on the 2 frames in flight given here.
        auto device = CreateNullGraphicsDevice(2);
        ASSERT_TRUE(device.HasValue());
        m_device = static_cast<core::UniquePtr<GraphicsDevice>&&>(device.Value());
        auto window = m_device->CreateRenderWindow(m_window, RenderWindowDesc{});
        ASSERT_TRUE(window.HasValue());
        m_renderWindow = static_cast<core::UniquePtr<RenderWindow>&&>(window.Value());
    }
    void TearDown() override
    {
        // The render window is made from the device, so it is released first, while the device
        // still exists.
        m_renderWindow.Reset();
        m_device.Reset();
    }

    // Declared first and so destroyed last: the render window keeps referring to this object until
    // it is gone.
    FakeWindow m_window{640, 360};
    core::UniquePtr<GraphicsDevice> m_device;
    core::UniquePtr<RenderWindow> m_renderWindow;
};

// The default format is the sRGB one and its plain BGRA8 twin is the alternate view, so one image
// can be written with or without the sRGB conversion.
TEST_F(RenderWindowTest, SwapChainTakesThePixelSizeAndTheSrgbTwin)
{
    rhi::SwapChain* chain = m_renderWindow->Swap();
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->Width(), 640u);
    EXPECT_EQ(chain->Height(), 360u);
    EXPECT_EQ(chain->Format(), rhi::TextureFormat::BGRA8UnormSrgb);
    EXPECT_EQ(chain->AlternateViewFormat(), rhi::TextureFormat::BGRA8Unorm);
    EXPECT_EQ(chain->BufferCount(), 2u);
    EXPECT_FALSE(m_renderWindow->IsSuspended());
    EXPECT_EQ(&m_renderWindow->Window(), &m_window);
    // Both slots have their pool and fence from the start; a fence value of 0 means that no frame
    // has been ended in that slot yet.
    for (u32 frame = 0; frame < 2; ++frame)
    {
        EXPECT_NE(m_renderWindow->FramePool(frame), nullptr);
        EXPECT_NE(m_renderWindow->FrameFence(frame), nullptr);
        EXPECT_EQ(m_renderWindow->FenceValue(frame), 0u);
    }
}

TEST_F(RenderWindowTest, FramesCycleThroughTheirPoolsAndFences)
{
    for (u32 k = 0; k < 6; ++k)
    {
        SCOPED_TRACE(k);
        FrameContext frame = m_renderWindow->BeginFrame();
        ASSERT_TRUE(frame.valid);
        EXPECT_EQ(frame.window, m_renderWindow.Get());
        EXPECT_EQ(frame.frameIndex, k % 2);
        EXPECT_EQ(frame.pool, m_renderWindow->FramePool(k % 2));
        EXPECT_EQ(frame.width, 640u);
        EXPECT_EQ(frame.drawWidth, 640u);
        EXPECT_EQ(frame.drawHeight, 360u);
        EXPECT_EQ(frame.backbuffer, m_renderWindow->Swap()->CurrentTexture());
        EXPECT_EQ(frame.backbufferView, m_renderWindow->Swap()->CurrentTextureView());
        ASSERT_NE(frame.backbufferAlternateView, nullptr);
        EXPECT_EQ(frame.backbufferAlternateView->Desc().format, rhi::TextureFormat::BGRA8Unorm);
        // Beginning a frame opens no pass, and Clear opens and closes one of its own, so pass is
        // null on both sides of it.
        EXPECT_EQ(frame.pass, nullptr);
        frame.Clear(0.08f, 0.09f, 0.12f, 1.0f);
        EXPECT_EQ(frame.pass, nullptr);

        m_renderWindow->EndFrame(frame);
        // EndFrame uses up the encoder, so nothing more can be recorded through this context.
        EXPECT_EQ(frame.encoder, nullptr);
        // Frame k is the (k / 2 + 1)-th use of its slot; its fence is signalled with that value.
        EXPECT_EQ(m_renderWindow->FenceValue(k % 2), k / 2 + 1);
        EXPECT_EQ(m_renderWindow->FrameFence(k % 2)->CompletedValue(), k / 2 + 1);
        m_device->AdvanceFrame();
    }
    EXPECT_EQ(m_device->Raw()->Counters().renderPasses, 6u);
}

// A frame's back buffer is fresh when the swap chain's image has not been
// drawn since the swap chain made it; a resize makes them anew.
TEST_F(RenderWindowTest, ABackbufferIsFreshOnlyOnItsImagesFirstFrame)
{
    // A run of frames after an optional resize; a resizeTo of 0 keeps the present size.
    struct Step
    {
        u32 frames;
        u32 resizeTo;
    };
    // Five frames at the first size, three after a resize to 800, then two more without one: ten
    // frames in all, enough for images to come round again on both sides of the resize.
    Step const steps[] = {{5, 0}, {3, 800}, {2, 0}};
    // Addresses of the images seen since the last resize, kept only for comparison.
    std::vector<rhi::Texture const*> drawn;
    u32 fresh = 0;
    u32 frames = 0;
    for (Step const& step : steps)
    {
        if (step.resizeTo != 0)
        {
            // Changing the width alone is enough for CheckResize to resize the swap chain.
            m_window.pixelWidth = step.resizeTo;
            m_renderWindow->CheckResize();
            ASSERT_EQ(m_renderWindow->Swap()->Width(), step.resizeTo);
            // The resize replaced the images, and a new one may even get the address of an old
            // one, so the earlier addresses no longer say anything.
            drawn.clear();
        }
        for (u32 k = 0; k < step.frames; ++k)
        {
            FrameContext frame = m_renderWindow->BeginFrame();
            ASSERT_TRUE(frame.valid);
            // The expected value comes from the images seen so far and not from the frame number,
            // so it holds in whatever order the swap chain hands them out.
            bool const firstUse = std::find(drawn.begin(), drawn.end(), frame.backbuffer) == drawn.end();
            if (firstUse)
                drawn.push_back(frame.backbuffer);
            EXPECT_EQ(frame.backbufferFresh, firstUse) << "frame " << k << " after a resize to " << step.resizeTo;
            fresh += frame.backbufferFresh ? 1u : 0u;
            ++frames;
            frame.Clear(0.0f, 0.0f, 0.0f, 1.0f);
            m_renderWindow->EndFrame(frame);
            m_device->AdvanceFrame();
        }
    }
    // Both kinds of frame are seen: a fresh one each side of the resize, and reused images.
    EXPECT_GE(fresh, 2u);
    EXPECT_LT(fresh, frames);
}

TEST_F(RenderWindowTest, BackbufferPassesOpenOnTheChosenViewAndEndOnce)
{
    FrameContext frame = m_renderWindow->BeginFrame();
    ASSERT_TRUE(frame.valid);
    rhi::RenderPassEncoder* pass = frame.BeginBackbufferPass(rhi::ClearColor{}, frame.backbufferAlternateView);
    EXPECT_NE(pass, nullptr);
    EXPECT_EQ(frame.pass, pass);
    frame.EndBackbufferPass();
    // Ending twice does nothing the second time, so a caller need not know whether a pass is still
    // open.
    frame.EndBackbufferPass();
    EXPECT_EQ(frame.pass, nullptr);
    // A pass still open at the end of the frame is closed before the encoder finishes.
    frame.BeginBackbufferPass(rhi::ClearColor{});
    m_renderWindow->EndFrame(frame);
    EXPECT_EQ(frame.pass, nullptr);

    // A context that did not come from BeginFrame is invalid: opening a pass on it returns null,
    // so callers must check the pointer before they record.
    FrameContext none;
    EXPECT_EQ(none.BeginBackbufferPass(rhi::ClearColor{}), nullptr);
    m_renderWindow->EndFrame(none); // an invalid frame is ignored
    EXPECT_EQ(m_renderWindow->FenceValue(1), 0u);
}

// RGBA16Float has no sRGB counterpart, so the alternate format is Undefined and the frames carry a
// null alternate view, which drawing code has to allow for.
TEST_F(RenderWindowTest, FormatsWithoutATwinHaveNoAlternateView)
{
    FakeWindow window(32, 32);
    RenderWindowDesc desc;
    desc.format = rhi::TextureFormat::RGBA16Float;
    // Three images with two frames in flight: the two numbers are independent of each other.
    desc.bufferCount = 3;
    auto made = m_device->CreateRenderWindow(window, desc);
    ASSERT_TRUE(made.HasValue());
    RenderWindow& hdr = *made.Value();
    EXPECT_EQ(hdr.Swap()->AlternateViewFormat(), rhi::TextureFormat::Undefined);
    EXPECT_EQ(hdr.Swap()->BufferCount(), 3u);
    FrameContext frame = hdr.BeginFrame();
    ASSERT_TRUE(frame.valid);
    EXPECT_EQ(frame.backbufferAlternateView, nullptr);
    EXPECT_EQ(frame.backbufferView->GetTexture()->Desc().format, rhi::TextureFormat::RGBA16Float);
    hdr.EndFrame(frame);
}

// Either condition alone is enough to refuse a frame, and a refused frame uses up nothing: the
// slot's fence value is still 0 afterwards, and the first valid frame brings it to 1.
TEST_F(RenderWindowTest, MinimizedOrEmptyWindowsGiveNoFrame)
{
    m_window.minimized = true;
    EXPECT_FALSE(m_renderWindow->BeginFrame().valid);
    m_window.minimized = false;
    // Only the logical width is zeroed while the pixel width stays at 640, so this shows that
    // BeginFrame looks at the logical size as well.
    m_window.width = 0;
    EXPECT_FALSE(m_renderWindow->BeginFrame().valid);
    m_window.width = 640;
    EXPECT_EQ(m_renderWindow->FenceValue(0), 0u);
    FrameContext frame = m_renderWindow->BeginFrame();
    EXPECT_TRUE(frame.valid);
    m_renderWindow->EndFrame(frame);
    EXPECT_EQ(m_renderWindow->FenceValue(0), 1u);
}

TEST_F(RenderWindowTest, ResizeCheckFollowsTheWindowsPixelSize)
{
    // The fields are written directly and not through SetSize, so the pixel size changes while the
    // logical size stays at 640 by 360.
    m_window.pixelWidth = 800;
    m_window.pixelHeight = 600;
    m_renderWindow->CheckResize();
    EXPECT_EQ(m_renderWindow->Swap()->Width(), 800u);
    EXPECT_EQ(m_renderWindow->Swap()->Height(), 600u);
    EXPECT_EQ(m_renderWindow->SizedWidth(), 800u);
    EXPECT_FALSE(m_renderWindow->NeedsResize());

    // A zero size is not given to the swap chain.
    m_window.pixelWidth = 0;
    // A width of 0 beside a height of 600 is turned down; the swap chain and the remembered size
    // both keep their 800.
    m_renderWindow->CheckResize();
    EXPECT_EQ(m_renderWindow->Swap()->Width(), 800u);
    EXPECT_EQ(m_renderWindow->SizedWidth(), 800u);
}

TEST_F(RenderWindowTest, SuspendedWindowsRebuildOnceTheyHaveANativeWindow)
{
    m_renderWindow->Suspend();
    EXPECT_TRUE(m_renderWindow->IsSuspended());
    EXPECT_EQ(m_renderWindow->GetSurface(), nullptr);

    // Without a native window the rebuild cannot happen: BeginFrame gives no frame and the window
    // stays suspended, so it can simply be called again until a handle is there.
    m_window.native.window = 0;
    EXPECT_FALSE(m_renderWindow->BeginFrame().valid);
    EXPECT_TRUE(m_renderWindow->IsSuspended());

    m_window.native.window = 0x42;
    // The size changes while there is no swap chain. Getting 320 by 200 without a call to
    // CheckResize shows that the rebuild reads the window's current pixel size and not the earlier
    // 640 by 360.
    m_window.pixelWidth = 320;
    m_window.pixelHeight = 200;
    FrameContext frame = m_renderWindow->BeginFrame();
    ASSERT_TRUE(frame.valid);
    EXPECT_FALSE(m_renderWindow->IsSuspended());
    EXPECT_EQ(frame.width, 320u);
    EXPECT_EQ(m_renderWindow->SizedHeight(), 200u);
    m_renderWindow->EndFrame(frame);
}

// Names of the scopes of the profiler's latest frame, in recording order.
std::vector<std::string> LatestScopeNames(profiler::Profiler& profiler)
{
    std::vector<std::string> names;
    // Null when no frame has been recorded; the caller then gets an empty list, the same as for a
    // frame without scopes.
    profiler::FrameRecord const* record = profiler.LatestFrame();
    if (record == nullptr)
        return names;
    for (profiler::ThreadFrame const& thread : record->threads)
        for (profiler::ScopeEvent const& event : thread.events)
        {
            core::BasicStringView<char8_t> const name = profiler.NameOf(event.nameId);
            names.emplace_back(reinterpret_cast<char const*>(name.Data()), name.Size());
        }
    return names;
}

// The two warm-up frames leave one image scope each. The third adds a fence scope and then an
// image scope, which also pins the order: the wait for the slot comes before the image is
// acquired.
TEST_F(RenderWindowTest, AcquiringIsTimedAsTheFenceWaitAndTheImage)
{
    // The profiler is one shared object, so it is disarmed before the checks; left armed, it would
    // go on recording in later tests.
    profiler::Profiler& profiler = profiler::Profiler::Get();
    profiler.Arm();
    for (int frame = 0; frame < 2; ++frame)
    {
        FrameContext context = m_renderWindow->BeginFrame();
        ASSERT_TRUE(context.valid);
        m_renderWindow->EndFrame(context);
        m_device->AdvanceFrame();
    }
    // The third frame reuses the first slot, so it waits on that slot's fence.
    profiler.BeginFrame();
    FrameContext context = m_renderWindow->BeginFrame();
    m_renderWindow->EndFrame(context);
    profiler.EndFrame();
    profiler.Disarm();

    ASSERT_NE(profiler.LatestFrame(), nullptr);
    std::vector<std::string> const names = LatestScopeNames(profiler);
    // Every scope since arming: the first use of each slot has no fence to wait for.
    EXPECT_EQ(names, (std::vector<std::string>{"Render.Acquire.Image", "Render.Acquire.Image", "Render.Acquire.Fence",
                                               "Render.Acquire.Image"}));
}

TEST_F(RenderWindowTest, AMinimizedWindowWaitsOnNoFence)
{
    // Both slots have signalled once, so a frame that went on would wait.
    for (int frame = 0; frame < 2; ++frame)
    {
        FrameContext context = m_renderWindow->BeginFrame();
        ASSERT_TRUE(context.valid);
        m_renderWindow->EndFrame(context);
        m_device->AdvanceFrame();
    }
    profiler::Profiler& profiler = profiler::Profiler::Get();
    profiler.Arm();
    profiler.BeginFrame();
    m_window.minimized = true;
    EXPECT_FALSE(m_renderWindow->BeginFrame().valid);
    profiler.EndFrame();
    profiler.Disarm();
    // An empty list means that neither the fence wait nor the image acquire was entered, so the
    // minimized check comes before both.
    EXPECT_TRUE(LatestScopeNames(profiler).empty());
    // Still the 1 from the slot's single warm-up frame.
    EXPECT_EQ(m_renderWindow->FenceValue(0), 1u);
}

// What a renderer's retire queue relies on: a buffer a frame used may be
// destroyed once the fence of that frame's slot reached the value the frame
// signalled, which BeginFrame has waited for when the slot comes round again.
TEST_F(RenderWindowTest, ObjectsUsedByAFrameRetireWhenItsSlotComesRoundAgain)
{
    rhi::Device* device = m_device->Raw();
    rhi::BufferDesc desc;
    desc.size = 256;
    desc.usage = rhi::BufferUsage::Uniform;
    rhi::Buffer* buffer = nullptr;
    ASSERT_EQ(device->CreateBuffer(desc, buffer), ErrorCode::Ok);

    FrameContext frame = m_renderWindow->BeginFrame();
    ASSERT_TRUE(frame.valid);
    rhi::RenderPassEncoder* pass = frame.BeginBackbufferPass(rhi::ClearColor{});
    // Binding the buffer is enough to make the frame's commands refer to it; nothing needs to be
    // drawn.
    pass->SetVertexBuffer(0, buffer, 0);
    frame.EndBackbufferPass();
    u32 const slot = frame.frameIndex;
    m_renderWindow->EndFrame(frame);
    // Has to be read after EndFrame, which raises it to the value this frame signals. Here it goes
    // from 0 to 1; read earlier, it would name the slot's previous use.
    u64 const retireAt = m_renderWindow->FenceValue(slot);
    m_device->AdvanceFrame();

    // The other slot's frame does not free it.
    frame = m_renderWindow->BeginFrame();
    ASSERT_TRUE(frame.valid);
    EXPECT_NE(frame.frameIndex, slot);
    m_renderWindow->EndFrame(frame);
    m_device->AdvanceFrame();

    frame = m_renderWindow->BeginFrame();
    ASSERT_TRUE(frame.valid);
    // With two slots the third BeginFrame is back at the first one, and it returned only after
    // that slot's fence had reached the value noted in retireAt.
    ASSERT_EQ(frame.frameIndex, slot);
    EXPECT_GE(m_renderWindow->FrameFence(slot)->CompletedValue(), retireAt);
    device->DestroyBuffer(buffer);
    // DestroyBuffer clears the caller's pointer as well, so it cannot be left dangling.
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(device->Counters().bufferCount, 0u);
    m_renderWindow->EndFrame(frame);
}

TEST(RenderWindowOnALostDevice, GivesNoFramesAndRebuildsNothing)
{
    // Declared before the device because the back end keeps its address; this is how a flag set
    // later still reaches a device that already exists.
    testing::DeviceScript script;
    auto device = GraphicsDevice::FromBackend(new testing::ScriptedNullBackend(&script), 2, {});
    ASSERT_TRUE(device.HasValue());
    FakeWindow window(64, 64);
    auto made = device.Value()->CreateRenderWindow(window, RenderWindowDesc{});
    ASSERT_TRUE(made.HasValue());
    RenderWindow& renderWindow = *made.Value();

    script.lost = true;
    EXPECT_FALSE(renderWindow.BeginFrame().valid);
    EXPECT_EQ(renderWindow.Swap()->CurrentImageIndex(), 0u); // nothing was acquired
    EXPECT_EQ(renderWindow.FenceValue(0), 0u);

    // A suspended window on a lost device does not even ask for its native window.
    renderWindow.Suspend();
    // Read after Suspend, so that the calls made while the render window was created do not count.
    int const asked = window.nativeCalls;
    EXPECT_FALSE(renderWindow.BeginFrame().valid);
    EXPECT_EQ(window.nativeCalls, asked);
    EXPECT_TRUE(renderWindow.IsSuspended());

    // The loss is looked up again at each BeginFrame and not remembered: once the flag is cleared,
    // a single call rebuilds the suspended window and gives a valid frame.
    script.lost = false;
    FrameContext frame = renderWindow.BeginFrame();
    EXPECT_TRUE(frame.valid);
    renderWindow.EndFrame(frame);
}

// Reports its destruction through a pointer to the test's counter, which must outlive the object
// because the destructor writes to it.
struct CountedData final : IRenderWindowData
{
    explicit CountedData(int* destroyed) : destroyed(destroyed) {}
    ~CountedData() override { ++*destroyed; }
    int* destroyed;
};

// The render window owns what SetData is given. The second call destroys the first object at once,
// which brings the count to 1, and releasing the window destroys the second, which brings it to 2.
TEST_F(RenderWindowTest, AttachedDataIsReplacedAndDestroyedWithTheWindow)
{
    int destroyed = 0;
    m_renderWindow->SetData(core::MakeUnique<CountedData>(core::DefaultAllocator(), &destroyed));
    IRenderWindowData* first = m_renderWindow->Data();
    EXPECT_NE(first, nullptr);
    m_renderWindow->SetData(core::MakeUnique<CountedData>(core::DefaultAllocator(), &destroyed));
    EXPECT_EQ(destroyed, 1);
    EXPECT_NE(m_renderWindow->Data(), nullptr);
    m_renderWindow.Reset();
    EXPECT_EQ(destroyed, 2);
}

} // namespace
} // namespace foundation::graphics
