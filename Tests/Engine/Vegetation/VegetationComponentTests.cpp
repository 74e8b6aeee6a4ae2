// The vegetation layers and component: their defaults and scatter rules,
// the stored record in both forms at the current version and at each older
// one, the end of a damaged list, what reading another mesh does to its
// binding, reference binding, the scene's store under "terrainVegetation".
#include "Engine/Vegetation/VegetationComponentManager.h"
#include "Foundation/Core/Serialization/KeyedFields.h"
#include "Foundation/Resource/ResourceManager.h"
#include "Foundation/Scene/Scene.h"
#include "Support/RecordBytes.h"
#include "Support/RecordedKeys.h"
#include "Support/StoredRecords.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace engine::vegetation
{
namespace
{

namespace core = foundation::core;
namespace testing = foundation::testing;
using foundation::geometry::StaticMesh;
using foundation::materials::Material;
using foundation::resource::Ref;
using testing::Form;

// Uniform scale on the diagonal and translation in row 3; y stays 0.
core::Float4x4 Placed(float x, float z, float scale)
{
    core::Float4x4 matrix = core::Float4x4::Identity();
    matrix(0, 0) = matrix(1, 1) = matrix(2, 2) = scale;
    matrix(3, 0) = x;
    matrix(3, 2) = z;
    return matrix;
}

// Every field away from its default.
void FillBase(VegetationLayerBase& layer, char const* name, core::u64 id)
{
    layer.name = core::String(reinterpret_cast<char8_t const*>(name));
    // The id keeps layers apart: for 10 the mesh is (10, 1) and the materials are (10, 2) and (10,
    // 3), while for 20 all three differ. A reference that lands in the wrong layer or slot
    // therefore shows up.
    layer.mesh.SetGuid(core::Guid(id, 1));
    layer.materials.PushBack(Ref<Material>(core::Guid(id, 2)));
    layer.materials.PushBack(Ref<Material>(core::Guid(id, 3)));
    // A field that the record forgets to write or read would keep its default after reading. Since
    // 20 degrees here stands against a default of 35, for instance, the comparison then fails.
    layer.scaleRange = {0.5f, 2.5f};
    layer.maxSlopeDegrees = 20.0f;
    layer.heightRange = {-3.0f, 12.0f};
    layer.alignToNormal = true;
    layer.fadeStart = 15.0f;
    layer.fadeEnd = 30.0f;
    layer.castShadows = true;
    layer.maxInstancesPerChunk = 900;
    layer.visible = false;
    layer.collisionRadius = 0.3f;
    layer.collisionHeight = 4.0f;
    layer.collisionGroup = 7;
}

// The shared sample for the record, binding and scene tests: two procedural layers, one prop layer
// with two instances, a mask id, and visible switched off. Several tests rely on these counts and
// ids, so a change here reaches all of them.
TerrainVegetationComponent FilledComponent()
{
    TerrainVegetationComponent component;
    // This reference must not be used after the next EmplaceBack on the same list, which may move
    // the layers. All of its fields are set before the second layer is added.
    ProceduralVegetationLayer& grass = component.proceduralLayers.EmplaceBack();
    FillBase(grass, "Grass", 10);
    grass.placement = VegetationPlacement::SplatTimesMask;
    grass.splatLayer = 3;
    grass.splatThreshold = 0.6f;
    grass.maskPlane = 2;
    grass.density = 5.5f;
    // Only the name is set. The layer keeps its nil mesh id and its other defaults, which the
    // binding test needs for its case of a reference that lets go.
    ProceduralVegetationLayer& flowers = component.proceduralLayers.EmplaceBack();
    flowers.name = u8"Flowers";
    PropVegetationLayer& rocks = component.propLayers.EmplaceBack();
    FillBase(rocks, "Rocks", 20);
    rocks.instances.PushBack(Placed(1.0f, 2.0f, 1.5f));
    rocks.instances.PushBack(Placed(-4.0f, 8.0f, 0.75f));
    component.mask.SetGuid(core::Guid(30, 1));
    component.visible = false;
    return component;
}

// References are compared by id alone, so whether a material is bound or loaded plays no part. The
// vector gives order, count and content in one comparison.
std::vector<core::Guid> MaterialIds(VegetationLayerBase const& layer)
{
    std::vector<core::Guid> ids;
    for (Ref<Material> const& material : layer.materials)
        ids.push_back(material.GetGuid());
    return ids;
}

// With collision set to false the three trunk fields are held against a default layer instead of
// the written one. That suits records from before version 4, which carry no trunks: the sample's
// radius of 0.3 must then read back as 0.
void ExpectSameBase(VegetationLayerBase const& read, VegetationLayerBase const& written, bool collision = true)
{
    EXPECT_EQ(read.name, written.name);
    EXPECT_EQ(read.mesh.GetGuid(), written.mesh.GetGuid());
    EXPECT_EQ(MaterialIds(read), MaterialIds(written));
    EXPECT_EQ(read.scaleRange.x, written.scaleRange.x);
    EXPECT_EQ(read.scaleRange.y, written.scaleRange.y);
    EXPECT_EQ(read.maxSlopeDegrees, written.maxSlopeDegrees);
    EXPECT_EQ(read.heightRange.x, written.heightRange.x);
    EXPECT_EQ(read.heightRange.y, written.heightRange.y);
    EXPECT_EQ(read.alignToNormal, written.alignToNormal);
    EXPECT_EQ(read.fadeStart, written.fadeStart);
    EXPECT_EQ(read.fadeEnd, written.fadeEnd);
    EXPECT_EQ(read.castShadows, written.castShadows);
    EXPECT_EQ(read.maxInstancesPerChunk, written.maxInstancesPerChunk);
    EXPECT_EQ(read.visible, written.visible);
    VegetationLayerBase const defaults;
    VegetationLayerBase const& trunk = collision ? written : defaults;
    EXPECT_EQ(read.collisionRadius, trunk.collisionRadius);
    EXPECT_EQ(read.collisionHeight, trunk.collisionHeight);
    EXPECT_EQ(read.collisionGroup, trunk.collisionGroup);
}

void ExpectSameInstances(core::Array<core::Float4x4> const& read, core::Array<core::Float4x4> const& written)
{
    // A fatal assertion leaves only this helper, not the test that called it. It is enough to keep
    // the loop below from indexing past the shorter list.
    ASSERT_EQ(read.Size(), written.Size());
    for (core::usize i = 0; i < read.Size(); ++i)
        for (int e = 0; e < 16; ++e)
            EXPECT_EQ(read[i].m[e], written[i].m[e]) << i << " " << e;
}

// The component as its manager stores it: a versioned payload of its type.
struct StoredComponent final : core::ISerializable
{
    // Registered first, so that the payload names data version 4.
    explicit StoredComponent(TerrainVegetationComponent& held) : component(held)
    {
        RegisterVegetationComponentReflection();
    }
    core::TypeInfo const& GetType() const override { return core::TypeOf<TerrainVegetationComponent>(); }
    // The qualified name is required: inside this class a plain Serialize finds the member, which
    // hides the free function.
    void Serialize(core::ISerializer& serializer) override { engine::vegetation::Serialize(serializer, component); }
    // Held by reference, so reading a record fills the caller's component directly. That component
    // must outlive this wrapper.
    TerrainVegetationComponent& component;
};

// The layer keys of data versions 2 and 3, written by hand as those
// versions stored them: one "material" (2) or "materials" (3), no trunks.
void WriteOlderBase(core::ISerializer& serializer, VegetationLayerBase& layer, core::u32 version)
{
    namespace fields = core::fields;
    serializer.Key("name");
    serializer.Text(layer.name);
    fields::RefField(serializer, "mesh", layer.mesh);
    if (version == 2)
    {
        // Version 2 has exactly one slot for a material, so an empty list is stored as a nil id
        // and a longer list loses all but its first entry. On reading, the nil id must become an
        // empty list again and not a list with one nil entry.
        core::Guid id = layer.materials.IsEmpty() ? core::Guid() : layer.materials[0].GetGuid();
        serializer.Key("material");
        serializer.GuidValue(id);
    }
    else
    {
        core::Array<core::Guid> ids;
        for (Ref<Material> const& material : layer.materials)
            ids.PushBack(material.GetGuid());
        serializer.Key("materials");
        core::Serialize(serializer, ids);
    }
    // From here the keys follow the order that BaseKeys lists. They end at \"visible\", where
    // version 4 continues with the three collision keys.
    fields::ObjectField(serializer, "scaleRange", layer.scaleRange);
    fields::ScalarField(serializer, "maxSlopeDegrees", layer.maxSlopeDegrees);
    fields::ObjectField(serializer, "heightRange", layer.heightRange);
    fields::ScalarField(serializer, "alignToNormal", layer.alignToNormal);
    fields::ScalarField(serializer, "fadeStart", layer.fadeStart);
    fields::ScalarField(serializer, "fadeEnd", layer.fadeEnd);
    fields::ScalarField(serializer, "castShadows", layer.castShadows);
    fields::ScalarField(serializer, "maxInstancesPerChunk", layer.maxInstancesPerChunk);
    fields::ScalarField(serializer, "visible", layer.visible);
}

// Versions 2 and 3 already keep procedural and prop layers in two lists and differ from each other
// only in how the base stores materials. Version 1 with its single list is written out in its own
// test.
void WriteOlderComponent(core::ISerializer& serializer, TerrainVegetationComponent& component, core::u32 version)
{
    namespace fields = core::fields;
    core::u32 count = static_cast<core::u32>(component.proceduralLayers.Size());
    serializer.Key("proceduralLayers");
    serializer.BeginArray(count);
    for (ProceduralVegetationLayer& layer : component.proceduralLayers)
    {
        // The base keys and the layer's own keys follow each other without a nested object between
        // them, so this call must come before the layer's own fields.
        WriteOlderBase(serializer, layer, version);
        fields::EnumField<core::u8>(serializer, "placement", layer.placement);
        fields::ScalarField(serializer, "splatLayer", layer.splatLayer);
        fields::ScalarField(serializer, "splatThreshold", layer.splatThreshold);
        fields::ScalarField(serializer, "maskPlane", layer.maskPlane);
        fields::ScalarField(serializer, "density", layer.density);
    }
    serializer.EndArray();
    count = static_cast<core::u32>(component.propLayers.Size());
    serializer.Key("propLayers");
    serializer.BeginArray(count);
    for (PropVegetationLayer& layer : component.propLayers)
    {
        WriteOlderBase(serializer, layer, version);
        serializer.Key("instances");
        core::Serialize(serializer, layer.instances);
    }
    serializer.EndArray();
    fields::RefField(serializer, "mask", component.mask);
    fields::ScalarField(serializer, "visible", component.visible);
}

TEST(VegetationLayers, DefaultsAndTheirScatterRules)
{
    ProceduralVegetationLayer const procedural;
    EXPECT_TRUE(procedural.name.IsEmpty());
    EXPECT_TRUE(procedural.mesh.GetGuid().IsNil());
    EXPECT_TRUE(procedural.materials.IsEmpty());
    EXPECT_EQ(procedural.placement, VegetationPlacement::Mask);
    EXPECT_EQ(procedural.density, 2.0f);
    EXPECT_EQ(procedural.splatLayer, 0u);
    EXPECT_EQ(procedural.splatThreshold, 0.25f);
    EXPECT_EQ(procedural.maskPlane, 0u);
    EXPECT_EQ(procedural.scaleRange.x, 0.8f);
    EXPECT_EQ(procedural.scaleRange.y, 1.2f);
    EXPECT_EQ(procedural.maxSlopeDegrees, 35.0f);
    // The default height limits lie a million units either way, so in practice no height is
    // excluded until a layer narrows them.
    EXPECT_EQ(procedural.heightRange.x, -1000000.0f);
    EXPECT_EQ(procedural.heightRange.y, 1000000.0f);
    EXPECT_FALSE(procedural.alignToNormal);
    EXPECT_EQ(procedural.fadeStart, 40.0f);
    EXPECT_EQ(procedural.fadeEnd, 80.0f);
    EXPECT_FALSE(procedural.castShadows);
    EXPECT_EQ(procedural.maxInstancesPerChunk, 4096u);
    EXPECT_TRUE(procedural.visible);
    // A radius of 0 means that the layer has no trunks, so collision is something each layer must
    // ask for.
    EXPECT_EQ(procedural.collisionRadius, 0.0f);
    EXPECT_EQ(procedural.collisionHeight, 0.0f);
    EXPECT_EQ(procedural.collisionGroup, 0u);
    TerrainVegetationComponent const component;
    EXPECT_TRUE(component.proceduralLayers.IsEmpty());
    EXPECT_TRUE(component.propLayers.IsEmpty());
    EXPECT_TRUE(component.mask.GetGuid().IsNil());
    EXPECT_TRUE(component.visible);

    TerrainVegetationComponent filled = FilledComponent();
    ScatterLayer const grass = filled.proceduralLayers[0].ToScatterLayer();
    // Compared as a plain number because the scatter rules hold the placement as one, and the
    // record stores it as a byte. Renumbering the enum would change the meaning of stored records.
    EXPECT_EQ(grass.placement, 4u);
    EXPECT_EQ(grass.splatLayer, 3u);
    EXPECT_EQ(grass.splatThreshold, 0.6f);
    EXPECT_EQ(grass.maskPlane, 2u);
    EXPECT_EQ(grass.density, 5.5f);
    // A prop layer scatters nothing: its instances are its own.
    ScatterLayer const rocks = filled.propLayers[0].ToScatterLayer();
    // The sample's prop layer comes out with density 0 and with splat and mask rules at their
    // defaults, while the base fields checked below still carry over.
    EXPECT_EQ(rocks.placement, 0u);
    EXPECT_EQ(rocks.splatLayer, 0u);
    EXPECT_EQ(rocks.splatThreshold, 0.25f);
    EXPECT_EQ(rocks.maskPlane, 0u);
    EXPECT_EQ(rocks.density, 0.0f);
    // Both layers were filled by FillBase, so one set of expectations serves the two. The list
    // holds pointers, which avoids copying the layers.
    for (ScatterLayer const* layer : {&grass, &rocks})
    {
        EXPECT_EQ(layer->scaleRange.x, 0.5f);
        EXPECT_EQ(layer->scaleRange.y, 2.5f);
        EXPECT_EQ(layer->maxSlopeDegrees, 20.0f);
        EXPECT_EQ(layer->heightRange.x, -3.0f);
        EXPECT_EQ(layer->heightRange.y, 12.0f);
        EXPECT_TRUE(layer->alignToNormal);
        EXPECT_EQ(layer->fadeStart, 15.0f);
        EXPECT_EQ(layer->fadeEnd, 30.0f);
        EXPECT_TRUE(layer->castShadows);
        EXPECT_EQ(layer->maxInstancesPerChunk, 900u);
    }
}

// Builds the expected entries of a layer's base. The materials part is passed in because it
// varies: a list with its entries for the current form, or nothing for the oldest layer, whose
// single material the caller lists itself.
std::vector<std::string> BaseKeys(std::vector<std::string> materials)
{
    std::vector<std::string> keys = {"name:text", "mesh:guid"};
    keys.insert(keys.end(), materials.begin(), materials.end());
    // In this notation a trailing { or [ opens an object or a list, the number after [ is its
    // size, and a lone bracket closes it. Both ranges are objects with x and y, so those names
    // appear twice.
    for (char const* key : {"scaleRange{", "x:f32", "y:f32", "}", "maxSlopeDegrees:f32", "heightRange{", "x:f32",
                            "y:f32", "}", "alignToNormal:bool", "fadeStart:f32", "fadeEnd:f32", "castShadows:bool",
                            "maxInstancesPerChunk:u32", "visible:bool"})
        keys.push_back(key);
    return keys;
}

// Pins names, types and order of all keys. Serializing into a recorder needs no bytes, and one
// layer in each list is enough to show the whole pattern.
TEST(VegetationRecord, TheKeysInOrderWithEachLayerAFlatRun)
{
    TerrainVegetationComponent component;
    component.proceduralLayers.EmplaceBack().materials.PushBack(Ref<Material>(core::Guid(1, 1)));
    component.propLayers.EmplaceBack().instances.PushBack(Placed(1.0f, 2.0f, 1.0f));
    testing::KeyRecorder recorder;
    Serialize(recorder, component);

    std::vector<std::string> const trunks = {"collisionRadius:f32", "collisionHeight:f32", "collisionGroup:u8"};
    std::vector<std::string> expected = {"proceduralLayers[1"};
    for (std::string const& key : BaseKeys({"materials[1", ":guid", "]"}))
        expected.push_back(key);
    expected.insert(expected.end(), trunks.begin(), trunks.end());
    for (char const* key :
         {"placement:u8", "splatLayer:u32", "splatThreshold:f32", "maskPlane:u32", "density:f32", "]", "propLayers[1"})
        expected.push_back(key);
    // The prop layer was given no materials, and an empty list is still written, as a size of 0
    // and a closing bracket.
    for (std::string const& key : BaseKeys({"materials[0", "]"}))
        expected.push_back(key);
    expected.insert(expected.end(), trunks.begin(), trunks.end());
    expected.push_back("instances[1");
    // Each instance is a nested list of 16 floats without names. The three closing brackets after
    // them end the matrix, the instances and the prop layers, in that order.
    expected.push_back("[16");
    for (int i = 0; i < 16; ++i)
        expected.push_back(":f32");
    for (char const* key : {"]", "]", "]", "mask:guid", "visible:bool"})
        expected.push_back(key);
    EXPECT_EQ(recorder.entries, expected);

    // The oldest layer, kept for reading.
    legacy::VegetationLayerV1 old;
    testing::KeyRecorder oldKeys;
    legacy::Serialize(oldKeys, old);
    // The oldest layer has its single material and the placement rules directly after the mesh,
    // before the scale range. It also has an instance list whatever its placement.
    std::vector<std::string> oldExpected = {"name:text",      "mesh:guid",          "material:guid", "placement:u8",
                                            "splatLayer:u32", "splatThreshold:f32", "maskPlane:u32", "density:f32"};
    std::vector<std::string> const base = BaseKeys({});
    // Skips the first two base entries, name and mesh, which are already in the list above. With
    // no materials passed in, the third entry is the opening of scaleRange.
    oldExpected.insert(oldExpected.end(), base.begin() + 2, base.end());
    oldExpected.push_back("instances[0");
    oldExpected.push_back("]");
    EXPECT_EQ(oldKeys.entries, oldExpected);
}

// Carries no state of its own; it only gives the tests below the record form as their parameter,
// so each runs once for XML and once for binary.
class VegetationRecordForms : public ::testing::TestWithParam<Form>
{
};

TEST_P(VegetationRecordForms, RoundTripsAtVersionFour)
{
    TerrainVegetationComponent written = FilledComponent();
    StoredComponent writer(written);
    std::vector<core::u8> const bytes = testing::WriteRecord(GetParam(), writer);
    // Checked after the writer exists, because its constructor registers the type information that
    // the version is read from.
    ASSERT_EQ(core::TypeOf<TerrainVegetationComponent>().dataVersion, 4u);

    TerrainVegetationComponent read;
    // Puts a layer into the target beforehand. Reading must replace the list: appending would give
    // three layers instead of two.
    read.proceduralLayers.EmplaceBack().name = u8"replaced";
    StoredComponent reader(read);
    ASSERT_EQ(testing::ReadRecord(GetParam(), bytes, reader), core::ErrorCode::Ok);
    ASSERT_EQ(read.proceduralLayers.Size(), 2u);
    ASSERT_EQ(read.propLayers.Size(), 1u);
    for (core::usize i = 0; i < 2; ++i)
    {
        ProceduralVegetationLayer const& layer = read.proceduralLayers[i];
        ProceduralVegetationLayer const& source = written.proceduralLayers[i];
        ExpectSameBase(layer, source);
        EXPECT_EQ(layer.placement, source.placement);
        EXPECT_EQ(layer.splatLayer, source.splatLayer);
        EXPECT_EQ(layer.splatThreshold, source.splatThreshold);
        EXPECT_EQ(layer.maskPlane, source.maskPlane);
        EXPECT_EQ(layer.density, source.density);
    }
    ExpectSameBase(read.propLayers[0], written.propLayers[0]);
    ExpectSameInstances(read.propLayers[0].instances, written.propLayers[0].instances);
    EXPECT_EQ(read.mask.GetGuid(), core::Guid(30, 1));
    EXPECT_FALSE(read.visible);
}

// Gives the first layer of each list the same materials and leaves the second procedural layer
// alone. Both lists must have at least one layer. The casts to the base give the braced list a
// single pointer type.
void SetMaterials(TerrainVegetationComponent& component, std::vector<core::Guid> const& ids)
{
    for (VegetationLayerBase* layer : {static_cast<VegetationLayerBase*>(&component.proceduralLayers[0]),
                                       static_cast<VegetationLayerBase*>(&component.propLayers[0])})
    {
        layer->materials.Clear();
        for (core::Guid const& id : ids)
            layer->materials.PushBack(Ref<Material>(id));
    }
}

TEST_P(VegetationRecordForms, VersionsTwoAndThreeReadTheirMaterialsAndNoTrunks)
{
    // Stored is what the component holds before writing, read is what must come back; they differ
    // where the old form could not hold everything.
    struct Case
    {
        core::u32 version;
        std::vector<core::Guid> stored;
        std::vector<core::Guid> read;
    };
    core::Guid const a(40, 1), b(40, 2);
    std::vector<Case> const cases = {
        {2, {a}, {a}},
        // Version 2 held one material: only the first is stored.
        {2, {a, b}, {a}},
        {2, {}, {}},
        {3, {a, b}, {a, b}},
        {3, {}, {}},
    };
    for (Case const& row : cases)
    {
        SCOPED_TRACE(row.version);
        TerrainVegetationComponent written = FilledComponent();
        SetMaterials(written, row.stored);
        std::vector<core::u8> const bytes = testing::WriteVersioned(
            GetParam(), core::TypeOf<TerrainVegetationComponent>(), row.version,
            [&](core::ISerializer& serializer) { WriteOlderComponent(serializer, written, row.version); });
        TerrainVegetationComponent read;
        StoredComponent reader(read);
        ASSERT_EQ(testing::ReadRecord(GetParam(), bytes, reader), core::ErrorCode::Ok);
        ASSERT_EQ(read.proceduralLayers.Size(), 2u);
        ASSERT_EQ(read.propLayers.Size(), 1u);
        // The bytes are already made, so the source can now be turned into the expected result:
        // its materials become those the reader should find, and the comparisons below can use it
        // as a whole.
        SetMaterials(written, row.read);
        ExpectSameBase(read.proceduralLayers[0], written.proceduralLayers[0], false);
        EXPECT_EQ(read.proceduralLayers[0].density, 5.5f);
        // The second layer comes out right only if the first was consumed to its exact end, so its
        // name also checks where the old base stops.
        EXPECT_EQ(read.proceduralLayers[1].name, core::String(u8"Flowers"));
        ExpectSameBase(read.propLayers[0], written.propLayers[0], false);
        ExpectSameInstances(read.propLayers[0].instances, written.propLayers[0].instances);
        EXPECT_EQ(read.mask.GetGuid(), core::Guid(30, 1));
        EXPECT_FALSE(read.visible);
    }
}

TEST_P(VegetationRecordForms, VersionOneSplitsItsSingleListAndIsWrittenBackInTheNewForm)
{
    // The old placement decides the list a layer moves to: value 3 makes it a prop layer, while 0
    // and 2 stay procedural as Uniform and Mask. Alternating them shows that the split keeps the
    // order within each list.
    core::u8 const placements[] = {0, 3, 2, 3};
    core::Array<legacy::VegetationLayerV1> stored;
    for (core::u8 index = 0; index < 4; ++index)
    {
        legacy::VegetationLayerV1& layer = stored.EmplaceBack();
        layer.name = core::String(u8"layer ");
        // The sum is an int and is cast back to a character, giving \"layer 0\" to \"layer 3\".
        // This works for single digits only.
        layer.name.PushBack(static_cast<char8_t>(u8'0' + index));
        // Ids, splat layer, density, fade end and instance position all depend on the index, so a
        // value taken from a neighbouring layer is noticed.
        layer.mesh.SetGuid(core::Guid(50, index));
        layer.materials.PushBack(Ref<Material>(core::Guid(51, index)));
        layer.placement = placements[index];
        layer.splatLayer = index;
        layer.density = 1.0f + index;
        layer.fadeEnd = 60.0f + index;
        layer.instances.PushBack(Placed(index, 0.0f, 1.0f));
    }
    std::vector<core::u8> const bytes =
        testing::WriteVersioned(GetParam(), core::TypeOf<TerrainVegetationComponent>(), 1,
                                [&](core::ISerializer& serializer)
                                {
                                    // Version 1 kept all layers under one key, \"layers\",
                                    // followed by the mask and the visible flag.
                                    core::u32 count = 4;
                                    serializer.Key("layers");
                                    serializer.BeginArray(count);
                                    for (legacy::VegetationLayerV1& layer : stored)
                                        legacy::Serialize(serializer, layer);
                                    serializer.EndArray();
                                    Ref<foundation::vegetation::VegetationMask> mask(core::Guid(52, 1));
                                    core::fields::RefField(serializer, "mask", mask);
                                    bool visible = false;
                                    core::fields::ScalarField(serializer, "visible", visible);
                                });

    TerrainVegetationComponent read;
    read.propLayers.EmplaceBack().name = u8"replaced";
    StoredComponent reader(read);
    ASSERT_EQ(testing::ReadRecord(GetParam(), bytes, reader), core::ErrorCode::Ok);
    ASSERT_EQ(read.proceduralLayers.Size(), 2u);
    ASSERT_EQ(read.propLayers.Size(), 2u);
    struct Expected
    {
        VegetationLayerBase const* layer;
        core::u8 from;
    };
    // Pairs each new layer with the old index it came from: 0 and 2 end in the procedural list, 1
    // and 3 in the prop list.
    for (Expected const row : {Expected{&read.proceduralLayers[0], 0}, Expected{&read.propLayers[0], 1},
                               Expected{&read.proceduralLayers[1], 2}, Expected{&read.propLayers[1], 3}})
    {
        SCOPED_TRACE(row.from);
        EXPECT_EQ(row.layer->name, stored[row.from].name);
        EXPECT_EQ(row.layer->mesh.GetGuid(), core::Guid(50, row.from));
        // The single material of the old layer becomes a list with one entry.
        EXPECT_EQ(MaterialIds(*row.layer), (std::vector<core::Guid>{core::Guid(51, row.from)}));
        EXPECT_EQ(row.layer->fadeEnd, 60.0f + row.from);
        EXPECT_EQ(row.layer->collisionRadius, 0.0f);
    }
    EXPECT_EQ(read.proceduralLayers[0].placement, VegetationPlacement::Uniform);
    EXPECT_EQ(read.proceduralLayers[1].placement, VegetationPlacement::Mask);
    EXPECT_EQ(read.proceduralLayers[1].splatLayer, 2u);
    // Old layer 2 was stored with density 1 + 2 = 3, so this value proves that the second
    // procedural layer is not old layer 1.
    EXPECT_EQ(read.proceduralLayers[1].density, 3.0f);
    ExpectSameInstances(read.propLayers[0].instances, stored[1].instances);
    ExpectSameInstances(read.propLayers[1].instances, stored[3].instances);
    EXPECT_EQ(read.mask.GetGuid(), core::Guid(52, 1));
    EXPECT_FALSE(read.visible);

    testing::KeyRecorder again;
    Serialize(again, read);
    std::vector<std::string> lists;
    // A search with rfind limited to position 0 tests for a prefix. An entry such as
    // \"proceduralLayers[2\" therefore does not count as the old \"layers[\" key, whose absence
    // the comparison below proves.
    for (std::string const& entry : again.entries)
        if (entry.rfind("proceduralLayers[", 0) == 0 || entry.rfind("propLayers[", 0) == 0 ||
            entry.rfind("layers[", 0) == 0)
            lists.push_back(entry);
    EXPECT_EQ(lists, (std::vector<std::string>{"proceduralLayers[2", "propLayers[2"}));
}

INSTANTIATE_TEST_SUITE_P(Forms, VegetationRecordForms, ::testing::Values(Form::Xml, Form::Binary), testing::FormName);

TEST(VegetationRecord, ADamagedListEndsAtItsLastWholeLayer)
{
    TerrainVegetationComponent written = FilledComponent();
    written.proceduralLayers.EmplaceBack().name = u8"Third";
    StoredComponent writer(written);
    std::vector<core::u8> bytes = testing::WriteRecord(Form::Binary, writer);
    // Cut a few bytes into the third layer.
    TerrainVegetationComponent two;
    // Making a record from the first two layers alone measures how far they reach, so the test
    // needs no knowledge of any field's size.
    two.proceduralLayers = written.proceduralLayers;
    two.proceduralLayers.Resize(2);
    StoredComponent twoWriter(two);
    // The measured record also includes what follows the layer list, namely the empty prop list,
    // the mask id and the visible flag. The cut therefore lies those bytes and 8 more beyond the
    // second layer.
    bytes.resize(testing::WriteRecord(Form::Binary, twoWriter).size() + 8);

    TerrainVegetationComponent read;
    StoredComponent reader(read);
    // The read reports the failure and yet keeps the whole layers before the cut. The half-read
    // third layer is dropped, and the prop list, which was never reached, stays empty although the
    // source had one layer.
    EXPECT_NE(testing::ReadRecord(Form::Binary, bytes, reader), core::ErrorCode::Ok);
    ASSERT_EQ(read.proceduralLayers.Size(), 2u);
    EXPECT_EQ(read.proceduralLayers[1].name, core::String(u8"Flowers"));
    EXPECT_TRUE(read.propLayers.IsEmpty());
}

TEST(VegetationRecord, ReadingAnotherMeshDropsItsBindingAndTheSameKeepsIt)
{
    for (bool const xml : {false, true})
    {
        SCOPED_TRACE(xml);
        ProceduralVegetationLayer written;
        written.mesh.SetGuid(core::Guid(60, 1));
        // Captures by reference, so each call writes the layer as it stands at that moment.
        // Changing the mesh id between the two calls gives two records that differ in that id
        // alone.
        auto const bytesOf = [&]
        {
            return testing::WriteRecordBytes(xml, [&](core::ISerializer& serializer)
                                             { SerializeLayerBase(serializer, written); });
        };
        std::string const same = bytesOf();
        written.mesh.SetGuid(core::Guid(60, 2));
        std::string const other = bytesOf();

        ProceduralVegetationLayer read;
        read.mesh.SetGuid(core::Guid(60, 1));
        core::RefPtr<StaticMesh> const mesh = core::MakeRef<StaticMesh>(core::DefaultAllocator());
        read.mesh.SetDirect(mesh);
        // The record with the same id has to be read first; the other one drops the binding, and
        // there would be nothing left to keep.
        ASSERT_EQ(testing::ReadRecordBytes(xml, same, [&](core::ISerializer& s) { SerializeLayerBase(s, read); }),
                  core::ErrorCode::Ok);
        EXPECT_EQ(read.mesh.Get(), mesh.Get());
        ASSERT_EQ(testing::ReadRecordBytes(xml, other, [&](core::ISerializer& s) { SerializeLayerBase(s, read); }),
                  core::ErrorCode::Ok);
        EXPECT_EQ(read.mesh.GetGuid(), core::Guid(60, 2));
        // Had the old mesh stayed, the layer would name one mesh by id and hold another.
        EXPECT_EQ(read.mesh.Get(), nullptr);
    }
}

// A file system in which nothing exists and each open gives a null stream. It lets the database be
// built for the binding test, which looks at handles and needs no loaded data.
class NoFiles final : public foundation::vfs::IFileSystem
{
public:
    core::UniquePtr<core::IStream> Open(core::StringView, core::sys::FileMode) override
    {
        return core::UniquePtr<core::IStream>();
    }
    bool Exists(core::StringView) override { return false; }
};

TEST(VegetationResources, EveryMeshMaterialAndTheMaskBindAndNilIdsLetGo)
{
    NoFiles files;
    foundation::content::ContentDatabase database(core::DefaultAllocator(), files, core::BinarySerializerFactory(),
                                                  u8".rasset");
    for (bool const async : {false, true})
    {
        SCOPED_TRACE(async);
        // A new manager for each mode, so the second pass cannot find handles that the first one
        // made.
        foundation::resource::ResourceManager manager(core::DefaultAllocator(), database, nullptr);
        manager.SetAsyncBinds(async);
        TerrainVegetationComponent component = FilledComponent();
        // A bound reference whose id became nil lets its handle go.
        component.proceduralLayers[1].mesh.SetHandle(manager.Bind(StaticMesh::StaticType(), core::Guid(10, 1)));
        BindComponentResources(component, manager);

        // Generic because meshes, materials and the mask have different reference types. Binding
        // the same type and id again must give the very same handle, so comparing handles shows
        // that the reference was bound through this manager and under the right type.
        auto const expectBound = [&](auto const& reference, core::TypeInfo const& type)
        {
            ASSERT_TRUE(reference.IsBound());
            EXPECT_EQ(reference.BoundHandle(), manager.Bind(type, reference.GetGuid()).Get());
        };
        for (VegetationLayerBase const* layer :
             {static_cast<VegetationLayerBase const*>(&component.proceduralLayers[0]),
              static_cast<VegetationLayerBase const*>(&component.propLayers[0])})
        {
            expectBound(layer->mesh, StaticMesh::StaticType());
            ASSERT_EQ(layer->materials.Size(), 2u);
            for (Ref<Material> const& material : layer->materials)
                expectBound(material, Material::StaticType());
        }
        // The second layer's mesh id is nil, so binding has to clear the handle that was put there
        // by hand and not merely skip the layer.
        EXPECT_FALSE(component.proceduralLayers[1].mesh.IsBound());
        expectBound(component.mask, foundation::vegetation::VegetationMask::StaticType());
    }
}

TEST(VegetationScene, TheSceneStoresItsComponentsUnderTerrainVegetation)
{
    foundation::scene::Scene scene(core::DefaultAllocator(), u8"vegetation");
    TerrainVegetationComponentManager* manager = AddVegetationSceneManagers(scene);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(scene.GetSystem<TerrainVegetationComponentManager>(), manager);
    // The name is a view with its own length, so the size is passed along instead of relying on a
    // terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(manager->SerializationTypeId().Data()),
                          manager->SerializationTypeId().Size()),
              "terrainVegetation");
    // Asked twice, the domain must be the same value, so it cannot be made anew on each call.
    EXPECT_EQ(VegetationDomain(), VegetationDomain());

    foundation::scene::EntityHandle const entity = scene.CreateEntity(u8"ground");
    manager->Add(entity) = FilledComponent();
    core::MemoryStream stream(core::DefaultAllocator());
    {
        // The inner scope ends the writer before the stream is rewound and handed to a reader.
        core::BinarySerializer writer(stream, core::SerializeMode::Write);
        manager->WriteComponent(writer, entity);
    }
    foundation::scene::EntityHandle const copy = scene.CreateEntity(u8"copy");
    // Writing leaves the stream at its end, so reading without this step would start behind the
    // data.
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    core::BinarySerializer reader(stream, core::SerializeMode::Read);
    // The copy has no component yet; reading creates it, which the null check below confirms. Both
    // entities then live in one manager, and their components are compared with each other.
    manager->ReadComponent(reader, copy);
    ASSERT_TRUE(reader.IsOk());
    TerrainVegetationComponent const* read = manager->Get(copy);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->proceduralLayers.Size(), 2u);
    ExpectSameBase(read->proceduralLayers[0], manager->Get(entity)->proceduralLayers[0]);
    ExpectSameInstances(read->propLayers[0].instances, manager->Get(entity)->propLayers[0].instances);
}

} // namespace
} // namespace engine::vegetation
