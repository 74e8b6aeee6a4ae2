#pragma once
// Records a scene keeps for types this build lacked when it was read: read
// into the scene once their manager or system arrives in it (a plugin's scene
// module installed later), together with the prefab component ops held back
// for the same reason.
namespace foundation::scene
{

class Scene;
class SceneSystem;
class ComponentManagerBase;

// Every kept record of the manager's type into its owner; each taken record
// is released, read or not.
void ResolveUnresolvedComponents(Scene& scene, ComponentManagerBase& manager);
// The first kept settings record of the system's id.
void ResolveUnresolvedSettings(Scene& scene, SceneSystem& system);
// The pass over the whole scene, run after a contribution was installed.
void ResolveAllUnresolvedRecords(Scene& scene);

} // namespace foundation::scene
