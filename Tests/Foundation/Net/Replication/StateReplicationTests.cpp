// The server side of replication: network ids, per-peer baselines, deltas
// and snapshots, relevance, and the transform copies.
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Net/Replication/ReplicatedFields.h"
#include "Foundation/Net/Replication/Support/NetScene.h"

#include <bit>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <type_traits>
#include <vector>
#include <tuple>
#include <utility>

namespace foundation::net::testing
{
namespace
{

using scene::EntityHandle;

// Captures and writes one peer's delta in a single call and returns it parsed. The call also moves
// that peer's baseline on, so a second call without a change in between comes back empty. Several
// tests call it just for that effect and drop the result.
std::vector<ReadEntry> Delta(StateReplication& replication, scene::Scene& scene, core::u32 peer,
                             core::usize* count = nullptr)
{
    BitWriter writer;
    core::usize const written = replication.CaptureDelta(scene, peer, writer);
    if (count != nullptr)
        *count = written;
    std::vector<ReadEntry> entries = ReadEntries(writer.Data());
    // The count CaptureDelta returns must match the entries that can be parsed back, so every test
    // using this helper checks that as well.
    EXPECT_EQ(entries.size(), written);
    return entries;
}

TEST(StateReplication, ComponentHashesAreFnv1a32OfTheIds)
{
    // The expected hashes are literals, not computed by a second routine, so a change of seed,
    // prime or the order of xor and multiply fails here.
    EXPECT_EQ(ComponentHash(u8"net.Transform"), 0x5AC0F34Au);
    EXPECT_EQ(ComponentHash(u8"script"), 0x203E6FAAu);
}

// Baselines belong to a peer, not to the scene: peer 1 gets a bare change while peer 2, asking
// later, gets full spawns. In these tests flags 0 is a change, 1 a despawn and 2 a spawn.
TEST(StateReplication, AFreshPeerGetsSpawnsWithEveryRecordAndAnotherOnlyChanges)
{
    auto scene = MakeNetScene();
    StateReplication replication;
    EntityHandle const a = AddNetworked(*scene, 10, 1.0f);
    scene->GetSystem<ScriptStateManager>()->Add(a).bytes = {std::byte{1}};
    EntityHandle const b = AddNetworked(*scene, 11, 2.0f);
    Network(*scene).Get(b)->prefab = core::Guid(5, 6);
    Network(*scene).Get(b)->owner = 3;
    // Gives peer 1 its baseline. Without this the move below would arrive inside a spawn, not as a
    // change.
    Delta(replication, *scene, 1);

    Transforms(*scene).Get(a)->position.y = 4.0f;
    std::vector<ReadEntry> const changes = Delta(replication, *scene, 1);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].id, 10u);
    EXPECT_EQ(changes[0].flags, 0u);
    // The script bytes of a are the same as in the baseline, so only the transform record is
    // listed.
    EXPECT_EQ(changes[0].records, (std::vector<std::string>{"net.Transform"}));

    // Peer 2 has never been written to, so it gets both entities whole, with the moved transform
    // of a already part of its spawn.
    std::vector<ReadEntry> const fresh = Delta(replication, *scene, 2);
    ASSERT_EQ(fresh.size(), 2u);
    EXPECT_EQ(fresh[0].flags, 2u);
    EXPECT_EQ(fresh[0].records, (std::vector<std::string>{"net.Transform", "script"}));
    EXPECT_EQ(fresh[1].id, 11u);
    EXPECT_EQ(fresh[1].prefab, core::Guid(5, 6));
    EXPECT_EQ(fresh[1].owner, 3u);
    EXPECT_EQ(fresh[1].records, (std::vector<std::string>{"net.Transform"}));

    // Starts at 1 so that the zero checked below must have been stored by the helper.
    core::usize count = 1;
    EXPECT_TRUE(Delta(replication, *scene, 2, &count).empty());
    EXPECT_EQ(count, 0u) << "an unchanged scene sends nothing";
}

// A server step captures once and writes every peer's delta from that capture.
TEST(StateReplication, OneCaptureServesEveryPeerWithTheStateItTook)
{
    auto server = MakeNetScene();
    StateReplication serverSide;
    EntityHandle const a = AddNetworked(*server, 10, 1.0f);
    EntityHandle const b = AddNetworked(*server, 11, 2.0f);
    ScriptStateManager& scripts = *server->GetSystem<ScriptStateManager>();
    scripts.Add(a).bytes = {std::byte{1}};

    auto clientOne = MakeNetScene();
    auto clientTwo = MakeNetScene();
    StateReplication sideOne;
    StateReplication sideTwo;
    auto apply = [](StateReplication& side, scene::Scene& client, BitWriter& writer)
    {
        // Ok is asked after ApplyDelta has finished, so it covers every read made while applying.
        BitReader reader(writer.Data());
        side.ApplyDelta(client, reader);
        EXPECT_TRUE(reader.Ok());
    };
    // Looks the entity up through the side's own id map, so it also checks that applying a spawn
    // registered the id. The fallback of -1 is a position no entity here takes.
    auto x = [](StateReplication& side, scene::Scene& client, core::u32 id)
    {
        NetworkedTransform const* record = Transforms(client).Get(side.FindEntity(NetworkId{id}));
        return record != nullptr ? record->position.x : -1.0f;
    };

    serverSide.CaptureStep(*server);
    // The writer is filled from the captured step; the scene itself is not passed to WriteDelta.
    BitWriter first;
    EXPECT_EQ(serverSide.WriteDelta(1, first), 2u);
    apply(sideOne, *clientOne, first);

    // A longer script state and a move; the later move belongs to the next step.
    Transforms(*server).Get(a)->position.x = 5.0f;
    // Grows from one byte to three, so the delta has to carry a new length and cannot rely on the
    // size held in the baseline.
    scripts.Get(a)->bytes = {std::byte{2}, std::byte{3}, std::byte{4}};
    serverSide.CaptureStep(*server);
    // Made after the capture and before the writes. Both peers must still see 5, which shows that
    // the deltas come from the capture and not from the live scene.
    Transforms(*server).Get(a)->position.x = 9.0f;
    BitWriter one;
    BitWriter two;
    // Peer 1 has a baseline from the first step and needs only a, since b stood still. Peer 2 has
    // none and needs both as spawns, out of the same capture.
    EXPECT_EQ(serverSide.WriteDelta(1, one), 1u);
    EXPECT_EQ(serverSide.WriteDelta(2, two), 2u);
    std::vector<ReadEntry> const changes = ReadEntries(one.Data());
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].id, 10u);
    EXPECT_EQ(changes[0].flags, 0u);
    EXPECT_EQ(changes[0].records, (std::vector<std::string>{"net.Transform", "script"}));
    std::vector<ReadEntry> const spawns = ReadEntries(two.Data());
    ASSERT_EQ(spawns.size(), 2u);
    EXPECT_EQ(spawns[0].flags, 2u);
    EXPECT_EQ(spawns[1].flags, 2u);
    apply(sideOne, *clientOne, one);
    apply(sideTwo, *clientTwo, two);
    // One client got there by a spawn and then a change, the other by a single spawn; both must
    // end in the same state.
    for (auto [side, client] : {std::pair{&sideOne, clientOne.get()}, std::pair{&sideTwo, clientTwo.get()}})
    {
        EXPECT_EQ(x(*side, *client, 10), 5.0f);
        EXPECT_EQ(x(*side, *client, 11), 2.0f);
    }

    // The next step carries the later move, and a component b did not have.
    scripts.Add(b).bytes = {std::byte{7}};
    serverSide.CaptureStep(*server);
    for (auto [peer, side, client] :
         {std::tuple{1u, &sideOne, clientOne.get()}, std::tuple{2u, &sideTwo, clientTwo.get()}})
    {
        BitWriter next;
        // The two entries are a with its move from 5 to 9 and b with its new script. The script of
        // a has not changed since the last step and stays out.
        EXPECT_EQ(serverSide.WriteDelta(peer, next), 2u);
        std::vector<ReadEntry> const entries = ReadEntries(next.Data());
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].records, (std::vector<std::string>{"net.Transform"}));
        EXPECT_EQ(entries[1].id, 11u);
        EXPECT_EQ(entries[1].records, (std::vector<std::string>{"script"}));
        apply(*side, *client, next);
        EXPECT_EQ(x(*side, *client, 10), 9.0f);
        // Writing already moved the peer's baseline to this step, so the same capture has nothing
        // more for it.
        BitWriter none;
        EXPECT_EQ(serverSide.WriteDelta(peer, none), 0u) << "a second delta of one step finds nothing new";
    }
}

// A peer skipped for some steps (held, or not yet ready) still gets what
// changed meanwhile, however long the entity has stood still since.
TEST(StateReplication, APeerSkippedWhileAnEntityChangedGetsTheChange)
{
    auto scene = MakeNetScene(false);
    StateReplication replication;
    EntityHandle const a = AddNetworked(*scene, 10, 1.0f);
    AddNetworked(*scene, 11, 2.0f);
    // Writes without capturing, so a test can run several capture steps between two writes to one
    // peer.
    auto write = [&](core::u32 peer)
    {
        BitWriter writer;
        replication.WriteDelta(peer, writer);
        return ReadEntries(writer.Data());
    };
    replication.CaptureStep(*scene);
    EXPECT_EQ(write(1).size(), 2u);
    EXPECT_EQ(write(2).size(), 2u);

    Transforms(*scene).Get(a)->position.x = 3.0f;
    replication.CaptureStep(*scene);
    EXPECT_EQ(write(1).size(), 1u);
    // Peer 2 is left out of these steps too. By the time it is written, the move lies three
    // captures back, so comparing only the last two captures would miss it.
    for (int still = 0; still < 3; ++still)
    {
        replication.CaptureStep(*scene);
        EXPECT_TRUE(write(1).empty());
    }
    // Peer 2 still has its baseline from the first step, so it gets the one entity that moved and
    // not the whole scene.
    std::vector<ReadEntry> const late = write(2);
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].id, 10u);
    EXPECT_EQ(late[0].records, (std::vector<std::string>{"net.Transform"}));
    EXPECT_TRUE(write(2).empty());

    // Back to the first state: the peers' baselines differ from it now.
    Transforms(*scene).Get(a)->position.x = 1.0f;
    // The second capture sees no change, so the move back lies one capture behind when the peers
    // are written. Both hold 3 as their baseline and need the 1, although it equals the very first
    // state.
    replication.CaptureStep(*scene);
    replication.CaptureStep(*scene);
    EXPECT_EQ(write(1).size(), 1u);
    EXPECT_EQ(write(2).size(), 1u);
}

TEST(StateReplication, OnlyChangedComponentsTravelAndOwnerOrPrefabChangesNot)
{
    auto scene = MakeNetScene();
    StateReplication replication;
    EntityHandle const entity = AddNetworked(*scene, 10);
    scene->GetSystem<ScriptStateManager>()->Add(entity).bytes = {std::byte{1}};
    Delta(replication, *scene, 1);

    scene->GetSystem<ScriptStateManager>()->Get(entity)->bytes = {std::byte{2}};
    std::vector<ReadEntry> const script = Delta(replication, *scene, 1);
    ASSERT_EQ(script.size(), 1u);
    EXPECT_EQ(script[0].records, (std::vector<std::string>{"script"}));

    // Owner and prefab travel with a spawn, as the first test shows, but changing them on an
    // entity the peer already has makes no entry.
    Network(*scene).Get(entity)->owner = 8;
    Network(*scene).Get(entity)->prefab = core::Guid(1, 1);
    EXPECT_TRUE(Delta(replication, *scene, 1).empty());
}

TEST(StateReplication, DestroyedEntitiesAndIrrelevantOnesDespawn)
{
    auto scene = MakeNetScene();
    StateReplication replication;
    EntityHandle const gone = AddNetworked(*scene, 10);
    EntityHandle const hidden = AddNetworked(*scene, 11);
    AddNetworked(*scene, 0); // never sent
    bool relevant = true;
    // The filter holds relevant by reference, so flipping the flag takes effect at the next delta
    // without setting the filter again. It can hide id 11 only.
    replication.SetRelevance([&](core::u32, NetworkId id, EntityHandle) { return relevant || id.value != 11; });
    std::vector<ReadEntry> const first = Delta(replication, *scene, 1);
    ASSERT_EQ(first.size(), 2u) << "id 0 is never sent";

    scene->DestroyEntityImmediate(gone);
    relevant = false;
    // Both leave as despawns, but the live entity that turned irrelevant comes before the
    // destroyed one, so the order here is not that of the ids.
    std::vector<ReadEntry> const second = Delta(replication, *scene, 1);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].id, 11u);
    EXPECT_EQ(second[0].flags, 1u);
    EXPECT_EQ(second[1].id, 10u);
    EXPECT_EQ(second[1].flags, 1u);
    EXPECT_TRUE(Delta(replication, *scene, 1).empty()) << "an irrelevant entity stays unsent";

    // The despawn dropped the peer's baseline for id 11, so it comes back as a full spawn even
    // though its transform never changed.
    relevant = true;
    std::vector<ReadEntry> const back = Delta(replication, *scene, 1);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].id, 11u);
    EXPECT_EQ(back[0].flags, 2u);
    EXPECT_EQ(back[0].records, (std::vector<std::string>{"net.Transform"}));
    (void)hidden;
}

// Two entities of one id count once: a third one gone still despawns.
TEST(StateReplication, AnIdHeldTwiceDoesNotHideAVanishedOne)
{
    auto scene = MakeNetScene(false);
    StateReplication replication;
    AddNetworked(*scene, 10, 1.0f);
    EntityHandle const gone = AddNetworked(*scene, 12);
    EXPECT_EQ(Delta(replication, *scene, 1).size(), 2u);

    // Adding a second 10 and destroying 12 leaves two entities, the same number as in the
    // baseline. Only counting distinct ids shows that one is missing.
    AddNetworked(*scene, 10, 1.0f);
    scene->DestroyEntityImmediate(gone);
    std::vector<ReadEntry> const entries = Delta(replication, *scene, 1);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, 10u);
    EXPECT_EQ(entries[0].flags, 2u) << "the second entity of id 10 starts over";
    EXPECT_EQ(entries[1].id, 12u);
    EXPECT_EQ(entries[1].flags, 1u);
}

TEST(StateReplication, InactiveEntitiesAreSentWithTheirLastTransform)
{
    auto scene = MakeNetScene();
    StateReplication replication;
    EntityHandle const entity = AddNetworked(*scene, 10);
    scene->SetLocalTransform(entity, core::Transform({1, 2, 3}, core::Quaternion::Identity, core::Float3::One));
    CaptureEntityTransforms(*scene);
    scene->SetActive(entity, false);
    // Moves the entity while it is inactive. The capture that follows must pass it over, so its
    // record keeps the 1, 2, 3 taken while it was active.
    scene->SetLocalTransform(entity, core::Transform({9, 9, 9}, core::Quaternion::Identity, core::Float3::One));
    CaptureEntityTransforms(*scene);
    EXPECT_EQ(Transforms(*scene).Get(entity)->position.x, 1.0f);
    // Being inactive stops the transform capture but not replication: the entity is still sent,
    // with the record it last had.
    std::vector<ReadEntry> const entries = Delta(replication, *scene, 1);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, 10u);
}

// Both sides derive an authored entity's id from its guid, so they agree on it without exchanging
// anything. Spawned entities take ids from a counter that goes on from the highest id assigned to
// the scene.
TEST(StateReplication, AuthoredIdsComeFromGuidsAndSpawnedOnesCountOn)
{
    core::Guid const guid(u8"00000000-0000-0001-0000-000000000002");
    // The ids expected below depend on this value, so the test stops here if the text is parsed
    // into other halves.
    ASSERT_EQ(guid, core::Guid(1, 2));
    auto server = MakeNetScene();
    auto client = MakeNetScene();
    StateReplication serverSide;
    StateReplication clientSide;
    EntityHandle const authored = server->CreateEntity(guid, u8"a");
    Network(*server).Add(authored);
    EntityHandle const mirrored = client->CreateEntity(guid, u8"a");
    Network(*client).Add(mirrored);
    serverSide.AssignSceneNetworkIds(*server);
    // The client goes through a different call than the server, yet must arrive at the same id and
    // also be able to find the entity by it.
    clientSide.RegisterAuthoredEntities(*client);
    EXPECT_EQ(Network(*server).Get(authored)->id.value, 3271166809u);
    EXPECT_EQ(Network(*client).Get(mirrored)->id.value, 3271166809u);
    EXPECT_EQ(clientSide.FindEntity(NetworkId{3271166809u}), mirrored);

    EntityHandle const spawned = server->CreateEntity(u8"s");
    // One above the authored id: 3271166809 + 1. The call also adds the network component, which
    // this entity did not have before.
    EXPECT_EQ(serverSide.AssignNetworkId(*server, spawned, core::Guid(7, 7), 2).value, 3271166810u);
    EXPECT_EQ(Network(*server).Get(spawned)->prefab, core::Guid(7, 7));
    EXPECT_EQ(Network(*server).Get(spawned)->owner, 2u);

    EntityHandle const five = server->CreateEntity(u8"5");
    Network(*server).Add(five).id.value = 5;
    Network(*server).Get(five)->prefab = core::Guid(1, 9);
    // An id already set is kept and registered, not replaced by the counter's next one. The owner
    // is overwritten even where the nil prefab leaves the old prefab alone.
    EXPECT_EQ(serverSide.AssignNetworkId(*server, five, core::Guid(), 4).value, 5u);
    EXPECT_EQ(Network(*server).Get(five)->prefab, core::Guid(1, 9)) << "a nil prefab keeps the old one";
    EXPECT_EQ(Network(*server).Get(five)->owner, 4u);
    EXPECT_EQ(serverSide.FindEntity(NetworkId{5}), five);
    EXPECT_TRUE(serverSide.FindEntity(NetworkId{6}).IsNull());

    auto bare = std::make_unique<scene::Scene>(core::DefaultAllocator(), u8"bare");
    // A scene made without MakeNetScene has nowhere to keep the id, so the result is 0, the value
    // that means no id.
    EXPECT_EQ(serverSide.AssignNetworkId(*bare, bare->CreateEntity(u8"x"), core::Guid(), 0).value, 0u);
}

TEST(StateReplication, AWrappedCounterSkipsZeroAndIdsInUse)
{
    auto scene = MakeNetScene();
    StateReplication replication;
    AddNetworked(*scene, 0xFFFFFFFFu);
    AddNetworked(*scene, 1);
    replication.AssignSceneNetworkIds(*scene);
    Delta(replication, *scene, 1);
    // The highest id in use is 0xFFFFFFFF, so the next one wraps to 0, which is reserved, then
    // meets 1, which is taken, and settles on 2. The next call simply counts on to 3.
    EXPECT_EQ(replication.AssignNetworkId(*scene, scene->CreateEntity(u8"a"), core::Guid(), 0).value, 2u);
    EXPECT_EQ(replication.AssignNetworkId(*scene, scene->CreateEntity(u8"b"), core::Guid(), 0).value, 3u);
}

TEST(StateReplication, SpawnAndDestroyCyclesKeepTheMapSmall)
{
    auto scene = MakeNetScene();
    StateReplication replication;
    for (int i = 0; i < 10000; ++i)
    {
        EntityHandle const entity = scene->CreateEntity(u8"t");
        replication.AssignNetworkId(*scene, entity, core::Guid(), 0);
        // The test destroys through the scene and makes no call to the replication, which has to
        // drop its stale ids by itself. The bound of 200 against 10000 cycles leaves room for
        // doing that in batches.
        scene->DestroyEntityImmediate(entity);
    }
    EXPECT_LT(replication.NetworkedCount(), 200u);
}

TEST(StateReplication, ForgettingAPeerResendsEverythingAndEmptyScenesWriteZero)
{
    auto scene = MakeNetScene();
    StateReplication replication;
    AddNetworked(*scene, 1);
    AddNetworked(*scene, 2);
    AddNetworked(*scene, 3);
    Delta(replication, *scene, 1);
    // Drops the baselines of peer 1, so the unchanged scene is sent again in full.
    replication.ForgetPeer(1);
    BitWriter writer;
    EXPECT_EQ(replication.CaptureDelta(*scene, 1, writer), 3u);

    auto empty = MakeNetScene();
    StateReplication other;
    BitWriter zero;
    EXPECT_EQ(other.CaptureDelta(*empty, 1, zero), 0u);
    // An empty delta is still one byte, the entry count of zero, so a reader always finds a count.
    // The size is asserted first because the next line indexes into the data.
    ASSERT_EQ(zero.Data().Size(), 1u);
    EXPECT_EQ(zero.Data()[0], std::byte{0});
    auto bare = std::make_unique<scene::Scene>(core::DefaultAllocator(), u8"bare");
    BitWriter none;
    // A scene without the network systems writes the same single byte as an empty one.
    EXPECT_EQ(other.CaptureDelta(*bare, 1, none), 0u);
    EXPECT_EQ(none.Data().Size(), 1u);
}

TEST(StateReplication, TransformsMoveBetweenTheSceneAndTheRecords)
{
    auto scene = MakeNetScene();
    EntityHandle const entity = AddNetworked(*scene, 1);
    // The rotation is a unit quaternion, since 0.6 squared plus 0.8 squared is 1, so normalizing
    // would not alter it.
    core::Transform const local({1, 2, 3}, core::Quaternion{0, 0.6f, 0, 0.8f}, {2, 2, 2});
    scene->SetLocalTransform(entity, local);
    CaptureEntityTransforms(*scene);
    NetworkedTransform& record = *Transforms(*scene).Get(entity);
    EXPECT_EQ(record.position.z, 3.0f);
    EXPECT_EQ(record.rotation.y, 0.6f);
    EXPECT_EQ(record.scale.x, 2.0f);
    record.position = {5, 6, 7};
    // The other direction: the edited record overwrites the scene's local transform.
    ApplyEntityTransforms(*scene);
    EXPECT_EQ(scene->GetLocalTransform(entity).position.y, 6.0f);
}

// Steps through spawns, moves, removals, swaps, reassigned ids, added and
// removed components and a peer left out for a while: a replication that
// takes its steady steps by the entities changed since a peer's last delta
// writes every peer the bytes of one whose relevance filter (which lets
// everything through) makes it visit every entity every time.
TEST(StateReplication, DeltasOfSteadyStepsAreTheBytesOfAWalkOverEveryEntity)
{
    auto scene = MakeNetScene();
    StateReplication steady;
    // The reference side. Having a filter set keeps it from taking the short way, and as the
    // filter passes everything, its output should not differ otherwise.
    StateReplication walking;
    walking.SetRelevance([](core::u32, NetworkId, EntityHandle) { return true; });
    std::vector<EntityHandle> entities;
    for (core::u32 id = 1; id <= 8; ++id)
        entities.push_back(AddNetworked(*scene, id, static_cast<float>(id)));
    struct Step
    {
        char const* name;
        // Runs when the step is reached, not when the list is built, so a later step works on the
        // scene the earlier ones left behind.
        std::function<void()> change;
        // A peer not named here gets no delta in this step, although the step is still captured;
        // what it missed has to come with its next one.
        std::vector<core::u32> peers;
    };
    std::vector<Step> const steps = {
        {"first", [] {}, {1, 2}},
        {"still", [] {}, {1, 2}},
        {"one moves", [&] { Transforms(*scene).Get(entities[3])->position.z = 9.0f; }, {1, 2}},
        {"peer 2 sits out a move", [&] { Transforms(*scene).Get(entities[5])->position.z = 3.0f; }, {1}},
        {"still again", [] {}, {1, 2}},
        {"one goes", [&] { scene->DestroyEntityImmediate(entities[2]); }, {1, 2}},
        {"one comes", [&] { entities.push_back(AddNetworked(*scene, 20, 5.0f)); }, {1, 2}},
        {"one swapped for another", [&]
         {
             // One out and one in leaves the entity count as it was, so the count alone cannot
             // reveal the swap. The destroyed handle stays in the vector, which keeps the indices
             // used by later steps valid: entities[6] is still id 7.
             scene->DestroyEntityImmediate(entities[4]);
             entities.push_back(AddNetworked(*scene, 21, 6.0f));
         },
         {1, 2}},
        {"an id reassigned", [&] { Network(*scene).Get(entities[1])->id.value = 30; }, {1, 2}},
        {"a component added", [&] { scene->GetSystem<ScriptStateManager>()->Add(entities[6]).bytes = {std::byte{7}}; },
         {1, 2}},
        {"a component removed", [&] { Transforms(*scene).RemoveComponent(entities[7]); }, {1, 2}},
        {"a third peer joins", [] {}, {1, 2, 3}},
        {"still at last", [] {}, {1, 2, 3}},
    };
    for (Step const& step : steps)
    {
        // Both replications capture after the change and before any write, so they see the same
        // scene and any difference comes from how the delta is made.
        step.change();
        steady.CaptureStep(*scene);
        walking.CaptureStep(*scene);
        for (core::u32 peer : step.peers)
        {
            BitWriter a;
            BitWriter b;
            // Each write moves this peer's baseline in its own replication, so both must be
            // written for the same peers in every step or they would drift apart.
            steady.WriteDelta(peer, a);
            walking.WriteDelta(peer, b);
            // Copied into vectors so that the comparison is of contents and a failure prints the
            // bytes.
            std::vector<std::byte> const steadyBytes(a.Data().begin(), a.Data().end());
            std::vector<std::byte> const walkingBytes(b.Data().begin(), b.Data().end());
            EXPECT_EQ(steadyBytes, walkingBytes) << step.name << ", peer " << peer;
        }
    }
}

// Fields of whole bytes with padding between some of them, and a bool.
struct Mixed
{
    // With the usual alignment of 8 for a double, four bytes of padding follow a and two follow c.
    // Copying the struct as one block would therefore not give the bytes the last test expects.
    float a = 0.0f;
    double b = 0.0;
    short c = 0;
    int d = 0;
    core::Float3 e;
};
struct MixedWithFlag
{
    int before = 0;
    // Sits between two ints on purpose: it takes one bit in the state, so everything after it
    // starts off a byte boundary.
    bool flag = false;
    int after = 0;
};
// Both bodies are empty, so the states read in the last test cannot come through them; they come
// from the properties registered below.
void Serialize(core::ISerializer&, Mixed&) {}
void Serialize(core::ISerializer&, MixedWithFlag&) {}

class MixedManager final : public scene::SerializableComponentManager<Mixed>
{
public:
    MixedManager() : SerializableComponentManager(u8"test.Mixed") {}
};
class MixedWithFlagManager final : public scene::SerializableComponentManager<MixedWithFlag>
{
public:
    MixedWithFlagManager() : SerializableComponentManager(u8"test.MixedWithFlag") {}
};

void RegisterMixedTypes()
{
    // A static initializer runs once per process, so further calls register nothing twice.
    static bool const once = []
    {
        core::RegisterCoreTypes();
        {
            core::TypeBuilder<Mixed> builder("Mixed", "rtti::net::tests");
            // The attribute marks a field as replicated. The last test expects the bytes in the
            // order in which the properties are added here.
            builder.Property<&Mixed::a>("a").PropAttribute("net.replicated", true);
            builder.Property<&Mixed::b>("b").PropAttribute("net.replicated", true);
            builder.Property<&Mixed::c>("c").PropAttribute("net.replicated", true);
            builder.Property<&Mixed::d>("d").PropAttribute("net.replicated", true);
            builder.Property<&Mixed::e>("e").PropAttribute("net.replicated", true);
            // Static, so the type data and its info stay alive for the rest of the run, after the
            // builder is gone.
            static core::TypeData data = builder.Build();
            core::FillInternedRecord<Mixed>(data.info);
        }
        {
            core::TypeBuilder<MixedWithFlag> builder("MixedWithFlag", "rtti::net::tests");
            builder.Property<&MixedWithFlag::before>("before").PropAttribute("net.replicated", true);
            builder.Property<&MixedWithFlag::flag>("flag").PropAttribute("net.replicated", true);
            builder.Property<&MixedWithFlag::after>("after").PropAttribute("net.replicated", true);
            static core::TypeData data = builder.Build();
            core::FillInternedRecord<MixedWithFlag>(data.info);
        }
        return true;
    }();
    (void)once;
}

// The state bytes of the first entry's record `componentId` in a snapshot.
std::vector<std::byte> SnapshotState(core::Span<std::byte const> bytes, std::string const& componentId)
{
    BitReader reader(bytes);
    // Just one entry is expected, because only the first is parsed.
    EXPECT_EQ(reader.ReadVarU32(), 1u);
    // This and the next four reads skip the entry's header. Their widths and order must match what
    // CaptureSnapshot writes; one read too many or too few would misplace the record count and all
    // that follows.
    reader.ReadU32();
    reader.ReadU8();
    reader.ReadU64();
    reader.ReadU64();
    reader.ReadVarU32();
    core::u32 const records = reader.ReadVarU32();
    // Ok is part of the condition so that data cut short ends the loop even if a bad record count
    // was read.
    for (core::u32 r = 0; r < records && reader.Ok(); ++r)
    {
        std::string id(reader.ReadByteCount(), '\0');
        reader.ReadBytes({reinterpret_cast<std::byte*>(id.data()), id.size()});
        // The state is read for records of other components as well, since that is what brings the
        // reader to the next one.
        std::vector<std::byte> state(reader.ReadByteCount());
        reader.ReadBytes({state.data(), state.size()});
        if (id == componentId)
            return state;
    }
    // Marks the test as failed but does not stop it; the empty result then differs from the
    // caller's expected bytes too.
    ADD_FAILURE() << componentId << " not found";
    return {};
}

// Takes the value's bits as an unsigned integer of the same size and emits the low byte first by
// shifting, so the result does not depend on the host's byte order: 0x01020304 gives 04 03 02 01.
// It handles sizes of 2, 4 and 8 bytes; for others the bit_cast does not compile.
template <class T>
std::vector<std::byte> LittleEndian(T value)
{
    std::vector<std::byte> out;
    auto bits = std::bit_cast<std::conditional_t<sizeof(T) == 8, core::u64,
                                                 std::conditional_t<sizeof(T) == 4, core::u32, core::u16>>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<std::byte>((bits >> (8 * i)) & 0xFF));
    return out;
}

TEST(StateReplication, ACapturedStateIsEachFieldsLittleEndianBytesWithoutPaddingAndABoolIsOneBit)
{
    // Done first, so the replicated fields are known by the time the snapshot is captured.
    RegisterMixedTypes();
    auto scene = MakeNetScene(false);
    scene->AddSystem<MixedManager>();
    scene->AddSystem<MixedWithFlagManager>();
    EntityHandle const entity = AddNetworked(*scene, 7);
    Mixed& mixed = scene->GetSystem<MixedManager>()->Add(entity);
    // Negative values, a double beyond the range of float and an int with four different bytes
    // show up any narrowing or swapped order. The -0.0f compares equal to 0.0f but has its sign
    // bit set, so only a bitwise copy yields the final 0x80.
    mixed = Mixed{-1.5f, 3.0e100, static_cast<short>(-2), 0x01020304, {1.0f, 2.0f, -0.0f}};
    scene->GetSystem<MixedWithFlagManager>()->Add(entity) = MixedWithFlag{-1, true, 0x7F000001};
    StateReplication replication;
    BitWriter writer;
    replication.CaptureSnapshot(*scene, writer);
    core::Span<std::byte const> const bytes = writer.Data();

    std::vector<std::byte> expected;
    // 4 + 8 + 2 + 4 + 12 = 30 bytes in field order, with nothing in place of the padding.
    for (auto const& part : {LittleEndian(-1.5f), LittleEndian(3.0e100), LittleEndian(static_cast<short>(-2)),
                             LittleEndian(0x01020304), LittleEndian(1.0f), LittleEndian(2.0f), LittleEndian(-0.0f)})
        expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_EQ(SnapshotState(bytes, "test.Mixed"), expected);

    // -1, one set bit, then 0x7F000001 shifted one bit up, and a partial byte.
    std::vector<std::byte> const flagged = {std::byte{0xFF}, std::byte{0xFF}, std::byte{0xFF}, std::byte{0xFF},
                                            std::byte{0x03}, std::byte{0x00}, std::byte{0x00}, std::byte{0xFE},
                                            std::byte{0x00}};
    // 32 + 1 + 32 = 65 bits, hence nine bytes. The flag is the lowest bit of the fifth, so the
    // four bytes from there hold 0x7F000001 * 2 + 1 = 0xFE000003, written as 03 00 00 FE. The
    // ninth holds the top bit of the last int, which is 0.
    EXPECT_EQ(SnapshotState(bytes, "test.MixedWithFlag"), flagged);
}

} // namespace
} // namespace foundation::net::testing
