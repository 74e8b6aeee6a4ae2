/*
 * Checks the command line built from compile options without running a compiler. One helper calls
 * BuildCompileArguments and hands back the list, which the tests compare whole or at a fixed
 * index, so the order of the arguments counts as much as their text. The last test covers the
 * rewriting of include names instead.
 */
#include "Foundation/Shaders/Compiler.h"
#include "ShaderTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace foundation::shaders
{
namespace
{

using namespace testing;

// Copies the engine strings into standard ones, so that gtest can compare a whole list and print
// it on failure.
std::vector<std::string> Arguments(ShaderStage stage, char const* entryPoint, ShaderTarget target,
                                   CompileOptions const& options)
{
    core::Array<String> arguments;
    BuildCompileArguments(stage, View(entryPoint), target, options, arguments);
    std::vector<std::string> out;
    for (String const& argument : arguments)
        out.push_back(Text(argument));
    return out;
}

TEST(ShaderCompilerArgumentsTest, ShaderSystemOptionsGiveTheFullList)
{
    core::Array<ShaderDefine> defines;
    // 0x085 sets bits 0, 2 and 7, which give the three defines expected below in ascending bit
    // order.
    AppendDefines(0x085, defines);
    FixtureResolver resolver;
    CompileOptions const options = ShaderSystemOptions(defines, &resolver);
    std::vector<std::string> expected = {"-E", "main", "-T", "vs_6_0", "-spirv", "-fspv-target-env=vulkan1.3"};
    // Four spaces with t, s and u shifts of three arguments each add 36 entries, grouped by space
    // and not by register kind.
    for (int space = 0; space < 4; ++space)
    {
        std::string const n = std::to_string(space);
        for (char const* item : {"-fvk-t-shift", "100", n.c_str(), "-fvk-s-shift", "300", n.c_str(),
                                        "-fvk-u-shift", "200", n.c_str()})
            expected.push_back(item);
    }
    for (char const* item : {"-Zpc", "-O3", "-DSKINNED=1", "-DALPHA_TEST=1", "-DGBUFFER=1", "-Wno-ignored-attributes"})
        expected.push_back(item);
    EXPECT_EQ(Arguments(ShaderStage::Vertex, "", ShaderTarget::SpirV, options), expected);
}

TEST(ShaderCompilerArgumentsTest, ProfilesByStage)
{
    struct Case
    {
        u32 stage;
        char const* profile;
    };
    // Index 3 holds the profile because the list opens with -E, the entry point and -T. Value 11
    // lies past the library stages and falls back to the vertex profile.
    Case const cases[] = {{0, "vs_6_0"}, {1, "ps_6_0"}, {2, "cs_6_0"},  {3, "ms_6_0"},
                          {4, "as_6_0"}, {5, "lib_6_0"}, {7, "lib_6_0"}, {10, "lib_6_0"}, {11, "vs_6_0"}};
    CompileOptions options;
    for (Case const& test : cases)
        EXPECT_EQ(Arguments(static_cast<ShaderStage>(test.stage), "main", ShaderTarget::Dxil, options)[3], test.profile)
            << test.stage;
}

TEST(ShaderCompilerArgumentsTest, OptionsMapOneByOne)
{
    StringView const directories[] = {u8"Shaders", u8"Shaders/Common"};
    ShaderDefine const defines[] = {{u8"PLAIN", u8""}, {u8"LEVEL", u8"2"}};
    CompileOptions options;
    options.shaderModel = u8"6_6";
    options.targetEnv = u8"vulkan1.1";
    options.optimization = 1;
    options.debugInfo = 1;
    options.rowMajor = 1;
    options.preserveInterface = 1;
    options.defines = core::Span<ShaderDefine const>(defines, 2);
    options.includeDirs = core::Span<StringView const>(directories, 2);
    options.bindingShiftB = 7;
    // Each shift is repeated per space: 7 over two spaces gives "7 0" and "7 1". The t, s and u
    // shifts stay unset and yield no arguments.
    options.shiftSpaces = 2;
    options.sourceName = u8"lit.ps.hlsl";
    EXPECT_EQ(Arguments(ShaderStage::Fragment, "frag", ShaderTarget::SpirV, options),
              (std::vector<std::string>{"-E", "frag", "-T", "ps_6_6", "-spirv", "-fspv-preserve-interface",
                                        "-fspv-target-env=vulkan1.1", "-fvk-b-shift", "7", "0", "-fvk-b-shift", "7",
                                        "1", "-Zpr", "-O1", "-Zi", "-DPLAIN", "-DLEVEL=2", "-I", "Shaders", "-I",
                                        "Shaders/Common", "-Wno-ignored-attributes", "lit.ps.hlsl"}));

    // DXIL has no SPIR-V option and no shift; a resolver makes the directories go.
    FixtureResolver resolver;
    // includeDirs is still set here, so the absence of -I below is due to the resolver alone.
    options.includeResolver = &resolver;
    options.optimization = 0;
    options.debugInfo = 0;
    options.rowMajor = 0;
    options.defines = {};
    options.sourceName = {};
    EXPECT_EQ(Arguments(ShaderStage::Compute, "", ShaderTarget::Dxil, options),
              (std::vector<std::string>{"-E", "main", "-T", "cs_6_6", "-Zpc", "-O0", "-Wno-ignored-attributes"}));
    options.optimization = 2;
    EXPECT_EQ(Arguments(ShaderStage::Compute, "", ShaderTarget::Dxil, options)[5], "-O2");
    // Levels above the highest one are clamped: 9 gives -O3.
    options.optimization = 9;
    EXPECT_EQ(Arguments(ShaderStage::Compute, "", ShaderTarget::Dxil, options)[5], "-O3");
}

TEST(ShaderCompilerArgumentsTest, IncludeNamesAreNormalised)
{
    struct Case
    {
        char const* name;
        char const* normalised;
    };
    // Backslashes become slashes and every leading "./" goes, so "./" alone ends up empty. A
    // leading "../" stays, since dropping it would name another file.
    Case const cases[] = {{"Effects\\Wind.hlsli", "Effects/Wind.hlsli"}, {"./././Common.hlsli", "Common.hlsli"},
                          {".\\a.hlsli", "a.hlsli"},                      {"./", ""},
                          {"../up.hlsli", "../up.hlsli"},               {"", ""}};
    for (Case const& test : cases)
        EXPECT_EQ(Text(NormalizeIncludeName(View(test.name))), test.normalised) << test.name;
}

} // namespace
} // namespace foundation::shaders
