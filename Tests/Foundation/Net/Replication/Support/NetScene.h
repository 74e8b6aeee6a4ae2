#pragma once
// Scenes for the replication tests: the two network managers, and a
// manager that stands for the "script" one (a replicated-state source that
// keeps a byte string per entity).
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Net/Replication/NetworkComponents.h"
#include "Foundation/Net/Replication/StateReplication.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/SceneCapabilities.h"

#include <memory>
#include <vector>

namespace foundation::net::testing
{

struct ScriptState
{
    std::vector<std::byte> bytes;
};

class ScriptStateManager final : public scene::SerializableComponentManager<ScriptState>,
                                 public scene::IReplicatedStateSource
{
public:
    ScriptStateManager() : SerializableComponentManager(u8"script") {}
    scene::IReplicatedStateSource* AsReplicatedStateSource() override { return this; }
    bool WriteReplicatedState(scene::EntityHandle entity, core::Array<std::byte>& out) override
    {
        ScriptState* state = Get(entity);
        if (state == nullptr)
            return false;
        out.Clear();
        for (std::byte b : state->bytes)
            out.PushBack(b);
        return true;
    }
    void ReadReplicatedState(scene::EntityHandle entity, core::Span<std::byte const> bytes) override
    {
        if (ScriptState* state = Get(entity))
            state->bytes.assign(bytes.begin(), bytes.end());
    }
};

inline void Serialize(core::ISerializer&, ScriptState&) {}

inline std::unique_ptr<scene::Scene> MakeNetScene(bool withScript = true)
{
    RegisterReplicationComponents();
    auto scene = std::make_unique<scene::Scene>(core::DefaultAllocator(), u8"net");
    scene->AddSystem<NetworkComponentManager>();
    scene->AddSystem<NetworkedTransformComponentManager>();
    if (withScript)
        scene->AddSystem<ScriptStateManager>();
    return scene;
}

inline NetworkComponentManager& Network(scene::Scene& scene)
{
    return *scene.GetSystem<NetworkComponentManager>();
}

inline NetworkedTransformComponentManager& Transforms(scene::Scene& scene)
{
    return *scene.GetSystem<NetworkedTransformComponentManager>();
}

// An entity with a NetworkComponent of the given id and a NetworkedTransform.
inline scene::EntityHandle AddNetworked(scene::Scene& scene, core::u32 id, float x = 0.0f)
{
    scene::EntityHandle const entity = scene.CreateEntity(u8"n");
    Network(scene).Add(entity).id.value = id;
    Transforms(scene).Add(entity).position.x = x;
    return entity;
}

// One entry as read back from a message.
struct ReadEntry
{
    core::u32 id = 0;
    core::u8 flags = 0;
    core::Guid prefab;
    core::u32 owner = 0;
    std::vector<std::string> records;
};

inline std::vector<ReadEntry> ReadEntries(core::Span<std::byte const> bytes)
{
    BitReader reader(bytes);
    std::vector<ReadEntry> entries;
    core::u32 const count = reader.ReadVarU32();
    for (core::u32 i = 0; i < count && reader.Ok(); ++i)
    {
        ReadEntry entry;
        entry.id = reader.ReadU32();
        entry.flags = reader.ReadU8();
        if ((entry.flags & 1) == 0)
        {
            if ((entry.flags & 2) != 0)
            {
                entry.prefab.high = reader.ReadU64();
                entry.prefab.low = reader.ReadU64();
                entry.owner = reader.ReadVarU32();
            }
            core::u32 const records = reader.ReadVarU32();
            for (core::u32 r = 0; r < records && reader.Ok(); ++r)
            {
                std::string id(reader.ReadByteCount(), '\0');
                reader.ReadBytes({reinterpret_cast<std::byte*>(id.data()), id.size()});
                core::u32 const length = reader.ReadByteCount();
                std::vector<std::byte> state(length);
                reader.ReadBytes({state.data(), state.size()});
                entry.records.push_back(id);
            }
        }
        entries.push_back(entry);
    }
    EXPECT_TRUE(reader.Ok());
    return entries;
}

} // namespace foundation::net::testing
