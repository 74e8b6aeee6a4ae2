/*
 * Holds the stored side of script behaviours: property overrides, their serialization and their
 * conversion to script values. The free override functions search linearly by property hash and
 * serve both ScriptBehavior and the scene's level script settings. Loading takes two steps, as
 * Serialize only records a class Guid and BindComponentResources binds the class afterwards. The
 * run-time fields of a behaviour are neither written nor reset here.
 */
#include "Engine/Script/ScriptComponent.h"

#include "Foundation/Core/Math/Color.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Resource/ResourceManager.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script.Facades/Entity.h"

namespace engine::script
{

namespace core = foundation::core;
namespace fscript = foundation::script;
using fscript::ScriptPropertyType;

// Overrides ------------------------------------------------------------------

void Serialize(core::ISerializer& serializer, ScriptPropertyOverride& entry)
{
    serializer.Key("nameHash");
    serializer.Scalar(&entry.nameHash, core::ScalarKind::U64);
    serializer.Key("value");
    // The value gets an object of its own, which keeps its keys apart from the two written here.
    serializer.BeginObject();
    fscript::Serialize(serializer, entry.value);
    serializer.EndObject();
}

ScriptPropertyOverride const* FindOverride(core::Span<ScriptPropertyOverride const> overrides, u64 hash)
{
    // The result points into the caller's array, so do not keep it across a SetOverride that
    // appends or a RemoveOverride.
    for (ScriptPropertyOverride const& entry : overrides)
        if (entry.nameHash == hash)
            return &entry;
    return nullptr;
}

void SetOverride(core::Array<ScriptPropertyOverride>& overrides, u64 hash, fscript::ScriptPropertyValue const& value)
{
    // Stops at the first match: with hashes 5, 9, 5, setting 5 changes the first entry and leaves
    // the third as it was.
    for (ScriptPropertyOverride& entry : overrides)
    {
        if (entry.nameHash == hash)
        {
            entry.value = value;
            return;
        }
    }
    overrides.PushBack(ScriptPropertyOverride{hash, value});
}

void RemoveOverride(core::Array<ScriptPropertyOverride>& overrides, u64 hash)
{
    for (core::usize i = 0; i < overrides.Size(); ++i)
    {
        if (overrides[i].nameHash == hash)
        {
            // Returning at once means one entry goes per call, and the loop never continues over
            // shifted indices. With hashes 5, 9, 5, removing 5 leaves 9, 5, and the remaining 5 is
            // then the one FindOverride returns.
            overrides.RemoveAt(i);
            return;
        }
    }
}

void AppendAssetOverrides(core::Span<ScriptPropertyOverride const> overrides, core::Array<core::Guid>& out)
{
    for (ScriptPropertyOverride const& entry : overrides)
    {
        if (entry.value.kind != ScriptPropertyType::Asset || entry.value.guid.IsNil())
            continue;
        bool known = false;
        // Compares with everything already in the list, including Guids from earlier calls, so one
        // list can gather the assets of many behaviours without repeats.
        for (core::Guid const& id : out)
            known = known || id == entry.value.guid;
        if (!known)
            out.PushBack(entry.value.guid);
    }
}

ScriptPropertyOverride const* ScriptBehavior::FindOverride(u64 hash) const
{
    return engine::script::FindOverride({overrides.Data(), overrides.Size()}, hash);
}

void ScriptBehavior::SetOverride(u64 hash, fscript::ScriptPropertyValue const& value)
{
    engine::script::SetOverride(overrides, hash, value);
}

void ScriptBehavior::RemoveOverride(u64 hash)
{
    engine::script::RemoveOverride(overrides, hash);
}

// Records --------------------------------------------------------------------

void Serialize(core::ISerializer& serializer, ScriptBehavior& behavior)
{
    core::Guid id = behavior.script.GetGuid();
    serializer.Key("script");
    serializer.GuidValue(id);
    // Reading the Guid the behaviour already has keeps its bound class, so loading unchanged data
    // does not force a new binding.
    if (serializer.Mode() == core::SerializeMode::Read && !(id == behavior.script.GetGuid()))
    {
        // The next resolution binds the class the new Guid names.
        behavior.script.Unbind();
        behavior.script.SetGuid(id);
    }
    serializer.Key("enabled");
    serializer.Scalar(&behavior.enabled, core::ScalarKind::Bool);
    serializer.Key("updateInterval");
    serializer.Scalar(&behavior.updateInterval, core::ScalarKind::F32);
    serializer.Key("overrides");
    core::Serialize(serializer, behavior.overrides);
}

void Serialize(core::ISerializer& serializer, ScriptComponent& component)
{
    serializer.Key("behaviors");
    core::Serialize(serializer, component.behaviors);
}

void BindComponentResources(ScriptComponent& component, foundation::resource::ResourceManager& manager)
{
    for (ScriptBehavior& behavior : component.behaviors)
        behavior.script.Bind(manager);
}

// Values for scripts ------------------------------------------------------------

core::Variant ScriptPropertyValueToVariant(fscript::ScriptPropertyValue const& value, ScriptPropertyType type,
                                           foundation::scene::Scene* scene)
{
    // The stored kind wins over the declared one: a Number value for a Text property is passed as
    // a number, while a value of kind None for an Integer property is read as Integer.
    ScriptPropertyType const kind = value.kind != ScriptPropertyType::None ? value.kind : type;
    switch (kind)
    {
    // Both kinds keep their value in the same field, so an integer 3 reaches the script as the
    // double 3.0.
    case ScriptPropertyType::Number:
    case ScriptPropertyType::Integer:
        return core::Variant::From<core::f64>(value.number);
    case ScriptPropertyType::Boolean:
        return core::Variant::From<bool>(value.boolean);
    case ScriptPropertyType::Text:
        return core::Variant::From<core::String>(value.text);
    case ScriptPropertyType::Color:
        return core::Variant::From<core::Color>(value.color);
    case ScriptPropertyType::Vector:
        return core::Variant::From<core::Float3>(value.vector);
    case ScriptPropertyType::Entity:
    {
        // Checked before the lookup, which needs a scene and a Guid that names something.
        if (scene == nullptr || value.guid.IsNil())
            return {};
        foundation::scene::EntityHandle const entity = scene->FindEntity(value.guid);
        // Catches a Guid that no entity of this scene has, so the script gets an empty value
        // instead of an entity with a dead handle.
        if (!scene->IsValid(entity))
            return {};
        return core::Variant::From<fscript::Entity>(fscript::Entity(scene, entity));
    }
    case ScriptPropertyType::Asset:
        // Unlike an entity, an unset asset is not turned into an empty variant: the script
        // receives the nil Guid.
        return core::Variant::From<core::Guid>(value.guid);
    default:
        // Reached, for one, when both the value's kind and the declared type are None.
        return {};
    }
}

} // namespace engine::script
