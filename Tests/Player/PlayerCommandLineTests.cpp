// What the player's entry decides from its arguments and the project's
// settings: the project directory, the value options, the window and the
// graphics device.
#include "Player/PlayerCommandLine.h"
#include "Player/Support/PlayerTestSupport.h"
#include "Support/StdText.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace engine::player
{
namespace
{

using foundation::testing::Text;

using testing::Arguments;

TEST(PlayerCommandLineTests, TheLastOccurrenceOfAValueOptionWinsAndTheLastArgumentHasNoValue)
{
    struct Case
    {
        std::initializer_list<char const*> arguments;
        char const* scene;
        char const* quality;
        float exitAfter;
        double capture;
    };
    Case const cases[] = {
        {{}, "", "", 0.0f, 0.0},
        {{"Game", "--scene", "Scenes/A", "--scene", "Scenes/B"}, "Scenes/B", "", 0.0f, 0.0},
        {{"--scene", "Scenes/A", "--scene"}, "Scenes/A", "", 0.0f, 0.0},
        {{"--scene"}, "", "", 0.0f, 0.0},
        // A value that begins with "-" is taken, and examined again in its turn.
        {{"--scene", "--quality", "High"}, "--quality", "High", 0.0f, 0.0},
        {{"--quality", "--exit-after", "3"}, "", "--exit-after", 3.0f, 0.0},
        {{"--exit-after", "2.5", "--profile-capture", "4"}, "", "", 2.5f, 4.0},
        {{"--exit-after", "soon", "--profile-capture", "-1.5"}, "", "", 0.0f, -1.5},
        {{"--exit-after", "1", "--exit-after", "7x"}, "", "", 7.0f, 0.0},
        {{"--Scene", "X", "--scene=Y"}, "", "", 0.0f, 0.0},
    };
    for (Case const& entry : cases)
    {
        Arguments arguments(entry.arguments);
        PlayerValueOptions const options = ReadValueOptions(arguments.Count(), arguments.Vector());
        std::string const where = "case " + std::to_string(&entry - cases);
        EXPECT_EQ(Text(options.scene), entry.scene) << where;
        EXPECT_EQ(Text(options.quality), entry.quality) << where;
        EXPECT_EQ(options.exitAfterSeconds, entry.exitAfter) << where;
        EXPECT_EQ(options.profileCaptureSeconds, entry.capture) << where;
    }
}

TEST(PlayerCommandLineTests, TheFirstBackEndSwitchAndTheLastValidationSwitchDecide)
{
    using foundation::graphics::BackendType;
    struct Case
    {
        std::initializer_list<char const*> arguments;
        BackendType backend;
        bool validation;
    };
    Case const cases[] = {
        {{}, BackendType::Vulkan, false},
        {{"Game", "--null-gpu", "--vulkan"}, BackendType::Null, false},
        {{"--wgpu", "--null-gpu"}, BackendType::WebGPU, false},
        {{"--d3d12"}, BackendType::DX12, false},
        {{"--vk", "--gpu-validation"}, BackendType::Vulkan, true},
        {{"--gpu-validation", "--no-gpu-validation"}, BackendType::Vulkan, false},
        {{"--no-gpu-validation", "--gpu-validation"}, BackendType::Vulkan, true},
    };
    for (Case const& entry : cases)
    {
        Arguments arguments(entry.arguments);
        foundation::graphics::GraphicsDeviceDesc const desc = PlayerDeviceDesc(arguments.Count(), arguments.Vector());
        EXPECT_EQ(desc.backend, entry.backend) << "case " << (&entry - cases);
        EXPECT_EQ(desc.validation, entry.validation) << "case " << (&entry - cases);
        EXPECT_EQ(desc.framesInFlight, 2u);
    }
}

TEST(PlayerCommandLineTests, TheWindowComesFromTheProjectSettings)
{
    using engine::project::WindowMode;
    struct Case
    {
        char const* name;
        core::u32 width, height;
        WindowMode mode;
        bool resizable;
        char const* title;
        core::u32 expectedWidth, expectedHeight;
        core::u8 expectedMode;
    };
    Case const cases[] = {
        {"Starter", 1280, 720, WindowMode::Windowed, true, "Starter", 1280, 720, 0},
        {"", 0, 0, WindowMode::Windowed, false, "Player", 1, 1, 0},
        {"Racer", 0, 600, WindowMode::Fullscreen, true, "Racer", 1, 600, 1},
        {"Racer", 800, 0, WindowMode::Borderless, true, "Racer", 800, 1, 2},
        {"Racer", 640, 480, WindowMode(5), true, "Racer", 640, 480, 0},
    };
    for (Case const& entry : cases)
    {
        engine::project::ProjectSettings settings;
        settings.name = core::String(reinterpret_cast<char8_t const*>(entry.name));
        settings.windowWidth = entry.width;
        settings.windowHeight = entry.height;
        settings.windowMode = entry.mode;
        settings.windowResizable = entry.resizable;
        foundation::shell::WindowSettings const window = PlayerWindowSettings(settings);
        std::string const where = "case " + std::to_string(&entry - cases);
        EXPECT_EQ(Text(window.title), entry.title) << where;
        EXPECT_EQ(window.width, entry.expectedWidth) << where;
        EXPECT_EQ(window.height, entry.expectedHeight) << where;
        EXPECT_EQ(window.mode, entry.expectedMode) << where;
        EXPECT_EQ(window.resizable, entry.resizable) << where;
        EXPECT_FALSE(window.hasPosition || window.borderless || window.hidden || window.noVulkanSurface ||
                     window.imeCompositionUI)
            << where;
    }
}

TEST(PlayerCommandLineTests, PathsJoinWithOneSeparator)
{
    EXPECT_EQ(Text(JoinPath(u8"Game", u8"Project.xml").View()), "Game/Project.xml");
    EXPECT_EQ(Text(JoinPath(u8"Game/", u8"Project.xml").View()), "Game/Project.xml");
    EXPECT_EQ(Text(JoinPath(u8"C:\\Game\\", u8"Content.pak").View()), "C:\\Game\\Content.pak");
    EXPECT_EQ(Text(JoinPath(u8"", u8"Content.pak").View()), "Content.pak");
}

TEST(PlayerCommandLineTests, TheVersionNamesTheEngineVersionAndTheBuild)
{
    std::string const text = Text(VersionText().View());
    EXPECT_EQ(text.rfind("0.1.0-beta.4 (local build, ", 0), 0u) << text;
    EXPECT_EQ(text.back(), ')');
    Arguments late({"Game", "--scene", "--version"});
    Arguments none({"Game", "--versions", "-version"});
    EXPECT_TRUE(AsksForVersion(late.Count(), late.Vector()));
    EXPECT_FALSE(AsksForVersion(none.Count(), none.Vector()));
}

// Runs in a temporary working directory, since the search starts at ".".
class ProjectDirectoryTest : public testing::WorkingFolderTest
{
protected:
    ProjectDirectoryTest() : WorkingFolderTest("player-project-dir") {}

    std::string Choose(std::initializer_list<char const*> list)
    {
        Arguments arguments(list);
        return Text(ChooseProjectDirectory(arguments.Count(), arguments.Vector()).View());
    }
};

TEST_F(ProjectDirectoryTest, AFirstArgumentThatIsNoOptionIsTheProjectDirectoryAsWritten)
{
    EXPECT_EQ(Choose({"Games/Racer/", "--scene", "X"}), "Games/Racer/");
    EXPECT_EQ(Choose({"missing"}), "missing");
}

TEST_F(ProjectDirectoryTest, WithoutOneTheWorkingDirectoryIsSearchedThenEditorProjectIsTaken)
{
    EXPECT_EQ(Choose({}), "EditorProject");
    EXPECT_EQ(Choose({"--scene", "Game"}), "EditorProject") << "a first option leaves the choice to the search";
    std::ofstream(m_folder + "/Project.xml") << "<root/>";
    EXPECT_EQ(Choose({"--scene", "Game"}), ".");
    std::remove((m_folder + "/Project.xml").c_str());
    std::ofstream(m_folder + "/Content.pak") << "RPAK";
    EXPECT_EQ(Choose({}), ".");
    EXPECT_TRUE(HoldsGame(foundation::testing::View(m_folder)));
}

} // namespace
} // namespace engine::player
