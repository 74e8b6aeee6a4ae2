// A server scene and a client scene in one process over two sessions on the
// simulated network: entities appear on the client and follow the server
// the interpolation delay behind.
#include "Foundation/Net/NetSession.h"
#include "Foundation/Net/Replication/InterpolationBuffer.h"
#include "Foundation/Net/Replication/Support/NetScene.h"
#include "Foundation/Net/SimDatagramNetwork.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <vector>
#include <gtest/gtest.h>

namespace foundation::net::testing
{
namespace
{

using scene::EntityHandle;

constexpr float kStepMs = 20.0f;
constexpr double kDelayMs = 100.0;
// Units per millisecond of network time.
constexpr double kSpeed = 0.01;

TEST(ReplicationEndToEnd, EntitiesFollowTheServerBehindTheDelayOverALossyNetwork)
{
    SimConditions conditions;
    conditions.latencyMs = 50.0f;
    conditions.lossChance = 0.05f;
    conditions.seed = 127;
    SimDatagramNetwork network(core::DefaultAllocator(), conditions);
    SimDatagramSocket* serverSocket = network.CreateSocket();
    SimDatagramSocket* clientSocket = network.CreateSocket();
    NetSession server(*serverSocket, ReliableConfig{});
    NetSession client(*clientSocket, ReliableConfig{});
    server.SetFixedStepMs(kStepMs);
    client.SetFixedStepMs(kStepMs);
    server.StartServer(true);
    client.Connect(serverSocket->LocalEndpoint());

    auto serverScene = MakeNetScene();
    auto clientScene = MakeNetScene();
    StateReplication serverSide;
    StateReplication clientSide;
    InterpolationBuffer buffer;
    core::Guid const prefab(0xABCDull, 0x1234ull);
    int spawned = 0;
    clientSide.SetSpawnHandler(
        [&](scene::Scene& scene, core::Guid const& guid, NetworkId)
        {
            EXPECT_EQ(guid, prefab);
            ++spawned;
            return scene.CreateEntity(u8"prefab instance");
        });

    core::Guid const authoredId(3, 4);
    EntityHandle const mover = serverScene->CreateEntity(authoredId, u8"mover");
    Network(*serverScene).Add(mover);
    Transforms(*serverScene).Add(mover);
    EntityHandle const mirror = clientScene->CreateEntity(authoredId, u8"mover");
    Network(*clientScene).Add(mirror);
    Transforms(*clientScene).Add(mirror);
    serverSide.AssignSceneNetworkIds(*serverScene);
    clientSide.RegisterAuthoredEntities(*clientScene);
    NetworkId const moverId = Network(*serverScene).Get(mover)->id;

    EntityHandle instance;
    NetworkId instanceId;
    std::vector<double> errors;
    // The errors of the samples whose time the client already holds a delta
    // at or after: the stream was not held by a loss.
    std::vector<double> flowing;
    double newest = -1e9;
    double stopTime = 0.0;
    for (int step = 0; step < 400; ++step)
    {
        network.Advance(kStepMs);
        server.Update(kStepMs);
        client.Update(kStepMs);

        // The entities move for 250 steps, then stand still.
        double const serverTime = step < 250 ? server.NetworkTimeMs() : stopTime;
        stopTime = serverTime;
        auto place = [&](EntityHandle entity, double offset)
        {
            serverScene->SetLocalTransform(entity, core::Transform({static_cast<float>(kSpeed * serverTime + offset), 0, 0},
                                                                   core::Quaternion::Identity, core::Float3::One));
        };
        place(mover, 0.0);
        if (step == 60)
        {
            instance = serverScene->CreateEntity(u8"spawned");
            Transforms(*serverScene).Add(instance);
            instanceId = serverSide.AssignNetworkId(*serverScene, instance, prefab, 0);
        }
        if (!instance.IsNull())
            place(instance, 100.0);
        CaptureEntityTransforms(*serverScene);
        for (NetPeer const& peer : server.Peers())
        {
            BitWriter writer;
            writer.WriteU64(std::bit_cast<core::u64>(serverTime));
            if (serverSide.CaptureDelta(*serverScene, peer.id, writer) != 0)
                server.Send(peer.id, StateReplication::kReplicationChannel, writer.Data(), Reliability::ReliableOrdered);
        }

        NetEvent event;
        while (client.PollEvent(event))
        {
            if (event.kind != NetEventKind::Message || event.channel != StateReplication::kReplicationChannel)
                continue;
            BitReader reader({event.data.Data(), event.data.Size()});
            double const time = std::bit_cast<double>(reader.ReadU64());
            clientSide.ApplyDelta(*clientScene, reader, buffer, time);
            newest = std::max(newest, time);
        }
        double const renderTime = client.NetworkTimeMs() - kDelayMs;
        clientSide.SampleInterpolation(*clientScene, buffer, renderTime);
        ApplyEntityTransforms(*clientScene);

        if (step >= 100 && step < 250 && client.HasClockSync())
        {
            double const expected = kSpeed * renderTime;
            double const moverError = std::fabs(clientScene->GetLocalTransform(mirror).position.x - expected);
            EntityHandle const copy = clientSide.FindEntity(instanceId);
            ASSERT_TRUE(clientScene->IsValid(copy));
            double const copyError = std::fabs(clientScene->GetLocalTransform(copy).position.x - (expected + 100.0));
            errors.push_back(moverError);
            errors.push_back(copyError);
            if (newest >= renderTime)
            {
                flowing.push_back(moverError);
                flowing.push_back(copyError);
            }
        }
    }
    ASSERT_GT(errors.size(), 200u);
    std::vector<double> sorted = errors;
    std::sort(sorted.begin(), sorted.end());
    double const median = sorted[sorted.size() / 2];
    double const p90 = sorted[sorted.size() * 9 / 10];
    std::printf("interpolation error over %zu samples: median %.4f, 90th percentile %.4f, worst %.4f units "
                "(%.1f ms of motion at worst); %zu samples of a flowing stream\n",
                sorted.size(), median, p90, sorted.back(), sorted.back() / kSpeed, flowing.size());
    EXPECT_EQ(spawned, 1);
    EXPECT_EQ(clientSide.FindEntity(moverId), mirror) << "the authored entity is the one the server moves";
    // Between losses the client shows exactly where the server was 100 ms
    // earlier. A lost datagram holds the ordered stream until its resend;
    // the client then keeps the newest state it has (no extrapolation). With
    // 5% loss and resends 1.5 round trips (180 ms) later, about half the
    // samples fall in such a hold: the median sits on that edge, so the
    // samples of a flowing stream are the ones held to be exact.
    ASSERT_GT(flowing.size(), 100u);
    EXPECT_LT(*std::max_element(flowing.begin(), flowing.end()), 0.01);
    // Once the server stands still every copy settles on its last place.
    EXPECT_NEAR(clientScene->GetLocalTransform(mirror).position.x, kSpeed * stopTime, 1e-3);
    EXPECT_NEAR(clientScene->GetLocalTransform(clientSide.FindEntity(instanceId)).position.x,
                kSpeed * stopTime + 100.0, 1e-3);
}

} // namespace
} // namespace foundation::net::testing
