/*
 * Checks the parser for effect blocks in shader text: finding a block, reading its header and
 * declarations, reporting errors with their lines, and laying out the uniforms. Small tables pin
 * exact messages and offsets. Long generated texts move the keyword and the ends of lines through
 * many byte positions, with lines and offsets counted separately by the test. A plain second
 * reader of the declaration grammar, built on std::string, gives the expected properties and
 * errors for fixed and random lines; a change of the grammar or of a message has to be made there
 * as well.
 */
#include "Foundation/Shaders/Properties.h"
#include "Support/StdText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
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

// Keeps the parser's order, so comparing two lists checks the sequence of the errors along with
// their lines and texts.
Errors ErrorsOf(ShaderEffectBlock const& block)
{
    Errors errors;
    for (ShaderPropertyError const& error : block.errors)
        errors.emplace_back(error.line, Text(error.message));
    return errors;
}

// Written out instead of built from the flag table, so a renamed or reordered flag shows up as a
// changed message.
std::string const kFlagList =
    "(SKINNED, INSTANCED, ALPHA_TEST, GBUFFER, NORMAL_MAP, EMISSIVE, VERTEX_COLORS, RECEIVE_SHADOWS, WIND, HOLES, "
    "DITHER)";
// Also lists the three resource types, which an effect refuses: this message is about words that
// are no type at all.
std::string const kTypeList = "(float, float2, float3, float4, int, Color, ColorHdr, Texture, TextureCube, Sampler)";

// One block per source; the gate keeps blocks about other things quiet.
std::string Block(std::string const& body, std::string const& header = "effect Test : WIND")
{
    return header + "\n{\n" + body + "    float on = 1 (gate);\n}\n";
}

// One source and the complete list of errors it must give; an empty list means that it reads
// without complaint.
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
        // A block counts as found even when its header or body is wrong; the errors alone tell
        // whether it can be used.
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
    // A letter, digit or underscore after the keyword makes it another word, so "effects" and
    // "effect_x" do not count. Blanks before it do no harm, and a bracket, a line feed or the end
    // of the text may follow it.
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
        // Both functions have to agree on each text: one gives a quick yes or no, the other reads
        // the whole block.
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
    // Four lines that contain the keyword's letters without starting a block. Their number is part
    // of the line count below, so a line added here has to be added there too.
    std::string const lookAlikes = "float4 effect = 1; // effect Test : WIND\n"
                                   "effect2 : WIND\n"
                                   "\t  effects\r\n"
                                   "neffect\n";
    // Twenty pad lengths cover each offset within sixteen bytes with some to spare. The indents
    // add blanks between the line feed and the keyword, one of them a long run.
    for (unsigned pad = 0; pad < 20; ++pad)
        for (char const* indent : {"", "  ", "\t \r", "                   "})
        {
            std::string source;
            unsigned lines = 0;
            for (unsigned l = 0; l < 40; ++l, ++lines)
                source += "    float4 value" + std::to_string(l) + " = mul(input.position, View.viewProjection);\n";
            source += std::string(pad, 'x') + "\n";
            source += lookAlikes;
            // One line of padding and the four look-alike lines.
            lines += 1 + 4;
            source += indent + Block("");
            core::Array<ShaderEffectBlock> const blocks = ParseShaderEffects(View(source));
            ASSERT_EQ(blocks.Size(), 1u) << pad << " '" << indent << "'";
            EXPECT_TRUE(blocks[0].IsOk()) << pad;
            // The variable counts the line feeds before the block, and lines are numbered from 1,
            // hence the + 1.
            EXPECT_EQ(blocks[0].line, lines + 1) << pad << " '" << indent << "'";
            // begin is the first byte of the block's line, indent included, not the first byte of
            // the keyword.
            EXPECT_EQ(blocks[0].begin, source.size() - Block("").size() - std::string(indent).size()) << pad;
            EXPECT_TRUE(HasShaderEffect(View(source))) << pad;
            // The same text without the block, blanks at its end included, must give no match; so
            // the look-alikes alone do not set it off.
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
    // 200 lines of more than 60 bytes each come to over 12,000 bytes, well past the 8 KiB named
    // above.
    for (unsigned l = 0; l < 200; ++l)
        body += "    float4 value" + std::to_string(l) + " = mul(input.position, View.viewProjection);\n";
    for (unsigned pad = 0; pad < 70; ++pad)
    {
        std::string source = body;
        // "e....t" pairs that are no keyword, each at another offset.
        source += std::string(pad, ' ') + "float4 ejecta; effect0 = exit;\n" + std::string(pad, 'x') + "\n";
        // Taken before the block is added. The text ends with a line feed here, so this is both
        // the start of a line and the first byte of the keyword.
        std::size_t const begin = source.size();
        source += Block("");
        unsigned const line = 1 + static_cast<unsigned>(std::count(source.begin(), source.begin() + begin, '\n'));
        core::Array<ShaderEffectBlock> const blocks = ParseShaderEffects(View(source));
        ASSERT_EQ(blocks.Size(), 1u) << pad;
        EXPECT_TRUE(blocks[0].IsOk()) << pad;
        EXPECT_EQ(blocks[0].line, line) << pad;
        EXPECT_EQ(blocks[0].begin, begin) << pad;
        // The empty block has four lines (header, brace, gate, closing brace), so its last one is
        // three after its first.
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
        // The message is put together only when the assertion fails, so errors[0] is read only
        // when there is an error.
        ASSERT_TRUE(commented.IsOk()) << blanks << ": " << Text(commented.errors[0].message);
        // The two are "strength" and the gate "on"; the "float x" inside the comment must not
        // become a third.
        ASSERT_EQ(commented.effect.properties.Size(), 2u) << blanks;
        EXPECT_EQ(Text(commented.effect.properties[0].name), "strength") << blanks;
        EXPECT_EQ(commented.effect.properties[0].rangeMax, 1.0f) << blanks;

        // A single slash starts no comment, so "/ 2" is text after the semicolon and the line is
        // refused.
        ShaderEffectBlock const slash =
            ParseShaderEffect(View(Block("    float strength = 0.5;" + gap + "/ 2\n")), 0);
        EXPECT_EQ(ErrorsOf(slash), (Errors{{3, "one declaration per line"}})) << blanks;
    }
}

TEST(ShaderEffectParserTest, PropertiesKeepDefaultsRangesAndLayout)
{
    // Each type appears with the form of default it allows, and the sizes are mixed so that rows
    // are left partly empty. Text before and after the block makes begin, line and end differ from
    // the values they would have in a text of just the block.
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
    // "float4 before;" and its line feed are 15 bytes.
    EXPECT_EQ(block.begin, 15u);
    EXPECT_EQ(block.line, 2u);
    EXPECT_EQ(block.endLine, 11u);
    // The end lies behind the line feed of the closing line, so the rest starts right with the
    // next line.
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
    // The offsets step by step: the float3 fits at 4 and fills the row up to 16; the float2 takes
    // 16 to 24; a Color of 16 bytes at 24 would cross 32, so it moves to 32; then come 48, 64 and
    // 68. The data ends at 72 and is rounded up to 80. The tint's three numbers get alpha 1, and
    // glow has its type's default.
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
    // Without brackets there is no range; the flag says so, since 0 is also a possible limit.
    EXPECT_EQ(effect.properties[1].hasRange, 0);
    EXPECT_EQ(effect.dataSize, 80u);
    ASSERT_NE(effect.Gate(), nullptr);
    EXPECT_EQ(Text(effect.Gate()->name), "enabled");
    // Compared by address: the result points into the effect's own array and is no copy, so it
    // holds only as long as that array stays as it is.
    EXPECT_EQ(effect.FindProperty(u8"tint"), &effect.properties[3]);
    // Names are compared with their case.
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
    // The offsets are those of the listed properties without the gate, which the loop adds as a
    // last line. In the second case the float3 would run from 8 to 20 and cross 16, so it starts
    // at 16; in the fourth a float fills the 4 bytes left at 12.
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
        // The gate was declared last, so its index is the number of offsets listed.
        u32 const gateOffset = block.effect.properties[test.offsets.size()].offset;
        // The gate may open a new row. After float3 and float it sits at 16, and (16 + 4 + 15) /
        // 16 * 16 = 32 is more than the 16 in the table; in the first case it sits at 24 and the
        // size stays 32.
        EXPECT_EQ(block.effect.dataSize, std::max(test.uniformSize, (gateOffset + 4 + 15) / 16 * 16)) << test.body;
    }
}

TEST(ShaderEffectParserTest, UnclosedBlockLaysNothingOut)
{
    // The declarations and the gate are correct, so the missing } is the one error to expect.
    std::string const source = "effect T : WIND\n{\n    float a;\n    float3 b;\n    float on (gate);\n";
    ShaderEffectBlock const block = ParseShaderEffect(View(source), 0);
    EXPECT_TRUE(block.found);
    EXPECT_EQ(block.errors.Size(), 1u);
    // Without a closing brace the block takes in the rest of the text, so a search that goes on
    // from its end finds no second block.
    EXPECT_EQ(block.end, source.size());
    EXPECT_EQ(block.effect.dataSize, 0u);
    // The properties are still listed, but with offset and size 0: a caller must not use the
    // layout before it has checked the errors.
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
    // B has a misspelt type. Its name is read all the same, and the search goes on to C behind it.
    EXPECT_FALSE(blocks[1].IsOk());
    EXPECT_EQ(blocks[1].line, 6u);
    EXPECT_EQ(Text(blocks[2].effect.name), "C");
    EXPECT_EQ(blocks[2].line, 10u);
    EXPECT_EQ(blocks[2].endLine, 11u);
    // A start inside A's first line finds the next block whose line begins after it.
    ShaderEffectBlock const fromInside = ParseShaderEffect(View(source), 3);
    EXPECT_EQ(Text(fromInside.effect.name), "B");
    EXPECT_EQ(fromInside.line, 6u);
    // A start at the very end is allowed and finds nothing.
    EXPECT_FALSE(ParseShaderEffect(View(source), source.size()).found);
}

// The declaration grammar read plainly, one step at a time over a
// std::string, as the reference for the parser's own reader: what a body of
// lines yields, properties and messages alike.
struct ReferenceProperty
{
    std::string name;
    // The code from the type table below; a stored property has one from 0 to 6, because resources
    // are refused before they get here.
    int type = 0;
    float defaults[4] = {0, 0, 0, 0};
    bool hasRange = false;
    float rangeMin = 0;
    float rangeMax = 0;
    unsigned line = 0;
};

// What reading the lines of a body has yielded so far: the accepted properties and the errors,
// both in line order.
struct ReferenceBody
{
    std::vector<ReferenceProperty> properties;
    Errors errors;
    // Counts each "(" at the place of a marker, also when the word in it is wrong. With a misspelt
    // marker the count is 1 and the missing-gate message is left out.
    unsigned markers = 0;
    // Positions in properties of the gates that were accepted; the second one supplies the line
    // for the "one (gate)" message.
    std::vector<std::size_t> gates;
};

// components is how many numbers a default needs. It is 0 for resources, which are refused before
// a default is looked at.
struct ReferenceType
{
    char const* keyword;
    int code;
    unsigned components;
};

// The rules below test the codes directly: 0 and 4 may have a range, 0 may be the gate, 5 and 6
// are the colours, and from 7 on come the resources. A change of the numbering has to be carried
// through there.
ReferenceType const kReferenceTypes[] = {{"float", 0, 1},    {"float2", 1, 2},   {"float3", 2, 3},       {"float4", 3, 4},
                                         {"int", 4, 1},      {"Color", 5, 4},    {"ColorHdr", 6, 4},     {"Texture", 7, 0},
                                         {"TextureCube", 8, 0}, {"Sampler", 9, 0}};

// Neither a line feed nor a form feed is a blank: the first ends the line, the second is refused
// as text.
bool ReferenceBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// Plain ASCII tests, independent of the locale. Bytes above 0x7F are no letters, so a name ends in
// front of them.
bool ReferenceLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool ReferenceDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads one line from left to right and stops at the first thing that is wrong, so a line gives at
// most one message. The property is stored at the very end; a refused line leaves nothing behind,
// and its name stays free for a later line.
void ReferenceDeclaration(std::string const& text, unsigned line, ReferenceBody& body)
{
    std::size_t at = 0;
    std::size_t const size = text.size();
    auto const skip = [&] {
        while (at < size && ReferenceBlank(text[at]))
            ++at;
    };
    auto const identifier = [&] {
        skip();
        std::size_t const start = at;
        if (at < size && ReferenceLetter(text[at]))
            while (at < size && (ReferenceLetter(text[at]) || ReferenceDigit(text[at])))
                ++at;
        return text.substr(start, at - start);
    };
    // Leaves a character that does not match in place, so the next rule can look at it; blanks
    // before it stay skipped.
    auto const take = [&](char c) {
        skip();
        if (at < size && text[at] == c)
        {
            ++at;
            return true;
        }
        return false;
    };
    // Sign, digits and points, an exponent; the whole of it converts or
    // nothing is read.
    auto const number = [&](float& out) {
        skip();
        std::size_t end = at;
        if (end < size && (text[end] == '+' || text[end] == '-'))
            ++end;
        bool digit = false;
        // Takes in all points, not just one. "1.2.3" is thus one stretch, of which the conversion
        // reads "1.2", and the test for the end refuses the whole instead of leaving ".3" behind.
        for (; end < size && (ReferenceDigit(text[end]) || text[end] == '.'); ++end)
            digit = digit || ReferenceDigit(text[end]);
        if (!digit)
            return false;
        // The exponent's digits are not demanded here: for "1e" the conversion stops before the e
        // and the end test refuses it.
        if (end < size && (text[end] == 'e' || text[end] == 'E'))
        {
            ++end;
            if (end < size && (text[end] == '+' || text[end] == '-'))
                ++end;
            while (end < size && ReferenceDigit(text[end]))
                ++end;
        }
        // std::from_chars takes a minus but no plus, so a plus is stepped over. Reading text[at]
        // is in range because a digit has been found by now.
        char const* const first = text.data() + at + (text[at] == '+' ? 1 : 0);
        double value = 0;
        std::from_chars_result const result = std::from_chars(first, text.data() + end, value);
        // The first test refuses values out of range, such as 1e999, the second those read only in
        // part.
        if (result.ec != std::errc() || result.ptr != text.data() + end)
            return false;
        // Read as double and narrowed afterwards; reading straight to float could round some texts
        // differently from the values compared here.
        out = static_cast<float>(value);
        at = end;
        return true;
    };
    auto const fail = [&](std::string message) { body.errors.emplace_back(line, std::move(message)); };

    std::string const keyword = identifier();
    ReferenceType const* type = nullptr;
    // Compares whole words, so "floats" and "float5" match nothing and type stays null.
    for (ReferenceType const& candidate : kReferenceTypes)
        if (keyword == candidate.keyword)
            type = &candidate;
    if (type == nullptr)
        return fail("unknown property type '" + keyword + "' " + kTypeList);
    // Decided before the name is read: "Texture t = 1;" gets this message and none about its
    // default.
    if (type->code >= 7)
        return fail("'" + keyword +
                    "' is not a uniform: an effect takes uniforms only (float, float2, float3, float4, int, Color, "
                    "ColorHdr)");
    ReferenceProperty property;
    property.name = identifier();
    property.type = type->code;
    property.line = line;
    if (property.name.empty())
        return fail("a property needs a name after its type");
    // Looks at accepted properties only, and comes before the marker is counted. If a gate line
    // repeats a name, the block also gets the missing-gate message.
    for (ReferenceProperty const& existing : body.properties)
        if (existing.name == property.name)
            return fail("'" + property.name + "' is declared twice");
    // What a declaration without "=" gets: Color is 1 in all four components, ColorHdr 0 with
    // alpha 1, and the others stay 0.
    if (type->code == 5)
        std::fill(property.defaults, property.defaults + 4, 1.0f);
    if (type->code == 6)
        property.defaults[3] = 1.0f;
    if (take('='))
    {
        float values[4] = {0, 0, 0, 0};
        unsigned count = 0;
        if (take('('))
        {
            for (;;)
            {
                // count is at most 3 here, since a comma after the fourth number is refused below.
                // "()" and "(1,)" both end here because no number follows.
                if (!number(values[count]))
                    return fail("a default is a number or (a, b, ...)");
                ++count;
                if (take(','))
                {
                    if (count == 4)
                        return fail("a default is a number or (a, b, ...)");
                    continue;
                }
                if (take(')'))
                    break;
                return fail("a default's ( has no )");
            }
        }
        else if (number(values[0]))
        {
            count = 1;
        }
        else
        {
            return fail("a default is a number or (a, b, ...)");
        }
        // Colours may leave out alpha: (1, 0.5, 0.25) is accepted as three numbers and gets alpha
        // 1 below. For other types the count has to match exactly, so "float x = (1)" is fine and
        // "float2 s = (1)" is not.
        bool const noAlpha = count == 3 && (type->code == 5 || type->code == 6);
        if (count != type->components && !noAlpha)
            return fail("'" + property.name + "' is a " + keyword + ": its default needs " +
                        std::to_string(type->components) + (type->components == 1 ? " value" : " values"));
        // Copies all four numbers, so a given default replaces the type's own completely, and
        // components it does not have stay 0.
        std::copy(values, values + 4, property.defaults);
        if (noAlpha)
            property.defaults[3] = 1.0f;
    }
    if (take('['))
    {
        if (type->code != 0 && type->code != 4)
            return fail("a [min, max] range is for a float or an int");
        // The || chain stops at the first part that fails, so the tokens are taken strictly in
        // this order.
        if (!number(property.rangeMin) || !take(',') || !number(property.rangeMax) || !take(']'))
            return fail("a range is [min, max]");
        // Equal limits are allowed. They are compared after narrowing to float, so two texts that
        // give the same float count as equal.
        if (property.rangeMin > property.rangeMax)
            return fail("a range's min is above its max");
        property.hasRange = true;
    }
    bool gate = false;
    // The marker comes after the range. In "float x = 1 (gate) [0, 1];" the "[" stands where the
    // semicolon has to be, and that is the message.
    if (take('('))
    {
        // Counted before the word is checked, so a wrong marker counts as an attempt at one.
        ++body.markers;
        if (identifier() != "gate" || !take(')'))
            return fail("the only marker is (gate)");
        if (type->code != 0)
            return fail("the (gate) is a float: the effect is on while it is above zero");
        gate = true;
    }
    if (!take(';'))
        return fail("a declaration ends with ;");
    // Comments and trailing blanks were cut by the caller, so whatever is left here is a second
    // declaration or stray text.
    skip();
    if (at != size)
        return fail("one declaration per line");
    // The size before the push is the index this property is about to get. Done only now, so a
    // line refused for its ending adds no gate.
    if (gate)
        body.gates.push_back(body.properties.size());
    body.properties.push_back(property);
}

// A block's body from the line after its "{" on line `line`: each line cut
// at its first "//" and trimmed; true when a "}" closed it.
bool ReferenceBodyOf(std::string const& source, std::size_t from, unsigned line, ReferenceBody& body)
{
    // from == size is still a turn: it reads the empty line after a last line feed. Then from
    // moves past the size, which ends the loop.
    while (from <= source.size())
    {
        std::size_t feed = source.find('\n', from);
        if (feed == std::string::npos)
            feed = source.size();
        std::string text = source.substr(from, feed - from);
        // Without a comment find gives npos, and min makes that the whole length.
        text = text.substr(0, std::min(text.find("//"), text.size()));
        std::size_t first = 0;
        std::size_t last = text.size();
        while (first < last && ReferenceBlank(text[first]))
            ++first;
        while (last > first && ReferenceBlank(text[last - 1]))
            --last;
        text = text.substr(first, last - first);
        // Tested before the declaration grammar, so a } as the first character closes the block
        // whatever follows it; the rest of that line is an error but does not keep the block open.
        if (!text.empty() && text[0] == '}')
        {
            if (text.size() > 1)
                body.errors.emplace_back(line, "nothing may follow the block's }");
            return true;
        }
        if (!text.empty())
            ReferenceDeclaration(text, line, body);
        // Empty lines and pure comments also come through here, so the line number keeps in step
        // with the text.
        from = feed + 1;
        ++line;
    }
    return false;
}

// Every declaration shape the grammar knows, the unusual ones (tabs, blanks
// between every token, numbers the short reader hands on, names past the
// inline room and past a 64-byte look) and malformed ones; each in a block
// with leading blanks that move its ";" across a 64-byte look, with a
// comment, with CRLF, and at the very end of the text. The parser's blocks
// are what the plain reading of the same lines gives.
TEST(ShaderEffectParserTest, DeclarationsReadAsThePlainGrammarReadsThem)
{
    std::string const longName(40, 'n');
    // 1 + 99 + 1 = 101 bytes, longer than a 64-byte look; the digit at its end shows whether the
    // name was read to its last character.
    std::string const heapName = "a" + std::string(99, '_') + "9";
    // Two entries contain a zero byte and therefore state their length, 9 and 13; built from the
    // literal alone, the string would end at the zero.
    std::string const declarations[] = {
        // Well formed.
        "float strength = 0.5 [0, 1];", "float3 direction = (1, 0, 0);", "Color tint = (1, 0.5, 0.25);",
        "Color tint = (1, 0.5, 0.25, 0.5);", "ColorHdr glow;", "ColorHdr glow = (2, 3, 4);", "Color plain;",
        "int count = 3 [1, 8];", "float2 size = (1.5, -2);", "float4 v = (1,2,3,4);", "float x;", "float g = 1 (gate);",
        "float g (gate);", "float r [0, 1] (gate);", "float r = 0.25 [0, 1] (gate);", "int  \t count\t=\t-7\t;",
        "float\tx\t=\t1;", "float x=1;", "float x = 1 ;", "float x = ( 1 ) [ -2 , 2 ] ( gate ) ;",
        "Color c = ( 1 , 2 , 3 ) ;", "float x = (1);", "float x = -0;", "float x = -.5;", "float x = 5.;",
        "float x = .25;", "float x = 1e3;", "float x = +2;", "float x = 2.5E-1;", "float x = 1234567890123456;",
        "float x = 123456789012345;", "float x = 0.000000000000001;", "float x = 3.14159265358979;",
        "float x = 123456789012345678901;", "float x = 0.1000000000000000055511151231257827;",
        "float x = 1.00000005960464477539062;",
        "float x = 0.1 [0.1, 0.1];", "float x = 1 [-1e2, +1e2];", "float2 _under_score9 = (0, 0);",
        "float " + longName + " = 1;", "float2 " + heapName + " = (1, 2);", "float " + heapName + longName + " (gate);",
        "float on = 1;",
        // Malformed.
        "flaot x;", "floats x;", "Float x;", "floatspeed;", "float2x;", "float5 x;", "float1 x;", "int2 x;",
        "intx;", "Colorful c;", "ColorHdrx;", "ColorHd x;", "ColorHDR x;", "in t;", "Texture t;", "TextureCube c;", "Sampler s;", "Texture t = 1;", "float;",
        "float = 1;", "float 9x;", "float x", "float x = ;", "float x = 1 2;", "float x = (1, 2;", "float x = (1 2);",
        "float4 v = (1, 2, 3, 4, 5);", "float x = (1,);", "float x = ();", "float x = (;", "Color c = 1;",
        "Color c = (1, 2);", "float2 s = (1);", "float3 s = (1, 2, 3, 4);", "float2 s [0, 1];", "Color c [0, 1];",
        "float x [0 1];", "float x [2, 1];", "float x [0, 1;", "float x [0, ];", "float x [, 1];", "float x [0, 1] [0, 1];",
        "float x (gaet);", "float x (gate;", "float x (gates);", "float x ();", "int x (gate);", "float2 x (gate);",
        "float x (gate) (gate);", "float x = 1 (gate) [0, 1];", "float x; float y;", "float x;;", "float x; 2",
        "float x = 1.2.3;", "float x = 1..;", "float x = 1e;", "float x = 1e999;", "float x = --1;", "float x = +-1;",
        "float x = -;", "float x = 1x;", "float x = 0x10;", "float x = 1 = 2;", "x", ";", "float", "float x y;",
        "float x = 1;\x01", "float \xC3\xA9 = 1;", std::string("float x\0;", 9), std::string("float x = 1\0;", 13),
        "float x = 1 [0, 1]", "float x = 1 (gate)", "float x = (1, 2, 3, 4);", "int i = 1.5 [0.5, 0.25];",
    };
    std::string const header = "effect Test : WIND\n{\n";
    std::string const gateLine = "    float on = 1 (gate);\n";
    // What surrounds a declaration: text before and after it, whether the gate line comes first,
    // and whether a } follows when it does.
    struct Layout
    {
        std::string prefix;
        std::string suffix;
        bool gateFirst;
        bool closed;
    };
    // The two unclosed layouts put the gate first, so the tested declaration ends the text, once
    // without even a line feed. The suffix "\n}" closes the block early: the gate line then
    // follows the } on the same line and counts as stray text, not as a gate.
    std::vector<Layout> layouts = {{"\t", "\r\n", false, true},  {"", " // a note; float y;\r\n", false, true},
                                   {" ", "\n", true, false},     {"  ", "", true, false},
                                   {"", "\n}", false, true},     {"\t \r", "\t\r\n", false, true}};
    // Widths around 16, 32, 48 and 64, with steps between, so that for declarations of different
    // lengths the semicolon falls on both sides of a 64-byte border.
    for (std::size_t blanks : {0, 1, 4, 15, 16, 17, 31, 32, 33, 40, 47, 48, 55, 56, 60, 63, 64, 65, 70})
        layouts.push_back({std::string(blanks, ' '), "\n", false, true});
    for (std::string const& declaration : declarations)
        for (Layout const& layout : layouts)
        {
            std::string source = header + (layout.gateFirst ? gateLine : "") + layout.prefix + declaration + layout.suffix;
            if (!layout.gateFirst)
                source += gateLine + "}\n";
            else if (layout.closed)
                source += "\n}\n";
            ReferenceBody expected;
            bool const closed = ReferenceBodyOf(source, header.size(), 3, expected);
            if (!closed)
                expected.errors.emplace_back(1, "the effect block has no closing }");
            // A missing gate is reported only for a closed block, a second gate also for an open
            // one. With "float on = 1;" before the gate line, that line is refused as a repeated
            // name before its marker counts, so both messages are expected.
            if (closed && expected.markers == 0)
                expected.errors.emplace_back(1, "an effect needs one float property marked (gate): the value that "
                                                "turns it on");
            else if (expected.gates.size() > 1)
                expected.errors.emplace_back(expected.properties[expected.gates[1]].line,
                                             "an effect has one (gate); '" +
                                                 expected.properties[expected.gates[0]].name + "' is it already");

            std::string const label = "'" + layout.prefix + declaration + layout.suffix + "'";
            core::Array<ShaderEffectBlock> const blocks = ParseShaderEffects(View(source));
            ASSERT_EQ(blocks.Size(), 1u) << label;
            ShaderEffectBlock const& block = blocks[0];
            EXPECT_EQ(ErrorsOf(block), expected.errors) << label;
            ASSERT_EQ(block.effect.properties.Size(), expected.properties.size()) << label;
            for (std::size_t i = 0; i < expected.properties.size(); ++i)
            {
                ShaderProperty const& property = block.effect.properties[i];
                ReferenceProperty const& reference = expected.properties[i];
                EXPECT_EQ(Text(property.name), reference.name) << label;
                EXPECT_EQ(property.type, reference.type) << label;
                EXPECT_EQ(property.line, reference.line) << label;
                for (int c = 0; c < 4; ++c)
                {
                    EXPECT_EQ(property.defaultValue[c], reference.defaults[c]) << label << " component " << c;
                    // 0 and -0 compare equal, so the sign is checked on its own; "-0" has to keep
                    // it.
                    EXPECT_EQ(std::signbit(property.defaultValue[c]), std::signbit(reference.defaults[c])) << label;
                }
                EXPECT_EQ(property.hasRange != 0, reference.hasRange) << label;
                EXPECT_EQ(property.rangeMin, reference.rangeMin) << label;
                EXPECT_EQ(property.rangeMax, reference.rangeMax) << label;
            }
            // The index of the first accepted gate, or kNoGate when the block has none.
            EXPECT_EQ(block.effect.gate, expected.gates.empty() ? kNoGate : static_cast<u32>(expected.gates[0]))
                << label;
        }
}

// Headers of every shape around the common "<Name> : <FLAG>": each flag and
// near misses of them, blanks of each kind or none between the tokens,
// comments, slashes, trailing text, bytes above 0x7F, lengths on both sides
// of 32 bytes, and blocks with and without 48 bytes of text after their
// header. Each block's name, flag and errors are those the general header
// reader gives for the same header text.
TEST(ShaderEffectParserTest, HeadersReadAsTheGeneralReaderReadsThem)
{
    // Near misses: one letter short, one too many, one wrong at the end, a digit or an underscore
    // attached, bytes that are no letters, and no flag at all. The real names are added below.
    std::vector<std::string> flags = {"",
                                      "WIN",
                                      "WINDS",
                                      "wind",
                                      "SKINNED_",
                                      "SKINNEDX",
                                      "XSKINNED",
                                      "HOLE5",
                                      "SKINNEE",
                                      "ALPHA_TESU",
                                      "RECEIVE_SHADOWSX",
                                      "RECEIVE_SHADOWS_X",
                                      "WIND\xC3\xA9",
                                      "9WIND"};
    for (ShaderFlagName const& entry : kShaderFlagNames)
        flags.push_back(Text(entry.name));
    // Valid names, a long one, one that starts with a digit, an empty one, and two that contain
    // bytes above 0x7F.
    std::string const names[] = {"A", "Fx0", "_x9", std::string(20, 'n'), "9x", "", "F\xC3\xA9", "x\xE9"};
    // A form feed is no blank.
    std::string const blanks[] = {" ", "", "\t", "\r", " \t\r  ", "\f"};
    // Text after the flag. A comment is fine, a lone slash or a word is not, and " {" brings the
    // opening brace onto the header line.
    std::string const tails[] = {"", " ", "\r", " x", " // note", "//", "/", " :", " {", " WIND"};
    // Anything but the colon makes the general reader refuse the header.
    char const* const colons[] = {":", "="};
    std::string const body = "\n    float on = 1 (gate);\n}\n";
    std::string const after(64, ' ');
    std::size_t cases = 0;
    for (std::string const& flag : flags)
        for (std::string const& name : names)
            for (std::string const& blank : blanks)
                for (char const* colon : colons)
                    for (std::string const& tail : tails)
                        for (std::size_t lead : {1, 6, 14})
                            for (bool const more : {false, true})
                            {
                                // At least one blank comes first, else keyword and name would be a
                                // single word. With a lead of 6 the blank after the colon is left
                                // out, so the two sides of the colon are also tried unlike each
                                // other.
                                std::string const header = std::string(lead, ' ') + name + blank + colon +
                                                           (lead == 6 ? "" : blank) + flag + tail;
                                // When the tail already opened the block, a second brace must not
                                // be added, or it would be read as a declaration.
                                bool const braced = header.find('{') != std::string::npos;
                                std::string const source =
                                    "effect" + header + (braced ? "" : "\n{") + body + (more ? after : "");
                                // The general reader is given the header up to its brace, as the parser cuts it.
                                std::string const cut = header.substr(0, std::min(header.find('{'), header.size()));
                                ShaderEffect expected;
                                core::Array<ShaderPropertyError> expectedErrors;
                                detail::ParseEffectHeader(View(cut), 1, expected, expectedErrors);
                                Errors reference;
                                for (ShaderPropertyError const& error : expectedErrors)
                                    reference.emplace_back(error.line, Text(error.message));

                                ShaderEffectBlock const block = ParseShaderEffect(View(source), 0);
                                std::string const label = "'" + header + "'" + (more ? " with text after" : "");
                                ASSERT_TRUE(block.found) << label;
                                EXPECT_EQ(ErrorsOf(block), reference) << label;
                                EXPECT_EQ(Text(block.effect.name), Text(expected.name)) << label;
                                EXPECT_EQ(block.effect.flag, expected.flag) << label;
                                // The gate in the body is read even when the header is refused, so
                                // one property is expected in each case.
                                EXPECT_EQ(block.effect.properties.Size(), 1u) << label;
                                // Counts the headers without errors, so the check after the loops
                                // can tell that the comparison was not made over refusals alone.
                                cases += reference.empty() ? 1 : 0;
                            }
    // Many of them are well formed.
    EXPECT_GE(cases, 1000u);
}

// A "//" cuts a header or a block's last lines wherever it stands; a lone
// slash, or two apart, is text. The header is short, the lines are at the
// text's end: both are cut without the 64-byte look.
TEST(ShaderEffectParserTest, ShortTextsAreCutAtTheirFirstSlashPair)
{
    // Pairs at the start, in the middle and after a lone slash, besides slashes that form no pair.
    // "+" is a character next to the slash in ASCII order, near enough to be mistaken by a
    // careless byte test.
    static char const* const kTails[] = {"", "//", "// x", "//x//", "/", "/ /", "+", "+//", "/x/", "///", "/ //"};
    for (char const* tail : kTails)
        for (std::size_t gap = 0; gap < 12; ++gap)
        {
            std::string const extra = std::string(gap, ' ') + tail;
            // Works out the expected cut independently: what stands before the first "//" has to
            // be blank. With "/ //" a slash remains in front, so the line is an error; with
            // "//x//" nothing remains.
            std::string const before = extra.substr(0, std::min(extra.find("//"), extra.size()));
            bool const clean = before.find_first_not_of(' ') == std::string::npos;
            std::string const label = "'" + extra + "'";

            std::string const header = "effect A : WIND" + extra + "\n{\n    float on = 1 (gate);\n}\n";
            Errors const headerErrors =
                clean ? Errors{} : Errors{{1, "nothing may follow an effect's flag but its {"}};
            EXPECT_EQ(ErrorsOf(ParseShaderEffect(View(header), 0)), headerErrors) << label;

            // The body's last line, unclosed, at the very end of the text.
            std::string const last = "effect A : WIND\n{\n    float on = 1 (gate);\nfloat x;" + extra;
            Errors lastErrors = clean ? Errors{} : Errors{{4, "one declaration per line"}};
            // Added last because the missing } is found after the lines have been read. The gate
            // is there, so no further message follows.
            lastErrors.emplace_back(1, "the effect block has no closing }");
            ShaderEffectBlock const block = ParseShaderEffect(View(last), 0);
            EXPECT_EQ(ErrorsOf(block), lastErrors) << label;
            // "float x;" is stored only if nothing but blanks follows it; the gate is there either
            // way.
            EXPECT_EQ(block.effect.properties.Size(), clean ? 2u : 1u) << label;
        }
}

// Lines strung from the grammar's own tokens at random, most of them nearly
// right, read as the plain reading of the grammar reads them.
TEST(ShaderEffectParserTest, RandomTokenLinesReadAsThePlainGrammarReadsThem)
{
    // The first seven entries have to stay the uniform types, since the start of a line is picked
    // from them. Tokens listed twice come up twice as often. "//" and "}" can cut a line short or
    // close the block early.
    static char const* const kTokens[] = {
        "float", "float2", "float3", "float4", "int", "Color", "ColorHdr", "Texture", "Sampler", "floa", "x", "on",
        "speed", "_a9", "gate", "=", "=", "(", "(", ")", ")", ",", ",", "[", "]", ";", ";", " ", " ", "\t", "0", "1", "7",
        "-1", "0.5", "-.25", "5.", "1e2", "+3", "1.2.3", "123456789012345678", "-", ".", "e", "//", "/", "}", "\r"};
    // A fixed start value, so a failure comes back in the next run of the same build.
    u32 state = 2024;
    auto const next = [&state](u32 bound) {
        state = state * 1664525u + 1013904223u;
        // Drops the lowest 8 bits: in a generator of this kind, with arithmetic modulo 2^32, the
        // low bits repeat after very few steps.
        return (state >> 8) % bound;
    };
    std::size_t read = 0;
    for (int round = 0; round < 4000; ++round)
    {
        // A well-formed start, so that most lines get past the type and name.
        std::string line = next(4) == 0 ? "" : std::string(kTokens[next(7)]) + " p" + std::to_string(next(3));
        u32 const count = next(12);
        for (u32 i = 0; i < count; ++i)
            line += std::string(next(3) == 0 ? " " : "") + kTokens[next(std::size(kTokens))];
        if (next(3) != 0)
            line += ";";
        std::string const header = "effect Test : WIND\n{\n";
        std::string const source = header + "    " + line + "\n    float on = 1 (gate);\n}\n";
        ReferenceBody expected;
        // The source ends with a } line of its own, so the reference finds a closing brace in each
        // round, at the latest there.
        if (ReferenceBodyOf(source, header.size(), 3, expected) && expected.markers == 0)
            expected.errors.emplace_back(1, "an effect needs one float property marked (gate): the value that turns "
                                            "it on");
        else if (expected.gates.size() > 1)
            expected.errors.emplace_back(expected.properties[expected.gates[1]].line,
                                         "an effect has one (gate); '" + expected.properties[expected.gates[0]].name +
                                             "' is it already");
        ShaderEffectBlock const block = ParseShaderEffect(View(source), 0);
        ASSERT_TRUE(block.found) << line;
        // Counts rounds in which the random line itself became a property: there are two, and the
        // first is not the gate "on".
        read += expected.properties.size() > 1 && expected.properties[0].name != "on" ? 1 : 0;
        EXPECT_EQ(ErrorsOf(block), expected.errors) << "'" << line << "'";
        ASSERT_EQ(block.effect.properties.Size(), expected.properties.size()) << "'" << line << "'";
        for (std::size_t i = 0; i < expected.properties.size(); ++i)
        {
            ShaderProperty const& property = block.effect.properties[i];
            EXPECT_EQ(Text(property.name), expected.properties[i].name) << line;
            EXPECT_EQ(property.type, expected.properties[i].type) << line;
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(property.defaultValue[c], expected.properties[i].defaults[c]) << "'" << line << "'";
            EXPECT_EQ(property.hasRange != 0, expected.properties[i].hasRange) << line;
            EXPECT_EQ(property.rangeMin, expected.properties[i].rangeMin) << line;
            EXPECT_EQ(property.rangeMax, expected.properties[i].rangeMax) << line;
        }
    }
    // Enough of the lines are declarations that read.
    EXPECT_GE(read, 100u);
}

// Kilobytes of text before and after the block, the keyword at every offset
// of a 128-byte stretch, so that its bytes also fall on either side of the
// scan's rounds while more rounds follow; the line and start are those
// counted here byte by byte.
TEST(ShaderEffectParserTest, TheBlockIsFoundAtEveryOffsetWithTextAfterIt)
{
    std::string lines;
    for (unsigned l = 0; l < 120; ++l)
        lines += "    float4 value" + std::to_string(l) + " = mul(input.position, View.viewProjection);\n";
    for (unsigned pad = 0; pad < 130; ++pad)
    {
        // Adds an indent of 0, 1 or 2 blanks, changing with the pad.
        std::string source = lines + std::string(pad, 'x') + "\n" + std::string(pad % 3, ' ');
        // The block begins at its line, so the indent just added is taken off again.
        std::size_t const begin = source.size() - pad % 3;
        // The text after the block keeps the search from reaching the end of the source near the
        // keyword, so its main loop is tested and not just its tail.
        source += Block("") + lines;
        unsigned const line = 1 + static_cast<unsigned>(std::count(source.begin(), source.begin() + begin, '\n'));
        core::Array<ShaderEffectBlock> const blocks = ParseShaderEffects(View(source));
        ASSERT_EQ(blocks.Size(), 1u) << pad;
        EXPECT_TRUE(blocks[0].IsOk()) << pad;
        EXPECT_EQ(blocks[0].line, line) << pad;
        EXPECT_EQ(blocks[0].begin, begin) << pad;
        // From the line's start: the indent, then the block up to and including its last line
        // feed. The following text is not part of it.
        EXPECT_EQ(blocks[0].end, begin + pad % 3 + Block("").size()) << pad;
    }
}

// The scan tests two 64-byte rounds at once: a look-alike ("e....t" that is
// no keyword) at every offset of a 128-byte pair, and the keyword after it
// in the same half, in the other half or in the next pair; the block is the
// one at the line and start counted here byte by byte, and nothing before it
// is taken for one.
TEST(ShaderEffectParserTest, TheBlockIsFoundPastALookAlikeInEitherHalfOfARound)
{
    std::string lines;
    for (unsigned l = 0; l < 30; ++l)
        lines += "    float4 value" + std::to_string(l) + " = mul(input.position, View.viewProjection);\n";
    for (unsigned look = 0; look < 128; ++look)
        for (unsigned gap : {0u, 9u, 40u, 70u, 130u, 200u})
        {
            // Text up to a multiple of 128 bytes from the start, so that the
            // look-alike lands at `look` within a pair of rounds.
            std::string source = lines;
            // Fills up to a multiple of 128 and adds look. For an odd look one x fewer is added,
            // since "xeffect" brings its own: with look = 5 there are 4 more, and the e of
            // "effect" lands at 5.
            source += std::string(128 - source.size() % 128 + look - look % 2, 'x');
            source += (look % 2 == 0 ? "effort\n" : "xeffect\n") + std::string(gap, 'y') + "\n";
            // The line feed just added ends the look-alike's text, so the real keyword starts its
            // own line here, at a distance set by gap.
            std::size_t const begin = source.size();
            source += Block("") + lines;
            unsigned const line = 1 + static_cast<unsigned>(std::count(source.begin(), source.begin() + begin, '\n'));
            core::Array<ShaderEffectBlock> const blocks = ParseShaderEffects(View(source));
            ASSERT_EQ(blocks.Size(), 1u) << look << " " << gap;
            EXPECT_TRUE(blocks[0].IsOk()) << look << " " << gap;
            EXPECT_EQ(blocks[0].line, line) << look << " " << gap;
            EXPECT_EQ(blocks[0].begin, begin) << look << " " << gap;
            EXPECT_FALSE(HasShaderEffect(View(source.substr(0, begin)))) << look << " " << gap;
        }
}

// Line feeds in every byte lane, thousands of them, before the block: the
// counts kept per lane between sums must not wrap.
TEST(ShaderEffectParserTest, TheBlockIsFoundAtItsLineAfterThousandsOfBlankLines)
{
    // More line feeds than an 8-bit counter could hold in any one lane without being summed in
    // between. The indents shift the keyword against the feeds.
    for (std::size_t feeds : {8000u, 8100u, 16200u, 33000u})
        for (std::size_t indent = 0; indent < 3; ++indent)
        {
            std::string const source = std::string(feeds, '\n') + std::string(indent, ' ') + Block("");
            core::Array<ShaderEffectBlock> const blocks = ParseShaderEffects(View(source));
            ASSERT_EQ(blocks.Size(), 1u) << feeds;
            EXPECT_EQ(blocks[0].line, feeds + 1) << feeds;
            EXPECT_EQ(blocks[0].endLine, feeds + 4) << feeds;
            EXPECT_TRUE(blocks[0].IsOk()) << feeds;
        }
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
    // position is where reading stops: just behind a number, as in "  7x" at 3, or behind the
    // leading blanks when it fails, as in "  -" at 2. "1.2.3" is refused as a whole and leaves the
    // position at 0.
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
        // No case expects -7, so a call that reports success without writing a value is noticed.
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
    // Covers both sides of 15 digits, points at either end, a negative zero, and 16777217, which
    // is 2^24 + 1 and has no float of its own.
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
        // Converted to double and then narrowed, the same two steps as in the plain reader above,
        // so both round alike.
        f32 const expected = static_cast<f32>(std::strtod(text, nullptr));
        EXPECT_EQ(value, expected) << text;
        // "-0.0" equals 0 in the comparison before; only the sign bit shows whether the minus was
        // kept.
        EXPECT_EQ(std::signbit(value), std::signbit(expected)) << text;
        EXPECT_EQ(reader.position, std::string(text).size()) << text;
    }
}

} // namespace
} // namespace foundation::shaders
