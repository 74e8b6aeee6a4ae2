/*
 * Turns the component, settings and prefab records a scene kept unread into live state once a
 * matching manager or system is there. Each stored record carries either a binary blob or XML
 * text: the blob is read straight from its bytes, the text goes through Reparse first, and damaged
 * content is logged without stopping the work. The scene-wide pass handles components, then
 * settings, then the held prefab ops. A record leaves the scene's store before it is read, so one
 * that fails is not tried again.
 */
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Scene/ComponentManager.h"
#include "Foundation/Scene/Resource/PrefabInstances.h"
#include "Foundation/Scene/Resource/SceneStream.h"
#include "Foundation/Scene/Resource/UnresolvedRecords.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"

#include <cstring>

namespace foundation::scene
{

namespace
{

// The kept XML text as the elements of a document of its own; null when it
// no longer parses.
core::UniquePtr<core::SerializerContext> Reparse(core::Array<u8> const& text)
{
    core::Array<u8> wrapped;
    static constexpr char8_t kOpen[] = u8"<root>";
    static constexpr char8_t kClose[] = u8"</root>";
    // Each sizeof counts the terminating zero, hence the two subtractions. The tags take 6 and 7
    // bytes, so a 20-byte payload needs 33: text from offset 6, closing tag from offset 26.
    wrapped.Resize(sizeof(kOpen) - 1 + text.Size() + sizeof(kClose) - 1);
    std::memcpy(wrapped.Data(), kOpen, sizeof(kOpen) - 1);
    // An empty array may have no buffer, and memcpy must not be given a null pointer even for zero
    // bytes.
    if (!text.IsEmpty())
        std::memcpy(wrapped.Data() + sizeof(kOpen) - 1, text.Data(), text.Size());
    std::memcpy(wrapped.Data() + sizeof(kOpen) - 1 + text.Size(), kClose, sizeof(kClose) - 1);
    detail::ByteViewStream stream(wrapped.Data(), wrapped.Size());
    core::UniquePtr<core::SerializerContext> context =
        core::MakeUnique<xml::detail::XmlReadSerializerContext>(core::DefaultAllocator(), stream);
    auto* serializer = context ? static_cast<core::Serializer*>(context->serializer) : nullptr;
    if (serializer == nullptr || !serializer->IsOk())
        return {};
    return context;
}

} // namespace

void ResolveUnresolvedComponents(Scene& scene, ComponentManagerBase& manager)
{
    core::Array<Scene::UnresolvedComponent> taken;
    scene.TakeUnresolvedComponents(manager.SerializationTypeId(), taken);
    for (Scene::UnresolvedComponent const& record : taken)
    {
        EntityHandle const owner = scene.FindEntity(record.owner);
        // The owner may have been destroyed since the record was stored; its component is then
        // dropped.
        if (!scene.IsValid(owner))
            continue;
        if (!record.xml)
        {
            if (!detail::ComponentFromBlob(manager, owner, {record.payload.Data(), record.payload.Size()}))
                detail::LogDamagedComponent(record.serializationId, record.owner);
            continue;
        }
        core::UniquePtr<core::SerializerContext> context = Reparse(record.payload);
        if (!context)
        {
            core::Logf(core::LogLevel::Warning, u8"Scene", u8"unresolved component of type '{}' failed to re-parse",
                       record.serializationId);
            continue;
        }
        core::ISerializer& serializer = *context->serializer;
        serializer.Key("data");
        serializer.BeginObject();
        manager.ReadComponent(serializer, owner);
        serializer.EndObject();
        // Checked only after the read, and nothing is undone here: a damaged record is logged and
        // whatever ReadComponent made of it stays.
        if (!serializer.IsPayloadOk())
            detail::LogDamagedComponent(record.serializationId, record.owner);
    }
}

void ResolveUnresolvedSettings(Scene& scene, SceneSystem& system)
{
    // Returning before the take leaves the record stored in the scene.
    if (system.SettingsType() == nullptr)
        return;
    Scene::UnresolvedSettings record;
    if (!scene.TakeUnresolvedSettings(system.SettingsId(), record))
        return;
    if (!record.xml)
    {
        detail::ByteViewStream stream(record.payload.Data(), record.payload.Size());
        core::BinarySerializer serializer(stream, core::SerializeMode::Read);
        detail::SerializeSettingsPayload(serializer, system);
        if (!serializer.IsOk())
            detail::LogDamagedSettings(record.id);
        return;
    }
    core::UniquePtr<core::SerializerContext> context = Reparse(record.payload);
    if (!context)
    {
        core::Logf(core::LogLevel::Warning, u8"Scene", u8"unresolved settings of system '{}' failed to re-parse",
                   record.id);
        return;
    }
    detail::SerializeSettingsPayload(*context->serializer, system);
    if (!context->serializer->IsPayloadOk())
        detail::LogDamagedSettings(record.id);
}

void ResolveAllUnresolvedRecords(Scene& scene)
{
    if (!scene.UnresolvedComponents().IsEmpty())
    {
        for (SceneSystem* system : scene.OrderedSystems())
        {
            ComponentManagerBase* manager = system->AsComponentManager();
            // Records of a manager that is not serializable stay in the scene.
            if (manager != nullptr && manager->IsSerializable())
                ResolveUnresolvedComponents(scene, *manager);
        }
    }
    if (!scene.UnresolvedSettingsRecords().IsEmpty())
    {
        for (SceneSystem* system : scene.OrderedSystems())
            ResolveUnresolvedSettings(scene, *system);
    }
    detail::PrunePrefabInstances(scene);
    for (core::UniquePtr<Scene::PrefabInstanceState>& state : scene.PrefabInstances())
    {
        core::Array<Scene::PendingPrefabComponentOp>& ops = state->unresolvedOps;
        // Back to front, because RemoveAt below then moves only entries already visited. With
        // three ops, removing index 1 shifts the old index 2 down, and the walk goes on at 0.
        for (usize i = ops.Size(); i-- > 0;)
        {
            ComponentManagerBase* manager = scene.FindManagerBySerializationId(ops[i].type);
            // The op stays held for a later pass, when its manager may have arrived.
            if (manager == nullptr)
                continue;
            EntityHandle entity = kInvalidEntity;
            // The two member lists run in parallel: a src found at index 2 belongs to the live
            // Guid at index 2. With no match, or a shorter live list, the entity stays invalid.
            for (usize k = 0; k < state->memberSrc.Size(); ++k)
            {
                if (state->memberSrc[k] == ops[i].src)
                {
                    if (k < state->memberLive.Size())
                        entity = scene.FindEntity(state->memberLive[k]);
                    break;
                }
            }
            if (scene.IsValid(entity))
            {
                // Changed (0) and added (1) both carry a full blob and share the other branch.
                if (ops[i].op == 2)
                {
                    if (manager->HasComponent(entity))
                        manager->RemoveComponent(entity);
                }
                else
                {
                    if (!detail::ComponentFromBlob(*manager, entity, {ops[i].data.Data(), ops[i].data.Size()}))
                        detail::LogDamagedComponent(ops[i].type, scene.GetEntityId(entity));
                    // Needs the component in place, and the instance's state for its pairs of
                    // payload and scene Guids.
                    detail::RemapOverrideEntityRefs(*manager, entity, *state);
                }
            }
            // Reached also when the member is gone or its blob was damaged: once the manager
            // exists, an op gets one attempt.
            ops.RemoveAt(i);
        }
    }
}

} // namespace foundation::scene
