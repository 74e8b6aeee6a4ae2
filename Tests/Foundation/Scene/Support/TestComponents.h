/*
 * Gives scene tests two component types and one settings struct, each with its own Serialize code
 * and reflection record. Every manager or system constructor here calls RegisterTestComponents, so
 * a test only has to create one and the records exist. Values pass through the key and value calls
 * of ISerializer, with one routine serving both directions and the serializer's mode deciding
 * which. The reflection records are process-wide statics, while component values and settings
 * belong to the manager or system that holds them.
 */
#pragma once
// Serializable components for scene-file tests, standing in for the game
// features' managers: a value, a text, a reference to another entity and a
// list of references, each reflected so that prefab remapping reaches them.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/PropertyAccess.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/Scene/ComponentManager.h"
#include "Foundation/Scene/Entity.h"
#include "Foundation/Scene/Scene.h"

namespace foundation::scene::testing
{

struct Tag
{
    core::i32 value = 0;
    core::BasicString<char8_t> label;
    EntityRef target;
    core::Array<EntityRef> links;
};

// Reading and writing share this path, so the order of keys is the same both ways. A new field
// needs its Key call right before its value call.
inline void Serialize(core::ISerializer& serializer, Tag& tag)
{
    serializer.Key("value");
    serializer.Scalar(&tag.value, core::ScalarKind::I32);
    serializer.Key("label");
    serializer.Text(tag.label);
    serializer.Key("target");
    scene::Serialize(serializer, tag.target);
    core::u32 count = static_cast<core::u32>(tag.links.Size());
    serializer.Key("links");
    serializer.BeginArray(count);
    if (serializer.Mode() == core::SerializeMode::Read)
        tag.links.Clear();
    // In read mode the array was emptied above and grows by one element per step, so links[i]
    // exists before it is filled. Checking IsPayloadOk on each step stops a damaged payload with a
    // large count from appending further elements.
    for (core::u32 i = 0; i < count && serializer.IsPayloadOk(); ++i)
    {
        if (serializer.Mode() == core::SerializeMode::Read)
            tag.links.EmplaceBack();
        serializer.Key("ref");
        scene::Serialize(serializer, tag.links[i]);
    }
    serializer.EndArray();
}

// A second type with another id, so that records of two types mix.
struct Marker
{
    float weight = 1.0f;
};

inline void Serialize(core::ISerializer& serializer, Marker& marker)
{
    serializer.Key("weight");
    serializer.Scalar(&marker.weight, core::ScalarKind::F32);
}

// Per-scene settings of a system.
struct Environment
{
    float fog = 0.0f;
};

inline void RegisterTestComponents()
{
    // The static's initializer runs on the first call only, so any number of managers can call
    // this.
    static bool const once = []
    {
        RegisterEntityRefReflection();
        static core::TypeData tag = core::TypeBuilder<Tag>("Tag", "rtti::scenetest")
                                        .Property<&Tag::value>("value")
                                        .Property<&Tag::target>("target")
                                        .Property<&Tag::links>("links")
                                        .Build();
        // The version goes in before FillInternedRecord is handed the record.
        tag.info.dataVersion = 1;
        core::FillInternedRecord<Tag>(tag.info);
        static core::TypeData marker =
            core::TypeBuilder<Marker>("Marker", "rtti::scenetest").Property<&Marker::weight>("weight").Build();
        core::FillInternedRecord<Marker>(marker.info);
        static core::TypeData environment =
            core::TypeBuilder<Environment>("Environment", "rtti::scenetest").Property<&Environment::fog>("fog").Build();
        environment.info.dataVersion = 2;
        core::FillInternedRecord<Environment>(environment.info);
        return true;
    }();
    (void)once;
}

class TagManager final : public SerializableComponentManager<Tag>
{
public:
    TagManager() : SerializableComponentManager<Tag>(u8"tag") { RegisterTestComponents(); }
};

class MarkerManager final : public SerializableComponentManager<Marker>
{
public:
    MarkerManager() : SerializableComponentManager<Marker>(u8"marker") { RegisterTestComponents(); }
    int UpdateOrder() const override { return 10; }
};

// A system with settings under the id "environment" (or another id given).
class EnvironmentSystem final : public SceneSystem
{
public:
    explicit EnvironmentSystem(char8_t const* id = u8"environment") : m_id(id) { RegisterTestComponents(); }

    core::TypeInfo const* SettingsType() const override { return &core::TypeOf<Environment>(); }
    // Hands out the address of the member itself, so writes through the pointer show up in the
    // public settings field.
    void* SettingsInstance() override { return &settings; }
    core::BasicStringView<char8_t> SettingsId() const override { return m_id; }
    void SerializeSettings(core::ISerializer& serializer) override
    {
        serializer.Key("fog");
        serializer.Scalar(&settings.fog, core::ScalarKind::F32);
    }

    Environment settings;

private:
    // Not owned: a caller's id must outlive the system. The default is a literal and lasts for the
    // whole program.
    char8_t const* m_id;
};

} // namespace foundation::scene::testing
