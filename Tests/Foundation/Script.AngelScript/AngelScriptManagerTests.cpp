/*
 * These tests drive the AngelScript backend through the IScriptManager interface, and through
 * AsManager where they need the concrete manager or the library's own engine. A test that needs an
 * engine builds its own manager, compiles a small script and checks the run state, the reported
 * errors or the library's counters. Some state is reached without a manager: the backend registry,
 * the delegate shapes, the memory counters and g_nested. Order therefore matters in places: shapes
 * are registered before the manager that declares them, and the tests that lower the memory cap
 * put the default budget back at their end.
 */
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Script.AngelScript/AngelScriptScript.h"
#include "Foundation/Script.AngelScript/Detail/ByteBufferStream.h"
#include "Foundation/Script/BackendRegistry.h"
#include "Foundation/Script/ScriptDelegate.h"
#include "Support/LogCapture.h"
#include "Support/ScriptRun.h"

#include <angelscript.h>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace foundation::script::angelscript
{
namespace
{

using namespace AngelScript;
using testing::AsManager;
using testing::ErrorList;
using testing::ScriptModule;
using testing::Text;

// The returned reference keeps the manager alive, so a test holds it for as long as it uses the
// engine, modules or contexts that come from it.
core::RefPtr<IScriptManager> NewManager()
{
    return CreateScriptManager(core::DefaultAllocator());
}

TEST(AngelScriptManager, StartsWithTheDefaultBudgetAndCapabilities)
{
    core::RefPtr<IScriptManager> manager = NewManager();
    ASSERT_TRUE(manager);
    ScriptBudget const budget = manager->Budget();
    EXPECT_EQ(budget.callSeconds, 5.0);
    // 536870912 is 512 * 1024 * 1024, so the default cap is 512 MiB.
    EXPECT_EQ(budget.memoryBytes, 536870912u);
    EXPECT_EQ(budget.gcStepSeconds, 0.0005);
    EXPECT_EQ(manager->Capabilities(), 27u);
    EXPECT_EQ(AngelScriptBytecodeVersion(), 23501);
    EXPECT_NE(AngelScriptEngineHandle(*manager), nullptr);
    // The library reports errors as negative type ids, so zero or more means that the string type
    // is registered.
    EXPECT_GE(AsManager(manager).StringTypeId(), 0);
    // The seconds are printed without trailing zeros: 5.0 becomes "5 s" here, while a budget of
    // 0.25 becomes "0.25 s" in the loop test below.
    EXPECT_EQ(Text(AsManager(manager).BudgetStopMessage()), "script call stopped: ran past its 5 s budget");
}

TEST(AngelScriptManager, PreludeIsTheWaitUntilNamespace)
{
    EXPECT_EQ(Text(AngelScriptCoroutineModulePrelude()),
              "namespace Coroutine { void waitUntil(CoroutinePredicate@ pred) { while (!pred()) { wait(0.0f); } } }\n");
    // The text is 100 characters and a newline, so a size of 101 also shows that the view does not
    // count a terminating zero.
    EXPECT_EQ(AngelScriptCoroutineModulePrelude().Size(), 101u);
}

TEST(AngelScriptBackend, RegistersTheLanguageWithItsFactory)
{
    RegisterAngelScriptBackend();
    // The count is taken after a first registration, so the result is the same whether or not the
    // language was already registered when this test began.
    usize const count = ScriptBackendRegistry::Get().All().Size();
    RegisterAngelScriptBackend();
    EXPECT_EQ(ScriptBackendRegistry::Get().All().Size(), count) << "a second registration replaces the first";
    ScriptBackendDesc const* desc = ScriptBackendRegistry::Get().FindByLanguage(u8"angelscript");
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(Text(desc->displayName.View()), "AngelScript");
    ASSERT_EQ(desc->extensions.Size(), 1u);
    EXPECT_EQ(Text(desc->extensions[0].View()), "as");
    // Comparing addresses shows that the lookup by extension and the lookup by language reach the
    // same entry, not two equal ones.
    EXPECT_EQ(ScriptBackendRegistry::Get().FindByExtension(u8"as"), desc);
    core::RefPtr<IScriptManager> made = desc->factory(core::DefaultAllocator());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->Capabilities(), 27u);
    EXPECT_NE(AngelScriptEngineHandle(*made), nullptr);
}

// ---- the budget

TEST(AngelScriptBudget, StopsALoopThatRunsPastIt)
{
    core::RefPtr<IScriptManager> manager = NewManager();
    // The values are callSeconds, memoryBytes and gcStepSeconds, in that order. Only the first
    // differs from the default.
    manager->SetBudget({0.25, 536870912, 0.0005});
    ScriptModule module(AsManager(manager), "void spin() { int n = 0; while (true) { n++; } }");
    ASSERT_TRUE(module.Built());
    auto const start = std::chrono::steady_clock::now();
    testing::RunOutcome const outcome = module.Run("void spin()");
    double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(outcome.state, asEXECUTION_ABORTED);
    EXPECT_TRUE(outcome.budgetStopped);
    // The lower bound shows that the call got its whole budget. The upper bound is loose because
    // the clock is read only now and then, and the machine may be busy.
    EXPECT_GE(seconds, 0.25);
    EXPECT_LT(seconds, 2.0);
    EXPECT_EQ(Text(AsManager(manager).BudgetStopMessage()), "script call stopped: ran past its 0.25 s budget");
}

TEST(AngelScriptBudget, ReadsTheClockOnEvery256thLineOnly)
{
    core::RefPtr<IScriptManager> manager = NewManager();
    AngelScriptManager& as = AsManager(manager);
    // With a budget of zero seconds the first look at the clock finds the call over budget, so the
    // line at which the stop appears tells when the clock was read.
    manager->SetBudget({0.0, 536870912, 0.0005});
    // CreateContext gives a context outside the manager's pool, so the test owns it and releases
    // it at the end.
    asIScriptContext* context = as.Engine()->CreateContext();
    // Outside an execution the callback does nothing.
    for (int i = 0; i < 600; ++i)
        BudgetLineCallback(context, &as);
    // 600 calls pass both 256 and 512, so a callback that counted lines here would have read the
    // clock twice and stopped the context.
    EXPECT_FALSE(as.TakeBudgetStop(context));
    // The second round needs 255 unstopped lines again, so it shows that a new ExecuteClock starts
    // with a fresh line count and without the stop of the round before.
    for (int execution = 0; execution < 2; ++execution)
    {
        AngelScriptManager::ExecuteClock clock(as);
        // The sleep makes the elapsed time clearly greater than zero, whatever the resolution of
        // the clock.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        for (int i = 0; i < 255; ++i)
        {
            BudgetLineCallback(context, &as);
            ASSERT_FALSE(as.TakeBudgetStop(context)) << "stopped at line " << i + 1;
        }
        // The check is called directly here in place of a 256th callback, so its return value can
        // be tested as well as the stop it records.
        EXPECT_TRUE(as.StopIfOverBudget(context)) << "the 256th line checks the clock";
        EXPECT_TRUE(as.TakeBudgetStop(context));
        EXPECT_FALSE(as.TakeBudgetStop(context)) << "taking the stop clears it";
        // Once stopped, the execution is stopped again on its next line.
        BudgetLineCallback(context, &as);
        EXPECT_TRUE(as.TakeBudgetStop(context));
    }
    context->Release();
}

// Runs "void inner()" of the module from inside a script call, as an engine
// method calling back into script does.
struct NestedRun
{
    AngelScriptManager* manager = nullptr;
    asIScriptModule* module = nullptr;
    // Wall time of the inner Execute alone, without the sleep that the outer script does first.
    double seconds = 0.0;
    bool stopped = false;
};
// NestedCall receives nothing but the generic call object, so its manager and module reach it
// through this global. Both pointers must be set before the script runs and are good only while
// the test that set them is running.
NestedRun g_nested;

// Runs the inner function on a second context while the outer one is still executing. The inner
// ExecuteClock opens inside the outer call's execution, which is the case under test: it must
// carry on with the time already spent. The result is left in g_nested for the test to read.
void NestedCall(asIScriptGeneric*)
{
    asIScriptContext* context = g_nested.manager->Engine()->RequestContext();
    context->Prepare(g_nested.module->GetFunctionByDecl("void inner()"));
    g_nested.manager->ArmBudget(context);
    auto const start = std::chrono::steady_clock::now();
    {
        AngelScriptManager::ExecuteClock clock(*g_nested.manager);
        context->Execute();
    }
    g_nested.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The stop is looked up by context, so it is taken before the context goes back to the pool,
    // where another caller could be given the same one.
    g_nested.stopped = g_nested.manager->TakeBudgetStop(context);
    g_nested.manager->Engine()->ReturnContext(context);
}

// Spends wall time without running script lines, so the budget is used up while no line callback
// can step in.
void SleepCall(asIScriptGeneric* generic)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(generic->GetArgDWord(0)));
}

TEST(AngelScriptBudget, ANestedCallKeepsTheOuterClock)
{
    core::RefPtr<IScriptManager> manager = NewManager();
    AngelScriptManager& as = AsManager(manager);
    manager->SetBudget({2.0, 536870912, 0.0005});
    // Both functions must be registered before the module is built, because the script calls them
    // by name.
    ASSERT_GE(as.Engine()->RegisterGlobalFunction("void nested()", asFUNCTION(NestedCall), asCALL_GENERIC), 0);
    ASSERT_GE(as.Engine()->RegisterGlobalFunction("void sleepMs(uint)", asFUNCTION(SleepCall), asCALL_GENERIC), 0);
    ScriptModule module(as, "void inner() { int n = 0; while (true) { n++; } }\n"
                            "void outer() { sleepMs(1400); nested(); }");
    ASSERT_TRUE(module.Built());
    // Naming only the first two members resets seconds and stopped to their defaults.
    g_nested = {&as, module.Module()};
    testing::RunOutcome const outcome = module.Run("void outer()");
    EXPECT_TRUE(g_nested.stopped);
    // Back in the outer call, the stop holds at its next line.
    EXPECT_EQ(outcome.state, asEXECUTION_ABORTED) << outcome.exception;
    EXPECT_TRUE(outcome.budgetStopped);
    // The inner call had what was left of the outer budget (0.6 s, less when
    // the sleep ran long), not a new one (2 s). The margin is wide so that a
    // loaded machine cannot fail it.
    EXPECT_LT(g_nested.seconds, 1.5);
    // Both executions ended in an abort, and the depth must still return to zero. Otherwise the
    // next call would be taken for a nested one and would not get a clock of its own.
    EXPECT_EQ(as.ExecuteDepth(), 0);
}

// ---- the capped heap

TEST(AngelScriptMemory, ARequestPastTheCapIsRefusedAndNotCounted)
{
    core::RefPtr<IScriptManager> manager = NewManager();
    manager->SetBudget({5.0, 1048576, 0.0005});
    // The cap is read without naming a manager: SetBudget on the manager has moved the limit that
    // the memory functions use.
    EXPECT_EQ(memory::Cap(), 1048576u);
    u64 const held = memory::HeldBytes();
    ASSERT_LT(held, 1048576u) << "the engine alone fits under 1 MiB";
    // One byte too many: with 300000 bytes held the request is 748577, which would bring the total
    // to 1048577.
    EXPECT_EQ(memory::Allocate(1048576 - held + 1), nullptr);
    EXPECT_EQ(memory::HeldBytes(), held);
    // The size is 2^64 - 9. Added to 300000 held bytes it would wrap round to 299991, which looks
    // well under the cap, so the check must not rely on that sum.
    EXPECT_EQ(memory::Allocate(~u64(0) - 8), nullptr) << "a size near the top of the range does not wrap the count";
    EXPECT_EQ(memory::HeldBytes(), held);
    // A request that lands exactly on the cap is allowed, so the limit is inclusive.
    void* fits = memory::Allocate(1048576 - held);
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(fits) % 16, 0u);
    // The count rises by exactly the size asked for, so any bookkeeping or alignment padding is
    // not charged to the script.
    EXPECT_EQ(memory::HeldBytes(), 1048576u);
    EXPECT_EQ(memory::Allocate(1), nullptr);
    memory::Free(fits);
    EXPECT_EQ(memory::HeldBytes(), held);
    // The cap applies to functions that know no manager, so the default budget is put back instead
    // of leaving 1 MiB in force.
    manager->SetBudget(ScriptBudget{});
}

TEST(AngelScriptMemory, ADoublingStringRaisesOutOfMemory)
{
    core::RefPtr<IScriptManager> manager = NewManager();
    ScriptModule module(AsManager(manager),
                        "uint grow() { string s = 'x'; while (true) { s += s; } return 0; }\n"
                        "uint arrays() { array<int> a(1); while (true) { a.resize(a.length() * 2); } "
                        "return 0; }");
    ASSERT_TRUE(module.Built());
    // The cap is lowered only after the build, so setting up the engine and compiling do not run
    // under it.
    manager->SetBudget({5.0, 1048576, 0.0005});
    // The string starts at one byte, and 20 doublings would make 1048576, the whole cap. The loop
    // therefore meets the memory limit after a few rounds, long before the 5 s budget could stop
    // it.
    testing::RunOutcome const outcome = module.Run("uint grow()");
    EXPECT_EQ(outcome.state, asEXECUTION_EXCEPTION);
    EXPECT_EQ(outcome.exception, "Out of memory");
    EXPECT_LE(memory::HeldBytes(), 1048576u);
    // Running a second function of the same module shows that it is still usable after the first
    // exception. Elements of 4 bytes reach 1 MiB after 18 doublings, and here only the state is
    // checked, not the wording.
    testing::RunOutcome const arrays = module.Run("uint arrays()");
    EXPECT_EQ(arrays.state, asEXECUTION_EXCEPTION);
    EXPECT_LE(memory::HeldBytes(), 1048576u);
    manager->SetBudget(ScriptBudget{});
}

// ---- messages, checking and compiling

TEST(AngelScriptMessages, TheValueTypeHintFollowsOnlyTheWholeMessage)
{
    std::string const message = "Object handle is not supported for this type";
    std::string const hinted = Text(AngelScriptMessageText(testing::View(message)));
    EXPECT_EQ(hinted, message + " (Float3, Color, Guid, Entity, Scene and the other plain types are values: write "
                                "'Color tint', not 'Color@ tint', and 'tint = c', not '@tint = c')");
    EXPECT_EQ(hinted.size() - message.size(), 146u);
    // The same sentence behind a prefix comes back unchanged, so the hint depends on comparing the
    // whole message and not on finding it inside a longer one.
    std::string const longer = "Error: " + message;
    EXPECT_EQ(Text(AngelScriptMessageText(testing::View(longer))), longer);
}

TEST(AngelScriptCheck, ReportsEachErrorWithItsSectionAndWarningsApart)
{
    core::RefPtr<IScriptManager> manager = NewManager();
    ErrorList errors;
    EXPECT_FALSE(manager->Check(u8"void f() { int a = ; }\nvoid g() { undefined(); }", u8"broken.as", errors));
    // At least two, because there is one mistake on each line and the compiler may add follow-up
    // messages of its own.
    ASSERT_GE(errors.kinds.size(), 2u);
    for (std::size_t i = 0; i < errors.kinds.size(); ++i)
    {
        EXPECT_EQ(errors.kinds[i], ScriptErrorKind::Compile) << errors.texts[i];
        EXPECT_EQ(errors.sections[i], "broken.as");
    }
    // The prelude is compiled along with the source, yet the line number still counts from the
    // caller's own first line.
    EXPECT_EQ(errors.lines.front(), 1);

    ErrorList warnings;
    // 300 does not fit in a uint8, which holds at most 255. That is only a warning: it reaches the
    // same error list, but Check still succeeds.
    EXPECT_TRUE(manager->Check(u8"void f() { uint8 b = 300; }", u8"warn.as", warnings));
    // Without this the loop below would pass on an empty list.
    ASSERT_FALSE(warnings.kinds.empty());
    for (ScriptErrorKind kind : warnings.kinds)
        EXPECT_EQ(kind, ScriptErrorKind::Warning);
}

TEST(AngelScriptCheck, CompilesThePreludeWithEverySource)
{
    core::RefPtr<IScriptManager> manager = NewManager();
    ErrorList errors;
    // The source is compiled but not run, so it does not matter that run starts itself again. What
    // counts is that waitUntil, startCoroutine and wait resolve, and that a plain bool function is
    // accepted as the predicate.
    EXPECT_TRUE(manager->Check(u8"bool ready() { return true; }\n"
                               u8"void run() { Coroutine::waitUntil(ready); startCoroutine(run); wait(1.0f); }",
                               u8"co.as", errors));
    EXPECT_TRUE(errors.texts.empty()) << (errors.texts.empty() ? "" : errors.texts[0]);
}

TEST(AngelScriptCheck, AValueTypeHandleGetsTheHint)
{
    core::RefPtr<IScriptManager> manager = NewManager();
    ErrorList errors;
    EXPECT_FALSE(manager->Check(u8"void f() { string@ s; }", u8"hint.as", errors));
    ASSERT_FALSE(errors.texts.empty());
    // The expected text comes from the function that adds the hint, so its wording is pinned in
    // one test only.
    EXPECT_EQ(errors.texts[0], Text(AngelScriptMessageText(u8"Object handle is not supported for this type")));
}

TEST(AngelScriptCheck, RefusesTypeNamesTheLibraryCannotTake)
{
    // The library stops the process on a class name of 100 characters, and
    // takes enum and interface names of any length.
    core::RefPtr<IScriptManager> manager = NewManager();
    std::string const longest(99, 'A');
    std::string const tooLong(100, 'B');
    ErrorList fine;
    // The 99-character class name is the longest one allowed. The 100-character name appears only
    // in a comment, in a string and as a variable, so the name check must skip comments and
    // strings and look only at what follows the class keyword.
    std::string const allowed = "class " + longest + " {}\n// class " + tooLong + "\nstring s = 'enum " + tooLong +
                                "';\nvoid f() { int " + tooLong + " = 1; }";
    EXPECT_TRUE(manager->Check(testing::View(allowed), u8"fine.as", fine)) << (fine.texts.empty() ? "" : fine.texts[0]);
    for (char const* keyword : {"enum", "interface"})
    {
        ErrorList errors;
        std::string const source = "void f() {}\n\nshared " + std::string(keyword) + "  /* name */ " + tooLong + " {}";
        EXPECT_TRUE(manager->Check(testing::View(source), u8"long.as", errors))
            << keyword << ": " << (errors.texts.empty() ? "" : errors.texts[0]);
    }
    ErrorList errors;
    // The extra space and the comment between keyword and name make sure that the check finds the
    // name behind them.
    std::string const source = "void f() {}\n\nshared class  /* name */ " + tooLong + " {}";
    EXPECT_FALSE(manager->Check(testing::View(source), u8"long.as", errors));
    // Exactly one error: the source is turned down by the name check and gets no further messages
    // from the library.
    ASSERT_EQ(errors.texts.size(), 1u);
    EXPECT_EQ(errors.texts[0], "a script type name of 100 characters; at most 99 are allowed");
    EXPECT_EQ(errors.kinds[0], ScriptErrorKind::Compile);
    EXPECT_EQ(errors.sections[0], "long.as");
    EXPECT_EQ(errors.lines[0], 3);
    // Compiling must refuse the name as well. This path has no error list, so the refusal shows as
    // an error code.
    core::Result<core::RefPtr<IScriptBlob>, core::ErrorCode> blob =
        manager->CompileToBlob(testing::View("class " + tooLong + " {}"), u8"long.as");
    ASSERT_FALSE(blob.HasValue());
    EXPECT_EQ(blob.Error(), core::ErrorCode::InvalidArgument);
}

TEST(AngelScriptCheck, AnEmptySourceChecks)
{
    core::RefPtr<IScriptManager> manager = NewManager();
    ErrorList errors;
    // The array has no terminating zero and the view has length 0, so Check must go by the length
    // and not read on until it finds a zero.
    char const unterminated[] = {'x'};
    EXPECT_TRUE(
        manager->Check(core::StringView(reinterpret_cast<char8_t const*>(unterminated), 0), u8"empty.as", errors));
    EXPECT_TRUE(errors.texts.empty());
}

TEST(AngelScriptBlob, CompilesToBytecodeThatLoadsBack)
{
    core::RefPtr<IScriptManager> manager = NewManager();
    core::Result<core::RefPtr<IScriptBlob>, core::ErrorCode> bad = manager->CompileToBlob(u8"void f( {", u8"bad.as");
    ASSERT_FALSE(bad.HasValue());
    EXPECT_EQ(bad.Error(), core::ErrorCode::InvalidArgument);

    core::Result<core::RefPtr<IScriptBlob>, core::ErrorCode> good =
        manager->CompileToBlob(u8"int twice(int x) { return x * 2; }", u8"good.as");
    ASSERT_TRUE(good.HasValue());
    // Bytes belongs to the concrete blob type. The cast holds because the blob was made by an
    // AngelScript manager.
    auto& blob = static_cast<AngelScriptScriptBlob&>(*good.Value());
    EXPECT_FALSE(blob.Bytes().IsEmpty());

    // Through the stored form and back into a module of the engine.
    core::MemoryStream stream(core::DefaultAllocator());
    {
        // The writer lives in its own block, so it is gone before the stream is rewound and read.
        core::BinarySerializer writer(stream, core::SerializeMode::Write);
        blob.Serialize(writer);
        ASSERT_TRUE(writer.IsPayloadOk());
    }
    // Writing left the position at the end, and the reader would start from there.
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    core::RefPtr<IScriptBlob> empty = manager->CreateBlob();
    ASSERT_TRUE(empty);
    auto& read = static_cast<AngelScriptScriptBlob&>(*empty);
    EXPECT_TRUE(read.Bytes().IsEmpty());
    {
        core::BinarySerializer reader(stream, core::SerializeMode::Read);
        read.Serialize(reader);
        ASSERT_TRUE(reader.IsPayloadOk());
    }
    // The sizes must be equal before memcmp, which reads the same number of bytes from both.
    ASSERT_EQ(read.Bytes().Size(), blob.Bytes().Size());
    EXPECT_EQ(std::memcmp(read.Bytes().Data(), blob.Bytes().Data(), blob.Bytes().Size()), 0);

    asIScriptModule* module = AsManager(manager).Engine()->GetModule("loaded", asGM_ALWAYS_CREATE);
    // The stream reads from the blob's bytes, so the blob has to stay alive until the module is
    // loaded.
    ByteBufferStream input(read.Bytes());
    ASSERT_GE(module->LoadByteCode(&input), 0);
    asIScriptFunction* twice = module->GetFunctionByDecl("int twice(int)");
    ASSERT_NE(twice, nullptr);
    asIScriptContext* context = AsManager(manager).Engine()->RequestContext();
    context->Prepare(twice);
    // The argument 21 is doubled by the loaded function, which gives the 42 expected below.
    context->SetArgDWord(0, 21);
    ASSERT_EQ(context->Execute(), asEXECUTION_FINISHED);
    EXPECT_EQ(context->GetReturnDWord(), 42u);
    AsManager(manager).Engine()->ReturnContext(context);
    module->Discard();
}

TEST(AngelScriptBlob, CompilesThePreludeToo)
{
    core::RefPtr<IScriptManager> manager = NewManager();
    // waitUntil resolves only if the prelude is compiled into the blob's module too, so this
    // covers the compile path as the similar test above covers Check.
    core::Result<core::RefPtr<IScriptBlob>, core::ErrorCode> blob = manager->CompileToBlob(
        u8"bool ready() { return true; } void run() { Coroutine::waitUntil(ready); }", u8"co.as");
    EXPECT_TRUE(blob.HasValue());
}

TEST(AngelScriptDelegates, DeclaresTheShapesAndLogsOneThatDoesNotDeclare)
{
    // The shapes are registered before the manager exists, because it declares them in its engine
    // while it is being created.
    RegisterDelegateShape(u8"void GoodShape(int sender)");
    RegisterDelegateShape(u8"void BrokenShape(int");
    RegisterDelegateShape(u8"void AfterBroken(int sender, const string &in text)");
    // The capture must be in place before the manager is made, since the failed declaration is
    // logged during creation.
    foundation::testing::LogCapture log;
    core::RefPtr<IScriptManager> manager = NewManager();
    std::vector<std::string> const errors = log.Messages(core::LogLevel::Error, "Script");
    EXPECT_EQ(errors, std::vector<std::string>{"the delegate shape 'void BrokenShape(int' did not declare"});
    ErrorList check;
    // AfterBroken was registered behind the faulty shape and is still usable here, so one failure
    // does not end the declaring. Action and ScriptDelegate are not registered by this test and
    // come with the engine.
    EXPECT_TRUE(manager->Check(u8"void on(int sender, const string &in text) {}\n"
                               u8"void act() {}\n"
                               u8"double twice(double x) { return x * 2; }\n"
                               u8"void f() { AfterBroken@ a = on; Action@ b = act; ScriptDelegate@ c = twice; "
                               u8"GoodShape@ d; }",
                               u8"shapes.as", check))
        << (check.texts.empty() ? "" : check.texts[0]);
    AngelScriptManager& as = AsManager(manager);
    int const shape = as.Engine()->GetTypeIdByDecl("GoodShape");
    EXPECT_TRUE(as.IsFuncdefTypeId(shape));
    // The library keeps the handle and const marks as bits in the type id. The lookup must ignore
    // them, or a handle to a delegate type would not be recognised.
    EXPECT_TRUE(as.IsFuncdefTypeId(shape | asTYPEID_OBJHANDLE | asTYPEID_HANDLETOCONST));
    EXPECT_FALSE(as.IsFuncdefTypeId(asTYPEID_INT32));
    EXPECT_FALSE(as.IsFuncdefTypeId(as.StringTypeId()));
    // A second manager logs the shape again.
    core::RefPtr<IScriptManager> second = NewManager();
    // The capture still holds the first manager's message, so the total is two.
    EXPECT_EQ(log.Messages(core::LogLevel::Error, "Script").size(), 2u);
}

TEST(AngelScriptBlob, ReadingPastTheEndFailsAndStays)
{
    core::Array<std::byte> bytes;
    // The stream works on this array itself: what it writes shows up in bytes, and reading keeps a
    // position of its own from the start.
    ByteBufferStream stream(bytes);
    EXPECT_EQ(stream.Write("abcd", 4), 0);
    EXPECT_EQ(stream.Write(nullptr, 0), 0);
    ASSERT_EQ(bytes.Size(), 4u);
    char out[8] = {};
    EXPECT_EQ(stream.Read(out, 3), 0);
    EXPECT_EQ(stream.Position(), 3u);
    // One byte is left and two are wanted. The read is refused as a whole and the position stays
    // at 3, so the last byte can still be read below.
    EXPECT_EQ(stream.Read(out, 2), -1);
    EXPECT_EQ(stream.Position(), 3u);
    EXPECT_EQ(stream.Read(out, 0), 0);
    EXPECT_EQ(stream.Read(out, 1), 0);
    EXPECT_EQ(out[0], 'd');
}

// ---- pooled contexts and garbage

TEST(AngelScriptPool, KeepsEightContextsAndHandsOutTheNewestFirst)
{
    core::RefPtr<IScriptManager> manager = NewManager();
    asIScriptEngine* engine = AsManager(manager).Engine();
    asIScriptContext* contexts[9] = {};
    // All nine are requested before any is returned. Returning each one at once would let the pool
    // hand out the same context again.
    for (asIScriptContext*& context : contexts)
        context = engine->RequestContext();
    for (asIScriptContext* context : contexts)
        engine->ReturnContext(context);
    EXPECT_EQ(AsManager(manager).PooledContextCount(), 8u) << "the ninth is released";
    // Contexts 0 to 7 fill the pool in that order and the one at index 8 finds it full. The last
    // one in is the first one out, so index 7 comes before index 6.
    EXPECT_EQ(engine->RequestContext(), contexts[7]);
    EXPECT_EQ(engine->RequestContext(), contexts[6]);
    engine->ReturnContext(contexts[6]);
    engine->ReturnContext(contexts[7]);
}

TEST(AngelScriptGarbage, StepsOnlyWithinTheirTimeAndOnlyWithGarbage)
{
    core::RefPtr<IScriptManager> manager = NewManager();
    asIScriptEngine* engine = AsManager(manager).Engine();
    manager->StepGarbage(1.0); // nothing known: returns at once
    // Each pass leaves two nodes that point at each other, so their reference counts do not drop
    // to zero when the locals go away. 50 passes make 100 objects that only the garbage collector
    // can free.
    ScriptModule module(AsManager(manager), "class Node { Node@ next; }\n"
                                            "void makeCycles() { for (int i = 0; i < 50; ++i) { Node a; Node b; "
                                            "@a.next = b; @b.next = a; } }");
    ASSERT_TRUE(module.Built());
    ASSERT_TRUE(module.Run("void makeCycles()").Finished());
    asUINT known = 0;
    engine->GetGCStatistics(&known);
    ASSERT_GT(known, 0u);
    asUINT destroyedBefore = 0;
    // The count of destroyed objects is compared before and after, because it rises as soon as a
    // step frees anything.
    engine->GetGCStatistics(nullptr, &destroyedBefore);
    manager->StepGarbage(0.0);
    asUINT destroyedAfterNoTime = 0;
    engine->GetGCStatistics(nullptr, &destroyedAfterNoTime);
    EXPECT_EQ(destroyedAfterNoTime, destroyedBefore) << "no time, no step";
    manager->CollectGarbage();
    asUINT remaining = 0;
    engine->GetGCStatistics(&remaining);
    // The test asks for fewer objects and not for none, because it does not rely on what else the
    // collector may be tracking.
    EXPECT_LT(remaining, known);
}

} // namespace
} // namespace foundation::script::angelscript
