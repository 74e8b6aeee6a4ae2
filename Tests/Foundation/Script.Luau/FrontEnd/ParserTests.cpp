// The parser: sources it refuses, with the position and text of the one
// error it stops at, and the tree and name resolution of sources it takes.
#include "LuauTestState.h"

#include "Foundation/Script.Luau/FrontEnd/GlobalUses.h"
#include "Foundation/Script.Luau/FrontEnd/Parser.h"

#include <gtest/gtest.h>

#include <string>

namespace foundation::script::luau
{
namespace
{

using testing::Text;
using testing::View;

// One source the parser must refuse, and where it must say so. Lines and columns count from 1: in
// `x = "a\qb"` the error is at column 7, the backslash, not at column 5 where the string opens.
struct BadSource
{
    char const* source;
    core::u32 line;
    core::u32 column;
    char const* message; // a part of the message
};

BadSource const kBadSources[] = {
    {"local x = 1\nlocal y = \nlocal z = 3", 3, 1, "Expected identifier when parsing expression, got 'local'"},
    {"while true do\n  x = 1\n", 3, 1, "Expected 'end' (to close 'while' at line 1), got <eof>"},
    {"if a then\nelse\nelse end", 3, 1, "to close 'if' at line 1"},
    {"goto done", 1, 1, "goto statements are not supported"},
    {"::label::", 1, 1, "Labels are not supported"},
    {"local a = 1 & 2", 1, 13, "no bitwise operators"},
    {"local a = 1 | 2", 1, 13, "no bitwise operators"},
    {"local a = ~1", 1, 11, "Unexpected '~'"},
    {"local a = 1 << 2", 1, 13, "'<<'"},
    {"local a = 1 >> 2", 1, 13, "'>>'"},
    {"x = 'abc", 1, 5, "Malformed string"},
    {"x = \"a\\qb\"", 1, 7, "Invalid escape sequence"},
    {"x = '\\u{110000}'", 1, 6, "Invalid escape sequence"},
    {"x = [==[ open", 1, 5, "Malformed multi-line string"},
    {"--[[ open\n\n", 1, 1, "Malformed multi-line comment"},
    {"x = 12abc", 1, 5, "Malformed number"},
    {"x = 0x", 1, 5, "Malformed number"},
    {"x = 0x1_0000_0000_0000_0000", 1, 5, "out of range"},
    {"x = 1e", 1, 5, "Malformed number"},
    {"x = `a{}b`", 1, 8, "expected expression inside '{}'"},
    {"x = `a{{1}}`", 1, 8, "Double braces"},
    {"x = `abc", 1, 5, "Malformed interpolated string"},
    {"f `x`", 1, 3, "Interpolated strings cannot be used alone to call a function"},
    {"break", 1, 1, "break statement must be inside a loop"},
    {"local function f() continue end", 1, 20, "continue statement must be inside a loop"},
    {"for i = 1, 2 do local f = function() continue end end", 1, 38, "continue statement must be inside a loop"},
    {"return ...\nlocal function g() return ... end", 2, 1, "Expected <eof>, got 'local'"},
    {"local function g() return ... end", 1, 27, "Cannot use '...' outside of a vararg function"},
    {"f()\n(g)()", 2, 1, "Ambiguous syntax"},
    {"x + 1", 1, 1, "Incomplete statement"},
    {"f() = 1", 1, 1, "Assigned expression must be a variable or a field"},
    {"(a) += 1", 1, 1, "Assigned expression must be a variable or a field"},
    {"local x: number | string & boolean = 1", 1, 26, "Mixing union and intersection"},
    {"local x: = 1", 1, 10, "Expected type"},
    {"type T = (number, string)", 1, 26, "'->'"},
    {"local i = 0 repeat if i then continue end local late = 1 until late", 1, 64,
     "Local late used in the repeat..until condition is undefined because continue statement on line 1 jumps "
     "over it"},
    {"x = 1 @", 1, 7, "Attribute name expected"},
    {"@native x = 1", 1, 9, "'function' after the attributes"},
    {"local x = {1, 2 3}", 1, 17, "Expected '}' (to close '{' at column 11), got number"},
    {"x = \x01", 1, 5, "Unexpected byte 1"},
};

TEST(Parser, StopsAtTheFirstErrorWithItsPosition)
{
    for (BadSource const& bad : kBadSources)
    {
        // A new arena for each source keeps one parse from touching the next, and it stays in
        // scope while the result is read.
        AstArena arena;
        ParseResult const result = Parser::Parse(View(bad.source), arena);
        EXPECT_EQ(result.root, nullptr) << bad.source;
        // Has to stop the test on failure, because the next line indexes the first error. The
        // exact count also shows that the parser does not go on to collect follow-up errors.
        ASSERT_EQ(result.errors.Size(), 1u) << bad.source;
        ParseError const& error = result.errors[0];
        EXPECT_EQ(error.location.begin.line, bad.line) << bad.source << "\n" << Text(error.message.View());
        EXPECT_EQ(error.location.begin.column, bad.column) << bad.source << "\n" << Text(error.message.View());
        // Looks for a part of the message only, so the wording around it can change without
        // touching the table.
        EXPECT_NE(Text(error.message.View()).find(bad.message), std::string::npos)
            << bad.source << "\n" << Text(error.message.View());
    }
}

TEST(Parser, RefusesNestingDeeperThanItsLimit)
{
    // The parentheses are balanced, so depth is the only thing wrong with this source. If nesting
    // and chains draw on one limit, a parenthesis must cost more than one step of it: 500 are
    // refused here, while a chain of 990 additions passes in the next test.
    std::string source = "x = ";
    for (int i = 0; i < 500; ++i)
        source += "(";
    source += "1";
    for (int i = 0; i < 500; ++i)
        source += ")";
    AstArena arena;
    ParseResult const result = Parser::Parse(View(source), arena);
    ASSERT_EQ(result.errors.Size(), 1u);
    EXPECT_NE(Text(result.errors[0].message.View()).find("recursion depth"), std::string::npos);
}

// Chains nest the tree as deep as they are long, and the walks over the
// tree recurse along them: nesting and chains share one limit.
TEST(Parser, RefusesChainsLongerThanItsLimit)
{
    // A binary operator, a field access and a call each wrap what came before, so 1001 links make
    // a tree about 1001 levels deep. The last link also leaves its parentheses open: the depth
    // error has to come before the parser reaches the end and misses a `)`.
    for (char const* link : {" + 1", ".f", "()", " + (1"})
    {
        std::string source = "x = a";
        for (int i = 0; i < 1001; ++i)
            source += link;
        AstArena arena;
        ParseResult const result = Parser::Parse(View(source), arena);
        ASSERT_EQ(result.errors.Size(), 1u) << link;
        EXPECT_NE(Text(result.errors[0].message.View()).find("recursion depth"), std::string::npos) << link;
    }
    // Just under the limit the whole front end and LuaJIT take the chain.
    std::string source = "local a = 0 return a";
    for (int i = 0; i < 990; ++i)
        source += " + 1";
    // Run compiles, loads and calls the chunk, so the later walks over the tree and LuaJIT's own
    // parser must cope with this depth too.
    testing::LuauState lua;
    // The chunk starts from 0 and adds 1 in each of the 990 links, so the result also shows that
    // no link was lost. A failure at any stage would give a text starting with "error: " instead.
    EXPECT_EQ(lua.Run(source), "990");
}

// Follows one small source down its tree. Each cast is checked for null with ASSERT before it is
// used, so a node of the wrong kind ends the test instead of crashing it.
TEST(Parser, BuildsTheTreeWithPositions)
{
    AstArena arena;
    char const source[] = "local a: number = 1\nfunction t.f(x, ...)\n  return x // 2, `v{a}`\nend";
    ParseResult const result = Parser::Parse(View(source), arena);
    ASSERT_NE(result.root, nullptr);
    ASSERT_EQ(result.root->body.size, 2u);

    auto* local = result.root->body[0]->As<AstStatLocal>();
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(Text(local->variables[0]->name), "a");
    ASSERT_NE(local->variables[0]->annotation, nullptr);
    EXPECT_EQ(Text(local->variables[0]->annotation->name), "number");
    EXPECT_EQ(local->location.begin, (Position{1, 1}));
    // The end is one past the last character: `local a: number = 1` has 19 characters, so it ends
    // at column 20. The closing `end` of the function ends at column 4 in the same way.
    EXPECT_EQ(local->location.end, (Position{1, 20}));

    auto* function = result.root->body[1]->As<AstStatFunction>();
    ASSERT_NE(function, nullptr);
    EXPECT_TRUE(function->function->vararg);
    EXPECT_EQ(function->location.end, (Position{4, 4}));
    auto* ret = function->function->body->body[0]->As<AstStatReturn>();
    ASSERT_NE(ret, nullptr);
    auto* division = ret->list[0]->As<AstExprBinary>();
    ASSERT_NE(division, nullptr);
    EXPECT_EQ(division->op, AstBinaryOp::FloorDiv);
    // The operator has a position of its own: after two spaces, `return`, a space, `x` and a
    // space, the `//` starts at column 12.
    EXPECT_EQ(division->opLocation.begin, (Position{3, 12}));
    auto* parameter = division->left->As<AstExprLocal>();
    ASSERT_NE(parameter, nullptr);
    // Compares pointers, not names: resolution must tie the use of `x` to the very object that
    // declares the parameter.
    EXPECT_EQ(parameter->local, function->function->parameters[0]);
    auto* interpolated = ret->list[1]->As<AstExprInterpString>();
    ASSERT_NE(interpolated, nullptr);
    // There is one more string than there are expressions: `v{a}` gives the `v` before the braces
    // and an empty piece after them.
    EXPECT_EQ(interpolated->strings.size, 2u);
    auto* upvalue = interpolated->expressions[0]->As<AstExprLocal>();
    ASSERT_NE(upvalue, nullptr);
    // `a` is a local of the chunk but is read inside `t.f`, which makes this use an upvalue.
    EXPECT_TRUE(upvalue->upvalue);
}

// Checks only that each source is accepted, not what its tree looks like. A new piece of type
// syntax can be covered by adding a line to the list.
TEST(Parser, ReadsTheWholeTypeSyntax)
{
    char const* const sources[] = {
        "type A = {x: number, [string]: boolean, read y: string, write z: number}",
        "type B<T, U... = ...number> = (T, U...) -> (boolean, ...string)",
        "export type C = typeof(setmetatable({}, {}))",
        "type D = 'on' | 'off' | nil | true | false",
        "type E = {number}?",
        "type E2 = {n: number} & {m: number} & ((number) -> ())",
        "local f: <T>(T) -> T = function<T>(x: T): T return x end",
        "local g = (nil :: any) :: {[number]: string}",
        "type F = () -> ()",
        "type G = (name: string, age: number?) -> ...any",
        "type H = Module.Type<number, (string) -> ()>",
        "local function h(...: number): (number, string) return 1, '' end",
        "type I = | 'a' | 'b'",
    };
    for (char const* source : sources)
    {
        AstArena arena;
        ParseResult const result = Parser::Parse(View(source), arena);
        EXPECT_NE(result.root, nullptr) << source << "\n"
                                        << (result.errors.IsEmpty() ? "" : Text(result.errors[0].message.View()));
    }
}

TEST(GlobalUses, ListsGlobalsNotLocals)
{
    AstArena arena;
    char const source[] = "local Shadowed = 1\nprint(Shadowed, Camera)\nlocal function f(Camera) return Camera end\n"
                          "for _, v in pairs(Entity) do local x: Transform = v end\nreturn `{Scene}`";
    ParseResult const result = Parser::Parse(View(source), arena);
    ASSERT_NE(result.root, nullptr);
    core::Array<GlobalUse> const uses = ListGlobalUses(*result.root);
    std::string names;
    for (GlobalUse const& use : uses)
        names += Text(use.name) + "@" + std::to_string(use.location.begin.line) + ":" +
                 std::to_string(use.location.begin.column) + " ";
    // `Transform` is only an annotation: types do not run.
    EXPECT_EQ(names, "print@2:1 Camera@2:17 pairs@4:13 Entity@4:19 Scene@5:10 ");
}

} // namespace
} // namespace foundation::script::luau
