/*
 * Drives a network controller through hosting, connecting, stopping and scene changes, and checks
 * it against real local sockets and captured log lines. The fixture gives each test a log capture
 * and a controller with no endpoint yet; tests start a server or client, read the endpoint back
 * and probe ports by trying to bind them. With mutations set, a stop made during a deferral
 * postpones the destruction of the endpoint, while without them it happens within the call. The
 * controller is lent its run mutations and its scene, so a test unhooks them before they end or
 * destroys the controller first.
 */
#include "Engine/GameInstance/NetworkController.h"

#include "Engine/Network/NetworkSceneSystem.h"
#include "Foundation/Net/Manager/NetworkManager.h"
#include "Foundation/Run/RunBase.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/SceneManager.h"
#include "Support/BusyUdpPort.h"
#include "Support/LogCapture.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{

namespace core = foundation::core;
using engine::net::NetworkSceneSystem;
using engine::runtime::NetworkController;
using foundation::net::NetworkManager;
using foundation::scene::Scene;
using foundation::testing::BusyUdpPort;
using foundation::testing::LogCapture;

// A one-element list makes the comparison demand exactly one message, so a duplicate or an extra
// line fails as well.
std::vector<std::string> Lines(std::string const& line)
{
    return {line};
}

// True while some socket is bound to the port.
bool PortHeld(core::u16 port)
{
    // The probe tries to bind the port itself and reads a result of 0 as a refusal. It is a
    // temporary that ends with this statement, so repeated probes do not get in each other's way.
    return BusyUdpPort(port).Port() == 0;
}

class NetworkControllerTest : public ::testing::Test
{
protected:
    std::vector<std::string> AppInfo() const { return m_log.Messages(core::LogLevel::Info, "App"); }
    std::vector<std::string> AppErrors() const { return m_log.Messages(core::LogLevel::Error, "App"); }

    // Declared before the controller, so it is built first and destroyed last, and is still there
    // while the controller's destructor runs.
    LogCapture m_log;
    NetworkController m_controller;
};

TEST_F(NetworkControllerTest, GatewayIsTheNextPortExceptForPortsZeroAnd65535)
{
    struct Case
    {
        // A gateway of 0 means that there is none. 65535 + 1 does not fit in 16 bits, and port 0
        // leaves the choice to the system, so there is no fixed number to add one to.
        core::u16 port;
        core::u16 gateway;
    } const cases[] = {{7777, 7778}, {1, 2}, {65534, 65535}, {0, 0}, {65535, 0}};
    for (Case const& c : cases)
        EXPECT_EQ(engine::runtime::WebSocketGatewayPort(c.port), c.gateway) << c.port;
}

TEST_F(NetworkControllerTest, HostingOnPortZeroLogsTheBoundPort)
{
    // Port 0 lets the system pick a free port, so tests running side by side do not collide.
    ASSERT_TRUE(m_controller.StartServer(0, false));
    NetworkManager* endpoint = m_controller.NetEndpoint();
    ASSERT_NE(endpoint, nullptr);
    EXPECT_NE(endpoint->BoundPort(), 0);
    // The line names the port that was bound, not the requested 0, and has no browser gateway part
    // because port 0 maps to no gateway.
    EXPECT_EQ(AppInfo(), Lines("server listening on port " + std::to_string(endpoint->BoundPort())));
}

TEST_F(NetworkControllerTest, ABusyPortFailsAndLeavesTheControllerIdle)
{
    ASSERT_TRUE(m_controller.StartServer(0, false));
    // Read now, because the next start replaces this endpoint and the number is needed afterwards
    // to probe its port.
    core::u16 const earlier = m_controller.NetEndpoint()->BoundPort();
    BusyUdpPort busy;
    ASSERT_NE(busy.Port(), 0);

    // A failed start does not fall back on the server that was already running: the earlier
    // endpoint is gone and its port is free again.
    EXPECT_FALSE(m_controller.StartServer(busy.Port(), true));
    EXPECT_EQ(m_controller.NetEndpoint(), nullptr);
    EXPECT_FALSE(PortHeld(earlier));
    EXPECT_EQ(AppErrors(), Lines("failed to open a server socket on port " + std::to_string(busy.Port())));
}

TEST_F(NetworkControllerTest, ConnectingOverUdpKeepsThePortAndAWebSocketAddressJoinsTheGateway)
{
    // The test hosts nothing on 7777, so true means that the attempt has begun, not that a server
    // answered.
    ASSERT_TRUE(m_controller.Connect(u8"127.0.0.1", 7777));
    EXPECT_NE(m_controller.NetEndpoint(), nullptr);
    EXPECT_EQ(AppInfo(), Lines("connecting to 127.0.0.1:7777"));

    ASSERT_TRUE(m_controller.Connect(u8"ws://127.0.0.1", 7777));
    ASSERT_NE(m_controller.NetEndpoint(), nullptr);
    EXPECT_TRUE(m_controller.NetEndpoint()->Session().IsClient());
    EXPECT_EQ(AppInfo().back(), "connecting to ws://127.0.0.1:7778");
    EXPECT_TRUE(AppErrors().empty());
}

// A browser's side of the gateway: python's websockets client opens
// ws://127.0.0.1:<port>/ and exits 0 once the upgrade is done, 1 when it fails.
constexpr char kUpgradeScript[] = R"(
import asyncio, os, sys, websockets
async def main():
    try:
        await websockets.connect("ws://127.0.0.1:" + sys.argv[1] + "/", open_timeout=10, compression=None)
    except Exception as failure:
        print(failure, file=sys.stderr, flush=True)
        os._exit(1)
    os._exit(0)
asyncio.run(main())
)";

TEST_F(NetworkControllerTest, HostingOpensTheGatewayOnTheNextPortAndABrowsersUpgradeCompletesThere)
{
    // A missing interpreter or module skips the test instead of failing it. The file is checked
    // first, so the shell command runs only when there is something to run.
    if (access("/usr/bin/python3", X_OK) != 0 ||
        std::system("/usr/bin/python3 -c 'import websockets' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3 with the websockets module is not installed";
    // 7777 when it is free; another free port otherwise (tests run side by side).
    core::u16 port = 7777;
    // The loop ends at the first successful start. After a failure it takes a port that was just
    // free; another process may grab it before the next try, hence up to 20 attempts. A fixed
    // number is needed, as port 0 would give no gateway.
    for (int attempt = 0; attempt < 20 && !m_controller.StartServer(port, false); ++attempt)
        port = BusyUdpPort().Port();
    ASSERT_NE(m_controller.NetEndpoint(), nullptr);
    NetworkManager& endpoint = *m_controller.NetEndpoint();
    ASSERT_EQ(endpoint.BoundPort(), port);
    ASSERT_EQ(endpoint.WebSocketBoundPort(), port + 1);
    std::string const gateway = std::to_string(port + 1);
    EXPECT_EQ(AppInfo().back(),
              "server listening on port " + std::to_string(port) + " (browser gateway ws://:" + gateway + ")");

    pid_t child = 0;
    // With -c, python sets sys.argv[0] to "-c", so the gateway port arrives as sys.argv[1]. The
    // null entry ends the list.
    char const* argv[] = {"python3", "-c", kUpgradeScript, gateway.c_str(), nullptr};
    ASSERT_EQ(posix_spawn(&child, "/usr/bin/python3", nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);
    // The low seven bits of -1 are all set, so WIFEXITED stays false if the loop runs out before
    // the child has been collected.
    int status = -1;
    for (int i = 0; i < 2000; ++i)
    {
        // The server side of the handshake advances only when this thread pumps it, so the child
        // is polled with WNOHANG; a blocking wait would stall both sides. 2000 rounds of 5 ms last
        // at least 10 s, the script's own open timeout.
        endpoint.UpdateTransport(5.0f, {});
        if (waitpid(child, &status, WNOHANG) == child)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!WIFEXITED(status))
    {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the upgrade did not finish";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the gateway refused the upgrade";
}

TEST_F(NetworkControllerTest, StoppingLogsOnlyWhenAnEndpointExisted)
{
    m_controller.StopNetworking();
    EXPECT_TRUE(AppInfo().empty());
    ASSERT_TRUE(m_controller.StartServer(0, false));
    core::u16 const port = m_controller.NetEndpoint()->BoundPort();
    m_controller.StopNetworking();
    EXPECT_EQ(m_controller.NetEndpoint(), nullptr);
    // No mutations are set here, so the socket is closed by the time the stop returns.
    EXPECT_FALSE(PortHeld(port));
    EXPECT_EQ(AppInfo().back(), "networking stopped");
}

TEST_F(NetworkControllerTest, StoppingFromAHandlerDestroysTheEndpointsAtTheFlush)
{
    foundation::run::RunBase run(core::DefaultAllocator(), u8"Game");
    m_controller.SetMutations(&run.Mutations());
    ASSERT_TRUE(m_controller.StartServer(0, false));

    core::u16 ports[2] = {};
    bool checked = false;
    // The handler runs inside the run's event dispatch, where mutations are deferred. A failed
    // ASSERT leaves only this lambda, which is why the test checks the flag after the drain.
    run.Events().Subscribe(core::StringHash(u8"Quit"), [&](core::Variant const&) {
        NetworkManager* first = m_controller.NetEndpoint();
        ports[0] = first->BoundPort();
        m_controller.StopNetworking();
        EXPECT_EQ(m_controller.NetEndpoint(), nullptr);
        // Reading the old pointer after the stop works only because destruction waits for the
        // flush. The endpoint is closed already, yet its port stays bound until then.
        EXPECT_TRUE(first->IsClosed());
        ASSERT_TRUE(m_controller.StartServer(0, false));
        ports[1] = m_controller.NetEndpoint()->BoundPort();
        m_controller.StopNetworking();
        // Two releases in one deferral, one deferred action.
        EXPECT_EQ(run.Mutations().PendingCount(), 1u);
        EXPECT_TRUE(PortHeld(ports[0]) && PortHeld(ports[1]));
        checked = true;
    });
    run.Events().Publish(core::StringHash(u8"Quit"), core::Variant());
    run.DrainEvents();

    ASSERT_TRUE(checked);
    EXPECT_EQ(run.Mutations().PendingCount(), 0u);
    // The single deferred action has to destroy both endpoints, so both ports are probed.
    EXPECT_FALSE(PortHeld(ports[0]));
    EXPECT_FALSE(PortHeld(ports[1]));
    // The run ends before the fixture's controller, which must not reach its mutations then.
    m_controller.SetMutations(nullptr);
}

TEST_F(NetworkControllerTest, DestroyingWithAReleasePendingCancelsIt)
{
    foundation::run::RunBase run(core::DefaultAllocator(), u8"Game");
    core::u16 port = 0;
    {
        NetworkController controller;
        controller.SetMutations(&run.Mutations());
        ASSERT_TRUE(controller.StartServer(0, false));
        port = controller.NetEndpoint()->BoundPort();
        // Opens a deferral, so the stop below leaves the endpoint alive and its port held.
        // Declared last, it ends before the controller is destroyed.
        foundation::run::RunMutations::Scope deferring(run.Mutations());
        controller.StopNetworking();
        EXPECT_TRUE(PortHeld(port));
    }
    EXPECT_FALSE(PortHeld(port));
    // The controller is gone by now, so an action still queued for it could reach a dead object.
    run.Mutations().Flush();
    EXPECT_EQ(run.Mutations().PendingCount(), 0u);
}

TEST_F(NetworkControllerTest, TheNetworkSystemFollowsTheReplicatedScene)
{
    foundation::scene::SceneManager scenes(core::DefaultAllocator());
    Scene* a = scenes.CreateScene(u8"a", true);
    Scene* b = scenes.CreateScene(u8"b", true);
    NetworkSceneSystem* systemA = a->AddSystem<NetworkSceneSystem>();
    NetworkSceneSystem* systemB = b->AddSystem<NetworkSceneSystem>();

    // The scene is set before there is an endpoint, so it is the start that has to connect the
    // two.
    m_controller.SetReplicatedScene(a);
    ASSERT_TRUE(m_controller.StartServer(0, false));
    NetworkManager* endpoint = m_controller.NetEndpoint();
    EXPECT_EQ(systemA->Endpoint(), endpoint);
    EXPECT_EQ(endpoint->ReplicatedScene(), a);

    // Changing the scene on a running server moves the same endpoint from one system to the other
    // without a restart.
    m_controller.SetReplicatedScene(b);
    EXPECT_EQ(systemA->Endpoint(), nullptr);
    EXPECT_EQ(systemB->Endpoint(), endpoint);
    EXPECT_EQ(endpoint->ReplicatedScene(), b);

    // Null detaches the scene but leaves the server running, so the endpoint can still be asked.
    m_controller.SetReplicatedScene(nullptr);
    EXPECT_EQ(systemB->Endpoint(), nullptr);
    EXPECT_EQ(endpoint->ReplicatedScene(), nullptr);

    m_controller.SetReplicatedScene(b);
    m_controller.StopNetworking();
    EXPECT_EQ(systemB->Endpoint(), nullptr);
    // The scenes go before the fixture's controller.
    m_controller.SetReplicatedScene(nullptr);
}

TEST_F(NetworkControllerTest, DestructionDetachesTheSceneSystemFromItsEndpoint)
{
    foundation::scene::SceneManager scenes(core::DefaultAllocator());
    Scene* scene = scenes.CreateScene(u8"s", true);
    NetworkSceneSystem* system = scene->AddSystem<NetworkSceneSystem>();
    {
        // Here the scene outlives the controller. Its system holds a plain pointer to the
        // endpoint, which would dangle if the destructor did not clear it.
        NetworkController controller;
        controller.SetReplicatedScene(scene);
        ASSERT_TRUE(controller.StartServer(0, false));
        ASSERT_NE(system->Endpoint(), nullptr);
    }
    EXPECT_EQ(system->Endpoint(), nullptr);
}

TEST_F(NetworkControllerTest, EveryEndpointGetsASpawnResolverOfItsOwn)
{
    ASSERT_TRUE(m_controller.StartServer(0, false));
    EXPECT_FALSE(m_controller.NetEndpoint()->Replication().HasSpawnHandler());

    // Counts the calls of the factory. The first server predates it and the two later endpoints
    // take one resolver each, so the total is 2.
    int made = 0;
    m_controller.SetSpawnResolverFactory([&made] {
        ++made;
        return NetworkController::SpawnResolver(
            [](Scene&, core::Guid const&, foundation::net::NetworkId) { return foundation::scene::EntityHandle(); });
    });
    ASSERT_TRUE(m_controller.StartServer(0, false));
    EXPECT_TRUE(m_controller.NetEndpoint()->Replication().HasSpawnHandler());
    ASSERT_TRUE(m_controller.Connect(u8"127.0.0.1", 7777));
    EXPECT_TRUE(m_controller.NetEndpoint()->Replication().HasSpawnHandler());
    EXPECT_EQ(made, 2);
}

TEST_F(NetworkControllerTest, TheScriptBindingNamesItsController)
{
    EXPECT_EQ(m_controller.ScriptBinding().controller, &m_controller);
}

} // namespace
