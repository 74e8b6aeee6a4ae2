/*
 * Checks how the run host picks one language per run, makes its context, answers service
 * questions, loads classes as numbered modules, reports errors and counts script time. Most tests
 * use a test back end whose functions and classes come from the fixture's catalogue, registered
 * both as "test" and as "other" so that a language mismatch can be provoked. Results are read from
 * the captured log and from the journal of the back end's manager. The host makes manager and
 * context on the first request that needs them; Teardown drops them, after which another language
 * may be chosen.
 */
#include "Engine/Script/ScriptRunHost.h"

#include "Foundation/Core/Math/Random.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeData.h"
#include "Foundation/Run/RunBase.h"
#include "Foundation/Script.AngelScript/AngelScriptManager.h"
#include "Foundation/Script/Resource/ScriptClass.h"
#include "Support/LogCapture.h"
#include "Support/Script/TestScriptBackend.h"
#include "Support/StdText.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

namespace core = foundation::core;
namespace script = foundation::script;
using engine::script::ScriptRunHost;
using script::testing::TestScriptCall;

// The preprocessor splits macro arguments at commas inside braces but not inside parentheses, so a
// braced list of expected lines can stand in EXPECT_EQ only when wrapped in a call like this.
std::vector<std::string> Lines(std::vector<std::string> lines)
{
    return lines;
}

class ScriptRunHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Present in every test's catalogue: a module with the line "function fail" can then be
        // called to raise a runtime error with the text "it broke".
        m_catalog.functions["fail"] = [](TestScriptCall& call, core::Span<core::Variant>)
        { return core::Result<core::Variant, core::ErrorCode>(call.Fail("it broke")); };
        // The options carry the catalogue's address, so functions and classes a test adds after
        // this registration are still found.
        script::testing::TestScriptOptions const options{&m_catalog, 0};
        script::ScriptBackendRegistry::Get().Register(script::testing::TestScriptBackendDesc(options));
        script::ScriptBackendDesc other = script::testing::TestScriptBackendDesc(options);
        other.language = core::String(u8"other");
        // Without the Clear, "other" would claim the extension of "test" as well, and choosing a
        // language by file name would be ambiguous.
        other.extensions.Clear();
        other.extensions.PushBack(core::String(u8"other"));
        script::ScriptBackendRegistry::Get().Register(std::move(other));
    }

    // Gives every error since the capture began or its lines were last cleared, so later checks in
    // a test still see the earlier errors. Warnings have to be asked for separately.
    std::vector<std::string> ScriptErrors() const { return m_log.Messages(core::LogLevel::Error, "Script"); }
    // A class of the test language that the catalogue knows, as "class NAME".
    core::RefPtr<script::ScriptClass> Catalogued(char const* name);
    // The loads and instantiations the back end was asked for.
    std::vector<std::string> Loads() const
    {
        // The journal belongs to the manager: it starts empty with each new context, and there
        // must be one, since Manager() is null before the first context is made.
        std::vector<std::string> loads;
        // rfind with position 0 can match only at the start, which makes it a prefix test. It
        // leaves out entries such as "RegisterType ..." and "CreateContext".
        for (std::string const& entry : script::testing::TestScriptJournal(*m_host.Manager()))
            if (entry.rfind("Load ", 0) == 0 || entry.rfind("CreateInstance ", 0) == 0)
                loads.push_back(entry);
        return loads;
    }

    // Members are destroyed in reverse order, so the host goes first, while the log and the
    // catalogue its back end points to still exist. Keep the host last.
    script::testing::TestScriptCatalog m_catalog;
    foundation::testing::LogCapture m_log;
    ScriptRunHost m_host{core::DefaultAllocator()};
};

TEST_F(ScriptRunHostTest, TheExtensionAfterTheLastDotOfTheFileNamePicksTheLanguage)
{
    // "levels/one.test" gives "test" and matches. "one.TEST" fails because case counts,
    // "scripts.test/one" because its dot is in the directory and not in the file name, and "one."
    // because nothing follows the dot.
    struct Case
    {
        char const* path;
        bool found;
    } const cases[] = {{"levels/one.test", true}, {"one.TEST", false}, {"a/b.LUAU", false},
                       {"scripts.test/one", false}, {"one.", false}, {"plain", false}};
    for (Case const& c : cases)
    {
        // A host keeps its language once it has a context, so the first case would turn the later
        // ones into mismatches if they shared a host.
        ScriptRunHost host(core::DefaultAllocator());
        // Each failing case compares the whole error list with its own single line, so lines of
        // earlier cases must be gone.
        m_log.lines.clear();
        script::IScriptContext* context = host.EnsureContextForFile(reinterpret_cast<char8_t const*>(c.path));
        EXPECT_EQ(context != nullptr, c.found) << c.path;
        if (c.found)
            EXPECT_EQ(foundation::testing::Text(host.Language()), "test");
        else
            EXPECT_EQ(ScriptErrors(), Lines({std::string("no script backend matches '") + c.path + "'"})) << c.path;
    }
}

TEST_F(ScriptRunHostTest, ARunHasOneLanguageAndSaysSoOncePerContext)
{
    script::IScriptContext* context = m_host.EnsureContext(u8"test");
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(m_host.EnsureContext(u8"test"), context);
    EXPECT_EQ(m_host.EnsureContext(u8"other"), nullptr);
    // Asked twice on purpose: both calls give null, but the list below holds only one error, so a
    // repeated mismatch in the same context is silent.
    EXPECT_EQ(m_host.EnsureContext(u8"other"), nullptr);
    std::string const mismatch = "behavior language 'other' differs from the run context's 'test' - one gameplay "
                                 "context per run; these behaviors stay disabled";
    EXPECT_EQ(ScriptErrors(), Lines({mismatch}));

    // Teardown frees the choice of language and the one-time report with it. Now "other" wins and
    // "test" is the mismatch, which adds a second error to the one still in the log.
    m_host.Teardown();
    EXPECT_FALSE(m_host.IsActive());
    ASSERT_NE(m_host.EnsureContext(u8"other"), nullptr);
    EXPECT_EQ(m_host.EnsureContext(u8"test"), nullptr);
    EXPECT_EQ(ScriptErrors().size(), 2u);
}

TEST_F(ScriptRunHostTest, AnUnknownLanguageMakesNoContext)
{
    // A failed choice leaves a warning and an error in the log, and the host without a manager, so
    // a caller has to check the context before it uses Manager().
    EXPECT_EQ(m_host.EnsureContext(u8"cobol"), nullptr);
    EXPECT_EQ(m_log.Messages(core::LogLevel::Warning, "Script"),
              Lines({"no script backend registered for language 'cobol'"}));
    EXPECT_EQ(ScriptErrors(), Lines({"no script backend for language 'cobol'"}));
    EXPECT_EQ(m_host.Manager(), nullptr);
}

TEST_F(ScriptRunHostTest, ServicesComeFromTheBindingThenTheRunThenTheApplication)
{
    foundation::run::RunBase run(core::DefaultAllocator(), u8"Game");
    // The int is offered by the run and by the application, the float by the application alone and
    // the double by neither, so each answer tells which source gave it.
    int fromRun = 0;
    int fromApplication = 0;
    run.Register<int>(fromRun);
    m_host.Binding().run = &run;
    m_host.SetApplicationServices(
        [&](core::u64 id) -> void*
        {
            if (id == core::TypeOf<float>().id || id == core::TypeOf<int>().id)
                return &fromApplication;
            return nullptr;
        });
    script::IScriptContext* context = m_host.EnsureContext(u8"test");
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->FindService<script::ScriptRuntimeBinding>(), &m_host.Binding());
    EXPECT_EQ(context->FindService<int>(), &fromRun);
    // The application hands out the address of an int under the id of float. Only the addresses
    // are compared, through void*, and the float pointer is never read.
    EXPECT_EQ(static_cast<void*>(context->FindService<float>()), static_cast<void*>(&fromApplication));
    EXPECT_EQ(context->FindService<double>(), nullptr);
}

// A context remembers the service it found last; every change of what the
// host would answer is seen on the next question all the same.
TEST_F(ScriptRunHostTest, AServiceFoundBeforeFollowsEveryChangeOfTheRunAndTheApplication)
{
    foundation::run::RunBase run(core::DefaultAllocator(), u8"Game");
    foundation::run::RunBase other(core::DefaultAllocator(), u8"Other");
    int first = 0;
    int second = 0;
    int inOther = 0;
    int fromApplication = 0;
    // The application's function reads this pointer at each question, so its answer can change
    // later without another SetApplicationServices call that would tell the host.
    int* offered = &fromApplication;
    run.Register<int>(first);
    other.Register<int>(inOther);
    m_host.Binding().run = &run;
    script::IScriptContext* context = m_host.EnsureContext(u8"test");
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->FindService<int>(), &first);
    // The second question is asked with the answer already remembered, so the replacement that
    // follows has to get past a filled memory.
    EXPECT_EQ(context->FindService<int>(), &first);
    run.Register<int>(second); // replaces the entry
    EXPECT_EQ(context->FindService<int>(), &second);
    m_host.Binding().run = &other;
    EXPECT_EQ(context->FindService<int>(), &inOther);
    m_host.Binding().run = &run;
    // The run still stands in the binding but no longer has an int, and no application function is
    // set yet, so neither the remembered address nor a fallback may come back.
    run.RemoveType(core::TypeOf<int>().id);
    EXPECT_EQ(context->FindService<int>(), nullptr);
    m_host.SetApplicationServices([&](core::u64 id) -> void*
                                  { return id == core::TypeOf<int>().id ? offered : nullptr; });
    EXPECT_EQ(context->FindService<int>(), &fromApplication);
    int later = 0;
    offered = &later; // the application's answers are never remembered
    EXPECT_EQ(context->FindService<int>(), &later);
    run.Register<int>(first);
    EXPECT_EQ(context->FindService<int>(), &first);
    // The binding still points at the run, but a disposed run offers nothing, so the question
    // falls through to the application and its latest pointer.
    run.Dispose();
    EXPECT_EQ(context->FindService<int>(), &later);
}

TEST_F(ScriptRunHostTest, TheLastErrorIsTakenOnceAndWarningsNeverReplaceIt)
{
    script::IScriptContext* context = m_host.EnsureContext(u8"test");
    ASSERT_NE(context, nullptr);
    script::testing::RecordingErrorHandler external;
    m_host.SetExternalErrorSink(&external);

    // In the test language a source line "error TEXT" fails the load with that text, and "warning
    // TEXT" logs a warning but lets the load succeed.
    EXPECT_NE(context->Load(u8"error broken", u8"bad.test", {}), core::ErrorCode::Ok);
    EXPECT_EQ(ScriptErrors(), Lines({"bad.test:1: broken"}));
    EXPECT_EQ(context->Load(u8"warning careful", u8"warn.test", {}), core::ErrorCode::Ok);
    EXPECT_EQ(m_log.Messages(core::LogLevel::Warning, "Script"), Lines({"warn.test:1: careful"}));
    EXPECT_EQ(foundation::testing::Text(m_host.TakeLastError().View()), "bad.test (line 1): broken");
    EXPECT_TRUE(m_host.TakeLastError().IsEmpty());

    ASSERT_EQ(context->Load(u8"function fail", u8"run.test", {}), core::ErrorCode::Ok);
    EXPECT_FALSE(context->Call(u8"fail", core::Span<core::Variant>()).HasValue());
    // The load error is still first in the log, so the runtime error is looked for at the end. Its
    // log line carries the call stack, which the last error taken below leaves out.
    EXPECT_EQ(ScriptErrors().back(), "run.test (line 1): it broke\n  at fail (run.test:1)");
    EXPECT_EQ(foundation::testing::Text(m_host.TakeLastError().View()), "run.test (line 1): it broke");
    // The external sink got the load error, the warning and the runtime error. Taking the last
    // error from the host removes nothing here.
    EXPECT_EQ(external.errors.size(), 3u);
}

TEST_F(ScriptRunHostTest, ARuntimeErrorListsOneLinePerFrameInnermostFirst)
{
    // Calls "fail" through the context and passes its failure on, so two script frames are open
    // when the error is raised.
    m_catalog.functions["outer"] = [](TestScriptCall& call, core::Span<core::Variant>)
    { return call.Context().Call(u8"fail", core::Span<core::Variant>()); };
    script::IScriptContext* context = m_host.EnsureContext(u8"test");
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(context->Load(u8"function fail", u8"inner.test", {}), core::ErrorCode::Ok);
    ASSERT_EQ(context->Load(u8"\nfunction outer", u8"outer.test", {}), core::ErrorCode::Ok);
    EXPECT_FALSE(context->Call(u8"outer", core::Span<core::Variant>()).HasValue());
    ASSERT_FALSE(ScriptErrors().empty());
    EXPECT_EQ(ScriptErrors().front(), "inner.test (line 1): it broke\n  at fail (inner.test:1)\n  at outer (outer.test:2)");
}

TEST_F(ScriptRunHostTest, AdvancingCountsScriptTimeWhichANewContextStartsAgain)
{
    // Advancing without a context is allowed, and this half second is not counted in the context
    // made next.
    m_host.Advance(0.5f);
    ASSERT_NE(m_host.EnsureContext(u8"test"), nullptr);
    EXPECT_EQ(m_host.Binding().time, 0.0);
    m_host.Advance(0.25f);
    m_host.Advance(0.5f);
    // 0.25 and 0.5 are exact in binary, so their sum can be compared without a tolerance. The
    // delta is that of the last step alone, not a sum.
    EXPECT_EQ(m_host.Binding().time, 0.75);
    EXPECT_EQ(m_host.Binding().delta, 0.5f);
    core::u32 const first = m_host.Binding().random.NextU32();

    m_host.Teardown();
    ASSERT_NE(m_host.EnsureContext(u8"test"), nullptr);
    EXPECT_EQ(m_host.Binding().time, 0.0);
    EXPECT_EQ(m_host.Binding().delta, 0.0f);
    // The new context draws the same first number as the one before, so the random state restarts
    // together with the time.
    EXPECT_EQ(m_host.Binding().random.NextU32(), first);
}

// Each call makes a new object, even for a name used before. The test for a newer object of a
// loaded class relies on that.
core::RefPtr<script::ScriptClass> Class(char8_t const* language, char8_t const* name, char8_t const* source)
{
    script::ScriptClassSource record;
    record.language = core::String(language);
    record.className = core::String(name);
    record.sourceName = core::String(name);
    record.source = core::String(source);
    return core::MakeRef<script::ScriptClass>(core::DefaultAllocator(), record);
}

core::RefPtr<script::ScriptClass> ScriptRunHostTest::Catalogued(char const* name)
{
    // The index alone adds an empty class when the name is new and keeps the entry when it is
    // known. Without an entry the module would load but give no instance.
    m_catalog.classes[name];
    std::string const source = std::string("class ") + name;
    return Class(u8"test", reinterpret_cast<char8_t const*>(name), reinterpret_cast<char8_t const*>(source.c_str()));
}

// The name a type is registered under: its "scriptName" attribute if that holds a string,
// otherwise its own name. A null name becomes an empty string, since std::string must not be built
// from null.
std::string ScriptNameOf(core::TypeInfo const& type)
{
    core::Attribute const* attribute = core::FindAttribute(type.attributes, type.attributeCount, "scriptName");
    if (attribute != nullptr && attribute->value.Is<core::String>())
        return foundation::testing::Text(static_cast<core::String const*>(attribute->value.Data())->View());
    return type.name != nullptr ? type.name : "";
}

TEST_F(ScriptRunHostTest, ANewContextBindsEveryRegisteredTypeInOrderBeforeItIsMade)
{
    ASSERT_NE(m_host.EnsureContext(u8"test"), nullptr);
    std::vector<std::string> expected;
    for (core::TypeInfo const* type : core::GlobalTypeRegistry().All())
        expected.push_back("RegisterType " + ScriptNameOf(*type));
    // Guards against a nearly empty registry, with which the comparison below would pass without
    // proving much.
    ASSERT_GT(expected.size(), 7u);
    expected.push_back("FinalizeTypes");
    expected.push_back("CreateContext");
    expected.push_back("SetErrorHandler");
    // The whole journal is compared, so an extra, missing or swapped step fails too: all types,
    // then FinalizeTypes, then the context, then its error handler.
    EXPECT_EQ(script::testing::TestScriptJournal(*m_host.Manager()), expected);
    // The service resolver came last.
    EXPECT_EQ(m_host.ScriptContext()->FindService<script::ScriptRuntimeBinding>(), &m_host.Binding());
}

TEST_F(ScriptRunHostTest, BehaviourModulesAreNumberedOnAcrossTeardowns)
{
    core::RefPtr<script::ScriptClass> mover = Catalogued("Mover");
    core::RefPtr<script::ScriptClass> door = Catalogued("Door");
    ASSERT_TRUE(m_host.EnsureClassLoaded(*mover));
    ASSERT_TRUE(m_host.EnsureClassLoaded(*door));
    // The same object again counts as loaded and causes no third load.
    EXPECT_TRUE(m_host.EnsureClassLoaded(*mover));
    EXPECT_EQ(Loads(), Lines({"Load behaviors#1", "Load behaviors#2"}));

    m_host.Teardown();
    EXPECT_EQ(m_host.LoadedClasses().Size(), 0u);
    // Loading makes a context by itself when there is none. The new manager's journal is empty,
    // but the number goes on to 3, because the counter belongs to the host and outlives the
    // context.
    ASSERT_TRUE(m_host.EnsureClassLoaded(*door));
    EXPECT_EQ(Loads(), Lines({"Load behaviors#3"}));
}

TEST_F(ScriptRunHostTest, ANewerObjectOfALoadedClassLoadsAgainAndTakesTheOlderOnesPlace)
{
    core::RefPtr<script::ScriptClass> mover = Catalogued("Mover");
    core::RefPtr<script::ScriptClass> door = Catalogued("Door");
    ASSERT_TRUE(m_host.EnsureClassLoaded(*mover));
    ASSERT_TRUE(m_host.EnsureClassLoaded(*door));
    core::RefPtr<script::ScriptClass> newer = Catalogued("Mover");
    // The object is new though the name is known, so it is loaded as module 3 and put at index 0,
    // where the older one stood. Door keeps index 1.
    ASSERT_TRUE(m_host.EnsureClassLoaded(*newer));
    EXPECT_EQ(Loads(), Lines({"Load behaviors#1", "Load behaviors#2", "Load behaviors#3"}));
    ASSERT_EQ(m_host.LoadedClasses().Size(), 2u);
    EXPECT_EQ(m_host.LoadedClasses()[0].Get(), newer.Get());
    EXPECT_EQ(m_host.LoadedClasses()[1].Get(), door.Get());
}

TEST_F(ScriptRunHostTest, AClassThatDoesNotLoadOrInstantiateSaysSoAndUsesUpItsModuleNumber)
{
    m_catalog.classes["Mover"];
    core::RefPtr<script::ScriptClass> broken = Class(u8"test", u8"Broken", u8"error no such thing");
    EXPECT_FALSE(m_host.EnsureClassLoaded(*broken));
    EXPECT_EQ(ScriptErrors().back(), "behavior class 'Broken' failed to load");

    // A module without the class it names loads, but gives no instance.
    core::RefPtr<script::ScriptClass> empty = Class(u8"test", u8"Ghost", u8"-- nothing");
    EXPECT_FALSE(m_host.Instantiate(*empty, {}));
    EXPECT_EQ(ScriptErrors().back(), "class 'Ghost' failed to instantiate");
    core::RefPtr<script::ScriptClass> mover = Class(u8"test", u8"Mover", u8"class Mover");
    EXPECT_TRUE(m_host.Instantiate(*mover, {}));
    // Numbers are used up by attempts, not successes: Broken takes 1 though its load fails, Ghost
    // takes 2 though it gives no instance, and Mover gets 3.
    EXPECT_EQ(Loads(), Lines({"Load behaviors#1", "Load behaviors#2", "CreateInstance Ghost", "Load behaviors#3",
                              "CreateInstance Mover"}));
}

TEST_F(ScriptRunHostTest, AClassWithoutALanguageLoadsIntoAnAngelScriptContext)
{
    script::testing::TestScriptOptions const options{&m_catalog, 0};
    script::ScriptBackendDesc angel = script::testing::TestScriptBackendDesc(options);
    // The test back end takes the name "angelscript" here, so the empty language can be seen to
    // end there without the real engine.
    angel.language = core::String(u8"angelscript");
    angel.extensions.Clear();
    script::ScriptBackendRegistry::Get().Register(std::move(angel));
    m_catalog.classes["Mover"];
    core::RefPtr<script::ScriptClass> mover = Class(u8"", u8"Mover", u8"class Mover");
    ASSERT_TRUE(m_host.EnsureClassLoaded(*mover));
    EXPECT_EQ(foundation::testing::Text(m_host.Language()), "angelscript");
}

// A run's start binds what its scripts name; the rest goes in once a frame
// has gone out, which the second Advance of the host follows, a step of the
// budget's time an Advance.
TEST_F(ScriptRunHostTest, TheRestOfTheBindingGoesInStepByStepFromTheSecondAdvance)
{
    script::angelscript::RegisterAngelScriptBackend();
    ASSERT_NE(m_host.EnsureContext(u8"angelscript"), nullptr);
    // The cast holds only because this context was made for "angelscript". The reference ends with
    // the Teardown below, which is why the second start fetches its own.
    auto const& manager = static_cast<script::angelscript::AngelScriptManager const&>(*m_host.Manager());
    EXPECT_TRUE(manager.HasWaitingTypes());
    script::ScriptBudget budget = m_host.Manager()->Budget();
    EXPECT_EQ(budget.bindStepSeconds, 0.002);
    // One type (and what it reaches) a step.
    budget.bindStepSeconds = 0.0;
    m_host.Manager()->SetBudget(budget);
    core::u64 const waiting = manager.WaitingTypeCount();
    m_host.Advance(0.016f);
    EXPECT_EQ(manager.WaitingTypeCount(), waiting) << "the first frame is not out yet";
    m_host.Advance(0.016f);
    EXPECT_LT(manager.WaitingTypeCount(), waiting);
    EXPECT_TRUE(manager.HasWaitingTypes()) << "a step binds some";
    // Every Advance should bind at least one type, so as many advances as there were waiting types
    // are enough. The bound keeps the test from hanging if a step binds nothing.
    for (core::u64 advances = 0; manager.HasWaitingTypes() && advances < waiting; ++advances)
        m_host.Advance(0.016f);
    EXPECT_FALSE(manager.HasWaitingTypes());
    m_host.Teardown();

    // A second start in the host waits for its own first frame again.
    ASSERT_NE(m_host.EnsureContext(u8"angelscript"), nullptr);
    auto const& again = static_cast<script::angelscript::AngelScriptManager const&>(*m_host.Manager());
    // The budget was set on the first manager, which is gone, so the new one has to be given it
    // again.
    m_host.Manager()->SetBudget(budget);
    core::u64 const waitingAgain = again.WaitingTypeCount();
    ASSERT_GT(waitingAgain, 0u);
    m_host.Advance(0.016f);
    EXPECT_EQ(again.WaitingTypeCount(), waitingAgain) << "the second start's first frame is not out yet";
    m_host.Advance(0.016f);
    EXPECT_LT(again.WaitingTypeCount(), waitingAgain);
    m_host.Teardown();
}

TEST_F(ScriptRunHostTest, EveryNewContextDrawsTheReferenceSequenceOfTheRandomFacade)
{
    // A draw lies from 0 up to but not including 1, so -1 cannot match if the function never ran
    // or returned no float.
    float drawn = -1.0f;
    m_catalog.functions["draw"] = [&](TestScriptCall& call, core::Span<core::Variant>)
    {
        core::Result<core::Variant, core::ErrorCode> value = call.CallStatic("Random", "value", {});
        if (value.HasValue() && value.Value().Is<float>())
            drawn = *static_cast<float const*>(value.Value().Data());
        return value;
    };
    core::Random reference(0x853c49e6748fea9bull, 0xda3e39cb94b95bdbull);
    // The shift keeps the upper 24 bits, as many as a float holds exactly, and 16777216 is 2 to
    // the 24th. The largest result is 16777215/16777216, so 1 is never reached and the comparison
    // can be exact.
    float const expected = static_cast<float>(reference.NextU32() >> 8) * (1.0f / 16777216.0f);
    // Both rounds expect the same first value, so a sequence carried over the Teardown would fail
    // the second one.
    for (int context = 0; context < 2; ++context)
    {
        script::IScriptContext* made = m_host.EnsureContext(u8"test");
        ASSERT_NE(made, nullptr);
        ASSERT_EQ(made->Load(u8"function draw", u8"draw.test", {}), core::ErrorCode::Ok);
        ASSERT_TRUE(made->Call(u8"draw", {}).HasValue());
        EXPECT_EQ(drawn, expected) << "context " << context;
        m_host.Teardown();
    }
}

} // namespace
