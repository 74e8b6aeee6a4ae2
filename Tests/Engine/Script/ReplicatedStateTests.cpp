// The replicated state of script components: the bytes a peer sends for an
// entity's behaviours, taken from live script objects where they can answer,
// and what a receiving peer takes from them.
#include "Foundation/Core/Math/Color.h"
#include "Foundation/Core/Text/StringHash.h"
#include "Foundation/Script/BackendRegistry.h"
#include "Support/Script/TestScriptBackend.h"
#include "Support/ScriptWorld.h"
#include "Support/StdText.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace engine::script::testing
{
namespace
{

namespace core = foundation::core;
namespace fscript = foundation::script;
using core::Guid;
using foundation::scene::EntityHandle;
using fscript::ScriptPropertyType;
using fscript::testing::TestScriptCall;

// Copies the value as it lies in memory, in the byte order of the machine. On a little-endian one
// the u32 1 becomes 01 00 00 00. Callers that write fixed fields name the type, because it sets
// the width. It must be a type that can be copied byte by byte.
template <class T>
void Append(std::vector<unsigned char>& bytes, T value)
{
    unsigned char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

// An entry's behaviour index, class hash and property hash.
void AppendEntryHeader(std::vector<unsigned char>& bytes, core::u32 behavior, char const* className,
                       char const* property)
{
    // The header takes 4 + 8 + 8 = 20 bytes. The fields are appended one by one, so no padding
    // gets between them.
    Append<core::u32>(bytes, behavior);
    Append<core::u64>(bytes, core::StringHash(className).value);
    Append<core::u64>(bytes, PropertyHash(property));
}

// Turns the engine's byte array into the type the expected bytes are built in, so that EXPECT_EQ
// can compare the two.
std::vector<unsigned char> Bytes(core::Array<std::byte> const& bytes)
{
    std::vector<unsigned char> out(bytes.Size());
    // An empty array is skipped, because memcpy must not be given a null pointer even for a size
    // of zero.
    if (!out.empty())
        std::memcpy(out.data(), bytes.Data(), out.size());
    return out;
}

// Runs on the test back end, whose script objects are described by a catalogue and can be read and
// changed from C++. Tests that need live objects fill the catalogue and set overrides first and
// then call Instantiate; the others work from the stored values alone.
class ReplicatedState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The back end gets the catalogue's address, so classes a test adds after SetUp are still
        // found when instances are made.
        fscript::ScriptBackendRegistry::Get().Register(fscript::testing::TestScriptBackendDesc({&m_catalog, 0}));
        m_world = std::make_unique<ScriptWorld>();
        m_scene = &m_world->CreateScene(u8"Main");
    }
    void TearDown() override { m_world.reset(); }

    ScriptComponentManager& Components() { return ScriptWorld::Components(*m_scene); }
    // Runs one frame so that the behaviours have their instances.
    void Instantiate()
    {
        m_scene->Start();
        m_world->Frame(0.1f);
    }

    // Declared before the world, so it outlives the script objects made from it.
    fscript::testing::TestScriptCatalog m_catalog;
    std::unique_ptr<ScriptWorld> m_world;
    foundation::scene::Scene* m_scene = nullptr;
};

TEST_F(ReplicatedState, OneNumberFromALiveIntegerIsExactlyItsEntryInLittleEndian)
{
    // The script holds the number as a 32-bit integer; it goes out as the
    // declared kind with the number 7.0.
    m_catalog.classes["Mover"].properties["speed"] = core::Variant::From<core::f64>(0.0);
    // The last argument of Declared marks the property as replicated.
    core::RefPtr<fscript::ScriptClass> mover = MakeClass(
        ClassRecord("test", "Mover", {}, {Declared("speed", ScriptPropertyType::Number, NumberValue(1.0), true)}));
    EntityHandle const entity = m_world->Spawn(*m_scene, u8"Player", {mover});
    Instantiate();
    // The default went in through the setter; the script holds its own value since.
    static_cast<fscript::testing::TestScriptObject*>(ScriptWorld::Behavior(*m_scene, entity).instance.Get())
        ->Properties()["speed"] = core::Variant::From<core::i32>(7);

    core::Array<std::byte> out;
    ASSERT_TRUE(Components().WriteReplicatedState(entity, out));
    std::vector<unsigned char> expected;
    // The message starts with the number of entries. With a 20-byte header, one kind byte and an
    // 8-byte double, this one is 4 + 20 + 1 + 8 = 33 bytes long.
    Append<core::u32>(expected, 1);
    AppendEntryHeader(expected, 0, "Mover", "speed");
    Append<core::u8>(expected, 1);
    // The script's 32-bit 7 is widened to a double, because the declared kind decides the form on
    // the wire.
    Append<double>(expected, 7.0);
    EXPECT_EQ(Bytes(out), expected);
}

TEST_F(ReplicatedState, OnlyReplicatedPropertiesGoOutAndWithoutAnyTheBytesStayUntouched)
{
    core::RefPtr<fscript::ScriptClass> quiet =
        MakeClass(ClassRecord("test", "Quiet", {}, {Declared("speed", ScriptPropertyType::Number)}));
    // The second behaviour has no class, and writing has to pass over it.
    EntityHandle const entity = m_world->Spawn(*m_scene, u8"Player", {quiet, nullptr});
    // An entity without any script component must give the same answer as one with nothing to
    // replicate.
    EntityHandle const bare = m_scene->CreateEntity(u8"Bare");
    core::Array<std::byte> out;
    // A marker byte already in the output shows that a call returning false neither clears the
    // array nor leaves a count behind.
    out.PushBack(std::byte{0xAB});
    EXPECT_FALSE(Components().WriteReplicatedState(entity, out));
    EXPECT_FALSE(Components().WriteReplicatedState(bare, out));
    ASSERT_EQ(out.Size(), 1u);
    EXPECT_EQ(out[0], std::byte{0xAB});
}

TEST_F(ReplicatedState, ValuesWithoutALiveAnswerComeFromTheOverrideElseTheDefault)
{
    // The instance answers for the target too, but references always go
    // from the stored values; a text the script holds as a number goes from
    // the override.
    m_catalog.classes["Door"].properties["label"] = core::Variant::From<core::f64>(3.0);
    m_catalog.classes["Door"].properties["target"] = core::Variant::From<core::f64>(1.0);
    fscript::ScriptPropertyValue defaultTint;
    defaultTint.kind = ScriptPropertyType::Color;
    defaultTint.color = {0.5f, 0.25f, 0.125f, 1.0f};
    // Three of the four properties are replicated; the hidden one must not appear in the bytes or
    // in the count.
    core::RefPtr<fscript::ScriptClass> door = MakeClass(ClassRecord(
        "test", "Door", {},
        {Declared("label", ScriptPropertyType::Text, {}, true), Declared("target", ScriptPropertyType::Entity, {}, true),
         Declared("tint", ScriptPropertyType::Color, defaultTint, true),
         Declared("hidden", ScriptPropertyType::Number, NumberValue(9.0), false)}));
    EntityHandle const entity = m_world->Spawn(*m_scene, u8"Door", {door});
    ScriptBehavior& behavior = ScriptWorld::Behavior(*m_scene, entity);
    fscript::ScriptPropertyValue label;
    // The override names no kind but carries a text, and it must still go out as the declared text
    // kind.
    label.kind = ScriptPropertyType::None;
    label.text = core::String(u8"open");
    behavior.SetOverride(PropertyHash("label"), label);
    behavior.SetOverride(PropertyHash("target"), GuidValue(ScriptPropertyType::Entity, Guid(5, 6)));
    Instantiate();
    auto* live = static_cast<fscript::testing::TestScriptObject*>(ScriptWorld::Behavior(*m_scene, entity).instance.Get());
    // Set after the instance exists, so these values stand against the stored overrides while the
    // state is written.
    live->Properties()["label"] = core::Variant::From<core::f64>(3.0);
    live->Properties()["target"] = core::Variant::From<Guid>(Guid(1, 1));

    core::Array<std::byte> out;
    ASSERT_TRUE(Components().WriteReplicatedState(entity, out));
    std::vector<unsigned char> expected;
    // The entries follow in the order of declaration. With 29, 37 and 37 bytes after the count,
    // the whole message has 107.
    Append<core::u32>(expected, 3);
    AppendEntryHeader(expected, 0, "Door", "label");
    Append<core::u8>(expected, 4);
    // A text is its length in bytes and then the characters, with no terminator: 4, then "open".
    Append<core::u32>(expected, 4);
    expected.insert(expected.end(), {'o', 'p', 'e', 'n'});
    AppendEntryHeader(expected, 0, "Door", "target");
    Append<core::u8>(expected, 7);
    // The stored id (5, 6) goes out as two 64-bit halves; the live object's (1, 1) must not show
    // up.
    Append<core::u64>(expected, 5);
    Append<core::u64>(expected, 6);
    // The tint has neither an override nor a value in the catalogue, so the declared default is
    // sent.
    AppendEntryHeader(expected, 0, "Door", "tint");
    Append<core::u8>(expected, 5);
    for (float channel : {0.5f, 0.25f, 0.125f, 1.0f})
        Append<float>(expected, channel);
    EXPECT_EQ(Bytes(out), expected);
}

TEST_F(ReplicatedState, AReceiverTakesOnlyEntriesForItsBehaviourClassAndPropertyOfTheDeclaredKind)
{
    m_catalog.classes["Mover"].properties["speed"] = core::Variant::From<core::f64>(0.0);
    m_catalog.classes["Mover"].properties["label"] = core::Variant();
    core::RefPtr<fscript::ScriptClass> mover = MakeClass(ClassRecord(
        "test", "Mover", {},
        {Declared("speed", ScriptPropertyType::Integer, NumberValue(0.0), true),
         Declared("label", ScriptPropertyType::Text, {}, true), Declared("local", ScriptPropertyType::Number)}));
    // The sender declares the number as kind 1, the receiver as kind 2.
    core::RefPtr<fscript::ScriptClass> sent = MakeClass(ClassRecord(
        "test", "Mover", {},
        {Declared("speed", ScriptPropertyType::Number, NumberValue(0.0), true),
         Declared("label", ScriptPropertyType::Text, {}, true)}));
    core::RefPtr<fscript::ScriptClass> other = MakeClass(
        ClassRecord("test", "Other", {}, {Declared("speed", ScriptPropertyType::Number, NumberValue(0.0), true)}));

    // A sender's entity: Mover with speed 7 as kind 1, a label, then an
    // unknown property, another class at index 1 and an index past the end.
    foundation::scene::Scene& sender = m_world->CreateScene(u8"Sender");
    EntityHandle const from = m_world->Spawn(sender, u8"From", {sent, other, other});
    // The sender's scene is not started, so everything it sends comes from the overrides set here.
    ScriptWorld::Behavior(sender, from, 0).SetOverride(PropertyHash("speed"), NumberValue(7.0));
    fscript::ScriptPropertyValue label;
    label.kind = ScriptPropertyType::Text;
    label.text = core::String(u8"hi");
    ScriptWorld::Behavior(sender, from, 0).SetOverride(PropertyHash("label"), label);
    ScriptWorld::Behavior(sender, from, 1).SetOverride(PropertyHash("speed"), NumberValue(8.0));
    ScriptWorld::Behavior(sender, from, 2).SetOverride(PropertyHash("speed"), NumberValue(9.0));
    core::Array<std::byte> state;
    // Four entries go out: speed and label for index 0, and one speed each for indices 1 and 2.
    ASSERT_TRUE(ScriptWorld::Components(sender).WriteReplicatedState(from, state));

    // The receiver: Mover live, then a Mover where the sender had Other.
    EntityHandle const to = m_world->Spawn(*m_scene, u8"To", {mover, mover});
    // Instances are made before reading, because a value taken in must reach the live object as
    // well as the stored overrides.
    Instantiate();
    ScriptWorld::Components(*m_scene).ReadReplicatedState(to, {state.Data(), state.Size()});
    ScriptBehavior& first = ScriptWorld::Behavior(*m_scene, to, 0);
    ASSERT_NE(first.FindOverride(PropertyHash("speed")), nullptr);
    // The number was sent as kind 1 and is declared here as kind 2. Both are numbers, so the 7 is
    // accepted.
    EXPECT_EQ(first.FindOverride(PropertyHash("speed"))->value.number, 7.0);
    EXPECT_EQ(first.FindOverride(PropertyHash("label"))->value.text, core::String(u8"hi"));
    auto* live = static_cast<fscript::testing::TestScriptObject*>(first.instance.Get());
    // The live object got the value too, not just the override.
    EXPECT_EQ(*static_cast<core::f64 const*>(live->Properties()["speed"].Data()), 7.0);
    EXPECT_EQ(*static_cast<core::String const*>(live->Properties()["label"].Data()), core::String(u8"hi"));
    // The index exists here, but the class hash sent with it is not Mover's, so the 8 is left out.
    // The entry for index 2 finds no behaviour, since the receiver has two.
    EXPECT_EQ(ScriptWorld::Behavior(*m_scene, to, 1).overrides.Size(), 0u) << "another class was sent for it";

    // A peer's value of another kind than the declared one is not taken.
    std::vector<unsigned char> wrong;
    Append<core::u32>(wrong, 1);
    // Index, class and property all match this time, so the text kind is the only reason left to
    // refuse the entry.
    AppendEntryHeader(wrong, 1, "Mover", "speed");
    Append<core::u8>(wrong, 4);
    Append<core::u32>(wrong, 1);
    wrong.push_back('x');
    ScriptWorld::Components(*m_scene).ReadReplicatedState(
        to, {reinterpret_cast<std::byte const*>(wrong.data()), wrong.size()});
    EXPECT_EQ(ScriptWorld::Behavior(*m_scene, to, 1).overrides.Size(), 0u);
}

TEST_F(ReplicatedState, ABehaviourWithoutAnInstanceOnlyKeepsTheValueAndADamagedTailIsDropped)
{
    core::RefPtr<fscript::ScriptClass> mover = MakeClass(ClassRecord(
        "test", "Mover", {},
        {Declared("a", ScriptPropertyType::Number, {}, true), Declared("b", ScriptPropertyType::Number, {}, true)}));
    EntityHandle const entity = m_world->Spawn(*m_scene, u8"Player", {mover});
    // The scene is not started in this test, so writing and reading both work without a script
    // object.
    ScriptWorld::Behavior(*m_scene, entity).SetOverride(PropertyHash("a"), NumberValue(1.0));
    ScriptWorld::Behavior(*m_scene, entity).SetOverride(PropertyHash("b"), NumberValue(2.0));
    core::Array<std::byte> state;
    ASSERT_TRUE(Components().WriteReplicatedState(entity, state));
    // Emptied so that whatever is found afterwards can only have come from the bytes read.
    ScriptWorld::Behavior(*m_scene, entity).overrides.Clear();

    // The second entry loses its last byte.
    Components().ReadReplicatedState(entity, {state.Data(), state.Size() - 1});
    ScriptBehavior const& behavior = ScriptWorld::Behavior(*m_scene, entity);
    // What was read before the damage is kept; a cut-off entry does not undo the ones in front of
    // it.
    ASSERT_EQ(behavior.overrides.Size(), 1u);
    EXPECT_EQ(behavior.FindOverride(PropertyHash("a"))->value.number, 1.0);
    // Taking in a value must not create an instance.
    EXPECT_FALSE(behavior.instance);

    // A count larger than what follows reads nothing.
    std::vector<unsigned char> lying;
    // The count promises over two thousand million entries, and no byte follows it.
    Append<core::u32>(lying, 0x7FFFFFFFu);
    Components().ReadReplicatedState(entity, {reinterpret_cast<std::byte const*>(lying.data()), lying.size()});
    // The one override is still the one from the read before.
    EXPECT_EQ(ScriptWorld::Behavior(*m_scene, entity).overrides.Size(), 1u);
}

} // namespace
} // namespace engine::script::testing
