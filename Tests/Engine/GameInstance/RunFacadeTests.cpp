/*
 * Checks the class that game scripts call as "run", whose methods ask callables installed on the
 * game instance and give a neutral answer where none is installed. The fixture starts a game with
 * one event handler, and its helper makes each call from inside a script probe and hands back the
 * value or the error. Tests install callables or drive the instance, then call by script name and
 * compare. Events emitted by a script wait until the run is drained. The last two tests need no
 * instance: one runs a script in a bare host, the other inspects the domain record.
 */
#include "Engine/GameInstance/Support/GameScriptFixture.h"

#include "Engine/Script/ScriptRunHost.h"
#include "Foundation/Core/Reflection/Reflection.h"
#include "Foundation/Messaging/EventBus.h"
#include "Foundation/Scene/Scene.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using namespace engine::runtime;
using namespace engine::runtime::testing;
using foundation::scene::Scene;

// Any Guid that is not all zero will do, since the callables here ignore its value; a zero one
// would not reach them.
core::Guid const kScene(0x5ce4e5ull, 0x1ull);

class RunFacade : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        DefineGame({{"onGoal", [](TestScriptCall&, core::Span<core::Variant>) { return Done(); }}});
        ASSERT_TRUE(StartGame({"onGoal"}));
        // Drops whatever was recorded while the game started, so a test compares only the calls it
        // causes itself.
        m_calls.clear();
    }

    // A call of run.<method> from script code of the instance.
    core::Result<core::Variant, core::ErrorCode> CallRun(char const* method, std::vector<core::Variant> args = {})
    {
        // Starts as an error, so a probe that never runs its body cannot pass for a successful
        // call.
        core::Result<core::Variant, core::ErrorCode> result = core::ErrorCode::Unknown;
        // The result is captured by reference and the arguments are moved out, so the body has to
        // run once, before this helper returns.
        Probe([&](TestScriptCall& call) { result = call.CallStatic("run", method, std::move(args)); });
        return result;
    }
};

TEST_F(RunFacade, TheClassIsRunInScriptsAndHasNoState)
{
    core::TypeInfo const& type = Run::StaticType();
    EXPECT_STREQ(type.name, "Run");
    EXPECT_STREQ(type.typeNamespace, "rtti::engine::runtime");
    // Scripts do not see the C++ name "Run"; the name they use comes from this attribute.
    core::Attribute const* name = core::FindAttribute(type.attributes, type.attributeCount, "scriptName");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(foundation::testing::Text(static_cast<core::String const*>(name->value.Data())->View()), "run");
    // Building an instance without arguments works, while a single surplus argument is refused
    // rather than ignored.
    EXPECT_TRUE(core::Construct(type, core::Span<core::Variant>()).HasValue());
    core::Variant argument = core::Variant::From<int>(1);
    EXPECT_EQ(core::Construct(type, core::Span<core::Variant>(&argument, 1)).Error(), core::ErrorCode::InvalidArgument);
}

TEST_F(RunFacade, WithoutCallablesEveryMethodAnswersNeutrally)
{
    // Load 7 was never handed out. It counts as finished and not failed, so a script that polls an
    // unknown load does not wait forever.
    EXPECT_EQ(ValueOf<double>(CallRun("loadProgress", {core::Variant::From<i32>(7)})), 1.0);
    EXPECT_TRUE(ValueOf<bool>(CallRun("loadComplete", {core::Variant::From<i32>(7)})));
    EXPECT_FALSE(ValueOf<bool>(CallRun("loadFailed", {core::Variant::From<i32>(7)})));
    EXPECT_EQ(ValueOf<float>(CallRun("timeScale")), 1.0f);
    // An id of 0 means that no load was started.
    EXPECT_EQ(ValueOf<i32>(CallRun("loadSceneAsync", {core::Variant::From(kScene)})), 0);
    EXPECT_FALSE(ValueOf<bool>(CallRun("loadScene", {core::Variant::From(kScene)})));
    EXPECT_FALSE(ValueOf<bool>(CallRun("sceneReady")));
    EXPECT_FALSE(ValueOf<bool>(CallRun("profilerAvailable")));
    // Calls without an answer still succeed when nobody is there to act on them, so a script needs
    // no check first.
    EXPECT_TRUE(CallRun("requestExit").HasValue());
    EXPECT_TRUE(CallRun("setTimeScale", {core::Variant::From(2.0f)}).HasValue());
    EXPECT_TRUE(CallRun("setProfilerOverlay", {core::Variant::From(true)}).HasValue());
    // With no scene the script still gets a facade object, one that refers to nothing, and not an
    // error.
    foundation::script::Scene const none = ValueOf<foundation::script::Scene>(CallRun("currentScene"));
    EXPECT_EQ(none.SceneRef().Get(), nullptr);
}

TEST_F(RunFacade, CallsReachTheInstalledCallables)
{
    RunScriptBinding& binding = m_instance->RunBinding();
    std::vector<std::string> asked;
    binding.loadSceneAsync = [&](core::Guid const&) { asked.push_back("async"); return i32{4}; };
    binding.loadScene = [&](core::Guid const&) { asked.push_back("load"); return true; };
    // The answers depend on the id, and for 4 and 9 they differ from the neutral ones. A dropped
    // argument or a skipped callable would therefore show.
    binding.loadProgress = [](i32 id) { return id == 4 ? 0.5 : 1.0; };
    binding.loadComplete = [](i32 id) { return id != 4; };
    binding.loadFailed = [](i32 id) { return id == 9; };
    std::vector<i32> codes;
    binding.requestExit = [&](i32 code) { codes.push_back(code); };
    // As the default application installs it: the scene manager clamps.
    binding.setTimeScale = [this](float scale) { m_instance->Scenes().SetTimeScale(scale); };
    binding.timeScale = [this] { return m_instance->Scenes().TimeScale(); };

    EXPECT_EQ(ValueOf<i32>(CallRun("loadSceneAsync", {core::Variant::From(kScene)})), 4);
    EXPECT_TRUE(ValueOf<bool>(CallRun("loadScene", {core::Variant::From(kScene)})));
    // The all-zero Guid asks nothing.
    EXPECT_EQ(ValueOf<i32>(CallRun("loadSceneAsync", {core::Variant::From(core::Guid())})), 0);
    EXPECT_FALSE(ValueOf<bool>(CallRun("loadScene", {core::Variant::From(core::Guid())})));
    // Four calls were made but only two are recorded: the calls with the zero Guid were answered
    // with 0 and false before reaching the callables.
    EXPECT_EQ(asked, (std::vector<std::string>{"async", "load"}));
    EXPECT_EQ(ValueOf<double>(CallRun("loadProgress", {core::Variant::From<i32>(4)})), 0.5);
    EXPECT_FALSE(ValueOf<bool>(CallRun("loadComplete", {core::Variant::From<i32>(4)})));
    EXPECT_TRUE(ValueOf<bool>(CallRun("loadFailed", {core::Variant::From<i32>(9)})));

    // Without an argument the exit code is 0, so the two calls record 0 and then 3.
    EXPECT_TRUE(CallRun("requestExit").HasValue());
    EXPECT_TRUE(CallRun("requestExit", {core::Variant::From<i32>(3)}).HasValue());
    EXPECT_EQ(codes, (std::vector<i32>{0, 3}));

    EXPECT_TRUE(CallRun("setTimeScale", {core::Variant::From(-2.0f)}).HasValue());
    // The facade passes -2 on unchanged and the scene manager turns it into 0. Reading the scale
    // back therefore gives the value in force, not the one asked for.
    EXPECT_EQ(m_instance->Scenes().TimeScale(), 0.0f);
    EXPECT_EQ(ValueOf<float>(CallRun("timeScale")), 0.0f);
}

TEST_F(RunFacade, TheCurrentSceneComesAsTheScriptSceneFacade)
{
    Scene* scene = m_instance->CreateScene(u8"arena", true);
    // These callables ask the instance at the time of each call, so a scene set after they are
    // installed is still found.
    m_instance->RunBinding().currentScene = [this] { return m_instance->GetScene(); };
    m_instance->RunBinding().sceneReady = [this] { return m_instance->SceneReady(); };
    m_instance->SetScene(scene);
    EXPECT_TRUE(ValueOf<bool>(CallRun("sceneReady")));
    foundation::script::Scene const facade = ValueOf<foundation::script::Scene>(CallRun("currentScene"));
    // The facade refers to the very scene that was set, not to a copy of it.
    EXPECT_EQ(facade.SceneRef().Get(), scene);
    EXPECT_EQ(foundation::testing::Text(facade.name().View()), "arena");
}

TEST_F(RunFacade, RealClocksComeFromTheUnpausedTicks)
{
    m_instance->Start();
    m_instance->TickScript(0.25f, 1.0f);
    m_instance->SetPaused(true);
    // The paused tick of 0.5 must leave both clocks alone: the delta stays 0.25 and the total
    // stays 0.25 instead of growing to 0.75.
    m_instance->TickScript(0.5f, 1.0f);
    EXPECT_EQ(ValueOf<float>(CallRun("realDeltaTime")), 0.25f);
    EXPECT_EQ(ValueOf<double>(CallRun("realTime")), 0.25);
}

TEST_F(RunFacade, EmittedEventsReachTheGameScriptWhenTheRunDrains)
{
    // A subscriber keyed by the 64-bit FNV-1a hash of "Goal" written out.
    int seen = 0;
    // Giving the number instead of hashing the name here makes the test notice if emit ever keys
    // its events differently.
    m_instance->Events().Subscribe(core::StringHash(core::u64(0xc420f37e0d3ab496ull)),
                                   [&](core::Variant const&) { ++seen; });
    Probe(
        [&](TestScriptCall& call)
        {
            core::Result<core::Variant, core::ErrorCode> made = call.CallStatic("run", "events", {});
            ASSERT_TRUE(made.HasValue());
            core::Variant events = made.Value();
            ASSERT_TRUE(events.Is<RunEvents>());
            EXPECT_TRUE(call.CallMethod(events, "emit", {core::Variant::From(core::String(u8"Goal"))}).HasValue());
            EXPECT_TRUE(call.CallMethod(events, "emit",
                                        {core::Variant::From(core::String(u8"Goal")), core::Variant::From<int>(2)})
                            .HasValue());
            // An event that nobody handles is still emitted successfully; it just leaves no trace
            // in the recorded calls.
            EXPECT_TRUE(call.CallMethod(events, "emit", {core::Variant::From(core::String(u8"Unheard"))}).HasValue());
        });
    // Emitting only queues the event, so no handler has run yet, even though the probe has
    // finished.
    EXPECT_TRUE(m_calls.empty());
    m_instance->DrainRunEvents();
    // The number after the slash is the argument count: the first "Goal" carried no payload and
    // the second carried one value. Order of emission is kept.
    EXPECT_EQ(m_calls, (std::vector<std::string>{"onGoal/0", "onGoal/1"}));
    EXPECT_EQ(seen, 2);

    // A value made without a run holds no bus and publishes nothing.
    RunEvents{}.emit(core::String(u8"Goal"));
    // Draining again also shows that the two earlier events are not delivered a second time.
    m_instance->DrainRunEvents();
    EXPECT_EQ(seen, 2);
}

TEST(RunFacadeWithoutRun, AScriptOfARunWithoutABindingGetsTheDefaults)
{
    RunDomain()->registerScriptFacades();
    script::testing::TestScriptCatalog catalog;
    // Both start at 0 while the expected defaults are 1, so the checks at the end fail if the
    // probe never ran.
    double progress = 0.0;
    float scale = 0.0f;
    catalog.functions["probe"] = [&](TestScriptCall& call, core::Span<core::Variant>)
    {
        progress = ValueOf<double>(call.CallStatic("run", "loadProgress", {core::Variant::From<i32>(1)}));
        scale = ValueOf<float>(call.CallStatic("run", "timeScale", {}));
        return Done();
    };
    // The backend gets a pointer to the catalog, which is declared before the host and so outlives
    // it.
    script::ScriptBackendRegistry::Get().Register(
        script::testing::TestScriptBackendDesc(script::testing::TestScriptOptions{&catalog, 0}));
    engine::script::ScriptRunHost host(core::DefaultAllocator());
    script::IScriptContext* context = host.EnsureContextForFile(u8"probe.test");
    ASSERT_NE(context, nullptr);
    // The source text only names a function; what it does is the lambda stored in the catalog
    // under the same name.
    ASSERT_EQ(context->Load(u8"function probe", u8"probe.test", {}), core::ErrorCode::Ok);
    ASSERT_TRUE(context->Call(u8"probe", core::Span<core::Variant>()).HasValue());
    EXPECT_EQ(progress, 1.0);
    EXPECT_EQ(scale, 1.0f);
}

TEST(RunDomainRecord, NamesTheRunAndRegistersItsFacades)
{
    engine::DomainModule const* domain = RunDomain();
    // Repeated calls must return the same record, so callers can compare domains by address.
    ASSERT_EQ(domain, RunDomain());
    EXPECT_EQ(foundation::testing::Text(domain->name), "run");
    EXPECT_TRUE(domain->dependsOn.IsEmpty());
    EXPECT_TRUE(domain->resources.IsEmpty());
    // The run has no scene managers, components or scene of its own; registering script facades is
    // the one hook it fills in.
    EXPECT_EQ(domain->addSceneManagers, nullptr);
    EXPECT_EQ(domain->registerComponentReflection, nullptr);
    EXPECT_FALSE(domain->HasScene());
    ASSERT_NE(domain->registerScriptFacades, nullptr);
    // Another test in this program registers the same facades, so registering them more than once
    // has to be harmless.
    domain->registerScriptFacades();
    // The registry must hold this exact type object, whereas for the events class it is enough
    // that some entry has its id.
    EXPECT_EQ(core::GlobalTypeRegistry().FindById(Run::StaticType().id), &Run::StaticType());
    EXPECT_NE(core::GlobalTypeRegistry().FindById(core::TypeOf<RunEvents>().id), nullptr);
    bool run = false;
    bool save = false;
    // Other domains may add names to the shared list, so it is searched for the two expected ones
    // and not compared as a whole.
    for (core::StringView name : script::ExtraFacadeNames())
    {
        run = run || name == core::StringView(u8"run");
        save = save || name == core::StringView(u8"Save");
    }
    EXPECT_TRUE(run && save);
}

} // namespace
