// Compile and Load: the bytecode round trip the back end relies on, the
// chunk name chosen at load time, and the errors of each step.
#include "LuauTestState.h"

#include <gtest/gtest.h>

#include <string>

namespace foundation::script::luau
{
namespace
{

using testing::LuauState;
using testing::Text;
using testing::View;

// Compile reports nothing itself: a syntax error travels inside the returned bytes and comes out
// when they are loaded, because only then is the chunk name known.
TEST(Compiler, SyntaxErrorsSurfaceAtLoadWithTheLoadName)
{
    LuauState lua;
    Bytecode const bytes = Compile(View("local a = 1\nlocal b = 2\nlocal c = = 3"));
    ASSERT_FALSE(bytes.IsEmpty());
    // The zero first byte tells a carried error from real LuaJIT bytecode, which begins with 0x1B.
    EXPECT_EQ(bytes[0], 0u);
    EXPECT_EQ(lua.Run("local a = 1\nlocal b = 2\nlocal c = = 3", "=Behaviour"),
              "error: Behaviour:3: Expected identifier when parsing expression, got '='");
    EXPECT_EQ(lua.Run("x = ", "@Scripts/Door.luau"),
              "error: Scripts/Door.luau:1: Expected identifier when parsing expression, got <eof>");
    // CompileError has no name to put in front, so its text starts at the colon before the line.
    EXPECT_EQ(Text(CompileError(View("return 1 +"))), ":1: Expected identifier when parsing expression, got <eof>");
    EXPECT_TRUE(CompileError(View("return 1")).IsEmpty());
}

TEST(Compiler, OneBytecodeLoadsUnderAnyName)
{
    // The error is raised on the second line, so the expected text holds both the load name and
    // the line kept in the bytecode.
    Bytecode const bytes = Compile(View("local x = 1\nerror('where')"));
    for (char const* name : {"=First", "=Second"})
    {
        LuauState lua;
        ASSERT_EQ(Load(lua.State(), name, bytes.Data(), bytes.Size()), 0);
        // `name + 1` skips the `=`, which marks a name to be shown literally: `=First` gives
        // `First:2: where`.
        EXPECT_EQ(lua.Call(), std::string("error: ") + (name + 1) + ":2: where");
    }
}

TEST(Compiler, LoadRefusesTextEmptyAndForeignBytes)
{
    // Each refused load leaves one message on the stack, popped before the next; the last check
    // shows that nothing else was left.
    LuauState lua;
    char const text[] = "return 1";
    // The size leaves out the terminating zero of the array.
    EXPECT_NE(Load(lua.State(), "=t", text, sizeof(text) - 1), 0);
    lua_pop(lua.State(), 1);
    EXPECT_EQ(Load(lua.State(), "=t", nullptr, 0), LUA_ERRSYNTAX);
    EXPECT_STREQ(lua_tostring(lua.State(), -1), "t: the bytecode is empty");
    lua_pop(lua.State(), 1);
    // The signature is right but the data ends after five bytes, so looking at the first bytes
    // alone isn't enough to refuse it.
    unsigned char const truncated[] = {0x1B, 'L', 'J', 2, 0x80};
    EXPECT_EQ(Load(lua.State(), "=t", truncated, sizeof(truncated)), LUA_ERRSYNTAX);
    lua_pop(lua.State(), 1);
    EXPECT_EQ(lua_gettop(lua.State()), 0);
}

TEST(Compiler, LoadRunsInTheGivenEnvironment)
{
    LuauState lua;
    Bytecode const bytes = Compile(View("value = (value or 0) + 1 return value"));
    // The environment table is on top of the stack when Load gets index -1, and it is on top again
    // once the call's results are gone.
    lua_newtable(lua.State());
    lua_pushnumber(lua.State(), 41);
    lua_setfield(lua.State(), -2, "value");
    ASSERT_EQ(Load(lua.State(), "=env", bytes.Data(), bytes.Size(), -1), 0);
    EXPECT_EQ(lua.Call(), "42");
    // The assignment 41 + 1 went into the table, and the global of the same name stayed nil.
    lua_getfield(lua.State(), -1, "value");
    EXPECT_EQ(lua_tonumber(lua.State(), -1), 42);
    lua_pop(lua.State(), 2);
    lua_getglobal(lua.State(), "value");
    EXPECT_TRUE(lua_isnil(lua.State(), -1));
    lua_pop(lua.State(), 1);
}

TEST(Compiler, LoadSourceSkipsTheBytecode)
{
    LuauState lua;
    // Interpolated strings are Luau syntax, so this source shows that the text is still translated
    // on the direct way: `{1}{2}` becomes `12`.
    ASSERT_EQ(LoadSource(lua.State(), View("return `{1}{2}`"), "=direct"), 0);
    EXPECT_EQ(lua.Call(), "12");
    EXPECT_EQ(LoadSource(lua.State(), View("return )"), "=direct"), LUA_ERRSYNTAX);
    EXPECT_STREQ(lua_tostring(lua.State(), -1), "direct:1: Expected identifier when parsing expression, got ')'");
    lua_pop(lua.State(), 1);
}

// What LuaJIT refuses of a lowered text (its own limits) is a compile error
// like any other, with the line.
TEST(Compiler, LuaJitLimitsBecomeCompileErrors)
{
    // 210 locals in one function exceed LuaJIT's limit of 200, though the text is valid Luau in
    // form.
    std::string source = "local function f()\n";
    for (int i = 0; i < 210; ++i)
        source += "local v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    source += "end";
    LuauState lua;
    std::string const result = lua.Run(source, "=Many");
    // `rfind` with position 0 tests for a prefix; the line number after it is left open.
    EXPECT_EQ(result.rfind("error: Many:", 0), 0u) << result;
    EXPECT_NE(result.find("more than 200 local variables"), std::string::npos) << result;
}

TEST(Compiler, HelpersAreMadeForStatesWithoutTheLibrary)
{
    // A bare state, with no library opened, must still run generalized iteration, floor division
    // and the length operator.
    lua_State* state = luaL_newstate();
    Bytecode const bytes = Compile(View("local t = {1, 2, 3} local s = 0 for _, v in t do s += v end return s // 2, #t"));
    ASSERT_EQ(Load(state, "=bare", bytes.Data(), bytes.Size()), 0);
    ASSERT_EQ(lua_pcall(state, 0, 2, 0), 0) << lua_tostring(state, -1);
    // The sum 1 + 2 + 3 is 6, and 6 // 2 gives 3; the second result is the table's length, also 3.
    EXPECT_EQ(lua_tonumber(state, -2), 3);
    EXPECT_EQ(lua_tonumber(state, -1), 3);
    lua_close(state);
}

} // namespace
} // namespace foundation::script::luau
