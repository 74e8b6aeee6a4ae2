// The built player on copies of the sample with one file of each asset type
// damaged: every run ends by itself with the exit code a user would see, no
// sanitizer speaks, the user's settings are as they were, and the log names
// the damaged asset. Damages that cannot hide one another share a run.
#include "Foundation/Content/ContentDatabase.h"
#include "Foundation/Content/Instance.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Player/Process/PlayerProcess.h"
#include "Support/BuiltFiles.h"
#include "Support/StdText.h"
#include "Support/TempFolder.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// A namespace of its own: the test program builds its sources together.
namespace engine::player::testing::damaged
{
namespace
{

namespace core = foundation::core;
namespace fs = std::filesystem;
using foundation::testing::Text;
using foundation::testing::View;

void WriteWhole(std::string const& path, std::string const& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Every file below a folder, by its path there, with its bytes.
std::map<std::string, std::string> Snapshot(std::string const& folder)
{
    std::map<std::string, std::string> files;
    if (!fs::exists(folder))
        return files;
    for (fs::directory_entry const& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = ReadWhole(entry.path().string());
    return files;
}

std::string F32(float value)
{
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

// One damaged file and what the log must say of it.
struct Damage
{
    // Below the game's folder.
    std::string file;
    std::function<void(std::string& bytes)> damage;
    // Filled with the asset's own words where "%asset" stands.
    std::string expected;
    // The damaged asset, when the file is a data stream beside it.
    std::string asset = {};
    // What its factory says of the damage, when the damage leaves it built.
    std::string said = {};
};

// Replaces the bytes at `offset` past the one place `marker` stands.
void Overwrite(std::string& bytes, std::string const& marker, std::size_t offset, std::string const& with)
{
    std::size_t const at = bytes.find(marker);
    ASSERT_NE(at, std::string::npos) << "the damaged field is not where it was";
    ASSERT_EQ(bytes.find(marker, at + 1), std::string::npos) << "the damaged field is not the only one of its kind";
    ASSERT_LE(at + offset + with.size(), bytes.size());
    bytes.replace(at + offset, with.size(), with);
}

std::string U32(std::uint32_t value)
{
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

// The cooked text that starts with `marker` (its u32 length and its bytes)
// replaced by what `rewrite` makes of it.
void RewriteText(std::string& bytes, std::string const& marker, std::function<std::string(std::string)> const& rewrite)
{
    std::size_t const at = bytes.find(marker);
    ASSERT_NE(at, std::string::npos) << "the text is not where it was";
    ASSERT_GE(at, 4u);
    std::uint32_t length = 0;
    std::memcpy(&length, bytes.data() + at - 4, 4);
    ASSERT_LE(at + length, bytes.size());
    std::string const text = rewrite(bytes.substr(at, length));
    bytes.replace(at - 4, 4 + length, U32(std::uint32_t(text.size())) + text);
}

// A cooked envelope without its last four bytes: the header reads, the
// payload does not.
Damage CutEnvelope(std::string const& asset)
{
    return {"Cooked/" + asset + ".rasset", [](std::string& bytes) { bytes.resize(bytes.size() - 4); },
            "[Warning] Resource: asset %asset"};
}

struct DamagedRun
{
    char const* what;
    std::vector<Damage> damages;
    int exitCode;
};

class PlayerDamagedContentTest : public foundation::testing::TempFolderTest
{
protected:
    PlayerDamagedContentTest() : TempFolderTest("player-damaged") {}

    ProcessResult Player(std::string const& game, std::string const& user)
    {
        ProcessRequest setup;
        setup.arguments = {game, "--exit-after", "1"};
        setup.workingDirectory = m_folder;
        setup.environment.emplace("XDG_DATA_HOME", user);
        // A clean run takes a few seconds; a hang must fail well before
        // CTest's own limit.
        setup.timeoutSeconds = 90.0;
        return RunProcess(::foundation::testing::BuiltFile(QUORAVEL_PLAYER), setup);
    }

    std::string CopySample(std::string const& name)
    {
        std::string const source = std::getenv("QUORAVEL_TEST_SOURCE_DIR") != nullptr
                                       ? std::getenv("QUORAVEL_TEST_SOURCE_DIR")
                                       : std::string(".");
        std::string const target = m_folder + "/" + name;
        fs::copy(source + "/Samples/Starter", target, fs::copy_options::recursive);
        return target;
    }

    // "'Textures/Sprite' (<guid>, file 'Textures/Sprite.rasset')" as the
    // resource manager names a cooked asset.
    static std::string NameOf(std::string const& game, std::string const& asset)
    {
        foundation::vfs::NativeFileSystem files(View(game + "/Cooked"), core::DefaultAllocator());
        foundation::content::ContentDatabase cooked(core::DefaultAllocator(), files, core::BinarySerializerFactory(),
                                                    u8".rasset");
        foundation::content::Instance const* instance = cooked.GetInstance(View(asset));
        if (instance == nullptr)
            return "(no cooked asset '" + asset + "')";
        return "'" + asset + "' (" + Text(core::Format(u8"{}", instance->Id()).View()) + ", file '" + asset +
               ".rasset')";
    }
};

bool HoldsSanitizerReport(std::string const& output)
{
    return output.find("Sanitizer") != std::string::npos || output.find("runtime error:") != std::string::npos;
}

TEST_F(PlayerDamagedContentTest, EveryDamagedAssetIsNamedAndTheRunEndsByItselfWithTheUsersSettingsIntact)
{
    std::string const clean = CopySample("Clean");
    std::string const firstUser = m_folder + "/user";
    ProcessResult const first = Player(clean, firstUser);
    std::string const firstOutput = first.output + first.errors;
    ASSERT_EQ(first.exitCode, 0) << firstOutput;
    EXPECT_FALSE(HoldsSanitizerReport(firstOutput)) << firstOutput;
    for (char const* naming :
         {"[Warning] Resource: asset '", "[Warning] GUI: GUI document ", "[Warning] GUI: style sheet ",
          "[Warning] Texture: ", "[Warning] Mesh: ", "[Warning] Materials: "})
        EXPECT_EQ(firstOutput.find(naming), std::string::npos) << "the undamaged sample names no asset\n"
                                                               << firstOutput;
    std::map<std::string, std::string> const settings = Snapshot(firstUser);
    ASSERT_FALSE(settings.empty()) << "the first run keeps the user's settings";

    // The effect's prewarm, 2 s, is followed by its LOD distances 0 and 0 and
    // its rate 0.1.
    std::string const prewarm = F32(2.0f) + F32(0.0f) + F32(0.0f) + F32(0.1f);
    Damage const hugePrewarm{"Cooked/Effects/Sparks.rasset",
                             [&prewarm](std::string& bytes)
                             {
                                 std::size_t const at = bytes.find(prewarm);
                                 ASSERT_NE(at, std::string::npos) << "the effect's prewarm is not where it was";
                                 ASSERT_EQ(bytes.find(prewarm, at + 1), std::string::npos);
                                 bytes.replace(at, 4, F32(1e9f));
                             },
                             "[Warning] Resource: asset %asset"};
    std::string const agents = "<i32 name=\"maxAgents\">128</i32>";
    Damage const hugeCrowd{"Content/Scenes/Start.scene.data",
                           [&agents](std::string& bytes)
                           {
                               std::size_t const at = bytes.find(agents);
                               ASSERT_NE(at, std::string::npos) << "the zone's crowd size is not where it was";
                               bytes.replace(at, agents.size(), "<i32 name=\"maxAgents\">2147483647</i32>");
                           },
                           "[Warning] Navigation: navigation zone 'Navigation' of scene 'Start' asks for 2147483647 "
                           "agents, more than the 16383 a crowd holds"};
    // The cooked text is its u32 length and its bytes; its first line now
    // holds a value within 10,000 parentheses.
    std::string const walker = "class Walker {";
    Damage const deepScript{"Cooked/Scripts/Walker.rasset",
                            [&walker](std::string& bytes)
                            {
                                std::size_t const at = bytes.find(walker);
                                ASSERT_NE(at, std::string::npos) << "the walker's text is not where it was";
                                ASSERT_GE(at, 4u);
                                std::uint32_t length = 0;
                                std::memcpy(&length, bytes.data() + at - 4, 4);
                                ASSERT_LE(at + length, bytes.size());
                                std::string const text = "int deep = " + std::string(10000, '(') + "1" +
                                                         std::string(10000, ')') + ";\n" + bytes.substr(at, length);
                                std::uint32_t const grown = std::uint32_t(text.size());
                                bytes.replace(at - 4, 4 + length,
                                              std::string(reinterpret_cast<char const*>(&grown), 4) + text);
                            },
                            "[Error] Script: Scripts/Walker.as:1: "};
    // Half the albedo's texel data: its mip 0 alone is 262,144 of 349,524 bytes.
    Damage const cutTexels{"Cooked/Textures/Albedo.data.data",
                           [](std::string& bytes) { bytes.resize(bytes.size() / 2); },
                           "[Warning] Resource: asset %asset", "Textures/Albedo",
                           "[Warning] Texture: texture 'Textures/Albedo': its texel data is 174762 bytes where 349524 "
                           "were expected"};
    // The ground's first vertex, at (-10, 0, 10), after its name and the
    // vertex blob's size of four 52-byte vertices.
    Damage const nanVertex{"Cooked/Meshes/Ground.rasset",
                           [](std::string& bytes)
                           { Overwrite(bytes, std::string("Ground") + U32(208), 10, F32(std::nanf(""))); },
                           "[Warning] Resource: asset %asset", "",
                           "[Warning] Mesh: mesh 'Meshes/Ground': 1 of its 4 vertices (the first is vertex 0) have a "
                           "position that is not a finite number"};
    // Its one sub-mesh starts at 0 and counts its 6 indices.
    Damage const longSubMesh{"Cooked/Meshes/Ground.rasset",
                             [](std::string& bytes)
                             { Overwrite(bytes, U32(1) + U32(0) + U32(1) + U32(6), 12, U32(600)); },
                             "[Warning] Resource: asset %asset", "",
                             "[Warning] Mesh: mesh 'Meshes/Ground': 1 of its 1 sub-meshes lie outside its 6 indices "
                             "(the first, sub-mesh 0, starts at 0 and counts 600); they draw nothing"};
    // The shader's name and its flags are followed by the blend, depth and
    // cull modes and the vertex layout, a byte each.
    Damage const badBlend{
        "Cooked/Materials/Ground.rasset",
        [](std::string& bytes)
        { Overwrite(bytes, std::string("forward") + U32(0) + std::string("\x00\x01\x01\x04", 4), 11, "\xC8"); },
        "[Warning] Resource: asset %asset", "",
        "[Warning] Materials: material 'Ground': its blend mode 200 is not one of 0 to 5; blending "
        "is off"};
    // The menus' markup cut within its menu bar (the HUD's would hide its
    // icon).
    std::string const menus = "<!-- The Starter sample's menus";
    Damage const cutMenus{"Cooked/UI/Menus.rasset",
                          [&menus](std::string& bytes)
                          { RewriteText(bytes, menus, [](std::string text) { return text.substr(0, 640); }); },
                          "[Warning] GUI: GUI document %asset: the warning above is about it", "",
                          "[Warning] GUI: markup: the markup does not parse: "};
    // The menus within 600 elements, past the 512 the markup reader takes.
    Damage const deepMenus{"Cooked/UI/Menus.rasset",
                           [&menus](std::string& bytes)
                           {
                               RewriteText(bytes, menus,
                                           [](std::string text)
                                           {
                                               std::string open, close;
                                               for (int i = 0; i < 600; ++i)
                                               {
                                                   open += "<Panel>";
                                                   close += "</Panel>";
                                               }
                                               std::size_t const inside = text.find('>', text.find("<Panel")) + 1;
                                               return text.substr(0, inside) + open + close + text.substr(inside);
                                           });
                           },
                           "[Warning] GUI: GUI document %asset: the warning above is about it", "",
                           "[Warning] GUI: markup: the markup does not parse: Elements are nested too deep"};
    // The game's sheet cut within a rule.
    Damage const cutSheet{"Cooked/UI/Theme.rasset",
                          [](std::string& bytes)
                          { RewriteText(bytes, "/* The", [](std::string text) { return text.substr(0, 200); }); },
                          "[Warning] GUI: style sheet %asset: 1 of its parts do not read and are left out; the first, "
                          "on line "};
    // The HUD's icon without a width: the picture still draws.
    Damage const nanIcon{"Cooked/UI/Icon.rasset",
                         [](std::string& bytes)
                         {
                             RewriteText(bytes, "<svg",
                                         [](std::string text)
                                         {
                                             std::size_t const at = text.find("width=\"48\"");
                                             if (at != std::string::npos)
                                                 text.replace(at, std::strlen("width=\"48\""), "width=\"NaN\"");
                                             return text;
                                         });
                         },
                         "[Warning] GUI: vector image %asset: the warning above is about it", "",
                         "[Warning] GUI: the SVG root's width \"NaN\" is not a finite number of user units; it is "
                         "taken as 0"};
    // Half the click's WAV file: its RIFF header counts 4,844 bytes.
    Damage const cutClick{"Cooked/Audio/Click.data.data", [](std::string& bytes) { bytes.resize(bytes.size() / 2); },
                          "[Warning] Resource: asset %asset", "Audio/Click",
                          "[Warning] Audio: audio clip 'Audio/Click': its data is 2422 bytes where its RIFF header "
                          "counts 4844; it plays only what is there"};
    // The tone's WAV header overwritten: no decoder reads it at its first play.
    Damage const garbledTone{"Cooked/Audio/Tone.data.data",
                             [](std::string& bytes)
                             {
                                 for (std::size_t i = 0; i < 64; ++i)
                                     bytes[i] = char((i * 37 + 11) & 0xFF);
                             },
                             "[Warning] Audio: audio clip %asset: the warning above is about it", "Audio/Tone",
                             "[Warning] Audio: clip failed to decode/register - not playable"};
    // Half of each data stream: the hill's 129 x 129 heights, its 64 x 64
    // splat weights and its 64 x 64 vegetation densities.
    auto const cutData = [](char const* file, char const* asset, char const* said)
    {
        return Damage{std::string("Cooked/") + file, [](std::string& bytes) { bytes.resize(bytes.size() / 2); },
                      "[Warning] Resource: asset %asset", asset, said};
    };
    Damage const cutHeights = cutData("Terrain/Hill.heights.data", "Terrain/Hill",
                                      "[Warning] Heightfield: heightfield 'Terrain/Hill': its heights are 16641 bytes "
                                      "where 129 x 129 samples take 33282; it is built empty");
    Damage const cutWeights = cutData("Terrain/HillWeights.pixels.data", "Terrain/HillWeights",
                                      "[Warning] Terrain: splat weights 'Terrain/HillWeights': their indices are 16384 "
                                      "bytes and their weights 8192 where 64 x 64 texels take 16384 each; they are "
                                      "built empty");
    Damage const cutDensities = cutData("Vegetation/HillMask.densities.data", "Vegetation/HillMask",
                                        "[Warning] Vegetation: vegetation mask 'Vegetation/HillMask': its densities "
                                        "are 2048 bytes where 64 x 64 texels in 1 planes take 4096; it is built empty");
    // The jump's two bindings: the first is the key Space, code 65.
    Damage const badKey{"Cooked/Input/Default.rasset",
                        [](std::string& bytes)
                        { Overwrite(bytes, U32(2) + std::string(1, '\0') + U32(65), 5, U32(9999)); },
                        "[Warning] Resource: asset %asset", "",
                        "[Warning] Input: input map 'Input/Default': 1 of its bindings name no key, button or axis and "
                        "never act (the first, of action 'Jump' in set 'Gameplay', has source 0 and code 9999)"};
    // The mark's position x, the first value after its name and parent.
    std::string const mark = "<string name=\"name\">Mark</string>";
    Damage const nanMark{"Content/Scenes/Start.scene.data",
                         [&mark](std::string& bytes)
                         {
                             std::string const x = "<f32 name=\"x\">";
                             std::size_t const at = bytes.find(x, bytes.find(mark));
                             ASSERT_NE(at, std::string::npos) << "the mark's position is not where it was";
                             std::size_t const end = bytes.find('<', at + x.size());
                             bytes.replace(at + x.size(), end - at - x.size(), "nan");
                         },
                         "[Warning] Scene: scene 'Start': 1 of its entities (the first is 'Mark') have a position, "
                         "rotation or scale that is not a finite number"};
    Damage const cutPaletteNormals =
        cutData("Terrain/HillTerrain.paletteNormal.data", "Terrain/HillTerrain",
                "[Warning] Terrain: terrain 'Terrain/HillTerrain': its paletteNormal stream does not match its palette "
                "of 64 x 64, 7 mips and 2 layers; it is left out");
    Damage const cutScene{"Content/Scenes/Start.scene.data", [](std::string& bytes) { bytes.resize(bytes.size() / 2); },
                          "[Error] Player: scene 'Scenes/Start' failed to load"};

    // A run's assets are bound from undamaged users: a damaged material
    // would hide a damaged texture behind it.
    DamagedRun const runs[] = {
        {"the assets others use",
         {CutEnvelope("Textures/Sprite"),
          CutEnvelope("Animation/LampPulse"),
          CutEnvelope("Animation/ColumnSkeleton"),
          CutEnvelope("Animation/Sway"),
          CutEnvelope("Scripts/Walker"),
          CutEnvelope("Terrain/HillWeights"),
          CutEnvelope("Terrain/Hill"),
          CutEnvelope("UI/Theme"),
          CutEnvelope("UI/Icon"),
          CutEnvelope("Quality/High"),
          CutEnvelope("Materials/Glow"),
          CutEnvelope("Audio/Click"),
          CutEnvelope("Input/Default"),
          hugePrewarm,
          cutTexels,
          nanVertex,
          longSubMesh,
          badBlend,
          cutMenus,
          cutPaletteNormals},
         0},
        {"the assets that use them",
         {CutEnvelope("Animation/Dance"), CutEnvelope("Animation/ColumnMesh"), CutEnvelope("Terrain/HillTerrain"),
          CutEnvelope("UI/Hud"), CutEnvelope("Meshes/Cube"), CutEnvelope("Audio/Buses"),
          CutEnvelope("Navigation/Ground"), cutSheet, cutClick, garbledTone, cutDensities, badKey, nanMark},
         0},
        {"a crowd too large, a vegetation mask and a script nested too deep",
         {hugeCrowd, CutEnvelope("Vegetation/HillMask"), deepScript, deepMenus, cutHeights, cutWeights, nanIcon},
         0},
        {"a scene cut short", {cutScene}, 1},
    };
    int index = 0;
    for (DamagedRun const& run : runs)
    {
        SCOPED_TRACE(run.what);
        std::string const game = CopySample("Game" + std::to_string(index));
        std::string const user = m_folder + "/user" + std::to_string(index);
        ++index;
        fs::copy(firstUser, user, fs::copy_options::recursive);
        std::vector<std::string> expected;
        for (Damage const& damage : run.damages)
        {
            std::string const path = game + "/" + damage.file;
            ASSERT_TRUE(fs::exists(path)) << path;
            std::string bytes = ReadWhole(path);
            damage.damage(bytes);
            if (HasFatalFailure())
                return;
            WriteWhole(path, bytes);
            std::string asset = damage.asset;
            if (asset.empty() && damage.file.starts_with("Cooked/"))
            {
                asset = damage.file.substr(std::strlen("Cooked/"));
                asset.resize(asset.size() - std::strlen(".rasset"));
            }
            for (std::string line : {damage.expected, damage.said})
            {
                std::size_t const at = line.find("%asset");
                if (at != std::string::npos)
                    line.replace(at, std::strlen("%asset"), NameOf(game, asset));
                if (!line.empty())
                    expected.push_back(line);
            }
        }

        ProcessResult const result = Player(game, user);
        std::string const output = result.output + result.errors;
        EXPECT_EQ(result.exitCode, run.exitCode) << "-1: ended by a signal or stopped at the time limit\n" << output;
        EXPECT_FALSE(HoldsSanitizerReport(output)) << output;
        for (std::string const& line : expected)
            EXPECT_NE(output.find(line), std::string::npos) << "no line holds: " << line << "\n" << output;
        EXPECT_EQ(Snapshot(user), settings) << "the user's settings";
    }
}

} // namespace
} // namespace engine::player::testing::damaged
