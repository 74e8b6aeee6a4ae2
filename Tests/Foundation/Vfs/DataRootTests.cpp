#include "Foundation/Core/System/System.h"
#include "Foundation/Vfs/DataRoot.h"
#include "Foundation/Vfs/VfsTestSupport.h"
#include "Support/BuiltFiles.h"

#include <string>
#include <unistd.h>
#include <vector>

namespace foundation::vfs
{
namespace
{

using namespace testing;

struct ArgumentCase
{
    char const* name;
    std::vector<char const*> arguments;
    std::string expected;
};
// Names the case in test listings instead of dumping its bytes.
inline void PrintTo(ArgumentCase const& value, std::ostream* out)
{
    *out << value.name;
}

class DataRootArgumentsTest : public ::testing::TestWithParam<ArgumentCase>
{
};

TEST_P(DataRootArgumentsTest, TakesTheFirstOccurrence)
{
    std::vector<char*> argv;
    for (char const* argument : GetParam().arguments)
        argv.push_back(const_cast<char*>(argument));
    core::String const found = DataRootFromArguments(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(Text(found.View()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    DataRoot, DataRootArgumentsTest,
    ::testing::Values(
        ArgumentCase{"SeparateValue", {"player", "--data-root", "/engine/Data"}, "/engine/Data"},
        ArgumentCase{"JoinedValue", {"player", "--data-root=/engine/Data"}, "/engine/Data"},
        ArgumentCase{"AmongOtherOptions", {"player", "Game", "--scene", "x", "--data-root", "d", "-v"}, "d"},
        ArgumentCase{"OptionAsLastArgument", {"player", "--data-root"}, ""},
        ArgumentCase{"EmptySeparateValueCounts", {"player", "--data-root", "", "--data-root=/later"}, ""},
        ArgumentCase{"ValueThatLooksLikeAnOption", {"player", "--data-root", "--scene"}, "--scene"},
        ArgumentCase{"FirstWinsJoinedBeforeSeparate", {"player", "--data-root=/a", "--data-root", "/b"}, "/a"},
        ArgumentCase{"FirstWinsSeparateBeforeJoined", {"player", "--data-root", "/a", "--data-root=/b"}, "/a"},
        ArgumentCase{"BareJoinedFormIsSkipped", {"player", "--data-root=", "--data-root", "/b"}, "/b"},
        ArgumentCase{"OtherSuffixIsNoMatch", {"player", "--data-roots", "/a", "--data-rootx=/b"}, ""},
        ArgumentCase{"CaseMatters", {"player", "--DATA-ROOT=/a"}, ""},
        ArgumentCase{"ProgramNameIsSkipped", {"--data-root=/program"}, ""},
        ArgumentCase{"NullEntriesAreSkipped", {"player", nullptr, "--data-root=/n"}, "/n"},
        ArgumentCase{"NoArguments", {"player"}, ""}),
    [](::testing::TestParamInfo<ArgumentCase> const& info) { return std::string(info.param.name); });

// Changes the working directory for one test and puts it back.
class WorkingDirectory
{
public:
    explicit WorkingDirectory(fs::path const& path) : m_previous(fs::current_path()) { fs::current_path(path); }
    ~WorkingDirectory() { fs::current_path(m_previous); }

private:
    fs::path m_previous;
};

class DataRootTest : public TemporaryFolderTest
{
protected:
    void SetUp() override
    {
        TemporaryFolderTest::SetUp();
        m_folder = fs::canonical(m_folder).string();
    }

    void MakeDataRoot(std::string const& folder) { Put(PathOf(folder + "/Data/.dataroot"), ""); }
};

TEST_F(DataRootTest, IsDataRootTestsOnlyThatTheMarkerExists)
{
    MakeDataRoot("game");
    fs::create_directories(PathOf("folder-marker/.dataroot"));
    fs::create_directories(PathOf("unmarked"));
    EXPECT_TRUE(IsDataRoot(View(PathOf("game/Data").string())));
    EXPECT_TRUE(IsDataRoot(View(PathOf("game/Data").string() + "/")));
    EXPECT_TRUE(IsDataRoot(View(PathOf("folder-marker").string())));
    EXPECT_FALSE(IsDataRoot(View(PathOf("unmarked").string())));
    EXPECT_FALSE(IsDataRoot(View(PathOf("missing").string())));
}

TEST_F(DataRootTest, IsDataRootOfTheEmptyTextTestsTheWorkingDirectory)
{
    WorkingDirectory const here(m_folder);
    EXPECT_FALSE(IsDataRoot(u8""));
    Put(PathOf(".dataroot"), "");
    EXPECT_TRUE(IsDataRoot(u8""));
}

struct WalkCase
{
    char const* name;
    std::vector<std::string> markedFolders;    // each gets Data/.dataroot
    std::vector<std::string> plainDataFolders; // each gets an unmarked Data/
    std::string start;
    std::string expected; // relative to the test folder; empty for none
};
// Names the case in test listings instead of dumping its bytes.
inline void PrintTo(WalkCase const& value, std::ostream* out)
{
    *out << value.name;
}

class DataRootWalkTest : public DataRootTest, public ::testing::WithParamInterface<WalkCase>
{
};

TEST_P(DataRootWalkTest, FindsTheNearestMarkedDataFolder)
{
    WalkCase const& row = GetParam();
    for (std::string const& folder : row.markedFolders)
        MakeDataRoot(folder);
    for (std::string const& folder : row.plainDataFolders)
        fs::create_directories(PathOf(folder + "/Data"));
    fs::create_directories(PathOf(row.start));
    std::string start = m_folder + "/" + row.start;
    core::String const found = FindDataRootFrom(View(start));
    EXPECT_EQ(Text(found.View()), row.expected.empty() ? "" : m_folder + "/" + row.expected);
}

INSTANTIATE_TEST_SUITE_P(DataRoot, DataRootWalkTest,
                         ::testing::Values(WalkCase{"BesideTheStart", {"app"}, {}, "app", "app/Data"},
                                           WalkCase{"InAnAncestor", {"app"}, {}, "app/bin/x64", "app/Data"},
                                           WalkCase{"NearestWins", {"app", "app/bin"}, {}, "app/bin", "app/bin/Data"},
                                           WalkCase{
                                               "UnmarkedDataIsPassedOver", {"app"}, {"app/bin"}, "app/bin", "app/Data"},
                                           WalkCase{"StartWithTrailingSeparator", {"app"}, {}, "app/", "app/Data"},
                                           WalkCase{"NoneAnywhere", {}, {"app"}, "app/bin", ""}),
                         [](::testing::TestParamInfo<WalkCase> const& info) { return std::string(info.param.name); });

TEST_F(DataRootTest, WalkStopsBeforeTheTopOfARelativePath)
{
    // "sub/dir" is cut back to "sub" and then to nothing: the Data folder of
    // the top itself (here the working directory) is never tested, as the
    // file system's root never is for an absolute path.
    MakeDataRoot(".");
    fs::create_directories(PathOf("sub/dir"));
    WorkingDirectory const here(m_folder);
    EXPECT_EQ(Text(FindDataRootFrom(u8"sub/dir").View()), "");
    MakeDataRoot("sub");
    EXPECT_EQ(Text(FindDataRootFrom(u8"sub/dir").View()), "sub/Data");
}

TEST_F(DataRootTest, EmptyStartFindsNothing)
{
    EXPECT_TRUE(FindDataRootFrom(u8"").IsEmpty());
}

// FindDataRoot starts from the executable, so these run a small program
// copied into a layout of folders, with a working directory of their choice.
struct SearchCase
{
    char const* name;
    std::vector<std::string> markedFolders;
    std::string workingDirectory;
    std::string expected; // relative to the test folder; empty for none
};
// Names the case in test listings instead of dumping its bytes.
inline void PrintTo(SearchCase const& value, std::ostream* out)
{
    *out << value.name;
}

class DataRootSearchTest : public DataRootTest, public ::testing::WithParamInterface<SearchCase>
{
};

TEST_P(DataRootSearchTest, SearchesFromTheExecutableThenTheWorkingDirectory)
{
    SearchCase const& row = GetParam();
    for (std::string const& folder : row.markedFolders)
        MakeDataRoot(folder);
    fs::create_directories(PathOf("app/bin"));
    fs::create_directories(PathOf(row.workingDirectory));
    fs::path const probe = PathOf("app/bin/probe");
    fs::copy_file(::foundation::testing::BuiltFile(QUORAVEL_FIXTURE_DATA_ROOT_PROBE), probe);

    std::string const workingDirectory = m_folder + "/" + row.workingDirectory;
    char const* arguments[] = {workingDirectory.c_str()};
    std::vector<char> output(64 * 1024, 0);
    ASSERT_EQ(core::sys::RunProcess(probe.c_str(), arguments, 1, output.data(), output.size()), 0);
    std::string const printed(output.data());

    std::string const expectedRoot = row.expected.empty() ? "" : m_folder + "/" + row.expected;
    EXPECT_NE(printed.find("root=" + expectedRoot + "\n"), std::string::npos) << printed;
    std::string const error = "[Error] VFS: no data root found (searched up from exe dir '" + m_folder +
                              "/app/bin' and cwd '" + workingDirectory +
                              "' for a Data/.dataroot marker) - put Data/ beside the executable or pass "
                              "--data-root <dir>\n";
    if (row.expected.empty())
        EXPECT_NE(printed.find(error), std::string::npos) << printed;
    else
        EXPECT_EQ(printed.find("[Error]"), std::string::npos) << printed;
}

INSTANTIATE_TEST_SUITE_P(
    DataRoot, DataRootSearchTest,
    ::testing::Values(SearchCase{"BesideTheExecutable", {"app/bin"}, "work", "app/bin/Data"},
                      SearchCase{"ExecutableAncestorBeatsWorkingDirectory", {"app", "work"}, "work", "app/Data"},
                      SearchCase{"WorkingDirectoryWhenTheExecutableHasNone", {"work"}, "work/deep", "work/Data"},
                      SearchCase{"NoneFoundLogsTheError", {}, "work", ""}),
    [](::testing::TestParamInfo<SearchCase> const& info) { return std::string(info.param.name); });

// Layouts players make with links: the program started through a link in
// another folder, Data itself a link to a shared install, and a working
// directory reached through a link. The system's own answers are the
// reference: the kernel names the running program by its real file, and
// getcwd the working directory by its real path.
TEST_F(DataRootTest, SearchFollowsTheSystemsNamesThroughLinks)
{
    fs::create_directories(PathOf("app/bin"));
    fs::copy_file(::foundation::testing::BuiltFile(QUORAVEL_FIXTURE_DATA_ROOT_PROBE), PathOf("app/bin/probe"));
    fs::create_directories(PathOf("home/bin"));
    fs::create_symlink(PathOf("app/bin/probe"), PathOf("home/bin/player"));
    MakeDataRoot("home/bin");
    // The shared install: the data root beside the program is a link to it.
    MakeDataRoot("opt/engine");
    fs::create_directory_symlink(PathOf("opt/engine/Data"), PathOf("app/Data"));
    fs::create_directories(PathOf("work/real"));
    fs::create_directory_symlink(PathOf("work/real"), PathOf("home/game"));
    MakeDataRoot("work");

    auto const search = [&](fs::path const& program, fs::path const& workingDirectory)
    {
        std::string const folder = workingDirectory.string();
        char const* arguments[] = {folder.c_str()};
        std::vector<char> output(64 * 1024, 0);
        EXPECT_EQ(core::sys::RunProcess(program.c_str(), arguments, 1, output.data(), output.size()), 0);
        std::string const printed(output.data());
        size_t const at = printed.find("root=");
        return at == std::string::npos ? std::string("<none>")
                                       : printed.substr(at + 5, printed.find('\n', at) - at - 5);
    };

    // Not the Data beside the link the user typed: the one above the real program, itself a link.
    EXPECT_EQ(search(PathOf("home/bin/player"), PathOf("home")), m_folder + "/app/Data");
    EXPECT_TRUE(fs::is_symlink(PathOf("app/Data")));

    // Without a data root above the program, the working directory's real path is walked.
    fs::remove(PathOf("app/Data"));
    EXPECT_EQ(search(PathOf("home/bin/player"), PathOf("home/game")), m_folder + "/work/Data");

    // A Data link that leads nowhere, and a marker that is a link to nothing, are no data roots.
    fs::create_directory_symlink(PathOf("gone/Data"), PathOf("app/bin/Data"));
    fs::create_directories(PathOf("app/Data"));
    fs::create_symlink(PathOf("gone/.dataroot"), PathOf("app/Data/.dataroot"));
    EXPECT_FALSE(IsDataRoot(View(PathOf("app/bin/Data").string())));
    EXPECT_FALSE(IsDataRoot(View(PathOf("app/Data").string())));
    EXPECT_EQ(search(PathOf("app/bin/probe"), PathOf("home/game")), m_folder + "/work/Data");
}

} // namespace
} // namespace foundation::vfs
