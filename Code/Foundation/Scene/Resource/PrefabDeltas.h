#pragma once
// An instance saved as its prefab plus what differs from it: the difference
// of a live instance against its baselines or against a template, its replay
// on a freshly spawned instance, and the restoring of spawned roots' places
// among their siblings.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Scene/Scene.h"

namespace foundation::scene
{

// One component record of a template.
struct TemplateBlob
{
    core::Guid owner;
    core::BasicString<char8_t> type;
    core::Array<u8> data;
};

// Against a template stream (what the instance's prefab looks like on its
// own); falls back to the baselines when the template cannot be read.
core::UniquePtr<Scene::PendingPrefabInstance>
ComputeInstanceDeltasVsTemplate(Scene& scene, Scene::PrefabInstanceState& state, core::IStream& stream);

namespace detail
{

// Stand directly before `nextSibling`; a zero Guid is no constraint.
struct SiblingOrderFix
{
    core::Guid entity;
    core::Guid nextSibling;
};

// Two transforms are equal when all ten floats compare equal; a NaN differs.
bool SameTransform(core::Transform const& a, core::Transform const& b);
core::UniquePtr<Scene::PendingPrefabInstance> ComputeInstanceDeltas(Scene& scene, Scene::PrefabInstanceState& state);
// Destroyed members, transform overrides and component ops; ops of types
// without a manager go to the state's unresolved ops. Placement is the
// caller's.
void ApplyPendingDeltas(Scene& scene, Scene::PrefabInstanceState* state, Scene::PendingPrefabInstance const& record);
void RestoreSiblingOrder(Scene& scene, core::Array<SiblingOrderFix> const& fixes);

} // namespace detail
} // namespace foundation::scene
