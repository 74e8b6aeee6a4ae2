/*
 * Writes a scene payload field by field from a plain description, without an authoring scene to
 * hold the content. A test fills a PayloadLayout with its records, and BinaryPayload walks them in
 * stream order: header, name, entities, components, settings, prefab mode, nested instances. The
 * order and the width of each value form the contract with the code that reads the stream, so a
 * change to the format has to be mirrored here.
 */
#pragma once
// Prefab payloads written value by value in the binary form, for the spawn
// tests that need what no scene writes: unknown parents, two roots, records
// of types or owners that are missing, other prefab layouts.
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Scene/Resource/SceneStream.h"
#include "Foundation/Scene/Scene.h"

#include <string>
#include <vector>

namespace foundation::scene::testing
{

struct EntityRecord
{
    core::Guid id;
    std::string name;
    core::Guid parent;
    core::Transform transform;
    u8 active = 1;
};

struct ComponentRecord
{
    core::Guid owner;
    std::string type;
    core::Array<u8> blob;
};

// Nothing is checked for consistency: a parent or owner Guid may match no entity, and entities are
// written in vector order, so a child can precede its parent.
struct PayloadLayout
{
    std::vector<EntityRecord> entities;
    std::vector<ComponentRecord> components;
    std::vector<Scene::PendingPrefabInstance> nested;
    u32 settings = 0;
    u8 prefabMode = detail::kPrefabWireReferenced3;
    // Cut the bytes after this many, 0 for the whole payload.
    std::size_t truncateTo = 0;
};

inline core::BasicString<char8_t> Text8(std::string const& text)
{
    return core::BasicString<char8_t>(
        core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(text.data()), text.size()));
}

inline std::string BinaryPayload(Scene& scene, PayloadLayout& setup)
{
    core::MemoryStream memory(core::DefaultAllocator());
    {
        core::BinarySerializer s(memory, core::SerializeMode::Write);
        detail::WriteSceneStreamHeader(s);
        core::BasicString<char8_t> name(u8"payload");
        s.Text(name);
        // Counts come from the vectors, so an array is cut short only through truncateTo.
        u32 count = static_cast<u32>(setup.entities.size());
        s.BeginArray(count);
        for (EntityRecord& entity : setup.entities)
        {
            core::BasicString<char8_t> entityName = Text8(entity.name);
            u8 active = entity.active;
            s.GuidValue(entity.id);
            s.Text(entityName);
            s.Scalar(&active, core::ScalarKind::U8);
            s.GuidValue(entity.parent);
            detail::SerializeTransform(s, entity.transform);
        }
        count = static_cast<u32>(setup.components.size());
        s.BeginArray(count);
        for (ComponentRecord& component : setup.components)
        {
            core::BasicString<char8_t> type = Text8(component.type);
            s.GuidValue(component.owner);
            s.Text(type);
            core::Serialize(s, component.blob);
        }
        // Settings are just a number of records, each with the same id and an empty blob: 2 gives
        // two "environment" records.
        s.BeginArray(setup.settings);
        for (u32 i = 0; i < setup.settings; ++i)
        {
            core::BasicString<char8_t> system(u8"environment");
            core::Array<u8> none;
            s.Text(system);
            core::Serialize(s, none);
        }
        s.Scalar(&setup.prefabMode, core::ScalarKind::U8);
        count = static_cast<u32>(setup.nested.size());
        s.BeginArray(count);
        for (Scene::PendingPrefabInstance& record : setup.nested)
            detail::WritePrefabRecord(s, scene, record, false);
    }
    std::string bytes(reinterpret_cast<char const*>(memory.Bytes().Data()), memory.Bytes().Size());
    // With a 200-byte payload, 10 keeps the first 10 bytes, while 200 or more leaves it whole.
    if (setup.truncateTo != 0 && setup.truncateTo < bytes.size())
        bytes.resize(setup.truncateTo);
    return bytes;
}

} // namespace foundation::scene::testing
