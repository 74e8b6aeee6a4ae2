#pragma once
// Live entities turned into a prefab payload: a subtree as a new prefab (the
// instances inside it nested as prefab records), or a live instance written
// back as a payload of its own prefab, its members under the Guids they have
// inside the prefab.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Scene/Resource/PrefabSpawn.h"
#include "Foundation/Scene/Resource/SceneStream.h"
#include "Foundation/Scene/Scene.h"

namespace foundation::core
{
class Serializer;
}

namespace foundation::scene
{

// NotFound, writing nothing, when the handle's index is invalid; Unknown
// when `out` takes fewer bytes than the XML text; else the serializer's
// status. In XML nothing is written after a failure.
core::ErrorCode CapturePrefab(Scene& scene, EntityHandle root, core::IStream& out, SceneStreamEncoding encoding);

// The root back at its baseline placement; nested instances written with
// their deltas against their own prefab's payload, which `resolver` opens
// (may be null). NotFound when the instance's root is gone.
core::ErrorCode CaptureInstanceAsTemplate(Scene& scene, Scene::PrefabInstanceState& state, core::IStream& out,
                                          PrefabResolver const* resolver, SceneStreamEncoding encoding);

namespace detail
{

// The instances below `root` at any depth, in the scene's order (one rooted
// at `root` is not below it), with their live members marked in `covered`.
// Stale states are pruned first.
void CollectContainedInstances(Scene& scene, EntityHandle root, core::Array<Scene::PrefabInstanceState*>& out,
                               core::HashMap<core::Guid, u8>& covered);

core::ErrorCode CapturePrefabBody(core::Serializer& serializer, bool text, Scene& scene, EntityHandle root);
core::ErrorCode CaptureInstanceAsTemplateBody(core::Serializer& serializer, bool text, Scene& scene,
                                              Scene::PrefabInstanceState& state, PrefabResolver const* resolver);

} // namespace detail
} // namespace foundation::scene
