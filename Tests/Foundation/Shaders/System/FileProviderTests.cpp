// The file provider over real folders: which files are stages and includes,
// how deep includes are looked for, the throttled change polling, and where
// includes are served from (never from outside the mount).
#include "Foundation/Shaders/System/FileProvider.h"
#include "Foundation/Shaders/System/SystemTestSupport.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Support/TempFolder.h"

#include <algorithm>
#include <memory>
#include <tuple>

namespace foundation::shaders
{
namespace
{

using namespace testing;
using foundation::testing::TempFolderTest;

// Tests write real files into a temporary folder, open a native file system on its "root"
// subfolder and ask a FileShaderSourceProvider about "Engine/Shaders" inside it. Order matters:
// what a test writes before calling Provider() is what the provider indexes, and what it writes
// afterwards acts as an edit for polling to find. Names come back in the engine's own string type
// and are turned into standard strings for comparing, and sorted where the order is not part of
// the test.
std::vector<std::string> Texts(core::Array<String> const& names)
{
    std::vector<std::string> out;
    for (String const& name : names)
        out.push_back(Text(name.View()));
    return out;
}

// Forwards to another file system but cannot enumerate or cannot watch.
class LimitedFileSystem final : public vfs::IFileSystem, public vfs::IEnumerableFileSystem
{
public:
    // Holds a reference, so the wrapped file system must outlive this one. The flag decides only
    // whether AsEnumerable offers this object or null.
    LimitedFileSystem(vfs::NativeFileSystem& inner, bool enumerable) : m_inner(inner), m_enumerable(enumerable) {}

    core::UniquePtr<core::IStream> Open(StringView path, core::sys::FileMode mode) override
    {
        return m_inner.Open(path, mode);
    }
    bool Exists(StringView path) override { return m_inner.Exists(path); }
    // Null is how a file system says it cannot list folders. Watching is not overridden or
    // forwarded here, so even an enumerable instance lacks it.
    vfs::IEnumerableFileSystem* AsEnumerable() override { return m_enumerable ? this : nullptr; }
    core::ErrorCode Enumerate(StringView path, core::Array<vfs::DirEntry>& out) override
    {
        return m_inner.Enumerate(path, out);
    }

private:
    vfs::NativeFileSystem& m_inner;
    bool m_enumerable;
};

// The mount is a subfolder of the temporary folder, which leaves room beside it for files that
// exist on disk but lie outside the mount.
class FileProviderTest : public TempFolderTest
{
protected:
    FileProviderTest() : TempFolderTest("shader-provider") {}

    void SetUp() override
    {
        TempFolderTest::SetUp();
        m_root = m_folder + "/root";
        // The shader folder is created even for tests that write no shader, so that Initialize
        // finds something to list.
        std::filesystem::create_directories(m_root + "/Engine/Shaders");
        m_fileSystem = std::make_unique<vfs::NativeFileSystem>(View(m_root), core::DefaultAllocator());
    }
    void TearDown() override
    {
        // The provider works on the file system it was given, so it goes first, then the file
        // system, then the folder both were using.
        m_provider.reset();
        m_fileSystem.reset();
        TempFolderTest::TearDown();
    }

    // The path is relative to the shader folder and may name subfolders. Writing the same path
    // again replaces the file, which is how tests make an edit.
    void Shader(std::string const& relative, std::string const& text = "// shader\n")
    {
        WriteFile(m_root + "/Engine/Shaders/" + relative, text);
    }
    // Each call builds and indexes a new provider and destroys the previous one, so a reference
    // from an earlier call must not be used after it.
    FileShaderSourceProvider& Provider()
    {
        m_provider = std::make_unique<FileShaderSourceProvider>();
        // EXPECT is used because a fatal assertion needs a function returning void, and this one
        // returns a reference.
        EXPECT_EQ(m_provider->Initialize(*m_fileSystem, u8"Engine/Shaders"), core::ErrorCode::Ok);
        return *m_provider;
    }

    std::string m_root;
    std::unique_ptr<vfs::NativeFileSystem> m_fileSystem;
    std::unique_ptr<FileShaderSourceProvider> m_provider;
};

TEST_F(FileProviderTest, StageFilesDirectlyInTheFolderAreIndexed)
{
    // Three of these eight names are stages to be indexed. The rest cover an include, a missing
    // base name, a suffix in capitals, another extension and a stage file in a subfolder, which is
    // not looked into for stages.
    for (char const* name : {"sky.vs.hlsl", "sky.ps.hlsl", "sky.hlsli", ".vs.hlsl", "sky.VS.HLSL", "notes.txt",
                             "sub/deep.vs.hlsl", "blur.cs.hlsl"})
        Shader(name);
    FileShaderSourceProvider& provider = Provider();

    // A multiset ignores the order of the listing but still counts duplicates, so a file indexed
    // twice would fail the comparison.
    std::multiset<std::tuple<std::string, ShaderStage, std::string>> indexed;
    for (FileShaderSourceProvider::Entry const& entry : provider.Entries())
        indexed.insert({Text(entry.name.View()), entry.stage, Text(entry.path.View())});
    std::multiset<std::tuple<std::string, ShaderStage, std::string>> const expected = {
        {"sky", ShaderStage::Vertex, "Engine/Shaders/sky.vs.hlsl"},
        {"sky", ShaderStage::Fragment, "Engine/Shaders/sky.ps.hlsl"},
        {"blur", ShaderStage::Compute, "Engine/Shaders/blur.cs.hlsl"},
    };
    EXPECT_EQ(indexed, expected);

    core::Array<String> names;
    provider.CollectShaderNames(names);
    std::vector<std::string> shaderNames = Texts(names);
    std::sort(shaderNames.begin(), shaderNames.end());
    // The name "sky" has a vertex and a fragment file but is listed once: names are collected per
    // shader, not per file.
    EXPECT_EQ(shaderNames, (std::vector<std::string>{"blur", "sky"}));
    core::Array<String> includes;
    provider.CollectIncludeNames(includes);
    EXPECT_EQ(Texts(includes), (std::vector<std::string>{"sky.hlsli"}));
    EXPECT_TRUE(provider.SupportsReload());
}

TEST_F(FileProviderTest, FileNamesNeedASuffixAndANameBeforeIt)
{
    struct Case
    {
        char const* fileName;
        bool accepted;
        // For rejected names the stage and base name in the table are fillers and are not
        // compared.
        ShaderStage stage;
        char const* baseName;
    };
    Case const cases[] = {
        {"sky.vs.hlsl", true, ShaderStage::Vertex, "sky"},    {"sky.ps.hlsl", true, ShaderStage::Fragment, "sky"},
        {"a.cs.hlsl", true, ShaderStage::Compute, "a"},       {"x.y.vs.hlsl", true, ShaderStage::Vertex, "x.y"},
        {".vs.hlsl", false, ShaderStage::Vertex, ""},         {"sky.VS.HLSL", false, ShaderStage::Vertex, ""},
        {"sky.gs.hlsl", false, ShaderStage::Vertex, ""},      {"sky.hlsl", false, ShaderStage::Vertex, ""},
        {"sky.vs.hlsli", false, ShaderStage::Vertex, ""},
    };
    for (Case const& c : cases)
    {
        ShaderStage stage = ShaderStage::Vertex;
        StringView baseName;
        // The base name comes back as a view that owns no characters, so the string it was parsed
        // from has to live until the comparisons are done.
        std::string const fileName = c.fileName;
        EXPECT_EQ(FileShaderSourceProvider::ParseFileName(View(fileName), stage, baseName), c.accepted) << c.fileName;
        if (c.accepted)
        {
            EXPECT_EQ(stage, c.stage) << c.fileName;
            EXPECT_EQ(Text(baseName), c.baseName) << c.fileName;
        }
    }
}

TEST_F(FileProviderTest, IncludesAreFoundEightFoldersDeepButNotNine)
{
    // Eight folders, a to h, hold the deepest include that is still found; adding "i/" makes nine
    // and the file is left out.
    std::string eight = "a/b/c/d/e/f/g/h/";
    Shader("top.hlsli");
    Shader("common/brdf.hlsli");
    Shader(eight + "eight.hlsli");
    Shader(eight + "i/nine.hlsli");
    Shader("common/readme.txt");
    core::Array<String> includes;
    Provider().CollectIncludeNames(includes);
    std::vector<std::string> found = Texts(includes);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{eight + "eight.hlsli", "common/brdf.hlsli", "top.hlsli"}));
}

TEST_F(FileProviderTest, ChangesAreReportedOnTheSixtiethPollOnly)
{
    Shader("sky.vs.hlsl", "// one\n");
    Shader("sky.ps.hlsl");
    Shader("sea.vs.hlsl");
    FileShaderSourceProvider& provider = Provider();
    // The text grows from 7 to 26 characters, so noticing the edit does not depend on the two
    // writes having different times.
    Shader("sky.vs.hlsl", "// edited to another size\n");
    // Neither this stage file in a subfolder nor the text file below may show up in the report,
    // though both are new since Initialize.
    Shader("sub/other.vs.hlsl");
    Shader("unrelated.txt");

    core::Array<String> changed;
    // Calls 1 to 59 must report nothing although the edit is already on disk; the call after the
    // loop is the sixtieth and does the look.
    for (int call = 1; call < 60; ++call)
        ASSERT_FALSE(provider.PollChanges(changed)) << "call " << call;
    EXPECT_TRUE(changed.IsEmpty());
    EXPECT_TRUE(provider.PollChanges(changed));
    EXPECT_EQ(Texts(changed), (std::vector<std::string>{"sky"}));

    // The counter starts over, and an unchanged folder reports nothing.
    changed.Clear();
    // This loop includes a sixtieth call, which looks again. It must find nothing, so the earlier
    // report also has to have taken the edited file as the new state.
    for (int call = 1; call <= 60; ++call)
        ASSERT_FALSE(provider.PollChanges(changed)) << "call " << call;
}

TEST_F(FileProviderTest, AnIncludeChangeReloadsEveryShaderOnce)
{
    Shader("a.vs.hlsl");
    Shader("a.ps.hlsl");
    Shader("b.cs.hlsl");
    Shader("common/lighting.hlsli", "// one\n");
    FileShaderSourceProvider& provider = Provider();
    // Neither shader includes this file in its text, yet both are expected: an include change
    // counts for all shaders. "a" has two stage files and is still named once.
    Shader("common/lighting.hlsli", "// edited to another size\n");
    core::Array<String> changed;
    for (int call = 1; call < 60; ++call)
        provider.PollChanges(changed);
    ASSERT_TRUE(provider.PollChanges(changed));
    std::vector<std::string> names = Texts(changed);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
}

TEST_F(FileProviderTest, SourcesAreReadAsTheyAreWithEntryPointMain)
{
    // The length is given explicitly because the text holds a zero byte, where construction from
    // the pointer alone would stop. The bytes 0xFF and 0xFE are not valid UTF-8 and must come
    // through unchanged.
    std::string const bytes = std::string("// variants: SKINNED\n\xff\xfe raw bytes\0 kept\n", 37);
    Shader("mesh.vs.hlsl", bytes);
    Shader("empty.ps.hlsl", "");
    FileShaderSourceProvider& provider = Provider();
    String source;
    String entryPoint;
    ASSERT_TRUE(provider.FetchSource(u8"mesh", ShaderStage::Vertex, source, entryPoint));
    EXPECT_EQ(Text(source.View()), bytes);
    EXPECT_EQ(Text(entryPoint.View()), "main");
    // An empty file is a successful read, and the source string still holding the mesh text must
    // be emptied by it.
    EXPECT_TRUE(provider.FetchSource(u8"empty", ShaderStage::Fragment, source, entryPoint));
    EXPECT_TRUE(source.IsEmpty());
    EXPECT_FALSE(provider.FetchSource(u8"mesh", ShaderStage::Fragment, source, entryPoint));

    // The index is fixed at Initialize: a file gone since cannot be read.
    std::filesystem::remove(m_root + "/Engine/Shaders/mesh.vs.hlsl");
    // The entry is still in the index, but the text is read at the time of the call, so the fetch
    // fails once the file is gone.
    EXPECT_FALSE(provider.FetchSource(u8"mesh", ShaderStage::Vertex, source, entryPoint));
}

TEST_F(FileProviderTest, IncludesComeFromBesideTheShadersThenFromTheRootButNeverFromOutside)
{
    Shader("common/brdf.hlsli", "// beside\n");
    WriteFile(m_root + "/Library/shared.hlsli", "// from the root\n");
    WriteFile(m_root + "/Engine/x.hlsli", "// inside the root, above the shaders\n");
    // The same file name stands inside and outside the mount, so the text returned shows which one
    // was read.
    WriteFile(m_folder + "/x.hlsli", "// outside the data root\n");
    WriteFile(m_folder + "/y.hlsli", "// outside the data root\n");
    FileShaderSourceProvider& provider = Provider();

    struct Case
    {
        char const* name;
        bool served;
        char const* text;
    };
    // Names are tried from Engine/Shaders, then from the root. "../x.hlsli" reaches Engine/x.hlsli
    // inside the mount. "../y.hlsli" finds nothing in Engine, and from the root it would reach the
    // y.hlsli outside, so it is refused. "../../../x.hlsli" would leave the mount from the shader
    // folder and is refused too, although that file exists.
    Case const cases[] = {
        {"common/brdf.hlsli", true, "// beside\n"},
        {"Library/shared.hlsli", true, "// from the root\n"},
        {"../x.hlsli", true, "// inside the root, above the shaders\n"},
        {"../y.hlsli", false, ""},
        {"../../x.hlsli", false, ""},
        {"../../../x.hlsli", false, ""},
        {"/etc/passwd", false, ""},
        {"", false, ""},
        {"missing.hlsli", false, ""},
    };
    for (Case const& c : cases)
    {
        String text;
        std::string const name = c.name;
        EXPECT_EQ(provider.LoadInclude(View(name), text), c.served) << c.name;
        if (c.served)
        {
            EXPECT_EQ(Text(text.View()), c.text) << c.name;
        }
    }
}

TEST_F(FileProviderTest, InitializeNeedsAFolderThatCanBeListed)
{
    FileShaderSourceProvider provider;
    // The same provider object is initialized three times here: two failures must not keep the
    // last attempt from succeeding.
    EXPECT_EQ(provider.Initialize(*m_fileSystem, u8"Engine/Missing"), core::ErrorCode::NotFound);
    LimitedFileSystem blind(*m_fileSystem, false);
    EXPECT_EQ(provider.Initialize(blind, u8"Engine/Shaders"), core::ErrorCode::NotSupported);

    // A file system that cannot watch never reports changes.
    Shader("sky.vs.hlsl", "// one\n");
    LimitedFileSystem unwatched(*m_fileSystem, true);
    ASSERT_EQ(provider.Initialize(unwatched, u8"Engine/Shaders"), core::ErrorCode::Ok);
    EXPECT_FALSE(provider.SupportsReload());
    EXPECT_EQ(provider.ShaderFileCount(), 1u);
    Shader("sky.vs.hlsl", "// edited to another size\n");
    core::Array<String> changed;
    // At one look per sixty polls, 120 calls cover two full rounds, so a provider that did look
    // would have met the edit.
    for (int call = 0; call < 120; ++call)
        EXPECT_FALSE(provider.PollChanges(changed));
}

} // namespace
} // namespace foundation::shaders
