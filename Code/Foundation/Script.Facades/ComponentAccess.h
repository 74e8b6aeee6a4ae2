#pragma once
// How scripts reach the components of an entity: `of`, `addTo` and
// `removeFrom`, three static script methods that each reachable component
// type carries. The references they hand out resolve anew on every access
// and hold no address.
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/Reflection/Instance.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Scene/ComponentManager.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script.Facades/Entity.h"

namespace foundation::script
{

// A reference to the entity's T, or null.
template <class T>
core::Variant ComponentOf(Entity entity)
{
    scene::Scene* scene = entity.SceneRef().Get();
    if (scene == nullptr)
        return {};
    core::Variant reference = scene->MakeComponentRef(entity.Handle(), core::TypeOf<T>());
    if (reference.IsEmpty() || core::ToInstance(reference).Pointer() == nullptr)
        return {};
    return reference;
}

// Makes sure the entity has a T (a default one when it had none) and answers
// as `of`; null for an entity that is not valid or a scene without a manager.
template <class T>
core::Variant ComponentAddTo(Entity entity)
{
    if (!entity.Live())
        return {};
    scene::Scene* scene = entity.SceneRef().Get();
    if (scene::ComponentManagerBase* manager = scene->FindManagerByComponentType(core::TypeOf<T>()))
        manager->AddDefaultComponent(entity.Handle());
    return ComponentOf<T>(entity);
}

// True when the entity had a T and its removal began: at once, or while the
// scene updates or its run defers, when the scene catches up.
template <class T>
bool ComponentRemoveFrom(Entity entity)
{
    if (!entity.Live())
        return false;
    scene::Scene* scene = entity.SceneRef().Get();
    scene::ComponentManagerBase* manager = scene->FindManagerByComponentType(core::TypeOf<T>());
    return manager != nullptr && scene->RemoveComponent(*manager, entity.Handle());
}

// Adds the three methods to T's record in their order; `of` and `addTo` pass
// on only a value typed as T.
template <class T>
core::TypeBuilder<T>& AddComponentAccess(core::TypeBuilder<T>& builder)
{
    return builder.template Method<&ComponentOf<T>, T>("of")
        .template Method<&ComponentAddTo<T>, T>("addTo")
        .template Method<&ComponentRemoveFrom<T>>("removeFrom");
}

} // namespace foundation::script
