// Deltas kept step after step against a client made afresh from a full
// snapshot of the server every step: whatever way an entity changes, the
// clients that only ever got deltas hold what the fresh one holds.
#include "Foundation/Core/Guid.h"
#include "Foundation/Net/Replication/Support/NetScene.h"
#include "Foundation/Net/ReliableTransport.h"
#include "Foundation/Net/SimDatagramNetwork.h"

#include <bit>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace foundation::net::testing
{
namespace
{

using scene::EntityHandle;

// Server scenes are changed step by step, captured, and sent to client scenes as deltas, either
// handed over directly or carried by a reliable transport over a simulated bad link. A new client
// built from a full snapshot serves as the reference, and the long-lived clients must hold the
// same bytes. World owns the server side and Client a receiving side, each pairing a scene with
// its own StateReplication. Entity transforms have to be captured before the replication step, and
// the step before any delta is written.
core::Guid const kPrefab(1, 1);

// Per network id: the transform record's floats as bytes, and the script bytes.
using ClientState = std::map<core::u32, std::pair<std::vector<std::byte>, std::vector<std::byte>>>;

// A receiving scene with the replication object that applies bytes to it. The spawn handler
// ignores the prefab and the id and makes the same kind of entity each time, with an empty script
// state. That is why a server entity without a script and a client entity with an empty one
// compare as equal in State.
struct Client
{
    Client() : scene(MakeNetScene())
    {
        replication.SetSpawnHandler(
            [](scene::Scene& target, core::Guid const&, NetworkId)
            {
                EntityHandle const made = target.CreateEntity(u8"spawned");
                target.GetSystem<ScriptStateManager>()->Add(made);
                return made;
            });
    }

    // A failed ASSERT leaves only this function, not the calling test, so the test goes on and may
    // report further mismatches.
    void Apply(core::Span<std::byte const> bytes)
    {
        BitReader reader(bytes);
        replication.ApplyDelta(*scene, reader);
        ASSERT_TRUE(reader.Ok());
    }

    // Collects what is compared between scenes, keyed by network id because entity handles belong
    // to one scene. Owner and prefab are not collected, so a change of owner on the server makes
    // no difference here.
    ClientState State()
    {
        ClientState state;
        core::Span<EntityHandle const> owners = Network(*scene).OwnerHandles();
        for (EntityHandle entity : owners)
        {
            NetworkComponent const* network = Network(*scene).Get(entity);
            // Id 0 means that no network id has been assigned. Such entities would all share one
            // key.
            if (network == nullptr || network->id.value == 0)
                continue;
            // Creates the entry even if the entity has neither record, so the size of the map
            // counts the networked entities.
            auto& [transform, script] = state[network->id.value];
            if (NetworkedTransform const* record = Transforms(*scene).Get(entity))
            {
                // Bytes are stricter than float comparison: 0.0f and -0.0f would count as
                // different.
                auto const* bytes = reinterpret_cast<std::byte const*>(record);
                transform.assign(bytes, bytes + sizeof(NetworkedTransform));
            }
            if (ScriptState const* scripted = scene->GetSystem<ScriptStateManager>()->Get(entity))
                script = scripted->bytes;
        }
        return state;
    }

    std::unique_ptr<scene::Scene> scene;
    StateReplication replication;
};

core::Transform At(float x, float y = 0.0f)
{
    return core::Transform({x, y, 0.0f}, core::Quaternion::Identity, core::Float3::One);
}

// The server scene starts with eight networked entities at x = 0 to 7, so entity i begins at x =
// i.
struct World
{
    World() : server(MakeNetScene())
    {
        for (int i = 0; i < 8; ++i)
            Spawn(static_cast<float>(i));
    }

    EntityHandle Spawn(float x)
    {
        EntityHandle const entity = server->CreateEntity(u8"n");
        Transforms(*server).Add(entity);
        server->SetLocalTransform(entity, At(x));
        replication.AssignNetworkId(*server, entity, kPrefab, 0);
        // Handles are appended and not removed when an entity is destroyed, so an index keeps
        // naming the same entity. Code that walks the list has to check IsValid.
        entities.push_back(entity);
        return entity;
    }

    std::unique_ptr<scene::Scene> server;
    StateReplication replication;
    std::vector<EntityHandle> entities;
};

TEST(ReplicationChanges, ClientsFedOnlyDeltasMatchAFreshSnapshotThroughEveryKindOfChange)
{
    World world;
    scene::Scene& server = *world.server;
    auto& e = world.entities;
    // An inactive entity keeps its record as written: the one way its bytes
    // change without its local transform.
    server.SetActive(e[7], false);
    struct Step
    {
        char const* name;
        std::function<void()> change;
    };
    // The steps build on each other and must stay in order. The script of e[4], for instance, is
    // added in one row and fetched without a null check in later ones.
    std::vector<Step> const steps = {
        {"nothing changes", [] {}},
        {"one transform set", [&] { server.SetLocalTransform(e[2], At(20.0f)); }},
        {"the same value set again", [&] { server.SetLocalTransform(e[2], At(20.0f)); }},
        {"nothing changes again", [] {}},
        {"a position alone", [&] { server.SetLocalPosition(e[3], {3.0f, 5.0f, 0.0f}); }},
        {"back to the old value", [&] { server.SetLocalTransform(e[2], At(2.0f)); }},
        {"a child moves under a parent, keeping its place",
         [&]
         {
             // The child stands at (1, 0), so under a parent at (100, 1) its local position
             // becomes (-99, -1). The next row moves the parent to (50, 0), which takes the child
             // to (-49, -1) without touching its local transform. When it then leaves the parent,
             // its local position becomes (-49, -1).
             server.SetLocalTransform(e[0], At(100.0f, 1.0f));
             server.SetParent(e[1], e[0], true);
         }},
        {"the parent moves, the child's local stays", [&] { server.SetLocalTransform(e[0], At(50.0f)); }},
        {"the child leaves its parent, keeping its place", [&] { server.SetParent(e[1], EntityHandle{}, true); }},
        {"a record written directly", [&] { Transforms(server).Get(e[7])->position.z = 7.0f; }},
        {"a record written and put back", [&]
         {
             // Both writes happen before the next capture, so the step ends with the bytes it
             // began with.
             Transforms(server).Get(e[7])->position.z = 8.0f;
             Transforms(server).Get(e[7])->position.z = 7.0f;
         }},
        {"a script component added", [&] { server.GetSystem<ScriptStateManager>()->Add(e[4]).bytes = {std::byte{1}}; }},
        {"its bytes change", [&] { server.GetSystem<ScriptStateManager>()->Get(e[4])->bytes = {std::byte{2}}; }},
        {"its bytes grow", [&] { server.GetSystem<ScriptStateManager>()->Get(e[4])->bytes.push_back(std::byte{3}); }},
        {"its bytes grow long", [&] { server.GetSystem<ScriptStateManager>()->Get(e[4])->bytes.assign(100, std::byte{4}); }},
        {"one long byte changes, keeping the length",
         [&] { server.GetSystem<ScriptStateManager>()->Get(e[4])->bytes[99] = std::byte{5}; }},
        {"and back to what it was", [&] { server.GetSystem<ScriptStateManager>()->Get(e[4])->bytes[99] = std::byte{4}; }},
        {"its bytes and its transform change together",
         [&]
         {
             server.GetSystem<ScriptStateManager>()->Get(e[4])->bytes[0] = std::byte{6};
             server.SetLocalTransform(e[4], At(44.0f));
         }},
        {"its bytes shrink to nothing", [&] { server.GetSystem<ScriptStateManager>()->Get(e[4])->bytes.clear(); }},
        {"its bytes come back short", [&] { server.GetSystem<ScriptStateManager>()->Get(e[4])->bytes = {std::byte{7}}; }},
        {"a second script, longer than fits beside its transform",
         [&] { server.GetSystem<ScriptStateManager>()->Add(e[2]).bytes.assign(30, std::byte{8}); }},
        {"an owner changes, which travels only in spawns", [&] { Network(server).Get(e[5])->owner = 9; }},
        {"one spawned", [&] { world.Spawn(30.0f); }},
        {"one destroyed", [&] { server.DestroyEntity(e[6]); }},
        {"one destroyed and one spawned, moving others",
         [&]
         {
             server.DestroyEntity(e[3]);
             world.Spawn(31.0f);
             server.SetLocalTransform(e[5], At(-5.0f));
         }},
        {"many move at once",
         [&]
         {
             // Ten handles are listed by now and two of them, e[3] and e[6], are destroyed, hence
             // the check.
             for (EntityHandle entity : e)
             {
                 if (server.IsValid(entity))
                     server.SetLocalPosition(entity, {1.0f, 2.0f, 3.0f});
             }
         }},
        {"nothing changes at the end", [] {}},
    };

    // Each client has its own peer number: 1 gets a delta every step, 2 every second step, 3 only
    // from the middle on. A delta for peer 2 therefore has to cover two steps of changes.
    Client everyStep;
    Client everyOther;
    // Joins halfway with no baseline at all: its first delta spawns everything.
    Client late;
    // 27 steps give 13, so this client starts at the row where the script bytes grow and has to
    // receive all earlier changes at once.
    core::u32 const lateFrom = static_cast<core::u32>(steps.size() / 2);
    core::u32 step = 0;
    for (Step const& row : steps)
    {
        row.change();
        // Brings the transform records up to date with the scene before CaptureStep looks at them.
        // In the other order the deltas would lag behind the snapshot.
        CaptureEntityTransforms(server);
        world.replication.CaptureStep(server);
        BitWriter first;
        world.replication.WriteDelta(1, first);
        everyStep.Apply(first.Data());
        if (step >= lateFrom)
        {
            BitWriter third;
            world.replication.WriteDelta(3, third);
            late.Apply(third.Data());
        }
        // The increment happens after the test, so steps 0, 2, 4 and so on are sent. From here on
        // step is one higher, which is why the checks below ask for an odd value and for more than
        // lateFrom. At step 13 the late client is served because 13 >= 13 and checked because 14 >
        // 13.
        if (step++ % 2 == 0)
        {
            BitWriter second;
            world.replication.WriteDelta(2, second);
            everyOther.Apply(second.Data());
        }

        // Made anew each step, so nothing left from earlier steps can hide in the reference.
        Client fresh;
        BitWriter snapshot;
        world.replication.CaptureSnapshot(server, snapshot);
        BitReader reader(snapshot.Data());
        fresh.replication.ApplySnapshot(*fresh.scene, reader);
        ClientState const expected = fresh.State();
        // Ties the reference to the server itself. Without it, an entity missing from both
        // snapshot and deltas would go unnoticed.
        EXPECT_EQ(expected.size(), Network(server).ComponentCount()) << row.name;
        EXPECT_EQ(everyStep.State(), expected) << row.name;
        if (step % 2 == 1)
        {
            EXPECT_EQ(everyOther.State(), expected) << row.name;
        }
        if (step > lateFrom)
        {
            EXPECT_EQ(late.State(), expected) << row.name;
        }
    }
}

// Deltas carried by the transport over a link that loses, duplicates and
// reorders, while entities spawn, move, change script state and go: once the
// server stops changing and the link drains, the client holds what a fresh
// snapshot of the server makes, destroyed entities included.
TEST(ReplicationChanges, DeltasOverABadLinkRebuildTheServersStateThroughChurn)
{
    struct Link
    {
        float loss;
        float duplicate;
        float reorder;
        core::u64 seed;
    };
    // The first link mixes all three troubles, the second loses and reorders the most, and the
    // third mainly duplicates.
    for (Link const link : {Link{0.2f, 0.1f, 0.3f, 1}, Link{0.4f, 0.0f, 0.5f, 2}, Link{0.1f, 0.4f, 0.1f, 3}})
    {
        SCOPED_TRACE(::testing::Message() << "seed " << link.seed);
        SimConditions conditions;
        conditions.latencyMs = 20.0f;
        conditions.jitterMs = 15.0f;
        conditions.lossChance = link.loss;
        conditions.duplicateChance = link.duplicate;
        conditions.reorderChance = link.reorder;
        conditions.seed = link.seed;
        // Declared before the transports, so it is destroyed after them and their sockets' network
        // is still there while they shut down.
        SimDatagramNetwork network(core::DefaultAllocator(), conditions);
        SimDatagramSocket* serverSocket = network.CreateSocket();
        SimDatagramSocket* clientSocket = network.CreateSocket();
        ReliableTransport serverLink(*serverSocket, ReliableConfig{});
        ReliableTransport clientLink(*clientSocket, ReliableConfig{});
        serverLink.SetAccepting(true);
        u32 const toServer = clientLink.Connect(serverSocket->LocalEndpoint());
        (void)toServer;

        World world;
        scene::Scene& server = *world.server;
        Client client;
        std::mt19937 random(static_cast<unsigned>(link.seed));
        // 0 until the server reports the connection. Nothing is changed, captured or sent before
        // that.
        u32 peer = 0;
        int deltas = 0;
        bool dropped = false;
        // 1200 frames of 16 ms are 19.2 simulated seconds. Changes stop after the first half, and
        // the other 9.6 seconds let resent packets arrive.
        for (int frame = 0; frame < 1200; ++frame)
        {
            network.Advance(16.0f);
            bool const churning = frame < 600;
            if (churning && peer != 0)
            {
                // Rebuilt each frame because the world's list keeps destroyed handles. It is never
                // empty, as entities are destroyed only while more than two live, so the modulo by
                // its size is valid.
                std::vector<EntityHandle> live;
                for (EntityHandle entity : world.entities)
                    if (server.IsValid(entity))
                        live.push_back(entity);
                // Spawning, destroying and script changes get one case in six each, and moving
                // gets the other three.
                switch (random() % 6)
                {
                case 0:
                    if (live.size() < 24)
                        world.Spawn(static_cast<float>(random() % 100));
                    break;
                case 1:
                    if (live.size() > 2)
                        server.DestroyEntity(live[random() % live.size()]);
                    break;
                case 2:
                {
                    EntityHandle const entity = live[random() % live.size()];
                    auto* scripts = server.GetSystem<ScriptStateManager>();
                    ScriptState* state = scripts->Get(entity);
                    if (state == nullptr)
                        state = &scripts->Add(entity);
                    // Lengths run from 0 to 39, so a script can also become empty.
                    state->bytes.assign(random() % 40, static_cast<std::byte>(random()));
                    break;
                }
                default:
                    // The same entity may be picked more than once. Using the frame number as y
                    // gives a position that no earlier frame has set, so a move is a real change.
                    for (int moved = 0; moved < 3; ++moved)
                        server.SetLocalPosition(live[random() % live.size()],
                                                {static_cast<float>(random() % 1000) / 8.0f, static_cast<float>(frame), 0.0f});
                    break;
                }
            }
            if (peer != 0)
            {
                CaptureEntityTransforms(server);
                world.replication.CaptureStep(server);
                BitWriter writer;
                // A result of 0 means there is nothing to send, which keeps the quiet second half
                // from filling the link with empty messages.
                if (world.replication.WriteDelta(peer, writer) != 0)
                {
                    // WriteDelta is not told what arrived, so each delta counts on the earlier
                    // ones having been applied. The transport has to deliver them all, once and in
                    // order.
                    serverLink.Send(peer, 253, writer.Data(), Reliability::ReliableOrdered);
                    ++deltas;
                }
            }
            serverLink.Update(16.0f);
            clientLink.Update(16.0f);
            NetEvent event;
            while (serverLink.Poll(event))
            {
                if (event.kind == NetEventKind::Connected)
                    peer = event.peer;
                // Latches a disconnect seen on either side. Even at 40 percent loss the connection
                // is expected to hold.
                dropped = dropped || event.kind == NetEventKind::Disconnected;
            }
            while (clientLink.Poll(event))
            {
                dropped = dropped || event.kind == NetEventKind::Disconnected;
                // The data is applied before the next Poll reuses the event.
                if (event.kind == NetEventKind::Message && event.channel == 253)
                    client.Apply({event.data.Data(), event.data.Size()});
            }
        }
        // Without a connection no delta was ever sent and the comparison below would say nothing
        // about the link.
        ASSERT_NE(peer, 0u);
        EXPECT_FALSE(dropped);
        // Guards against a run that passes because little was sent: at most 600 frames make
        // changes, and more than 300 deltas must result.
        EXPECT_GT(deltas, 300);

        Client fresh;
        BitWriter snapshot;
        world.replication.CaptureSnapshot(server, snapshot);
        BitReader reader(snapshot.Data());
        fresh.replication.ApplySnapshot(*fresh.scene, reader);
        ClientState const expected = fresh.State();
        EXPECT_EQ(expected.size(), Network(server).ComponentCount());
        EXPECT_EQ(client.State(), expected);
        // Entities the server destroyed are gone from the client too.
        EXPECT_EQ(client.replication.NetworkedCount(), expected.size());
    }
}

} // namespace
} // namespace foundation::net::testing
