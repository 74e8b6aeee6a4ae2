/*
 * Exercises records that a scene had to keep because the system for their type was not there when
 * they were read. The tests produce such records by reading a stream into a scene without the
 * manager, or by building them by hand, then add the manager and run the resolve pass. They check
 * what is applied, what is dropped and what goes on waiting, for components, settings and
 * held-back prefab operations.
 */
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Scene/Resource/SceneStream.h"
#include "Foundation/Scene/Resource/UnresolvedRecords.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/SceneComposition.h"
#include "Foundation/Scene/Support/TestComponents.h"
#include "Support/LogCapture.h"
#include "Support/SceneFiles.h"

#include <gtest/gtest.h>
#include <vector>

namespace foundation::scene
{
namespace
{

using core::Guid;
using testing::EnvironmentSystem;
using testing::ReadSceneBytes;
using testing::TagManager;
using testing::WriteSceneBytes;

void InstallTags(Scene& scene)
{
    scene.AddSystem<TagManager>();
}

// The process-wide contributions reaching one live scene, with the pass over
// unresolved records as their live-install hook, as the scene subsystem sets
// them up.
class LateManager : public ::testing::TestWithParam<SceneStreamEncoding>
{
protected:
    void SetUp() override
    {
        // The sink presents `live` as the only live scene. The captureless lambda cannot hold the
        // fixture, so the scene travels through the user pointer.
        contributions.SetLiveSceneSink([](void* user, SceneModuleContributions::SceneCallback callback,
                                          void* callbackUser) { callback(callbackUser, *static_cast<Scene*>(user)); },
                                       &live);
        contributions.SetLiveInstallHook([](void*, Scene& scene) { ResolveAllUnresolvedRecords(scene); }, nullptr);
    }
    void TearDown() override
    {
        // The registry outlives the test. A contribution left in it would reach later tests, and
        // the sink would point to a destroyed scene, so both go while `live` still exists.
        contributions.Remove(core::TypeOf<TagManager>().id);
        contributions.SetLiveSceneSink(nullptr, nullptr);
        contributions.SetLiveInstallHook(nullptr, nullptr);
    }

    SceneModuleContributions& contributions = SceneModuleContributions::Global();
    Scene live{core::DefaultAllocator(), u8"live"};
};

TEST_P(LateManager, ContributedManagerPicksUpTheKeptRecords)
{
    Scene authored(core::DefaultAllocator(), u8"authored");
    TagManager* tags = authored.AddSystem<TagManager>();
    EntityHandle const owner = authored.CreateEntity(u8"owner");
    EntityHandle const gone = authored.CreateEntity(u8"gone");
    tags->Add(owner).value = 31;
    tags->Get(owner)->label = core::BasicString<char8_t>(u8"authored");
    // The second tag exists so that one kept record loses its owner before the manager arrives.
    tags->Add(gone).value = 1;
    std::string const bytes = WriteSceneBytes(authored, GetParam());

    ASSERT_EQ(ReadSceneBytes(bytes, live), core::ErrorCode::Ok);
    // `live` has no TagManager yet, so both tags are kept as records.
    ASSERT_EQ(live.UnresolvedComponents().Size(), 2u);
    // Handles belong to one scene. The entity is found again in `live` by its Guid, which the
    // stream carries over.
    live.DestroyEntity(live.FindEntity(authored.GetEntityId(gone)));
    foundation::testing::LogCapture log;
    // This one call drives the whole path: the sink passes `live` on, InstallTags adds the
    // manager, and the hook resolves the records. The test itself never calls the resolve pass.
    contributions.Add({u8"tags", &InstallTags, nullptr, core::TypeOf<TagManager>().id});
    TagManager* arrived = live.GetSystem<TagManager>();
    ASSERT_NE(arrived, nullptr);
    testing::Tag const* tag = arrived->Get(live.FindEntity(authored.GetEntityId(owner)));
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->value, 31);
    EXPECT_EQ(foundation::testing::Text(tag->label), "authored");
    EXPECT_EQ(arrived->ComponentCount(), 1u) << "the record of a deleted owner is dropped";
    EXPECT_TRUE(live.UnresolvedComponents().IsEmpty());
    // Dropping the record of the deleted owner is silent.
    EXPECT_TRUE(log.lines.empty());

    // Saved now, it is a record like any other.
    Scene reread(core::DefaultAllocator(), u8"reread");
    TagManager* rereadTags = reread.AddSystem<TagManager>();
    ASSERT_EQ(ReadSceneBytes(WriteSceneBytes(live, GetParam()), reread), core::ErrorCode::Ok);
    EXPECT_EQ(rereadTags->ComponentCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(BothEncodings, LateManager,
                         ::testing::Values(SceneStreamEncoding::Binary, SceneStreamEncoding::Xml),
                         [](::testing::TestParamInfo<SceneStreamEncoding> const& info)
                         { return testing::EncodingName(info.param); });

TEST(UnresolvedSettings, EachPassAppliesOneRecordOfAnId)
{
    for (SceneStreamEncoding encoding : {SceneStreamEncoding::Binary, SceneStreamEncoding::Xml})
    {
        // Two scenes' settings of one id, kept by a scene without the system.
        Scene lacking(core::DefaultAllocator(), u8"lacking");
        // Both reads go into the same scene, which ends up with two records of one id, fog 1 first
        // and fog 2 second.
        for (float fog : {1.0f, 2.0f})
        {
            Scene authored(core::DefaultAllocator(), u8"authored");
            authored.AddSystem<EnvironmentSystem>()->settings.fog = fog;
            ASSERT_EQ(ReadSceneBytes(WriteSceneBytes(authored, encoding), lacking), core::ErrorCode::Ok);
        }
        ASSERT_EQ(lacking.UnresolvedSettingsRecords().Size(), 2u);
        EnvironmentSystem* environment = lacking.AddSystem<EnvironmentSystem>();
        // The first pass applies fog 1 and leaves one record; the second applies fog 2 and empties
        // the list. Had one pass taken both, the value 1 would never be seen.
        ResolveAllUnresolvedRecords(lacking);
        EXPECT_EQ(environment->settings.fog, 1.0f) << testing::EncodingName(encoding);
        EXPECT_EQ(lacking.UnresolvedSettingsRecords().Size(), 1u);
        ResolveAllUnresolvedRecords(lacking);
        EXPECT_EQ(environment->settings.fog, 2.0f) << testing::EncodingName(encoding);
        EXPECT_TRUE(lacking.UnresolvedSettingsRecords().IsEmpty());
    }
}

TEST(UnresolvedRecords, KeptTextThatNoLongerParsesIsDroppedWithAWarning)
{
    Scene scene(core::DefaultAllocator(), u8"broken");
    EntityHandle const owner = scene.CreateEntity(u8"owner");
    Scene::UnresolvedComponent record;
    record.owner = scene.GetEntityId(owner);
    record.serializationId = core::BasicString<char8_t>(u8"tag");
    record.xml = true;
    // The element is opened but never closed, so the payload is not well-formed XML and parsing it
    // must fail.
    for (char c : std::string("<object name=\"data\">"))
        record.payload.PushBack(static_cast<u8>(c));
    scene.AddUnresolvedComponent(std::move(record));
    TagManager* tags = scene.AddSystem<TagManager>();
    foundation::testing::LogCapture log;
    ResolveUnresolvedComponents(scene, *tags);
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Scene"),
              (std::vector<std::string>{"unresolved component of type 'tag' failed to re-parse"}));
    // A record that fails to parse is not kept for another try, so the warning does not repeat on
    // later passes.
    EXPECT_TRUE(scene.UnresolvedComponents().IsEmpty());
    EXPECT_FALSE(tags->HasComponent(owner));
}

TEST(UnresolvedRecords, HeldBackRemovalRemovesOnlyAnExistingComponent)
{
    Scene scene(core::DefaultAllocator(), u8"held");
    EntityHandle const root = scene.CreateEntity(u8"root");
    EntityHandle const bare = scene.CreateEntity(u8"bare");
    auto state = core::MakeUnique<Scene::PrefabInstanceState>(core::DefaultAllocator());
    // The two member lists run in parallel: the source Guid at an index maps to the live entity at
    // the same index. Here (1,0) is root and (1,1) is bare.
    state->root = scene.GetEntityId(root);
    state->memberSrc.PushBack(Guid(1, 0));
    state->memberSrc.PushBack(Guid(1, 1));
    state->memberLive.PushBack(scene.GetEntityId(root));
    state->memberLive.PushBack(scene.GetEntityId(bare));
    // One operation per case: root will have the component, bare has none, and (7,7) is not among
    // the members at all.
    for (Guid src : {Guid(1, 0), Guid(1, 1), Guid(7, 7)})
    {
        Scene::PendingPrefabComponentOp op;
        op.src = src;
        op.type = core::BasicString<char8_t>(u8"tag");
        op.op = 2;
        state->unresolvedOps.PushBack(op);
    }
    Scene::PendingPrefabComponentOp still;
    still.type = core::BasicString<char8_t>(u8"missing");
    state->unresolvedOps.PushBack(still);
    // The scene takes ownership on the next line, so a plain pointer is kept to inspect the state
    // afterwards.
    Scene::PrefabInstanceState* held = state.Get();
    scene.AddPrefabInstance(std::move(state));
    TagManager* tags = scene.AddSystem<TagManager>();
    // The tag is added before the pass, so that the removal for root has something to remove.
    tags->Add(root).value = 3;
    ResolveAllUnresolvedRecords(scene);
    EXPECT_FALSE(tags->HasComponent(root));
    EXPECT_FALSE(tags->HasComponent(bare));
    // The three "tag" operations are used up, even the two that found nothing to remove. Only the
    // one whose type has no manager stays.
    ASSERT_EQ(held->unresolvedOps.Size(), 1u) << "ops of types still missing wait";
    EXPECT_EQ(foundation::testing::Text(held->unresolvedOps[0].type), "missing");
}

} // namespace
} // namespace foundation::scene
