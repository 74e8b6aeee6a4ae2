// The built player as a user runs it: the version line, the failures of
// start-up with their exact texts and exit codes, projects and dists,
// plugins, timed exits and screenshots. Each test runs on an X server of
// its own and lavapipe.
#include "Engine/Audio/AudioUserSettings.h"
#include "Engine/Project/ProjectSettings.h"
#include "Foundation/Content/ContentDatabase.h"
#include "Foundation/Content/Group.h"
#include "Foundation/Content/Instance.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Image/DecodedPng.h"
#include "Foundation/Profiler/ProfileStream.h"
#include "Foundation/Runtime/Plugins/PluginTestSupport.h"
#include "Foundation/Scene/Resource/SceneAsset.h"
#include "Foundation/Scene/Resource/SceneResourceModule.h"
#include "Foundation/Settings/Settings.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Foundation/Vfs/PakBuilder.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Player/PlayerMain.h"
#include "Player/Process/PlayerProcess.h"
#include "Player/Support/CookedQualityLevels.h"
#include "Player/Support/PlayerTestSupport.h"
#include "Support/BuiltFiles.h"
#include "Support/CommandOutput.h"
#include "Support/StdText.h"
#include "Support/TempFolder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <regex>
#include <sstream>

namespace engine::player::testing
{
namespace
{

namespace core = foundation::core;
namespace fs = std::filesystem;
using foundation::testing::Text;
using foundation::testing::View;

std::string SampleDir()
{
    char const* source = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
    return std::string(source != nullptr ? source : ".") + "/Samples/Starter";
}

// A warning other than the audio engine's on a machine without a playback
// device, which every run here gives, and the sample's lack of a default UI
// font (the GUI draws with the built-in one).
bool HoldsWarning(std::string const& text)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (Holds(line, "[Warning]") && !Holds(line, "[Warning] Audio: no playback device available") &&
            !Holds(line, "[Warning] Player: no default UI font set"))
            return true;
    return false;
}

// A warning of the player's own but the lack of a default UI font.
bool HoldsPlayerWarning(std::string const& text)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (Holds(line, "[Warning] Player:") && !Holds(line, "[Warning] Player: no default UI font set"))
            return true;
    return false;
}

// The sample's start scene in a 1280 x 720 shot: the sprite's orange disc
// (the Sign, about pixels 465..545 by 175..255) against the sky, and the
// Crate on the ground (about 730..825 by 305..385), its face towards the sun
// brighter than the one away from it, the Drop resting upright where it
// fell (about 525..615 by 315..385), the dark squares of its chequered front
// darker than any lit ground,
// the Walker at the point its script sent it to, (-1.5, 0, 3), which projects
// to about pixel (471, 461), and the navigation zone's outline.
void ExpectTheStartScene(foundation::testing::DecodedPng const& png)
{
    ASSERT_TRUE(png.loaded);
    ASSERT_EQ(png.width, 1280);
    ASSERT_EQ(png.channels, 4);
    auto const channel = [&png](int x, int y, int c)
    { return int(png.pixels[(std::size_t(y) * 1280 + std::size_t(x)) * 4 + std::size_t(c)]); };
    // Mean brightness over a box, to see past the crate's chequered texture.
    auto const mean = [&channel](int x0, int y0, int x1, int y1)
    {
        int sum = 0;
        int count = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x, ++count)
                sum += channel(x, y, 0) + channel(x, y, 1) + channel(x, y, 2);
        return sum / (3 * count);
    };
    struct Spot
    {
        int x;
        int y;
    };
    for (Spot const spot : {Spot{500, 210}, Spot{520, 230}, Spot{505, 190}})
    {
        SCOPED_TRACE("sprite at " + std::to_string(spot.x) + ", " + std::to_string(spot.y));
        EXPECT_GE(channel(spot.x, spot.y, 0), 195);
        EXPECT_GE(channel(spot.x, spot.y, 0) - channel(spot.x, spot.y, 2), 90) << "the disc's orange";
    }
    for (Spot const spot : {Spot{440, 210}, Spot{570, 210}})
        EXPECT_GT(channel(spot.x, spot.y, 2), channel(spot.x, spot.y, 0)) << "sky beside the disc at " << spot.x;
    int const litFace = mean(785, 320, 815, 370);
    int const shadedFace = mean(740, 320, 762, 365);
    EXPECT_GE(litFace, 130) << "the crate's face towards the sun";
    EXPECT_GE(litFace - shadedFace, 20) << "the face away from it, lit by the sky and the probe only";
    EXPECT_GT(channel(750, 340, 0), channel(750, 340, 2)) << "warmed by the glowing cube beside it";
    auto const darkShare = [&channel](int x0, int y0, int x1, int y1)
    {
        int dark = 0;
        int count = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x, ++count)
                dark += (channel(x, y, 0) + channel(x, y, 1) + channel(x, y, 2)) / 3 < 95 ? 1 : 0;
        return double(dark) / count;
    };
    // Dropped flat, the box lands without turning: about 8% of this box is
    // the dark squares of its front, none of the lit ground's.
    EXPECT_GE(darkShare(545, 335, 595, 378), 0.04) << "the dropped box rests on the ground";
    EXPECT_EQ(darkShare(845, 335, 895, 378), 0.0) << "lit ground alone";
    // The Terrain beyond the ground's left edge, at half size and turned so
    // its hilltop shows in the top-left corner: the hilltop's grey layer
    // (about pixels 0..24 by 238..250), the green layer nearer (140..200 by
    // 285..305) and the sky through its hole (46..66 by 316..320).
    auto const meanOf = [&channel](int x0, int y0, int x1, int y1, int c)
    {
        int sum = 0;
        int count = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x, ++count)
                sum += channel(x, y, c);
        return sum / count;
    };
    int const green[3] = {meanOf(140, 285, 200, 305, 0), meanOf(140, 285, 200, 305, 1), meanOf(140, 285, 200, 305, 2)};
    int const grey[3] = {meanOf(0, 238, 24, 250, 0), meanOf(0, 238, 24, 250, 1), meanOf(0, 238, 24, 250, 2)};
    int const hole[3] = {meanOf(46, 316, 66, 320, 0), meanOf(46, 316, 66, 320, 1), meanOf(46, 316, 66, 320, 2)};
    EXPECT_GE(green[1] - green[0], 12) << "the terrain's green layer";
    EXPECT_GE(green[1] - green[2], 20) << "the terrain's green layer";
    EXPECT_LE(grey[1] - grey[0], 8) << "the hilltop's grey layer";
    EXPECT_GE((green[1] - green[0]) - (grey[1] - grey[0]), 8) << "greyer than the green layer";
    EXPECT_GT(hole[2], hole[1]) << "the sky through the terrain's hole";
    EXPECT_GE(hole[2] - hole[0], 4) << "the sky through the terrain's hole";
    // The Terrain's vegetation, cubes of the sample's chequered material,
    // whose squares hold red at least at green and above blue where the
    // terrain's green does not: two of the three placed blocks along the
    // hill's edge (about pixels (100, 248) and (162, 251)), the small cubes
    // over the mask's painted patch (about 20..120 by 260..300), and none
    // over the unpainted green the check above reads.
    auto const cubeShare = [&channel](int x0, int y0, int x1, int y1)
    {
        int cube = 0;
        int count = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x, ++count)
                cube += channel(x, y, 0) >= channel(x, y, 1) && channel(x, y, 0) >= channel(x, y, 2) + 4 ? 1 : 0;
        return double(cube) / count;
    };
    EXPECT_GE(cubeShare(92, 242, 108, 256), 0.8) << "the first placed block";
    EXPECT_GE(cubeShare(154, 245, 170, 258), 0.8) << "the second placed block";
    EXPECT_GE(cubeShare(50, 275, 100, 292), 0.6) << "the cubes over the mask's painted patch";
    EXPECT_LE(cubeShare(140, 285, 200, 305), 0.05) << "no cube over the unpainted terrain";
    // The walker's chequer is neither of the ground's shades: its front face,
    // lit from the side, is mid-grey where the ground is dark or bright.
    auto const midShare = [&channel](int x0, int y0, int x1, int y1)
    {
        int mid = 0;
        int count = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x, ++count)
            {
                int const grey = (channel(x, y, 0) + channel(x, y, 1) + channel(x, y, 2)) / 3;
                mid += grey >= 86 && grey <= 106 ? 1 : 0;
            }
        return double(mid) / count;
    };
    EXPECT_GE(midShare(451, 441, 491, 481), 0.3) << "the walker stands at its target";
    EXPECT_LE(midShare(991, 469, 1031, 509), 0.02) << "and has left where it started, (3, 0, 3.5)";
    // The outline's (0.2, 0.85, 1.0) is (124, 238, 255) once encoded; a line
    // of it crosses the ground near the bottom of the view.
    int outline = 0;
    for (int y = 560; y < 620; ++y)
        outline += std::abs(channel(640, y, 0) - 124) <= 6 && std::abs(channel(640, y, 1) - 238) <= 6 &&
                           channel(640, y, 2) >= 249
                       ? 1
                       : 0;
    EXPECT_GE(outline, 1) << "the zone's outline";
    EXPECT_LE(outline, 3) << "drawn as lines, not filled";
}

// The level that CopyLowestSample adds.
std::vector<std::string> const kLowest{"--quality", "Lowest"};

// `arguments` followed by `more`.
std::vector<std::string> With(std::vector<std::string> arguments, std::vector<std::string> const& more)
{
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

class PlayerProcessTest : public foundation::testing::TempFolderTest
{
protected:
    PlayerProcessTest() : TempFolderTest("player-process") {}

    ProcessResult Player(std::vector<std::string> arguments,
                         std::map<std::string, std::optional<std::string>> environment = {})
    {
        ProcessRequest setup;
        setup.arguments = std::move(arguments);
        setup.workingDirectory = m_folder;
        setup.environment = std::move(environment);
        // Profile captures and saves stay in the test's folder.
        setup.environment.emplace("XDG_DATA_HOME", m_folder + "/user");
        ProcessResult result = RunProcess(::foundation::testing::BuiltFile(QUORAVEL_PLAYER), setup);
        m_lastOutput = result.output + result.errors;
        return result;
    }

    // A copy of the sample in the test's folder, its sun steady.
    std::string CopySample(std::string const& name)
    {
        std::string const target = m_folder + "/" + name;
        CopyStarterSampleWithASteadyLamp(target);
        return target;
    }

    // A copy for runs whose checks read only the log and do not wait for the
    // start scene to run: with kLowest it draws next to nothing per frame.
    // (A run timed by --exit-after keeps the sample's level: its slow frames
    // give the scene's loads time to settle within the run.)
    std::string CopyLowestSample(std::string const& name)
    {
        std::string const target = CopySample(name);
        OfferTheLowestQualityInASmallWindow(target);
        return target;
    }

    std::string m_lastOutput;
};

TEST_F(PlayerProcessTest, VersionAnywherePrintsOneLineWithoutAWindow)
{
    for (std::vector<std::string> const& arguments :
         {std::vector<std::string>{"--version"}, std::vector<std::string>{"NoSuchGame", "--scene", "X", "--version"}})
    {
        // Without a display no window could open: none is tried.
        ProcessResult const result = Player(arguments, {{"DISPLAY", std::nullopt}});
        EXPECT_EQ(result.exitCode, 0) << m_lastOutput;
        EXPECT_TRUE(std::regex_match(result.output, std::regex("Player 0\\.1\\.0-beta\\.4 \\((local build|build [0-9]+), "
                                                              "[^\\n]+\\)\\n")))
            << result.output;
        EXPECT_EQ(result.errors, "");
    }
}

TEST_F(PlayerProcessTest, WithoutADisplayTheShellCannotStart)
{
    std::string const game = CopySample("Starter");
    ProcessResult const result =
        Player({game}, {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", std::nullopt}});
    EXPECT_EQ(result.exitCode, 1) << m_lastOutput;
    EXPECT_TRUE(Holds(result.errors, "Engine.Player: failed to create the OS shell/window\n")) << m_lastOutput;
}

TEST_F(PlayerProcessTest, WithoutAUsableBackEndTheDeviceCannotBeMade)
{
    // The loader sees only the driver of a GPU this machine does not have:
    // the window opens over the driver's surface extensions, and no device
    // is there to make.
    std::string const driver = "/usr/share/vulkan/icd.d/radeon_icd.x86_64.json";
    if (!fs::exists(driver))
        GTEST_SKIP() << "no Vulkan driver without its hardware is installed (" << driver << ")";
    std::string const game = CopySample("Starter");
    ProcessResult const result = Player({game}, {{"VK_ICD_FILENAMES", driver}, {"VK_DRIVER_FILES", driver}});
    EXPECT_EQ(result.exitCode, 1) << m_lastOutput;
    EXPECT_TRUE(Holds(result.errors, "Engine.Player: failed to create the graphics device\n")) << m_lastOutput;
}

TEST_F(PlayerProcessTest, ADataRootWithoutTheMarkerStopsTheStart)
{
    std::string const game = CopySample("Starter");
    fs::create_directories(m_folder + "/NotData");
    // A run past the process time-out: only a stop at start ends it with 1.
    ProcessResult const result = Player({game, "--data-root", m_folder + "/NotData", "--exit-after", "1000"});
    EXPECT_EQ(result.exitCode, 1) << m_lastOutput;
    EXPECT_TRUE(Holds(m_lastOutput, "--data-root '" + m_folder + "/NotData' is not a data root (no .dataroot marker "
                                                                  "inside it)"))
        << m_lastOutput;
    EXPECT_TRUE(Holds(m_lastOutput, "no data root - cannot start (expected Data/.dataroot beside the executable or up "
                                    "the tree, or --data-root <dir>)"))
        << m_lastOutput;
}

TEST_F(PlayerProcessTest, AFolderWithoutAGameIsRefusedAndSoIsTheDefaultProject)
{
    fs::create_directories(m_folder + "/Empty");
    ProcessResult result = Player({m_folder + "/Empty"});
    EXPECT_EQ(result.exitCode, 1) << m_lastOutput;
    EXPECT_TRUE(Holds(m_lastOutput, "no manifest in '" + m_folder + "/Empty', the default window")) << m_lastOutput;
    EXPECT_TRUE(Holds(m_lastOutput, "'" + m_folder + "/Empty' is neither a project (Project.xml) nor a dist "
                                                     "(Content.pak)"))
        << m_lastOutput;

    // A first argument that is an option leaves the choice to the search,
    // which finds nothing here or beside the executable.
    result = Player({"--exit-after", "5"});
    EXPECT_EQ(result.exitCode, 1) << m_lastOutput;
    EXPECT_TRUE(Holds(m_lastOutput, "'EditorProject' is neither a project (Project.xml) nor a dist (Content.pak)"))
        << m_lastOutput;
}

TEST_F(PlayerProcessTest, AnUnreadableProjectManifestIsRefused)
{
    std::string const game = CopySample("Broken");
    std::ofstream(game + "/Project.xml") << "<root><string name=\"name\">Half";
    ProcessResult const result = Player({game});
    EXPECT_EQ(result.exitCode, 1) << m_lastOutput;
    EXPECT_TRUE(Holds(m_lastOutput, "project manifest at '" + game + "' is unreadable")) << m_lastOutput;
}

// A dist of the sample: its scene asset as a binary envelope with its scene
// stream, packed, and the project settings beside the pak as player.xml.
class DistTest : public PlayerProcessTest
{
protected:
    std::string MakeDist(std::string const& name, bool withSettings)
    {
        foundation::scene::RegisterSceneResourceTypes();
        std::string const cook = m_folder + "/cook-" + name;
        fs::create_directories(cook);
        {
            foundation::vfs::NativeFileSystem mount(View(cook), core::DefaultAllocator());
            foundation::content::ContentDatabase database(core::DefaultAllocator(), mount,
                                                          core::BinarySerializerFactory(), u8".rasset");
            core::Guid id;
            EXPECT_TRUE(core::Guid::TryParse(u8"5a17e4c2-9b1d-4f3e-8c6a-2d7b0e91f4a3", id));
            foundation::content::Instance* asset = database.RootGroup()->CreateGroup(u8"Scenes")->CreateInstanceWithId(
                id, u8"Start", foundation::scene::SceneDocument::StaticType());
            foundation::scene::SceneDocument document;
            document.name = core::String(u8"Start");
            EXPECT_EQ(asset->WriteObject(document), core::ErrorCode::Ok);
            std::string const stream = ReadWhole(SampleDir() + "/Content/Scenes/Start.scene.data");
            EXPECT_EQ(asset->WriteData(u8"scene", foundation::testing::Bytes(stream),
                                       foundation::content::StreamEncoding::Data),
                      core::ErrorCode::Ok);
        }
        foundation::vfs::PakBuilder pak;
        std::vector<std::string> contents;
        for (auto const& entry : fs::recursive_directory_iterator(cook))
        {
            if (!entry.is_regular_file())
                continue;
            contents.push_back(ReadWhole(entry.path().string()));
            std::string const relative = fs::relative(entry.path(), cook).string();
            pak.Add(View(relative), foundation::testing::Bytes(contents.back()));
        }
        EXPECT_EQ(contents.size(), 2u) << "the envelope and its scene stream";
        std::string const dist = m_folder + "/" + name;
        fs::create_directories(dist);
        EXPECT_EQ(pak.Write(View(dist + "/Content.pak")), core::ErrorCode::Ok);
        if (withSettings)
            fs::copy_file(SampleDir() + "/Project.xml", dist + "/player.xml");
        return dist;
    }
};

TEST_F(DistTest, ADistRunsFromItsPak)
{
    std::string const dist = MakeDist("StarterDist", true);
    ProcessResult const result = Player({dist, "--exit-after", "0.5"});
    EXPECT_EQ(result.exitCode, 0) << m_lastOutput;
    EXPECT_TRUE(Holds(m_lastOutput, "dist mode (2 pak entries)")) << m_lastOutput;
    EXPECT_FALSE(Holds(m_lastOutput, "no manifest")) << "the window came from player.xml";
}

TEST_F(DistTest, AFolderWithBothAPakAndAProjectRunsAsADist)
{
    std::string const dist = MakeDist("Both", true);
    fs::copy_file(SampleDir() + "/Project.xml", dist + "/Project.xml");
    ProcessResult const result = Player({dist, "--exit-after", "0.5"});
    EXPECT_EQ(result.exitCode, 0) << m_lastOutput;
    EXPECT_TRUE(Holds(m_lastOutput, "dist mode (2 pak entries)")) << m_lastOutput;
}

TEST_F(DistTest, ADistWithoutItsSettingsIsUnreadableThoughTheWindowOpened)
{
    std::string const dist = MakeDist("NoSettings", false);
    ProcessResult const result = Player({dist});
    EXPECT_EQ(result.exitCode, 1) << m_lastOutput;
    EXPECT_TRUE(Holds(m_lastOutput, "no manifest in '" + dist + "', the default window")) << m_lastOutput;
    EXPECT_TRUE(Holds(m_lastOutput, "dist at '" + dist + "' is unreadable")) << m_lastOutput;
}

// A pak whose header or index is damaged is no dist; one whose entries are
// damaged is a dist whose start scene does not load.
TEST_F(DistTest, ADamagedPakEndsTheRunWithOneAndSaysWhy)
{
    std::string const dist = MakeDist("Damaged", true);
    std::string const whole = ReadWhole(dist + "/Content.pak");
    std::string const unreadable = "[Error] Player: dist at '" + dist + "' is unreadable\n";
    std::size_t const third = whole.size() / 3;
    struct Damage
    {
        char const* what;
        std::string bytes;
        std::string error;
    };
    for (Damage const& damage :
         {Damage{"empty", "", unreadable}, Damage{"cut in half", whole.substr(0, whole.size() / 2), unreadable},
          Damage{"its header alone", whole.substr(0, 16), unreadable},
          Damage{"other bytes", std::string(whole.size(), '\x5a'), unreadable},
          Damage{"its entries overwritten", whole.substr(0, third) + std::string(third, '\x5a') + whole.substr(2 * third),
                 "[Error] Player: scene 'Scenes/Start' failed to load\n"}})
    {
        SCOPED_TRACE(damage.what);
        std::ofstream(dist + "/Content.pak", std::ios::binary | std::ios::trunc) << damage.bytes;
        ProcessResult const result = Player({dist, "--null-gpu"});
        EXPECT_EQ(result.exitCode, 1) << m_lastOutput;
        EXPECT_TRUE(Holds(result.errors, damage.error)) << m_lastOutput;
        EXPECT_FALSE(Holds(m_lastOutput, "runtime error")) << m_lastOutput;
    }
}

TEST_F(PlayerProcessTest, ExitAfterEndsTheRunWithZeroAfterThatTime)
{
    std::string const game = CopySample("Starter");
    ProcessResult result = Player({game, "--exit-after", "2"});
    EXPECT_EQ(result.exitCode, 0) << m_lastOutput;
    EXPECT_GE(result.seconds, 2.0);
    EXPECT_TRUE(Holds(m_lastOutput, "[Info] App: data root: ")) << m_lastOutput;
    EXPECT_TRUE(Holds(m_lastOutput, "[Info] Player: running scene 'Scenes/Start'")) << m_lastOutput;

    // A game that never boots a scene ends the same way.
    ChangeProject(game,
                  [](engine::project::ProjectSettings& settings)
                  {
                      settings.defaultSceneId = core::Guid();
                      settings.defaultScene = core::String();
                  });
    result = Player({game, "--exit-after", "2"});
    EXPECT_EQ(result.exitCode, 0) << m_lastOutput;
    EXPECT_GE(result.seconds, 2.0);
    EXPECT_TRUE(Holds(m_lastOutput, "[Info] Player: no startup scene - the game script owns boot")) << m_lastOutput;
    EXPECT_FALSE(Holds(m_lastOutput, "running scene")) << m_lastOutput;
}

// Options as a user types them, on a game whose path holds a space and a
// letter outside ASCII: unknown ones and "--" are passed over, the last of a
// repeated option wins, a value is taken as written even when it looks like
// an option, one at the end has no value, a path to nothing is no game, and
// an option first leaves the game to the search. Each error goes to standard
// error.
TEST_F(PlayerProcessTest, OptionsAreReadAsWrittenAndTheirMistakesEndTheRunAsStated)
{
    std::string const game = CopySample("My G\u00E4me");
    struct Case
    {
        std::vector<std::string> arguments;
        int exitCode;
        std::string line;
        bool onErrors;
    };
    for (Case const& entry :
         {Case{{game, "--null-gpu", "--bogus", "--", "--quality", "L\u00E9v\u00E9l 9", "--exit-after", "0.5", "--scene"},
               0, "[Warning] Player: --quality 'L\u00E9v\u00E9l 9': the game offers no level of that label\n", false},
          Case{{game, "--null-gpu", "--scene", "Scenes/Start", "--scene", "Scenes/Gone"},
               1, "[Error] Player: --scene 'Scenes/Gone' did not resolve\n", true},
          Case{{game, "--null-gpu", "--scene", "--exit-after", "0.5"},
               1, "[Error] Player: --scene '--exit-after' did not resolve\n", true},
          Case{{m_folder + "/No g\u00E4me here", "--null-gpu"},
               1, "[Error] Player: '" + m_folder + "/No g\u00E4me here' is neither a project (Project.xml) nor a dist "
                  "(Content.pak)\n", true},
          Case{{"--", game, "--null-gpu"},
               1, "[Error] Player: 'EditorProject' is neither a project (Project.xml) nor a dist (Content.pak)\n", true}})
    {
        SCOPED_TRACE(entry.line);
        ProcessResult const result = Player(entry.arguments);
        EXPECT_EQ(result.exitCode, entry.exitCode) << m_lastOutput;
        EXPECT_TRUE(Holds(entry.onErrors ? result.errors : result.output, entry.line)) << m_lastOutput;
        EXPECT_FALSE(Holds(m_lastOutput, "runtime error")) << m_lastOutput;
    }
}

// Every audio warning in the output but the one a machine without a device
// gives.
std::vector<std::string> AudioWarnings(std::string const& output)
{
    std::vector<std::string> warnings;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.find("[Warning] Audio:") != std::string::npos &&
            line.find("no playback device available - running headless") == std::string::npos)
            warnings.push_back(line);
    return warnings;
}

TEST_F(PlayerProcessTest, TheSampleBindsItsInputMapBootsItsSceneAppliesItsBusLayoutAndNextTimeTheUsersVolumes)
{
    std::string const game = CopySample("Starter");
    ProcessResult result = Player({game, "--exit-after", "1"});
    EXPECT_EQ(result.exitCode, 0) << m_lastOutput;
    std::size_t const bound = m_lastOutput.find("[Info] Player: input map bound (1 set(s))");
    std::size_t const running = m_lastOutput.find("[Info] Player: running scene 'Scenes/Start'");
    ASSERT_NE(bound, std::string::npos) << m_lastOutput;
    ASSERT_NE(running, std::string::npos) << m_lastOutput;
    EXPECT_LT(bound, running);
    EXPECT_FALSE(HoldsPlayerWarning(m_lastOutput)) << m_lastOutput;
    EXPECT_FALSE(Holds(m_lastOutput, "[Error]")) << m_lastOutput;
    EXPECT_FALSE(Holds(m_lastOutput, "InputTrace")) << "tracing is off without ENV_INPUT_TRACE";
    EXPECT_TRUE(Holds(m_lastOutput, "[Info] Player: audio bus layout applied")) << m_lastOutput;
    EXPECT_TRUE(Holds(m_lastOutput, "[Info] Script: click played")) << "the game script's Audio/Click";
    // The same start also logs what the gui namespace answers.
    EXPECT_TRUE(Holds(m_lastOutput, "[Info] Script: Ctrl+Shift+S")) << m_lastOutput;
    EXPECT_TRUE(Holds(m_lastOutput, "[Info] Script: pointer")) << m_lastOutput;
    EXPECT_FALSE(Holds(m_lastOutput, "user audio settings applied")) << "a first run has none";
    EXPECT_EQ(AudioWarnings(m_lastOutput), std::vector<std::string>()) << m_lastOutput;

    result = Player({game, "--exit-after", "1"});
    EXPECT_EQ(result.exitCode, 0) << m_lastOutput;
    std::size_t const layout = m_lastOutput.find("[Info] Player: audio bus layout applied");
    std::size_t const user = m_lastOutput.find("[Info] Player: user audio settings applied");
    ASSERT_NE(user, std::string::npos) << m_lastOutput;
    EXPECT_LT(layout, user);
    EXPECT_EQ(AudioWarnings(m_lastOutput), std::vector<std::string>()) << m_lastOutput;
}

// The launch's steps in their order, as their lines show it: the input map,
// the quality level, the bus layout, the user's volumes (a second run has
// them), the fonts, the game script and at last the scene.
TEST_F(PlayerProcessTest, TheLaunchTakesItsStepsInOrder)
{
    std::string const game = CopySample("Starter");
    ASSERT_EQ(Player({game, "--null-gpu", "--exit-after", "1"}).exitCode, 0) << m_lastOutput;
    ASSERT_EQ(Player({game, "--null-gpu", "--exit-after", "1"}).exitCode, 0) << m_lastOutput;
    std::size_t from = 0;
    for (std::string const line :
         {"[Info] Player: input map bound (1 set(s))\n", "[Info] Player: quality level 'High' (4x MSAA)\n",
          "[Info] Player: audio bus layout applied\n", "[Info] Player: user audio settings applied\n",
          "[Warning] Player: no default UI font set", "[Info] App: game script 'Scripts/Game.as' launched\n",
          "[Info] Player: running scene 'Scenes/Start'\n"})
    {
        std::size_t const at = m_lastOutput.find(line, from);
        ASSERT_NE(at, std::string::npos) << line << " after the lines before it in:\n" << m_lastOutput;
        from = at + line.size();
    }
}

TEST_F(PlayerProcessTest, AStartupSceneIsTheCommandLinesThenTheProjectsGuidThenItsPath)
{
    std::string const game = CopySample("Starter");
    ProcessResult result = Player({game, "--scene", "Scenes/Nowhere", "--exit-after", "1000"});
    EXPECT_EQ(result.exitCode, 1) << m_lastOutput;
    EXPECT_TRUE(Holds(m_lastOutput, "[Error] Player: --scene 'Scenes/Nowhere' did not resolve")) << m_lastOutput;
    EXPECT_FALSE(Holds(m_lastOutput, "input map bound")) << "nothing after the scene is looked up";

    result = Player({game, "--scene", "Scenes/Start", "--exit-after", "1"});
    EXPECT_EQ(result.exitCode, 0) << m_lastOutput;
    EXPECT_TRUE(Holds(m_lastOutput, "running scene 'Scenes/Start'")) << m_lastOutput;

    // A scene whose GUID changed is still found by the project's path.
    ChangeProject(game,
                  [](engine::project::ProjectSettings& settings) { settings.defaultSceneId = core::Guid(0x51, 0x52); });
    result = Player({game, "--exit-after", "1"});
    EXPECT_EQ(result.exitCode, 0) << m_lastOutput;
    EXPECT_TRUE(Holds(m_lastOutput, "running scene 'Scenes/Start'")) << m_lastOutput;
}

TEST_F(PlayerProcessTest, AStartSceneThatDoesNotLoadEndsTheRunWithOne)
{
    std::string const game = CopySample("Starter");
    std::ofstream(game + "/Content/Scenes/Start.scene.data", std::ios::trunc) << "not a scene";
    ProcessResult const result = Player({game, "--exit-after", "1000"});
    EXPECT_EQ(result.exitCode, 1) << m_lastOutput;
    EXPECT_TRUE(Holds(m_lastOutput, "[Error] Player: scene 'Scenes/Start' failed to load")) << m_lastOutput;
}

TEST_F(PlayerProcessTest, AssetsOfTheWrongTypeAreReportedAndTheGameRunsWithoutThem)
{
    std::string const game = CopySample("Starter");
    // Both name the scene, which is neither an input map nor a script class.
    ChangeProject(game,
                  [](engine::project::ProjectSettings& settings)
                  {
                      settings.defaultInputMapId = settings.defaultSceneId;
                      settings.startupScriptId = settings.defaultSceneId;
                  });
    ProcessResult const result = Player({game, "--exit-after", "1"});
    EXPECT_EQ(result.exitCode, 0) << m_lastOutput;
    EXPECT_TRUE(Holds(m_lastOutput, "[Warning] Player: default input map did not resolve")) << m_lastOutput;
    EXPECT_TRUE(Holds(m_lastOutput, "[Error] Player: startup script asset not found")) << m_lastOutput;
    EXPECT_TRUE(Holds(m_lastOutput, "running scene 'Scenes/Start'")) << m_lastOutput;
}

// At a render size far above the window the GUI is scaled down so much
// that the loading screen's logo is a small picture, which the GUI bakes in
// the frame after the one that first drew it. A scene with nothing to load
// ends the boot in the update of that very frame, taking the screen away.
TEST_F(PlayerProcessTest, ALoadingScreenTakenAwayBeforeItsLogoIsBakedLeavesTheBakeAPictureToDraw)
{
    std::string const game = CopySample("Starter");
    ChangeProject(game,
                  [](engine::project::ProjectSettings& settings)
                  {
                      settings.renderWidth = 16384;
                      settings.renderHeight = 16384;
                  });
    std::string const scenes = game + "/Content/Scenes/";
    std::string envelope = ReadWhole(scenes + "Start.xasset");
    envelope.replace(envelope.find("5a17e4c2-9b1d-4f3e-8c6a-2d7b0e91f4a3"), 36, "6b28f5d3-0c2e-4a4f-9d7b-3e8c1fa2b5c4");
    envelope.replace(envelope.find(">Start<"), 7, ">Empty<");
    std::ofstream(scenes + "Empty.xasset", std::ios::binary) << envelope;
    std::ofstream(scenes + "Empty.scene.data", std::ios::binary)
        << "<root>\n\t<u32 name=\"magic\">3586350318</u32>\n\t<u32 name=\"version\">3</u32>\n"
           "\t<string name=\"name\">Empty</string>\n\t<array name=\"entities\" count=\"0\"/>\n"
           "\t<array name=\"components\" count=\"0\"/>\n\t<array name=\"systemSettings\" count=\"0\"/>\n"
           "\t<u8 name=\"prefabMode\">4</u8>\n\t<array name=\"prefabInstances\" count=\"0\"/>\n</root>";
    ProcessResult const result = Player({game, "--scene", "Scenes/Empty", "--exit-after", "1"});
    EXPECT_EQ(result.exitCode, 0) << m_lastOutput;
    EXPECT_TRUE(Holds(m_lastOutput, "[Info] Player: running scene 'Scenes/Empty'")) << m_lastOutput;
    EXPECT_FALSE(Holds(m_lastOutput, "Sanitizer")) << m_lastOutput;
}

// A user's settings file is theirs: a run that never read it (the start
// stopped first) or could not read it must not replace it at exit with the
// engine's own volumes.
TEST_F(PlayerProcessTest, ARunThatDidNotReadTheUsersSettingsLeavesTheFileAsItWas)
{
    // The master bus at a quarter and muted, as a user left it, and the
    // effects bus at a volume that is no number, which a run does not apply.
    using engine::audio::AudioUserSettings;
    engine::audio::RegisterAudioUserSettingsType();
    foundation::settings::Settings settings(core::DefaultAllocator());
    settings.Section<AudioUserSettings>().volumes[0] = 0.25f;
    settings.Section<AudioUserSettings>().muted[0] = true;
    settings.Section<AudioUserSettings>().volumes[1] = std::numeric_limits<float>::quiet_NaN();
    core::MemoryStream encoded(core::DefaultAllocator());
    ASSERT_EQ(settings.Save(encoded, foundation::xml::XmlSerializerFactory()), core::ErrorCode::Ok);
    std::string const kept(reinterpret_cast<char const*>(encoded.Bytes().Data()), encoded.Bytes().Size());
    std::string const game = CopyLowestSample("Starter");
    fs::create_directories(m_folder + "/NoGame");
    struct Case
    {
        char const* what;
        std::vector<std::string> arguments;
        // Below the user's engine folder.
        char const* file;
        std::string bytes;
        int exitCode;
        std::string said;
    };
    std::vector<Case> const cases = {
        {"a --scene that does not resolve", With({game, "--scene", "Scenes/Nowhere"}, kLowest),
         "Starter.user.settings.xml", kept, 1, "[Error] Player: --scene 'Scenes/Nowhere' did not resolve"},
        {"a folder without a game", {m_folder + "/NoGame"}, "project.user.settings.xml", kept, 1,
         "' is neither a project (Project.xml) nor a dist (Content.pak)"},
        {"a file cut short", With({game, "--exit-after", "1"}, kLowest), "Starter.user.settings.xml",
         kept.substr(0, kept.size() / 2), 0,
         "[Warning] Player: the user settings did not read; the game starts with its own"},
    };
    std::string const folder = m_folder + "/user/quoravelengine";
    for (Case const& row : cases)
    {
        SCOPED_TRACE(row.what);
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::ofstream(folder + "/" + row.file, std::ios::binary) << row.bytes;
        ProcessResult const result = Player(row.arguments);
        EXPECT_EQ(result.exitCode, row.exitCode) << m_lastOutput;
        EXPECT_TRUE(Holds(m_lastOutput, row.said)) << m_lastOutput;
        EXPECT_EQ(ReadWhole(folder + "/" + row.file), row.bytes);
    }

    // A file that reads is kept at exit with what the engine holds then.
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(folder + "/Starter.user.settings.xml", std::ios::binary) << kept;
    ProcessResult const result = Player(With({game, "--exit-after", "1"}, kLowest));
    EXPECT_EQ(result.exitCode, 0) << m_lastOutput;
    EXPECT_TRUE(Holds(m_lastOutput, "[Info] Player: user audio settings applied")) << m_lastOutput;
    std::string const written = ReadWhole(folder + "/Starter.user.settings.xml");
    core::MemoryStream stream(core::DefaultAllocator());
    stream.Write(written.data(), written.size());
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    foundation::settings::Settings next(core::DefaultAllocator());
    ASSERT_EQ(next.Load(stream, foundation::xml::XmlSerializerFactory(), core::GlobalTypeRegistry(),
                        core::GlobalSerializableRegistry()),
              core::ErrorCode::Ok)
        << written;
    AudioUserSettings const* audio = next.Find<AudioUserSettings>();
    ASSERT_NE(audio, nullptr) << written;
    EXPECT_EQ(audio->volumes[0], 0.25f);
    EXPECT_TRUE(audio->muted[0]);
    EXPECT_EQ(audio->volumes[1], 1.0f) << "the engine's own effects volume";
}

TEST_F(PlayerProcessTest, InputTracingPrintsALineEveryThirtyActionFrames)
{
    std::string const game = CopyLowestSample("Starter");
    // The shot at frame 90 ends the run some thirty action frames after the
    // sixtieth, however slowly the frames come.
    ProcessResult const result =
        Player(With({game, "--screenshot", "trace.png", "--screenshot-frame", "90", "--screenshot-exit"}, kLowest),
               {{"ENV_INPUT_TRACE", "1"}});
    EXPECT_EQ(result.exitCode, 0) << m_lastOutput;
    EXPECT_TRUE(Holds(m_lastOutput, "[Info] Input: InputTrace: frame 30 pads 0 | Move=(0,0) Jump=(0,0)\n"))
        << m_lastOutput;
    EXPECT_TRUE(Holds(m_lastOutput, "[Info] Input: InputTrace: frame 60 pads ")) << m_lastOutput;
    EXPECT_FALSE(Holds(m_lastOutput, "InputTrace: frame 31 ")) << m_lastOutput;
}

// The sample's Track, a closed loop of four knots 1.5 m about (2, 1.8, -1)
// above the Crate with automatic handles (0.5 m along the loop), projected
// through the start camera into the 1280 x 720 shot, 64 points a lap.
std::vector<std::pair<int, int>> TrackPixels()
{
    double const knots[4][3] = {{1.5, 0, 0}, {0, 0, -1.5}, {-1.5, 0, 0}, {0, 0, 1.5}};
    double const centre[3] = {2.0, 1.8, -1.0};
    // The camera at (0, 3, 8) pitched down about x by its quaternion's angle.
    double const pitch = 2.0 * std::asin(-0.15086421);
    double const tanHalf = std::tan(1.0471976 / 2.0);
    std::vector<std::pair<int, int>> pixels;
    for (int i = 0; i < 4; ++i)
    {
        double const* a = knots[i];
        double const* b = knots[(i + 1) % 4];
        double const* before = knots[(i + 3) % 4];
        double const* after = knots[(i + 2) % 4];
        for (int k = 0; k < 16; ++k)
        {
            double const u = k / 16.0;
            double const s = 1.0 - u;
            double world[3];
            for (int c = 0; c < 3; ++c)
            {
                double const p1 = a[c] + (b[c] - before[c]) / 6.0;
                double const p2 = b[c] - (after[c] - a[c]) / 6.0;
                world[c] = centre[c] + s * s * s * a[c] + 3 * s * s * u * p1 + 3 * s * u * u * p2 + u * u * u * b[c];
            }
            double const x = world[0];
            double const y = world[1] - 3.0;
            double const z = world[2] - 8.0;
            double const viewY = std::cos(pitch) * y + std::sin(pitch) * z;
            double const viewZ = -std::sin(pitch) * y + std::cos(pitch) * z;
            double const px = (x / -viewZ / (tanHalf * 1280.0 / 720.0) + 1.0) * 640.0;
            double const py = (1.0 - viewY / -viewZ / tanHalf) * 360.0;
            pixels.emplace_back(int(px), int(py));
        }
    }
    return pixels;
}

// The Runner, the glowing cube that follows the Track, is somewhere on it:
// near-white pixels within a few pixels of the loop's projection, wherever
// the run's frame times put it.
void ExpectTheRunnerOnTheTrack(foundation::testing::DecodedPng const& png)
{
    ASSERT_TRUE(png.loaded);
    auto const white = [&png](int x, int y)
    {
        std::size_t const at = (std::size_t(y) * 1280 + std::size_t(x)) * 4;
        return png.pixels[at] >= 215 && png.pixels[at + 1] >= 215 && png.pixels[at + 2] >= 200;
    };
    std::vector<std::pair<int, int>> const track = TrackPixels();
    int onTrack = 0;
    for (int y = 150; y < 330; ++y)
        for (int x = 600; x < 960; ++x)
        {
            bool near = false;
            for (auto const& [tx, ty] : track)
                near = near || (std::abs(x - tx) <= 8 && std::abs(y - ty) <= 14);
            onTrack += near && white(x, y) ? 1 : 0;
        }
    EXPECT_GE(onTrack, 40) << "the runner's glowing cube on the track";
}

// The first frame, while the startup scene still loads, is the engine's own
// loading screen drawn by the game GUI over the validated device: the
// background (10, 10, 12), the bar's track in the sample sheet's
// --progress-track colour (#2d4f7c, from UI/Theme), "Loading" in #9aa3b2
// under it and the logo above, with no validation message.
TEST_F(PlayerProcessTest, TheFirstFrameIsTheLoadingScreenInTheSampleSheetsColours)
{
    std::string const game = CopySample("Starter");
    ProcessResult const result = Player(
        {game, "--screenshot", "loading.png", "--screenshot-frame", "0", "--screenshot-exit", "--gpu-validation"});
    EXPECT_EQ(result.exitCode, 0) << m_lastOutput;
    for (char const* message : {"[Vulkan ERROR]", "[Vulkan WARN]", "[Validation]"})
        EXPECT_FALSE(Holds(m_lastOutput, message)) << m_lastOutput;
    std::size_t const shot = m_lastOutput.find("[Info] Screenshot: wrote 'loading.png'");
    ASSERT_NE(shot, std::string::npos) << m_lastOutput;
    EXPECT_LT(shot, m_lastOutput.find("running scene")) << "the frame is taken while the scene loads";
    foundation::testing::DecodedPng const png = foundation::testing::DecodePng(m_folder + "/loading.png");
    ASSERT_TRUE(png.loaded);
    ASSERT_EQ(png.width, 1280);
    ASSERT_EQ(png.height, 720);
    ASSERT_EQ(png.channels, 4);
    auto const pixel = [&png](int x, int y)
    {
        std::size_t const at = (std::size_t(y) * 1280 + std::size_t(x)) * 4;
        return std::array<int, 3>{int(png.pixels[at]), int(png.pixels[at + 1]), int(png.pixels[at + 2])};
    };
    auto const near = [](std::array<int, 3> a, std::array<int, 3> b, int tolerance)
    {
        for (int c = 0; c < 3; ++c)
            if (std::abs(a[c] - b[c]) > tolerance)
                return false;
        return true;
    };
    std::array<int, 3> const background{10, 10, 12};
    for (auto const& [x, y] : std::vector<std::pair<int, int>>{{20, 20}, {1260, 20}, {20, 700}, {1260, 700}, {640, 200}})
        EXPECT_TRUE(near(pixel(x, y), background, 1)) << x << ", " << y;
    // The bar is 320 wide in the middle: its right end is track (the load is
    // not done), its rows the ones where that colour shows.
    std::array<int, 3> const track{0x2d, 0x4f, 0x7c};
    int barTop = -1;
    int barBottom = -1;
    for (int y = 300; y < 500; ++y)
        if (near(pixel(790, y), track, 3))
        {
            barTop = barTop < 0 ? y : barTop;
            barBottom = y;
        }
    ASSERT_GE(barTop, 0) << "no track at column 790";
    EXPECT_LE(barBottom - barTop, 6);
    EXPECT_TRUE(near(pixel(470, barTop + 2), background, 1)) << "left of the bar";
    EXPECT_TRUE(near(pixel(810, barTop + 2), background, 1)) << "right of the bar";
    // "Loading" under the bar: its most covered pixels are the label's colour.
    std::array<int, 3> const status{0x9a, 0xa3, 0xb2};
    // Text 13 px high covers few pixels fully; none is brighter than that.
    int statusPixels = 0;
    int brighter = 0;
    for (int y = barBottom + 1; y < barBottom + 40; ++y)
        for (int x = 600; x < 680; ++x)
        {
            std::array<int, 3> const p = pixel(x, y);
            statusPixels += near(p, status, 8) ? 1 : 0;
            brighter += p[0] > status[0] + 8 || p[1] > status[1] + 8 || p[2] > status[2] + 8 ? 1 : 0;
        }
    EXPECT_GE(statusPixels, 5) << "the status text under the bar";
    EXPECT_EQ(brighter, 0);
    // The logo above: its blue bars and light letters, nothing of it below.
    int blue = 0;
    int light = 0;
    for (int y = barTop - 130; y < barTop - 10; ++y)
        for (int x = 470; x < 810; ++x)
        {
            std::array<int, 3> const p = pixel(x, y);
            blue += p[2] > 150 && p[2] > p[0] + 60 ? 1 : 0;
            light += p[0] > 200 && p[1] > 200 && p[2] > 200 ? 1 : 0;
        }
    EXPECT_GT(blue, 500) << "the logo's bars";
    EXPECT_GT(light, 2000) << "the logo's letters";
    for (int y = barBottom + 40; y < 720; y += 7)
        for (int x = 0; x < 1280; x += 7)
            ASSERT_TRUE(near(pixel(x, y), background, 1)) << "nothing below the status, " << x << ", " << y;
}

// The same first frame read by Pillow (python3-pil), a PNG reader that shares
// no code with the writer: an 8-bit RGBA file of the window's size, opaque
// everywhere, with the loading screen's background and its bar's track in red,
// green, blue order (the back buffer is BGRA).
TEST_F(PlayerProcessTest, TheScreenshotReadByPillowIsOpaqueRgbaInItsOwnChannelOrder)
{
    if (std::system("/usr/bin/python3 -c 'import PIL.Image' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-pil is not installed";
    std::string const game = CopySample("Starter");
    ProcessResult const result =
        Player({game, "--screenshot", "first.png", "--screenshot-frame", "0", "--screenshot-exit"});
    ASSERT_EQ(result.exitCode, 0) << m_lastOutput;
    std::string const script = m_folder + "/read.py";
    std::ofstream(script) << "import sys\nfrom PIL import Image\n"
                             "im = Image.open(sys.argv[1]); im.load()\n"
                             "print(im.format, im.mode, im.width, im.height, *im.getextrema()[3])\n"
                             "for x, y in ((20, 20), (1260, 700)):\n"
                             "    print(*im.getpixel((x, y)))\n"
                             "row = [im.getpixel((790, y)) for y in range(300, 500)]\n"
                             "print(*max(row, key=lambda p: p[2] - p[0]))\n";
    ::foundation::testing::CommandOutput const read =
        ::foundation::testing::RunCommand("/usr/bin/python3 " + script + " '" + m_folder + "/first.png'");
    ASSERT_TRUE(read.Succeeded()) << read.text;
    std::istringstream in(read.text);
    std::string format;
    std::string mode;
    int width = 0;
    int height = 0;
    int alphaLow = 0;
    int alphaHigh = 0;
    in >> format >> mode >> width >> height >> alphaLow >> alphaHigh;
    EXPECT_EQ(format, "PNG");
    EXPECT_EQ(mode, "RGBA");
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
    EXPECT_EQ(alphaLow, 255);
    EXPECT_EQ(alphaHigh, 255);
    // Two background corners, then the bluest pixel of the bar's column.
    std::array<std::array<int, 3>, 3> const expected{{{10, 10, 12}, {10, 10, 12}, {0x2d, 0x4f, 0x7c}}};
    for (std::size_t p = 0; p < expected.size(); ++p)
    {
        std::array<int, 4> pixel{};
        in >> pixel[0] >> pixel[1] >> pixel[2] >> pixel[3];
        ASSERT_FALSE(in.fail()) << read.text;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(pixel[std::size_t(c)], expected[p][std::size_t(c)], 3) << "pixel " << p << " channel " << c;
        EXPECT_EQ(pixel[3], 255) << "pixel " << p;
    }
}

// The sample's game script pushes its HUD (UI/Hud) onto the screen GUI's
// stack at launch: at the top left, over the sky, the white "Starter" title,
// the jump prompt "Space" in the sheet's yellow and a button. The sheet pulses
// the prompt's opacity, so in the HUD's corner two consecutive frames differ
// only at the prompt; no validation message comes with it. Under the button
// the HUD's SVG icon shows in its own colours.
void ExpectTheHudsTitleAndJumpKeyPulsingOnlyThePrompt(foundation::testing::DecodedPng const& first,
                                                       foundation::testing::DecodedPng const& second,
                                                       std::string const& log)
{
    EXPECT_TRUE(Holds(log, "[Info] Script: hud shown")) << log;
    for (char const* message : {"[Vulkan ERROR]", "[Vulkan WARN]", "[Validation]", "[Error]"})
        EXPECT_FALSE(Holds(log, message)) << log;
    ASSERT_TRUE(first.loaded && second.loaded);
    ASSERT_EQ(first.width, 1280);
    ASSERT_EQ(first.channels, 4);
    ASSERT_EQ(second.pixels.size(), first.pixels.size());
    auto const channel = [](foundation::testing::DecodedPng const& png, int x, int y, int c)
    { return int(png.pixels[(std::size_t(y) * 1280 + std::size_t(x)) * 4 + std::size_t(c)]); };
    auto const white = [&](foundation::testing::DecodedPng const& png, int x, int y)
    { return channel(png, x, y, 0) >= 235 && channel(png, x, y, 1) >= 235 && channel(png, x, y, 2) >= 235; };
    // The prompt's yellow is far redder than blue; the sky is bluer than red.
    auto const yellow = [&](foundation::testing::DecodedPng const& png, int x, int y)
    { return channel(png, x, y, 0) - channel(png, x, y, 2) >= 30; };
    // The HUD's corner: 64 pixels down and 16 in, above the scene's columns.
    int const cornerRight = 360;
    int const cornerBottom = 160;
    int titleWhite = 0;
    int promptLeft = cornerRight, promptTop = cornerBottom, promptRight = -1, promptBottom = -1;
    for (int y = 0; y < cornerBottom; ++y)
        for (int x = 0; x < cornerRight; ++x)
        {
            titleWhite += y >= 60 && y < 90 && white(first, x, y) ? 1 : 0;
            if (yellow(first, x, y) || yellow(second, x, y))
            {
                promptLeft = std::min(promptLeft, x), promptRight = std::max(promptRight, x);
                promptTop = std::min(promptTop, y), promptBottom = std::max(promptBottom, y);
            }
        }
    EXPECT_GE(titleWhite, 30) << "the title";
    ASSERT_GE(promptRight, 0) << "no prompt";
    EXPECT_GE(promptLeft, 14);
    EXPECT_GT(promptTop, 85) << "under the title";
    EXPECT_LT(promptBottom, 115) << "above the button";
    EXPECT_GE(promptRight - promptLeft, 25) << "\"Space\" is five letters wide";
    int atPrompt = 0;
    int elsewhere = 0;
    for (int y = 0; y < cornerBottom; ++y)
        for (int x = 0; x < cornerRight; ++x)
        {
            int change = 0;
            for (int c = 0; c < 3; ++c)
                change = std::max(change, std::abs(channel(first, x, y, c) - channel(second, x, y, c)));
            if (change <= 2)
                continue;
            bool const near = x >= promptLeft - 3 && x <= promptRight + 3 && y >= promptTop - 3 && y <= promptBottom + 3;
            ++(near ? atPrompt : elsewhere);
        }
    EXPECT_GT(atPrompt, 0) << "the prompt pulses";
    EXPECT_EQ(elsewhere, 0) << "and nothing else of the HUD's corner changes";

    // Under the button the 48 x 48 icon (UI/Icon), drawn from the picture
    // atlas by now: its 44-pixel green tile, the white disc and the dark bar
    // in the SVG's own colours, within the tolerance of the vector drawing.
    auto const rgb = [&](int x, int y)
    { return std::array<int, 3>{channel(first, x, y, 0), channel(first, x, y, 1), channel(first, x, y, 2)}; };
    auto const close = [](std::array<int, 3> a, std::array<int, 3> b, int tolerance)
    {
        for (int c = 0; c < 3; ++c)
            if (std::abs(a[c] - b[c]) > tolerance)
                return false;
        return true;
    };
    std::array<int, 3> const tile{0x1f, 0xa8, 0x5a};
    int tileLeft = 1280, tileTop = 720, tileRight = -1, tileBottom = -1;
    for (int y = 120; y < 260; ++y)
        for (int x = 0; x < 120; ++x)
            if (close(rgb(x, y), tile, 3))
            {
                tileLeft = std::min(tileLeft, x), tileRight = std::max(tileRight, x);
                tileTop = std::min(tileTop, y), tileBottom = std::max(tileBottom, y);
            }
    ASSERT_GE(tileRight, 0) << "no icon";
    EXPECT_NEAR(tileRight - tileLeft + 1, 44, 1) << "the tile's width";
    EXPECT_NEAR(tileBottom - tileTop + 1, 44, 1) << "the tile's height";
    EXPECT_GT(tileTop, promptBottom) << "below the prompt and the button";
    EXPECT_NEAR(tileLeft, 18, 1) << "16 pixels in, then the icon's own margin";
    int const iconX = tileLeft - 2;
    int const iconY = tileTop - 2;
    EXPECT_TRUE(close(rgb(iconX + 24, iconY + 22), {255, 255, 255}, 3)) << "the disc";
    EXPECT_TRUE(close(rgb(iconX + 24, iconY + 38), {0x16, 0x32, 0x4f}, 3)) << "the bar";
    EXPECT_TRUE(close(rgb(iconX + 6, iconY + 24), tile, 3)) << "the tile left of the disc";
    for (int x = iconX + 16; x < iconX + 32; ++x)
    {
        std::array<int, 4> const both{channel(first, x, iconY + 22, 0), channel(second, x, iconY + 22, 0),
                                      channel(first, x, iconY + 38, 2), channel(second, x, iconY + 38, 2)};
        EXPECT_EQ(both[0], both[1]) << "the icon holds still, " << x;
        EXPECT_EQ(both[2], both[3]) << "the icon holds still, " << x;
    }

    // Over the HUD the menus page the script pushes next: its menu bar's File
    // button in the top left corner, 28 pixels high and dark against the sky
    // with its light title, and the "Welcome" card the script posted, 320
    // pixels wide in the sheet's raised surface colour at the bottom right.
    EXPECT_TRUE(Holds(log, "[Info] Script: menus shown")) << log;
    struct Found
    {
        int left = 1280, top = 720, right = -1, bottom = -1;
    };
    auto const boxOf = [&](int x0, int y0, int x1, int y1, auto const& is)
    {
        Found box;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (is(rgb(x, y)))
                    box.left = std::min(box.left, x), box.right = std::max(box.right, x),
                    box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
        return box;
    };
    auto const lightIn = [&](Found const& box, int floor)
    {
        int light = 0;
        for (int y = box.top; y <= box.bottom; ++y)
            for (int x = box.left; x <= box.right; ++x)
                light += std::min({rgb(x, y)[0], rgb(x, y)[1], rgb(x, y)[2]}) >= floor ? 1 : 0;
        return light;
    };
    Found const button =
        boxOf(0, 0, 200, 40, [](std::array<int, 3> p) { return std::max({p[0], p[1], p[2]}) <= 125; });
    ASSERT_GE(button.right, 0) << "no menu bar";
    EXPECT_EQ(button.left, 0);
    EXPECT_EQ(button.top, 0);
    EXPECT_NEAR(button.bottom, 27, 1) << "the bar's 28 pixels";
    EXPECT_GE(button.right, 30) << "\"File\" is four letters wide";
    EXPECT_LT(button.right, 90) << "the bar sizes to its one menu";
    EXPECT_GE(lightIn(button, 180), 10) << "the menu's title";
    Found const card =
        boxOf(800, 560, 1280, 720, [&](std::array<int, 3> p) { return close(p, {0x1d, 0x21, 0x29}, 6); });
    ASSERT_GE(card.right, 0) << "no Welcome card";
    EXPECT_NEAR(card.right - card.left + 1, 320, 4) << "the card's width";
    EXPECT_GE(card.bottom - card.top + 1, 30);
    EXPECT_GE(card.left, 900) << "at the right";
    EXPECT_GE(card.top, 600) << "at the bottom";
    EXPECT_GE(lightIn(card, 220), 40) << "its title \"Welcome\"";
}

// The Start scene's world GUI: the Crate's magenta nameplate floats with its
// bottom edge centred on the point 0.9 m above the Crate, and the cyan Board
// panel, 1.2 m wide, stands centred on its entity; both where the scene's
// camera (at (0, 3, 8), pitched down by its rotation's -0.15086421 about x,
// 60 degrees high) projects those points into the 1280 x 720 frame.
void ExpectTheNameplateAndBoardWhereTheCameraProjectsThem(foundation::testing::DecodedPng const& shot,
                                                           std::string const& log)
{
    EXPECT_TRUE(Holds(log, "[Info] Script: board ready")) << log;
    for (char const* message : {"[Vulkan ERROR]", "[Vulkan WARN]", "[Validation]", "[Error]"})
        EXPECT_FALSE(Holds(log, message)) << log;
    ASSERT_TRUE(shot.loaded);
    ASSERT_EQ(shot.width, 1280);
    ASSERT_EQ(shot.height, 720);
    ASSERT_EQ(shot.channels, 4);

    double const pitch = 2.0 * std::asin(0.15086421);
    double const focal = 1.0 / std::tan(3.14159265358979 / 6.0);
    auto const project = [&](double x, double y, double z)
    {
        double const vx = x, vy = y - 3.0, vz = z - 8.0;
        double const cy = vy * std::cos(pitch) - vz * std::sin(pitch);
        double const cz = vy * std::sin(pitch) + vz * std::cos(pitch);
        return std::array<double, 2>{(focal / (1280.0 / 720.0) * vx / -cz * 0.5 + 0.5) * 1280.0,
                                     (0.5 - focal * cy / -cz * 0.5) * 720.0};
    };
    struct Box
    {
        int left = 1280, top = 720, right = -1, bottom = -1, count = 0;
    };
    auto const find = [&](auto const& colour)
    {
        Box box;
        for (int y = 0; y < 720; ++y)
            for (int x = 0; x < 1280; ++x)
            {
                unsigned char const* p = &shot.pixels[(std::size_t(y) * 1280 + std::size_t(x)) * 4];
                if (!colour(int(p[0]), int(p[1]), int(p[2])))
                    continue;
                box.left = std::min(box.left, x), box.right = std::max(box.right, x);
                box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
                ++box.count;
            }
        return box;
    };
    Box const nameplate = find([](int r, int g, int b) { return r > 170 && g < 80 && b > 130; });
    Box const board = find([](int r, int g, int b) { return r < 70 && g > 150 && b > 160; });
    std::array<double, 2> const above = project(2.0, 0.5 + 0.9, -1.0);
    std::array<double, 2> const centre = project(0.3, 1.1, -1.6);
    double const boardWidth = project(0.9, 1.1, -1.6)[0] - project(-0.3, 1.1, -1.6)[0];
    ASSERT_GT(nameplate.count, 2000) << "no nameplate";
    EXPECT_NEAR((nameplate.left + nameplate.right) / 2.0, above[0], 6.0);
    EXPECT_NEAR(nameplate.bottom, above[1], 6.0);
    EXPECT_GT(nameplate.bottom - nameplate.top, 20) << "a name and a bar";
    ASSERT_GT(board.count, 1500) << "no board";
    EXPECT_NEAR((board.left + board.right) / 2.0, centre[0], 4.0);
    EXPECT_NEAR((board.top + board.bottom) / 2.0, centre[1], 4.0);
    EXPECT_NEAR(board.right - board.left + 1, boardWidth, 6.0);
}

// The sample's procedural sky (horizon (0.748, 0.798, 0.854) blending into
// zenith (0.485, 0.634, 0.786) above it, at background intensity 0.5) fills
// the frame above the ground in place of the camera's clear colour: bluer
// towards the top, the same left and right of the view (the sun is behind
// the camera), with no validation message from either validation layer; the
// sprite, the lit crate, the fallen Drop and the Walker are where they
// belong, and the Drop's and the Walker's scripts logged their ends.
void ExpectTheProceduralSkyAboveTheGround(foundation::testing::DecodedPng const& png, std::string const& log)
{
    EXPECT_TRUE(Holds(log, "[Info] Script: drop landed")) << log;
    EXPECT_TRUE(Holds(log, "[Info] Script: walker arrived")) << log;
    // Bender's behaviour plays the Lean one-shot at start and hears it end.
    EXPECT_TRUE(Holds(log, "[Info] Script: lean finished")) << log;
    for (char const* message : {"[Vulkan ERROR]", "[Vulkan WARN]", "[Validation]"})
        EXPECT_FALSE(Holds(log, message)) << log;
    ASSERT_TRUE(png.loaded);
    ASSERT_EQ(png.width, 1280);
    ASSERT_EQ(png.channels, 4);
    auto const channel = [&png](int x, int y, int c)
    { return int(png.pixels[(std::size_t(y) * 1280 + std::size_t(x)) * 4 + std::size_t(c)]); };
    struct Known
    {
        int x;
        int y;
        int rgb[3];
    };
    // Near the top of the frame, and just above the horizon (pixel row 165).
    Known const known[] = {{640, 20, {131, 143, 155}}, {100, 40, {133, 144, 156}}, {640, 160, {143, 150, 158}}};
    for (Known const& spot : known)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(channel(spot.x, spot.y, c), spot.rgb[c], 3) << spot.x << ", " << spot.y << " channel " << c;
    int const topBlue = channel(640, 20, 2) - channel(640, 20, 0);
    int const horizonBlue = channel(640, 160, 2) - channel(640, 160, 0);
    EXPECT_GT(topBlue, horizonBlue + 5) << "the zenith is bluer than the horizon";
    EXPECT_GT(channel(640, 160, 1), channel(640, 20, 1)) << "and the horizon brighter";
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(channel(100, 40, c), channel(1180, 40, c)) << "left and right alike, channel " << c;
    ExpectTheStartScene(png);
    ExpectTheRunnerOnTheTrack(png);
}

// The Sparks above the Crate brighten the air around (780, 240): `without`
// is of a copy whose Sparks entity plays no effect and whose Crowd is
// switched off, darker there.
void ExpectTheSparksAndTheCrowd(foundation::testing::DecodedPng const& png, foundation::testing::DecodedPng const& without)
{
    ASSERT_TRUE(png.loaded && without.loaded);
    auto const air = [](foundation::testing::DecodedPng const& shot)
    {
        int sum = 0;
        for (int y = 220; y <= 260; ++y)
            for (int x = 760; x <= 800; ++x)
                for (int c = 0; c < 3; ++c)
                    sum += shot.pixels[(std::size_t(y) * 1280 + std::size_t(x)) * 4 + std::size_t(c)];
        return sum / (41 * 41 * 3);
    };
    EXPECT_GE(air(png), air(without) + 12) << "the sparks above the Crate";

    // The Crowd's 16 half-size columns stand in two rows at the back, on the
    // horizon (pixel rows 264 to 294): there the two shots differ. Above it
    // they agree, so no full-size column is drawn at the Crowd's own place.
    auto const differing = [&](int x0, int x1, int y0, int y1)
    {
        int count = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
            {
                int largest = 0;
                for (int c = 0; c < 3; ++c)
                {
                    std::size_t const at = (std::size_t(y) * 1280 + std::size_t(x)) * 4 + std::size_t(c);
                    largest = std::max(largest, std::abs(int(png.pixels[at]) - int(without.pixels[at])));
                }
                count += largest > 20 ? 1 : 0;
            }
        return count;
    };
    EXPECT_GE(differing(420, 740, 264, 294), 1000) << "the crowd on the horizon";
    EXPECT_LE(differing(420, 740, 150, 262), 50) << "nothing of the crowd above it";
}

// The unchanged sample at 4 s of its time (late enough for the Drop to have
// fallen onto the ground) and the frame after, with both validation layers
// on: one run whose two shots every check of the start scene at that time
// reads. A further check of that scene is a function of the shot and the
// log, called here.
TEST_F(PlayerProcessTest, TheStartSceneAtFourSecondsShowsItsHudWorldGuiSkyAndThingsWithoutValidationMessages)
{
    std::string const game = CopySample("Starter");
    ProcessResult const result = Player({game, "--screenshot", "start.png", "--screenshot-after", "4",
                                         "--screenshot-count", "2", "--screenshot-exit", "--exit-after", "10",
                                         "--gpu-validation"});
    std::string const log = m_lastOutput;
    EXPECT_EQ(result.exitCode, 0) << log;
    foundation::testing::DecodedPng const first = foundation::testing::DecodePng(m_folder + "/start-0.png");
    foundation::testing::DecodedPng const second = foundation::testing::DecodePng(m_folder + "/start-1.png");
    {
        SCOPED_TRACE("the HUD");
        ExpectTheHudsTitleAndJumpKeyPulsingOnlyThePrompt(first, second, log);
    }
    {
        SCOPED_TRACE("the world GUI");
        ExpectTheNameplateAndBoardWhereTheCameraProjectsThem(first, log);
    }
    {
        SCOPED_TRACE("the sky and the scene's things");
        ExpectTheProceduralSkyAboveTheGround(first, log);
    }

    std::string const unlit = CopySample("Unlit");
    std::string scene = ReadWhole(unlit + "/Content/Scenes/Start.scene.data");
    std::string const sparks = "<string name=\"effect\">3f6b2c1e-8d4a-4e7b-b5c9-0a1d2e3f4b5c</string>";
    ASSERT_NE(scene.find(sparks), std::string::npos);
    scene.replace(scene.find(sparks), sparks.size(),
                  "<string name=\"effect\">00000000-0000-0000-0000-000000000000</string>");
    std::string const crowd = "<string name=\"name\">Crowd</string>\n\t\t<u8 name=\"active\">1</u8>";
    ASSERT_NE(scene.find(crowd), std::string::npos);
    scene.replace(scene.find(crowd) + crowd.size() - 6, 1, "0");
    std::ofstream(unlit + "/Content/Scenes/Start.scene.data", std::ios::binary | std::ios::trunc) << scene;
    ProcessResult const plain = Player({unlit, "--screenshot", "unlit.png", "--screenshot-after", "4",
                                        "--screenshot-exit", "--exit-after", "10", "--gpu-validation"});
    EXPECT_EQ(plain.exitCode, 0) << m_lastOutput;
    foundation::testing::DecodedPng const without = foundation::testing::DecodePng(m_folder + "/unlit.png");
    ASSERT_TRUE(without.loaded);
    {
        SCOPED_TRACE("the sparks and the crowd");
        ExpectTheSparksAndTheCrowd(first, without);
    }
}

// With OPTION_USE_SHADER_PACK=1 the shaders come from the cooked pack the
// build writes into the engine's data root; the frame is the same.
TEST_F(PlayerProcessTest, TheCookedShaderPackDrawsTheSameStartScene)
{
    std::string const game = CopySample("Starter");
    ProcessResult const result = Player({game, "--screenshot", "pack.png", "--screenshot-after", "4", "--screenshot-exit",
                                         "--exit-after", "10", "--gpu-validation"},
                                        {{"OPTION_USE_SHADER_PACK", "1"}});
    EXPECT_EQ(result.exitCode, 0) << m_lastOutput;
    EXPECT_TRUE(Holds(m_lastOutput, "RenderSubsystem: using cooked shader pack (")) << m_lastOutput;
    EXPECT_FALSE(Holds(m_lastOutput, "using runtime shader compiler")) << m_lastOutput;
    for (char const* message : {"[Vulkan ERROR]", "[Vulkan WARN]", "[Validation]"})
        EXPECT_FALSE(Holds(m_lastOutput, message)) << m_lastOutput;
    EXPECT_FALSE(HoldsWarning(m_lastOutput)) << m_lastOutput;
    foundation::testing::DecodedPng const png = foundation::testing::DecodePng(m_folder + "/pack.png");
    ExpectTheStartScene(png);
    ASSERT_TRUE(png.loaded);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(int(png.pixels[(20 * 1280 + 640) * 4 + std::size_t(c)]), (std::array<int, 3>{131, 143, 155}[c]), 3)
            << "the sky near the top, channel " << c;
}

// The sample's small emissive cube (at about pixel 689, 372 of 1280 x 720) is
// far above the bloom threshold of its "postprocess" settings: bloomed, a
// warm glow spreads some 20 pixels around it; the same scene with bloom off
// shows the ground there (`flat`), and away from the cube both agree.
void ExpectTheEmissiveCubeToGlowThroughBloomAndTheToneMap(foundation::testing::DecodedPng const& glow,
                                                          foundation::testing::DecodedPng const& flat)
{
    ASSERT_TRUE(glow.loaded && flat.loaded);
    for (foundation::testing::DecodedPng const* png : {&glow, &flat})
    {
        ASSERT_EQ(png->width, 1280);
        ASSERT_EQ(png->channels, 4);
    }
    auto const channel = [](foundation::testing::DecodedPng const& png, int x, int y, int c)
    { return int(png.pixels[(std::size_t(y) * 1280 + std::size_t(x)) * 4 + std::size_t(c)]); };

    // The cube itself is tone-mapped to nearly white either way.
    for (int c = 0; c < 3; ++c)
        EXPECT_GE(channel(flat, 689, 372, c), 215) << c;
    struct Spot
    {
        int x;
        int y;
    };
    for (Spot const spot : {Spot{668, 372}, Spot{710, 372}, Spot{689, 350}, Spot{689, 395}})
    {
        SCOPED_TRACE(std::to_string(spot.x) + ", " + std::to_string(spot.y));
        int const redGain = channel(glow, spot.x, spot.y, 0) - channel(flat, spot.x, spot.y, 0);
        int const blueGain = channel(glow, spot.x, spot.y, 2) - channel(flat, spot.x, spot.y, 2);
        EXPECT_GE(redGain, 25) << "the glow brightens the ground beside the cube";
        EXPECT_GT(redGain, blueGain) << "in the cube's warm colour";
    }
    for (Spot const spot : {Spot{640, 600}, Spot{400, 500}, Spot{1100, 450}})
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(std::abs(channel(glow, spot.x, spot.y, c) - channel(flat, spot.x, spot.y, c)), 3)
                << "far from the cube, at " << spot.x << ", " << spot.y;
}

// The sample's decal (the sprite's orange disc on a 2 x 2 box lying on the
// ground at -1, 0, 4, about pixels 362..630 by 514..676 of 1280 x 720) colours
// the chequered ground inside it; the ground beside it stays grey. The run
// renders with the sample's quality level (TAA and ambient occlusion on) and
// its reflection probe.
void ExpectTheDecalOnTheGroundAtItsPixels(foundation::testing::DecodedPng const& png, std::string const& log)
{
    EXPECT_TRUE(Holds(log, "[Info] Player: quality level 'Effects' (1x MSAA)")) << log;
    EXPECT_FALSE(HoldsWarning(log)) << log;
    ASSERT_TRUE(png.loaded);
    ASSERT_EQ(png.width, 1280);
    ASSERT_EQ(png.channels, 4);
    auto const channel = [&png](int x, int y, int c)
    { return int(png.pixels[(std::size_t(y) * 1280 + std::size_t(x)) * 4 + std::size_t(c)]); };
    struct Spot
    {
        int x;
        int y;
    };
    for (Spot const spot : {Spot{505, 595}, Spot{450, 590}, Spot{560, 600}, Spot{505, 540}, Spot{505, 650}})
    {
        SCOPED_TRACE(std::to_string(spot.x) + ", " + std::to_string(spot.y));
        EXPECT_GE(channel(spot.x, spot.y, 0), 180) << "the disc's orange";
        EXPECT_GE(channel(spot.x, spot.y, 0) - channel(spot.x, spot.y, 2), 60);
    }
    for (Spot const spot : {Spot{660, 600}, Spot{330, 595}, Spot{505, 700}, Spot{800, 600}})
    {
        SCOPED_TRACE(std::to_string(spot.x) + ", " + std::to_string(spot.y));
        EXPECT_LE(channel(spot.x, spot.y, 0) - channel(spot.x, spot.y, 2), 30) << "the grey ground";
    }
}

// Where the sample's sun throws the crate's shadow on the ground, worked out
// from the start scene's transforms: the lamp's rotation gives the sun's
// direction (its forward, -z), a ground point is in the crate's shadow when
// the ray from it towards the sun passes through the crate's box, and a
// pixel shows that point when the camera's ray reaches the ground before any
// box of the scene.
struct Vec
{
    double x, y, z;
    Vec operator+(Vec o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec operator-(Vec o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec operator*(double s) const { return {x * s, y * s, z * s}; }
};

double Dot(Vec a, Vec b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec Cross(Vec a, Vec b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

struct Quat
{
    double x, y, z, w;
    Vec Rotate(Vec v) const
    {
        Vec const u{x, y, z};
        return u * (2.0 * Dot(u, v)) + v * (w * w - Dot(u, u)) + Cross(u, v) * (2.0 * w);
    }
    Quat Inverse() const { return {-x, -y, -z, w}; }
};

struct Box
{
    Vec centre;
    Quat rotation;
    Vec half;

    // Whether o + t d meets the box for some t in [0, limit].
    bool Hit(Vec o, Vec d, double limit) const
    {
        Vec const lo = rotation.Inverse().Rotate(o - centre);
        Vec const ld = rotation.Inverse().Rotate(d);
        double const origin[3] = {lo.x, lo.y, lo.z};
        double const dir[3] = {ld.x, ld.y, ld.z};
        double const extent[3] = {half.x, half.y, half.z};
        double low = 0.0;
        double high = limit;
        for (int i = 0; i < 3; ++i)
        {
            if (std::abs(dir[i]) < 1e-12)
            {
                if (std::abs(origin[i]) > extent[i])
                    return false;
                continue;
            }
            double const a = (-extent[i] - origin[i]) / dir[i];
            double const b = (extent[i] - origin[i]) / dir[i];
            low = std::max(low, std::min(a, b));
            high = std::min(high, std::max(a, b));
        }
        return high >= low;
    }
};

// What pixel (x, y) of the 1280 x 720 shot shows: -1 the sky or a box, 0 lit
// ground, 1 ground in the crate's shadow, 2 ground in another box's shadow.
int SampleGroundAt(int px, int py)
{
    Box const boxes[] = {{{2.0, 0.5, -1.0}, {0.0, 0.24740396, 0.0, 0.9689124}, {0.5, 0.5, 0.5}},
                         {{-3.0, 1.5, 2.0}, {0.0, 0.0, 0.0, 1.0}, {0.5, 1.5, 0.5}},
                         {{0.5, 1.0, 2.0}, {0.0, 0.0, 0.0, 1.0}, {0.15, 0.15, 0.15}}};
    Quat const lamp{-0.30755864, 0.54677091, 0.0, 0.77874852};
    Vec const toSun = lamp.Rotate({0.0, 0.0, 1.0});
    Quat const view{-0.15086421, 0.0, 0.0, 0.9885545};
    Vec const eye{0.0, 3.0, 8.0};
    double const tanHalf = std::tan(1.0471976 / 2.0);
    double const nx = (px + 0.5) / 1280.0 * 2.0 - 1.0;
    double const ny = 1.0 - (py + 0.5) / 720.0 * 2.0;
    Vec const ray = view.Rotate({nx * tanHalf * 1280.0 / 720.0, ny * tanHalf, -1.0});
    if (ray.y >= 0.0)
        return -1;
    double const t = -eye.y / ray.y;
    for (Box const& box : boxes)
        if (box.Hit(eye, ray, t * 0.9999))
            return -1;
    Vec const ground = eye + ray * t + Vec{0.0, 1e-4, 0.0};
    if (boxes[0].Hit(ground, toSun, 1e9))
        return 1;
    return boxes[1].Hit(ground, toSun, 1e9) || boxes[2].Hit(ground, toSun, 1e9) ? 2 : 0;
}

// Bender's two-bone IK reaches the Target cube with its debug shapes on: the
// chain's lines and joint spheres in (0.3, 0.7, 1.0) and the reached target's
// sphere in (0.2, 0.9, 0.3), linear colours the frame stores as sRGB, drawn
// over the column, whose top wears the Hat, with no message from either
// validation layer (the shot's run checks for those).
void ExpectBendersIkChainItsReachedTargetAndItsHatOverTheColumn(foundation::testing::DecodedPng const& shot)
{
    ASSERT_TRUE(shot.loaded);
    ASSERT_EQ(shot.width, 1280);
    ASSERT_EQ(shot.channels, 4);
    auto const count = [&](int x0, int y0, int x1, int y1, int r, int g, int b)
    {
        int found = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                std::size_t const at = (std::size_t(y) * 1280 + std::size_t(x)) * 4;
                found += shot.pixels[at] == r && shot.pixels[at + 1] == g && shot.pixels[at + 2] == b ? 1 : 0;
            }
        return found;
    };
    // The cube stands at (4.65, 1.25, 1.8), about pixel (1090, 342).
    EXPECT_GT(count(1070, 325, 1110, 360, 124, 243, 149), 30) << "the reached target's sphere";
    EXPECT_GT(count(1020, 325, 1120, 430, 149, 218, 255), 60) << "the chain's lines and joints";
    EXPECT_EQ(count(0, 0, 900, 720, 149, 218, 255), 0) << "no chain drawn elsewhere";
    // The Hat rides on the Upper bone: its flat yellow (red and green alike,
    // far above blue) caps the column's top, about pixels 1088..1137 by
    // 267..286 at the sway's middle, and as low as 1170 by 325 where the sway
    // leans furthest right (how far it has swayed by frame 60 depends on when
    // the loads finished), and is nowhere else right of the Sign and the
    // ground's disc.
    auto const yellow = [&](int x0, int y0, int x1, int y1)
    {
        int found = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                std::size_t const at = (std::size_t(y) * 1280 + std::size_t(x)) * 4;
                int const r = shot.pixels[at];
                int const g = shot.pixels[at + 1];
                int const b = shot.pixels[at + 2];
                found += r >= 80 && g >= 75 && b + 50 <= std::min(r, g) && std::abs(r - g) <= 30 ? 1 : 0;
            }
        return found;
    };
    int const hat = yellow(1030, 220, 1200, 340);
    EXPECT_GT(hat, 250) << "the hat on the column's top";
    EXPECT_EQ(yellow(900, 0, 1280, 720) - hat, 0) << "and no hat anywhere else";
}

// The sample's two animated columns, Bender (a skeletal animator swaying, its
// top held at the Target cube) on the right and Dancer (a graph blending the
// sway with a lean, its top aiming at the cube) on the left:
// frames 60 and 90 of one run differ, clearly, only in the bands around the
// columns and their shadows (and where the Drop settles and the Walker walks),
// with no message from either validation layer. Not earlier frames: the player
// finishes loads a slice per frame, and on a loaded machine the columns' clips
// and the Drop's body may still be arriving around frame 30. Frame 60 also
// shows Bender's IK chain and its Hat. The run shoots every frame from 60 to
// 90 (a shot a frame is the player's only way to two frames in one run).
TEST_F(PlayerProcessTest, TheSamplesColumnsMoveBetweenFramesSixtyAndNinetyAndFrameSixtyShowsBendersIkChain)
{
    // The checks are of where things are, not of how they are lit: the run
    // draws at the lowest level, in the sample's own window.
    std::string const game = CopySample("Starter");
    CookQualityLevels(game, {LowestQuality()});
    fs::create_directories(m_folder + "/shots");
    ProcessResult const result =
        Player(With({game, "--screenshot", "shots/f.png", "--screenshot-frame", "60", "--screenshot-count", "31",
                     "--screenshot-exit", "--gpu-validation"},
                    kLowest));
    EXPECT_EQ(result.exitCode, 0) << m_lastOutput;
    for (char const* message : {"[Vulkan ERROR]", "[Vulkan WARN]", "[Validation]"})
        EXPECT_FALSE(Holds(m_lastOutput, message)) << m_lastOutput;
    foundation::testing::DecodedPng const early = foundation::testing::DecodePng(m_folder + "/shots/f-0.png");
    {
        SCOPED_TRACE("Bender's IK chain and Hat");
        ExpectBendersIkChainItsReachedTargetAndItsHatOverTheColumn(early);
    }
    foundation::testing::DecodedPng const late = foundation::testing::DecodePng(m_folder + "/shots/f-30.png");
    ASSERT_TRUE(early.loaded && late.loaded);
    ASSERT_EQ(early.pixels.size(), late.pixels.size());
    ASSERT_EQ(early.width, 1280);
    ASSERT_EQ(early.channels, 4);
    // Screen bands of the columns (Dancer left, Bender right) with room for
    // their sway and the shadows the low sun throws leftwards.
    struct Band
    {
        int from;
        int to;
    };
    Band const dancer{0, 360};
    Band const bender{540, 1280};
    // The Drop's resting place (about 525..615 by 315..385) and the edges
    // above it and to its left, where the box may still settle; Bender's
    // band covers its right half.
    auto const atTheDrop = [](int x, int y) { return x >= 400 && x < 640 && y >= 240 && y < 400; };
    // The Walker's way from (3, 0, 3.5) to (-1.5, 0, 3), about pixels 1011
    // to 471 along rows 380..510, with the shadow it throws leftwards: it may
    // be anywhere on it at either frame.
    auto const onTheWalkersWay = [](int x, int y) { return x >= 340 && x < 1080 && y >= 320 && y < 540; };
    // The Crowd's two rows of small swaying columns on the horizon.
    auto const inTheCrowd = [](int x, int y) { return x >= 400 && x < 800 && y >= 240 && y < 300; };
    // Below this: the temporal filter's settling, not motion.
    auto const changed = [&early](foundation::testing::DecodedPng const& shot, int x, int y)
    {
        std::size_t const at = (std::size_t(y) * 1280 + std::size_t(x)) * 4;
        int change = 0;
        for (int c = 0; c < 3; ++c)
            change = std::max(change, std::abs(int(early.pixels[at + std::size_t(c)]) -
                                               int(shot.pixels[at + std::size_t(c)])));
        return change > 24;
    };
    // A sway passes through frame 60's pose again at some later moment, and
    // how far the clock moves between two shots depends on the machine: a
    // column moved when any later shot shows it apart from frame 60.
    int inDancer = 0;
    int inBender = 0;
    for (int shot = 1; shot <= 30; ++shot)
    {
        foundation::testing::DecodedPng const later =
            shot == 30 ? late : foundation::testing::DecodePng(m_folder + "/shots/f-" + std::to_string(shot) + ".png");
        ASSERT_TRUE(later.loaded && later.pixels.size() == early.pixels.size()) << shot;
        int dancerHere = 0;
        int benderHere = 0;
        for (int y = 0; y < 720; ++y)
        {
            for (int x = dancer.from; x < dancer.to; ++x)
                dancerHere += changed(later, x, y) ? 1 : 0;
            for (int x = bender.from; x < bender.to; ++x)
                benderHere += changed(later, x, y) ? 1 : 0;
        }
        inDancer = std::max(inDancer, dancerHere);
        inBender = std::max(inBender, benderHere);
    }
    int atDrop = 0;
    int elsewhere = 0;
    // Where the others are at frame 90, in blocks of 80 x 80 pixels.
    std::map<std::pair<int, int>, int> blocks;
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 1280; ++x)
        {
            if ((x >= dancer.from && x < dancer.to) || (x >= bender.from && x < bender.to) || !changed(late, x, y))
                continue;
            if (inTheCrowd(x, y))
                continue;
            else if (atTheDrop(x, y))
                ++atDrop;
            else if (onTheWalkersWay(x, y))
                continue;
            else
                ++elsewhere, ++blocks[{x / 80 * 80, y / 80 * 80}];
        }
    std::string where;
    for (auto const& [block, count] : blocks)
        where += " (" + std::to_string(block.first) + ", " + std::to_string(block.second) + "): " + std::to_string(count);
    EXPECT_GT(inDancer, 200) << "Dancer moved";
    // Bender's top is held at the Target by its IK: only its middle joint
    // follows the sway, by more or less depending on the frames' times.
    EXPECT_GT(inBender, 0) << "Bender moved";
    EXPECT_LT(atDrop, 100) << "the Drop rests";
    EXPECT_EQ(elsewhere, 0) << "nothing else changed (" << inDancer << " and " << inBender << " in the bands, " << atDrop
                            << " at the Drop);" << where;
}

// The sample's sun casts the crate's shadow on the ground: the ground pixel
// at the middle of the part of that shadow the camera sees (beside the
// crate's left face, some pixels from any edge) is darker than in the same
// scene with the sun's shadows off, while lit ground away from every shadow
// is the same in both shots.
void ExpectTheCratesShadowWhereTheSunThrowsIt(foundation::testing::DecodedPng const& with,
                                              foundation::testing::DecodedPng const& without)
{
    std::vector<std::pair<int, int>> inside;
    for (int y = 300; y < 460; ++y)
        for (int x = 600; x < 820; ++x)
        {
            bool whole = true;
            for (int dy = -4; dy <= 4 && whole; ++dy)
                for (int dx = -4; dx <= 4 && whole; ++dx)
                    whole = SampleGroundAt(x + dx, y + dy) == 1;
            if (whole)
                inside.emplace_back(x, y);
        }
    ASSERT_FALSE(inside.empty()) << "the camera sees some of the crate's shadow";
    double sumX = 0.0;
    double sumY = 0.0;
    for (auto const& [x, y] : inside)
        sumX += x, sumY += y;
    std::pair<int, int> shade = inside.front();
    auto const distance = [&](std::pair<int, int> p)
    { return std::hypot(p.first - sumX / double(inside.size()), p.second - sumY / double(inside.size())); };
    for (std::pair<int, int> const& p : inside)
        if (distance(p) < distance(shade))
            shade = p;
    std::pair<int, int> const open{900, 620};
    ASSERT_EQ(SampleGroundAt(open.first, open.second), 0) << "lit ground";

    ASSERT_TRUE(with.loaded && without.loaded);
    for (foundation::testing::DecodedPng const* png : {&with, &without})
    {
        ASSERT_EQ(png->width, 1280);
        ASSERT_EQ(png->channels, 4);
    }
    auto const luma = [](foundation::testing::DecodedPng const& png, std::pair<int, int> p)
    {
        std::size_t const i = (std::size_t(p.second) * 1280 + std::size_t(p.first)) * 4;
        return int(png.pixels[i]) + int(png.pixels[i + 1]) + int(png.pixels[i + 2]);
    };
    SCOPED_TRACE("shadow at " + std::to_string(shade.first) + ", " + std::to_string(shade.second));
    // About 0.83 on lavapipe: the shadowed ground keeps its ambient, sky and
    // probe light and some of the glowing cube's bloom.
    EXPECT_LT(luma(with, shade), 0.92 * luma(without, shade)) << "the crate's shadow darkens the ground";
    EXPECT_NEAR(luma(with, open), luma(without, open), 9) << "the open ground is lit alike";
}

// The Shade, a thin slab high above the scene and out of view, stands 16 m
// towards the sun from the hill point that shows at pixel (120, 315), so its
// shadow lies there on the Terrain, some 50 by 12 pixels: the terrain is
// darker there than in the same scene with the sun's shadows off, while the
// hill just above the shadow is lit alike in both.
void ExpectTheShadesShadowOnTheHill(foundation::testing::DecodedPng const& with,
                                    foundation::testing::DecodedPng const& without)
{
    ASSERT_TRUE(with.loaded && without.loaded);
    auto const luma = [](foundation::testing::DecodedPng const& png, int x, int y)
    {
        std::size_t const i = (std::size_t(y) * 1280 + std::size_t(x)) * 4;
        return int(png.pixels[i]) + int(png.pixels[i + 1]) + int(png.pixels[i + 2]);
    };
    // About 0.55 on lavapipe: the shadowed hill keeps its sky term only.
    EXPECT_LT(luma(with, 120, 315), 0.8 * luma(without, 120, 315)) << "the Shade's shadow darkens the hill";
    EXPECT_NEAR(luma(with, 120, 303), luma(without, 120, 303), 9) << "the hill beside it is lit alike";
}

// The sample's High level without the costs the shots below are not about:
// one sample a pixel and no AO. Shadows, bloom, the temporal filter (which
// shapes the glow's far tail), reflections, GI and the environment stay.
engine::render::RenderQualitySettings EffectsQuality()
{
    engine::render::RenderQualitySettings effects;
    effects.label = core::String(u8"Effects");
    effects.msaaSamples = 1;
    effects.antialiasing = engine::render::AaMode::TAA;
    effects.ambientOcclusion = engine::render::QualityTier::Off;
    return effects;
}

// The sample's frame 30, the default, at EffectsQuality, shot three times in
// a row and checked for what this frame shows: three numbered shots end the
// run, the decal, the cube's glow beside a copy whose bloom is off, and the
// crate's shadow on the ground and the Shade's on the hill beside a copy whose
// sun casts none.
TEST_F(PlayerProcessTest, ThreeShotsOfFrameThirtyEndTheRunAndShowTheDecalTheGlowAndTheCratesShadow)
{
    // Each copy offers EffectsQuality: on a software rasterizer the sample's
    // multisampled, occluded frames cost far more and the shots check neither.
    auto const copyAtEffects = [this](char const* name)
    {
        std::string const copy = CopySample(name);
        CookQualityLevels(copy, {EffectsQuality()});
        return copy;
    };
    std::vector<std::string> const atEffects{"--quality", "Effects"};
    std::string const game = copyAtEffects("Starter");
    fs::create_directories(m_folder + "/shots");
    ProcessResult const result =
        Player(With({game, "--screenshot", "shots/f.png", "--screenshot-count", "3", "--screenshot-exit"}, atEffects));
    std::string const log = m_lastOutput;
    EXPECT_EQ(result.exitCode, 0) << log;
    EXPECT_FALSE(Holds(log, "[Warning] Resource:")) << log;
    for (char const* name : {"f-0.png", "f-1.png", "f-2.png"})
    {
        std::string const path = m_folder + "/shots/" + name;
        EXPECT_TRUE(Holds(log, std::string("wrote 'shots/") + name + "' (1280x720)")) << log;
        foundation::testing::DecodedPng const png = foundation::testing::DecodePng(path);
        ASSERT_TRUE(png.loaded) << path;
        EXPECT_EQ(png.width, 1280);
        EXPECT_EQ(png.height, 720);
        ASSERT_EQ(png.channels, 4);
        // The sky near the top is the scene's procedural sky after the tone
        // map; the middle of the frame is the lit ground, not that colour.
        auto const pixel = [&png](std::size_t x, std::size_t y) {
            std::size_t const at = (y * 1280 + x) * 4;
            return std::vector<int>(png.pixels.begin() + long(at), png.pixels.begin() + long(at) + 4);
        };
        EXPECT_EQ(pixel(640, 20), (std::vector<int>{131, 143, 155, 255})) << name;
        EXPECT_NE(pixel(640, 360), pixel(640, 20)) << name;
    }
    EXPECT_FALSE(fs::exists(m_folder + "/shots/f-3.png"));
    foundation::testing::DecodedPng const shot = foundation::testing::DecodePng(m_folder + "/shots/f-0.png");
    {
        SCOPED_TRACE("the decal");
        ExpectTheDecalOnTheGroundAtItsPixels(shot, log);
    }

    // The same frame of copies without one effect each.
    auto const shootWithout = [&](char const* name, std::string const& on, std::string const& off)
    {
        std::string const copy = copyAtEffects(name);
        std::string const scenePath = copy + "/Content/Scenes/Start.scene.data";
        std::string scene = ReadWhole(scenePath);
        std::size_t const at = scene.find(on);
        EXPECT_NE(at, std::string::npos) << on;
        if (at != std::string::npos)
            scene.replace(at, on.size(), off);
        std::ofstream(scenePath, std::ios::binary | std::ios::trunc) << scene;
        std::string const shot = std::string(name) + ".png";
        ProcessResult const run = Player(With({copy, "--screenshot", shot, "--screenshot-exit"}, atEffects));
        EXPECT_EQ(run.exitCode, 0) << m_lastOutput;
        return foundation::testing::DecodePng(m_folder + "/" + shot);
    };
    {
        SCOPED_TRACE("the glow");
        foundation::testing::DecodedPng const flat = shootWithout(
            "Plain", "<bool name=\"bloomEnabled\">true</bool>", "<bool name=\"bloomEnabled\">false</bool>");
        EXPECT_FALSE(Holds(m_lastOutput, "[Warning] Resource:")) << m_lastOutput;
        ExpectTheEmissiveCubeToGlowThroughBloomAndTheToneMap(shot, flat);
    }
    foundation::testing::DecodedPng const unshadowed = shootWithout(
        "Unshadowed", "<bool name=\"castsShadows\">true</bool>", "<bool name=\"castsShadows\">false</bool>");
    {
        SCOPED_TRACE("the crate's shadow");
        ExpectTheCratesShadowWhereTheSunThrowsIt(shot, unshadowed);
    }
    {
        SCOPED_TRACE("the Shade's shadow on the hill");
        ExpectTheShadesShadowOnTheHill(shot, unshadowed);
    }
}

TEST_F(PlayerProcessTest, ALastShotThatCannotBeWrittenEndsTheRunWithOne)
{
    std::string const game = CopySample("Starter");
    // A file stands where the folder of the shot would have to be.
    std::ofstream(m_folder + "/blocked") << "a file";
    ProcessResult const result =
        Player({game, "--screenshot", "blocked/shot.png", "--screenshot-frame", "1", "--screenshot-exit"});
    EXPECT_EQ(result.exitCode, 1) << m_lastOutput;
    EXPECT_TRUE(Holds(m_lastOutput, "could not write 'blocked/shot.png'")) << m_lastOutput;
}

TEST_F(PlayerProcessTest, AProjectsPluginIsLoadedAtStartAndUnloadedAtTheEnd)
{
    std::string const game = CopyLowestSample("WithPlugin");
    fs::create_directories(game + "/Plugins/Greeter");
    std::ofstream(game + "/Plugins/Greeter/Plugin.xml")
        << foundation::runtime::testing::ManifestXml({.id = "greeter"});
    fs::create_directories(game + "/.cache/plugins-dev");
    std::ofstream(game + "/.cache/plugins-dev/plugin-libraries.txt")
        << "greeter|Engine|" << ::foundation::testing::BuiltFile(QUORAVEL_FIXTURE_PLAYER_PLUGIN) << "\n";

    ChangeProject(game,
                  [](engine::project::ProjectSettings& settings)
                  {
                      foundation::runtime::EnabledPlugin& entry = settings.plugins.EmplaceBack();
                      entry.id = core::String(u8"greeter");
                      entry.path = core::String(u8"Plugins/Greeter");
                  });

    ProcessResult const result = Player(With({game, "--exit-after", "0.5"}, kLowest));
    EXPECT_EQ(result.exitCode, 0) << m_lastOutput;
    EXPECT_TRUE(Holds(m_lastOutput, "plugin 'greeter' loaded (player)")) << m_lastOutput;
    std::size_t const loaded = result.errors.find("greeter: loaded\n");
    std::size_t const unloaded = result.errors.find("greeter: unloaded\n");
    ASSERT_NE(loaded, std::string::npos) << m_lastOutput;
    ASSERT_NE(unloaded, std::string::npos) << m_lastOutput;
    EXPECT_LT(loaded, unloaded);
}

// An embedding host hands the player its project and data root as file systems.
TEST_F(PlayerProcessTest, AHostsMountsStandInForTheDisk)
{
    std::string const game = CopySample("Mounted");
    foundation::testing::LogCapture log;
    PlayerMounts mounts;
    mounts.projectFileSystem =
        core::MakeUnique<foundation::vfs::NativeFileSystem>(core::DefaultAllocator(), View(game), core::DefaultAllocator());
    mounts.dataFileSystem = core::MakeUnique<foundation::vfs::NativeFileSystem>(
        core::DefaultAllocator(), View(m_folder), core::DefaultAllocator());
    Arguments arguments({"--exit-after", "0.2"});
    EXPECT_EQ(PlayerMain(arguments.Count(), arguments.Vector(), static_cast<PlayerMounts&&>(mounts)), 0);
    EXPECT_EQ(log.Messages(core::LogLevel::Info, "App"), std::vector<std::string>{"data root: the mount the host gave"});
    // The window came from the mount, so the mounted project holds
    // Project.xml; the content is looked for under the project directory,
    // which for a host's mount is only a name, so what the project names in
    // it does not resolve.
    EXPECT_EQ(log.Messages(core::LogLevel::Error, "Player"), std::vector<std::string>{"startup script asset not found"});
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Player"),
              (std::vector<std::string>{"default input map did not resolve", "default bus layout did not resolve",
                                        kNoUiFontWarning}));
}

} // namespace
} // namespace engine::player::testing

namespace engine::player::testing
{
namespace
{

TEST_F(PlayerProcessTest, AProfileCaptureFromTheCommandLineWritesTheStreamAndTheTrace)
{
    std::string const game = CopyLowestSample("Starter");
    // Long enough to reach frames that draw the scene: the loading screen's
    // frames before them render no graph passes, so they time none.
    ProcessResult const result = Player(With({game, "--profile-capture", "2.5", "--exit-after", "4"}, kLowest));
    ASSERT_EQ(result.exitCode, 0) << m_lastOutput;
    std::smatch written;
    ASSERT_TRUE(std::regex_search(m_lastOutput, written,
                                  std::regex(R"(\[Info\] Profiler: capture written: (\S+)\n)")))
        << m_lastOutput;
    std::string const stream = written[1];
    std::string const folder = m_folder + "/user/quoravelengine/profiles/";
    ASSERT_EQ(stream.rfind(folder + "Starter-", 0), 0u) << stream;
    ASSERT_EQ(stream.substr(stream.size() - 10), ".qeprofile");

    foundation::profiler::ProfileCapture capture(core::DefaultAllocator());
    core::FileStream file(View(stream), core::sys::FileMode::Read);
    ASSERT_TRUE(capture.Read(file));
    // The time counts from the start, before the scene and its shaders are
    // ready, so a loaded machine may fit few frames in it.
    EXPECT_GE(capture.FrameCount(), 1u);
    EXPECT_EQ(Text(capture.Header().application), "Starter");
    EXPECT_EQ(Text(capture.Header().platform), "Linux64");

    std::string const trace = ReadWhole(stream.substr(0, stream.size() - 10) + ".json");
    EXPECT_TRUE(Holds(trace, R"("name":"Frame )")) << "a complete event per frame";
    // Workers may register before the main thread: find its lane by name.
    std::smatch lane;
    ASSERT_TRUE(std::regex_search(trace, lane,
                                  std::regex(R"(\{"name":"thread_name","ph":"M","pid":1,"tid":(\d+),"args":\{"name":"Main"\}\})")));
    EXPECT_TRUE(Holds(trace, R"("ph":"X","pid":1,"tid":)" + lane[1].str() + ",")) << "the main thread's scopes";
    EXPECT_TRUE(Holds(trace, R"("ph":"X","pid":1,"tid":1e+06,)")) << "GPU passes on their lane";
    EXPECT_EQ(trace.substr(trace.size() - 25), R"(],"displayTimeUnit":"ms"})");
}

TEST_F(PlayerProcessTest, ACaptureThatCannotBeWrittenIsReportedAndNotClaimed)
{
    std::string const game = CopyLowestSample("Starter");
    fs::create_directories(m_folder + "/user/quoravelengine");
    std::ofstream(m_folder + "/user/quoravelengine/profiles") << "a file where the folder should be";
    ProcessResult const result = Player(With({game, "--profile-capture", "0.5", "--exit-after", "2"}, kLowest));
    EXPECT_EQ(result.exitCode, 0) << m_lastOutput;
    EXPECT_TRUE(Holds(m_lastOutput, "[Warning] Profiler: capture: cannot write " + m_folder +
                                        "/user/quoravelengine/profiles/Starter-"))
        << m_lastOutput;
    EXPECT_FALSE(Holds(m_lastOutput, "capture written")) << m_lastOutput;
}

} // namespace
} // namespace engine::player::testing

namespace engine::player::testing
{
namespace
{

// "--profile-overlay" shows the profiler panel from the start: 360 wide at
// x 912 to 1272 from y 8 of the 1280 x 720 frame, dark over the scene, with
// the CPU graph in its plot; without the switch those pixels are the scene's.
// Validation stays on: the armed profiler's bundle passes keep no query open.
TEST_F(PlayerProcessTest, TheProfileOverlaySwitchShowsThePanelOverTheScene)
{
    std::string const game = CopySample("Starter");
    auto const shoot = [&](char const* name, bool overlay)
    {
        std::vector<std::string> arguments{game, "--screenshot", name, "--screenshot-after", "2", "--screenshot-exit",
                                           "--gpu-validation"};
        if (overlay)
            arguments.push_back("--profile-overlay");
        ProcessResult const result = Player(arguments);
        EXPECT_EQ(result.exitCode, 0) << m_lastOutput;
        for (char const* message : {"[Vulkan ERROR]", "[Vulkan WARN]", "[Validation]"})
            EXPECT_FALSE(Holds(m_lastOutput, message)) << m_lastOutput;
        return foundation::testing::DecodePng(m_folder + "/" + name);
    };
    foundation::testing::DecodedPng const shown = shoot("overlay.png", true);
    foundation::testing::DecodedPng const plain = shoot("plain.png", false);
    ASSERT_TRUE(shown.loaded && plain.loaded);
    ASSERT_EQ(shown.width, 1280);
    ASSERT_EQ(plain.width, 1280);
    auto const at = [](foundation::testing::DecodedPng const& png, int x, int y)
    {
        std::size_t const i = (std::size_t(y) * 1280 + std::size_t(x)) * 4;
        return std::array<int, 3>{int(png.pixels[i]), int(png.pixels[i + 1]), int(png.pixels[i + 2])};
    };
    // The panel's lower rows hold no text: 82% of its dark colour over
    // whatever the scene shows there, never brighter than the scene.
    int darker = 0;
    int samples = 0;
    for (int y = 300; y < 360; y += 6)
        for (int x = 920; x < 1264; x += 8)
        {
            std::array<int, 3> const over = at(shown, x, y);
            std::array<int, 3> const scene = at(plain, x, y);
            ++samples;
            darker += over[0] <= scene[0] + 2 && over[1] <= scene[1] + 2 && over[2] <= scene[2] + 2 && over[2] < 130 ? 1 : 0;
        }
    EXPECT_GE(darker, samples * 9 / 10) << "the panel over the scene";
    // The plot holds the CPU graph: bluish pixels the scene lacks there.
    int blue = 0;
    for (int y = 16; y < 80; ++y)
        for (int x = 920; x < 1264; ++x)
        {
            std::array<int, 3> const p = at(shown, x, y);
            blue += p[2] > p[0] + 60 && p[2] > 120 ? 1 : 0;
        }
    EXPECT_GT(blue, 20) << "the CPU graph";
    // Left of the panel both frames show the scene alike.
    std::array<int, 3> const left = at(shown, 600, 400);
    std::array<int, 3> const leftPlain = at(plain, 600, 400);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(left[c], leftPlain[c], 24) << "left of the panel";
}

} // namespace
} // namespace engine::player::testing
