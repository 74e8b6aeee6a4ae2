/*
 * Checks the ready-made PBR, Phong and Unlit materials in two ways. First their property lists,
 * default values and pipeline state are compared with tables written here, through ExpectLayout.
 * Then pixel shaders are compiled from the source tree, and the offsets and bindings found in the
 * result are compared with materials built by CreateBuiltin, so moving a uniform in a material or
 * in its shader alone shows up as a failed test. Properties and shader members are matched by
 * name, which makes the names part of the contract between the two.
 */
#include "Foundation/Materials/BuiltinMaterials.h"
#include "Foundation/Shaders/ShaderTestSupport.h"
#include "MaterialTestSupport.h"

#include <map>
#include <string>
#include <vector>

namespace foundation::materials
{
namespace
{

using namespace testing;
using Type = MaterialPropertyType;

// One row of an expected property list. value holds one float per four bytes of the uniform and
// stays empty for a texture or sampler, whose value is not compared. There is no field for the
// binding, since it is the row's position.
struct Expected
{
    char const* name;
    Type type;
    u32 offset;
    std::vector<float> value;
};

// Bindings follow the list; textures and the sampler have no default.
void ExpectLayout(Material const& material, u32 blockSize, std::vector<Expected> const& expected)
{
    EXPECT_EQ(material.UniformDataSize(), blockSize);
    std::vector<ExpectedProperty> properties;
    for (usize i = 0; i < expected.size(); ++i)
        properties.push_back({expected[i].name, expected[i].type, u32(i), expected[i].offset,
                              MaterialPropertyDef::SizeOf(expected[i].type)});
    ExpectProperties(material, properties);
    // A failed check inside ExpectProperties ends at most that helper and not this function, so
    // the loop is bounded by both counts and a missing property is not read out of range.
    for (usize i = 0; i < expected.size() && i < material.PropertyCount(); ++i)
    {
        MaterialPropertyDef const& property = material.GetProperty(i);
        EXPECT_EQ(material.GetDefaultTexture(i), nullptr) << expected[i].name;
        EXPECT_EQ(material.GetDefaultSampler(i), nullptr) << expected[i].name;
        if (property.IsUniform())
        {
            // property.size / 4 is the number of floats: 16 bytes give a colour's four values, 4
            // bytes a single one.
            EXPECT_EQ(ReadFloats(material.DefaultUniformData(), property.offset, property.size / 4), expected[i].value)
                << expected[i].name;
        }
    }
    EXPECT_EQ(material.EffectGroupCount(), 0u);
    EXPECT_EQ(material.Pipeline().vertexLayout, VertexLayoutType::Mesh);
    PipelineConfig const defaults;
    EXPECT_EQ(material.Pipeline().blend, defaults.blend);
    EXPECT_EQ(material.Pipeline().depth, defaults.depth);
    EXPECT_EQ(material.Pipeline().cull, defaults.cull);
    EXPECT_EQ(material.GetShaderFlags(), 0u);
}

TEST(BuiltinMaterialsTest, PbrPacksItsBlockIntoSixtyFourBytes)
{
    core::RefPtr<Material> pbr = CreatePBR(u8"__default_pbr", Float4(0.8f, 0.7f, 0.6f, 1.0f), 0.25f, 0.75f, u8"lit");
    EXPECT_EQ(Text(pbr->Name()), "__default_pbr");
    EXPECT_EQ(Text(pbr->ShaderName()), "lit");
    // Roughness ends at 24 and a colour needs 16 bytes in one row, so EmissiveColor moves to 32
    // and leaves 8 bytes unused. AlphaCutoff ends at 60, which rounds up to 64. Only the base
    // colour, metallic and roughness values come from the arguments above; the others are set by
    // CreatePBR itself.
    ExpectLayout(*pbr, 64,
                 {{"BaseColor", Type::Color, 0, {0.8f, 0.7f, 0.6f, 1.0f}},
                  {"Metallic", Type::Float, 16, {0.25f}},
                  {"Roughness", Type::Float, 20, {0.75f}},
                  {"EmissiveColor", Type::ColorHdr, 32, {0, 0, 0, 1}},
                  {"OcclusionStrength", Type::Float, 48, {1.0f}},
                  {"NormalScale", Type::Float, 52, {1.0f}},
                  {"AlphaCutoff", Type::Float, 56, {0.5f}},
                  {"AlbedoMap", Type::Texture, 0, {}},
                  {"NormalMap", Type::Texture, 0, {}},
                  {"MetallicRoughnessMap", Type::Texture, 0, {}},
                  {"OcclusionMap", Type::Texture, 0, {}},
                  {"EmissiveMap", Type::Texture, 0, {}},
                  {"MainSampler", Type::Sampler, 0, {}}});
    // Bindings continue after the seven uniforms, 0 to 6, so the five textures take 7 to 11 and
    // the sampler 12.
    EXPECT_EQ(pbr->GetProperty(pbr->GetPropertyIndex(u8"AlbedoMap")).binding, 7u);
    EXPECT_EQ(pbr->GetProperty(pbr->GetPropertyIndex(u8"MainSampler")).binding, 12u);
}

TEST(BuiltinMaterialsTest, PhongAndUnlitHaveTheirOwnLayouts)
{
    core::RefPtr<Material> phong =
        CreatePhong(u8"shiny", Float4(1, 0, 0, 1), Float4(0.5f, 0.5f, 0.5f, 1), 32.0f, u8"phong");
    // Three colours come first and fill 0 to 48. The three floats then share the last row up to
    // 60, so the block is 64 bytes, as for PBR, with AlphaCutoff at 56 in both.
    ExpectLayout(*phong, 64,
                 {{"BaseColor", Type::Color, 0, {1, 0, 0, 1}},
                  {"SpecularColor", Type::Color, 16, {0.5f, 0.5f, 0.5f, 1}},
                  {"EmissiveColor", Type::ColorHdr, 32, {0, 0, 0, 1}},
                  {"Shininess", Type::Float, 48, {32.0f}},
                  {"NormalScale", Type::Float, 52, {1.0f}},
                  {"AlphaCutoff", Type::Float, 56, {0.5f}},
                  {"AlbedoMap", Type::Texture, 0, {}},
                  {"SpecularMap", Type::Texture, 0, {}},
                  {"NormalMap", Type::Texture, 0, {}},
                  {"EmissiveMap", Type::Texture, 0, {}},
                  {"MainSampler", Type::Sampler, 0, {}}});

    core::RefPtr<Material> unlit = CreateBuiltin(BuiltinShading::Unlit, u8"flat");
    EXPECT_EQ(Text(unlit->ShaderName()), "unlit");
    // BaseColor alone fills one row, hence 16 bytes.
    ExpectLayout(*unlit, 16,
                 {{"BaseColor", Type::Color, 0, {1, 1, 1, 1}},
                  {"AlbedoMap", Type::Texture, 0, {}},
                  {"MainSampler", Type::Sampler, 0, {}}});
}

TEST(BuiltinMaterialsTest, CreateBuiltinPicksTheShadingAndFallsBackToPbr)
{
    struct Case
    {
        u8 shading;
        char const* shader;
        usize properties;
        char const* marker;
        float markerValue;
    };
    // 0, 1 and 2 are the defined shadings; 3 and 255 lie outside them and have to give the PBR
    // material, 13 properties with the forward shader, rather than a null result. Unlit has no
    // uniform besides its colour, so its marker is null and the value check is skipped.
    Case const cases[] = {
        {0, "forward", 13, "Roughness", 0.5f},   {1, "unlit", 3, nullptr, 0},
        {2, "phong", 11, "Shininess", 20.0f},    {3, "forward", 13, "Metallic", 0.0f},
        {255, "forward", 13, "Roughness", 0.5f},
    };
    for (Case const& c : cases)
    {
        core::RefPtr<Material> material = CreateBuiltin(BuiltinShading(c.shading), u8"m");
        EXPECT_EQ(Text(material->ShaderName()), c.shader) << int(c.shading);
        EXPECT_EQ(material->PropertyCount(), c.properties) << int(c.shading);
        if (c.marker != nullptr)
        {
            EXPECT_EQ(Read(material->DefaultUniformData(), material->FindProperty(View(c.marker))->offset),
                      c.markerValue)
                << int(c.shading);
        }
    }
    core::RefPtr<Material> phong = CreateBuiltin(BuiltinShading::Phong, u8"m");
    EXPECT_EQ(ReadFloats(phong->DefaultUniformData(), 16, 4), (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(ReadFloats(phong->DefaultUniformData(), 0, 4), (std::vector<float>{1, 1, 1, 1}));
}

TEST(BuiltinMaterialsTest, EachCallMakesADistinctMaterialWithoutForeignProperties)
{
    core::RefPtr<Material> first = CreateBuiltin(BuiltinShading::PBR, u8"m");
    core::RefPtr<Material> second = CreateBuiltin(BuiltinShading::PBR, u8"m");
    // Two calls with the same arguments must not share an object, and the name is no identity: the
    // Uid differs although both are called m.
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_NE(first->Uid(), second->Uid());
    for (BuiltinShading shading : {BuiltinShading::PBR, BuiltinShading::Unlit, BuiltinShading::Phong})
    {
        core::RefPtr<Material> material = CreateBuiltin(shading, u8"m");
        for (char const* wind : {"WindStrength", "WindSpeed", "WindHeight"})
            EXPECT_EQ(material->FindProperty(View(wind)), nullptr) << wind;
    }
    EXPECT_EQ(first->FindProperty(u8"SpecularColor"), nullptr);
    EXPECT_EQ(CreateBuiltin(BuiltinShading::Phong, u8"m")->FindProperty(u8"Metallic"), nullptr);
}

TEST(BuiltinMaterialsTest, TheShadingTableNamesEachShadersShader)
{
    struct Case
    {
        BuiltinShading shading;
        char const* shader;
        char const* id;
        char const* label;
    };
    Case const cases[] = {{BuiltinShading::PBR, "forward", "pbr", "PBR"},
                          {BuiltinShading::Unlit, "unlit", "unlit", "Unlit"},
                          {BuiltinShading::Phong, "phong", "phong", "Phong"}};
    for (usize i = 0; i < 3; ++i)
    {
        EXPECT_EQ(kBuiltinShadings[i].shading, cases[i].shading);
        // The table has to be in the order of the enumeration values, so that a shading's number
        // is also its index.
        EXPECT_EQ(u8(kBuiltinShadings[i].shading), i);
        EXPECT_EQ(Text(kBuiltinShadings[i].shader), cases[i].shader);
        EXPECT_EQ(Text(kBuiltinShadings[i].id), cases[i].id);
        EXPECT_EQ(Text(kBuiltinShadings[i].label), cases[i].label);
        // Ties the table to the factory: the shader listed for a shading has to be the one
        // CreateBuiltin gives it.
        EXPECT_EQ(Text(CreateBuiltin(cases[i].shading, u8"m")->ShaderName()), cases[i].shader);
    }
}

// Each built-in material beside the pixel shader it draws with, compiled from
// the engine's shader folder with and without alpha testing: every uniform
// sits where the shader's Material block reads the member of its name, and
// textures and the sampler land at the bindings the material system gives
// them (counted per kind, shifted as the compiler shifts registers).
TEST(BuiltinMaterialsTest, LayoutsAreWhereTheirCompiledShadersReadThem)
{
    shaders::Compiler* compiler = nullptr;
    std::string lines;
    ASSERT_EQ(shaders::testing::CreateCompiler(u8"", compiler, lines), 0) << lines;
    shaders::testing::EngineShaderResolver resolver;
    BuiltinShading const shadings[] = {BuiltinShading::PBR, BuiltinShading::Unlit, BuiltinShading::Phong};
    for (BuiltinShading const shading : shadings)
    {
        core::RefPtr<Material> const material = CreateBuiltin(shading, u8"builtin");
        std::string const shader = Text(material->ShaderName());
        std::string const source = shaders::testing::ReadWholeFile(
            shaders::testing::SourceTreePath("Data/Engine/Shaders/" + shader + ".ps.hlsl"));
        ASSERT_FALSE(source.empty()) << shader;
        for (ShaderFlags const flags : {ShaderFlags(0), ShaderFlags(shaders::kFlagAlphaTest)})
        {
            core::Array<shaders::ShaderDefine> defines;
            shaders::AppendDefines(flags, defines);
            shaders::CompileOptions options = shaders::testing::ShaderSystemOptions(defines, &resolver);
            options.debugInfo = 1;
            shaders::testing::Compiled const fragment =
                shaders::testing::Compile(*compiler, source, shaders::ShaderStage::Fragment, options);
            ASSERT_EQ(fragment.status, 0) << shader << "\n" << fragment.errors;

            std::vector<shaders::testing::MemberLayout> const block =
                shaders::testing::StructLayout(fragment.words, "Material");
            ASSERT_FALSE(block.empty()) << shader;
            // Lookups go by name and not by position in the block. The check runs from material to
            // shader, so a member that only the shader declares is not reported.
            std::map<std::string, u32> offsets;
            for (shaders::testing::MemberLayout const& member : block)
                offsets[member.name] = member.offset;
            std::map<std::string, shaders::testing::Placement> const placements =
                shaders::testing::Placements(fragment.words);
            // Shader bindings are counted per kind, unlike a property's own binding: in the PBR
            // material AlbedoMap has binding 7 but is expected at 100 in the shader, and
            // MainSampler has 12 against 300.
            u32 textures = 0;
            u32 samplers = 0;
            for (MaterialPropertyDef const& property : material->Properties())
            {
                std::string const name = Text(property.name);
                if (property.IsUniform())
                {
                    // A uniform missing from the block is a failure, unlike a missing texture,
                    // because the material would fill bytes that the shader knows under no such
                    // name.
                    auto const member = offsets.find(name);
                    ASSERT_NE(member, offsets.end()) << shader << " reads no " << name;
                    EXPECT_EQ(member->second, property.offset) << shader << "." << name;
                    continue;
                }
                // The counter moves on before the lookup, so a texture the compiler dropped still
                // uses up its number: without NormalMap at 101, MetallicRoughnessMap is still
                // expected at 102.
                u32 const binding = property.IsSampler() ? 300 + samplers++ : 100 + textures++;
                auto const placement = placements.find(name);
                if (placement == placements.end())
                    continue; // the compiler drops what the shader never samples
                EXPECT_EQ(placement->second, (shaders::testing::Placement{2, binding})) << shader << "." << name;
            }
            EXPECT_EQ(placements.at("Material"), (shaders::testing::Placement{2, 0})) << shader;
        }
    }
    compiler->Destroy();
}

// The alpha-tested depth and pick draws bind a lit built-in material's block
// with their own view of it: its base colour and cut-off are read where the
// PBR and Phong materials keep them, with the albedo map and the sampler at
// the material's bindings.
TEST(BuiltinMaterialsTest, AlphaTestedDepthDrawsReadTheLitMaterialsCutOff)
{
    shaders::Compiler* compiler = nullptr;
    std::string lines;
    ASSERT_EQ(shaders::testing::CreateCompiler(u8"", compiler, lines), 0) << lines;
    shaders::testing::EngineShaderResolver resolver;
    core::Array<shaders::ShaderDefine> defines;
    shaders::AppendDefines(shaders::kFlagAlphaTest, defines);
    shaders::CompileOptions options = shaders::testing::ShaderSystemOptions(defines, &resolver);
    options.debugInfo = 1;
    for (char const* shader : {"shadow_depth", "pick_ids"})
    {
        std::string const source = shaders::testing::ReadWholeFile(
            shaders::testing::SourceTreePath(std::string("Data/Engine/Shaders/") + shader + ".ps.hlsl"));
        ASSERT_FALSE(source.empty()) << shader;
        shaders::testing::Compiled const fragment =
            shaders::testing::Compile(*compiler, source, shaders::ShaderStage::Fragment, options);
        ASSERT_EQ(fragment.status, 0) << shader << "\n" << fragment.errors;
        std::map<std::string, u32> offsets;
        for (shaders::testing::MemberLayout const& member : shaders::testing::StructLayout(fragment.words, "Material"))
            offsets[member.name] = member.offset;
        std::map<std::string, shaders::testing::Placement> const placements =
            shaders::testing::Placements(fragment.words);
        EXPECT_EQ(placements.at("Material"), (shaders::testing::Placement{2, 0})) << shader;
        // The lookup with at throws when the name is absent, so here a dropped map or sampler
        // fails the test. AlbedoMap is the first texture and MainSampler the only sampler of both
        // lit materials, hence 100 and 300.
        EXPECT_EQ(placements.at("AlbedoMap"), (shaders::testing::Placement{2, 100})) << shader;
        EXPECT_EQ(placements.at("MainSampler"), (shaders::testing::Placement{2, 300})) << shader;
        // One compiled shader serves both materials, so the members it reads must agree between
        // them: BaseColor is at 0 and AlphaCutoff at 56 in either layout.
        for (BuiltinShading const shading : {BuiltinShading::PBR, BuiltinShading::Phong})
        {
            core::RefPtr<Material> const material = CreateBuiltin(shading, u8"lit");
            for (char const* name : {"BaseColor", "AlphaCutoff"})
            {
                std::string const text = name;
                MaterialPropertyDef const* const property = material->FindProperty(View(text));
                ASSERT_NE(property, nullptr) << name;
                // The count has to come before offsets[name]: operator[] would insert a missing
                // name with 0, which equals the expected offset of BaseColor, and the comparison
                // would then pass without the member being there.
                ASSERT_EQ(offsets.count(name), 1u) << shader << " reads no " << name;
                EXPECT_EQ(offsets[name], property->offset)
                    << shader << "." << name << " of " << Text(material->ShaderName());
            }
        }
    }
    compiler->Destroy();
}

} // namespace
} // namespace foundation::materials
