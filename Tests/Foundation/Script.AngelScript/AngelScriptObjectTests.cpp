// Script object handles and delegates made from script function handles.
#include "Foundation/Script.AngelScript/AngelScriptDelegate.h"
#include "Foundation/Script.AngelScript/AngelScriptObject.h"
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
using testing::FireHandler;
using testing::Kept;
using testing::NumberOf;
using foundation::testing::Text;

// ---- objects ----

constexpr char kUnit[] = R"(
class Unit {
    int hp = 10;
    string label = "unit";
    int hits = 0;
    int hit() { hits += 1; return 1; }
    int hit(int times) { hits += times; return 2; }
    int x() { return 5; }
}
)";

// The single argument goes through the field's own type, so the number read back can differ from
// the number passed in.
TEST(AngelScriptObject, ANameEndingInEqualsWithOneArgumentSetsTheField)
{
    ContextWorld world;
    ASSERT_EQ(world.Load(kUnit), ErrorCode::Ok);
    core::RefPtr<ScriptObject> unit = world.script->CreateInstance(u8"Unit", {});
    ASSERT_TRUE(unit);
    // hp is an int field, so 3.9 is stored as 3: the fraction is cut off, where rounding would
    // have given 4.
    Variant three = Variant::From<double>(3.9);
    core::Result<Variant, ErrorCode> const set = unit->Invoke(u8"hp=", {&three, 1});
    ASSERT_TRUE(set.HasValue());
    // A set succeeds with an empty Variant. The caller learns from HasValue() that the write
    // happened, not from the value.
    EXPECT_TRUE(set.Value().IsEmpty());
    EXPECT_EQ(NumberOf(unit->GetProperty(u8"hp").Value()), 3.0);
    Variant text = Variant::From(core::String(u8"boss"));
    ASSERT_TRUE(unit->Invoke(u8"label=", {&text, 1}).HasValue());
    EXPECT_EQ(world.Text(unit->GetProperty(u8"label").Value()), "boss");

    // Without an argument the name is a method's, and no method has it.
    EXPECT_EQ(unit->Invoke(u8"hp=", {}).Error(), ErrorCode::NotFound);
    // The "=" form needs a field of that name. With none it answers NotFound, as reading the
    // missing property does on the next line.
    EXPECT_EQ(unit->Invoke(u8"missing=", {&three, 1}).Error(), ErrorCode::NotFound);
    EXPECT_EQ(unit->GetProperty(u8"missing").Error(), ErrorCode::NotFound);
    // Names that are not found are answered through the return value alone; the world's error list
    // stays empty.
    EXPECT_TRUE(world.errors.texts.empty());
}

TEST(AngelScriptObject, MethodsAreLookedUpOncePerNameAndArgumentCount)
{
    ContextWorld world;
    ASSERT_EQ(world.Load(kUnit), ErrorCode::Ok);
    core::RefPtr<ScriptObject> handle = world.script->CreateInstance(u8"Unit", {});
    // KnownMethodCount() is read through the concrete class, so the interface handle is cast down.
    // The reference borrows from handle, which has to outlive it.
    auto& unit = static_cast<AngelScriptObject&>(*handle);
    Variant four = Variant::From<double>(4);
    EXPECT_EQ(NumberOf(unit.Invoke(u8"hit", {}).Value()), 1.0);
    EXPECT_EQ(NumberOf(unit.Invoke(u8"hit", {&four, 1}).Value()), 2.0);
    EXPECT_EQ(unit.Invoke(u8"onMissing", {}).Error(), ErrorCode::NotFound);
    // The three entries are hit with no argument, hit with one argument, and the failed lookup of
    // onMissing. The two overloads of hit do not share an entry.
    EXPECT_EQ(unit.KnownMethodCount(), 3u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(NumberOf(unit.Invoke(u8"hit", {}).Value()), 1.0);
        EXPECT_EQ(unit.Invoke(u8"onMissing", {}).Error(), ErrorCode::NotFound);
    }
    EXPECT_EQ(unit.KnownMethodCount(), 3u) << "later calls use the cache, failed lookups included";
    // The first hit() adds 1, hit(4) adds 4 and the three rounds add 1 each: 1 + 4 + 3 = 8. A
    // cached entry that ran the wrong overload would change this sum.
    EXPECT_EQ(NumberOf(unit.GetProperty(u8"hits").Value()), 8.0);
    // A short name is no prefix match.
    EXPECT_EQ(NumberOf(unit.Invoke(u8"x", {}).Value()), 5.0);
    EXPECT_TRUE(world.errors.texts.empty());
}

// The method names are near twins: single letters, names of equal length that differ only in the
// middle, names that differ only in the last character, and one name with two argument counts.
// Each method returns its own number, so a mix-up shows as a wrong value.
TEST(AngelScriptObject, AKnownMethodIsFoundByItsWholeNameAndCount)
{
    ContextWorld world;
    ASSERT_EQ(world.Load(R"(
class Names {
    int a() { return 1; }
    int b() { return 2; }
    int pickA123() { return 3; }
    int pickB123() { return 4; }
    int handler_one1() { return 5; }
    int handler_one2() { return 6; }
    int handler_one2(int x) { return 7; }
    int hp = 0;
}
)"),
              ErrorCode::Ok);
    core::RefPtr<ScriptObject> names = world.script->CreateInstance(u8"Names", {});
    ASSERT_TRUE(names);
    Variant one = Variant::From<double>(1);
    struct Case
    {
        char8_t const* name;
        // The call passes the address of one for every case, and this count sets how much of it is
        // seen: with 0 the view is empty.
        u64 argCount;
        double expected;
    };
    Case const cases[] = {
        {u8"a", 0, 1},
        {u8"b", 0, 2},
        {u8"pickA123", 0, 3},
        {u8"pickB123", 0, 4},
        {u8"handler_one1", 0, 5},
        {u8"handler_one2", 0, 6},
        {u8"handler_one2", 1, 7},
    };
    // The first round looks the names up; the next two ask for names the object has met before,
    // which is where a loose comparison would pick a neighbour.
    for (int round = 0; round < 3; ++round)
    {
        for (Case const& each : cases)
            EXPECT_EQ(NumberOf(names->Invoke(each.name, {&one, each.argCount}).Value()), each.expected)
                << Text(each.name) << " round " << round;
        // This name shares all but its last character with two known methods, and it must stay
        // unknown in the later rounds too.
        EXPECT_EQ(names->Invoke(u8"handler_one3", {}).Error(), ErrorCode::NotFound);
        // A known one-argument name with "=" after it still sets the field.
        Variant const hp = Variant::From<double>(40 + round);
        // The value is 40, 41 and then 42, so a set that did nothing after the first round would
        // leave the old number for the read below.
        ASSERT_TRUE(names->Invoke(u8"hp=", {const_cast<Variant*>(&hp), 1}).HasValue());
        EXPECT_EQ(NumberOf(names->GetProperty(u8"hp").Value()), 40.0 + round);
    }
    EXPECT_TRUE(world.errors.texts.empty());
}

TEST(AngelScriptObject, AMethodThatThrowsIsReportedAndTheHandleGoesOn)
{
    ContextWorld world;
    // The line breaks in this text matter: tick() stands on its third line, which is the line the
    // error report has to carry. n++ runs before the division by zero, so the object is already
    // changed when the exception comes.
    ASSERT_EQ(world.Load("class Fragile {\n  int n = 0;\n  void tick() { n++; int z = 0; n = n / z; }\n"
                         "  int count() { return n; }\n}",
                         "fragile.as"),
              ErrorCode::Ok);
    core::RefPtr<ScriptObject> fragile = world.script->CreateInstance(u8"Fragile", {});
    // The caller gets only the Internal code; the text, line and call stack of the exception go to
    // the world's error list.
    EXPECT_EQ(fragile->Invoke(u8"tick", {}).Error(), ErrorCode::Internal);
    ASSERT_EQ(world.errors.texts.size(), 1u);
    EXPECT_EQ(world.errors.lines[0], 3);
    EXPECT_EQ(Text(world.errors.stacks[0].front().function.View()), "void Fragile::tick()");
    // The increment made before the exception is kept, not rolled back, and the same handle can
    // run another method afterwards.
    EXPECT_EQ(NumberOf(fragile->Invoke(u8"count", {}).Value()), 1.0);
}

// ---- delegates ----

TEST(AngelScriptDelegate, AFunctionHandleBecomesADelegateThatRunsLater)
{
    ContextWorld world;
    ASSERT_EQ(world.Load(R"(
double twice(double x) { return x * 2; }
void store() { Keeper::keep(@twice); }
double now() { return Keeper::callNow(@twice, 8); }
)"),
              ErrorCode::Ok)
        << (world.errors.texts.empty() ? "" : world.errors.texts[0]);
    // Running store() is what hands the function handle to Keeper::keep, and the delegate then
    // appears in Kept().
    ASSERT_TRUE(world.Call("store").HasValue());
    ASSERT_EQ(Kept().size(), 1u);
    ASSERT_TRUE(Kept()[0]);
    // The addresses are compared, so the delegate has to report the very type object of
    // IScriptDelegate, not merely an equal one.
    EXPECT_EQ(&Kept()[0]->GetType(), &IScriptDelegate::StaticType());
    // twice takes one parameter. The first call passes only 21, the second passes all three
    // values, and both give 21 * 2 = 42.
    Variant args[] = {Variant::From<double>(21), Variant::From<double>(1), Variant::From<double>(2)};
    EXPECT_EQ(NumberOf(Kept()[0]->Invoke({args, 1}).Value()), 42.0);
    EXPECT_EQ(NumberOf(Kept()[0]->Invoke({args, 3}).Value()), 42.0) << "extra arguments are ignored";
    // Invoked inside a running call, on another pooled context.
    EXPECT_EQ(world.Number("now"), 16.0);
    EXPECT_TRUE(world.errors.texts.empty());
}

TEST(AngelScriptDelegate, ArgumentsConvertByTheParameterTypes)
{
    ContextWorld world;
    ASSERT_EQ(world.Load(R"(
string got = "unset";
int flag = -1;
void text(const string &in s) { got = s; }
void truth(bool b) { flag = b ? 1 : 0; }
void store() { Keeper::keep(@text); Keeper::keep(@truth); }
)"),
              ErrorCode::Ok);
    ASSERT_TRUE(world.Call("store").HasValue());
    ASSERT_EQ(Kept().size(), 2u);
    Variant number = Variant::From<double>(5);
    ASSERT_TRUE(Kept()[0]->Invoke({&number, 1}).HasValue());
    // got began as "unset", so an empty text proves that the function ran with an empty string and
    // that the call was not skipped.
    EXPECT_EQ(world.Text(world.script->GetGlobal(u8"got")), "") << "a number for a string parameter arrives empty";
    Variant words = Variant::From(core::String(u8"hello"));
    ASSERT_TRUE(Kept()[0]->Invoke({&words, 1}).HasValue());
    EXPECT_EQ(world.Text(world.script->GetGlobal(u8"got")), "hello");
    // One half is true because it is not zero. Converted to an integer first it would become 0,
    // and flag would end as 0 instead of 1.
    Variant half = Variant::From<double>(0.5);
    ASSERT_TRUE(Kept()[1]->Invoke({&half, 1}).HasValue());
    EXPECT_EQ(NumberOf(world.script->GetGlobal(u8"flag")), 1.0);
}

TEST(AngelScriptDelegate, AMethodDelegateRunsOnItsObject)
{
    ContextWorld world;
    ASSERT_EQ(world.Load(R"(
class Counter {
    int n = 0;
    void bump() { n += 1; }
}
Counter first;
Counter second;
void store() { Keeper::keep(Action(second.bump)); }
int counts() { return first.n * 10 + second.n; }
)"),
              ErrorCode::Ok)
        << (world.errors.texts.empty() ? "" : world.errors.texts[0]);
    ASSERT_TRUE(world.Call("store").HasValue());
    ASSERT_EQ(Kept().size(), 1u);
    ASSERT_TRUE(Kept()[0]->Invoke({}).HasValue());
    ASSERT_TRUE(Kept()[0]->Invoke({}).HasValue());
    // counts() puts first in the tens and second in the ones. Two bumps on second give 0 * 10 + 2
    // = 2; a delegate bound to first would give 20.
    EXPECT_EQ(world.Number("counts"), 2.0);
}

TEST(AngelScriptDelegate, AfterItsContextIsGoneADelegateAnswersInternal)
{
    ContextWorld world;
    ASSERT_EQ(world.Load("double one(double x) { return 1; } void store() { Keeper::keep(@one); }"), ErrorCode::Ok);
    ASSERT_TRUE(world.Call("store").HasValue());
    ASSERT_EQ(Kept().size(), 1u);
    // The sanitizers see any touch of the destroyed context.
    world.script = nullptr;
    Variant arg = Variant::From<double>(1);
    // Kept() still owns the delegate, so the object can be called, but there is no context left to
    // run the function on. The call fails with an error code.
    core::Result<Variant, ErrorCode> const result = Kept()[0]->Invoke({&arg, 1});
    ASSERT_FALSE(result.HasValue());
    EXPECT_EQ(result.Error(), ErrorCode::Internal);
}

// A key handler that unloads its own level, or unsubscribes itself: the
// engine drops the context or the delegate from inside the delegate's call.
TEST(AngelScriptDelegate, ACallThatDropsItsContextOrItsDelegateRunsToItsEnd)
{
    for (bool dropContext : {true, false})
    {
        // Each round needs a world of its own, since the first round destroys its context.
        ContextWorld world;
        // door is a local of store(), so after store() returns the delegate is what keeps the
        // object. close() fires twice and reads shut only afterwards, which makes it depend on the
        // object after the drop.
        ASSERT_EQ(world.Load("class Door { double shut = 2; double close(double x) { Keeper::fire(); Keeper::fire();"
                             " return shut * x; } }\n"
                             "void store() { Door door; Keeper::keep(ScriptDelegate(door.close)); }"),
                  ErrorCode::Ok);
        ASSERT_TRUE(world.Call("store").HasValue());
        ASSERT_EQ(Kept().size(), 1u);
        // This copy holds a reference of its own, so the pointer Invoke is called through stays
        // good when Kept() is cleared during the call.
        core::RefPtr<IScriptDelegate> const handler = Kept()[0];
        int fires = 0;
        FireHandler() = [&]
        {
            // The drop happens at the first fire. The second fire shows that the script went on
            // and could still call into the host.
            if (++fires > 1)
                return;
            if (dropContext)
                world.script = nullptr;
            else
                Kept().clear();
        };
        Variant arg = Variant::From<double>(3);
        core::Result<Variant, ErrorCode> const result = handler->Invoke({&arg, 1});
        EXPECT_EQ(fires, 2) << dropContext;
        ASSERT_TRUE(result.HasValue()) << dropContext;
        // shut is 2 and the argument is 3, so the product 6 is computed from a field read after
        // the drop.
        EXPECT_EQ(NumberOf(result.Value()), 6.0) << dropContext;
    }
}

TEST(AngelScriptDelegate, ADelegateKeepsItsReplacedModuleUntilItGoes)
{
    ContextWorld world;
    ASSERT_EQ(world.Load("class Door {} double old(double x) { return 1; } void store() { Keeper::keep(@old); }"),
              ErrorCode::Ok);
    ASSERT_TRUE(world.Call("store").HasValue());
    // The new text has no function old, so the call through the delegate below can only reach code
    // of the first module.
    ASSERT_EQ(world.Load("class Door {}"), ErrorCode::Ok);
    EXPECT_EQ(world.Context().Modules().Size(), 2u) << "the delegate still refers to the first module";
    Variant arg = Variant::From<double>(0);
    EXPECT_EQ(NumberOf(Kept()[0]->Invoke({&arg, 1}).Value()), 1.0);
    // Dropping the delegate releases the last hold on the first module, and the count falls from 2
    // to 1.
    Kept().clear();
    EXPECT_EQ(world.Context().Modules().Size(), 1u);
}

TEST(AngelScriptDelegate, SeventeenParametersAreRefusedAndSixteenRun)
{
    ContextWorld world;
    std::string params;
    for (int i = 0; i < 17; ++i)
        params += std::string(i == 0 ? "" : ", ") + "int p" + std::to_string(i);
    // Cutting at the last comma removes ", int p16" and leaves p0 to p15, which is sixteen
    // parameters.
    std::string const sixteen = params.substr(0, params.rfind(','));
    ASSERT_EQ(world.Load("funcdef void Many(" + params + ");\nfuncdef int Sixteen(" + sixteen + ");\n" +
                         "void many(" + params + ") {}\nint last(" + sixteen + ") { return p15; }\n" +
                         "void store() { Keeper::keep(Many(many)); Keeper::keep(Sixteen(last)); }"),
              ErrorCode::Ok)
        << (world.errors.texts.empty() ? "" : world.errors.texts[0]);
    ASSERT_TRUE(world.Call("store").HasValue());
    ASSERT_EQ(Kept().size(), 2u);
    // There are enough arguments for all seventeen parameters, so the refusal comes from the
    // parameter count and not from a short argument list.
    std::vector<Variant> args(17, Variant::From<double>(9));
    ::testing::internal::CaptureStderr();
    core::Result<Variant, ErrorCode> const refused = Kept()[0]->Invoke({args.data(), args.size()});
    std::string const written = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(refused.HasValue());
    EXPECT_EQ(refused.Error(), ErrorCode::InvalidArgument);
    EXPECT_EQ(written, "'many' takes 17 parameters; a call carries at most 16");
    // last returns p15, the final parameter of the largest call that is accepted, so 9 shows that
    // the sixteenth argument arrives.
    EXPECT_EQ(NumberOf(Kept()[1]->Invoke({args.data(), 16}).Value()), 9.0);
}

} // namespace
} // namespace foundation::script::angelscript
