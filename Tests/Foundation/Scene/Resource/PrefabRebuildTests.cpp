// Rebuilding prefab instances after their prefab changed: members keep their
// Guids and overrides, attached entities come back under their members,
// instances nesting the changed prefab are rebuilt through the resolver, and
// content that does not resolve or spawn leaves the instance as it was.
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Scene/Resource/PrefabCapture.h"
#include "Foundation/Scene/Resource/PrefabRebuild.h"
#include "Foundation/Scene/Resource/PrefabSpawn.h"
#include "Foundation/Scene/Scene.h"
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
using testing::Tag;
using testing::TagManager;

using foundation::testing::Bytes;

// Two instances of one prefab stand side by side, so a test can customize the first and use the
// second to see what an instance without overrides gets. The resolver serves the strings in
// payloads, separately from the prefabs registered through AddPrefab.
class PrefabRebuild : public testing::PrefabWorld
{
protected:
    void SetUp() override
    {
        PrefabWorld::SetUp();
        payloads[innerId] = KnobPrefab(1);
        AddPrefab(u8"inner", innerId, payloads[innerId]);
        scene = MakeScene();
        world = scene->CreateEntity(u8"world");
        first = Spawner().Spawn(innerId, {1, 0, 0}, core::Quaternion::Identity, world);
        second = Spawner().Spawn(innerId, {2, 0, 0}, core::Quaternion::Identity, world);
        ASSERT_TRUE(scene->IsValid(first) && scene->IsValid(second));
        // Later checks look entities up by these Guids, since the Guid is what a rebuild keeps; a
        // handle from before it may no longer name the entity.
        firstRoot = scene->GetEntityId(first);
        secondRoot = scene->GetEntityId(second);
        firstKnob = scene->FindPrefabInstanceByRoot(firstRoot)->memberLive[1];
        // The lambda captures the fixture and reads payloads when it is called, so content that a
        // test assigns later is what a rebuild receives.
        resolver = [this](Guid const& id) -> core::UniquePtr<core::IStream>
        {
            std::string const* found = payloads.Find(id);
            // An empty pointer is how the resolver says that a Guid has no payload.
            if (found == nullptr)
                return core::UniquePtr<core::IStream>();
            // The first allocator is for the stream object, the second is passed to its
            // constructor.
            auto stream = core::MakeUnique<core::MemoryStream>(core::DefaultAllocator(), core::DefaultAllocator());
            stream->Write(found->data(), found->size());
            stream->Seek(0, core::sys::SeekOrigin::Begin);
            // The cast does what std::move would: it hands ownership over to the pointer to the
            // base interface.
            return core::UniquePtr<core::IStream>(static_cast<core::UniquePtr<core::MemoryStream>&&>(stream));
        };
    }

    PrefabSpawnSystem& Spawner() { return *scene->GetSystem<PrefabSpawnSystem>(); }
    // The entity is looked up afresh on each call, so calling this again after a rebuild gives the
    // present component. A tag pointer kept from before must not be reused.
    Tag* TagOf(Guid const& id) { return scene->GetSystem<TagManager>()->Get(scene->FindEntity(id)); }

    Guid const innerId{200, 1};
    Guid const outerId{300, 1};
    // Each prefab's current payload, which the resolver serves.
    struct Payloads
    {
        // Adds an empty string for an unknown Guid. A later insertion may reallocate the vector,
        // so the returned reference should not be held across one.
        std::string& operator[](Guid const& id)
        {
            for (auto& entry : entries)
                if (entry.first == id)
                    return entry.second;
            entries.emplace_back(id, std::string());
            return entries.back().second;
        }
        // Unlike the subscript operator, this adds nothing and returns null for an unknown Guid.
        std::string const* Find(Guid const& id) const
        {
            for (auto const& entry : entries)
                if (entry.first == id)
                    return &entry.second;
            return nullptr;
        }
        std::vector<std::pair<Guid, std::string>> entries;
    } payloads;
    PrefabResolver resolver;
    std::unique_ptr<Scene> scene;
    EntityHandle world;
    EntityHandle first;
    EntityHandle second;
    Guid firstRoot;
    Guid secondRoot;
    Guid firstKnob;
};

TEST_F(PrefabRebuild, AnotherPrefabChangingTouchesNothing)
{
    u32 const entities = scene->EntityCount();
    // The return value counts rebuilt instances. No instance uses (9, 9), so the count is 0 and
    // the value 5 reaches no knob.
    EXPECT_EQ(RebuildPrefabInstances(*scene, Guid(9, 9), Bytes(KnobPrefab(5)), &resolver), 0u);
    EXPECT_EQ(scene->EntityCount(), entities);
    EXPECT_EQ(TagOf(firstKnob)->value, 1);
}

TEST_F(PrefabRebuild, MembersKeepTheirGuidsOverridesAndAttachedEntities)
{
    TagOf(firstKnob)->value = 40;
    EntityHandle const attached = scene->CreateEntity(u8"attached");
    // The entity hangs below a member without being one, so the new content cannot bring it back;
    // the rebuild has to carry it over.
    scene->SetParent(attached, scene->FindEntity(firstKnob));
    scene->SetLocalPosition(attached, {0, 3, 0});
    Guid const attachedId = scene->GetEntityId(attached);
    // Taken before the rebuild, for comparison with the matrix composed afterwards under the
    // rebuilt knob.
    core::Float4x4 const placed = scene->ComposeWorldMatrix(attached);

    // The new content sets the knob's value to 2 and adds a handle beside it. Both instances use
    // the prefab, hence 2.
    EXPECT_EQ(RebuildPrefabInstances(*scene, innerId, Bytes(KnobPrefab(2, true, true)), &resolver), 2u);
    EntityHandle const knob = scene->FindEntity(firstKnob);
    ASSERT_TRUE(scene->IsValid(knob)) << "the knob keeps its Guid";
    EXPECT_EQ(TagOf(firstKnob)->value, 40) << "the override applies on the new content";
    EntityHandle const root = scene->FindEntity(firstRoot);
    EXPECT_EQ(ChildNames(*scene, root), (std::vector<std::string>{"knob", "handle"})) << "the new member is there";
    EntityHandle const back = scene->FindEntity(attachedId);
    EXPECT_EQ(scene->GetParent(back), knob);
    core::Float4x4 const after = scene->ComposeWorldMatrix(back);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(after.m[i], placed.m[i], 1e-5f) << "its world placement is kept: " << i;
    EXPECT_EQ(scene->GetLocalTransform(root).position.x, 1.0f);
    EXPECT_EQ(ChildNames(*scene, world), (std::vector<std::string>{"inner", "inner"}));
    EXPECT_EQ(scene->GetChildCount(world), 2u);
    // The order is checked by Guid because both children are called "inner" and the list of names
    // would look the same if they were swapped.
    EXPECT_EQ(scene->GetFirstChild(world), root) << "the two instances keep their order";
    Scene::PrefabInstanceState const* other = scene->FindPrefabInstanceByRoot(secondRoot);
    ASSERT_NE(other, nullptr) << "the second instance keeps its root's Guid";
    EXPECT_EQ(TagOf(other->memberLive[1])->value, 2) << "without an override it takes the new value";
}

TEST_F(PrefabRebuild, AnEntityUnderAMemberThatWentHangsUnderTheNewRoot)
{
    EntityHandle const attached = scene->CreateEntity(u8"attached");
    scene->SetParent(attached, scene->FindEntity(firstKnob));
    Guid const attachedId = scene->GetEntityId(attached);
    // This content has no knob, so the attached entity's former parent does not return and the
    // instance's root takes its place.
    EXPECT_EQ(RebuildPrefabInstances(*scene, innerId, Bytes(KnobPrefab(0, false)), &resolver), 2u);
    EXPECT_FALSE(scene->IsValid(scene->FindEntity(firstKnob)));
    EXPECT_EQ(scene->GetParent(scene->FindEntity(attachedId)), scene->FindEntity(firstRoot));
}

TEST_F(PrefabRebuild, ContentThatWouldNotSpawnLeavesTheInstanceAsItWas)
{
    EntityHandle const attached = scene->CreateEntity(u8"attached");
    scene->SetParent(attached, scene->FindEntity(firstKnob));
    TagOf(firstKnob)->value = 40;
    // Cutting the payload to 20 bytes leaves content that cannot be spawned, though it is passed
    // in without any resolver being involved.
    std::string const damaged = KnobPrefab(2).substr(0, 20);
    EXPECT_EQ(RebuildPrefabInstances(*scene, innerId, Bytes(damaged), &resolver), 0u);
    // Checked before the next access, since a knob lost in the failed rebuild would give a null
    // tag.
    ASSERT_NE(TagOf(firstKnob), nullptr);
    EXPECT_EQ(TagOf(firstKnob)->value, 40);
    EXPECT_EQ(scene->GetParent(attached), scene->FindEntity(firstKnob)) << "back under its member";
    EXPECT_EQ(scene->PrefabInstanceCount(), 2u);
}

// "outer" nests "inner" with its knob customized to 9.
class NestedRebuild : public PrefabRebuild
{
protected:
    // Moves the first instance below a holder, customizes it and captures the holder as "outer".
    // That is then spawned in a scene of its own, where the only "inner" is the nested one.
    void SetUp() override
    {
        PrefabRebuild::SetUp();
        EntityHandle const holder = scene->CreateEntity(u8"holder");
        scene->SetParent(first, holder);
        TagOf(firstKnob)->value = 9;
        core::MemoryStream captured(core::DefaultAllocator());
        ASSERT_EQ(CapturePrefab(*scene, holder, captured, SceneStreamEncoding::Binary), core::ErrorCode::Ok);
        payloads[outerId] =
            std::string(reinterpret_cast<char const*>(captured.Bytes().Data()), captured.Bytes().Size());
        AddPrefab(u8"outer", outerId, payloads[outerId]);
        game = MakeScene(u8"game2");
        outer = game->GetSystem<PrefabSpawnSystem>()->Spawn(outerId, {}, core::Quaternion::Identity, kInvalidEntity);
        ASSERT_TRUE(game->IsValid(outer));
        // The knob's Guid is noted before any rebuild, so that finding it afterwards proves that
        // nested members keep their identity too.
        knob = game->GetEntityId(game->FindEntityByName(u8"knob"));
    }

    std::unique_ptr<Scene> game;
    EntityHandle outer;
    Guid knob;
};

TEST_F(NestedRebuild, AnInstanceNestingTheChangedPrefabIsRebuiltThroughTheResolver)
{
    // The payload of "outer" stays as captured. Its nested record, with the knob at 9, is applied
    // on top of the new "inner" content, so 9 wins over 2 while the handle appears.
    payloads[innerId] = KnobPrefab(2, true, true);
    EXPECT_EQ(RebuildPrefabInstances(*game, innerId, Bytes(payloads[innerId]), &resolver), 1u)
        << "the nested instance is rebuilt with its owner, not on its own";
    EntityHandle const back = game->FindEntity(knob);
    ASSERT_TRUE(game->IsValid(back));
    EXPECT_EQ(game->GetSystem<TagManager>()->Get(back)->value, 9) << "the owner's customization is kept";
    EXPECT_TRUE(game->IsValid(game->FindEntityByName(u8"handle"))) << "the nested prefab's new content";
}

TEST_F(NestedRebuild, AnOwnerWhosePayloadDoesNotResolveIsReportedAndKept)
{
    LogCapture log;
    // The changed content of "inner" is passed in directly, but rebuilding the owner also needs
    // the payload of "outer", and without a resolver that cannot be fetched.
    EXPECT_EQ(RebuildPrefabInstances(*game, innerId, Bytes(KnobPrefab(2)), nullptr), 0u);
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Scene"),
              std::vector<std::string>{
                  "instance referencing the changed prefab could not rebuild - its own template did not resolve"});
    EXPECT_TRUE(game->IsValid(game->FindEntity(knob)));
    // Both the owner and its nested instance are still registered, so the failure left neither
    // half replaced.
    EXPECT_EQ(game->PrefabInstanceCount(), 2u);
}

} // namespace
} // namespace foundation::scene
