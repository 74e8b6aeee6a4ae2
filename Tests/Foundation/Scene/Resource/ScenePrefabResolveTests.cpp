/*
 * Saves scenes that hold spawned prefabs, reads them back and has ResolveScenePrefabs turn the
 * pending records of the load into live entities. The fixture registers two small prefabs, one
 * nested in the other, and the tests spawn them, reload the scene and compare it with the first by
 * Guid. A reload alone leaves just pending records, so resolution has to run before instances can
 * be looked up. The later tests withhold payloads or alter a record, then check the warnings, what
 * stands alone and what stays pending.
 */
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Scene/Resource/PrefabSpawn.h"
#include "Foundation/Scene/Resource/ScenePrefabResolve.h"
#include "Foundation/Scene/Scene.h"
#include "Support/LogCapture.h"
#include "Support/PrefabWorld.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::scene
{
namespace
{

using core::Guid;
using foundation::testing::LogCapture;
using testing::ReadSceneBytes;
using testing::TagManager;
using testing::WriteSceneBytes;

class Resolving : public testing::PrefabWorld
{
protected:
    void SetUp() override
    {
        PrefabWorld::SetUp();
        // "lamp" with a child "bulb" holding a tag; "shade" nests a lamp.
        Scene lamp(core::DefaultAllocator(), u8"lamp");
        testing::ComposeTestScene(lamp);
        EntityHandle const root = lamp.CreateEntity(Guid(50, 0), u8"lamp");
        EntityHandle const bulb = lamp.CreateEntity(Guid(50, 1), u8"bulb");
        lamp.SetParent(bulb, root);
        lamp.GetSystem<TagManager>()->Add(bulb).value = 60;
        AddPrefab(u8"lamp", lampId, PrefabBytes(lamp, SceneStreamEncoding::Binary));

        Scene shade(core::DefaultAllocator(), u8"shade");
        testing::ComposeTestScene(shade);
        shade.CreateEntity(Guid(70, 0), u8"shade");
        // The nested lamp goes into the shade as a pending record, not as entities. memberSrc and
        // memberLive run in parallel: lamp entity (50, 0) is known as (71, 0) inside the shade and
        // its bulb (50, 1) as (71, 1). rootLive has to be the live id paired with the lamp's root.
        auto nested = core::MakeUnique<Scene::PendingPrefabInstance>(core::DefaultAllocator());
        nested->prefab = lampId;
        nested->parent = Guid(70, 0);
        nested->rootLive = Guid(71, 0);
        nested->memberSrc.PushBack(Guid(50, 0));
        nested->memberSrc.PushBack(Guid(50, 1));
        nested->memberLive.PushBack(Guid(71, 0));
        nested->memberLive.PushBack(Guid(71, 1));
        shade.AddPendingPrefabInstance(std::move(nested));
        AddPrefab(u8"shade", shadeId, PrefabBytes(shade, SceneStreamEncoding::Binary));
    }

    EntityHandle Spawn(Scene& scene, Guid const& prefab, EntityHandle parent)
    {
        return PrefabSpawnSystem::SpawnInto(scene, manager.get(), prefab, parent);
    }

    // Saved in the referenced layout and read into a fresh composed scene.
    std::unique_ptr<Scene> Reload(Scene& scene)
    {
        // The default prefab mode writes instances as records without their members, so the
        // returned scene still needs ResolveScenePrefabs.
        std::string const bytes = WriteSceneBytes(scene, SceneStreamEncoding::Xml);
        auto loaded = MakeScene(u8"reloaded");
        EXPECT_EQ(ReadSceneBytes(bytes, *loaded), core::ErrorCode::Ok);
        return loaded;
    }

    Guid const lampId{500, 1};
    Guid const shadeId{700, 1};
};

TEST_F(Resolving, NoPendingRecordsChangeNothing)
{
    auto scene = MakeScene();
    scene->CreateEntity(u8"alone");
    // An equal revision afterwards shows that resolution did not touch the scene at all, which
    // comparing entities alone would not.
    u64 const revision = scene->Revision();
    ResolveScenePrefabs(*scene, *manager);
    EXPECT_EQ(scene->Revision(), revision);
}

TEST_F(Resolving, SavedInstancesComeBackWithTheirGuidsOrderAndOverrides)
{
    auto scene = MakeScene();
    EntityHandle const parent = scene->CreateEntity(u8"parent");
    EntityHandle const first = Spawn(*scene, lampId, parent);
    // An ordinary entity between two instances: it is in the file itself while its neighbours
    // appear during resolution, so the sibling order has to be restored on purpose.
    EntityHandle const plain = scene->CreateEntity(u8"plain");
    scene->SetParent(plain, parent);
    EntityHandle const second = Spawn(*scene, shadeId, parent);
    scene->SetEntityName(first, u8"first");
    scene->SetEntityName(second, u8"second");
    ASSERT_TRUE(scene->IsValid(first) && scene->IsValid(second));
    // An override of the first lamp's bulb, and the first lamp moved.
    EntityHandle const bulb = scene->GetFirstChild(first);
    // The prefab stores 60, so finding 61 after the reload can come just from the saved override.
    scene->GetSystem<TagManager>()->Get(bulb)->value = 61;
    scene->SetLocalPosition(first, {3, 0, 0});
    std::vector<Guid> members;
    for (auto const& state : scene->PrefabInstances())
        for (Guid const& live : state->memberLive)
            members.push_back(live);
    // Two members for the lamp, and three for the shade: its own root plus the root and bulb of
    // the lamp nested in it.
    EXPECT_EQ(members.size(), 2u + 3u);

    std::unique_ptr<Scene> loaded = Reload(*scene);
    EXPECT_EQ(loaded->PendingPrefabInstanceCount(), 3u) << "two top-level and the nested lamp";
    ResolveScenePrefabs(*loaded, *manager);
    EXPECT_EQ(loaded->PendingPrefabInstanceCount(), 0u);
    // Each member must return under the Guid it had when saved, so references held elsewhere by id
    // still find it.
    for (Guid const& live : members)
        EXPECT_TRUE(loaded->IsValid(loaded->FindEntity(live)));
    EntityHandle const loadedParent = loaded->FindEntity(scene->GetEntityId(parent));
    // Names are not deltas: the roots are named as in their prefabs again.
    EXPECT_EQ(ChildNames(*loaded, loadedParent), (std::vector<std::string>{"lamp", "plain", "shade"}));
    EntityHandle const loadedBulb = loaded->FindEntity(scene->GetEntityId(bulb));
    EXPECT_EQ(loaded->GetSystem<TagManager>()->Get(loadedBulb)->value, 61);
    EXPECT_EQ(loaded->GetLocalTransform(loaded->FindEntity(scene->GetEntityId(first))).position.x, 3.0f);
    EXPECT_EQ(loaded->PrefabInstanceCount(), 3u);
}

TEST_F(Resolving, MissingPrefabSkipsItsInstanceAndItsNestedRecordsStandAlone)
{
    auto scene = MakeScene();
    EntityHandle const shade = Spawn(*scene, shadeId, kInvalidEntity);
    ASSERT_TRUE(scene->IsValid(shade));
    std::string const bytes = WriteSceneBytes(*scene, SceneStreamEncoding::Binary);

    // The shade asset is gone; the lamp nested in it still exists.
    auto loaded = MakeScene(u8"loaded");
    ASSERT_EQ(ReadSceneBytes(bytes, *loaded), core::ErrorCode::Ok);
    PrefabPayloads payloads(manager.get());
    // The lambda holds payloads by reference, so payloads has to outlive each call of the
    // resolver. An empty pointer is how a resolver says that it has no payload.
    PrefabResolver const withoutShade = [&](Guid const& id) -> core::UniquePtr<core::IStream>
    {
        if (id == shadeId)
            return {};
        return payloads.Open(id);
    };
    LogCapture log;
    ResolveScenePrefabs(*loaded, withoutShade);
    // The shade is reported first, then the nested lamp whose owner did not appear. The lamp's own
    // payload still opens, so it is spawned by itself.
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Scene"),
              (std::vector<std::string>{"prefab instance skipped - payload for its prefab did not resolve",
                                        "nested prefab record lost its owner - spawning standalone"}));
    ASSERT_EQ(loaded->PrefabInstanceCount(), 1u);
    EntityHandle const lamp = loaded->FindEntity(loaded->PrefabInstances()[0]->root);
    EXPECT_TRUE(loaded->GetParent(lamp).IsNull()) << "its saved parent was a member of the missing shade";

    // The record that did not resolve survives the next save.
    EXPECT_EQ(loaded->PendingPrefabInstanceCount(), 1u);
    auto again = MakeScene(u8"again");
    ASSERT_EQ(ReadSceneBytes(WriteSceneBytes(*loaded, SceneStreamEncoding::Binary), *again), core::ErrorCode::Ok);
    // The shade is written from its kept pending record and the lamp from its live instance. Both
    // read back as pending, which makes two.
    EXPECT_EQ(again->PendingPrefabInstanceCount(), 2u) << "the shade record and the standalone lamp";
}

TEST_F(Resolving, ResolverThatGivesNothingWarnsOncePerTopLevelRecord)
{
    auto scene = MakeScene();
    Spawn(*scene, shadeId, kInvalidEntity);
    Spawn(*scene, lampId, kInvalidEntity);
    std::unique_ptr<Scene> loaded = Reload(*scene);
    // The shade, the lamp nested in it and the separate lamp each have a record.
    ASSERT_EQ(loaded->PendingPrefabInstanceCount(), 3u);
    PrefabResolver const nothing = [](Guid const&) -> core::UniquePtr<core::IStream> { return {}; };
    LogCapture log;
    ResolveScenePrefabs(*loaded, nothing);
    // Three records but two warnings: the nested lamp adds none of its own when neither its owner
    // nor its own payload resolves.
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Scene"),
              (std::vector<std::string>{"prefab instance skipped - payload for its prefab did not resolve",
                                        "prefab instance skipped - payload for its prefab did not resolve"}));
    // Everything in the scene came from prefabs, so with no payload there is nothing to list.
    EXPECT_EQ(loaded->EntityCount(), 0u);
    EXPECT_EQ(loaded->PendingPrefabInstanceCount(), 3u) << "kept for the next save";
}

TEST_F(Resolving, NestedRecordThatNoLongerMatchesStandsAloneUnderItsSavedParent)
{
    auto scene = MakeScene();
    EntityHandle const shade = Spawn(*scene, shadeId, kInvalidEntity);
    ASSERT_TRUE(scene->IsValid(shade));
    std::unique_ptr<Scene> loaded = Reload(*scene);
    // The nested record names a nested instance the shade's payload no longer has.
    loaded->ForEachPendingPrefabInstance(
        [](Scene::PendingPrefabInstance& record)
        {
            // A nil owner marks a top-level record, so the change reaches just the nested lamp.
            // The shade itself must still resolve.
            if (!record.owner.IsNil())
                record.nestedSrcRoot = Guid(1, 1);
        });
    LogCapture log;
    ResolveScenePrefabs(*loaded, *manager);
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Scene"),
              (std::vector<std::string>{"nested prefab record lost its owner - spawning standalone"}));
    EntityHandle const loadedShade = loaded->FindEntity(scene->GetEntityId(shade));
    ASSERT_TRUE(loaded->IsValid(loadedShade));
    // The shade's payload brings its nested lamp, since no saved record claims it. The altered
    // record then spawns a second lamp, and its saved parent, the shade's root, exists this time.
    EXPECT_EQ(ChildNames(*loaded, loadedShade), (std::vector<std::string>{"lamp", "lamp"}))
        << "a fresh nested lamp from the payload and the standalone one under its saved parent";
}

} // namespace
} // namespace foundation::scene
