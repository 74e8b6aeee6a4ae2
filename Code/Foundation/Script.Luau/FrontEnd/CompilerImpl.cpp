/*
 * Parses Luau, lowers it to Lua text and has LuaJIT turn that text into bytecode or a function.
 * Compile and LoadSource share the parse-and-lower step: Compile dumps the result from a state
 * kept per thread, LoadSource loads the text straight into the caller's state. Load first writes
 * the caller's chunk name into the dump's header. What LuaJIT loads is an outer chunk, so both
 * loading paths end in FinishLoad, which runs it with the runtime helpers as arguments to get the
 * script's own function. Messages for the caller wait in a plain buffer until the C++ objects are
 * gone.
 */
#include "Foundation/Script.Luau/FrontEnd/Compiler.h"

#include "Foundation/Core/Text/Format.h"
#include "Foundation/Script.Luau/FrontEnd/LuaSupport.h"
#include "Foundation/Script.Luau/FrontEnd/Lowering.h"
#include "Foundation/Script.Luau/FrontEnd/Parser.h"
#include "Foundation/Script.Luau/FrontEnd/RuntimeHelpers.h"

#include <lua.hpp>

#include <cstdio>
#include <cstring>

namespace foundation::script::luau
{

namespace
{

using core::u8;
using core::usize;

// LuaJIT's bytecode dump: ESC 'L' 'J', a version byte, flags as ULEB128 and,
// unless stripped, the chunk name as a ULEB128 length and its bytes.
constexpr u8 kDumpStripped = 0x02;

// The name every chunk is compiled under; Load puts the real one in.
constexpr char kCompileName[] = "=";

char const* AsChars(StringView text) noexcept
{
    return reinterpret_cast<char const*>(text.Data());
}

// Takes seven bits per byte, lowest first, up to a byte without the high bit: 0xAC 0x02 is 44 + (2
// << 7) = 300. At most five bytes are read; running out of data, or a fifth byte that still
// announces another, gives false.
bool ReadUleb(u8 const* data, usize size, usize& offset, core::u64& value) noexcept
{
    value = 0;
    for (unsigned shift = 0; shift < 35; shift += 7)
    {
        if (offset >= size)
            return false;
        u8 const byte = data[offset++];
        value |= static_cast<core::u64>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
            return true;
    }
    return false;
}

// The reverse of ReadUleb. The test sits at the end of the loop so that zero still writes one
// byte.
void WriteUleb(Bytecode& out, core::u64 value)
{
    do
    {
        u8 byte = static_cast<u8>(value & 0x7F);
        value >>= 7;
        if (value != 0)
            byte |= 0x80;
        out.PushBack(byte);
    } while (value != 0);
}

// The leading zero is what Load tests to tell a message from a dump, whose first byte is ESC.
Bytecode ErrorBytecode(StringView message, core::IAllocator& allocator)
{
    Bytecode bytes(allocator);
    bytes.Reserve(message.Size() + 1);
    bytes.PushBack(0);
    for (char8_t c : message)
        bytes.PushBack(static_cast<u8>(c));
    return bytes;
}

String ParseErrorText(ParseError const& error)
{
    return core::Format(u8":{}: {}", error.location.begin.line, error.message.View());
}

int WriteDump(lua_State*, void const* data, usize size, void* target)
{
    // lua_dump delivers the dump in pieces, so each call appends behind what is already there;
    // answering 0 asks it to go on.
    auto& bytes = *static_cast<Bytecode*>(target);
    usize const at = bytes.Size();
    bytes.ReserveForGrowth(at + size);
    bytes.Resize(at + size);
    std::memcpy(bytes.Data() + at, data, size);
    return 0;
}

// Parses and lowers; on a syntax error `error` gets ":line: message".
bool ParseAndLower(StringView source, core::IAllocator& allocator, String& text, String& error)
{
    // The tree lives in this arena and dies with it, so lowering has to finish before the return.
    AstArena arena(allocator);
    ParseResult const result = Parser::Parse(source, arena);
    if (!result.errors.IsEmpty())
    {
        error = ParseErrorText(result.errors[0]);
        return false;
    }
    text = Lower(*result.root, allocator);
    return true;
}

// The outer chunk is on top: run it with the helpers so it hands back the
// Luau chunk's own function. Everything that allocates is protected.
int FinishLoad(lua_State* state, int environment)
{
    if (int const status = detail::PrepareRuntimeHelpers(state); status != 0)
    {
        // The message lies above the outer chunk; taking the chunk out leaves just the message, as
        // Load promises its caller.
        lua_remove(state, -2);
        return status;
    }
    if (environment != 0)
    {
        // A Lua function takes the environment of the function that creates it, so setting it on
        // the outer chunk before the call passes it on to the script's function.
        lua_pushvalue(state, environment);
        if (lua_setfenv(state, -2) == 0)
        {
            lua_pop(state, 1);
            lua_pushliteral(state, "the environment of a chunk must be a table");
            return LUA_ERRRUN;
        }
    }
    if (lua_checkstack(state, static_cast<int>(kRuntimeHelperCount) + 2) == 0)
    {
        lua_pop(state, 1);
        lua_pushliteral(state, "stack overflow while loading a chunk");
        return LUA_ERRMEM;
    }
    detail::PushRuntimeHelpers(state);
    // The helpers are the arguments and the script's function is the one result. On failure the
    // message takes its place, so one value is left either way.
    return lua_pcall(state, static_cast<int>(kRuntimeHelperCount), 1, 0);
}

// One state per thread loads the lowered texts to dump them; a state per
// compile would cost more than the load itself.
struct CompileState
{
    lua_State* state = nullptr;
    ~CompileState()
    {
        if (state != nullptr)
            lua_close(state);
    }
};

thread_local CompileState t_compileState;

lua_State* CompileStateOfThread()
{
    // Made on the thread's first compile. No libraries are opened, because texts are only loaded
    // and dumped here, never run.
    if (t_compileState.state == nullptr)
        t_compileState.state = luaL_newstate();
    FOUNDATION_ASSERT_MSG(t_compileState.state != nullptr, "no memory for the compiler's state");
    return t_compileState.state;
}

// A message built without the Lua stack, pushed once every C++ object is
// gone: pushing may raise, and a raise skips destructors in this library.
struct PendingMessage
{
    // snprintf cuts anything longer to 511 bytes and a terminator.
    char text[512];
};

void PushPending(lua_State* state, PendingMessage const& message)
{
    lua_pushstring(state, message.text);
}

} // namespace

String CompileError(StringView source)
{
    String text;
    String error;
    // The lowered text is dropped; `error` stays empty when the parser reported nothing.
    ParseAndLower(source, core::DefaultAllocator(), text, error);
    return error;
}

Bytecode Compile(StringView source, CompileOptions const&, core::IAllocator& allocator)
{
    String text(allocator);
    String error(allocator);
    if (!ParseAndLower(source, allocator, text, error))
        return ErrorBytecode(error.View(), allocator);

    lua_State* state = CompileStateOfThread();
    Bytecode bytes(allocator);
    if (luaL_loadbuffer(state, AsChars(text.View()), text.Size(), kCompileName) != 0)
    {
        // The empty chunk name makes LuaJIT's message ":line: text" already.
        usize length = 0;
        // This text belongs to the Lua stack, so it is copied into the bytecode before lua_settop
        // below releases it.
        char const* message = lua_tolstring(state, -1, &length);
        bytes = ErrorBytecode(StringView(reinterpret_cast<char8_t const*>(message), length), allocator);
    }
    else
    {
        bytes.Reserve(text.Size());
        lua_dump(state, WriteDump, &bytes);
    }
    // The thread's next Compile reuses this state, so neither the function nor the message may
    // stay on its stack.
    lua_settop(state, 0);
    return bytes;
}

int Load(lua_State* state, char const* chunkName, void const* bytecode, usize size, int environment)
{
    // A relative index would shift once the chunk is pushed, so it becomes absolute: with five
    // values on the stack, -2 becomes 4. Pseudo-indices, from LUA_REGISTRYINDEX down, do not move
    // and are kept.
    if (environment < 0 && environment > LUA_REGISTRYINDEX)
        environment = lua_gettop(state) + environment + 1;
    auto const* data = static_cast<u8 const*>(bytecode);
    PendingMessage pending;
    char name[128];
    detail::ChunkId(name, sizeof(name), chunkName);
    if (data == nullptr || size == 0)
    {
        std::snprintf(pending.text, sizeof(pending.text), "%s: the bytecode is empty", name);
        PushPending(state, pending);
        return LUA_ERRSYNTAX;
    }
    if (data[0] == 0)
    {
        // The stored message has no terminator, so its length is passed as the precision. It
        // starts with ":line:", which joins onto the name as in "file:3: ...".
        std::snprintf(pending.text, sizeof(pending.text), "%s%.*s", name,
                      static_cast<int>(size - 1 < 480 ? size - 1 : 480), reinterpret_cast<char const*>(data + 1));
        PushPending(state, pending);
        return LUA_ERRSYNTAX;
    }

    int status = 0;
    bool wellFormed = false;
    {
        // The header with the load-time chunk name in place of the compile-time one.
        usize offset = 4;
        core::u64 flags = 0;
        core::u64 nameLength = 0;
        // The flags follow the four fixed bytes. ReadUleb never moves `offset` past `size`, so the
        // subtraction below cannot wrap.
        bool ok = size > 4 && data[0] == 0x1B && data[1] == 'L' && data[2] == 'J' && ReadUleb(data, size, offset, flags);
        if (ok && (flags & kDumpStripped) == 0)
            ok = ReadUleb(data, size, offset, nameLength) && nameLength <= size - offset;
        if (ok)
        {
            // For a dump with debug information LuaJIT takes the chunk name from the header, not
            // from the argument, hence the rewrite. The length prefix may grow with it: a 200-byte
            // name needs two bytes where the compile-time name needed one.
            usize const newLength = std::strlen(chunkName != nullptr ? chunkName : "");
            Bytecode rewritten;
            rewritten.Reserve(size + newLength + 8);
            for (usize i = 0; i < 4; ++i)
                rewritten.PushBack(data[i]);
            WriteUleb(rewritten, flags);
            if ((flags & kDumpStripped) == 0)
            {
                WriteUleb(rewritten, newLength);
                for (usize i = 0; i < newLength; ++i)
                    rewritten.PushBack(static_cast<u8>(chunkName[i]));
                offset += static_cast<usize>(nameLength);
            }
            for (usize i = offset; i < size; ++i)
                rewritten.PushBack(data[i]);
            // Mode "b" makes the loader refuse source text. It copies what it needs, so
            // `rewritten` can go at the end of this block, before anything that may raise.
            status = luaL_loadbufferx(state, reinterpret_cast<char const*>(rewritten.Data()), rewritten.Size(),
                                      chunkName, "b");
            wellFormed = true;
        }
    }
    if (!wellFormed)
    {
        std::snprintf(pending.text, sizeof(pending.text), "%s: this is not bytecode of this engine's compiler", name);
        PushPending(state, pending);
        return LUA_ERRSYNTAX;
    }
    if (status != 0)
        return status;
    return FinishLoad(state, environment);
}

int LoadSource(lua_State* state, StringView source, char const* chunkName)
{
    PendingMessage pending;
    int status = 0;
    bool parsed = false;
    {
        String text;
        String error;
        parsed = ParseAndLower(source, core::DefaultAllocator(), text, error);
        if (parsed)
        {
            // The text is loaded under the real chunk name, so messages from LuaJIT need no
            // rewriting here.
            status = luaL_loadbuffer(state, AsChars(text.View()), text.Size(), chunkName);
        }
        else
        {
            char name[128];
            detail::ChunkId(name, sizeof(name), chunkName);
            std::snprintf(pending.text, sizeof(pending.text), "%s%s", name, AsChars(error.View()));
        }
    }
    if (!parsed)
    {
        PushPending(state, pending);
        return LUA_ERRSYNTAX;
    }
    if (status != 0)
        return status;
    return FinishLoad(state, 0);
}

} // namespace foundation::script::luau
