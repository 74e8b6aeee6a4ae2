// The vegetation types as reflection lists them: the placement enum, the two
// layer records with their fifteen shared properties first, the component
// with its data version, what the setters take and refuse, and the element
// operations editors use on the layer lists.
#include "Engine/Vegetation/VegetationComponents.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Support/ReflectionLines.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace engine::vegetation
{
namespace
{

namespace core = foundation::core;
namespace testing = foundation::testing;
using core::Variant;
using Lines = std::vector<std::string>;

// Refused writes are compared against this whole status, while a default-constructed core::Status
// stands for success in the tables below.
core::Status const kInvalid = core::detail::ToStatus(core::ErrorCode::InvalidArgument);

// Names keep the order of the type's property table, so comparing the result with a list catches a
// missing, extra or reordered property.
Lines PropertyNames(core::TypeInfo const& type)
{
    Lines names;
    for (core::u32 i = 0; i < type.propertyCount; ++i)
        names.push_back(type.properties[i].name);
    return names;
}

TEST(VegetationReflection, RegisteringAgainRegistersNothing)
{
    // Both calls run before the count is taken, so whatever they add is already part of the
    // baseline and the repeats further down have nothing left to contribute.
    RttiRegisterValue_PropVegetationLayer();
    RegisterVegetationComponentReflection();
    core::usize const types = core::GlobalTypeRegistry().All().Size();
    // The address is kept as well as the count: a repeat that replaced the record with an equal
    // one would leave the count alone but break every pointer comparison on types.
    core::TypeInfo const* const component = &core::TypeOf<TerrainVegetationComponent>();
    core::u32 const properties = component->propertyCount;
    RegisterVegetationComponentReflection();
    RttiRegisterValue_ProceduralVegetationLayer();
    RttiRegisterValue_PropVegetationLayer();
    RttiRegisterValue_TerrainVegetationComponent();
    RttiRegisterEnum_VegetationPlacement();
    EXPECT_EQ(core::GlobalTypeRegistry().All().Size(), types);
    EXPECT_EQ(&core::TypeOf<TerrainVegetationComponent>(), component);
    EXPECT_EQ(component->propertyCount, properties);
    // The lookup takes the namespace with its "rtti::" prefix, the same text that typeNamespace
    // holds.
    EXPECT_EQ(core::GlobalTypeRegistry().FindByName("rtti::engine::vegetation", "TerrainVegetationComponent"),
              component);
}

TEST(VegetationReflection, TheComponentUnderTerrainAtVersionFourReadingOneToThree)
{
    RegisterVegetationComponentReflection();
    // Describe flattens a type to text: a header with the versions, the type's own attributes,
    // then each property behind a dot with its attributes indented by two spaces. The vectors must
    // match line for line, so rewording a description or reordering properties fails here. The
    // visible property has no attributes, so nothing follows its name.
    EXPECT_EQ(testing::Describe(core::TypeOf<TerrainVegetationComponent>()),
              (Lines{"TerrainVegetationComponent v4 min1 older", "displayName=Terrain Vegetation", "category=Terrain",
                     "description=Scatters grass, plants and props over the terrain on the same entity, by layer and "
                     "painted mask.",
                     ".proceduralLayers", "  displayName=Procedural Layers",
                     "  description=Layers the scatter grows from a source: grass from a splat layer, flowers from a "
                     "painted mask plane. Each slot edits below the list.",
                     ".propLayers", "  displayName=Prop Layers",
                     "  description=Layers of placed props: rocks, stumps. Paint them with the Paint Props brush; each "
                     "slot edits its rules below the list.",
                     ".mask",
                     "  description=The painted vegetation mask (one density plane per procedural layer that uses Mask "
                     "placement); paint it with the Paint Vegetation brush.",
                     ".visible"}));
    core::TypeInfo const& type = core::TypeOf<TerrainVegetationComponent>();
    // The std::string makes this a comparison of characters; two plain char pointers would be
    // compared by address.
    EXPECT_EQ(type.typeNamespace, std::string("rtti::engine::vegetation"));
    EXPECT_EQ(type.base, nullptr);
    // Indices 0, 1 and 2 follow the order pinned above: proceduralLayers, propLayers, mask.
    EXPECT_EQ(type.properties[0].type, &core::TypeOf<core::Array<ProceduralVegetationLayer>>());
    EXPECT_EQ(type.properties[1].type, &core::TypeOf<core::Array<PropVegetationLayer>>());
    core::ReferenceOps const* mask = type.properties[2].type->reference;
    // Fatal, because the next line calls through this pointer.
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->targetType(), &foundation::vegetation::VegetationMask::StaticType());
}

TEST(VegetationReflection, TheLayersShareTheirFirstFifteenProperties)
{
    RegisterVegetationComponentReflection();
    core::TypeInfo const& procedural = core::TypeOf<ProceduralVegetationLayer>();
    core::TypeInfo const& prop = core::TypeOf<PropVegetationLayer>();
    Lines const common = {"name",
                          "mesh",
                          "materials",
                          "scaleRange",
                          "maxSlopeDegrees",
                          "heightRange",
                          "alignToNormal",
                          "fadeStart",
                          "fadeEnd",
                          "castShadows",
                          "maxInstancesPerChunk",
                          "visible",
                          "collisionRadius",
                          "collisionHeight",
                          "collisionGroup"};
    // The placement properties come after the shared ones, giving the procedural layer twenty in
    // all. Inserting a new one among the first fifteen would shift the indices that the loop
    // further down pairs up.
    Lines withPlacement = common;
    for (char const* name : {"placement", "splatLayer", "splatThreshold", "maskPlane", "density"})
        withPlacement.push_back(name);
    EXPECT_EQ(PropertyNames(procedural), withPlacement);
    // The painted instances are stored, not reflected.
    EXPECT_EQ(PropertyNames(prop), common);

    Lines const proceduralLines = testing::Describe(procedural);
    Lines const propLines = testing::Describe(prop);
    EXPECT_EQ(proceduralLines[0], "ProceduralVegetationLayer v0 min0");
    EXPECT_EQ(proceduralLines[1], "displayName=Procedural Layer");
    EXPECT_EQ(propLines[0], "PropVegetationLayer v0 min0");
    EXPECT_EQ(propLines[1], "displayName=Prop Layer");
    // Everything after the type's own lines is the shared run on the prop layer.
    ASSERT_LT(propLines.size(), proceduralLines.size());
    // Index 0 is the header and index 1 the display name, which differ between the two types, so
    // both slices start at 2. If the prop layer has N lines, each slice holds N - 2, and the size
    // check before keeps the end iterator inside the longer vector.
    EXPECT_EQ(
        Lines(proceduralLines.begin() + 2, proceduralLines.begin() + static_cast<std::ptrdiff_t>(propLines.size())),
        Lines(propLines.begin() + 2, propLines.end()));
    // The prop layer's count bounds the loop; the same index is valid on the procedural layer
    // because its list begins with the same names.
    for (core::u32 i = 0; i < prop.propertyCount; ++i)
    {
        EXPECT_EQ(prop.properties[i].type, procedural.properties[i].type) << prop.properties[i].name;
        EXPECT_EQ(prop.properties[i].flags, core::PropertyFlags{}) << prop.properties[i].name;
    }
    EXPECT_EQ(testing::PropertyOf(prop, "mesh").type->reference->targetType(),
              &foundation::geometry::StaticMesh::StaticType());
    EXPECT_EQ(testing::PropertyOf(prop, "collisionGroup").type, &core::TypeOf<core::u8>());
    EXPECT_EQ(testing::PropertyOf(procedural, "placement").type, &core::TypeOf<VegetationPlacement>());
}

TEST(VegetationReflection, ThePlacementEnumSkipsThree)
{
    RegisterVegetationComponentReflection();
    core::TypeInfo const& placement = core::TypeOf<VegetationPlacement>();
    EXPECT_EQ(placement.name, std::string("VegetationPlacement"));
    EXPECT_EQ(placement.typeNamespace, std::string("rtti::foundation::vegetation"));
    // Pairs tie each name to its number and keep the listing order. The value after Mask is 4, so
    // an enumerator's position in the list can't serve as its value: SplatTimesMask sits at index
    // 3.
    std::vector<std::pair<std::string, core::i64>> values;
    for (core::u32 i = 0; i < placement.enumValueCount; ++i)
        values.emplace_back(placement.enumValues[i].name, placement.enumValues[i].value);
    EXPECT_EQ(values, (std::vector<std::pair<std::string, core::i64>>{
                          {"Uniform", 0}, {"Splat", 1}, {"Mask", 2}, {"SplatTimesMask", 4}}));
}

TEST(VegetationReflection, SettersTakeTheirOwnTypeAndPlacementTakesNumbers)
{
    RegisterVegetationComponentReflection();
    struct Case
    {
        char const* property;
        Variant value;
        core::Status status;
    };
    // The rows run in order on one layer, so each sees what earlier rows stored. Placement takes
    // an i64, a double or the enum itself, but neither an i32 nor a float; collisionGroup and
    // density take only their exact type, even where the number would fit, as with 5 given as u32.
    std::vector<Case> const cases = {
        {"placement", Variant::From(core::i64{2}), core::Status{}},
        {"placement", Variant::From(1.9), core::Status{}},
        {"placement", Variant::From(1.0f), kInvalid},
        {"placement", Variant::From(core::i32{2}), kInvalid},
        {"placement", Variant::From(VegetationPlacement::SplatTimesMask), core::Status{}},
        // Numbers naming no enumerator are kept.
        {"placement", Variant::From(core::i64{3}), core::Status{}},
        {"collisionGroup", Variant::From(core::u8{200}), core::Status{}},
        {"collisionGroup", Variant::From(core::u32{5}), kInvalid},
        {"collisionGroup", Variant::From(core::i64{5}), kInvalid},
        {"density", Variant::From(3.0), kInvalid},
        {"density", Variant::From(3.5f), core::Status{}},
    };
    ProceduralVegetationLayer layer;
    std::vector<std::string> stored;
    for (Case const& row : cases)
    {
        // The result is checked per row, and the layer's state is recorded even after a refusal,
        // which shows that a refused write leaves the old value in place.
        EXPECT_EQ(testing::Write(layer, row.property, row.value), row.status) << row.property;
        stored.push_back(std::to_string(static_cast<int>(layer.placement)) + " " +
                         std::to_string(layer.collisionGroup) + " " + testing::Number(layer.density));
    }
    // Each entry reads placement, collisionGroup, density. The second row turns 1.9 into 1 by
    // dropping the fraction, and the two refusals after it keep that 1. The first entry also shows
    // the defaults of the untouched fields, 0 and 2; density moves only in the last row, when a
    // float arrives.
    EXPECT_EQ(stored, (Lines{"2 0 2", "1 0 2", "1 0 2", "1 0 2", "4 0 2", "3 0 2", "3 200 2", "3 200 2", "3 200 2",
                             "3 200 2", "3 200 3.5"}));
}

TEST(VegetationReflection, ReadingTheLayerListCopiesIt)
{
    RegisterVegetationComponentReflection();
    TerrainVegetationComponent component;
    component.proceduralLayers.EmplaceBack().name = u8"Grass";
    Variant copy = testing::Read(component, "proceduralLayers");
    ASSERT_TRUE(copy.Is<core::Array<ProceduralVegetationLayer>>());
    // Data() is treated as read-only, so the const is cast away to edit the array held by the
    // variant. The variant itself isn't const, and the check before guarantees the type that the
    // cast relies on.
    auto& layers = *static_cast<core::Array<ProceduralVegetationLayer>*>(const_cast<void*>(copy.Data()));
    layers[0].name = u8"Changed";
    layers.EmplaceBack();
    // The copy now has two layers and a new name, while the component still has its one "Grass"
    // layer. An editor's change therefore reaches the component only through the write below,
    // which replaces the whole list.
    ASSERT_EQ(component.proceduralLayers.Size(), 1u);
    EXPECT_EQ(component.proceduralLayers[0].name, core::String(u8"Grass"));
    EXPECT_EQ(testing::Write(component, "proceduralLayers", copy), core::Status{});
    ASSERT_EQ(component.proceduralLayers.Size(), 2u);
    EXPECT_EQ(component.proceduralLayers[0].name, core::String(u8"Changed"));
}

// The list's names after each operation, and the operation's answer.
template <class Layer>
std::string Names(core::Array<Layer> const& layers)
{
    std::string names;
    // An unnamed layer prints as an underscore, which makes a freshly inserted default layer
    // visible in the result, as in "PQR_".
    for (Layer const& layer : layers)
        names += layer.name.IsEmpty()
                     ? std::string("_")
                     : std::string(reinterpret_cast<char const*>(layer.name.Data()), layer.name.Size());
    return names;
}

// Runs one table of operations through the type-erased container interface for either layer type.
// It returns void because the fatal assertions inside leave the function with a plain return.
template <class Layer>
void ExpectElementOperations()
{
    RegisterVegetationComponentReflection();
    core::ContainerInfo const* ops = core::TypeOf<core::Array<Layer>>().container;
    ASSERT_NE(ops, nullptr);
    EXPECT_EQ(ops->elementType, &core::TypeOf<Layer>());
    core::Array<Layer> layers;
    // Builds one layer per character, each with a one-letter name, so "PQR" gives three layers
    // whose order can be read back as text.
    auto const reset = [&](char const* names)
    {
        layers.Clear();
        for (char const* name = names; *name != '\0'; ++name)
        {
            Layer& layer = layers.EmplaceBack();
            layer.name.PushBack(static_cast<char8_t>(*name));
        }
    };
    // The instance points at the local array. Resetting clears and refills that same object, so
    // one instance serves every row.
    core::Instance const list(&layers, &core::TypeOf<core::Array<Layer>>());

    struct Case
    {
        char const* before;
        char const* operation;
        core::u64 a;
        core::u64 b;
        bool succeeds;
        char const* after;
    };
    // Insert accepts an index equal to the size, which appends, and refuses one beyond it; the
    // others need an existing element. Move takes the final position: moving 0 to 2 in "PQRS"
    // lifts out P, leaving "QRS", and puts it back at index 2 as "QRPS". A refused operation
    // leaves the list as it was. Operations with one index ignore b.
    std::vector<Case> const cases = {
        {"PQR", "insert", 3, 0, true, "PQR_"},   {"PQR", "insert", 4, 0, false, "PQR"},
        {"PQR", "insert", 0, 0, true, "_PQR"},   {"PQRS", "move", 0, 2, true, "QRPS"},
        {"PQRS", "move", 3, 1, true, "PSQR"},    {"PQRS", "move", 4, 1, false, "PQRS"},
        {"PQRS", "move", 1, 4, false, "PQRS"},   {"PQR", "remove", 1, 0, true, "PR"},
        {"PQR", "remove", 3, 0, false, "PQR"},   {"PQR", "set", 1, 0, true, "PXR"},
        {"PQR", "setOther", 1, 0, false, "PQR"},
    };
    Layer replacement;
    replacement.name = u8"X";
    for (Case const& row : cases)
    {
        SCOPED_TRACE(std::string(row.before) + " " + row.operation);
        reset(row.before);
        std::string const operation = row.operation;
        bool succeeded = false;
        if (operation == "insert")
        {
            // Insertion reports failure through a null instance, unlike the other operations,
            // which return a status.
            core::Instance const inserted = ops->insertDefault(list, row.a);
            succeeded = inserted.Pointer() != nullptr;
            if (succeeded)
            {
                EXPECT_EQ(inserted.Pointer(), &layers[row.a]);
                // A new layer holds every default.
                EXPECT_EQ(layers[row.a].fadeEnd, 80.0f);
                EXPECT_EQ(layers[row.a].maxInstancesPerChunk, 4096u);
            }
        }
        else if (operation == "move")
            succeeded = ops->move(list, row.a, row.b) == core::Status{};
        else if (operation == "remove")
            succeeded = ops->removeAt(list, row.a) == core::Status{};
        else if (operation == "set")
            succeeded = ops->set(list, row.a, Variant::From(replacement)) == core::Status{};
        else
            succeeded = ops->set(list, row.a, Variant::From(1.0f)) == core::Status{};
        EXPECT_EQ(succeeded, row.succeeds);
        EXPECT_EQ(Names(layers), row.after);
    }

    // Starts from a known list again, since the rows leave their own result behind.
    reset("PQR");
    EXPECT_EQ(ops->size(list), 3u);
    EXPECT_EQ(ops->elementAt(list, 2).Pointer(), &layers[2]);
    // One past the end answers with a null instance, although the same index is valid for an
    // insertion.
    EXPECT_EQ(ops->elementAt(list, 3).Pointer(), nullptr);
    Variant const copy = ops->get(list, 1);
    ASSERT_TRUE(copy.Is<Layer>());
    EXPECT_EQ(static_cast<Layer const*>(copy.Data())->name, core::String(u8"Q"));
}

// This test and the next differ only in the element type, so a row added to the shared table has
// to hold for both lists.
TEST(VegetationReflection, ProceduralLayerListOperations)
{
    ExpectElementOperations<ProceduralVegetationLayer>();
}

TEST(VegetationReflection, PropLayerListOperations)
{
    ExpectElementOperations<PropVegetationLayer>();
}

} // namespace
} // namespace engine::vegetation
