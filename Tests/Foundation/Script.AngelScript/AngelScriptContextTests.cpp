/*
 * Runs small scripts through a script context and checks what comes back to the host: return
 * values, error codes and the reports gathered in the world's error list. Most tests build a
 * ContextWorld of their own, load source or bytecode into its context, then call functions, create
 * instances or read globals. Loads add modules to the context, so the order of loads inside a test
 * decides which functions, globals and classes are found later. Reports pile up in world.errors
 * across loads and calls, which is why tests clear it before counting the reports of a later step.
 * Two pairs of tests and native functions share file-level pointers to the running context, set
 * before the call and cleared after it.
 */
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Foundation/Xml/Document.h"
#include "Support/ContextWorld.h"
#include "Support/LogCapture.h"

#include <angelscript.h>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace foundation::script::angelscript
{
namespace
{

using core::ErrorCode;
using core::Variant;
using testing::ContextWorld;
using foundation::testing::Text;
using foundation::testing::View;

// Gives the names in the order the context holds its modules, which the tests compare with the
// order of loading. A module that was discarded or has gone leaves no entry, so a gap in the
// numbers shows which load is missing.
std::vector<std::string> ModuleNames(AngelScriptContext const& context)
{
    std::vector<std::string> names;
    for (AngelScript::asIScriptModule* module : context.Modules())
        names.emplace_back(module->GetName());
    return names;
}

// ---- loading ----

TEST(AngelScriptContext, NumbersItsModulesAndAFailedLoadUsesANumberToo)
{
    ContextWorld world;
    // Numbers start at zero in a fresh world, for the context as well as for its modules.
    EXPECT_EQ(Text(world.Context().Name()), "ctx0");
    ASSERT_EQ(world.Load("int one() { return 1; }"), ErrorCode::Ok);
    // The parameter list is broken on purpose. The load fails but has already used number 1, so
    // the next module is "ctx0:2" and the list below has a gap instead of a reused name.
    EXPECT_EQ(world.Load("int two( { return 2; }"), ErrorCode::InvalidArgument);
    ASSERT_EQ(world.Load("int three() { return 3; }"), ErrorCode::Ok);
    EXPECT_EQ(ModuleNames(world.Context()), (std::vector<std::string>{"ctx0:0", "ctx0:2"}));
    // The count of contexts belongs to the manager: a second one from the same manager is "ctx1",
    // whatever the first has loaded.
    core::RefPtr<IScriptContext> second = world.manager->CreateContext();
    EXPECT_EQ(Text(static_cast<AngelScriptContext&>(*second).Name()), "ctx1");
}

TEST(AngelScriptContext, IncludeLinesCompileAsBlanksAndLaterErrorsKeepTheirLines)
{
    ContextWorld world;
    // Leading blanks, a tab, a CRLF ending and both quoting forms are covered at once. No section
    // named "missing.as" or "other" is supplied, so the load succeeds only if the lines are
    // blanked and not resolved.
    ASSERT_EQ(world.Load("  \t#include \"missing.as\"\r\n#include <other>\nint f() { return 1; }"), ErrorCode::Ok)
        << (world.errors.texts.empty() ? "" : world.errors.texts[0]);
    world.errors = {};
    EXPECT_EQ(world.Load("#include \"a.as\"\n\nint g() { return nope; }", "lines.as"), ErrorCode::InvalidArgument);
    ASSERT_FALSE(world.errors.lines.empty());
    EXPECT_EQ(world.errors.lines[0], 3);
    EXPECT_EQ(world.errors.sections[0], "lines.as");
    EXPECT_EQ(world.errors.kinds[0], ScriptErrorKind::Compile);
    // Only a line's first text counts.
    world.errors = {};
    // Here the include follows code on its line, so it stays in the source and the load is
    // refused.
    EXPECT_EQ(world.Load("int h() { return 1; } #include \"x.as\""), ErrorCode::InvalidArgument);
    EXPECT_FALSE(world.errors.texts.empty());
}

TEST(AngelScriptContext, ExtraSectionsBuildIntoTheModuleUnderTheirNames)
{
    ContextWorld world;
    ScriptSection const sections[] = {{u8"helpers.as", u8"int helper() { return 40; }"},
                                      {u8"broken.as", u8"\n\nint bad() { return missing; }"}};
    EXPECT_EQ(world.script->Load(u8"int main2() { return helper() + 2; }", u8"main.as", {sections, 1}),
              ErrorCode::Ok);
    // 40 from the helper section plus 2 from the main one: both were built into one module and see
    // each other's functions.
    EXPECT_EQ(world.Number("main2"), 42.0);
    EXPECT_EQ(world.script->Load(u8"int x() { return 1; }", u8"main.as", {sections, 2}), ErrorCode::InvalidArgument);
    // One report is expected, with the section's own name and a line counted from that section's
    // start, not from the start of the joined sources.
    ASSERT_EQ(world.errors.sections.size(), 1u);
    EXPECT_EQ(world.errors.sections[0], "broken.as");
    EXPECT_EQ(world.errors.lines[0], 3);
}

TEST(AngelScriptContext, AnOverlongTypeNameIsACompileErrorNotAnEndOfTheProcess)
{
    ContextWorld world;
    // 120 characters, 21 over the limit of 99 that the message names.
    std::string const name(120, 'N');
    EXPECT_EQ(world.Load("class " + name + " {}", "long.as"), ErrorCode::InvalidArgument);
    ASSERT_EQ(world.errors.texts.size(), 1u);
    EXPECT_EQ(world.errors.texts[0], "a script type name of 120 characters; at most 99 are allowed");
    // The failed load leaves the context usable, and a source without declarations counts as a
    // successful build.
    EXPECT_EQ(world.Load(""), ErrorCode::Ok) << "an empty source builds";
}

// One row of a refusal table: a script, and where and how its first error must be reported.
struct RefusedSource
{
    char const* source;
    // Counted from 1 within the source, so a row with one "\n" before the offending operand
    // expects 2.
    int line;
    // The whole message, compared for equality. A change of wording in the back end has to be made
    // here as well.
    char const* text;
};

// Each of these ends the process inside the library when it compiles them.
RefusedSource const kRefusedSources[] = {
    {"void f() {}\nvoid main() { f() | f(); }", 2, "'f' returns nothing and cannot be an operand of '|'"},
    {"void f() {}\nvoid main() { int x = 1;\n x = 1 & (f()); }", 3, "'f' returns nothing and cannot be an operand of '&'"},
    {"void f() {}\nvoid main() { int x = 1; x <<= f(); }", 2, "'f' returns nothing and cannot be an operand of '<<='"},
    {"void f() {}\nvoid main() { int x = (true ? f() : f()) >>> 1; }", 2,
     "'f' returns nothing and cannot be an operand of '>>>'"},
    {"class C { void m() {} }\nvoid main() { C c; int x = 2 ^ c.m(); }", 2,
     "'m' returns nothing and cannot be an operand of '^'"},
    {"funcdef void F();\nvoid main() { F@ g = null; g() >> 1; }", 2, "'g' returns nothing and cannot be an operand of '>>'"},
    {"void main() { array<int> a; a.insertLast(1) | 2; }", 1,
     "'insertLast' returns nothing and cannot be an operand of '|'"},
    {"class A { void opCall() {} }\nvoid main() { A a; int x = 1 | a(); }", 2,
     "'a' returns nothing and cannot be an operand of '|'"},
    {"const int k = 1;\nvoid main() { int x = k | \"a\"; }", 2, "a string cannot be an operand of '|'"},
    {"enum E { A = 1 << ('a') }", 1, "a string cannot be an operand of '<<'"},
    {"void main() { int x = 1 << true; }", 1, "a bool cannot be an operand of '<<'"},
    {"void main() { int x = 1 | \"a\" | 2; }", 1, "a string cannot be an operand of '|'"},
    {"void main() { bool b = true < true; }", 1, "a bool cannot be an operand of '<'"},
    {"class C {}\nvoid main() { C@ h; int x = 1;\n bool b = x < @h; }", 3, "a handle ('@') cannot be an operand of '<'"},
    {"void main() { array<int> a = {1}; bool b = 1 is a[0]; }", 1, "a number cannot be an operand of 'is'"},
    {"int count() { return 1; }\nvoid main() { array<int> a = {1}; bool b = count() !is a[0]; }", 2,
     "a number cannot be an operand of '!is'"},
    {"void main() { array<int> a = {1}; bool b = -1 is a[0]; }", 1, "a number cannot be an operand of 'is'"},
    {"class C {}\nvoid f() {}\nvoid main() { C@ h; bool b = f() !is h; }", 3,
     "'f' returns nothing and cannot be an operand of '!is'"},
    {"class A\n{\n  A() final {}\n}", 3, "'A' has no return type, so it cannot be final or override"},
    {"class Door { float a = 0; update(float dt)\n override { a += dt; } }", 1,
     "'update' has no return type, so it cannot be final or override"},
    // The string runs past its line for the library, which is still in the class.
    {"class Door\n{\n  string label = \"a\n}\nb\";\n  update(float dt)\n  override { }\n}", 6,
     "'update' has no return type, so it cannot be final or override"},
    // The string runs over lines, and the library goes on after it on its closing line.
    {"class Door\n{\n  string label = \"a\n}\nb\";update(float dt)\n  override { }\n}", 5,
     "'update' has no return type, so it cannot be final or override"},
    {"int counter { get; }", 1, "the property accessor 'get' needs a body outside an interface"},
    {"class A {\n int c { get { return 1; } set; } }", 2, "the property accessor 'set' needs a body outside an interface"},
    // Types that end in a closing of two templates or in a reference.
    {"array<array<int>> grid { get; }", 1, "the property accessor 'get' needs a body outside an interface"},
    {"class A {\n array<array<array<int>>> g { get const; } }", 2,
     "the property accessor 'get' needs a body outside an interface"},
    {"int& counter { set; }", 1, "the property accessor 'set' needs a body outside an interface"},
    // The library reads a byte-order mark anywhere as white space.
    {"int\xEF\xBB\xBF" "counter {\xEF\xBB\xBF" "get; }", 1,
     "the property accessor 'get' needs a body outside an interface"},
    {"class\xEF\xBB\xBF" "A { A()\n\xEF\xBB\xBF" "final {} }", 1, "'A' has no return type, so it cannot be final or override"},
};

// Runs the table row by row in one context, so each refusal also shows that the one before it left
// the context able to take another load.
TEST(AngelScriptContext, SourcesThatWouldEndTheProcessAreCompileErrorsNamingTheLine)
{
    ContextWorld world;
    for (RefusedSource const& row : kRefusedSources)
    {
        // Without this reset the reports of earlier rows would still be in the list, and both the
        // count of one and the index 0 below would be wrong.
        world.errors = {};
        EXPECT_EQ(world.Load(row.source, "refused.as"), ErrorCode::InvalidArgument) << row.source;
        // Exactly one report: the refusal stands alone, with no follow-up messages for the same
        // source.
        ASSERT_EQ(world.errors.texts.size(), 1u) << row.source;
        EXPECT_EQ(world.errors.texts[0], row.text) << row.source;
        EXPECT_EQ(world.errors.lines[0], row.line) << row.source;
        EXPECT_EQ(world.errors.sections[0], "refused.as") << row.source;
        EXPECT_EQ(world.errors.kinds[0], ScriptErrorKind::Compile) << row.source;
    }
    // Near these, ones the library refuses with a message of its own.
    RefusedSource const libraryRefused[] = {
        {"void main() { int x = null + 1; }", 1, "Both operands must be handles when comparing identity"},
        {"enum E { A, B = 2 }\nvoid main() { int[] a = {1}; bool b = a[0] !is E::B; }", 2,
         "Both operands must be handles when comparing identity"},
    };
    // For these rows the list need only be non-empty, as the library may add messages after its
    // first. The first one is what is compared.
    for (RefusedSource const& row : libraryRefused)
    {
        world.errors = {};
        EXPECT_EQ(world.Load(row.source, "refused.as"), ErrorCode::InvalidArgument) << row.source;
        ASSERT_FALSE(world.errors.texts.empty()) << row.source;
        EXPECT_EQ(world.errors.texts[0], row.text) << row.source;
        EXPECT_EQ(world.errors.lines[0], row.line) << row.source;
    }
    // A function of one section called in another.
    ScriptSection const helper[] = {{u8"helper.as", u8"void tick() {}"}};
    world.errors = {};
    // 'tick' is declared in "helper.as" but used as an operand in "main.as". The check has to know
    // functions across sections, and the report has to name the section with the operator, not the
    // one with the declaration.
    EXPECT_EQ(world.script->Load(u8"void main() { int x = 1 | tick(); }", u8"main.as", {helper, 1}),
              ErrorCode::InvalidArgument);
    ASSERT_EQ(world.errors.sections.size(), 1u);
    EXPECT_EQ(world.errors.sections[0], "main.as");
}

// Near relatives of the refused sources that are sound and must build.
char const* const kSoundSources[] = {
    "int flags = 3; void f() {}\nvoid main() { if ((flags & 1) != 0) f(); f(); }",
    "int a() { return 1; } int b() { return 2; }\nint main() { return a() | b() << (a() & 3) ^ ~b(); }",
    "void f(int &in a, int &out b, const string &in s) { b = a >> 1 >>> 2; }",
    "array<array<int>> grid; int main() { grid.resize(2); return grid.length() >> 1; }",
    "interface I { int p { get; set; } }",
    "class A { int v; A() {} A(int x) { v = x; } int p { get { return v; } set { v = value; } } }",
    "class Base { int g() { return 0; } }\nclass B : Base { void f() final {} int g() override { return 1; } }",
    "void tick() {} string s = \"f() | f()\"; // tick() | 1\nvoid main() { tick(); }",
    "int get = 1; void main() { if (get > 0) { get; } else { get; } }",
    "class C { int v; }\nvoid main() { C@ a = C(); C@ b; array<C@> list = {a};\n"
    " if (a !is null && b is null && list[0] is a) { @b = @a; }\n"
    " int x = -1; x = x > 0 ? 1 : -x; bool o = x < 3 || x >= 4 and not (x == 2); array<array<int>>@ g; }",
    "string t = \"a\" + \"|\"; int x = t.length() | 1 << (\"b\").length();",
    "\xEF\xBB\xBFint v; array<array<int>> grid { get { return array<array<int>>(); } }\nvoid main() { v = grid.length() >> 1; }",
};

// Guards against refusing too much. Each source sits close to a refused pattern, such as a call
// beside '&', accessors without bodies in an interface, or operator text inside a string or a
// comment, and has to load without an error.
TEST(AngelScriptContext, SoundSourcesNearTheRefusedOnesAreNotRefused)
{
    ContextWorld world;
    for (char const* source : kSoundSources)
    {
        world.errors = {};
        // The streamed text is the first report, or nothing when the list is empty, so a false
        // refusal shows its own message in the test output.
        EXPECT_EQ(world.Load(source, "sound.as"), ErrorCode::Ok)
            << source << ": " << (world.errors.texts.empty() ? "" : world.errors.texts[0]);
    }
}

TEST(AngelScriptContext, GlobalsInitialiseAfterTheBuildAndMainRuns)
{
    ContextWorld world;
    // The result tells the order: the initialiser sets 5, then main adds 10. If main had run
    // before the initialiser, the global would read 5 and not 15.
    ASSERT_EQ(world.Load("int counter = 5; void main() { counter += 10; }"), ErrorCode::Ok);
    EXPECT_EQ(testing::NumberOf(world.script->GetGlobal(u8"counter")), 15.0);
    // A number written to an int global is cut towards zero, so 7.9 is stored as 7 and not rounded
    // to 8.
    world.script->SetGlobal(u8"counter", Variant::From<double>(7.9));
    EXPECT_EQ(testing::NumberOf(world.script->GetGlobal(u8"counter")), 7.0);
    // Writing to an unknown name does not create a global: the read after it still finds nothing.
    world.script->SetGlobal(u8"missing", Variant::From<double>(1.0));
    EXPECT_TRUE(world.script->GetGlobal(u8"missing").IsEmpty());

    // A global of an older module is not reached.
    ASSERT_EQ(world.Load("int other = 1;"), ErrorCode::Ok);
    // Globals are looked up in the current module alone. The older module still exists, but
    // 'counter' can't be read by name any more.
    EXPECT_TRUE(world.script->GetGlobal(u8"counter").IsEmpty());

    // A failing main leaves its module loaded and current.
    ASSERT_EQ(world.Load("int late = 3; void main() { int z = 0; late = 1 / z; }"), ErrorCode::Internal);
    // The failure is looked for at the end of the list, since it is the latest report. The load
    // itself answered Internal, the code for a failure at run time, where a source that does not
    // compile gives InvalidArgument.
    EXPECT_EQ(world.errors.kinds.back(), ScriptErrorKind::Runtime);
    bool isNumber = false;
    // The division throws before its result is assigned, so 'late' keeps the 3 from its
    // initialiser. That it can be read at all shows the module stayed current.
    EXPECT_EQ(ScriptNumbers::Of(world.script->GetGlobal(u8"late"), isNumber), 3.0);
}

TEST(AngelScriptContext, AFailingGlobalInitialiserDiscardsItsModuleAndReportsAtRunTime)
{
    ContextWorld world;
    ASSERT_EQ(world.Load("int before = 1;"), ErrorCode::Ok);
    // Dividing by the result of a function call lets the source compile and puts the failure into
    // the initialiser's run. That is why the answer is Internal and not InvalidArgument.
    EXPECT_EQ(world.Load("int zero() { return 0; } int broken = 1 / zero(); int after() { return 2; }"),
              ErrorCode::Internal);
    ASSERT_FALSE(world.errors.kinds.empty());
    // Every report has to be of the run-time kind; the error list must not hold a compile error
    // for a source that did build.
    for (ScriptErrorKind kind : world.errors.kinds)
        EXPECT_EQ(kind, ScriptErrorKind::Runtime);
    // The module of the failed load is gone and only the first one is left, so 'after' can't be
    // found although it compiled.
    EXPECT_EQ(world.Context().Modules().Size(), 1u);
    EXPECT_FALSE(world.script->HasFunction(u8"after"));
    bool isNumber = false;
    // The module that was current before the failed load is current again, so its global can still
    // be read.
    EXPECT_EQ(ScriptNumbers::Of(world.script->GetGlobal(u8"before"), isNumber), 1.0);
}

// ---- replacement ----

TEST(AngelScriptContext, AFullyRedefinedModuleIsRetiredAndGoesWithItsLastInstance)
{
    ContextWorld world;
    ASSERT_EQ(world.Load("class Door { int v = 1; } class Key {}"), ErrorCode::Ok);
    // This handle is what keeps the first module alive through the loads that follow.
    core::RefPtr<ScriptObject> oldDoor = world.script->CreateInstance(u8"Door", {});
    ASSERT_TRUE(oldDoor);
    // Door alone does not replace a module that also declares Key.
    ASSERT_EQ(world.Load("class Door { int v = 2; }"), ErrorCode::Ok);
    // Both modules stay: the first still has the only declaration of Key.
    EXPECT_EQ(world.Context().Modules().Size(), 2u);
    // Now both older modules are fully redefined. The second has no instance and goes at once,
    // while the first has to wait for oldDoor.
    ASSERT_EQ(world.Load("class Door { int v = 3; } class Key {}"), ErrorCode::Ok);
    EXPECT_EQ(ModuleNames(world.Context()), (std::vector<std::string>{"ctx0:0", "ctx0:2"}))
        << "the second module went at once, the first waits for its instance";
    // An instance keeps the class it was made from, so it answers 1 from the first module and not
    // 3 from the newest.
    EXPECT_EQ(testing::NumberOf(oldDoor->GetProperty(u8"v").Value()), 1.0);
    // Dropping the last handle frees the instance, and the waiting module goes with it without
    // another load or call.
    oldDoor = nullptr;
    EXPECT_EQ(ModuleNames(world.Context()), (std::vector<std::string>{"ctx0:2"}));
    core::RefPtr<ScriptObject> newDoor = world.script->CreateInstance(u8"Door", {});
    EXPECT_EQ(testing::NumberOf(newDoor->GetProperty(u8"v").Value()), 3.0);
}

// Calls keep their engine context prepared for the next call of the same
// function; that must neither keep an instance past its handle nor a module
// past its retirement.
TEST(AngelScriptContext, RepeatedCallsHoldNoInstancePastItsHandleAndNoModulePastItsRetirement)
{
    ContextWorld world;
    // The script's destructor counts into 'gone', so the test sees the moment an instance really
    // ends and not just that its handle was dropped.
    ASSERT_EQ(world.Load("int gone = 0; int seen = 0; "
                         "class Door { int v = 1; ~Door() { gone++; } void knock(int n) { v += n; seen = v; } } "
                         "int goneCount() { return gone; }"),
              ErrorCode::Ok);
    core::RefPtr<ScriptObject> first = world.script->CreateInstance(u8"Door", {});
    core::RefPtr<ScriptObject> second = world.script->CreateInstance(u8"Door", {});
    ASSERT_TRUE(first && second);
    // Three rounds make the later calls run on the context kept from the first one. Switching
    // between two instances shows that the kept context takes up the new object on each call.
    for (int round = 0; round < 3; ++round)
    {
        Variant two = Variant::From<double>(2);
        Variant one = Variant::From<double>(1);
        ASSERT_TRUE(second->Invoke(u8"knock", {&two, 1}).HasValue());
        ASSERT_TRUE(first->Invoke(u8"knock", {&one, 1}).HasValue());
    }
    // The first instance gets 1 + 3 * 1 = 4 and the second 1 + 3 * 2 = 7. The shared global 'seen'
    // holds 4, as the first instance is called last in each round.
    EXPECT_EQ(testing::NumberOf(first->GetProperty(u8"v").Value()), 4.0);
    EXPECT_EQ(testing::NumberOf(second->GetProperty(u8"v").Value()), 7.0);
    EXPECT_EQ(testing::NumberOf(world.script->GetGlobal(u8"seen")), 4.0);

    // This instance's method was the last to run, so a reference left in the prepared context
    // would hold it here and the count below would stay 0.
    first = nullptr;
    EXPECT_EQ(world.Number("goneCount"), 1.0) << "the instance whose method ran last went with its handle";
    second = nullptr;
    EXPECT_EQ(world.Number("goneCount"), 2.0);

    // Door is the one class the old module declares and no instance is left, so this load retires
    // it at once. The goneCount call just before makes sure a kept context for one of its
    // functions exists at that point.
    ASSERT_EQ(world.Load("class Door {}"), ErrorCode::Ok);
    EXPECT_EQ(ModuleNames(world.Context()), (std::vector<std::string>{"ctx0:1"}))
        << "the replaced module went although its function was just called";
    // The name must not lead to the function cached from the earlier calls; with its module gone
    // the answer is NotFound.
    EXPECT_EQ(world.Call("goneCount").Error(), ErrorCode::NotFound);
}

TEST(AngelScriptContext, FunctionOnlyModulesStayAndNewerFunctionsHideOlderOnes)
{
    ContextWorld world;
    // Declares no class, so later loads don't retire this module even though its 'answer' is
    // hidden by a newer one.
    ASSERT_EQ(world.Load("int answer() { return 1; } int only() { return 7; }"), ErrorCode::Ok);
    ASSERT_EQ(world.Load("int answer() { return 2; } class A {}"), ErrorCode::Ok);
    // Redefines the second module's only class. That retires the whole module, including its
    // 'answer', although no newer function replaces it.
    ASSERT_EQ(world.Load("class A {}"), ErrorCode::Ok);
    EXPECT_TRUE(world.script->HasFunction(u8"only"));
    EXPECT_EQ(world.Number("only"), 7.0);
    // The lookup falls back to the oldest module's version, which returns 1. While the second
    // module was loaded, the newer one returning 2 hid it.
    EXPECT_EQ(world.Number("answer"), 1.0) << "the retired module's function is not found any more";
    EXPECT_EQ(ModuleNames(world.Context()), (std::vector<std::string>{"ctx0:0", "ctx0:2"}));
}

// ---- calls ----

TEST(AngelScriptContext, CallsMatchTheArgumentCountAndReportNothingWhenNoneDoes)
{
    ContextWorld world;
    ASSERT_EQ(world.Load("int one(int a) { return 1; } int pick(int a) { return 10 + a; } "
                         "int pick(int a, int b) { return 20 + a + b; }"),
              ErrorCode::Ok);
    // The name exists but takes one argument. Two are neither cut down to one nor is the function
    // called with part of them.
    core::Result<Variant, ErrorCode> const wrong =
        world.Call("one", {Variant::From<double>(1), Variant::From<double>(2)});
    ASSERT_FALSE(wrong.HasValue());
    EXPECT_EQ(wrong.Error(), ErrorCode::NotFound);
    EXPECT_EQ(world.Call("nothing").Error(), ErrorCode::NotFound);
    // Both misses are told by the error code alone; nothing is put in the error list.
    EXPECT_TRUE(world.errors.texts.empty());
    // Overloads are picked by the number of arguments: one gives 10 + 1, two give 20 + 1 + 2.
    EXPECT_EQ(world.Number("pick", {Variant::From<double>(1)}), 11.0);
    EXPECT_EQ(world.Number("pick", {Variant::From<double>(1), Variant::From<double>(2)}), 23.0);
}

// Names of one length that differ in a single byte, at its start, inside
// and at its end: a call after another calls its own function.
TEST(AngelScriptContext, ACallAfterACallOfANameOfTheSameLengthCallsItsOwnFunction)
{
    // The lengths run from 1 to 24 characters and the differing byte moves about, so a comparison
    // that looks at the length and just some of the bytes would mix up at least one pair.
    char const* const pairs[][2] = {
        {"a", "b"},
        {"ab1", "ab2"},
        {"xpick", "ypick"},
        {"pickA123", "pickB123"},
        {"handler_one1", "handler_one2"},
        {"a_rather_long_name_1", "a_rather_Long_name_1"},
        {"twentyfour_letters_x_abc", "twentyfour_lEtters_x_abc"},
    };
    ContextWorld world;
    std::string source;
    for (auto const& pair : pairs)
        source += std::string("int ") + pair[0] + "() { return 1; } int " + pair[1] + "() { return 2; }\n";
    // The first function of each pair returns 1 and the second 2, so a call that reaches its
    // partner shows up as the wrong number.
    ASSERT_EQ(world.Load(source), ErrorCode::Ok);
    // Calls alternate within a pair, so each one follows a call of the name it is most easily
    // confused with. The second round repeats this once both functions have already run.
    for (auto const& pair : pairs)
        for (int round = 0; round < 2; ++round)
        {
            EXPECT_EQ(world.Number(pair[0]), 1.0) << pair[0];
            EXPECT_EQ(world.Number(pair[1]), 2.0) << pair[1];
        }
}

TEST(AngelScriptContext, ArgumentsConvertByTheParameterTypes)
{
    ContextWorld world;
    // One function for each kind of parameter: bool, narrow and wide integers, a value type, a
    // string, and the reference forms, which take their argument through a pointer and not by
    // value.
    ASSERT_EQ(world.Load(R"(
int flag(bool b) { return b ? 1 : 0; }
int small(int8 v) { return v; }
uint8 byte(uint8 v) { return v; }
int64 wide(int64 v) { return v; }
int whole(int v) { return v; }
float sum(Float3 v) { return v.x + v.y + v.z; }
string echo(string s) { return s; }
int length(const string &in s) { return s.length(); }
double twice(const double &in d) { return d * 2; }
float poke(Float3 &in v) { v.x = 100; return v.x; }
)"),
              ErrorCode::Ok)
        << (world.errors.texts.empty() ? "" : world.errors.texts[0]);
    double const nan = std::numeric_limits<double>::quiet_NaN();
    // A bool is true for a number other than 0. Going through an integer first would turn 0.5 into
    // 0 and give false; NaN counts as true too.
    EXPECT_EQ(world.Number("flag", {Variant::From<double>(0.5)}), 1.0);
    EXPECT_EQ(world.Number("flag", {Variant::From<double>(nan)}), 1.0);
    EXPECT_EQ(world.Number("flag", {Variant::From<double>(0.0)}), 0.0);
    // Narrow integers keep the low bits: 300 - 256 = 44 for int8, and -1 becomes 255 for uint8.
    EXPECT_EQ(world.Number("small", {Variant::From<double>(300)}), 44.0);
    EXPECT_EQ(world.Number("byte", {Variant::From<double>(-1)}), 255.0);
    // Numbers saturate at 64 bits, NaN is 0, and a 64-bit integer is exact.
    EXPECT_EQ(world.Number("whole", {Variant::From<double>(nan)}), 0.0);
    // 1e30 is first limited to the largest 64-bit integer. Its low 32 bits are all ones, which an
    // int parameter reads as -1.
    EXPECT_EQ(world.Number("whole", {Variant::From<double>(1e30)}), -1.0);
    // An int64 result reaches the host as a double, so callers must not expect a 64-bit integer
    // variant back.
    EXPECT_EQ(world.Call("wide", {Variant::From<double>(1e30)}).Value().Is<double>(), true);
    // The lower limit is a power of two and so has an exact double, which makes the plain
    // comparison valid.
    EXPECT_EQ(world.Number("wide", {Variant::From<double>(-1e30)}), static_cast<double>(INT64_MIN));
    // A 64-bit integer does not pass through a double: the upper bits of 0x100000005 are dropped
    // and the low 32 bits give 5.
    EXPECT_EQ(world.Number("whole", {Variant::From<core::i64>(0x100000005)}), 5.0);
    EXPECT_EQ(world.Number("sum", {Variant::From(core::Float3{1, 2, 3})}), 6.0);
    EXPECT_EQ(world.Number("sum", {Variant::From<double>(9)}), 0.0) << "another type gives zero bytes";
    EXPECT_EQ(world.Text(world.Call("echo", {Variant::From(core::String(u8"words"))}).Value()), "words");
    // A number is not turned into text for a string parameter. The call still runs, with an empty
    // string.
    EXPECT_EQ(world.Text(world.Call("echo", {Variant::From<double>(4)}).Value()), "");
    EXPECT_EQ(world.Number("length", {Variant::From(core::String(u8"four"))}), 4.0);
    EXPECT_EQ(world.Number("twice", {Variant::From<double>(21)}), 42.0);
    // A reference into the shared zeros or the caller's value is never
    // written through.
    EXPECT_EQ(world.Number("poke", {Variant::From<double>(1)}), 100.0);
    // The call before wrote 100 into its Float3. Had that write reached the zeros that stand in
    // for arguments of another type, this sum would be 100 and not 0.
    EXPECT_EQ(world.Number("sum", {Variant::From<double>(9)}), 0.0);
    Variant const held = Variant::From(core::Float3{1, 1, 1});
    EXPECT_EQ(world.Number("poke", {held}), 100.0);
    // The script wrote to a copy: the caller's own variant still holds 1 after the call returned
    // 100.
    EXPECT_EQ(static_cast<core::Float3 const*>(held.Data())->x, 1.0f);
}

TEST(AngelScriptContext, RepeatedCallsConvertNumbersByTheParameterTypes)
{
    ContextWorld world;
    ASSERT_EQ(world.Load(R"(
float half(float v) { return v / 2; }
int whole(int v) { return v; }
double same(double v) { return v; }
double mixed(float a, int b, double c) { return a + b + c; }
)"),
              ErrorCode::Ok);
    // One call with the result it must give in every round, whether or not the function has run
    // before.
    struct Case
    {
        char const* function;
        std::vector<Variant> args;
        double expected;
    };
    // Fractions are cut towards zero for int parameters, so 7.9 gives 7 and -7.9 gives -7. In the
    // first 'mixed' row only the int parameter loses its fraction: 0.5 + 2 + 0.25 = 2.75.
    // 0x100000005 is 4294967301, small enough for a double to hold exactly.
    std::vector<Case> const cases = {
        {"half", {Variant::From<double>(3.0)}, 1.5},
        {"whole", {Variant::From<double>(7.9)}, 7.0},
        {"whole", {Variant::From<double>(-7.9)}, -7.0},
        {"same", {Variant::From<double>(0.1)}, 0.1},
        {"same", {Variant::From<float>(2.5f)}, 2.5},
        {"same", {Variant::From<core::i64>(0x100000005)}, 4294967301.0},
        {"mixed", {Variant::From<double>(0.5), Variant::From<double>(2.9), Variant::From<double>(0.25)}, 2.75},
        {"mixed", {Variant::From<float>(0.5f), Variant::From<core::i32>(2), Variant::From<core::i32>(3)}, 5.5},
    };
    // The first call of a function binds its arguments in general; the later
    // ones run on the context kept for it.
    for (int round = 0; round < 3; ++round)
        for (Case const& each : cases)
            EXPECT_EQ(world.Number(each.function, each.args), each.expected) << each.function << " round " << round;
    EXPECT_TRUE(world.errors.texts.empty());
}

// Engine code a script calls that calls the same function again, as a
// handler that raises an event it handles itself does.
IScriptContext* g_reentered = nullptr;

// Bound into the script as callAgain(int). It goes back into the same context through the public
// Call, so the inner run starts while the outer one is still on the stack.
void CallAgain(AngelScript::asIScriptGeneric* generic)
{
    Variant arg = Variant::From<double>(static_cast<int>(generic->GetArgDWord(0)));
    core::Result<Variant, ErrorCode> const result = g_reentered->Call(u8"again", {&arg, 1});
    // A failed inner call becomes -1000, a value far from the sums the test expects, so the
    // failure shows in the outer result and isn't lost.
    int const answer = result.HasValue() ? static_cast<int>(testing::NumberOf(result.Value())) : -1000;
    generic->SetReturnDWord(static_cast<AngelScript::asDWORD>(answer));
}

TEST(AngelScriptContext, AFunctionCalledFromInsideItselfRunsOnAContextOfItsOwn)
{
    ContextWorld world;
    // Must come before the load, as the script can't compile against a function the engine does
    // not know yet. RegisterGlobalFunction answers a negative number on failure.
    ASSERT_GE(world.Manager().Engine()->RegisterGlobalFunction("int callAgain(int)", asFUNCTION(CallAgain),
                                                               AngelScript::asCALL_GENERIC),
              0);
    // For n = 2 the calls nest three deep: again(0) returns 1, again(1) returns 11 and again(2)
    // returns 21. An inner call that overwrote the outer one's context would break this sum.
    ASSERT_EQ(world.Load("int again(int n) { return n <= 0 ? 1 : callAgain(n - 1) + 10; }"), ErrorCode::Ok);
    g_reentered = world.script.Get();
    // After the first call each level's context is kept for the function:
    // the one running is never handed to the call inside it.
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(world.Number("again", {Variant::From<double>(2)}), 21.0) << "round " << round;
    EXPECT_TRUE(world.errors.texts.empty());
    // The global holds a plain pointer without a reference, so it is cleared before the world and
    // its context end.
    g_reentered = nullptr;
}

// A function that neither loops nor calls runs without the budget's line
// callback on its kept context, but only where the budget cannot stop it:
// at the outermost level, and for the code it was read from.
IScriptContext* g_stopped = nullptr;
// What the inner 'plain' call gave: its number, or -1 when that call failed. A script can't return
// this to the test, since its own call is stopped as well.
double g_plainAfterStop = 0.0;

// Uses up the outer call's budget with 'spin' and then calls 'plain' inside the same outer call.
// The result of 'spin' is ignored because its failure is expected; what counts is how the second
// call ends.
void SpinThenPlain(AngelScript::asIScriptGeneric*)
{
    (void)g_stopped->Call(u8"spin", {});
    core::Result<Variant, ErrorCode> const plain = g_stopped->Call(u8"plain", {});
    g_plainAfterStop = plain.HasValue() ? testing::NumberOf(plain.Value()) : -1.0;
}

TEST(AngelScriptContext, AStraightFunctionIsStoppedInsideACallWhoseBudgetRanOut)
{
    ContextWorld world;
    // The first value is the time limit in seconds, which comes back as "0.05 s" in the messages
    // below.
    world.manager->SetBudget({0.05, 536870912, 0.0005});
    ASSERT_GE(world.Manager().Engine()->RegisterGlobalFunction("void spinThenPlain()", asFUNCTION(SpinThenPlain),
                                                               AngelScript::asCALL_GENERIC),
              0);
    ASSERT_EQ(world.Load("int plain() { return 4; }\nvoid spin() { while (true) {} }\n"
                         "void outer() { spinThenPlain(); }"),
              ErrorCode::Ok);
    g_stopped = world.script.Get();
    // The first run creates the kept context and the second one uses it, so the inner call later
    // meets a function that already has the form without a line callback.
    for (int round = 0; round < 2; ++round)
        EXPECT_EQ(world.Number("plain"), 4.0) << "round " << round;
    EXPECT_EQ(world.Call("outer").Error(), ErrorCode::Internal);
    // 'plain' would return 4 in a moment on its own. The -1 shows that the spent budget of the
    // outer call also covers calls made inside it.
    EXPECT_EQ(g_plainAfterStop, -1.0) << "the outer call's budget had run out";
    ASSERT_FALSE(world.errors.texts.empty());
    // The nested calls may each be reported, so the number of reports is left open, but each has
    // to be the budget message.
    for (std::string const& text : world.errors.texts)
        EXPECT_EQ(text, "script call stopped: ran past its 0.05 s budget");
    world.errors = {};
    // Called from the outermost level again, the function starts with a new budget and answers as
    // before.
    EXPECT_EQ(world.Number("plain"), 4.0);
    EXPECT_TRUE(world.errors.texts.empty());
    g_stopped = nullptr;
}

TEST(AngelScriptContext, AnOverrideThatLoopsIsStoppedAfterItsStraightBaseRan)
{
    ContextWorld world;
    world.manager->SetBudget({0.05, 536870912, 0.0005});
    // Both classes call the method through the same function; the override
    // would finish (and answer 2) only after seconds without the budget.
    ASSERT_EQ(
        world.Load("class Base { int f() { return 1; } }\n"
                   "class Spinner : Base { int f() override { int n = 0; while (n < 400000000) n++; return 2; } }"),
        ErrorCode::Ok);
    core::RefPtr<ScriptObject> base = world.script->CreateInstance(u8"Base", {});
    core::RefPtr<ScriptObject> spinner = world.script->CreateInstance(u8"Spinner", {});
    ASSERT_TRUE(base && spinner);
    // Turns a failed call into -1, which neither class returns, so one comparison covers both
    // outcomes.
    auto const answer = [](ScriptObject& object)
    {
        core::Result<Variant, ErrorCode> const result = object.Invoke(u8"f", {});
        return result.HasValue() ? testing::NumberOf(result.Value()) : -1.0;
    };
    // Running the base twice makes sure a kept context exists for the shared method before the
    // override is called through it.
    for (int round = 0; round < 2; ++round)
        EXPECT_EQ(answer(*base), 1.0) << "round " << round;
    // If what was learned from the base's straight code were applied to the override, its loop
    // would run to the end and answer 2 here.
    EXPECT_EQ(answer(*spinner), -1.0);
    EXPECT_EQ(world.errors.texts, std::vector<std::string>{"script call stopped: ran past its 0.05 s budget"});
    // The stop does not harm the kept state: the base still answers 1 and the list of reports does
    // not grow.
    EXPECT_EQ(answer(*base), 1.0);
    EXPECT_EQ(world.errors.texts.size(), 1u);
}

TEST(AngelScriptContext, AThrowReportsOneRuntimeErrorFromTheThrowerToTheCalledFunction)
{
    ContextWorld world;
    ASSERT_EQ(world.Load("int inner(int z) {\n  return 1 / z;\n}\nint outer() {\n  return inner(0);\n}", "throw.as"),
              ErrorCode::Ok);
    core::Result<Variant, ErrorCode> const result = world.Call("outer");
    ASSERT_FALSE(result.HasValue());
    EXPECT_EQ(result.Error(), ErrorCode::Internal);
    // One report for the whole failure, though it passed through two script functions.
    ASSERT_EQ(world.errors.kinds.size(), 1u);
    EXPECT_EQ(world.errors.kinds[0], ScriptErrorKind::Runtime);
    EXPECT_EQ(world.errors.texts[0], "Divide by zero");
    EXPECT_EQ(world.errors.sections[0], "throw.as");
    EXPECT_EQ(world.errors.lines[0], 2);
    // The frames run from the innermost outwards: the front is the function that threw, the back
    // is the one the host called. The back frame's line is that of the call still open there, not
    // of the function's start.
    std::vector<ScriptStackFrame> const& stack = world.errors.stacks[0];
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(Text(stack.front().function.View()), "int inner(int)");
    EXPECT_EQ(stack.front().line, 2);
    EXPECT_EQ(Text(stack.back().function.View()), "int outer()");
    EXPECT_EQ(stack.back().line, 5);
    EXPECT_EQ(Text(stack.back().section.View()), "throw.as");
}

TEST(AngelScriptContext, SeventeenParametersAreRefusedWithTheMessage)
{
    ContextWorld world;
    std::string params;
    for (int i = 0; i < 17; ++i)
        params += std::string(i == 0 ? "" : ", ") + "int p" + std::to_string(i);
    // 'many' takes p0 to p16. Cutting the list at its last comma leaves p0 to p15 for 'sixteen',
    // so both sides of the limit are tested from one string. Such a function loads without an
    // error; the limit applies when the host calls it.
    ASSERT_EQ(world.Load("int many(" + params + ") { return 1; }\nint sixteen(" + params.substr(0, params.rfind(',')) +
                         ") { return p15; }"),
              ErrorCode::Ok);
    std::vector<Variant> args(17, Variant::From<double>(3));
    core::Result<Variant, ErrorCode> const refused = world.Call("many", args);
    ASSERT_FALSE(refused.HasValue());
    EXPECT_EQ(refused.Error(), ErrorCode::InvalidArgument);
    ASSERT_EQ(world.errors.texts.size(), 1u);
    EXPECT_EQ(world.errors.texts[0], "'many' takes 17 parameters; a call carries at most 16");
    // The call is refused before script code runs, so there is no line to name and -1 stands in
    // its place.
    EXPECT_EQ(world.errors.lines[0], -1);
    args.pop_back();
    // Returning p15 shows that the sixteenth argument really arrives and isn't merely accepted.
    EXPECT_EQ(world.Number("sixteen", args), 3.0);
}

TEST(AngelScriptContext, ACallPastItsBudgetIsStoppedAndReported)
{
    ContextWorld world;
    // A short limit keeps the test quick, as 'spin' would not end without it.
    world.manager->SetBudget({0.05, 536870912, 0.0005});
    ASSERT_EQ(world.Load("void spin() { while (true) {} }"), ErrorCode::Ok);
    core::Result<Variant, ErrorCode> const result = world.Call("spin");
    ASSERT_FALSE(result.HasValue());
    EXPECT_EQ(result.Error(), ErrorCode::Internal);
    // Exactly one report, with the limit that was set written into the message.
    EXPECT_EQ(world.errors.texts, std::vector<std::string>{"script call stopped: ran past its 0.05 s budget"});
    EXPECT_EQ(world.errors.kinds[0], ScriptErrorKind::Runtime);
}

// A function that finished once runs again on the context it kept; a
// failure there is reported as on a first call, and the next call runs
// afresh.
TEST(AngelScriptContext, AFailureOfARepeatedCallIsReportedAndTheNextCallRuns)
{
    // A script whose run(z) succeeds for 2 and 3 and fails for one chosen argument.
    struct Case
    {
        std::string source;
        // The value of z that makes the run fail; other arguments take the path that ends
        // normally.
        double failing;
        char const* text;
        // The time limit for this case. Rows that leave it out use 0.05; the last row sets 0 so
        // that the first budget check already stops the run.
        double seconds = 0.05;
    };
    // More lines than one budget check counts: a budget of 0 stops them at
    // the first check, and the short runs never reach one.
    std::string lines;
    // 300 statements in a row without a loop, so the stop in the last case depends on the amount
    // of code executed and not on finding a loop.
    for (int i = 0; i < 300; ++i)
        lines += "z++; ";
    Case const cases[] = {
        {"int run(int z) { return 6 / z; }", 0, "Divide by zero"},
        {"int run(int z) { while (z == 9) {} return 6 / z; }", 9, "script call stopped: ran past its 0.05 s budget"},
        // The loop is in the function it calls; without the budget it would
        // end after seconds and answer 0.
        {"int held(int z) { int n = 0; while (z == 9 && n < 400000000) n++; return z; }\n"
         "int run(int z) { return 6 / held(z); }",
         9, "script call stopped: ran past its 0.05 s budget"},
        {"int run(int z) { if (z == 7) { " + lines + "} return 6 / z; }", 7,
         "script call stopped: ran past its 0 s budget", 0.0},
    };
    for (Case const& c : cases)
    {
        // Each case sets its own limit, so each gets its own manager and an empty error list.
        ContextWorld world;
        world.manager->SetBudget({c.seconds, 536870912, 0.0005});
        ASSERT_EQ(world.Load(c.source), ErrorCode::Ok) << c.source;
        // Has to succeed first: 6 / 2 = 3. This run leaves the kept context on which the failing
        // call then runs.
        EXPECT_EQ(world.Number("run", {Variant::From<double>(2)}), 3.0) << c.source;
        EXPECT_EQ(world.Call("run", {Variant::From<double>(c.failing)}).Error(), ErrorCode::Internal) << c.source;
        // One report with the case's text: a failure on the kept context must be neither silent
        // nor reported twice.
        EXPECT_EQ(world.errors.texts, std::vector<std::string>{c.text}) << c.source;
        // 6 / 3 = 2 shows that no exception or spent budget from the failed run is carried into
        // the next call. The count below stays at 1 for the same reason.
        EXPECT_EQ(world.Number("run", {Variant::From<double>(3)}), 2.0) << c.source;
        EXPECT_EQ(world.errors.texts.size(), 1u) << c.source;
    }
}

// Scripts that try to catch the budget's stop with try/catch.
char const* const kCatchingLoops[] = {
    "void run() { while (true) { try { while (true) {} } catch {} } }",
    "void run() { try { while (true) {} } catch { while (true) {} } }",
    "void run() { int n = 0; while (true) { try { n++; array<int> a; a[n] = 1; } catch { n--; } } }",
};

TEST(AngelScriptContext, TryAndCatchCannotSwallowTheBudgetsStop)
{
    ContextWorld world;
    // A longer limit than in the other tests, which gives the scripts time to go through their
    // catch blocks many times before the stop comes.
    world.manager->SetBudget({0.3, 536870912, 0.0005});
    for (char const* source : kCatchingLoops)
    {
        world.errors = {};
        // 'after' is put in the same module to show below that its functions can still be called
        // once 'run' has been stopped.
        ASSERT_EQ(world.Load(std::string(source) + "\nint after() { return 7; }"), ErrorCode::Ok) << source;
        auto const start = std::chrono::steady_clock::now();
        core::Result<Variant, ErrorCode> const stopped = world.Call("run");
        double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A swallowed stop never returns; the bound only keeps the stop
        // prompt, with room for a loaded sanitizer run.
        EXPECT_LT(seconds, 1.5) << source;
        ASSERT_FALSE(stopped.HasValue()) << source;
        EXPECT_EQ(stopped.Error(), ErrorCode::Internal) << source;
        // However often the script catches and goes on, the host sees a single report, and it is
        // the budget's and not that of an error the script caught.
        EXPECT_EQ(world.errors.texts, std::vector<std::string>{"script call stopped: ran past its 0.3 s budget"})
            << source;
        ASSERT_EQ(world.errors.kinds.size(), 1u) << source;
        EXPECT_EQ(world.errors.kinds[0], ScriptErrorKind::Runtime) << source;
        EXPECT_EQ(world.Number("after"), 7.0) << source;
    }
}

TEST(AngelScriptContext, AWaitOutsideACoroutineEndsTheCallWithoutAMessage)
{
    ContextWorld world;
    // The assignment behind wait shows whether the script went on: 'reached' stays 0 if the call
    // ended at the wait.
    ASSERT_EQ(world.Load("int reached = 0; void pause() { wait(1); reached = 1; }"), ErrorCode::Ok);
    EXPECT_EQ(world.Call("pause").Error(), ErrorCode::Internal);
    // The call fails with Internal like one that throws, but without a report, so the code is the
    // caller's only sign.
    EXPECT_TRUE(world.errors.texts.empty());
    bool isNumber = false;
    EXPECT_EQ(ScriptNumbers::Of(world.script->GetGlobal(u8"reached"), isNumber), 0.0);
    // The ended call must not be left waiting as a coroutine that would be resumed later.
    EXPECT_TRUE(world.Manager().Coroutines().IsEmpty());
}

// ---- instances ----

TEST(AngelScriptContext, OneArgumentNeverChoosesTheCopyFactory)
{
    ContextWorld world;
    // The two constructors leave different sizes: 1 without arguments, 6 with the argument below.
    // The result therefore shows which of them ran.
    ASSERT_EQ(world.Load(R"(
class Box {
    double size = 0;
    Box() { size = 1; }
    Box(double s) { size = s; }
}
)"),
              ErrorCode::Ok);
    Variant args[] = {Variant::From<double>(6)};
    core::RefPtr<ScriptObject> box = world.script->CreateInstance(u8"Box", {args, 1});
    ASSERT_TRUE(box);
    // Copying is also a way to make a Box from one argument. A match on the argument count alone
    // could pick it and hand it a number where it needs a Box.
    EXPECT_EQ(testing::NumberOf(box->GetProperty(u8"size").Value()), 6.0);
    // An unknown class, a name that isn't a type and an argument count without a constructor each
    // give a null instance, and none of them adds a report.
    EXPECT_FALSE(world.script->CreateInstance(u8"Crate", {}));
    EXPECT_FALSE(world.script->CreateInstance(u8"not a type", {}));
    Variant two[] = {Variant::From<double>(1), Variant::From<double>(2)};
    EXPECT_FALSE(world.script->CreateInstance(u8"Box", {two, 2}));
    EXPECT_TRUE(world.errors.texts.empty());
}

TEST(AngelScriptContext, AConstructorThatThrowsGivesNoInstanceAndOneReport)
{
    ContextWorld world;
    ASSERT_EQ(world.Load("class Bad { Bad() { int z = 0; z = 1 / z; } }"), ErrorCode::Ok);
    // The caller gets null and not a half-built object; the cause is found in the error list
    // alone.
    EXPECT_FALSE(world.script->CreateInstance(u8"Bad", {}));
    EXPECT_EQ(world.errors.texts, std::vector<std::string>{"Divide by zero"});
}

// ---- bytecode ----

class BlobForms : public ::testing::TestWithParam<bool>
{
};

// The stored blob, written and read back through the binary or the XML form.
core::RefPtr<IScriptBlob> RoundTrip(IScriptManager& manager, IScriptBlob& blob, bool xml,
                                    core::Array<std::byte>* binaryBytes)
{
    // Starts from an empty blob of the same manager, so what it holds in the end can only have
    // come from the stored form.
    core::RefPtr<IScriptBlob> back = manager.CreateBlob();
    if (xml)
    {
        core::String text;
        {
            // The writer's scope ends before the text is parsed; the text itself lives outside the
            // scope.
            xml::XmlSerializer writer(core::DefaultAllocator());
            blob.Serialize(writer);
            EXPECT_TRUE(writer.IsPayloadOk());
            writer.GetOutput(text);
        }
        // Makes sure the bytecode was written under its name, so that reading back isn't merely an
        // empty blob answering without an error.
        EXPECT_NE(Text(text.View()).find("bytecode"), std::string::npos);
        xml::XmlDocument document(core::DefaultAllocator());
        EXPECT_EQ(document.Parse(text.View()), xml::XmlResult::Ok);
        xml::XmlSerializer reader(document);
        back->Serialize(reader);
        EXPECT_TRUE(reader.IsPayloadOk());
        return back;
    }
    core::MemoryStream stream(core::DefaultAllocator());
    {
        // The writer is gone before the bytes are copied and the stream is read.
        core::BinarySerializer writer(stream, core::SerializeMode::Write);
        blob.Serialize(writer);
    }
    // The binary branch hands its bytes to the caller; the XML branch returned earlier and leaves
    // the array as it was.
    for (std::byte const byte : stream.Bytes())
        binaryBytes->PushBack(byte);
    // Writing left the position behind the last byte, so reading has to start again from the
    // front.
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    core::BinarySerializer reader(stream, core::SerializeMode::Read);
    back->Serialize(reader);
    EXPECT_TRUE(reader.IsPayloadOk());
    return back;
}

// Runs once for each stored form. The bytecode is loaded straight from the blob and then, for the
// binary form, as part of a behaviour module in a second world that never saw the source.
TEST_P(BlobForms, ABlobRoundTripsAndLoadsDirectlyAndAsACookedClass)
{
    ContextWorld world;
    core::Result<core::RefPtr<IScriptBlob>, ErrorCode> compiled = world.manager->CompileToBlob(
        u8"class Cooked { int value() { return 41; } }\nint cooked() { return 42; }", u8"cooked.as");
    ASSERT_TRUE(compiled.HasValue());
    core::Array<std::byte> stored;
    core::RefPtr<IScriptBlob> back = RoundTrip(*world.manager, *compiled.Value(), GetParam(), &stored);
    // Compares sizes as a quick check for lost bytes; the calls below show that the content works.
    EXPECT_EQ(static_cast<AngelScriptScriptBlob&>(*back).Bytes().Size(),
              static_cast<AngelScriptScriptBlob&>(*compiled.Value()).Bytes().Size());
    ASSERT_EQ(world.script->LoadBlob(*back), ErrorCode::Ok);
    EXPECT_EQ(world.Number("cooked"), 42.0);
    core::RefPtr<ScriptObject> object = world.script->CreateInstance(u8"Cooked", {});
    ASSERT_TRUE(object);
    EXPECT_EQ(testing::NumberOf(object->Invoke(u8"value", {}).Value()), 41.0);

    // Only the binary round trip fills 'stored', so the XML run would have nothing to pass on
    // here.
    if (!GetParam())
    {
        // The binary stored form is what a cooked behaviour class carries.
        ContextWorld other;
        // The first entry has bytecode and no source, the second the reverse. The spans point into
        // 'stored', which must stay alive and unchanged until the module is loaded.
        BehaviorModuleClass const classes[] = {
            {u8"cooked.as", {}, {}, {stored.Data(), stored.Size()}},
            {u8"source.as", u8"int fromSource() { return 43; }", {}, {}},
        };
        ASSERT_EQ(other.script->LoadBehaviorModule({classes, 2}, u8"behaviors#1"), ErrorCode::Ok)
            << (other.errors.texts.empty() ? "" : other.errors.texts[0]);
        EXPECT_EQ(other.Number("fromSource"), 43.0);
        EXPECT_EQ(other.Number("cooked"), 42.0);
        // The bytecode becomes a module of its own with the next number, placed before the one
        // built from source. The given name goes to the source module, and the functions of both
        // are found.
        EXPECT_EQ(ModuleNames(other.Context()), (std::vector<std::string>{"ctx0:0", "behaviors#1"}));
    }
}

// Bool() yields false and true, which the lambda names Binary and Xml in the test output.
INSTANTIATE_TEST_SUITE_P(Forms, BlobForms, ::testing::Bool(),
                         [](::testing::TestParamInfo<bool> const& info) { return info.param ? "Xml" : "Binary"; });

TEST(AngelScriptContext, BadBytecodeAndEmptyBlobsAreRefused)
{
    ContextWorld world;
    core::RefPtr<IScriptBlob> empty = world.manager->CreateBlob();
    EXPECT_EQ(world.script->LoadBlob(*empty), ErrorCode::InvalidArgument);
    // An empty blob is turned away by its error code without a report.
    EXPECT_TRUE(world.errors.texts.empty());
    std::byte const garbage[] = {std::byte{1}, std::byte{2}, std::byte{3}};
    EXPECT_EQ(world.Context().LoadClassBytecode({garbage, 3}), ErrorCode::InvalidArgument);
    // The bytecode entry comes first and the source entry is sound on its own, so if 'never' is
    // missing afterwards, that is due to the failure before it.
    BehaviorModuleClass const classes[] = {
        {u8"bad.as", {}, {}, {garbage, 3}},
        {u8"never.as", u8"int never() { return 1; }", {}, {}},
    };
    EXPECT_EQ(world.script->LoadBehaviorModule({classes, 2}, u8"behaviors#2"), ErrorCode::InvalidArgument);
    EXPECT_FALSE(world.script->HasFunction(u8"never")) << "source classes after a failed cooked one are not built";
}

TEST(AngelScriptContext, BehaviourModulesNameTheirSectionsAfterTheClasses)
{
    ContextWorld world;
    ScriptSection const includes[] = {{u8"shared.as", u8"int shared() { return 5; }"}};
    BehaviorModuleClass const classes[] = {
        {u8"Mover.as", u8"class Mover { int speed() { return shared(); } }", {includes, 1}, {}},
        {u8"", u8"\nclass Broken { int f() { return nope; } }", {}, {}},
    };
    EXPECT_EQ(world.script->LoadBehaviorModule({classes, 2}, u8"behaviors#7"), ErrorCode::InvalidArgument);
    ASSERT_FALSE(world.errors.sections.empty());
    // A class without a name is reported under the name of the module it is built into.
    EXPECT_EQ(world.errors.sections[0], "behaviors#7");
    EXPECT_EQ(world.errors.lines[0], 2);
    // With the count cut to 1, the class that does not compile is left out and the load succeeds,
    // right after the failed one.
    EXPECT_EQ(world.script->LoadBehaviorModule({classes, 1}, u8"behaviors#8"), ErrorCode::Ok);
    // An empty list of classes counts as success and must not disturb the module loaded before it.
    EXPECT_EQ(world.script->LoadBehaviorModule({}, u8"behaviors#9"), ErrorCode::Ok);
    core::RefPtr<ScriptObject> mover = world.script->CreateInstance(u8"Mover", {});
    ASSERT_TRUE(mover);
    // 'speed' calls a function from the class's include section, so the 5 shows that includes are
    // built along with the class.
    EXPECT_EQ(testing::NumberOf(mover->Invoke(u8"speed", {}).Value()), 5.0);
}

} // namespace
} // namespace foundation::script::angelscript
