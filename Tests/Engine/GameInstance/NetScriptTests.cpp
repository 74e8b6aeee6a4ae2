// The script class Net from AngelScript and Luau: a host and a client, each
// with its own network controller and script context, on loopback UDP.
#include "Engine/GameInstance/NetworkController.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Net/Manager/Net.h"
#include "Foundation/Net/Manager/NetworkManager.h"
#include "Foundation/Net/Replication/NetworkComponents.h"
#include "Foundation/Net/Replication/StateReplication.h"
#include "Foundation/Run/RunMutations.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script.AngelScript/AngelScriptManager.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Foundation/Script.Luau/LuauScript.h"
#include "Foundation/Script/ScriptContext.h"
#include "Foundation/Script/ScriptManager.h"

#include <bit>
#include <chrono>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace
{

namespace core = foundation::core;
namespace fnet = foundation::net;
namespace fscript = foundation::script;
using core::Variant;

// One script language under test. Both sources define the same function and global names, so the
// tests can call them without knowing the language.
struct NetBackend
{
    // Also becomes the suffix of the test's name, so it may contain only letters, digits and
    // underscores, and one test compares it to treat Luau's NaN apart.
    std::string name;
    std::function<core::RefPtr<fscript::IScriptManager>()> make;
    std::string source;
};

// One game's side: a controller and a script context that finds its binding.
struct NetSide
{
    // Declared before the context so that it is destroyed after it: the context's resolver keeps a
    // plain pointer into this controller.
    engine::runtime::NetworkController controller;
    core::RefPtr<fscript::IScriptContext> context;

    // Can be called again on the same side: the new context starts with fresh script globals while
    // the controller stays. The ASSERTs leave only this function, so a caller carries on after a
    // failure here.
    void Load(fscript::IScriptManager& manager, std::string const& source)
    {
        context = manager.CreateContext();
        ASSERT_TRUE(context);
        fnet::NetScriptBinding* binding = &controller.ScriptBinding();
        // Answers for the Net binding alone and gives null for other types. This is how the static
        // Net functions find the controller of the side whose script is calling, though both sides
        // live in one process.
        context->SetServiceResolver([binding](core::u64 typeId) -> void*
                                    { return typeId == core::TypeOf<fnet::NetScriptBinding>().id ? binding : nullptr; });
        core::String const code(
            core::StringView(reinterpret_cast<char8_t const*>(source.data()), source.size()));
        ASSERT_EQ(context->Load(code.View(), u8"net", {}), core::ErrorCode::Ok);
    }
    // Takes the arguments by value because the call wants a span of mutable Variants. A failed
    // call is reported and gives an empty Variant, so the test continues instead of reading a
    // missing result.
    Variant Call(char8_t const* function, std::vector<Variant> args = {})
    {
        core::Result<Variant, core::ErrorCode> result =
            context->Call(function, core::Span<Variant>(args.data(), args.size()));
        EXPECT_TRUE(result.HasValue()) << "calling " << reinterpret_cast<char const*>(function);
        return result.HasValue() ? result.Value() : Variant();
    }
    double Number(char8_t const* function, std::vector<Variant> args = {})
    {
        return NumberOf(Call(function, std::move(args)));
    }
    double Global(char8_t const* name) { return NumberOf(context->GetGlobal(name)); }
    // Something other than a string gives a marker text and no failure, since this is polled while
    // waiting. The text is copied by its size, not up to a terminator.
    std::string Text(char8_t const* name)
    {
        Variant const value = context->GetGlobal(name);
        if (!value.Is<core::String>())
            return "(not text)";
        core::String const& text = *static_cast<core::String const*>(value.Data());
        return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
    }
    // The two languages may hand back the same value as different C++ types, so numbers are
    // brought to double and true and false to 1 and 0. One expected value such as 1.0 then fits
    // both back ends.
    static double NumberOf(Variant const& value)
    {
        if (value.Is<bool>())
            return *static_cast<bool const*>(value.Data()) ? 1 : 0;
        if (value.Is<int>())
            return *static_cast<int const*>(value.Data());
        if (value.Is<double>())
            return *static_cast<double const*>(value.Data());
        if (value.Is<float>())
            return *static_cast<float const*>(value.Data());
        if (value.Is<core::i64>())
            return static_cast<double>(*static_cast<core::i64 const*>(value.Data()));
        ADD_FAILURE() << "not a number";
        // No test expects -99, so a wrong type cannot pass as a valid answer such as -1, the id
        // without a session.
        return -99;
    }
};

class NetScripts : public ::testing::TestWithParam<NetBackend>
{
protected:
    void SetUp() override
    {
        // The reflection has to be in the global registry before the loop below copies it into the
        // manager, and the manager's types must be final before a context loads code that uses
        // them.
        core::RegisterCoreTypes();
        fscript::RegisterScriptFacadeReflection();
        fnet::RegisterNetScriptFacade();
        manager = GetParam().make();
        for (core::TypeInfo const* type : core::GlobalTypeRegistry().All())
            manager->RegisterType(*type);
        manager->FinalizeTypes();
        host.Load(*manager, GetParam().source);
        client.Load(*manager, GetParam().source);
    }
    void TearDown() override
    {
        // Sessions end first because their endpoints hold handlers into the scripts. Then the
        // contexts go, and last the manager that made them.
        host.controller.StopNetworking();
        client.controller.StopNetworking();
        host.context = nullptr;
        client.context = nullptr;
        manager = nullptr;
    }

    // Runs both sides in turn on this one thread until the condition holds. The condition is
    // tested before each step and once more after the last, so a message handled in the final step
    // still counts. With 1 ms of sleep per step the default gives up after three seconds at the
    // earliest. Sides without a session are skipped.
    template <class Done>
    bool Pump(Done const& done, int steps = 3000)
    {
        for (int i = 0; i < steps; ++i)
        {
            if (done())
                return true;
            for (NetSide* side : {&host, &client})
                if (fnet::NetworkManager* endpoint = side->controller.NetEndpoint())
                    endpoint->UpdateTransport(2.0f, {});
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    // Lets a fixed number of steps pass, at least 40 ms by default. Checks that something did not
    // arrive need this, or they would pass merely because the message was still on its way.
    void Settle(int steps = 40)
    {
        Pump([] { return false; }, steps);
    }
    // Hosts and joins; the client's player id.
    int Connect()
    {
        // Both sides register their handlers before the session starts. A join handler set after
        // the welcome misses the client's own join, as a test below shows.
        host.Call(u8"listen");
        client.Call(u8"listen");
        EXPECT_EQ(host.Number(u8"host", {Variant::From(0)}), 1.0);
        // The host asked for port 0, so the number the client needs is known only to the endpoint.
        port = host.controller.NetEndpoint()->BoundPort();
        EXPECT_EQ(client.Number(u8"join", {Variant::From(static_cast<int>(port))}), 1.0);
        // Waits for both ends: the client knowing its id does not mean that the host's join
        // handler has run, and the tests rely on both.
        EXPECT_TRUE(Pump([&] { return client.Number(u8"localId") > 0 && host.Global(u8"joins") == 1; }));
        return static_cast<int>(client.Number(u8"localId"));
    }

    core::RefPtr<fscript::IScriptManager> manager;
    NetSide host;
    NetSide client;
    // Kept after Connect for tests that bring in a further client.
    core::u16 port = 0;
};

TEST_P(NetScripts, WithoutASessionEveryQueryAnswersItsEmptyValue)
{
    EXPECT_EQ(host.Number(u8"server"), 0.0);
    EXPECT_EQ(host.Number(u8"client"), 0.0);
    EXPECT_EQ(host.Number(u8"peers"), 0.0);
    EXPECT_EQ(host.Number(u8"tick"), 0.0);
    EXPECT_EQ(host.Number(u8"time"), 0.0);
    // The id tells three states apart: -1 without a session, 0 for the server itself, above 0 for
    // a client that was welcomed. The waits for `localId > 0` depend on this.
    EXPECT_EQ(host.Number(u8"localId"), -1.0);
    EXPECT_EQ(host.Number(u8"canHost"), 1.0);
    EXPECT_EQ(host.Number(u8"ping"), 0.0) << "a call without a session was not refused";
    EXPECT_EQ(host.Number(u8"pingTo", {Variant::From(1)}), 0.0);
    host.Call(u8"ready");
    host.Call(u8"leave");
    // Nothing to wait for: waitForReady before hosting has no session to set.
    host.Call(u8"holdClients");
    EXPECT_EQ(host.Number(u8"host", {Variant::From(0)}), 1.0);
    // The earlier holdClients call must not be remembered and applied to the session that starts
    // later.
    EXPECT_FALSE(host.controller.NetEndpoint()->WaitsForReady());
    EXPECT_EQ(host.Number(u8"server"), 1.0);
    EXPECT_EQ(host.Number(u8"localId"), 0.0);
    // Outside any script call there is no binding at all.
    EXPECT_FALSE(fnet::Net::isServer());
    // The host is a server at this moment, yet calls made directly from C++ find no script context
    // to take a binding from, and so answer false and the empty entity.
    EXPECT_FALSE(fnet::Net::spawn(core::Guid(), 0, 0, 0).isValid());
}

TEST_P(NetScripts, RemoteCallsReachTheOtherSideWithTheirSenderAndPayload)
{
    int const id = Connect();
    ASSERT_GT(id, 0);
    // Both sides must name the joined player by the same id; the host's handler and the client's
    // own are checked against it.
    EXPECT_EQ(host.Global(u8"lastJoin"), id);
    EXPECT_EQ(client.Global(u8"joins"), 1.0);
    EXPECT_EQ(client.Global(u8"lastJoin"), id);
    EXPECT_EQ(host.Number(u8"peers"), 1.0);
    EXPECT_EQ(client.Number(u8"client"), 1.0);

    host.Call(u8"ping");
    ASSERT_TRUE(Pump([&] { return client.Global(u8"got") == 1; }));
    // Calls from the server arrive with sender 0, those from a client with that client's id.
    EXPECT_EQ(client.Global(u8"lastSender"), 0.0);
    client.Call(u8"ping");
    ASSERT_TRUE(Pump([&] { return host.Global(u8"got") == 1; }));
    EXPECT_EQ(host.Global(u8"lastSender"), id);
    Settle();
    EXPECT_EQ(client.Global(u8"got"), 1.0) << "the client heard its own call";

    // Values that are easily damaged on the way: -0.0 loses its sign if compared or rebuilt
    // carelessly, the NaN carries payload bits, and 1e300 would become infinity in a float.
    for (double const value : {-0.0, std::bit_cast<double>(0x7FF4000000000123ull), 1e300})
    {
        // `got` is shared by the ping, number and text handlers, so waiting for one more than
        // before ensures that lastNumber belongs to this call and not to the previous value.
        double const before = host.Global(u8"got");
        client.Call(u8"number", {Variant::From(value)});
        ASSERT_TRUE(Pump([&] { return host.Global(u8"got") == before + 1; }));
        double const got = host.Global(u8"lastNumber");
        // LuaJIT keeps one NaN of its own in its values (it tags with NaNs):
        // the payload reaches the handler's argument, not the Lua variable.
        if (std::isnan(value) && GetParam().name == "Luau")
        {
            EXPECT_TRUE(std::isnan(got));
        }
        else
        {
            // Compared as bits because == calls -0.0 equal to 0.0 and a NaN unequal to itself; it
            // would miss the first error and report a false one for the second.
            EXPECT_EQ(std::bit_cast<core::u64>(got), std::bit_cast<core::u64>(value));
        }
    }
    host.Call(u8"text", {Variant::From(core::String(u8"hello there"))});
    ASSERT_TRUE(Pump([&] { return client.Text(u8"lastText") == "hello there"; }));

    // To one client only from the server, and only to a connected one.
    double const before = client.Global(u8"got");
    // The refused targets are the server itself, a negative id and an id nobody has.
    for (int const target : {0, -5, id + 7})
        EXPECT_EQ(host.Number(u8"pingTo", {Variant::From(target)}), 0.0) << target;
    EXPECT_EQ(client.Number(u8"pingTo", {Variant::From(id)}), 0.0);
    Settle();
    EXPECT_EQ(client.Global(u8"got"), before);
    // One ping and three numbers make 4; the client's refused pingTo must not have added a fifth.
    EXPECT_EQ(host.Global(u8"got"), 4.0);
    EXPECT_EQ(host.Number(u8"pingTo", {Variant::From(id)}), 1.0);
    ASSERT_TRUE(Pump([&] { return client.Global(u8"got") == before + 1; }));
}

// onPing calls Net.on("ping", onPing) as its first step, so the handler is replaced while it is
// running. The running function has to survive that, or the second call would not arrive.
TEST_P(NetScripts, HandlersAreReplacedButNotClearedAndMayReRegisterThemselves)
{
    Connect();
    // The ping handler registers itself again on every call (see the script).
    for (int i = 1; i <= 3; ++i)
    {
        host.Call(u8"ping");
        ASSERT_TRUE(Pump([&] { return client.Global(u8"got") == i; }));
    }
    // AngelScript passes a typed null handle and Luau passes nil; either way registering nothing
    // leaves the old handler in place, so the next ping still raises `got` to 4.
    client.Call(u8"clearPing");
    host.Call(u8"ping");
    ASSERT_TRUE(Pump([&] { return client.Global(u8"got") == 4; })) << "on(name, null) removed the handler";
    client.Call(u8"replacePing");
    host.Call(u8"ping");
    ASSERT_TRUE(Pump([&] { return client.Global(u8"replaced") == 1; }));
    // Replacing means that the old handler is not called alongside the new one: `replaced` went up
    // and `got` stayed.
    EXPECT_EQ(client.Global(u8"got"), 4.0);
}

TEST_P(NetScripts, AJoinHandlerSetAfterTheWelcomeNeverSeesTheOwnJoin)
{
    EXPECT_EQ(host.Number(u8"host", {Variant::From(0)}), 1.0);
    host.Call(u8"listen");
    EXPECT_EQ(client.Number(u8"join", {Variant::From(static_cast<int>(host.controller.NetEndpoint()->BoundPort()))}),
              1.0);
    // Joining only starts the connection. The id stays at -1 until the welcome has been received
    // by pumping.
    EXPECT_EQ(client.Number(u8"localId"), -1.0);
    ASSERT_TRUE(Pump([&] { return client.Number(u8"localId") > 0; }));
    // Registered late on purpose. The join of the client itself has already been reported, and it
    // is not repeated for a new handler; the host, listening from the start, heard it.
    client.Call(u8"listen");
    Settle();
    EXPECT_EQ(client.Global(u8"joins"), 0.0);
    EXPECT_EQ(host.Global(u8"joins"), 1.0);

    // The server hears the client leave; a disconnect inside that handler
    // ends the session at once.
    client.Call(u8"leave");
    // The client's side ends at once, with no pumping in between, while the host learns of it only
    // when its transport is updated.
    EXPECT_EQ(client.Number(u8"client"), 0.0);
    ASSERT_TRUE(Pump([&] { return host.Global(u8"leaves") == 1; }));
}

// Long texts travel whole up to the transport's message limit (262144
// bytes by default, below the decoder's 1 MiB); a longer one is refused when
// sent and the session goes on.
// The longest text a received call may carry, 1 MiB, arrives whole in both
// directions; one byte more is refused by the sender, which tells the script.
TEST_P(NetScripts, TextsUpTo1MiBArriveWholeAndLongerOnesAreRefusedAtTheSender)
{
    Connect();
    // Builds the string from pointer and size, and returns what rpcText told the script: 1 when
    // the text was accepted, 0 when it was refused.
    auto const send = [&](NetSide& side, std::string const& text)
    {
        return side.Number(
            u8"text",
            {Variant::From(core::String(core::StringView(reinterpret_cast<char8_t const*>(text.data()), text.size())))});
    };
    EXPECT_EQ(send(host, std::string(200000, 'q')), 1.0);
    // Long texts get more steps than the default 3000.
    ASSERT_TRUE(Pump([&] { return client.Global(u8"got") == 1; }, 20000));
    EXPECT_EQ(client.Number(u8"textSize"), 200000.0);
    EXPECT_EQ(send(host, std::string(1048576, 'r')), 1.0);
    ASSERT_TRUE(Pump([&] { return client.Global(u8"got") == 2; }, 20000));
    EXPECT_EQ(client.Number(u8"textSize"), 1048576.0);
    // The length alone would not show a mix-up of parts, so the content is compared as well.
    EXPECT_EQ(client.Text(u8"lastText"), std::string(1048576, 'r'));
    EXPECT_EQ(send(client, std::string(1048576, 's')), 1.0);
    ASSERT_TRUE(Pump([&] { return host.Global(u8"got") == 1; }, 20000));
    EXPECT_EQ(host.Text(u8"lastText"), std::string(1048576, 's'));

    // 1048577 is 1024 * 1024 + 1, the first size past the limit. The refusal is checked in both
    // directions, like the delivery.
    EXPECT_EQ(send(host, std::string(1048577, 't')), 0.0) << "a text past 1 MiB was not refused";
    EXPECT_EQ(send(client, std::string(1048577, 'u')), 0.0);
    EXPECT_EQ(host.Number(u8"ping"), 1.0);
    // Two texts and this ping make 3. The ping shows that the session survived the refusal, and
    // after settling the count would be 4 if the refused text had come through.
    ASSERT_TRUE(Pump([&] { return client.Global(u8"got") == 3; }, 20000));
    Settle();
    EXPECT_EQ(client.Global(u8"got"), 3.0) << "the text past the limit reached its handler";
    EXPECT_EQ(host.Global(u8"got"), 1.0);
    EXPECT_EQ(client.Number(u8"textSize"), 1048576.0);
}

// A scene that replicates: its networked entities with their transforms.
std::unique_ptr<foundation::scene::Scene> NetworkedScene(char8_t const* name)
{
    auto world = std::make_unique<foundation::scene::Scene>(core::DefaultAllocator(), name);
    // The spawn helper and the checks below fetch these systems with GetSystem and use the result
    // without a test for null, so a world needs both of them.
    world->AddSystem<fnet::NetworkComponentManager>();
    world->AddSystem<fnet::NetworkedTransformComponentManager>();
    return world;
}

// What a game's launch does: the client joins, and its start scene becomes
// the replicated scene when its load is done, before or after the join is up.
// The host spawns before and after the client is there; whichever the order,
// the client's scene ends with every spawned entity, made from its prefab.
TEST_P(NetScripts, AClientGetsEveryEntityWhetherItsSceneCameBeforeOrAfterItsJoin)
{
    fnet::RegisterReplicationComponents();
    for (bool const sceneFirst : {true, false})
    {
        SCOPED_TRACE(sceneFirst ? "scene before the join" : "join before the scene");
        std::unique_ptr<foundation::scene::Scene> const hostWorld = NetworkedScene(u8"host");
        std::unique_ptr<foundation::scene::Scene> const clientWorld = NetworkedScene(u8"client");
        // The controllers let go of the scenes before they go, also when a check stops the case.
        struct Unwire
        {
            NetSide& host;
            NetSide& client;
            // Declared after the two scenes, so it is destroyed before them. It runs at the end of
            // each round too, and the second round therefore starts without a session.
            ~Unwire()
            {
                for (NetSide* side : {&client, &host})
                {
                    side->controller.SetReplicatedScene(nullptr);
                    side->controller.StopNetworking();
                }
            }
        } const unwire{host, client};
        // Makes the client's entity for a spawn that arrived. It adds just the transform; the
        // NetworkComponent that the final checks read is not added here and must come from
        // replication. Set before the join, so it is in place for the first spawn.
        client.controller.SetSpawnResolverFactory(
            []
            {
                return engine::runtime::NetworkController::SpawnResolver(
                    [](foundation::scene::Scene& scene, core::Guid const&, fnet::NetworkId)
                    {
                        foundation::scene::EntityHandle const entity = scene.CreateEntity(u8"spawned");
                        scene.GetSystem<fnet::NetworkedTransformComponentManager>()->Add(entity);
                        return entity;
                    });
            });
        host.Call(u8"listen");
        client.Call(u8"listen");
        ASSERT_EQ(host.Number(u8"host", {Variant::From(0)}), 1.0);
        host.controller.SetReplicatedScene(hostWorld.get());
        // Valid only until the host stops networking, which Unwire does after the last use.
        fnet::NetworkManager& server = *host.controller.NetEndpoint();
        std::vector<fnet::NetworkId> ids;
        std::vector<core::Guid> prefabs;
        // Stands for a spawn on the host: the entity needs both components before it gets its
        // network id. An ASSERT in here leaves only the lambda, not the test.
        auto const spawn = [&](char8_t const* prefabText)
        {
            core::Guid prefab;
            ASSERT_TRUE(core::Guid::TryParse(prefabText, prefab));
            foundation::scene::EntityHandle const entity = hostWorld->CreateEntity(u8"cube");
            hostWorld->GetSystem<fnet::NetworkComponentManager>()->Add(entity);
            hostWorld->GetSystem<fnet::NetworkedTransformComponentManager>()->Add(entity);
            ids.push_back(server.Replication().AssignNetworkId(*hostWorld, entity, prefab, 0));
            ASSERT_NE(ids.back().value, 0u);
            // Pushed in step with `ids`, since the last loop compares the two lists index by
            // index.
            prefabs.push_back(prefab);
        };
        // Replication steps run with the transport, as the scene's fixed step does.
        auto const step = [&](auto const& done, int steps)
        {
            for (int i = 0; i < steps && !done(); ++i)
            {
                for (NetSide* side : {&host, &client})
                    if (fnet::NetworkManager* endpoint = side->controller.NetEndpoint())
                    {
                        endpoint->UpdateTransport(2.0f, {});
                        endpoint->UpdateReplication();
                    }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return done();
        };
        // Exists before the client joins, so the client can learn of it only if the server tells
        // newcomers about earlier spawns.
        spawn(u8"7c0be5a1-3f2d-4e8b-9a61-5d2c4b8e0f17");

        if (sceneFirst)
            client.controller.SetReplicatedScene(clientWorld.get());
        ASSERT_EQ(client.Number(u8"join", {Variant::From(static_cast<int>(server.BoundPort()))}), 1.0);
        ASSERT_TRUE(step([&] { return client.Number(u8"localId") > 0; }, 3000));
        // The host's steps go on while the client's scene is still loading.
        step([] { return false; }, 60);
        // In this round the first entity was announced while the client had no scene to put it in.
        // It must still appear once the scene is set.
        if (!sceneFirst)
            client.controller.SetReplicatedScene(clientWorld.get());
        spawn(u8"2e9d4c6b-8a1f-4b3e-b5d7-0c6f1a9e3b24");

        fnet::NetworkManager& joined = *client.controller.NetEndpoint();
        auto const arrived = [&]
        {
            // Goes by network id, as the entity handles of the two scenes are unrelated. An id
            // that is not known yet counts as not arrived, and the wait goes on.
            for (fnet::NetworkId const id : ids)
                if (!clientWorld->IsValid(joined.Replication().FindEntity(id)))
                    return false;
            return true;
        };
        EXPECT_TRUE(step(arrived, 3000)) << "an entity never reached the client";
        for (std::size_t i = 0; i < ids.size(); ++i)
        {
            foundation::scene::EntityHandle const entity = joined.Replication().FindEntity(ids[i]);
            fnet::NetworkComponent const* component =
                clientWorld->GetSystem<fnet::NetworkComponentManager>()->Get(entity);
            ASSERT_NE(component, nullptr) << i;
            // The resolver ignored the prefab id it was given, so a match here shows that
            // replication carried the id across and stored it.
            EXPECT_EQ(component->prefab, prefabs[i]) << i;
        }
    }
}

// Spawning needs a server with a replicated scene: a client and a server
// without one get the empty entity.
TEST_P(NetScripts, SpawningOnAClientOrWithoutAReplicatedSceneGivesTheEmptyEntity)
{
    Connect();
    core::Guid prefab;
    ASSERT_TRUE(core::Guid::TryParse(u8"7c0be5a1-3f2d-4e8b-9a61-5d2c4b8e0f17", prefab));
    EXPECT_EQ(client.Number(u8"spawned", {Variant::From(prefab)}), 0.0);
    // Makes sure the second half tests what it means to: the session is up and the host is its
    // server, only the scene is missing.
    ASSERT_EQ(host.controller.NetEndpoint()->ReplicatedScene(), nullptr);
    EXPECT_EQ(host.Number(u8"spawned", {Variant::From(prefab)}), 0.0);
}

// Two clients leave before one update of the server. Its leave handler
// sees both, unless it disconnects: that ends the session inside the update
// and the second leave is not reported.
TEST_P(NetScripts, DisconnectingInALeaveHandlerStopsThatUpdatesEvents)
{
    for (bool const disconnecting : {false, true})
    {
        SCOPED_TRACE(disconnecting ? "disconnecting" : "counting");
        foundation::run::RunMutations mutations;
        host.controller.SetMutations(&mutations);
        // Loading again gives both scripts new globals, so joins and leaves count from 0 in the
        // second round as well. Connect then registers the new contexts' handlers.
        host.Load(*manager, GetParam().source);
        client.Load(*manager, GetParam().source);
        Connect();
        // Never calls listen, so it has no handlers of its own; it only adds a second player who
        // can leave.
        NetSide second;
        second.Load(*manager, GetParam().source);
        EXPECT_EQ(second.Number(u8"join", {Variant::From(static_cast<int>(port))}), 1.0);
        // Pump drives host and client only. The condition updates the second client itself, or its
        // join would never finish.
        ASSERT_TRUE(Pump(
            [&]
            {
                if (fnet::NetworkManager* endpoint = second.controller.NetEndpoint())
                    endpoint->UpdateTransport(2.0f, {});
                return second.Number(u8"localId") > 0 && host.Global(u8"joins") == 2;
            }));
        if (disconnecting)
            host.Call(u8"leaveOnLeave");
        client.Call(u8"leave");
        second.Call(u8"leave");
        // Nobody updates the host during this pause, so both leave messages are waiting when the
        // single update below runs. Pumping instead could deliver them in separate updates and
        // miss the case.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        {
            // The update runs inside a scope of the mutations. The block closes it before Flush,
            // so whatever was held back has been carried out when the checks run.
            foundation::run::RunMutations::Scope deferring(mutations);
            host.controller.NetEndpoint()->UpdateTransport(2.0f, {});
        }
        mutations.Flush();
        // Counting sees two leaves and the server stays up; disconnecting sees one leave and no
        // server any more.
        EXPECT_EQ(host.Global(u8"leaves"), disconnecting ? 1.0 : 2.0);
        EXPECT_EQ(host.Number(u8"server"), disconnecting ? 0.0 : 1.0);
        host.controller.StopNetworking();
        // The mutations live only for this round, while the controller lives on, so it must forget
        // the pointer before the round ends.
        host.controller.SetMutations(nullptr);
    }
}

// The tests reach these functions and globals by name, so a rename here needs the same in the Luau
// script and in the tests. `got` counts pings, numbers and texts together. lastJoin starts at -2
// because -1 and 0 already have meanings as player ids. Functions returning bool pass on Net's
// answer, which the tests read as 1 or 0.
constexpr char kAngelScriptNet[] = R"(
int got = 0;
int lastSender = -1;
double lastNumber = 0;
string lastText = "";
int joins = 0;
int lastJoin = -2;
int leaves = 0;
int replaced = 0;
void onPing(int sender) { Net::on("ping", @onPing); got++; lastSender = sender; }
void onOtherPing(int sender) { replaced++; }
void onNumber(int sender, double value) { got++; lastSender = sender; lastNumber = value; }
void onText(int sender, const string &in text) { got++; lastSender = sender; lastText = text; }
void onJoined(int player) { joins++; lastJoin = player; }
void onLeft(int player) { leaves++; }
void listen() { Net::on("ping", @onPing); Net::on("number", @onNumber); Net::on("text", @onText); Net::onJoin(@onJoined); Net::onLeave(@onLeft); }
void clearPing() { NetHandler@ none = null; Net::on("ping", @none); }
void replacePing() { Net::on("ping", @onOtherPing); }
bool host(int port) { return Net::startServer(port); }
bool join(int port) { return Net::connect("127.0.0.1", port); }
void leave() { Net::disconnect(); }
void holdClients() { Net::waitForReady(true); }
void ready() { Net::ready(); }
bool ping() { return Net::rpc("ping"); }
void number(double v) { Net::rpcNumber("number", v); }
bool text(const string &in t) { return Net::rpcText("text", t); }
bool pingTo(int p) { return Net::rpcTo(p, "ping"); }
int localId() { return Net::localPlayer(); }
bool server() { return Net::isServer(); }
bool client() { return Net::isClient(); }
int peers() { return Net::peerCount(); }
double tick() { return Net::networkTick(); }
double time() { return Net::networkTimeMs(); }
bool canHost() { return Net::canHost(); }
int textSize() { return int(lastText.length()); }
bool spawned(Guid prefab) { return Net::spawn(prefab, 0, 0, 0).isValid(); }
void onLeftAndLeave(int player) { leaves++; Net::disconnect(); }
void leaveOnLeave() { Net::onLeave(@onLeftAndLeave); }
)";

// The same interface as the AngelScript source. Functions and variables stay global, without
// `local`, because the tests look them up by name from outside. `#lastText` counts bytes, which is
// what the size checks compare.
constexpr char kLuauNet[] = R"(
got = 0
lastSender = -1
lastNumber = 0
lastText = ""
joins = 0
lastJoin = -2
leaves = 0
replaced = 0
function onPing(sender) Net.on("ping", onPing) got = got + 1 lastSender = sender end
function onOtherPing(sender) replaced = replaced + 1 end
function onNumber(sender, value) got = got + 1 lastSender = sender lastNumber = value end
function onText(sender, text) got = got + 1 lastSender = sender lastText = text end
function onJoined(player) joins = joins + 1 lastJoin = player end
function onLeft(player) leaves = leaves + 1 end
function listen() Net.on("ping", onPing) Net.on("number", onNumber) Net.on("text", onText) Net.onJoin(onJoined) Net.onLeave(onLeft) end
function clearPing() Net.on("ping", nil) end
function replacePing() Net.on("ping", onOtherPing) end
function host(port) return Net.startServer(port) end
function join(port) return Net.connect("127.0.0.1", port) end
function leave() Net.disconnect() end
function holdClients() Net.waitForReady(true) end
function ready() Net.ready() end
function ping() return Net.rpc("ping") end
function number(v) Net.rpcNumber("number", v) end
function text(t) return Net.rpcText("text", t) end
function pingTo(p) return Net.rpcTo(p, "ping") end
function localId() return Net.localPlayer() end
function server() return Net.isServer() end
function client() return Net.isClient() end
function peers() return Net.peerCount() end
function tick() return Net.networkTick() end
function time() return Net.networkTimeMs() end
function canHost() return Net.canHost() end
function textSize() return #lastText end
function spawned(prefab) return Net.spawn(prefab, 0, 0, 0):isValid() end
function onLeftAndLeave(player) leaves = leaves + 1 Net.disconnect() end
function leaveOnLeave() Net.onLeave(onLeftAndLeave) end
)";

// Runs the whole suite once per language. The managers are given as functions, so that a new one
// is made in SetUp for each test and none at program start.
INSTANTIATE_TEST_SUITE_P(
    Backends, NetScripts,
    ::testing::Values(NetBackend{"AngelScript",
                                 [] { return fscript::angelscript::CreateScriptManager(core::DefaultAllocator()); },
                                 kAngelScriptNet},
                      NetBackend{"Luau", [] { return fscript::CreateLuauScriptManager(core::DefaultAllocator()); },
                                 kLuauNet}),
    [](::testing::TestParamInfo<NetBackend> const& info) { return info.param.name; });

} // namespace
