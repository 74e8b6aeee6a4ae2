// The material record: its stored keys in both serializer forms, its
// versions, its reflection, the two migrations every read runs, and the
// record made from a live material.
#include "Foundation/Core/Reflection/Reflection.h"
#include "Foundation/Core/Reflection/TypeData.h"
#include "Foundation/Core/Support/PropertyLookup.h"
#include "Foundation/Materials/Builder.h"
#include "Foundation/Materials/BuiltinMaterials.h"
#include "Foundation/Materials/Resource/MaterialResource.h"
#include "MaterialRecords.h"
#include "Support/StoredRecords.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace foundation::materials
{
namespace
{

using namespace testing;
using ::foundation::testing::Form;
using ::foundation::testing::ReadAsVersion;
using ::foundation::testing::ReadRecord;
using ::foundation::testing::TextOf;
using ::foundation::testing::WriteRecord;

// Runs each TEST_P below once per serializer form. GetParam() must go to both the write and the
// read, since bytes written in one form are read back in that same form.
class MaterialRecordForms : public ::testing::TestWithParam<Form>
{
};

// Round trip of a record whose fields CustomRecord fills in. ExpectSameRecord makes the
// comparison, so a field added to the record is covered here only once both helpers know about it.
TEST_P(MaterialRecordForms, EveryFieldAndEffectGroupComesBack)
{
    MaterialSource written = CustomRecord();
    MaterialSource read;
    ASSERT_EQ(ReadRecord(GetParam(), WriteRecord(GetParam(), written), read), core::ErrorCode::Ok);
    ExpectSameRecord(read, written);
}

// An empty effects array must be written out as such and must replace whatever the target held.
// The three modes checked at the end pin the defaults themselves, which a comparison of two
// default records could not do.
TEST_P(MaterialRecordForms, ADefaultRecordComesBackAsItWasWithItsEmptyEffects)
{
    MaterialSource written;
    std::vector<u8> const bytes = WriteRecord(GetParam(), written);
    if (GetParam() == Form::Xml)
    {
        // The XML form still writes the array element with a count of 0 instead of leaving it out.
        // The text is searched directly because a round trip alone would not show the difference.
        EXPECT_NE(TextOf(bytes).find("<array name=\"effects\" count=\"0\""), std::string::npos) << TextOf(bytes);
    }
    MaterialSource read;
    // The target starts with one stale group, so a reader that appended, or skipped an array with
    // count 0, would leave it behind and fail the comparison.
    read.effects.PushBack(MaterialEffectGroupSource{});
    ASSERT_EQ(ReadRecord(GetParam(), bytes, read), core::ErrorCode::Ok);
    ExpectSameRecord(read, written);
    EXPECT_EQ(read.depthMode, DepthMode::ReadWrite);
    EXPECT_EQ(read.cullMode, CullModeConfig::Back);
    EXPECT_EQ(read.vertexLayout, VertexLayoutType::Mesh);
}

// Both migrations are seen through one read. The example has eight properties, of which the three
// wind ones leave the lists and five stay. Their values end up as the lanes of a single effect
// group, while BaseColor goes from Float4 to Color.
TEST_P(MaterialRecordForms, VersionThreeWindPropertiesBecomeOneWindGroup)
{
    MaterialSource read;
    ASSERT_EQ(ReadRecord(GetParam(), WriteVersionThree(GetParam(), WindExample()), read), core::ErrorCode::Ok);

    std::vector<std::string> const kept = WindExampleKept();
    EXPECT_EQ(Names(read.propertyNames), kept);
    // The size is asserted first because the loop indexes the bindings by the number of kept
    // names.
    ASSERT_EQ(read.propertyBindings.Size(), kept.size());
    // Bindings are renumbered to the new positions, so they run 0 to 4 without the gaps the
    // dropped entries would leave.
    for (usize i = 0; i < kept.size(); ++i)
        EXPECT_EQ(read.propertyBindings[i], u32(i)) << kept[i];
    // Offsets are not packed again, because they point into the uniform block, and that block
    // keeps its 48 bytes. Moving them would make the kept properties read the wrong bytes.
    EXPECT_EQ(Values(read.propertyOffsets), (std::vector<u32>{0, 16, 20, 24, 28})) << "offsets are kept";
    EXPECT_EQ(read.propertySizes.Size(), kept.size());
    EXPECT_EQ(read.uniformDefaults.Size(), 48u) << "the dropped bytes stay";
    EXPECT_EQ(read.propertyTypes[0], u8(MaterialPropertyType::Color)) << "the template's colour type";

    ASSERT_EQ(read.effects.Size(), 1u);
    // Lane 0 is the stored strength of 2.5. Lanes 1 and 2 show their starting value of 1.0, and
    // lane 3 is 0.
    ExpectWindGroup(read.effects[0], {2.5f, 1.0f, 1.0f, 0.0f});
}

// The two versions lie one step outside the accepted range on each side: 2 is below the minimum of
// 3, and 5 is above the current 4. Both must give NotSupported, so a raised data version has to be
// followed here.
TEST_P(MaterialRecordForms, OnlyVersionsThreeAndFourAreRead)
{
    for (u32 version : {2u, 5u})
    {
        MaterialSource record = CustomRecord();
        MaterialSource read;
        EXPECT_EQ(ReadAsVersion(GetParam(), record, version, read), core::ErrorCode::NotSupported) << version;
    }
}

// The TEST_P bodies get their parameters only from here. A further serializer form has to be added
// to this list to be tested, and FormName gives each run a readable suffix.
INSTANTIATE_TEST_SUITE_P(BothForms, MaterialRecordForms, ::testing::Values(Form::Xml, Form::Binary),
                         ::foundation::testing::FormName);

// One variation of the wind example. The change is applied to a fresh record before the migration;
// names and groups are what must be left afterwards. Empty lanes mean that the content of the
// group is not checked.
struct WindCase
{
    char const* what;
    std::function<void(MaterialSource&)> change;
    std::vector<std::string> names;
    usize groups;
    std::vector<float> lanes;
};

// Calls the migration directly, without a serializer. It runs only for a record with no shader id
// whose shader name matches a template exactly, case included; otherwise all names stay and no
// group appears. A lane takes its stored float only if all four bytes lie inside the 48-byte
// block: offset 44 ends at 48 and is read, 45 would end at 49 and is not.
TEST(MaterialRecord, WindMigrationCases)
{
    std::vector<std::string> const all = WindExampleAll();
    std::vector<std::string> const kept = WindExampleKept();
    WindCase const cases[] = {
        {"the example", [](MaterialSource&) {}, kept, 1, {2.5f, 1.0f, 1.0f, 0.0f}},
        {"a Wind group already there",
         [](MaterialSource& record)
         {
             // The record already has a group named Wind, so the migration still drops the old
             // properties but adds no second group. The count therefore stays at 1.
             record.effects.PushBack(MaterialEffectGroupSource{});
             record.effects[0].name = String(u8"Wind");
         },
         kept,
         1,
         {}},
        {"a shader asset", [](MaterialSource& record) { record.shaderId = core::Guid(1, 2); }, all, 0, {}},
        {"the capitalised name", [](MaterialSource& record) { record.shaderName = String(u8"Forward"); }, all, 0, {}},
        {"another shader", [](MaterialSource& record) { record.shaderName = String(u8"water"); }, all, 0, {}},
        {"the unlit template",
         [](MaterialSource& record) { record.shaderName = String(u8"unlit"); },
         kept,
         1,
         {2.5f, 1.0f, 1.0f, 0.0f}},
        // 0xFFFFFFFD + 4 wraps in 32 bits; the lane keeps its start.
        {"an offset that wraps",
         [](MaterialSource& record) { record.propertyOffsets[1] = 0xFFFFFFFDu; },
         kept,
         1,
         {0.0f, 1.0f, 1.0f, 0.0f}},
        {"an offset ending at the block's end",
         [](MaterialSource& record) { record.propertyOffsets[1] = 44; },
         kept,
         1,
         {0.75f, 1.0f, 1.0f, 0.0f}},
        {"an offset one past it",
         [](MaterialSource& record) { record.propertyOffsets[1] = 45; },
         kept,
         1,
         {0.0f, 1.0f, 1.0f, 0.0f}},
        {"no offsets at all",
         [](MaterialSource& record) { record.propertyOffsets.Clear(); },
         kept,
         1,
         {0.0f, 1.0f, 1.0f, 0.0f}},
        {"speed and height stored",
         [](MaterialSource& record)
         {
             // Entries 3 and 4 are pointed at the 3.0 and 4.0 that the loop below stores at bytes
             // 36 and 40. Lanes 1 and 2 then show those values instead of their start of 1.0.
             record.propertyOffsets[3] = 36;
             record.propertyOffsets[4] = 40;
         },
         kept,
         1,
         {2.5f, 3.0f, 4.0f, 0.0f}},
        {"a later property of the same name wins",
         [](MaterialSource& record) { AddProperty(record, "WindStrength", MaterialPropertyType::Float, 36, 4); },
         kept,
         1,
         {3.0f, 1.0f, 1.0f, 0.0f}},
    };
    for (WindCase const& c : cases)
    {
        MaterialSource record = WindExample();
        // These three floats are stored before the change runs, so that a case can reach them just
        // by setting an offset: 36 gives 3.0, 40 gives 4.0 and 44 gives 0.75.
        PutFloat(record.uniformDefaults, 36, 3.0f);
        PutFloat(record.uniformDefaults, 40, 4.0f);
        PutFloat(record.uniformDefaults, 44, 0.75f);
        c.change(record);
        record.MigrateWindLanes();
        EXPECT_EQ(Names(record.propertyNames), c.names) << c.what;
        EXPECT_EQ(record.effects.Size(), c.groups) << c.what;
        // The block keeps its size in every case, whether or not the migration applied.
        EXPECT_EQ(record.uniformDefaults.Size(), 48u) << c.what;
        // The size test guards the index, since the cases that expect no group would otherwise
        // read past an empty array.
        if (!c.lanes.empty() && record.effects.Size() == 1)
            ExpectWindGroup(record.effects[0], c.lanes, c.what);
    }
}

// The arrays beside propertyNames may be shorter than it. Both migrations must stay within each
// array's own length and must not fill in missing entries.
TEST(MaterialRecord, ShortParallelArraysAreOnlyCutNeverGrown)
{
    MaterialSource record = WindExample();
    // Types now exist for old entries 0 to 3 only, bindings for 0 and 1, and sizes for none,
    // against eight names.
    record.propertyTypes.Resize(4);
    record.propertyBindings.Resize(2);
    record.propertySizes.Clear();
    record.MigrateWindLanes();
    // Kept: BaseColor (0), Metallic (2), Roughness (5) ...: the types that
    // existed move, and the list is cut to the new count.
    ASSERT_EQ(record.propertyNames.Size(), 5u);
    // Four types were present and five names remain, so there is nothing to cut and the size stays
    // 4 instead of growing to 5.
    ASSERT_EQ(record.propertyTypes.Size(), 4u);
    EXPECT_EQ(record.propertyTypes[1], u8(MaterialPropertyType::Float)) << "Metallic moved from 2 to 1";
    EXPECT_EQ(record.propertyBindings.Size(), 2u);
    // A binding is its new position, so entry 1 holds 1 even though the property now standing
    // there came from old index 2, which had no binding.
    EXPECT_EQ(record.propertyBindings[1], 1u);
    EXPECT_TRUE(record.propertySizes.IsEmpty());

    MaterialSource colours;
    colours.shaderName = String(u8"phong");
    AddProperty(colours, "Shininess", MaterialPropertyType::Float, 0, 4);
    AddProperty(colours, "SpecularColor", MaterialPropertyType::Float4, 16, 16);
    // Leaves SpecularColor without a type entry. It is a property whose type the phong template
    // would change, so adoption would write past the end if it followed the names alone.
    colours.propertyTypes.Resize(1);
    colours.AdoptTemplateColorTypes();
    EXPECT_EQ(colours.propertyTypes.Size(), 1u) << "adoption stops at the end of the types";
}

// A stored Float4 becomes Color or ColorHdr only when the template with exactly that shader name
// declares the property as such. Tint and Shininess stay Float4 under phong, a stored Float3 is
// left alone, and so are the names "Phong" and the empty one.
TEST(MaterialRecord, Float4PropertiesTakeTheTemplatesColourTypes)
{
    struct Case
    {
        char const* shader;
        char const* property;
        MaterialPropertyType stored;
        MaterialPropertyType read;
    };
    Case const cases[] = {
        {"phong", "SpecularColor", MaterialPropertyType::Float4, MaterialPropertyType::Color},
        {"phong", "EmissiveColor", MaterialPropertyType::Float4, MaterialPropertyType::ColorHdr},
        {"phong", "Tint", MaterialPropertyType::Float4, MaterialPropertyType::Float4},
        {"phong", "Shininess", MaterialPropertyType::Float4, MaterialPropertyType::Float4},
        {"phong", "SpecularColor", MaterialPropertyType::Float3, MaterialPropertyType::Float3},
        {"forward", "SpecularColor", MaterialPropertyType::Float4, MaterialPropertyType::Float4},
        {"forward", "BaseColor", MaterialPropertyType::Float4, MaterialPropertyType::Color},
        {"unlit", "BaseColor", MaterialPropertyType::Float4, MaterialPropertyType::Color},
        {"Phong", "SpecularColor", MaterialPropertyType::Float4, MaterialPropertyType::Float4},
        {"", "BaseColor", MaterialPropertyType::Float4, MaterialPropertyType::Float4},
    };
    for (Case const& c : cases)
    {
        MaterialSource record;
        record.shaderName = String(View(c.shader));
        // A shader id is set on purpose: unlike the wind migration, which a shader asset switches
        // off, the colour types are adopted from the shader name regardless of the id.
        record.shaderId = core::Guid(7, 7);
        AddProperty(record, c.property, c.stored, 0, 16);
        MaterialSource read;
        // The record is written by the ordinary writer, not as version three, so this also shows
        // that adoption is not limited to old data.
        ASSERT_EQ(ReadRecord(Form::Binary, WriteRecord(Form::Binary, record), read), core::ErrorCode::Ok);
        EXPECT_EQ(read.propertyTypes[0], u8(c.read)) << c.shader << " " << c.property;
        // Adoption changes the type only. The size stays at the 16 that was stored, even for the
        // Float3 case.
        EXPECT_EQ(read.propertySizes[0], 16u);
    }
}

// The migrations belong to reading. After a write the record still has its eight properties, no
// effect group and the Float4 type, so saving cannot alter a record that is in use.
TEST(MaterialRecord, WritingLeavesTheRecordAsItWas)
{
    MaterialSource record = WindExample();
    WriteRecord(Form::Binary, record);
    EXPECT_EQ(record.propertyNames.Size(), 8u);
    EXPECT_TRUE(record.effects.IsEmpty());
    EXPECT_EQ(record.propertyTypes[0], u8(MaterialPropertyType::Float4));
}

TEST(MaterialRecord, TypeInformation)
{
    core::TypeInfo const& type = MaterialSource::StaticType();
    EXPECT_STREQ(type.name, "MaterialSource");
    EXPECT_STREQ(type.typeNamespace, "rtti::materials");
    // Type information is compared by address, so the base must be the one object that
    // ISerializable::StaticType returns, not an equal copy.
    EXPECT_EQ(type.base, &core::ISerializable::StaticType());
    EXPECT_EQ(type.dataVersion, 4u);
    EXPECT_EQ(type.minDataVersion, 3u);
    EXPECT_TRUE(type.readsOlderVersions);
    EXPECT_EQ(&MaterialSource().GetType(), &type);

    struct Expected
    {
        char const* name;
        char const* displayName;
        core::TypeInfo const* valueType;
    };
    // Listed in declaration order, since the loop compares by index. The ten entries are the whole
    // reflected set: property lists, uniform bytes, textures and effects are stored by the
    // serializer but are not reflected.
    Expected const expected[] = {
        {"name", "Name", &core::TypeOf<String>()},
        {"shaderId", "Shader", &core::TypeOf<core::Guid>()},
        {"shaderName", "Shader Name", &core::TypeOf<String>()},
        {"shaderFlags", "Shader Flags", &core::TypeOf<u32>()},
        {"blendMode", "Blend Mode", &core::TypeOf<BlendMode>()},
        {"depthMode", "Depth Mode", &core::TypeOf<DepthMode>()},
        {"cullMode", "Cull Mode", &core::TypeOf<CullModeConfig>()},
        {"vertexLayout", "Vertex Layout", &core::TypeOf<VertexLayoutType>()},
        {"samplerU", "Sampler U", &core::TypeOf<u8>()},
        {"samplerV", "Sampler V", &core::TypeOf<u8>()},
    };
    ASSERT_EQ(type.propertyCount, std::size(expected));
    for (usize i = 0; i < std::size(expected); ++i)
    {
        core::PropertyInfo const& property = type.properties[i];
        EXPECT_STREQ(property.name, expected[i].name);
        EXPECT_EQ(property.type, expected[i].valueType) << expected[i].name;
        EXPECT_EQ(property.flags, core::PropertyFlags::None) << expected[i].name;
        core::Attribute const* const display =
            core::FindAttribute(property.attributes, property.attributeCount, "displayName");
        ASSERT_NE(display, nullptr) << expected[i].name;
        // Data() gives an untyped pointer, so the type has to be confirmed before the cast to
        // String on the next line.
        ASSERT_TRUE(display->value.Is<String>());
        EXPECT_EQ(Text(*static_cast<String const*>(display->value.Data())), expected[i].displayName);
        core::Attribute const* const description =
            core::FindAttribute(property.attributes, property.attributeCount, "description");
        // Only shaderName carries a description. It therefore has two attributes where the others
        // have one, and an extra attribute on any property fails the count below.
        EXPECT_EQ(description != nullptr, std::string(expected[i].name) == "shaderName") << expected[i].name;
        EXPECT_EQ(property.attributeCount, description != nullptr ? 2u : 1u);
    }
    core::PropertyInfo const& shaderName = core::testing::PropertyNamed(type, "shaderName");
    core::Attribute const* const description =
        core::FindAttribute(shaderName.attributes, shaderName.attributeCount, "description");
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(Text(*static_cast<String const*>(description->value.Data())),
              "Builtin shader name fallback when Shader is unset");
}

// The setter takes the enumeration itself, a 64-bit integer or a double, and keeps the low byte.
// Doubles are first cut toward zero and held to the 64-bit range: 300.7 becomes 300, and 300 - 256
// = 44. Infinity becomes the largest integer, whose low byte is 0xFF, minus infinity the smallest,
// whose low byte is 0, and NaN gives 0. Floats, 32-bit integers, other enumerations and texts are
// refused.
TEST(MaterialRecord, EnumerationPropertiesTakeIntegersAndDoublesByTheirLowByte)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const infinity = std::numeric_limits<double>::infinity();
    struct Case
    {
        char const* what;
        core::Variant value;
        bool accepted;
        u8 stored;
    };
    Case const cases[] = {
        {"the enumeration", core::Variant::From(BlendMode::Additive), true, 3},
        {"an integer", core::Variant::From(core::i64(2)), true, 2},
        {"a large integer", core::Variant::From(core::i64(0x1234)), true, 0x34},
        {"a negative integer", core::Variant::From(core::i64(-1)), true, 0xFF},
        {"a double", core::Variant::From(2.9), true, 2},
        {"a double past a byte", core::Variant::From(300.7), true, 44},
        {"a negative double", core::Variant::From(-1.5), true, 0xFF},
        {"NaN", core::Variant::From(nan), true, 0},
        {"infinity", core::Variant::From(infinity), true, 0xFF},
        {"minus infinity", core::Variant::From(-infinity), true, 0},
        {"a double past 64 bits", core::Variant::From(1e300), true, 0xFF},
        {"a double below 64 bits", core::Variant::From(-1e300), true, 0},
        {"a float", core::Variant::From(2.0f), false, 5},
        {"a 32-bit integer", core::Variant::From(core::i32(2)), false, 5},
        {"another enumeration", core::Variant::From(DepthMode::ReadOnly), false, 5},
        {"a text", core::Variant::From(String(u8"Alpha")), false, 5},
        {"nothing", core::Variant(), false, 5},
    };
    core::PropertyInfo const& property = core::testing::PropertyNamed(MaterialSource::StaticType(), "blendMode");
    for (Case const& c : cases)
    {
        MaterialSource record;
        // Premultiplied is 5, a value that no accepted case produces. A refused value that was
        // stored anyway would therefore show.
        record.blendMode = BlendMode::Premultiplied;
        core::Status const status = property.set(core::Instance(&record, &MaterialSource::StaticType()), c.value);
        EXPECT_EQ(status == core::Status(core::ErrorCode::Ok), c.accepted) << c.what;
        EXPECT_EQ(u8(record.blendMode), c.stored) << c.what;
    }

    // The other three enumerations alike; plain bytes take only bytes.
    MaterialSource record;
    core::Instance const self(&record, &MaterialSource::StaticType());
    core::TypeInfo const& type = MaterialSource::StaticType();
    // 258 is 0x102, so its low byte is 2, which is ReadOnly. The setters report success as 0.
    EXPECT_EQ(core::testing::PropertyNamed(type, "depthMode").set(self, core::Variant::From(258.0)), 0);
    EXPECT_EQ(core::testing::PropertyNamed(type, "cullMode").set(self, core::Variant::From(core::i64(2))), 0);
    EXPECT_EQ(core::testing::PropertyNamed(type, "vertexLayout").set(self, core::Variant::From(nan)), 0);
    EXPECT_EQ(record.depthMode, DepthMode::ReadOnly);
    EXPECT_EQ(record.cullMode, CullModeConfig::Front);
    EXPECT_EQ(record.vertexLayout, VertexLayoutType::None);
    // samplerU is a plain u8 without the conversion that the enumerations have, so the same 2.0 is
    // refused and only a u8 is accepted.
    EXPECT_NE(core::testing::PropertyNamed(type, "samplerU").set(self, core::Variant::From(2.0)), 0);
    EXPECT_EQ(core::testing::PropertyNamed(type, "samplerU").set(self, core::Variant::From(u8(2))), 0);
    EXPECT_EQ(record.samplerU, 2);
}

// Each value put on the material differs from what a default record would hold or is checked byte
// by byte, so a field that is not copied shows up. The shader id comes from the argument, not from
// the material.
TEST(MaterialRecord, FromMaterialTakesTheLayoutDefaultsPipelineAndGroups)
{
    core::RefPtr<Material> material = CreatePBR(u8"rock", Float4(0.5f, 0.25f, 0.125f, 1.0f), 0.1f, 0.7f, u8"forward");
    material->SetShaderFlags(0x40);
    PipelineConfig pipeline = material->Pipeline();
    pipeline.blend = BlendMode::Alpha;
    pipeline.depth = DepthMode::ReadOnly;
    pipeline.cull = CullModeConfig::None;
    pipeline.vertexLayout = VertexLayoutType::SkinnedMesh;
    material->SetPipeline(pipeline);
    material->SetSamplerAddressModes(rhi::AddressMode::ClampToEdge, rhi::AddressMode::MirrorRepeat);
    // Each entry gives name, type, binding, offset and size. Strength takes bytes 0 to 3 and Speed
    // bytes 4 to 7 of the group's 16-byte block.
    MaterialPropertyDef const lanes[] = {{u8"Strength", MaterialPropertyType::Float, 0, 0, 4},
                                         {u8"Speed", MaterialPropertyType::Float, 1, 4, 4}};
    u8 const values[16] = {1, 2, 3, 4, 5, 6, 7, 8};
    material->SetEffectGroup(u8"Wind", 0x100, 0, 16, core::Span<MaterialPropertyDef const>(lanes, 2),
                             core::Span<u8 const>(values, 16));

    MaterialSource record;
    // The record already has a texture binding before the call. FromMaterial fills an existing
    // record and must neither clear nor extend these two lists.
    record.textureSlots.PushBack(String(u8"AlbedoMap"));
    record.textureIds.PushBack(core::Guid(3, 4));
    MaterialSource::FromMaterial(*material, core::Guid(9, 9), record);

    EXPECT_EQ(Text(record.name), "rock");
    EXPECT_EQ(record.shaderId, core::Guid(9, 9));
    EXPECT_EQ(Text(record.shaderName), "forward");
    EXPECT_EQ(record.shaderFlags, 0x40u);
    EXPECT_EQ(record.blendMode, BlendMode::Alpha);
    EXPECT_EQ(record.depthMode, DepthMode::ReadOnly);
    EXPECT_EQ(record.cullMode, CullModeConfig::None);
    EXPECT_EQ(record.vertexLayout, VertexLayoutType::SkinnedMesh);
    // The record keeps address modes as plain bytes: ClampToEdge is stored as 2 and MirrorRepeat
    // as 1.
    EXPECT_EQ(record.samplerU, 2);
    EXPECT_EQ(record.samplerV, 1);
    ASSERT_EQ(record.propertyNames.Size(), material->PropertyCount());
    // The five lists run in parallel: index i in each must describe the material's property i, in
    // the material's order.
    for (usize i = 0; i < material->PropertyCount(); ++i)
    {
        MaterialPropertyDef const& property = material->GetProperty(i);
        EXPECT_EQ(record.propertyNames[i].View(), property.name);
        EXPECT_EQ(record.propertyTypes[i], u8(property.type));
        EXPECT_EQ(record.propertyBindings[i], property.binding);
        EXPECT_EQ(record.propertyOffsets[i], property.offset);
        EXPECT_EQ(record.propertySizes[i], property.size);
    }
    ASSERT_EQ(record.uniformDefaults.Size(), 64u);
    float baseColor[4] = {};
    // The base colour sits at the start of the uniform block. It is copied out because the block
    // is a byte array and reading it through a float pointer would not be valid.
    std::memcpy(baseColor, record.uniformDefaults.Data(), 16);
    EXPECT_EQ(std::vector<float>(baseColor, baseColor + 4), (std::vector<float>{0.5f, 0.25f, 0.125f, 1.0f}));
    EXPECT_EQ(record.textureSlots.Size(), 1u) << "texture bindings are left as they were";
    EXPECT_EQ(record.textureIds[0], core::Guid(3, 4));

    ASSERT_EQ(record.effects.Size(), 1u);
    MaterialEffectGroupSource const& wind = record.effects[0];
    EXPECT_EQ(Text(wind.name), "Wind");
    EXPECT_EQ(wind.flag, 0x100u);
    EXPECT_EQ(wind.gateIndex, 0u);
    EXPECT_EQ(wind.uniformSize, 16u);
    EXPECT_EQ(Names(wind.propertyNames), (std::vector<std::string>{"Strength", "Speed"}));
    EXPECT_EQ(wind.propertyOffsets[1], 4u);
    ASSERT_EQ(wind.values.Size(), 16u);
    // Byte 7 is the last byte of Speed, so this shows that the raw values were copied beyond the
    // first lane.
    EXPECT_EQ(wind.values[7], 8);
}

} // namespace
} // namespace foundation::materials
