// startCoroutine, waitSeconds and waitUntil, advanced once per frame.
#include "Foundation/Script/ScriptCallScope.h"
#include "Support/LuauWorldFixture.h"

#include <lua.hpp>

#include <string>
#include <vector>

namespace foundation::script::testing
{
namespace
{

using core::ErrorCode;
using core::Variant;

// Drives script coroutines through whole frames and checks the order of their notes, the number
// still alive and the errors reported. A test defines Luau source, which queues coroutines, and
// then each AdvanceCoroutines call gives them one pass of simulated time. Scripts answer through
// note(), read back after each pass, while Signal.fire() calls a C++ handler in the middle of a
// slice, so a test can cancel, advance or destroy a context while a coroutine is running. The
// expected strings depend on passes and start order, so changing a step or moving a wait shifts
// them.
class LuauCoroutines : public LuauWorldFixture
{
protected:
    // The notes of each of `passes` passes of `step` seconds, "|"-separated.
    std::string Passes(int passes, double step)
    {
        std::string all;
        for (int i = 0; i < passes; ++i)
        {
            manager->AdvanceCoroutines(step);
            // Notes() hands over what was noted since it was last read, so a quiet pass leaves an
            // empty segment: "waiting||" is one pass with a note and two without.
            all += (i == 0 ? "" : "|") + Notes();
        }
        return all;
    }
};

TEST_F(LuauCoroutines, AStartedCoroutineRunsItsFirstSliceInTheNextPassNotInTheHandler)
{
    Define(R"(
function onStart()
  startCoroutine(function() note("first slice") end)
  note("handler done")
end)");
    ASSERT_TRUE(Call("onStart").HasValue());
    EXPECT_EQ(Notes(), "handler done");
    EXPECT_EQ(luau->CoroutineCount(), 1u);
    EXPECT_EQ(Passes(2, 0.016), "first slice|");
    EXPECT_EQ(luau->CoroutineCount(), 0u) << "a coroutine that returned is dropped";
}

// With steps of 0.25, b's first wait ends within pass 1, but its wait of 1.0 begins in a later
// slice, counts passes 2 to 5 and gives b2 in the fifth. c's wait of 0.5 uses passes 1 and 2. The
// wait on "x" raises no error and lasts one pass, which puts c2 in the third.
TEST_F(LuauCoroutines, WaitsCountFramesAsTheSlicesThatStartedThem)
{
    Define(R"(
startCoroutine(function()
  note("a0") waitSeconds(0) note("a1") waitSeconds(0.25) note("a2")
end)
startCoroutine(function()
  note("b0") waitSeconds(0.25)
  note("b1") waitSeconds(1.0)
  note("b2")
end)
startCoroutine(function()
  note("c0") waitSeconds(0.5)
  note("c1") waitSeconds("x")
  note("c2")
end))");
    // A wait of one frame in the first slice runs out in the same pass; a
    // wait begun in a later slice counts from the next pass.
    EXPECT_EQ(Passes(6, 0.25), "a0,a1,b0,b1,c0|a2,c1|c2||b2|");
}

// The yield in the first slice counts as a wait of one frame and ends in the same pass, so four
// iterations need three passes and the first pass shows both 1 and 2.
TEST_F(LuauCoroutines, APlainYieldResumesOnEveryPass)
{
    Define(R"(
startCoroutine(function()
  for i = 1, 4 do note(i) coroutine.yield() end
end))");
    EXPECT_EQ(Passes(3, 0.1), "1,2|3|4");
}

// The first three calls are made outside a coroutine. The last one starts a coroutine, so there
// the non-function argument alone causes the failure, and it gives the same message as calling
// waitUntil in the wrong place.
TEST_F(LuauCoroutines, MisusesAreScriptErrorsWithTheirMessages)
{
    Define(R"(
function startNothing() return try(startCoroutine, 5) end
function waitInCall() return try(waitSeconds, 1) end
function untilInCall() return try(waitUntil, function() return true end) end
function untilWithoutPredicate()
  startCoroutine(function() note(try(waitUntil, 5)) end)
end)");
    EXPECT_EQ(TextOf(Call("startNothing").Value()), "startCoroutine expects a function");
    EXPECT_EQ(TextOf(Call("waitInCall").Value()), "waitSeconds outside a startCoroutine coroutine");
    EXPECT_EQ(TextOf(Call("untilInCall").Value()), "waitUntil expects a predicate, inside a coroutine");
    ASSERT_TRUE(Call("untilWithoutPredicate").HasValue());
    EXPECT_EQ(Passes(1, 0.1), "waitUntil expects a predicate, inside a coroutine");
}

// Unlike a timed wait, a predicate is not asked in the pass that began it. Three passes therefore
// ask twice, and the pass after makeReady() asks a third time and resumes the coroutine at once.
// The last pass asks nothing more, so the count stays at 3.
TEST_F(LuauCoroutines, APredicateIsAskedOncePerPassUntilItHolds)
{
    Define(R"(
ready = false
asked = 0
startCoroutine(function()
  note("waiting")
  waitUntil(function() asked = asked + 1 return ready end)
  note("ready")
end)
function makeReady() ready = true end
function timesAsked() return asked end)");
    EXPECT_EQ(Passes(3, 0.1), "waiting||");
    EXPECT_EQ(NumberOf(Call("timesAsked").Value()), 2.0);
    ASSERT_TRUE(Call("makeReady").HasValue());
    EXPECT_EQ(Passes(2, 0.1), "ready|");
    EXPECT_EQ(NumberOf(Call("timesAsked").Value()), 3.0);
}

// Records which context is current at the moment the script calls it. Returning 0 tells Lua that
// no results were pushed.
int SeeContext(lua_State*)
{
    SeenContext() = detail::CurrentScriptContextSlot();
    return 0;
}

TEST_F(LuauCoroutines, APredicateRunsWithItsContextCurrentLikeTheSliceItGuards)
{
    // A native function of the engine's own, without a thunk's call scope.
    auto install = [](lua_State* state)
    {
        lua_pushcfunction(state, &SeeContext);
        lua_setfield(state, LUA_GLOBALSINDEX, "seeContext");
    };
    ASSERT_EQ(context->RunProtected(install), 0);
    Define(R"(
startCoroutine(function()
  seeContext()
  note(try(function() waitUntil(function() seeContext() return true end) end))
end))");
    manager->AdvanceCoroutines(0.1);
    EXPECT_EQ(SeenContext(), context.Get()) << "in the slice";
    // Cleared so that the next check can pass only if the predicate, first asked in the second
    // pass, records the context again.
    SeenContext() = nullptr;
    manager->AdvanceCoroutines(0.1);
    EXPECT_EQ(SeenContext(), context.Get()) << "in the predicate";
    EXPECT_EQ(Notes(), "ok");
}

// The errors arrive in the order they happen, not in start order. The second coroutine's one-frame
// wait ends in pass 1 and it fails there, while the first coroutine's predicate is not asked until
// pass 2.
TEST_F(LuauCoroutines, AFailingPredicateOrSliceIsReportedAndEndsOnlyItsCoroutine)
{
    Define(R"(
startCoroutine(function()
  waitUntil(function() error("no luck") end)
  note("never")
end)
startCoroutine(function()
  note("s0") waitSeconds(0)
  local t = nil
  note(t.field)
end)
startCoroutine(function()
  for i = 1, 3 do note("ok" .. i) coroutine.yield() end
end))", "coros");
    EXPECT_EQ(Passes(4, 0.1), "s0,ok1,ok2|ok3||");
    ASSERT_EQ(errors.errors.size(), 2u);
    EXPECT_EQ(errors.errors[0].section, "coroutine");
    EXPECT_EQ(errors.errors[0].kind, ScriptErrorKind::Runtime);
    EXPECT_NE(errors.errors[0].text.find("attempt to index"), std::string::npos) << errors.errors[0].text;
    ASSERT_FALSE(errors.errors[0].stack.empty());
    EXPECT_EQ(Text(errors.errors[0].stack[0].section.View()), "coros");
    EXPECT_EQ(errors.errors[0].stack[0].line, 9);
    EXPECT_EQ(errors.errors[1].section, "coroutine");
    EXPECT_NE(errors.errors[1].text.find("no luck"), std::string::npos) << errors.errors[1].text;
    EXPECT_EQ(luau->CoroutineCount(), 0u);
}

TEST_F(LuauCoroutines, ASliceRunningPastTheBudgetEndsItsCoroutineOnly)
{
    // Starts from the current budget so that only the call time changes and the other limits stay
    // as they were.
    ScriptBudget budget = manager->Budget();
    budget.callSeconds = 0.05;
    manager->SetBudget(budget);
    Define(R"(
startCoroutine(function() while true do end end)
startCoroutine(function() note("fine") end))");
    EXPECT_EQ(Passes(1, 0.1), "fine");
    ASSERT_EQ(errors.errors.size(), 1u);
    // The budget of 0.05 s appears in the message as 0.1 s.
    EXPECT_NE(errors.errors[0].text.find("script call stopped: ran past its 0.1 s budget"), std::string::npos)
        << errors.errors[0].text;
    EXPECT_EQ(luau->CoroutineCount(), 0u);
}

// Neither an error handler that loops again nor a pcall inside an endless loop may keep a
// coroutine alive after the stop. Each ends with exactly one error, and the second never reaches
// another round of its loop.
TEST_F(LuauCoroutines, ASliceThatCatchesTheBudgetsStopStillEndsWithIt)
{
    ScriptBudget budget = manager->Budget();
    budget.callSeconds = 0.05;
    manager->SetBudget(budget);
    Define(R"(
startCoroutine(function() return xpcall(function() while true do end end, function() while true do end end) end)
startCoroutine(function() while true do pcall(function() while true do end end) waitSeconds(0) end end))");
    EXPECT_EQ(Passes(1, 0.1), "");
    ASSERT_EQ(errors.errors.size(), 2u);
    for (auto const& error : errors.errors)
    {
        EXPECT_EQ(error.text, "test:" + std::to_string(&error - errors.errors.data() + 2) +
                                  ": script call stopped: ran past its 0.1 s budget");
        EXPECT_EQ(error.section, "coroutine");
    }
    EXPECT_EQ(luau->CoroutineCount(), 0u);
}

// Passing self as the second argument of startCoroutine makes the instance the owner that
// CancelCoroutinesFor looks for. a1 cancels its own owner, still reaches its "after" note and is
// dropped at the yield. a2, queued behind it, never starts, while b1 belongs to another owner and
// runs through.
TEST_F(LuauCoroutines, CancellingFromInsideASliceLetsItFinishAndSkipsTheOwnersOthers)
{
    Define(R"(
Mover = {}
Mover.__index = Mover
function Mover.new(name) return setmetatable({name = name}, Mover) end
function Mover:run(tag, cancels)
  startCoroutine(function()
    note(self.name .. tag)
    if cancels then Signal.fire() end
    note(self.name .. tag .. " after")
    coroutine.yield()
    note(self.name .. tag .. " again")
  end, self)
end)");
    Variant args[] = {Variant::From(core::String(u8"a"))};
    core::RefPtr<ScriptObject> a = context->CreateInstance(u8"Mover", SpanOf(args));
    args[0] = Variant::From(core::String(u8"b"));
    core::RefPtr<ScriptObject> b = context->CreateInstance(u8"Mover", SpanOf(args));
    ASSERT_TRUE(a && b);
    auto run = [](ScriptObject& object, char8_t const* tag, bool cancels)
    {
        Variant runArgs[] = {Variant::From(core::String(tag)), Variant::From(cancels)};
        return object.Invoke(u8"run", SpanOf(runArgs)).HasValue();
    };
    ASSERT_TRUE(run(*a, u8"1", true));
    ASSERT_TRUE(run(*b, u8"1", false));
    ASSERT_TRUE(run(*a, u8"2", false));
    SignalHandler() = [&] { manager->CancelCoroutinesFor(*a); };
    EXPECT_EQ(Passes(2, 0.1), "a1,a1 after,b1,b1 after,b1 again|");
    EXPECT_EQ(luau->CoroutineCount(), 0u);

    // Outside a pass, the object's coroutines go at once, started or not.
    ASSERT_TRUE(run(*a, u8"3", false));
    ASSERT_TRUE(run(*b, u8"2", false));
    manager->CancelCoroutinesFor(*a);
    EXPECT_EQ(luau->CoroutineCount(), 1u);
    EXPECT_EQ(Passes(1, 0.1), "b2,b2 after,b2 again");
}

TEST_F(LuauCoroutines, CoroutinesStartedDuringAPassWaitForTheNext)
{
    Define(R"(
startCoroutine(function()
  note("outer")
  startCoroutine(function() note("inner") end)
end))");
    EXPECT_EQ(Passes(2, 0.1), "outer|inner");
}

// Had the nested call advanced anything, "two" would have come before "one done", and its 10
// seconds would have used up the wait of one second.
TEST_F(LuauCoroutines, AdvancingFromInsideASliceDoesNothing)
{
    SignalHandler() = [&] { manager->AdvanceCoroutines(10.0); };
    Define(R"(
startCoroutine(function() note("one") Signal.fire() note("one done") end)
startCoroutine(function() note("two") waitSeconds(1) note("two late") end))");
    EXPECT_EQ(Passes(1, 0.1), "one,one done,two");
    EXPECT_EQ(luau->CoroutineCount(), 1u) << "the second still waits its second";
}

// The count covers both contexts. The second context goes while the first one's slice is running,
// before its own coroutine has had a turn, so the pass must not go on to start it.
TEST_F(LuauCoroutines, AContextDestroyedDuringAPassLosesItsCoroutinesAtOnce)
{
    core::RefPtr<LuauScriptContext> other = MakeContext();
    Define(R"(startCoroutine(function() note("first") Signal.fire() note("first done") end))");
    Define(R"(startCoroutine(function() note("other") end))", "other", other.Get());
    SignalHandler() = [&] { other = nullptr; };
    EXPECT_EQ(luau->CoroutineCount(), 2u);
    EXPECT_EQ(Passes(1, 0.1), "first,first done");
    EXPECT_EQ(luau->CoroutineCount(), 0u);
}

TEST_F(LuauCoroutines, ADestroyedContextTakesItsCoroutinesAlong)
{
    core::RefPtr<LuauScriptContext> other = MakeContext();
    Define(R"(startCoroutine(function() while true do coroutine.yield() end end))", "other", other.Get());
    Define(R"(startCoroutine(function() waitSeconds(5) end))");
    manager->AdvanceCoroutines(0.1);
    EXPECT_EQ(luau->CoroutineCount(), 2u);
    other = nullptr;
    EXPECT_EQ(luau->CoroutineCount(), 1u);
    manager->AdvanceCoroutines(0.1);
    EXPECT_TRUE(errors.errors.empty());
}


// The second fire shows that the slice or predicate kept running after its context was released by
// the first. The ticking coroutine in the fixture's context must survive, which is why one
// coroutine remains.
TEST_F(LuauCoroutines, ASliceOrPredicateThatDestroysItsOwnContextFinishesAndItsCoroutineGoes)
{
    // The frame loop of the engine keeps running the other contexts.
    Define("startCoroutine(function() while true do note('tick') coroutine.yield() end end)");
    char const* const sources[] = {
        "startCoroutine(function() Signal.fire() Signal.fire() coroutine.yield() Signal.fire() end)",
        "startCoroutine(function() waitUntil(function() Signal.fire() Signal.fire() return false end) end)",
    };
    for (char const* source : sources)
    {
        core::RefPtr<LuauScriptContext> level = MakeContext();
        Define(source, "level", level.Get());
        int fires = 0;
        SignalHandler() = [&]
        {
            if (++fires == 1)
                level = nullptr;
        };
        // The slice fires in the first pass, but the predicate is not asked until the second, so
        // the loop runs until something has fired.
        for (int pass = 0; pass < 2 && fires == 0; ++pass)
            manager->AdvanceCoroutines(0.1);
        EXPECT_EQ(fires, 2) << source << ": the rest of the slice ran";
        EXPECT_EQ(luau->CoroutineCount(), 1u) << source;
        (void)Notes();
        // Earlier ticks were discarded because their number depends on how many passes the loop
        // took. This pass must add exactly one.
        manager->AdvanceCoroutines(0.1);
        EXPECT_EQ(fires, 2) << source << ": its coroutine never resumed again";
        EXPECT_EQ(Notes(), "tick") << source;
        EXPECT_TRUE(errors.errors.empty()) << source;
    }
}

} // namespace
} // namespace foundation::script::testing
