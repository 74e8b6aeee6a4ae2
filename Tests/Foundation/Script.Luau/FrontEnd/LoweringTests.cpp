// Luau programs through the whole front end (parse, lower, LuaJIT load,
// dump, load, run): one row per language feature, with what it returns.
#include "LuauTestState.h"

#include "Foundation/Script.Luau/FrontEnd/Lowering.h"
#include "Foundation/Script.Luau/FrontEnd/Parser.h"

#include <gtest/gtest.h>

#include <string>

namespace foundation::script::luau
{
namespace
{

using testing::LuauState;
using testing::View;

// One row of kPrograms. All three fields point at string literals, so copying a row into a test
// parameter leaves nothing to own or free.
struct Program
{
    char const* feature;
    char const* source;
    // What Run gives back for the chunk's return values: each in its tostring form, strings
    // without quotes, joined by a comma and a space. A program ending in `return n, t[1]` with
    // both at 1 is therefore written "1, 1", and nil and false appear as words.
    char const* result;
};

// Results are chosen so that a wrong lowering shows in the value. In `t[i] += f()` f sets i to 2,
// but the key was read first, so t[1] becomes 10 and t[2] stays 0. `if c then false else 1` must
// give false, where `c and false or 1` would give 1. `-7 // 2 ^ 2` is -7 // 4, so -2. In the
// repeat row i = 2 is skipped and the body still runs once after done turns true, so s is 1 + 3 +
// 4 + 5 + 6 = 19.
Program const kPrograms[] = {
    {"compound index target evaluated once",
     "local t = {0} local n = 0 local function f() n += 1 return 1 end t[f()] += 1 return n, t[1]", "1, 1"},
    {"compound field target evaluated once",
     "local n = 0 local o = {v = 5} local function g() n += 1 return o end g().v *= 3 return n, o.v", "1, 15"},
    {"every compound operator",
     "local a, b, c, d, e, f, g, h = 1, 2, 3, 8, 7, 7, 2, 'x' a += 2 b -= 5 c *= 2 d /= 4 e //= 2 f %= 4 g ^= 3 "
     "h ..= 'y' return a, b, c, d, e, f, g, h",
     "3, -3, 6, 2, 3, 3, 8, xy"},
    {"compound on a global", "counter = 10 counter -= 4 return counter", "6"},
    {"compound target's local key is read before the value",
     "local t = {0, 0} local i = 1 local function f() i = 2 return 10 end t[i] += f() return t[1], t[2], i", "10, 0, 2"},
    {"compound target's local object is read before the value",
     "local a, b = {v = 1}, {v = 100} local t = a local function f() t = b return 10 end t.v ..= f() return a.v, b.v",
     "110, 100"},
    {"compound target's local rebound by a nested function statement",
     "local t = {1} local o = t local function f() function o() end return 5 end o[1] *= f() return t[1]", "5"},
    {"if-expression keeps a falsy branch", "local c = true return if c then false else 1", "false"},
    {"if-expression keeps nil", "local c = false return if c then 1 else nil", "nil"},
    {"if-expression with two falsy branches", "local c = true local x = nil return if c then x else false", "nil"},
    {"if-expression runs only the chosen branch",
     "local n = 0 local function bump() n += 1 return n end local v = if n == 0 then 'a' else bump() return v, n",
     "a, 0"},
    {"elseif chain", "local x = 2 return if x == 1 then 'one' elseif x == 2 then 'two' else 'many'", "two"},
    {"interpolated string", "return `{1 + 1} apples`", "2 apples"},
    {"interpolation with several values and escapes",
     "local name = 'Ann' return `\\{{name}} has {#name} letters and {nil}`", "{Ann} has 3 letters and nil"},
    {"interpolation calls __tostring",
     "local p = setmetatable({}, {__tostring = function() return 'P' end}) return `<{p}>`", "<P>"},
    {"nested interpolation", "local a = 'x' return `[{`({a})`}]`", "[(x)]"},
    {"floor division of numbers", "return 7 // 2, -7 // 2, 7.5 // 2", "3, -4, 3"},
    {"floor division keeps its precedence as a helper call",
     "return 7 // 2 * 3, 2 * 7 // 3, -7 // 2 ^ 2, 1 + 7 // 2, 7 // 2 .. '', 7 // 0.5 % 3, 10 // 3 // 2",
     "9, 4, -2, 4, 3, 2, 1"},
    {"floor division calls __idiv",
     "local m = setmetatable({}, {__idiv = function(a, b) return 'idiv' end}) return m // 2", "idiv"},
    {"binary and separated numbers", "return 0b101 + 1_000, 0xFF_FF, 0B11", "1005, 65535, 3"},
    {"continue in a numeric for",
     "local s = 0 for i = 1, 10 do if i % 2 == 0 then continue end s += i end return s", "25"},
    {"continue in a while",
     "local i, s = 0, 0 while i < 10 do i += 1 if i > 3 then continue end local sq = i * i s += sq end return s", "14"},
    {"continue in a repeat keeps the condition's locals",
     "local i, s = 0, 0 repeat local done = i >= 5 i += 1 if i == 2 then continue end local sq = i s += sq "
     "until done return s",
     "19"},
    {"continue in a generic for", "local s = '' for _, v in {'a', 'b', 'c'} do if v == 'b' then continue end s ..= v end return s",
     "ac"},
    {"continue then return as the last statement",
     "for i = 1, 3 do if i < 3 then continue end return i end", "3"},
    {"continue as an identifier", "local continue = 5 continue += 1 return continue", "6"},
    {"generic iteration over a table in order", "local s = 0 for i, v in {10, 20, 30} do s += i * v end return s", "140"},
    {"generic iteration with __iter",
     "local t = setmetatable({}, {__iter = function() local i = 0 return function() i += 1 if i <= 2 then return i "
     "end end end}) local s = 0 for v in t do s += v end return s",
     "3"},
    {"generic iteration beside a user's next",
     "local s = 0 for _, v in next, {1, 2} do s += v end local next = 5 for _, v in {1, 2} do s += v + next end "
     "return s",
     "16"},
    {"nested generic iteration and three variables",
     "local s = 0 for _, row in {{1, 2}, {3}} do for _, v in row do s += v end end "
     "for a, b, c in function(_, i) i = (i or 0) + 1 if i <= 2 then return i, i, i end end do s += a + b + c end "
     "return s",
     "15"},
    {"iterator functions pass through", "local s = 0 for _, v in ipairs({1, 2, 3}) do s += v end return s", "6"},
    {"length honours __len", "return #setmetatable({}, {__len = function() return 42 end}), #'abc', #{1, 2}", "42, 3, 2"},
    {"types are erased",
     "type Point = {x: number, y: number} export type Pair<T> = {first: T, second: T} local function add(a: number, "
     "b: number): number return a + b end local p: Point = {x = 1, y = 2} return add(p.x :: number, p.y)",
     "3"},
    {"generic functions and packs",
     "local function id<T...>(...: T...): T... return ... end local f: (number) -> (string, ...boolean) = nil "
     "return select('#', id(1, 2, 3))",
     "3"},
    {"a cast keeps one value", "local function two() return 1, 2 end return select('#', (two() :: number))", "1"},
    {"goto is an ordinary name",
     "local o = {n = 4} function o:goto(x) return self.n + x end local goto = 3 local t = {goto = 4} "
     "return goto, t.goto, o:goto(1)",
     "3, 4, 5"},
    {"names like the helpers' stay the user's", "local __l_len = 'mine' __l_idiv = 'also' return __l_len, __l_idiv",
     "mine, also"},
    {"attributes are accepted", "@native local function f() return 1 end @checked function g() return 2 end return f() + g()",
     "3"},
    {"long strings and escapes",
     "return [==[a]]b]==] .. '\\u{48}\\x49\\z\n     J' .. \"\\65\" .. [[\nline]]", "a]]bHIJAline"},
    {"varargs in the chunk", "return select('#', ...)", "0"},
    {"call arguments on the next line", "local function f(t) return #t end local n = f\n{1, 2}\nreturn n, tostring\n'x'",
     "2, x"},
    {"methods and string calls", "local s = ('ab'):rep(2) return s:upper(), type{}, tostring'x'", "ABAB, table, x"},
    {"numbers print as Luau prints them", "return 10 / 2, 1 / 0, -(0 / 0) ~= -(0 / 0)", "5, inf, true"},
    {"type function is dropped", "type function f(t) return t end return 1", "1"},
};

class LoweredPrograms : public ::testing::TestWithParam<Program>
{
};

TEST_P(LoweredPrograms, GiveTheirResults)
{
    // Each row builds a state of its own, because some programs assign globals (`counter`, `g`)
    // that the next row should not find.
    LuauState lua;
    // A fatal check: with no state there is nothing to run the program on, so the test ends here.
    ASSERT_NE(lua.State(), nullptr);
    Program const& program = GetParam();
    // The feature and the source go into the failure message because the generated test name
    // carries just the row's index.
    EXPECT_EQ(lua.Run(program.source), program.result) << program.feature << "\n" << program.source;
}

// Makes a separate test of each row, so one failing feature does not hide the others. The tests
// are numbered by position in the table: a row inserted in the middle shifts the numbers of those
// after it.
INSTANTIATE_TEST_SUITE_P(Features, LoweredPrograms, ::testing::ValuesIn(kPrograms));

// A decimal literal of any length reads as the nearest double, like a
// short one: pasted constants with every digit, exponents written out.
TEST(LoweredNumbers, LongDecimalLiteralsReadAsTheirValue)
{
    LuauState lua;
    // Far more digits than a double can hold. The case below compares it with math.pi inside the
    // program, so the literal has to round to exactly that double; comparing printed text would
    // let a small difference pass.
    std::string const pi = "3.14159265358979323846264338327950288419716939937510582097494459230781640628620899862803"
                           "482534211706798214808651328230664709384460955058223172535940812848111745028410270193852";
    struct Case
    {
        // Owned text, unlike in Program, since the long literals are put together at run time.
        std::string source;
        char const* result;
    };
    // The cases cover both ends of the range and the filler characters. 400 nines exceed the
    // largest double, about 1.8e308, and read as inf; a 1 after 400 zeros is 1e-401, below the
    // smallest subnormal, and reads as 0. 150 underscores between 2 and 5 leave 25, and 150
    // leading zeros must not count towards the size of 0x1F, which stays 31.
    Case const cases[] = {
        {"return " + pi + " == math.pi", "true"},
        {"return 1" + std::string(199, '0') + " == 1e199", "true"},
        {"return " + std::string(400, '9'), "inf"},
        {"return 0." + std::string(400, '0') + "1", "0"},
        {"return 2" + std::string(150, '_') + "5, 0x" + std::string(150, '0') + "1F", "25, 31"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(lua.Run(c.source), c.result) << c.source;
}

// Luau's own messages name the line; the lowering keeps tokens on theirs.
TEST(LoweredLines, ErrorsNameTheSourceLine)
{
    LuauState lua;
    struct Case
    {
        char const* source;
        char const* message;
    };
    Case const cases[] = {
        {"local x = 1\n\n\nerror('boom')", "error: Behaviour:4: boom"},
        {"local t = {\n  a = 1,\n}\nlocal y = t.a +\n  nil", "error: Behaviour:5: attempt to perform arithmetic on a nil value"},
        {"local s = [[\nmulti\nline]]\nlocal z = `{s}` // 2", "error: Behaviour:4: attempt to perform arithmetic (idiv) on string"},
        {"for i = 1, 2 do\n  if i == 1 then\n    continue\n  end\n  error('second')\nend", "error: Behaviour:5: second"},
        {"local a = if true\n  then nil\n  else 1\nlocal b = a.field", "error: Behaviour:4: attempt to index local 'a' (a nil value)"},
    };
    // The leading `=` makes Lua use the rest of the chunk name as it stands, which is why messages
    // begin with `Behaviour:` and not with a quoted piece of source.
    for (Case const& c : cases)
        EXPECT_EQ(lua.Run(c.source, "=Behaviour"), c.message) << c.source;
}

// The lowered text keeps the line of every statement, so a traceback of a
// nested call names the lines of the source.
TEST(LoweredLines, TracebackNamesEachLine)
{
    LuauState lua;
    // No tail calls: LuaJIT drops the frames they replace.
    std::string const result = lua.Run("local function inner()\n  local t = debug.traceback('t', 1) return t\nend\n"
                                       "local function outer()\n  local t = inner() return t\nend\nlocal t = outer() return t",
                                       "=Trace");
    EXPECT_NE(result.find("Trace:2:"), std::string::npos) << result;
    EXPECT_NE(result.find("Trace:7:"), std::string::npos) << result;
}

TEST(LoweredText, KeepsEveryStatementOnItsLine)
{
    // Declared before the parse result so that it outlives the tree, which Lower still reads
    // through parsed.root.
    AstArena arena;
    char const source[] = "local a = 1\n\n-- comment\nlocal b = `x{a}`\nwhile a < 3 do\n  a += 1\n  continue\nend\n";
    ParseResult const parsed = Parser::Parse(View(source), arena);
    ASSERT_NE(parsed.root, nullptr);
    String const lowered = Lower(*parsed.root);
    // Copied by size, so the text needs no terminator, and into a std::string so that find and
    // gtest's printing work on it.
    std::string const text(reinterpret_cast<char const*>(lowered.Data()), lowered.Size());
    std::size_t lines = 1;
    std::size_t position = 0;
    std::string lineOf[9];
    for (char c : text)
    {
        if (c == '\n')
            ++lines;
        else if (lines < 9)
            lineOf[lines] += c;
        ++position;
    }
    EXPECT_NE(lineOf[1].find("local a = 1"), std::string::npos) << text;
    // The comment itself is gone from the lowered text, but its line must remain, or everything
    // below would move up by one.
    EXPECT_EQ(lineOf[3], "") << text;
    EXPECT_NE(lineOf[4].find("__l_interp"), std::string::npos) << text;
    // The parentheses keep the value together: `a *= 1 + 2` has to mean a * (1 + 2). They also cut
    // a call that returns several values down to its first.
    EXPECT_NE(lineOf[6].find("a = a + ( 1 )"), std::string::npos) << text;
    // `continue` turns into a jump to a label placed at the end of the loop body, here on the line
    // of the loop's `end`. The name in the goto and the name in the label must agree.
    EXPECT_NE(lineOf[7].find("goto __l_c1"), std::string::npos) << text;
    EXPECT_NE(lineOf[8].find(":: __l_c1 ::"), std::string::npos) << text;
}

} // namespace
} // namespace foundation::script::luau
