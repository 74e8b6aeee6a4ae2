// Servers and clients of the network manager talking over loopback UDP, and
// the WebSocket sides that the manager now makes.
#include "Foundation/Net/Manager/NetworkManager.h"
#include "Foundation/Net/NetSession.h"
#include "Foundation/Net/Replication/NetworkComponents.h"
#include "Foundation/Net/SimDatagramNetwork.h"
#include "Foundation/Net/TcpSocket.h"
#include "Foundation/Net/WebSocket/WebSocketServerGateway.h"
#include "Foundation/Profiler/Profiler.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Tls/MbedTlsBackend.h"
#include "Support/LogCapture.h"
#include "Support/StdText.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace foundation;
using net::NetworkManager;
using net::ReliableConfig;

// Updates the managers' transports until `done` or about 5 s.
template <class Done>
bool UpdateUntil(std::vector<NetworkManager*> const& managers, Done const& done, int steps = 2500)
{
    // The condition is tested before each round, so one that already holds costs no update, and
    // once more at the end for the last round's effect. A round moves the managers' time by 2 ms,
    // so the default 2500 rounds are 5000 ms for their time-outs, while the sleep lets real
    // datagrams arrive.
    for (int i = 0; i < steps; ++i)
    {
        if (done())
            return true;
        for (NetworkManager* manager : managers)
            manager->UpdateTransport(2.0f, {});
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Joins over plain UDP on loopback. No TLS backend is passed, which is enough for an address
// without a wss scheme.
core::UniquePtr<NetworkManager> Join(core::u16 port, ReliableConfig const& config = {})
{
    return NetworkManager::JoinServer(core::DefaultAllocator(), u8"127.0.0.1", port, config, nullptr,
                                      net::TlsTrust::System());
}

struct Reports
{
    // Reports in the order they came: true for a join or false for a leave, then the player's id.
    std::vector<std::pair<bool, core::u32>> seen;
    NetworkManager::PlayerEvents Recorder()
    {
        // The returned callback points back at this object, so the object must stay alive and in
        // place for as long as the manager can still report.
        return [this](bool joined, core::u32 player) { seen.emplace_back(joined, player); };
    }
};

TEST(NetworkManagerLoopback, AGatewayPortIsReportedBesideTheUdpPort)
{
    // The gateway needs a definite port number, since 0 means no gateway. The probe lets the
    // system pick a free one, and the inner scope closes the probe so that the gateway can bind
    // the same number.
    core::u16 free = 0;
    {
        net::TcpListener probe(0, true);
        free = probe.BoundPort();
    }
    core::UniquePtr<NetworkManager> server =
        NetworkManager::HostServer(core::DefaultAllocator(), 0, false, ReliableConfig{}, free, nullptr);
    ASSERT_TRUE(server);
    EXPECT_NE(server->BoundPort(), 0);
    EXPECT_EQ(server->WebSocketBoundPort(), free);
    EXPECT_TRUE(server->Session().IsServer());
}

TEST(NetworkManagerLoopback, TlsFailuresAreLoggedWithTheirReason)
{
    core::UniquePtr<net::ITlsBackend> const tls = net::CreateMbedTlsBackend(core::DefaultAllocator());
    net::WebSocketTls settings;
    settings.backend = tls.Get();
    // Neither text is PEM, so any attempt to open a gateway with these settings must fail at the
    // certificate, which is read first.
    settings.server.certificatePem = core::BasicString<char8_t>(u8"not a certificate");
    settings.server.privateKeyPem = core::BasicString<char8_t>(u8"not a key");
    {
        foundation::testing::LogCapture log;
        // With gateway port 0 the bad settings are not touched: the server is made and nothing is
        // logged. The same settings with port 40000 below make hosting fail.
        EXPECT_FALSE(NetworkManager::HostServer(core::DefaultAllocator(), 0, false, ReliableConfig{}, 0, &settings) ==
                     nullptr) << "no gateway was asked for";
        EXPECT_TRUE(log.lines.empty());
    }
    foundation::testing::LogCapture log;
    EXPECT_FALSE(NetworkManager::HostServer(core::DefaultAllocator(), 0, false, ReliableConfig{}, 40000, &settings));
    std::vector<std::string> const errors = log.Messages(core::LogLevel::Error, "Net");
    ASSERT_EQ(errors.size(), 1u);
    // `rfind` from position 0 tests for a prefix. The rest of the message is the backend's own
    // wording, so it is left out of the comparison.
    EXPECT_EQ(errors[0].rfind("the wss gateway did not open: the certificate chain could not be read: ", 0), 0u)
        << errors[0];

    foundation::testing::LogCapture joinLog;
    EXPECT_FALSE(NetworkManager::JoinServer(core::DefaultAllocator(), u8"wss://127.0.0.1", 7778, ReliableConfig{},
                                            nullptr, net::TlsTrust::System()));
    EXPECT_EQ(joinLog.Messages(core::LogLevel::Error, "Net"),
              std::vector<std::string>{"could not join 127.0.0.1: wss needs a TLS backend, and none was given"});
    // With a back end the wss client is made (nothing listens: it fails later).
    EXPECT_TRUE(NetworkManager::JoinServer(core::DefaultAllocator(), u8"wss://127.0.0.1", 7778, ReliableConfig{},
                                           tls.Get(), net::TlsTrust::System()));
}

TEST(NetworkManagerLoopback, AnUnresolvableHostStillJoinsAndLeavesAfterTheTimeOut)
{
    ReliableConfig quick;
    // The short time-out keeps the test quick: at 2 ms an update, 50 ms pass in about 25 rounds.
    quick.timeoutMs = 50.0f;
    core::UniquePtr<NetworkManager> client = NetworkManager::JoinServer(
        core::DefaultAllocator(), u8"no-such-host.invalid", 7777, quick, nullptr, net::TlsTrust::System());
    ASSERT_TRUE(client);
    Reports reports;
    client->SetPlayerEvents(reports.Recorder());
    ASSERT_TRUE(UpdateUntil({client.Get()}, [&] { return !reports.seen.empty(); }));
    // The only report is a leave with id 0, because the client was never welcomed and so has no
    // id. Code that handles leaves must therefore cope with one that no join came before.
    EXPECT_EQ(reports.seen, (std::vector<std::pair<bool, core::u32>>{{false, 0u}}));
}

TEST(NetworkManagerLoopback, JoinsAreReportedOnceAndHeldClientsWaitForTheirReady)
{
    core::UniquePtr<NetworkManager> server =
        NetworkManager::HostServer(core::DefaultAllocator(), 0, false, ReliableConfig{}, 0, nullptr);
    ASSERT_TRUE(server);
    // This is set before any client joins, so the client is held from its first moment and stays
    // so until its ready byte arrives.
    server->SetWaitForReady(true);
    Reports serverReports;
    server->SetPlayerEvents(serverReports.Recorder());
    core::UniquePtr<NetworkManager> client = Join(server->BoundPort());
    ASSERT_TRUE(client);
    Reports clientReports;
    client->SetPlayerEvents(clientReports.Recorder());
    // Before the connection is up the ready byte goes nowhere.
    client->SendReady();
    server->SendReady();

    std::vector<core::u32> calls;
    client->Rpc().On(u8"ping", [&](core::u32 peer, net::BitReader&) { calls.push_back(peer); });
    ASSERT_TRUE(UpdateUntil({server.Get(), client.Get()},
                            [&] { return !serverReports.seen.empty() && !clientReports.seen.empty(); }));
    // The client learns this id from the server, so both sides must report the same number. 0
    // would mean that no id has arrived yet.
    core::u32 const id = client->Session().LocalPeer();
    ASSERT_NE(id, 0u);
    EXPECT_EQ(serverReports.seen, (std::vector<std::pair<bool, core::u32>>{{true, id}}));
    EXPECT_EQ(clientReports.seen, (std::vector<std::pair<bool, core::u32>>{{true, id}}));
    EXPECT_TRUE(server->IsHeld(id));

    // A held client still gets remote calls.
    net::RpcTable::Call(server->Session(), id, u8"ping", {}, net::Reliability::ReliableOrdered);
    ASSERT_TRUE(UpdateUntil({server.Get(), client.Get()}, [&] { return !calls.empty(); }));
    // Checked again after a full exchange in both directions, which gives a wrongly queued ready
    // byte time to arrive.
    EXPECT_TRUE(server->IsHeld(id)) << "the early ready bytes released the client";

    client->SendReady();
    ASSERT_TRUE(UpdateUntil({server.Get(), client.Get()}, [&] { return !server->IsHeld(id); }));
    // The condition is always false and the step limit is 1, so each call is exactly one update.
    // Fifty of them give a second join report time to show up.
    for (int i = 0; i < 50; ++i)
        UpdateUntil({server.Get(), client.Get()}, [] { return false; }, 1);
    EXPECT_EQ(clientReports.seen.size(), 1u) << "a client reports its own join once";

    // Destruction says goodbye: the server hears of it long before a time-out.
    client.Reset();
    // 1000 rounds at 2 ms are 2000 ms of server time. The server is now updated alone, as the
    // client no longer exists.
    ASSERT_TRUE(UpdateUntil({server.Get()}, [&] { return serverReports.seen.size() == 2; }, 1000));
    EXPECT_EQ(serverReports.seen.back(), std::make_pair(false, id));
}

// Over the simulated network: what the server's replication step captured
// for a client shows in what a fresh capture against its baseline still finds
// (every entity when nothing was sent, none after a full delta).
TEST(NetworkManagerReplication, AHeldClientGetsNoDeltaUntilItsReadyAndAReadyAfterThatStartsItOver)
{
    net::RegisterReplicationComponents();
    scene::Scene world(core::DefaultAllocator(), u8"server");
    world.AddSystem<net::NetworkComponentManager>();
    world.AddSystem<net::NetworkedTransformComponentManager>();
    // Three entities, each with both components, are what the counts of 3 further down refer to.
    for (int i = 0; i < 3; ++i)
    {
        scene::EntityHandle const entity = world.CreateEntity(u8"e");
        world.GetSystem<net::NetworkComponentManager>()->Add(entity);
        world.GetSystem<net::NetworkedTransformComponentManager>()->Add(entity);
    }
    net::SimDatagramNetwork network(core::DefaultAllocator(), net::SimConditions{});
    net::SimDatagramSocket* serverSocket = network.CreateSocket();
    NetworkManager server(*serverSocket, ReliableConfig{});
    NetworkManager client(*network.CreateSocket(), ReliableConfig{});
    server.StartServer(true);
    server.SetWaitForReady(true);
    // No scene yet: a step sends nothing and captures nothing.
    server.UpdateReplication();
    server.SetReplicatedScene(&world);
    client.ConnectTo(serverSocket->LocalEndpoint());
    // One step is one simulated millisecond: the network delivers first, then both managers read
    // and answer. No real time passes, so the test doesn't depend on the machine's speed.
    auto pump = [&](int steps)
    {
        for (int i = 0; i < steps; ++i)
        {
            network.Advance(1.0f);
            server.UpdateTransport(1.0f, {});
            client.UpdateTransport(1.0f, {});
        }
    };
    for (int i = 0; i < 500 && client.Session().LocalPeer() == 0; ++i)
        pump(1);
    core::u32 const id = client.Session().LocalPeer();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(server.IsHeld(id));
    // Runs a real capture into a writer that is thrown away and returns how many entities it
    // wrote. It is not a plain query: the capture also moves this client's baseline, so a second
    // probe in a row would not give the same answer.
    auto stillToSend = [&]
    {
        net::BitWriter probe;
        return server.Replication().CaptureDelta(world, id, probe);
    };

    server.UpdateReplication();
    EXPECT_EQ(stillToSend(), 3u) << "the held client got a delta";
    // The probe above has just recorded a baseline for data that the client never received.
    // Without forgetting it, the step after the ready would find nothing new to send.
    server.Replication().ForgetPeer(id);

    client.SendReady();
    pump(20);
    ASSERT_FALSE(server.IsHeld(id));
    server.UpdateReplication();
    // Zero is the proof that the step itself captured all three entities, since nothing else has
    // touched the baseline since it was forgotten.
    EXPECT_EQ(stillToSend(), 0u) << "the released client got no full delta";

    // A ready from a client that is not held resets its baseline.
    client.SendReady();
    pump(20);
    EXPECT_EQ(stillToSend(), 3u);
}

// A client without a scene keeps the replication it is sent, but only up to
// its bound: past it a warning, once, and the rest goes; a scene set later
// takes what was kept and the client holds nothing more.
TEST(NetworkManagerReplication, AClientWithoutASceneKeepsReplicationUpToItsBound)
{
    net::RegisterReplicationComponents();
    net::SimDatagramNetwork network(core::DefaultAllocator(), net::SimConditions{});
    net::SimDatagramSocket* serverSocket = network.CreateSocket();
    NetworkManager server(*serverSocket, ReliableConfig{});
    NetworkManager client(*network.CreateSocket(), ReliableConfig{});
    server.StartServer(true);
    client.ConnectTo(serverSocket->LocalEndpoint());
    auto pump = [&](int steps)
    {
        for (int i = 0; i < steps; ++i)
        {
            network.Advance(1.0f);
            server.UpdateTransport(1.0f, {});
            client.UpdateTransport(1.0f, {});
        }
    };
    for (int i = 0; i < 500 && client.Session().LocalPeer() == 0; ++i)
        pump(1);
    ASSERT_NE(client.Session().LocalPeer(), 0u);
    // There is a single client, so the first peer is the right one.
    core::u32 const peer = server.Session().Peers()[0].id;
    // Messages of the largest size, each a time and no entries after it.
    std::vector<std::byte> message(ReliableConfig{}.maxMessageBytes, std::byte{0});
    // The division rounds down, so `fit` is the number of whole messages that stay within the
    // bound. The loop sends two more than that: the first must raise the warning and the second
    // must not raise another.
    core::usize const fit = NetworkManager::kMaxHeldReplicationBytes / message.size();
    foundation::testing::LogCapture log;
    for (core::usize sent = 0; sent < fit + 2; ++sent)
    {
        // What the server sends on this channel is taken by the client as replication, though the
        // constant is named for the ready byte that goes the other way.
        ASSERT_TRUE(server.Session().Send(peer, NetworkManager::kReadyChannel, {message.data(), message.size()},
                                          net::Reliability::ReliableOrdered));
        // Waits for each message before sending the next, so that they don't pile up in the
        // sender. The target stops at `fit` messages, because the two extra ones never add to the
        // held bytes and waiting for them would use up all 2000 steps.
        core::usize const want = std::min(sent + 1, fit) * message.size();
        for (int i = 0; i < 2000 && client.HeldReplicationBytes() < want; ++i)
            pump(1);
    }
    // The loop doesn't wait for the extra messages, so they get time here to arrive and be dropped
    // before the checks.
    pump(50);
    EXPECT_EQ(client.HeldReplicationBytes(), fit * message.size());
    // Comparing the whole list also proves that two dropped messages gave one warning and no more.
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Net"),
              (std::vector<std::string>{"replication held for a scene passed " +
                                        std::to_string(NetworkManager::kMaxHeldReplicationBytes) +
                                        " B; later messages are dropped"}));
    scene::Scene world(core::DefaultAllocator(), u8"client");
    world.AddSystem<net::NetworkComponentManager>();
    // Setting the scene hands over the held messages at once: the count is 0 right after the call,
    // with no update in between.
    client.SetReplicatedScene(&world);
    EXPECT_EQ(client.HeldReplicationBytes(), 0u);
}

TEST(NetworkManagerReplication, BothStepsAreTimedUnderTheirNames)
{
    net::SimDatagramNetwork network(core::DefaultAllocator(), net::SimConditions{});
    NetworkManager server(*network.CreateSocket(), ReliableConfig{});
    server.StartServer(true);
    // The profiler is one object for the whole process, so it is disarmed at the end to keep later
    // tests from being recorded.
    profiler::Profiler& profiler = profiler::Profiler::Get();
    profiler.Arm();
    // Both steps must run between `BeginFrame` and `EndFrame`, because the test reads the scopes
    // of the latest finished frame.
    profiler.BeginFrame();
    server.UpdateTransport(1.0f, {});
    server.UpdateReplication();
    profiler.EndFrame();
    std::vector<std::string> names;
    // Without a finished frame the list stays empty and the comparison fails, so no null pointer
    // is followed.
    if (profiler::FrameRecord const* frame = profiler.LatestFrame())
        for (profiler::ThreadFrame const& thread : frame->threads)
            for (profiler::ScopeEvent const& event : thread.events)
                names.push_back(foundation::testing::Text(profiler.NameOf(event.nameId)));
    profiler.Disarm();
    // The exact comparison covers the order as well, and would also fail if either step opened a
    // second named scope.
    EXPECT_EQ(names, (std::vector<std::string>{"Net.Transport", "Net.Replication"}));
}

TEST(NetworkManagerLoopback, AHandlerThatClosesTheManagerEndsTheEventLoop)
{
    core::UniquePtr<NetworkManager> server =
        NetworkManager::HostServer(core::DefaultAllocator(), 0, false, ReliableConfig{}, 0, nullptr);
    ASSERT_TRUE(server);
    core::UniquePtr<NetworkManager> first = Join(server->BoundPort());
    core::UniquePtr<NetworkManager> second = Join(server->BoundPort());
    // Both connect before the server looks at its events.
    ASSERT_TRUE(UpdateUntil({first.Get(), second.Get()},
                            [&]
                            {
                                // Updates the server's session directly and not its manager. The
                                // connections are made, but their events stay queued, so one
                                // manager update later finds two of them waiting.
                                server->Session().Update(2.0f);
                                return first->Session().PeerCount() == 1 && second->Session().PeerCount() == 1;
                            }));
    int reports = 0;
    server->SetPlayerEvents(
        [&](bool, core::u32)
        {
            ++reports;
            // Closes the manager from inside its own event loop. The second queued join must then
            // not be reported, which is why exactly one report is expected.
            server->Close();
        });
    // A step of 0 ms is enough, since both events are already waiting in the session.
    server->UpdateTransport(0.0f, {});
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(server->IsClosed());
}

// A report handler may install another while it runs. The running one must finish with its
// captures intact, and the new one takes over from the next report.
TEST(NetworkManagerLoopback, AReportHandlerThatReplacesTheReportsFinishesAsItself)
{
    core::UniquePtr<NetworkManager> server =
        NetworkManager::HostServer(core::DefaultAllocator(), 0, false, ReliableConfig{}, 0, nullptr);
    ASSERT_TRUE(server);
    std::string const marker = "first handler";
    std::vector<std::string> seen;
    server->SetPlayerEvents(
        [&, marker](bool, core::u32)
        {
            // This replaces the callable that is being executed. The next line still reads
            // `marker`, which lives inside that callable, so the manager has to keep it alive
            // until it returns.
            server->SetPlayerEvents([&](bool, core::u32) { seen.push_back("second handler"); });
            seen.push_back(marker);
        });
    core::UniquePtr<NetworkManager> a = Join(server->BoundPort());
    ASSERT_TRUE(UpdateUntil({server.Get(), a.Get()}, [&] { return !seen.empty(); }));
    core::UniquePtr<NetworkManager> b = Join(server->BoundPort());
    ASSERT_TRUE(UpdateUntil({server.Get(), b.Get()}, [&] { return seen.size() == 2; }));
    // The two joins give one entry each: the replacement is not called for the report during which
    // it was installed.
    EXPECT_EQ(seen, (std::vector<std::string>{"first handler", "second handler"}));
}

} // namespace

namespace
{

// The same rule as for player reports, tried on a call table alone with no session or network
// behind it.
TEST(NetworkManagerRpc, AHandlerThatReplacesItselfFinishesAsItself)
{
    foundation::net::RpcTable table;
    std::vector<std::string> seen;
    // At 64 characters the text is longer than common string classes store in place, so it sits on
    // the heap. A handler destroyed too early would be reading freed memory and not a lucky
    // leftover.
    std::string const marker(64, 'm');
    table.On(u8"swap",
             [&, marker](foundation::core::u32, foundation::net::BitReader&)
             {
                 // Registering a name again replaces its handler, here the one that is running.
                 // Both the replacement and the growth of the table below could move or destroy
                 // the callable under its own feet.
                 table.On(u8"swap", [&](foundation::core::u32, foundation::net::BitReader&) { seen.push_back("new"); });
                 // Enough other names that the table grows while this runs.
                 for (int i = 0; i < 64; ++i)
                 {
                     std::string const name = "other" + std::to_string(i);
                     table.On(foundation::core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(name.data()),
                                                                         name.size()),
                              [](foundation::core::u32, foundation::net::BitReader&) {});
                 }
                 seen.push_back(marker);
             });
    foundation::net::BitWriter writer;
    // The table needs only the four-byte name hash to choose a handler. Anything after it is for
    // the handler to read, and these handlers read nothing.
    writer.WriteU32(foundation::net::RpcTable::Hash(u8"swap"));
    foundation::core::Array<std::byte> bytes;
    for (std::byte const b : writer.Data())
        bytes.PushBack(b);
    table.Dispatch(1, {bytes.Data(), bytes.Size()});
    table.Dispatch(1, {bytes.Data(), bytes.Size()});
    // The first dispatch ends with the old handler's marker, and only the second reaches the new
    // one.
    EXPECT_EQ(seen, (std::vector<std::string>{marker, "new"}));
}

} // namespace
