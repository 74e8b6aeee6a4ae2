/*
 * Describes the back end to the shared registry under the language name "luau"; the entry's
 * factory makes a manager from the allocator passed to it, so registering alone creates none.
 */
#include "Foundation/Script.Luau/LuauScript.h"

#include "Foundation/Script/BackendRegistry.h"

namespace foundation::script
{

void RegisterLuauScriptBackend()
{
    ScriptBackendDesc desc;
    desc.language = core::String(u8"luau");
    desc.displayName = core::String(u8"Luau");
    desc.extensions.PushBack(core::String(u8"luau"));
    desc.factory = [](core::IAllocator& allocator) { return CreateLuauScriptManager(allocator); };
    ScriptBackendRegistry::Get().Register(std::move(desc));
}

core::RefPtr<IScriptManager> CreateLuauScriptManager(core::IAllocator& allocator)
{
    return core::RefPtr<IScriptManager>(core::MakeRef<LuauScriptManager>(allocator));
}

} // namespace foundation::script
