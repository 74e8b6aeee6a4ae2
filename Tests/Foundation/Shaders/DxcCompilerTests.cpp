// The DirectX Shader Compiler path: loading, the calls and what comes back,
// against a fake library (this machine has none), and the include handler.
#include "Fixtures/FakeDxcRecord.h"
#include "Foundation/Shaders/Dxc/EngineIncludeHandler.h"
#include "ShaderTestSupport.h"
#include "Support/BuiltFiles.h"

#include <algorithm>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace foundation::shaders
{
namespace
{

using namespace testing;

using LastCall = FakeDxcRecord const* (*)();
using LiveObjects = int (*)();

// Runs the compiler wrapper against a fake library that records what it receives. SetUp loads the
// fake through CreateCompiler, then looks up two of its exported functions: one returns the record
// of the last call, the other the number of live objects. The fixture's tests call compile, then
// compare that record with what the argument builder and the effect expander produce by
// themselves. The remaining tests need no fixture: one covers the fallback when a library lacks
// the entry point, the others exercise the include handler and the text conversions directly.
class DxcCompilerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string lines;
        ASSERT_EQ(CreateCompiler(reinterpret_cast<char8_t const*>(::foundation::testing::BuiltFile(QUORAVEL_FAKE_DXC)),
                                 m_compiler, lines),
                  0)
            << lines;
        // CreateCompiler also returns 0 when it falls back to another compiler, so the name is
        // what proves the fake was loaded.
        ASSERT_EQ(Text(m_compiler->LibraryName()), ::foundation::testing::BuiltFile(QUORAVEL_FAKE_DXC)) << lines;
        // The library is loaded already; this only finds it again.
        m_library = dlopen(::foundation::testing::BuiltFile(QUORAVEL_FAKE_DXC), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(m_library, nullptr);
        m_lastCall = reinterpret_cast<LastCall>(dlsym(m_library, "FakeDxcLastCall"));
        m_liveObjects = reinterpret_cast<LiveObjects>(dlsym(m_library, "FakeDxcLiveObjects"));
        ASSERT_TRUE(m_lastCall != nullptr && m_liveObjects != nullptr);
    }
    // The order matters: Destroy has to release the compiler's objects before they are counted,
    // and the handle from dlopen keeps the library mapped so that m_liveObjects can still be
    // called. That handle holds its own reference, hence the dlclose at the end.
    void TearDown() override
    {
        if (m_compiler != nullptr)
            m_compiler->Destroy();
        if (m_liveObjects != nullptr)
        {
            EXPECT_EQ(m_liveObjects(), 0) << "Destroy releases every object of the library";
        }
        if (m_library != nullptr)
            dlclose(m_library);
    }

    // Copies the code and the errors out before freeResult, after which the result's pointers must
    // not be used. The stage is fixed to Vertex. m_code is replaced only when the result carries
    // code.
    Compiled compile(std::string const& source, CompileOptions const& options, ShaderTarget target = ShaderTarget::SpirV)
    {
        CompileResult result;
        Compiled out;
        out.status = m_compiler->compile(reinterpret_cast<u8 const*>(source.data()), source.size(), ShaderStage::Vertex,
                                         u8"", target, options, result);
        out.succeeded = result.succeeded != 0;
        if (result.code != nullptr)
            m_code.assign(reinterpret_cast<char const*>(result.code), result.codeSize);
        out.errors.assign(reinterpret_cast<char const*>(result.errors), result.errorsLength);
        m_compiler->freeResult(result);
        return out;
    }

    Compiler* m_compiler = nullptr;
    void* m_library = nullptr;
    LastCall m_lastCall = nullptr;
    LiveObjects m_liveObjects = nullptr;
    std::string m_code;
};

TEST_F(DxcCompilerTest, ArgumentsAndTextReachTheLibraryAndTheModuleComesBack)
{
    core::Array<ShaderDefine> defines;
    AppendDefines(0x085, defines);
    FixtureResolver resolver;
    CompileOptions options = ShaderSystemOptions(defines, &resolver);
    options.sourceName = u8"lit.vs.hlsl";
    // The source holds an effect block so that the expanded text differs from what was passed in.
    std::string const source = "effect Sway : WIND\n{\n    float on (gate);\n}\nfloat4 main() : SV_Position;\n";
    Compiled const result = compile(source, options);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.succeeded);
    // Messages are handed back on success too, not just on failure.
    EXPECT_EQ(result.errors, "fake: warning");

    core::Array<String> expected;
    BuildCompileArguments(ShaderStage::Vertex, u8"", ShaderTarget::SpirV, options, expected);
    FakeDxcRecord const& call = *m_lastCall();
    // An ASSERT, because the loop below indexes both lists by the expected size.
    ASSERT_EQ(call.arguments.size(), expected.Size());
    for (usize i = 0; i < expected.Size(); ++i)
        EXPECT_EQ(call.arguments[i], Text(expected[i])) << i;
    EXPECT_EQ(call.arguments.back(), "lit.vs.hlsl");
    String expanded;
    ExpandShaderEffects(View(source), u8"lit.vs.hlsl", expanded);
    EXPECT_EQ(call.source, Text(expanded));
    // The fake's module is "SPIRV" followed by the length of the text it was given, so 200 bytes
    // of expanded text would give "SPIRV200".
    EXPECT_EQ(m_code, "SPIRV" + std::to_string(expanded.Size()));
}

TEST_F(DxcCompilerTest, EngineIncludesAreServedExpandedUnderTheirNormalisedName)
{
    FixtureResolver resolver;
    CompileOptions options = ShaderSystemOptions({}, &resolver);
    // Index 2 differs from the default of 1, so finding b2 in the served text shows that these
    // registers reached the expansion of includes.
    ShaderEffectRegister const registers[] = {{u8"Wind", 2}};
    options.effectRegisters = core::Span<ShaderEffectRegister const>(registers, 1);
    std::string const source = "#include \"./Effects\\Wind.hlsli\"\n#include \"Missing.hlsli\"\n";
    EXPECT_EQ(compile(source, options).status, 0);
    FakeDxcRecord const& call = *m_lastCall();
    // Normalising drops the leading "./" and turns the backslash into a slash before the resolver
    // is asked.
    EXPECT_EQ(resolver.requested, (std::vector<std::string>{"Effects/Wind.hlsli", "Missing.hlsli"}));
    ASSERT_EQ(call.includeResults.size(), 2u);
    EXPECT_EQ(call.includeResults[0], 0);
    // The HRESULT form of the Win32 file-not-found error: 0x8007 marks a Win32 code and 2 is the
    // code. The list of results has an entry for both requests, while the list of texts holds just
    // the one that was served.
    EXPECT_EQ(static_cast<unsigned>(call.includeResults[1]), 0x80070002u);
    ASSERT_EQ(call.includes.size(), 1u);
    String expected;
    std::string const wind = ReadFixture("Effects/Wind.hlsli");
    ExpandShaderEffects(View(wind), u8"Effects/Wind.hlsli", expected, options.effectRegisters);
    EXPECT_EQ(call.includes[0], Text(expected));
    EXPECT_NE(call.includes[0].find("register(b2, space2)"), std::string::npos);
}

TEST_F(DxcCompilerTest, WithoutAResolverTheLibrarysHandlerServes)
{
    CompileOptions options;
    EXPECT_EQ(compile("#include \"default.hlsli\"\n#include \"effect.hlsli\"\n", options).status, 0);
    FakeDxcRecord const& call = *m_lastCall();
    ASSERT_EQ(call.includes.size(), 2u);
    EXPECT_EQ(call.includes[0], "float4 fromDefault;\n") << "handed out unchanged";
    EXPECT_EQ(call.includes[1], "struct GlowEffect {\n"
                                "    float on; // offset 0\n"
                                "};\n"
                                "ConstantBuffer<GlowEffect> Glow : register(b1, space2);\n"
                                "#line 5 \"effect.hlsli\"\n")
        << "expanded, without its byte-order mark";
}

TEST_F(DxcCompilerTest, FailuresComeBackAsErrors)
{
    CompileOptions options;
    // Here the Compile call itself fails, so the message is built from its HRESULT. In the next
    // case the call goes through and the failure comes with the compiler's own error text.
    Compiled const refused = compile("HRESULT_FAIL", options);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.errors, "IDxcCompiler3::Compile returned HRESULT 0x80004005");
    Compiled const failed = compile("#error broken here\n", options, ShaderTarget::Dxil);
    EXPECT_EQ(failed.status, 1);
    EXPECT_FALSE(failed.succeeded);
    EXPECT_EQ(failed.errors, "#error broken here");
    // The profile is the fourth argument; it starts with vs because the helper compiles for the
    // vertex stage.
    EXPECT_EQ(m_lastCall()->arguments[3], "vs_6_0");
    EXPECT_EQ(std::find(m_lastCall()->arguments.begin(), m_lastCall()->arguments.end(), "-spirv"),
              m_lastCall()->arguments.end());
}

TEST(DxcLoadingTest, LibraryWithoutTheEntryPointFallsBackToTheStandIn)
{
    Compiler* compiler = nullptr;
    std::string lines;
    // The maths library loads but does not export DxcCreateInstance. That is still a success for
    // the caller, and the reason is left in the lines.
    ASSERT_EQ(CreateCompiler(u8"libm.so.6", compiler, lines), 0) << lines;
    EXPECT_NE(lines.find("foundation.shaders: DXC library missing DxcCreateInstance\n"), std::string::npos) << lines;
    EXPECT_EQ(Text(compiler->LibraryName()), "shaderc");
    compiler->Destroy();
}

// Refuses each include and keeps no count, so LoadSource has to take its file-not-found path.
class CountingResolver final : public IShaderIncludeResolver
{
public:
    bool LoadInclude(StringView, String&) override { return false; }
};

TEST(EngineIncludeHandlerTest, CountsReferencesAndAnswersOnlyItsInterfaces)
{
    CountingResolver resolver;
    dxc::EngineIncludeHandler handler(nullptr, &resolver, nullptr);
    // A non-null dummy, so that the later null check proves a refused query clears the output.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(handler.QueryInterface(dxc::kIidIncludeHandler, &object), dxc::kOk);
    EXPECT_EQ(object, static_cast<dxc::IDxcIncludeHandler*>(&handler));
    EXPECT_EQ(handler.QueryInterface(dxc::kIidUnknown, &object), dxc::kOk);
    // The count starts at 1 and two successful queries add 2. The two refused queries that follow
    // add nothing, so the first Release gives 2.
    EXPECT_EQ(handler.References(), 3u);
    EXPECT_EQ(handler.QueryInterface(dxc::kIidBlob, &object), dxc::kNoInterface);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(handler.QueryInterface(dxc::kIidUnknown, nullptr), dxc::kPointer);
    EXPECT_EQ(handler.Release(), 2u);
    EXPECT_EQ(handler.Release(), 1u);
    EXPECT_EQ(handler.Release(), 0u);
    EXPECT_EQ(handler.Release(), 0u) << "never below zero";
    EXPECT_EQ(handler.AddRef(), 1u);

    EXPECT_EQ(handler.LoadSource(L"a.hlsli", nullptr), dxc::kPointer);
    dxc::IDxcBlob* blob = reinterpret_cast<dxc::IDxcBlob*>(1);
    EXPECT_EQ(handler.LoadSource(L"a.hlsli", &blob), dxc::kFileNotFound);
    EXPECT_EQ(blob, nullptr);
}

TEST(EngineIncludeHandlerTest, WideTextConvertsCodePointByCodePoint)
{
    // The pair D83D DE00 joins into U+1F600, four bytes in UTF-8, even where wchar_t is 32 bits
    // wide. The lone D800 has no partner and is written as three bytes by itself.
    wchar_t const pair[] = {L'a', wchar_t(0xD83D), wchar_t(0xDE00), wchar_t(0xD800), L'b', 0};
    EXPECT_EQ(Text(dxc::WideToUtf8(pair)), "a\xF0\x9F\x98\x80\xED\xA0\x80"
                                           "b");
    core::Array<wchar_t> wide;
    dxc::Utf8ToWide(u8"a\u00e9\U0001F600", wide);
    // One element per code point plus the terminating zero, which counts towards the size.
    ASSERT_EQ(wide.Size(), 4u);
    EXPECT_EQ(wide[1], wchar_t(0xE9));
    EXPECT_EQ(wide[2], wchar_t(0x1F600));
    EXPECT_EQ(wide[3], wchar_t(0));
    wide.Clear();
    // A stray continuation byte, an x and a three-byte sequence cut short. Each bad byte becomes
    // its own U+FFFD, so the result is 1 + 1 + 2 characters and the terminator, 5 in all.
    std::string const broken = "\x80x\xE2\x82";
    dxc::Utf8ToWide(View(broken), wide);
    ASSERT_EQ(wide.Size(), 5u);
    EXPECT_EQ(wide[0], wchar_t(0xFFFD));
    EXPECT_EQ(wide[1], L'x');
    EXPECT_EQ(wide[2], wchar_t(0xFFFD));
    EXPECT_EQ(wide[3], wchar_t(0xFFFD));
}

} // namespace
} // namespace foundation::shaders
