// The host's one decision between the runtime compiler and the cooked pack,
// from the policy, the environment, the marker file and what the data root
// holds, with the lines it logs; and what each mode then serves.
#include "Foundation/Shaders/System/Host.h"
#include "Foundation/Shaders/System/SystemTestSupport.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Support/ScopedEnvironment.h"

#include <algorithm>
#include <memory>

namespace foundation::shaders
{
namespace
{

using namespace testing;
using foundation::testing::ScopedEnvironment;

// Every capability of the native file system, counting the files opened.
class CountingFileSystem final : public vfs::IFileSystem, public vfs::IEnumerableFileSystem,
                                 public vfs::IWatchableFileSystem
{
public:
    // The inner file system is only borrowed, so it must outlive this wrapper.
    explicit CountingFileSystem(vfs::NativeFileSystem& inner) : m_inner(inner) {}

    // The path is noted before the inner call, so an attempt to open that fails is counted too.
    // Exists and Enumerate leave no trace in the list.
    core::UniquePtr<core::IStream> Open(StringView path, core::sys::FileMode mode) override
    {
        opened.push_back(Text(path));
        return m_inner.Open(path, mode);
    }
    bool Exists(StringView path) override { return m_inner.Exists(path); }
    // Answers with this wrapper and not with the inner system, so listing also passes through
    // here; ChangeSource then hands out the inner system's own source.
    vfs::IEnumerableFileSystem* AsEnumerable() override { return this; }
    vfs::IWatchableFileSystem* AsWatchable() override { return this; }
    core::ErrorCode Enumerate(StringView path, core::Array<vfs::DirEntry>& out) override
    {
        return m_inner.Enumerate(path, out);
    }
    vfs::IChangeSource* ChangeSource() override { return m_inner.ChangeSource(); }

    // Compares whole texts without normalising them, so a path must be spelled exactly as it was
    // passed to Open.
    bool Opened(std::string const& path) const { return std::find(opened.begin(), opened.end(), path) != opened.end(); }

    std::vector<std::string> opened;

private:
    vfs::NativeFileSystem& m_inner;
};

// The 2 is the number of variants WritePack adds for PackFile::Valid, so the two must change
// together.
std::string const kPackLine = "ShaderSystemHost: cooked shader pack (2 variants) - registered sources still compile";
std::string const kFallbackLine = "ShaderSystemHost: pack mode requested but no usable Engine/Shaders/shaders.dpak in "
                                  "the data root - falling back to dev compilation";
std::string const kNoFolderLine = "ShaderSystemHost: no Shaders/ folder in the data root - only explicitly registered "
                                  "shaders will resolve";

// What WritePack leaves at Engine/Shaders/shaders.dpak. Valid holds two variants, while
// WrongHeader and Empty are both written from a pack without variants.
enum class PackFile
{
    None,
    Valid,
    WrongHeader,
    Empty,
};

// Holds what a host runs on: the null device from the base, a native file system rooted in a
// temporary folder, and the counting wrapper the host reads through. Tests fill the folder first
// and then call Initialize, since the choice of mode is made there.
class ShaderHostTest : public NullDeviceTest
{
protected:
    void SetUp() override
    {
        NullDeviceTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so the outcome has to
        // be asked for here before the rest is built.
        if (HasFatalFailure())
            return;
        m_folder = TemporaryFolder("shader-host");
        m_fileSystem = std::make_unique<vfs::NativeFileSystem>(View(m_folder), core::DefaultAllocator());
        m_counting = std::make_unique<CountingFileSystem>(*m_fileSystem);
    }
    void TearDown() override
    {
        // Users go before what they use: the host was given the device and the wrapper, and the
        // wrapper refers to the native file system. The base then destroys the device and removes
        // the folder.
        m_host.reset();
        m_counting.reset();
        m_fileSystem.reset();
        NullDeviceTest::TearDown();
    }

    // Writes the pack file for one case. None does not delete a file that is already there, so a
    // caller that writes several kinds in a row must clear the folder itself.
    void WritePack(PackFile kind)
    {
        std::string bytes;
        CookedShaderPack pack;
        if (kind == PackFile::Valid)
        {
            AddFake(pack, {"mesh", ShaderStage::Vertex, 0});
            AddFake(pack, {"mesh", ShaderStage::Fragment, 0});
            pack.AddEntryPoint(u8"mesh", ShaderStage::Vertex, u8"main");
            pack.AddEntryPoint(u8"mesh", ShaderStage::Fragment, u8"main");
        }
        if (kind == PackFile::Valid || kind == PackFile::Empty)
            bytes = PackBytes(pack);
        if (kind == PackFile::WrongHeader)
        {
            // Starts from well-formed bytes and changes only the fifth one, so the length and the
            // rest of the file stay as the pack writer made them.
            bytes = PackBytes(pack);
            bytes[4] = 5;
        }
        if (kind != PackFile::None)
            WriteFile(m_folder + "/Engine/Shaders/shaders.dpak", bytes);
    }

    // Builds a new host for each call, so no decision carries over from an earlier one. The file
    // system handed over is the counting one, which lets a test ask what was opened.
    bool Initialize(ShaderPackPolicy policy)
    {
        m_host = std::make_unique<ShaderSystemHost>();
        return m_host->Initialize(*m_device, *m_counting, policy);
    }

    RhiLogCapture m_log;
    std::string m_folder;
    std::unique_ptr<vfs::NativeFileSystem> m_fileSystem;
    std::unique_ptr<CountingFileSystem> m_counting;
    std::unique_ptr<ShaderSystemHost> m_host;
};

TEST_F(ShaderHostTest, ThePolicyTheEnvironmentAndTheDataDecideOnce)
{
    struct Case
    {
        char const* label;
        ShaderPackPolicy policy;
        // The variable is not read as a yes or no: the row with "0" still ends in pack mode, while
        // nullptr and "" give the same result.
        char const* environment;
        bool marker;
        bool sources;
        PackFile pack;
        bool usingPack;
        // The log lists are compared whole and in order, so an extra line fails a row as surely as
        // a missing one. Without sources and pack, the fallback line comes before the missing
        // folder line.
        std::vector<std::string> errors;
        std::vector<std::string> infos;
    };
    Case const cases[] = {
        {"auto compiles", ShaderPackPolicy::Auto, nullptr, false, true, PackFile::Valid, false, {}, {}},
        {"an empty variable counts as unset", ShaderPackPolicy::Auto, "", false, true, PackFile::Valid, false, {}, {}},
        {"the variable set to 0 asks for the pack", ShaderPackPolicy::Auto, "0", false, true, PackFile::Valid, true,
         {}, {kPackLine}},
        {"the marker asks for the pack", ShaderPackPolicy::Auto, nullptr, true, true, PackFile::Valid, true, {},
         {kPackLine}},
        {"no sources ask for the pack", ShaderPackPolicy::Auto, nullptr, false, false, PackFile::Valid, true, {},
         {kPackLine}},
        {"no sources and no pack", ShaderPackPolicy::Auto, nullptr, false, false, PackFile::None, false,
         {kFallbackLine, kNoFolderLine}, {}},
        {"use-pack without a pack", ShaderPackPolicy::UsePack, nullptr, false, true, PackFile::None, false,
         {kFallbackLine}, {}},
        {"a wrong header counts as missing", ShaderPackPolicy::UsePack, nullptr, false, true, PackFile::WrongHeader,
         false, {kFallbackLine}, {}},
        {"an empty pack counts as missing", ShaderPackPolicy::UsePack, nullptr, false, true, PackFile::Empty, false,
         {kFallbackLine}, {}},
        {"compile-only with everything asking for the pack", ShaderPackPolicy::CompileOnly, "1", true, true,
         PackFile::Valid, false, {}, {}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Removes the sources, marker and pack of the row before. Otherwise a marker left from one
        // row would ask for the pack in the next, and PackFile::None would still find a file.
        std::filesystem::remove_all(m_folder + "/Engine");
        if (c.sources)
            WriteFile(m_folder + "/Engine/Shaders/mesh.vs.hlsl", "float4 main() : SV_Position { return 0; }\n");
        if (c.marker)
            WriteFile(m_folder + "/Engine/Shaders/.pack-first", "");
        WritePack(c.pack);
        // Must stand before Initialize, which looks at the variable, and lasts until the end of
        // this iteration.
        ScopedEnvironment environment(ShaderSystemHost::kPackEnvironmentVariable, c.environment);
        m_log.errors.clear();
        m_log.infos.clear();
        m_counting->opened.clear();

        // Initialize succeeds even with neither sources nor a pack: falling back is reported in
        // the log and not as a failure.
        ASSERT_TRUE(Initialize(c.policy));
        EXPECT_TRUE(m_host->IsReady());
        EXPECT_EQ(m_host->UsingPack(), c.usingPack);
        EXPECT_EQ(m_host->PackVariantCount(), c.usingPack ? 2u : 0u);
        EXPECT_EQ(m_log.errors, c.errors);
        EXPECT_EQ(m_log.infos, c.infos);
        ShaderSystem* system = m_host->System();
        ASSERT_NE(system, nullptr);
        EXPECT_EQ(system->CookedPack() != nullptr, c.usingPack);
        // In pack mode the folder only resolves includes; in compile mode it serves the sources.
        EXPECT_EQ(system->SourceProvider() != nullptr, !c.usingPack && c.sources);
        // The include resolver depends on the folder alone, not on the mode. With a pack and no
        // sources both pointers are null; with a pack and sources only the source provider is.
        EXPECT_EQ(system->IncludeResolver() != nullptr, c.sources);
        if (c.policy == ShaderPackPolicy::CompileOnly)
        {
            // A valid pack, the marker and the variable are all present in this row, so only the
            // policy can have kept the host from opening the file.
            EXPECT_FALSE(m_counting->Opened("Engine/Shaders/shaders.dpak"));
        }
        m_host->Shutdown();
        EXPECT_FALSE(m_host->IsReady());
    }
}

TEST_F(ShaderHostTest, ThePackServesAndRegisteredSourcesStillCompileWithTheEnginesIncludes)
{
    CopyFixtureShaders(m_folder);
    WritePack(PackFile::Valid);
    ASSERT_TRUE(Initialize(ShaderPackPolicy::UsePack));
    ASSERT_TRUE(m_host->UsingPack());

    // WritePack declares no flags for mesh, so the SKINNED bit is dropped and the variant with
    // flags 0 answers.
    rhi::ShaderModule* const cooked = m_host->GetVariant(u8"mesh", ShaderStage::Vertex, kFlagSkinned);
    ASSERT_NE(cooked, nullptr);
    EXPECT_EQ(m_device->codes[cooked], FakeCode({"mesh", ShaderStage::Vertex, 0}));

    // Saturate with a capital S is not an HLSL intrinsic, so this text compiles only if the
    // include is found in the folder, even though the host is in pack mode.
    std::string const asset = "#include \"common/math.hlsli\"\n"
                              "float4 main() : SV_Target0 { return float4(Saturate(2.0), 0, 0, 1); }\n";
    ShaderSystem& system = *m_host->System();
    system.RegisterSource(u8"asset", ShaderStage::Fragment, View(asset), u8"main", {});
    rhi::ShaderModule* const compiled = m_host->GetVariant(u8"asset", ShaderStage::Fragment, 0);
    ASSERT_NE(compiled, nullptr) << (m_log.errors.empty() ? "" : m_log.errors[0]);
    EXPECT_TRUE(SpirvValidationErrors(m_device->Words(compiled)).empty());
    // Hot reload belongs to compile mode.
    EXPECT_EQ(system.PumpReloads(), 0u);
}

TEST_F(ShaderHostTest, CompileModeServesTheFolderAndReloadsWhatChanged)
{
    CopyFixtureShaders(m_folder);
    ASSERT_TRUE(Initialize(ShaderPackPolicy::Auto));
    ASSERT_FALSE(m_host->UsingPack());
    ShaderSystem& system = *m_host->System();
    EXPECT_EQ(system.Effects().Size(), 2u);
    rhi::ShaderModule* const before = m_host->GetVariant(u8"mesh", ShaderStage::Fragment, kFlagAlphaTest);
    ASSERT_NE(before, nullptr) << (m_log.errors.empty() ? "" : m_log.errors[0]);
    EXPECT_NE(m_host->GetVariant(u8"fill", ShaderStage::Compute, kFlagInstanced), nullptr);

    // A trailing comment changes the file but not the shader, so the variant must still compile
    // after the reload.
    std::string const edited = ReadSystemFixture("Shaders/mesh.ps.hlsl") + "// edited\n";
    WriteFile(m_folder + "/Engine/Shaders/mesh.ps.hlsl", edited);
    // Changes are looked for on every 60th call: calls 1 to 59 return 0 although the file has
    // already changed, and the call after the loop reports it.
    for (int frame = 1; frame < 60; ++frame)
        ASSERT_EQ(system.PumpReloads(), 0u) << frame;
    EXPECT_EQ(system.Version(u8"mesh"), 0u);
    EXPECT_EQ(system.PumpReloads(), 1u);
    EXPECT_EQ(system.Version(u8"mesh"), 1u);
    EXPECT_EQ(system.Version(u8"fill"), 0u);
    EXPECT_NE(m_host->GetVariant(u8"mesh", ShaderStage::Fragment, kFlagAlphaTest), nullptr);
}

TEST_F(ShaderHostTest, ReloadingThePackKeepsTheSystemOnALivePack)
{
    WritePack(PackFile::Valid);
    ASSERT_TRUE(Initialize(ShaderPackPolicy::UsePack));
    // The host already loaded the pack in Initialize, so this replaces it. The system has to be
    // pointed at the new pack, because both checks below read through the pointer it keeps. The
    // count stays 2 and does not add up to 4.
    ASSERT_TRUE(m_host->LoadPack());
    EXPECT_NE(m_host->GetVariant(u8"mesh", ShaderStage::Fragment, 0), nullptr);
    EXPECT_EQ(m_host->System()->CookedPack()->Count(), 2u);
}

TEST_F(ShaderHostTest, HasShaderSourcesLooksOnlyAtTheFolderItself)
{
    // The folder does not exist yet, which counts as having no sources.
    EXPECT_FALSE(ShaderSystemHost::HasShaderSources(*m_counting));
    WriteFile(m_folder + "/Engine/Shaders/sub/deep.vs.hlsl", "");
    WriteFile(m_folder + "/Engine/Shaders/readme.txt", "");
    EXPECT_FALSE(ShaderSystemHost::HasShaderSources(*m_counting));
    // An include file is enough, even an empty one; no stage source is needed.
    WriteFile(m_folder + "/Engine/Shaders/common.hlsli", "");
    EXPECT_TRUE(ShaderSystemHost::HasShaderSources(*m_counting));
}

} // namespace
} // namespace foundation::shaders
