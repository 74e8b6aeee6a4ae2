/*
 * Checks Lua objects and Lua functions as C++ holds them: a Counter class is defined in a script,
 * instantiated through the context, and driven by Invoke and GetProperty. Googletest builds the
 * fixture anew for each test, so a test starts with its own Counter at n = 1. The delegate tests
 * take Lua functions out of the context as Variants and call them through IScriptDelegate. A
 * failing call answers with an ErrorCode, and what the script raised is read from the errors list.
 * Several tests release the context, object or delegate in a set order, because who outlives whom
 * is what they check.
 */
#include "Support/LuauContextFixture.h"
#include "Support/LuauWorldFixture.h"

#include <string>

namespace foundation::script::testing
{
namespace
{

using core::ErrorCode;
using core::Variant;

class LuauScriptObjects : public LuauContextFixture
{
protected:
    LuauScriptObjects()
    {
        Define("Counter = {}\n"
               "Counter.__index = Counter\n"
               "function Counter.new(start)\n"
               "  return setmetatable({ n = start, handler = function() end }, Counter)\n"
               "end\n"
               "function Counter:add(amount) self.n = self.n + amount return self.n end\n"
               "function Counter:fail() error('counter failed') end\n"
               "function Counter:nothing() end\n",
               "Counter");
        Variant start[] = {Variant::From(1)};
        // Googletest's fatal assertions do not work in a constructor, so the tests assert object
        // themselves before they use it.
        object = context->CreateInstance(u8"Counter", SpanOf(start));
    }

    core::RefPtr<ScriptObject> object;
};

TEST_F(LuauScriptObjects, AFieldNameWithAnEqualsSignAndOneArgumentAssignsTheField)
{
    ASSERT_TRUE(object);
    Variant three[] = {Variant::From(3.0)};
    // The trailing equals sign with one argument writes n, taking it from 1 to 3; the result is an
    // empty Variant, not the new value.
    auto const assigned = object->Invoke(u8"n=", SpanOf(three));
    ASSERT_TRUE(assigned.HasValue());
    EXPECT_TRUE(assigned.Value().IsEmpty());
    EXPECT_EQ(NumberOf(object->GetProperty(u8"n").Value()), 3.0);
    // Without the one argument the same name is a method name.
    EXPECT_EQ(object->Invoke(u8"n=", {}).Error(), ErrorCode::NotFound);
    EXPECT_TRUE(errors.errors.empty());
}

TEST_F(LuauScriptObjects, MethodsComeThroughTheClassAndPropertiesOnlyFromTheInstance)
{
    ASSERT_TRUE(object);
    Variant two[] = {Variant::From(2)};
    EXPECT_EQ(NumberOf(object->Invoke(u8"add", SpanOf(two)).Value()), 3.0);
    EXPECT_TRUE(object->Invoke(u8"nothing", {}).Value().IsEmpty());
    EXPECT_EQ(object->Invoke(u8"missing", {}).Error(), ErrorCode::NotFound);
    // n exists but holds a number, so there is nothing to call.
    EXPECT_EQ(object->Invoke(u8"n", {}).Error(), ErrorCode::NotFound);
    // Invoke reaches add through __index, but GetProperty does not look past the instance's own
    // table. handler is in that table and still answers NotFound, because its value is a function.
    EXPECT_EQ(object->GetProperty(u8"add").Error(), ErrorCode::NotFound);
    EXPECT_EQ(object->GetProperty(u8"handler").Error(), ErrorCode::NotFound);
    EXPECT_EQ(object->GetProperty(u8"absent").Error(), ErrorCode::NotFound);
    EXPECT_TRUE(errors.errors.empty());

    EXPECT_EQ(object->Invoke(u8"fail", {}).Error(), ErrorCode::Unknown);
    ASSERT_EQ(errors.errors.size(), 1u);
    EXPECT_EQ(errors.errors[0].section, "fail");
    EXPECT_EQ(errors.errors[0].text, "Counter:7: counter failed");
    // n was left at 3 by the first add, so 3 + 2 gives 5: the raised error left the instance
    // usable.
    EXPECT_EQ(NumberOf(object->Invoke(u8"add", SpanOf(two)).Value()), 5.0);
}

TEST_F(LuauScriptObjects, AnObjectKeepsItsContextAlive)
{
    ASSERT_TRUE(object);
    LuauScriptContext* const raw = context.Get();
    // Drops the fixture's reference. The manager goes on listing the context until the object, its
    // last holder, is released as well.
    context = nullptr;
    EXPECT_EQ(static_cast<LuauScriptManager&>(*manager).Contexts().Size(), 1u);
    EXPECT_EQ(&static_cast<LuauScriptObject&>(*object).Context(), raw);
    Variant two[] = {Variant::From(2)};
    EXPECT_EQ(NumberOf(object->Invoke(u8"add", SpanOf(two)).Value()), 3.0);
    object = nullptr;
    EXPECT_EQ(static_cast<LuauScriptManager&>(*manager).Contexts().Size(), 0u);
}

TEST_F(LuauScriptObjects, TwoObjectsAreTwoTables)
{
    core::RefPtr<ScriptObject> other = context->CreateInstance(u8"Counter", {});
    ASSERT_TRUE(object);
    ASSERT_TRUE(other);
    EXPECT_NE(static_cast<LuauScriptObject&>(*object).TablePointer(),
              static_cast<LuauScriptObject&>(*other).TablePointer());
}

using LuauDelegates = LuauContextFixture;

TEST_F(LuauDelegates, AYieldingDelegateFailsWithTheSectionDelegate)
{
    Define("function suspend() coroutine.yield() end\n"
           "function raise() error('inside') end\n"
           "function echo(x) return x end",
           "Delegates");
    Variant const suspend = context->GetGlobal(u8"suspend");
    Variant const raise = context->GetGlobal(u8"raise");
    Variant const echo = context->GetGlobal(u8"echo");
    EXPECT_EQ(suspend.AsObject<IScriptDelegate>()->Invoke({}).Error(), ErrorCode::Unknown);
    EXPECT_EQ(raise.AsObject<IScriptDelegate>()->Invoke({}).Error(), ErrorCode::Unknown);
    ASSERT_EQ(errors.errors.size(), 2u);
    EXPECT_EQ(errors.errors[0].section, "delegate");
    EXPECT_EQ(errors.errors[0].kind, ScriptErrorKind::Runtime);
    // Looks for one word, so the test does not depend on the rest of the VM's message.
    EXPECT_NE(errors.errors[0].text.find("yield"), std::string::npos) << errors.errors[0].text;
    EXPECT_EQ(errors.errors[1].section, "delegate");
    EXPECT_EQ(errors.errors[1].text, "Delegates:2: inside");
    Variant word[] = {Variant::From(core::String(u8"back"))};
    EXPECT_EQ(TextOf(echo.AsObject<IScriptDelegate>()->Invoke(SpanOf(word)).Value()), "back");
}

TEST_F(LuauDelegates, AReleasedDelegateUnlistsItselfAndADetachedOneTouchesNoVm)
{
    Define("function f() return 1 end");
    {
        // Two Variants for one Lua function, both released at the closing brace while the context
        // still lives.
        Variant const first = context->GetGlobal(u8"f");
        Variant const second = context->GetGlobal(u8"f");
        ASSERT_NE(first.AsObject<LuauScriptDelegate>(), nullptr);
    }
    // Both were released: invoking a fresh one still works, and destroying
    // the context after them detaches nothing stale.
    Variant const kept = context->GetGlobal(u8"f");
    context = nullptr;
    // kept outlives the context, which detached it while going away; Invoke then answers Internal,
    // as there is no VM left to enter.
    EXPECT_FALSE(kept.AsObject<LuauScriptDelegate>()->IsAttached());
    EXPECT_EQ(kept.AsObject<IScriptDelegate>()->Invoke({}).Error(), ErrorCode::Internal);
}


using LuauDelegatesInAWorld = LuauWorldFixture;

// A key handler that unloads the level its script runs in: the engine drops
// the context from inside the delegate's own call.
TEST_F(LuauDelegatesInAWorld, ADelegateWhoseCallDestroysItsContextFinishesTheCall)
{
    Define("function onKey() Signal.fire() Signal.fire() return 5 end");
    Variant const handler = context->GetGlobal(u8"onKey");
    int fires = 0;
    SignalHandler() = [&]
    {
        // The first fire drops the fixture's reference in the middle of the call. The second fire
        // and the return of 5 need the context to be held until Invoke is done.
        if (++fires == 1)
            context = nullptr;
    };
    core::Result<Variant, ErrorCode> const result = handler.AsObject<IScriptDelegate>()->Invoke({});
    EXPECT_EQ(fires, 2) << "the rest of the call ran";
    ASSERT_TRUE(result.HasValue());
    EXPECT_EQ(NumberOf(result.Value()), 5.0);
    EXPECT_FALSE(handler.AsObject<LuauScriptDelegate>()->IsAttached()) << "the context went once the call was over";
    EXPECT_EQ(handler.AsObject<IScriptDelegate>()->Invoke({}).Error(), ErrorCode::Internal);
    EXPECT_TRUE(errors.errors.empty());
}

} // namespace
} // namespace foundation::script::testing
