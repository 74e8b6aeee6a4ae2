#pragma once
// The built-in resource module "scene": the prefab factory, made with the
// scene composer when the resource services offer one, and the registration
// of the scene asset types.
#include "Foundation/Resource/ResourceFactory.h"

namespace foundation::scene
{

// SceneDocument and PrefabDocument in the type registry and, with factories
// of empty objects, the serializable registry; PrefabResource in the type
// registry. Once per process.
void RegisterSceneResourceTypes();

extern resource::ResourceModule const kSceneResourceModule;

} // namespace foundation::scene
