// One fixed step of replication for 2,000 networked entities of which a
// tenth move: the server copies transforms, captures the scene once and
// writes a delta for each of four peers, and a client applies one of them
// and samples interpolation.
// The floor packs the same moved transforms straight into a BitWriter for
// the four peers and reads one copy back.
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Net/Replication/InterpolationBuffer.h"
#include "Foundation/Net/Replication/NetworkComponents.h"
#include "Foundation/Net/Replication/StateReplication.h"
#include "Foundation/Scene/Scene.h"
#include "PeerRatio.h"

#include <bit>
#include <memory>
#include <vector>

namespace
{

using namespace foundation;
using scene::EntityHandle;

constexpr int kEntities = 2000;
// 200 entities move per step. Both benchmarks reach them as index i * 10, from 0 to 1,990, so
// kMoving * 10 must not exceed kEntities.
constexpr int kMoving = kEntities / 10;
constexpr int kPeers = 4;
constexpr double kStepMs = 20.0;

// Two scenes in one process. The server scene holds the 2,000 entities, while the client scene
// starts without any and gets its own from the first delta. The floor uses the same world for its
// entities and Move(), but leaves the client side alone.
struct ReplicationWorld
{
    ReplicationWorld()
    {
        net::RegisterReplicationComponents();
        // The client needs the same systems as the server, since the deltas carry the components
        // that these systems manage.
        for (auto* target : {&server, &client})
        {
            target->AddSystem<net::NetworkComponentManager>();
            target->AddSystem<net::NetworkedTransformComponentManager>();
        }
        for (int i = 0; i < kEntities; ++i)
        {
            EntityHandle const entity = server.CreateEntity(u8"e");
            server.GetSystem<net::NetworkedTransformComponentManager>()->Add(entity);
            // Ids are handed out before any capture, so the first delta can already name every
            // entity.
            serverSide.AssignNetworkId(server, entity, core::Guid(), 0);
            entities.push_back(entity);
        }
    }

    // The x value changes with the step, so no moved transform repeats its last value. Both
    // benchmarks call this inside the timed loop, which puts the same scene cost on both sides.
    void Move(int step)
    {
        for (int i = 0; i < kMoving; ++i)
        {
            float const x = static_cast<float>(step) * 0.1f + static_cast<float>(i);
            server.SetLocalTransform(entities[static_cast<std::size_t>(i) * 10],
                                     core::Transform({x, 1.0f, 2.0f}, core::Quaternion::Identity, core::Float3::One));
        }
    }

    scene::Scene server{core::DefaultAllocator(), u8"server"};
    scene::Scene client{core::DefaultAllocator(), u8"client"};
    net::StateReplication serverSide;
    net::StateReplication clientSide;
    net::InterpolationBuffer buffer;
    std::vector<EntityHandle> entities;
};

void ReplicationStep_Quoravel(benchmark::State& state)
{
    auto world = std::make_unique<ReplicationWorld>();
    net::BitWriter writers[kPeers];
    // The first step spawns everything for every peer: not the steady state.
    int step = 0;
    // One full step, kept in a lambda so that the untimed first step and the timed ones run the
    // same code. It captures by reference and advances step itself.
    auto run = [&]
    {
        ++step;
        world->Move(step);
        // Copies the moved transforms into the networked components. It must come before
        // CaptureStep, which would otherwise see the positions of the previous step.
        net::CaptureEntityTransforms(world->server);
        double const time = step * kStepMs;
        // Captured once, then used for all four deltas, so adding a peer adds a WriteDelta and not
        // another pass of capturing.
        world->serverSide.CaptureStep(world->server);
        for (int peer = 0; peer < kPeers; ++peer)
        {
            writers[peer].Reset();
            // The time travels as the raw 64 bits of the double, so nothing is lost to rounding.
            writers[peer].WriteU64(std::bit_cast<core::u64>(time));
            world->serverSide.WriteDelta(static_cast<core::u32>(peer + 1), writers[peer]);
        }
        net::BitReader reader(writers[0].Data());
        // Steps over the 8-byte time in front of the delta. The value is not needed, as the same
        // time is passed to ApplyDelta directly, but leaving it unread would make ApplyDelta start
        // in the wrong place.
        reader.ReadU64();
        world->clientSide.ApplyDelta(world->client, reader, world->buffer, time);
        // Samples 100 ms behind the newest state, which is five steps of 20 ms: at step 10 the
        // time is 200 and the sample is taken at 100. During the first steps the sample time is
        // zero or negative.
        world->clientSide.SampleInterpolation(world->client, world->buffer, time - 100.0);
        // The mirror of CaptureEntityTransforms, on the client scene. It follows the sampling so
        // that it passes on this step's interpolated values.
        net::ApplyEntityTransforms(world->client);
    };
    run();
    for (auto _ : state)
        run();
    // The size of peer 1's last message, including the 8 bytes of time.
    state.counters["bytes/peer"] = static_cast<double>(writers[0].ByteCount());
}

// Writes the moved entities with no capture, comparison or per-peer state, since it knows in
// advance which ones moved. Each takes a 4-byte id and ten 4-byte floats, so 200 entities make
// 8,800 bytes per peer, plus the time and the count.
void ReplicationStep_BitWriterFloor(benchmark::State& state)
{
    auto world = std::make_unique<ReplicationWorld>();
    net::BitWriter writers[kPeers];
    std::vector<net::NetworkedTransform> received(kMoving);
    int step = 0;
    for (auto _ : state)
    {
        ++step;
        world->Move(step);
        for (int peer = 0; peer < kPeers; ++peer)
        {
            net::BitWriter& writer = writers[peer];
            writer.Reset();
            writer.WriteU64(std::bit_cast<core::u64>(step * kStepMs));
            writer.WriteVarU32(kMoving);
            for (int i = 0; i < kMoving; ++i)
            {
                EntityHandle const entity = world->entities[static_cast<std::size_t>(i) * 10];
                core::Transform const local = world->server.GetLocalTransform(entity);
                // Stands in for a network id, counted from 1: i = 3 writes 31 for the entity at
                // index 30.
                writer.WriteU32(static_cast<core::u32>(i * 10 + 1));
                // Reads x, y and z through one pointer, which depends on the three floats lying
                // next to each other.
                float const* floats = &local.position.x;
                for (int f = 0; f < 3; ++f)
                    writer.WriteFloat(floats[f]);
                // Position, rotation and scale make 3 + 4 + 3 = 10 floats. The reading loop below
                // expects this number in this order.
                writer.WriteFloat(local.rotation.x);
                writer.WriteFloat(local.rotation.y);
                writer.WriteFloat(local.rotation.z);
                writer.WriteFloat(local.rotation.w);
                writer.WriteFloat(local.scale.x);
                writer.WriteFloat(local.scale.y);
                writer.WriteFloat(local.scale.z);
            }
        }
        net::BitReader reader(writers[0].Data());
        reader.ReadU64();
        core::u32 const count = reader.ReadVarU32();
        // The count comes from the stream, yet it equals kMoving, the size of received, because
        // the loop above wrote it. Changing one without the other would index past the end.
        for (core::u32 i = 0; i < count; ++i)
        {
            reader.ReadU32();
            // Fills position, rotation and scale in one run of ten floats. This depends on
            // NetworkedTransform keeping them in that order without gaps.
            float* floats = &received[i].position.x;
            for (int f = 0; f < 10; ++f)
                floats[f] = reader.ReadFloat();
        }
        benchmark::DoNotOptimize(received.data());
    }
    state.counters["bytes/peer"] = static_cast<double>(writers[0].ByteCount());
}

} // namespace

BENCHMARK(ReplicationStep_Quoravel)->Name("ReplicationStep/Quoravel")->Unit(benchmark::kMicrosecond);
BENCHMARK(ReplicationStep_BitWriterFloor)->Name("ReplicationStep/BitWriterFloor")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
