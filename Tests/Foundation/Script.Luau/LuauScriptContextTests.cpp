/*
 * Loads chunks, calls script functions and moves globals through a scripting context, then
 * compares what comes back with exact expectations. Most tests define functions with Define, run
 * them with Call and read errors, the recording handler. A failure has two outlets that are
 * checked together: the ErrorCode goes to the caller, while kind, section, text, line and stack go
 * to the handler. Reports pile up in errors across calls, so a test either clears the list or
 * counts on from what is already there. A test that needs a second or a fresh context takes it
 * from MakeContext.
 */
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Support/LuauContextFixture.h"

#include <chrono>
#include <string>
#include <vector>

namespace foundation::script::testing
{
namespace
{

using core::ErrorCode;
using core::Variant;

using LuauContext = LuauContextFixture;

TEST_F(LuauContext, ASyntaxErrorIsOneCompileErrorWithTheSectionAndLine)
{
    EXPECT_EQ(context->Load(View("local a = 1\nlocal b = = 2\n"), u8"Broken", {}), ErrorCode::InvalidArgument);
    ASSERT_EQ(errors.errors.size(), 1u);
    EXPECT_EQ(errors.errors[0].kind, ScriptErrorKind::Compile);
    EXPECT_EQ(errors.errors[0].section, "Broken");
    EXPECT_EQ(errors.errors[0].line, 2);
    // rfind with position 0 matches only at the start, so this is a prefix test; the parser's own
    // wording after "Broken:2:" is left open.
    EXPECT_EQ(errors.errors[0].text.rfind("Broken:2:", 0), 0u) << errors.errors[0].text;
}

TEST_F(LuauContext, ATopLevelErrorIsUnknownWithARuntimeReport)
{
    // The chunk compiles and fails while running, so the code is Unknown; text that does not
    // compile gives InvalidArgument. Callers can tell the two apart by the code alone.
    EXPECT_EQ(context->Load(View("before = 1\nerror(\"x\")\nafter = 1"), u8"Chunk", {}), ErrorCode::Unknown);
    ASSERT_EQ(errors.errors.size(), 1u);
    EXPECT_EQ(errors.errors[0].kind, ScriptErrorKind::Runtime);
    EXPECT_EQ(errors.errors[0].section, "Chunk");
    EXPECT_EQ(errors.errors[0].text, "Chunk:2: x");
    EXPECT_EQ(errors.errors[0].line, 2);
    // What ran before the error stays; globals are shared by later chunks.
    EXPECT_EQ(NumberOf(context->GetGlobal(u8"before")), 1.0);
    EXPECT_TRUE(context->GetGlobal(u8"after").IsEmpty());
}

TEST_F(LuauContext, AChunksTopLevelRunsUnderTheBudgetAndCannotYield)
{
    SetBudgetSeconds(0.2);
    // A chunk's top level is script code like a called function, so an endless loop here has to be
    // stopped by the same budget or Load would never return.
    EXPECT_EQ(context->Load(View("local n = 0\nwhile true do n += 1 end"), u8"Spin", {}), ErrorCode::Unknown);
    EXPECT_EQ(context->Load(View("coroutine.yield()"), u8"Yield", {}), ErrorCode::Unknown);
    // One report from each failed load, in the order of the loads; the checks below index both
    // entries, hence the ASSERT.
    ASSERT_EQ(errors.errors.size(), 2u);
    EXPECT_EQ(errors.errors[0].text, "Spin:2: script call stopped: ran past its 0.2 s budget");
    EXPECT_EQ(errors.errors[1].section, "Yield");
    EXPECT_EQ(errors.errors[1].kind, ScriptErrorKind::Runtime);
}

// One row of the table below: a script that defines run, and the exact report its stop must leave.
struct SwallowedStop
{
    char const* source;
    char const* message;
};

// Scripts that catch the budget's stop, on one line each so the message
// names line 1 (the place it first stopped).
SwallowedStop const kSwallowedStops[] = {
    {"function run() while true do pcall(function() while true do end end) end end",
     "test:1: script call stopped: ran past its 0.3 s budget"},
    {"function run() return xpcall(function() while true do end end, function() while true do end end) end",
     "test:1: script call stopped: ran past its 0.3 s budget"},
    {"function run() local ok = xpcall(function() error('x') end, function() while true do end end) return ok end",
     "test:1: script call stopped: ran past its 0.3 s budget"},
    {"function run() return pcall(function() while true do end end) end",
     "test:1: script call stopped: ran past its 0.3 s budget"},
    {"function run() while true do pcall(coroutine.wrap(function() while true do end end)) end end",
     "test:1: script call stopped: ran past its 0.3 s budget"},
    {"function run() while true do local ok, e = pcall(function() while true do end end) error(e) end end",
     "test:1: script call stopped: ran past its 0.3 s budget"},
};

// A stop raised as an ordinary error could be caught by pcall or xpcall, and the script would run
// on. The rows try this with a retry loop, an error handler that spins itself, a coroutine, and
// the caught error raised again. In the row that returns pcall's result, a swallowed stop would
// show as a successful call with the value false.
TEST_F(LuauContext, AScriptCannotSwallowTheBudgetsStop)
{
    SetBudgetSeconds(0.3);
    for (SwallowedStop const& row : kSwallowedStops)
    {
        errors.errors.clear();
        Define(std::string(row.source) + "\nfunction after() return 7 end");
        auto const start = std::chrono::steady_clock::now();
        core::Result<Variant, ErrorCode> const stopped = Call("run");
        double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A swallowed stop never returns; the bound only keeps the stop
        // prompt, with room for a loaded sanitizer run.
        EXPECT_LT(seconds, 1.5) << row.source;
        ASSERT_FALSE(stopped.HasValue()) << row.source;
        EXPECT_EQ(stopped.Error(), ErrorCode::Unknown) << row.source;
        // Exactly one report, however often the script caught the stop and ran into it again
        // before the call ended.
        ASSERT_EQ(errors.errors.size(), 1u) << row.source;
        EXPECT_EQ(errors.errors[0].kind, ScriptErrorKind::Runtime) << row.source;
        EXPECT_EQ(errors.errors[0].text, row.message) << row.source;
        // The next call has a budget of its own.
        core::Result<Variant, ErrorCode> const next = Call("after");
        ASSERT_TRUE(next.HasValue()) << row.source;
        EXPECT_EQ(NumberOf(next.Value()), 7.0) << row.source;
        EXPECT_EQ(errors.errors.size(), 1u) << row.source;
    }
}

TEST_F(LuauContext, CallsGiveTheFirstResultOrNothingAndNotFoundWithoutAReport)
{
    // echo answers with the number of its arguments first, because Call hands back just the first
    // result.
    Define("notAFunction = {}\n"
           "function several() return 'first', 'second' end\n"
           "function nothing() end\n"
           "function echo(...) return select('#', ...), ... end\n");
    // A global that is no function and a global that does not exist get the same answer. Neither
    // is a script error, so the handler hears nothing.
    EXPECT_EQ(Call("notAFunction").Error(), ErrorCode::NotFound);
    EXPECT_EQ(Call("missing").Error(), ErrorCode::NotFound);
    EXPECT_TRUE(errors.errors.empty());
    EXPECT_EQ(TextOf(Call("several").Value()), "first");
    auto const nothing = Call("nothing");
    // A function without results still succeeds: the result has a value, and that value is an
    // empty Variant.
    ASSERT_TRUE(nothing.HasValue());
    EXPECT_TRUE(nothing.Value().IsEmpty());
    // The empty Variant in the middle arrives as nil and keeps its place, so select('#', ...)
    // counts 3 arguments and not 2.
    EXPECT_EQ(NumberOf(Call("echo", {Variant::From(1), Variant(), Variant::From(3.5)}).Value()), 3.0);
    EXPECT_TRUE(context->HasFunction(u8"several"));
    EXPECT_FALSE(context->HasFunction(u8"notAFunction"));
    // A name is cut at an embedded zero byte.
    EXPECT_TRUE(context->HasFunction(core::StringView(u8"nothing\0tail", 12)));
}

// A handler that calls back into the context it hears from.
class CallingBackHandler final : public IScriptErrorHandler
{
public:
    // Stores the text of the failure, then makes a nested call from inside the report.
    void OnError(ScriptError const& error) override
    {
        texts.push_back(Text(error.text));
        auto const result = context->Call(u8"recover", {});
        // recover returns 7, so -1 can only mean that the nested call failed.
        recovered.push_back(result.HasValue() ? NumberOf(result.Value()) : -1.0);
    }

    // Not owned and used without a null check: it has to be set before the handler is installed.
    LuauScriptContext* context = nullptr;
    std::vector<std::string> texts;
    std::vector<double> recovered;
};

TEST_F(LuauContext, AnErrorHandlerMayCallTheContextWhileAFailedCallIsReported)
{
    Define("function fails() error('x') end\n"
           "function yields() coroutine.yield() end\n"
           "function recover() return 7 end\n"
           "function answer() return 42 end\n");
    CallingBackHandler handler;
    handler.context = context.Get();
    context->SetErrorHandler(&handler);
    // Both kinds of failure are reported through the handler, an error and a yield, and the last
    // "fails" follows a yield. After each one a plain call has to work, so neither the failure nor
    // the nested call may leave anything behind that disturbs the next.
    for (char const* failing : {"fails", "yields", "fails"})
    {
        EXPECT_EQ(Call(failing).Error(), ErrorCode::Unknown) << failing;
        auto const next = Call("answer");
        ASSERT_TRUE(next.HasValue()) << failing;
        EXPECT_EQ(NumberOf(next.Value()), 42.0) << failing;
    }
    // The local handler is taken out before it goes out of scope; otherwise the context would keep
    // a pointer to a dead object.
    context->SetErrorHandler(&errors);
    ASSERT_EQ(handler.texts.size(), 3u);
    EXPECT_EQ(handler.texts[0], "test:1: x");
    EXPECT_EQ(handler.texts[1], "script call yielded outside a coroutine");
    EXPECT_EQ(handler.recovered, (std::vector<double>{7.0, 7.0, 7.0}));
}

// A call may give its thread other globals; the next call finds its
// function among the context's globals still.
TEST_F(LuauContext, ACallGivingItsThreadOtherGlobalsLeavesTheNextCallsLookUpAlone)
{
    // setfenv(0, ...) replaces the globals table of the running thread. The replacement has an
    // answer of its own that returns 1, so a look-up that went through the thread's table would
    // show as 1 instead of 42.
    Define("function swap() setfenv(0, {answer = function() return 1 end}) return 0 end\n"
           "function answer() return 42 end\n");
    for (int round = 0; round < 3; ++round)
    {
        ASSERT_TRUE(Call("swap").HasValue()) << round;
        auto const next = Call("answer");
        ASSERT_TRUE(next.HasValue()) << round;
        EXPECT_EQ(NumberOf(next.Value()), 42.0) << round;
    }
}

TEST_F(LuauContext, AFailingCallReportsItsStackInnermostFirst)
{
    Define("local function deepest()\n"
           "  error('deep')\n"
           "end\n"
           "function middle()\n"
           "  deepest()\n"
           "end\n"
           "function top()\n"
           "  middle()\n"
           "  return 1\n"
           "end\n",
           "Stack");
    EXPECT_EQ(Call("top").Error(), ErrorCode::Unknown);
    ASSERT_EQ(errors.errors.size(), 1u);
    RecordingErrorHandler::Entry const& error = errors.errors[0];
    // For a call the section is the name of the called function, while the text still names the
    // chunk and the line that raised the error.
    EXPECT_EQ(error.section, "top");
    EXPECT_EQ(error.text, "Stack:2: deep");
    // Three script functions were active, and the built-in error function is not counted as a
    // frame.
    ASSERT_EQ(error.stack.size(), 3u);
    EXPECT_EQ(Text(error.stack[0].section.View()), "Stack");
    EXPECT_EQ(Text(error.stack[0].function.View()), "deepest");
    EXPECT_EQ(error.stack[0].line, 2);
    EXPECT_EQ(Text(error.stack[1].function.View()), "middle");
    EXPECT_EQ(error.stack[1].line, 5);
    // Lua takes a function's name from the code that calls it. top was called by the engine and
    // not from a script line, so it has no name and shows as "?".
    EXPECT_EQ(Text(error.stack[2].function.View()), "?");
    EXPECT_EQ(error.stack[2].line, 8);

    // The stack belongs to that failure only.
    EXPECT_EQ(context->Load(View("error('again')"), u8"Other", {}), ErrorCode::Unknown);
    EXPECT_TRUE(errors.errors.back().stack.empty());
}

// The second call of a name may take a shorter way than the first; both
// must answer and report alike.
struct RepeatedCall
{
    char const* source;
    char const* function;
    std::vector<Variant> args;
};

// Runs each row three times and turns answer and reports into strings, so that any difference
// between the first call and a later one shows up as unequal text. The test compares attempts with
// each other and does not say which answer is right.
TEST_F(LuauContext, RepeatedCallsOfANameAnswerAndReportAlike)
{
    // Two rows loop for ever and spend the whole budget on each of three attempts, so the limit is
    // kept low: about 0.6 s in total.
    SetBudgetSeconds(0.1);
    std::vector<RepeatedCall> const rows = {
        {"function f(a, b) return a + b end", "f", {Variant::From(2), Variant::From(3.5)}},
        {"function f(flag, none) return not flag, none end", "f", {Variant::From(true), Variant()}},
        {"function f() return 'text' end", "f", {}},
        {"function f() return function() end end", "f", {}},
        {"local function inner() error('deep') end\nfunction f() inner() end", "f", {}},
        {"function f() error({}) end", "f", {}},
        {"function f() return pcall(function() while true do end end) end", "f", {}},
        {"function f() while true do end end", "f", {}},
        {"function f(text) return text end", "f", {Variant::From(core::String(u8"words"))}},
        {"setmetatable(_G, { __index = function(_, key) return function() return key end end })", "viaIndex", {}},
    };
    for (RepeatedCall const& row : rows)
    {
        // The rows share one context, and f is defined anew for each. The last row puts a
        // metatable on _G that stays in force; any row placed after it would find a function under
        // every missing name.
        Define(row.source);
        std::vector<std::string> answers;
        std::vector<std::string> reports;
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            errors.errors.clear();
            core::Result<Variant, ErrorCode> const result = Call(row.function, row.args);
            // A failure becomes "error " and the number of its code. A value becomes "value " with
            // its text and number, so the row adding 2 and 3.5 ends in "/5.500000"; an empty
            // result becomes "value empty".
            std::string answer = result.HasValue() ? "value " : "error " + std::to_string(int(result.Error()));
            if (result.HasValue())
                answer += result.Value().IsEmpty() ? "empty" : TextOf(result.Value()) + "/" + std::to_string(NumberOf(result.Value()));
            answers.push_back(answer);
            // Each entry adds section, text, line and stack depth. The row whose inner function
            // raises 'deep' gives "f|test:1: deep|1|2;", and an attempt without reports leaves the
            // string empty.
            std::string report;
            for (RecordingErrorHandler::Entry const& error : errors.errors)
                report += error.section + "|" + error.text + "|" + std::to_string(error.line) + "|" +
                          std::to_string(error.stack.size()) + ";";
            reports.push_back(report);
        }
        EXPECT_EQ(answers[1], answers[0]) << row.source;
        EXPECT_EQ(answers[2], answers[0]) << row.source;
        EXPECT_EQ(reports[1], reports[0]) << row.source;
        EXPECT_EQ(reports[2], reports[0]) << row.source;
    }
}

// Repeated calls find a function by its name among the names called
// before: names of one size that differ in a single byte, at its start, in
// its middle or at its end, each reach their own function. Each group fits
// among the names a context keeps, in a context of its own; the missing
// names share their first and last bytes with two names called already.
struct NameGroup
{
    // The position of a name in this list is also the number its function returns.
    std::vector<std::string> names;
    // Names that are called but never defined.
    std::vector<std::string> missing;
};

TEST_F(LuauContext, RepeatedCallsOfNamesDifferingInOneByteReachTheirOwnFunctions)
{
    std::vector<NameGroup> const groups = {
        {{"", "a", "b", "ab", "aX", "abc", "abd", "aXc", "xbc", "abcd", "abce", "aXcd", "abcdefg", "abcxefg",
          "abcdefgh", "abcdefgX"},
         {}},
        {{"abcdefghi", "abcdefghX", "abcdefghijklmno", "abcdefgXijklmno", "abcdefghijklmnop", "abcdefghijklmnoq",
          "abcdefghijklmnopq", "abcdefghXjklmnopq", "abcdefghijklmnopqr", "abcdefghiXklmnopqr",
          "abcdefghijklmnopqrstuvwxyz", "abcdefghijklmXopqrstuvwxyz"},
         {"abcdefghYjklmnopq", "abcdefghiYklmnopqr"}},
    };
    for (NameGroup const& group : groups)
    {
        // A new context drops the functions of the group before, along with whatever the old
        // context kept about called names.
        context = MakeContext();
        std::string source;
        // Indexing _G with a quoted string also works for the empty name, which could not be
        // written as an identifier. "ab" is at position 3, so its line reads _G['ab'] = function()
        // return 3 end.
        for (std::size_t i = 0; i < group.names.size(); ++i)
            source += "_G['" + group.names[i] + "'] = function() return " + std::to_string(i) + " end\n";
        Define(source);
        // Round 0 calls the names for the first time; rounds 1 and 2 repeat them once the whole
        // group has been called.
        for (int round = 0; round < 3; ++round)
        {
            for (std::size_t i = 0; i < group.names.size(); ++i)
            {
                auto const result = Call(group.names[i]);
                ASSERT_TRUE(result.HasValue()) << "'" << group.names[i] << "' round " << round;
                EXPECT_EQ(NumberOf(result.Value()), double(i)) << "'" << group.names[i] << "' round " << round;
            }
            // "abcdefghYjklmnopq" differs from two defined names of 17 bytes only in its ninth
            // byte. A comparison that looked just at the length and both ends would run one of
            // their functions instead of answering NotFound.
            for (std::string const& missing : group.missing)
                EXPECT_EQ(Call(missing).Error(), ErrorCode::NotFound) << missing << " round " << round;
        }
    }
    EXPECT_TRUE(errors.errors.empty());
}

TEST_F(LuauContext, AYieldOutsideACoroutineFailsTheCallAndTheNextCallWorks)
{
    Define("function suspend() coroutine.yield(1) return 2 end\nfunction fine() return 'ok' end");
    // suspend is called twice on purpose. If the second call went on with the suspended thread of
    // the first, it would return 2 instead of failing with the same report.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        EXPECT_EQ(Call("suspend").Error(), ErrorCode::Unknown);
        ASSERT_EQ(errors.errors.size(), static_cast<std::size_t>(attempt + 1));
        EXPECT_EQ(errors.errors.back().text, "script call yielded outside a coroutine");
        EXPECT_EQ(errors.errors.back().section, "suspend");
        EXPECT_EQ(TextOf(Call("fine").Value()), "ok");
    }
}

TEST_F(LuauContext, CreateInstanceGivesNullForEveryMisshapedClass)
{
    Define("Numbered = { new = function() return 5 end }\n"
           "Empty = {}\n"
           "NotATable = 3\n"
           "Raising = { new = function() error('no') end }\n"
           "Shape = {}\n"
           "Shape.__index = Shape\n"
           "function Shape.new(side) return setmetatable({ side = side }, Shape) end\n"
           "Derived = setmetatable({}, { __index = Shape })\n",
           "Classes");
    // The first class has a new that returns a number instead of an object, the second has no new,
    // the third is no table and the last does not exist. These count as misshapen classes, not as
    // script errors, so nothing is reported.
    EXPECT_FALSE(context->CreateInstance(u8"Numbered", {}));
    EXPECT_FALSE(context->CreateInstance(u8"Empty", {}));
    EXPECT_FALSE(context->CreateInstance(u8"NotATable", {}));
    EXPECT_FALSE(context->CreateInstance(u8"Missing", {}));
    EXPECT_TRUE(errors.errors.empty());
    // Here script code ran and raised an error, so the null result comes with a report that has
    // the class name as its section.
    EXPECT_FALSE(context->CreateInstance(u8"Raising", {}));
    ASSERT_EQ(errors.errors.size(), 1u);
    EXPECT_EQ(errors.errors[0].section, "Raising");
    EXPECT_EQ(errors.errors[0].text, "Classes:4: no");

    // "new" is found through the class table's __index and called without
    // the class table.
    Variant side[] = {Variant::From(4)};
    core::RefPtr<ScriptObject> shape = context->CreateInstance(u8"Derived", SpanOf(side));
    ASSERT_TRUE(shape);
    // Shape.new stores its first parameter as side. Reading 4 back shows that the caller's
    // argument came first; with the class table passed ahead of it, side would hold that table.
    EXPECT_EQ(NumberOf(shape->GetProperty(u8"side").Value()), 4.0);
}

TEST_F(LuauContext, LoadBehaviorModuleLoadsEachClassUntilTheFirstFailure)
{
    BehaviorModuleClass classes[3];
    classes[0].sourceName = u8"First";
    classes[0].source = u8"first = true";
    classes[1].sourceName = u8"Second";
    classes[1].source = u8"second = = true";
    classes[2].sourceName = u8"Third";
    classes[2].source = u8"third = true";
    // The classes load in array order. The second does not compile, so the call ends with that
    // class's code and the third is not tried.
    EXPECT_EQ(context->LoadBehaviorModule(SpanOf(classes), u8"behaviors#1"), ErrorCode::InvalidArgument);
    // A failed module is not rolled back: what the first class set stays in the globals.
    EXPECT_TRUE(context->GetGlobal(u8"first").Is<bool>());
    EXPECT_TRUE(context->GetGlobal(u8"third").IsEmpty());
    ASSERT_EQ(errors.errors.size(), 1u);
    EXPECT_EQ(errors.errors[0].section, "Second");
    // A module without classes has nothing that could fail and is Ok.
    EXPECT_EQ(context->LoadBehaviorModule({}, u8"behaviors#2"), ErrorCode::Ok);
}

TEST_F(LuauContext, ACookedClassLoadsItsStoredBytecode)
{
    auto blob = manager->CompileToBlob(u8"cooked = 'from bytecode'", u8"Cooked");
    ASSERT_TRUE(blob.HasValue());
    core::MemoryStream stream(core::DefaultAllocator());
    {
        // The writer lives in a block of its own, so it is gone before the stream's bytes are
        // taken below.
        core::BinarySerializer writer(stream, core::SerializeMode::Write);
        blob.Value()->Serialize(writer);
    }
    BehaviorModuleClass cooked;
    cooked.sourceName = u8"Cooked";
    // This text is not valid Luau. If the source were compiled in spite of the stored bytecode,
    // the load would fail instead of giving Ok.
    cooked.source = u8"this source is not used";
    // These bytes are the blob's serialized record, not bare bytecode. The field is a span over
    // them, so the stream has to outlive the load.
    cooked.bytecode = stream.Bytes();
    EXPECT_EQ(context->LoadBehaviorModule(core::Span<BehaviorModuleClass const>(&cooked, 1), u8"behaviors#1"),
              ErrorCode::Ok);
    EXPECT_EQ(TextOf(context->GetGlobal(u8"cooked")), "from bytecode");

    // A record that does not read, and bytes that are no bytecode of this
    // engine, are load failures; the second has no line.
    std::byte const damaged[] = {std::byte{9}, std::byte{0}};
    cooked.bytecode = core::Span<std::byte const>(damaged, 2);
    EXPECT_EQ(context->LoadBehaviorModule(core::Span<BehaviorModuleClass const>(&cooked, 1), u8"behaviors#2"),
              ErrorCode::InvalidArgument);
    core::RefPtr<IScriptBlob> foreign = manager->CreateBlob();
    // Only the backend's own blob type can be given raw bytes, hence the cast; 12 is the length of
    // the text without its ending zero.
    static_cast<LuauScriptBlob&>(*foreign).SetBytecode("not bytecode", 12);
    EXPECT_EQ(context->LoadBlob(*foreign), ErrorCode::InvalidArgument);
    ASSERT_EQ(errors.errors.size(), 2u);
    // A class failure is reported under its sourceName. LoadBlob gets no name from its caller and
    // reports as "blob".
    EXPECT_EQ(errors.errors[0].section, "Cooked");
    EXPECT_EQ(errors.errors[1].section, "blob");
    EXPECT_EQ(errors.errors[1].text, "blob: this is not bytecode of this engine's compiler");
    EXPECT_EQ(errors.errors[1].line, -1);
}

// LuaJIT does not verify bytecode, so it is taken only from blobs and
// cooked classes: handed in as source text (or to loadstring) it is refused.
TEST_F(LuauContext, BytecodeGivenAsSourceTextIsRefused)
{
    auto blob = manager->CompileToBlob(u8"smuggled = true", u8"Smuggled");
    ASSERT_TRUE(blob.HasValue());
    core::Span<std::byte const> const bytes = static_cast<LuauScriptBlob&>(*blob.Value()).Bytecode();
    // A view with an explicit length, since bytecode can contain zero bytes. It points into the
    // blob's memory, so the blob has to stay alive while the view is used.
    core::StringView const asText(reinterpret_cast<char8_t const*>(bytes.Data()), bytes.Size());
    EXPECT_EQ(context->Load(asText, u8"Smuggled", {}), ErrorCode::InvalidArgument);
    context->SetGlobal(u8"bytes", Variant::From(core::String(asText)));
    // When loadstring refuses its input it returns nil and a message. The function therefore
    // returns true exactly when no function came back.
    Define("function viaLoadstring() return (loadstring(bytes)) == nil end");
    EXPECT_TRUE(context->GetGlobal(u8"smuggled").IsEmpty());
    auto const refused = Call("viaLoadstring");
    ASSERT_TRUE(refused.HasValue());
    // The type test comes first because Data() may be read as a bool only if the Variant holds
    // one.
    EXPECT_TRUE(refused.Value().Is<bool>() && *static_cast<bool const*>(refused.Value().Data()));
    EXPECT_TRUE(context->GetGlobal(u8"smuggled").IsEmpty());
}

// A blob type the Luau backend did not create, so it has no bytecode to offer. LoadBlob has to
// notice this before treating it as its own type.
class ForeignBlob final : public IScriptBlob
{
public:
    void Serialize(core::ISerializer&) override {}
};

TEST_F(LuauContext, EmptyAndForeignBlobsAreRefusedWithoutAReport)
{
    core::RefPtr<IScriptBlob> empty = manager->CreateBlob();
    EXPECT_EQ(context->LoadBlob(*empty), ErrorCode::InvalidArgument);
    ForeignBlob foreign;
    EXPECT_EQ(context->LoadBlob(foreign), ErrorCode::InvalidArgument);
    // Both are turned down on what they are, before there is any bytecode to load. Bytes that are
    // present but wrong do get a report, as the test of the cooked class shows.
    EXPECT_TRUE(errors.errors.empty());

    auto blob = manager->CompileToBlob(u8"fromBlob = 1\nerror('in blob')", u8"Named");
    ASSERT_TRUE(blob.HasValue());
    EXPECT_EQ(context->LoadBlob(*blob.Value()), ErrorCode::Unknown);
    ASSERT_EQ(errors.errors.size(), 1u);
    // The blob was compiled under the name "Named", yet section and text both say "blob": the name
    // given at load time is the one that counts.
    EXPECT_EQ(errors.errors[0].section, "blob");
    EXPECT_EQ(errors.errors[0].text, "blob:2: in blob");
}

TEST_F(LuauContext, ErrorLinesComeFromTheFirstColonDigitsColonRun)
{
    struct Case
    {
        char const* message;
        core::i32 line;
    };
    // A line number needs digits alone between two colons. In "chunk:1a:7: later" the run "1a" is
    // passed over and 7 is found, while "chunk:12" has no closing colon and gives -1. A number too
    // large for the type ends at 2147483647 instead of wrapping round.
    Case const cases[] = {
        {"chunk:12:text", 12},
        {"chunk:name:text", -1},
        {"chunk:12", -1},
        {"chunk:1a:7: later", 7},
        {"[string \"a\"]:3: x", 3},
        {":", -1},
        {"", -1},
        {"no colon at all", -1},
        {"a:99999999999999:b", 2147483647},
    };
    for (Case const& c : cases)
        EXPECT_EQ(LuauScriptContext::MessageLine(View(c.message)), c.line) << c.message;

    // No line is passed in; ReportError reads the 12 out of the message itself.
    context->ReportError(ScriptErrorKind::Runtime, u8"section", u8"chunk:12:text", {});
    ASSERT_EQ(errors.errors.size(), 1u);
    EXPECT_EQ(errors.errors[0].line, 12);
    EXPECT_EQ(errors.errors[0].section, "section");
}

TEST_F(LuauContext, WithoutAHandlerOnlyTheMessageReachesStandardError)
{
    context->SetErrorHandler(nullptr);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(context->Load(View("error('to the console')"), u8"Console", {}), ErrorCode::Unknown);
    // Reading the captured text also ends the capture. The comparison is exact, so a section, kind
    // or stack printed beside the message would fail it.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Console:1: to the console\n");
}

TEST_F(LuauContext, OffersLuausLibraryWithoutNewproxyOrWhatScriptsMustNotReach)
{
    // A nil value creates no table entry, so the loop visits just those forbidden names that do
    // exist and collects them. Despite its name, the list called missing has to stay empty.
    Define("function probe()\n"
           "  local missing = {}\n"
           "  for name, value in { newproxy = newproxy, io = io, package = package, require = require,\n"
           "                       load = load, dofile = dofile, ffi = ffi, jit = jit, execute = os.execute,\n"
           "                       getenv = os.getenv, sethook = debug.sethook, getinfo = debug.getinfo } do\n"
           "    table.insert(missing, name)\n"
           "  end\n"
           "  local present = type(print) == 'function' and type(pcall) == 'function' and\n"
           "    type(string.format) == 'function' and type(math.floor) == 'function' and\n"
           "    type(table.insert) == 'function' and type(coroutine.wrap) == 'function' and\n"
           "    type(typeof) == 'function' and type(vector.create) == 'function' and\n"
           "    type(os.clock) == 'function' and type(debug.traceback) == 'function' and\n"
           "    type(bit32.band) == 'function' and type(utf8.char) == 'function'\n"
           "  return present and #missing == 0\n"
           "end");
    EXPECT_TRUE(Call("probe").Value().Is<bool>());
    EXPECT_TRUE(*static_cast<bool const*>(Call("probe").Value().Data()));
}

TEST_F(LuauContext, AGlobalsTableWithFailingMetamethodsFailsTheAccessNotTheProcess)
{
    // __index and __newindex run only for keys the table lacks, so the accesses below use names
    // that were never defined.
    Define("setmetatable(_G, {\n"
           "  __index = function(_, key) error('no global ' .. key) end,\n"
           "  __newindex = function(_, key) error('read-only: ' .. key) end,\n"
           "})",
           "Strict");
    EXPECT_FALSE(context->HasFunction(u8"missing"));
    // Unknown and not NotFound: the look-up itself raised an error, so whether the name exists was
    // never settled.
    EXPECT_EQ(Call("missing").Error(), ErrorCode::Unknown);
    EXPECT_TRUE(context->GetGlobal(u8"missing").IsEmpty());
    context->SetGlobal(u8"fresh", Variant::From(1));
    EXPECT_FALSE(context->CreateInstance(u8"Missing", {}));
    ASSERT_EQ(errors.errors.size(), 5u);
    EXPECT_EQ(errors.errors[0].text, "Strict:2: no global missing");
    EXPECT_EQ(errors.errors[0].section, "missing");
    EXPECT_EQ(errors.errors[3].text, "Strict:3: read-only: fresh");
    EXPECT_EQ(errors.errors[4].section, "Missing");
}

TEST_F(LuauContext, AGlobalsMetamethodThatNeverEndsIsHeldToTheBudget)
{
    Define("setmetatable(_G, { __index = function() while true do end end })");
    SetBudgetSeconds(0.2);
    // Even a plain question about a name can run script code through __index. Without a budget on
    // the look-up, this line would never return.
    EXPECT_FALSE(context->HasFunction(u8"missing"));
    ASSERT_EQ(errors.errors.size(), 1u);
    EXPECT_EQ(errors.errors[0].text, "test:1: script call stopped: ran past its 0.2 s budget");
}

TEST_F(LuauContext, ADestroyedContextsDelegatesAnswerInternalAndOtherContextsRunOn)
{
    core::RefPtr<LuauScriptContext> other = MakeContext();
    ASSERT_EQ(other->Load(View("function twice(x) return x * 2 end"), u8"Other", {}), ErrorCode::Ok);
    ASSERT_EQ(context->Load(View("function twice(x) return x * 2 end"), u8"Mine", {}), ErrorCode::Ok);
    Variant const mine = context->GetGlobal(u8"twice");
    Variant const theirs = other->GetGlobal(u8"twice");
    // These are plain pointers into objects that the two Variants keep alive, so the Variants must
    // stay in scope until the last Invoke.
    auto* myDelegate = mine.AsObject<IScriptDelegate>();
    auto* theirDelegate = theirs.AsObject<IScriptDelegate>();
    ASSERT_NE(myDelegate, nullptr);
    ASSERT_NE(theirDelegate, nullptr);

    // Letting go of the reference destroys the context while its delegate still exists. From then
    // on the delegate must answer without touching the VM it came from.
    context = nullptr;
    Variant args[] = {Variant::From(21)};
    EXPECT_EQ(myDelegate->Invoke(SpanOf(args)).Error(), ErrorCode::Internal);
    auto const result = theirDelegate->Invoke(SpanOf(args));
    ASSERT_TRUE(result.HasValue());
    EXPECT_EQ(NumberOf(result.Value()), 42.0);
    EXPECT_EQ(NumberOf(other->Call(u8"twice", SpanOf(args)).Value()), 42.0);
    EXPECT_TRUE(errors.errors.empty());
}

} // namespace
} // namespace foundation::script::testing
