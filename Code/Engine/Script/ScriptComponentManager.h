#pragma once
// The store of a scene's script components, carried in scene and prefab
// streams under "script", and the source of their replicated state: the
// values of the properties their classes flag "replicated".
#include "Engine/Script/ScriptComponent.h"
#include "Foundation/Scene/ComponentManager.h"
#include "Foundation/Scene/SceneCapabilities.h"

#include <cstddef>

namespace engine::script
{

class ScriptSceneSystem;

// One replicated value: the behaviour's position in its component, the
// FNV-1a hash of its class name, the declared property's hash and the value.
struct ReplicatedEntry
{
    u32 behaviorIndex = 0;
    u64 classHash = 0;
    u64 propertyHash = 0;
    foundation::script::ScriptPropertyValue value;
};

// The four fields in order, without an object around them.
void Serialize(foundation::core::ISerializer& serializer, ReplicatedEntry& entry);

class ScriptComponentManager final : public foundation::scene::SerializableComponentManager<ScriptComponent>,
                                     public foundation::scene::IReplicatedStateSource
{
public:
    ScriptComponentManager();
    ~ScriptComponentManager() override;

    foundation::scene::IReplicatedStateSource* AsReplicatedStateSource() override { return this; }
    // Asset Guids named by overrides; the classes themselves are bound by
    // ResolveResources.
    void CollectUnboundReferences(foundation::core::Array<foundation::core::Guid>& out) override;
    // Components of entities leaving the scene are skipped.
    void ResolveResources(foundation::resource::ResourceManager& manager) override;

    // False, with `out` untouched, when the entity has no component or its
    // behaviours replicate nothing.
    bool WriteReplicatedState(foundation::scene::EntityHandle entity, foundation::core::Array<std::byte>& out) override;
    // Entries naming another behaviour, class or property, or a value of
    // another kind than the property's, change nothing.
    void ReadReplicatedState(foundation::scene::EntityHandle entity,
                             foundation::core::Span<std::byte const> state) override;

    // The system that owns the behaviours' live objects; set once when the
    // scene's script systems are added.
    void SetScriptSystem(ScriptSceneSystem* system);
    ScriptSceneSystem* ScriptSystem() const noexcept { return m_scriptSystem; }

protected:
    void OnComponentDestroyed(ScriptComponent& component, foundation::scene::EntityHandle entity) override;

private:
    ScriptSceneSystem* m_scriptSystem = nullptr;
};

} // namespace engine::script

namespace foundation::core::detail
{

template <>
inline constexpr bool kSerializesAsValue<engine::script::ReplicatedEntry> = true;

} // namespace foundation::core::detail
