#include "Foundation/Shaders/EffectLibrary.h"
#include "Support/StdText.h"

#include <gtest/gtest.h>

#include <string>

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

} // namespace
} // namespace foundation::shaders
