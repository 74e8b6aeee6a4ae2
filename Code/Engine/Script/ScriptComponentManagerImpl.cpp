/*
 * Ties the store of script components to the scene system that runs them, and turns replicated
 * script properties into bytes and back. When writing, a replicated property becomes a
 * ReplicatedEntry holding the behaviour's index, the hashes of class and property, and a value
 * asked of the live object or else taken from the override or the default. When reading, those
 * hashes are matched against the local classes, and an accepted value is stored as an override
 * before the script's own setter is called. Script code run on either side may change the store,
 * so no component pointer is used again after a script call.
 */
#include "Engine/Script/ScriptComponentManager.h"

#include "Engine/Script/ScriptDomain.h"
#include "Engine/Script/ScriptSceneSystem.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Math/Color.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/Text/StringHash.h"
#include "Foundation/Scene/Resource/SceneStream.h"

#include <cstring>

namespace engine::script
{

namespace core = foundation::core;
namespace fscript = foundation::script;
using fscript::ScriptPropertyType;
using foundation::scene::EntityHandle;

namespace
{

bool IsNumber(ScriptPropertyType type)
{
    return type == ScriptPropertyType::Number || type == ScriptPropertyType::Integer;
}

// The live script value as a value of the declared type; false for a type
// that never comes from the instance or an answer of another kind.
bool FromLive(core::Variant const& live, ScriptPropertyType type, fscript::ScriptPropertyValue& out)
{
    // The kind is written even when the function then returns false, so a caller must not treat a
    // failed result as untouched; WriteReplicatedState overwrites the whole value in that case.
    out.kind = type;
    switch (type)
    {
    case ScriptPropertyType::Number:
    case ScriptPropertyType::Integer:
        // The declared type does not fix the form of the answer: an i32 is accepted for a Number
        // property and an f64 for an Integer one, all landing in the same field. A bool or a
        // string gives false.
        if (live.Is<core::f64>())
            out.number = *static_cast<core::f64 const*>(live.Data());
        else if (live.Is<float>())
            out.number = *static_cast<float const*>(live.Data());
        else if (live.Is<core::i32>())
            out.number = *static_cast<core::i32 const*>(live.Data());
        else
            return false;
        return true;
    case ScriptPropertyType::Boolean:
        if (!live.Is<bool>())
            return false;
        out.boolean = *static_cast<bool const*>(live.Data());
        return true;
    case ScriptPropertyType::Text:
        if (!live.Is<core::String>())
            return false;
        out.text = *static_cast<core::String const*>(live.Data());
        return true;
    case ScriptPropertyType::Color:
        if (!live.Is<core::Color>())
            return false;
        out.color = *static_cast<core::Color const*>(live.Data());
        return true;
    case ScriptPropertyType::Vector:
        if (!live.Is<core::Float3>())
            return false;
        out.vector = *static_cast<core::Float3 const*>(live.Data());
        return true;
    default:
        return false;
    }
}

// Must list the same types that FromLive has a case for. A type missing here is never asked of the
// object, and its replicated value then comes from the override or the default.
bool AskedOfTheInstance(ScriptPropertyType type)
{
    return IsNumber(type) || type == ScriptPropertyType::Boolean || type == ScriptPropertyType::Text ||
           type == ScriptPropertyType::Color || type == ScriptPropertyType::Vector;
}

// A peer's value is only taken in the kind the property declares.
bool OfDeclaredKind(ScriptPropertyType kind, ScriptPropertyType declared)
{
    // Number and Integer stand in for each other, so an Integer entry passes for a Number
    // property, while a Boolean entry for a Number property is refused.
    return kind == declared || (IsNumber(kind) && IsNumber(declared));
}

// Writer and reader both go through this hash of the class name, so an entry finds its class on
// the other side only while both use the same name.
u64 ClassHash(fscript::ScriptClass const& scriptClass)
{
    return core::StringHash(scriptClass.ClassName()).value;
}

} // namespace

// One function serves both directions, the serializer's mode deciding whether the fields are
// written or filled. The order of keys is therefore the layout of the payload and must stay the
// same for both peers.
void Serialize(core::ISerializer& serializer, ReplicatedEntry& entry)
{
    serializer.Key("behavior");
    serializer.Scalar(&entry.behaviorIndex, core::ScalarKind::U32);
    serializer.Key("classHash");
    serializer.Scalar(&entry.classHash, core::ScalarKind::U64);
    serializer.Key("propertyHash");
    serializer.Scalar(&entry.propertyHash, core::ScalarKind::U64);
    serializer.Key("value");
    serializer.BeginObject();
    fscript::Serialize(serializer, entry.value);
    serializer.EndObject();
}

ScriptComponentManager::ScriptComponentManager() : SerializableComponentManager<ScriptComponent>(u8"script")
{
    // The component record's data version comes from the reflected type.
    RegisterScriptComponentReflection();
}

ScriptComponentManager::~ScriptComponentManager()
{
    // Tells the system to let go of this manager, which would otherwise be left with a pointer to
    // a destroyed object.
    SetScriptSystem(nullptr);
}

void ScriptComponentManager::SetScriptSystem(ScriptSceneSystem* system)
{
    // Only a different system is detached; setting the same one again just repeats the link. The
    // old pointer is called through here, so it must still be valid when the system is replaced or
    // cleared.
    if (m_scriptSystem != nullptr && m_scriptSystem != system)
        m_scriptSystem->SetComponentManager(nullptr);
    m_scriptSystem = system;
    if (system != nullptr)
        system->SetComponentManager(this);
}

void ScriptComponentManager::CollectUnboundReferences(core::Array<core::Guid>& out)
{
    core::Span<ScriptComponent> const components = Components();
    core::Span<EntityHandle const> const owners = OwnerHandles();
    for (core::usize i = 0; i < components.Size(); ++i)
    {
        // The two spans run in parallel, owners[i] belonging to components[i]. A slot whose owner
        // has no component is passed over.
        if (!HasComponent(owners[i]))
            continue;
        for (ScriptBehavior const& behavior : components[i].behaviors)
            AppendAssetOverrides({behavior.overrides.Data(), behavior.overrides.Size()}, out);
    }
}

void ScriptComponentManager::ResolveResources(foundation::resource::ResourceManager& manager)
{
    core::Span<ScriptComponent> const components = Components();
    core::Span<EntityHandle const> const owners = OwnerHandles();
    for (core::usize i = 0; i < components.Size(); ++i)
        if (HasComponent(owners[i]))
            BindComponentResources(components[i], manager);
}

void ScriptComponentManager::OnComponentDestroyed(ScriptComponent& component, EntityHandle entity)
{
    // With a system attached, releasing the instances is its job. Without one, the references are
    // simply dropped below.
    if (m_scriptSystem != nullptr)
    {
        m_scriptSystem->ReleaseComponentInstances(component, entity);
        return;
    }
    for (ScriptBehavior& behavior : component.behaviors)
    {
        behavior.instance.Reset();
        behavior.instanceClass.Reset();
    }
}

// Gives false, with out left as it was, when the entity has no component, when no bound class has
// a replicated property, or when the component or the behaviour in hand disappears while scripts
// are being asked.
bool ScriptComponentManager::WriteReplicatedState(EntityHandle entity, core::Array<std::byte>& out)
{
    if (Get(entity) == nullptr)
        return false;
    core::Array<ReplicatedEntry> entries;
    // Asking a script object for a property may run script code, which may
    // change the store: the component is found again after every question.
    for (u32 index = 0;; ++index)
    {
        ScriptComponent* component = Get(entity);
        if (component == nullptr)
            return false;
        if (index >= component->behaviors.Size())
            break;
        // Held by reference for the whole property loop, since a script call may drop the
        // behaviour that refers to the class while its property list is still being walked.
        core::RefPtr<fscript::ScriptClass> const scriptClass(component->behaviors[index].script.Get());
        if (!scriptClass)
            continue;
        // An own reference keeps the object alive during GetProperty even if the script removes
        // its behaviour.
        core::RefPtr<fscript::ScriptObject> const instance = component->behaviors[index].instance;
        for (fscript::ScriptPropertyDesc const& property : scriptClass->Properties())
        {
            if (!property.replicated)
                continue;
            ReplicatedEntry entry;
            entry.behaviorIndex = index;
            entry.classHash = ClassHash(*scriptClass);
            entry.propertyHash = property.hash;
            bool live = false;
            if (instance && AskedOfTheInstance(property.type))
            {
                // A failed question and an answer of the wrong kind are treated alike: both leave
                // live false and lead to the stored value.
                core::Result<core::Variant, core::ErrorCode> const answer = instance->GetProperty(property.name.View());
                live = answer.HasValue() && FromLive(answer.Value(), property.type, entry.value);
            }
            if (!live)
            {
                ScriptComponent const* current = Get(entity);
                if (current == nullptr || index >= current->behaviors.Size())
                    return false;
                // The override wins over the class default. With a default of 10 and an override
                // of 25, an entry without a live answer carries 25.
                ScriptPropertyOverride const* given = current->behaviors[index].FindOverride(property.hash);
                entry.value = given != nullptr ? given->value : property.defaultValue;
                // The stored value may carry another kind, and the reader checks the kind against
                // the declaration, so the declared one is set.
                entry.value.kind = property.type;
            }
            entries.PushBack(static_cast<ReplicatedEntry&&>(entry));
        }
    }
    if (entries.IsEmpty())
        return false;

    core::MemoryStream stream(core::DefaultAllocator());
    {
        core::BinarySerializer writer(stream, core::SerializeMode::Write);
        writer.Key("entries");
        core::Serialize(writer, entries);
    }
    // The view points into the stream's memory, so the bytes are copied into out before the stream
    // goes out of scope.
    core::Span<std::byte const> const bytes = stream.Bytes();
    out.Clear();
    out.Resize(bytes.Size());
    if (!bytes.IsEmpty())
        std::memcpy(out.Data(), bytes.Data(), bytes.Size());
    return true;
}

// Entries that do not fit are skipped one by one and the rest still apply; only a vanished
// component ends the work early.
void ScriptComponentManager::ReadReplicatedState(EntityHandle entity, core::Span<std::byte const> state)
{
    if (Get(entity) == nullptr)
        return;
    core::Array<ReplicatedEntry> entries;
    {
        foundation::scene::detail::ByteViewStream stream(state.Data(), state.Size());
        core::BinarySerializer reader(stream, core::SerializeMode::Read);
        // A damaged payload keeps the entries read before the damage.
        reader.Key("entries");
        core::Serialize(reader, entries);
    }
    for (ReplicatedEntry const& entry : entries)
    {
        // Looked up afresh for each entry, because a setter called for the entry before may have
        // removed or moved the component.
        ScriptComponent* component = Get(entity);
        if (component == nullptr)
            return;
        if (entry.behaviorIndex >= component->behaviors.Size())
            continue;
        core::RefPtr<fscript::ScriptClass> const scriptClass(component->behaviors[entry.behaviorIndex].script.Get());
        // The index alone is not enough: when the two sides order their behaviours differently,
        // the class at that index has another hash and the entry is dropped.
        if (!scriptClass || ClassHash(*scriptClass) != entry.classHash)
            continue;
        for (fscript::ScriptPropertyDesc const& property : scriptClass->Properties())
        {
            if (property.hash != entry.propertyHash || !property.replicated ||
                !OfDeclaredKind(entry.value.kind, property.type))
                continue;
            // Found again: the previous setter ran script code.
            component = Get(entity);
            if (component == nullptr)
                return;
            if (entry.behaviorIndex >= component->behaviors.Size())
                break;
            ScriptBehavior& behavior = component->behaviors[entry.behaviorIndex];
            // Stored before the setter runs and also when there is no instance, so the value is
            // kept even if no script object exists to take it.
            behavior.SetOverride(property.hash, entry.value);
            // Keeps the object alive through its own setter, which may destroy the behaviour; the
            // behavior reference is not used after the call.
            core::RefPtr<fscript::ScriptObject> const instance = behavior.instance;
            if (!instance)
                continue;
            // Converted to the declared type rather than the received one, so an Integer entry
            // reaches a Number property as a Number.
            core::Variant argument = ScriptPropertyValueToVariant(entry.value, property.type, nullptr);
            // A property setter is invoked by the property's name with an equals sign behind it:
            // health becomes health=.
            core::String setter(property.name.View());
            setter.Append(u8"=", 1);
            (void)instance->Invoke(setter.View(), core::Span<core::Variant>(&argument, 1));
        }
    }
}

} // namespace engine::script
