// Coroutines: started by scripts, resumed by frames, cancelled with their
// object or dropped with their context.
#include "Foundation/Script.AngelScript/AngelScriptContext.h"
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
using testing::ContextWorld;
using testing::NumberOf;
using foundation::testing::View;

// Reads a script global as a double, so script ints are compared with floating literals such as
// 11.0; the small whole numbers used here are exact in a double.
double Global(ContextWorld& world, char8_t const* name)
{
    return NumberOf(world.script->GetGlobal(name));
}

TEST(AngelScriptCoroutine, OneThatNeverWaitsRunsInsideTheStartAndLeavesNoRecord)
{
    ContextWorld world;
    ASSERT_EQ(world.Load("int n = 0; void body() { n += 1; } void go() { startCoroutine(body); n += 10; }"),
              ErrorCode::Ok);
    // No AdvanceCoroutines follows this call, so n reaching 1 + 10 = 11 means body had already
    // finished by the time go returned.
    ASSERT_TRUE(world.Call("go").HasValue());
    EXPECT_EQ(Global(world, u8"n"), 11.0) << "the body ran before the rest of the caller";
    EXPECT_TRUE(world.Manager().Coroutines().IsEmpty());
}

TEST(AngelScriptCoroutine, WaitsResumeAtTheFrameTheirTimeRunsOut)
{
    // Each case pairs the literal pasted into wait() with a fixed frame delta. With 0.5 at 0.2 per
    // frame, 0.3 and then 0.1 remain, and the third frame uses up the rest. The two tiny waits at
    // delta 0.0 bracket a tolerance: 0.00005 counts as run out at the first frame, while 0.0002
    // never does, which -1 records.
    struct Case
    {
        char const* wait;
        double delta;
        // The AdvanceCoroutines after the start that resumes it.
        int resumesAt;
    } const cases[] = {
        {"0", 0.016, 1}, {"0.00005", 0.0, 1}, {"1", 0.25, 4}, {"0.5", 0.2, 3}, {"0.0002", 0.0, -1},
    };
    for (Case const& c : cases)
    {
        // A fresh world per case keeps a coroutine that is still waiting, as in the -1 case, out
        // of the next case's record count.
        ContextWorld world;
        ASSERT_EQ(world.Load(std::string("int stage = 0; void body() { stage = 1; wait(") + c.wait +
                             "); stage = 2; } void go() { startCoroutine(body); }"),
                  ErrorCode::Ok);
        ASSERT_TRUE(world.Call("go").HasValue());
        // Stage 1 proves that even wait(0) suspends: the body has run up to its wait but not past
        // it.
        ASSERT_EQ(Global(world, u8"stage"), 1.0) << c.wait;
        ASSERT_EQ(world.Manager().Coroutines().Size(), 1u);
        int resumed = -1;
        // Six frames are enough because the longest expected wait takes four. The loop stops at
        // the first resume, so resumed holds the earliest frame, or stays -1.
        for (int frame = 1; frame <= 6 && resumed < 0; ++frame)
        {
            world.manager->AdvanceCoroutines(c.delta);
            if (Global(world, u8"stage") == 2.0)
                resumed = frame;
        }
        EXPECT_EQ(resumed, c.resumesAt) << "wait(" << c.wait << ") at frames of " << c.delta;
        // The case that never resumes still has its record, so only the finished ones are checked
        // for an empty list.
        if (c.resumesAt > 0)
        {
            EXPECT_TRUE(world.Manager().Coroutines().IsEmpty());
        }
    }
}

TEST(AngelScriptCoroutine, WaitUntilAsksOncePerFrameAndNeverTwiceInOne)
{
    ContextWorld world;
    ASSERT_EQ(world.Load(R"(
bool ready = false;
int asked = 0;
int done = 0;
bool isReady() { asked += 1; return ready; }
void body() { Coroutine::waitUntil(isReady); done = 1; }
void go() { startCoroutine(body); }
)"),
              ErrorCode::Ok);
    ASSERT_TRUE(world.Call("go").HasValue());
    // The first question is asked inside the start itself, before any frame has advanced.
    EXPECT_EQ(Global(world, u8"asked"), 1.0);
    world.manager->AdvanceCoroutines(0.016);
    world.manager->AdvanceCoroutines(0.016);
    EXPECT_EQ(Global(world, u8"asked"), 3.0);
    // Changing the flag from outside wakes nothing by itself; the next frame asks a fourth time,
    // gets true and runs the rest of body in that same frame.
    world.script->SetGlobal(u8"ready", Variant::From(true));
    world.manager->AdvanceCoroutines(0.016);
    EXPECT_EQ(Global(world, u8"asked"), 4.0);
    EXPECT_EQ(Global(world, u8"done"), 1.0);
    EXPECT_TRUE(world.Manager().Coroutines().IsEmpty());
}

// The waits are deliberately out of step with the start order: resuming by shortest wait would
// give "bca" instead of "abc".
TEST(AngelScriptCoroutine, CoroutinesDueInOneFrameResumeInStartOrder)
{
    ContextWorld world;
    ASSERT_EQ(world.Load(R"(
string order = "";
void a() { wait(0.3); order += "a"; }
void b() { wait(0.1); order += "b"; }
void c() { wait(0.2); order += "c"; wait(0); order += "C"; }
void go() { startCoroutine(a); startCoroutine(b); startCoroutine(c); }
)"),
              ErrorCode::Ok);
    ASSERT_TRUE(world.Call("go").HasValue());
    // A delta of 0.5 makes all three due at once. After adding "c", the third coroutine reaches
    // wait(0), which holds "C" back until the next advance, even one with a delta of 0.0.
    world.manager->AdvanceCoroutines(0.5);
    EXPECT_EQ(world.Text(world.script->GetGlobal(u8"order")), "abc") << "each resumes at most once per frame";
    world.manager->AdvanceCoroutines(0.0);
    EXPECT_EQ(world.Text(world.script->GetGlobal(u8"order")), "abcC");
}

// Both loops count once per resume and never end, so their records go away only by cancelling or
// by losing their context, and the counters tell how often each one ran.
constexpr char kWalker[] = R"(
int plain = 0;
class Walker {
    int steps = 0;
    void walk() { while (true) { steps += 1; wait(0); } }
    void begin() { startCoroutine(ScriptCoroutine(this.walk)); }
}
void loop() { while (true) { plain += 1; wait(0); } }
void go() { startCoroutine(loop); }
)";

TEST(AngelScriptCoroutine, CancellingAnObjectDropsOnlyItsCoroutines)
{
    ContextWorld world;
    ASSERT_EQ(world.Load(kWalker), ErrorCode::Ok) << (world.errors.texts.empty() ? "" : world.errors.texts[0]);
    core::RefPtr<ScriptObject> first = world.script->CreateInstance(u8"Walker", {});
    core::RefPtr<ScriptObject> second = world.script->CreateInstance(u8"Walker", {});
    ASSERT_TRUE(first->Invoke(u8"begin", {}).HasValue());
    // Beginning twice gives the same object two coroutines, so the cancel has to drop both: 2 + 1
    // for second + 1 for the plain loop makes 4, and 2 remain.
    ASSERT_TRUE(first->Invoke(u8"begin", {}).HasValue());
    ASSERT_TRUE(second->Invoke(u8"begin", {}).HasValue());
    ASSERT_TRUE(world.Call("go").HasValue());
    ASSERT_EQ(world.Manager().Coroutines().Size(), 4u);
    world.manager->CancelCoroutinesFor(*first);
    EXPECT_EQ(world.Manager().Coroutines().Size(), 2u);
    world.manager->AdvanceCoroutines(0.016);
    // The equal values have different causes. The two starts on first each added one step and
    // nothing ran after the cancel; second and the plain loop each got one step from their start
    // and one from this frame.
    EXPECT_EQ(NumberOf(first->GetProperty(u8"steps").Value()), 2.0);
    EXPECT_EQ(NumberOf(second->GetProperty(u8"steps").Value()), 2.0);
    EXPECT_EQ(Global(world, u8"plain"), 2.0);
    // The record held a reference: the instance outlives its handle until
    // the coroutine is cancelled.
    second = nullptr;
    EXPECT_EQ(world.Manager().Coroutines().Size(), 2u);
}

TEST(AngelScriptCoroutine, AFaultIsReportedThroughItsContextOnceAndEndsIt)
{
    ContextWorld world;
    world.manager->SetBudget({0.05, 536870912, 0.0005});
    // The leading wait(0) in each body moves the fault out of go and into AdvanceCoroutines. Spin
    // has no way to end but the 0.05 s budget, and its message after boom's shows that one fault
    // does not keep later coroutines from resuming.
    ASSERT_EQ(world.Load("void boom() {\n  wait(0);\n  int z = 0;\n  z = 1 / z;\n}\n"
                         "void spin() { wait(0); while (true) {} }\n"
                         "void go() { startCoroutine(boom); startCoroutine(spin); }",
                         "faults.as"),
              ErrorCode::Ok);
    ASSERT_TRUE(world.Call("go").HasValue());
    world.manager->AdvanceCoroutines(0.016);
    EXPECT_EQ(world.errors.texts,
              (std::vector<std::string>{"Divide by zero", "script call stopped: ran past its 0.05 s budget"}));
    EXPECT_EQ(world.errors.lines[0], 4);
    EXPECT_EQ(world.errors.sections[0], "faults.as");
    EXPECT_TRUE(world.Manager().Coroutines().IsEmpty());
}

TEST(AngelScriptCoroutine, WithoutAnOwnerFaultsGoToStandardError)
{
    ContextWorld world;
    world.manager->SetBudget({0.05, 536870912, 0.0005});
    // The module is built straight on the manager instead of being loaded through world.script,
    // which is what leaves its coroutines without an owner.
    testing::ScriptModule module(world.Manager(), "void spin() { wait(0); while (true) {} }\n"
                                                  "void boom() { wait(0); int z = 0; z = 1 / z; }\n"
                                                  "void go() { startCoroutine(spin); startCoroutine(boom); }");
    ASSERT_TRUE(module.Built());
    // The module's own run makes no script context current.
    ASSERT_TRUE(module.Run("void go()").Finished());
    ASSERT_EQ(world.Manager().Coroutines().Size(), 2u);
    EXPECT_EQ(world.Manager().Coroutines()[0].owner, nullptr);
    ::testing::internal::CaptureStderr();
    world.manager->AdvanceCoroutines(0.016);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "coroutine stopped: ran past its budgetDivide by zero");
    EXPECT_TRUE(world.Manager().Coroutines().IsEmpty());
    // The world's context exists throughout, yet receives neither message, because it does not own
    // these coroutines.
    EXPECT_TRUE(world.errors.texts.empty());
}

TEST(AngelScriptCoroutine, DestroyingTheOwnerContextDropsItsCoroutines)
{
    ContextWorld world;
    ASSERT_EQ(world.Load(kWalker), ErrorCode::Ok);
    // Both contexts share one manager and therefore one coroutine list, so the drop must pick
    // records by owner.
    core::RefPtr<IScriptContext> other = world.manager->CreateContext();
    ASSERT_EQ(other->Load(View(std::string(kWalker)), u8"other.as", {}), ErrorCode::Ok);
    ASSERT_TRUE(world.Call("go").HasValue());
    ASSERT_TRUE(other->Call(u8"go", {}).HasValue());
    ASSERT_EQ(world.Manager().Coroutines().Size(), 2u);
    other = nullptr;
    // This has to be an ASSERT, since the next line indexes the first record.
    ASSERT_EQ(world.Manager().Coroutines().Size(), 1u);
    EXPECT_EQ(world.Manager().Coroutines()[0].owner, world.script.Get());
    world.manager->AdvanceCoroutines(0.016);
    EXPECT_EQ(Global(world, u8"plain"), 2.0);
}

TEST(AngelScriptCoroutine, AReplacedModuleStaysWhileACoroutineRunsItsCode)
{
    ContextWorld world;
    ASSERT_EQ(world.Load("class Door {} int left = 0; void body() { wait(1); left = 1; } "
                         "void go() { startCoroutine(body); }"),
              ErrorCode::Ok);
    ASSERT_TRUE(world.Call("go").HasValue());
    // The second load replaces the module while body is still waiting. That coroutine is neither
    // cancelled nor moved to the new code, so the context holds two modules until it ends.
    ASSERT_EQ(world.Load("class Door {}"), ErrorCode::Ok);
    EXPECT_EQ(world.Context().Modules().Size(), 2u);
    // A delta of 2.0 outlasts the one second wait, so body runs to its end in this frame and its
    // old module can be released.
    world.manager->AdvanceCoroutines(2.0);
    EXPECT_TRUE(world.Manager().Coroutines().IsEmpty());
    EXPECT_EQ(world.Context().Modules().Size(), 1u) << "it goes with the coroutine";
}

} // namespace
} // namespace foundation::script::angelscript
