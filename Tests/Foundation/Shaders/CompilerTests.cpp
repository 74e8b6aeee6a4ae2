/*
 * Runs real compilations and checks the status, the messages and the SPIR-V that comes out. The
 * fixture creates a compiler for each test and destroys it afterwards; the tests pass HLSL text or
 * fixture files through its compile helper. Results are then read from the module's words, either
 * directly or through support functions that list placements and struct members. Tests that depend
 * on shaderc being the library in use skip themselves when another one was loaded.
 */
#include "Foundation/Shaders/Compiler.h"
#include "Foundation/Shaders/Properties.h"
#include "ShaderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace foundation::shaders
{
namespace
{

using namespace testing;

class ShaderCompilerTest : public ::testing::Test
{
protected:
    // A fatal failure here skips the test body but not TearDown, which is why TearDown checks the
    // pointer. The captured output serves as the failure message and is searched by the library
    // test.
    void SetUp() override
    {
        ASSERT_EQ(CreateCompiler(u8"", m_compiler, m_stderr), 0) << m_stderr;
        ASSERT_NE(m_compiler, nullptr);
    }
    void TearDown() override
    {
        if (m_compiler != nullptr)
            m_compiler->Destroy();
    }

    // Takes no target, so a test that needs DXIL has to call the compiler directly.
    Compiled compile(std::string const& source, ShaderStage stage, CompileOptions const& options,
                     char const* entryPoint = "main")
    {
        return Compile(*m_compiler, source, stage, options, entryPoint);
    }

    // Owned by the fixture and released through Destroy, not delete.
    Compiler* m_compiler = nullptr;
    std::string m_stderr;
};

// An array and not a pointer, so that sizeof gives its length; callers subtract one for the
// terminating null.
constexpr char kPassThrough[] = "float4 main(float4 position : POSITION) : SV_Position { return position; }\n";

// Returns the name of the first entry point in a SPIR-V module, or an empty string when there is
// none. The walk starts at word 5, after the header, and an empty module never enters the loop.
std::string EntryPointName(std::vector<std::uint32_t> const& words)
{
    for (std::size_t i = 5; i < words.size();)
    {
        // The first word of an instruction holds its length in words in the high half and its
        // opcode in the low half.
        std::uint32_t const count = words[i] >> 16;
        // A length of zero would leave i where it is and loop forever.
        if (count == 0)
            break;
        // The execution model and the function id take the two words after the opcode, so the name
        // starts at the fourth. It is null-terminated and packed low byte first, which lets a
        // little-endian host read it in place.
        if ((words[i] & 0xFFFF) == 15) // OpEntryPoint
            return reinterpret_cast<char const*>(&words[i + 3]);
        i += count;
    }
    return std::string();
}

TEST_F(ShaderCompilerTest, WithoutTheLibraryTheStandInCompiles)
{
    // The messages checked below appear only when loading the DirectX library failed, so the test
    // means nothing where it is installed.
    if (Text(m_compiler->LibraryName()) != "shaderc")
        GTEST_SKIP() << "the DirectX Shader Compiler is installed here: " << Text(m_compiler->LibraryName());
    EXPECT_NE(m_stderr.find("foundation.shaders: dlopen(libdxcompiler.so) failed: "), std::string::npos) << m_stderr;
    EXPECT_FALSE(m_compiler->SupportsDxil());

    // A configured path that does not exist falls back to the bare name, then to the stand-in.
    Compiler* configured = nullptr;
    std::string lines;
    ASSERT_EQ(CreateCompiler(u8"/nonexistent/libdxcompiler.so", configured, lines), 0) << lines;
    EXPECT_NE(lines.find("libdxcompiler.so: cannot open shared object file"), std::string::npos) << lines;
    EXPECT_EQ(Text(configured->LibraryName()), "shaderc");
    // TearDown knows only m_compiler, so this second instance is destroyed by hand.
    configured->Destroy();
}

// A Placement reads as descriptor set, then binding. The set is the register space, and the
// binding is the register number plus the shift of its kind: 100 for t, 200 for u, 300 for s and
// none for b. Instances at {1, 101} is therefore t1 in space 1, and ShadowSampler at {0, 301} is
// s1 in space 0.
TEST_F(ShaderCompilerTest, EngineStyleShadersLandWhereTheVulkanBackEndBinds)
{
    FixtureResolver resolver;
    core::Array<ShaderDefine> defines;
    AppendDefines(kFlagInstanced | kFlagWind | kFlagAlphaTest, defines);
    CompileOptions options = ShaderSystemOptions(defines, &resolver);
    // The optimiser strips the names that tell the resources apart; with debug
    // information they stay, and placements do not depend on it.
    CompileOptions named = options;
    named.debugInfo = 1;

    Compiled const vertex = compile(ReadFixture("EngineStyle.vs.hlsl"), ShaderStage::Vertex, options);
    ASSERT_EQ(vertex.status, 0) << vertex.errors;
    EXPECT_EQ(SpirvValidationErrors(vertex.words), "");
    // The second header word is the version, with the major number in bits 16 to 23 and the minor
    // in bits 8 to 15.
    EXPECT_EQ(vertex.words[1], 0x00010300u) << "SPIR-V 1.3";
    std::map<std::string, Placement> placements =
        Placements(compile(ReadFixture("EngineStyle.vs.hlsl"), ShaderStage::Vertex, named).words);
    EXPECT_EQ(placements["View"], (Placement{0, 0}));
    EXPECT_EQ(placements["Wind"], (Placement{2, 1}));
    EXPECT_EQ(placements["Instances"], (Placement{1, 101}));
    // Uses count because operator[] on the map would insert an entry for the absent name.
    EXPECT_EQ(placements.count("Draw"), 0u) << "push constants take no binding";
    // Both vertex compilations share this resolver and each asks once, so the include is resolved
    // anew every time. The check comes before the fragment compilations, which use the same
    // resolver.
    EXPECT_EQ(resolver.requested, (std::vector<std::string>{"Effects/Wind.hlsli", "Effects/Wind.hlsli"}));

    Compiled const fragment = compile(ReadFixture("EngineStyle.ps.hlsl"), ShaderStage::Fragment, options);
    ASSERT_EQ(fragment.status, 0) << fragment.errors;
    EXPECT_EQ(SpirvValidationErrors(fragment.words), "");
    placements = Placements(compile(ReadFixture("EngineStyle.ps.hlsl"), ShaderStage::Fragment, named).words);
    EXPECT_EQ(placements["ShadowMap"], (Placement{0, 101}));
    EXPECT_EQ(placements["ShadowSampler"], (Placement{0, 301}));
    EXPECT_EQ(placements["Material"], (Placement{2, 0}));
    EXPECT_EQ(placements["BaseColorMap"], (Placement{2, 100}));
    EXPECT_EQ(placements["BaseSampler"], (Placement{2, 300}));
    EXPECT_EQ(placements["Lights"], (Placement{3, 100}));
    EXPECT_EQ(placements["Feedback"], (Placement{3, 200}));
}

// Without an entry for it, Wind lands at {2, 1}, as the test above shows. Register 3 moves it to
// binding 3 in the same set, because b registers carry no shift. The block sits in an included
// file, so the option has to reach past the main source.
TEST_F(ShaderCompilerTest, EffectRegistersFromTheOptionsReachTheIncludedEffect)
{
    FixtureResolver resolver;
    core::Array<ShaderDefine> defines;
    AppendDefines(kFlagWind, defines);
    CompileOptions options = ShaderSystemOptions(defines, &resolver);
    ShaderEffectRegister const registers[] = {{u8"Wind", 3}};
    options.effectRegisters = core::Span<ShaderEffectRegister const>(registers, 1);
    options.debugInfo = 1;
    Compiled const vertex = compile(ReadFixture("EngineStyle.vs.hlsl"), ShaderStage::Vertex, options);
    ASSERT_EQ(vertex.status, 0) << vertex.errors;
    EXPECT_EQ(Placements(vertex.words)["Wind"], (Placement{2, 3}));
}

// Puts one mistake in the main source and one in the included file, and expects both to be
// reported in a single run. Each message has to carry the name and line of the file it came from.
TEST_F(ShaderCompilerTest, BrokenEffectFailsWithItsOwnMessageAtItsOwnLine)
{
    FixtureResolver resolver;
    CompileOptions options = ShaderSystemOptions({}, &resolver);
    options.sourceName = u8"broken.vs.hlsl";
    std::string const source = "#include \".\\Effects\\Broken.hlsli\"\n"
                               "effect Local : HOLES\n"
                               "{\n"
                               "    float on (gate)\n"
                               "}\n"
                               "float4 main(float4 p : POSITION) : SV_Position { return p; }\n";
    Compiled const result = compile(source, ShaderStage::Vertex, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(result.succeeded);
    EXPECT_TRUE(result.words.empty());
    EXPECT_NE(result.errors.find("broken.vs.hlsl:4: error: effect: a declaration ends with ;\n"), std::string::npos)
        << result.errors;
    EXPECT_NE(result.errors.find("Effects/Broken.hlsli:4: error: effect: unknown property type 'flaot' (float, "
                                 "float2, float3, float4, int, Color, ColorHdr, Texture, TextureCube, Sampler)\n"),
              std::string::npos)
        << result.errors;
    // The author of a shader should see the effect message itself and not the wording of a
    // preprocessor directive.
    EXPECT_EQ(result.errors.find("'#error'"), std::string::npos) << result.errors;
    EXPECT_EQ(resolver.requested, (std::vector<std::string>{"Effects/Broken.hlsli"}));
}

TEST_F(ShaderCompilerTest, LinesAfterAnExpandedBlockKeepTheirNumbers)
{
    CompileOptions options;
    options.sourceName = u8"numbered.vs.hlsl";
    std::string const source = "effect Sway : WIND\n"
                               "{\n"
                               "    float amount = 1;\n"
                               "    float on (gate);\n"
                               "}\n"
                               "\n"
                               "float4 main(float4 p : POSITION) : SV_Position\n"
                               "{\n"
                               "    return p * Sway.amount + undefinedName;\n"
                               "}\n";
    Compiled const result = compile(source, ShaderStage::Vertex, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.errors.find("numbered.vs.hlsl:9: error:"), std::string::npos) << result.errors;
}

// The name is read back from the module, since a successful status alone would not show which name
// was written into it.
TEST_F(ShaderCompilerTest, EmptyEntryPointCompilesMainAndNamedOnesKeepTheirName)
{
    CompileOptions options;
    Compiled const unnamed = compile(kPassThrough, ShaderStage::Vertex, options, "");
    ASSERT_EQ(unnamed.status, 0) << unnamed.errors;
    EXPECT_EQ(EntryPointName(unnamed.words), "main");
    Compiled const named = compile("float4 vsMain(float4 p : POSITION) : SV_Position { return p; }",
                                   ShaderStage::Vertex, options, "vsMain");
    ASSERT_EQ(named.status, 0) << named.errors;
    EXPECT_EQ(EntryPointName(named.words), "vsMain");
}

// The errors text also carries warnings, so a caller has to judge success by the status and not by
// whether the text is empty.
TEST_F(ShaderCompilerTest, WarningsComeWithASuccessfulModule)
{
    CompileOptions options;
    Compiled const result =
        compile("[unknownattr] float4 main(float4 p : POSITION) : SV_Position { return p; }", ShaderStage::Vertex,
                options);
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_TRUE(result.succeeded);
    EXPECT_NE(result.errors.find("warning"), std::string::npos) << result.errors;
}

TEST_F(ShaderCompilerTest, DefinesWithoutAValueAreOne)
{
    ShaderDefine const defines[] = {{u8"PLAIN", u8""}, {u8"LEVEL", u8"2"}};
    CompileOptions options;
    options.defines = core::Span<ShaderDefine const>(defines, 2);
    // The #error turns a wrong value into a failed compilation. A define that never arrived counts
    // as 0 in #if and fails as well, and an empty one would leave the comparison without a left
    // operand.
    Compiled const result = compile("#if PLAIN != 1 || LEVEL != 2\n#error wrong defines\n#endif\n" +
                                        std::string(kPassThrough),
                                    ShaderStage::Vertex, options);
    EXPECT_EQ(result.status, 0) << result.errors;
}

// The source has a single matrix, so exactly one member carries the decoration in each module.
TEST_F(ShaderCompilerTest, RowMajorPackingFlipsTheMatrixDecoration)
{
    std::string const source = "cbuffer Transform : register(b0) { float4x4 world; };\n"
                               "float4 main(float4 p : POSITION) : SV_Position { return mul(p, world); }\n";
    auto const countDecoration = [](std::vector<std::uint32_t> const& words, std::uint32_t decoration) {
        int count = 0;
        // Steps by the length in the high half of each first word and stops at zero, which would
        // otherwise never advance.
        for (std::size_t i = 5; i < words.size() && (words[i] >> 16) != 0; i += words[i] >> 16)
            if ((words[i] & 0xFFFF) == 72 && words[i + 3] == decoration) // OpMemberDecorate
                ++count;
        return count;
    };
    CompileOptions options;
    Compiled const columns = compile(source, ShaderStage::Vertex, options);
    options.rowMajor = 1;
    Compiled const rows = compile(source, ShaderStage::Vertex, options);
    ASSERT_EQ(columns.status, 0) << columns.errors;
    ASSERT_EQ(rows.status, 0) << rows.errors;
    // HLSL's column-major packing is SPIR-V's RowMajor (4), and the other way round (5).
    EXPECT_EQ(countDecoration(columns.words, 4), 1);
    EXPECT_EQ(countDecoration(rows.words, 5), 1);
}

// The parser's layout of an effect beside the constant buffer the compiler
// builds from the expanded block: every uniform type, a float3 after a float,
// a float after a float3, a float2 that would cross a row, and the block size.
TEST_F(ShaderCompilerTest, EffectOffsetsAreWhereTheCompiledBufferReadsThem)
{
    // The order of the members forces the packing cases. a is at 0, b at 4, c at 16 and d at 20; e
    // would start at 28 and cross the 16-byte row, so it moves to 32, and f fills the row at 44.
    // The shader reads every property, so none is unused in the compiled block.
    std::string const source = "effect Probe : EMISSIVE\n{\n"
                               "    float a = 1;\n    float3 b;\n    float c;\n    float2 d;\n    float3 e;\n"
                               "    int f;\n    Color g;\n    ColorHdr h;\n    float2 i;\n    float j;\n"
                               "    float4 k;\n    float3 l;\n    float2 w;\n    float on = 1 (gate);\n}\n"
                               "float4 main() : SV_Target\n{\n"
                               "    float scalars = Probe.a + Probe.c + Probe.j + Probe.on + float(Probe.f);\n"
                               "    return Probe.g + Probe.h + Probe.k + float4(Probe.b + Probe.e + Probe.l, scalars)"
                               " + float4(Probe.d + Probe.w, Probe.i);\n}\n";
    ShaderEffectBlock const block = ParseShaderEffect(View(source), 0);
    ASSERT_TRUE(block.IsOk());
    CompileOptions options = ShaderSystemOptions({}, nullptr);
    // Members are matched by name below, and the optimiser strips names unless debug information
    // is on.
    options.debugInfo = 1;
    Compiled const fragment = compile(source, ShaderStage::Fragment, options);
    ASSERT_EQ(fragment.status, 0) << fragment.errors;

    std::vector<MemberLayout> const members = StructLayout(fragment.words, "Probe");
    // Fatal, because the loop uses one index for both lists.
    ASSERT_EQ(members.size(), block.effect.properties.Size());
    u32 end = 0;
    for (usize index = 0; index < members.size(); ++index)
    {
        ShaderProperty const& property = block.effect.properties[index];
        EXPECT_EQ(members[index].name, Text(property.name));
        EXPECT_EQ(members[index].offset, property.offset) << Text(property.name);
        // Tracks the furthest byte used by a member, which is the unpadded size of the block.
        end = std::max(end, members[index].offset + property.size);
    }
    // Rounds up to whole 16-byte rows: an end of 140 gives 155 / 16 = 9 rows, so 144 bytes.
    EXPECT_EQ(block.effect.dataSize, (end + 15) / 16 * 16);
    // With no effect registers in the options, the block gets its default place, register 1 in
    // space 2.
    EXPECT_EQ(Placements(fragment.words)["Probe"], (Placement{2, 1}));
}

TEST_F(ShaderCompilerTest, IncludeDirectoriesServeWithoutAResolver)
{
    std::string const folder = FixturePath("");
    // The first directory does not exist, so the search has to carry on to the second instead of
    // failing there.
    StringView const directories[] = {u8"/nonexistent", View(folder)};
    core::Array<ShaderDefine> defines;
    AppendDefines(kFlagWind, defines);
    CompileOptions options;
    options.includeDirs = core::Span<StringView const>(directories, 2);
    options.defines = defines;
    Compiled const result = compile(ReadFixture("EngineStyle.vs.hlsl"), ShaderStage::Vertex, options);
    EXPECT_EQ(result.status, 0) << result.errors;

    // With neither directories nor a resolver the include cannot be found, and the message has to
    // name it.
    options.includeDirs = {};
    Compiled const missing = compile(ReadFixture("EngineStyle.vs.hlsl"), ShaderStage::Vertex, options);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.errors.find("Effects/Wind.hlsli"), std::string::npos) << missing.errors;
}

TEST_F(ShaderCompilerTest, WhatTheStandInCannotDoFailsWithAReason)
{
    if (m_compiler->SupportsDxil())
        GTEST_SKIP() << "the DirectX Shader Compiler is installed here";
    CompileOptions options;
    CompileResult result;
    // Calls the compiler itself because the fixture helper offers no target. The size leaves out
    // the terminating null, which is not part of the source.
    EXPECT_EQ(m_compiler->compile(reinterpret_cast<u8 const*>(kPassThrough), sizeof(kPassThrough) - 1,
                                  ShaderStage::Vertex, u8"main", ShaderTarget::Dxil, options, result),
              1);
    // Fatal, because building a std::string from a null pointer is undefined.
    ASSERT_NE(result.errors, nullptr);
    EXPECT_NE(std::string(reinterpret_cast<char const*>(result.errors)).find("DXIL"), std::string::npos);
    EXPECT_EQ(result.code, nullptr);
    // The text has to be read before this call, which releases the result and resets its pointer
    // and length.
    m_compiler->freeResult(result);
    EXPECT_EQ(result.errors, nullptr);
    EXPECT_EQ(result.errorsLength, 0u);

    // An environment that is not supported is named in the message, so the user can tell which
    // option was refused.
    options.targetEnv = u8"opengl4.5";
    EXPECT_NE(compile(kPassThrough, ShaderStage::Vertex, options).errors.find("opengl4.5"), std::string::npos);
    options.targetEnv = u8"vulkan1.0";
    Compiled const oldest = compile(kPassThrough, ShaderStage::Vertex, options);
    ASSERT_EQ(oldest.status, 0) << oldest.errors;
    // Version 1.0 in the header: the older environment lowers the SPIR-V version from the 1.3 seen
    // with the shader system options.
    EXPECT_EQ(oldest.words[1], 0x00010000u);
}

} // namespace
} // namespace foundation::shaders
