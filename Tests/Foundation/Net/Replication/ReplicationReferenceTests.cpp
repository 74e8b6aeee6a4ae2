// Seeded runs of moves, spawns, destroys, record and script changes,
// relevance changes and forgotten peers: every delta the server writes is
// compared byte for byte with the one a plain, entity-by-entity rebuild of
// the rules writes, and the clients fed those deltas end up with the
// server's transforms.
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Net/Replication/InterpolationBuffer.h"
#include "Foundation/Net/Replication/ReplicatedFields.h"
#include "Foundation/Net/Replication/Support/NetScene.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace foundation::net::testing
{
namespace
{
namespace reference
{

using scene::EntityHandle;
using Bytes = std::vector<std::byte>;

// The wire as bytes put one by one: the deltas start on a byte boundary.
struct PlainWire
{
    Bytes bytes;
    void U8(core::u8 value) { bytes.push_back(static_cast<std::byte>(value)); }
    void U32(core::u32 value)
    {
        for (int i = 0; i < 4; ++i)
            U8(static_cast<core::u8>(value >> (8 * i)));
    }
    void U64(core::u64 value)
    {
        for (int i = 0; i < 8; ++i)
            U8(static_cast<core::u8>(value >> (8 * i)));
    }
    void Var(core::u32 value)
    {
        do
        {
            core::u8 const low = value & 0x7F;
            value >>= 7;
            U8(value != 0 ? low | 0x80 : low);
        } while (value != 0);
    }
    void Append(Bytes const& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }
};

struct PlainRecord
{
    std::string id;
    core::u32 hash = 0;
    Bytes state;
};

// Every component manager's state of the entity, in the scene's order.
std::vector<PlainRecord> CaptureRecords(scene::Scene& scene, EntityHandle entity)
{
    std::vector<PlainRecord> records;
    for (scene::SceneSystem* system : scene.OrderedSystems())
    {
        scene::ComponentManagerBase* manager = system->AsComponentManager();
        if (manager == nullptr || !manager->IsSerializable() || manager->SerializationTypeId().Size() == 0)
            continue;
        core::BasicStringView<char8_t> const id = manager->SerializationTypeId();
        PlainRecord record{std::string(reinterpret_cast<char const*>(id.Data()), id.Size()), ComponentHash(id), {}};
        if (scene::IReplicatedStateSource* source = manager->AsReplicatedStateSource())
        {
            core::Array<std::byte> out;
            if (!manager->HasComponent(entity) || !source->WriteReplicatedState(entity, out))
                continue;
            record.state.assign(out.Data(), out.Data() + out.Size());
        }
        else
        {
            core::Instance const instance = manager->GetComponentInstance(entity);
            if (instance.Type() == nullptr || ReplicatedProperties(*instance.Type()).Size() == 0)
                continue;
            BitWriter writer;
            WriteReplicatedState(writer, instance);
            core::Span<std::byte const> const bytes = writer.Data();
            record.state.assign(bytes.Data(), bytes.Data() + bytes.Size());
        }
        records.push_back(std::move(record));
    }
    return records;
}

// The rules of a delta, one entity at a time against maps of copies.
struct PlainReplication
{
    using Baseline = core::HashMap<core::u32, std::vector<PlainRecord>>;
    std::map<core::u32, Baseline> peers;
    StateReplication::RelevanceFilter const* relevance = nullptr;

    Bytes Delta(scene::Scene& scene, core::u32 peer)
    {
        Baseline& old = peers[peer];
        Baseline made;
        std::set<core::u32> seen;
        struct Entry
        {
            core::u32 id;
            bool despawn;
            bool spawn;
            core::Guid prefab;
            core::u32 owner;
            std::vector<PlainRecord const*> records;
        };
        std::vector<Entry> entries;
        std::vector<std::vector<PlainRecord>> captured;
        captured.reserve(Network(scene).OwnerHandles().Size());
        for (EntityHandle entity : Network(scene).OwnerHandles())
        {
            NetworkComponent const* component = Network(scene).Get(entity);
            if (component == nullptr || component->id.value == 0)
                continue;
            core::u32 const id = component->id.value;
            seen.insert(id);
            std::vector<PlainRecord> const* before = old.Find(id);
            if (relevance != nullptr && *relevance && !(*relevance)(peer, NetworkId{id}, entity))
            {
                if (before != nullptr)
                    entries.push_back({id, true, false, {}, 0, {}});
                continue;
            }
            std::vector<PlainRecord>& now = captured.emplace_back(CaptureRecords(scene, entity));
            Entry entry{id, false, before == nullptr, component->prefab, component->owner, {}};
            for (PlainRecord const& record : now)
            {
                bool same = false;
                if (before != nullptr)
                {
                    for (PlainRecord const& was : *before)
                    {
                        if (was.hash == record.hash)
                        {
                            same = was.state == record.state;
                            break;
                        }
                    }
                }
                if (!same)
                    entry.records.push_back(&record);
            }
            if (before == nullptr || !entry.records.empty())
                entries.push_back(entry);
            made.InsertOrAssign(id, now);
        }
        for (auto const& slot : old)
        {
            if (seen.count(slot.key) == 0)
                entries.push_back({slot.key, true, false, {}, 0, {}});
        }
        PlainWire wire;
        wire.Var(static_cast<core::u32>(entries.size()));
        for (Entry const& entry : entries)
        {
            wire.U32(entry.id);
            wire.U8(static_cast<core::u8>((entry.spawn ? 2 : 0) + (entry.despawn ? 1 : 0)));
            if (entry.despawn)
                continue;
            if (entry.spawn)
            {
                wire.U64(entry.prefab.high);
                wire.U64(entry.prefab.low);
                wire.Var(entry.owner);
            }
            wire.Var(static_cast<core::u32>(entry.records.size()));
            for (PlainRecord const* record : entry.records)
            {
                wire.Var(static_cast<core::u32>(record->id.size()));
                for (char c : record->id)
                    wire.U8(static_cast<core::u8>(c));
                wire.Var(static_cast<core::u32>(record->state.size()));
                wire.Append(record->state);
            }
        }
        old = std::move(made);
        return wire.bytes;
    }
};

Bytes Copy(core::Span<std::byte const> bytes)
{
    return Bytes(bytes.Data(), bytes.Data() + bytes.Size());
}

using Floats = std::vector<float>;

Floats FloatsOf(NetworkedTransform const& record)
{
    return {record.position.x, record.position.y, record.position.z, record.rotation.x, record.rotation.y,
            record.rotation.z, record.rotation.w, record.scale.x,    record.scale.y,    record.scale.z};
}

// The transform records of a scene by network id.
std::map<core::u32, Floats> TransformsById(scene::Scene& scene)
{
    std::map<core::u32, Floats> records;
    for (EntityHandle entity : Network(scene).OwnerHandles())
    {
        NetworkComponent const* component = Network(scene).Get(entity);
        if (component == nullptr || component->id.value == 0)
            continue;
        if (NetworkedTransform const* record = Transforms(scene).Get(entity))
            records[component->id.value] = FloatsOf(*record);
    }
    return records;
}

// The client's local transforms by network id, as a record's fields.
std::map<core::u32, Floats> LocalsById(scene::Scene& scene)
{
    std::map<core::u32, Floats> locals;
    for (EntityHandle entity : Network(scene).OwnerHandles())
    {
        NetworkComponent const* component = Network(scene).Get(entity);
        if (component == nullptr || component->id.value == 0 || Transforms(scene).Get(entity) == nullptr)
            continue;
        core::Transform const local = scene.GetLocalTransform(entity);
        NetworkedTransform record;
        record.position = local.position;
        record.rotation = local.rotation;
        record.scale = local.scale;
        locals[component->id.value] = FloatsOf(record);
    }
    return locals;
}

// The entries of `all` under the keys of `wanted`.
std::map<core::u32, Floats> Kept(std::map<core::u32, Floats> const& all, std::map<core::u32, Floats> const& wanted)
{
    std::map<core::u32, Floats> kept;
    for (auto const& [id, bytes] : all)
    {
        if (wanted.count(id) != 0)
            kept[id] = bytes;
    }
    return kept;
}

struct Client
{
    explicit Client(bool withScript) : scene(MakeNetScene(withScript)) {}
    std::unique_ptr<scene::Scene> scene;
    StateReplication replication;
    InterpolationBuffer buffer;
};

// Rotations whose blends with themselves stay exact.
core::Quaternion Turn(int k)
{
    core::Quaternion q;
    q.x = k == 1 ? 1.0f : 0.0f;
    q.y = k == 2 ? 1.0f : 0.0f;
    q.z = k == 3 ? -1.0f : 0.0f;
    q.w = k == 0 ? 1.0f : 0.0f;
    return q;
}

struct Case
{
    char const* name;
    bool withScript;
    unsigned seed;
    int moversPerStep;
};

class ReplicationReference : public ::testing::TestWithParam<Case>
{
};

TEST_P(ReplicationReference, DeltasMatchThePlainRulesByteForByteAndClientsEndWithTheServersTransforms)
{
    Case const& row = GetParam();
    std::mt19937 random(row.seed);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::unique_ptr<scene::Scene> const serverScene = MakeNetScene(row.withScript);
    scene::Scene& server = *serverScene;
    StateReplication replication;
    PlainReplication plain;
    std::vector<EntityHandle> live;
    core::Guid const prefab(7, 9);

    auto spawn = [&]
    {
        EntityHandle const entity = server.CreateEntity(u8"n");
        if (below(8) != 0)
            Transforms(server).Add(entity);
        server.SetLocalTransform(entity, core::Transform({static_cast<float>(below(100)), 0.0f, 0.0f}, Turn(below(4)),
                                                         core::Float3::One));
        replication.AssignNetworkId(server, entity, below(2) == 0 ? prefab : core::Guid(),
                                    static_cast<core::u32>(below(3)));
        live.push_back(entity);
    };
    for (int i = 0; i < 24; ++i)
        spawn();
    // One entity that carries a network component without an id: never sent.
    {
        EntityHandle const unnamed = server.CreateEntity(u8"unnamed");
        Network(server).Add(unnamed);
        Transforms(server).Add(unnamed);
    }

    int phase = 0;
    auto makeFilter = [&phase]
    {
        return StateReplication::RelevanceFilter([&phase](core::u32 peer, NetworkId id, EntityHandle)
                                                 { return peer != 3 || (id.value + static_cast<core::u32>(phase)) % 4 != 0; });
    };
    StateReplication::RelevanceFilter const relevance = makeFilter();
    plain.relevance = &relevance;
    bool filtered = false;

    constexpr core::u32 kPeers = 4;
    // Peer 1 takes every step and interpolates; peer 2 every other; peer 3
    // is filtered at times; peer 4 is forgotten now and then.
    std::vector<std::unique_ptr<Client>> clients;
    for (core::u32 p = 0; p < kPeers; ++p)
        clients.push_back(std::make_unique<Client>(row.withScript));

    BitWriter writer;
    for (int step = 1; step <= 80; ++step)
    {
        SCOPED_TRACE(::testing::Message() << "step " << step);
        auto pick = [&]() -> EntityHandle
        {
            return live.empty() ? EntityHandle{} : live[static_cast<std::size_t>(below(static_cast<int>(live.size())))];
        };
        // Most steps only move a few; some change the list or the layout.
        for (int m = 0; m < row.moversPerStep; ++m)
        {
            EntityHandle const entity = pick();
            float const x = static_cast<float>(below(8)) * 0.25f;
            // No negative zero: a blend of a value with itself gives +0 for it.
            server.SetLocalTransform(entity, core::Transform({x, 1.0f, 3.0f - x}, Turn(below(4)), core::Float3::One));
        }
        switch (below(14))
        {
        case 0:
            spawn();
            break;
        case 1:
            if (!live.empty())
            {
                std::size_t const at = static_cast<std::size_t>(below(static_cast<int>(live.size())));
                server.DestroyEntity(live[at]);
                live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
            }
            break;
        case 2:
        {
            EntityHandle const entity = pick();
            server.SetActive(entity, !server.IsActive(entity));
            break;
        }
        case 3:
            // Written straight into the record: stays so on an inactive entity.
            if (NetworkedTransform* record = Transforms(server).Get(pick()))
                record->scale.y = static_cast<float>(below(3));
            break;
        case 4:
        {
            EntityHandle const entity = pick();
            if (Transforms(server).Get(entity) != nullptr)
                Transforms(server).RemoveComponent(entity);
            else if (server.IsValid(entity))
                Transforms(server).Add(entity);
            break;
        }
        case 5:
            Transforms(server).MarkLeaving(pick());
            break;
        case 6:
            Transforms(server).RemoveLeaving();
            break;
        case 7:
            if (NetworkComponent* component = Network(server).Get(pick()))
                component->owner = static_cast<core::u32>(below(5));
            break;
        case 8:
            if (row.withScript)
            {
                EntityHandle const entity = pick();
                auto* scripts = server.GetSystem<ScriptStateManager>();
                if (ScriptState* state = scripts->Get(entity))
                {
                    if (below(4) == 0)
                        scripts->RemoveComponent(entity);
                    else
                        state->bytes.assign(static_cast<std::size_t>(below(70)), std::byte(below(3)));
                }
                else if (server.IsValid(entity))
                    scripts->Add(entity).bytes.assign(static_cast<std::size_t>(below(4)), std::byte{1});
            }
            break;
        case 9:
            filtered = !filtered;
            replication.SetRelevance(filtered ? makeFilter() : StateReplication::RelevanceFilter());
            break;
        case 10:
            ++phase;
            break;
        case 11:
            replication.ForgetPeer(4);
            plain.peers.erase(4);
            clients[3] = std::make_unique<Client>(row.withScript);
            break;
        default:
            break;
        }
        plain.relevance = filtered ? &relevance : nullptr;

        CaptureEntityTransforms(server);
        replication.CaptureStep(server);
        double const time = step * 20.0;
        for (core::u32 peer = 1; peer <= kPeers; ++peer)
        {
            if (peer == 2 && step % 2 == 1)
                continue;
            writer.Reset();
            replication.WriteDelta(peer, writer);
            Bytes const written = Copy(writer.Data());
            Bytes const expected = plain.Delta(server, peer);
            ASSERT_EQ(written, expected) << "peer " << peer;
            Client& client = *clients[peer - 1];
            BitReader reader(writer.Data());
            if (peer == 1)
                client.replication.ApplyDelta(*client.scene, reader, client.buffer, time);
            else
                client.replication.ApplyDelta(*client.scene, reader);
            EXPECT_TRUE(reader.Ok());
            EXPECT_TRUE(reader.AtEnd());
        }
        // Sampled past the newest state, the client holds the last one received.
        Client& first = *clients[0];
        first.replication.SampleInterpolation(*first.scene, first.buffer, time + 1.0);
        ApplyEntityTransforms(*first.scene);
        // A record that left an entity is not reported: the client keeps its
        // last one, so only the server's records are compared. The filter
        // never hides anything from these two peers.
        std::map<core::u32, Floats> const records = TransformsById(server);
        EXPECT_EQ(Kept(TransformsById(*first.scene), records), records);
        EXPECT_EQ(Kept(LocalsById(*first.scene), records), records);
        if (step % 2 == 0)
        {
            EXPECT_EQ(Kept(TransformsById(*clients[1]->scene), records), records);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, ReplicationReference,
                         ::testing::Values(Case{"TransformsOnly", false, 1u, 3}, Case{"TransformsOnlyBusy", false, 2u, 12},
                                           Case{"WithScripts", true, 3u, 3}, Case{"WithScriptsBusy", true, 4u, 12},
                                           Case{"TransformsOnlyStill", false, 5u, 0}),
                         [](::testing::TestParamInfo<Case> const& info) { return std::string(info.param.name); });

// The walks that pass over entities whose state did not change: entities
// that stop, stay still for many steps and move again, transforms set to the
// value they hold, records written straight into a component between the
// calls, entities leaving or going inactive, and sample times between, past
// and before the samples. The deltas are compared with the plain rules, the
// server's records with its local transforms, and a client that samples the
// scene as a whole with one that samples every entity on its own through
// InterpolationBuffer::Sample and places it through SetLocalTransform.
struct StillCase
{
    char const* name;
    unsigned seed;
    // Sampled this long before the step's time; negative: after it.
    double sampleLagMs;
    // Every this many steps something is written straight into records.
    int scribbleEvery;
};

class ReplicationStillEntities : public ::testing::TestWithParam<StillCase>
{
};

// Exact: a sign of zero or a NaN counts.
std::vector<core::u32> BitsOf(Floats const& floats)
{
    std::vector<core::u32> bits;
    for (float f : floats)
        bits.push_back(std::bit_cast<core::u32>(f));
    return bits;
}

std::vector<core::u32> BitsOf(NetworkedTransform const& record)
{
    return BitsOf(FloatsOf(record));
}

std::map<core::u32, std::vector<core::u32>> BitsOf(std::map<core::u32, Floats> const& byId)
{
    std::map<core::u32, std::vector<core::u32>> bits;
    for (auto const& [id, floats] : byId)
        bits[id] = BitsOf(floats);
    return bits;
}

// Entities 0 to count - 1 at x = i, each with a transform record and an id.
std::vector<EntityHandle> SpawnInARow(scene::Scene& server, StateReplication& replication, int count)
{
    std::vector<EntityHandle> entities;
    for (int i = 0; i < count; ++i)
    {
        EntityHandle const entity = server.CreateEntity(u8"n");
        Transforms(server).Add(entity);
        server.SetLocalTransform(entity, core::Transform({static_cast<float>(i), 0.0f, 0.0f}, Turn(i % 4),
                                                         core::Float3::One));
        replication.AssignNetworkId(server, entity, core::Guid(), 0);
        entities.push_back(entity);
    }
    return entities;
}

// Client `whole` samples through SampleInterpolation and ApplyEntityTransforms,
// client `single` entity by entity through InterpolationBuffer::Sample and
// SetLocalTransform; both must end bit for bit alike.
void SampleBothWays(Client& whole, Client& single, double t)
{
    whole.replication.SampleInterpolation(*whole.scene, whole.buffer, t);
    ApplyEntityTransforms(*whole.scene);
    core::u32 const hash = ComponentHash(u8"net.Transform");
    scene::Scene& scene = *single.scene;
    for (EntityHandle entity : Network(scene).OwnerHandles())
    {
        NetworkComponent const* component = Network(scene).Get(entity);
        NetworkedTransform* record = Transforms(scene).Get(entity);
        if (component == nullptr || component->id.value == 0 || record == nullptr ||
            !scene.IsEffectivelyActive(entity))
            continue;
        single.buffer.Sample(component->id, hash, t, core::Instance::From(record));
    }
    for (EntityHandle entity : Transforms(scene).OwnerHandles())
    {
        NetworkedTransform const* record = Transforms(scene).Get(entity);
        if (record != nullptr && scene.IsEffectivelyActive(entity))
            scene.SetLocalTransform(entity, core::Transform{record->position, record->rotation, record->scale});
    }
    EXPECT_EQ(BitsOf(TransformsById(*whole.scene)), BitsOf(TransformsById(*single.scene)));
    EXPECT_EQ(BitsOf(LocalsById(*whole.scene)), BitsOf(LocalsById(*single.scene)));
}

TEST_P(ReplicationStillEntities, SkippedWalksMatchThePlainRulesAndPerEntitySampling)
{
    StillCase const& row = GetParam();
    std::mt19937 random(row.seed);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::unique_ptr<scene::Scene> const serverScene = MakeNetScene(false);
    scene::Scene& server = *serverScene;
    StateReplication replication;
    PlainReplication plain;
    constexpr int kEntities = 40;
    std::vector<EntityHandle> const entities = SpawnInARow(server, replication, kEntities);
    Client whole(false);
    Client single(false);
    // The client entity under a server entity's id.
    auto clientEntity = [](Client& client, core::u32 id) -> EntityHandle { return client.replication.FindEntity(NetworkId{id}); };

    BitWriter writer;
    for (int step = 1; step <= 120; ++step)
    {
        SCOPED_TRACE(::testing::Message() << "step " << step);
        for (int i = 0; i < kEntities; ++i)
        {
            EntityHandle const entity = entities[static_cast<std::size_t>(i)];
            // A quarter stop after a few steps, stay still for many and move again.
            bool const stopper = i % 4 == 0;
            bool moves = stopper ? (step <= 6 || (step > 50 && step <= 54) || step > 110) : below(6) == 0;
            if (i % 4 == 1)
            {
                // Set again to the value it holds.
                server.SetLocalTransform(entity, server.GetLocalTransform(entity));
                moves = false;
            }
            if (moves)
                server.SetLocalTransform(entity, core::Transform({static_cast<float>(below(16)) * 0.5f, 1.0f,
                                                                  static_cast<float>(step % 5)},
                                                                 Turn(below(4)), core::Float3::One));
        }
        switch (below(10))
        {
        case 0:
        {
            EntityHandle const entity = entities[static_cast<std::size_t>(below(kEntities))];
            server.SetActive(entity, !server.IsActive(entity));
            break;
        }
        case 1:
            Transforms(server).MarkLeaving(entities[static_cast<std::size_t>(below(kEntities))]);
            break;
        case 2:
            Transforms(server).RemoveLeaving();
            for (EntityHandle entity : entities)
            {
                if (Transforms(server).Get(entity) == nullptr && !Transforms(server).HasComponent(entity) &&
                    below(2) == 0)
                    Transforms(server).Add(entity);
            }
            break;
        default:
            break;
        }

        CaptureEntityTransforms(server);
        // Each active record holds its entity's local transform.
        for (EntityHandle entity : entities)
        {
            NetworkedTransform const* record = Transforms(server).Get(entity);
            if (record == nullptr || !server.IsEffectivelyActive(entity))
                continue;
            core::Transform const local = server.GetLocalTransform(entity);
            NetworkedTransform expected;
            expected.position = local.position;
            expected.rotation = local.rotation;
            expected.scale = local.scale;
            EXPECT_EQ(BitsOf(*record), BitsOf(expected));
        }
        if (row.scribbleEvery != 0 && step % row.scribbleEvery == 0)
        {
            // Straight into a still entity's record after the copy: the capture must see it.
            if (NetworkedTransform* record = Transforms(server).Get(entities[static_cast<std::size_t>(4 * below(kEntities / 4))]))
                record->scale.z = static_cast<float>(2 + below(3));
        }
        replication.CaptureStep(server);
        double const time = step * 20.0;
        for (core::u32 peer = 1; peer <= 2; ++peer)
        {
            writer.Reset();
            replication.WriteDelta(peer, writer);
            Bytes const written = Copy(writer.Data());
            ASSERT_EQ(written, plain.Delta(server, peer)) << "peer " << peer;
            Client& client = peer == 1 ? whole : single;
            BitReader reader(writer.Data());
            client.replication.ApplyDelta(*client.scene, reader, client.buffer, time);
            EXPECT_TRUE(reader.AtEnd());
        }
        if (row.scribbleEvery != 0 && step % row.scribbleEvery == 1)
        {
            // The same junk into both clients' records of a still entity:
            // sampling writes over it on both.
            core::u32 const id = static_cast<core::u32>(4 * below(kEntities / 4) + 1);
            for (Client* client : {&whole, &single})
            {
                if (NetworkedTransform* record = Transforms(*client->scene).Get(clientEntity(*client, id)))
                    record->position.y = -7.0f;
            }
        }
        if (step % 9 == 0)
        {
            // A client record that leaves, and one that goes inactive, on both clients.
            core::u32 const id = static_cast<core::u32>(below(kEntities) + 1);
            for (Client* client : {&whole, &single})
            {
                EntityHandle const entity = clientEntity(*client, id);
                if (step % 18 == 0)
                    Transforms(*client->scene).MarkLeaving(entity);
                else
                {
                    Transforms(*client->scene).RemoveLeaving();
                    client->scene->SetActive(entity, !client->scene->IsActive(entity));
                }
            }
        }
        // Now and then far before every sample kept, to hold the oldest.
        double const t = step % 13 == 0 ? time - 5000.0 : time - row.sampleLagMs;
        SampleBothWays(whole, single, t);
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, ReplicationStillEntities,
                         ::testing::Values(StillCase{"BetweenSamples", 11u, 30.0, 5},
                                           StillCase{"PastTheNewest", 12u, -1.0, 7},
                                           StillCase{"FarBack", 13u, 300.0, 3},
                                           StillCase{"Untouched", 14u, 10.0, 0}),
                         [](::testing::TestParamInfo<StillCase> const& info) { return std::string(info.param.name); });

// Writes straight into one float of a still entity's record, on the server
// after the copy from its local transform and on the clients before
// sampling, and new owners and prefabs for still entities: each must reach
// the deltas (a peer that joins gets them in its spawns) and be overwritten
// by the held sample, field by field. The deltas are compared with the plain
// rules and a client that samples the scene as a whole with one that samples
// entity by entity.
struct ScribbleCase
{
    char const* name;
    unsigned seed;
    // The float of a record written into, 0 to 9; -1 picks one each time.
    int field;
};

class ReplicationScribbledFields : public ::testing::TestWithParam<ScribbleCase>
{
};

TEST_P(ReplicationScribbledFields, EveryFloatWrittenIntoAStillRecordAndEveryNewOwnerReachesPeersAndSampling)
{
    ScribbleCase const& row = GetParam();
    std::mt19937 random(row.seed);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Finite, of either sign, small and large.
    auto anyFloat = [&]
    { return std::ldexp(static_cast<float>(below(2001) - 1000) / 64.0f, below(40) - 20); };
    auto floatOf = [](NetworkedTransform& record, int field) -> float&
    {
        float* const fields[] = {&record.position.x, &record.position.y, &record.position.z, &record.rotation.x,
                                 &record.rotation.y, &record.rotation.z, &record.rotation.w, &record.scale.x,
                                 &record.scale.y,    &record.scale.z};
        return *fields[field];
    };
    std::unique_ptr<scene::Scene> const serverScene = MakeNetScene(false);
    scene::Scene& server = *serverScene;
    StateReplication replication;
    PlainReplication plain;
    constexpr int kEntities = 24;
    std::vector<EntityHandle> const entities = SpawnInARow(server, replication, kEntities);
    Client whole(false);
    Client single(false);
    auto pickField = [&] { return row.field >= 0 ? row.field : below(10); };

    BitWriter writer;
    core::u32 joined = 10;
    for (int step = 1; step <= 60; ++step)
    {
        SCOPED_TRACE(::testing::Message() << "step " << step);
        // The odd entities never move after their first transform.
        for (int i = 0; i < kEntities; i += 2)
        {
            if (below(3) == 0)
                server.SetLocalTransform(entities[static_cast<std::size_t>(i)],
                                         core::Transform({static_cast<float>(below(16)) * 0.5f, 1.0f,
                                                          static_cast<float>(step % 5)},
                                                         Turn(below(4)), core::Float3::One));
        }
        CaptureEntityTransforms(server);
        EntityHandle const still = entities[static_cast<std::size_t>(2 * below(kEntities / 2) + 1)];
        if (step % 2 == 0)
            floatOf(*Transforms(server).Get(still), pickField()) = anyFloat();
        if (step % 5 == 0)
        {
            NetworkComponent& identity = *Network(server).Get(still);
            identity.owner = static_cast<core::u32>(below(4));
            if (below(2) == 0)
                identity.prefab = core::Guid(static_cast<core::u64>(below(3)), static_cast<core::u64>(step));
        }
        replication.CaptureStep(server);
        double const time = step * 20.0;
        for (core::u32 peer = 1; peer <= 2; ++peer)
        {
            writer.Reset();
            replication.WriteDelta(peer, writer);
            ASSERT_EQ(Copy(writer.Data()), plain.Delta(server, peer)) << "peer " << peer;
            Client& client = peer == 1 ? whole : single;
            BitReader reader(writer.Data());
            client.replication.ApplyDelta(*client.scene, reader, client.buffer, time);
            EXPECT_TRUE(reader.AtEnd());
        }
        if (step % 5 == 0)
        {
            // A peer that joins now is told every owner and prefab as they are.
            writer.Reset();
            replication.WriteDelta(joined, writer);
            ASSERT_EQ(Copy(writer.Data()), plain.Delta(server, joined)) << "joined peer " << joined;
            replication.ForgetPeer(joined);
            plain.peers.erase(joined);
            ++joined;
        }
        // The same value into one float of both clients' record of a still entity.
        core::u32 const id = static_cast<core::u32>(2 * below(kEntities / 2) + 2);
        int const field = pickField();
        float const junk = anyFloat();
        for (Client* client : {&whole, &single})
        {
            if (NetworkedTransform* record = Transforms(*client->scene).Get(client->replication.FindEntity(NetworkId{id})))
                floatOf(*record, field) = junk;
        }
        double const t = time - 30.0;
        SampleBothWays(whole, single, t);
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, ReplicationScribbledFields,
                         ::testing::Values(ScribbleCase{"FirstPositionFloat", 21u, 0},
                                           ScribbleCase{"LastRotationFloat", 22u, 6},
                                           ScribbleCase{"LastScaleFloat", 23u, 9},
                                           ScribbleCase{"AnyFloat", 24u, -1}),
                         [](::testing::TestParamInfo<ScribbleCase> const& info) { return std::string(info.param.name); });

// Peers whose baselines are equal, as when they joined in one step and took
// every delta since, get one delta for all of them: peers that join together,
// one that skips a step and falls apart, peers forgotten and added again,
// another peer's delta written in between, one peer written twice in a step,
// a relevance filter for a while, spawns, removals and records written
// straight into components. Every delta is compared with the plain rules.
struct SharedCase
{
    char const* name;
    unsigned seed;
    int moversPerStep;
};

class ReplicationSharedPeers : public ::testing::TestWithParam<SharedCase>
{
};

TEST_P(ReplicationSharedPeers, PeersOfEqualBaselinesGetThePlainRulesDeltas)
{
    SharedCase const& row = GetParam();
    std::mt19937 random(row.seed);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::unique_ptr<scene::Scene> const serverScene = MakeNetScene(false);
    scene::Scene& server = *serverScene;
    StateReplication replication;
    PlainReplication plain;
    std::vector<EntityHandle> entities;
    auto spawn = [&]
    {
        EntityHandle const entity = server.CreateEntity(u8"n");
        Transforms(server).Add(entity);
        server.SetLocalTransform(
            entity, core::Transform({static_cast<float>(below(50)), 0.0f, 0.0f}, Turn(below(4)), core::Float3::One));
        replication.AssignNetworkId(server, entity, core::Guid(), 0);
        entities.push_back(entity);
    };
    for (int i = 0; i < 30; ++i)
        spawn();
    auto const makeFilter = []
    {
        return StateReplication::RelevanceFilter([](core::u32 peer, NetworkId id, EntityHandle)
                                                 { return peer != 2 || id.value % 3 != 0; });
    };
    StateReplication::RelevanceFilter const relevance = makeFilter();

    BitWriter writer;
    auto deltaFor = [&](core::u32 peer)
    {
        SCOPED_TRACE(::testing::Message() << "peer " << peer);
        writer.Reset();
        // An odd start: the delta does not begin on a byte.
        writer.WriteBits(peer, 3);
        core::usize const count = replication.WriteDelta(peer, writer);
        BitWriter expected;
        expected.WriteBits(peer, 3);
        Bytes const plainDelta = plain.Delta(server, peer);
        for (std::byte b : plainDelta)
            expected.WriteBits(static_cast<core::u32>(b), 8);
        ASSERT_EQ(writer.BitCount(), expected.BitCount());
        ASSERT_EQ(Copy(writer.Data()), Copy(expected.Data()));
        BitReader reader(writer.Data());
        reader.ReadBits(3);
        EXPECT_EQ(reader.ReadVarU32(), count);
    };
    for (int step = 1; step <= 70; ++step)
    {
        SCOPED_TRACE(::testing::Message() << "step " << step);
        for (int m = 0; m < row.moversPerStep; ++m)
        {
            EntityHandle const entity = entities[static_cast<std::size_t>(below(static_cast<int>(entities.size())))];
            float const x = static_cast<float>(below(8)) * 0.5f;
            server.SetLocalTransform(entity, core::Transform({x, 1.0f, 2.0f}, Turn(below(4)), core::Float3::One));
        }
        bool const filtered = step >= 40 && step < 46;
        replication.SetRelevance(filtered ? makeFilter() : StateReplication::RelevanceFilter());
        plain.relevance = filtered ? &relevance : nullptr;
        switch (below(9))
        {
        case 0:
            spawn();
            break;
        case 1:
            if (entities.size() > 10)
            {
                std::size_t const at = static_cast<std::size_t>(below(static_cast<int>(entities.size())));
                server.DestroyEntity(entities[at]);
                entities.erase(entities.begin() + static_cast<std::ptrdiff_t>(at));
            }
            break;
        case 2:
            // Straight into a record: the next capture must send it.
            if (NetworkedTransform* record = Transforms(server).Get(
                    entities[static_cast<std::size_t>(below(static_cast<int>(entities.size())))]))
                record->scale.x = static_cast<float>(1 + below(3));
            break;
        default:
            break;
        }
        CaptureEntityTransforms(server);
        replication.CaptureStep(server);
        // 1 and 2 take every step; 3 and 4 join at step 8; 5 skips every
        // seventh step; 2 and 5 are forgotten at 25 and come back together
        // at 26; 6 joins at 30 and is forgotten at 50; 3 and 4 start over at
        // 60; 7 and 8 skip steps one after the other.
        std::vector<core::u32> order;
        for (core::u32 peer = 1; peer <= 8; ++peer)
        {
            if ((peer == 3 || peer == 4) && step < 8)
                continue;
            if (peer == 5 && step % 7 == 0)
                continue;
            if ((peer == 7 && step % 5 == 0) || (peer == 8 && step % 5 == 1))
                continue;
            if ((peer == 2 || peer == 5) && step == 25)
            {
                replication.ForgetPeer(peer);
                plain.peers.erase(peer);
                continue;
            }
            if (peer == 6 && (step < 30 || step >= 50))
            {
                if (step == 50)
                {
                    replication.ForgetPeer(peer);
                    plain.peers.erase(peer);
                }
                continue;
            }
            if ((peer == 3 || peer == 4) && step == 60)
            {
                replication.ForgetPeer(peer);
                plain.peers.erase(peer);
            }
            order.push_back(peer);
        }
        // In turns: forward, backward, and those of one baseline apart.
        if (step % 3 == 1)
            std::reverse(order.begin(), order.end());
        else if (step % 3 == 2)
            std::stable_partition(order.begin(), order.end(), [](core::u32 peer) { return peer % 2 == 1; });
        for (core::u32 peer : order)
        {
            deltaFor(peer);
            if (HasFatalFailure())
                return;
        }
        if (step % 11 == 0)
        {
            // A second delta in the step for one of a pair, then the other.
            deltaFor(1);
            deltaFor(2);
            if (HasFatalFailure())
                return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, ReplicationSharedPeers,
                         ::testing::Values(SharedCase{"Few", 21u, 2}, SharedCase{"Busy", 22u, 12},
                                           SharedCase{"Still", 23u, 0}),
                         [](::testing::TestParamInfo<SharedCase> const& info) { return std::string(info.param.name); });

// A spawn handler that takes the networked transforms' manager out of the
// client's scene partway through a delta and later puts a new one in: the
// records in between have no manager and are passed over, and those after
// land in the new one; none goes to a manager looked up before the handler ran.
TEST(ReplicationApplyManagers, ASpawnHandlerThatRemovesAndAddsTheTransformsManagerIsSeenByTheNextRecord)
{
    std::unique_ptr<scene::Scene> const serverScene = MakeNetScene(false);
    scene::Scene& server = *serverScene;
    StateReplication replication;
    core::Guid const prefab(7, 9);
    constexpr int kEntities = 8;
    for (int i = 0; i < kEntities; ++i)
    {
        EntityHandle const entity = server.CreateEntity(u8"n");
        Transforms(server).Add(entity);
        server.SetLocalTransform(
            entity, core::Transform({static_cast<float>(i + 1), 2.0f, 3.0f}, Turn(i % 4), core::Float3::One));
        replication.AssignNetworkId(server, entity, prefab, 0);
    }
    CaptureEntityTransforms(server);
    replication.CaptureStep(server);
    BitWriter writer;
    replication.WriteDelta(1, writer);

    Client client(false);
    scene::Scene& scene = *client.scene;
    int spawned = 0;
    client.replication.SetSpawnHandler(
        [&spawned](scene::Scene& target, core::Guid const&, NetworkId) -> EntityHandle
        {
            ++spawned;
            if (spawned == 3)
                target.RemoveSystem(core::TypeOf<NetworkedTransformComponentManager>().id);
            if (spawned == 6)
                target.AddSystem<NetworkedTransformComponentManager>();
            // Made with its record, as a prefab would be, where there is a manager for it.
            EntityHandle const entity = target.CreateEntity(u8"spawned");
            if (auto* transforms = target.GetSystem<NetworkedTransformComponentManager>())
                transforms->Add(entity);
            return entity;
        });
    BitReader reader(writer.Data());
    client.replication.ApplyDelta(scene, reader, client.buffer, 20.0);
    EXPECT_TRUE(reader.Ok());
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(spawned, kEntities);
    ASSERT_NE(scene.GetSystem<NetworkedTransformComponentManager>(), nullptr);
    // The entities spawned from the sixth on, ids 6 to 8, hold the server's records; the others none.
    std::map<core::u32, Floats> expected;
    for (auto const& [id, floats] : TransformsById(server))
    {
        if (id >= 6)
            expected[id] = floats;
    }
    EXPECT_EQ(TransformsById(scene), expected);
    EXPECT_EQ(Transforms(scene).ComponentCount(), 3u);
}

// Whole bytes after any number of bits, into storage an earlier packet left
// dirty: the same stream as the bytes written one by one.
TEST(ReplicationReferenceWire, WriteBytesAfterAnyBitCountMatchesByteByByteWrites)
{
    std::vector<std::byte> source(150);
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<std::byte>(0xA5 ^ (i * 37));
    BitWriter fast;
    BitWriter plain;
    for (core::u32 lead : {0u, 1u, 7u, 8u, 13u, 16u, 24u, 31u, 32u, 40u, 56u, 63u, 64u, 72u})
    {
        for (std::size_t count : {0u, 1u, 2u, 3u, 5u, 7u, 8u, 9u, 15u, 16u, 17u, 40u, 55u, 63u, 64u, 65u, 150u})
        {
            // Dirty the storage first with ones.
            fast.Reset();
            for (int i = 0; i < 40; ++i)
                fast.WriteU32(0xFFFFFFFFu);
            fast.Reset();
            plain.Reset();
            for (core::u32 b = 0; b < lead; ++b)
            {
                fast.WriteBool((b % 3) == 0);
                plain.WriteBool((b % 3) == 0);
            }
            fast.WriteBytes({source.data(), count});
            for (std::size_t i = 0; i < count; ++i)
                plain.WriteBits(static_cast<core::u32>(source[i]), 8);
            // What follows lands where it should, zeros in between.
            fast.WriteBits(0x5, 3);
            plain.WriteBits(0x5, 3);
            fast.WriteU64(0x0123456789ABCDEFull);
            plain.WriteU64(0x0123456789ABCDEFull);
            EXPECT_EQ(fast.BitCount(), plain.BitCount()) << lead << " " << count;
            EXPECT_EQ(Copy(fast.Data()), Copy(plain.Data())) << lead << " " << count;
        }
    }
}

} // namespace reference
} // namespace
} // namespace foundation::net::testing
