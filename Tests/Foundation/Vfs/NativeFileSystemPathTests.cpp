// Paths against Python's posixpath and the system's own resolution: every
// combination of a few names, dots, empty parts, links and separators under
// a root with links into it, out of it, in a loop and to nothing.
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Foundation/Vfs/VfsTestSupport.h"

#include <array>
#include <cstdio>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace foundation::vfs
{
namespace
{

using core::Array;
using core::DefaultAllocator;
using core::sys::FileMode;
using namespace testing;

// Per path (one a line, hex): "lexical system exists", where lexical is 1
// when normalising the path as text ('/' alone, and '\\' counted as '/' as
// well) stays below the root, system is 1 when the system lands where that
// normalised text lands (only a ".." can make them differ), and exists is what the system says of the path.
constexpr char kPathScript[] = R"PY(
import os, posixpath, sys
root = sys.argv[1]
real_root = os.path.realpath(root)
def below(text):
    if text.startswith('/') or text.startswith('\\'):
        return False
    n = posixpath.normpath(text) if text else '.'
    return n != '..' and not n.startswith('../')
for line in open(sys.argv[2]):
    path = bytes.fromhex(line.strip()).decode('utf-8') if line.strip() != '-' else ''
    lexical = below(path) and below(path.replace('\\', '/'))
    full = os.path.join(root, path)
    lands = lambda p: posixpath.normpath(os.path.realpath(p))
    climbs = '..' in path.split('/')
    system = lexical and (not climbs or lands(full) == lands(os.path.join(root, posixpath.normpath(path))))
    print(1 if lexical else 0, 1 if system else 0, 1 if os.path.exists(full) else 0)
)PY";

std::string PathHex(std::string const& text)
{
    if (text.empty())
        return "-";
    static char const digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char const c : text)
    {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

class NativePathTest : public TemporaryFolderTest
{
protected:
    void SetUp() override
    {
        TemporaryFolderTest::SetUp();
        if (access("/usr/bin/python3", X_OK) != 0)
            GTEST_SKIP() << "python3 is not installed";
    }

    std::string Root() const { return m_folder + "/root"; }
};

// The root holds a folder with a file, a file, a folder with a non-ASCII
// name, links to a folder inside and to one outside, a link to a file, a
// dangling link and a link to itself. Content paths are relative: any that
// normalises to outside the root, or whose ".." the system resolves to
// another place than the text says, reaches nothing; every other one is
// answered as the system answers it.
TEST_F(NativePathTest, PathsReachOnlyWhatTheirTextNamesBelowTheRoot)
{
    Put(PathOf("root/a/f"), "a/f");
    Put(PathOf("root/f"), "f");
    Put(PathOf("root/Ü/é"), "é");
    Put(PathOf("outside/secret"), "secret");
    Put(PathOf("outside/a/f"), "secret");
    fs::create_directory_symlink("a", PathOf("root/in"));
    fs::create_directory_symlink("../outside", PathOf("root/out"));
    fs::create_symlink("f", PathOf("root/fl"));
    fs::create_symlink("nothing", PathOf("root/dangling"));
    fs::create_symlink("loop", PathOf("root/loop"));

    std::vector<std::string> const names = {"a", "..", ".",       "",   "f",    "in",   "out",
                                            "Ü", "A",  "missing", "fl", "loop", "a\\.."};
    std::vector<std::string> paths;
    for (std::string const& first : names)
    {
        paths.push_back(first);
        for (std::string const& second : names)
        {
            paths.push_back(first + "/" + second);
            for (std::string const& third : names)
                paths.push_back(first + "/" + second + "/" + third);
        }
    }
    for (char const* extra : {"/f", "\\f", "/", "out/secret", "out/a/../secret", "in/f", "a/f/", "Ü/é", "ü/é",
                              "out/../../outside/secret", "a\\..\\..\\outside/secret", "secret", "../outside/secret"})
        paths.push_back(extra);

    std::string list;
    for (std::string const& path : paths)
        list += PathHex(path) + "\n";
    Put(PathOf("paths"), list);
    Put(PathOf("paths.py"), kPathScript);
    std::string const command =
        "/usr/bin/python3 '" + PathOf("paths.py").string() + "' '" + Root() + "' '" + PathOf("paths").string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::array<int, 3>> answers;
    std::array<int, 3> row{};
    while (std::fscanf(pipe, "%d %d %d", &row[0], &row[1], &row[2]) == 3)
        answers.push_back(row);
    ASSERT_EQ(pclose(pipe), 0);
    ASSERT_EQ(answers.size(), paths.size());

    NativeFileSystem fileSystem(View(Root()), DefaultAllocator());
    int reached = 0;
    for (usize i = 0; i < paths.size(); ++i)
    {
        std::string const& path = paths[i];
        bool const lexical = answers[i][0] == 1;
        bool const system = answers[i][1] == 1;
        bool const exists = answers[i][2] == 1;
        // Refused: the mount answers InvalidArgument; otherwise Ok or NotFound.
        Array<DirEntry> listed;
        bool const accepted = fileSystem.Enumerate(View(path), listed) != core::ErrorCode::InvalidArgument;
        SCOPED_TRACE("'" + path + "'");
        if (!lexical || !system)
        {
            EXPECT_FALSE(accepted);
        }
        if (path.find("..") == std::string::npos && lexical)
        {
            // Without a ".." there is nothing to resolve but the names themselves.
            EXPECT_TRUE(accepted);
        }
        EXPECT_EQ(fileSystem.Exists(View(path)), accepted && exists);
        auto stream = fileSystem.Open(View(path), FileMode::Read);
        if (stream && fs::is_regular_file(fs::path(Root()) / path))
        {
            // A link that leads out is the user's own layout, so a file may
            // lie outside; but a ".." opens what its normalised text opens.
            EXPECT_EQ(ReadAll(*stream), Get(fs::path(Root()) / fs::path(path).lexically_normal()));
            ++reached;
        }
    }
    EXPECT_GT(reached, 20);
}

} // namespace
} // namespace foundation::vfs
