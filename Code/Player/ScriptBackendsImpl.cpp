/*
 * Registers the AngelScript back end and then the Luau one, each through its own library's
 * function.
 */
#include "Foundation/Script.AngelScript/AngelScriptManager.h"
#include "Foundation/Script.Luau/LuauScript.h"
#include "Player/ScriptBackends.h"

namespace engine::runtime
{

void RegisterScriptBackends()
{
    foundation::script::angelscript::RegisterAngelScriptBackend();
    foundation::script::RegisterLuauScriptBackend();
}

} // namespace engine::runtime
