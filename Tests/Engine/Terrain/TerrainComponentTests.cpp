// The terrain component's defaults, its record through the key recorder and
// both serializer forms (with what reading another asset id does to the
// binding), and its reflected type.
#include "Engine/Terrain/TerrainComponents.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Support/RecordBytes.h"
#include "Support/RecordedKeys.h"
#include "Support/ReflectionLines.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace engine::terrain
{
namespace
{

namespace core = foundation::core;
using foundation::terrain::TerrainResource;

// These values are also what the round trip below has to differ from to prove anything.
TEST(TerrainComponent, ANewComponentIsVisibleCastsShadowsAndHasNoTerrain)
{
    TerrainComponent const component;
    EXPECT_TRUE(component.terrain.GetGuid().IsNil());
    EXPECT_FALSE(component.terrain.IsBound());
    EXPECT_TRUE(component.castShadows);
    EXPECT_TRUE(component.visible);
    EXPECT_EQ(component.lodBias, 0.0f);
}

// Each entry is a key and its type, in the order they are serialised. Renaming, reordering or
// retyping a field fails here.
TEST(TerrainComponent, TheRecordKeysInOrder)
{
    TerrainComponent component;
    foundation::testing::KeyRecorder recorder;
    Serialize(recorder, component);
    EXPECT_EQ(recorder.entries,
              (std::vector<std::string>{"terrain:guid", "castShadows:bool", "visible:bool", "lodBias:f32"}));
}

// The parameter is true for the XML form and false for the binary one.
class TerrainRecordForms : public ::testing::TestWithParam<bool>
{
};

TEST_P(TerrainRecordForms, RoundTripsAndANewAssetIdDropsTheBinding)
{
    bool const xml = GetParam();
    TerrainComponent written;
    // Each field is given a value other than its default, so one that is skipped when writing or
    // reading shows up as a mismatch.
    written.terrain.SetGuid(core::Guid(5, 6));
    written.castShadows = false;
    written.visible = false;
    written.lodBias = 1.5f;
    std::string const bytes = foundation::testing::WriteRecordBytes(
        xml, [&](core::ISerializer& serializer) { Serialize(serializer, written); });

    TerrainComponent read;
    ASSERT_EQ(foundation::testing::ReadRecordBytes(xml, bytes,
                                                   [&](core::ISerializer& serializer) { Serialize(serializer, read); }),
              core::ErrorCode::Ok);
    EXPECT_EQ(read.terrain.GetGuid(), core::Guid(5, 6));
    EXPECT_FALSE(read.castShadows);
    EXPECT_FALSE(read.visible);
    EXPECT_EQ(read.lodBias, 1.5f);

    // The same id keeps what the reference holds; another id lets it go.
    core::RefPtr<TerrainResource> const product = core::MakeRef<TerrainResource>(core::DefaultAllocator());
    // Puts a product into the reference by hand. The next read brings the same id, (5, 6), and
    // must leave the product in place, so loading a record again does not drop a terrain that is
    // already there.
    read.terrain.SetDirect(product);
    ASSERT_EQ(foundation::testing::ReadRecordBytes(xml, bytes,
                                                   [&](core::ISerializer& serializer) { Serialize(serializer, read); }),
              core::ErrorCode::Ok);
    EXPECT_EQ(read.terrain.Get(), product.Get());
    // Only the second half of the id changes, from (5, 6) to (5, 7), so the comparison has to
    // cover the whole id. Keeping the old product would pair the new id with the wrong terrain.
    written.terrain.SetGuid(core::Guid(5, 7));
    std::string const other = foundation::testing::WriteRecordBytes(
        xml, [&](core::ISerializer& serializer) { Serialize(serializer, written); });
    ASSERT_EQ(foundation::testing::ReadRecordBytes(xml, other,
                                                   [&](core::ISerializer& serializer) { Serialize(serializer, read); }),
              core::ErrorCode::Ok);
    EXPECT_EQ(read.terrain.GetGuid(), core::Guid(5, 7));
    EXPECT_EQ(read.terrain.Get(), nullptr);
    EXPECT_FALSE(read.terrain.IsBound());
}

// The generator gives the two runs readable names in place of the indices 0 and 1.
INSTANTIATE_TEST_SUITE_P(Forms, TerrainRecordForms, ::testing::Values(false, true),
                         [](::testing::TestParamInfo<bool> const& info) { return info.param ? "Xml" : "Binary"; });

TEST(TerrainComponentReflection, FourPropertiesUnderTerrain)
{
    RegisterTerrainComponentReflection();
    // Counted after the first registration, so that neither the repeated call nor the type's own
    // registration function may add to it.
    core::usize const types = core::GlobalTypeRegistry().All().Size();
    RegisterTerrainComponentReflection();
    RttiRegisterValue_TerrainComponent();
    EXPECT_EQ(core::GlobalTypeRegistry().All().Size(), types) << "registering again adds nothing";

    using Lines = std::vector<std::string>;
    EXPECT_EQ(foundation::testing::Describe(core::TypeOf<TerrainComponent>()),
              (Lines{"TerrainComponent v2 min0", "displayName=Terrain", "category=Terrain",
                     "description=Draws a terrain asset, its heights and painted layers, as ground that navigation "
                     "can walk.",
                     ".terrain", ".castShadows", ".visible", ".lodBias"}));
    core::TypeInfo const& type = core::TypeOf<TerrainComponent>();
    EXPECT_EQ(type.typeNamespace, std::string("rtti::engine::terrain"));
    // The lookup must return the very object TypeOf gives, not an equal copy, so code that
    // compares type addresses gets the same answer by either route.
    EXPECT_EQ(core::GlobalTypeRegistry().FindByName("rtti::engine::terrain", "TerrainComponent"), &type);
    // No flags on any property means that none is marked read-only, as the writes below rely on.
    for (core::u32 i = 0; i < type.propertyCount; ++i)
        EXPECT_EQ(type.properties[i].flags, core::PropertyFlags{}) << type.properties[i].name;

    TerrainComponent component;
    // A bool is refused for a float property and not converted to 1, and the refused write leaves
    // the default of 0 in place.
    EXPECT_EQ(foundation::testing::Write(component, "lodBias", core::Variant::From(true)),
              core::detail::ToStatus(core::ErrorCode::InvalidArgument));
    EXPECT_EQ(component.lodBias, 0.0f);
    EXPECT_EQ(foundation::testing::Write(component, "lodBias", core::Variant::From(2.0f)), core::Status{});
    EXPECT_EQ(component.lodBias, 2.0f);
    EXPECT_EQ(foundation::testing::Write(component, "visible", core::Variant::From(false)), core::Status{});
    EXPECT_FALSE(component.visible);
    // This property was not written above, so it reads back its default of true, which also shows
    // that the writes to its neighbours did not touch it. The type is asserted first because the
    // cast below does not check it.
    core::Variant const shadows = foundation::testing::Read(component, "castShadows");
    ASSERT_TRUE(shadows.Is<bool>());
    EXPECT_TRUE(*static_cast<bool const*>(shadows.Data()));
}

} // namespace
} // namespace engine::terrain
