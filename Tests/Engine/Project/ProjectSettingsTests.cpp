// The project manifest: its stored versions and old keys, the values derived
// from it, its reflection for an editor's inspector, and loading it from a
// project folder.
#include "Engine/Project/ProjectSettings.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Reflection/TypeData.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Runtime/Plugins/PluginTestSupport.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Support/StdText.h"
#include "Support/TempFolder.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace engine::project
{
namespace
{

namespace core = foundation::core;

using foundation::runtime::testing::RoundTrip;
using foundation::testing::Text;
using foundation::testing::View;

// Ids as manifest text, spelled the way G parses them. kOtherId stands under the keys that exist
// in version 9 alone, so a reader that carried one of them over would show a non-nil id. kZeroId
// fills the references a document leaves unset.
constexpr char kSceneId[] = "00112233-4455-6677-8899-aabbccddeeff";
constexpr char kScriptId[] = "0000000a-0000-0000-0000-00000000000b";
constexpr char kOtherId[] = "ffffffff-0000-0000-0000-000000000001";
constexpr char kZeroId[] = "00000000-0000-0000-0000-000000000000";

// Parses an id for use inside an expression. A bad text is reported but does not stop the test:
// ASSERT macros need a void function, so this one uses EXPECT and still returns the Guid.
Guid G(char const* text)
{
    Guid guid;
    EXPECT_TRUE(Guid::TryParse(View(text), guid)) << text;
    return guid;
}

// Builds one keyed element, for example Element("u32", "version", "12") gives <u32
// name="version">12</u32>. The value goes in unescaped, so a caller has to pass text that is
// already valid inside XML.
std::string Element(char const* tag, char const* key, std::string const& value)
{
    return std::string("<") + tag + " name=\"" + key + "\">" + value + "</" + tag + ">";
}

std::string StringElement(char const* key, std::string const& value)
{
    return Element("string", key, value);
}

// A Project.xml of that stored version with the keys every version reads (and
// those of older versions where they apply), then `later`.
std::string Document(u32 version, std::string const& later = "", char const* nativeModule = "")
{
    // The version block comes first because Read consumes it through BeginVersionedPayload before
    // any field. The type id is taken from StaticType rather than written out, so the entry keeps
    // matching the class.
    std::string text = "<root><array name=\"dataVersions\" count=\"1\">" +
                       Element("u64", "type", std::to_string(ProjectSettings::StaticType().id)) +
                       Element("u32", "version", std::to_string(version)) + "</array>";
    text += StringElement("name", "Racer") + StringElement("engineVersion", "0.1.0") +
            StringElement("defaultSceneId", kSceneId) + StringElement("defaultScene", "Scenes/Main") +
            StringElement("startupScript", "Scripts/Game");
    // For versions other than 9 and 10 the nativeModule argument is dropped without a word, so a
    // test that passes a library name must also ask for one of these two.
    if (version == 9 || version == 10)
        text += StringElement("nativeModule", nativeModule);
    text += StringElement("defaultInputMapId", kZeroId) + StringElement("defaultBusLayoutId", kZeroId);
    // A real id, not the zero one. It stands between keys that are still read, so skipping it must
    // not disturb the ones after it.
    if (version == 9)
        text += StringElement("defaultUiThemeId", kOtherId);
    text += StringElement("startupScriptId", kScriptId) + StringElement("defaultUiFontId", kZeroId);
    if (version == 9)
        text += StringElement("loadingDocumentId", kOtherId);
    // Version 11 is the last to store this key. The reading test relies on it: 4 must arrive in
    // legacyMsaaSamples up to version 11, and the field must stay 0 at version 12.
    if (version >= 9 && version <= 11)
        text += Element("u32", "renderMsaaSamples", "4");
    // The extra text lands inside the root, behind the common keys, so it has to consist of
    // complete elements with name attributes, such as those from Element.
    return text + later + "</root>";
}

// Reads a document from memory straight into the caller's object, without a file or
// LoadProjectSettings. No copy shields the settings here, so callers look at the values after an
// Ok status and not otherwise.
ErrorCode Read(std::string const& document, ProjectSettings& settings)
{
    core::MemoryStream stream(core::DefaultAllocator());
    stream.Write(document.data(), document.size());
    // Writing leaves the position at the end of the stream; without the rewind the serializer
    // would find nothing to read.
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    // The context works on the stream, so it is declared after it and destroyed before it.
    core::UniquePtr<core::SerializerContext> context =
        foundation::xml::XmlSerializerFactory()(stream, core::SerializeMode::Read);
    // The order matters: the stored version must be known before Serialize can decide which old
    // keys apply, and the scope is popped once the fields are done. The status is asked for last,
    // so it speaks for the version check as well as the fields.
    core::BeginVersionedPayload(*context->serializer, ProjectSettings::StaticType());
    settings.Serialize(*context->serializer);
    context->serializer->PopVersionScope();
    return static_cast<core::Serializer*>(context->serializer)->GetStatus();
}

TEST(ProjectSettingsTests, DataVersionsNineToTwelveReadAndOthersAreNotSupported)
{
    // 8 and 13 are the neighbours just outside the readable range, one too old and one too new.
    // When the data version is raised, this list, the bounds below and the conditions in Document
    // have to move together.
    for (u32 version : {8u, 9u, 10u, 11u, 12u, 13u})
    {
        ProjectSettings settings;
        ErrorCode const status = Read(Document(version), settings);
        bool const readable = version >= 9 && version <= 12;
        EXPECT_EQ(status, readable ? ErrorCode::Ok : ErrorCode::NotSupported) << version;
        if (!readable)
            continue;
        EXPECT_EQ(Text(settings.name), "Racer") << version;
        EXPECT_EQ(settings.defaultSceneId, G(kSceneId)) << version;
        EXPECT_EQ(settings.startupScriptId, G(kScriptId)) << version;
        // Document writes 4 up to version 11 and leaves the key out at 12, where the field keeps
        // its initial 0.
        EXPECT_EQ(settings.legacyMsaaSamples, version <= 11 ? 4u : 0u) << version;
        // In version 9 the document holds kOtherId under loadingDocumentId, so a nil id here
        // proves that the old value was not moved into the new field.
        EXPECT_TRUE(settings.guiLoadingDocumentId.IsNil()) << "the old loading document is discarded";
        // Document never writes windowWidth, so 1280 can come from nowhere but the initial value
        // of the object.
        EXPECT_EQ(settings.windowWidth, 1280u) << "a missing later key keeps its value";
    }
}

TEST(ProjectSettingsTests, AnOldNativeModuleBecomesAPluginEntry)
{
    struct Case
    {
        // A null id marks a module name from which no plugin entry may result; path is then null
        // too and is not looked at.
        u32 version;
        char const* nativeModule;
        char const* id;
        char const* path;
    };
    // "Plugins/libShooter.so" loses its folder, the "lib" and the ".so", which leaves "Shooter":
    // lower-cased it is the id, and behind "Plugins/" it is the path. "lib.so" has no name left
    // after the same steps, so like an empty module it adds nothing.
    Case const cases[] = {
        {9, "Plugins/libShooter.so", "shooter", "Plugins/Shooter"},
        {10, "Game.dll", "game", "Plugins/Game"},
        {10, "lib.so", nullptr, nullptr},
        {10, "", nullptr, nullptr},
    };
    for (Case const& entry : cases)
    {
        ProjectSettings settings;
        ASSERT_EQ(Read(Document(entry.version, "", entry.nativeModule), settings), ErrorCode::Ok) << entry.nativeModule;
        if (entry.id == nullptr)
        {
            EXPECT_TRUE(settings.plugins.IsEmpty()) << entry.nativeModule;
            continue;
        }
        ASSERT_EQ(settings.plugins.Size(), 1u) << entry.nativeModule;
        EXPECT_EQ(Text(settings.plugins[0].id), entry.id);
        EXPECT_EQ(Text(settings.plugins[0].path), entry.path);
    }

    // An entry of that id in the plugin list is not added twice.
    std::string const listed = "<array name=\"plugins\" count=\"1\"><object>" + StringElement("id", "shooter") +
                               StringElement("path", "Mods/Shooter") + "<array name=\"platforms\" count=\"0\"/>" +
                               "<object name=\"settings\"/></object></array>";
    // The list is passed as `later`, so it stands behind the nativeModule key in the document. The
    // check for an existing "shooter" must hold in that order too, and the listed path
    // "Mods/Shooter" wins over the derived "Plugins/Shooter".
    ProjectSettings settings;
    ASSERT_EQ(Read(Document(9, listed, "libShooter.so"), settings), ErrorCode::Ok);
    ASSERT_EQ(settings.plugins.Size(), 1u);
    EXPECT_EQ(Text(settings.plugins[0].path), "Mods/Shooter");
}

TEST(ProjectSettingsTests, NativeModuleNamesLoseTheirFolderAndExtension)
{
    struct Case
    {
        char const* library;
        char const* id;
        char const* path;
    };
    // Both kinds of slash end a folder. Just the last extension goes, so "archive.tar.gz" becomes
    // "archive.tar", whose dot stays in the path but turns into an underscore in the id. "lib.so"
    // is a bare prefix and yields nothing, while "lib.dll" keeps "lib" as its name. "dir/" has
    // nothing behind the folder, so id and path are both empty.
    Case const cases[] = {
        {"build/libMyGame.so", "mygame", "Plugins/MyGame"},
        {"C:\\Games\\Tool.dll", "tool", "Plugins/Tool"},
        {"libx.so", "x", "Plugins/x"},
        {"lib.so", "", ""},
        {"lib.dll", "lib", "Plugins/lib"},
        {"archive.tar.gz", "archive_tar", "Plugins/archive.tar"},
        {"3D Racer", "game_3d_racer", "Plugins/3D Racer"},
        {"dir/", "", ""},
    };
    for (Case const& entry : cases)
    {
        foundation::runtime::EnabledPlugin const plugin =
            ProjectSettings::NativeModulePackageEntry(View(entry.library));
        EXPECT_EQ(Text(plugin.id), entry.id) << entry.library;
        EXPECT_EQ(Text(plugin.path), entry.path) << entry.library;
    }
}

TEST(ProjectSettingsTests, PluginIdsFromNames)
{
    // Letters are lower-cased, other bytes outside a-z and 0-9 become underscores, and a name that
    // does not begin with a letter gets "game_" in front. The work is done byte by byte: the
    // two-byte accented letters give two underscores each, so the last case is "game_" plus
    // "__t__". An empty name gives "game_" here, whereas NativeModulePackageEntry returns an empty
    // id for it.
    std::pair<char const*, char const*> const cases[] = {
        {"3D Racer", "game_3d_racer"},       {"_x", "game__x"}, {"", "game_"}, {"Zed", "zed"}, {"a-b.c", "a_b_c"},
        {"\xc3\xa9t\xc3\xa9", "game___t__"},
    };
    for (auto const& [name, id] : cases)
        EXPECT_EQ(Text(PluginIdFromName(View(name))), id) << name;
}

TEST(ProjectSettingsTests, WindowSummaryNamesSizeAndMode)
{
    ProjectSettings settings;
    // The escaped bytes are the UTF-8 multiplication sign, not the letter x. The sizes are the
    // initial values of a new object.
    EXPECT_EQ(Text(settings.WindowSummary()), "1280 \xc3\x97 720, windowed");
    settings.windowWidth = 1920;
    settings.windowHeight = 1080;
    settings.windowMode = WindowMode::Fullscreen;
    EXPECT_EQ(Text(settings.WindowSummary()), "1920 \xc3\x97 1080, fullscreen");
    // The stored 1920 by 1080 is still set at this point, yet it must not appear: in borderless
    // mode the summary speaks of the display's size instead.
    settings.windowMode = WindowMode::Borderless;
    EXPECT_EQ(Text(settings.WindowSummary()), "borderless, the display's size");
}

TEST(ProjectSettingsTests, StartupQualityFallsBackToTheDefaultThenTheLastLevel)
{
    Guid const low = G("00000000-0000-0000-0000-000000000001");
    Guid const high = G("00000000-0000-0000-0000-000000000002");
    Guid const unlisted = G("00000000-0000-0000-0000-000000000003");
    // The levels are in list order, which matters because the last one is the final fallback.
    struct Case
    {
        std::vector<Guid> levels;
        Guid defaultLevel;
        Guid saved;
        Guid expected;
    };
    // The saved level wins if it is listed, then the default if that is listed, then the last
    // level. With {low, high}, an unlisted default and no saved id the answer is high. With an
    // empty list the answer is the nil id, even when both the default and the saved id name a
    // level.
    Case const cases[] = {
        {{low, high}, Guid(), low, low},       {{low, high}, Guid(), unlisted, high}, {{low, high}, low, Guid(), low},
        {{low, high}, unlisted, Guid(), high}, {{}, Guid(), unlisted, Guid()},        {{}, low, low, Guid()},
    };
    for (Case const& entry : cases)
    {
        ProjectSettings settings;
        for (Guid const& level : entry.levels)
            settings.qualityLevelIds.PushBack(level);
        settings.defaultQualityId = entry.defaultLevel;
        EXPECT_EQ(settings.StartupQuality(entry.saved), entry.expected);
        // Each list with entries in the table contains low, so being listed and the list having
        // entries come to the same here. A new case without low would break this line.
        EXPECT_EQ(settings.IsQualityLevel(low), !entry.levels.empty());
    }
}

TEST(ProjectSettingsTests, PathMirrorsFollowTheirIds)
{
    // startupScriptId stays nil while its mirror holds "stale". The callback would answer "nil"
    // for such an id, so the empty text expected below shows that a nil id clears the mirror and
    // the callback's answer is not taken.
    ProjectSettings settings;
    settings.defaultSceneId = G(kSceneId);
    settings.startupScript = String(u8"stale");
    settings.RefreshPathMirrors([](Guid const& id) { return String(id.IsNil() ? u8"nil" : u8"Scenes/Main"); });
    EXPECT_EQ(Text(settings.defaultScene), "Scenes/Main");
    EXPECT_EQ(Text(settings.startupScript), "");
    // A render resolution needs both sides: 0 by 0 and 320 by 0 do not count, 320 by 180 does.
    EXPECT_FALSE(settings.HasRenderResolution());
    settings.renderWidth = 320;
    EXPECT_FALSE(settings.HasRenderResolution());
    settings.renderHeight = 180;
    EXPECT_TRUE(settings.HasRenderResolution());
}

TEST(ProjectSettingsTests, EveryValueRoundTripsThroughBothForms)
{
    // The settings of a plugin are kept as the raw text of their elements. The escaped ampersand
    // has to come back as "&amp;", not decoded to a single character.
    std::string const pluginSettings = "<i32 name=\"lives\">3</i32><string name=\"motto\">go &amp; win</string>";
    for (bool xml : {false, true})
    {
        ProjectSettings settings;
        settings.name = String(u8"Racer");
        settings.engineVersion = String(kEngineVersionDisplay);
        settings.defaultSceneId = G(kSceneId);
        settings.defaultScene = String(u8"Scenes/Main");
        settings.startupScriptId = G(kScriptId);
        settings.startupScript = String(u8"Scripts/Game");
        settings.defaultInputMapId = G(kOtherId);
        settings.uiFontIds.PushBack(G(kOtherId));
        settings.guiStyleSheetIds.PushBack(G(kSceneId));
        settings.renderWidth = 320;
        settings.renderHeight = 180;
        settings.renderFit = core::FitMode::IntegerScale;
        // The width is changed and the height is not, so the check for 720 below covers a value
        // that was left at its initial state.
        settings.windowWidth = 800;
        settings.windowMode = WindowMode::Borderless;
        settings.windowResizable = false;
        settings.orientation = core::ScreenOrientation::Portrait;
        settings.qualityLevelIds.PushBack(G(kScriptId));
        settings.defaultQualityId = G(kScriptId);
        foundation::runtime::EnabledPlugin& plugin = settings.plugins.EmplaceBack();
        plugin.id = String(u8"shooter");
        plugin.path = String(u8"Plugins/Shooter");
        plugin.platforms.PushBack(String(u8"Linux64"));
        // In the binary form the settings may be arbitrary bytes, a zero among them. The length 3
        // is given explicitly because a string built from the literal alone would end at that zero
        // and hold one byte.
        for (char byte : xml ? pluginSettings : std::string("\x01\x00\x02", 3))
            plugin.settings.PushBack(static_cast<u8>(byte));

        core::SerializerFactory const factory =
            xml ? foundation::xml::XmlSerializerFactory() : core::BinarySerializerFactory();
        ProjectSettings read;
        std::string first;
        // Writes the settings, reads them into `read` and hands back the written bytes in `first`,
        // which the second trip is compared with.
        ASSERT_EQ(RoundTrip(factory, &ProjectSettings::StaticType(), settings, read, &first), ErrorCode::Ok) << xml;
        EXPECT_EQ(Text(read.name), "Racer");
        // Spelled out rather than compared with kEngineVersionDisplay, so a change of that
        // constant has to be repeated here.
        EXPECT_EQ(Text(read.engineVersion), "0.1.0-beta.4");
        EXPECT_EQ(read.defaultInputMapId, G(kOtherId));
        ASSERT_EQ(read.uiFontIds.Size(), 1u);
        ASSERT_EQ(read.guiStyleSheetIds.Size(), 1u);
        EXPECT_EQ(read.renderFit, core::FitMode::IntegerScale);
        EXPECT_EQ(read.windowWidth, 800u);
        EXPECT_EQ(read.windowHeight, 720u);
        EXPECT_EQ(read.windowMode, WindowMode::Borderless);
        EXPECT_FALSE(read.windowResizable);
        EXPECT_EQ(read.orientation, core::ScreenOrientation::Portrait);
        // A nil saved id falls through to the default level, which the list must contain to count;
        // this one line therefore depends on both defaultQualityId and qualityLevelIds having been
        // read.
        EXPECT_EQ(read.StartupQuality(Guid()), G(kScriptId));
        ASSERT_EQ(read.plugins.Size(), 1u);
        // The result points at the entry inside the plugins array, not at a copy. The id must
        // match as a whole, so the beginning "shoot" finds nothing.
        EXPECT_EQ(read.FindPlugin(u8"shooter"), &read.plugins[0]);
        EXPECT_EQ(read.FindPlugin(u8"shoot"), nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<char const*>(read.plugins[0].settings.Data()),
                              read.plugins[0].settings.Size()),
                  xml ? pluginSettings : std::string("\x01\x00\x02", 3));

        // Written again, the document is the same byte for byte.
        ProjectSettings again;
        std::string second;
        ASSERT_EQ(RoundTrip(factory, &ProjectSettings::StaticType(), read, again, &second), ErrorCode::Ok) << xml;
        // Equal bytes extend the check to written fields that have no line of their own above,
        // such as startupScriptId or the render size.
        EXPECT_EQ(second, first) << xml;
    }
}

// A manifest of random values: texts from bytes XML treats specially, blanks
// and non-ASCII, every number at random, plugins with settings of their own.
void FillRandom(ProjectSettings& settings, std::mt19937_64& random)
{
    // Whole UTF-8 sequences are picked, so any joined text stays valid. The piece "&amp;" is meant
    // literally: it must come back as five characters, not as an ampersand.
    static char const* const pieces[] = {" ", "\t", "\n", "<", ">", "&", "\"", "'", "]]>", "a", "Z", "0",
                                         "/", ".", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x8e\xae", "&amp;"};
    auto const text = [&]
    {
        std::string out;
        // Zero to five pieces, so empty texts and texts of nothing but blanks occur as well, and a
        // reader that trims or skips them is found out.
        for (unsigned length = random() % 6; length > 0; --length)
            out += pieces[random() % (sizeof(pieces) / sizeof(pieces[0]))];
        return String(View(out));
    };
    // One id in four is nil, which mixes unset references with set ones, inside the lists too.
    auto const guid = [&] { return random() % 4 == 0 ? Guid() : Guid(random(), random()); };
    auto const guids = [&](core::Array<Guid>& list)
    {
        // Appends zero to two ids to what is there, so FillRandom has to be given a newly made
        // ProjectSettings.
        for (unsigned count = random() % 3; count > 0; --count)
            list.PushBack(guid());
    };
    settings.name = text();
    settings.engineVersion = text();
    settings.defaultSceneId = guid();
    settings.defaultScene = text();
    settings.startupScriptId = guid();
    settings.startupScript = text();
    settings.defaultInputMapId = guid();
    settings.defaultBusLayoutId = guid();
    settings.defaultUiFontId = guid();
    guids(settings.uiFontIds);
    guids(settings.guiStyleSheetIds);
    settings.guiLoadingDocumentId = guid();
    settings.renderWidth = static_cast<u32>(random());
    settings.renderHeight = static_cast<u32>(random());
    // Most of these numbers name no enumerator. The enum fields are expected to come back as the
    // same number, so serialization must neither clamp nor reject an unknown one.
    settings.renderFit = static_cast<core::FitMode>(static_cast<core::i32>(random()));
    settings.windowWidth = static_cast<u32>(random());
    settings.windowHeight = static_cast<u32>(random());
    settings.windowMode = static_cast<WindowMode>(static_cast<u8>(random()));
    settings.windowResizable = random() % 2 == 0;
    settings.orientation = static_cast<core::ScreenOrientation>(static_cast<core::i32>(random()));
    // Ids may be empty or occur twice, and the number of plugins must still match after reading:
    // entries of the list are not merged. The settings bytes stay empty here;
    // EveryValueRoundTripsThroughBothForms covers them.
    for (unsigned count = random() % 3; count > 0; --count)
    {
        foundation::runtime::EnabledPlugin& plugin = settings.plugins.EmplaceBack();
        plugin.id = text();
        plugin.path = text();
        for (unsigned platform = random() % 3; platform > 0; --platform)
            plugin.platforms.PushBack(text());
    }
    guids(settings.qualityLevelIds);
    settings.defaultQualityId = guid();
}

TEST(ProjectSettingsTests, RandomManifestsReadBackWholeAndWriteAgainToTheSameBytes)
{
    // The fixed seed makes a failing round repeatable. One generator runs through all the rounds,
    // so an extra draw in FillRandom shifts every value after it, in later rounds as well.
    std::mt19937_64 random(20270101);
    for (int round = 0; round < 100; ++round)
    {
        ProjectSettings settings;
        FillRandom(settings, random);
        for (bool xml : {false, true})
        {
            core::SerializerFactory const factory =
                xml ? foundation::xml::XmlSerializerFactory() : core::BinarySerializerFactory();
            ProjectSettings read;
            std::string first;
            ASSERT_EQ(RoundTrip(factory, &ProjectSettings::StaticType(), settings, read, &first), ErrorCode::Ok)
                << round << " " << xml;
            // These checks compare with the source object, which the byte comparison below cannot
            // do: a field that is never written would give the same bytes twice. A new field needs
            // its own line here.
            EXPECT_EQ(Text(read.name), Text(settings.name));
            EXPECT_EQ(Text(read.defaultScene), Text(settings.defaultScene));
            EXPECT_EQ(read.startupScriptId, settings.startupScriptId);
            EXPECT_EQ(read.renderFit, settings.renderFit);
            EXPECT_EQ(read.windowMode, settings.windowMode);
            EXPECT_EQ(read.orientation, settings.orientation);
            EXPECT_EQ(read.windowHeight, settings.windowHeight);
            ASSERT_EQ(read.plugins.Size(), settings.plugins.Size());
            for (usize index = 0; index < read.plugins.Size(); ++index)
            {
                EXPECT_EQ(Text(read.plugins[index].id), Text(settings.plugins[index].id));
                EXPECT_EQ(read.plugins[index].platforms.Size(), settings.plugins[index].platforms.Size());
            }
            EXPECT_EQ(read.qualityLevelIds.Size(), settings.qualityLevelIds.Size());
            ProjectSettings again;
            std::string second;
            ASSERT_EQ(RoundTrip(factory, &ProjectSettings::StaticType(), read, again, &second), ErrorCode::Ok);
            // The first document is printed on failure, since the random values cannot be seen
            // from the test's text.
            EXPECT_EQ(second, first) << round << " " << xml << "\n" << first;
        }
    }
}

struct ExpectedProperty
{
    char const* name;
    // Attribute names with their texts, in the order in which the property declares them.
    std::vector<std::pair<char const*, char const*>> texts;
    // For "range": minimum, maximum, step; empty without one.
    std::vector<float> range;
};

TEST(ProjectSettingsTests, ReflectionListsTheInspectorsPropertiesInOrder)
{
    // Rows are compared with the reflected properties by position, so a new property needs its row
    // at the same place. The path mirrors, engineVersion and plugins have no row because they are
    // not reflected as properties. The render size may go down to 0, which HasRenderResolution
    // treats as not set, while the window size starts at 1.
    std::vector<ExpectedProperty> const expected = {
        {"name", {{"label", "Name"}, {"category", "General"}}, {}},
        {"defaultSceneId",
         {{"label", "Default scene"},
          {"category", "Startup"},
          {"assetType", "SceneDocument"},
          {"emptyText", "(none)"},
          {"summary", "Default scene"}},
         {}},
        {"startupScriptId",
         {{"label", "Startup script"},
          {"category", "Startup"},
          {"assetType", "ScriptClassAsset"},
          {"emptyText", "(none)"},
          {"summary", "Startup script"}},
         {}},
        {"defaultInputMapId",
         {{"label", "Default input map"},
          {"category", "Startup"},
          {"assetType", "InputMapAsset"},
          {"emptyText", "(none)"},
          {"summary", "Input map"}},
         {}},
        {"defaultBusLayoutId",
         {{"label", "Default bus layout"},
          {"category", "Audio"},
          {"assetType", "AudioBusLayoutAsset"},
          {"emptyText", "(built-in)"}},
         {}},
        {"defaultUiFontId",
         {{"label", "Default UI font"},
          {"category", "UI"},
          {"assetType", "FontAsset"},
          {"emptyText", "(built-in)"},
          {"summary", "UI font"}},
         {}},
        {"uiFontIds",
         {{"label", "Other UI fonts"}, {"category", "UI"}, {"assetType", "FontAsset"}, {"emptyText", "(none)"}},
         {}},
        {"guiStyleSheetIds",
         {{"label", "GUI sheets"}, {"category", "UI"}, {"assetType", "GuiStyleSheetAsset"}, {"emptyText", "(none)"}},
         {}},
        {"guiLoadingDocumentId",
         {{"label", "Loading screen"},
          {"category", "Startup"},
          {"assetType", "GuiDocumentAsset"},
          {"emptyText", "(built-in)"}},
         {}},
        {"renderWidth", {{"label", "Render width"}, {"category", "Display"}}, {0.0f, 16384.0f, 1.0f}},
        {"renderHeight", {{"label", "Render height"}, {"category", "Display"}}, {0.0f, 16384.0f, 1.0f}},
        {"renderFit", {{"label", "Render fit"}, {"category", "Display"}}, {}},
        {"windowWidth", {{"label", "Window width"}, {"category", "Display"}}, {1.0f, 16384.0f, 1.0f}},
        {"windowHeight", {{"label", "Window height"}, {"category", "Display"}}, {1.0f, 16384.0f, 1.0f}},
        {"windowMode", {{"label", "Window mode"}, {"category", "Display"}}, {}},
        {"windowResizable", {{"label", "Window resizable"}, {"category", "Display"}}, {}},
        {"orientation", {{"label", "Orientation"}, {"category", "Display"}}, {}},
        {"qualityLevelIds",
         {{"label", "Quality levels"},
          {"category", "Quality"},
          {"assetType", "RenderQualityAsset"},
          {"emptyText", "(none)"}},
         {}},
        {"defaultQualityId",
         {{"label", "Default quality"},
          {"category", "Quality"},
          {"assetType", "RenderQualityAsset"},
          {"emptyText", "(the last level)"}},
         {}},
    };
    core::TypeInfo const& type = ProjectSettings::StaticType();
    EXPECT_STREQ(type.name, "ProjectSettings");
    EXPECT_STREQ(type.typeNamespace, "rtti::engine::project");
    EXPECT_EQ(type.base, &core::ISerializable::StaticType());
    // These two numbers are the ends of the range that
    // DataVersionsNineToTwelveReadAndOthersAreNotSupported walks through with real documents.
    EXPECT_EQ(type.dataVersion, 12u);
    EXPECT_EQ(type.minDataVersion, 9u);
    EXPECT_TRUE(type.readsOlderVersions);
    // An assertion, not an expectation, because the loop uses one index for both arrays and would
    // otherwise run past the shorter one.
    ASSERT_EQ(type.propertyCount, expected.size());
    for (usize index = 0; index < expected.size(); ++index)
    {
        core::PropertyInfo const& property = type.properties[index];
        ExpectedProperty const& want = expected[index];
        EXPECT_STREQ(property.name, want.name);
        EXPECT_EQ(property.flags, core::PropertyFlags::None) << want.name;
        // A range counts as one attribute more and stands behind the texts: renderWidth has two
        // texts and a range, so three attributes with the range at index 2.
        usize const count = want.texts.size() + (want.range.empty() ? 0 : 1);
        ASSERT_EQ(property.attributeCount, count) << want.name;
        for (usize attribute = 0; attribute < want.texts.size(); ++attribute)
        {
            core::Attribute const& held = property.attributes[attribute];
            EXPECT_STREQ(held.name, want.texts[attribute].first) << want.name;
            // Data gives an untyped pointer, so the type must be confirmed before the cast; going
            // on after a mismatch would read some other type as a String.
            ASSERT_TRUE(held.value.Is<String>()) << want.name << " " << held.name;
            EXPECT_EQ(Text(*static_cast<String const*>(held.value.Data())), want.texts[attribute].second);
        }
        if (want.range.empty())
            continue;
        core::Attribute const& range = property.attributes[count - 1];
        EXPECT_STREQ(range.name, "range");
        ASSERT_TRUE(range.value.Is<core::Float4>()) << want.name;
        // The range is packed as x for the minimum, y for the maximum and z for the step; w has no
        // meaning and is expected to be 0.
        core::Float4 const value = *static_cast<core::Float4 const*>(range.value.Data());
        EXPECT_EQ(value.x, want.range[0]);
        EXPECT_EQ(value.y, want.range[1]);
        EXPECT_EQ(value.z, want.range[2]);
        EXPECT_EQ(value.w, 0.0f);
    }
    core::TypeInfo const& windowMode = core::TypeOf<WindowMode>();
    EXPECT_STREQ(windowMode.name, "WindowMode");
    EXPECT_STREQ(windowMode.typeNamespace, "rtti::engine::project");
    ASSERT_EQ(windowMode.enumValueCount, 3u);
    // Fixes the position of the name as well: Borderless is the third enumerator.
    EXPECT_STREQ(windowMode.enumValues[2].name, "Borderless");
}

// Gives each test a folder of its own on disk, since LoadProjectSettings reads through a file
// system. The base class provides its path as m_folder.
class LoadProjectSettingsTest : public foundation::testing::TempFolderTest
{
protected:
    LoadProjectSettingsTest() : TempFolderTest("project-settings") {}

    // The stream is a temporary that is closed at the end of the statement, so the text is on disk
    // before the test goes on to load it.
    void Write(char const* name, std::string const& text) { std::ofstream(m_folder + "/" + name) << text; }
};

TEST_F(LoadProjectSettingsTest, AFailedLoadLeavesTheSettingsAsTheyWere)
{
    // player.xml fails at its last key, after it set the window and the name.
    Write("player.xml",
          Document(12, Element("u32", "windowWidth", "640") + "<array name=\"plugins\" count=\"1\"><object>" +
                           StringElement("id", "shooter") + "</object></array>"));
    // Sets the height and not the width, so that the 640 from player.xml would still be visible at
    // the end if any of it had stayed behind.
    Write("Project.xml", Document(12, Element("u32", "windowHeight", "480")));
    Write("Broken.xml", "<root><string name=\"name\">Half");
    foundation::vfs::NativeFileSystem files(View(m_folder), core::DefaultAllocator());

    // One object goes through three failing loads and then a good one, so leftovers from any of
    // them would add up and show.
    ProjectSettings settings;
    // The plugin entry has an id but no path, and the key that is not found gives NotFound, the
    // same code as the absent file below. The unchanged values are what tells that the keys read
    // before it were thrown away.
    EXPECT_EQ(LoadProjectSettings(files, settings, u8"player.xml"), ErrorCode::NotFound);
    EXPECT_EQ(settings.windowWidth, 1280u);
    EXPECT_TRUE(settings.name.IsEmpty());
    // Text that is not well-formed gives InvalidArgument, unlike a well-formed document that lacks
    // a key.
    EXPECT_EQ(LoadProjectSettings(files, settings, u8"Broken.xml"), ErrorCode::InvalidArgument);
    EXPECT_EQ(LoadProjectSettings(files, settings, u8"Missing.xml"), ErrorCode::NotFound);
    EXPECT_TRUE(settings.name.IsEmpty());

    ASSERT_EQ(LoadProjectSettings(files, settings, u8"Project.xml"), ErrorCode::Ok);
    EXPECT_EQ(Text(settings.name), "Racer");
    EXPECT_EQ(settings.windowWidth, 1280u) << "nothing of the failed player.xml";
    EXPECT_EQ(settings.windowHeight, 480u);
}

// Project.xml as an editor leaves it after a user's hand: every variation
// below is well-formed XML holding the same values, and reads as the file
// the engine wrote.
TEST_F(LoadProjectSettingsTest, AHandEditedManifestReadsAsWritten)
{
    ProjectSettings written;
    written.name = String(u8"Racer");
    written.defaultSceneId = G(kSceneId);
    written.windowWidth = 800;
    written.windowMode = WindowMode::Fullscreen;
    written.qualityLevelIds.PushBack(G(kScriptId));
    foundation::runtime::EnabledPlugin& plugin = written.plugins.EmplaceBack();
    plugin.id = String(u8"shooter");
    plugin.path = String(u8"Plugins/Shooter");
    std::string const settings = "<i32 name=\"lives\">3</i32>";
    // The settings are stored as bytes without a terminating zero, so the array gets exactly the
    // length of the text.
    plugin.settings.Resize(settings.size());
    std::memcpy(plugin.settings.Data(), settings.data(), settings.size());
    ProjectSettings ignored;
    std::string document;
    // Just the document matters here; the object read back is not looked at.
    ASSERT_EQ(RoundTrip(foundation::xml::XmlSerializerFactory(), &ProjectSettings::StaticType(), written, ignored,
                        &document),
              ErrorCode::Ok);

    // Replaces from left to right and does not look at its own output again, so turning "\n" into
    // "\r\n" ends although the new text contains "\n". An empty `from` would match without moving
    // on and loop forever.
    auto const replaced = [&](std::string const& from, std::string const& to)
    {
        std::string out;
        for (usize at = 0; at < document.size();)
        {
            if (document.compare(at, from.size(), from) == 0)
            {
                out += to;
                at += from.size();
            }
            else
            {
                out += document[at++];
            }
        }
        return out;
    };
    auto const inserted = [&](std::string const& before, std::string const& text)
    {
        std::string out = document;
        // The text goes in front of the first match. If the marker is absent, the test is marked
        // as failed and the document returned unchanged, because insert throws for npos.
        usize const at = out.find(before);
        EXPECT_NE(at, std::string::npos) << before;
        return at == std::string::npos ? out : out.insert(at, text);
    };
    struct Case
    {
        char const* what;
        std::string text;
    };
    // Each case starts again from the document the engine wrote, so the changes do not pile up.
    // The markers must be spelled as the serializer writes them, with the element's type and then
    // its name.
    Case const cases[] = {
        {"Windows line ends", replaced("\n", "\r\n")},
        {"spaces for tabs", replaced("\t", "    ")},
        {"no layout at all", replaced("\n", "")},
        {"a declaration and a final line break", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n" + document + "\n"},
        {"comments between the keys",
         inserted("<u32 name=\"windowWidth\"", "<!-- was 1280 -->\n\t") + "<!-- end -->"},
        {"keys no version has", inserted("<string name=\"engineVersion\"", "<string name=\"author\">me</string>")},
        {"an unknown key among the later ones",
         inserted("<u32 name=\"windowWidth\"", "<u32 name=\"targetFps\">60</u32>\n\t")},
        {"a comment in the plugin's settings", inserted("<i32 name=\"lives\"", "<!-- cheat -->")},
    };
    foundation::vfs::NativeFileSystem files(View(m_folder), core::DefaultAllocator());
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Binary mode keeps the line ends as given; text mode on Windows would turn "\r\n" into
        // "\r\r\n". The file is replaced for each case.
        std::ofstream(m_folder + "/Project.xml", std::ios::binary | std::ios::trunc) << c.text;
        ProjectSettings read;
        ASSERT_EQ(LoadProjectSettings(files, read, u8"Project.xml"), ErrorCode::Ok) << c.text;
        EXPECT_EQ(Text(read.name), "Racer");
        EXPECT_EQ(read.defaultSceneId, G(kSceneId));
        EXPECT_EQ(read.windowWidth, 800u);
        EXPECT_EQ(read.windowHeight, 720u);
        EXPECT_EQ(read.windowMode, WindowMode::Fullscreen);
        EXPECT_EQ(read.StartupQuality(Guid()), G(kScriptId));
        ASSERT_EQ(read.plugins.Size(), 1u);
        EXPECT_EQ(Text(read.plugins[0].path), "Plugins/Shooter");
        // Written again, it is the file the engine wrote.
        ProjectSettings again;
        std::string rewritten;
        ASSERT_EQ(RoundTrip(foundation::xml::XmlSerializerFactory(), &ProjectSettings::StaticType(), read, again,
                            &rewritten),
                  ErrorCode::Ok);
        // Comments and unknown keys are therefore not carried along: they vanish when the manifest
        // is written again, even the comment inside the plugin's raw settings.
        EXPECT_EQ(rewritten, document);
    }
}

// A manifest cut short anywhere (a copy that stopped, a disk that filled)
// is refused, and the settings keep what they held.
TEST_F(LoadProjectSettingsTest, AManifestCutShortAnywhereIsRefusedAndChangesNothing)
{
    ProjectSettings written;
    // Name, width and plugins get values that differ from those of a new object, so any part of a
    // shortened file that got through would show in the checks below.
    written.name = String(u8"Racer");
    written.windowWidth = 800;
    written.qualityLevelIds.PushBack(G(kScriptId));
    written.plugins.EmplaceBack().id = String(u8"shooter");
    ProjectSettings ignored;
    std::string document;
    ASSERT_EQ(RoundTrip(foundation::xml::XmlSerializerFactory(), &ProjectSettings::StaticType(), written, ignored,
                        &document),
              ErrorCode::Ok);
    foundation::vfs::NativeFileSystem files(View(m_folder), core::DefaultAllocator());
    // Runs from an empty file to one that lacks its last character; the full length is left out
    // because it would load. This needs a document that ends right at its closing root tag: with a
    // line break after it, the longest cut would still be well-formed.
    for (usize cut = 0; cut < document.size(); ++cut)
    {
        std::ofstream(m_folder + "/Project.xml", std::ios::binary | std::ios::trunc) << document.substr(0, cut);
        ProjectSettings read;
        // The code is the one for malformed text at each length, not NotFound for an absent key,
        // so the document must be refused as a whole before missing keys come into play.
        EXPECT_EQ(LoadProjectSettings(files, read, u8"Project.xml"), ErrorCode::InvalidArgument) << cut;
        EXPECT_TRUE(read.name.IsEmpty()) << cut;
        EXPECT_EQ(read.windowWidth, 1280u) << cut;
        EXPECT_TRUE(read.plugins.IsEmpty()) << cut;
    }
}

} // namespace
} // namespace engine::project
