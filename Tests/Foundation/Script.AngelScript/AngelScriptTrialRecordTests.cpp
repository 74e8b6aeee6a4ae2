// A module whose trial build finished is built without a child in a later
// run only while everything its build sees is as it was. The child is
// counted where the process makes it: every fork() runs the handlers
// pthread_atfork registered.
#include "Support/ContextWorld.h"
#include "Support/TempFolder.h"

#include "Foundation/Script.AngelScript/AngelScriptManager.h"
#include "Foundation/Script.AngelScript/AngelScriptTrialRecord.h"

#include <angelscript.h>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <pthread.h>
#include <string>

namespace foundation::script::angelscript
{
namespace
{

using core::ErrorCode;
using foundation::testing::View;
using testing::ContextWorld;

std::atomic<int> g_forks{0};

void CountFork()
{
    g_forks.fetch_add(1);
}

int Forks()
{
    static bool const counting = pthread_atfork(nullptr, &CountFork, nullptr) == 0;
    EXPECT_TRUE(counting);
    return g_forks.load();
}

int NegateTwice(int value)
{
    return value;
}

std::string const kSource = "int answer() { return 6 * 7; }";

std::string ChainTheLibraryStopsOn()
{
    std::string chain = "int pick(bool b)\n{\n  return ";
    for (int i = 0; i < 40000; ++i)
        chain += "b ? 1 : ";
    return chain + "0;\n}\n";
}

class TrialRecordTest : public foundation::testing::TempFolderTest
{
protected:
    TrialRecordTest() : TempFolderTest("trial-record") {}

    void SetUp() override
    {
        TempFolderTest::SetUp();
        m_file = m_folder + "/cache/script-trials.bin";
        StartRun();
    }
    void TearDown() override
    {
        SetTrialRecordFile(u8"");
        TempFolderTest::TearDown();
    }

    // What a new process does: it names the file and reads it at its first build.
    void StartRun() { SetTrialRecordFile(View(m_file)); }

    // Children made while a fresh manager loads the source as its first module.
    int ForksToLoad(std::string const& source, char const* name = "test.as",
                    std::function<void(asIScriptEngine&)> const& prepare = nullptr, ErrorCode expected = ErrorCode::Ok)
    {
        ContextWorld world;
        if (prepare)
            prepare(*world.Manager().Engine());
        int const before = Forks();
        EXPECT_EQ(world.Load(source, name), expected) << (world.errors.texts.empty() ? "" : world.errors.texts[0]);
        int const made = Forks() - before;
        if (expected == ErrorCode::Ok && source == kSource)
        {
            EXPECT_EQ(world.Number("answer"), 42.0);
        }
        return made;
    }

    std::string FileBytes() const
    {
        std::ifstream file(m_file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }
    void WriteFile(std::string const& bytes) const
    {
        std::filesystem::create_directories(std::filesystem::path(m_file).parent_path());
        std::ofstream(m_file, std::ios::binary | std::ios::trunc) << bytes;
    }

    std::string m_file;
};

TEST_F(TrialRecordTest, AModuleWhoseTrialFinishedIsBuiltWithoutAChildInALaterRun)
{
    EXPECT_EQ(ForksToLoad(kSource), 1);
    EXPECT_EQ(FileBytes().size(), 8u + 16u);
    // The same run knows it too.
    EXPECT_EQ(ForksToLoad(kSource), 0);
    StartRun();
    EXPECT_EQ(ForksToLoad(kSource), 0);
    EXPECT_EQ(FileBytes().size(), 8u + 16u);
    // Beside another live module of the engine every build is tried.
    ContextWorld world;
    ASSERT_EQ(world.Load(kSource), ErrorCode::Ok);
    int const before = Forks();
    ASSERT_EQ(world.Load(kSource), ErrorCode::Ok);
    EXPECT_EQ(Forks() - before, 1);
    // With no file named nothing is looked up.
    SetTrialRecordFile(u8"");
    EXPECT_EQ(ForksToLoad(kSource), 1);
}

TEST_F(TrialRecordTest, AnythingTheBuildSeesThatChangedIsTriedAgain)
{
    struct Change
    {
        char const* what;
        std::string source;
        char const* name;
        std::function<void(asIScriptEngine&)> prepare;
    };
    Change const changes[] = {
        {"the text", kSource + " ", "test.as", nullptr},
        {"the section's name", kSource, "other.as", nullptr},
        {"a registered function", kSource, "test.as",
         [](asIScriptEngine& engine)
         {
             ASSERT_GE(engine.RegisterGlobalFunction("int negateTwice(int)", asFUNCTION(NegateTwice),
                                                     AngelScript::asCALL_CDECL),
                       0);
         }},
        {"an engine property", kSource, "test.as",
         [](asIScriptEngine& engine)
         { ASSERT_GE(engine.SetEngineProperty(AngelScript::asEP_ALLOW_UNSAFE_REFERENCES, 1), 0); }},
        {"an enum value", kSource, "test.as",
         [](asIScriptEngine& engine)
         {
             ASSERT_GE(engine.RegisterEnum("Shade"), 0);
             ASSERT_GE(engine.RegisterEnumValue("Shade", "Dark", 1), 0);
         }},
    };
    EXPECT_EQ(ForksToLoad(kSource), 1);
    for (Change const& change : changes)
    {
        StartRun();
        EXPECT_EQ(ForksToLoad(change.source, change.name, change.prepare), 1) << change.what;
        // ... and the unchanged module still is not.
        EXPECT_EQ(ForksToLoad(kSource), 0) << change.what;
    }
}

TEST_F(TrialRecordTest, ASourceTheLibraryStopsOnIsNeverRecorded)
{
    std::string const chain = ChainTheLibraryStopsOn();
    for (int run = 0; run < 2; ++run)
    {
        StartRun();
        ContextWorld world;
        int const before = Forks();
        EXPECT_EQ(world.Load(chain, "chain.as"), ErrorCode::InvalidArgument);
        EXPECT_EQ(Forks() - before, 1) << "run " << run;
        ASSERT_EQ(world.errors.texts.size(), 1u);
        EXPECT_EQ(world.errors.texts[0], "the compiler ended abnormally on this source; it is not built");
    }
    EXPECT_FALSE(std::filesystem::exists(m_file));
}

// A file cut short, of another kind or of garbage holds no key: the build is
// tried, and the file is replaced by a record of it.
TEST_F(TrialRecordTest, AFileThatIsNotWhollyARecordIsReadAsEmptyAndReplaced)
{
    EXPECT_EQ(ForksToLoad(kSource), 1);
    std::string const whole = FileBytes();
    ASSERT_EQ(whole.size(), 24u);
    struct Damage
    {
        char const* what;
        std::string bytes;
    };
    Damage const damages[] = {
        {"empty", ""},
        {"the key cut short", whole.substr(0, 23)},
        {"another kind of file", "QVTRIAL0" + whole.substr(8)},
        {"a byte more", whole + "x"},
        {"garbage", std::string(4096, '\x5a')},
    };
    for (Damage const& damage : damages)
    {
        WriteFile(damage.bytes);
        StartRun();
        EXPECT_EQ(ForksToLoad(kSource), 1) << damage.what;
        EXPECT_EQ(FileBytes(), whole) << damage.what;
        StartRun();
        EXPECT_EQ(ForksToLoad(kSource), 0) << damage.what;
    }
}

} // namespace
} // namespace foundation::script::angelscript
