// The Luau debugger: stops at breakpoints and after steps, what a held
// thread shows, and what happens to a hold when its owners go.
#include "Support/LuauWorldFixture.h"

#include <lua.hpp>

#include <string>
#include <vector>

namespace foundation::script::testing
{
namespace
{

using core::Variant;

// Runs small Luau programs under a debugger and checks where they stop, what the held thread shows
// and which states are announced. A call or coroutine slice that reaches a stop returns control to
// C++ with its thread held. The test then inspects frames, locals and objects, and resumes with
// Continue or a step, which runs the thread on inside that same call until it stops, suspends or
// ends. This log joins the announced states in order, and Take() empties it, so each check sees
// only what happened since the last one. Later tests release the debugger, context or manager
// while a thread is held.
class StateLog final : public IScriptDebuggerListener
{
public:
    void OnDebuggerStateChanged(ScriptDebuggerState state) override
    {
        // Indexed by the enumerator's value, so the names have to stay in the order of
        // ScriptDebuggerState.
        static char const* const kNames[] = {"Running", "Paused", "Stepped", "Ended"};
        if (!line.empty())
            line += ",";
        line += kNames[static_cast<int>(state)];
    }
    std::string Take()
    {
        std::string taken = line;
        line.clear();
        return taken;
    }
    std::string line;
};

constexpr char kProgram[] = R"(function loop()
  local total = 0
  for i = 1, 3 do
    total = total + i
  end
  done = total
  return total
end
function helper(x)
  local y = x * 2
  return y
end
function main()
  local a = helper(1)
  local b = a + 1
  done = b
  return b
end
function iterate()
  local t = {10, 20}
  local sum = 0
  for _, v in t do
    sum = sum + v
  end
  return sum
end
function sorted()
  local t = {3, 1, 2}
  table.sort(t, function(a, b)
    return a < b
  end)
  local first = t[1]
  return first
end
function holding(value)
  local held = value
  return held
end)";

class LuauDebugging : public LuauWorldFixture
{
protected:
    LuauDebugging()
    {
        Define(kProgram, "dbg");
        debugger = manager->CreateDebugger();
        debugger->SetListener(&states);
    }

    // Members are destroyed in reverse order, so states would go before debugger. Releasing the
    // debugger here ends it while its listener and the fixture's manager still exist.
    ~LuauDebugging() override { debugger = nullptr; }

    // Where the held thread stopped: "function:line" per frame, innermost
    // first.
    std::string Where()
    {
        std::string where;
        for (ScriptStackFrame const& frame : debugger->CaptureStackFrames())
        {
            where += where.empty() ? "" : " ";
            where += Text(frame.function.View()) + ":" + std::to_string(frame.line);
        }
        return where;
    }

    // Frame 0 is the innermost. The variables keep the order in which they are captured, and the
    // result is empty when the frame has no assigned locals.
    std::string Locals(u32 frame = 0)
    {
        std::string text;
        for (ScriptVariable const& local : debugger->CaptureLocals(frame))
        {
            text += text.empty() ? "" : " ";
            text += Text(local.name.View()) + "=" + Text(local.value.View());
        }
        return text;
    }

    // A held call has already returned empty to C++, so its result is lost. loop and main also
    // store theirs in this global, which shows that the resumed thread reached that line.
    double Done() { return NumberOf(context->GetGlobal(u8"done")); }

    core::UniquePtr<IScriptDebugger> debugger;
    StateLog states;
};

TEST(LuauDebuggerAvailability, TheCapabilityAndCreateDebuggerAgree)
{
    core::RefPtr<IScriptManager> manager = CreateLuauScriptManager(core::DefaultAllocator());
    EXPECT_TRUE((manager->Capabilities() & kScriptCapDebugger) != 0);
    EXPECT_TRUE(manager->CreateDebugger());
}

// The line hook is needed while a breakpoint is set or a Break request is pending. Each is tried
// alone, and the hook must go again once neither is left.
TEST_F(LuauDebugging, VmsReportLinesOnlyWhileALineCouldStop)
{
    auto const lines = [this] { return (lua_gethookmask(context->State()) & LUA_MASKLINE) != 0; };
    EXPECT_FALSE(lines()) << "a debugger with nothing to stop at costs scripts nothing";
    debugger->SetBreakpoint(u8"dbg", 4);
    EXPECT_TRUE(lines());
    core::RefPtr<LuauScriptContext> later = MakeContext();
    EXPECT_TRUE((lua_gethookmask(later->State()) & LUA_MASKLINE) != 0) << "contexts made later too";
    debugger->RemoveBreakpoint(u8"dbg", 4);
    EXPECT_FALSE(lines());
    debugger->Break();
    EXPECT_TRUE(lines());
    ASSERT_TRUE(Call("main").HasValue());
    debugger->Continue();
    EXPECT_EQ(Done(), 3.0);
    EXPECT_FALSE(lines()) << "the request was used up and the call left the line it stopped on";
}

// The stop comes before the line runs: at the first one total is still 0 with i at 1, and at the
// third total is 3 with i at 3. Continue has to leave the line it is held on, yet stop there again
// when the loop comes back to it.
TEST_F(LuauDebugging, ALoopBreakpointStopsOnEveryPassButNotAgainRightAfterContinue)
{
    debugger->SetBreakpoint(u8"dbg", 4);
    core::Result<Variant, core::ErrorCode> stopped = Call("loop");
    ASSERT_TRUE(stopped.HasValue());
    EXPECT_TRUE(stopped.Value().IsEmpty()) << "a stopped call returns at once, empty";
    EXPECT_EQ(states.Take(), "Paused");
    // A function called from C++ has no name to show and appears as "?", while helper, called by
    // script, is listed by name in the next tests.
    EXPECT_EQ(Where(), "?:4");
    EXPECT_EQ(Locals(), "total=0 i=1");
    debugger->Continue();
    EXPECT_EQ(states.Take(), "Running,Paused");
    EXPECT_EQ(Locals(), "total=1 i=2");
    debugger->Continue();
    EXPECT_EQ(Locals(), "total=3 i=3");
    debugger->RemoveBreakpoint(u8"dbg", 4);
    debugger->Continue();
    EXPECT_EQ(states.Take(), "Running,Paused,Running,Ended");
    EXPECT_EQ(Done(), 6.0) << "the call ran to its end, its result dropped";
    EXPECT_TRUE(debugger->CaptureStackFrames().IsEmpty());
    debugger->Continue();
    EXPECT_EQ(states.Take(), "") << "nothing held, nothing resumed";
}

TEST_F(LuauDebugging, StepOverRunsCallsThroughAndStepIntoEntersThem)
{
    debugger->SetBreakpoint(u8"dbg", 14);
    ASSERT_TRUE(Call("main").HasValue());
    EXPECT_EQ(Where(), "?:14");
    debugger->StepOver();
    EXPECT_EQ(states.Take(), "Paused,Running,Stepped");
    EXPECT_EQ(Where(), "?:15");
    EXPECT_EQ(Locals(), "a=2");
    debugger->Continue();
    EXPECT_EQ(states.Take(), "Running,Ended");
    EXPECT_EQ(Done(), 3.0);

    ASSERT_TRUE(Call("main").HasValue());
    debugger->StepInto();
    EXPECT_EQ(Where(), "helper:10 ?:14");
    EXPECT_EQ(Locals(), "x=1");
    EXPECT_EQ(Locals(1), "") << "the caller's local a is not assigned yet";
    debugger->StepOver();
    EXPECT_EQ(Where(), "helper:11 ?:14");
    EXPECT_EQ(Locals(), "x=1 y=2");
    debugger->StepOver();
    EXPECT_EQ(Where(), "?:15") << "stepping over a return lands in the caller";
    debugger->Continue();
    EXPECT_EQ(states.Take(), "Paused,Running,Stepped,Running,Stepped,Running,Stepped,Running,Ended");
}

TEST_F(LuauDebugging, BreakWhileIdleStopsAtTheFirstLineOfTheNextCallAsAStep)
{
    debugger->Break();
    ASSERT_TRUE(Call("main").HasValue());
    EXPECT_EQ(states.Take(), "Stepped");
    EXPECT_EQ(Where(), "?:14");
    debugger->Continue();
    EXPECT_EQ(Done(), 3.0);
}

TEST_F(LuauDebugging, ABreakpointInAnotherSectionNeverStops)
{
    debugger->SetBreakpoint(u8"other", 14);
    debugger->SetBreakpoint(u8"", 14);
    EXPECT_EQ(NumberOf(Call("main").Value()), 3.0);
    EXPECT_EQ(states.Take(), "");
}

// A for loop keeps its own iteration state in extra local slots next to the script's variables.
// Only the names written in the source may be listed, here the key and value after t and sum.
TEST_F(LuauDebugging, TheVmsAndTheLoweringsOwnLocalsAreHidden)
{
    debugger->SetBreakpoint(u8"dbg", 23);
    ASSERT_TRUE(Call("iterate").HasValue());
    EXPECT_EQ(Locals(), "t=<table> sum=0 _=1 v=10");
    debugger->Continue();
    EXPECT_EQ(Locals(), "t=<table> sum=10 _=2 v=20");
    debugger->RemoveBreakpoint(u8"dbg", 23);
    debugger->Continue();
}

TEST_F(LuauDebugging, AStopInsideANativeCallWaitsForTheFirstLineThatCanYield)
{
    // The comparator runs inside table.sort, a native function.
    debugger->SetBreakpoint(u8"dbg", 30);
    ASSERT_TRUE(Call("sorted").HasValue());
    EXPECT_EQ(states.Take(), "Paused");
    EXPECT_EQ(Where(), "?:32");
    debugger->RemoveBreakpoint(u8"dbg", 30);
    debugger->Continue();
    EXPECT_EQ(states.Take(), "Running,Ended");
}

TEST_F(LuauDebugging, ObjectIdsExpandValuesUntilTheNextResumeAndKeepGrowing)
{
    core::RefPtr<Rig> rig = core::MakeRef<Rig>(core::DefaultAllocator());
    debugger->SetBreakpoint(u8"dbg", 37);
    Variant args[] = {Variant::From(rig)};
    ASSERT_TRUE(context->Call(u8"holding", SpanOf(args)).HasValue());
    core::Array<ScriptVariable> const first = debugger->CaptureLocals(0);
    ASSERT_EQ(first.Size(), 2u);
    EXPECT_EQ(Text(first[0].type.View()), "Rig");
    EXPECT_EQ(Text(first[0].value.View()), "Rig");
    u64 const id = first[0].objectId;
    EXPECT_NE(id, 0u);
    std::string members;
    for (ScriptVariable const& member : debugger->CaptureObject(id))
        members += Text(member.name.View()) + ":" + Text(member.type.View()) + "=" + Text(member.value.View()) + " ";
    EXPECT_EQ(members, "speed:number=1.5 tint:Shade=Shade label:Label=Label title:string=rig ");
    debugger->Continue();

    ASSERT_TRUE(context->Call(u8"holding", SpanOf(args)).HasValue());
    // A new hold is in place here, so the empty answer comes from the old id and not from having
    // nothing held.
    EXPECT_TRUE(debugger->CaptureObject(id).IsEmpty()) << "ids from before the resume are gone";
    core::Array<ScriptVariable> const second = debugger->CaptureLocals(0);
    ASSERT_EQ(second.Size(), 2u);
    // Ids keep growing across holds, so an old id can never name a value of a later one.
    EXPECT_GT(second[0].objectId, id);
    debugger->Continue();
}

TEST_F(LuauDebugging, AHeldCoroutineIsSkippedByPassesUntilResumed)
{
    Define(R"(
startCoroutine(function()
  note("slice")
  waitSeconds(0.05)
  note("after")
end))", "co");
    debugger->SetBreakpoint(u8"co", 5);
    manager->AdvanceCoroutines(0.1);
    EXPECT_EQ(states.Take(), "Paused");
    EXPECT_EQ(Notes(), "slice");
    manager->AdvanceCoroutines(0.1);
    EXPECT_EQ(Notes(), "") << "held, not resumed";
    EXPECT_EQ(luau->CoroutineCount(), 1u);
    debugger->Continue();
    EXPECT_EQ(states.Take(), "Running,Ended");
    EXPECT_EQ(Notes(), "after");
    EXPECT_EQ(luau->CoroutineCount(), 0u);
}

// The wait begins during Continue, between passes, and counts from the next pass. 0.1 is short of
// 0.15 and 0.2 is enough, so "two" comes with the second pass. Had the pass in which the coroutine
// was held counted too, it would have come one pass earlier.
TEST_F(LuauDebugging, BreakStopsTheNextCoroutineSliceAndAResumedWaitStaysAWait)
{
    Define(R"(
startCoroutine(function()
  note("one")
  waitSeconds(0.15)
  note("two")
end))", "co");
    debugger->Break();
    manager->AdvanceCoroutines(0.1);
    EXPECT_EQ(states.Take(), "Stepped");
    debugger->Continue();
    EXPECT_EQ(states.Take(), "Running") << "suspended on its wait, not ended";
    EXPECT_EQ(Notes(), "one");
    manager->AdvanceCoroutines(0.1);
    EXPECT_EQ(Notes(), "");
    manager->AdvanceCoroutines(0.1);
    EXPECT_EQ(Notes(), "two");
}

TEST_F(LuauDebugging, DelegatesAndTheMainStateNeverStop)
{
    Define(R"(function give()
  return function()
    return 2
  end
end)", "delegate");
    debugger->SetBreakpoint(u8"delegate", 3);
    Variant const made = Call("give").Value();
    auto* delegate = made.AsObject<IScriptDelegate>();
    ASSERT_NE(delegate, nullptr);
    EXPECT_EQ(NumberOf(delegate->Invoke({}).Value()), 2.0);
    EXPECT_EQ(states.Take(), "");
}

TEST_F(LuauDebugging, DestroyingTheDebuggerEndsAHeldCoroutineAndGivesUpAHeldCall)
{
    Define(R"(
startCoroutine(function()
  note("slice")
  note("never")
end))", "co");
    debugger->SetBreakpoint(u8"co", 4);
    manager->AdvanceCoroutines(0.1);
    EXPECT_EQ(luau->CoroutineCount(), 1u);
    debugger = nullptr;
    EXPECT_EQ(luau->CoroutineCount(), 0u);
    manager->AdvanceCoroutines(0.1);
    EXPECT_EQ(Notes(), "slice");

    debugger = manager->CreateDebugger();
    debugger->SetBreakpoint(u8"dbg", 15);
    ASSERT_TRUE(Call("main").HasValue());
    debugger = nullptr;
    EXPECT_EQ(NumberOf(Call("main").Value()), 3.0) << "calls run on without stops";
}

// Both contexts define the same section, so the breakpoint applies to either. Ended arrives
// without a Running before it because the thread is not resumed. The breakpoint is removed before
// main is called in the remaining context, where it would stop as well.
TEST_F(LuauDebugging, AContextGoingAwayEndsTheHoldOnItsThreadWithoutResumingIt)
{
    core::RefPtr<LuauScriptContext> other = MakeContext();
    Define(kProgram, "dbg", other.Get());
    debugger->SetBreakpoint(u8"dbg", 16);
    ASSERT_TRUE(Call("main", {}, other.Get()).HasValue());
    EXPECT_EQ(states.Take(), "Paused");
    other = nullptr;
    EXPECT_EQ(states.Take(), "Ended");
    EXPECT_TRUE(debugger->CaptureStackFrames().IsEmpty());
    debugger->Continue();
    EXPECT_EQ(states.Take(), "");
    debugger->RemoveBreakpoint(u8"dbg", 16);
    EXPECT_EQ(NumberOf(Call("main").Value()), 3.0) << "the other contexts run on";
}

// The fixture's references are released first, so the debugger is used and then destroyed with its
// manager already gone.
TEST_F(LuauDebugging, ADebuggerOutlivingItsManagerTouchesNothing)
{
    core::UniquePtr<IScriptDebugger> survivor = std::move(debugger);
    context = nullptr;
    luau = nullptr;
    manager = nullptr;
    survivor->SetBreakpoint(u8"dbg", 3);
    survivor->Continue();
    EXPECT_TRUE(survivor->CaptureStackFrames().IsEmpty());
    survivor = nullptr;
}

// The old debugger loses its hold when the new one is created, and its listener hears nothing
// about it, not even Ended.
TEST_F(LuauDebugging, ANewDebuggerTakesOverAndTheOldOneLetsGo)
{
    debugger->SetBreakpoint(u8"dbg", 14);
    ASSERT_TRUE(Call("main").HasValue());
    EXPECT_EQ(states.Take(), "Paused");
    core::UniquePtr<IScriptDebugger> replacement = manager->CreateDebugger();
    EXPECT_TRUE(debugger->CaptureStackFrames().IsEmpty());
    debugger->Continue();
    EXPECT_EQ(states.Take(), "");
    replacement->SetBreakpoint(u8"dbg", 15);
    ASSERT_TRUE(Call("main").HasValue());
    EXPECT_FALSE(replacement->CaptureStackFrames().IsEmpty());
    debugger = nullptr;
    EXPECT_FALSE(replacement->CaptureStackFrames().IsEmpty()) << "the old one's end leaves the new one alone";
    replacement->Continue();
    EXPECT_EQ(Done(), 3.0);
}


TEST_F(LuauDebugging, AResumedThreadThatDestroysItsOwnContextRunsToItsEnd)
{
    struct Case
    {
        char const* source;
        bool call;
    } const cases[] = {
        {"startCoroutine(function()\n  note('slice')\n  Signal.fire()\n  Signal.fire()\nend)", false},
        {"function run()\n  note('call')\n  Signal.fire()\n  Signal.fire()\nend", true},
    };
    for (Case const& c : cases)
    {
        core::RefPtr<LuauScriptContext> level = MakeContext();
        Define(c.source, "level", level.Get());
        debugger->SetBreakpoint(u8"level", 3);
        if (c.call)
            ASSERT_TRUE(Call("run", {}, level.Get()).HasValue());
        else
            manager->AdvanceCoroutines(0.1);
        ASSERT_EQ(states.Take(), "Paused") << c.source;
        int fires = 0;
        SignalHandler() = [&]
        {
            if (++fires == 1)
                level = nullptr;
        };
        debugger->Continue();
        EXPECT_EQ(fires, 2) << c.source;
        EXPECT_EQ(states.Take(), "Running,Ended") << c.source;
        EXPECT_EQ(luau->CoroutineCount(), 0u) << c.source;
        EXPECT_TRUE(debugger->CaptureStackFrames().IsEmpty()) << c.source;
        EXPECT_EQ(NumberOf(Call("main").Value()), 3.0) << "the other contexts run on";
        EXPECT_TRUE(errors.errors.empty()) << c.source;
    }
}

} // namespace
} // namespace foundation::script::testing
