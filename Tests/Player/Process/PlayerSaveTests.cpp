// The built player keeping a game's saves as a user meets them: values a
// script keeps come back in the next run from the game's file in the
// per-user folder, a damaged file is set aside, a write cut off by a full
// disk or a crash leaves the last good save, and no game name leads the file
// out of the folder.
#include "Engine/Project/ProjectSettings.h"
#include "Player/Process/CookedGameScript.h"
#include "Player/Process/PlayerProcess.h"
#include "Player/Support/PlayerTestSupport.h"
#include "Support/BuiltFiles.h"
#include "Support/StdText.h"
#include "Support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

// A namespace of its own: the test program builds its sources together.
namespace engine::player::testing::saves
{
namespace
{

namespace core = foundation::core;
namespace fs = std::filesystem;

// Counts its runs in the save, keeps a name and, when BIG is true, four
// megabytes of text besides; flushes at once and ends the run.
char const* const kSavingScript = R"as(class Game {
    void launch() {
        int runs = Save::getInt("runs", 0) + 1;
        Save::setInt("runs", runs);
        Log::info("save: run " + runs + ", name " + Save::getString("name", "none"));
        Save::setString("name", "Zo\u00EB");
        if (BIG) {
            string text = "0123456789abcdef";
            for (int i = 0; i < 18; ++i) text += text;
            Save::setString("big", text);
        }
        Log::info("save: flushing");
        Log::info("save: flushed " + (Save::flush() ? "yes" : "no"));
        run::requestExit(0);
    }
    void update(float dt) {}
}
)as";

// Every file below the folder, by its path relative to it.
std::set<std::string> FilesIn(std::string const& folder)
{
    std::set<std::string> files;
    if (fs::exists(folder))
        for (fs::directory_entry const& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                files.insert(fs::relative(entry.path(), folder).string());
    return files;
}

class PlayerSaveTest : public foundation::testing::TempFolderTest
{
protected:
    PlayerSaveTest() : TempFolderTest("player-saves") {}

    void SetUp() override
    {
        TempFolderTest::SetUp();
        m_game = m_folder + "/game";
        m_saves = m_folder + "/user/quoravelengine";
        CopyStarterSampleWithASteadyLamp(m_game);
        Script(false);
    }

    void Script(bool big)
    {
        std::string script = kSavingScript;
        script.replace(script.find("BIG"), 3, big ? "true" : "false");
        WriteCookedGameScript(m_game, m_folder + "/cook", script);
    }

    void Name(std::string const& name)
    {
        ChangeProject(m_game, [&name](engine::project::ProjectSettings& settings)
                      { settings.name = core::String(foundation::testing::View(name)); });
    }

    // No GPU is the point here, and the scene never boots before the script
    // ends the run.
    ProcessResult Player(long long fileSizeLimit = -1)
    {
        ProcessRequest setup;
        setup.arguments = {m_game, "--null-gpu", "--exit-after", "60"};
        setup.workingDirectory = m_folder;
        setup.environment.emplace("XDG_DATA_HOME", m_folder + "/user");
        // Compiled shaders stay out of the machine's own cache, and a
        // limited run writes nothing the limit meets before the save.
        setup.environment.emplace("XDG_CACHE_HOME", m_folder + "/cache");
        if (fileSizeLimit >= 0)
        {
            // The sound client's 64 MB shared buffer would meet the limit
            // first: the run asks for none.
            std::ofstream(m_folder + "/sound.conf") << "enable-shm = no\nenable-memfd = no\nautospawn = no\n";
            setup.environment.emplace("PULSE_CLIENTCONFIG", m_folder + "/sound.conf");
        }
        setup.fileSizeLimit = fileSizeLimit;
        ProcessResult result = RunProcess(::foundation::testing::BuiltFile(QUORAVEL_PLAYER), setup);
        m_log = result.output + result.errors;
        return result;
    }

    std::string m_game;
    std::string m_saves;
    std::string m_log;
};

TEST_F(PlayerSaveTest, WhatAScriptKeepsComesBackInTheNextRunFromTheGamesFile)
{
    ProcessResult result = Player();
    ASSERT_EQ(result.exitCode, 0) << m_log;
    EXPECT_TRUE(Holds(m_log, "[Info] Script: save: run 1, name none\n")) << m_log;
    EXPECT_TRUE(Holds(m_log, "[Info] Script: save: flushed yes\n")) << m_log;
    EXPECT_EQ(FilesIn(m_saves), (std::set<std::string>{"Starter.save.xml", "Starter.user.settings.xml"}));

    result = Player();
    ASSERT_EQ(result.exitCode, 0) << m_log;
    EXPECT_TRUE(Holds(m_log, "[Info] Script: save: run 2, name Zo\u00EB\n")) << m_log;
    EXPECT_FALSE(Holds(m_log, "[Warning] Save:")) << m_log;
}

TEST_F(PlayerSaveTest, NoGameNameLeadsTheSaveOutOfThePerUserFolder)
{
    struct Case
    {
        std::string name;
        std::string file;
    };
    std::string const outside = m_folder + "/outside";
    // The absolute path's separators go, and the rest is the file's name.
    std::string flattened = outside.substr(1) + "abs.save.xml";
    std::erase(flattened, '/');
    for (Case const& entry : {Case{"../../escaped", "escaped.save.xml"}, Case{outside + "/abs", flattened},
                              Case{"..", "project.save.xml"}, Case{"a\\..\\..\\b", "a....b.save.xml"}})
    {
        SCOPED_TRACE(entry.name);
        fs::remove_all(m_folder + "/user");
        Name(entry.name);
        ProcessResult const result = Player();
        ASSERT_EQ(result.exitCode, 0) << m_log;
        EXPECT_TRUE(Holds(m_log, "[Info] Script: save: flushed yes\n")) << m_log;
        EXPECT_TRUE(fs::exists(m_saves + "/" + entry.file)) << m_log;
        EXPECT_FALSE(fs::exists(outside));
        std::set<std::string> made = FilesIn(m_folder);
        std::erase_if(made, [](std::string const& path)
                      { return path.starts_with("game/") || path.starts_with("cook/") || path.starts_with("cache/"); });
        EXPECT_EQ(made.size(), 2u) << "the save and the user settings, in the per-user folder";
        for (std::string const& path : made)
            EXPECT_TRUE(path.starts_with("user/quoravelengine/")) << path;
    }
}

TEST_F(PlayerSaveTest, ADamagedSaveIsSetAsideUnderTheFirstFreeNameAndTheGameStartsEmpty)
{
    ASSERT_EQ(Player().exitCode, 0) << m_log;
    std::string const path = m_saves + "/Starter.save.xml";
    std::string const good = ReadWhole(path);
    ASSERT_TRUE(Holds(good, "runs")) << good;
    struct Damage
    {
        char const* what;
        std::string bytes;
        char const* asideAs;
    };
    for (Damage const& damage : {Damage{"not XML", "this is no save\n", ".unreadable"},
                                 Damage{"cut in half", good.substr(0, good.size() / 2), ".unreadable-2"},
                                 Damage{"bytes of no text", std::string("\0\xff\xfe<\x01", 5), ".unreadable-3"},
                                 Damage{"empty", "", ".unreadable-4"}})
    {
        SCOPED_TRACE(damage.what);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << damage.bytes;
        ProcessResult const result = Player();
        ASSERT_EQ(result.exitCode, 0) << m_log;
        EXPECT_TRUE(Holds(m_log, "[Warning] Save: could not read the save '" + path + "'; it was moved to '" + path +
                                     damage.asideAs + "', and the game starts from an empty save\n"))
            << m_log;
        EXPECT_TRUE(Holds(m_log, "[Info] Script: save: run 1, name none\n")) << m_log;
        EXPECT_EQ(ReadWhole(path + damage.asideAs), damage.bytes);
        EXPECT_TRUE(Holds(ReadWhole(path), "runs")) << "a new save";
    }
}

TEST_F(PlayerSaveTest, AWriteCutOffByAFullDiskOrACrashLeavesTheLastGoodSave)
{
    ASSERT_EQ(Player().exitCode, 0) << m_log;
    std::string const path = m_saves + "/Starter.save.xml";
    std::string const good = ReadWhole(path);
    ASSERT_TRUE(Holds(good, "Zo\u00EB")) << good;
    // Four megabytes to write and room for two.
    Script(true);
    long long const room = 2ll << 20;

    ProcessResult result = Player(room);
    EXPECT_EQ(result.exitCode, 0) << m_log;
    EXPECT_TRUE(Holds(m_log, "[Warning] Save: could not write the save '" + path + "'\n")) << m_log;
    EXPECT_TRUE(Holds(m_log, "[Info] Script: save: flushed no\n")) << m_log;
    EXPECT_EQ(ReadWhole(path), good);
    EXPECT_EQ(FilesIn(m_saves), (std::set<std::string>{"Starter.save.xml", "Starter.user.settings.xml"}))
        << "no temporary file is left";

    // What a crash in the middle of a write leaves: the temporary file half
    // written beside the save. The next run reads the save.
    std::ofstream(path + ".4242-0.tmp", std::ios::binary) << good.substr(0, good.size() / 2);

    Script(false);
    result = Player();
    EXPECT_EQ(result.exitCode, 0) << m_log;
    EXPECT_TRUE(Holds(m_log, "[Info] Script: save: run 2, name Zo\u00EB\n")) << m_log;
}

} // namespace
} // namespace engine::player::testing::saves

namespace engine::player::testing::saves
{
namespace
{

char const* const kTextsScript = R"as(class Game {
    void launch() {
        array<string> texts = {"tab\tand\nlines\r\n", "control \x01\x1f bytes", "<&>\"' ]]>", "  spaced  ", "",
                               "not UTF-8 \xff\xfe", "Zo\xc3\xab"};
        bool second = Save::has("written");
        for (uint i = 0; i < texts.length(); ++i) {
            string key = "key " + texts[i];
            if (second)
                Log::info("save: text " + i + (Save::getString(key, "missing") == texts[i] ? " same" : " differs"));
            else
                Save::setString(key, texts[i]);
        }
        Save::setBool("written", true);
        Log::info("save: flushed " + (Save::flush() ? "yes" : "no"));
        run::requestExit(0);
    }
    void update(float dt) {}
}
)as";

TEST_F(PlayerSaveTest, TextsAndKeysOfAnyBytesComeBackInTheNextRun)
{
    WriteCookedGameScript(m_game, m_folder + "/cook", kTextsScript);
    ASSERT_EQ(Player().exitCode, 0) << m_log;
    ASSERT_TRUE(Holds(m_log, "[Info] Script: save: flushed yes\n")) << m_log;
    ASSERT_EQ(Player().exitCode, 0) << m_log;
    EXPECT_FALSE(Holds(m_log, "[Warning] Save:")) << m_log;
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(Holds(m_log, "[Info] Script: save: text " + std::to_string(i) + " same\n")) << m_log;
}

} // namespace
} // namespace engine::player::testing::saves

namespace engine::player::testing::saves
{
namespace
{

// A folder nobody may change, not even the superuser, for as long as it lives.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(std::string folder) : m_folder(std::move(folder))
    {
        if (geteuid() == 0)
            m_made = std::system(("chattr +i '" + m_folder + "' 2>/dev/null").c_str()) == 0;
        else
        {
            fs::permissions(m_folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
            m_made = true;
        }
        // The file system may not know the flag.
        m_made = m_made && !std::ofstream(m_folder + "/probe").is_open();
    }
    ~ReadOnlyFolder()
    {
        if (geteuid() == 0)
            (void)std::system(("chattr -i '" + m_folder + "' 2>/dev/null").c_str());
        else
            fs::permissions(m_folder, fs::perms::owner_write, fs::perm_options::add);
    }
    ReadOnlyFolder(ReadOnlyFolder const&) = delete;
    ReadOnlyFolder& operator=(ReadOnlyFolder const&) = delete;

    bool Made() const { return m_made; }

private:
    std::string m_folder;
    bool m_made = false;
};

TEST_F(PlayerSaveTest, AReadOnlyUserFolderKeepsItsFilesAndTheRunSaysWhatItCouldNotWrite)
{
    ASSERT_EQ(Player().exitCode, 0) << m_log;
    std::string const path = m_saves + "/Starter.save.xml";
    std::string const settings = m_saves + "/Starter.user.settings.xml";
    std::string const good = ReadWhole(path);
    std::string const kept = ReadWhole(settings);
    {
        ReadOnlyFolder const folder(m_saves);
        ReadOnlyFolder const game(m_game);
        if (!folder.Made() || !game.Made())
            GTEST_SKIP() << "no folder here can be made read-only";
        ProcessResult result = Player();
        EXPECT_EQ(result.exitCode, 0) << m_log;
        EXPECT_TRUE(Holds(m_log, "[Info] Script: save: run 2, name Zo\u00EB\n")) << m_log;
        EXPECT_TRUE(Holds(m_log, "[Warning] Save: could not write the save '" + path + "'\n")) << m_log;
        EXPECT_TRUE(Holds(m_log, "[Info] Script: save: flushed no\n")) << m_log;
        EXPECT_TRUE(Holds(m_log, "[Warning] Player: the user settings could not be written\n")) << m_log;
        EXPECT_EQ(ReadWhole(path), good);
        EXPECT_EQ(ReadWhole(settings), kept);
    }

    // A damaged save there cannot be set aside: it stays as it is and the run
    // writes none.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "damaged";
    ReadOnlyFolder const folder(m_saves);
    ASSERT_TRUE(folder.Made());
    ProcessResult const result = Player();
    EXPECT_EQ(result.exitCode, 0) << m_log;
    EXPECT_TRUE(Holds(m_log, "[Warning] Save: could not read the save '" + path +
                                 "', nor move it aside; this run writes no save, so the file stays as it is\n"))
        << m_log;
    EXPECT_TRUE(Holds(m_log, "[Info] Script: save: run 1, name none\n")) << m_log;
    EXPECT_TRUE(Holds(m_log, "[Info] Script: save: flushed no\n")) << m_log;
    EXPECT_FALSE(Holds(m_log, "[Warning] Save: could not write")) << "no write is tried: " << m_log;
    EXPECT_EQ(ReadWhole(path), "damaged");
}

} // namespace
} // namespace engine::player::testing::saves
