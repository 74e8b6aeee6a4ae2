// The built player's window handled from outside as a user handles it, on
// the test's own X server: resized, unmapped, minimised and shown again by
// xdotool and the window's state property, shots taken with the debug key,
// and closed through the window's delete protocol as a window manager's close
// button does. Shots are read back by Pillow (python3-pil).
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

// What the desktop does that xdotool cannot: the close button's message and
// the minimised state a window manager would set, through libX11 by ctypes.
constexpr char const* kDesktopScript = R"(import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                              ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]
d = x.XOpenDisplay(None)
verb, w = sys.argv[1], int(sys.argv[2])
if verb == "close":
    e = ClientMessage(type=33, window=w, format=32)
    e.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
    e.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
    x.XSendEvent(d, w, 0, 0, ctypes.byref(e))
else:
    state = (ctypes.c_ulong * 1)(x.XInternAtom(d, b"_NET_WM_STATE_HIDDEN" if verb == "hide" else b"_NET_WM_STATE_FOCUSED", 0))
    x.XChangeProperty(d, w, x.XInternAtom(d, b"_NET_WM_STATE", 0), 4, 32, 0, state, 1)
x.XFlush(d)
x.XCloseDisplay(d)
)";

struct WindowCase
{
    char const* name;
    // Shell lines run once the window is up: $w is the window, `shot N`
    // presses F11 and waits for the Nth shot (`await N` only waits, `shots`
    // counts them), `desktop close|hide|show`.
    char const* steps;
    // Each F11 shot's width and height, in the order taken.
    std::vector<std::string> shots;
    // Times the window is reported as too large for a swap chain.
    int tooLarge = 0;
};

class PlayerWindowTest : public foundation::testing::TempFolderTest, public ::testing::WithParamInterface<WindowCase>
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

    // Runs the sample at its lowest level in a 320 x 180 window while the
    // steps drive it; the window is closed after them.
    ProcessResult PlayDriven(std::string const& steps)
    {
        std::string const game = m_folder + "/Starter";
        CopyStarterSampleWithASteadyLamp(game);
        OfferTheLowestQualityInASmallWindow(game);
        std::ofstream(m_folder + "/desktop.py") << kDesktopScript;
        std::string const script = m_folder + "/drive.sh";
        std::ofstream(script) << "cd '" << m_folder << "' || exit 0\n"
                              << "w=''\n"
                                 "for _ in $(seq 1200); do\n"
                                 "  w=$(xdotool search --name '^Starter$' 2>/dev/null | head -n 1)\n"
                                 "  [ -n \"$w\" ] && break; sleep 0.05\n"
                                 "done\n"
                                 "[ -n \"$w\" ] || exit 0\n"
                                 "desktop() { /usr/bin/python3 desktop.py \"$1\" \"$w\"; }\n"
                                 "shots() { ls screenshot_*.png 2>/dev/null | wc -l; }\n"
                                 "await() {\n"
                                 "  for _ in $(seq 1200); do [ \"$(shots)\" -ge \"$1\" ] && break; sleep 0.05; done\n"
                                 "  sleep 0.5\n"
                                 "}\n"
                                 "shot() { xdotool windowfocus --sync \"$w\" key F11; await \"$1\"; }\n"
                              << steps << "\ndesktop close\n";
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
        // Named by the tick of the key press, of equal length: the names sort by time.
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

    std::string m_log;
};

// Every action leaves the run to end with 0 at the close, without a message
// from the validation layers or an error, and each shot has the size the
// window had when its key was pressed. A window wider or taller than the
// device's largest image can have no swap chain of its size: nothing is drawn
// while it is, which is told once, and the next size the device can draw
// brings the frames back.
// A minimised window draws nothing, so a shot asked for then waits for it to
// be shown.
TEST_P(PlayerWindowTest, EndsWithZeroAtTheCloseAndShotsHaveTheWindowsSize)
{
    WindowCase const& c = GetParam();
    ProcessResult const result = PlayDriven(c.steps);
    EXPECT_EQ(result.exitCode, 0) << m_log;
    for (char const* message : {"[Vulkan ERROR]", "[Vulkan WARN]", "[Validation]", "[Error]"})
        EXPECT_EQ(m_log.find(message), std::string::npos) << message << "\n" << m_log;
    EXPECT_EQ(ShotSizes(), c.shots) << m_log;
    int tooLarge = 0;
    for (std::size_t at = m_log.find("is larger than the device's"); at != std::string::npos;
         at = m_log.find("is larger than the device's", at + 1))
        ++tooLarge;
    EXPECT_EQ(tooLarge, c.tooLarge) << m_log;
}

// F11 while minimised: the shot waits for the window to be shown. One taken
// early is followed by a second press, whose shot the case does not expect.
constexpr char const* kMinimised = "shot 1\ndesktop hide; sleep 0.5\n"
                                   "xdotool key F11; sleep 1.5\n"
                                   "[ \"$(shots)\" -eq 1 ] || xdotool key F11\n"
                                   "desktop show\n"
                                   "await 2\n";

INSTANTIATE_TEST_SUITE_P(
    UserActions, PlayerWindowTest,
    ::testing::Values(
        WindowCase{"OneByOneAndBack", "shot 1\nxdotool windowsize --sync \"$w\" 1 1\nshot 2\n"
                                      "xdotool windowsize --sync \"$w\" 320 180\nshot 3\n",
                   {"320 180", "1 1", "320 180"}},
        WindowCase{"VeryWideThenVeryTall", "xdotool windowsize --sync \"$w\" 3000 40\nshot 1\n"
                                           "xdotool windowsize --sync \"$w\" 40 2000\nshot 2\n",
                   {"3000 40", "40 2000"}},
        WindowCase{"ResizedWhileUnmapped", "shot 1\nxdotool windowunmap --sync \"$w\"; sleep 0.5\n"
                                           "xdotool windowsize --sync \"$w\" 400 300; sleep 0.5\n"
                                           "xdotool windowmap --sync \"$w\"\nshot 2\n",
                   {"320 180", "400 300"}},
        WindowCase{"MinimisedThenShown", kMinimised, {"320 180", "320 180"}},
        WindowCase{"BeyondTheDevicesLargestImageAndBack",
                   "shot 1\n"
                   "xdotool windowsize --sync \"$w\" 20000 2; sleep 1\n"
                   "xdotool windowsize --sync \"$w\" 3 17000; sleep 1\n"
                   "xdotool windowsize --sync \"$w\" 640 360\n"
                   "shot 2\n",
                   {"320 180", "640 360"},
                   1},
        WindowCase{"ClosedAtOnce", "", {}},
        WindowCase{"ClosedWhileAKeyIsHeld", "xdotool windowfocus --sync \"$w\" keydown d; sleep 1\n", {}}),
    [](::testing::TestParamInfo<WindowCase> const& info) { return std::string(info.param.name); });

} // namespace desktop
} // namespace engine::player::testing
