// A material laid out from a record: missing array entries, default blocks
// longer or shorter than the layout, offsets from the file that no block can
// hold, the pipeline, the address modes and the restored effect groups.
#include "Foundation/Materials/BuiltinMaterials.h"
#include "Foundation/Materials/MaterialTestSupport.h"
#include "Foundation/Materials/Resource/MaterialFactory.h"
#include "MaterialRecords.h"

#include <gtest/gtest.h>

namespace foundation::materials
{
namespace
{

using namespace testing;

// A PBR material with a Wind group, clamping along U and blending.
core::RefPtr<Material> CreatePBRForRecord()
{
    core::RefPtr<Material> material = CreatePBR(u8"rock", Float4(0.5f, 0.25f, 0.125f, 1.0f), 0.1f, 0.7f, u8"forward");
    // The local is a copy, so the blend change reaches the material only through SetPipeline.
    PipelineConfig pipeline = material->Pipeline();
    pipeline.blend = BlendMode::Alpha;
    material->SetPipeline(pipeline);
    material->SetSamplerAddressModes(rhi::AddressMode::ClampToEdge, rhi::AddressMode::Repeat);
    MaterialPropertyDef const lanes[] = {{u8"Strength", MaterialPropertyType::Float, 0, 0, 4}};
    u8 const values[16] = {1, 2, 3, 4};
    // The block is 16 bytes but the single lane covers only bytes 0 to 3, so the round trip also
    // has to carry bytes that no property describes.
    material->SetEffectGroup(u8"Wind", 0x100, 0, 16, core::Span<MaterialPropertyDef const>(lanes, 1),
                             core::Span<u8 const>(values, 16));
    return material;
}

// The default shader name differs from the names the records here carry, such as "custom" or none
// at all, so a factory that took the name from the record would show up.
core::RefPtr<Material> FromRecord(MaterialSource const& record, char const* shader = "lit")
{
    return MaterialFromSource(core::DefaultAllocator(), record, View(shader));
}

TEST(MaterialFromSource, NamesFlagsAndPropertiesComeFromTheRecordAndTheShaderFromTheCaller)
{
    MaterialSource record = CustomRecord();
    core::RefPtr<Material> const material = FromRecord(record);
    EXPECT_EQ(Text(material->Name()), "custom rock");
    EXPECT_EQ(Text(material->ShaderName()), "lit") << "not the record's shader name";
    EXPECT_EQ(material->GetShaderFlags(), 0x105u);
    // Tint and Gloss have the bindings 0 and 1 that AddProperty took from their positions.
    // AlbedoMap sits at position 2 but CustomRecord overwrote its binding with 7, so the stored
    // number must win over the index.
    ExpectProperties(*material, {{"Tint", MaterialPropertyType::Color, 0, 0, 16},
                                 {"Gloss", MaterialPropertyType::Float, 1, 16, 4},
                                 {"AlbedoMap", MaterialPropertyType::Texture, 7, 0, 0}});
    EXPECT_TRUE(material->DepthProgram().IsEmpty());
    EXPECT_TRUE(material->PickProgram().IsEmpty());
}

TEST(MaterialFromSource, EntriesBeyondTheShorterArraysAreZero)
{
    // The arrays are filled by hand because AddProperty would keep them equally long. Here there
    // are three names, two offsets, one type, one size and no bindings: B still gets its offset 4
    // but size 0, and C gets zeros throughout. A missing type reads as Float, the type with value
    // zero.
    MaterialSource record;
    for (char const* name : {"A", "B", "C"})
        record.propertyNames.PushBack(String(View(name)));
    record.propertyTypes.PushBack(u8(MaterialPropertyType::Float4));
    record.propertyOffsets.PushBack(16);
    record.propertyOffsets.PushBack(4);
    record.propertySizes.PushBack(16);
    core::RefPtr<Material> const material = FromRecord(record);
    ExpectProperties(*material, {{"A", MaterialPropertyType::Float4, 0, 16, 16},
                                 {"B", MaterialPropertyType::Float, 0, 4, 0},
                                 {"C", MaterialPropertyType::Float, 0, 0, 0}});
}

TEST(MaterialFromSource, TheStoredBlockIsCutToTheLayoutOrPaddedWithZeros)
{
    struct Case
    {
        usize stored;
        usize block;
    };
    // The two properties end at byte 20, which rounds up to a 32-byte block whatever the record
    // stores. 48 stored bytes lose their last 16, 8 are followed by 24 zeros, none gives a block
    // of zeros, and 32 fit exactly.
    for (Case c : {Case{48, 32}, Case{8, 32}, Case{0, 32}, Case{32, 32}})
    {
        MaterialSource record;
        AddProperty(record, "Tint", MaterialPropertyType::Float4, 0, 16);
        AddProperty(record, "Gloss", MaterialPropertyType::Float, 16, 4);
        // Values start at 1 so that a stored byte can't be mistaken for zero padding; the largest,
        // 48, still fits a u8.
        for (usize i = 0; i < c.stored; ++i)
            record.uniformDefaults.PushBack(u8(i + 1));
        core::RefPtr<Material> const material = FromRecord(record);
        core::Span<u8 const> const block = material->DefaultUniformData();
        // The size has to be settled first: the loop below runs over the block itself, so an empty
        // block would pass it without a single comparison.
        ASSERT_EQ(block.Size(), c.block) << c.stored;
        for (usize i = 0; i < block.Size(); ++i)
            EXPECT_EQ(block[i], i < c.stored ? u8(i + 1) : 0) << c.stored << " byte " << i;
    }
}

TEST(MaterialFromSource, OffsetsNoBlockCanHoldAreListedButGrowNothing)
{
    MaterialSource record;
    // Tint alone determines the block, 0 + 16 = 16 bytes; the three entries after it must not
    // change that.
    AddProperty(record, "Tint", MaterialPropertyType::Float4, 0, 16);
    // In 32 bits 0xFFFFFFF0 + 16 wraps to 0, and 0xFFFFFFFF + 4 on the next line wraps to 3, so an
    // end computed in u32 would look as if it fitted. Huge doesn't wrap when added to offset 0,
    // but rounding its size up to a multiple of 16 in u32 would.
    AddProperty(record, "Far", MaterialPropertyType::Float4, 0xFFFFFFF0u, 16);
    AddProperty(record, "Wrapping", MaterialPropertyType::Float, 0xFFFFFFFFu, 4);
    AddProperty(record, "Huge", MaterialPropertyType::Float, 0, 0xFFFFFFFFu);
    // The fill is non-zero and longer than the block, so the surviving 16 bytes are all 0xEE and a
    // stray write of 1.0f would be visible in the last one.
    record.uniformDefaults.Resize(64, u8(0xEE));
    core::RefPtr<Material> const material = FromRecord(record);
    EXPECT_EQ(material->PropertyCount(), 4u);
    EXPECT_EQ(material->UniformDataSize(), 16u);
    EXPECT_EQ(material->DefaultUniformData().Size(), 16u);
    material->SetDefaultFloat(u8"Wrapping", 1.0f);
    material->SetDefaultFloat4(u8"Far", Float4(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(material->DefaultUniformData()[15], 0xEE) << "writes outside the block are refused";
}

TEST(MaterialFromSource, ThePipelineIsTheOpaqueMeshPresetWithTheRecordsFourChoices)
{
    MaterialSource record = CustomRecord();
    core::RefPtr<Material> const material = FromRecord(record);
    // The expectation starts from the same preset and changes four fields, so every other pipeline
    // field that the comparison covers has to equal the preset's value.
    PipelineConfig expected = PipelineConfig::ForOpaqueMesh(material->ShaderName(), record.shaderFlags);
    expected.blend = BlendMode::Alpha;
    expected.depth = DepthMode::ReadOnly;
    expected.cull = CullModeConfig::Front;
    expected.vertexLayout = VertexLayoutType::SkinnedMesh;
    EXPECT_TRUE(material->Pipeline() == expected);
    // The comparison above borrows the shader name from the material under test and would hold
    // even if that name were wrong. These two checks pin the flags and the shader to literal
    // values.
    EXPECT_EQ(material->Pipeline().flags, 0x105u);
    EXPECT_EQ(Text(material->Pipeline().shader), "lit");
}

TEST(MaterialFromSource, AddressModesThatNameNoModeAreRepeat)
{
    struct Case
    {
        u8 stored;
        rhi::AddressMode read;
    };
    // 0 to 3 are the four modes in enum order, and the rest lie outside. 17 and 255 also tell a
    // range check from a mask: 17 & 3 is 1 and would give MirrorRepeat, 255 & 3 is 3 and would
    // give ClampToBorder.
    Case const cases[] = {{0, rhi::AddressMode::Repeat},      {1, rhi::AddressMode::MirrorRepeat},
                          {2, rhi::AddressMode::ClampToEdge}, {3, rhi::AddressMode::ClampToBorder},
                          {4, rhi::AddressMode::Repeat},      {17, rhi::AddressMode::Repeat},
                          {255, rhi::AddressMode::Repeat}};
    for (Case const& c : cases)
    {
        MaterialSource record;
        record.samplerU = c.stored;
        // V always gets a valid mode, counted from the other end: stored 1 gives 2, and 17 gives 2
        // as well. For the valid values of U the two differ, so swapped axes fail, and a bad U
        // must not disturb V.
        record.samplerV = u8(3 - (c.stored & 3));
        core::RefPtr<Material> const material = FromRecord(record);
        EXPECT_EQ(material->SamplerU(), c.read) << int(c.stored);
        EXPECT_EQ(material->SamplerV(), rhi::AddressMode(3 - (c.stored & 3))) << int(c.stored);
    }
}

TEST(MaterialFromSource, EffectGroupsAreRestoredWithBindingsByPosition)
{
    MaterialSource record;
    // Finish filling this group before the next EmplaceBack, since growing the array may move the
    // element the reference points to.
    MaterialEffectGroupSource& wind = record.effects.EmplaceBack();
    wind.name = String(u8"Wind");
    wind.flag = 0x100;
    wind.gateIndex = 2;
    wind.uniformSize = 20;
    // Three names meet two types, offsets and sizes, so "enabled" has to fall back to Float at
    // offset 0 with size 0, as the third expected row says.
    for (char const* name : {"strength", "direction", "enabled"})
        wind.propertyNames.PushBack(String(View(name)));
    wind.propertyTypes.PushBack(u8(MaterialPropertyType::Float));
    wind.propertyTypes.PushBack(u8(MaterialPropertyType::Float3));
    wind.propertyOffsets.PushBack(0);
    wind.propertyOffsets.PushBack(16);
    wind.propertySizes.PushBack(4);
    wind.propertySizes.PushBack(12);
    // 40 bytes counting up from 1 are more than the block holds. Byte 31 therefore has the value
    // 32, and the bytes 33 to 40 are dropped.
    for (u8 i = 0; i < 40; ++i)
        wind.values.PushBack(u8(i + 1));
    MaterialEffectGroupSource& empty = record.effects.EmplaceBack();
    empty.name = String(u8"Dissolve");
    empty.flag = 0x200;

    core::RefPtr<Material> const material = FromRecord(record);
    ASSERT_EQ(material->EffectGroupCount(), 2u);
    MaterialEffectGroup const& restored = material->GetEffectGroup(0);
    EXPECT_EQ(Text(restored.name), "Wind");
    EXPECT_EQ(restored.flags, 0x100u);
    EXPECT_EQ(restored.gate, 2u);
    ASSERT_EQ(restored.properties.Size(), 3u);
    struct Expected
    {
        MaterialPropertyType type;
        u32 offset;
        u32 size;
    };
    Expected const expected[] = {{MaterialPropertyType::Float, 0, 4},
                                 {MaterialPropertyType::Float3, 16, 12},
                                 {MaterialPropertyType::Float, 0, 0}};
    for (u32 k = 0; k < 3; ++k)
    {
        // A group's record has no array of bindings, so the position in the name list is the only
        // source: 0, 1, 2.
        EXPECT_EQ(restored.properties[k].binding, k);
        EXPECT_EQ(restored.properties[k].type, expected[k].type) << k;
        EXPECT_EQ(restored.properties[k].offset, expected[k].offset) << k;
        EXPECT_EQ(restored.properties[k].size, expected[k].size) << k;
    }
    // 20 rounds up to 32: the stored bytes are cut to the block.
    ASSERT_EQ(restored.data.Size(), 32u);
    EXPECT_EQ(restored.data[31], 32);
    MaterialEffectGroup const& bare = material->GetEffectGroup(1);
    EXPECT_EQ(Text(bare.name), "Dissolve");
    EXPECT_TRUE(bare.properties.IsEmpty());
    // This group was given only a name and a flag; it must still be restored, with no data and no
    // gate, instead of being skipped.
    EXPECT_EQ(bare.dataSize, 0u);
    EXPECT_EQ(bare.gate, 0xFFFFFFFFu);
}

TEST(MaterialFromSource, ALiveMaterialComesBackThroughItsRecord)
{
    core::RefPtr<Material> original = CreatePBRForRecord();
    MaterialSource record;
    MaterialSource::FromMaterial(*original, core::Guid(), record);
    // The shader has to be the "forward" that the original was created with. The pipeline carries
    // the shader name, so the default "lit" would break the pipeline comparison below.
    core::RefPtr<Material> const copy = FromRecord(record, "forward");
    ASSERT_EQ(copy->PropertyCount(), original->PropertyCount());
    for (usize i = 0; i < copy->PropertyCount(); ++i)
    {
        EXPECT_EQ(copy->GetProperty(i).name, original->GetProperty(i).name);
        EXPECT_EQ(copy->GetProperty(i).type, original->GetProperty(i).type);
        EXPECT_EQ(copy->GetProperty(i).binding, original->GetProperty(i).binding);
        EXPECT_EQ(copy->GetProperty(i).offset, original->GetProperty(i).offset);
        EXPECT_EQ(copy->GetProperty(i).size, original->GetProperty(i).size);
    }
    // Both spans are copied into vectors so that the comparison covers length and content
    // together.
    EXPECT_EQ(std::vector<u8>(copy->DefaultUniformData().begin(), copy->DefaultUniformData().end()),
              std::vector<u8>(original->DefaultUniformData().begin(), original->DefaultUniformData().end()));
    // Alpha blending was set on the original after creation, so equality also shows that the
    // change travelled through the record.
    EXPECT_TRUE(copy->Pipeline() == original->Pipeline());
    EXPECT_EQ(copy->SamplerU(), original->SamplerU());
    ASSERT_EQ(copy->EffectGroupCount(), 1u);
    EXPECT_EQ(std::vector<u8>(copy->GetEffectGroup(0).data.begin(), copy->GetEffectGroup(0).data.end()),
              std::vector<u8>(original->GetEffectGroup(0).data.begin(), original->GetEffectGroup(0).data.end()));
}

} // namespace
} // namespace foundation::materials
