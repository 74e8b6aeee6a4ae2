/*
 * Checks how resource references held by components get bound to a resource manager, for one
 * entity, for a subtree and for a whole scene. A small component with a prefab reference and three
 * free functions for binding, collecting and serializing stands in for game code, and its manager
 * runs them over the stored components. A second system merely records which entities are visited,
 * so the traversal order can be compared.
 */
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Reflection/ResourceRef.h"
#include "Foundation/Resource/ResourceManager.h"
#include "Foundation/Scene/ComponentManager.h"
#include "Foundation/Scene/Resource/PrefabAsset.h"
#include "Foundation/Scene/Resource/SceneAsset.h"
#include "Foundation/Scene/Scene.h"
#include "Support/PrefabWorld.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::scene
{
namespace
{

using core::Guid;

// A component that names a resource.
struct Spawner
{
    resource::Ref<PrefabResource> prefab;
};

void BindComponentResources(Spawner& spawner, resource::ResourceManager& manager)
{
    spawner.prefab.Bind(manager);
}

// Reports a reference that has an id but no resource yet. A nil id means that nothing is
// referenced, so it is not counted as unbound.
void CollectUnboundComponentReferences(Spawner& spawner, core::Array<Guid>& out)
{
    if (!spawner.prefab.GetGuid().IsNil() && spawner.prefab.Get() == nullptr)
        out.PushBack(spawner.prefab.GetGuid());
}

// One function serves both directions: when writing, the id passes through and is set back
// unchanged; when reading, GuidValue replaces it and SetGuid stores the result.
void Serialize(core::ISerializer& serializer, Spawner& spawner)
{
    Guid id = spawner.prefab.GetGuid();
    serializer.Key("prefab");
    serializer.GuidValue(id);
    spawner.prefab.SetGuid(id);
}

class SpawnerManager final : public SerializableComponentManager<Spawner>
{
public:
    SpawnerManager() : SerializableComponentManager<Spawner>(u8"spawner") {}
};

class VisitOrder final : public SceneSystem
{
public:
    // Keeps a reference to the caller's vector, which therefore has to outlive the system. The
    // test declares visits ahead of the scene for that reason.
    explicit VisitOrder(std::vector<std::string>& visits) : m_visits(visits) {}
    void OnSceneCreate(Scene& scene) override { m_scene = &scene; }
    void ResolveEntityResources(EntityHandle entity, resource::ResourceManager&) override
    {
        m_visits.push_back(foundation::testing::Text(m_scene->GetEntityName(entity)));
    }
    int UpdateOrder() const override { return -5; }

private:
    std::vector<std::string>& m_visits;
    Scene* m_scene = nullptr;
};

class SceneResources : public testing::PrefabWorld
{
};

TEST_F(SceneResources, ManagersBindTheReferencesTheirComponentsHold)
{
    Scene authored(core::DefaultAllocator(), u8"crate");
    authored.CreateEntity(u8"crate");
    AddPrefab(u8"crate", Guid(8, 8), PrefabBytes(authored, SceneStreamEncoding::Binary));
    auto scene = MakeScene();
    SpawnerManager* spawners = scene->AddSystem<SpawnerManager>();
    EntityHandle const a = scene->CreateEntity(u8"a");
    EntityHandle const b = scene->CreateEntity(u8"b");
    spawners->Add(a).prefab.SetGuid(Guid(8, 8));
    spawners->Add(b).prefab.SetGuid(Guid(8, 8));
    core::Array<Guid> unbound;
    spawners->CollectUnboundReferences(unbound);
    // Both components name the same prefab and both are listed: the ids are collected per
    // component, without removing duplicates.
    EXPECT_EQ(unbound.Size(), 2u);

    // Binding through one entity must leave the other's reference alone, even though both hold the
    // same id.
    spawners->ResolveEntityResources(a, *manager);
    EXPECT_NE(spawners->Get(a)->prefab.Get(), nullptr);
    EXPECT_EQ(spawners->Get(b)->prefab.Get(), nullptr);
    ResolveSceneResources(*scene, *manager);
    ASSERT_NE(spawners->Get(b)->prefab.Get(), nullptr);
    EXPECT_EQ(spawners->Get(b)->prefab.Get()->Id(), Guid(8, 8));
    unbound.Clear();
    spawners->CollectUnboundReferences(unbound);
    EXPECT_TRUE(unbound.IsEmpty());
}

TEST_F(SceneResources, EntityResolutionVisitsTheSubtreeInPreOrder)
{
    std::vector<std::string> visits;
    Scene scene(core::DefaultAllocator(), u8"tree");
    scene.AddSystem<VisitOrder>(visits);
    EntityHandle const root = scene.CreateEntity(u8"root");
    EntityHandle const a = scene.CreateEntity(u8"a");
    EntityHandle const a1 = scene.CreateEntity(u8"a1");
    EntityHandle const b = scene.CreateEntity(u8"b");
    scene.CreateEntity(u8"outside");
    scene.SetParent(a, root);
    scene.SetParent(b, root);
    // a1 is attached last, after b. Visiting level by level would give root, a, b, a1, so the
    // expected order proves that a's children come before a's sibling.
    scene.SetParent(a1, a);
    ResolveEntityResources(scene, root, *manager);
    EXPECT_EQ(visits, (std::vector<std::string>{"root", "a", "a1", "b"}));
    visits.clear();
    // A handle that names no entity in this scene visits nothing.
    ResolveEntityResources(scene, EntityHandle{77, 3}, *manager);
    EXPECT_TRUE(visits.empty());
}

} // namespace
} // namespace foundation::scene
