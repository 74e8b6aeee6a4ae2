// The manager's tool operations: checking a source for an editor or a build
// step, and compiling one to a blob. Neither touches a context: a throwaway
// VM proves that the bytecode loads.
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Script.Luau/FrontEnd/Compiler.h"
#include "Foundation/Script.Luau/FrontEnd/GlobalUses.h"
#include "Foundation/Script.Luau/FrontEnd/Parser.h"
#include "Foundation/Script.Luau/LuauScriptBlob.h"
#include "Foundation/Script.Luau/LuauScriptContext.h"
#include "Foundation/Script.Luau/LuauScriptManager.h"
#include "Foundation/Script/RegisterTypes.h"

#include <lua.hpp>

#include <cstring>

namespace foundation::script
{

namespace
{

using core::StringView;

// Check and CompileToBlob both take their options from here, so a source that passes the check is
// compiled to a blob under the same settings.
luau::CompileOptions ToolCompileOptions()
{
    luau::CompileOptions options;
    options.optimizationLevel = 1;
    options.debugLevel = 2;
    return options;
}

void Report(IScriptErrorHandler& handler, StringView section, i32 line, StringView text)
{
    ScriptError error;
    error.kind = ScriptErrorKind::Compile;
    error.section = section;
    error.line = line;
    error.text = text;
    handler.OnError(error);
}

// Script names of the reflected types this program has but the manager does
// not bind.
core::Array<char const*> AbsentTypeNames(core::Span<core::TypeInfo const* const> bound)
{
    core::Array<char const*> names;
    for (core::TypeInfo const* type : core::GlobalTypeRegistry().All())
    {
        bool isBound = false;
        for (core::TypeInfo const* held : bound)
        {
            // Types are matched by address, so a type counts as bound only if the manager holds
            // the registry's own TypeInfo.
            if (held == type)
            {
                isBound = true;
                break;
            }
        }
        // A bound type and a null registry entry both end up with a null name, so ScriptTypeName
        // is not asked about a null type. The list keeps the pointers ScriptTypeName returns, not
        // copies of the text.
        char const* name = isBound || type == nullptr ? nullptr : ScriptTypeName(*type);
        if (name != nullptr && name[0] != '\0')
            names.PushBack(name);
    }
    return names;
}

// A view need not end in a zero, so the sizes are compared first and memcmp then reads exactly
// that many bytes. A prefix does not match: "Vec" against "Vector" fails at 3 against 6.
bool NameIs(StringView name, char const* text)
{
    usize const length = std::strlen(text);
    return name.Size() == length && std::memcmp(name.Data(), text, length) == 0;
}

} // namespace

// Runs in stages, each reached only if the one before it passed: parse, unbound type names,
// compile, load. The bytecode is loaded but not run. An empty compile result or a VM that cannot
// be created returns false without a report to the handler.
bool LuauScriptManager::Check(StringView source, StringView section, IScriptErrorHandler& handler)
{
    {
        // The syntax tree is only needed for the first two stages. Compile below starts again from
        // the source text, so the arena can go at the end of this block.
        luau::AstArena arena;
        luau::ParseResult const parsed = luau::Parser::Parse(source, arena);
        // Positions are 1-based already.
        for (luau::ParseError const& error : parsed.errors)
            Report(handler, section, static_cast<i32>(error.location.begin.line), error.message.View());
        if (!parsed.errors.IsEmpty() || parsed.root == nullptr)
            return false;

        // To the compiler the name of an unbound type is just another global, and loading does not
        // look globals up, so this stage is where such a name is noticed.
        core::Array<char const*> const absent = AbsentTypeNames(RegisteredTypes());
        if (!absent.IsEmpty())
        {
            bool found = false;
            for (luau::GlobalUse const& use : luau::ListGlobalUses(*parsed.root))
            {
                for (char const* name : absent)
                {
                    if (!NameIs(use.name, name))
                        continue;
                    core::String const text =
                        core::Format(u8"'{}' is not available here: its type is not registered on this surface", use.name);
                    Report(handler, section, static_cast<i32>(use.location.begin.line), text.View());
                    found = true;
                    break;
                }
            }
            if (found)
                return false;
        }
    }

    luau::Bytecode const bytes = luau::Compile(source, ToolCompileOptions());
    if (bytes.IsEmpty())
        return false;
    // Load takes the chunk name as a bare pointer with no length, so the view is copied into a
    // String first.
    core::String const chunkName(section);
    lua_State* state = luaL_newstate();
    if (state == nullptr)
        return false;
    bool const loaded = luau::Load(state, reinterpret_cast<char const*>(chunkName.Data()), bytes.Data(), bytes.Size(), 0) == 0;
    if (!loaded)
    {
        // The error text belongs to the VM, so it is copied out before lua_close frees it. An
        // error value that is not a string leaves the message empty, and the failure is still
        // reported.
        core::String message;
        if (lua_type(state, -1) == LUA_TSTRING)
        {
            usize length = 0;
            char const* text = lua_tolstring(state, -1, &length);
            message = core::String(StringView(reinterpret_cast<char8_t const*>(text), length));
        }
        lua_close(state);
        Report(handler, section, LuauScriptContext::MessageLine(message.View()), message.View());
        return false;
    }
    lua_close(state);
    return true;
}

// Has no error handler: a failed compile, a missing VM and a failed load all come back as
// InvalidArgument. It does not look for unbound type names as Check does.
core::Result<core::RefPtr<IScriptBlob>, core::ErrorCode> LuauScriptManager::CompileToBlob(StringView source,
                                                                                          StringView name)
{
    luau::Bytecode const bytes = luau::Compile(source, ToolCompileOptions());
    if (bytes.IsEmpty())
        return core::ErrorCode::InvalidArgument;
    core::String const chunkName(name);
    lua_State* state = luaL_newstate();
    if (state == nullptr)
        return core::ErrorCode::InvalidArgument;
    int const status = luau::Load(state, reinterpret_cast<char const*>(chunkName.Data()), bytes.Data(), bytes.Size(), 0);
    // Only the status is needed from the VM, so it is closed before the status is tested and both
    // outcomes share the one close. The blob is filled from the compiler's bytes, not from the
    // loaded function.
    lua_close(state);
    if (status != 0)
        return core::ErrorCode::InvalidArgument;
    core::RefPtr<LuauScriptBlob> blob = core::MakeRef<LuauScriptBlob>(MemoryAllocator());
    blob->SetBytecode(bytes.Data(), bytes.Size());
    return core::RefPtr<IScriptBlob>(std::move(blob));
}

} // namespace foundation::script
