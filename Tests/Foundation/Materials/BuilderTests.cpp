/*
 * Checks how the material builder turns a chain of calls into a property list, a block of default
 * uniform bytes and pipeline settings. Uniforms are packed in call order into 16-byte rows: a
 * value that would cross a row boundary starts the next row, and the finished block is rounded up
 * to whole rows. Bindings count the properties in call order, textures and samplers included,
 * though these take no bytes. The last test holds the same packing against a constant buffer
 * compiled from HLSL, which ties the rule to what shaders read and not just to numbers written
 * here.
 */
#include "Foundation/Materials/Builder.h"
#include "Foundation/Shaders/ShaderTestSupport.h"
#include "MaterialTestSupport.h"

#include <string>
#include <vector>

namespace foundation::materials
{
namespace
{

using namespace testing;
using Type = MaterialPropertyType;

TEST(MaterialBuilderTest, TheWorkedExampleNeverStraddlesARow)
{
    core::RefPtr<Material> material = MaterialBuilder(u8"example")
                                          .Float(u8"a", 1.0f)
                                          .Float3(u8"b", Float3(2, 3, 4))
                                          .Float2(u8"c", Float2(5, 6))
                                          .Float3(u8"d", Float3(7, 8, 9))
                                          .Float4(u8"e", Float4(10, 11, 12, 13))
                                          .Texture(u8"t", nullptr)
                                          .Sampler(u8"s", nullptr)
                                          .Build();
    // A row gives name, type, binding, offset and size. After c ends at 24, d would need bytes 24
    // to 36 and cross 32, so it moves to 32; it ends at 44, which sends e to 48. That ends at 64,
    // already a whole number of rows, so the block needs no rounding.
    ExpectProperties(*material, {{"a", Type::Float, 0, 0, 4},
                                 {"b", Type::Float3, 1, 4, 12},
                                 {"c", Type::Float2, 2, 16, 8},
                                 {"d", Type::Float3, 3, 32, 12},
                                 {"e", Type::Float4, 4, 48, 16},
                                 {"t", Type::Texture, 5, 0, 0},
                                 {"s", Type::Sampler, 6, 0, 0}});
    EXPECT_EQ(material->UniformDataSize(), 64u);
    core::Span<u8 const> const block = material->DefaultUniformData();
    ASSERT_EQ(block.Size(), 64u);
    EXPECT_EQ(Read(block, 0), 1.0f);
    EXPECT_EQ(ReadFloats(block, 4, 3), (std::vector<float>{2, 3, 4}));
    EXPECT_EQ(ReadFloats(block, 16, 2), (std::vector<float>{5, 6}));
    EXPECT_EQ(ReadFloats(block, 32, 3), (std::vector<float>{7, 8, 9}));
    EXPECT_EQ(ReadFloats(block, 48, 4), (std::vector<float>{10, 11, 12, 13}));
    EXPECT_EQ(Read(block, 24), 0.0f) << "the gap before d stays zero";
    EXPECT_EQ(Text(material->Name()), "example");
}

TEST(MaterialBuilderTest, PlacementFollowsTheRowRule)
{
    // offsets runs parallel to types, one offset per property. blockSize is the end of the last
    // value rounded up to 16, so five Floats end at 20 and give 32.
    struct Case
    {
        char const* name;
        std::vector<Type> types;
        std::vector<u32> offsets;
        u32 blockSize;
    };
    Case const cases[] = {
        {"Float then Float4", {Type::Float, Type::Float4}, {0, 16}, 32},
        {"four Floats fill a row", {Type::Float, Type::Float, Type::Float, Type::Float}, {0, 4, 8, 12}, 16},
        {"a fifth Float starts row 1",
         {Type::Float, Type::Float, Type::Float, Type::Float, Type::Float},
         {0, 4, 8, 12, 16},
         32},
        {"Float2 at 12 moves to 16", {Type::Float, Type::Float, Type::Float, Type::Float2}, {0, 4, 8, 16}, 32},
        {"Float2 at 8 stays", {Type::Float, Type::Float, Type::Float2}, {0, 4, 8}, 16},
        {"colours take whole rows", {Type::Float, Type::Color, Type::ColorHdr}, {0, 16, 32}, 48},
    };
    for (Case const& c : cases)
    {
        MaterialBuilder builder(u8"m");
        // The properties all share the name p, so the checks below go by index; the builder is
        // expected to add one property per call even for a repeated name.
        for (Type type : c.types)
        {
            switch (type)
            {
            case Type::Float:
                builder.Float(u8"p", 1.0f);
                break;
            case Type::Float2:
                builder.Float2(u8"p", Float2(1, 1));
                break;
            case Type::Float4:
                builder.Float4(u8"p", Float4(1, 1, 1, 1));
                break;
            case Type::Color:
                builder.Color(u8"p", Float4(1, 1, 1, 1));
                break;
            // ColorHdr is the one remaining type in the table. A new type added there needs its
            // own case, or it would be built as a ColorHdr.
            default:
                builder.ColorHdr(u8"p", Float4(1, 1, 1, 1));
                break;
            }
        }
        core::RefPtr<Material> material = builder.Build();
        ASSERT_EQ(material->PropertyCount(), c.offsets.size()) << c.name;
        for (usize i = 0; i < c.offsets.size(); ++i)
        {
            EXPECT_EQ(material->GetProperty(i).offset, c.offsets[i]) << c.name << " #" << i;
            EXPECT_EQ(material->GetProperty(i).binding, i) << c.name;
        }
        EXPECT_EQ(material->UniformDataSize(), c.blockSize) << c.name;
    }
}

TEST(MaterialBuilderTest, AddUniformPlacesWithoutADefaultAndGrowsTheBlockLater)
{
    MaterialBuilder builder(u8"m");
    builder.Float(u8"a", 2.0f);
    // The matrix has to start on a row, so it goes from 4 to 16 and ends at 80, where the next
    // Float follows; the texture between them uses a binding but no bytes. The block then ends at
    // 84 and is rounded up to 96.
    builder.AddUniform(u8"world", Type::Float4x4, 64);
    builder.Texture(u8"t", nullptr);
    builder.Float(u8"after", 3.0f);
    core::RefPtr<Material> material = builder.Build();
    ExpectProperties(*material, {{"a", Type::Float, 0, 0, 4},
                                 {"world", Type::Float4x4, 1, 16, 64},
                                 {"t", Type::Texture, 2, 0, 0},
                                 {"after", Type::Float, 3, 80, 4}});
    EXPECT_EQ(material->UniformDataSize(), 96u);
    core::Span<u8 const> const block = material->DefaultUniformData();
    EXPECT_EQ(ReadFloats(block, 16, 16), std::vector<float>(16, 0.0f));
    EXPECT_EQ(Read(block, 80), 3.0f);

    // With the matrix last, no later default writes beyond it, so the block has to be extended to
    // 16 + 64 = 80 for the matrix alone.
    MaterialBuilder only(u8"m");
    only.Float(u8"a", 2.0f);
    only.AddUniform(u8"world", Type::Float4x4, 64);
    // The block grows at Build, not at AddUniform.
    core::RefPtr<Material> built = only.Build();
    EXPECT_EQ(built->DefaultUniformData().Size(), 80u);
}

TEST(MaterialBuilderTest, TexturesAndSamplersTakeBindingsAndOptionalDefaults)
{
    // These pointers are made from plain numbers and lead to no object. They serve only to be
    // compared, so nothing on this path may read through them.
    auto* const view = reinterpret_cast<rhi::TextureView*>(std::uintptr_t(0x1000));
    auto* const sampler = reinterpret_cast<rhi::Sampler*>(std::uintptr_t(0x2000));
    core::RefPtr<Material> material = MaterialBuilder(u8"m")
                                          .Texture(u8"none", nullptr)
                                          .Texture(u8"albedo", view)
                                          .TextureCube(u8"sky", view)
                                          .Sampler(u8"linear", sampler)
                                          .Sampler(u8"unset", nullptr)
                                          .Build();
    ExpectProperties(*material, {{"none", Type::Texture, 0, 0, 0},
                                 {"albedo", Type::Texture, 1, 0, 0},
                                 {"sky", Type::TextureCube, 2, 0, 0},
                                 {"linear", Type::Sampler, 3, 0, 0},
                                 {"unset", Type::Sampler, 4, 0, 0}});
    // Defaults are looked up by property index, not by a count per kind: the first sampler,
    // linear, has index 3 because three textures come before it.
    EXPECT_EQ(material->GetDefaultTexture(0), nullptr);
    EXPECT_EQ(material->GetDefaultTexture(1), view);
    EXPECT_EQ(material->GetDefaultTexture(2), view);
    EXPECT_EQ(material->GetDefaultSampler(3), sampler);
    EXPECT_EQ(material->GetDefaultSampler(4), nullptr);
    EXPECT_EQ(material->UniformDataSize(), 0u);
    EXPECT_TRUE(material->DefaultUniformData().IsEmpty());
}

TEST(MaterialBuilderTest, PipelineSettingsChainAndKeepTheShaderAndFlagsInStep)
{
    // Blend follows Transparent, so the Opaque it sets has to win, while the depth is still
    // expected to be ReadOnly: an override touches one setting and leaves the others.
    core::RefPtr<Material> material = MaterialBuilder(u8"m")
                                          .Shader(u8"lit")
                                          .Flags(shaders::kFlagNormalMap)
                                          .VertexLayout(VertexLayoutType::SkinnedMesh)
                                          .Transparent()
                                          .Blend(BlendMode::Opaque)
                                          .DoubleSided()
                                          .Build();
    PipelineConfig const& pipeline = material->Pipeline();
    EXPECT_EQ(Text(pipeline.shader), "lit");
    // Compares addresses, not text: the pipeline's shader name has to refer to the same characters
    // as ShaderName, so the two cannot drift apart.
    EXPECT_EQ(pipeline.shader.Data(), material->ShaderName().Data());
    EXPECT_EQ(pipeline.flags, shaders::kFlagNormalMap);
    EXPECT_EQ(material->GetShaderFlags(), shaders::kFlagNormalMap);
    EXPECT_EQ(pipeline.vertexLayout, VertexLayoutType::SkinnedMesh);
    EXPECT_EQ(pipeline.blend, BlendMode::Opaque);
    EXPECT_EQ(pipeline.depth, DepthMode::ReadOnly);
    EXPECT_EQ(pipeline.cull, CullModeConfig::None);

    core::RefPtr<Material> additive =
        MaterialBuilder(u8"m").Additive().Cull(CullModeConfig::Front).Depth(DepthMode::WriteOnly).Build();
    EXPECT_EQ(additive->Pipeline().blend, BlendMode::Additive);
    EXPECT_EQ(additive->Pipeline().depth, DepthMode::WriteOnly);
    EXPECT_EQ(additive->Pipeline().cull, CullModeConfig::Front);
    EXPECT_FALSE(additive->IsValid()) << "no shader set";
    PipelineConfig const defaults;
    EXPECT_EQ(additive->Pipeline().vertexLayout, defaults.vertexLayout);
}

TEST(MaterialBuilderTest, EffectsTakeNoBindingAndADottedDefaultLandsInTheEffect)
{
    core::RefPtr<Material> material = MaterialBuilder(u8"m")
                                          .Float(u8"a", 1.0f)
                                          .Effect(ParseEffect(kWindEffect))
                                          .Float(u8"Wind.strength", 0.25f)
                                          .Float(u8"b", 2.0f)
                                          .Build();
    // Wind.strength still gets a property, binding 1 and bytes 4 to 8 of the block, so b lands at
    // 8; the effect itself adds no entry.
    ExpectProperties(
        *material, {{"a", Type::Float, 0, 0, 4}, {"Wind.strength", Type::Float, 1, 4, 4}, {"b", Type::Float, 2, 8, 4}});
    // The default goes to the effect group's data, while the bytes reserved for it in the material
    // block stay zero.
    EXPECT_EQ(Read(material->DefaultUniformData(), 4), 0.0f);
    EXPECT_EQ(Read(core::Span<u8 const>(material->GetEffectGroup(0).data), 0), 0.25f);
}

// The builder's packing beside the constant buffer the shader compiler builds
// for the same members in the same order: every type a material block holds,
// a float3 after a float, a float after a float3, values that would cross a
// row, a matrix after a partly filled row and an int3 sharing its row.
TEST(MaterialBuilderTest, OffsetsAreWhereTheCompiledConstantBufferReadsThem)
{
    struct Member
    {
        char const* name;
        Type type;
        char const* hlsl;
    };
    // Traced by the row rule: d ends at 28, so e moves to 32 and f fills the row at 44; j ends at
    // 92, so m starts at 96 and ends at 160; n sits at 164 beside k; p ends at 200, so q moves to
    // 208; t ends at 236, so u moves to 240.
    Member const members[] = {
        {"a", Type::Float, "float"},   {"b", Type::Float3, "float3"},     {"c", Type::Float, "float"},
        {"d", Type::Float2, "float2"}, {"e", Type::Float3, "float3"},     {"f", Type::Int, "int"},
        {"g", Type::Color, "float4"},  {"h", Type::ColorHdr, "float4"},   {"i", Type::Float2, "float2"},
        {"j", Type::Float, "float"},   {"m", Type::Float4x4, "float4x4"}, {"k", Type::Float, "float"},
        {"n", Type::Int3, "int3"},     {"o", Type::Float4, "float4"},     {"p", Type::Int2, "int2"},
        {"q", Type::Int4, "int4"},     {"r", Type::Float, "float"},       {"s", Type::Float, "float"},
        {"t", Type::Float, "float"},   {"u", Type::Float2, "float2"},
    };
    MaterialBuilder builder(u8"packed");
    std::string cbuffer = "cbuffer Material : register(b0, space2)\n{\n";
    std::string reads = "float4 main() : SV_Target\n{\n    float sum = 0;\n";
    for (Member const& member : members)
    {
        std::string const text = member.name;
        core::BasicStringView<char8_t> const name = View(text);
        switch (member.type)
        {
        case Type::Float:
            builder.Float(name, 1.0f);
            break;
        case Type::Float2:
            builder.Float2(name, Float2(1, 2));
            break;
        case Type::Float3:
            builder.Float3(name, Float3(1, 2, 3));
            break;
        case Type::Float4:
            builder.Float4(name, Float4(1, 2, 3, 4));
            break;
        case Type::Color:
            builder.Color(name, Float4(1, 2, 3, 4));
            break;
        case Type::ColorHdr:
            builder.ColorHdr(name, Float4(1, 2, 3, 4));
            break;
        // Int, the integer vectors and the matrix come here. They are placed without a default,
        // which is enough because this test compares offsets, not values.
        default:
            builder.AddUniform(name, member.type, MaterialPropertyDef::SizeOf(member.type));
            break;
        }
        cbuffer += std::string("    ") + member.hlsl + " " + member.name + ";\n";
        // dot accepts scalars and vectors alike, so one form reads members of both kinds, and none
        // is left unused in the shader.
        reads += std::string("    sum += dot(") + member.name + ", " + member.name + ");\n";
    }
    cbuffer += "};\n";
    // A matrix is no dot operand; its rows are.
    std::string source = cbuffer + reads + "    return float4(sum, 0, 0, 1);\n}\n";
    // The search text names the member m and is 9 characters long, the length passed to replace.
    // Renaming the matrix makes the assertion that follows fail.
    std::string::size_type const matrix = source.find("dot(m, m)");
    ASSERT_NE(matrix, std::string::npos);
    source.replace(matrix, 9, "dot(m[0], m[3])");
    core::RefPtr<Material> const material = builder.Build();

    shaders::Compiler* compiler = nullptr;
    std::string lines;
    ASSERT_EQ(shaders::testing::CreateCompiler(u8"", compiler, lines), 0) << lines;
    shaders::CompileOptions options = shaders::testing::ShaderSystemOptions({}, nullptr);
    options.debugInfo = 1;
    shaders::testing::Compiled const fragment =
        shaders::testing::Compile(*compiler, source, shaders::ShaderStage::Fragment, options);
    // Destroyed before the status is asserted, because a failed ASSERT leaves the function at once
    // and would skip this call.
    compiler->Destroy();
    ASSERT_EQ(fragment.status, 0) << fragment.errors << source;

    std::vector<shaders::testing::MemberLayout> const layout =
        shaders::testing::StructLayout(fragment.words, "Material");
    // The loop pairs both lists by index, so a different count has to stop the test first.
    ASSERT_EQ(layout.size(), material->PropertyCount());
    u32 end = 0;
    for (usize index = 0; index < layout.size(); ++index)
    {
        MaterialPropertyDef const& property = material->GetProperty(index);
        EXPECT_EQ(layout[index].name, Text(property.name));
        EXPECT_EQ(layout[index].offset, property.offset) << Text(property.name);
        end = std::max(end, layout[index].offset + property.size);
        if (property.type == Type::Float4x4)
        {
            EXPECT_EQ(layout[index].matrixStride, 16u) << "a matrix fills whole rows";
            // Column-major HLSL packing, as the shader system compiles, is SPIR-V's RowMajor.
            EXPECT_EQ(layout[index].major, 4u);
        }
    }
    // The last member, u, ends at 248, and (248 + 15) / 16 * 16 in integer division gives 256.
    EXPECT_EQ(material->UniformDataSize(), (end + 15) / 16 * 16);
}

} // namespace
} // namespace foundation::materials
