#pragma once
// The render feature's two registrations: the reflection of every render
// enumeration, settings type and component, and the script surface (the
// components as root types and facade names, and the scene's "render",
// "environment" and "postProcess" properties).
namespace engine::render
{

// Once per process; each type's own registration is once-guarded too.
void RegisterRenderComponentReflection();
// Safe to run again: lists and scene properties keep one entry each.
void RegisterRenderScriptFacade();

} // namespace engine::render
