// libFuzzer target of the script feature's stored and sent data. The first
// byte chooses what the rest is read as: 0 the replicated state of a script
// component, 1 a script component record, 2 the level-script settings
// record; records are read in the binary form and, when the bytes parse as
// XML, in the XML form. Beyond "no crash, no sanitizer report":
// - replicated state only ever leaves overrides of replicated properties of
//   the behaviour's own class, in the kind the property declares, and what
//   the entity then sends reads back into the same bytes;
// - a record that read writes what reads back to the same record.

#include "Engine/Script/SceneScriptSystem.h"
#include "Engine/Script/ScriptComponentManager.h"
#include "Engine/Script/ScriptDomain.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Scene/Resource/SceneStream.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Xml/Document.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

using namespace foundation;
using engine::script::ScriptBehavior;
using engine::script::ScriptComponent;
using engine::script::ScriptComponentManager;
using engine::script::SceneScriptSystem;
using script::ScriptPropertyType;

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

script::ScriptPropertyDesc Property(char8_t const* name, core::u64 hash, ScriptPropertyType type, bool replicated)
{
    script::ScriptPropertyDesc property;
    property.name = core::String(name);
    property.hash = hash;
    property.type = type;
    property.defaultValue.kind = type;
    property.replicated = replicated;
    return property;
}

core::RefPtr<script::ScriptClass> Class(char8_t const* name, bool replicated)
{
    script::ScriptClassSource record;
    record.language = core::String(u8"none");
    record.className = core::String(name);
    for (core::u8 type = 1; type <= 8; ++type)
        record.properties.PushBack(
            Property(u8"p", type, static_cast<ScriptPropertyType>(type), replicated && type != 3));
    return core::MakeRef<script::ScriptClass>(core::DefaultAllocator(), record);
}

// One scene, kept across inputs: an entity whose behaviours are a class
// replicating seven of its eight properties (hashes 1 to 8, all but the
// boolean), another replicating none, and one without a class; and an entity
// whose records are read.
struct World
{
    World()
    {
        engine::script::AddScriptSceneManagers(scene);
        components = scene.GetSystem<ScriptComponentManager>();
        level = scene.GetSystem<SceneScriptSystem>();
        entity = scene.CreateEntity(u8"e");
        record = scene.CreateEntity(u8"record");
        ScriptComponent& component = components->Add(entity);
        component.behaviors.EmplaceBack().script.SetDirect(replicating);
        component.behaviors.EmplaceBack().script.SetDirect(quiet);
        component.behaviors.EmplaceBack();
    }

    core::RefPtr<script::ScriptClass> replicating = Class(u8"Mover", true);
    core::RefPtr<script::ScriptClass> quiet = Class(u8"Quiet", false);
    scene::Scene scene{core::DefaultAllocator(), u8"fuzz"};
    ScriptComponentManager* components = nullptr;
    SceneScriptSystem* level = nullptr;
    scene::EntityHandle entity;
    scene::EntityHandle record;
};

World& TheWorld()
{
    static World world;
    return world;
}

bool SameKind(ScriptPropertyType a, ScriptPropertyType b)
{
    auto number = [](ScriptPropertyType t) { return t == ScriptPropertyType::Number || t == ScriptPropertyType::Integer; };
    return a == b || (number(a) && number(b));
}

void CheckReplicatedState(std::uint8_t const* data, std::size_t size)
{
    World& world = TheWorld();
    for (ScriptBehavior& behavior : world.components->Get(world.entity)->behaviors)
        behavior.overrides.Clear();
    world.components->ReadReplicatedState(world.entity, {reinterpret_cast<std::byte const*>(data), size});

    ScriptComponent const& component = *world.components->Get(world.entity);
    for (ScriptBehavior const& behavior : component.behaviors)
    {
        script::ScriptClass const* scriptClass = behavior.script.Get();
        for (engine::script::ScriptPropertyOverride const& entry : behavior.overrides)
        {
            Require(scriptClass != nullptr);
            script::ScriptPropertyDesc const* property = scriptClass->FindProperty(entry.nameHash);
            Require(property != nullptr && property->replicated);
            Require(SameKind(entry.value.kind, property->type));
        }
    }

    core::Array<std::byte> first;
    Require(world.components->WriteReplicatedState(world.entity, first));
    for (ScriptBehavior& behavior : world.components->Get(world.entity)->behaviors)
        behavior.overrides.Clear();
    world.components->ReadReplicatedState(world.entity, {first.Data(), first.Size()});
    core::Array<std::byte> second;
    Require(world.components->WriteReplicatedState(world.entity, second));
    Require(second.Size() == first.Size() && std::memcmp(second.Data(), first.Data(), first.Size()) == 0);
}

// The record in the binary form.
template <class Transfer>
std::vector<std::byte> BinaryOf(Transfer transfer)
{
    core::MemoryStream stream(core::DefaultAllocator());
    {
        core::BinarySerializer serializer(stream, core::SerializeMode::Write);
        transfer(serializer);
        Require(serializer.IsOk());
    }
    core::Span<std::byte const> bytes = stream.Bytes();
    return std::vector<std::byte>(bytes.begin(), bytes.end());
}

template <class Transfer>
bool ReadBinary(void const* data, std::size_t size, Transfer transfer)
{
    scene::detail::ByteViewStream stream(data, size);
    core::BinarySerializer serializer(stream, core::SerializeMode::Read);
    transfer(serializer);
    return serializer.IsOk();
}

template <class Transfer>
bool ReadXml(core::StringView text, Transfer transfer)
{
    xml::XmlDocument document(core::DefaultAllocator());
    if (document.Parse(text) != xml::XmlResult::Ok)
        return false;
    xml::XmlSerializer serializer(document);
    transfer(serializer);
    return serializer.IsPayloadOk();
}

template <class Transfer>
core::String XmlOf(Transfer transfer)
{
    xml::XmlSerializer writer(core::DefaultAllocator());
    transfer(writer);
    core::String text;
    writer.GetOutput(text);
    return text;
}

// Reads the input into the record `transfer` moves; when it read, what it
// writes reads back and writes the same again.
template <class Transfer>
void CheckRecord(std::uint8_t const* data, std::size_t size, Transfer transfer)
{
    if (ReadBinary(data, size, transfer))
    {
        std::vector<std::byte> const first = BinaryOf(transfer);
        Require(ReadBinary(first.data(), first.size(), transfer));
        Require(BinaryOf(transfer) == first);
    }
    if (ReadXml(core::StringView(reinterpret_cast<char8_t const*>(data), size), transfer))
    {
        std::vector<std::byte> const read = BinaryOf(transfer);
        core::String const text = XmlOf(transfer);
        Require(ReadXml(text.View(), transfer));
        Require(BinaryOf(transfer) == read);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size == 0)
        return 0;
    World& world = TheWorld();
    std::uint8_t const mode = data[0] % 3;
    ++data;
    --size;
    if (mode == 0)
    {
        CheckReplicatedState(data, size);
    }
    else if (mode == 1)
    {
        CheckRecord(data, size,
                    [&](core::ISerializer& serializer)
                    {
                        if (serializer.Mode() == core::SerializeMode::Write)
                            world.components->WriteComponent(serializer, world.record);
                        else
                            world.components->ReadComponent(serializer, world.record);
                    });
    }
    else
    {
        CheckRecord(data, size, [&](core::ISerializer& serializer)
                    { scene::detail::SerializeSettingsPayload(serializer, *world.level); });
    }
    return 0;
}
