#include "Foundation/Shaders/EffectLibrary.h"
#include "ShaderTestSupport.h"
#include "Support/StdText.h"

#include <gtest/gtest.h>

#include <algorithm>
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

ShaderEffect Effect(char const* name, ShaderFlags flag, u32 dataSize = 16)
{
    ShaderEffect effect;
    effect.name = String(View(name));
    effect.flag = flag;
    effect.dataSize = dataSize;
    return effect;
}

std::string Expand(std::string const& source, char const* fileName,
                   core::Span<ShaderEffectRegister const> registers = {})
{
    String out;
    ExpandShaderEffects(View(source), View(fileName), out, registers);
    return Text(out);
}

TEST(ShaderEffectLibraryTest, RefusesATakenNameOrFlagNamingTheEarlierEffect)
{
    ShaderEffectLibrary library;
    String error;
    EXPECT_TRUE(library.Add(Effect("Wind", kFlagWind), error));
    EXPECT_TRUE(library.Add(Effect("Holes", kFlagHoles), error));

    EXPECT_FALSE(library.Add(Effect("Breeze", kFlagWind), error));
    EXPECT_EQ(Text(error), "effects 'Wind' and 'Breeze' share a variant flag");
    EXPECT_FALSE(library.Add(Effect("Holes", kFlagDither), error));
    EXPECT_EQ(Text(error), "effect 'Holes' is declared twice");
    // The first conflict in library order decides: Wind's flag comes before Holes' name.
    EXPECT_FALSE(library.Add(Effect("Holes", kFlagWind), error));
    EXPECT_EQ(Text(error), "effects 'Wind' and 'Holes' share a variant flag");
    EXPECT_EQ(library.Size(), 2u);

    EXPECT_EQ(library.Find(u8"Holes")->flag, kFlagHoles);
    EXPECT_EQ(library.Find(u8"holes"), nullptr);
    EXPECT_EQ(Text(library.ForFlag(kFlagWind)->name), "Wind");
    EXPECT_EQ(library.ForFlag(kFlagWind | kFlagHoles), nullptr);
    EXPECT_TRUE(library.Add(Effect("Both", kFlagWind | kFlagHoles), error));
    EXPECT_EQ(Text(library.ForFlag(kFlagWind | kFlagHoles)->name), "Both");

    library.Clear();
    EXPECT_TRUE(library.IsEmpty());
    EXPECT_TRUE(library.Add(Effect("Wind", kFlagWind), error));
}

TEST(ShaderEffectExpansionTest, WindBlockBecomesItsConstantBuffer)
{
    std::string const source = "float4 before;\n"
                               "effect Wind : WIND\n"
                               "{\n"
                               "    float strength = 0.5;\n"
                               "    float3 direction = (1, 0, 0);\n"
                               "}\n"
                               "float4 after;\n";
    // Without a gate the block fails, so the gated form carries the same two members.
    std::string const gated = "float4 before;\n"
                              "effect Wind : WIND\n"
                              "{\n"
                              "    float strength = 0.5 (gate);\n"
                              "    float3 direction = (1, 0, 0);\n"
                              "}\n"
                              "float4 after;\n";
    std::string const declaration = "struct WindEffect {\n"
                                    "    float strength; // offset 0\n"
                                    "    float3 direction; // offset 4\n"
                                    "};\n"
                                    "ConstantBuffer<WindEffect> Wind : register(b1, space2);\n";
    EXPECT_EQ(Expand(gated, "Effects/Wind.hlsli"),
              "float4 before;\n" + declaration + "#line 7 \"Effects/Wind.hlsli\"\nfloat4 after;\n");
    EXPECT_EQ(Expand(gated, ""), "float4 before;\n" + declaration + "#line 7\nfloat4 after;\n");

    String out;
    core::Array<ShaderEffectBlock> const blocks = ExpandShaderEffects(View(source), u8"w.hlsli", out);
    ASSERT_EQ(blocks.Size(), 1u);
    EXPECT_EQ(Text(out), "float4 before;\n"
                         "#line 2 \"w.hlsli\"\n"
                         "#error effect: an effect needs one float property marked (gate): the value that turns it on\n"
                         "#line 7 \"w.hlsli\"\n"
                         "float4 after;\n");
}

TEST(ShaderEffectExpansionTest, SourceWithoutBlocksIsCopiedByteForByte)
{
    std::string const source = "float4 main() : SV_Target\r\n{ return 0; } // effects here\n\teffectively();";
    String out(u8"old text");
    EXPECT_TRUE(ExpandShaderEffects(View(source), u8"x", out).IsEmpty());
    EXPECT_EQ(Text(out), source);
}

TEST(ShaderEffectExpansionTest, EachErrorGetsItsOwnLineThenTheLineAfterTheBlock)
{
    std::string const source = "effect Ripple : DITHER\n"
                               "{\n"
                               "    flaot speed;\n"
                               "    float on (gate);\n"
                               "    float2 size = 1;\n"
                               "}\n"
                               "float4 x;\n";
    EXPECT_EQ(Expand(source, "r.hlsli"),
              "#line 3 \"r.hlsli\"\n"
              "#error effect: unknown property type 'flaot' (float, float2, float3, float4, int, Color, ColorHdr, "
              "Texture, TextureCube, Sampler)\n"
              "#line 5 \"r.hlsli\"\n"
              "#error effect: 'size' is a float2: its default needs 2 values\n"
              "#line 7 \"r.hlsli\"\n"
              "float4 x;\n");
}

TEST(ShaderEffectExpansionTest, GateOnlyEffectHasOneMemberAndNoUniformsNoDeclaration)
{
    std::string const source = "effect Dither : DITHER\n{\n    float on (gate);\n}\n";
    EXPECT_EQ(Expand(source, ""), "struct DitherEffect {\n"
                                  "    float on; // offset 0\n"
                                  "};\n"
                                  "ConstantBuffer<DitherEffect> Dither : register(b1, space2);\n"
                                  "#line 5\n");
    ShaderEffect resources = Effect("Maps", kFlagHoles, 0);
    ShaderProperty map;
    map.name = String(u8"map");
    map.type = kPropertyTexture;
    resources.properties.PushBack(map);
    EXPECT_TRUE(GenerateEffectDeclaration(resources).IsEmpty());
}

TEST(ShaderEffectExpansionTest, RegistersFollowTheMaterialLayoutsEffectBuffers)
{
    // Library order: Wind (uniforms), Maps (no block), Holes (uniforms), Dither (not declared).
    ShaderEffect effects[4] = {Effect("Wind", kFlagWind), Effect("Maps", kFlagEmissive, 0), Effect("Holes", kFlagHoles),
                               Effect("Dither", kFlagDither)};
    core::Array<ShaderEffectRegister> registers;
    AssignEffectRegisters(core::Span<ShaderEffect const>(effects, 4), kFlagWind | kFlagEmissive | kFlagHoles | kFlagSkinned,
                          registers);
    ASSERT_EQ(registers.Size(), 2u);
    EXPECT_EQ(Text(registers[0].name), "Wind");
    EXPECT_EQ(registers[0].index, 1u);
    EXPECT_EQ(Text(registers[1].name), "Holes");
    EXPECT_EQ(registers[1].index, 2u);

    std::string const source = "effect Wind : WIND\n{\n    float on (gate);\n}\n"
                               "effect Holes : HOLES\n{\n    float on (gate);\n}\n"
                               "effect Dither : DITHER\n{\n    float on (gate);\n}\n";
    std::string const expanded = Expand(source, "", registers);
    EXPECT_NE(expanded.find("ConstantBuffer<WindEffect> Wind : register(b1, space2);"), std::string::npos);
    EXPECT_NE(expanded.find("ConstantBuffer<HolesEffect> Holes : register(b2, space2);"), std::string::npos);
    EXPECT_NE(expanded.find("ConstantBuffer<DitherEffect> Dither : register(b1, space2);"), std::string::npos);
}

// Generated sources beside a plain rebuild of what expansion promises: the
// generator knows where each block lies, its lines, members and faults, lays
// the members out by the row rule and puts the text back together from those
// alone. The sources put blocks at every alignment, block lines wider than one
// look at the text, comments at any column and lone slashes, CR line ends,
// words that only look like the keyword, every uniform and resource keyword
// and near misses of them, failing and unclosed blocks, and registers and
// offsets of one, two and more digits.
struct GeneratedMember
{
    std::string type;
    std::string name;
    u32 components = 1;
    std::string hlsl;
    std::vector<std::string> values;
};

struct GeneratedBlock
{
    std::string name;
    usize begin = 0;
    usize end = 0;
    u32 line = 0;
    u32 endLine = 0;
    std::vector<GeneratedMember> members;
    // {line, message} in the order expansion writes them.
    std::vector<std::pair<u32, std::string>> errors;
    u32 registerIndex = kDefaultEffectRegister;
};

class SourceGenerator
{
public:
    explicit SourceGenerator(u32 seed) : m_state(seed * 2654435761u + 7) {}

    u32 Next(u32 bound)
    {
        m_state = m_state * 1664525u + 1013904223u;
        return (m_state >> 8) % bound;
    }

    std::string Blanks()
    {
        static char const* const kBlanks[] = {"", " ", "    ", "\t", " \t ", "        "};
        return kBlanks[Next(6)];
    }

    std::string End() { return Next(5) == 0 ? "\r\n" : "\n"; }

    // HLSL-ish filler; some lines only look like they open a block.
    void Filler(std::string& text)
    {
        static char const* const kLines[] = {"float4 value = mul(input.position, View.viewProjection);",
                                             "// effect Commented : WIND",
                                             "effects();",
                                             "effect_count += 1;",
                                             "float effective = 2; // t",
                                             "  neffect Wrong : WIND",
                                             "",
                                             "#define EFFECT 1",
                                             "struct Input { float3 position : POSITION; };"};
        u32 const count = Next(7);
        for (u32 i = 0; i < count; ++i)
        {
            text += Blanks() + kLines[Next(9)];
            // Lengths that move the next block across every offset of a wide register.
            text += std::string(Next(70), Next(2) == 0 ? ' ' : 'x');
            text += End();
        }
    }

    GeneratedMember Member(u32 index, bool large)
    {
        struct Type
        {
            char const* keyword;
            u32 components;
            char const* hlsl;
        };
        static Type const kUniforms[] = {{"float", 1, "float"},    {"float2", 2, "float2"}, {"float3", 3, "float3"},
                                         {"float4", 4, "float4"},  {"int", 1, "int"},       {"Color", 4, "float4"},
                                         {"ColorHdr", 4, "float4"}};
        Type const type = large ? kUniforms[3] : kUniforms[Next(7)];
        GeneratedMember member{type.keyword, "p" + std::to_string(index), type.components, type.hlsl, {}};
        if (Next(2) == 0)
            for (u32 i = 0; i < type.components; ++i)
                member.values.push_back(std::to_string(int(Next(21)) - 10) + (Next(2) == 0 ? ".25" : ""));
        return member;
    }

    static std::string Declaration(GeneratedMember const& member, std::string const& blank, bool gate)
    {
        std::string text = member.type + blank + " " + member.name;
        if (!member.values.empty())
        {
            text += " =" + blank + " ";
            if (member.values.size() == 1)
                text += member.values[0];
            else
            {
                text += "(";
                for (usize i = 0; i < member.values.size(); ++i)
                    text += (i == 0 ? "" : ", ") + member.values[i];
                text += ")";
            }
        }
        return text + (gate ? " (gate)" : "") + blank + ";";
    }

    // Appends one block and returns what expansion must make of it.
    GeneratedBlock Block(std::string& text, u32& line, u32 index, bool last)
    {
        static char const* const kFlags[] = {"WIND", "SKINNED", "DITHER", "HOLES", "EMISSIVE"};
        static char const* const kNearMisses[] = {"float5", "floa", "Colour", "Texture2", "Samplers", "TextureCub",
                                                  "Int",    "ints", "Float",  "ColorHDR", "float1",   "intt"};
        static char const* const kResources[] = {"Texture", "TextureCube", "Sampler"};
        GeneratedBlock block;
        block.name = "Fx" + std::to_string(index);
        block.begin = text.size();
        block.line = line;
        bool const braceOnHeader = Next(3) == 0;
        text += Blanks() + "effect " + block.name + Blanks() + ":" + Blanks() + " " + kFlags[Next(5)];
        text += braceOnHeader ? " {" : (Next(3) == 0 ? " // header" : "");
        text += End();
        ++line;
        if (!braceOnHeader)
        {
            text += Blanks() + "{" + End();
            ++line;
        }
        bool const large = Next(6) == 0;
        u32 const count = large ? 30 : 1 + Next(5);
        bool const gated = Next(8) != 0;
        u32 const gateAt = Next(count);
        u32 member = 0;
        bool gateWritten = false;
        for (u32 i = 0; i < count; ++i)
        {
            if (Next(4) == 0)
            {
                text += Blanks() + (Next(2) == 0 ? "// a note" : "") + End();
                ++line;
            }
            std::string const blank = Blanks();
            u32 const kind = large ? 0 : Next(10);
            if (kind == 0 && Next(2) == 0 && !large)
            {
                std::string const keyword = kNearMisses[Next(12)];
                text += blank + keyword + " q" + std::to_string(i) + ";";
                block.errors.push_back({line, "unknown property type '" + keyword +
                                                  "' (float, float2, float3, float4, int, Color, ColorHdr, Texture, "
                                                  "TextureCube, Sampler)"});
            }
            else if (kind == 1)
            {
                std::string const keyword = kResources[Next(3)];
                text += blank + keyword + " r" + std::to_string(i) + ";";
                block.errors.push_back({line, "'" + keyword +
                                                  "' is not a uniform: an effect takes uniforms only (float, float2, "
                                                  "float3, float4, int, Color, ColorHdr)"});
            }
            else if (kind == 2)
            {
                // A lone slash is no comment: the declaration goes on past its ;.
                text += blank + "float s" + std::to_string(i) + ";" + Blanks() + "/ " + std::string(Next(80), 'x');
                block.errors.push_back({line, "one declaration per line"});
            }
            else
            {
                bool const gate = gated && i == gateAt;
                GeneratedMember made = gate ? GeneratedMember{"float", "p" + std::to_string(member), 1, "float", {}}
                                            : Member(member, large);
                text += blank + Declaration(made, Blanks(), gate);
                block.members.push_back(made);
                gateWritten = gateWritten || gate;
                ++member;
            }
            // A comment after the declaration, some long enough that the line
            // is wider than one look at the text.
            if (Next(3) == 0)
                text += Blanks() + "// " + std::string(Next(90), '/') + " end";
            text += End();
            ++line;
        }
        if (last && Next(4) == 0)
        {
            // Never closed: the block runs to the text's end.
            block.errors.push_back({block.line, "the effect block has no closing }"});
            block.end = text.size();
            block.endLine = line;
            return block;
        }
        if (!gateWritten)
            block.errors.push_back(
                {block.line, "an effect needs one float property marked (gate): the value that turns it on"});
        block.endLine = line;
        text += Blanks() + "}" + (Next(3) == 0 ? " // closes " + block.name : "");
        if (!last || Next(2) == 0)
            text += End();
        block.end = text.size();
        ++line;
        return block;
    }

private:
    u32 m_state;
};

// Members laid out as the row rule says: no member straddles 16 bytes.
std::string RebuiltDeclaration(GeneratedBlock const& block)
{
    std::string text = "struct " + block.name + "Effect {\n";
    u32 cursor = 0;
    for (GeneratedMember const& member : block.members)
    {
        u32 const size = member.components * 4;
        if (cursor / 16 != (cursor + size - 1) / 16)
            cursor = (cursor + 15) / 16 * 16;
        text += "    " + member.hlsl + " " + member.name + "; // offset " + std::to_string(cursor) + "\n";
        cursor += size;
    }
    return text + "};\nConstantBuffer<" + block.name + "Effect> " + block.name + " : register(b" +
           std::to_string(block.registerIndex) + ", space2);\n";
}

std::string RebuiltLine(u32 line, std::string const& fileName)
{
    return "#line " + std::to_string(line) + (fileName.empty() ? "" : " \"" + fileName + "\"") + "\n";
}

// Member names of every length a short copy takes apart (under 4, 4 to 7, 8
// to 16, longer) up to lines longer than the writer's whole buffer, and
// enough members for offsets of one to four digits: each member's line is
// the plain rebuild's.
TEST(ShaderEffectExpansionTest, MembersOfAnyNameLengthAndOffsetExpandAsRebuilt)
{
    static usize const kLengths[] = {1, 3, 4, 7, 8, 15, 16, 17, 23, 24, 31, 64, 100, 1000, 1010, 1030, 2100};
    static char const* const kTypes[][3] = {{"float", "float", "1"},     {"float2", "float2", "2"},
                                            {"float3", "float3", "3"},   {"float4", "float4", "4"},
                                            {"int", "int", "1"},         {"Color", "float4", "4"},
                                            {"ColorHdr", "float4", "4"}};
    // Effect names short, past the inline room, and past the writer's buffer.
    for (std::string const& effectName : {std::string("Long"), std::string(40, 'L'), std::string(1100, 'L')})
    {
        GeneratedBlock block;
        block.name = effectName;
        block.registerIndex = 1;
        std::string source = "effect " + effectName + " : WIND\n{\n    float on = 1 (gate);\n";
        block.members.push_back({"float", "on", 1, "float", {}});
        for (usize i = 0; i < 80; ++i)
        {
            char const* const* const type = kTypes[i % 7];
            std::string const stem = "m" + std::to_string(i);
            std::string const name = stem + std::string(std::max(kLengths[i % 17], stem.size()) - stem.size(), 'x');
            source += "    " + std::string(type[0]) + " " + name + ";\n";
            block.members.push_back({type[0], name, static_cast<u32>(type[2][0] - '0'), type[1], {}});
        }
        source += "}\nfloat4 after;\n";
        std::string const expected = RebuiltDeclaration(block) + RebuiltLine(85, "Long.hlsli") + "float4 after;\n";
        // The fixture reaches four-digit offsets.
        std::size_t const lastOffset = expected.rfind("; // offset ") + 12;
        EXPECT_EQ(expected.find('\n', lastOffset) - lastOffset, 4u);
        EXPECT_EQ(Expand(source, "Long.hlsli"), expected) << effectName.size();
    }
}

// The line after a block at one to six digits, with no file name, a short
// one and one longer than the writer's buffer; a broken block's error lines
// the same.
TEST(ShaderEffectExpansionTest, LineDirectivesNameAnyLineAndFile)
{
    std::string const block = "effect Wind : WIND\n{\n    float strength = 0.5 (gate);\n}\n";
    std::string const broken = "effect Wind : WIND\n{\n    float strength = 0.5;\n}\n";
    std::string const declaration = "struct WindEffect {\n    float strength; // offset 0\n};\n"
                                    "ConstantBuffer<WindEffect> Wind : register(b1, space2);\n";
    for (std::size_t before : {0u, 5u, 95u, 996u, 123456u})
        for (std::string const& file : {std::string(), std::string("a.hlsli"), std::string(1100, 'f')})
        {
            // The lines before are compared apart: a failure prints the rest.
            std::string const lines(before, '\n');
            std::string const whole = Expand(lines + block + "after\n", file.c_str());
            std::string const wholeBroken = Expand(lines + broken + "after\n", file.c_str());
            ASSERT_TRUE(whole.compare(0, before, lines) == 0 && wholeBroken.compare(0, before, lines) == 0);
            EXPECT_EQ(whole.substr(before), declaration + RebuiltLine(static_cast<u32>(before + 5), file) + "after\n")
                << before << " " << file.size();
            EXPECT_EQ(wholeBroken.substr(before),
                      RebuiltLine(static_cast<u32>(before + 1), file) +
                          "#error effect: an effect needs one float property marked (gate): the value that turns it "
                          "on\n" +
                          RebuiltLine(static_cast<u32>(before + 5), file) + "after\n")
                << before << " " << file.size();
        }
}

TEST(ShaderEffectExpansionTest, GeneratedSourcesExpandAsAPlainRebuildOfTheirBlocks)
{
    static u32 const kRegisterIndices[] = {1, 2, 9, 10, 42, 99, 100, 1234};
    usize blocksSeen = 0;
    usize failedSeen = 0;
    for (u32 seed = 1; seed <= 300; ++seed)
    {
        SCOPED_TRACE(seed);
        SourceGenerator generate(seed);
        std::string source;
        std::vector<GeneratedBlock> expected;
        u32 line = 1;
        u32 const count = generate.Next(5);
        for (u32 index = 0; index < count; ++index)
        {
            generate.Filler(source);
            line = 1 + u32(std::count(source.begin(), source.end(), '\n'));
            expected.push_back(generate.Block(source, line, index, index + 1 == count));
            line = 1 + u32(std::count(source.begin(), source.end(), '\n'));
        }
        // Text after an unclosed block would belong to it, and text after a
        // closing line without its feed would share that line.
        bool const unclosed = !expected.empty() && expected.back().errors.size() > 0 &&
                              expected.back().errors.back().second == "the effect block has no closing }";
        if (!unclosed && (source.empty() || source.back() == '\n'))
            generate.Filler(source);

        core::Array<ShaderEffectRegister> registers;
        std::vector<std::string> names;
        names.reserve(expected.size());
        for (GeneratedBlock& block : expected)
        {
            if (generate.Next(2) == 0)
            {
                block.registerIndex = kRegisterIndices[generate.Next(8)];
                names.push_back(block.name);
                registers.PushBack(ShaderEffectRegister{View(names.back()), block.registerIndex});
            }
        }

        std::string const fileName = seed % 3 == 0 ? "" : "Effects/Generated" + std::to_string(seed) + ".hlsli";
        std::string rebuilt;
        usize cursor = 0;
        for (GeneratedBlock const& block : expected)
        {
            rebuilt += source.substr(cursor, block.begin - cursor);
            if (block.errors.empty())
                rebuilt += RebuiltDeclaration(block);
            for (auto const& [at, message] : block.errors)
                rebuilt += RebuiltLine(at, fileName) + "#error effect: " + message + "\n";
            rebuilt += RebuiltLine(block.endLine + 1, fileName);
            cursor = block.end;
        }
        rebuilt += source.substr(cursor);

        String out;
        core::Array<ShaderEffectBlock> const blocks =
            ExpandShaderEffects(View(source), View(fileName), out, core::Span<ShaderEffectRegister const>(registers));
        EXPECT_EQ(Text(out), rebuilt) << source;
        ASSERT_EQ(blocks.Size(), expected.size()) << source;
        for (usize i = 0; i < expected.size(); ++i)
        {
            GeneratedBlock const& want = expected[i];
            ShaderEffectBlock const& got = blocks[i];
            EXPECT_EQ(got.begin, want.begin);
            EXPECT_EQ(got.end, want.end);
            EXPECT_EQ(got.line, want.line);
            EXPECT_EQ(got.endLine, want.endLine);
            EXPECT_EQ(Text(got.effect.name.View()), want.name);
            ASSERT_EQ(got.errors.Size(), want.errors.size());
            for (usize e = 0; e < want.errors.size(); ++e)
            {
                EXPECT_EQ(got.errors[e].line, want.errors[e].first);
                EXPECT_EQ(Text(got.errors[e].message.View()), want.errors[e].second);
            }
            ASSERT_EQ(got.effect.properties.Size(), want.members.size());
            for (usize m = 0; m < want.members.size(); ++m)
            {
                ShaderProperty const& property = got.effect.properties[m];
                EXPECT_EQ(Text(property.name.View()), want.members[m].name);
                EXPECT_EQ(std::string(reinterpret_cast<char const*>(detail::kTypes[property.type].keyword.Data()),
                                      detail::kTypes[property.type].keyword.Size()),
                          want.members[m].type);
                for (usize v = 0; v < want.members[m].values.size(); ++v)
                    EXPECT_EQ(property.defaultValue[v], std::strtof(want.members[m].values[v].c_str(), nullptr));
            }
            ++blocksSeen;
            failedSeen += want.errors.empty() ? 0 : 1;
        }
    }
    // The generator reached both kinds of block often.
    EXPECT_GT(blocksSeen, 400u);
    EXPECT_GT(failedSeen, 100u);
}

// Blocks written as they are found read the same text, in the same steps, as
// parsing the whole source first: the expansion is the one rebuilt here from
// ParseShaderEffects' blocks, and its blocks are those. Sources of none to
// dozens of blocks (more than the room the output is first given), blocks
// back to back, at the text's start and end, with errors and unclosed last.
TEST(ShaderEffectExpansionTest, BlocksWrittenAsFoundExpandAsTheWholeParseRebuilt)
{
    auto const block = [](usize index, bool ok)
    {
        std::string const name = "Fx" + std::to_string(index) + std::string(index % 5 * 7, 'n');
        return "effect " + name + " : WIND\n{\n    float strength = 0.5 [0, 1];\n    float3 direction = (1, 0, 0);\n" +
               (ok ? "    float on = 1 (gate);\n" : "    float4 broken = (1, 2);\n") + "}\n";
    };
    std::string const filler = "    float4 value = mul(input.position, View.viewProjection);\n";
    struct Case
    {
        char const* name;
        std::string source;
    };
    std::vector<Case> cases;
    cases.push_back({"no block", filler + filler});
    cases.push_back({"one block at the start", block(0, true) + filler});
    cases.push_back({"one block at the end", filler + block(0, true)});
    cases.push_back({"unclosed last", filler + block(0, true) + "effect Open : SKINNED\n{\n    float a;\n"});
    std::string backToBack;
    for (usize i = 0; i < 12; ++i)
        backToBack += block(i, i % 4 != 3);
    cases.push_back({"back to back", backToBack});
    std::string many;
    for (usize i = 0; i < 40; ++i)
    {
        for (usize l = 0; l < i % 7; ++l)
            many += filler;
        many += block(i, i % 6 != 5);
    }
    cases.push_back({"dozens with text between", many + filler});
    for (Case const& test : cases)
    {
        SCOPED_TRACE(test.name);
        core::Array<ShaderEffectBlock> const parsed = ParseShaderEffects(View(test.source));
        std::string const fileName = "Effects/many.hlsli";
        String rebuilt;
        usize cursor = 0;
        for (ShaderEffectBlock const& found : parsed)
        {
            rebuilt.Append(View(test.source.substr(cursor, static_cast<usize>(found.begin) - cursor)));
            if (found.IsOk())
                detail::AppendEffectDeclaration(rebuilt, found.effect, kDefaultEffectRegister);
            for (ShaderPropertyError const& error : found.errors)
            {
                detail::AppendLineDirective(rebuilt, error.line, View(fileName));
                rebuilt.Append(u8"#error effect: ");
                rebuilt.Append(error.message.View());
                rebuilt.Append(u8"\n");
            }
            detail::AppendLineDirective(rebuilt, found.endLine + 1, View(fileName));
            cursor = static_cast<usize>(found.end);
        }
        rebuilt.Append(View(test.source.substr(cursor)));

        String out(u8"left from before");
        core::Array<ShaderEffectBlock> const blocks = ExpandShaderEffects(View(test.source), View(fileName), out);
        EXPECT_EQ(Text(out), Text(rebuilt));
        ASSERT_EQ(blocks.Size(), parsed.Size());
        for (usize i = 0; i < parsed.Size(); ++i)
        {
            EXPECT_EQ(blocks[i].begin, parsed[i].begin) << i;
            EXPECT_EQ(blocks[i].end, parsed[i].end) << i;
            EXPECT_EQ(blocks[i].line, parsed[i].line) << i;
            EXPECT_EQ(blocks[i].endLine, parsed[i].endLine) << i;
            EXPECT_EQ(Text(blocks[i].effect.name.View()), Text(parsed[i].effect.name.View())) << i;
            EXPECT_EQ(blocks[i].effect.properties.Size(), parsed[i].effect.properties.Size()) << i;
            EXPECT_EQ(blocks[i].errors.Size(), parsed[i].errors.Size()) << i;
        }
    }
}

// The expansion that ParseShaderEffects' blocks give, put together from the
// text between them and the declaration, error and #line writers.
std::string RebuiltFromTheWholeParse(std::string const& source, std::string const& fileName)
{
    core::Array<ShaderEffectBlock> const parsed = ParseShaderEffects(View(source));
    String rebuilt;
    usize cursor = 0;
    for (ShaderEffectBlock const& found : parsed)
    {
        rebuilt.Append(View(source.substr(cursor, static_cast<usize>(found.begin) - cursor)));
        if (found.IsOk())
            detail::AppendEffectDeclaration(rebuilt, found.effect, kDefaultEffectRegister);
        for (ShaderPropertyError const& error : found.errors)
        {
            detail::AppendLineDirective(rebuilt, error.line, View(fileName));
            rebuilt.Append(u8"#error effect: ");
            rebuilt.Append(error.message.View());
            rebuilt.Append(u8"\n");
        }
        detail::AppendLineDirective(rebuilt, found.endLine + 1, View(fileName));
        cursor = static_cast<usize>(found.end);
    }
    rebuilt.Append(View(source.substr(cursor)));
    return Text(rebuilt);
}

// The text between blocks is copied by the keyword search as it reads it:
// the engine's own shader sources, cut at every length of a few rounds of
// the search (and lead-ins of many kilobytes, of the engine text and of
// lines without a candidate, past the search's batches of rounds) and with their look-alike words and blocks between them, expand
// as the whole parse rebuilt, the text before, between and after each block
// byte for byte, whatever the output held and however far it had to grow;
// each block on the line that a count of the feeds before it gives.
TEST(ShaderEffectExpansionTest, EngineSourcesAroundBlocksExpandAsTheWholeParseRebuilt)
{
    std::vector<std::string> texts;
    for (char const* name : {"Data/Engine/Shaders/forward.ps.hlsl", "Data/Engine/Shaders/particle.vs.hlsl",
                             "Data/Engine/Shaders/post/color.hlsli"})
    {
        texts.push_back(testing::ReadWholeFile(testing::SourceTreePath(name)));
        ASSERT_GT(texts.back().size(), 400u) << name;
    }
    std::string const good = "effect Sway : WIND\n{\n    float strength = 0.5 [0, 1];\n    Color tint = (1, 0.5, 0.25);\n"
                             "    float enabled = 1 (gate);\n}\n";
    std::string const damaged = "effect Torn : DITHER\n{\n    flaot speed = 1;\n    float4 v = (1, 2);\n}\n";
    std::string const fileName = "Effects/engine.hlsli";
    std::string manyKilobytes;
    while (manyKilobytes.size() < 70000)
        manyKilobytes += texts[manyKilobytes.size() % 3];
    std::string plain;
    for (usize l = 0; l < 1000; ++l)
        plain += "    float4 value = mul(input.position, View.viewProjection);\n";
    usize cases = 0;
    for (usize t = 0; t < texts.size(); ++t)
    {
        std::string const& text = texts[t];
        for (usize cut = 0; cut <= 400; ++cut)
        {
            // A lead-in of `cut` bytes on lines of its own (or of many
            // kilobytes and `cut` more), a block, the engine text between
            // two blocks, a damaged one and a tail.
            std::string lead = cut % 40 == 7    ? manyKilobytes.substr(0, 16000 * (cut / 40 % 5) + cut)
                               : cut % 40 == 27 ? plain.substr(0, 16000 * (cut / 40 % 4 + 1) + cut)
                                                : text.substr(0, cut);
            if (!lead.empty() && lead.back() != '\n')
                lead += '\n';
            std::string const between = text.substr(cut % 97, 150 + cut % 131);
            std::string source = lead + good + between;
            if (source.back() != '\n')
                source += '\n';
            source += damaged + text.substr(t * 50, cut % 3 == 0 ? 0 : 70 + cut);
            SCOPED_TRACE(std::to_string(t) + " " + std::to_string(cut));
            std::string const expected = RebuiltFromTheWholeParse(source, fileName);
            String out(View(cut % 2 == 0 ? std::string("left from before") : std::string(5000, 'x')));
            core::Array<ShaderEffectBlock> const blocks = ExpandShaderEffects(View(source), View(fileName), out);
            ASSERT_EQ(Text(out), expected);
            ASSERT_EQ(blocks.Size(), 2u);
            for (ShaderEffectBlock const& found : blocks)
                EXPECT_EQ(found.line, 1 + std::count(source.begin(), source.begin() + static_cast<long>(found.begin), '\n'));
            ++cases;
        }
        // The whole text, which has no block, is copied as it is.
        String out;
        EXPECT_TRUE(ExpandShaderEffects(View(text), View(fileName), out).IsEmpty());
        EXPECT_EQ(Text(out), text);
    }
    EXPECT_EQ(cases, 3u * 401u);
}

// In a text that ends in a feed a block's lines are read in place; in one
// that does not, the general reader reads them. Each block below is read
// both ways (the same text with a last line that has no feed after it) and
// must give the same blocks, properties, errors and expansion: blanks, tabs,
// CR line ends, deep indents, comments, damaged declarations and closing
// lines with and without something after them.
TEST(ShaderEffectExpansionTest, BlockLinesReadInPlaceReadAsTheGeneralReaderReadsThem)
{
    static char const* const kLines[] = {
        "    float strength = 0.5 [0, 1];",
        "\tfloat3 direction = (1, 0, 0);\r",
        "        float  spaced  =  2  ;   ",
        "                float deep = 1;",
        "    float commented = 1; // why",
        "    float after = 1 x;",
        "    float empty = ;",
        "    Texture albedo;",
        "    float4 few = (1, 2);",
        "    float upside = 1 [2, 1];",
        "    int counted = 3 (gate);",
        "    float enabled = 1 (gate);",
        "    float again = 1 (gate);",
        "",
        "      ",
        "  \r",
        "    float strength = 2;",
        "    ColorHdr glow = (1, 2, 3);",
        "    float big = 1e3;",
        "    float negative = -0.25;",
        "    float plus = +1;",
        "// only a comment",
        "    float twice = 1;;",
        "    float2 pair = (0.125, 7)",
        "    Color tint = (1, 0.5, 0.25, 1) ;\r",
        "    flaot typo = 1;",
        "    float on=1(gate);",
    };
    static char const* const kClosings[] = {"}", "}  ", "} // end", "}x", "} ;", "  }\r", "\t}"};
    usize const lineCount = sizeof(kLines) / sizeof(kLines[0]);
    usize const closingCount = sizeof(kClosings) / sizeof(kClosings[0]);
    usize compared = 0;
    for (usize first = 0; first < lineCount; ++first)
    {
        for (usize closing = 0; closing < closingCount; ++closing)
        {
            // Four lines from `first` on, and every seventh line besides.
            std::string body;
            for (usize i = 0; i < 4; ++i)
                body += std::string(kLines[(first + i) % lineCount]) + "\n";
            body += std::string(kLines[(first * 7 + closing) % lineCount]) + "\n";
            std::string const fed = "float4 before;\neffect Fx : WIND\n{\n" + body + kClosings[closing] + "\n";
            std::string const unfed = fed + "float after;";
            SCOPED_TRACE(fed);
            String fedOut;
            String unfedOut;
            core::Array<ShaderEffectBlock> const inPlace = ExpandShaderEffects(View(fed), View("f.hlsl"), fedOut);
            core::Array<ShaderEffectBlock> const general =
                ExpandShaderEffects(View(unfed), View("f.hlsl"), unfedOut);
            EXPECT_EQ(Text(fedOut) + "float after;", Text(unfedOut));
            ASSERT_EQ(inPlace.Size(), 1u);
            ASSERT_EQ(general.Size(), 1u);
            ShaderEffectBlock const& a = inPlace[0];
            ShaderEffectBlock const& b = general[0];
            EXPECT_EQ(a.begin, b.begin);
            EXPECT_EQ(a.end, b.end);
            EXPECT_EQ(a.line, b.line);
            EXPECT_EQ(a.endLine, b.endLine);
            EXPECT_EQ(a.effect.gate, b.effect.gate);
            EXPECT_EQ(a.effect.dataSize, b.effect.dataSize);
            ASSERT_EQ(a.errors.Size(), b.errors.Size());
            for (usize e = 0; e < a.errors.Size(); ++e)
            {
                EXPECT_EQ(a.errors[e].line, b.errors[e].line);
                EXPECT_EQ(Text(a.errors[e].message.View()), Text(b.errors[e].message.View()));
            }
            ASSERT_EQ(a.effect.properties.Size(), b.effect.properties.Size());
            for (usize p = 0; p < a.effect.properties.Size(); ++p)
            {
                ShaderProperty const& x = a.effect.properties[p];
                ShaderProperty const& y = b.effect.properties[p];
                EXPECT_EQ(Text(x.name.View()), Text(y.name.View()));
                EXPECT_EQ(x.type, y.type);
                EXPECT_EQ(x.line, y.line);
                EXPECT_EQ(x.offset, y.offset);
                EXPECT_EQ(x.hasRange, y.hasRange);
                EXPECT_EQ(x.rangeMin, y.rangeMin);
                EXPECT_EQ(x.rangeMax, y.rangeMax);
                for (usize v = 0; v < 4; ++v)
                    EXPECT_EQ(x.defaultValue[v], y.defaultValue[v]);
            }
            ++compared;
        }
    }
    EXPECT_EQ(compared, lineCount * closingCount);
}

} // namespace
} // namespace foundation::shaders
