#include "Foundation/Script.Luau/LuauScript.h"
#include "Player/ScriptBackends.h"

namespace engine::runtime
{

void RegisterScriptBackends()
{
    foundation::script::RegisterLuauScriptBackend();
}

} // namespace engine::runtime
