#pragma once
// An entity's game code: an ordered list of behaviours, each naming one
// script class with its enabled flag, update interval and the values it gives
// the class's declared properties, and carrying the run-time state the
// behaviour system keeps on it. Also the value a script receives for a stored
// property value.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Reflection/ResourceRef.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Script/Resource/ScriptClass.h"
#include "Foundation/Script/Resource/ScriptProperty.h"
#include "Foundation/Script/ScriptContext.h"

namespace foundation::scene
{
class Scene;
}

namespace foundation::resource
{
class ResourceManager;
}

namespace engine::script
{

using foundation::core::u32;
using foundation::core::u64;

struct ScriptPropertyOverride
{
    // The hash of the declared property it overrides.
    u64 nameHash = 0;
    foundation::script::ScriptPropertyValue value;
};

// "nameHash" and "value", without an object around them.
void Serialize(foundation::core::ISerializer& serializer, ScriptPropertyOverride& entry);

// One override per hash: the first with the hash is the one that counts.
ScriptPropertyOverride const* FindOverride(foundation::core::Span<ScriptPropertyOverride const> overrides, u64 hash);
// Replaces the whole value of the first override with the hash, else appends.
void SetOverride(foundation::core::Array<ScriptPropertyOverride>& overrides, u64 hash,
                 foundation::script::ScriptPropertyValue const& value);
// Keeps the order of the others; nothing without one.
void RemoveOverride(foundation::core::Array<ScriptPropertyOverride>& overrides, u64 hash);
// The non-zero asset Guids (kind 8) the overrides name, each once in `out`.
void AppendAssetOverrides(foundation::core::Span<ScriptPropertyOverride const> overrides,
                          foundation::core::Array<foundation::core::Guid>& out);

struct ScriptBehavior
{
    // Stored.
    foundation::resource::Ref<foundation::script::ScriptClass> script;
    bool enabled = true;
    // Seconds between two "onUpdate" calls; 0 means every frame.
    float updateInterval = 0.0f;
    foundation::core::Array<ScriptPropertyOverride> overrides;

    // Run time, set and cleared by the behaviour system; never stored.
    foundation::core::RefPtr<foundation::script::ScriptObject> instance;
    // Counted, since the run host lets go of a class once a newer version of
    // it loads while instances made from the older one still run.
    foundation::core::RefPtr<foundation::script::ScriptClass> instanceClass;
    // The profiler's id of the class's profile name.
    u32 profileId = 0;
    bool started = false;
    bool enableNotified = false;
    bool inactiveHandled = false;
    bool faulted = false;
    // Summed in double, where the sum of float frame steps stays exact: in
    // float its rounding put the call due at a whole interval a frame late.
    double intervalAccumulator = 0.0;

    ScriptPropertyOverride const* FindOverride(u64 hash) const;
    void SetOverride(u64 hash, foundation::script::ScriptPropertyValue const& value);
    void RemoveOverride(u64 hash);
};

// "script" (the class's Guid; reading another one releases the bound class),
// "enabled", "updateInterval", "overrides".
void Serialize(foundation::core::ISerializer& serializer, ScriptBehavior& behavior);

// Visited, run and replicated in the order of the array.
struct ScriptComponent
{
    foundation::core::Array<ScriptBehavior> behaviors;
};

// "behaviors", inside the component's versioned payload.
void Serialize(foundation::core::ISerializer& serializer, ScriptComponent& component);
// Binds every behaviour's class reference.
void BindComponentResources(ScriptComponent& component, foundation::resource::ResourceManager& manager);

// The value's own kind, else the declared type, decides: numbers as double,
// booleans, texts, colours, vectors, an entity of `scene` found by its Guid,
// an asset Guid; empty for anything else (and for an entity not found).
foundation::core::Variant ScriptPropertyValueToVariant(foundation::script::ScriptPropertyValue const& value,
                                                       foundation::script::ScriptPropertyType type,
                                                       foundation::scene::Scene* scene);

} // namespace engine::script

namespace foundation::core::detail
{

// Overrides sit in their array as bare keyed fields.
template <>
inline constexpr bool kSerializesAsValue<engine::script::ScriptPropertyOverride> = true;

} // namespace foundation::core::detail
