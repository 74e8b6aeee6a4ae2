// Compiled modules kept in a folder between shader systems: a later system
// gets the same bytes without compiling, while any change to what the compile
// read (source, flags, an include's text) or a damaged file compiles again.
#include "Foundation/Shaders/System/ShaderSystem.h"
#include "Foundation/Shaders/System/SystemTestSupport.h"
#include "Support/TempFolder.h"

namespace foundation::shaders
{
namespace
{

using namespace testing;

std::string const kCacheLitSource = "// variants: SKINNED\n"
                                    "#include \"Common.hlsli\"\n"
                                    "float4 main(float3 p : POSITION) : SV_Position\n"
                                    "{\n"
                                    "#ifdef SKINNED\n"
                                    "    return float4(Scale(p) * 2.0, 1.0);\n"
                                    "#else\n"
                                    "    return float4(Scale(p), 1.0);\n"
                                    "#endif\n"
                                    "}\n";
std::string const kCacheInclude = "float3 Scale(float3 p) { return p * 0.5; }\n";

class CompileCacheTest : public NullDeviceCompilerTest
{
protected:
    void SetUp() override
    {
        NullDeviceCompilerTest::SetUp();
        if (HasFatalFailure())
            return;
        m_folder = foundation::testing::MakeTemporaryFolder("shader-cache");
        ASSERT_FALSE(m_folder.empty());
        m_provider.Set("lit", ShaderStage::Vertex, kCacheLitSource);
        m_provider.SetInclude("Common.hlsli", kCacheInclude);
    }
    void TearDown() override
    {
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
        NullDeviceCompilerTest::TearDown();
    }

    std::unique_ptr<ShaderSystem> MakeSystem(bool withResolver = true)
    {
        auto system = std::make_unique<ShaderSystem>(*m_compiler, *m_device);
        system->SetSourceProvider(&m_provider);
        if (withResolver)
            system->SetIncludeResolver(&m_provider);
        system->SetCompileCacheFolder(foundation::testing::View(m_folder));
        return system;
    }

    // The module's words and whether it came from the folder.
    std::pair<std::vector<std::uint32_t>, bool> Lit(ShaderFlags flags, bool withResolver = true)
    {
        std::unique_ptr<ShaderSystem> system = MakeSystem(withResolver);
        rhi::ShaderModule* const module = system->GetVariant(u8"lit", ShaderStage::Vertex, flags);
        if (module == nullptr)
            return {{}, system->CompileCacheHits() != 0};
        return {m_device->Words(module), system->CompileCacheHits() != 0};
    }

    std::vector<std::filesystem::path> Entries() const
    {
        std::vector<std::filesystem::path> entries;
        for (auto const& entry : std::filesystem::directory_iterator(m_folder))
            entries.push_back(entry.path());
        return entries;
    }

    RhiLogCapture m_log;
    ScriptedProvider m_provider;
    std::string m_folder;
};

TEST_F(CompileCacheTest, ALaterSystemGetsTheSameModuleWithoutCompiling)
{
    auto const [compiled, compiledHit] = Lit(0);
    ASSERT_FALSE(compiled.empty()) << (m_log.errors.empty() ? "" : m_log.errors[0]);
    EXPECT_FALSE(compiledHit);
    ASSERT_EQ(Entries().size(), 1u);

    auto const [served, servedHit] = Lit(0);
    EXPECT_TRUE(servedHit);
    EXPECT_EQ(served, compiled);
    EXPECT_EQ(Entries().size(), 1u);
    EXPECT_TRUE(m_log.errors.empty());
}

TEST_F(CompileCacheTest, AChangeToWhatTheCompileReadCompilesAgain)
{
    struct Case
    {
        char const* what;
        void (*change)(ScriptedProvider&);
        ShaderFlags flags;
        bool compiles;
    };
    Case const cases[] = {
        {"nothing", [](ScriptedProvider&) {}, 0, true},
        {"the include's text", [](ScriptedProvider& p) { p.SetInclude("Common.hlsli", "float3 Scale(float3 p) { return p * 0.25; }\n"); }, 0, true},
        {"the source", [](ScriptedProvider& p) {
             std::string text = kCacheLitSource;
             text.replace(text.find("Scale(p), 1.0"), 13, "Scale(p), 0.5");
             p.Set("lit", ShaderStage::Vertex, text);
         }, 0, true},
        {"a declared flag", [](ScriptedProvider&) {}, kFlagSkinned, true},
        {"the include gone", [](ScriptedProvider& p) { p.includes.clear(); }, 0, false},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(m_folder);
        m_provider.Set("lit", ShaderStage::Vertex, kCacheLitSource);
        m_provider.SetInclude("Common.hlsli", kCacheInclude);
        auto const [before, beforeHit] = Lit(0);
        ASSERT_FALSE(before.empty());

        c.change(m_provider);
        bool const unchanged = std::string(c.what) == "nothing";
        auto const [after, afterHit] = Lit(c.flags);
        EXPECT_EQ(afterHit, unchanged);
        EXPECT_EQ(!after.empty(), c.compiles);
        if (!c.compiles)
            continue;
        EXPECT_EQ(after == before, unchanged);
        // What was compiled anew serves the next system.
        auto const [again, againHit] = Lit(c.flags);
        EXPECT_TRUE(againHit);
        EXPECT_EQ(again, after);
    }
}

TEST_F(CompileCacheTest, ADamagedEntryIsCompiledAgainAndWrittenWhole)
{
    auto const [compiled, compiledHit] = Lit(0);
    ASSERT_FALSE(compiled.empty());
    ASSERT_EQ(Entries().size(), 1u);
    std::filesystem::path const entry = Entries()[0];
    std::ifstream in(entry, std::ios::binary);
    std::vector<char> const whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    ASSERT_GT(whole.size(), 64u);

    struct Damage
    {
        char const* what;
        std::vector<char> bytes;
    };
    std::vector<char> flippedCode = whole;
    flippedCode[whole.size() - 20] ^= 0x10;
    std::vector<char> flippedMagic = whole;
    flippedMagic[0] ^= 1;
    std::vector<Damage> const damages = {
        {"empty", {}},
        {"the magic only", std::vector<char>(whole.begin(), whole.begin() + 4)},
        {"cut in the includes", std::vector<char>(whole.begin(), whole.begin() + 30)},
        {"cut by one byte", std::vector<char>(whole.begin(), whole.end() - 1)},
        {"a byte longer", [&] { auto longer = whole; longer.push_back(0); return longer; }()},
        {"a code byte flipped", flippedCode},
        {"another magic", flippedMagic},
    };
    for (Damage const& damage : damages)
    {
        SCOPED_TRACE(damage.what);
        std::ofstream(entry, std::ios::binary | std::ios::trunc).write(damage.bytes.data(), std::streamsize(damage.bytes.size()));
        auto const [again, againHit] = Lit(0);
        EXPECT_FALSE(againHit);
        EXPECT_EQ(again, compiled);
        auto const [served, servedHit] = Lit(0);
        EXPECT_TRUE(servedHit);
        EXPECT_EQ(served, compiled);
    }
    EXPECT_TRUE(m_log.errors.empty());
}

TEST_F(CompileCacheTest, NothingIsKeptForAFailedCompileOrIncludesTheSystemCannotSee)
{
    m_provider.Set("lit", ShaderStage::Vertex, "float4 main() : SV_Position { return missingValue; }\n");
    EXPECT_TRUE(Lit(0).first.empty());
    EXPECT_TRUE(Entries().empty());

    // Without a resolver the compiler reads includes on its own.
    m_provider.Set("lit", ShaderStage::Vertex, "float4 main() : SV_Position { return 1; }\n");
    EXPECT_FALSE(Lit(0, false).first.empty());
    EXPECT_TRUE(Entries().empty());
}

} // namespace
} // namespace foundation::shaders
