#pragma once
// The whole of foundation.script.luau: the Luau back end of the script
// contract, its registration with the back-end registry and its factory.
// Luau runs on LuaJIT here (see README.md); no LuaJIT header is needed by
// users of this module.
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Script.Luau/LuauDebugger.h"
#include "Foundation/Script.Luau/LuauDeclarations.h"
#include "Foundation/Script.Luau/LuauScriptBlob.h"
#include "Foundation/Script.Luau/LuauScriptContext.h"
#include "Foundation/Script.Luau/LuauScriptDelegate.h"
#include "Foundation/Script.Luau/LuauScriptManager.h"
#include "Foundation/Script.Luau/LuauScriptObject.h"

namespace foundation::script
{

// Language "luau", display name "Luau", extension "luau".
void RegisterLuauScriptBackend();

core::RefPtr<IScriptManager> CreateLuauScriptManager(core::IAllocator& allocator);

} // namespace foundation::script
