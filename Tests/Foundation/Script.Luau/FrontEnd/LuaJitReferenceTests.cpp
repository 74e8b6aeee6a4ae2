// Programs in the part of the language Luau shares with Lua 5.1, run through
// the front end and through the `luajit` interpreter: the printed lines must
// be the same. Luau's own constructs are held against a plain Lua program
// that spells out what they mean, run on the interpreter as well.
#include "LuauTestState.h"
#include "Support/CommandOutput.h"
#include "Support/TempFolder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace foundation::script::luau
{
namespace
{

using testing::LuauState;

// Both sides collect the lines the same way: `emit` writes its arguments
// through tostring, separated by spaces.
char const kPrelude[] = "local emitted = {} "
                        "local function emit(...) "
                        "local parts = {} "
                        "for i = 1, select('#', ...) do parts[i] = tostring((select(i, ...))) end "
                        "emitted[#emitted + 1] = table.concat(parts, ' ') "
                        "end\n";

// Gives the reference side of a comparison: saves the prelude and the program as a script in
// `folder`, runs it with `luajit` and returns what it printed. Failures come back as text too, so
// the caller has to tell them from output: a script that ends with an error gives a string
// starting with "interpreter failed", which both tests look for before they compare.
std::string RunInterpreter(std::string const& folder, std::string const& program)
{
    // One fixed name for all programs: opening the stream truncates the file, so each call
    // replaces the script of the call before. Two calls on the same folder must therefore not
    // overlap.
    std::string const path = folder + "/program.lua";
    {
        // The inner block matters: the stream's destructor flushes and closes the file, and
        // without that the interpreter could start on an empty or partial script. Binary mode
        // keeps the newlines inside Lua strings as written on platforms that would otherwise turn
        // them into two characters.
        std::ofstream file(path, std::ios::binary);
        // The added last line joins the collected lines and writes them with io.write, not print,
        // since print would end with a newline that RunOurs does not produce. The doubled
        // backslash leaves `\n` for Lua to read as an escape inside its own quotes. `emitted` is a
        // local of the chunk, so this line has to be in the same chunk as the prelude.
        file << kPrelude << program << "\nio.write(table.concat(emitted, '\\n'))\n";
    }
    // Error output is folded into standard output, so the interpreter's own message, such as a
    // syntax error with its line, ends up in run.text and from there in the test's failure
    // message.
    std::string const command = "luajit " + path + " 2>&1";
    ::foundation::testing::CommandOutput const run = ::foundation::testing::RunCommand(command);
    // The command could not be launched at all. This text does not begin with "interpreter
    // failed", so it passes the callers' first check and shows up as a mismatch in the comparison
    // that follows.
    if (!run.started)
        return "no interpreter";
    // A nonzero status covers a script that does not compile, one that raises an error while
    // running, and a shell that launches but cannot find `luajit`. The prefix is matched word for
    // word in both tests, so a change here needs the same change there.
    if (run.status != 0)
        return "interpreter failed: " + run.text;
    return run.text;
}

// The other side of the comparison: runs the same prelude and then the program through the front
// end, inside this process. An error in the program does not stop the test here. Run hands it back
// as text starting with "error:", which then differs from the interpreter's output and is shown
// beside it.
std::string RunOurs(std::string const& program)
{
    // A new state for each program, as the interpreter side starts a new process for each, so
    // globals such as the function `b` in the attributes row do not carry over into later rows.
    LuauState state;
    // Worded differently from the failures of RunInterpreter, so that two sides failing at once
    // cannot compare as equal.
    if (state.State() == nullptr)
        return "no state";
    return state.Run(std::string(kPrelude) + program + "\nreturn table.concat(emitted, '\\n')");
}

// The fixture supplies m_folder, where the scripts for the interpreter are written; the tests
// themselves only pass it on.
class LuaJitReference : public foundation::testing::TempFolderTest
{
protected:
    LuaJitReference() : TempFolderTest("luau-luajit") {}
};

// A row with a single program for both sides. There is no expected result in it: whatever the
// interpreter prints is the expectation.
struct Shared
{
    char const* feature;
    // Has to be valid in both languages, so it does without `+=`, `continue` and the like. Its
    // results must go through `emit`, as nothing else reaches the comparison.
    char const* program;
};

// What a row emits must not vary between two runs: rows compare tables or read a field where
// tostring would print an address, raise errors at level 0 so that no chunk name is added, and
// format fixed times in universal time. Some values worth knowing when one differs: -7 % 3 is 2
// and 7 % -3 is -2, as the result takes the divisor's sign; `i, t[i] = i + 1, 20` with i at 1
// stores into t[1], so it emits `2 20 nil`; the counters in hs give 11, 12, 12, 13, since each
// pass has its own k.
Shared const kShared[] = {
    {"arithmetic on integer-valued floats",
     "emit(3 / 1, 2^53, 2^53 + 1, 1e300 * 1e10, -1e300 * 1e10, 7 / 2, 10 / 4 * 4, 3 - 3.0, 0.5 + 0.5)"},
    {"modulo with negatives",
     "emit(-7 % 3, 7 % -3, -7 % -3, 5.5 % -2, -5.5 % 2, 0 % 5, 3 % math.huge, -3 % math.huge, 1 % 0)"},
    {"powers with negatives", "emit(-2^2, (-2)^2, 2^-1, (-8)^(1/3), (-2)^3, 2^0.5, 0^0, (-0.5)^-2)"},
    {"floor of negative quotients",
     "emit(math.floor(-7 / 2), math.ceil(-7 / 2), math.floor(7 / -2), math.fmod(-7, 3), math.fmod(7, -3), "
     "math.modf(-3.7))"},
    {"numbers as text",
     "emit(1e15, 1e16, 1e14, 123456789012345, 0.1, 0.1 + 0.2, 1/3, -0, -0.0, 0 * -1, math.huge, -math.huge, "
     "2^63, 1e-5, 1e-4, 123.456e2, 5e-324, 1.7976931348623157e308)"},
    {"number conversions",
     "emit(tonumber('0x10'), tonumber('  12  '), tonumber('1e2'), tonumber('10', 2), tonumber('ff', 16), "
     "tonumber('zz', 36), tonumber(''), tonumber('1 2'), tonumber('0x'), tonumber('.5'), tonumber('5.'))"},
    {"string.format of numbers",
     "emit(string.format('%d %5d %-5d| %05d %+d', 42, 42, 42, 42, 42)) "
     "emit(string.format('%.3f %10.2f %e %.0e %g %g %g', math.pi, -2.5, 12345.678, 5, 1e20, 0.0001, 100000)) "
     "emit(string.format('%x %X %#x %o %c%c', 255, 255, 255, 8, 72, 105)) "
     "emit(string.format('%s %s %5s %-5s| %.2s', 1, 1.5, 'ab', 'ab', 'abcdef')) "
     "emit(string.format('%q', 'a\\nb\"c\\\\')) emit(string.format('%5.1f%%', 99.44)) "
     "emit(string.format('%g %g %.14g', 1e15, 0.1, 2^53))"},
    {"string.sub with negative and outside indices",
     "local s = 'hello' "
     "emit(s:sub(2), s:sub(-3), s:sub(2, -2), s:sub(-100, 2), s:sub(4, 100), s:sub(0), s:sub(3, 2), s:sub(-2, -3), "
     "s:sub(6), ('x'):sub(1, 0))"},
    {"string.find plain and with patterns",
     "local s = 'the quick brown fox' "
     "emit(s:find('quick')) emit(s:find('o', 14)) emit(s:find('o', -3)) emit(s:find('(%a+) (%a+)')) "
     "emit(s:find('.', 1, true)) emit(s:find('', 100)) emit(s:find('', 20)) emit(s:find('%s', -100)) "
     "emit(('a+b'):find('+', 1, true)) emit(s:find('^the')) emit(s:find('fox$')) emit(s:find('()x'))"},
    {"string.match with captures and anchors",
     "emit(('key = value'):match('(%w+)%s*=%s*(%w+)')) emit(('2024-01-15'):match('(%d+)-(%d+)-(%d+)')) "
     "emit(('  trim  '):match('^%s*(.-)%s*$')) emit(('abc'):match('().()')) emit(('abc'):match('b', -1)) "
     "emit(('abc'):match('b', -2)) emit(('[x]'):match('%[(.)%]')) emit(('f(a(b)c)'):match('%b()')) "
     "emit(('THE (quick) fox'):match('%f[%a]%a+')) emit(('hello'):match('.-(l+)(.*)'))"},
    {"string.gsub with strings, tables, functions and counts",
     "emit(('hello world'):gsub('o', '0')) emit(('hello world'):gsub('o', '0', 1)) "
     "emit(('hello world'):gsub('(%w+)', '<%1>')) emit(('abc'):gsub('', '-')) "
     "emit(('$name is $age'):gsub('%$(%w+)', {name = 'Ann', age = 7})) "
     "emit(('1 2 3'):gsub('%d', function(d) return d * 2 end)) "
     "emit(('abc'):gsub('%w', function(c) if c == 'b' then return nil end return c:upper() end)) "
     "emit(('a.b.c'):gsub('%.', '%%')) emit(('x'):gsub('x', '%0%0')) emit(('abc'):gsub('.', {a = false, b = 1}))"},
    {"string.gmatch, rep, byte, char, reverse, upper, len",
     "local words = {} for w in ('one two  three'):gmatch('%a+') do words[#words + 1] = w end "
     "emit(table.concat(words, ',')) "
     "for k, v in ('a=1, b=2'):gmatch('(%w+)=(%w+)') do emit(k, v) end "
     "emit(('ab'):rep(3), ('ab'):rep(0), ('ab'):rep(-1), ('x'):byte(), ('abc'):byte(-1), ('abc'):byte(1, -1)) "
     "emit(string.char(72, 105), ('Hello'):reverse(), ('MiXeD'):upper(), ('MiXeD'):lower(), #'abc', ('a\\0b'):len())"},
    {"table.insert and table.remove",
     "local t = {} table.insert(t, 'a') table.insert(t, 1, 'b') table.insert(t, 2, 'c') table.insert(t, #t + 1, 'd') "
     "emit(table.concat(t, ',')) emit(table.remove(t), table.concat(t, ',')) "
     "emit(table.remove(t, 1), table.concat(t, ',')) emit(table.remove({}), #t) "
     "local u = {1, 2, 3} emit(table.remove(u, #u), #u)"},
    {"table.concat with separators and ranges",
     "local t = {1, 2.5, 'x', 4} emit(table.concat(t), table.concat(t, ', '), table.concat(t, '-', 2, 3), "
     "table.concat(t, '-', 3, 2), table.concat({}, 'x'), table.concat(t, '', 4, 4))"},
    {"table.sort with and without comparators",
     "local t = {5, 2, 8, 1, 9, 3} table.sort(t) emit(table.concat(t, ' ')) "
     "table.sort(t, function(a, b) return a > b end) emit(table.concat(t, ' ')) "
     "local s = {'pear', 'Apple', 'fig', 'banana'} table.sort(s) emit(table.concat(s, ' ')) "
     "table.sort(s, function(a, b) return #a < #b end) emit(s[1], s[4]) "
     "local r = {{n = 3}, {n = 1}, {n = 2}} table.sort(r, function(a, b) return a.n < b.n end) "
     "emit(r[1].n, r[2].n, r[3].n)"},
    {"ipairs and pairs over arrays",
     "local t = {10, 20, 30, nil, 50} local seen = {} for i, v in ipairs(t) do seen[#seen + 1] = i .. '=' .. v end "
     "emit(table.concat(seen, ' ')) "
     "local order = {} for k, v in pairs({'a', 'b', 'c', 'd'}) do order[#order + 1] = k .. v end "
     "emit(table.concat(order, ' ')) emit(#{1, 2, 3}, select('#', unpack({1, 2, 3})))"},
    {"varargs and select",
     "local function count(...) return select('#', ...) end "
     "emit(count(), count(nil), count(nil, nil), count(1, nil, 3, nil)) "
     "emit(select(2, 'a', 'b', 'c')) emit(select(-1, 'a', 'b', 'c')) emit(select(-2, 'a', 'b', 'c')) "
     "local function pack(...) return {n = select('#', ...), ...} end local p = pack(1, nil, 3) emit(p.n, p[1], p[3]) "
     "local function tail(first, ...) return ... end emit(tail(1, 2, 3)) emit((tail(1, 2, 3)))"},
    {"closures capture a fresh local each iteration",
     "local fs = {} for i = 1, 3 do fs[i] = function() return i end end emit(fs[1](), fs[2](), fs[3]()) "
     "local gs = {} for _, v in ipairs({'a', 'b'}) do gs[#gs + 1] = function() return v end end emit(gs[1](), gs[2]()) "
     "local hs = {} local j = 0 while j < 3 do j = j + 1 local k = j hs[j] = function() k = k + 10 return k end end "
     "emit(hs[1](), hs[1](), hs[2](), hs[3]()) "
     "local ks = {} for i = 1, 2 do local c = 0 ks[i] = function() c = c + i return c end end "
     "emit(ks[1](), ks[1](), ks[2]())"},
    {"control flow without goto",
     "local out = {} for i = 10, 1, -3 do out[#out + 1] = i end emit(table.concat(out, ' ')) "
     "out = {} for i = 1, 0 do out[#out + 1] = i end emit(#out) "
     "out = {} for i = 1, 2, 0.5 do out[#out + 1] = i end emit(table.concat(out, ' ')) "
     "local n = 0 repeat n = n + 1 local done = n >= 3 until done emit(n) "
     "n = 0 while true do n = n + 1 if n > 4 then break end end emit(n) "
     "local function classify(x) if x < 0 then return 'neg' elseif x == 0 then return 'zero' else return 'pos' end end "
     "emit(classify(-1), classify(0), classify(2)) emit(nil and 1, false or nil, 1 and 2, nil or false, 0 and 'z')"},
    {"multiple assignment evaluation order",
     "local a, b = 1, 2 a, b = b, a emit(a, b) "
     "local t = {} local i = 1 i, t[i] = i + 1, 20 emit(i, t[1], t[2]) "
     "local x, y, z = (function() return 1, 2 end)() emit(x, y, z) "
     "local p, q = 1 emit(p, q) local r, s = 1, 2, 3 emit(r, s) "
     "local u = {(function() return 1, 2 end)(), (function() return 3, 4 end)()} emit(#u, u[1], u[2], u[3])"},
    {"method calls",
     "local Account = {} Account.__index = Account "
     "function Account.new(b) return setmetatable({balance = b}, Account) end "
     "function Account:deposit(v) self.balance = self.balance + v return self end "
     "local a = Account.new(10) a:deposit(5):deposit(1) emit(a.balance) "
     "local s = 'abc' emit(s:upper(), ('%d'):format(7), #s:rep(2))"},
    {"metatables: __index, __newindex, __call",
     "local base = {greet = 'hi'} local t = setmetatable({}, {__index = base}) emit(t.greet, rawget(t, 'greet')) "
     "local f = setmetatable({}, {__index = function(_, k) return k .. '!' end}) emit(f.x, f[1]) "
     "local log = {} local w = setmetatable({}, {__newindex = function(t, k, v) log[#log + 1] = k rawset(t, k, v * 2) end}) "
     "w.a = 1 w.a = 5 emit(w.a, #log) "
     "local c = setmetatable({}, {__call = function(self, a, b) return a + b, self end}) local r1, r2 = c(2, 3) "
     "emit(r1, r2 == c)"},
    {"metatables: __eq, __lt, __le, __concat, __unm, __len-free",
     "local mt = {} "
     "mt.__eq = function(a, b) return a.v == b.v end mt.__lt = function(a, b) return a.v < b.v end "
     "mt.__le = function(a, b) return a.v <= b.v end "
     "mt.__concat = function(a, b) local x = type(a) == 'table' and a.v or a local y = type(b) == 'table' and b.v or b "
     "return x .. '&' .. y end "
     "mt.__unm = function(a) return -a.v end mt.__add = function(a, b) return a.v + b.v end "
     "local function V(v) return setmetatable({v = v}, mt) end "
     "local a, b = V(1), V(2) emit(a == V(1), a ~= b, a < b, a > b, a <= V(1), b >= a) "
     "emit(a .. b, a .. 'x', 'y' .. b, 1 .. a, -a, a + b) emit(rawequal(a, V(1)), a == a)"},
    {"tostring of special numbers",
     "emit(tostring(1e15), tostring(1e16), tostring(0.1), tostring(-0), tostring(1/0), tostring(-1/0), "
     "tostring(100), tostring(-100.5), tostring(2^31), tostring(2^-1074), 10 .. '', 1.5 .. '', -0.0 .. '')"},
    {"integer division of negatives through floor",
     "emit(math.floor(-7 / 2), math.floor(-8 / 2), math.floor(7 / -2), math.floor(-0.5), math.ceil(-0.5), "
     "math.floor(-1e-300), math.max(-0, 0), math.min(1, -1, 0), math.abs(-0), math.sqrt(16), math.floor(2^53 + 0.5))"},
    {"string comparison and coercion",
     "emit('a' < 'b', 'Z' < 'a', 'abc' < 'abd', '' < 'a', 'a\\0b' < 'a\\0c', '10' + 5, '3' * '4', 10 .. 20, "
     "'0x10' + 0, ' 5 ' + 1, math.max('3', 2))"},
    {"pcall, error values and levels",
     "emit(pcall(error, 'boom', 0)) emit(select(2, pcall(error, {code = 1})).code) emit(select(2, pcall(error)) == nil) "
     "emit(pcall(function() error('lvl', 0) end)) emit(pcall(function() return 1, 2 end)) "
     "emit(select('#', pcall(error, nil)))"},
    {"math library edges",
     "emit(math.fmod(-6, 3), math.fmod(5, 0), math.log(8, 2), math.log10(1000), math.frexp(8)) "
     "emit(math.ldexp(0.5, 4), math.deg(math.pi), math.atan2(1, -1), math.pow(-8, 1/3), math.floor(-0.0)) "
     "emit(math.ceil(-0.5), math.abs(-1/0), math.modf(1/0)) emit(math.modf(-0.5)) emit(math.sqrt(-1))"},
    {"number parsing in tonumber",
     "emit(tonumber('1e500'), tonumber('-0'), tonumber('inf'), tonumber('nan'), tonumber('0x1p4'), tonumber('1e'), "
     "tonumber('  '), tonumber('0b101'), tonumber('1e-400'), tonumber('0x7fffffffffffffff'))"},
    {"dates in universal time",
     "emit(os.date('!%Y-%m-%d %H:%M:%S', 0), os.date('!%c', 86400 * 365), os.difftime(5, 2)) "
     "local d = os.date('!*t', 1e9) emit(d.year, d.month, d.day, d.hour, d.min, d.sec, d.wday, d.yday, d.isdst) "
     "emit(os.date('!%x %X %p %j %a %b %A %B %y', 1e9))"},
    {"string.rep and concat of numbers",
     "emit(1 .. 2, 1.0 .. '', 2^53 .. '', -2^63 .. '', (1e100) .. '', 0.1 + 0.7 .. '', 3.14159265358979 .. '')"},
};

// Runs the interpreter first and the front end second for each row, all inside one test. A row
// whose output differs is recorded and the loop goes on, so one run lists every differing feature.
TEST_F(LuaJitReference, SharedProgramsPrintWhatTheInterpreterPrints)
{
    for (Shared const& row : kShared)
    {
        // Adds the feature's name to failures reported in this pass of the loop; the compared
        // texts alone would not say which row they came from.
        SCOPED_TRACE(row.feature);
        std::string const reference = RunInterpreter(m_folder, row.program);
        // rfind with position 0 can match only at the very start, so this asks whether the text
        // begins with the prefix, and output that merely contains those words further on is
        // accepted. The check is fatal and ends the whole test, rows after this one included: a
        // reference that did not run says nothing about the front end.
        ASSERT_EQ(reference.rfind("interpreter failed", 0), std::string::npos) << reference;
        // The entire output is compared, every emitted line at once, so a failure prints both
        // texts in full and the differing line can be found by its position.
        EXPECT_EQ(RunOurs(row.program), reference);
    }
}

// A Luau program and a plain Lua one that spells out what it means.
struct Translated
{
    // Says which meaning the pair pins down; used as the trace label, as in Shared.
    char const* feature;
    // Run through the front end alone, so it may use any Luau construct.
    char const* luau;
    // Run by the interpreter alone, so it has to be plain Lua. It is either the same algorithm
    // written out or, where the outcome is simple, one `emit` of the final values.
    char const* lua;
};

// Both columns must emit the same lines in the same order. Traces for the less obvious ones: in
// the row that counts calls, the three statements call f 2, 1 and 3 times, so calls is 6;
// evaluating a target twice would raise it. Through the metamethods p.v goes 1, 3, 30 with two
// reads and two writes. `1 + if true then 2 else 3 + 4` is 3, because the else branch takes all of
// `3 + 4`. For `%=`, 9 with -4 gives -3 and -9 with 4 gives 3. Where digits could differ, the Lua
// side calls tostring on the same expression.
Translated const kTranslated[] = {
    {"continue in a repeat runs the condition, which sees the body's locals",
     "local i, log = 0, {} repeat i += 1 local stop = i >= 6 if i % 2 == 1 then continue end log[#log + 1] = i "
     "until stop emit(table.concat(log, ','), i)",
     "local i, log = 0, {} repeat i = i + 1 local stop = i >= 6 if i % 2 ~= 1 then log[#log + 1] = i end "
     "until stop emit(table.concat(log, ','), i)"},
    {"continue past later locals and closures in every loop kind",
     "local fs = {} for i = 1, 4 do if i == 2 then continue end local j = i * 10 fs[#fs + 1] = function() return j end end "
     "local k = 0 while k < 4 do k += 1 if k == 3 then continue end local m = k fs[#fs + 1] = function() return m end end "
     "for _, v in ipairs({5, 6, 7}) do local w = v if w == 6 then continue end fs[#fs + 1] = function() return w end end "
     "local n = 0 repeat n += 1 local q = n * 2 if n == 1 then continue end fs[#fs + 1] = function() return q end "
     "until n >= 3 local r = {} for _, f in ipairs(fs) do r[#r + 1] = f() end emit(table.concat(r, ' '))",
     "emit('10 30 40 1 2 4 5 7 4 6')"},
    {"continue leaves only the innermost loop",
     "local out = {} for i = 1, 3 do for j = 1, 3 do if j == 2 then continue end out[#out + 1] = i .. j end "
     "if i == 2 then continue end out[#out + 1] = '|' end emit(table.concat(out, ' '))",
     "emit('11 13 | 21 23 31 33 |')"},
    {"compound assignments evaluate each part of the target once",
     "local calls = 0 local function f(v) calls += 1 return v end local t = {{0, 0}, x = {y = 'a'}} "
     "t[f(1)][f(2)] += 5 f(t).x.y ..= 'b' t[f('x')][f('y')] ..= f('c') emit(calls, t[1][2], t.x.y)",
     "emit(6, 5, 'abc')"},
    {"compound assignments through metamethods read and write once",
     "local reads, writes = 0, 0 local store = {v = 1} "
     "local p = setmetatable({}, {__index = function(_, k) reads += 1 return store[k] end, "
     "__newindex = function(_, k, v) writes += 1 store[k] = v end}) p.v += 2 p.v *= 10 emit(reads, writes, store.v)",
     "emit(2, 2, 30)"},
    {"compound assignment takes the first of several values",
     "local function two() return 3, 4 end local x = 1 x += two() local t = {1} t[1] -= two() emit(x, t[1])",
     "emit(4, -2)"},
    {"every compound operator on an indexed target",
     "local t = {a = 7, b = -7, c = 2, d = 'x', e = 9, f = -9, g = 5} t.a //= 2 t.b //= 2 t.c ^= 10 t.d ..= 1 "
     "t.e %= -4 t.f %= 4 t.g /= 2 emit(t.a, t.b, t.c, t.d, t.e, t.f, t.g)",
     "emit(3, -4, 1024, 'x1', -3, 3, 2.5)"},
    {"if-expressions nest and take the rest of the expression in their last branch",
     "local function f(x) return if x < 0 then 'neg' elseif x == 0 then 'zero' else if x > 9 then 'big' else 'small' end "
     "emit(f(-1), f(0), f(5), f(10), 1 + if true then 2 else 3 + 4, if false then 1 else 2 + 10, "
     "(if nil then 1 else false) == false, #(if true then 'abc' else ''))",
     "emit('neg', 'zero', 'small', 'big', 3, 12, true, 3)"},
    {"string interpolation",
     "local x, name = 42, 'Ann' local t = {a = {b = 'deep'}} "
     "emit(`x = {x}, half = {x / 2}, {name}!`, `{nil} {true} {0.1 + 0.2} {1e16}`, `\\{x} {'}'} {\"{\"}`, "
     "`{t.a.b} {({k = 'v'}).k} {#`{x}{x}`}`, `{string.format('%.2f', math.pi)} {string.format('%5d|', x)}`, "
     "`a\\u{48}\\x41\\65{x}\\z\n     b`, `{`in {`most {x}`}`}`, ``)",
     "emit('x = 42, half = 21, Ann!', 'nil true ' .. tostring(0.1 + 0.2) .. ' ' .. tostring(1e16), '{x} } {', "
     "'deep v 4', '3.14    42|', 'aHAA42b', 'in most 42', '')"},
    {"floor division",
     "emit(7 // 2, -7 // 2, 7 // -2, -7.5 // 2, 7.5 // 0.5, 1 // 0, -1 // 0, 2 * 7 // 2, 7 // 2 * 2, 2 ^ 3 // 3, "
     "-2 ^ 2 // 3, 1 + 5 // 2, '7' // 2, 0 // -3, 5.25 // -1)",
     "emit(math.floor(7 / 2), math.floor(-7 / 2), math.floor(7 / -2), math.floor(-7.5 / 2), math.floor(7.5 / 0.5), "
     "math.floor(1 / 0), math.floor(-1 / 0), math.floor(2 * 7 / 2), math.floor(7 / 2) * 2, math.floor(2 ^ 3 / 3), "
     "math.floor(-2 ^ 2 / 3), 1 + math.floor(5 / 2), math.floor(7 / 2), math.floor(0 / -3), math.floor(5.25 / -1))"},
    {"generalized iteration",
     "local out = {} for i, v in {10, 20, 30} do out[#out + 1] = i .. '=' .. v end "
     "local keys = {} for k in {x = 1} do keys[#keys + 1] = k end "
     "local it = setmetatable({}, {__iter = function(self) local i = 0 return function() i += 1 "
     "if i <= 3 then return i, i * i end end end}) for a, b in it do out[#out + 1] = a .. ':' .. b end "
     "for i, v in next, {'n'} do out[#out + 1] = v end emit(table.concat(out, ' '), keys[1])",
     "emit('1=10 2=20 3=30 1:1 2:4 3:9 n', 'x')"},
    {"generalized iteration calls a callable table unless it has __iter",
     "local step = function(_, _, i) i = (i or 0) + 1 if i <= 3 then return i, i * 10 end end "
     "local callable = setmetatable({a = 1}, {__call = step}) local out = {} "
     "for i, v in callable do out[#out + 1] = i .. '=' .. v end "
     "local both = setmetatable({b = 2}, {__call = step, __iter = function(t) return next, t end}) "
     "for k, v in both do out[#out + 1] = k .. '=' .. v end emit(table.concat(out, ' '))",
     "local step = function(_, _, i) i = (i or 0) + 1 if i <= 3 then return i, i * 10 end end "
     "local callable = setmetatable({a = 1}, {__call = step}) local out = {} "
     "for i, v in callable do out[#out + 1] = i .. '=' .. v end "
     "local both = {b = 2} for k, v in next, both do out[#out + 1] = k .. '=' .. v end emit(table.concat(out, ' '))"},
    {"type annotations, casts and type declarations are erased",
     "type Point = {x: number, y: number} export type Pair<T = string, U... = ...any> = {first: T, read second: T} "
     "type Fn = (number, ...string) -> (boolean, ...any) "
     "local function add<T>(a: number, b: number?, ...: number): (number, string) return a + (b or 0), 'ok' end "
     "local p: Point = {x = 1, y = 2} local u: string | number, v: {[string]: number} = 'u', {} "
     "local f: (number) -> number = function(n: number): number return n * 2 end "
     "for i: number = 1, 1 do for k: string, w: number in pairs({z = 1}) do emit(i, k, w) end end "
     "local type = 'kept' local export = 'too' local typeof_ = typeof(p) "
     "emit(add(1, 2), (p :: any).x + 1, 1 :: number + 2, f(4), u, next(v), type, export, typeof_, (add(5) :: number))",
     "emit(1, 'z', 1) emit(3, 2, 3, 8, 'u', nil, 'kept', 'too', 'table', 5)"},
    {"attributes",
     "@native local function a() return 1 end @checked function b() return 2 end "
     "local t = {} @native function t.c() return 3 end @deprecated @native local function d() return 4 end "
     "emit(a(), b(), t.c(), d())",
     "emit(1, 2, 3, 4)"},
    {"escapes and number literals",
     "emit('\\u{48}\\u{E9}\\u{20AC}\\u{10FFFF}', 'a\\z\n    \tb', '\\x41\\066\\0c' == 'AB\\0c', "
     "0b1010, 0B11, 1_000_000, 0xFF_FF, 1_0.5_0, 1e1_0, #'\\z   ')",
     "emit('\\72\\195\\169\\226\\130\\172\\244\\143\\191\\191', 'ab', true, 10, 3, 1000000, 65535, 10.5, 1e10, 0)"},
};

// Same steps as the test above, but with two different programs per row. A mismatch can thus come
// from either column: from the lowering of the construct, or from a Lua spelling that does not say
// the same thing.
TEST_F(LuaJitReference, LuauConstructsDoWhatTheirPlainLuaSpellingDoes)
{
    for (Translated const& row : kTranslated)
    {
        // Needed here as well, since both texts of a failing row are often just a few numbers.
        SCOPED_TRACE(row.feature);
        // The reference comes from the `lua` column; feeding it the `luau` one would stop at the
        // first construct the interpreter cannot parse.
        std::string const reference = RunInterpreter(m_folder, row.lua);
        // Catches a mistake in the handwritten Lua, such as a syntax error, and reports the
        // interpreter's message instead of a confusing difference in output.
        ASSERT_EQ(reference.rfind("interpreter failed", 0), std::string::npos) << reference;
        // Not fatal, so the remaining constructs are still tried after a mismatch.
        EXPECT_EQ(RunOurs(row.luau), reference);
    }
}

} // namespace
} // namespace foundation::script::luau
