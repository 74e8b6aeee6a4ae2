// The render subsystem over the render graph's recording device, for what a
// real driver here cannot be asked to be: a device that wants WGSL.
#include "Engine/Render/RenderSubsystem.h"
#include "Foundation/Rhi/Log.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Foundation/RenderGraph/Support/RecordingDevice.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace engine::render
{
namespace
{

namespace frender = foundation::render;
using foundation::rendergraph::testing::RecordingDevice;

// Starts the render subsystem on a recording device and compares the log lines of that start word
// for word. The log sink is a plain function, so it hands its lines to the tests through this
// static list. The fixture empties the list before each start and installs the sink only while
// OnInit runs.
std::vector<std::string>& Lines()
{
    static std::vector<std::string> lines;
    return lines;
}

// The prefix keeps the severity in the text, so one string comparison checks both.
bool Capture(void*, bool isError, char const* message)
{
    Lines().push_back(std::string(isError ? "E " : "I ") + message);
    return true;
}

class RenderSubsystemRecordingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char const* root = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
        m_dataRoot = std::string(root != nullptr ? root : ".") + "/Data";
        m_files = std::make_unique<foundation::vfs::NativeFileSystem>(
            core::StringView(reinterpret_cast<char8_t const*>(m_dataRoot.data()), m_dataRoot.size()),
            core::DefaultAllocator());
    }

    std::unique_ptr<RenderSubsystem> Start()
    {
        Lines().clear();
        rhi::SetLogSink(&Capture, nullptr);
        // The subsystem is given references to the fixture's device and file system; as members
        // they outlive the local pointer that a test holds.
        auto render = std::make_unique<RenderSubsystem>(core::DefaultAllocator(), device, 2, *m_files);
        render->OnInit();
        // Taken out again at once, so lines from later calls such as OnShutdown do not reach the
        // list.
        rhi::SetLogSink(nullptr, nullptr);
        return render;
    }

    RecordingDevice device;
    std::string m_dataRoot;
    std::unique_ptr<foundation::vfs::NativeFileSystem> m_files;
};

TEST_F(RenderSubsystemRecordingTest, AWgslDeviceWithoutAPackIsToldNothingWillRender)
{
    // Must be set before Start, as the choice of shader source is made and logged during OnInit.
    device.shaderFormat = rhi::ShaderFormat::Wgsl;
    std::unique_ptr<RenderSubsystem> render = Start();
    // The whole list is compared, so an additional line or another order fails too.
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "I RenderSubsystem: using runtime shader compiler (WGSL)",
                           "E RenderSubsystem: the device wants WGSL but there is no cooked shader pack - the runtime "
                           "compiler cannot produce WGSL, so NOTHING will render. Cook a WGSL Shaders/shaders.dpak "
                           "into the data root and set OPTION_USE_SHADER_PACK=1."}));
    render->OnShutdown();
}

} // namespace
} // namespace engine::render
