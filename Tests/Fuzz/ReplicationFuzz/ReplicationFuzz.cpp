// libFuzzer target of what a client reads from a server: the first byte
// chooses what the rest is read as. 0: a replication message through
// ApplyDelta (with the interpolation buffer, then sampling and the transform
// copy) into a client scene with the network, transform and script managers;
// 1: a "net.Network" record; 2: a "net.Transform" record, both in the binary
// form. Beyond "no crash, no sanitizer report":
// - every id the message leaves mapped names a live entity carrying a
//   NetworkComponent of that id, and the buffer tracks no more ids than the
//   message could name;
// - a record that read writes what reads back to the same bytes.

#include "Engine/Script/ScriptComponentManager.h"
#include "Engine/Script/ScriptDomain.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Net/Replication/InterpolationBuffer.h"
#include "Foundation/Net/Replication/NetworkComponents.h"
#include "Foundation/Net/Replication/StateReplication.h"
#include "Foundation/Scene/Resource/SceneStream.h"
#include "Foundation/Scene/Scene.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

using namespace foundation;

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

core::RefPtr<script::ScriptClass> ReplicatingClass()
{
    script::ScriptClassSource record;
    record.language = core::String(u8"none");
    record.className = core::String(u8"Mover");
    for (core::u8 type = 1; type <= 8; ++type)
    {
        script::ScriptPropertyDesc property;
        property.name = core::String(u8"p");
        property.hash = type;
        property.type = static_cast<script::ScriptPropertyType>(type);
        property.defaultValue.kind = property.type;
        property.replicated = true;
        record.properties.PushBack(property);
    }
    return core::MakeRef<script::ScriptClass>(core::DefaultAllocator(), record);
}

void ApplyMessage(std::uint8_t const* data, std::size_t size)
{
    static core::RefPtr<script::ScriptClass> const mover = ReplicatingClass();
    net::RegisterReplicationComponents();
    scene::Scene scene{core::DefaultAllocator(), u8"client"};
    scene.AddSystem<net::NetworkComponentManager>();
    scene.AddSystem<net::NetworkedTransformComponentManager>();
    engine::script::AddScriptSceneManagers(scene);
    // Authored entities the server may name: ids 1 and 2, one with a script.
    scene::EntityHandle const scripted = scene.CreateEntity(core::Guid(0, 1), u8"scripted");
    scene.GetSystem<net::NetworkComponentManager>()->Add(scripted).id.value = 1;
    scene.GetSystem<engine::script::ScriptComponentManager>()->Add(scripted).behaviors.EmplaceBack().script.SetDirect(
        mover);
    scene::EntityHandle const moving = scene.CreateEntity(core::Guid(0, 2), u8"moving");
    scene.GetSystem<net::NetworkComponentManager>()->Add(moving).id.value = 2;
    scene.GetSystem<net::NetworkedTransformComponentManager>()->Add(moving);

    net::StateReplication replication;
    replication.RegisterAuthoredEntities(scene);
    replication.SetSpawnHandler([](scene::Scene& target, core::Guid const&, net::NetworkId)
                                { return target.CreateEntity(u8"spawned"); });
    net::InterpolationBuffer buffer;
    net::BitReader reader({reinterpret_cast<std::byte const*>(data), size});
    double const time = reader.ReadFloat();
    replication.ApplyDelta(scene, reader, buffer, time);
    replication.SampleInterpolation(scene, buffer, time - 100.0);
    net::ApplyEntityTransforms(scene);
    scene.Update(0.0f);

    // Each entry is at least five bytes.
    Require(buffer.TrackedEntities() <= size / 5 + 2);
    Require(replication.NetworkedCount() <= size / 5 + 2);
    auto* network = scene.GetSystem<net::NetworkComponentManager>();
    for (core::u32 id = 0; id < 64; ++id)
    {
        scene::EntityHandle const entity = replication.FindEntity(net::NetworkId{id});
        if (entity.IsNull() || !scene.IsValid(entity))
            continue;
        net::NetworkComponent const* component = network->Get(entity);
        Require(component != nullptr && component->id.value == id);
    }
}

template <class Manager>
void RoundTripRecord(std::uint8_t const* data, std::size_t size)
{
    net::RegisterReplicationComponents();
    scene::Scene scene{core::DefaultAllocator(), u8"records"};
    Manager* manager = scene.AddSystem<Manager>();
    scene::EntityHandle const entity = scene.CreateEntity(u8"e");
    {
        scene::detail::ByteViewStream stream(data, size);
        core::BinarySerializer serializer(stream, core::SerializeMode::Read);
        manager->ReadComponent(serializer, entity);
        if (!serializer.IsOk())
            return;
    }
    Require(manager->HasComponent(entity));
    auto write = [&](scene::EntityHandle from)
    {
        core::MemoryStream stream(core::DefaultAllocator());
        {
            core::BinarySerializer serializer(stream, core::SerializeMode::Write);
            manager->WriteComponent(serializer, from);
            Require(serializer.IsOk());
        }
        core::Span<std::byte const> bytes = stream.Bytes();
        return std::vector<std::byte>(bytes.begin(), bytes.end());
    };
    std::vector<std::byte> const first = write(entity);
    scene::EntityHandle const again = scene.CreateEntity(u8"again");
    {
        scene::detail::ByteViewStream stream(first.data(), first.size());
        core::BinarySerializer serializer(stream, core::SerializeMode::Read);
        manager->ReadComponent(serializer, again);
        Require(serializer.IsOk());
    }
    std::vector<std::byte> const second = write(again);
    Require(first == second);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size == 0)
        return 0;
    switch (data[0] % 3)
    {
    case 0:
        ApplyMessage(data + 1, size - 1);
        break;
    case 1:
        RoundTripRecord<net::NetworkComponentManager>(data + 1, size - 1);
        break;
    default:
        RoundTripRecord<net::NetworkedTransformComponentManager>(data + 1, size - 1);
        break;
    }
    return 0;
}
