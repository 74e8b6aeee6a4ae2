// The debugger: pauses that do not block, steps, inspection, and what
// happens to a held execution when its owners go.
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Script.AngelScript/AngelScriptDebugger.h"
#include "Support/ContextWorld.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::script::angelscript
{
namespace
{

using core::ErrorCode;
using core::Variant;
using foundation::testing::Text;
using foundation::testing::View;
using testing::ContextWorld;
using testing::NumberOf;
using State = ScriptDebuggerState;

// Keeps the reported states in the order they arrive, so a test can compare a whole sequence and
// not just the latest state.
class StateLog final : public IScriptDebuggerListener
{
public:
    void OnDebuggerStateChanged(ScriptDebuggerState state) override { states.push_back(state); }
    std::vector<ScriptDebuggerState> states;
};

// Fixture with one script world and one debugger that reports into the log. A paused call returns
// to the test body, so a test drives the debugger from the same thread and reads its state between
// commands.
class Debugging : public ::testing::Test
{
protected:
    void SetUp() override
    {
        debugger = world.manager->CreateDebugger();
        // A fatal failure here makes gtest skip the test body, so the tests use the debugger
        // without checking it again.
        ASSERT_TRUE(debugger);
        debugger->SetListener(&log);
    }
    // Drops the debugger while the log it reports to and the world it came from are still alive.
    void TearDown() override { debugger = nullptr; }

    // The line where the paused execution stands.
    int Line()
    {
        // Frame 0 is the innermost one: after a step into inner it is inner, with outer behind it.
        // With nothing paused there are no frames and the answer is -1, which no script line has.
        core::Array<ScriptStackFrame> const frames = debugger->CaptureStackFrames();
        return frames.IsEmpty() ? -1 : frames[0].line;
    }
    std::string Function()
    {
        core::Array<ScriptStackFrame> const frames = debugger->CaptureStackFrames();
        return frames.IsEmpty() ? std::string() : Text(frames[0].function.View());
    }
    // Hands over the states seen so far and leaves the log empty, so the next call shows only what
    // was reported in between. A test that skips a call finds the older states at the front of the
    // next result.
    std::vector<State> TakeStates()
    {
        std::vector<State> taken;
        taken.swap(log.states);
        return taken;
    }

    // Members are destroyed in reverse order: the debugger, then the log it holds the address of,
    // then the world.
    ContextWorld world;
    StateLog log;
    core::UniquePtr<IScriptDebugger> debugger;
};

// Line numbers matter below.
constexpr char kSteps[] = "int depth = 0;\n"  // 1
                          "int inner(int v) {\n"  // 2
                          "  int w = v + 1;\n"  // 3
                          "  return w;\n"  // 4
                          "}\n"  // 5
                          "int outer() {\n"  // 6
                          "  int a = inner(1);\n"  // 7
                          "  int b = a + 1;\n"  // 8
                          "  return b;\n"  // 9
                          "}\n";

TEST_F(Debugging, ABreakpointPausesTheCallWhichReturnsAndContinueRunsTheRest)
{
    ASSERT_EQ(world.Load(kSteps, "steps.as"), ErrorCode::Ok);
    debugger->SetBreakpoint(u8"steps.as", 8);
    debugger->SetBreakpoint(u8"steps.as", 8);
    core::Result<Variant, ErrorCode> const paused = world.Call("outer");
    ASSERT_FALSE(paused.HasValue());
    EXPECT_EQ(paused.Error(), ErrorCode::Internal);
    // The returned error only says that there is no result yet; nothing may reach the error
    // listener for a pause.
    EXPECT_TRUE(world.errors.texts.empty()) << "a pause is no error";
    EXPECT_EQ(TakeStates(), std::vector<State>{State::Paused});
    EXPECT_EQ(Line(), 8);
    EXPECT_EQ(Function(), "int outer()");
    debugger->Continue();
    // Continue runs the rest before it returns, so both states are already in the log. The result
    // of outer goes to nobody, as its caller got an error at the pause.
    EXPECT_EQ(TakeStates(), (std::vector<State>{State::Running, State::Ended}));
    EXPECT_TRUE(debugger->CaptureStackFrames().IsEmpty());

    // Set twice, removed once: gone.
    debugger->RemoveBreakpoint(u8"steps.as", 8);
    // inner(1) gives 2 and outer adds 1, so an undisturbed run answers 3. The other tests that
    // load kSteps rely on the same number.
    EXPECT_EQ(world.Number("outer"), 3.0);
    EXPECT_TRUE(TakeStates().empty());
}

// A direct call is no coroutine, so nothing could wake it after wait. Once resumed it must end at
// the wait, and later calls must not meet what is left of it.
TEST_F(Debugging, AResumedCallThatWaitsEndsAndItsContextIsNotReused)
{
    ASSERT_EQ(world.Load("int reached = 0;\nvoid pause() {\n  reached = 1;\n  wait(1);\n  reached = 2;\n}\n",
                         "pause.as"),
              ErrorCode::Ok);
    debugger->SetBreakpoint(u8"pause.as", 3);
    EXPECT_FALSE(world.Call("pause").HasValue());
    debugger->Continue();
    // The log was not emptied after the pause, so Paused stands first here.
    EXPECT_EQ(TakeStates(), (std::vector<State>{State::Paused, State::Running, State::Ended}));
    EXPECT_EQ(NumberOf(world.script->GetGlobal(u8"reached")), 1.0);
    debugger->RemoveBreakpoint(u8"pause.as", 3);
    // With the breakpoint gone each call fails by itself at its wait. Repeating it gives a context
    // that was wrongly put back many chances to be picked up again.
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(world.Call("pause").HasValue());
    EXPECT_TRUE(world.Manager().Coroutines().IsEmpty());
}

// Another case, a trailing space and an empty name each fail to match "steps.as". The line number
// is right in all three, so only the section name can keep the breakpoints from firing.
TEST_F(Debugging, SectionsCompareByteForByte)
{
    ASSERT_EQ(world.Load(kSteps, "steps.as"), ErrorCode::Ok);
    debugger->SetBreakpoint(u8"Steps.as", 8);
    debugger->SetBreakpoint(u8"steps.as ", 8);
    debugger->SetBreakpoint(u8"", 8);
    EXPECT_EQ(world.Number("outer"), 3.0);
    EXPECT_TRUE(TakeStates().empty());
}

TEST_F(Debugging, StepOverStaysInTheFunctionAndStepIntoEntersTheCallee)
{
    ASSERT_EQ(world.Load(kSteps, "steps.as"), ErrorCode::Ok);
    debugger->SetBreakpoint(u8"steps.as", 7);
    EXPECT_FALSE(world.Call("outer").HasValue());
    ASSERT_EQ(Line(), 7);
    debugger->StepOver();
    EXPECT_EQ(TakeStates(), (std::vector<State>{State::Paused, State::Running, State::Stepped}));
    EXPECT_EQ(Line(), 8);
    EXPECT_EQ(Function(), "int outer()");
    debugger->Continue();
    // Throws away the states of the first walk, so the check at the end sees only the second.
    TakeStates();

    EXPECT_FALSE(world.Call("outer").HasValue());
    ASSERT_EQ(Line(), 7);
    debugger->StepInto();
    EXPECT_EQ(Line(), 3);
    EXPECT_EQ(Function(), "int inner(int)");
    // The caller stays on the stack: inner is frame 0 and outer frame 1.
    EXPECT_EQ(debugger->CaptureStackFrames().Size(), 2u);
    debugger->StepOver();
    EXPECT_EQ(Line(), 4);
    // Stepping out of the callee stops at its caller's next line.
    debugger->StepOver();
    EXPECT_EQ(Function(), "int outer()");
    EXPECT_EQ(Line(), 8);
    debugger->StepOver();
    EXPECT_EQ(Line(), 9);
    debugger->Continue();
    // The steps between have filled the log as well; only the last entry matters, which shows that
    // the call ran to its end.
    std::vector<State> const states = TakeStates();
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), State::Ended);
}

TEST_F(Debugging, AStepBackToTheCallerStopsThereEvenOnTheSameLineNumber)
{
    ScriptSection const callee[] = {{u8"b.as", u8"\n\nint inner() { return 1; }"}};
    ASSERT_EQ(world.script->Load(u8"int outer() {\n  int a = inner();\n  return a + 1;\n}", u8"a.as", {callee, 1}),
              ErrorCode::Ok);
    debugger->SetBreakpoint(u8"a.as", 2);
    EXPECT_FALSE(world.Call("outer").HasValue());
    debugger->StepInto();
    ASSERT_EQ(Function(), "int inner()");
    ASSERT_EQ(Line(), 3);
    debugger->StepOver();
    EXPECT_EQ(Function(), "int outer()");
    EXPECT_EQ(Line(), 3);
    debugger->Continue();
}

TEST_F(Debugging, ABreakRequestPausesTheNextLineAsAStep)
{
    ASSERT_EQ(world.Load(kSteps, "steps.as"), ErrorCode::Ok);
    debugger->Break();
    EXPECT_FALSE(world.Call("outer").HasValue());
    EXPECT_EQ(TakeStates(), std::vector<State>{State::Stepped});
    EXPECT_EQ(Line(), 7);
    debugger->Continue();
    EXPECT_EQ(world.Number("outer"), 3.0) << "the request was used up";
}

// Covers what a pause lets one inspect: the locals of a frame, the fields of an object found by
// its id, and empty answers for a wrong id, a wrong frame and a pause that is over.
TEST_F(Debugging, LocalsAndObjectsAreDescribedAndTheirIdsLastOnePause)
{
    ASSERT_EQ(world.Load("int look(double x, bool flag) {\n"
                         "  string word = \"hi\";\n"
                         "  Float3 point(1, 2, 3);\n"
                         "  Guid id;\n"
                         "  return 0;\n"
                         "  array<int> later = {1};\n"
                         "}\n",
                         "look.as"),
              ErrorCode::Ok)
        << (world.errors.texts.empty() ? "" : world.errors.texts[0]);
    debugger->SetBreakpoint(u8"look.as", 5);
    Variant args[] = {Variant::From<double>(2.5), Variant::From(true)};
    EXPECT_FALSE(world.Call("look", {args[0], args[1]}).HasValue());
    ASSERT_EQ(Line(), 5);
    core::Array<ScriptVariable> const locals = debugger->CaptureLocals(0);
    std::vector<std::string> described;
    // Zero stands for no object; the check below fails if point was not listed or came without an
    // id.
    u64 pointId = 0;
    for (ScriptVariable const& local : locals)
    {
        described.push_back(Text(local.name.View()) + "|" + Text(local.type.View()) + "|" + Text(local.value.View()));
        if (Text(local.name.View()) == "point")
            pointId = local.objectId;
    }
    // Arguments come first, then locals in the order of declaration. The type text of a local
    // repeats its name, as in "double x", whereas the fields of an object below give the bare
    // type.
    EXPECT_EQ(described, (std::vector<std::string>{"x|double x|2.5", "flag|bool flag|true", "word|string word|\"hi\"",
                                                   "point|Float3 point|Float3", "id|Guid id|Guid",
                                                   "later|int[] later|<uninitialized>"}));
    ASSERT_NE(pointId, 0u);
    core::Array<ScriptVariable> const fields = debugger->CaptureObject(pointId);
    std::vector<std::string> fieldTexts;
    for (ScriptVariable const& field : fields)
        fieldTexts.push_back(Text(field.name.View()) + "|" + Text(field.type.View()) + "|" + Text(field.value.View()));
    EXPECT_EQ(fieldTexts, (std::vector<std::string>{"x|float|1", "y|float|2", "z|float|3"}));
    // An unknown id and a frame index beyond the stack give an empty list and no failure.
    EXPECT_TRUE(debugger->CaptureObject(pointId + 100).IsEmpty());
    EXPECT_TRUE(debugger->CaptureLocals(5).IsEmpty());

    debugger->Continue();
    EXPECT_TRUE(debugger->CaptureObject(pointId).IsEmpty()) << "ids of the last pause are void";
    EXPECT_TRUE(debugger->CaptureLocals(0).IsEmpty());
}

// A string is put in quotes but the quotes inside it are not escaped, so say "x" comes out with
// four plain quotes. A structure shows its type name in place of its fields, and an empty variant
// reads null.
TEST(AngelScriptDebugValueText, EachKindOfValueHasItsText)
{
    core::RegisterCoreTypes();
    struct Case
    {
        Variant value;
        char const* text;
    } const cases[] = {
        {Variant(), "null"},
        {Variant::From(core::String(u8"say \"x\"")), "\"say \"x\"\""},
        {Variant::From(true), "true"},
        {Variant::From(false), "false"},
        {Variant::From<double>(2.5), "2.5"},
        {Variant::From<core::i32>(-7), "-7"},
        {Variant::From<float>(0.25f), "0.25"},
        {Variant::From(core::Float3{1, 2, 3}), "Float3"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Text(DebugValueText(c.value).View()), c.text) << c.text;
}

TEST_F(Debugging, LinesBetweenAWaitAndItsSuspensionNeverPause)
{
    ASSERT_EQ(world.Load("int stage = 0;\n"
                         "void body() {\n"
                         "  wait(0);\n"
                         "  stage = 1;\n"
                         "}\n"
                         "void go() { startCoroutine(body); }\n",
                         "wait.as"),
              ErrorCode::Ok);
    debugger->SetBreakpoint(u8"wait.as", 4);
    ASSERT_TRUE(world.Call("go").HasValue()) << "the caller was not paused";
    EXPECT_TRUE(TakeStates().empty());
    ASSERT_EQ(world.Manager().Coroutines().Size(), 1u);
    EXPECT_FALSE(world.Manager().Coroutines()[0].held);
    EXPECT_EQ(NumberOf(world.script->GetGlobal(u8"stage")), 0.0);
}

constexpr char kSteppedWalker[] = "int steps = 0;\n"
                           "class Walker {\n"
                           "  void walk() {\n"
                           "    while (true) {\n"
                           "      steps += 1;\n"
                           "      wait(0);\n"
                           "    }\n"
                           "  }\n"
                           "  void begin() { startCoroutine(ScriptCoroutine(this.walk)); }\n"
                           "}\n";

// Adds a coroutine held in mid-lap to the fixture. Unlike a held call, it belongs to the manager's
// list and to a script object, so it can be advanced or cancelled from outside.
class HeldWalker : public Debugging
{
protected:
    // A walker whose coroutine the debugger holds at its step, the pause
    // reported; null when that fails.
    core::RefPtr<ScriptObject> HoldWalker()
    {
        if (world.Load(kSteppedWalker, "walker.as") != ErrorCode::Ok)
            return {};
        core::RefPtr<ScriptObject> walker = world.script->CreateInstance(u8"Walker", {});
        if (!walker || !walker->Invoke(u8"begin", {}).HasValue())
            return {};
        debugger->SetBreakpoint(u8"walker.as", 5);
        world.manager->AdvanceCoroutines(0.016);
        return walker;
    }
};

// steps tells who moved the coroutine: it stays 1 through a frame while held, becomes 2 by
// Continue, and becomes 3 by the next ordinary frame.
TEST_F(HeldWalker, AHeldCoroutineKeepsItsTimeAndResumesOnlyThroughTheDebugger)
{
    core::RefPtr<ScriptObject> walker = HoldWalker();
    ASSERT_TRUE(walker);
    EXPECT_EQ(TakeStates(), std::vector<State>{State::Paused});
    ASSERT_EQ(world.Manager().Coroutines().Size(), 1u);
    EXPECT_TRUE(world.Manager().Coroutines()[0].held);
    world.manager->AdvanceCoroutines(0.016);
    EXPECT_EQ(NumberOf(world.script->GetGlobal(u8"steps")), 1.0) << "frames do not resume a held coroutine";
    debugger->RemoveBreakpoint(u8"walker.as", 5);
    debugger->Continue();
    // A coroutine that waits goes back to the manager and has not ended, so Ended is missing here.
    // A direct call that waits after a pause does report it.
    EXPECT_EQ(TakeStates(), std::vector<State>{State::Running}) << "it waits again: nothing more is reported";
    EXPECT_EQ(NumberOf(world.script->GetGlobal(u8"steps")), 2.0);
    EXPECT_FALSE(world.Manager().Coroutines()[0].held);
    world.manager->AdvanceCoroutines(0.016);
    EXPECT_EQ(NumberOf(world.script->GetGlobal(u8"steps")), 3.0);
}

// The cancelled coroutine is the very one the debugger holds. The pause has to end with it and the
// listener is told, or the debugger would go on showing frames of a dropped execution.
TEST_F(HeldWalker, CancellingAHeldCoroutineEndsThePause)
{
    core::RefPtr<ScriptObject> walker = HoldWalker();
    ASSERT_TRUE(walker);
    ASSERT_EQ(TakeStates(), std::vector<State>{State::Paused});
    world.manager->CancelCoroutinesFor(*walker);
    EXPECT_EQ(TakeStates(), std::vector<State>{State::Ended});
    EXPECT_TRUE(world.Manager().Coroutines().IsEmpty());
    EXPECT_TRUE(debugger->CaptureStackFrames().IsEmpty());
}

// When the debugger itself goes, the listener hears nothing, not even Ended. The coroutine does
// not return to normal running but is dropped, and the manager no longer names an active debugger.
TEST_F(HeldWalker, DestroyingTheDebuggerDropsAHeldCoroutineSilently)
{
    core::RefPtr<ScriptObject> walker = HoldWalker();
    ASSERT_TRUE(walker);
    ASSERT_EQ(TakeStates(), std::vector<State>{State::Paused});
    // The Paused state was taken above, so a state found in the log after this line can only come
    // from the destruction.
    debugger = nullptr;
    EXPECT_TRUE(log.states.empty());
    EXPECT_TRUE(world.Manager().Coroutines().IsEmpty());
    EXPECT_EQ(world.Manager().ActiveDebugger(), nullptr);
}

// The same for a direct call: it is aborted without a report. Its context must be left fit for
// use, which ten full runs of outer check.
TEST_F(Debugging, DestroyingTheDebuggerAbortsAHeldCallAndTheContextGoesOn)
{
    ASSERT_EQ(world.Load(kSteps, "steps.as"), ErrorCode::Ok);
    debugger->SetBreakpoint(u8"steps.as", 8);
    EXPECT_FALSE(world.Call("outer").HasValue());
    ASSERT_EQ(TakeStates(), std::vector<State>{State::Paused});
    debugger = nullptr;
    EXPECT_TRUE(log.states.empty());
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(world.Number("outer"), 3.0) << "the pooled contexts are sound";
}

// The debugger belongs to the manager and so also holds calls of a second context. Destroying that
// context ends the pause and reports it, and a Continue after that does nothing.
TEST_F(Debugging, DestroyingTheContextOfAHeldCallEndsThePause)
{
    core::RefPtr<IScriptContext> other = world.manager->CreateContext();
    ASSERT_EQ(other->Load(View(std::string(kSteps)), u8"steps.as", {}), ErrorCode::Ok);
    debugger->SetBreakpoint(u8"steps.as", 8);
    EXPECT_FALSE(other->Call(u8"outer", {}).HasValue());
    ASSERT_EQ(TakeStates(), std::vector<State>{State::Paused});
    other = nullptr;
    EXPECT_EQ(TakeStates(), std::vector<State>{State::Ended});
    debugger->Continue();
    EXPECT_TRUE(TakeStates().empty()) << "nothing is held any more";
}

// The debugger outlives its manager here, with a call still held. Commands must do nothing and
// captures must come back empty; TearDown then destroys the debugger with no manager left.
TEST_F(Debugging, AManagerThatGoesFirstLeavesTheDebuggerInert)
{
    ASSERT_EQ(world.Load(kSteps, "steps.as"), ErrorCode::Ok);
    debugger->SetBreakpoint(u8"steps.as", 8);
    EXPECT_FALSE(world.Call("outer").HasValue());
    ASSERT_EQ(TakeStates(), std::vector<State>{State::Paused});
    world.script = nullptr;
    world.manager = nullptr;
    debugger->Continue();
    debugger->StepInto();
    EXPECT_TRUE(debugger->CaptureStackFrames().IsEmpty());
    EXPECT_TRUE(debugger->CaptureLocals(0).IsEmpty());
}

TEST_F(Debugging, DelegateCallsAndConstructionNeverPause)
{
    ASSERT_EQ(world.Load("double hook(double x) {\n  return x + 1;\n}\n"
                         "class Made {\n  int v = 0;\n  Made() {\n    v = 1;\n  }\n}\n"
                         "void store() { Keeper::keep(@hook); }\n",
                         "quiet.as"),
              ErrorCode::Ok);
    ASSERT_TRUE(world.Call("store").HasValue());
    debugger->SetBreakpoint(u8"quiet.as", 2);
    debugger->SetBreakpoint(u8"quiet.as", 7);
    Variant one = Variant::From<double>(1);
    // hook(1) answers 2, which shows that the delegate ran to its end.
    EXPECT_EQ(NumberOf(testing::Kept()[0]->Invoke({&one, 1}).Value()), 2.0);
    EXPECT_TRUE(world.script->CreateInstance(u8"Made", {}));
    EXPECT_TRUE(TakeStates().empty());
}

TEST_F(Debugging, TheBudgetStillStopsARunawayLoopUnderTheDebugger)
{
    world.manager->SetBudget({0.05, 536870912, 0.0005});
    ASSERT_EQ(world.Load("void spin() {\n  int n = 0;\n  while (true) { n++; }\n}", "spin.as"), ErrorCode::Ok);
    debugger->SetBreakpoint(u8"spin.as", 2);
    EXPECT_FALSE(world.Call("spin").HasValue());
    ASSERT_EQ(TakeStates(), std::vector<State>{State::Paused});
    debugger->Continue();
    EXPECT_EQ(TakeStates(), (std::vector<State>{State::Running, State::Ended}));
}

} // namespace
} // namespace foundation::script::angelscript
