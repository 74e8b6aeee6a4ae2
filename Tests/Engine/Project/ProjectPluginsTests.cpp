// A project's plugins: the list of built libraries, the manifests found in
// the plugins' folders, and the load of the project's list with its log lines.
#include "Engine/Project/ProjectPlugins.h"
#include "Engine/Project/ProjectSettings.h"
#include "Foundation/Runtime/Plugins/PluginTestSupport.h"
#include "Foundation/Runtime/SubsystemManager.h"
#include "Support/BuiltFiles.h"
#include "Support/LogCapture.h"
#include "Support/StdText.h"
#include "Support/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace engine::project
{
namespace
{

namespace core = foundation::core;
namespace runtime = foundation::runtime;

using foundation::core::LogLevel;
using foundation::testing::Text;
using foundation::testing::View;

// Puts each part in brackets with bars between its fields, so empty fields stay visible and no
// parts at all give an empty string.
std::string Describe(core::Array<BuiltPluginPart> const& parts)
{
    std::string text;
    for (BuiltPluginPart const& part : parts)
        text +=
            "[" + Text(part.id) + "|" + Text(runtime::PluginPartKindText(part.kind)) + "|" + Text(part.library) + "]";
    return text;
}

// Two bars are required and the third field keeps any further ones, so "a|b" can be a library.
// Kinds must match exactly, including case and spaces, while an empty id or library is accepted.
// White space is cut at the ends of a line but not around the bars. Lines that do not parse are
// dropped silently, and duplicates are kept in order.
TEST(BuiltPluginPartsTests, EachLineIsAnIdAKindAndALibrary)
{
    struct Case
    {
        char const* text;
        char const* parts;
    };
    Case const cases[] = {
        {"net|Engine|build/libnet.so", "[net|Engine|build/libnet.so]"},
        {"net|engine|build/libnet.so", ""},
        {"net|Engine", ""},
        {"net|", ""},
        {"net", ""},
        {"", ""},
        {"net|Engine|", "[net|Engine|]"},
        {"net|Editor|a|b", "[net|Editor|a|b]"},
        {"net||lib.so", ""},
        {"|Tooling|lib.so", "[|Tooling|lib.so]"},
        {" \tnet|Pipeline|my lib.so \r", "[net|Pipeline|my lib.so]"},
        {"net |Engine|lib.so", "[net |Engine|lib.so]"},
        {"net| Engine|lib.so", ""},
        {"a|Engine|1\r\nb|Engine|2\n\nb|Engine|2", "[a|Engine|1][b|Engine|2][b|Engine|2]"},
        {"a|Engine|1\n", "[a|Engine|1]"},
    };
    for (Case const& entry : cases)
        EXPECT_EQ(Describe(ParseBuiltPluginParts(View(entry.text), core::DefaultAllocator())), entry.parts)
            << entry.text;
}

class ProjectPluginsTest : public foundation::testing::TempFolderTest
{
protected:
    ProjectPluginsTest() : TempFolderTest("project-plugins") {}

    // The base class runs first because m_folder is needed here. The cache folder is created up
    // front, since an ofstream does not create missing directories.
    void SetUp() override
    {
        TempFolderTest::SetUp();
        m_project = m_folder + "/Racer";
        std::filesystem::create_directories(m_project + "/.cache/plugins-dev");
    }

    void WriteManifest(std::string const& folder, char const* id)
    {
        std::filesystem::create_directories(m_project + "/" + folder);
        std::ofstream(m_project + "/" + folder + "/Plugin.xml") << runtime::testing::ManifestXml({.id = id});
    }

    // Opening the stream truncates the file, so a second call replaces the earlier list.
    void WriteLibraries(std::string const& lines)
    {
        std::ofstream(m_project + "/.cache/plugins-dev/plugin-libraries.txt") << lines;
    }

    // The fixture plugin, copied to `path` below the project.
    void PlaceLibrary(std::string const& path)
    {
        std::filesystem::path const target = m_project + "/" + path;
        std::filesystem::create_directories(target.parent_path());
        // copy_file throws when the target already exists, so a path can be placed once per test.
        std::filesystem::copy_file(::foundation::testing::BuiltFile(QUORAVEL_FIXTURE_PROJECT_PLUGIN), target);
    }

    // Changes the settings alone; the folder and its manifest need not exist, which the refusal
    // tests make use of.
    void Enable(char const* id, std::string const& path)
    {
        runtime::EnabledPlugin& entry = settings.plugins.EmplaceBack();
        entry.id = String(View(id));
        entry.path = String(View(path));
    }

    // Created at the first call, which fixes the role: a test that wants another one must set
    // m_role before anything calls Host() or AddPackages().
    runtime::PluginHost& Host()
    {
        if (!m_host)
            m_host = core::MakeUnique<runtime::PluginHost>(core::DefaultAllocator(), core::DefaultAllocator(),
                                                           m_subsystems, m_role, u8"0.1.0", u8"Linux64");
        return *m_host;
    }

    void AddPackages(LibraryResolver const& resolver = LibraryResolver())
    {
        AddProjectPackages(Host(), View(m_project), settings, core::DefaultAllocator(), resolver);
    }

    // Lists libraries as "Kind path" in the host's order. An unknown id gives an empty list, the
    // same as a plugin without libraries.
    std::vector<std::string> Libraries(char const* id)
    {
        std::vector<std::string> paths;
        if (runtime::PluginHost::Candidate const* candidate = Host().Find(View(id)))
            for (runtime::PluginLibrary const& library : candidate->libraries)
                paths.push_back(Text(runtime::PluginPartKindText(library.kind)) + " " + Text(library.path));
        return paths;
    }

    ProjectSettings settings;
    std::string m_project;
    runtime::HostRole m_role = runtime::HostRole::Player;
    runtime::SubsystemManager m_subsystems{core::DefaultAllocator()};
    // Declared after m_subsystems, which it was given at construction, so it is destroyed first.
    core::UniquePtr<runtime::PluginHost> m_host;
};

TEST_F(ProjectPluginsTest, TheListOfBuiltPartsIsReadFromThePluginCache)
{
    WriteLibraries("shooter|Engine|build/libshooter.so\n");
    EXPECT_EQ(Describe(ReadBuiltPluginParts(View(m_project), core::DefaultAllocator())),
              "[shooter|Engine|build/libshooter.so]");
    // A trailing slash on the project folder must make no difference.
    EXPECT_EQ(Describe(ReadBuiltPluginParts(View(m_project + "/"), core::DefaultAllocator())),
              "[shooter|Engine|build/libshooter.so]");
    // The parent folder holds no list, and a missing file reads as an empty one.
    EXPECT_EQ(ReadBuiltPluginParts(View(m_folder), core::DefaultAllocator()).Size(), 0u);
}

// No library text may make the system loader search the working directory or
// its library path: relative texts, bare names included, are the project's.
TEST_F(ProjectPluginsTest, RelativeLibrariesLoadFromTheProjectFolderWhateverTheWorkingDirectory)
{
    WriteManifest("Plugins/Shooter", "shooter");
    PlaceLibrary("build/libshooter.so");
    WriteLibraries("shooter|Engine|build/libshooter.so\n");
    Enable("shooter", "Plugins/Shooter");

    // The working directory belongs to the whole process, so it is saved and put back before the
    // results are checked; a failed check then cannot leave later tests in a temporary folder.
    std::vector<char> previous(4096);
    ASSERT_NE(getcwd(previous.data(), previous.size()), nullptr);
    // From here the relative text "build/libshooter.so" names nothing, as the file lies below
    // Racer, so a load that succeeds must have used the project folder.
    ASSERT_EQ(chdir(m_folder.c_str()), 0);
    foundation::testing::LogCapture log;
    AddPackages();
    runtime::PluginLoadReport const report = LoadProjectPlugins(Host(), {}, settings);
    ASSERT_EQ(chdir(previous.data()), 0);

    EXPECT_EQ(Libraries("shooter"), (std::vector<std::string>{"Engine " + m_project + "/build/libshooter.so"}));
    ASSERT_EQ(report.loaded.Size(), 1u);
    EXPECT_EQ(log.Messages(LogLevel::Info, "Plugins"), (std::vector<std::string>{"plugin 'shooter' loaded (player)"}));
}

TEST_F(ProjectPluginsTest, ABareLibraryNameIsAFileOfTheProjectFolder)
{
    WriteManifest("Plugins/Shooter", "shooter");
    PlaceLibrary("libshooter.so");
    WriteLibraries("shooter|Engine|libshooter.so\nshooter|Engine|/opt/libshooter.so\n");
    Enable("shooter", "Plugins/Shooter");
    AddPackages();
    // The bare name gets the project folder in front, while the absolute path is kept as written.
    EXPECT_EQ(Libraries("shooter"),
              (std::vector<std::string>{"Engine " + m_project + "/libshooter.so", "Engine /opt/libshooter.so"}));
    EXPECT_EQ(LoadProjectPlugins(Host(), {}, settings).loaded.Size(), 1u);
}

// Of the six lines one survives: three have kinds the player does not take, one belongs to another
// plugin, and the last has an empty library, for which the resolver returns an empty path that is
// dropped.
TEST_F(ProjectPluginsTest, ThePlayerTakesOnlyEngineLibrariesAndAResolverDecidesThePath)
{
    WriteManifest("Plugins/Shooter", "shooter");
    WriteLibraries("shooter|Pipeline|p.so\nshooter|Tooling|t.so\nshooter|Editor|e.so\nshooter|Engine|x.so\n"
                   "other|Engine|o.so\nshooter|Engine|\n");
    Enable("shooter", "Plugins/Shooter");
    AddPackages([](StringView library)
                { return library.IsEmpty() ? String() : String(View("/resolved/" + Text(library))); });
    EXPECT_EQ(Libraries("shooter"), (std::vector<std::string>{"Engine /resolved/x.so"}));
}

TEST_F(ProjectPluginsTest, TheEditorTakesEveryKind)
{
    // Has to come before AddPackages, which creates the host with this role.
    m_role = runtime::HostRole::Editor;
    WriteManifest("Plugins/Shooter", "shooter");
    WriteLibraries("shooter|Pipeline|/p.so\nshooter|Editor|/e.so\n");
    Enable("shooter", "Plugins/Shooter");
    AddPackages();
    EXPECT_EQ(Libraries("shooter"), (std::vector<std::string>{"Pipeline /p.so", "Editor /e.so"}));
}

TEST_F(ProjectPluginsTest, PluginFoldersAreFoundRelativeToTheProjectOrAsWritten)
{
    WriteManifest("Plugins/Shooter", "shooter");
    WriteManifest("Plugins/Racer", "racer");
    std::string const absolute = m_project + "/Plugins/Racer";
    Enable("shooter", "Plugins/Shooter");
    Enable("racer", absolute);
    // An entry with an empty path stands for a plugin that is not looked up on disk, so it must
    // cause no warning.
    Enable("linked", "");
    foundation::testing::LogCapture log;
    AddProjectPackages(Host(), View(m_project + "/"), settings, core::DefaultAllocator(), LibraryResolver());
    EXPECT_TRUE(Host().Knows(u8"shooter"));
    EXPECT_TRUE(Host().Knows(u8"racer"));
    EXPECT_TRUE(log.lines.empty()) << "an entry without a path is passed over";
}

// Each entry is warned about twice: first when its folder yields no matching manifest, then when
// the load finds the plugin unknown. All folder warnings come before the load's, as these are
// separate calls.
TEST_F(ProjectPluginsTest, AFolderOfAnotherPluginIsWarnedAboutAndThePluginRefused)
{
    WriteManifest("Plugins/Other", "other");
    Enable("shooter", "Plugins/Other");
    Enable("racer", "Plugins/Missing");
    foundation::testing::LogCapture log;
    AddPackages();
    LoadProjectPlugins(Host(), {}, settings);
    EXPECT_EQ(log.Messages(LogLevel::Warning, "Plugins"),
              (std::vector<std::string>{
                  "plugin 'shooter': 'Plugins/Other' holds no Plugin.xml of that id",
                  "plugin 'racer': 'Plugins/Missing' holds no Plugin.xml of that id",
                  "plugin 'shooter' is not in this build; its entry and settings are kept",
                  "plugin 'racer' is not in this build; its entry and settings are kept",
              }));
    // Refusing a plugin must not remove its entry, so the user's configuration survives.
    EXPECT_EQ(settings.plugins.Size(), 2u);
}

// No library list is written, so the manifest is found but has no Engine library behind it. That
// gives a different message from a plugin that is unknown.
TEST_F(ProjectPluginsTest, WithoutBuiltLibrariesAPluginOnDiskIsRefusedAsNotBuilt)
{
    WriteManifest("Plugins/Shooter", "shooter");
    Enable("shooter", "Plugins/Shooter");
    foundation::testing::LogCapture log;
    AddPackages();
    LoadProjectPlugins(Host(), {}, settings);
    EXPECT_EQ(log.Messages(LogLevel::Warning, "Plugins"),
              (std::vector<std::string>{"plugin 'shooter': its Engine part is not built (no library of it; build the "
                                        "project's plugins); its entry and settings are kept"}));
}

TEST_F(ProjectPluginsTest, ALinkedManifestThatDoesNotReadIsAnErrorAndTheRestGoesOn)
{
    // The root element is never closed, so the text is not well-formed XML.
    runtime::LinkedPlugin const broken{"<root>", {}};
    foundation::testing::LogCapture log;
    runtime::PluginLoadReport const report =
        LoadProjectPlugins(Host(), core::Span<runtime::LinkedPlugin const>(&broken, 1), settings);
    EXPECT_TRUE(report.loaded.IsEmpty());
    EXPECT_EQ(log.Messages(LogLevel::Error, "Plugins"),
              (std::vector<std::string>{"a plugin linked into this build has a manifest that does not read"}));
    EXPECT_EQ(log.lines.size(), 1u) << "with no enabled plugins nothing else is logged";
}

} // namespace
} // namespace engine::project
