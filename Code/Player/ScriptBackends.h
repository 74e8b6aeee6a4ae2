#pragma once
// The script language back ends of this build, registered with the
// back-end registry while the application is configured.
namespace engine::runtime
{

void RegisterScriptBackends();

} // namespace engine::runtime
