/*
 * Drives a scripted game through a GameInstance on a test back end and checks the calls the script
 * receives, the log lines and the fault text left behind. A test usually describes the Game class
 * with DefineGame, starts it with StartGame, then ticks or publishes events. The fixture records
 * calls in m_calls as "name/argument count", so "launch/0" is a launch without arguments, and the
 * order of entries is the order of the calls. Handlers passed to DefineGame run inside the script
 * call, which lets a test observe the instance, or stop and restart it, halfway through a call.
 * Several tests clear m_calls after the start so that launch does not show up in what they
 * compare.
 */
#include "Engine/GameInstance/Support/GameScriptFixture.h"

#include "Engine/GameInstance/Save.h"
#include "Engine/GameInstance/Support/CountingHttpClient.h"
#include "Foundation/Net/Manager/NetScriptBinding.h"
#include "Foundation/Net/Manager/NetworkManager.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script.Facades/ScriptRuntimeBinding.h"
#include "Foundation/Script/Resource/ScriptClass.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using namespace engine::runtime;
using namespace engine::runtime::testing;
using foundation::scene::Scene;

// Gives a braced list a type inside EXPECT_EQ. A bare list would not compile there: its commas
// would split the macro's arguments, and the macro's template could not deduce a type for it.
std::vector<std::string> Lines(std::vector<std::string> lines)
{
    return lines;
}

class GameScript : public GameScriptTest
{
protected:
    std::vector<std::string> AppErrors() const { return m_log.Messages(core::LogLevel::Error, "App"); }

    // Publishing and draining go together here, so the handlers have already run when this returns
    // and a test can check m_calls on the next line. With the default empty payload the handler is
    // called without arguments.
    void Publish(char const* event, core::Variant payload = core::Variant())
    {
        m_instance->Events().Publish(core::StringHash(event), std::move(payload));
        m_instance->DrainRunEvents();
    }

    // Handed by reference to the counting HTTP client, so a test can tell whether a tick pumped
    // HTTP or was frozen before it got there.
    int m_pumps = 0;
};

TEST_F(GameScript, StartingLaunchesTheGameAndLogsIt)
{
    DefineGame();
    ASSERT_TRUE(StartGame());
    EXPECT_TRUE(m_instance->ScriptRunning());
    EXPECT_NE(m_instance->ScriptContext(), nullptr);
    // The hold belongs to a launched script only: a source that fails to compile must leave none,
    // which a later test checks.
    EXPECT_TRUE(m_instance->RunHost().HasGameScriptHold());
    EXPECT_EQ(m_calls, Lines({"launch/0"}));
    EXPECT_EQ(m_log.Messages(core::LogLevel::Info, "App"), Lines({"game script 'game.test' launched"}));
    EXPECT_TRUE(m_instance->ScriptFault().IsEmpty());
}

TEST_F(GameScript, AScriptClassStartsWithItsIncludesAndItsHandlers)
{
    DefineGame({{"onScore", [](TestScriptCall&, core::Span<core::Variant>) { return Done(); }}});
    script::ScriptClassSource record;
    record.sourceName = core::String(u8"main.test");
    // The Game class comes from the include.
    record.source = core::String(u8"include lib/game.test\nfunction probe");
    record.includes.PushBack(script::ScriptIncludedSource{core::String(u8"lib/game.test"), core::String(u8"class Game")});
    record.handlers.PushBack(core::String(u8"onScore"));
    script::ScriptClass const gameClass(record);

    // The main source has only a function. On its own such a source fails to instantiate, as the
    // `plain.test` case below shows, so this start succeeds only if the include was loaded too.
    ASSERT_TRUE(m_instance->StartScript(gameClass));
    // An event reaches the handler whose name is "on" plus the event's name: "Score" calls
    // onScore.
    Publish("Score");
    EXPECT_EQ(m_calls, Lines({"launch/0", "onScore/0"}));
}

TEST_F(GameScript, ARestartReleasesTheOldScriptFirst)
{
    bool endpointGoneAtLaunch = false;
    bool exitedBeforeLaunch = false;
    DefineGame({{"onScore", [](TestScriptCall&, core::Span<core::Variant>) { return Done(); }},
                {"launch",
                 [&](TestScriptCall&, core::Span<core::Variant>)
                 {
                     // Looked at from inside launch, because after StartGame returns it could no
                     // longer be told whether the server went before or after the new script
                     // began.
                     endpointGoneAtLaunch = m_instance->NetEndpoint() == nullptr;
                     // A call is recorded before its handler runs, so the last entry is this
                     // launch and the one before it must be the exit. On the first start there is
                     // only one entry, and the size check keeps the index from wrapping. The
                     // second launch overwrites both flags, so the checks see the restart's
                     // values.
                     exitedBeforeLaunch = m_calls.size() >= 2 && m_calls[m_calls.size() - 2] == "exit/0";
                     return Done();
                 }}});
    ASSERT_TRUE(StartGame({"onScore"}));
    ASSERT_TRUE(m_instance->StartServer(0, false));
    // Port 0 leaves the choice to the system. The real number must be read now, since the restart
    // takes the endpoint away and the expected log line needs it.
    std::string const port = std::to_string(m_instance->NetEndpoint()->BoundPort());
    m_calls.clear();

    ASSERT_TRUE(StartGame());
    EXPECT_EQ(m_calls, Lines({"exit/0", "launch/0"}));
    EXPECT_TRUE(endpointGoneAtLaunch);
    EXPECT_TRUE(exitedBeforeLaunch);
    EXPECT_EQ(m_log.Messages(core::LogLevel::Info, "App"),
              Lines({"game script 'game.test' launched", "server listening on port " + port, "networking stopped",
                     "game script 'game.test' launched"}));
    // The old subscriptions went; the new script listed no handlers.
    Publish("Score");
    EXPECT_EQ(m_calls, Lines({"exit/0", "launch/0"}));
}

TEST_F(GameScript, ASourceNameNoBackendClaimsStartsNothing)
{
    script::testing::TestScriptOptions const options{&m_catalog, 0};
    script::ScriptBackendDesc other = script::testing::TestScriptBackendDesc(options);
    other.language = core::String(u8"other");
    // The copied description brings its own extensions along. Without the Clear this back end
    // would also claim those, and not just "other".
    other.extensions.Clear();
    other.extensions.PushBack(core::String(u8"other"));
    script::ScriptBackendRegistry::Get().Register(std::move(other));
    DefineGame();

    EXPECT_FALSE(StartGame({}, "game.unknown"));
    EXPECT_FALSE(m_instance->ScriptRunning());
    // One failure is reported in three places, each with its own wording: the App log, the fault
    // kept on the instance, and the Script log. A change to one text does not change the others.
    EXPECT_EQ(AppErrors(), Lines({"no script backend for 'game.unknown'"}));
    EXPECT_EQ(foundation::testing::Text(m_instance->ScriptFault()), "no script backend runs 'game.unknown'");
    EXPECT_EQ(m_log.Messages(core::LogLevel::Error, "Script"), Lines({"no script backend matches 'game.unknown'"}));
}

TEST_F(GameScript, ASourceThatDoesNotLoadQuotesTheScriptError)
{
    ASSERT_FALSE(m_instance->StartScript(u8"error no such thing", u8"broken.test"));
    EXPECT_EQ(AppErrors(), Lines({"game script 'broken.test' failed to compile"}));
    EXPECT_EQ(foundation::testing::Text(m_instance->ScriptFault()),
              "the game script 'broken.test' did not compile: broken.test (line 1): no such thing");
    // The failed start has to undo what it took: neither a hold nor a context may remain, or the
    // instance would look as if a game were running.
    EXPECT_FALSE(m_instance->RunHost().HasGameScriptHold());
    EXPECT_EQ(m_instance->ScriptContext(), nullptr);
}

TEST_F(GameScript, ASourceWithoutAGameClassDoesNotInstantiate)
{
    // This source compiles, so the failure comes one step later, when the Game object is
    // constructed. The fault then points to the log instead of quoting an error as the compile
    // case does.
    ASSERT_FALSE(m_instance->StartScript(u8"function probe", u8"plain.test"));
    EXPECT_FALSE(m_instance->ScriptRunning());
    EXPECT_EQ(AppErrors(), Lines({"game script 'plain.test' has no `Game` class (construct new())"}));
    EXPECT_EQ(foundation::testing::Text(m_instance->ScriptFault()),
              "the game script 'plain.test' did not instantiate (log_read, category Script, has why)");
}

TEST_F(GameScript, AFailingUpdateFaultsTheScriptWhichNeverGetsExit)
{
    DefineGame({{"update", [](TestScriptCall& call, core::Span<core::Variant>) { return call.Fail("boom"); }},
                {"onScore", [](TestScriptCall&, core::Span<core::Variant>) { return Done(); }}});
    ASSERT_TRUE(StartGame({"onScore"}));
    m_instance->TickScript(0.1f, 1.0f);
    EXPECT_FALSE(m_instance->ScriptRunning());
    EXPECT_EQ(AppErrors(), Lines({"game script update() faulted - stopping script"}));
    std::string const fault = foundation::testing::Text(m_instance->ScriptFault());
    EXPECT_EQ(fault.rfind("faulted in ", 0), 0u) << fault;
    EXPECT_EQ(fault, "faulted in update: game.test (line 1): boom");

    // Events reach it no more, updates stop, and the clock goes on.
    m_calls.clear();
    Publish("Score");
    m_instance->TickScript(0.1f, 1.0f);
    EXPECT_TRUE(m_calls.empty());
    // Both ticks count, the one that faulted and the one after it: 0.1 + 0.1 = 0.2. A script fault
    // must not stop the run clock.
    EXPECT_NEAR(m_instance->RunTime(), 0.2, 1e-6);
    // The fault leaves the context in place and only StopScript drops it. The stop then skips
    // exit, because a script that has faulted is not called again.
    EXPECT_NE(m_instance->ScriptContext(), nullptr);
    m_instance->StopScript();
    EXPECT_TRUE(m_calls.empty());
    EXPECT_EQ(m_instance->ScriptContext(), nullptr);
}

TEST_F(GameScript, AFailingEventHandlerFaultsTheScript)
{
    DefineGame({{"onScore", [](TestScriptCall& call, core::Span<core::Variant>) { return call.Fail("bad score"); }}});
    ASSERT_TRUE(StartGame({"onScore"}));
    // A handler's failure takes the same way out as a failing update: the script stops, one App
    // error names the handler, and the fault text names it too.
    Publish("Score");
    EXPECT_FALSE(m_instance->ScriptRunning());
    EXPECT_EQ(AppErrors(), Lines({"game script event handler onScore faulted - stopping script"}));
    EXPECT_EQ(foundation::testing::Text(m_instance->ScriptFault()), "faulted in onScore: game.test (line 1): bad score");
}

TEST_F(GameScript, EventsCallTheirHandlersWithNoArgumentOrOne)
{
    DefineGame({{"onScore", [](TestScriptCall&, core::Span<core::Variant>) { return Done(); }},
                {"onQuiet", [](TestScriptCall&, core::Span<core::Variant>) { return Done(); }}});
    ASSERT_TRUE(StartGame({"onScore", "onQuiet"}));
    m_calls.clear();
    Publish("Score");
    // The payload decides the argument count: the empty Variant above gives "onScore/0", this int
    // gives "onScore/1".
    Publish("Score", core::Variant::From<int>(5));
    // Listed by no handler name, so never subscribed.
    Publish("Other");
    EXPECT_EQ(m_calls, Lines({"onScore/0", "onScore/1"}));
}

TEST_F(GameScript, UpdateGetsTheFrameTimeScaledByHostInstanceAndScene)
{
    DefineGame();
    ASSERT_TRUE(StartGame());
    Scene* scene = m_instance->CreateScene(u8"level", true);
    scene->SetTimeScale(0.25f);
    m_instance->SetScene(scene);
    m_instance->SetInstanceTimeScale(0.5f);
    m_instance->TickScript(0.1f, 2.0f);
    ASSERT_EQ(m_updateTimes.size(), 1u);
    // The full product is 0.1 * 2.0 * 0.5 * 0.25 = 0.025. The host's 2.0 and the instance's 0.5
    // cancel out, which is why only the scene's 0.25 is left in the expected value.
    EXPECT_FLOAT_EQ(m_updateTimes[0], 0.1f * 0.25f);
    // The run clock takes the real time.
    EXPECT_NEAR(m_instance->RunTime(), 0.1, 1e-7);
}

TEST_F(GameScript, APausedRunOrDebuggerFreezesClocksPumpAndUpdate)
{
    UseBackend(script::kScriptCapDebugger);
    // The instance is made again after the back end is switched to one with a debugger, so that it
    // does not carry on with the one set up earlier.
    m_instance = std::make_unique<GameInstance>();
    script::IScriptDebugger* debugger = nullptr;
    // The callback may come later than the request. The pointer is therefore checked after
    // StartGame, and only then used.
    m_instance->RunHost().RequestDebugger([&](script::IScriptDebugger& made) { debugger = &made; });
    bool pausedInside = false;
    double clockInside = -1.0;
    int pumpsInside = -1;
    DefineGame({{"update",
                 [&](TestScriptCall&, core::Span<core::Variant>)
                 {
                     // The debugger holds this call: a frame driven now is frozen.
                     pausedInside = m_instance->RunHost().IsDebugPaused();
                     // A tick from inside update, as a host's frame loop would do while the
                     // debugger holds the script. Were it not frozen, the clock would read 0.75,
                     // the pumps 2, and update would call itself again.
                     m_instance->TickScript(0.5f, 1.0f);
                     clockInside = m_instance->RunTime();
                     pumpsInside = m_pumps;
                     return Done();
                 }}});
    ASSERT_TRUE(StartGame());
    ASSERT_NE(debugger, nullptr);
    UseCountingHttpClient(*m_instance, m_pumps);

    // The pause shows inside the next script call. The outer tick has by then moved the clock to
    // 0.25 and pumped once, so update sees both already done; when the call ends the pause is
    // over.
    debugger->Break();
    m_instance->TickScript(0.25f, 1.0f);
    EXPECT_TRUE(pausedInside);
    // 0.25 has an exact binary form, so comparing the clock with EXPECT_EQ is sound here, unlike
    // the 0.1 steps in other tests, which need a tolerance.
    EXPECT_EQ(clockInside, 0.25);
    EXPECT_EQ(pumpsInside, 1);
    EXPECT_EQ(m_updateTimes.size(), 1u);
    EXPECT_FALSE(m_instance->RunHost().IsDebugPaused());

    m_instance->Start();
    m_instance->SetPaused(true);
    m_instance->TickScript(0.25f, 1.0f);
    EXPECT_EQ(m_instance->RunTime(), 0.25);
    // The binding that scripts read their time from must freeze together with the run clock: a
    // second counted tick would have made this 0.5.
    EXPECT_EQ(m_instance->RunBinding().realTime, 0.25);
    EXPECT_EQ(m_instance->RunBinding().realDeltaTime, 0.25f);
    EXPECT_EQ(m_pumps, 1);
    EXPECT_EQ(m_updateTimes.size(), 1u);
}

TEST_F(GameScript, PropertiesAreReadFromTheGameObjectOnly)
{
    // Asking before any script has started is an ordinary NotFound, the same answer an unknown
    // name gets once the game runs.
    EXPECT_EQ(m_instance->GetScriptProperty(u8"lives").Error(), core::ErrorCode::NotFound);
    m_catalog.classes["Game"].properties["lives"] = core::Variant::From<int>(3);
    DefineGame();
    ASSERT_TRUE(StartGame());
    core::Result<core::Variant, core::ErrorCode> lives = m_instance->GetScriptProperty(u8"lives");
    ASSERT_TRUE(lives.HasValue());
    // Data() is untyped, so the cast has to name exactly the type the Variant was made from, here
    // From<int>.
    EXPECT_EQ(*static_cast<int const*>(lives.Value().Data()), 3);
    EXPECT_EQ(m_instance->GetScriptProperty(u8"score").Error(), core::ErrorCode::NotFound);
}

TEST_F(GameScript, TheErrorHandlerHearsTheScriptUntilItStops)
{
    script::testing::RecordingErrorHandler handler;
    m_instance->SetScriptErrorHandler(&handler);
    DefineGame({{"update", [](TestScriptCall& call, core::Span<core::Variant>) { return call.Fail("boom"); }}});
    ASSERT_TRUE(StartGame());
    m_instance->TickScript(0.1f, 1.0f);
    ASSERT_EQ(handler.errors.size(), 1u);
    EXPECT_EQ(handler.errors[0].kind, script::ScriptErrorKind::Runtime);
    m_instance->StopScript();

    // Detached at the stop: errors of the run's context reach it no more.
    script::IScriptContext* context = m_instance->RunHost().ScriptContext();
    ASSERT_NE(context, nullptr);
    // A second Game object is built by hand, outside the instance, and its update fails as before.
    // The count stays at 1 because the handler is no longer attached.
    core::RefPtr<script::ScriptObject> game = context->CreateInstance(u8"Game", core::Span<core::Variant>());
    ASSERT_TRUE(game);
    EXPECT_FALSE(game->Invoke(u8"update", core::Span<core::Variant>()).HasValue());
    EXPECT_EQ(handler.errors.size(), 1u);
}

TEST_F(GameScript, TheRunsServicesAreFoundThroughTheScriptContext)
{
    DefineGame();
    ASSERT_TRUE(StartGame());
    Probe(
        [&](TestScriptCall& call)
        {
            script::IScriptContext& context = call.Context();
            EXPECT_EQ(context.FindService<GameInstance>(), m_instance.get());
            EXPECT_EQ(context.FindService<NetworkController>(), &m_instance->Network());
            // The controller is found under its own type and under its interface. Services travel
            // as untyped pointers, so the lookup must return the address of the interface part,
            // which need not equal that of the whole object; the cast computes the right one.
            EXPECT_EQ(context.FindService<foundation::net::INetworkController>(),
                      static_cast<foundation::net::INetworkController*>(&m_instance->Network()));
            EXPECT_EQ(context.FindService<foundation::input::ActionRuntime>(), &m_instance->InputRuntime());
            EXPECT_EQ(context.FindService<RunSave>(), &m_instance->Saves());
            EXPECT_EQ(context.FindService<engine::script::ScriptRunHost>(), &m_instance->RunHost());
            EXPECT_EQ(context.FindService<foundation::http::HttpScriptBinding>(), &m_instance->Http());
            EXPECT_EQ(context.FindService<RunScriptBinding>(), &m_instance->RunBinding());
            foundation::net::NetScriptBinding* net = context.FindService<foundation::net::NetScriptBinding>();
            ASSERT_NE(net, nullptr);
            EXPECT_EQ(net->controller, &m_instance->Network());
            EXPECT_EQ(context.FindService<script::ScriptRuntimeBinding>(), &m_instance->RunHost().Binding());
        });
}

// A handler the script gave Net, standing in for a back end's delegate.
class GameScriptNetHandler final : public script::IScriptDelegate
{
public:
    core::Result<core::Variant, core::ErrorCode> Invoke(core::Span<core::Variant>) override { return core::Variant(); }
};

// Net's handlers hold the script's functions: they go when the script
// stops, so a stopped script's code is neither kept alive nor installed on
// the next script's sessions.
TEST_F(GameScript, StoppingTheScriptDropsTheHandlersItGaveNet)
{
    DefineGame();
    ASSERT_TRUE(StartGame());
    core::RefPtr<script::IScriptDelegate> const handler = core::MakeRef<GameScriptNetHandler>(core::DefaultAllocator());
    foundation::net::NetScriptBinding& binding = m_instance->Network().ScriptBinding();
    // The handlers go into the binding before the server starts, so that the new session takes
    // them over and holds a reference of its own.
    binding.rpcHandlers.PushBack({core::String(u8"ping"), handler});
    binding.joinHandler = handler;
    binding.leaveHandler = handler;
    ASSERT_TRUE(m_instance->StartServer(0, false));
    // The test holds one reference and the binding three, which makes 4; anything above that is
    // held by the endpoint.
    EXPECT_GT(handler->RefCount(), 4u) << "the binding's three and the endpoint's";

    m_instance->StopScript();
    EXPECT_TRUE(binding.rpcHandlers.IsEmpty());
    EXPECT_FALSE(binding.joinHandler);
    EXPECT_FALSE(binding.leaveHandler);
    EXPECT_EQ(m_instance->NetEndpoint(), nullptr);
    // Falling back to 1 needs both the binding cleared and the endpoint gone; either one left over
    // would keep the script's function alive.
    EXPECT_EQ(handler->RefCount(), 1u) << "only this test holds it";
}

} // namespace

namespace
{

using namespace engine::runtime;
using namespace engine::runtime::testing;

// The game's handlers for RoundStart, RoundPause and RoundStop each emit through run.events()
// from inside themselves: what a handler emits is delivered in the same drain,
// after it, in the order emitted; RoundStop emits itself once more.
TEST_F(GameScript, EventsEmittedFromTheirOwnHandlersArriveInOrderInTheSameDrain)
{
    int stops = 0;
    auto emit = [](TestScriptCall& call, char8_t const* name)
    {
        // Goes the way a script would: the static run.events() gives the event object, and emit is
        // called on that, so the emission starts inside the running handler.
        core::Result<core::Variant, core::ErrorCode> made = call.CallStatic("run", "events", {});
        EXPECT_TRUE(made.HasValue());
        core::Variant events = made.Value();
        EXPECT_TRUE(call.CallMethod(events, "emit", {core::Variant::From(core::String(name))}).HasValue());
    };
    DefineGame({{"onRoundStart",
                 [&](TestScriptCall& call, core::Span<core::Variant>)
                 {
                     emit(call, u8"RoundPause");
                     emit(call, u8"RoundStop");
                     return Done();
                 }},
                {"onRoundPause", [](TestScriptCall&, core::Span<core::Variant>) { return Done(); }},
                {"onRoundStop", [&](TestScriptCall& call, core::Span<core::Variant>)
                 {
                     // Only the first RoundStop emits again. Without this limit each delivery
                     // would add another event and the drain would never end.
                     if (++stops == 1)
                         emit(call, u8"RoundStop");
                     return Done();
                 }}});
    ASSERT_TRUE(StartGame({"onRoundStart", "onRoundPause", "onRoundStop"}));
    m_calls.clear();
    Publish("RoundStart");
    EXPECT_EQ(m_calls, Lines({"onRoundStart/0", "onRoundPause/0", "onRoundStop/0", "onRoundStop/0"}));
}

// A host that stops or restarts the game script while one of the script's own
// calls runs (its update, or the handler of an event it raised): the call in
// flight ends on a live object, the stop stands, and no fault is made of it.
TEST_F(GameScript, StoppingOrRestartingTheScriptInsideItsOwnCallLeavesNothingDangling)
{
    struct Case
    {
        char const* label;
        // The script function in which the host acts, which also decides whether the test ticks or
        // publishes.
        char const* during;
        bool restart;
    };
    for (Case const c :
         {Case{"stop in update", "update", false}, Case{"restart in update", "update", true},
          Case{"stop in a handler", "onRoundStop", false}, Case{"restart in a handler", "onRoundStop", true}})
    {
        m_instance = std::make_unique<GameInstance>();
        m_calls.clear();
        // The host acts once per case. A restarted script gets the same handlers, so without this
        // the tick at the end of the case would restart it again.
        bool armed = true;
        auto host = [&, c](TestScriptCall&, core::Span<core::Variant>)
        {
            if (!armed)
                return Done();
            armed = false;
            if (c.restart)
                EXPECT_TRUE(StartGame({"onRoundStop"})) << c.label;
            else
                m_instance->StopScript();
            return Done();
        };
        // The host is installed under both names, but only the function named by `during` is
        // triggered while it is armed. For the handler cases the two entries share one name.
        DefineGame({{c.during, host}, {"onRoundStop", host}});
        ASSERT_TRUE(StartGame({"onRoundStop"})) << c.label;
        m_calls.clear();
        if (std::string(c.during) == "update")
            m_instance->TickScript(0.5f, 1.0f);
        else
            Publish("RoundStop");
        // The interrupted call was recorded first, then the exit it caused, then for a restart the
        // new launch. update carries the frame time and so counts one argument; RoundStop has no
        // payload and counts none.
        std::vector<std::string> expected = {
            std::string(c.during) + "/" + (std::string(c.during) == "update" ? "1" : "0"), "exit/0"};
        if (c.restart)
            expected.push_back("launch/0");
        EXPECT_EQ(m_calls, expected) << c.label;
        EXPECT_EQ(m_instance->ScriptRunning(), c.restart) << c.label;
        EXPECT_TRUE(m_instance->ScriptFault().IsEmpty()) << c.label;
        EXPECT_TRUE(AppErrors().empty()) << c.label;
        // One more tick after the interrupted call has returned: the restarted script gets an
        // update, and a stopped one must put up with the tick.
        m_instance->TickScript(0.5f, 1.0f);
        m_instance->StopScript();
    }
}

} // namespace
