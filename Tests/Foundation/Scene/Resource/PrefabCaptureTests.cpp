// Capturing prefabs and templates: which entities a payload lists and under
// which Guids, nested instances as prefab records, the template of a live
// instance against its own prefab, and payloads of both encodings spawning
// alike.
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Scene/Resource/PrefabAsset.h"
#include "Foundation/Scene/Resource/PrefabCapture.h"
#include "Foundation/Scene/Resource/PrefabDeltas.h"
#include "Foundation/Scene/Resource/PrefabSpawn.h"
#include "Foundation/Scene/Scene.h"
#include "Support/EntityNames.h"
#include "Support/LogCapture.h"
#include "Support/PrefabWorld.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::scene
{
namespace
{

using core::Guid;
using foundation::testing::LogCapture;
using testing::TagManager;

using testing::Name;

// Names in record order with their depth, for comparing spawned trees.
void Tree(Scene& scene, EntityHandle entity, int depth, std::vector<std::string>& out)
{
    // One dot per level goes before the name, so "knob" three levels below the root becomes
    // "...knob" and a flat list still shows the nesting.
    out.push_back(std::string(std::size_t(depth), '.') + Name(scene, entity));
    // The parent is pushed before its children and siblings follow in their stored order, so a
    // changed sibling order fails the comparison as well as a changed parent. An invalid first
    // child ends the recursion at a leaf.
    for (EntityHandle child = scene.GetFirstChild(entity); scene.IsValid(child); child = scene.GetNextSibling(child))
        Tree(scene, child, depth + 1, out);
}

// A failed capture is recorded with EXPECT, as ASSERT needs a function returning void. The caller
// then goes on with whatever bytes were written.
std::string Captured(Scene& scene, EntityHandle root, SceneStreamEncoding encoding)
{
    core::MemoryStream out(core::DefaultAllocator());
    EXPECT_EQ(CapturePrefab(scene, root, out, encoding), core::ErrorCode::Ok);
    // The length is passed explicitly, so zero bytes inside a binary payload are kept, and the
    // copy outlives the local stream.
    return std::string(reinterpret_cast<char const*>(out.Bytes().Data()), out.Bytes().Size());
}

// The resolver may be null. That is enough for the knob instance, which holds two plain entities
// and no nested instance whose template would have to be looked up.
std::string Template(Scene& scene, Scene::PrefabInstanceState& state, PrefabResolver const* resolver,
                     SceneStreamEncoding encoding = SceneStreamEncoding::Binary)
{
    core::MemoryStream out(core::DefaultAllocator());
    EXPECT_EQ(CaptureInstanceAsTemplate(scene, state, out, resolver, encoding), core::ErrorCode::Ok);
    return std::string(reinterpret_cast<char const*>(out.Bytes().Data()), out.Bytes().Size());
}

// A payload read as a scene: its entity records become entities, its prefab
// records pending instances.
std::unique_ptr<Scene> ReadPayload(std::string const& bytes)
{
    // The test systems are composed before the bytes are read. Tests dereference
    // GetSystem<TagManager>() on the returned scene without a null check, so they rely on this
    // step.
    auto read = std::make_unique<Scene>(core::DefaultAllocator(), u8"read");
    testing::ComposeTestScene(*read);
    EXPECT_EQ(testing::ReadSceneBytes(bytes, *read), core::ErrorCode::Ok);
    return read;
}

// Each test picks its capture root in the same tree: from holder the payload nests one instance,
// from innerRoot it is the instance's own members, and Template starts from the instance's state
// instead of an entity.
class PrefabCapture : public testing::PrefabWorld
{
protected:
    // The inner prefab (KnobPrefab) spawned below world/holder/box.
    void SetUp() override
    {
        PrefabWorld::SetUp();
        AddPrefab(u8"inner", innerId, KnobPrefab());

        scene = MakeScene();
        world = scene->CreateEntity(u8"world");
        holder = scene->CreateEntity(u8"holder");
        scene->SetParent(holder, world);
        // The x of 4 is read back later to show that the captured root keeps its local transform
        // although it loses its parent.
        scene->SetLocalPosition(holder, {4, 0, 0});
        box = scene->CreateEntity(u8"box");
        scene->SetParent(box, holder);
        // This tag is the one component outside the instance. A count of 1 in the payload read
        // back therefore proves that the knob's own tag was not written as a separate record.
        scene->GetSystem<TagManager>()->Add(box).value = 3;
        innerRoot = Spawner().Spawn(innerId, {0, 2, 0}, core::Quaternion::Identity, box);
        // A fatal failure in SetUp keeps the test body from running, so tests may use innerRoot
        // without checking it again.
        ASSERT_TRUE(scene->IsValid(innerRoot));
    }

    PrefabSpawnSystem& Spawner() { return *scene->GetSystem<PrefabSpawnSystem>(); }
    // The lookup result is dereferenced unchecked, so root must be the live root of an instance
    // registered in this scene; a member such as the knob would not do.
    Scene::PrefabInstanceState& StateOf(EntityHandle root)
    {
        return *scene->FindPrefabInstanceByRoot(scene->GetEntityId(root));
    }

    Guid const innerId{200, 1};
    // Used for the prefab captured from holder in the unresolved-template test. The encoding test
    // takes (300, 10) and (300, 11) instead.
    Guid const outerId{300, 1};
    std::unique_ptr<Scene> scene;
    EntityHandle world;
    EntityHandle holder;
    EntityHandle box;
    EntityHandle innerRoot;
};

TEST_F(PrefabCapture, ASubtreeKeepsItsEntitiesAndNestsTheInstancesBelowIt)
{
    std::string const payload = Captured(*scene, holder, SceneStreamEncoding::Binary);
    std::unique_ptr<Scene> const read = ReadPayload(payload);
    EXPECT_EQ(read->EntityCount(), 2u) << "the instance's members appear only in its record";
    // Captured entities keep their live Guids, which is why the source scene's id finds the copy.
    // Templates differ here: their members go under src Guids.
    EntityHandle const readHolder = read->FindEntity(scene->GetEntityId(holder));
    ASSERT_TRUE(read->IsValid(readHolder));
    EXPECT_FALSE(read->IsValid(read->GetParent(readHolder))) << "the captured root's parent is zero";
    EXPECT_EQ(read->GetLocalTransform(readHolder).position.x, 4.0f) << "its own local transform";
    EXPECT_EQ(read->GetSystem<TagManager>()->ComponentCount(), 1u) << "no component record of a member";
    ASSERT_EQ(read->PendingPrefabInstanceCount(), 1u);
    read->ForEachPendingPrefabInstance(
        [&](Scene::PendingPrefabInstance& record)
        {
            EXPECT_EQ(record.prefab, innerId);
            // The parent is stored as box's live Guid, which is also the Guid of box's own record
            // in the payload. The owner is nil because no outer instance contains this one.
            EXPECT_EQ(record.parent, scene->GetEntityId(box));
            EXPECT_TRUE(record.owner.IsNil());
        });

    core::MemoryStream none(core::DefaultAllocator());
    // An invalid root is refused before anything is written, so the stream stays at size 0.
    EXPECT_EQ(CapturePrefab(*scene, kInvalidEntity, none, SceneStreamEncoding::Binary), core::ErrorCode::NotFound);
    EXPECT_EQ(none.Size(), 0);
}

TEST_F(PrefabCapture, FromAnInstancesRootItsMembersArePlainEntities)
{
    std::unique_ptr<Scene> const read = ReadPayload(Captured(*scene, innerRoot, SceneStreamEncoding::Xml));
    EXPECT_EQ(read->EntityCount(), 2u);
    EXPECT_EQ(read->PendingPrefabInstanceCount(), 0u) << "an instance is not contained in itself";
    // Index 0 of the member lists is the instance's root and index 1 the knob. Both are found
    // under their live Guids, since the capture starts at the root itself.
    EntityHandle const knob = read->FindEntity(StateOf(innerRoot).memberLive[1]);
    ASSERT_TRUE(read->IsValid(knob));
    ASSERT_NE(read->GetSystem<TagManager>()->Get(knob), nullptr);
    EXPECT_EQ(read->GetSystem<TagManager>()->Get(knob)->value, 1);
}

// A prefab made by capture nests its instance; spawned from either encoding
// it gives the same tree, and from its instance's root the nested one is a
// record again.
TEST_F(PrefabCapture, PayloadsOfBothEncodingsSpawnTheSameEntities)
{
    // The prefab gives the knob 1, so a 9 after spawning can only have come through the nested
    // instance's record.
    scene->GetSystem<TagManager>()->Get(scene->FindEntity(StateOf(innerRoot).memberLive[1]))->value = 9;
    std::vector<std::string> trees[2];
    SceneStreamEncoding const encodings[] = {SceneStreamEncoding::Xml, SceneStreamEncoding::Binary};
    for (int i = 0; i < 2; ++i)
    {
        Guid const id(300, 10 + i);
        AddPrefab(i == 0 ? u8"outerXml" : u8"outerBinary", id, Captured(*scene, holder, encodings[i]));
        // With a fresh scene for each encoding, the search by name can find no knob but the one
        // just spawned, and the instance count starts from zero.
        auto spawnedScene = MakeScene(u8"spawned");
        EntityHandle const root = spawnedScene->GetSystem<PrefabSpawnSystem>()->Spawn(id, {}, core::Quaternion::Identity,
                                                                                     kInvalidEntity);
        ASSERT_TRUE(spawnedScene->IsValid(root)) << testing::EncodingName(encodings[i]);
        Tree(*spawnedScene, root, 0, trees[i]);
        EntityHandle const knob = spawnedScene->FindEntityByName(u8"knob");
        ASSERT_TRUE(spawnedScene->IsValid(knob));
        EXPECT_EQ(spawnedScene->GetSystem<TagManager>()->Get(knob)->value, 9) << "the override travels in the record";
        // One is the outer instance and the other the inner one nested in it.
        EXPECT_EQ(spawnedScene->PrefabInstanceCount(), 2u);

        std::unique_ptr<Scene> const again = ReadPayload(Captured(*spawnedScene, root, SceneStreamEncoding::Binary));
        EXPECT_EQ(again->EntityCount(), 2u) << "holder and box as plain entities";
        EXPECT_EQ(again->PendingPrefabInstanceCount(), 1u);
    }
    // The first tree is checked against literal names, then the second against the first. Two
    // trees that were wrong in the same way would still fail.
    EXPECT_EQ(trees[0], (std::vector<std::string>{"holder", ".box", "..inner", "...knob"}));
    EXPECT_EQ(trees[0], trees[1]);
}

TEST_F(PrefabCapture, TheTemplateOfAnUntouchedInstanceHoldsNoDeltas)
{
    Scene::PrefabInstanceState& state = StateOf(innerRoot);
    std::string const payload = Template(*scene, state, nullptr);
    std::unique_ptr<Scene> const read = ReadPayload(payload);
    EXPECT_TRUE(read->IsValid(read->FindEntity(Guid(20, 0)))) << "members under their src Guids";
    EntityHandle const knob = read->FindEntity(Guid(20, 1));
    ASSERT_TRUE(read->IsValid(knob));
    // Parent links are translated along with the entity ids; a link left on the live Guid would
    // find no entity here.
    EXPECT_EQ(read->GetParent(knob), read->FindEntity(Guid(20, 0)));
    ASSERT_NE(read->GetSystem<TagManager>()->Get(knob), nullptr) << "owners mapped to src Guids too";

    core::MemoryStream stream(core::DefaultAllocator());
    stream.Write(payload.data(), payload.size());
    // Writing leaves the position at the end, so without the rewind the comparison would read
    // nothing.
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    // The instance is compared with a template made from itself. Whatever the capture lost or
    // altered on the way would show up as a delta.
    core::UniquePtr<Scene::PendingPrefabInstance> const record = ComputeInstanceDeltasVsTemplate(*scene, state, stream);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->destroyed.IsEmpty());
    EXPECT_TRUE(record->transformOverrideSrc.IsEmpty());
    EXPECT_TRUE(record->componentOps.IsEmpty());
}

TEST_F(PrefabCapture, ATemplateKeepsAddedEntitiesAndTheRootsBaseline)
{
    Scene::PrefabInstanceState& state = StateOf(innerRoot);
    EntityHandle const knob = scene->FindEntity(state.memberLive[1]);
    // This entity hangs below a member but is in none of the state's member lists, so it has no
    // src Guid to be written under.
    EntityHandle const added = scene->CreateEntity(u8"added");
    scene->SetParent(added, knob);
    scene->SetLocalPosition(innerRoot, {7, 7, 7});
    std::unique_ptr<Scene> const read = ReadPayload(Template(*scene, state, nullptr, SceneStreamEncoding::Xml));
    EntityHandle const readAdded = read->FindEntity(scene->GetEntityId(added));
    ASSERT_TRUE(read->IsValid(readAdded)) << "an added entity keeps its live Guid";
    EXPECT_EQ(read->GetEntityId(read->GetParent(readAdded)), Guid(20, 1)) << "below the member's src Guid";
    EntityHandle const root = read->FindEntity(Guid(20, 0));
    // Guards the access to slot 0, the root's baseline, just below.
    ASSERT_FALSE(state.baselineTransforms.IsEmpty());
    EXPECT_TRUE(detail::SameTransform(read->GetLocalTransform(root), state.baselineTransforms[0]))
        << "the baseline, not the moved placement";
    // Had the baseline itself followed the move to 7, the comparison above would still hold, so
    // the value is checked separately.
    EXPECT_NE(read->GetLocalTransform(root).position.x, 7.0f);
    EXPECT_FALSE(read->IsValid(read->GetParent(root)));
}

TEST_F(PrefabCapture, ANestedTemplateThatDoesNotResolveIsReported)
{
    AddPrefab(u8"outer", outerId, Captured(*scene, holder, SceneStreamEncoding::Binary));
    auto game = MakeScene(u8"game2");
    EntityHandle const outer =
        game->GetSystem<PrefabSpawnSystem>()->Spawn(outerId, {}, core::Quaternion::Identity, kInvalidEntity);
    ASSERT_TRUE(game->IsValid(outer));
    Scene::PrefabInstanceState& state = *game->FindPrefabInstanceByRoot(game->GetEntityId(outer));
    // The log capture starts after the spawn, which keeps messages from spawning out of the exact
    // comparison below.
    LogCapture log;
    core::MemoryStream out(core::DefaultAllocator());
    // A missing nested template is not an error: the capture still returns Ok and leaves one
    // warning.
    ASSERT_EQ(CaptureInstanceAsTemplate(*game, state, out, nullptr, SceneStreamEncoding::Binary), core::ErrorCode::Ok);
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Scene"),
              std::vector<std::string>{"apply-to-prefab: nested template unresolved - owner customization may be lost"});

    // Dropping the first warning lets the next check see just what the capture with a resolver
    // logs.
    log.lines.clear();
    PrefabPayloads payloads(manager.get());
    core::MemoryStream resolved(core::DefaultAllocator());
    ASSERT_EQ(CaptureInstanceAsTemplate(*game, state, resolved, &payloads.GetResolver(), SceneStreamEncoding::Binary),
              core::ErrorCode::Ok);
    EXPECT_TRUE(log.Messages(core::LogLevel::Warning, "Scene").empty());
    std::string const bytes(reinterpret_cast<char const*>(resolved.Bytes().Data()), resolved.Bytes().Size());
    // With the template resolved, the nested instance is still written as a record and not
    // flattened into entities.
    EXPECT_EQ(ReadPayload(bytes)->PendingPrefabInstanceCount(), 1u);

    // A state whose root Guid names no entity in the scene gives NotFound.
    Scene::PrefabInstanceState gone;
    gone.root = Guid(9, 9);
    EXPECT_EQ(CaptureInstanceAsTemplate(*game, gone, out, nullptr, SceneStreamEncoding::Binary),
              core::ErrorCode::NotFound);
}

} // namespace
} // namespace foundation::scene
