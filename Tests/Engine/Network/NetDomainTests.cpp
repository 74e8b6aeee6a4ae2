// The network domain record, its scene managers, the scene system's fixed
// steps and the subsystem that pumps every networked run.
#include "Engine/Network/NetDomain.h"
#include "Engine/Network/NetworkSceneSystem.h"
#include "Engine/Network/NetworkSubsystem.h"
#include "Foundation/Net/Manager/Net.h"
#include "Foundation/Net/Manager/NetworkController.h"
#include "Foundation/Net/Manager/NetworkManager.h"
#include "Foundation/Net/Replication/NetworkComponents.h"
#include "Foundation/Run/RunBase.h"
#include "Foundation/Run/RunRegistry.h"
#include "Foundation/Runtime/SubsystemManager.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Foundation/Script/ScriptDelegate.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace
{

namespace core = foundation::core;
namespace fnet = foundation::net;
using engine::net::NetworkSceneSystem;
using engine::net::NetworkSubsystem;

// A host-and-join service that hands out a given manager.
class FixedController final : public fnet::INetworkController
{
public:
    // Borrowed, not owned. While it is null the run has a controller but no endpoint, which is the
    // case the idle run stands for.
    fnet::NetworkManager* manager = nullptr;
    // Borrowed as well; when null, lookups leave no trace.
    std::vector<std::string>* log = nullptr;
    std::string name;

    bool StartServer(core::u16, bool) override { return false; }
    bool Connect(core::BasicStringView<char8_t>, core::u16) override { return false; }
    void StopNetworking() override {}
    // Writes the log entry before it returns, even for a null manager, so the log shows when the
    // subsystem reached a run and not only whether it found something to pump.
    fnet::NetworkManager* NetEndpoint() const override
    {
        if (log != nullptr)
            log->push_back(name + " looked up");
        return manager;
    }
};

// Port 0 lets the system choose a free port, so two servers can live side by side in one test. A
// client learns the number through BoundPort.
core::UniquePtr<fnet::NetworkManager> Server()
{
    return fnet::NetworkManager::HostServer(core::DefaultAllocator(), 0, false, fnet::ReliableConfig{}, 0, nullptr);
}

TEST(NetDomain, TheRecordItsManagersAndItsFacades)
{
    engine::DomainModule const* domain = engine::net::NetDomain();
    ASSERT_NE(domain, nullptr);
    // The same address twice: the record is one shared object and not built per call.
    EXPECT_EQ(domain, engine::net::NetDomain());
    // The name is char8_t text with a length, so it is copied by pointer and size into a
    // std::string that can be compared and printed.
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(domain->name.Data()), domain->name.Size()), "net");
    EXPECT_TRUE(domain->dependsOn.IsEmpty());
    EXPECT_TRUE(domain->resources.IsEmpty());
    // Comparing the function addresses shows that the record leads to exactly these functions,
    // without running them.
    EXPECT_EQ(domain->addSceneManagers, &engine::net::AddNetworkSceneManagers);
    EXPECT_EQ(domain->registerComponentReflection, &fnet::RegisterReplicationComponents);
    EXPECT_EQ(domain->registerScriptFacades, &engine::net::RegisterNetworkScriptFacades);
    EXPECT_TRUE(domain->HasScene());

    foundation::scene::Scene scene(core::DefaultAllocator(), u8"net");
    engine::net::AddNetworkSceneManagers(scene);
    EXPECT_NE(scene.GetSystem<fnet::NetworkComponentManager>(), nullptr);
    EXPECT_NE(scene.GetSystem<fnet::NetworkedTransformComponentManager>(), nullptr);
    ASSERT_NE(scene.GetSystem<NetworkSceneSystem>(), nullptr);
    // A scene gets its system without an endpoint; whoever networks the scene has to set one.
    EXPECT_EQ(scene.GetSystem<NetworkSceneSystem>()->Endpoint(), nullptr);

    // Registered twice on purpose. The counts of exactly 1 below would turn to 2 if a second
    // registration added its entries again.
    engine::net::RegisterNetworkScriptFacades();
    engine::net::RegisterNetworkScriptFacades();
    // Counts the items whose whole text equals the given one. It is generic so that the lists of
    // shapes and of facade names can share it, each item being turned into a string view first.
    auto const count = [](auto const& items, std::string const& text)
    {
        return std::count_if(items.begin(), items.end(),
                             [&](auto const& item)
                             {
                                 core::StringView const view(item);
                                 return std::string(reinterpret_cast<char const*>(view.Data()), view.Size()) == text;
                             });
    };
    for (char const* shape : {"void NetHandler(int sender)", "void NetNumberHandler(int sender, double value)",
                              "void NetTextHandler(int sender, const string &in text)"})
        EXPECT_EQ(count(foundation::script::DelegateShapes(), shape), 1) << shape;
    EXPECT_EQ(count(foundation::script::ExtraFacadeNames(), "Net"), 1);
    EXPECT_EQ(count(foundation::script::ExtraFacadeNames(), "NetworkComponent"), 1);
}

TEST(NetDomain, ASceneReplicatesOnEveryFixedStepOnlyWithAnEndpoint)
{
    fnet::RegisterReplicationComponents();
    foundation::scene::Scene scene(core::DefaultAllocator(), u8"net");
    engine::net::AddNetworkSceneManagers(scene);
    foundation::scene::EntityHandle const entity = scene.CreateEntity(u8"Moved");
    // The position goes into the network record only. The entity's own transform stays at the
    // origin, so a later x of 4 can only have come from replication.
    scene.GetSystem<fnet::NetworkComponentManager>()->Add(entity).id = fnet::NetworkId{7};
    fnet::NetworkedTransform& record = scene.GetSystem<fnet::NetworkedTransformComponentManager>()->Add(entity);
    record.position = core::Float3{4.0f, 5.0f, 6.0f};
    NetworkSceneSystem& system = *scene.GetSystem<NetworkSceneSystem>();

    // A client copies the records back as the entities' transforms.
    core::UniquePtr<fnet::NetworkManager> client = fnet::NetworkManager::JoinServer(
        core::DefaultAllocator(), u8"127.0.0.1", 9, fnet::ReliableConfig{}, nullptr, fnet::TlsTrust::System());
    // The client needs no server that answers: the test uses only its role, which decides that
    // records are copied to transforms and not the other way round.
    ASSERT_TRUE(client);
    // Knowing the scene is not enough for the client. The scene system has no endpoint yet, so the
    // three steps below leave x at 0.
    client->SetReplicatedScene(&scene);
    for (int i = 0; i < 3; ++i)
        system.OnFixedUpdate(0.02f);
    EXPECT_EQ(scene.GetLocalTransform(entity).position.x, 0.0f);
    system.SetEndpoint(client.Get());
    // The absurd step of 1000 and the step of 0 below show that the length doesn't matter: each
    // call with an endpoint copies once, giving x 4 and then 8.
    system.OnFixedUpdate(1000.0f);
    EXPECT_EQ(scene.GetLocalTransform(entity).position.x, 4.0f);
    record.position = core::Float3{8.0f, 5.0f, 6.0f};
    system.OnFixedUpdate(0.0f);
    EXPECT_EQ(scene.GetLocalTransform(entity).position.x, 8.0f);
    // The client is declared after the scene and so destroyed before it. Clearing the endpoint
    // keeps the system from holding a pointer to a manager that is gone.
    system.SetEndpoint(nullptr);
}

TEST(NetworkSubsystemTest, PumpsEachNetworkedRunWithTheFrameTimeAndFlushesItBeforeTheNext)
{
    foundation::runtime::SubsystemManager manager{core::DefaultAllocator()};
    foundation::run::RunRegistry runs{core::DefaultAllocator()};
    manager.SetRunManager(&runs);
    NetworkSubsystem* subsystem = manager.AddSubsystem<NetworkSubsystem>();
    ASSERT_NE(subsystem, nullptr);

    std::vector<std::string> log;
    // The four runs cover the cases: bare has no controller, idle has one without a manager, and
    // first and second each have a server.
    foundation::run::RunBase bare{core::DefaultAllocator(), u8"bare"};
    foundation::run::RunBase idle{core::DefaultAllocator(), u8"idle"};
    foundation::run::RunBase first{core::DefaultAllocator(), u8"first"};
    foundation::run::RunBase second{core::DefaultAllocator(), u8"second"};
    FixedController idleController;
    FixedController firstController;
    FixedController secondController;
    idleController.name = "idle", idleController.log = &log;
    firstController.name = "first", firstController.log = &log;
    secondController.name = "second", secondController.log = &log;
    idle.Register<fnet::INetworkController>(idleController);
    first.Register<fnet::INetworkController>(firstController);
    second.Register<fnet::INetworkController>(secondController);
    // The order of adding is the order the log expects further down.
    for (foundation::run::RunBase* run : {&bare, &idle, &first, &second})
        runs.Add(*run);

    core::UniquePtr<fnet::NetworkManager> firstServer = Server();
    core::UniquePtr<fnet::NetworkManager> secondServer = Server();
    ASSERT_TRUE(firstServer && secondServer);
    // Set after the controllers were registered, which works because the subsystem asks the
    // controller on every pump.
    firstController.manager = firstServer.Get();
    secondController.manager = secondServer.Get();

    // A client of the first server, so that its update has a join to report;
    // the report's handler queues a change on the first run.
    core::UniquePtr<fnet::NetworkManager> client = fnet::NetworkManager::JoinServer(
        core::DefaultAllocator(), u8"127.0.0.1", firstServer->BoundPort(), fnet::ReliableConfig{}, nullptr,
        fnet::TlsTrust::System());
    // Bounded at 2000 rounds with a pause of at least 1 ms each, so a handshake that fails ends in
    // the ASSERT below instead of hanging the test.
    for (int i = 0; i < 2000 && client->Session().PeerCount() == 0; ++i)
    {
        // Only the server's session is driven, not the manager's own update. The join therefore
        // still waits to be reported when PostUpdate runs.
        firstServer->Session().Update(1.0f);
        client->UpdateTransport(1.0f, {});
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(client->Session().PeerCount(), 1u);
    firstServer->SetPlayerEvents(
        [&](bool joined, core::u32)
        {
            log.push_back(std::string("first reported a join, deferring: ") +
                          (first.Mutations().IsDeferring() ? "yes" : "no"));
            // The change runs after the handler has returned, so the flag is captured by value; a
            // reference to the parameter would dangle by then.
            first.Mutations().Enqueue(&log, [&, joined] { log.push_back(joined ? "first flushed" : "?"); });
        });

    // The handshake has already moved the first server's clock, so the checks compare differences
    // and not absolute times.
    double const firstClock = firstServer->Session().ClockMs();
    double const secondClock = secondServer->Session().ClockMs();
    subsystem->PostUpdate(0.25f);
    // The log proves the order. Bare leaves no line, idle is only looked up, and the first run's
    // queued change is flushed before the second run is even asked for its endpoint. The "yes"
    // shows that the change was held back while the first server updated.
    EXPECT_EQ(log, (std::vector<std::string>{"idle looked up", "first looked up",
                                             "first reported a join, deferring: yes", "first flushed",
                                             "second looked up"}));
    // Seconds become milliseconds: 0.25 s moves each clock by 250 ms.
    EXPECT_DOUBLE_EQ(firstServer->Session().ClockMs() - firstClock, 250.0);
    EXPECT_DOUBLE_EQ(secondServer->Session().ClockMs() - secondClock, 250.0);
    log.clear();
    // A frame of zero length still visits the runs but moves no clock, so the difference stays
    // 250. The join isn't reported a second time.
    subsystem->PostUpdate(0.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"idle looked up", "first looked up", "second looked up"}));
    EXPECT_DOUBLE_EQ(secondServer->Session().ClockMs() - secondClock, 250.0);

    // Without a run manager there is nothing to pump.
    manager.SetRunManager(nullptr);
    log.clear();
    // The runs are still in the registry and the controllers still log, so an empty log means that
    // none of them was visited.
    subsystem->PostUpdate(0.5f);
    EXPECT_TRUE(log.empty());
}

} // namespace
