// Plugin manifests and the entries of a project's plugin list: the queries on
// a manifest, what "Plugin.xml" must hold, where it is looked for, and the
// round trip of manifests and entries through both serializer forms.
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Runtime/Plugins/EnabledPlugin.h"
#include "Foundation/Runtime/Plugins/PluginManifest.h"
#include "Foundation/Runtime/Plugins/PluginTestSupport.h"
#include "Support/TempFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace foundation::runtime
{
namespace
{

using core::ErrorCode;
using testing::ManifestXml;
using testing::S;
using testing::Text;
using testing::View;

ErrorCode ReadText(std::string const& text, PluginManifest& manifest)
{
    core::MemoryStream stream(core::DefaultAllocator());
    stream.Write(text.data(), text.size());
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    return ReadPluginManifest(stream, manifest);
}

TEST(PluginManifestTests, HasPartComparesKindTextsExactly)
{
    core::UniquePtr<PluginManifest> manifest = testing::MakeManifest({.parts = {"Engine", "editor"}});
    EXPECT_TRUE(manifest->HasPart(PluginPartKind::Engine));
    EXPECT_FALSE(manifest->HasPart(PluginPartKind::Editor));
    EXPECT_FALSE(manifest->HasPart(PluginPartKind::Pipeline));
    EXPECT_FALSE(manifest->HasPart(static_cast<PluginPartKind>(7)));
}

TEST(PluginManifestTests, FindPlatformGivesTheFirstExactMatch)
{
    core::UniquePtr<PluginManifest> manifest = testing::MakeManifest({.platforms = {"linux64", "Linux64", "Linux64"}});
    EXPECT_EQ(manifest->FindPlatform(u8"Linux64"), &manifest->platforms[1]);
    EXPECT_EQ(manifest->FindPlatform(u8"Win64"), nullptr);
}

TEST(PluginManifestTests, AManifestRoundTripsThroughBothForms)
{
    for (bool xml : {false, true})
    {
        core::UniquePtr<PluginManifest> manifest = testing::MakeManifest(
            {.parts = {"Engine", "Editor"}, .dependsOn = {{"net", "1.2"}, {"ui", "0.3.1"}}, .provides = {"chat"}});
        manifest->platforms[0].deploy.PushBack(S("lib/x.so"));
        manifest->platforms[0].deploy.PushBack(S("  "));
        PluginManifest read;
        core::SerializerFactory const factory = xml ? xml::XmlSerializerFactory() : core::BinarySerializerFactory();
        ASSERT_EQ(testing::RoundTrip(factory, &PluginManifest::StaticType(), *manifest, read), ErrorCode::Ok) << xml;
        EXPECT_EQ(Text(read.id), "alpha");
        EXPECT_EQ(Text(read.name), "A plugin");
        EXPECT_EQ(Text(read.version), "1.0");
        EXPECT_EQ(Text(read.engineVersion), "0.1");
        ASSERT_EQ(read.dependsOn.Size(), 2u);
        EXPECT_EQ(Text(read.dependsOn[1].id), "ui");
        EXPECT_EQ(Text(read.dependsOn[1].version), "0.3.1");
        ASSERT_EQ(read.provides.Size(), 1u);
        EXPECT_EQ(Text(read.provides[0]), "chat");
        ASSERT_EQ(read.parts.Size(), 2u);
        EXPECT_EQ(Text(read.parts[1].kind), "Editor");
        ASSERT_EQ(read.platforms.Size(), 1u);
        EXPECT_EQ(Text(read.platforms[0].platform), "Linux64");
        ASSERT_EQ(read.platforms[0].deploy.Size(), 2u);
        EXPECT_EQ(Text(read.platforms[0].deploy[1]), "  ");
    }
}

// Every key is asked for without testing for it, so the manifest of a plugin
// that provides nothing must still say so.
TEST(PluginManifestTests, EveryKeyIsRequired)
{
    std::string const complete = ManifestXml(testing::ManifestFields{});
    PluginManifest manifest;
    ASSERT_EQ(ReadText(complete, manifest), ErrorCode::Ok);
    // The data versions before the manifest have a "version" of their own.
    std::size_t const manifestStart = complete.find("name=\"id\"");
    for (char const* key : {"id", "name", "version", "engineVersion", "dependsOn", "provides", "parts", "platforms"})
    {
        std::string const marker = std::string("name=\"") + key + "\"";
        std::size_t const at = complete.find(marker, manifestStart);
        ASSERT_NE(at, std::string::npos) << key;
        std::string damaged = complete;
        damaged.replace(at, marker.size(), "name=\"renamed\"");
        PluginManifest read;
        EXPECT_EQ(ReadText(damaged, read), ErrorCode::NotFound) << key;
    }
}

TEST(PluginManifestTests, UnreadableInputIsAnInvalidArgument)
{
    PluginManifest manifest;
    EXPECT_EQ(ReadText("<root><string name=\"id\">", manifest), ErrorCode::InvalidArgument);
    EXPECT_EQ(ReadText("", manifest), ErrorCode::InvalidArgument);
}

TEST(PluginManifestTests, JoiningAddsOneSeparatorUnlessThereIsOne)
{
    EXPECT_EQ(Text(JoinPluginPath(u8"", u8"Plugin.xml", core::DefaultAllocator())), "Plugin.xml");
    EXPECT_EQ(Text(JoinPluginPath(u8"a/b", u8"Plugin.xml", core::DefaultAllocator())), "a/b/Plugin.xml");
    EXPECT_EQ(Text(JoinPluginPath(u8"a/b/", u8"Plugin.xml", core::DefaultAllocator())), "a/b/Plugin.xml");
    EXPECT_EQ(Text(JoinPluginPath(u8"a\\", u8"Plugin.xml", core::DefaultAllocator())), "a\\Plugin.xml");
}

class LoadPluginManifestTest : public foundation::testing::TempFolderTest
{
protected:
    LoadPluginManifestTest() : TempFolderTest("plugin-manifest") {}

    void WriteManifest(std::string const& folder, char const* id)
    {
        std::ofstream(folder + "/Plugin.xml") << ManifestXml({.id = id});
    }
};

TEST_F(LoadPluginManifestTest, ReadsPluginXmlOfTheFolder)
{
    WriteManifest(m_folder, "gamma");
    for (std::string const& folder : {m_folder, m_folder + "/"})
    {
        PluginManifest manifest;
        ASSERT_EQ(LoadPluginManifest(View(folder), manifest, core::DefaultAllocator()), ErrorCode::Ok) << folder;
        EXPECT_EQ(Text(manifest.id), "gamma");
    }
    PluginManifest missing;
    EXPECT_EQ(LoadPluginManifest(View(m_folder + "/none"), missing, core::DefaultAllocator()), ErrorCode::NotFound);
}

TEST_F(LoadPluginManifestTest, AnEmptyFolderIsTheWorkingDirectory)
{
    WriteManifest(m_folder, "delta");
    std::vector<char> previous(4096);
    ASSERT_NE(getcwd(previous.data(), previous.size()), nullptr);
    ASSERT_EQ(chdir(m_folder.c_str()), 0);
    PluginManifest manifest;
    ErrorCode const result = LoadPluginManifest(u8"", manifest, core::DefaultAllocator());
    ASSERT_EQ(chdir(previous.data()), 0);
    ASSERT_EQ(result, ErrorCode::Ok);
    EXPECT_EQ(Text(manifest.id), "delta");
}

// Settings the host cannot read must survive a load and a save unchanged.
TEST(EnabledPluginTests, SettingsComeBackByteForByteInXml)
{
    std::string const settings = "<i32 name=\"volume\">3</i32><string name=\"title\">a &amp; b</string>"
                                 "<array name=\"tags\" count=\"1\"><string>x</string></array>";
    std::string const document = "<root><string name=\"id\">chat</string><string name=\"path\">Plugins/Chat</string>"
                                 "<array name=\"platforms\" count=\"1\"><string>Linux64</string></array>"
                                 "<object name=\"settings\">" +
                                 settings + "</object></root>";
    core::MemoryStream stream(core::DefaultAllocator());
    stream.Write(document.data(), document.size());
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    core::UniquePtr<core::SerializerContext> reading = xml::XmlSerializerFactory()(stream, core::SerializeMode::Read);
    EnabledPlugin entry;
    entry.Serialize(*reading->serializer);
    ASSERT_TRUE(static_cast<core::Serializer*>(reading->serializer)->IsOk());
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(entry.settings.Data()), entry.settings.Size()), settings);

    xml::XmlSerializer writer(core::DefaultAllocator());
    entry.Serialize(writer);
    core::String written;
    xml::XmlWriteSettings compact = xml::XmlWriteSettings::Default();
    compact.omitDeclaration = true;
    compact.compact = true;
    writer.GetOutput(written, compact);
    EXPECT_EQ(Text(written), document);
}

TEST(EnabledPluginTests, AnEntryRoundTripsThroughBothForms)
{
    for (bool xml : {false, true})
    {
        EnabledPlugin entry;
        entry.id = S("chat");
        entry.path = S("/opt/plugins/chat");
        entry.platforms.PushBack(S("Linux64"));
        std::string const settings = xml ? "<u8 name=\"level\">4</u8>" : std::string("\0\1\2\xff", 4);
        for (char byte : settings)
            entry.settings.PushBack(static_cast<core::u8>(byte));
        EnabledPlugin read;
        core::SerializerFactory const factory = xml ? xml::XmlSerializerFactory() : core::BinarySerializerFactory();
        ASSERT_EQ(testing::RoundTrip(factory, nullptr, entry, read), ErrorCode::Ok) << xml;
        EXPECT_EQ(Text(read.id), "chat");
        EXPECT_EQ(Text(read.path), "/opt/plugins/chat");
        ASSERT_EQ(read.platforms.Size(), 1u);
        EXPECT_EQ(std::string(reinterpret_cast<char const*>(read.settings.Data()), read.settings.Size()), settings)
            << xml;
    }
}

} // namespace
} // namespace foundation::runtime
