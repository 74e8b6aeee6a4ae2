/*
 * Checks the variant flags in their four forms: names, preprocessor defines, masks read from a
 * source's directive, and variant keys. Names and defines are tested against the shared flag
 * table, directives through a list of small sources with the mask each must give. The key test
 * builds the sixteen hashed bytes by hand, so it pins their layout as well as equality. Bits
 * without a name take part in neither defines nor directives.
 */
#include "Foundation/Shaders/Flags.h"
#include "Support/StdText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace foundation::shaders
{
namespace
{

using foundation::testing::Text;
using foundation::testing::View;

// Gives the names in the order they were appended and checks on the way that each value is "1".
std::vector<std::string> DefineNames(ShaderFlags flags)
{
    core::Array<ShaderDefine> defines;
    AppendDefines(flags, defines);
    std::vector<std::string> names;
    for (ShaderDefine const& define : defines)
    {
        EXPECT_EQ(Text(define.value), "1");
        names.push_back(Text(define.name));
    }
    return names;
}

TEST(ShaderFlagsTest, NamesMatchExactlyAndNothingElse)
{
    for (ShaderFlagName const& entry : kShaderFlagNames)
        EXPECT_EQ(FlagFromName(entry.name), entry.flag) << Text(entry.name);
    // Near misses on each side: wrong case, blanks around the name, one letter short or long. Flag
    // 0 stands for "no such name".
    for (char const* text : {"", "skinned", "SKINNED ", " SKINNED", "SKINNE", "SKINNEDX", "GBUFFER2", "HOLE", "WINDS"})
        EXPECT_EQ(FlagFromName(View(text)), 0u) << "'" << text << "'";
}

TEST(ShaderFlagsTest, DefinesFollowTheTableOrder)
{
    // 0x085 is 0x001 + 0x004 + 0x080. GBUFFER has the highest bit of these, yet in the full list
    // below it comes before NORMAL_MAP, so the order is the table's, not that of the bits.
    EXPECT_EQ(DefineNames(0x085), (std::vector<std::string>{"SKINNED", "ALPHA_TEST", "GBUFFER"}));
    EXPECT_TRUE(DefineNames(0).empty());
    // 0x800 is the first bit above the named ones (0x7FF) and yields no define.
    EXPECT_TRUE(DefineNames(0x800).empty());
    EXPECT_EQ(DefineNames(0x7FF),
              (std::vector<std::string>{"SKINNED", "INSTANCED", "ALPHA_TEST", "GBUFFER", "NORMAL_MAP", "EMISSIVE",
                                        "VERTEX_COLORS", "RECEIVE_SHADOWS", "WIND", "HOLES", "DITHER"}));
}

TEST(ShaderFlagsTest, DefinesAreAppendedAfterExistingOnes)
{
    core::Array<ShaderDefine> defines;
    defines.PushBack(ShaderDefine{u8"OWN", u8"2"});
    AppendDefines(kFlagWind, defines);
    ASSERT_EQ(defines.Size(), 2u);
    EXPECT_EQ(Text(defines[0].name), "OWN");
    EXPECT_EQ(Text(defines[1].name), "WIND");
}

struct DirectiveCase
{
    char const* name;
    std::string source;
    char const* directive;
    bool present;
    ShaderFlags flags;
};

TEST(ShaderFlagsTest, VariantDirectiveEdgeCases)
{
    // A directive without names is present with mask 0, which differs from an absent one. Names
    // end at blanks, tabs and carriage returns, and the line feed ends the list:
    // "SKINNED\r\nINSTANCED" gives 0x001, not 0x003.
    DirectiveCase const cases[] = {
        {"three names", "// variants: SKINNED INSTANCED ALPHA_TEST\nfloat4 main();", "variants:", true, 0x007},
        {"at the very end", "float4 main();\n// variants:", "variants:", true, 0},
        {"absent", "float4 main();", "variants:", false, 0},
        {"empty source", "", "variants:", false, 0},
        {"name right after the colon", "variants:SKINNED", "variants:", true, 0x001},
        {"next line not read", "variants: SKINNED\r\nINSTANCED", "variants:", true, 0x001},
        {"unknown and lower case skipped", "variants: skinned BOGUS HOLES */", "variants:", true, 0x200},
        {"tabs and carriage returns separate", "variants:\tWIND\r\rDITHER\t", "variants:", true, 0x500},
        {"only the first occurrence", "variants: WIND\nvariants: SKINNED", "variants:", true, 0x100},
        {"stage directive", "variants: WIND\nvariants(fragment): DITHER", "variants(fragment):", true, 0x400},
        {"empty directive matches at 0", "SKINNED INSTANCED\nHOLES", "", true, 0x003},
        {"unnamed bits cannot be named", "variants: 0x800 GBUFFER", "variants:", true, 0x080},
    };
    for (DirectiveCase const& test : cases)
    {
        core::Optional<ShaderFlags> const flags = ParseVariantDirective(View(test.source), View(test.directive));
        EXPECT_EQ(flags.HasValue(), test.present) << test.name;
        if (flags.HasValue())
        {
            EXPECT_EQ(*flags, test.flags) << test.name;
        }
    }
}

TEST(ShaderFlagsTest, KeysCompareAndHashTheirSixteenBytes)
{
    std::string const first = "mesh_pbr";
    // Same text at another address, so equal keys show that the name's content counts and not its
    // pointer.
    std::string const second = std::string("xmesh_pbr").substr(1);
    ShaderVariantKey const a = ShaderVariantKey::Make(View(first), ShaderStage::Fragment, 0x5);
    ShaderVariantKey const b = ShaderVariantKey::Make(View(second), ShaderStage::Fragment, 0x5);
    ShaderVariantKey const c = ShaderVariantKey::Make(View(first), ShaderStage::Fragment, 0x4);
    EXPECT_EQ(a, b);
    EXPECT_EQ(core::Hash<ShaderVariantKey>{}(a), core::Hash<ShaderVariantKey>{}(b));
    EXPECT_FALSE(a == c);
    EXPECT_NE(core::Hash<ShaderVariantKey>{}(a), core::Hash<ShaderVariantKey>{}(c));
    EXPECT_EQ(ShaderNameHash(u8""), 0xcbf29ce484222325ull);
    // FNV-1a 64 of "a".
    EXPECT_EQ(ShaderNameHash(u8"a"), 0xaf63dc4c8601ec8cull);
    // The hash runs over the bytes in memory order: the name hash, then stage, then flags.
    unsigned char bytes[16] = {};
    // Bytes 0 to 7 hold the name hash, 8 to 11 the stage (Fragment is 1) and 12 to 15 the flags
    // (5). Setting just the lowest byte of the last two assumes little-endian order.
    std::memcpy(bytes, &a.nameHash, 8);
    bytes[8] = 1;
    bytes[12] = 5;
    EXPECT_EQ(core::Hash<ShaderVariantKey>{}(a), core::Fnv1a64(bytes, 16));
}

} // namespace
} // namespace foundation::shaders
