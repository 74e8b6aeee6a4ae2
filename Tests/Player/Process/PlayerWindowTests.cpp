// The built player's window handled from outside as a user handles it, by
// xdotool on the test's own X server: resized, shots taken with the debug
// key, and closed. Shots are read back by Pillow (python3-pil).
#include "Player/Process/PlayerProcess.h"
#include "Player/Support/CookedQualityLevels.h"
#include "Player/Support/PlayerTestSupport.h"
#include "Support/BuiltFiles.h"
#include "Support/CommandOutput.h"
#include "Support/TempFolder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace engine::player::testing
{
namespace desktop
{

class PlayerWindowTest : public foundation::testing::TempFolderTest
{
protected:
    PlayerWindowTest() : TempFolderTest("player-window") {}

    void SetUp() override
    {
        TempFolderTest::SetUp();
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X server to drive";
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh installs it)";
        if (std::system("/usr/bin/python3 -c 'import PIL.Image' >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "python3-pil is not installed";
    }

    // Runs the sample at its lowest level in a 320 x 180 window while `steps`
    // (shell lines; $w is the window, `shot N` presses F11 and waits for the
    // Nth shot) drive it, then closes it as the desktop does at log-out.
    ProcessResult PlayDriven(std::string const& steps)
    {
        std::string const game = m_folder + "/Starter";
        CopyStarterSampleWithASteadyLamp(game);
        OfferTheLowestQualityInASmallWindow(game);
        std::string const script = m_folder + "/drive.sh";
        std::ofstream(script) << "cd '" << m_folder << "' || exit 0\n"
                              << "w=''\n"
                                 "for _ in $(seq 1200); do\n"
                                 "  w=$(xdotool search --name '^Starter$' 2>/dev/null | head -n 1)\n"
                                 "  [ -n \"$w\" ] && break; sleep 0.05\n"
                                 "done\n"
                                 "[ -n \"$w\" ] || exit 0\n"
                                 "pid=$(xdotool getwindowpid \"$w\")\n"
                                 "shot() {\n"
                                 "  xdotool windowfocus --sync \"$w\" key F11\n"
                                 "  for _ in $(seq 1200); do\n"
                                 "    [ \"$(ls screenshot_*.png 2>/dev/null | wc -l)\" -ge \"$1\" ] && break; sleep 0.05\n"
                                 "  done\n"
                                 "  sleep 0.5\n"
                                 "}\n"
                              << steps << "\nkill -TERM \"$pid\"\n";
        std::system(("bash '" + script + "' >/dev/null 2>&1 &").c_str());
        ProcessRequest setup;
        setup.arguments = {game, "--quality", "Lowest", "--gpu-validation", "--exit-after", "90"};
        setup.workingDirectory = m_folder;
        setup.environment.emplace("XDG_DATA_HOME", m_folder + "/user");
        ProcessResult result = RunProcess(::foundation::testing::BuiltFile(QUORAVEL_PLAYER), setup);
        m_log = result.output + result.errors;
        return result;
    }

    // Width and height of each F11 shot in the order taken, as Pillow reads them.
    std::vector<std::string> ShotSizes()
    {
        std::vector<std::filesystem::path> shots;
        for (auto const& entry : std::filesystem::directory_iterator(m_folder))
            if (entry.path().filename().string().rfind("screenshot_", 0) == 0)
                shots.push_back(entry.path());
        // Named by the tick of the key press: the names sort by time.
        std::sort(shots.begin(), shots.end());
        std::vector<std::string> sizes;
        for (auto const& shot : shots)
        {
            ::foundation::testing::CommandOutput const read = ::foundation::testing::RunCommand(
                "/usr/bin/python3 -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                "print(im.width, im.height)' '" +
                shot.string() + "'");
            std::string size = read.text;
            while (!size.empty() && size.back() == '\n')
                size.pop_back();
            sizes.push_back(read.Succeeded() ? size : "unreadable");
        }
        return sizes;
    }

    void ExpectNoErrors()
    {
        for (char const* message : {"[Vulkan ERROR]", "[Vulkan WARN]", "[Validation]", "[Error]"})
            EXPECT_EQ(m_log.find(message), std::string::npos) << message << "\n" << m_log;
    }

    std::string m_log;
};

// A window wider or taller than the device's largest image can have no swap
// chain of its size: no frame is drawn while it is, and the next size the
// device can draw brings the frames back at that size.
TEST_F(PlayerWindowTest, AWindowBeyondTheDevicesLargestImageDrawsNothingUntilItFitsAgain)
{
    ProcessResult const result = PlayDriven("shot 1\n"
                                            "xdotool windowsize --sync \"$w\" 20000 2; sleep 1\n"
                                            "xdotool windowsize --sync \"$w\" 3 17000; sleep 1\n"
                                            "xdotool windowsize --sync \"$w\" 640 360\n"
                                            "shot 2\n");
    EXPECT_EQ(result.exitCode, 0) << m_log;
    ExpectNoErrors();
    EXPECT_EQ(ShotSizes(), (std::vector<std::string>{"320 180", "640 360"})) << m_log;
}

} // namespace desktop
} // namespace engine::player::testing
