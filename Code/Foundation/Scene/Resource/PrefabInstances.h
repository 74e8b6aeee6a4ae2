#pragma once
// The live prefab instances a scene keeps: which instance an entity belongs
// to, each member's baseline (what it looked like right after spawning), the
// test whether a member's component differs from it, and the remapping of
// entity references between payload Guids and scene Guids.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Scene/Entity.h"
#include "Foundation/Scene/Scene.h"

namespace foundation::scene
{

class ComponentManagerBase;

struct PrefabMemberInfo
{
    // Owned by the scene; valid until its instance list changes.
    Scene::PrefabInstanceState* instance = nullptr;
    u64 index = 0;
};

// Prunes the instances whose root is gone, then finds the first instance
// that has the live Guid as a member.
bool FindPrefabMember(Scene& scene, core::Guid const& live, PrefabMemberInfo& out);
Scene::PrefabComponentBaseline const* FindPrefabBaseline(Scene::PrefabInstanceState const& state, core::Guid const& src,
                                                         core::BasicStringView<char8_t> type);
// A removed component with a baseline and an added one without count too.
bool IsPrefabComponentOverridden(Scene& scene, PrefabMemberInfo const& info, ComponentManagerBase& manager);

namespace detail
{

// Destroys the instance states whose root Guid names no entity any more.
void PrunePrefabInstances(Scene& scene);
// Each member's saved src Guid to its saved live one, as far as both lists go.
void MapPrefabMembers(Scene::PendingPrefabInstance const& record, core::HashMap<core::Guid, core::Guid>& out);
// Baselines and baseline transforms anew from the members as they are now.
void RecaptureBaselines(Scene& scene, Scene::PrefabInstanceState& state);
// Rewrites the component's EntityRef fields and lists of EntityRef (one level
// deep) through the map; zero and unmapped Guids stay.
void RemapPrefabEntityRefs(ComponentManagerBase& manager, EntityHandle entity,
                           core::HashMap<core::Guid, core::Guid>& map);
// The same rewrite with the map as a look-up: the Guid that `from` maps to,
// or null when it is not mapped.
using EntityRefLookup = core::Guid const* (*)(void const* context, core::Guid const& from);
void RemapPrefabEntityRefs(ComponentManagerBase& manager, EntityHandle entity, EntityRefLookup lookup,
                           void const* context);
// The properties the rewrite reaches in a manager's component type, found
// once for a run of records of one manager: the rewrite then visits only
// these, in property order. `walk` is set when there are more than fit here,
// and the rewrite goes over every property as the general one does.
struct EntityRefFields
{
    static constexpr u32 kMax = 8;
    struct Field
    {
        core::PropertyInfo const* property = nullptr;
        // A list of EntityRef rather than one.
        bool list = false;
    };
    u32 count = 0;
    bool walk = false;
    Field fields[kMax];

    // Whether the rewrite can reach anything in the manager's components;
    // when not, it leaves every one of them as it is.
    bool Any() const noexcept { return count != 0 || walk; }
};
EntityRefFields FindEntityRefFields(ComponentManagerBase& manager);
// RemapPrefabEntityRefs through the fields found for this manager.
void RemapPrefabEntityRefs(ComponentManagerBase& manager, EntityHandle entity, EntityRefFields const& fields,
                           EntityRefLookup lookup, void const* context);
// From the instance's src Guids to its live ones.
void RemapOverrideEntityRefs(ComponentManagerBase& manager, EntityHandle entity,
                             Scene::PrefabInstanceState const& state);
bool SameBlob(core::Array<u8> const& a, core::Array<u8> const& b);

} // namespace detail
} // namespace foundation::scene
