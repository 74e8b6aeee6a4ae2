#include "Foundation/Shaders/Properties.h"
#include "Support/StdText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace foundation::shaders
{
namespace
{

using foundation::testing::Text;
using foundation::testing::View;
using Errors = std::vector<std::pair<unsigned, std::string>>;

Errors ErrorsOf(ShaderEffectBlock const& block)
{
    Errors errors;
    for (ShaderPropertyError const& error : block.errors)
        errors.emplace_back(error.line, Text(error.message));
    return errors;
}

std::string const kFlagList =
    "(SKINNED, INSTANCED, ALPHA_TEST, GBUFFER, NORMAL_MAP, EMISSIVE, VERTEX_COLORS, RECEIVE_SHADOWS, WIND, HOLES, "
    "DITHER)";
std::string const kTypeList = "(float, float2, float3, float4, int, Color, ColorHdr, Texture, TextureCube, Sampler)";

// One block per source; the gate keeps blocks about other things quiet.
std::string Block(std::string const& body, std::string const& header = "effect Test : WIND")
{
    return header + "\n{\n" + body + "    float on = 1 (gate);\n}\n";
}

struct DiagnosticCase
{
    char const* name;
    std::string source;
    Errors errors;
};

TEST(ShaderEffectParserTest, EveryDiagnosticAtItsLine)
{
    DiagnosticCase const cases[] = {
        {"keyword followed by a colon", "effect: WIND\n{\n    float on = 1 (gate);\n}\n",
         {{1, "an effect needs a name: effect <Name> : <FLAG>"}}},
        {"no colon", Block("", "effect Test WIND"),
         {{1, "an effect names its variant flag after a colon: effect <Name> : <FLAG>"}}},
        {"unknown flag", Block("", "effect Test : X"), {{1, "unknown variant flag 'X' " + kFlagList}}},
        {"text after the flag", Block("", "effect Test : WIND extra"),
         {{1, "nothing may follow an effect's flag but its {"}}},
        {"no brace at all", "effect Test : WIND\n    float x;\n", {{1, "effect needs a { ... } block"}}},
        {"no closing brace", "effect Test : WIND\n{\n    float on = 1 (gate);\n",
         {{1, "the effect block has no closing }"}}},
        {"semicolon after the closing brace", "effect Test : WIND\n{\n    float on = 1 (gate);\n};\n",
         {{4, "nothing may follow the block's }"}}},
        {"unknown type", Block("    flaot speed;\n"), {{3, "unknown property type 'flaot' " + kTypeList}}},
        {"block comment in the body", Block("    /* speed */\n"), {{3, "unknown property type '' " + kTypeList}}},
        {"texture in an effect", Block("    Texture map;\n"),
         {{3, "'Texture' is not a uniform: an effect takes uniforms only (float, float2, float3, float4, int, Color, "
               "ColorHdr)"}}},
        {"no name", Block("    float = 1;\n"), {{3, "a property needs a name after its type"}}},
        {"declared twice", Block("    float speed;\n    float2 speed;\n"), {{4, "'speed' is declared twice"}}},
        {"unreadable default", Block("    float speed = fast;\n"), {{3, "a default is a number or (a, b, ...)"}}},
        {"fifth default number", Block("    float4 tint = (1, 2, 3, 4, 5);\n"),
         {{3, "a default is a number or (a, b, ...)"}}},
        {"unclosed default", Block("    float2 size = (1, 2;\n"), {{3, "a default's ( has no )"}}},
        {"colour with one number", Block("    Color tint = 1;\n"), {{3, "'tint' is a Color: its default needs 4 values"}}},
        {"float with two numbers", Block("    float speed = (1, 2);\n"),
         {{3, "'speed' is a float: its default needs 1 value"}}},
        {"range on a vector", Block("    float2 size [0, 1];\n"), {{3, "a [min, max] range is for a float or an int"}}},
        {"malformed range", Block("    float speed [0 1];\n"), {{3, "a range is [min, max]"}}},
        {"inverted range", Block("    float speed [2, 1];\n"), {{3, "a range's min is above its max"}}},
        {"gate on an int", "effect Test : WIND\n{\n    int on = 1 (gate);\n}\n",
         {{3, "the (gate) is a float: the effect is on while it is above zero"}}},
        {"no semicolon", Block("    float speed = 1\n"), {{3, "a declaration ends with ;"}}},
        {"two declarations on a line", Block("    float a; float b;\n"), {{3, "one declaration per line"}}},
        {"no gate", "effect Test : WIND\n{\n    float speed = 1;\n}\n",
         {{1, "an effect needs one float property marked (gate): the value that turns it on"}}},
        {"only a misspelt marker", "effect Test : WIND\n{\n    float on = 1 (gaet);\n}\n",
         {{3, "the only marker is (gate)"}}},
        {"three gates", "effect Test : WIND\n{\n    float a (gate);\n    float b (gate);\n    float c (gate);\n}\n",
         {{4, "an effect has one (gate); 'a' is it already"}}},
        {"header errors come first", "effect Test\n{\n    flaot speed;\n}\n",
         {{1, "an effect names its variant flag after a colon: effect <Name> : <FLAG>"},
          {3, "unknown property type 'flaot' " + kTypeList},
          {1, "an effect needs one float property marked (gate): the value that turns it on"}}},
        {"closing brace with a comment", "effect Test : WIND\n{\n    float on = 1 (gate);\n} // done\n", {}},
        {"brace on a later line", "effect Test : WIND // a note\nignored text\n{ float on = 1 (gate);\n}\n", {}},
        {"trailing comment on a declaration", Block("    float speed = 2; // metres\n"), {}},
    };
    for (DiagnosticCase const& test : cases)
    {
        ShaderEffectBlock const block = ParseShaderEffect(View(test.source), 0);
        EXPECT_TRUE(block.found) << test.name;
        EXPECT_EQ(ErrorsOf(block), test.errors) << test.name;
    }
}

TEST(ShaderEffectParserTest, KeywordStartsABlockOnlyAsTheLinesFirstWord)
{
    struct Case
    {
        char const* source;
        bool found;
    };
    Case const cases[] = {
        {"effects Test : WIND\n{\n}\n", false},
        {"effect_x : WIND\n{\n}\n", false},
        {"float4 main(); // effect Test : WIND\n", false},
        {"\t  effect Test : WIND\n{\n}\n", true},
        {"effect(Test)", true},
        {"effect", true},
        {"float4 c;\neffect\n", true},
    };
    for (Case const& test : cases)
    {
        EXPECT_EQ(HasShaderEffect(View(test.source)), test.found) << test.source;
        EXPECT_EQ(ParseShaderEffect(View(test.source), 0).found, test.found) << test.source;
    }
}

// Long shader text before the block: the keyword at every offset within a
// sixteen-byte stretch, look-alikes on the lines before it (in a comment,
// inside a word, after a word, ended by a digit), and blanks before it that
// run over from the line before; the block's line is the one the text put it on.
TEST(ShaderEffectParserTest, TheBlockIsFoundAtItsLineAfterLongText)
{
    std::string const lookAlikes = "float4 effect = 1; // effect Test : WIND\n"
                                   "effect2 : WIND\n"
                                   "\t  effects\r\n"
                                   "neffect\n";
    for (unsigned pad = 0; pad < 20; ++pad)
        for (char const* indent : {"", "  ", "\t \r", "                   "})
        {
            std::string source;
            unsigned lines = 0;
            for (unsigned l = 0; l < 40; ++l, ++lines)
                source += "    float4 value" + std::to_string(l) + " = mul(input.position, View.viewProjection);\n";
            source += std::string(pad, 'x') + "\n";
            source += lookAlikes;
            lines += 1 + 4;
            source += indent + Block("");
            core::Array<ShaderEffectBlock> const blocks = ParseShaderEffects(View(source));
            ASSERT_EQ(blocks.Size(), 1u) << pad << " '" << indent << "'";
            EXPECT_TRUE(blocks[0].IsOk()) << pad;
            EXPECT_EQ(blocks[0].line, lines + 1) << pad << " '" << indent << "'";
            EXPECT_EQ(blocks[0].begin, source.size() - Block("").size() - std::string(indent).size()) << pad;
            EXPECT_TRUE(HasShaderEffect(View(source))) << pad;
            EXPECT_FALSE(HasShaderEffect(View(source.substr(0, source.size() - Block("").size())))) << pad;
        }
}

// Past the lines of the test above: more text than one count of line feeds
// per byte lane holds (over 8 KiB), look-alikes at every offset of a
// 64-byte stretch, and the keyword at every offset of one; the line and
// start are those counted here byte by byte.
TEST(ShaderEffectParserTest, TheBlockIsFoundAtItsLineAfterManyKilobytes)
{
    std::string body;
    for (unsigned l = 0; l < 200; ++l)
        body += "    float4 value" + std::to_string(l) + " = mul(input.position, View.viewProjection);\n";
    for (unsigned pad = 0; pad < 70; ++pad)
    {
        std::string source = body;
        // "e....t" pairs that are no keyword, each at another offset.
        source += std::string(pad, ' ') + "float4 ejecta; effect0 = exit;\n" + std::string(pad, 'x') + "\n";
        std::size_t const begin = source.size();
        source += Block("");
        unsigned const line = 1 + static_cast<unsigned>(std::count(source.begin(), source.begin() + begin, '\n'));
        core::Array<ShaderEffectBlock> const blocks = ParseShaderEffects(View(source));
        ASSERT_EQ(blocks.Size(), 1u) << pad;
        EXPECT_TRUE(blocks[0].IsOk()) << pad;
        EXPECT_EQ(blocks[0].line, line) << pad;
        EXPECT_EQ(blocks[0].begin, begin) << pad;
        EXPECT_EQ(blocks[0].endLine, line + 3) << pad;
        EXPECT_FALSE(HasShaderEffect(View(source.substr(0, begin)))) << pad;
    }
}

// A "//" ends a declaration's line wherever it stands, also when its two
// slashes fall on either side of a sixteen-byte stretch; a lone slash does not.
TEST(ShaderEffectParserTest, CommentsEndDeclarationsAtAnyColumn)
{
    for (unsigned blanks = 0; blanks < 40; ++blanks)
    {
        std::string const gap(blanks, ' ');
        ShaderEffectBlock const commented =
            ParseShaderEffect(View(Block("    float strength = 0.5 [0, 1];" + gap + "// a note; float x = 2;\n" + gap +
                                         "// only a note\n")),
                              0);
        ASSERT_TRUE(commented.IsOk()) << blanks << ": " << Text(commented.errors[0].message);
        ASSERT_EQ(commented.effect.properties.Size(), 2u) << blanks;
        EXPECT_EQ(Text(commented.effect.properties[0].name), "strength") << blanks;
        EXPECT_EQ(commented.effect.properties[0].rangeMax, 1.0f) << blanks;

        ShaderEffectBlock const slash =
            ParseShaderEffect(View(Block("    float strength = 0.5;" + gap + "/ 2\n")), 0);
        EXPECT_EQ(ErrorsOf(slash), (Errors{{3, "one declaration per line"}})) << blanks;
    }
}

TEST(ShaderEffectParserTest, PropertiesKeepDefaultsRangesAndLayout)
{
    std::string const source = "float4 before;\n"
                               "effect Wind : WIND\n"
                               "{\n"
                               "    float strength = 0.5 [0, 1];\n"
                               "    float3 direction = (1, 0, -2.5e-1);\n"
                               "    float2 size = (+3, 4);\n"
                               "    Color tint = (1, 0.5, 0.25);\n"
                               "    ColorHdr glow;\n"
                               "    int count = 3 [-1, 8];\n"
                               "    float enabled = 1 (gate);\n"
                               "}\n"
                               "float4 after;\n";
    ShaderEffectBlock const block = ParseShaderEffect(View(source), 0);
    ASSERT_TRUE(block.IsOk()) << Text(block.errors[0].message);
    ShaderEffect const& effect = block.effect;
    EXPECT_EQ(Text(effect.name), "Wind");
    EXPECT_EQ(effect.flag, kFlagWind);
    EXPECT_EQ(block.begin, 15u);
    EXPECT_EQ(block.line, 2u);
    EXPECT_EQ(block.endLine, 11u);
    EXPECT_EQ(Text(View(source).SubStr(block.end, source.size() - block.end)), "float4 after;\n");
    ASSERT_EQ(effect.properties.Size(), 7u);

    struct Expected
    {
        char const* name;
        u8 type;
        float defaults[4];
        u32 offset;
        u32 size;
        u32 line;
    };
    Expected const expected[] = {
        {"strength", kPropertyFloat, {0.5f, 0, 0, 0}, 0, 4, 4},
        {"direction", kPropertyFloat3, {1, 0, -0.25f, 0}, 4, 12, 5},
        {"size", kPropertyFloat2, {3, 4, 0, 0}, 16, 8, 6},
        {"tint", kPropertyColor, {1, 0.5f, 0.25f, 1}, 32, 16, 7},
        {"glow", kPropertyColorHdr, {0, 0, 0, 1}, 48, 16, 8},
        {"count", kPropertyInt, {3, 0, 0, 0}, 64, 4, 9},
        {"enabled", kPropertyFloat, {1, 0, 0, 0}, 68, 4, 10},
    };
    for (usize i = 0; i < 7; ++i)
    {
        ShaderProperty const& property = effect.properties[i];
        EXPECT_EQ(Text(property.name), expected[i].name);
        EXPECT_EQ(property.type, expected[i].type) << expected[i].name;
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(property.defaultValue[c], expected[i].defaults[c]) << expected[i].name << " component " << c;
        EXPECT_EQ(property.offset, expected[i].offset) << expected[i].name;
        EXPECT_EQ(property.size, expected[i].size) << expected[i].name;
        EXPECT_EQ(property.line, expected[i].line) << expected[i].name;
    }
    EXPECT_EQ(effect.properties[0].hasRange, 1);
    EXPECT_EQ(effect.properties[5].rangeMin, -1.0f);
    EXPECT_EQ(effect.properties[5].rangeMax, 8.0f);
    EXPECT_EQ(effect.properties[1].hasRange, 0);
    EXPECT_EQ(effect.dataSize, 80u);
    ASSERT_NE(effect.Gate(), nullptr);
    EXPECT_EQ(Text(effect.Gate()->name), "enabled");
    EXPECT_EQ(effect.FindProperty(u8"tint"), &effect.properties[3]);
    EXPECT_EQ(effect.FindProperty(u8"Tint"), nullptr);
}

TEST(ShaderEffectParserTest, LayoutNeverStraddlesASixteenByteRow)
{
    struct Case
    {
        char const* body;
        std::vector<u32> offsets;
        u32 uniformSize;
    };
    Case const cases[] = {
        {"float a;\nfloat3 b;\nfloat2 c;\n", {0, 4, 16}, 32},
        {"float2 a;\nfloat3 b;\n", {0, 16}, 32},
        {"float a;\nfloat b;\nfloat2 c;\nfloat4 d;\n", {0, 4, 8, 16}, 32},
        {"float3 a;\nfloat b;\n", {0, 12}, 16},
    };
    for (Case const& test : cases)
    {
        std::string const source = std::string("effect T : WIND\n{\n") + test.body + "float on (gate);\n}\n";
        ShaderEffectBlock const block = ParseShaderEffect(View(source), 0);
        ASSERT_TRUE(block.IsOk()) << test.body;
        for (usize i = 0; i < test.offsets.size(); ++i)
            EXPECT_EQ(block.effect.properties[i].offset, test.offsets[i]) << test.body << " #" << i;
        u32 const gateOffset = block.effect.properties[test.offsets.size()].offset;
        EXPECT_EQ(block.effect.dataSize, std::max(test.uniformSize, (gateOffset + 4 + 15) / 16 * 16)) << test.body;
    }
}

TEST(ShaderEffectParserTest, UnclosedBlockLaysNothingOut)
{
    std::string const source = "effect T : WIND\n{\n    float a;\n    float3 b;\n    float on (gate);\n";
    ShaderEffectBlock const block = ParseShaderEffect(View(source), 0);
    EXPECT_TRUE(block.found);
    EXPECT_EQ(block.errors.Size(), 1u);
    EXPECT_EQ(block.end, source.size());
    EXPECT_EQ(block.effect.dataSize, 0u);
    for (ShaderProperty const& property : block.effect.properties)
    {
        EXPECT_EQ(property.offset, 0u);
        EXPECT_EQ(property.size, 0u);
    }
    EXPECT_EQ(ParseShaderEffects(View(source)).Size(), 1u);
}

TEST(ShaderEffectParserTest, AllBlocksInSourceOrderFromAnyStart)
{
    std::string const source = "effect A : WIND\n{\n    float on (gate);\n}\n"
                               "float4 x;\n"
                               "effect B : HOLES\n{\n    flaot on (gate);\n}\n"
                               "  effect C : DITHER { float on (gate);\n}\n";
    core::Array<ShaderEffectBlock> const blocks = ParseShaderEffects(View(source));
    ASSERT_EQ(blocks.Size(), 3u);
    EXPECT_EQ(Text(blocks[0].effect.name), "A");
    EXPECT_EQ(Text(blocks[1].effect.name), "B");
    EXPECT_FALSE(blocks[1].IsOk());
    EXPECT_EQ(blocks[1].line, 6u);
    EXPECT_EQ(Text(blocks[2].effect.name), "C");
    EXPECT_EQ(blocks[2].line, 10u);
    EXPECT_EQ(blocks[2].endLine, 11u);
    // A start inside A's first line finds the next block whose line begins after it.
    ShaderEffectBlock const fromInside = ParseShaderEffect(View(source), 3);
    EXPECT_EQ(Text(fromInside.effect.name), "B");
    EXPECT_EQ(fromInside.line, 6u);
    EXPECT_FALSE(ParseShaderEffect(View(source), source.size()).found);
}

TEST(ShaderEffectParserTest, NumbersReadWholeOrNotAtAll)
{
    struct Case
    {
        char const* text;
        bool ok;
        float value;
        usize position;
    };
    Case const cases[] = {
        {" 1.5;", true, 1.5f, 4}, {"-2", true, -2.0f, 2},      {"+3.25", true, 3.25f, 5}, {"1e3", true, 1000.0f, 3},
        {"2.5E-1", true, 0.25f, 6}, {".5", true, 0.5f, 2},      {"1.2.3", false, 0, 0},    {"  -", false, 0, 2},
        {"1e", false, 0, 0},        {"abc", false, 0, 0},       {"++1", false, 0, 0},      {"1e999", false, 0, 0},
        {"  7x", true, 7.0f, 3},    {"-0.5)", true, -0.5f, 4},  {"1..", false, 0, 0},      {"-1.5e2", true, -150.0f, 6},
        {"+.", false, 0, 0},        {"-", false, 0, 0},         {"12,3", true, 12.0f, 2},  {"0.25]", true, 0.25f, 4},
    };
    for (Case const& test : cases)
    {
        detail::LineReader reader(StringView(reinterpret_cast<char8_t const*>(test.text)));
        f32 value = -7.0f;
        EXPECT_EQ(reader.Number(value), test.ok) << test.text;
        if (test.ok)
        {
            EXPECT_EQ(value, test.value) << test.text;
        }
        EXPECT_EQ(reader.position, test.position) << test.text;
    }
}

// Plain decimals of up to 15 digits and longer ones alike read as the C
// library's conversion of the same text, narrowed to float.
TEST(ShaderEffectParserTest, DecimalsReadAsTheLibraryConvertsThem)
{
    char const* const cases[] = {"0.1",
                                 "0.3",
                                 "-0.0",
                                 "0",
                                 "5.",
                                 "-.75",
                                 "3.14159265358979",
                                 "123456789012345",
                                 "1234567890123456",
                                 "0.000000000000001",
                                 "0.0000000000000001",
                                 "16777217",
                                 "0.1000000000000000055511151231257827",
                                 "340282356779733661637539395458142568448",
                                 "2.5000000000000001",
                                 "1.00000005960464477539062"};
    for (char const* text : cases)
    {
        detail::LineReader reader(StringView(reinterpret_cast<char8_t const*>(text)));
        f32 value = -7.0f;
        ASSERT_TRUE(reader.Number(value)) << text;
        f32 const expected = static_cast<f32>(std::strtod(text, nullptr));
        EXPECT_EQ(value, expected) << text;
        EXPECT_EQ(std::signbit(value), std::signbit(expected)) << text;
        EXPECT_EQ(reader.position, std::string(text).size()) << text;
    }
}

} // namespace
} // namespace foundation::shaders
