/*
 * Calls the script-facing Save functions from inside a script call of a running game and compares
 * the outcome with the instance's store and its file. CallSave goes through the fixture's Probe,
 * which makes the instance's own context the running one, and that is how the facade finds the
 * store. Values() reaches the same store from C++ without flagging a change, so a test can prepare
 * data and then see which facade calls raise the flag.
 */
#include "Engine/GameInstance/Support/GameScriptFixture.h"

#include "Engine/GameInstance/Save.h"
#include "Foundation/Settings/SaveValues.h"
#include "Support/TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using namespace engine::runtime;
using namespace engine::runtime::testing;
using foundation::settings::SaveValues;

// Wraps a literal as a string argument for a script call. The qualified foundation::testing::Text
// used below goes the other way and turns engine text into something that compares with a literal.
core::Variant Text(char const* text)
{
    return core::Variant::From(core::String(reinterpret_cast<char8_t const*>(text)));
}

class SaveFacade : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        m_folder = foundation::testing::MakeTemporaryFolder("save-facade");
        // With an empty folder name the next line would give "/game.save.xml", a path at the root
        // of the file system.
        ASSERT_FALSE(m_folder.empty());
        m_path = m_folder + "/game.save.xml";
        m_instance->SetSaveFile(foundation::testing::View(m_path));
        // The Game class has to be in the catalog before StartGame runs the source that names it.
        DefineGame();
        ASSERT_TRUE(StartGame());
    }

    void TearDown() override
    {
        // The base class destroys the instance, so it is gone before the folder of its save file
        // is deleted.
        GameScriptTest::TearDown();
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

    // A call of Save.<method> from script code of the instance.
    core::Result<core::Variant, core::ErrorCode> CallSave(char const* method, std::vector<core::Variant> args = {})
    {
        // Starts as an error, so a body that did not run cannot pass for a call that gave a value.
        core::Result<core::Variant, core::ErrorCode> result = core::ErrorCode::Unknown;
        // Probe runs the body before it returns, so capturing locals by reference holds. The
        // arguments are moved out, which allows for one run.
        Probe([&](TestScriptCall& call) { result = call.CallStatic("Save", method, std::move(args)); });
        return result;
    }

    SaveValues& Values() { return m_instance->Saves().Values(); }

    std::string m_folder;
    std::string m_path;
};

TEST_F(SaveFacade, ReadsKeepToTheKindTheKeyHolds)
{
    Values().SetFloat(u8"speed", 2.5f);
    Values().SetInt(u8"lives", 3);
    // A float is not cut down to an int: "speed" holds 2.5, and the fallback -1 comes back instead
    // of 2. The other direction does convert, so "lives" reads as 3.0.
    EXPECT_EQ(ValueOf<int>(CallSave("getInt", {Text("speed"), core::Variant::From(-1)})), -1);
    EXPECT_EQ(ValueOf<float>(CallSave("getFloat", {Text("lives"), core::Variant::From(0.0f)})), 3.0f);
    EXPECT_EQ(ValueOf<float>(CallSave("getFloat", {Text("speed"), core::Variant::From(0.0f)})), 2.5f);
    EXPECT_TRUE(ValueOf<bool>(CallSave("getBool", {Text("missing"), core::Variant::From(true)})));
    EXPECT_EQ(foundation::testing::Text(
                  ValueOf<core::String>(CallSave("getString", {Text("lives"), Text("none")})).View()),
              "none");
    EXPECT_TRUE(ValueOf<bool>(CallSave("has", {Text("lives")})));
    // Keys are compared with case, so "Lives" is not "lives".
    EXPECT_FALSE(ValueOf<bool>(CallSave("has", {Text("Lives")})));
}

TEST_F(SaveFacade, ASetterReplacesTheKindAndMarksOnlyRealChanges)
{
    Values().SetInt(u8"score", 7);
    ASSERT_FALSE(m_instance->Saves().HasChanges());
    // Writing 7 over 7 changes nothing, so the flag stays down and the flush below succeeds
    // without making a file.
    EXPECT_TRUE(CallSave("setInt", {Text("score"), core::Variant::From(7)}).HasValue());
    EXPECT_FALSE(m_instance->Saves().HasChanges());
    EXPECT_TRUE(ValueOf<bool>(CallSave("flush")));
    EXPECT_FALSE(std::filesystem::exists(m_path));

    EXPECT_TRUE(CallSave("setString", {Text("score"), Text("seven")}).HasValue());
    EXPECT_TRUE(m_instance->Saves().HasChanges());
    // The key now holds text, so reading it as an int gives the fallback and not the old 7.
    EXPECT_EQ(ValueOf<int>(CallSave("getInt", {Text("score"), core::Variant::From(-1)})), -1);
    EXPECT_TRUE(ValueOf<bool>(CallSave("flush")));
    EXPECT_TRUE(std::filesystem::is_regular_file(m_path));
    EXPECT_FALSE(m_instance->Saves().HasChanges());

    EXPECT_TRUE(CallSave("setBool", {Text("seen"), core::Variant::From(true)}).HasValue());
    EXPECT_TRUE(CallSave("setFloat", {Text("volume"), core::Variant::From(0.5f)}).HasValue());
    EXPECT_EQ(Values().GetFloat(u8"volume", 0.0f), 0.5f);
    EXPECT_TRUE(Values().GetBool(u8"seen", false));
}

TEST_F(SaveFacade, RemovingWhatIsNotThereLeavesTheStoreClean)
{
    EXPECT_TRUE(CallSave("remove", {Text("missing")}).HasValue());
    EXPECT_TRUE(CallSave("clear").HasValue());
    EXPECT_FALSE(m_instance->Saves().HasChanges());

    Values().SetInt(u8"a", 1);
    EXPECT_TRUE(CallSave("remove", {Text("a")}).HasValue());
    EXPECT_TRUE(m_instance->Saves().HasChanges());
    // Lowers the flag again. Adding "b" directly does not raise it, so the flag seen at the end
    // comes from "clear".
    m_instance->Saves().Flush();
    Values().SetInt(u8"b", 1);
    EXPECT_TRUE(CallSave("clear").HasValue());
    EXPECT_TRUE(m_instance->Saves().HasChanges());
    EXPECT_EQ(Values().Count(), 0u);
}

TEST_F(SaveFacade, ArraysOfFloatsComeAndGoAsCopies)
{
    EXPECT_TRUE(ValueOf<core::Array<float>>(CallSave("getFloats", {Text("path")})).IsEmpty());
    EXPECT_TRUE(CallSave("setFloats", {Text("empty"), core::Variant::From(core::Array<float>())}).HasValue());
    // An empty array is a value of its own: the key exists, although getFloats gives an empty
    // array for a missing key too.
    EXPECT_TRUE(ValueOf<bool>(CallSave("has", {Text("empty")})));

    // An array of values that each hold a float is taken too.
    core::Array<core::Variant> mixed;
    mixed.PushBack(core::Variant::From(1.0f));
    mixed.PushBack(core::Variant::From(-2.0f));
    EXPECT_TRUE(CallSave("setFloats", {Text("path"), core::Variant::From(mixed)}).HasValue());
    core::Array<float> const path = ValueOf<core::Array<float>>(CallSave("getFloats", {Text("path")}));
    ASSERT_EQ(path.Size(), 2u);
    EXPECT_EQ(path[1], -2.0f);
}

TEST_F(SaveFacade, WrongArgumentsFailBeforeAnythingIsRead)
{
    // The fallback is missing, and the call fails rather than assuming one.
    core::Result<core::Variant, core::ErrorCode> const one = CallSave("getInt", {Text("score")});
    ASSERT_FALSE(one.HasValue());
    EXPECT_EQ(one.Error(), core::ErrorCode::InvalidArgument);
    core::Result<core::Variant, core::ErrorCode> const wrong =
        CallSave("setInt", {core::Variant::From(3), core::Variant::From(3)});
    ASSERT_FALSE(wrong.HasValue());
    EXPECT_EQ(wrong.Error(), core::ErrorCode::InvalidArgument);
    EXPECT_FALSE(m_instance->Saves().HasChanges());
}

TEST_F(SaveFacade, OutsideAScriptCallThereIsNoStore)
{
    Values().SetInt(u8"score", 1);
    // These calls come straight from C++, with no script context running. Reads give their
    // fallback, 9 here although the store holds 1, and setInt drops its 2 without an error.
    EXPECT_FALSE(Save::has(core::String(u8"score")));
    EXPECT_EQ(Save::getInt(core::String(u8"score"), 9), 9);
    EXPECT_FALSE(Save::flush());
    Save::setInt(core::String(u8"score"), 2);
    EXPECT_EQ(Values().GetInt(u8"score", 0), 1);
}

TEST_F(SaveFacade, TheFlushOfAStoppedScriptWritesWhatTheScriptSet)
{
    EXPECT_TRUE(CallSave("setInt", {Text("level"), core::Variant::From(4)}).HasValue());
    EXPECT_FALSE(std::filesystem::exists(m_path));
    // Setting the value left the disk untouched; stopping the script is what writes it, with no
    // flush call from the script.
    m_instance->StopScript();
    RunSave reread(core::DefaultAllocator());
    reread.Open(foundation::testing::View(m_path));
    EXPECT_EQ(reread.Values().GetInt(u8"level", 0), 4);
}

} // namespace
