// The shader pack cook over the fixture shaders: every subset of every
// stage's declared flags is cooked with its mask, entry point and the
// includes' effects, and the pack, loaded by a host in pack mode, serves the
// same modules that a host in compile mode builds.
#include "Foundation/Shaders/System/Host.h"
#include "Foundation/Shaders/System/SystemTestSupport.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Support/ScopedEnvironment.h"
#include "Tools/ShaderCook/ShaderCook.h"

#include <memory>

namespace tools::shadercook
{
namespace
{

using namespace foundation::shaders;
using namespace foundation::shaders::testing;
namespace core = foundation::core;
namespace vfs = foundation::vfs;
namespace rhi = foundation::rhi;

// Gives each test its own copy of the fixture shaders, which it may add to or write a pack into,
// and a file system rooted at that copy.
class ShaderCookTest : public NullDeviceCompilerTest
{
protected:
    void SetUp() override
    {
        NullDeviceCompilerTest::SetUp();
        // A fatal failure in the base's SetUp returns only from that function, so without this
        // check the rest would run on a half-made fixture.
        if (HasFatalFailure())
            return;
        m_folder = TemporaryFolder("shader-cook");
        CopyFixtureShaders(m_folder);
        m_fileSystem = std::make_unique<vfs::NativeFileSystem>(View(m_folder), core::DefaultAllocator());
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp. After an early return there the pointer is null
        // and the reset does nothing.
        m_fileSystem.reset();
        NullDeviceCompilerTest::TearDown();
    }

    // Cooks the folder as it is at the time of the call, so shaders a test adds have to be written
    // first.
    ErrorCode Cook(CookedShaderPack& pack, core::Array<String>& errors, CookSummary& summary)
    {
        return CookShaderFolder(*m_fileSystem, ShaderSystemHost::kShaderFolder, *m_compiler, pack, errors, summary);
    }

    RhiLogCapture m_log;
    std::string m_folder;
    std::unique_ptr<vfs::NativeFileSystem> m_fileSystem;
};

// Checks the pack directly, with no host: the number of variants, the declared masks, which keys
// are found, the entry points and the code itself.
TEST_F(ShaderCookTest, EverySubsetOfEachStagesDeclaredFlagsIsCooked)
{
    CookedShaderPack pack;
    core::Array<String> errors;
    CookSummary summary;
    ASSERT_EQ(Cook(pack, errors, summary), ErrorCode::Ok) << (errors.IsEmpty() ? "" : Text(errors[0].View()));
    // mesh.vs declares four flags, mesh.ps and fill.cs one each.
    EXPECT_EQ(summary.shaders, 2u);
    // A stage with n flags has 2^n subsets: 16 for the four flags of mesh.vs and 2 for each of the
    // other stages, 20 in all.
    EXPECT_EQ(summary.variants, 16u + 2u + 2u);
    EXPECT_EQ(pack.Count(), 20u);

    ShaderFlags const meshFlags = kFlagSkinned | kFlagInstanced | kFlagWind | kFlagDither;
    EXPECT_EQ(pack.DeclaredMask(ShaderNameHash(u8"mesh"), ShaderStage::Vertex), meshFlags);
    EXPECT_EQ(pack.DeclaredMask(ShaderNameHash(u8"mesh"), ShaderStage::Fragment), kFlagAlphaTest);
    EXPECT_EQ(pack.DeclaredMask(ShaderNameHash(u8"fill"), ShaderStage::Compute), kFlagInstanced);
    // Walks every number up to the full mask, not just the subsets, so that keys with an
    // undeclared bit, such as kFlagAlphaTest, are shown to be missing from the pack.
    for (ShaderFlags flags = 0; flags <= meshFlags; ++flags)
    {
        bool const declared = (flags & ~meshFlags) == 0;
        EXPECT_EQ(pack.Find(u8"mesh", ShaderStage::Vertex, flags, CookedShaderFormat::SpirV) != nullptr, declared)
            << flags;
    }
    for (StringView name : {StringView(u8"mesh"), StringView(u8"fill")})
        for (ShaderStage stage : {ShaderStage::Vertex, ShaderStage::Fragment, ShaderStage::Compute})
        {
            // A mask of 0 can stand for a missing stage here only because each fixture stage
            // declares at least one flag.
            bool const present = pack.DeclaredMask(ShaderNameHash(name), stage) != 0;
            EXPECT_EQ(Text(pack.EntryPoint(ShaderNameHash(name), stage)), present ? "main" : "");
        }
    EXPECT_NE(pack.Effects().Find(u8"Wind"), nullptr);
    EXPECT_NE(pack.Effects().Find(u8"Dissolve"), nullptr);

    core::Array<u8> const* code = pack.Find(u8"mesh", ShaderStage::Vertex, meshFlags, CookedShaderFormat::SpirV);
    ASSERT_NE(code, nullptr);
    // SPIR-V is made of 32-bit words while the pack stores bytes; copying them gives the validator
    // properly aligned words.
    std::vector<std::uint32_t> words(code->Size() / 4);
    std::memcpy(words.data(), code->Data(), words.size() * 4);
    EXPECT_EQ(SpirvValidationErrors(words), "");
}

// Runs two hosts on the same folder, one on the pack and one on the compiler, and compares the
// code each passes to its device.
TEST_F(ShaderCookTest, ThePackInPackModeServesTheModulesTheCompilerMakes)
{
    {
        // The pack lives only in this block, so the host can get at its variants only through the
        // file written here.
        CookedShaderPack pack;
        core::Array<String> errors;
        CookSummary summary;
        ASSERT_EQ(Cook(pack, errors, summary), ErrorCode::Ok);
        WriteFile(m_folder + "/Engine/Shaders/shaders.dpak", PackBytes(pack));
    }
    foundation::testing::ScopedEnvironment noPack(ShaderSystemHost::kPackEnvironmentVariable, nullptr);
    // A recorder of its own keeps the second host's modules apart from those in `m_device`. It is
    // declared before the hosts so that it outlives them.
    RecordingDevice compiledDevice(*m_inner);
    ShaderSystemHost cooked;
    ShaderSystemHost compiled;
    ASSERT_TRUE(cooked.Initialize(*m_device, *m_fileSystem, ShaderPackPolicy::UsePack));
    ASSERT_TRUE(compiled.Initialize(compiledDevice, *m_fileSystem, ShaderPackPolicy::CompileOnly));
    // Without these two checks, a host that had quietly fallen back to compiling would be compared
    // with another compiler and pass.
    ASSERT_TRUE(cooked.UsingPack());
    ASSERT_FALSE(compiled.UsingPack());
    EXPECT_EQ(cooked.PackVariantCount(), 20u);

    struct Request
    {
        char const* name;
        ShaderStage stage;
        ShaderFlags flags;
    };
    // Two requests carry a flag their stage does not declare: kFlagAlphaTest for mesh.vs and
    // kFlagWind for mesh.ps. The pack has no such keys, yet both hosts must return a module.
    Request const requests[] = {
        {"mesh", ShaderStage::Vertex, 0},
        {"mesh", ShaderStage::Vertex, kFlagWind | kFlagDither},
        {"mesh", ShaderStage::Vertex, kFlagDither | kFlagSkinned | kFlagAlphaTest},
        {"mesh", ShaderStage::Fragment, kFlagAlphaTest | kFlagWind},
        {"fill", ShaderStage::Compute, kFlagInstanced},
    };
    for (Request const& request : requests)
    {
        std::string const name = request.name;
        rhi::ShaderModule* const fromPack = cooked.GetVariant(View(name), request.stage, request.flags);
        rhi::ShaderModule* const fromSource = compiled.GetVariant(View(name), request.stage, request.flags);
        ASSERT_NE(fromPack, nullptr) << name << " " << request.flags;
        ASSERT_NE(fromSource, nullptr) << name << " " << request.flags;
        // The modules are different objects on different devices, so it is their recorded code
        // that is compared.
        EXPECT_EQ(m_device->codes[fromPack], compiledDevice.codes[fromSource]) << name << " " << request.flags;
        EXPECT_EQ(m_device->entryPoints[fromPack], "main");
    }
    EXPECT_EQ(cooked.System()->Effects().Size(), compiled.System()->Effects().Size());
    // The message is evaluated only when the check fails, so `errors[0]` is not read from an empty
    // list.
    EXPECT_TRUE(m_log.errors.empty()) << m_log.errors[0];
    compiled.Shutdown();
}

TEST_F(ShaderCookTest, ABrokenVariantFailsTheCookAndNamesItsFileAndFlags)
{
    // The undefined name sits inside the ALPHA_TEST branch, so the variant without flags compiles
    // and only the other one fails.
    WriteFile(m_folder + "/Engine/Shaders/broken.ps.hlsl",
              "// variants: ALPHA_TEST\n"
              "float4 main() : SV_Target0\n{\n#ifdef ALPHA_TEST\n    return missingValue;\n#endif\n"
              "    return 1;\n}\n");
    CookedShaderPack pack;
    core::Array<String> errors;
    CookSummary summary;
    EXPECT_EQ(Cook(pack, errors, summary), ErrorCode::Internal);
    ASSERT_EQ(errors.Size(), 1u);
    // `rfind` with position 0 matches only at the start, which pins the file and flags but leaves
    // the compiler's own text after them open.
    EXPECT_EQ(Text(errors[0].View()).rfind("Engine/Shaders/broken.ps.hlsl (flags 4): ", 0), 0u)
        << Text(errors[0].View());
    EXPECT_NE(pack.Find(u8"broken", ShaderStage::Fragment, 0, CookedShaderFormat::SpirV), nullptr);
    // One failure does not stop the cook or discard the rest: the 20 fixture variants and the one
    // good variant of `broken` make 21.
    EXPECT_EQ(summary.variants, 21u);
}

// Calls the tool's entry function in process with a command line of program name and data root,
// and checks its exit code, its output and the file it leaves.
TEST_F(ShaderCookTest, TheToolWritesThePackIntoTheDataRoot)
{
    char const* const arguments[] = {"ShaderCook", m_folder.c_str()};
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(RunShaderCook(2, arguments), 0);
    std::string const output = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("ShaderCook: 20 variants of 2 shaders in"), std::string::npos) << output;

    // Opened at the host's own pack path, so this also shows that the tool writes where the host
    // looks.
    core::UniquePtr<core::IStream> stream =
        m_fileSystem->Open(ShaderSystemHost::kPackPath, foundation::core::sys::FileMode::Read);
    ASSERT_TRUE(stream);
    CookedShaderPack pack;
    EXPECT_EQ(pack.Read(*stream), ErrorCode::Ok);
    EXPECT_EQ(pack.Count(), 20u);

    // A data root without shaders must give exit code 1 and a message on stderr that names the
    // folder it lacks.
    std::string const empty = TemporaryFolder("shader-cook-empty");
    char const* const elsewhere[] = {"ShaderCook", empty.c_str()};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunShaderCook(2, elsewhere), 1);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("no Engine/Shaders folder"), std::string::npos);
}

} // namespace
} // namespace tools::shadercook
