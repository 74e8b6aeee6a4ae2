/*
 * Drives whole GameInstance objects through their public calls and checks the links between their
 * parts: services found by type, clocks and HTTP that stop while paused, saves and rumble on stop,
 * input frames, and the scene shared with the network endpoint. Most tests use a fixture that
 * gives each one a new instance. The input trace is tested in child processes, because its setting
 * is read once per process. The last test holds its instance by pointer, so that it can clear the
 * scenes first and destroy the instance afterwards.
 */
#include "Engine/GameInstance/GameInstance.h"

#include "Engine/GameInstance/Support/CountingHttpClient.h"
#include "Engine/Network/NetworkSceneSystem.h"
#include "Foundation/Input/InputMap.h"
#include "Foundation/Net/Manager/NetScriptBinding.h"
#include "Foundation/Net/Manager/NetworkManager.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Settings/SaveValues.h"
#include "Support/LogCapture.h"
#include "Support/ScopedEnvironment.h"
#include "Support/StdText.h"
#include "Support/TempFolder.h"
#include "Support/TestInputSource.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace
{

namespace core = foundation::core;
using engine::runtime::GameInstance;
using engine::runtime::testing::UseCountingHttpClient;
using foundation::scene::Scene;
using foundation::testing::LogCapture;
using foundation::testing::TestInputSource;

// The counter sits next to the instance because UseCountingHttpClient takes both; the tests then
// read it to see how often a tick pumped HTTP.
class GameInstanceTest : public ::testing::Test
{
protected:
    GameInstance m_instance;
    int m_pumps = 0;
};

// Looks a service up by the type id of T. The cast checks nothing at run time, so the result is
// right only if the instance answers that id with a pointer to exactly T.
template <class T>
T* Service(GameInstance& instance)
{
    return static_cast<T*>(instance.FindService(core::TypeOf<T>().id));
}

TEST_F(GameInstanceTest, ItsPartsAreServicesOfItsRun)
{
    EXPECT_EQ(foundation::testing::Text(m_instance.Name()), "Game");
    EXPECT_EQ(Service<GameInstance>(m_instance), &m_instance);
    EXPECT_EQ(Service<engine::runtime::NetworkController>(m_instance), &m_instance.Network());
    // The same controller is also found under its interface. The expected side is converted
    // explicitly because a base part may lie at another address than the whole object.
    EXPECT_EQ(Service<foundation::net::INetworkController>(m_instance),
              static_cast<foundation::net::INetworkController*>(&m_instance.Network()));
    EXPECT_EQ(Service<foundation::input::ActionRuntime>(m_instance), &m_instance.InputRuntime());
    EXPECT_EQ(Service<engine::runtime::RunSave>(m_instance), &m_instance.Saves());
    EXPECT_EQ(Service<foundation::http::HttpScriptBinding>(m_instance), &m_instance.Http());
    EXPECT_EQ(Service<engine::runtime::RunScriptBinding>(m_instance), &m_instance.RunBinding());
    foundation::net::NetScriptBinding* net = Service<foundation::net::NetScriptBinding>(m_instance);
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->controller, &m_instance.Network());
    EXPECT_EQ(m_instance.RunBinding().events, &m_instance.Events());
}

// The steps 0.5 and 0.25 and their sums are exact in binary, so the clocks can be compared for
// equality.
TEST_F(GameInstanceTest, APausedRunFreezesTheClocksAndTheHttpPump)
{
    UseCountingHttpClient(m_instance, m_pumps);
    m_instance.Start();
    m_instance.TickScript(0.5f, 1.0f);
    EXPECT_EQ(m_instance.RunTime(), 0.5);
    EXPECT_EQ(m_instance.RunBinding().realDeltaTime, 0.5f);
    EXPECT_EQ(m_instance.RunBinding().realTime, 0.5);
    EXPECT_EQ(m_pumps, 1);

    m_instance.SetPaused(true);
    m_instance.TickScript(0.25f, 1.0f);
    EXPECT_EQ(m_instance.RunTime(), 0.5);
    // A paused tick writes nothing: the last delta stays 0.5 and becomes neither 0.25 nor zero.
    EXPECT_EQ(m_instance.RunBinding().realDeltaTime, 0.5f);
    EXPECT_EQ(m_pumps, 1);

    m_instance.SetPaused(false);
    m_instance.TickScript(0.25f, 1.0f);
    // 0.5 + 0.25. The 0.25 ticked while paused is lost, not made up after resuming.
    EXPECT_EQ(m_instance.RunTime(), 0.75);
    EXPECT_EQ(m_pumps, 2);

    // Resets the values that scripts see in the run binding along with the instance's own clock.
    m_instance.ResetRunClock();
    EXPECT_EQ(m_instance.RunTime(), 0.0);
    EXPECT_EQ(m_instance.RunBinding().realDeltaTime, 0.0f);
    EXPECT_EQ(m_instance.RunBinding().realTime, 0.0);
}

// Uses the client the instance made for itself, so the request really goes through the network
// code and its answer arrives at a time the test does not control.
TEST_F(GameInstanceTest, AnHttpAnswerWaitsWhileTheRunIsPausedAndComesAtTheNextTick)
{
    m_instance.Start();
    foundation::http::IHttpClient* client = m_instance.Http().Client();
    ASSERT_NE(client, nullptr) << "the instance's factory made no client";
    int answers = 0;
    // Nothing listens on port 1: the answer is an error, and it comes quickly.
    client->Send(foundation::http::HttpClientRequest::Get(u8"http://127.0.0.1:1/"),
                 [&](foundation::http::HttpClientResponse const& response)
                 {
                     EXPECT_FALSE(response.Ok());
                     ++answers;
                 });
    // Paused before the first tick after sending, so no tick has had a chance to deliver the
    // answer.
    m_instance.SetPaused(true);
    // Forty rounds of at least 5 ms give the refused connection some 200 ms to finish. The request
    // must still count as pending after that.
    for (int i = 0; i < 40; ++i)
    {
        m_instance.TickScript(0.01f, 1.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(answers, 0);
    EXPECT_EQ(m_instance.Http().Pending(), 1u);
    m_instance.SetPaused(false);
    // Leaves at the first answer. The limit of 2000 rounds keeps the test from hanging if none
    // comes.
    for (int i = 0; i < 2000 && answers == 0; ++i)
    {
        m_instance.TickScript(0.01f, 1.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(m_instance.Http().Pending(), 0u);
}

// Calls StopScript with no script started, to show that silencing pads, writing the save and
// closing the endpoint do not depend on one.
TEST_F(GameInstanceTest, StoppingWithoutAScriptStillStopsEveryRumbleAndFlushesTheSave)
{
    std::string const folder = foundation::testing::MakeTemporaryFolder("game-instance");
    ASSERT_FALSE(folder.empty());
    std::string const path = folder + "/game.save.xml";
    m_instance.SetSaveFile(foundation::testing::View(path));
    m_instance.Saves().Values().SetInt(u8"coins", 3);
    m_instance.Saves().MarkChanged();

    TestInputSource source;
    // Two pads, so that stopping only the first would be noticed.
    source.AddPad();
    source.AddPad();
    m_instance.SetInputSource(&source);
    ASSERT_TRUE(m_instance.StartServer(0, false));
    UseCountingHttpClient(m_instance, m_pumps);

    m_instance.StopScript();
    for (auto const& pad : source.pads)
    {
        // Exactly one rumble call per pad, with zero strength and zero length, which is the stop
        // request.
        ASSERT_EQ(pad->rumble.size(), 1u);
        EXPECT_EQ(pad->rumble[0].low, 0.0f);
        EXPECT_EQ(pad->rumble[0].high, 0.0f);
        EXPECT_EQ(pad->rumble[0].milliseconds, 0u);
    }
    EXPECT_FALSE(m_instance.Saves().HasChanges());
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_EQ(m_instance.NetEndpoint(), nullptr);
    std::filesystem::remove_all(folder);
}

// The server starts before any scene is current, so the endpoint exists first and each scene
// change has to hand it on to the new scene's system.
TEST_F(GameInstanceTest, TheReplicatedSceneFollowsTheCurrentScene)
{
    Scene* a = m_instance.CreateScene(u8"a", true);
    Scene* b = m_instance.CreateScene(u8"b", true);
    auto* systemA = a->AddSystem<engine::net::NetworkSceneSystem>();
    auto* systemB = b->AddSystem<engine::net::NetworkSceneSystem>();
    // Creating a scene does not make it current, even when it is created active.
    EXPECT_EQ(m_instance.GetScene(), nullptr);
    ASSERT_TRUE(m_instance.StartServer(0, false));
    foundation::net::NetworkManager* endpoint = m_instance.NetEndpoint();

    m_instance.SetScene(a);
    EXPECT_EQ(a->Run(), &m_instance);
    EXPECT_EQ(systemA->Endpoint(), endpoint);
    EXPECT_EQ(endpoint->ReplicatedScene(), a);

    m_instance.AdoptLoadedScene(b);
    EXPECT_EQ(systemB->Endpoint(), endpoint);
    EXPECT_EQ(endpoint->ReplicatedScene(), b);
    // Adopting b drops a from the scene manager. From here on a and systemA serve at most as
    // addresses and must not be dereferenced.
    EXPECT_FALSE(m_instance.Scenes().Owns(a));

    m_instance.ClearScenes();
    EXPECT_EQ(endpoint->ReplicatedScene(), nullptr);
    EXPECT_EQ(m_instance.Network().ReplicatedScene(), nullptr);
}

// The frame counter tells whether input ran at all: it stays at 0 without a source and is 1 after
// the first real drive, which also passes on the time scale.
TEST_F(GameInstanceTest, WithoutAnInputSourceDrivingDoesNothing)
{
    m_instance.DriveInput(0.016f, 1.0f);
    EXPECT_EQ(m_instance.InputRuntime().Frame(), 0u);

    TestInputSource source;
    m_instance.SetInputSource(&source);
    m_instance.DriveInput(0.016f, 0.5f);
    EXPECT_EQ(m_instance.InputRuntime().Frame(), 1u);
    EXPECT_EQ(m_instance.InputRuntime().TimeScale(), 0.5f);
}

// Whether the trace is on is decided once per process, so every setting is
// tried in a process of its own: the child exits 0 when it saw the expected
// lines and prints what it saw otherwise.
void RunTraceChild(char const* value, bool traced)
{
    // Has to be set before the instance is used, because the first reading of the variable decides
    // for the whole process.
    foundation::testing::ScopedEnvironment environment("ENV_INPUT_TRACE", value);
    LogCapture log;
    TestInputSource source;
    foundation::testing::TestGamepad& pad = source.AddPad();
    pad.SetAxis(foundation::shell::GamepadAxis::LeftX, 0.5f);
    pad.Press(foundation::shell::GamepadButton::South);
    foundation::input::InputMap map;
    foundation::input::ActionSet& set = map.sets.EmplaceBack();
    set.name = core::String(u8"play");
    // The action gets a name but no binding, so its value stays (0,0) in the expected lines even
    // though a button is pressed.
    set.actions.EmplaceBack().name = core::String(u8"jump");
    GameInstance instance;
    instance.SetInputMap(map);
    instance.SetInputSource(&source);
    instance.TraceInput();
    // The frame counter starts at 0, and 61 drives carry it past 60, so lines for 0, 30 and 60 are
    // all due.
    for (int frame = 0; frame < 61; ++frame)
        instance.DriveInput(0.016f, 1.0f);

    std::vector<std::string> expected;
    if (traced)
        for (int frame : {0, 30, 60})
            expected.push_back("InputTrace: frame " + std::to_string(frame) +
                               " pads 1 [0 'Test Pad' connected true left (0.5,0) south true] | jump=(0,0)");
    // When tracing is off the expected list is empty, so a single Info line under "Input" makes
    // the child fail.
    std::vector<std::string> const seen = log.Messages(core::LogLevel::Info, "Input");
    if (seen != expected)
    {
        for (std::string const& line : seen)
            std::cerr << "seen: " << line << "\n";
        std::exit(1);
    }
    std::exit(0);
}

TEST(GameInstanceTraceTest, AnyNonEmptyValueTracesEveryThirtiethActionFrame)
{
    // In this style the child runs the test program anew instead of continuing a fork, so it does
    // not inherit a trace decision already made in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        char const* value;
        // "0" also turns the trace on: the variable is not read as a number or a switch.
        bool traced;
    } const cases[] = {{"1", true}, {"0", true}, {"", false}, {nullptr, false}};
    for (Case const& c : cases)
        EXPECT_EXIT(RunTraceChild(c.value, c.traced), ::testing::ExitedWithCode(0), "")
            << (c.value != nullptr ? c.value : "(unset)");
}

} // namespace

namespace
{

// As the application releases an instance and shuts down: its scene manager
// is cleared directly, not through the instance, and the instance goes after.
// Nothing the instance keeps may still point at the scenes that went.
TEST(GameInstanceRelease, ClearingTheSceneManagerDirectlyLeavesNoSceneBehind)
{
    // The flags combine freely: whether the scene has a network system, whether another scene is
    // loaded after the clearing, and whether a server is running meanwhile.
    struct Case
    {
        char const* label;
        bool withNetworkSystem;
        bool thenLoad;
        bool serving;
    };
    for (Case const c : {Case{"plain scene", false, false, false}, Case{"replicated scene", true, false, false},
                         Case{"replicated scene, then a new one", true, true, false},
                         Case{"replicated scene of a server", true, false, true},
                         Case{"replicated scene of a server, then a new one", true, true, true}})
    {
        auto instance = std::make_unique<GameInstance>();
        Scene* scene = instance->CreateScene(u8"level", true);
        ASSERT_NE(scene, nullptr);
        if (c.withNetworkSystem)
            scene->AddSystem<engine::net::NetworkSceneSystem>();
        instance->AdoptLoadedScene(scene);
        ASSERT_EQ(instance->GetScene(), scene);
        if (c.serving)
        {
            ASSERT_TRUE(instance->StartServer(0, false)) << c.label;
        }

        // Bypasses the instance, so it has to learn from the scene manager that its current scene
        // is gone. A kept pointer would show in the next two checks.
        instance->Scenes().Clear();
        EXPECT_EQ(instance->GetScene(), nullptr) << c.label;
        EXPECT_FALSE(instance->SceneReady()) << c.label;
        if (c.thenLoad)
        {
            Scene* next = instance->CreateScene(u8"next", false);
            // Adopting normally lets go of the previous scene, which no longer exists here, so a
            // remembered pointer to it would be used at this point.
            instance->AdoptLoadedScene(next);
            EXPECT_EQ(instance->GetScene(), next) << c.label;
            // Ticks the running server once with the new scene, which has no network system of its
            // own.
            if (c.serving)
                instance->TickScript(0.25f, 1.0f);
        }
        // Destroyed explicitly within the round, after its scenes. Nothing is compared here; the
        // destructor just has to finish without reaching for a scene that went.
        instance.reset();
    }
}

} // namespace
