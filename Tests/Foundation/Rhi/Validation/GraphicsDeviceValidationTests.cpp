// "--gpu-validation" through the graphics device: the chosen back end comes
// wrapped, and the device's own frame loop gives the layer nothing to report.
#include "Foundation/Graphics/BackendFactories.h"
#include "Foundation/Graphics/FakeWindow.h"
#include "Foundation/Graphics/GpuLogCollector.h"
#include "Foundation/Graphics/RenderWindow.h"
#include "Foundation/Rhi/Null/NullBackend.h"
#include "Foundation/Rhi/Validation/Wiring.h"

#include <gtest/gtest.h>

namespace foundation::rhi::validation::testing
{
namespace
{

using graphics::ActiveBackendFactories;
using graphics::DefaultBackendFactories;
using graphics::GraphicsDevice;
using graphics::testing::GpuLogCollector;

ErrorCode NullStandInForVulkan(graphics::GraphicsDeviceDesc const&, Backend*& out, core::IAllocator& allocator)
{
    // Takes the place of the Vulkan factory, so these tests need no GPU or driver. The description
    // is ignored.
    return null::CreateNullBackend(out, allocator);
}

// Swaps one entry in the shared table of back-end factories for the length of each test, and
// creates devices from command-line arguments the way a program would.
class GraphicsDeviceValidation : public ::testing::Test
{
protected:
    void SetUp() override { ActiveBackendFactories().vulkan = &NullStandInForVulkan; }
    // The whole table is put back, since it outlives the test; otherwise later tests in the same
    // process would get the null back end when they ask for Vulkan.
    void TearDown() override { ActiveBackendFactories() = DefaultBackendFactories(); }

    core::UniquePtr<GraphicsDevice> create(std::vector<char const*> arguments)
    {
        // The selection functions take a mutable argv as main does. The pointers lead to string
        // literals, so nothing may write through them.
        std::vector<char*> argv;
        for (char const* argument : arguments)
            argv.push_back(const_cast<char*>(argument));
        graphics::GraphicsDeviceDesc desc;
        desc.backend =
            graphics::SelectBackendFromArguments(int(argv.size()), argv.data(), graphics::BackendType::Vulkan);
        // Validation is off unless an argument turns it on, so a wrapped device proves that the
        // switch worked.
        desc.validation = graphics::SelectValidationFromArguments(int(argv.size()), argv.data(), false);
        auto device = graphics::CreateGraphicsDevice(desc);
        EXPECT_TRUE(device.HasValue());
        // The cast to an rvalue moves the device out of the result. On failure an empty pointer is
        // returned, which the callers catch with ASSERT_NE.
        return device.HasValue() ? static_cast<core::UniquePtr<GraphicsDevice>&&>(device.Value())
                                 : core::UniquePtr<GraphicsDevice>();
    }
};

TEST_F(GraphicsDeviceValidation, TheSwitchWrapsTheChosenBackEndWithoutAWord)
{
    EXPECT_NE(DefaultBackendFactories().validation, nullptr) << "the layer is compiled in";
    // Set up before the device, so messages from its creation are collected too.
    GpuLogCollector log;
    core::UniquePtr<GraphicsDevice> device = create({"player", "--gpu-validation"});
    ASSERT_NE(device, nullptr);
    EXPECT_NE(dynamic_cast<ValidatedBackend*>(device->GetBackend()), nullptr);
    EXPECT_NE(dynamic_cast<ValidatedDevice*>(device->Raw()), nullptr);
    EXPECT_NE(dynamic_cast<ValidatedQueue*>(device->GfxQueue()), nullptr);
    // The name comes from the null back end and must pass through the wrapping unchanged.
    EXPECT_TRUE(device->Adapter().name == core::BasicStringView<char8_t>(u8"Null Device"));
    for (graphics::testing::GpuLogLine const& line : log.lines)
        ADD_FAILURE() << line.text;

    // With both switches given the later one wins, so this device is not wrapped.
    core::UniquePtr<GraphicsDevice> plain = create({"player", "--gpu-validation", "--no-gpu-validation"});
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(dynamic_cast<ValidatedDevice*>(plain->Raw()), nullptr);
}

TEST_F(GraphicsDeviceValidation, TheDevicesFrameLoopGivesTheLayerNothingToReport)
{
    core::UniquePtr<GraphicsDevice> device = create({"player", "--gpu-validation"});
    ASSERT_NE(device, nullptr);
    graphics::testing::FakeWindow window(64, 48);
    // Starts after the device was created; only the frame loop and the teardown are judged here.
    GpuLogCollector log;
    {
        // The scope ends the render window before the device is reset.
        auto made = device->CreateRenderWindow(window, graphics::RenderWindowDesc{});
        ASSERT_TRUE(made.HasValue());
        core::UniquePtr<graphics::RenderWindow> renderWindow =
            static_cast<core::UniquePtr<graphics::RenderWindow>&&>(made.Value());
        for (u32 frame = 0; frame < 6; ++frame)
        {
            // Frames 0 to 2 run at 64 by 48 and frames 3 to 5 at 80 by 60, so CheckResize has to
            // rebuild the swap chain midway.
            if (frame == 3)
                window.SetSize(80, 60);
            renderWindow->CheckResize();
            graphics::FrameContext context = renderWindow->BeginFrame();
            ASSERT_TRUE(context.valid);
            context.Clear(0.1f, 0.2f, 0.3f, 1.0f);
            renderWindow->EndFrame(context);
            device->AdvanceFrame();
        }
        EXPECT_EQ(renderWindow->Swap()->Width(), 80u);
        renderWindow->Suspend();
        // No resize or resume call comes between; BeginFrame alone has to bring the window back
        // after Suspend.
        graphics::FrameContext resumed = renderWindow->BeginFrame();
        ASSERT_TRUE(resumed.valid);
        renderWindow->EndFrame(resumed);
    }
    // The device must go before the log is read, so that warnings about objects still alive at its
    // destruction are counted as well.
    device.Reset();
    for (graphics::testing::GpuLogLine const& line : log.lines)
        ADD_FAILURE() << line.text;
}

} // namespace
} // namespace foundation::rhi::validation::testing
