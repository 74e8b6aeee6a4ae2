// The script component and the level-script settings as stored data: their
// records in scene streams of both encodings, the overrides, the references
// they name, and the values scripts receive for stored property values.
#include "Engine/Script/ScriptDomain.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Math/Color.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Scene/Resource/SceneStream.h"
#include "Foundation/Scene/Resource/Support/SceneFiles.h"
#include "Foundation/Script.Facades/Entity.h"
#include "Support/ScriptWorld.h"
#include "Support/StdText.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace engine::script::testing
{
namespace
{

namespace core = foundation::core;
namespace fscript = foundation::script;
namespace fscene = foundation::scene;
using core::Guid;
using fscript::ScriptPropertyType;
using fscript::ScriptPropertyValue;
using fscene::EntityHandle;
using fscene::SceneStreamEncoding;

// Sets only the kind and the text and leaves the other fields at their defaults. The kind is a
// parameter so that text can also be stored under a kind of None.
ScriptPropertyValue Text(ScriptPropertyType kind, char8_t const* text)
{
    ScriptPropertyValue value;
    value.kind = kind;
    value.text = core::String(text);
    return value;
}

// The conversion looks at the kind stored in the value first and falls back to the declared type
// only when that kind is None. The steps below pair the two and check which C++ type comes out.
TEST(ScriptPropertyValues, TheValuesOwnKindWinsOverTheDeclaredType)
{
    // The value's kind is None, so the declared Text decides and the stored text comes out as a
    // String.
    EXPECT_EQ(*static_cast<core::String const*>(
                  ScriptPropertyValueToVariant(Text(ScriptPropertyType::None, u8"hi"), ScriptPropertyType::Text, nullptr)
                      .Data()),
              core::String(u8"hi"));
    // Both name a type here and they disagree: Boolean in the value, Text as declared. The variant
    // holds a bool, so the stored value isn't turned into text to suit the declaration.
    ScriptPropertyValue flag = BoolValue(true);
    core::Variant const boolean = ScriptPropertyValueToVariant(flag, ScriptPropertyType::Text, nullptr);
    ASSERT_TRUE(boolean.Is<bool>());
    EXPECT_TRUE(*static_cast<bool const*>(boolean.Data()));

    // Number and Integer share the number field and both arrive as f64. An Integer holding 2.5
    // comes out as 2.5, neither rounded nor truncated.
    for (ScriptPropertyType kind : {ScriptPropertyType::Number, ScriptPropertyType::Integer})
    {
        ScriptPropertyValue number;
        number.kind = kind;
        number.number = 2.5;
        core::Variant const converted = ScriptPropertyValueToVariant(number, ScriptPropertyType::None, nullptr);
        ASSERT_TRUE(converted.Is<core::f64>());
        EXPECT_EQ(*static_cast<core::f64 const*>(converted.Data()), 2.5);
    }
    ScriptPropertyValue colour;
    colour.kind = ScriptPropertyType::Color;
    colour.color = {0.1f, 0.2f, 0.3f, 0.4f};
    core::Variant const tint = ScriptPropertyValueToVariant(colour, ScriptPropertyType::Color, nullptr);
    ASSERT_TRUE(tint.Is<core::Color>());
    EXPECT_EQ(static_cast<core::Color const*>(tint.Data())->b, 0.3f);
    ScriptPropertyValue vector;
    vector.kind = ScriptPropertyType::Vector;
    vector.vector = {1.0f, 2.0f, 3.0f};
    core::Variant const offset = ScriptPropertyValueToVariant(vector, ScriptPropertyType::Vector, nullptr);
    ASSERT_TRUE(offset.Is<core::Float3>());
    EXPECT_EQ(static_cast<core::Float3 const*>(offset.Data())->z, 3.0f);
    // An asset stays a Guid in the variant rather than becoming the resource it names.
    core::Variant const asset =
        ScriptPropertyValueToVariant(GuidValue(ScriptPropertyType::Asset, Guid(4, 5)), ScriptPropertyType::Asset, nullptr);
    ASSERT_TRUE(asset.Is<Guid>());
    EXPECT_EQ(*static_cast<Guid const*>(asset.Data()), Guid(4, 5));
    // Kind 9 gives an empty variant even though the declared type is Number. The fallback is for
    // None alone, so a kind the conversion doesn't handle isn't reinterpreted as the declared
    // type.
    ScriptPropertyValue odd;
    odd.kind = static_cast<ScriptPropertyType>(9);
    EXPECT_TRUE(ScriptPropertyValueToVariant(odd, ScriptPropertyType::Number, nullptr).IsEmpty());
    EXPECT_TRUE(ScriptPropertyValueToVariant({}, ScriptPropertyType::None, nullptr).IsEmpty());
}

// An Entity value stores the entity's Guid, and the scene passed as the last argument turns it
// into an entity. Three cases give an empty variant: no scene, a zero Guid and a Guid that the
// scene doesn't hold.
TEST(ScriptPropertyValues, AnEntityReferenceResolvesOnlyInItsSceneAndOnlyWhenFound)
{
    fscene::Scene scene(core::DefaultAllocator(), u8"Main");
    EntityHandle const door = scene.CreateEntity(u8"Door");
    ScriptPropertyValue const named = GuidValue(ScriptPropertyType::Entity, scene.GetEntityId(door));
    EXPECT_TRUE(ScriptPropertyValueToVariant(named, ScriptPropertyType::Entity, nullptr).IsEmpty());
    EXPECT_TRUE(
        ScriptPropertyValueToVariant(GuidValue(ScriptPropertyType::Entity, Guid()), ScriptPropertyType::Entity, &scene)
            .IsEmpty());
    EXPECT_TRUE(ScriptPropertyValueToVariant(GuidValue(ScriptPropertyType::Entity, Guid(7, 7)),
                                             ScriptPropertyType::Entity, &scene)
                    .IsEmpty());
    // This is the same value that gave nothing with a null scene. Given the scene, it resolves to
    // a script Entity carrying the door's handle, so scripts get a usable object instead of a
    // Guid.
    core::Variant const found = ScriptPropertyValueToVariant(named, ScriptPropertyType::Entity, &scene);
    ASSERT_TRUE(found.Is<fscript::Entity>());
    EXPECT_EQ(static_cast<fscript::Entity const*>(found.Data())->Handle(), door);
    EXPECT_TRUE(static_cast<fscript::Entity const*>(found.Data())->isValid());
}

// SetOverride overwrites the entry with the same hash or appends a new one, so the overrides stay
// in the order in which their hashes were first set.
TEST(ScriptOverrides, OneOverridePerHashAndRemovalKeepsTheOthersInOrder)
{
    ScriptBehavior behavior;
    behavior.SetOverride(1, NumberValue(1.0));
    behavior.SetOverride(2, NumberValue(2.0));
    behavior.SetOverride(3, NumberValue(3.0));
    // Hash 2 is already held, so the count stays at 3. Its number drops from 2.0 to 0.0 along with
    // the change of kind, as no field of the old value is merged into the new one.
    behavior.SetOverride(2, BoolValue(true));
    ASSERT_EQ(behavior.overrides.Size(), 3u);
    EXPECT_EQ(behavior.FindOverride(2)->value.kind, ScriptPropertyType::Boolean);
    EXPECT_EQ(behavior.FindOverride(2)->value.number, 0.0) << "the whole value is replaced";
    // Hash 9 isn't held, and removing it changes nothing.
    behavior.RemoveOverride(9);
    // Removing the first of 1, 2, 3 leaves 2, 3. Filling the gap with the last entry would give 3,
    // 2 and fail the index checks below.
    behavior.RemoveOverride(1);
    ASSERT_EQ(behavior.overrides.Size(), 2u);
    EXPECT_EQ(behavior.overrides[0].nameHash, 2u);
    EXPECT_EQ(behavior.overrides[1].nameHash, 3u);
    EXPECT_EQ(behavior.FindOverride(1), nullptr);
}

// The collectors report the Guids of Asset overrides only. The script's own Guid, a zero Guid and
// an Entity override are left out, and a Guid is added only if the array doesn't have it yet.
TEST(ScriptOverrides, UnboundReferencesAreTheNonZeroAssetGuidsOfOverridesEachOnce)
{
    fscene::Scene scene(core::DefaultAllocator(), u8"Main");
    AddScriptSceneManagers(scene);
    ScriptComponentManager& components = *scene.GetSystem<ScriptComponentManager>();
    ScriptComponent& component = components.Add(scene.CreateEntity(u8"a"));
    ScriptBehavior& first = component.behaviors.EmplaceBack();
    first.script.SetGuid(Guid(100, 1));
    first.SetOverride(1, GuidValue(ScriptPropertyType::Asset, Guid(1, 1)));
    first.SetOverride(2, GuidValue(ScriptPropertyType::Asset, Guid()));
    first.SetOverride(3, GuidValue(ScriptPropertyType::Entity, Guid(3, 3)));
    ScriptBehavior& second = component.behaviors.EmplaceBack();
    second.SetOverride(4, GuidValue(ScriptPropertyType::Asset, Guid(1, 1)));
    second.SetOverride(5, GuidValue(ScriptPropertyType::Asset, Guid(2, 2)));
    SceneScriptSystem& level = *scene.GetSystem<SceneScriptSystem>();
    level.Settings().script.SetGuid(Guid(100, 2));
    // A behaviour also holds (2, 2). Both collectors append to the same array, so it appears once
    // and the level adds only (4, 4).
    level.Settings().SetOverride(6, GuidValue(ScriptPropertyType::Asset, Guid(2, 2)));
    level.Settings().SetOverride(7, GuidValue(ScriptPropertyType::Asset, Guid(4, 4)));

    core::Array<Guid> unbound;
    components.CollectUnboundReferences(unbound);
    level.CollectUnboundReferences(unbound);
    ASSERT_EQ(unbound.Size(), 3u);
    EXPECT_EQ(unbound[0], Guid(1, 1));
    EXPECT_EQ(unbound[1], Guid(2, 2));
    EXPECT_EQ(unbound[2], Guid(4, 4));
}

class ScriptRecords : public ::testing::TestWithParam<SceneStreamEncoding>
{
protected:
    ScriptRecords() { AddScriptSceneManagers(scene); }

    fscene::Scene scene{core::DefaultAllocator(), u8"Level"};
};

TEST_P(ScriptRecords, BehavioursAndTheLevelScriptRoundTripThroughSceneStreams)
{
    EntityHandle const player = scene.CreateEntity(u8"Player");
    ScriptComponent& component = scene.GetSystem<ScriptComponentManager>()->Add(player);
    ScriptBehavior& mover = component.behaviors.EmplaceBack();
    mover.script.SetGuid(Guid(0x11, 0x22));
    mover.enabled = false;
    mover.updateInterval = 0.25f;
    mover.SetOverride(1, NumberValue(3.5));
    mover.SetOverride(2, BoolValue(true));
    // The accented letter needs more than one byte in UTF-8, and the opening angle bracket and the
    // ampersand have to be escaped in XML.
    mover.SetOverride(3, Text(ScriptPropertyType::Text, u8"h\u00e9llo <&>"));
    ScriptPropertyValue tint;
    tint.kind = ScriptPropertyType::Color;
    // None of these decimals is exact as a binary float, so the XML text must carry enough digits
    // to restore each bit. The memcmp below checks that.
    tint.color = {0.1f, 0.2f, 0.3f, 0.4f};
    mover.SetOverride(4, tint);
    ScriptPropertyValue offset;
    offset.kind = ScriptPropertyType::Vector;
    offset.vector = {1.0f, -2.0f, 3.5f};
    mover.SetOverride(5, offset);
    mover.SetOverride(6, GuidValue(ScriptPropertyType::Entity, scene.GetEntityId(player)));
    mover.SetOverride(7, GuidValue(ScriptPropertyType::Asset, Guid(7, 8)));
    ScriptPropertyValue odd;
    // This kind, stored under the largest 64-bit hash, must come back as it was written, not be
    // dropped or cut short.
    odd.kind = static_cast<ScriptPropertyType>(9);
    mover.SetOverride(0xFFFFFFFFFFFFFFFFull, odd);
    component.behaviors.EmplaceBack().script.SetGuid(Guid(0x33, 0x44));
    SceneScriptSettings& settings = scene.GetSystem<SceneScriptSystem>()->Settings();
    settings.script.SetGuid(Guid(0x55, 0x66));
    settings.enabled = false;
    settings.SetOverride(9, NumberValue(-1.0));

    std::string const bytes = fscene::testing::WriteSceneBytes(scene, GetParam());
    fscene::Scene loaded(core::DefaultAllocator(), u8"Loaded");
    AddScriptSceneManagers(loaded);
    ASSERT_EQ(fscene::testing::ReadSceneBytes(bytes, loaded), core::ErrorCode::Ok);

    // The entity is found by its Guid, since the handle belongs to the scene that was saved.
    ScriptComponent const* read = loaded.GetSystem<ScriptComponentManager>()->Get(loaded.FindEntity(scene.GetEntityId(player)));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->behaviors.Size(), 2u);
    ScriptBehavior const& back = read->behaviors[0];
    EXPECT_EQ(back.script.GetGuid(), Guid(0x11, 0x22));
    EXPECT_FALSE(back.enabled);
    EXPECT_EQ(back.updateInterval, 0.25f);
    ASSERT_EQ(back.overrides.Size(), 8u);
    EXPECT_EQ(back.FindOverride(1)->value.number, 3.5);
    EXPECT_TRUE(back.FindOverride(2)->value.boolean);
    EXPECT_EQ(back.FindOverride(3)->value.text, core::String(u8"h\u00e9llo <&>"));
    EXPECT_EQ(std::memcmp(&back.FindOverride(4)->value.color, &tint.color, sizeof(tint.color)), 0);
    EXPECT_EQ(back.FindOverride(5)->value.vector.y, -2.0f);
    EXPECT_EQ(back.FindOverride(6)->value.guid, scene.GetEntityId(player));
    EXPECT_EQ(back.FindOverride(7)->value.guid, Guid(7, 8));
    EXPECT_EQ(static_cast<int>(back.FindOverride(0xFFFFFFFFFFFFFFFFull)->value.kind), 9);
    EXPECT_TRUE(read->behaviors[1].enabled);
    EXPECT_EQ(read->behaviors[1].script.GetGuid(), Guid(0x33, 0x44));
    SceneScriptSettings const& level = loaded.GetSystem<SceneScriptSystem>()->Settings();
    EXPECT_EQ(level.script.GetGuid(), Guid(0x55, 0x66));
    EXPECT_FALSE(level.enabled);
    ASSERT_EQ(level.overrides.Size(), 1u);
    EXPECT_EQ(level.FindOverride(9)->value.number, -1.0);

    // Writing the loaded scene again must give identical bytes. That covers what isn't compared
    // above, such as the order of the overrides.
    EXPECT_EQ(fscene::testing::WriteSceneBytes(loaded, GetParam()), bytes);
}

INSTANTIATE_TEST_SUITE_P(Encodings, ScriptRecords,
                         ::testing::Values(SceneStreamEncoding::Binary, SceneStreamEncoding::Xml),
                         [](::testing::TestParamInfo<SceneStreamEncoding> const& info)
                         { return std::string(fscene::testing::EncodingName(info.param)); });

TEST(ScriptRecordBytes, TheComponentRecordIsItsVersionThenItsBehaviours)
{
    fscene::Scene scene(core::DefaultAllocator(), u8"Main");
    AddScriptSceneManagers(scene);
    ScriptComponentManager& components = *scene.GetSystem<ScriptComponentManager>();
    EntityHandle const entity = scene.CreateEntity(u8"a");
    components.Add(entity).behaviors.EmplaceBack().script.SetGuid(Guid(1, 2));
    core::Array<core::u8> blob;
    fscene::detail::ComponentToBlob(components, entity, blob);

    core::u64 const typeId = core::TypeOf<ScriptComponent>().id;
    // The length is given because the literal contains zero bytes; without it the string would end
    // after the first byte.
    std::string expected("\x01\x00\x00\x00", 4);
    expected.append(reinterpret_cast<char const*>(&typeId), 8);
    // Bytes 12 to 15 are the record's version and 16 to 19 the number of behaviours. With 16 bytes
    // of Guid and the 9 that follow, the blob is 45 bytes long.
    expected.append("\x01\x00\x00\x00" "\x01\x00\x00\x00", 8);
    // The Guid (high then low), enabled, an interval of 0, no overrides.
    expected.append("\x01\x00\x00\x00\x00\x00\x00\x00" "\x02\x00\x00\x00\x00\x00\x00\x00", 16);
    expected.append("\x01" "\x00\x00\x00\x00" "\x00\x00\x00\x00", 9);
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(blob.Data()), blob.Size()), expected);

    // Version 2 is refused and the entity keeps what it had.
    blob[12] = 2;
    EntityHandle const other = scene.CreateEntity(u8"b");
    EXPECT_FALSE(fscene::detail::ComponentFromBlob(components, other, {blob.Data(), blob.Size()}));
    // Only this byte is put back, so the refusal above came from the version alone.
    blob[12] = 1;
    EXPECT_TRUE(fscene::detail::ComponentFromBlob(components, other, {blob.Data(), blob.Size()}));
    EXPECT_EQ(components.Get(other)->behaviors[0].script.GetGuid(), Guid(1, 2));
}

// Reads the binary form of `write`'s record into `read`.
template <class Write, class Read>
void Transfer(Write write, Read read)
{
    core::MemoryStream stream(core::DefaultAllocator());
    {
        // The inner scope ends the writer before the stream is rewound and read.
        core::BinarySerializer writer(stream, core::SerializeMode::Write);
        write(writer);
    }
    // Writing left the position at the end of the record.
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    core::BinarySerializer reader(stream, core::SerializeMode::Read);
    read(reader);
    EXPECT_TRUE(reader.IsOk());
}

// A reference holds a Guid and may also have a class bound to it. Reading overwrites the Guid; the
// bound class survives only if the Guid stays the same.
TEST(ScriptRecordBytes, ReadingAnotherClassGuidReleasesTheBoundClassAndTheSameOneKeepsIt)
{
    core::RefPtr<fscript::ScriptClass> bound = MakeClass(ClassRecord("test", "Mover", {}));
    ScriptBehavior stored;
    stored.script.SetGuid(Guid(1, 2));
    // Held (1, 2) matches the stored Guid and keeps the class; held (3, 4) is replaced and Get
    // returns null.
    for (Guid const held : {Guid(1, 2), Guid(3, 4)})
    {
        ScriptBehavior behavior;
        behavior.script.SetGuid(held);
        behavior.script.SetDirect(bound);
        Transfer([&](core::ISerializer& writer) { Serialize(writer, stored); },
                 [&](core::ISerializer& reader) { Serialize(reader, behavior); });
        EXPECT_EQ(behavior.script.GetGuid(), Guid(1, 2));
        EXPECT_EQ(behavior.script.Get(), held == Guid(1, 2) ? bound.Get() : nullptr);
    }

    fscene::Scene scene(core::DefaultAllocator(), u8"Main");
    AddScriptSceneManagers(scene);
    SceneScriptSystem& level = *scene.GetSystem<SceneScriptSystem>();
    level.Settings().script.SetGuid(Guid(3, 4));
    level.Settings().script.SetDirect(bound);
    // The settings can be written from a system that was never added to a scene.
    SceneScriptSystem source;
    source.Settings().script.SetGuid(Guid(1, 2));
    source.Settings().SetOverride(5, NumberValue(5.0));
    // Hash 6 exists only on the reading side and is gone after the read; a merge would leave two
    // overrides.
    level.Settings().SetOverride(6, NumberValue(6.0));
    Transfer([&](core::ISerializer& writer) { source.SerializeSettings(writer); },
             [&](core::ISerializer& reader) { level.SerializeSettings(reader); });
    EXPECT_EQ(level.Settings().script.Get(), nullptr);
    EXPECT_EQ(level.Settings().script.GetGuid(), Guid(1, 2));
    ASSERT_EQ(level.Settings().overrides.Size(), 1u) << "the overrides read replace those held";
    EXPECT_EQ(level.Settings().overrides[0].nameHash, 5u);
}

} // namespace
} // namespace engine::script::testing
