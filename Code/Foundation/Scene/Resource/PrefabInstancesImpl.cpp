/*
 * Ties scene entities to the prefab instances they came from, by Guid, and reports whether a
 * member's component still matches its baseline. Matching works on bytes: RecaptureBaselines
 * serializes each member's components into blobs, and IsPrefabComponentOverridden serializes the
 * live component the same way and compares the two. The second half rewrites EntityRef values
 * through reflection, either by scanning the component type's properties per call or through an
 * EntityRefFields table found once per manager. Both ways end in RemapReference, so they treat nil
 * and unmapped Guids alike. Nothing here locks, and pointers handed out point into the scene's own
 * state.
 */
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/Reflection/Instance.h"
#include "Foundation/Scene/ComponentManager.h"
#include "Foundation/Scene/Resource/PrefabInstances.h"
#include "Foundation/Scene/Resource/SceneStream.h"
#include "Foundation/Scene/Scene.h"

#include <cstring>

namespace foundation::scene
{

namespace
{

// Looks the Guid up once and does not follow chains: with A to B and B to C in the map, a
// reference to A becomes B, not C. Running the rewrite twice over the same component can therefore
// give a different result from running it once.
void RemapReference(EntityRef& reference, detail::EntityRefLookup lookup, void const* context)
{
    if (reference.IsNil())
        return;
    if (core::Guid const* mapped = lookup(context, reference.Id()))
        reference.SetId(*mapped);
}

// Each element of `list`, a list of references of type `type`.
void RemapReferenceList(core::TypeInfo const& type, void* list, detail::EntityRefLookup lookup, void const* context)
{
    // The container and its two callbacks are used unchecked, so the caller must have had
    // IsReferenceList accept the type first.
    core::ContainerInfo const* container = type.container;
    core::Instance const instance(list, &type);
    // The size is read once; the loop changes elements in place and neither adds nor removes any.
    u64 const count = container->size(instance);
    for (u64 i = 0; i < count; ++i)
    {
        core::Instance const element = container->elementAt(instance, i);
        if (!element.IsEmpty())
            RemapReference(*static_cast<EntityRef*>(element.Pointer()), lookup, context);
    }
}

// A container lacking elementAt or size is turned down even when its elements are references,
// because RemapReferenceList calls both.
bool IsReferenceList(core::TypeInfo const& type, core::TypeInfo const& referenceType)
{
    core::ContainerInfo const* container = type.container;
    return container != nullptr && container->elementType != nullptr &&
           container->elementType->id == referenceType.id && container->elementAt != nullptr &&
           container->size != nullptr;
}

// Whether any property the rewrite reaches is a reference or a list of them;
// most components hold none, and then the component is not even looked up.
bool HoldsReferences(core::TypeInfo const& type, core::TypeInfo const& referenceType)
{
    // Looks only at type data, so it needs no entity. Its conditions must stay the same as those
    // in the rewrite loops below, or a component with references would be skipped before the loop
    // is reached.
    for (u32 p = 0; p < type.propertyCount; ++p)
    {
        core::PropertyInfo const& property = type.properties[p];
        if (property.address == nullptr || property.type == nullptr)
            continue;
        if (property.type->id == referenceType.id || IsReferenceList(*property.type, referenceType))
            return true;
    }
    return false;
}

// Adapts a map to EntityRefLookup; `context` must be the address of a HashMap from Guid to Guid.
// The result points into that map and holds only while the map is unchanged.
core::Guid const* FindInMap(void const* context, core::Guid const& from)
{
    return static_cast<core::HashMap<core::Guid, core::Guid> const*>(context)->Find(from);
}

} // namespace

bool FindPrefabMember(Scene& scene, core::Guid const& live, PrefabMemberInfo& out)
{
    // Pruning first keeps `out` from naming an instance whose root is gone. It also destroys
    // states, so a PrefabMemberInfo obtained earlier may dangle after this call.
    detail::PrunePrefabInstances(scene);
    for (core::UniquePtr<Scene::PrefabInstanceState>& state : scene.PrefabInstances())
    {
        for (usize k = 0; k < state->memberLive.Size(); ++k)
        {
            // A linear search over all members of all instances. On a miss `out` keeps whatever it
            // held, so callers must look at the return value.
            if (state->memberLive[k] == live)
            {
                out.instance = state.Get();
                out.index = k;
                return true;
            }
        }
    }
    return false;
}

// The result points into `state.baselines`; RecaptureBaselines clears that array, so the pointer
// must not be kept across it.
Scene::PrefabComponentBaseline const* FindPrefabBaseline(Scene::PrefabInstanceState const& state, core::Guid const& src,
                                                         core::BasicStringView<char8_t> type)
{
    for (Scene::PrefabComponentBaseline const& baseline : state.baselines)
        if (baseline.src == src && baseline.type.View() == type)
            return &baseline;
    return nullptr;
}

bool IsPrefabComponentOverridden(Scene& scene, PrefabMemberInfo const& info, ComponentManagerBase& manager)
{
    // `info` must come from a successful FindPrefabMember with the instance list unchanged since,
    // as neither the pointer nor the index is checked here.
    Scene::PrefabInstanceState const& state = *info.instance;
    core::Guid const& src = state.memberSrc[static_cast<usize>(info.index)];
    Scene::PrefabComponentBaseline const* baseline = FindPrefabBaseline(state, src, manager.SerializationTypeId());
    EntityHandle const entity = scene.FindEntity(state.memberLive[static_cast<usize>(info.index)]);
    // With no live component the answer depends on the baseline alone: one that exists means the
    // component was removed, none means there was nothing to differ from. A member whose entity is
    // gone is treated the same way.
    if (!scene.IsValid(entity) || !manager.HasComponent(entity))
        return baseline != nullptr;
    if (baseline == nullptr)
        return true;
    // The comparison is on the serialized form, so only what ComponentToBlob writes can count as
    // an override.
    core::Array<u8> blob;
    detail::ComponentToBlob(manager, entity, blob);
    return !detail::SameBlob(blob, baseline->data);
}

namespace detail
{

bool SameBlob(core::Array<u8> const& a, core::Array<u8> const& b)
{
    // The emptiness test keeps memcmp from being handed the data pointers of empty arrays, which
    // may be null.
    return a.Size() == b.Size() && (a.IsEmpty() || std::memcmp(a.Data(), b.Data(), a.Size()) == 0);
}

void PrunePrefabInstances(Scene& scene)
{
    core::Array<core::UniquePtr<Scene::PrefabInstanceState>>& states = scene.PrefabInstances();
    // Compacts in place and keeps the order. With states A, B, C and B's root gone, A stays at 0,
    // C moves to 1, `kept` ends at 2 and one PopBack drops the tail. Only the owning pointers
    // move, so raw pointers to surviving states remain good.
    usize kept = 0;
    for (usize i = 0; i < states.Size(); ++i)
    {
        if (scene.IsValid(scene.FindEntity(states[i]->root)))
        {
            // Skips moving an element onto itself while nothing has been dropped yet.
            if (kept != i)
                states[kept] = std::move(states[i]);
            ++kept;
        }
    }
    while (states.Size() > kept)
        states.PopBack();
}

void MapPrefabMembers(Scene::PendingPrefabInstance const& record, core::HashMap<core::Guid, core::Guid>& out)
{
    // With three src Guids and two live ones only two pairs are made. A src Guid that occurs twice
    // ends up with its later live Guid.
    usize const count =
        record.memberSrc.Size() < record.memberLive.Size() ? record.memberSrc.Size() : record.memberLive.Size();
    for (usize i = 0; i < count; ++i)
        out.InsertOrAssign(record.memberSrc[i], record.memberLive[i]);
}

void RecaptureBaselines(Scene& scene, Scene::PrefabInstanceState& state)
{
    // Everything is dropped first, so a member whose entity no longer exists is left without
    // baselines, while its old baseline transform stays in place.
    state.baselines.Clear();
    for (usize i = 0; i < state.memberSrc.Size(); ++i)
    {
        EntityHandle const entity =
            i < state.memberLive.Size() ? scene.FindEntity(state.memberLive[i]) : kInvalidEntity;
        if (!scene.IsValid(entity))
            continue;
        // Only slots that already exist are refreshed; the array is not grown to the member count.
        if (i < state.baselineTransforms.Size())
            state.baselineTransforms[i] = scene.GetLocalTransform(entity);
        for (SceneSystem* system : scene.OrderedSystems())
        {
            // Systems that are not component managers give null here and are passed over.
            ComponentManagerBase* manager = system->AsComponentManager();
            if (manager == nullptr || !manager->IsSerializable() || !manager->HasComponent(entity))
                continue;
            // The reference is into the growing array, so the entry has to be filled before the
            // next EmplaceBack.
            Scene::PrefabComponentBaseline& baseline = state.baselines.EmplaceBack();
            baseline.src = state.memberSrc[i];
            baseline.type = core::BasicString<char8_t>(manager->SerializationTypeId());
            ComponentToBlob(*manager, entity, baseline.data);
        }
    }
}

void RemapPrefabEntityRefs(ComponentManagerBase& manager, EntityHandle entity,
                           core::HashMap<core::Guid, core::Guid>& map)
{
    RemapPrefabEntityRefs(manager, entity, &FindInMap, &map);
}

void RemapPrefabEntityRefs(ComponentManagerBase& manager, EntityHandle entity, EntityRefLookup lookup,
                           void const* context)
{
    core::TypeInfo const* type = manager.ComponentType();
    if (type == nullptr)
        return;
    core::TypeInfo const& referenceType = core::TypeOf<EntityRef>();
    // Settles from the type alone whether there is anything to do, which spares the component
    // look-up.
    if (!HoldsReferences(*type, referenceType))
        return;
    core::Instance const component = manager.GetComponentInstance(entity);
    if (component.IsEmpty())
        return;
    for (u32 p = 0; p < type->propertyCount; ++p)
    {
        core::PropertyInfo const& property = type->properties[p];
        if (property.address == nullptr || property.type == nullptr)
            continue;
        // `address` yields the field's storage inside this component, so writing through it
        // changes the live component directly.
        void* const field = property.address(component);
        if (field == nullptr)
            continue;
        if (property.type->id == referenceType.id)
        {
            RemapReference(*static_cast<EntityRef*>(field), lookup, context);
            continue;
        }
        if (!IsReferenceList(*property.type, referenceType))
            continue;
        RemapReferenceList(*property.type, field, lookup, context);
    }
}

EntityRefFields FindEntityRefFields(ComponentManagerBase& manager)
{
    EntityRefFields found;
    core::TypeInfo const* type = manager.ComponentType();
    core::TypeInfo const& referenceType = core::TypeOf<EntityRef>();
    if (type == nullptr || !HoldsReferences(*type, referenceType))
        return found;
    for (u32 p = 0; p < type->propertyCount; ++p)
    {
        core::PropertyInfo const& property = type->properties[p];
        if (property.address == nullptr || property.type == nullptr)
            continue;
        bool const single = property.type->id == referenceType.id;
        if (!single && !IsReferenceList(*property.type, referenceType))
            continue;
        // Reached on the ninth matching property, when the table already holds eight. The partial
        // table is thrown away and `walk` set; exactly eight still fit.
        if (found.count == EntityRefFields::kMax)
        {
            found.walk = true;
            found.count = 0;
            return found;
        }
        // Stores a pointer to the type's own property entry, so the result relies on the type info
        // staying alive.
        found.fields[found.count++] = {&property, !single};
    }
    return found;
}

void RemapPrefabEntityRefs(ComponentManagerBase& manager, EntityHandle entity, EntityRefFields const& fields,
                           EntityRefLookup lookup, void const* context)
{
    // Has to come before the count test: a table that overflowed has a count of zero and would
    // otherwise look as if there were nothing to rewrite.
    if (fields.walk)
    {
        RemapPrefabEntityRefs(manager, entity, lookup, context);
        return;
    }
    if (fields.count == 0)
        return;
    core::Instance const component = manager.GetComponentInstance(entity);
    if (component.IsEmpty())
        return;
    for (u32 f = 0; f < fields.count; ++f)
    {
        core::PropertyInfo const& property = *fields.fields[f].property;
        void* const field = property.address(component);
        if (field == nullptr)
            continue;
        if (!fields.fields[f].list)
        {
            RemapReference(*static_cast<EntityRef*>(field), lookup, context);
            continue;
        }
        // No IsReferenceList test is needed, since FindEntityRefFields recorded the field as a
        // list only after that test passed. The table must belong to this same manager's component
        // type.
        RemapReferenceList(*property.type, field, lookup, context);
    }
}

void RemapOverrideEntityRefs(ComponentManagerBase& manager, EntityHandle entity,
                             Scene::PrefabInstanceState const& state)
{
    // The map is built anew on each call from the paired member lists, so its cost grows with the
    // instance's member count, not with the number of references.
    core::HashMap<core::Guid, core::Guid> map;
    usize const count =
        state.memberSrc.Size() < state.memberLive.Size() ? state.memberSrc.Size() : state.memberLive.Size();
    for (usize i = 0; i < count; ++i)
        map.InsertOrAssign(state.memberSrc[i], state.memberLive[i]);
    RemapPrefabEntityRefs(manager, entity, map);
}

} // namespace detail
} // namespace foundation::scene
