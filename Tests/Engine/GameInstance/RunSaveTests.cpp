/*
 * Exercises a store that reads a save file on Open, holds its values in memory and writes them
 * back on Flush. Setting a value through Values() does not flag a change by itself, so the tests
 * call MarkChanged before a Flush that has work to do. What reached the disk is checked with Get,
 * with the filesystem or through a second store, because the store under test could answer from
 * memory. Failures are seen in three places: the return value, the change flag and the exact
 * warning text.
 */
#include "Engine/GameInstance/RunSave.h"

#include "Foundation/Settings/SaveValues.h"
#include "Foundation/Vfs/VfsTestSupport.h"
#include "Support/LogCapture.h"
#include "Support/StdText.h"
#include "Support/TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace
{

namespace core = foundation::core;
namespace fs = std::filesystem;
using engine::runtime::RunSave;
using foundation::settings::SaveValues;
using foundation::testing::LogCapture;
using foundation::testing::Text;
using foundation::testing::View;
using foundation::vfs::testing::Get;
using foundation::vfs::testing::Put;

// PathOf joins a name to the folder and creates nothing, so a name with a slash can stand for a
// folder that does not exist yet.
class RunSaveTest : public foundation::testing::TempFolderTest
{
protected:
    RunSaveTest() : TempFolderTest("run-save") {}

    std::string PathOf(std::string const& name) const { return m_folder + "/" + name; }

    // A valid save holding `key` = `value`, written through a store of its own.
    void WriteSave(std::string const& path, char const* key, int value)
    {
        RunSave writer(core::DefaultAllocator());
        writer.Open(View(path));
        writer.Values().SetInt(core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(key)), value);
        writer.MarkChanged();
        // A fatal assertion ends this helper but not the test that called it.
        ASSERT_TRUE(writer.Flush());
    }

    RunSave m_save{core::DefaultAllocator()};
    LogCapture m_log;
};

TEST_F(RunSaveTest, EmptyPathLeavesTheStoreClosed)
{
    m_save.Open({});
    EXPECT_FALSE(m_save.IsOpen());
    EXPECT_TRUE(m_save.Path().IsEmpty());
    // Without a path there is nowhere to write, so even a marked change leaves Flush returning
    // false.
    m_save.MarkChanged();
    EXPECT_FALSE(m_save.Flush());
}

TEST_F(RunSaveTest, MissingFileOpensEmptyAndIsWrittenOnlyOnceSomethingChanged)
{
    std::string const path = PathOf("user/data/game.save.xml");
    m_save.Open(View(path));
    EXPECT_TRUE(m_save.IsOpen());
    EXPECT_EQ(Text(m_save.Path()), path);
    EXPECT_EQ(m_save.Values().Count(), 0u);
    // True means that nothing was left to write, not that a file was made: the folder "user" is
    // still missing afterwards.
    EXPECT_TRUE(m_save.Flush());
    EXPECT_FALSE(fs::exists(PathOf("user")));

    EXPECT_TRUE(m_save.Values().SetInt(u8"level", 3));
    m_save.MarkChanged();
    // This flush has to create both "user" and "user/data" before it can write the file.
    EXPECT_TRUE(m_save.Flush());
    EXPECT_FALSE(m_save.HasChanges());
    EXPECT_TRUE(fs::is_regular_file(path));
    EXPECT_TRUE(m_log.lines.empty());
}

TEST_F(RunSaveTest, EveryKindOfValueRoundTripsThroughTheFile)
{
    std::string const path = PathOf("kinds.save.xml");
    m_save.Open(View(path));
    float const floats[] = {1.5f, -0.25f, 3e10f};
    SaveValues& values = m_save.Values();
    values.SetBool(u8"b", true);
    // The smallest 32-bit int is spelled as a subtraction because 2147483648 does not fit that
    // type, and a minus sign is applied after the literal has got its type.
    values.SetInt(u8"i", -2147483647 - 1);
    // 0.1f has no short exact decimal form, so the exact comparison below fails if the file keeps
    // too few digits.
    values.SetFloat(u8"f", 0.1f);
    values.SetText(u8"t", u8"caf\u00e9 <&> \"q\"");
    values.SetFloats(u8"v", core::Span<float const>(floats, 3));
    values.SetFloats(u8"empty", core::Span<float const>());
    m_save.MarkChanged();
    ASSERT_TRUE(m_save.Flush());

    RunSave reread(core::DefaultAllocator());
    reread.Open(View(path));
    ASSERT_TRUE(reread.IsOpen());
    SaveValues& read = reread.Values();
    EXPECT_EQ(read.Count(), 6u);
    EXPECT_TRUE(read.GetBool(u8"b", false));
    EXPECT_EQ(read.GetInt(u8"i", 0), -2147483647 - 1);
    EXPECT_EQ(read.GetFloat(u8"f", 0.0f), 0.1f);
    EXPECT_EQ(Text(read.GetText(u8"t", u8"").View()), Text(u8"caf\u00e9 <&> \"q\""));
    core::Array<float> const v = read.GetFloats(u8"v");
    ASSERT_EQ(v.Size(), 3u);
    EXPECT_EQ(v[0], 1.5f);
    EXPECT_EQ(v[1], -0.25f);
    EXPECT_EQ(v[2], 3e10f);
    // An empty array from GetFloats would not tell a stored empty list from a missing key, so the
    // entry itself is looked up.
    ASSERT_NE(read.Find(u8"empty"), nullptr);
    EXPECT_EQ(read.Find(u8"empty")->kind, SaveValues::Kind::Floats);
    EXPECT_FALSE(reread.HasChanges());
}

TEST_F(RunSaveTest, UnreadableFilesAreMovedAsideUnderTheFirstFreeName)
{
    std::string const path = PathOf("game.save.xml");
    // Files set aside in earlier rounds stay in the folder. Round one finds ".unreadable" free,
    // round two finds it taken and gets "-2", and round three gets "-3".
    char const* const expected[] = {".unreadable", ".unreadable-2", ".unreadable-3"};
    for (char const* suffix : expected)
    {
        std::string const content = std::string("not a settings document ") + suffix;
        Put(path, content);
        // The message check compares the whole list, so the warning of the round before has to go
        // first.
        m_log.lines.clear();
        m_save.Open(View(path));
        EXPECT_TRUE(m_save.IsOpen()) << suffix;
        EXPECT_EQ(m_save.Values().Count(), 0u);
        EXPECT_FALSE(fs::exists(path));
        EXPECT_EQ(Get(path + suffix), content);
        EXPECT_EQ(m_log.Messages(core::LogLevel::Warning, "Save"),
                  std::vector<std::string>{"could not read the save '" + path + "'; it was moved to '" + path +
                                           suffix + "', and the game starts from an empty save"});
    }
}

TEST_F(RunSaveTest, AFileThatCannotBeMovedAsideClosesTheStoreAndIsNeverWritten)
{
    // The set-aside name is longer than a file name may be, so the move fails.
    std::string const path = PathOf(std::string(250, 's'));
    // The 250 letters fit the common limit of 255 bytes for a file name, but the 11 characters of
    // ".unreadable" bring it to 261.
    Put(path, "<broken");
    m_save.Open(View(path));
    EXPECT_FALSE(m_save.IsOpen());
    EXPECT_EQ(m_log.Messages(core::LogLevel::Warning, "Save"),
              std::vector<std::string>{"could not read the save '" + path +
                                       "', nor move it aside; this run writes no save, so the file stays as it is"});
    // A closed store still takes values in memory, so the calls go through; it is Flush that
    // refuses, and the broken file keeps its bytes.
    m_save.Values().SetInt(u8"x", 1);
    m_save.MarkChanged();
    EXPECT_FALSE(m_save.Flush());
    EXPECT_EQ(Get(path), "<broken");
}

TEST_F(RunSaveTest, ASecondOpenDiscardsUnflushedValues)
{
    std::string const path = PathOf("game.save.xml");
    WriteSave(path, "kept", 1);
    std::string const before = Get(path);
    m_save.Open(View(path));
    m_save.Values().SetInt(u8"lost", 2);
    m_save.MarkChanged();
    // Opening the same path again reads the file afresh and merges nothing: "lost" was in memory
    // alone, while "kept" comes back from disk.
    m_save.Open(View(path));
    EXPECT_FALSE(m_save.HasChanges());
    EXPECT_FALSE(m_save.Values().Has(u8"lost"));
    EXPECT_EQ(m_save.Values().GetInt(u8"kept", 0), 1);
    EXPECT_EQ(Get(path), before);
}

TEST_F(RunSaveTest, AFailedWriteKeepsTheOldFileAndTheChanges)
{
    // The temporary file beside a name this long gets too long a name of its own.
    std::string const path = PathOf(std::string(250, 'w'));
    WriteSave(PathOf("short"), "score", 10);
    std::string const before = Get(PathOf("short"));
    // A store could not write under the long name, so a valid save is made under a short one and
    // its bytes are copied over.
    Put(path, before);
    m_save.Open(View(path));
    // Reading works under this name, so the failure that follows belongs to the write.
    ASSERT_EQ(m_save.Values().GetInt(u8"score", 0), 10);
    m_save.Values().SetInt(u8"score", 11);
    m_save.MarkChanged();
    EXPECT_FALSE(m_save.Flush());
    EXPECT_TRUE(m_save.HasChanges());
    EXPECT_EQ(Get(path), before);
    EXPECT_EQ(m_log.Messages(core::LogLevel::Warning, "Save"),
              std::vector<std::string>{"could not write the save '" + path + "'"});
}

TEST_F(RunSaveTest, AFlushThatFailedIsRetriedByTheNext)
{
    // A file stands where the save's folder must go.
    std::string const path = PathOf("blocked/game.save.xml");
    Put(PathOf("blocked"), "a file");
    m_save.Open(View(path));
    m_save.Values().SetText(u8"name", u8"hero");
    m_save.MarkChanged();
    EXPECT_FALSE(m_save.Flush());
    EXPECT_TRUE(m_save.HasChanges());

    fs::remove(PathOf("blocked"));
    // The change flag outlived the failed flush, so the same value is written without another
    // MarkChanged.
    EXPECT_TRUE(m_save.Flush());
    EXPECT_FALSE(m_save.HasChanges());
    RunSave reread(core::DefaultAllocator());
    reread.Open(View(path));
    EXPECT_EQ(Text(reread.Values().GetText(u8"name", u8"").View()), "hero");
}

TEST_F(RunSaveTest, APathWithoutAFolderIsWrittenInTheWorkingDirectory)
{
    std::error_code error;
    fs::path const previous = fs::current_path();
    fs::current_path(m_folder);
    {
        RunSave save(core::DefaultAllocator());
        save.Open(u8"plain.save.xml");
        save.Values().SetBool(u8"seen", true);
        save.MarkChanged();
        // A fatal assertion would return here and leave the whole process in the temporary folder,
        // which is why this check is not one.
        EXPECT_TRUE(save.Flush());
    }
    // The overload with an error code does not throw on a failed change of folder, so the check
    // below still runs.
    fs::current_path(previous, error);
    EXPECT_TRUE(fs::is_regular_file(PathOf("plain.save.xml")));
}

} // namespace
