// The client side of replication: entries applied to a scene, spawning
// through the handler, cut messages, snapshots and interpolation sampling.
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Net/Replication/InterpolationBuffer.h"
#include "Foundation/Net/Replication/ReplicatedFields.h"
#include "Foundation/Net/Replication/Support/NetScene.h"

#include <gtest/gtest.h>

namespace foundation::net::testing
{
namespace
{

using scene::EntityHandle;

// A component with one replicated field that cannot be interpolated, in contrast to the transform.
// Tests use it to see which records reach the interpolation buffer.
struct Toggle
{
    bool on = false;
};

// Writes nothing. The replicated value travels through the reflected property below, so an empty
// function does not affect these tests.
void Serialize(core::ISerializer&, Toggle&) {}

class ToggleManager final : public scene::SerializableComponentManager<Toggle>
{
public:
    ToggleManager() : SerializableComponentManager(u8"test.Toggle")
    {
        // Several tests build this manager, but the type must be registered once per process. A
        // static local runs its initializer on first use only, and later constructions skip it.
        static bool const once = []
        {
            core::RegisterCoreTypes();
            core::TypeBuilder<Toggle> builder("Toggle", "rtti::net::tests");
            // The attribute marks the field as replicated. As the only such field, it makes a
            // Toggle's state a single byte.
            builder.Property<&Toggle::on>("on").PropAttribute("net.replicated", true);
            // Static, so the type data outlives the lambda that builds it.
            static core::TypeData data = builder.Build();
            core::FillInternedRecord<Toggle>(data.info);
            return true;
        }();
        (void)once;
    }
};

// Hand-written entries, for what a server would not send.
class MessageWriter
{
public:
    // Starts a message with its number of entries. Nothing checks it against the entries that
    // follow, so the test has to keep the two in step.
    MessageWriter& Count(core::u32 count)
    {
        writer.WriteVarU32(count);
        return *this;
    }
    // Flags 2 marks a spawn, the form that also carries the prefab and owner. With id 77, owner 5
    // and one record the header is 4 + 1 + 16 + 1 + 1 = 23 bytes. The caller must then append as
    // many records as it announced.
    MessageWriter& Spawn(core::u32 id, core::Guid prefab, core::u32 owner, core::u32 records)
    {
        writer.WriteU32(id);
        writer.WriteU8(2);
        writer.WriteU64(prefab.high);
        writer.WriteU64(prefab.low);
        writer.WriteVarU32(owner);
        writer.WriteVarU32(records);
        return *this;
    }
    // Flags 0 marks an update: no prefab or owner, just the record count. An id the receiver does
    // not know still makes an entity, which several tests below rely on.
    MessageWriter& Update(core::u32 id, core::u32 records)
    {
        writer.WriteU32(id);
        writer.WriteU8(0);
        writer.WriteVarU32(records);
        return *this;
    }
    // A despawn ends after its flags, with no record count, so the next entry starts 5 bytes
    // further on.
    MessageWriter& Despawn(core::u32 id)
    {
        writer.WriteU32(id);
        writer.WriteU8(1);
        return *this;
    }
    MessageWriter& TransformAt(float x)
    {
        NetworkedTransform transform;
        transform.position.x = x;
        // The state goes into a writer of its own because its length must be written before its
        // bytes.
        BitWriter state;
        WriteReplicatedState(state, core::Instance::From(&transform));
        return Record(u8"net.Transform", state.Data());
    }
    MessageWriter& Script(std::byte value) { return Record(u8"script", {&value, 1}); }
    // Both the id and the state are preceded by their length, so a reader can step over a record
    // whose id it does not know. An empty state under "no.Such" takes 1 + 7 + 1 + 0 = 9 bytes.
    MessageWriter& Record(core::BasicStringView<char8_t> id, core::Span<std::byte const> state)
    {
        writer.WriteVarU32(static_cast<core::u32>(id.Size()));
        writer.WriteBytes({reinterpret_cast<std::byte const*>(id.Data()), id.Size()});
        writer.WriteVarU32(static_cast<core::u32>(state.Size()));
        writer.WriteBytes(state);
        return *this;
    }
    std::vector<std::byte> Bytes()
    {
        auto data = writer.Data();
        return std::vector<std::byte>(data.begin(), data.end());
    }

    BitWriter writer;
};

// Applies one message to the scene. Without a buffer nothing is recorded for interpolation; with
// one, time is the moment the states are recorded under.
void Apply(StateReplication& replication, scene::Scene& scene, std::vector<std::byte> const& bytes,
           InterpolationBuffer* buffer = nullptr, double time = 0.0)
{
    BitReader reader({bytes.data(), bytes.size()});
    replication.ApplyEntries(scene, reader, buffer, time);
}

TEST(ApplyReplication, AnEmptyListChangesNothing)
{
    auto scene = MakeNetScene();
    StateReplication replication;
    Apply(replication, *scene, MessageWriter().Count(0).Bytes());
    EXPECT_EQ(Network(*scene).ComponentCount(), 0u);
    EXPECT_EQ(replication.NetworkedCount(), 0u);
}

TEST(ApplyReplication, SpawnsGoThroughTheHandlerOnceAndKeepTheirOwner)
{
    auto scene = MakeNetScene();
    StateReplication replication;
    int calls = 0;
    EntityHandle made;
    replication.SetSpawnHandler(
        [&](scene::Scene& target, core::Guid const& prefab, NetworkId id)
        {
            ++calls;
            EXPECT_EQ(&target, scene.get());
            EXPECT_EQ(prefab, core::Guid(4, 2));
            EXPECT_EQ(id.value, 77u);
            // Kept outside the handler so the test can check that the network component and the
            // record went to this very entity.
            made = target.CreateEntity(u8"from prefab");
            return made;
        });
    InterpolationBuffer buffer;
    Apply(replication, *scene, MessageWriter().Count(1).Spawn(77, core::Guid(4, 2), 5, 1).TransformAt(3.0f).Bytes(),
          &buffer, 100.0);
    ASSERT_EQ(calls, 1);
    NetworkComponent const* network = Network(*scene).Get(made);
    ASSERT_NE(network, nullptr);
    EXPECT_EQ(network->id.value, 77u);
    EXPECT_EQ(network->authority, NetworkAuthority::Server);
    EXPECT_EQ(network->prefab, core::Guid(4, 2));
    EXPECT_EQ(network->owner, 5u);
    ASSERT_NE(Transforms(*scene).Get(made), nullptr) << "the record adds the transform";
    EXPECT_EQ(Transforms(*scene).Get(made)->position.x, 3.0f);
    EXPECT_EQ(buffer.TrackedEntities(), 1u);

    // The same id again, now with owner 9. The entity exists, so neither the handler runs nor the
    // owner changes: it stays 5.
    Apply(replication, *scene, MessageWriter().Count(1).Spawn(77, core::Guid(4, 2), 9, 0).Bytes());
    EXPECT_EQ(calls, 1) << "the known entity is reused";
    EXPECT_EQ(Network(*scene).Get(made)->owner, 5u);
    EXPECT_EQ(replication.FindEntity(NetworkId{77}), made);

    // A handler that fails leaves an empty stand-in.
    replication.SetSpawnHandler([](scene::Scene&, core::Guid const&, NetworkId) { return EntityHandle(); });
    // The handler returned a null handle, yet the id must still lead to a valid entity that
    // remembers its prefab, so later updates for 78 have somewhere to go.
    Apply(replication, *scene, MessageWriter().Count(1).Spawn(78, core::Guid(4, 3), 1, 0).Bytes());
    EntityHandle const standIn = replication.FindEntity(NetworkId{78});
    ASSERT_TRUE(scene->IsValid(standIn));
    EXPECT_EQ(Network(*scene).Get(standIn)->prefab, core::Guid(4, 3));
}

TEST(ApplyReplication, AMessageCutInsideARecordKeepsWhatCameBefore)
{
    auto scene = MakeNetScene();
    ToggleManager& toggles = *scene->AddSystem<ToggleManager>();
    StateReplication replication;
    std::byte const on{1};
    MessageWriter message;
    message.Count(4);
    // Every entry has a transform record followed by a toggle record, so a cut can fall between
    // what is applied and what is not within one entity.
    for (core::u32 id = 1; id <= 4; ++id)
        message.Update(id, 2).TransformAt(static_cast<float>(id)).Record(u8"test.Toggle", {&on, 1});
    std::vector<std::byte> bytes = message.Bytes();
    // Each entry: 4 id + 1 flags + 1 count; records: 1 + 13 + 1 + 40 and 1 + 11 + 1 + 1.
    std::size_t const entry = 6 + 55 + 14;
    // An entry is 75 bytes and the message 301. This guards the sums used for the cut: if the
    // format changes, the test stops here instead of cutting in the wrong place.
    ASSERT_EQ(bytes.size(), 1 + 4 * entry);
    // Keeps 225 bytes: the count, two whole entries, and the third without its last byte, which is
    // the toggle's state. Entry 4 is lost entirely.
    bytes.resize(1 + 2 * entry + 6 + 55 + 13);
    Apply(replication, *scene, bytes);
    for (core::u32 id = 1; id <= 2; ++id)
    {
        EntityHandle const entity = replication.FindEntity(NetworkId{id});
        ASSERT_TRUE(scene->IsValid(entity));
        EXPECT_EQ(Transforms(*scene).Get(entity)->position.x, static_cast<float>(id));
        ASSERT_NE(toggles.Get(entity), nullptr);
        EXPECT_TRUE(toggles.Get(entity)->on);
    }
    // The third entity exists and has its transform, because records are applied one by one as
    // they are read and are not undone when a later one is cut.
    EntityHandle const third = replication.FindEntity(NetworkId{3});
    ASSERT_TRUE(scene->IsValid(third));
    EXPECT_EQ(Transforms(*scene).Get(third)->position.x, 3.0f);
    EXPECT_EQ(toggles.Get(third), nullptr) << "the cut record is not applied";
    EXPECT_TRUE(replication.FindEntity(NetworkId{4}).IsNull());
}

TEST(ApplyReplication, ScriptStateReachesOnlyEntitiesThatHaveTheComponent)
{
    auto scene = MakeNetScene();
    StateReplication replication;
    Apply(replication, *scene, MessageWriter().Count(1).Update(3, 1).Script(std::byte{9}).Bytes());
    EntityHandle const entity = replication.FindEntity(NetworkId{3});
    // A transform or toggle record adds its component when it is missing; a script record does
    // not. The entity itself is still created.
    EXPECT_EQ(scene->GetSystem<ScriptStateManager>()->Get(entity), nullptr) << "dropped without a component";
    scene->GetSystem<ScriptStateManager>()->Add(entity);
    // The unknown id comes first on purpose: its record must be skipped without losing the script
    // record behind it.
    Apply(replication, *scene,
          MessageWriter().Count(1).Update(3, 2).Record(u8"no.Such", {}).Script(std::byte{9}).Bytes());
    EXPECT_EQ(scene->GetSystem<ScriptStateManager>()->Get(entity)->bytes, std::vector<std::byte>{std::byte{9}});
}

TEST(ApplyReplication, ADespawnThenASpawnOfOneIdMakeANewEntity)
{
    auto scene = MakeNetScene();
    StateReplication replication;
    InterpolationBuffer buffer;
    Apply(replication, *scene, MessageWriter().Count(1).Update(5, 1).TransformAt(1.0f).Bytes(), &buffer, 10.0);
    EntityHandle const old = replication.FindEntity(NetworkId{5});
    EXPECT_EQ(buffer.TrackedEntities(), 1u);
    // Both entries are in one message, so order matters: the despawn has to take effect before the
    // spawn, or the spawn would find the old entity and reuse it. The spawn has no records, so it
    // starts no new timeline.
    Apply(replication, *scene, MessageWriter().Count(2).Despawn(5).Spawn(5, core::Guid(), 0, 0).Bytes(), &buffer,
          20.0);
    EXPECT_FALSE(scene->IsValid(old));
    EntityHandle const fresh = replication.FindEntity(NetworkId{5});
    EXPECT_TRUE(scene->IsValid(fresh));
    EXPECT_FALSE(fresh == old);
    EXPECT_EQ(buffer.TrackedEntities(), 0u) << "the despawn forgot its timelines";
}

TEST(ApplyReplication, OnlyComponentsWithAnInterpolatableFieldAreRecordedAndSampled)
{
    auto scene = MakeNetScene();
    scene->AddSystem<ToggleManager>();
    StateReplication replication;
    InterpolationBuffer buffer;
    std::byte const on{1};
    Apply(replication, *scene, MessageWriter().Count(1).Update(6, 1).Record(u8"test.Toggle", {&on, 1}).Bytes(),
          &buffer, 10.0);
    EntityHandle const entity = replication.FindEntity(NetworkId{6});
    ASSERT_NE(scene->GetSystem<ToggleManager>()->Get(entity), nullptr);
    EXPECT_TRUE(scene->GetSystem<ToggleManager>()->Get(entity)->on);
    EXPECT_EQ(buffer.TrackedEntities(), 0u);
    // A timeline for it would be written if Sample were called.
    Toggle off;
    // This timeline holds false while the component holds true, so a sample written by mistake
    // would show up as a change.
    buffer.Record(NetworkId{6}, ComponentHash(u8"test.Toggle"), 10.0, core::Instance::From(&off));
    replication.SampleInterpolation(*scene, buffer, 10.0);
    EXPECT_TRUE(scene->GetSystem<ToggleManager>()->Get(entity)->on);
}

TEST(ApplyReplication, SamplingWritesTheDelayedStateIntoActiveEntities)
{
    auto scene = MakeNetScene();
    StateReplication replication;
    InterpolationBuffer buffer;
    Apply(replication, *scene, MessageWriter().Count(1).Update(8, 1).TransformAt(0.0f).Bytes(), &buffer, 100.0);
    Apply(replication, *scene, MessageWriter().Count(1).Update(8, 1).TransformAt(10.0f).Bytes(), &buffer, 200.0);
    EntityHandle const entity = replication.FindEntity(NetworkId{8});
    // Applying writes the newest state straight into the component, even with a buffer. The
    // delayed value appears only once sampling overwrites it.
    EXPECT_EQ(Transforms(*scene).Get(entity)->position.x, 10.0f) << "the latest state applied";
    // 150 lies halfway between the states at 100 and 200, so x is halfway between 0 and 10.
    replication.SampleInterpolation(*scene, buffer, 150.0);
    EXPECT_FLOAT_EQ(Transforms(*scene).Get(entity)->position.x, 5.0f);
    // Sampling changes only the transform component. This separate step carries the value on to
    // the entity's own local transform.
    ApplyEntityTransforms(*scene);
    EXPECT_FLOAT_EQ(scene->GetLocalTransform(entity).position.x, 5.0f);
    scene->SetActive(entity, false);
    // At 200 an active entity would get x = 10, so a value still at 5 shows that this one was
    // skipped.
    replication.SampleInterpolation(*scene, buffer, 200.0);
    EXPECT_FLOAT_EQ(Transforms(*scene).Get(entity)->position.x, 5.0f) << "inactive entities are not sampled";
}

TEST(ApplyReplication, ASnapshotRebuildsTheServersEntities)
{
    auto server = MakeNetScene();
    StateReplication serverSide;
    EntityHandle const plain = AddNetworked(*server, 1, 2.0f);
    server->GetSystem<ScriptStateManager>()->Add(plain).bytes = {std::byte{4}};
    EntityHandle const spawned = AddNetworked(*server, 2, 3.0f);
    Network(*server).Get(spawned)->prefab = core::Guid(8, 8);
    Network(*server).Get(spawned)->owner = 6;
    // Id 0 means the entity has no network identity. The snapshot leaves it out, which is why the
    // client ends up with two entities and not three.
    AddNetworked(*server, 0, 1.0f);
    BitWriter writer;
    serverSide.CaptureSnapshot(*server, writer);

    auto client = MakeNetScene();
    StateReplication clientSide;
    int spawns = 0;
    clientSide.SetSpawnHandler(
        [&](scene::Scene& target, core::Guid const&, NetworkId)
        {
            ++spawns;
            EntityHandle const entity = target.CreateEntity(u8"prefab");
            target.GetSystem<ScriptStateManager>()->Add(entity);
            return entity;
        });
    BitReader reader(writer.Data());
    clientSide.ApplySnapshot(*client, reader);
    // Only the second entity has a prefab, so only it goes through the handler. The first is
    // created directly.
    EXPECT_EQ(spawns, 1);
    EXPECT_EQ(clientSide.NetworkedCount(), 2u);
    EntityHandle const first = clientSide.FindEntity(NetworkId{1});
    EntityHandle const second = clientSide.FindEntity(NetworkId{2});
    EXPECT_EQ(Transforms(*client).Get(first)->position.x, 2.0f);
    EXPECT_EQ(Transforms(*client).Get(second)->position.x, 3.0f);
    EXPECT_EQ(Network(*client).Get(second)->owner, 6u);
    EXPECT_EQ(Network(*client).Get(second)->prefab, core::Guid(8, 8));
    EXPECT_EQ(serverSide.NetworkedCount(), 0u) << "capture maps nothing";
}

} // namespace
} // namespace foundation::net::testing
