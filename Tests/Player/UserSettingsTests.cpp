// The player's user settings: where the file lies and what it is named, how
// it is written and read, what an unreadable file or an unwritable folder
// leaves, and the two sections in both serializer forms.
#include "Engine/Audio/AudioSubsystem.h"
#include "Engine/Audio/AudioUserSettings.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Settings/Settings.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Player/PlayerApplication.h"
#include "Player/QualityUserSettings.h"
#include "Player/Support/PlayerTestSupport.h"
#include "Player/UserFolders.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace engine::player
{
namespace
{

namespace fs = std::filesystem;
using engine::audio::AudioUserSettings;
using engine::runtime::RenderQualityUserSettings;
using foundation::core::LogLevel;
using foundation::testing::Text;
using foundation::testing::View;
using testing::ApplicationRunTest;
using testing::SourceDir;

// A file that does not open reads as empty text, with no failure of its own. Binary mode keeps the
// bytes as they lie on disk, so the result can be compared with what was written.
std::string ReadWhole(std::string const& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(UserFileNamesTest, AGamesNameIsOneFileNameInsideThePerUserFolder)
{
    struct Case
    {
        char const* name;
        char const* stem;
    };
    // Separators and control characters are dropped rather than replaced, so "a/b\c" becomes
    // "abc", and dots go only at the front: "v1.2" keeps its dot, while "../../x" comes down to
    // "x". The accented name must pass unchanged, so bytes above 0x7f are not control characters.
    // A name with nothing left, such as ".." or a lone newline, becomes "project".
    Case const cases[] = {
        {"Starter", "Starter"},
        {"My Game 2", "My Game 2"},
        {"Jeu d'été", "Jeu d'été"},
        {"v1.2", "v1.2"},
        {"", "project"},
        {"/x", "x"},
        {"../../x", "x"},
        {"..\\..\\x", "x"},
        {"a/b\\c", "abc"},
        {".hidden", "hidden"},
        {"..", "project"},
        {"/", "project"},
        {"tab\there\x7f", "tabhere"},
        {"\n", "project"},
    };
    for (Case const& row : cases)
    {
        std::string const stem = row.stem;
        EXPECT_EQ(Text(GameFileStem(View(row.name)).View()), stem) << row.name;
        EXPECT_EQ(Text(UserSettingsFileName(View(row.name)).View()), stem + ".user.settings.xml") << row.name;
        // This test sets no environment of its own, so the expected folder is asked of
        // UserEngineFolder() and the row checks just the part below it.
        EXPECT_EQ(Text(SaveFilePath(View(row.name)).View()),
                  Text(UserEngineFolder().View()) + "/" + stem + ".save.xml")
            << row.name;
    }
}

// Compiled shaders, the pipeline cache and the script trials' record go to
// the user cache directory: XDG_CACHE_HOME, else HOME/.cache, else nowhere.
TEST(UserFileNamesTest, CachesLieInTheEnginesFolderOfTheUserCacheDirectory)
{
    struct Case
    {
        char const* cacheHome;
        char const* home;
        char const* folder;
    };
    // A null stands for a variable that is not set. An empty XDG_CACHE_HOME counts as unset and
    // falls back to HOME, and a trailing slash in "/c/" must not be doubled in the result.
    Case const cases[] = {
        {"/c", "/h", "/c/quoravelengine"},
        {"/c/", "/h", "/c/quoravelengine"},
        {nullptr, "/h", "/h/.cache/quoravelengine"},
        {"", "/h", "/h/.cache/quoravelengine"},
        {nullptr, nullptr, ""},
    };
    for (Case const& row : cases)
    {
        foundation::testing::ScopedEnvironment cacheHome("XDG_CACHE_HOME", row.cacheHome);
        foundation::testing::ScopedEnvironment home("HOME", row.home);
        std::string const folder = row.folder;
        // Without any folder the whole path is empty. Joining regardless would give "/shaders", a
        // folder at the root of the file system.
        EXPECT_EQ(Text(ShaderCacheFolder().View()), folder.empty() ? "" : folder + "/shaders") << folder;
        EXPECT_EQ(Text(PipelineCacheFile().View()), folder.empty() ? "" : folder + "/pipeline-cache.bin") << folder;
        EXPECT_EQ(Text(ScriptTrialRecordFile().View()), folder.empty() ? "" : folder + "/script-trials.bin") << folder;
    }
}

// The base fixture points XDG_DATA_HOME into the temporary folder, so UserFolder() is where the
// player under test writes, and each test starts with no settings file there.
class UserSettingsTest : public ApplicationRunTest
{
protected:
    static PlayerOptions SampleOptions()
    {
        PlayerOptions options;
        // QUORAVEL_TEST_SOURCE_DIR has to be set for this: SourceDir() is empty otherwise and the
        // path turns into "/Samples/Starter". A path relative to the source tree would not do
        // either, as the working directory is the test's temporary folder.
        options.projectDir = core::String(View(SourceDir() + "/Samples/Starter"));
        return options;
    }
    // The sample mounted and launched for one frame, so that its name is known.
    void Launch(PlayerApplication& app)
    {
        app.SetDataRoot(View(DataRoot()));
        EXPECT_EQ(Run(app, 1), 0);
    }
};

TEST_F(UserSettingsTest, TheFileIsNamedByTheGameInTheEnginesFolderOfTheUserDataDirectory)
{
    PlayerApplication app(SampleOptions());
    Launch(app);
    EXPECT_EQ(Text(app.UserSettingsFileName().View()), "Starter.user.settings.xml");
    // Nothing has called SaveUserSettings() yet at this point, so the file can only come from the
    // end of the run itself.
    EXPECT_TRUE(fs::is_regular_file(UserFolder() + "/Starter.user.settings.xml")) << "the run's exit kept the buses";
    engine::runtime::KeepQualityLevel(app.UserSettings(), core::Guid(1, 2));
    app.SaveUserSettings();
    EXPECT_TRUE(fs::is_regular_file(UserFolder() + "/Starter.user.settings.xml"));

    // This application is never launched and so has no project name; its file gets the same
    // "project" stem as an empty name does.
    PlayerApplication unnamed{PlayerOptions()};
    unnamed.SaveUserSettings();
    EXPECT_TRUE(fs::is_regular_file(UserFolder() + "/project.user.settings.xml"));
    // The whole list is compared, so the launch gives the font warning once and neither save adds
    // another.
    EXPECT_EQ(log.Messages(LogLevel::Warning, "Player"), std::vector<std::string>{testing::kNoUiFontWarning});
}

TEST_F(UserSettingsTest, WithoutADataHomeTheFolderIsUnderHome)
{
    std::string const home = m_folder + "/home";
    fs::create_directories(home);
    // This overrides the value the fixture's SetUp gave. HOME is moved into the test's folder as
    // well, so the fallback does not write to the home of whoever runs the tests.
    foundation::testing::ScopedEnvironment noDataHome("XDG_DATA_HOME", nullptr);
    foundation::testing::ScopedEnvironment homeAt("HOME", home.c_str());
    PlayerApplication app{PlayerOptions()};
    app.SaveUserSettings();
    EXPECT_TRUE(fs::is_regular_file(home + "/.local/share/quoravelengine/project.user.settings.xml"))
        << "the folders below HOME are made as needed";
}

TEST_F(UserSettingsTest, TheFileIsReplacedWholeRatherThanWrittenInPlace)
{
    fs::create_directories(UserFolder());
    std::string const target = UserFolder() + "/project.user.settings.xml";
    std::string const other = m_folder + "/other-name";
    std::ofstream(target) << "old";
    // Both names now lead to the same file on disk. Writing through one would show under the
    // other, whereas putting a new file in the target's place leaves "old" under the second name.
    fs::create_hard_link(target, other);

    PlayerApplication app{PlayerOptions()};
    app.SaveUserSettings();
    EXPECT_EQ(ReadWhole(other), "old") << "a write in place would have changed the other name of the file too";
    EXPECT_NE(ReadWhole(target), "old");
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(UserFolder()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"project.user.settings.xml"}) << "no temporary file stays behind";
}

TEST_F(UserSettingsTest, AnUnreadableFileStaysAndTheGameStartsWithItsOwn)
{
    fs::create_directories(UserFolder());
    std::string const path = UserFolder() + "/project.user.settings.xml";
    // The text breaks off inside an array that announces nine sections, so the reader fails after
    // it has already seen the beginning of a plausible document.
    std::ofstream(path) << "<root><array name=\"sections\" count=\"9\">";
    PlayerApplication app{PlayerOptions()};
    app.LoadUserSettings();
    EXPECT_EQ(log.Messages(LogLevel::Warning, "Player"),
              std::vector<std::string>{"the user settings did not read; the game starts with its own"});
    // A failed read must leave no half-filled section behind, since a section found here would
    // count as the user's choice.
    EXPECT_EQ(app.UserSettings().SectionCount(), 0u);
    EXPECT_EQ(ReadWhole(path), "<root><array name=\"sections\" count=\"9\">") << "the file is left where it is";
}

TEST_F(UserSettingsTest, AFolderThatCannotBeMadeIsReportedAndTheRunGoesOn)
{
    fs::create_directories(UserDataHome());
    // A plain file at the folder's path makes creating the folder fail for every account. Taking
    // away write permission would not stop a test run as root.
    std::ofstream(UserFolder()) << "a file where the folder belongs";
    PlayerApplication app{PlayerOptions()};
    app.LoadUserSettings();
    app.SaveUserSettings();
    // The load comes first and finds nothing to read, which is no reason to warn; the single
    // warning belongs to the save.
    EXPECT_EQ(log.Messages(LogLevel::Warning, "Player"),
              std::vector<std::string>{"the user settings could not be written"});
}

TEST_F(UserSettingsTest, AFirstRunAppliesNothingAndKeepsTheFourBusesAtExit)
{
    PlayerApplication app(SampleOptions());
    Launch(app);
    std::vector<std::string> const info = log.Messages(LogLevel::Info, "Player");
    EXPECT_EQ(std::find(info.begin(), info.end(), "user audio settings applied"), info.end());
    std::string const written = ReadWhole(UserFolder() + "/Starter.user.settings.xml");
    EXPECT_NE(written.find("<u32 name=\"busCount\">4</u32>"), std::string::npos) << written;
    std::size_t pairs = 0;
    // The closing "<" pins the value to exactly 1, so a volume of 0.3 or 10 would not be counted.
    // Each search starts one past the last hit, which makes the loop move on and end.
    for (std::size_t at = written.find("name=\"volume\">1<"); at != std::string::npos;
         at = written.find("name=\"volume\">1<", at + 1))
        ++pairs;
    EXPECT_EQ(pairs, 4u) << "the engine's four volumes";
}

TEST_F(UserSettingsTest, ADefaultBusLayoutThatDoesNotResolveIsWarnedAboutBeforeTheUserVolumes)
{
    std::string const project = m_folder + "/Starter";
    // The project file is edited below, so the test works on a copy and leaves the checked-in
    // sample as it is.
    fs::copy(SourceDir() + "/Samples/Starter", project, fs::copy_options::recursive);
    std::string text = ReadWhole(project + "/Project.xml");
    std::string const key = "<string name=\"defaultBusLayoutId\">";
    std::size_t const at = text.find(key);
    ASSERT_NE(at, std::string::npos);
    std::size_t const end = text.find("</string>", at);
    ASSERT_NE(end, std::string::npos);
    // The replaced range runs from the opening tag up to the closing one, which stays in place.
    // The key is therefore written again together with an id that resolves to no layout.
    text.replace(at, end - at, key + "0000abcd-0000-0000-0000-000000000001");
    std::ofstream(project + "/Project.xml", std::ios::binary) << text;
    PlayerOptions options;
    options.projectDir = core::String(View(project));
    PlayerApplication app(static_cast<PlayerOptions&&>(options));
    Launch(app);
    // Order matters in this comparison: the layout's warning has to come before the font's, and no
    // third one may appear.
    EXPECT_EQ(log.Messages(LogLevel::Warning, "Player"),
              (std::vector<std::string>{"default bus layout did not resolve", testing::kNoUiFontWarning}));
}

// A file holding the audio section as given, for the sample's next run.
void WriteAudioSection(std::string const& folder, AudioUserSettings const& audio)
{
    // The file is written before the test makes its application, so the section's type is
    // registered here instead of relying on a launch to do it.
    engine::audio::RegisterAudioUserSettingsType();
    foundation::settings::Settings settings(core::DefaultAllocator());
    AudioUserSettings& section = settings.Section<AudioUserSettings>();
    for (core::u32 bus = 0; bus < AudioUserSettings::kBusCount; ++bus)
        section.volumes[bus] = audio.volumes[bus], section.muted[bus] = audio.muted[bus];
    core::MemoryStream encoded(core::DefaultAllocator());
    // A failed ASSERT returns from this helper alone, and the calling test goes on. It also
    // requires the function to return void.
    ASSERT_EQ(settings.Save(encoded, foundation::xml::XmlSerializerFactory()), core::ErrorCode::Ok);
    fs::create_directories(folder);
    std::ofstream(folder + "/Starter.user.settings.xml", std::ios::binary)
        .write(reinterpret_cast<char const*>(encoded.Bytes().Data()), static_cast<std::streamsize>(encoded.Bytes().Size()));
}

TEST_F(UserSettingsTest, TheStoredBusesAreAppliedAtLaunchExceptAVolumeThatIsNoNumber)
{
    AudioUserSettings stored;
    // By the checks below, index 1 is the Effects bus, 2 is Music and 3 is UI.
    stored.volumes[1] = std::numeric_limits<float>::quiet_NaN();
    stored.volumes[2] = 0.3f;
    stored.muted[3] = true;
    WriteAudioSection(UserFolder(), stored);
    PlayerApplication app(SampleOptions());
    app.SetDataRoot(View(DataRoot()));
    // The starting values differ from all the expected ones, so the test fails if the frame
    // callback does not run or returns early.
    float music = 0.0f;
    float effects = 0.0f;
    bool uiMuted = false;
    float sfx = 0.0f;
    EXPECT_EQ(Run(app, 1,
                  [&](int)
                  {
                      foundation::audio::AudioEngine* engine = app.Audio()->Engine();
                      ASSERT_NE(engine, nullptr);
                      music = engine->BusVolume(foundation::audio::AudioBus::Music);
                      effects = engine->BusVolume(foundation::audio::AudioBus::Effects);
                      uiMuted = engine->BusMuted(foundation::audio::AudioBus::UI);
                      ASSERT_TRUE(engine->HasNamedBus(u8"Sfx")) << "the sample's bus layout";
                      sfx = engine->NamedBusVolume(u8"Sfx");
                  }),
              0);
    EXPECT_EQ(music, 0.3f);
    EXPECT_TRUE(uiMuted);
    EXPECT_EQ(effects, 1.0f) << "the stored NaN is not applied";
    // The named bus gets its volume from the sample's layout; the user's section holds just the
    // four engine buses and must leave this one alone.
    EXPECT_EQ(sfx, 0.8f);
    std::vector<std::string> const info = log.Messages(LogLevel::Info, "Player");
    auto const layout = std::find(info.begin(), info.end(), "audio bus layout applied");
    auto const user = std::find(info.begin(), info.end(), "user audio settings applied");
    // Both checks are needed. If the user's message were missing, its iterator would be the end
    // and the order check would still pass; if the layout's were missing, the order check itself
    // fails.
    EXPECT_NE(user, info.end());
    EXPECT_LT(layout, user) << "the project's layout comes first, then the user's volumes";

    // The run rewrote the file at its end, so reading it into fresh settings shows what the next
    // launch would get.
    foundation::settings::Settings next(core::DefaultAllocator());
    std::string const bytes = ReadWhole(UserFolder() + "/Starter.user.settings.xml");
    core::MemoryStream stream(core::DefaultAllocator());
    stream.Write(bytes.data(), bytes.size());
    // Writing leaves the position behind the last byte, so the stream is rewound before the load.
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    ASSERT_EQ(next.Load(stream, foundation::xml::XmlSerializerFactory(), core::GlobalTypeRegistry(),
                        core::GlobalSerializableRegistry()),
              core::ErrorCode::Ok);
    AudioUserSettings const* kept = next.Find<AudioUserSettings>();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->volumes[1], 1.0f) << "the engine's own volume was kept at exit";
    EXPECT_EQ(kept->volumes[2], 0.3f);
    EXPECT_TRUE(kept->muted[3]);
}

TEST_F(UserSettingsTest, TheNextLaunchReadsWhatTheLastRunKept)
{
    core::Guid const level(0x1234, 0x5678);
    {
        PlayerApplication first(SampleOptions());
        Launch(first);
        // The launch has to come first, because it gives the file its name. These changes are made
        // after the run's own save, hence the explicit one below.
        engine::runtime::KeepQualityLevel(first.UserSettings(), level);
        first.UserSettings().Section<AudioUserSettings>().volumes[2] = 0.3f;
        first.SaveUserSettings();
    }
    PlayerApplication second(SampleOptions());
    Launch(second);
    // The second run has also saved at its exit by now, so the level and the volume must survive
    // being loaded, applied and kept again.
    EXPECT_EQ(engine::runtime::SavedQualityLevel(second.UserSettings()), level);
    AudioUserSettings const* audio = second.UserSettings().Find<AudioUserSettings>();
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->volumes[2], 0.3f);
}

// Both sections through a document of either form.
class UserSettingsSections : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        // No application runs in these tests, so both section types are registered by hand; the
        // load is given the global registries to find them in.
        engine::audio::RegisterAudioUserSettingsType();
        engine::runtime::RegisterQualityUserSettingsType();
    }
    core::SerializerFactory Form() const
    {
        return GetParam() ? foundation::xml::XmlSerializerFactory() : core::BinarySerializerFactory();
    }
};

TEST_P(UserSettingsSections, RoundTrip)
{
    foundation::settings::Settings written(core::DefaultAllocator());
    // This refers to the section inside the settings and is read again at the end, after a second
    // section has been added, so sections must not move when others join them.
    AudioUserSettings& audio = written.Section<AudioUserSettings>();
    audio.volumes[0] = 0.9f;
    audio.volumes[2] = 0.3f;
    audio.muted[3] = true;
    engine::runtime::KeepQualityLevel(written, core::Guid(7, 9));
    core::MemoryStream stream(core::DefaultAllocator());
    ASSERT_EQ(written.Save(stream, Form()), core::ErrorCode::Ok);

    stream.Seek(0, core::sys::SeekOrigin::Begin);
    foundation::settings::Settings read(core::DefaultAllocator());
    ASSERT_EQ(read.Load(stream, Form(), core::GlobalTypeRegistry(), core::GlobalSerializableRegistry()),
              core::ErrorCode::Ok);
    AudioUserSettings const* back = read.Find<AudioUserSettings>();
    ASSERT_NE(back, nullptr);
    // All four buses are compared, so the ones left at their defaults are checked along with the
    // changed ones.
    for (int bus = 0; bus < 4; ++bus)
    {
        EXPECT_EQ(back->volumes[bus], audio.volumes[bus]) << bus;
        EXPECT_EQ(back->muted[bus], audio.muted[bus]) << bus;
    }
    EXPECT_EQ(engine::runtime::SavedQualityLevel(read), core::Guid(7, 9));
}

// The parameter picks the form in Form(), and the names make the tests end in RoundTrip/Xml and
// RoundTrip/Binary.
INSTANTIATE_TEST_SUITE_P(Forms, UserSettingsSections, ::testing::Values(true, false),
                         [](::testing::TestParamInfo<bool> const& info) { return info.param ? "Xml" : "Binary"; });

TEST(AudioUserSettingsTest, TheBinaryPayloadIsTheCountAndThenEachBussPair)
{
    AudioUserSettings section;
    section.volumes[1] = 0.5f;
    section.muted[1] = true;
    core::MemoryStream stream(core::DefaultAllocator());
    {
        core::UniquePtr<core::SerializerContext> context =
            core::BinarySerializerFactory()(stream, core::SerializeMode::Write);
        section.Serialize(*context->serializer);
        // The flush has to come before the stream's bytes are looked at below.
        context->Flush(stream);
    }
    core::Span<std::byte const> const bytes = stream.Bytes();
    // A 4-byte count is followed by four pairs of a 4-byte float and a 1-byte flag, 24 bytes in
    // all. The exact size leaves no room for key names or padding.
    ASSERT_EQ(bytes.Size(), 4u + 4u * (4u + 1u));
    core::u32 count = 0;
    std::memcpy(&count, bytes.Data(), 4);
    EXPECT_EQ(count, 4u);
    for (int bus = 0; bus < 4; ++bus)
    {
        float volume = 0.0f;
        // Pair number bus starts at 4 + bus * 5, so bus 2 has its volume at 14 and its flag at 18.
        // Such offsets are not aligned for a float, so the bytes are copied out.
        std::memcpy(&volume, bytes.Data() + 4 + bus * 5, 4);
        EXPECT_EQ(volume, bus == 1 ? 0.5f : 1.0f) << bus;
        EXPECT_EQ(std::to_integer<int>(bytes[4 + bus * 5 + 4]), bus == 1 ? 1 : 0) << bus;
    }
}

TEST(AudioUserSettingsTest, StoredCountsOtherThanFourReadWhatTheyHold)
{
    // The payload is written by hand, because the section itself writes four pairs. The lambda
    // returns a value, so it uses EXPECT and not ASSERT.
    auto const read = [](core::u32 count)
    {
        AudioUserSettings stored;
        core::MemoryStream stream(core::DefaultAllocator());
        {
            core::UniquePtr<core::SerializerContext> context =
                core::BinarySerializerFactory()(stream, core::SerializeMode::Write);
            core::ISerializer& out = *context->serializer;
            out.Key("busCount");
            out.Scalar(&count, core::ScalarKind::U32);
            for (core::u32 bus = 0; bus < count; ++bus)
            {
                // Each bus gets a volume of its own, 0.1, 0.2 and so on, so a pair read into the
                // wrong bus shows up. Every flag is true, unlike the default.
                float volume = 0.1f * float(bus + 1);
                bool muted = true;
                out.Key("volume");
                out.Scalar(&volume, core::ScalarKind::F32);
                out.Key("muted");
                out.Scalar(&muted, core::ScalarKind::Bool);
            }
            context->Flush(stream);
        }
        stream.Seek(0, core::sys::SeekOrigin::Begin);
        AudioUserSettings section;
        core::UniquePtr<core::SerializerContext> context = core::BinarySerializerFactory()(stream, core::SerializeMode::Read);
        section.Serialize(*context->serializer);
        EXPECT_TRUE(context->serializer->IsPayloadOk());
        // A count of 2 ends at byte 14 and a count of 0 at byte 4. With 6 the stream holds 34
        // bytes, but reading stops at 24, so the two extra pairs are neither stored nor treated as
        // a bad payload.
        EXPECT_EQ(stream.Tell(), core::i64(4 + 5 * (count < 4 ? count : 4))) << "nothing past the fourth pair is read";
        return section;
    };
    AudioUserSettings const two = read(2);
    EXPECT_FLOAT_EQ(two.volumes[1], 0.2f);
    EXPECT_TRUE(two.muted[1]);
    EXPECT_EQ(two.volumes[2], 1.0f) << "buses the file does not hold keep their values";
    EXPECT_FALSE(two.muted[3]);
    AudioUserSettings const six = read(6);
    EXPECT_FLOAT_EQ(six.volumes[3], 0.4f);
    AudioUserSettings const none = read(0);
    // A count of zero is valid too and leaves the section at its defaults.
    EXPECT_EQ(none.volumes[0], 1.0f);
}

} // namespace
} // namespace engine::player
