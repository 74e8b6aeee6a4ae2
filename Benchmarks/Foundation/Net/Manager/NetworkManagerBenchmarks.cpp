// One fixed step of a server with 32 clients and 500 networked entities, a
// tenth of which move each step: the manager captures and sends every
// client's delta (UpdateReplication) and runs its transport (UpdateTransport)
// over the simulated network. The floor is ENet sending the same bytes per
// client each step, reliably, to 32 peers on loopback UDP. The clients'
// side (taking the deltas, acknowledging) runs untimed on both sides.
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Net/Manager/NetworkManager.h"
#include "Foundation/Net/Replication/NetworkComponents.h"
#include "Foundation/Net/SimDatagramNetwork.h"
#include "Foundation/Scene/Scene.h"
#include "PeerRatio.h"

#include <chrono>
#include <enet/enet.h>
#include <memory>
#include <vector>

namespace
{

using namespace foundation;

// With 500 entities kMoving is 50, and Move() picks them with a stride of 10, so the highest index
// it touches is 490. Raising kMoving without changing that stride would run past the end of the
// entity list.
constexpr int kClients = 32;
constexpr int kEntities = 500;
constexpr int kMoving = kEntities / 10;
constexpr float kStepMs = 16.0f;

// The server's socket, counting the bytes it sends.
class CountingSocket final : public net::IDatagramSocket
{
public:
    explicit CountingSocket(net::IDatagramSocket& inner) : m_inner(inner) {}
    // Sizes are added up before the datagram goes on, one running total for all clients. Whatever
    // the server's transport sends through this socket is counted, not just the deltas; what it
    // receives is not.
    void Send(net::DatagramEndpoint const& to, core::Span<std::byte const> bytes) override
    {
        sent += bytes.Size();
        m_inner.Send(to, bytes);
    }
    bool Receive(net::DatagramEndpoint& from, core::Array<std::byte>& out) override
    {
        return m_inner.Receive(from, out);
    }
    net::DatagramEndpoint LocalEndpoint() const override { return m_inner.LocalEndpoint(); }

    core::usize sent = 0;

private:
    // Borrowed, not owned: the wrapped socket has to outlive this object.
    net::IDatagramSocket& m_inner;
};

// The simulated network, the server and its 32 clients in one process, all driven from the calling
// thread. Member order matters: serverSocket is made from network, and server is built on
// serverSocket, so those three must stay declared in that order.
struct ManagerWorld
{
    ManagerWorld()
    {
        net::RegisterReplicationComponents();
        // Both systems have to be in the scene before the loop below, which fetches them by type
        // to add a component to every entity.
        scene.AddSystem<net::NetworkComponentManager>();
        scene.AddSystem<net::NetworkedTransformComponentManager>();
        for (int i = 0; i < kEntities; ++i)
        {
            scene::EntityHandle const entity = scene.CreateEntity(u8"e");
            scene.GetSystem<net::NetworkComponentManager>()->Add(entity);
            scene.GetSystem<net::NetworkedTransformComponentManager>()->Add(entity);
            entities.push_back(entity);
        }
        server.StartServer(true);
        server.SetReplicatedScene(&scene);
        for (int i = 0; i < kClients; ++i)
        {
            clients.push_back(std::make_unique<net::NetworkManager>(*network.CreateSocket(), net::ReliableConfig{}));
            clients.back()->ConnectTo(serverSocket.LocalEndpoint());
        }
    }

    // Runs up to 2,000 rounds of client update, server update and network advance, and returns
    // false if the handshakes have not finished by then. The scene does not move here and no
    // replication is captured.
    bool Connect()
    {
        for (int i = 0; i < 2000; ++i)
        {
            Clients();
            server.UpdateTransport(1.0f, {});
            network.Advance(1.0f);
            // Both ends must agree: the server has to list 32 peers and each client exactly one.
            // Checking the server alone could end the loop while a client was still waiting for
            // its answer.
            bool up = server.Session().Peers().Size() == kClients;
            for (auto const& client : clients)
                up = up && client->Session().Peers().Size() == 1;
            if (up)
                return true;
        }
        return false;
    }

    // Gives every tenth entity a new x that depends on the step, so each step really changes 50
    // transforms. For step 3 and i = 2, entity 20 goes to x = 0.3 + 2 = 2.3. Calling it twice with
    // the same step would set the same values again and leave nothing new to replicate.
    void Move(int step)
    {
        for (int i = 0; i < kMoving; ++i)
        {
            float const x = static_cast<float>(step) * 0.1f + static_cast<float>(i);
            scene.SetLocalTransform(entities[static_cast<std::size_t>(i) * 10],
                                    core::Transform({x, 1.0f, 2.0f}, core::Quaternion::Identity, core::Float3::One));
        }
    }

    // The timed part.
    void ServerStep(int step)
    {
        // The move comes before the capture, or this step's positions would go out a step late.
        // Its cost is part of the timed work.
        Move(step);
        server.UpdateReplication();
        server.UpdateTransport(kStepMs, {});
    }

    // The untimed part: the deltas arrive, the clients acknowledge them.
    void Deliver()
    {
        // Simulated time moves on by a whole step before the clients read, so datagrams that fall
        // due within the step are there for them to take.
        network.Advance(kStepMs);
        Clients();
    }

    void Clients()
    {
        for (auto const& client : clients)
            client->UpdateTransport(kStepMs, {});
    }

    net::SimDatagramNetwork network{core::DefaultAllocator(), net::SimConditions{}};
    CountingSocket serverSocket{*network.CreateSocket()};
    net::NetworkManager server{serverSocket, net::ReliableConfig{}};
    std::vector<std::unique_ptr<net::NetworkManager>> clients;
    scene::Scene scene{core::DefaultAllocator(), u8"server"};
    std::vector<scene::EntityHandle> entities;
};

// The server's bytes per client in a steady step, for ENet to send.
std::size_t g_bytesPerClient = 0;

// Has to run before ServerStep_Enet, which sends as many bytes as this function leaves in
// g_bytesPerClient. Each call builds a fresh world, and the last completed call's figure is the
// one that stays.
void ServerStep_Quoravel(benchmark::State& state)
{
    auto world = std::make_unique<ManagerWorld>();
    if (!world->Connect())
    {
        state.SkipWithError("the clients did not connect over the simulated network");
        return;
    }
    // The first steps spawn everything for every client: not the steady state.
    int step = 0;
    for (; step < 10; ++step)
    {
        world->ServerStep(step);
        world->Deliver();
    }
    // Drops the bytes of the handshake and of the ten warm-up steps, so that the average covers
    // the timed steps alone.
    world->serverSocket.sent = 0;
    std::int64_t steps = 0;
    for (auto _ : state)
    {
        // The warm-up leaves step at 10 and the increment comes first, so the first timed step is
        // 11. Skipping a number does no harm, since Move() only needs a value different from the
        // last.
        world->ServerStep(++step);
        state.PauseTiming();
        world->Deliver();
        ++steps;
        state.ResumeTiming();
    }
    // Integer division, rounding down: 3,200,000 bytes over 100 steps are 3,200,000 / (100 * 32) =
    // 1,000 bytes per client and step.
    g_bytesPerClient = world->serverSocket.sent / static_cast<std::size_t>(steps * kClients);
    state.counters["bytes/client"] = static_cast<double>(g_bytesPerClient);
}

// Owns the ENet library's initialization, one server host and the client hosts. The entries in
// peers belong to the server host and are not freed separately.
struct EnetWorld
{
    bool Connect()
    {
        if (enet_initialize() != 0)
            return false;
        ENetAddress address{};
        address.host = ENET_HOST_ANY;
        // Port 0 lets the system choose a free port. ENet stores the chosen one in the host's
        // address, which is where the clients' target port is read from below.
        address.port = 0;
        server = enet_host_create(&address, kClients, 2, 0, 0);
        if (server == nullptr)
            return false;
        ENetAddress target{};
        enet_address_set_host(&target, "127.0.0.1");
        target.port = server->address.port;
        for (int i = 0; i < kClients; ++i)
        {
            ENetHost* client = enet_host_create(nullptr, 1, 2, 0, 0);
            if (client == nullptr)
                return false;
            // Stored at once, so that the destructor frees the hosts already made if a later one
            // cannot be created.
            clients.push_back(client);
            // This just starts the handshake; it completes in the loop below, where both ends must
            // be serviced in turn because they share one thread.
            enet_host_connect(client, &target, 2, 0);
        }
        // Bounded by time, not by rounds: on a loaded machine 33 hosts serviced
        // in one thread can take far longer than a fixed number of rounds.
        int connected = 0;
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (connected < kClients && std::chrono::steady_clock::now() < deadline)
        {
            ENetEvent event;
            // A timeout of 0 makes the call poll without blocking, and a positive result means one
            // event was filled in, so the loop drains what is waiting.
            while (enet_host_service(server, &event, 0) > 0)
                if (event.type == ENET_EVENT_TYPE_CONNECT)
                {
                    peers.push_back(event.peer);
                    ++connected;
                }
            Clients();
        }
        return connected == kClients;
    }

    // Servicing a client also sends its acknowledgements. A received packet belongs to the caller,
    // so it is destroyed here or it would leak on each step.
    void Clients()
    {
        for (ENetHost* client : clients)
        {
            ENetEvent event;
            while (enet_host_service(client, &event, 0) > 0)
                if (event.type == ENET_EVENT_TYPE_RECEIVE)
                    enet_packet_destroy(event.packet);
        }
    }

    ~EnetWorld()
    {
        for (ENetHost* client : clients)
            enet_host_destroy(client);
        if (server != nullptr)
            enet_host_destroy(server);
        enet_deinitialize();
    }

    ENetHost* server = nullptr;
    std::vector<ENetHost*> clients;
    std::vector<ENetPeer*> peers;
};

void ServerStep_Enet(benchmark::State& state)
{
    // Zero means that no measurement exists, for instance because a filter left the other
    // benchmark out or its clients did not connect.
    if (g_bytesPerClient == 0)
    {
        state.SkipWithError("the manager's step ran first to measure its bytes");
        return;
    }
    EnetWorld world;
    if (!world.Connect())
    {
        state.SkipWithError("ENet's clients did not connect on loopback");
        return;
    }
    std::vector<std::byte> const bytes(g_bytesPerClient, std::byte{0x5A});
    for (auto _ : state)
    {
        // ENet copies the bytes into a new packet for each peer, so the 32 sends share the source
        // buffer but not a packet.
        for (ENetPeer* peer : world.peers)
            enet_peer_send(peer, 1, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
        ENetEvent event;
        // Sends what is queued and takes in the acknowledgements from the previous step. The
        // clients send no messages of their own, so there is no received packet to destroy here.
        while (enet_host_service(world.server, &event, 0) > 0)
        {
        }
        // Pushes out what is still queued before the clock stops, so that sending is not left to
        // untimed code.
        enet_host_flush(world.server);
        state.PauseTiming();
        world.Clients();
        state.ResumeTiming();
    }
    state.counters["bytes/client"] = static_cast<double>(g_bytesPerClient);
}

} // namespace

// The order of these two registrations matters: Google Benchmark runs in registration order by
// default, and the ENet case needs the byte count from the first.
BENCHMARK(ServerStep_Quoravel)->Name("ServerStep/Quoravel")->Unit(benchmark::kMicrosecond);
BENCHMARK(ServerStep_Enet)->Name("ServerStep/ENet")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
