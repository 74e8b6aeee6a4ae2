// Luau's standard library on LuaJIT: what is there, what answers what, and
// what is kept out of reach of scripts.
#include "LuauTestState.h"

#include "Foundation/Script.Luau/FrontEnd/Vector.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace foundation::script::luau
{
namespace
{

using testing::LuauState;

// One row of a result table. The tests run `source` after `return ` and compare the text of all
// results with `result`, so a row needs no code of its own.
struct Expression
{
    // An expression list. As in any Lua list, only the last expression keeps all its results and
    // those before it are cut to one: two failing pcalls in a row read `false, false, message`,
    // with the first message gone. Statements need a function called on the spot.
    char const* source;
    // The results as text, joined by a comma and a space. A vector prints as its three components,
    // so `1, 2, 3` may be one value or three. A `test:1:` in an error is the chunk name that Run
    // gives when the test names none.
    char const* result;
};

// Rows that pass a library function straight to pcall expect a message without a position, as no
// script line made the call. Rows that wrap it in a function expect `test:1:`, and put the result
// in a local first: `return f()` would be a tail call, which drops the script function's frame and
// the position with it. Of the numbers, `bit32.replace(0, 5, 8, 3)` puts 5 at bit 8, which is
// 1280, and packing -300 as `h` writes 0xFED4 with the low byte first, `d4fe`.
Expression const kResults[] = {
    {"bit32.bnot(0)", "4294967295"},
    {"bit32.band(-1, 0xFF), bit32.bor(), bit32.band()", "255, 0, 4294967295"},
    {"bit32.lshift(1, 31), bit32.rshift(0x80000000, 31), bit32.arshift(0x80000000, 4)", "2147483648, 1, 4160749568"},
    {"bit32.lshift(1, 32), bit32.lshift(1, -1), bit32.lrotate(0x80000001, 1)", "0, 0, 3"},
    {"bit32.extract(0xF0, 4, 4), bit32.replace(0, 5, 8, 3)", "15, 1280"},
    {"bit32.countlz(1), bit32.countrz(0), bit32.byteswap(0x01020304)", "31, 32, 67305985"},
    {"bit32.band(0/0), bit32.bnot(1/0), bit32.bxor(2^40 + 3, 1)", "0, 4294967295, 2"},
    {"pcall(bit32.extract, 1, 30, 3)", "false, trying to access non-existent bits"},
    {"utf8.len('h\\u{E9}llo')", "5"},
    {"utf8.len('a\\xFFb')", "nil, 2"},
    {"utf8.char(72, 233, 0x20AC), utf8.codepoint('\\u{20AC}')", "H\xC3\xA9\xE2\x82\xAC, 8364"},
    {"utf8.offset('a\\u{E9}b', 3), utf8.offset('a\\u{E9}b', -1)", "4, 4"},
    {"(function() local s = '' for p, c in utf8.codes('a\\u{E9}') do s ..= p .. ':' .. c .. ' ' end return s end)()",
     "1:97 2:233 "},
    {"table.find({5, 6, 7}, 6), table.find({5, 6, 7}, 6, 3), table.find({}, 1)", "2, nil, nil"},
    {"#table.create(3, 'x'), table.create(2, 'y')[2]", "3, y"},
    {"table.pack(1, nil, 3).n, select('#', table.unpack({1, 2, 3}))", "3, 3"},
    {"(function() local t = {1, 2, x = 3} table.clear(t) return next(t) end)()", "nil"},
    {"(function() local t = setmetatable({1}, {__index = {k = 'v'}}) local c = table.clone(t) return c[1], c.k, c ~= t "
     "end)()",
     "1, v, true"},
    {"math.round(2.5), math.round(-2.5), math.round(0.49)", "3, -3, 0"},
    {"math.clamp(5, 1, 3), math.clamp(-1, 0, 1), math.sign(-4), math.sign(0)", "3, 0, -1, 0"},
    {"pcall(math.clamp, 1, 3, 2)", "false, max must be greater than or equal to min"},
    {"math.noise(1, 2, 3), math.noise(0.5) == math.noise(0.5), math.abs(math.noise(0.3, 0.7)) < 1", "0, true, true"},
    {"math.lerp(1, 5, 0.25), math.lerp(0, 10, 1), math.lerp(2, 4, -1), math.lerp(-3, 3, 2)", "2, 10, 0, 9"},
    {"math.map(5, 0, 10, 100, 200), math.map(0, 0, 1, 1, 0), math.map(15, 10, 20, 0, -1), math.map(3, 2, 4, 10, 10)",
     "150, 1, -0.5, 10"},
    {"vector.create(1, 2, 3) + vector.create(1, 1, 1) == vector.create(2, 3, 4)", "true"},
    {"tostring(vector.create(1, 2.5, -3)), typeof(vector.create(0, 0, 0)), type(vector.create(0, 0, 0))",
     "1, 2.5, -3, vector, userdata"},
    {"vector.magnitude(vector.create(3, 4, 0)), pcall(function() return vector.create(3, 4, 0).magnitude end)",
     "5, false, test:1: attempt to index vector with 'magnitude'"},
    {"vector.create(1, 2, 3).y, vector.create(1, 2, 3).Z, (vector.create(2, 4, 6) / 2).x", "2, 3, 1"},
    {"vector.dot(vector.create(1, 2, 3), vector.create(4, 5, 6)), vector.cross(vector.create(1, 0, 0), "
     "vector.create(0, 1, 0))",
     "32, 0, 0, 1"},
    {"vector.floor(vector.create(1.5, -1.5, 0)), vector.abs(vector.create(-1, 2, -3)), 2 * vector.create(1, 1, 1)",
     "1, -2, 0, 1, 2, 3, 2, 2, 2"},
    {"vector.max(vector.create(1, 5, 0), vector.create(3, 2, 0)), vector.create(7, 8, 9) // 2",
     "3, 5, 0, 3, 4, 4"},
    {"vector.normalize(vector.create(0, 3, 4)), vector.sign(vector.create(-2, 0, 2))", "0, 0.6, 0.8, -1, 0, 1"},
    {"pcall(function() local v = vector.create(1, 2, 3) v.x = 5 end)", "false, test:1: attempt to modify a vector"},
    {"typeof(1), typeof({}), typeof(nil), typeof(print)", "number, table, nil, function"},
    {"rawlen({1, 2}), rawlen('abc')", "2, 3"},
    {"#('a,b,,c'):split(','), #('abc'):split(''), ('a,b,,c'):split(',')[3], ('a,b'):split(',')[2]", "4, 3, , b"},
    {"#string.split('a b c', ' '), string.split('x', ',')[1]", "3, x"},
    {"collectgarbage('count') > 0, collectgarbage()", "true, 0"},
    {"pcall(collectgarbage, 'step')", "false, collectgarbage must be called with 'count' or 'collect'"},
    {"os.time() > 0, type(os.clock()), os.date('%Y', 0), os.difftime(5, 2)", "true, number, 1970, 3"},
    {"debug.info(1, 'l'), debug.info(print, 's'), debug.info(function(a, b, ...) end, 'a')", "1, [C], 2, true"},
    {"(function() local f = function() end return debug.info(f, 'a') end)()", "0, false"},
    {"_VERSION", "Luau"},
    // string.pack and its kin, in Lua 5.3's format language.
    {"(function() local function hex(s) return (s:gsub('.', function(c) return string.format('%02x', c:byte()) end)) end return hex(string.pack('<i4', -2)), hex(string.pack('>I2', 258)), hex(string.pack('b B h H', -1, 255, -300, 65535)) end)()",
     "feffffff, 0102, ffffd4feffff"},
    {"(function() local function hex(s) return (s:gsub('.', function(c) return string.format('%02x', c:byte()) end)) end return hex(string.pack('<i3 >i3', 0x123456, -2)), hex(string.pack('<j', -1)), hex(string.pack('<i16', -3)) end)()",
     "563412fffffe, ffffffffffffffff, fdffffffffffffffffffffffffffffff"},
    {"(function() local function hex(s) return (s:gsub('.', function(c) return string.format('%02x', c:byte()) end)) end return hex(string.pack('<f >d', 1.5, 0.1)), hex(string.pack('z c5 s1', 'ab', 'xyz', 'hi')) end)()",
     "0000c03f3fb999999999999a, 61620078797a0000026869"},
    {"(function() local function hex(s) return (s:gsub('.', function(c) return string.format('%02x', c:byte()) end)) end return hex(string.pack('<!4 b i4 x h Xi8', 1, 2, 3)), hex(string.pack('<i2 Xi4 b', 7, 8)) end)()",
     "010000000200000000000300, 070008"},
    {"string.packsize('i4 i8 !8 b d'), string.packsize('<!2 b h x c3'), string.packsize('')", "24, 8, 0"},
    {"string.unpack('<i4 >I2 b', string.pack('<i4 >I2 b', -7, 513, -1))", "-7, 513, -1, 8"},
    {"string.unpack('<f d', string.pack('<f d', 1.5, 0.25))", "1.5, 0.25, 13"},
    {"string.unpack('z s2 c3', string.pack('z s2 c3', 'one', 'two', 'abc'))", "one, two, abc, 13"},
    {"string.unpack('<i2', 'xx\\1\\0yy', 3), string.unpack('B', 'abc', -1)", "1, 99, 4"},
    {"string.unpack('<i16', string.pack('<i16', -5)), string.unpack('<I3', '\\255\\255\\255')", "-5, 16777215, 4"},
    {"pcall(string.pack, 'i17', 1)", "false, integral size (17) out of limits [1,16]"},
    {"pcall(string.pack, 'q', 1)", "false, invalid format option 'q'"},
    {"pcall(string.pack, 'c', 'a')", "false, missing size for format option 'c'"},
    {"pcall(string.unpack, '<i9', '\\0\\0\\0\\0\\0\\0\\0\\0\\1')", "false, 9-byte integer does not fit into Lua Integer"},
    // Messages as Lua 5.3's, whose format language Luau's is.
    {"pcall(function() local r = string.pack('b', 200) return r end)",
     "false, test:1: bad argument #2 to 'pack' (integer overflow)"},
    {"pcall(function() local r = string.pack('B', -1) return r end)",
     "false, test:1: bad argument #2 to 'pack' (unsigned overflow)"},
    {"pcall(function() local r = string.pack('c2', 'abc') return r end)",
     "false, test:1: bad argument #2 to 'pack' (string longer than given size)"},
    {"pcall(function() local r = string.pack('z', 'a\\0b') return r end)",
     "false, test:1: bad argument #2 to 'pack' (string contains zeros)"},
    {"pcall(function() local r = string.pack('s1', string.rep('x', 256)) return r end)",
     "false, test:1: bad argument #2 to 'pack' (string length does not fit in given size)"},
    {"pcall(function() local r = string.pack('!3 i4', 1) return r end)",
     "false, test:1: bad argument #1 to 'pack' (format asks for alignment not power of 2)"},
    {"pcall(function() local r = string.pack('X', 1) return r end)",
     "false, test:1: bad argument #1 to 'pack' (invalid next option for option 'X')"},
    {"pcall(function() local r = string.packsize('s') return r end)",
     "false, test:1: bad argument #1 to 'packsize' (variable-length format)"},
    {"pcall(function() local r = string.unpack('i4', 'abc') return r end)",
     "false, test:1: bad argument #2 to 'unpack' (data string too short)"},
    {"pcall(function() local r = string.unpack('b', 'abc', 5) return r end)",
     "false, test:1: bad argument #3 to 'unpack' (initial position out of string)"},
    // Buffers: little-endian, integers written modulo their width.
    {"(function() local b = buffer.create(8) buffer.writei32(b, 0, -2) return buffer.readi32(b, 0), "
     "buffer.readu32(b, 0), buffer.readu8(b, 0), buffer.readi8(b, 3), buffer.len(b), buffer.readu32(b, 4) end)()",
     "-2, 4294967294, 254, -1, 8, 0"},
    {"(function() local b = buffer.create(4) buffer.writeu16(b, 1, 0x1234) return buffer.readu8(b, 1), "
     "buffer.readu8(b, 2), buffer.readi16(b, 1), buffer.readu16(b, 0) end)()",
     "52, 18, 4660, 13312"},
    {"(function() local b = buffer.create(2) buffer.writeu8(b, 0, 257) buffer.writei8(b, 1, -129) "
     "return buffer.readu8(b, 0), buffer.readi8(b, 1) end)()",
     "1, 127"},
    {"(function() local b = buffer.create(12) buffer.writef32(b, 0, 1.5) buffer.writef64(b, 4, 0.1) "
     "local r = buffer.readf32(b, 0) buffer.writef32(b, 0, 0.1) return r, buffer.readf64(b, 4) == 0.1, "
     "buffer.readf32(b, 0) == 0.1, buffer.readu32(b, 0) end)()",
     "1.5, true, false, 1036831949"},
    {"(function() local b = buffer.fromstring('hello') buffer.writestring(b, 1, 'ipp', 2) "
     "return buffer.tostring(b), buffer.readstring(b, 1, 3), buffer.readstring(b, 5, 0) end)()",
     "hiplo, ipl, "},
    {"(function() local a = buffer.fromstring('abcdef') local c = buffer.create(6) buffer.fill(c, 0, 0x2E) "
     "buffer.copy(c, 1, a, 2, 3) buffer.fill(c, 5, 0x141, 1) local d = buffer.create(3) buffer.copy(d, 1, a, 4) "
     "buffer.copy(a, 1, a, 0, 5) return buffer.tostring(c), buffer.readstring(d, 1, 2), buffer.tostring(a) end)()",
     ".cde.A, ef, aabcde"},
    {"(function() local b = buffer.create(4) buffer.writebits(b, 3, 5, 0xFF) local low = buffer.readu8(b, 0) "
     "buffer.writebits(b, 14, 4, 0xF) return low, buffer.readbits(b, 3, 5), buffer.readu16(b, 1), "
     "buffer.readbits(b, 0, 32), buffer.readbits(b, 31, 1), buffer.readbits(b, 32, 0) end)()",
     "248, 31, 960, 246008, 0, 0"},
    {"type(buffer.create(1)), typeof(buffer.create(0)), buffer.len(buffer.create(0)), "
     "buffer.tostring(buffer.create(2)) == '\\0\\0', tostring(buffer.create(1)):match('^buffer: ') ~= nil",
     "userdata, buffer, 0, true, true"},
    {"pcall(buffer.readi32, buffer.create(3), 0)", "false, buffer access out of bounds"},
    {"pcall(buffer.readu8, buffer.create(3), -1)", "false, buffer access out of bounds"},
    {"pcall(buffer.writeu8, buffer.create(3), 3, 0)", "false, buffer access out of bounds"},
    {"pcall(buffer.readstring, buffer.create(3), 1, 3)", "false, buffer access out of bounds"},
    {"pcall(buffer.writestring, buffer.create(8), 0, 'ab', 3)", "false, string length overflow"},
    {"pcall(buffer.copy, buffer.create(2), 0, buffer.create(4))", "false, buffer access out of bounds"},
    {"pcall(buffer.fill, buffer.create(2), 3, 0)", "false, buffer access out of bounds"},
    {"pcall(buffer.readbits, buffer.create(1), 0, 33)", "false, bit count is out of range of [0; 32]"},
    {"pcall(buffer.readbits, buffer.create(1), 1, 8)", "false, buffer access out of bounds"},
    {"pcall(function() local b = buffer.create(-1) return b end)", "false, test:1: bad argument #1 to 'create' (size)"},
    {"pcall(function() local n = buffer.len('abc') return n end)",
     "false, test:1: bad argument #1 to 'len' (buffer expected, got string)"},
};

// Places where the library once answered otherwise than Luau.
Expression const kLuauAnswers[] = {
    {"(function() local t = table.create(3) return #t, t[1] == t end)()", "0, false"},
    {"#table.create(2, false), table.create(2, false)[2], #table.create(0)", "2, false, 0"},
    {"(function() local s = '' for c in ('a\\u{E9}\\u{20AC}\\0'):gmatch(utf8.charpattern) do s ..= #c end return s "
     "end)()",
     "1231"},
    {"('\\x80\\xC3\\xA9'):match(utf8.charpattern), ('\\xF5x'):match(utf8.charpattern)", "\xC3\xA9, x"},
    {"vector.zero, vector.one", "0, 0, 0, 1, 1, 1"},
    {"vector.angle(vector.create(1, 0, 0), vector.create(0, 1, 0)) == math.pi / 2, "
     "vector.angle(vector.create(0, 1, 0), vector.create(1, 0, 0), vector.create(0, 0, 1)) == -math.pi / 2, "
     "vector.angle(vector.create(2, 0, 0), vector.create(3, 0, 0))",
     "true, true, 0"},
    {"vector.lerp(vector.create(0, 2, 4), vector.create(10, 4, 8), 0.5), vector.lerp(vector.zero, vector.one, 1)",
     "5, 3, 6, 1, 1, 1"},
    {"pcall(function() local v = vector.clamp(vector.zero, vector.create(0, 2, 0), vector.one) return v end)",
     "false, test:1: bad argument #3 to 'clamp' (max.y must be greater than or equal to min.y)"},
    {"string.format('%*|%*|%*|%*', 1, nil, true, vector.create(1, 2, 3))", "1|nil|true|1, 2, 3"},
    {"string.format('%.0f %.1f %.0f', 2.5, 2.25, 3.5)", "2 2.2 4"},
    {"string.format('%5.2e|%g|%G|%a|%.3f', 12345.678, 1e20, 1e-10, 1, 1/3)", "1.23e+04|1e+20|1E-10|0x1p+0|0.333"},
    {"string.format('%d %i %x %X %o %5s|%-5s|%c', 3.9, -2.5, 255, 255, 8, 'ab', 'cd', 65)",
     "3 -2 ff FF 10    ab|cd   |A"},
    {"string.format('%q', 'a\\n\"b\"\\0\\r')", "\"a\\\n\\\"b\\\"\\000\\r\""},
    {"string.format('%5.1s|%%|%s', 'xyz', 12)", "    x|%|12"},
    {"#string.format('%s', string.rep('a', 300)), #string.format('%99.99f', 1e300)", "300, 401"},
    {"pcall(string.format, '%y', 1)", "false, invalid option '%y' to 'format'"},
    {"pcall(string.format, '%d %d', 1)", "false, missing argument #3"},
    {"pcall(string.format, '%5*', 1)", "false, invalid option '%*' to 'format'"},
    {"pcall(string.format, '%100d', 1)", "false, invalid format (width or precision too long)"},
    {"pcall(string.format, '%------d', 1)", "false, invalid format (repeated flags)"},
    // "%s" formats any value as tostring does, then as the C library does.
    {"string.format('%s|%s|%s', setmetatable({}, {__tostring = function() return 'TS' end}), nil, 1.5)", "TS|nil|1.5"},
    {"string.format('%s %s|%5s|%-4s|%.2s', true, false, true, nil, setmetatable({}, {__tostring = function() "
     "return 'abc' end}))",
     "true false| true|nil |ab"},
    {"string.format('%s', vector.create(1, 2, 3)), string.format('%s', {}):match('^table: ') ~= nil", "1, 2, 3, true"},
    {"#string.format('%s', 'a\\0b'), #string.format('%s%s', 'a\\0b', 'c'), string.format('%4s', 'a\\0b') == '   a'",
     "3, 4, true"},
    {"pcall(string.format, '%s', setmetatable({}, {__tostring = function() return {} end}))",
     "false, '__tostring' must return a string"},
    {"pcall(string.format, '%*', setmetatable({}, {__tostring = function() return 1 end}))",
     "false, '__tostring' must return a string"},
    {"pcall(tostring, setmetatable({}, {__tostring = function() return {} end}))",
     "false, '__tostring' must return a string"},
    {"pcall(table.insert, {1, 2}, 5, 'x'), pcall(table.insert, {1, 2}, 0, 'x')",
     "false, false, bad argument #2 to 'insert' (position out of bounds)"},
    {"pcall(function() table.insert({}, 2, 'x') end)", "false, test:1: bad argument #2 to 'insert' (position out of bounds)"},
    {"(function() local t = {1, 2} table.insert(t, 3, 'x') table.insert(t, 1, 'y') return table.concat(t, ' ') end)()",
     "y 1 2 x"},
    {"pcall(string.gsub, 'abc', 'b', '%x'), pcall(string.gsub, 'abc', 'b', 'x%')",
     "false, false, invalid use of '%' in replacement string"},
    {"pcall(function() local r = ('abc'):gsub('c', '%x') return r end)", "false, test:1: invalid use of '%' in replacement string"},
    {"('abc'):gsub('z', '%x'), ('a%b'):gsub('%%', '%%%%'), ('ab'):gsub('(a)', '%1%0'), ('ab'):gsub('b', '%x', 0)",
     "abc, a%%b, aab, ab, 0"},
};

// One row for each library, checked in both directions: every listed name must be there unless it
// is left out, and no other name may be.
struct LibraryNames
{
    // The global that holds the library's table, also used as the prefix of its names in kLeftOut.
    // `_G` stands for the globals themselves, which take no prefix.
    char const* library;
    // Names separated by single spaces. The literals of a longer row are joined by the compiler,
    // so each piece but the last must end with a space, or two names would run into one.
    char const* names;
};

// Luau's documented standard library.
LibraryNames const kLuauLibrary[] = {
    {"_G", "_G _VERSION assert collectgarbage error gcinfo getfenv getmetatable ipairs loadstring newproxy next pairs "
           "pcall print rawequal rawget rawlen rawset require select setfenv setmetatable tonumber tostring type typeof "
           "unpack xpcall"},
    {"string", "byte char find format gmatch gsub len lower match pack packsize rep reverse split sub unpack upper"},
    {"table", "clear clone concat create find foreach foreachi freeze getn insert isfrozen maxn move pack remove sort "
              "unpack"},
    {"math", "abs acos asin atan atan2 ceil clamp cos cosh deg exp floor fmod frexp huge ldexp lerp log log10 map max "
             "min modf noise pi pow rad random randomseed round sign sin sinh sqrt tan tanh"},
    {"bit32", "arshift band bnot bor btest bxor byteswap countlz countrz extract lrotate lshift replace rrotate rshift"},
    {"utf8", "char charpattern codepoint codes len offset"},
    {"os", "clock date difftime time"},
    {"debug", "info traceback"},
    {"coroutine", "close create isyieldable resume running status wrap yield"},
    {"buffer", "copy create fill fromstring len readbits readf32 readf64 readi16 readi32 readi8 readstring readu16 "
               "readu32 readu8 tostring writebits writef32 writef64 writei16 writei32 writei8 writestring writeu16 "
               "writeu32 writeu8"},
    {"vector", "abs angle ceil clamp create cross dot floor lerp magnitude max min normalize one sign zero"},
};

// What the library leaves out (a whole library by its name); each is named
// in the front end's README among the differences from Luau.
char const* const kLeftOut[] = {"gcinfo", "require"};

// The three places to keep in step are the table of documented names, kLeftOut and the README.
// Adding a left-out function to the library fails here until its entry in kLeftOut is removed, and
// leaving out another one fails until the README names it.
TEST(Library, HoldsLuausLibraryLessWhatTheReadmeNames)
{
    LuauState lua;
    // Takes either a library's name or a full name such as `string.format`. The comparison is
    // exact, so leaving out a function says nothing about its library.
    auto const leftOut = [](std::string const& name)
    {
        for (char const* out : kLeftOut)
        {
            if (name == out)
                return true;
        }
        return false;
    };
    for (LibraryNames const& row : kLuauLibrary)
    {
        std::string const library = row.library;
        // Globals stay bare, which is how `gcinfo` and `require` are written in kLeftOut; other
        // names become `math.abs` and the like.
        std::string const prefix = library == "_G" ? "" : library + ".";
        // A library left out as a whole has no table to index, so it is only checked to be nil and
        // its names are passed over.
        if (leftOut(library))
        {
            EXPECT_EQ(lua.Run("return " + library), "nil") << library;
            continue;
        }
        // Begins and ends with a space, so that each name has one on both sides and the search
        // below matches whole names only. Without them an extra `lo` would be found inside `log`
        // and go unnoticed.
        std::string documented = " ";
        std::istringstream names(row.names);
        for (std::string name; names >> name;)
        {
            documented += name + " ";
            std::string const full = prefix + name;
            // The script compares with nil and returns a boolean, so the text is `true` or `false`
            // whatever kind of value the name holds. The index in brackets works for `_G` and for
            // the libraries alike.
            EXPECT_EQ(lua.Run("return " + library + "[\"" + name + "\"] == nil"), leftOut(full) ? "true" : "false")
                << full;
        }
        // Nothing beyond the documented names, but the other libraries in _G.
        std::string const extra = lua.Run(
            "local extra = '' for k, v in pairs(" + library + ") do if not string.find('" + documented +
            "', ' ' .. tostring(k) .. ' ', 1, true) and not (" + (library == "_G" ? "type(v) == 'table'" : "false") +
            ") then extra ..= tostring(k) .. ' ' end end return extra");
        // The script collects the undocumented keys in one string, so a failure prints their
        // names. Its search is a plain one, as the last argument `true` asks, and takes no
        // character of a key for a pattern. Table values are passed over in `_G` only, since the
        // libraries are found there; in a library a stray table counts as extra.
        EXPECT_EQ(extra, "") << library;
    }
    // The test needs this variable to find the source tree and fails without it. The check must
    // stop the test, as building a std::string from null is undefined.
    char const* root = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    // A file that can't be opened isn't checked here: it leaves the text empty, and the search for
    // the heading then fails the test.
    std::ifstream file(std::string(root) + "/Code/Foundation/Script.Luau/FrontEnd/README.md");
    std::stringstream readme;
    readme << file.rdbuf();
    std::string const text = readme.str();
    // Names are looked for from this heading on, so a mention earlier in the README doesn't count.
    // The heading's text is part of the contract: changing it there means changing it here.
    size_t const differences = text.find("## What differs from Luau");
    ASSERT_NE(differences, std::string::npos);
    // The name must stand in backticks, which also keeps a longer word that contains it from
    // matching.
    for (char const* out : kLeftOut)
        EXPECT_NE(text.find(std::string("`") + out + "`", differences), std::string::npos) << out;
}

// Rows worth knowing: `table.create(3)` without a value makes an empty table, so its length is 0.
// The `utf8.charpattern` row appends the byte length of each character, and one, two, three and
// one bytes read `1231`. In `string.format`, `%.0f` of 2.5 gives 2 and of 3.5 gives 4, as an exact
// tie goes to the even digit.
TEST(Library, AnswersWhereItOnceDifferedFromLuau)
{
    // One state serves all rows, so a row must not change a library or leave a global behind, or
    // the rows after it would depend on it.
    LuauState lua;
    ASSERT_NE(lua.State(), nullptr);
    for (Expression const& row : kLuauAnswers)
    {
        // The source is printed on failure, since the line number is the same for every row.
        EXPECT_EQ(lua.Run(std::string("return ") + row.source), row.result) << row.source;
    }
}

// In the buffer rows, `writebits(b, 3, 5, 0xFF)` keeps the low five bits of the value and shifts
// them by three, 31 * 8 = 248. Writing four set bits at bit 14 then crosses a byte border: two
// land at the top of byte 1 and two at the bottom of byte 2, which `readu16(b, 1)` reads as
// 0x03C0, or 960. A width of 0 is allowed even at the very end of the buffer.
TEST(Library, AnswersAsLuau)
{
    LuauState lua;
    ASSERT_NE(lua.State(), nullptr);
    for (Expression const& row : kResults)
    {
        // EXPECT rather than ASSERT, so one wrong row doesn't hide the others.
        EXPECT_EQ(lua.Run(std::string("return ") + row.source), row.result) << row.source;
    }
}

// Reading a missing global or a missing field gives nil, while indexing a missing library raises
// an error. The dotted names below therefore also need `os`, `debug` and `string` themselves to be
// there.
TEST(Library, KeepsWhatScriptsMustNotReachOutOfReach)
{
    LuauState lua;
    // These reach files, processes, raw memory, bytecode or the state's own internals.
    // `debug.sethook`, for one, would let a script replace the hook that ends its endless loop.
    // `gcinfo` and `require` stand in kLeftOut too, so offering either of them means changing both
    // lists.
    char const* const forbidden[] = {
        "io", "package", "require", "load", "dofile", "loadfile", "ffi", "jit", "module", "gcinfo",
        "os.execute", "os.getenv", "os.exit", "os.remove", "os.rename", "os.tmpname", "os.setlocale",
        "debug.getinfo", "debug.sethook", "debug.getregistry", "debug.getlocal", "debug.setlocal",
        "debug.getupvalue", "debug.setupvalue", "debug.setmetatable", "debug.getmetatable", "debug.setfenv",
        "string.dump",
    };
    for (char const* name : forbidden)
        EXPECT_EQ(lua.Run(std::string("return ") + name), "nil") << name;
    // A sample from several libraries rather than the full list, so that keeping names out of
    // reach doesn't take these along.
    char const* const present[] = {
        "assert", "error", "getfenv", "setfenv", "getmetatable", "setmetatable", "ipairs", "pairs", "next",
        "pcall", "xpcall", "print", "rawequal", "rawget", "rawset", "rawlen", "select", "tonumber", "tostring",
        "type", "typeof", "unpack", "loadstring", "collectgarbage", "coroutine.close", "coroutine.isyieldable",
        "coroutine.wrap", "table.freeze", "table.isfrozen", "table.move", "string.format", "string.split",
        "math.noise", "bit32.countlz", "utf8.charpattern", "os.clock", "debug.traceback", "debug.info",
        "vector.create",
    };
    for (char const* name : present)
        EXPECT_NE(lua.Run(std::string("return ") + name), "nil") << name;
}

// `loadstring` goes through the same front end as any chunk, so it accepts Luau's own syntax. On
// failure it returns nil and the message instead of raising an error.
TEST(Library, LoadstringCompilesSourceAndRefusesBytecode)
{
    LuauState lua;
    // 7 // 2 is 3, and the if-expression adds 1. Neither form is plain Lua 5.1, so the source must
    // have been translated.
    EXPECT_EQ(lua.Run("return loadstring('return 7 // 2 + (if true then 1 else 0)')()"), "4");
    EXPECT_EQ(lua.Run("local f, e = loadstring('return +', '=snippet') return f, e"),
              "nil, snippet:1: Expected identifier when parsing expression, got '+'");
    // `\27` is a decimal escape for the byte 0x1B, so the text starts as LuaJIT bytecode does.
    // LuaJIT runs bytecode without verifying it, which is why scripts may pass source only.
    EXPECT_EQ(lua.Run("return loadstring('\\27LJ\\2rest')"),
              "nil, loadstring loads source text only, not bytecode");
    // The chunk name also serves errors raised later, when the loaded function runs.
    EXPECT_EQ(lua.Run("return pcall(loadstring('error(\"deep\")', '=inner'))"), "false, inner:1: deep");
}

// Freezing must not show when a table is only read: length, raw access, iteration and the library
// functions see the same contents as before.
TEST(Library, FrozenTablesReadAsBeforeAndRefuseWrites)
{
    LuauState lua;
    // The loop visits the array part and `x`, so the sum is 1 + 2 + 3 = 6, while the length and
    // `unpack` count the two array elements only.
    EXPECT_EQ(lua.Run("local t = table.freeze({1, 2, x = 3}) local s = 0 for _, v in t do s += v end "
                      "return table.isfrozen(t), #t, t.x, rawget(t, 1), rawlen(t), s, table.concat(t, '-'), "
                      "table.find(t, 2), select('#', unpack(t))"),
              "true, 2, 3, 1, 2, 6, 1-2, 2, 2");
    // Besides plain assignment the list has library functions that write to a table directly, such
    // as `rawset` and `table.insert`. A `__newindex` metamethod wouldn't stop these, so each has
    // to refuse by itself. In the `table.move` row the frozen table is the destination, given as
    // the last argument. Sorting is refused although the elements are in order already.
    char const* const writes[] = {
        "t.x = 1", "t[1] = 5", "rawset(t, 'y', 1)", "table.insert(t, 3)", "table.remove(t)", "table.sort(t)",
        "table.clear(t)", "setmetatable(t, {})", "table.move({9}, 1, 1, 1, t)",
    };
    for (char const* write : writes)
    {
        // Every write gets a new table, so no row depends on the one before. The position is that
        // of the script line, also when a library function does the refusing.
        EXPECT_EQ(lua.Run(std::string("local t = table.freeze({1, 2, x = 3}) return pcall(function() ") + write +
                          " end)"),
                  "false, test:1: attempt to modify a readonly table")
            << write;
    }
    EXPECT_EQ(lua.Run("local m = {__index = function(_, k) return k .. '!' end, __add = function() return 'sum' end} "
                      "local t = table.freeze(setmetatable({a = 1}, m)) "
                      "return t.a, t.b, t + t, getmetatable(t) == m, table.isfrozen(table.clone(t))"),
              "1, b!, sum, true, false");
    // Freezing twice is an error, not a silent success, so a caller unsure of a table has to ask
    // `table.isfrozen` first.
    EXPECT_EQ(lua.Run("return pcall(table.freeze, table.freeze({}))"), "false, table is already frozen");
    // A `__metatable` field protects the metatable, and such a table can't be frozen.
    EXPECT_EQ(lua.Run("return pcall(table.freeze, setmetatable({}, {__metatable = 'locked'}))"),
              "false, table has a protected metatable");
}

// `coroutine.close` answers in three ways: true for a suspended coroutine, false with the error
// for one that failed, and an error of its own for the one that is running.
TEST(Library, CoroutinesCloseAndReportTheirError)
{
    LuauState lua;
    // The coroutine is stopped at its yield when it is closed. It is dead afterwards, and resuming
    // it returns false and a message instead of raising.
    EXPECT_EQ(lua.Run("local co = coroutine.create(function() coroutine.yield(1) end) coroutine.resume(co) "
                      "local closed = coroutine.close(co) return closed, coroutine.status(co), coroutine.resume(co)"),
              "true, dead, false, cannot resume dead coroutine");
    // Level 0 keeps the position out of the message, so `bad` comes back exactly as it was raised.
    EXPECT_EQ(lua.Run("local co = coroutine.create(function() error('bad', 0) end) coroutine.resume(co) "
                      "return coroutine.close(co)"),
              "false, bad");
    // `coroutine.wrap` makes a coroutine that is running at that moment, and pcall turns the error
    // of closing it into the results.
    EXPECT_EQ(lua.Run("return coroutine.wrap(function() return pcall(coroutine.close, coroutine.running()) end)()"),
              "false, cannot close running coroutine");
    // Yields cross pcall, as Luau's do.
    EXPECT_EQ(lua.Run("local co = coroutine.wrap(function() pcall(function() coroutine.yield('in pcall') end) "
                      "return 'after' end) return co(), co()"),
              "in pcall, after");
}

// A count hook ends a loop that never yields: the JIT is off, so no trace
// runs without hooks.
TEST(Library, CountHookStopsAnEndlessLoop)
{
    LuauState lua;
    // The hook runs after every 1000 VM instructions. The lambda captures nothing, which it must
    // not, as the C interface takes a plain function pointer.
    lua_sethook(
        lua.State(),
        [](lua_State* state, lua_Debug*) {
            // Inside a hook, level 0 is the running script function.
            luaL_where(state, 0);
            // The position from `luaL_where` is already on the stack; joining the two gives
            // `Loop:1: budget`.
            lua_pushliteral(state, "budget");
            lua_concat(state, 2);
            // Does not return: it unwinds out of the hook and the loop to the protected call that
            // runs the script.
            lua_error(state);
        },
        LUA_MASKCOUNT, 1000);
    // The hook stays set after the error, so the same one ends the second loop, which has a body
    // and a condition to run through.
    EXPECT_EQ(lua.Run("while true do end", "=Loop"), "error: Loop:1: budget");
    EXPECT_EQ(lua.Run("local i = 0 repeat i += 1 until false", "=Loop"), "error: Loop:1: budget");
    // Takes the hook off again by passing no function, no mask and no count.
    lua_sethook(lua.State(), nullptr, 0, 0);
}

// The allocator's state, handed to it as user data. It must outlive the Lua state, which still
// frees its blocks through it while closing.
struct CappedHeap
{
    // Bytes now held by the Lua state, by the sizes it asked for; what malloc adds to a block
    // isn't counted.
    std::size_t used = 0;
    // 8 shifted left by 20 bits is 8 MiB, enough for the state and its libraries but far below the
    // string the test asks for.
    std::size_t cap = 8u << 20;
};

// Follows the contract of `lua_Alloc`: one function allocates, resizes and frees, and a null
// return for a size other than 0 means that memory ran out.
void* CappedAllocate(void* userData, void* block, std::size_t oldSize, std::size_t newSize)
{
    auto& heap = *static_cast<CappedHeap*>(userData);
    // Without a block there is nothing to give back, so the old size must not enter the count.
    if (block == nullptr)
        oldSize = 0;
    // A size of 0 means free. The old size comes off the count, and the null returned here is no
    // failure.
    if (newSize == 0)
    {
        std::free(block);
        heap.used -= oldSize;
        return nullptr;
    }
    // Only growth can be refused, since Lua relies on shrinking a block to succeed. With 7 MiB in
    // use, growing a block from 1 to 3 MiB would make 9 and is refused. The old block stays valid
    // and the count unchanged, as Lua goes on using it.
    if (newSize > oldSize && heap.used + (newSize - oldSize) > heap.cap)
        return nullptr;
    // With a null block this acts as malloc, so new and resized blocks take the same path.
    void* grown = std::realloc(block, newSize);
    // Counted only on success, because a failed realloc leaves the old block as it was. Adding
    // before subtracting keeps the unsigned sum from passing below zero.
    if (grown != nullptr)
        heap.used = heap.used + newSize - oldSize;
    return grown;
}

// The cap must show up as an ordinary Lua error that a protected call can catch, with the state
// left in working order.
TEST(Library, MemoryCapRefusesAHugeString)
{
    CappedHeap heap;
    // The state is made by hand instead of through LuauState so that it uses the capped allocator;
    // the libraries must then be opened here as well.
    lua_State* state = lua_newstate(CappedAllocate, &heap);
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(OpenLibraries(state), 0);
    // The string would take 64 MiB, eight times the cap. The script itself is tiny, so compiling
    // and loading it succeed and only running it fails.
    Bytecode const bytes = Compile(testing::View("local s = string.rep('x', 64 * 1024 * 1024) return #s"));
    ASSERT_EQ(Load(state, "=Big", bytes.Data(), bytes.Size()), 0);
    ASSERT_NE(lua_pcall(state, 0, 1, 0), 0);
    // The message has no position, unlike other script errors.
    EXPECT_STREQ(lua_tostring(state, -1), "not enough memory");
    lua_pop(state, 1);
    // The state is still usable after the refusal.
    Bytecode const small = Compile(testing::View("return string.rep('y', 3)"));
    // Loading and running again needs new allocations, which succeed because the refused request
    // was never counted.
    ASSERT_EQ(Load(state, "=Small", small.Data(), small.Size()), 0);
    ASSERT_EQ(lua_pcall(state, 0, 1, 0), 0);
    EXPECT_STREQ(lua_tostring(state, -1), "yyy");
    lua_close(state);
    // Checked after `lua_close`, when every block must have come back. A count other than 0 would
    // mean a leak or an error in the allocator's arithmetic.
    EXPECT_EQ(heap.used, 0u);
}

// Goes both ways: a vector pushed from C++ must act as one in a script, and one made by a script
// must be readable from C++.
TEST(Vector, CrossesBetweenCppAndScripts)
{
    LuauState lua;
    PushVector(lua.State(), 1.0f, 2.0f, 3.0f);
    // Pops the vector from the stack, which leaves it reachable only through the global.
    lua_setglobal(lua.State(), "v");
    // The sum shows that a pushed vector has the same operators as one from `vector.create`.
    // Asking for its metatable gives the lock text instead, so a script can't change what all
    // vectors share.
    EXPECT_EQ(lua.Run("return v + vector.create(1, 1, 1), typeof(v), getmetatable(v)"),
              "2, 3, 4, vector, The metatable is locked");
    // A chunk that returns nothing gives an empty text, so this also shows that no error was
    // raised.
    ASSERT_EQ(lua.Run("w = vector.create(4, 5, 6)"), "");
    lua_getglobal(lua.State(), "w");
    VectorUserdata const* w = ToVector(lua.State(), -1);
    // Stops the test on null, as the next lines read through the pointer.
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->tag, kVectorTag);
    EXPECT_FLOAT_EQ(w->z, 6.0f);
    lua_pop(lua.State(), 1);
    // Other userdata are not vectors, whatever their first byte.
    auto* other = static_cast<VectorUserdata*>(lua_newuserdata(lua.State(), sizeof(VectorUserdata)));
    *other = VectorUserdata{};
    // The right size and a default VectorUserdata inside are not enough: ToVector answers null for
    // a userdata that was not made as a vector.
    EXPECT_EQ(ToVector(lua.State(), -1), nullptr);
    lua_pop(lua.State(), 1);
}

} // namespace
} // namespace foundation::script::luau
