/*
 * Follows scene loads of a game instance from their start until a scene becomes current. Being
 * active and being current are separate states: LoadScene and ActivateLoadedScene give an active
 * scene, and AdoptLoadedScene makes one current. Loads tracked for scripts are known by a number,
 * and PumpScriptLoads adopts those whose resources have arrived, in the order they were tracked.
 * Resources advance through the manager, so a test with an asynchronous load has to pump or wait
 * on it as well as pump the instance.
 */
#include "Engine/GameInstance/Support/SceneLoadFixture.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{

using namespace engine::runtime;
using namespace engine::runtime::testing;

bool IsActive(GameInstance& instance, Scene* scene)
{
    return instance.Scenes().IsActive(scene);
}

// The scene made last.
Scene* Newest(GameInstance& instance)
{
    // Reaches the scene behind LoadSceneForScript, whose result the tests use just as success or
    // failure. Null while the instance holds no scene.
    auto const scenes = instance.Scenes().Scenes();
    return scenes.IsEmpty() ? nullptr : scenes[scenes.Size() - 1].Get();
}

TEST_F(SceneLoadTest, ProgressCountsTheLoadsThatFinishedSinceTheScenesResourcesWereBound)
{
    resource::ResourceManager& manager = MakeManager(0);
    SceneLoadHandle handle = m_instance->LoadSceneAsync(AddScene("level", 4), manager);
    ASSERT_FALSE(handle.Failed());
    ASSERT_NE(handle.Scene(), nullptr);
    // The baseline for progress: the number of loads pending when the scene's resources were
    // bound.
    EXPECT_EQ(handle.initialPending, 4u);
    EXPECT_FALSE(IsActive(*m_instance, handle.Scene()));
    EXPECT_FALSE(handle.IsComplete());
    EXPECT_EQ(handle.Progress(), 0.0f);

    PumpUntil(1);
    // One of four loads is still pending, and 1 - 1/4 is 0.75.
    EXPECT_EQ(handle.Progress(), 0.75f);
    // Activation is refused with null while loads are pending, and the scene stays inactive.
    EXPECT_EQ(m_instance->ActivateLoadedScene(handle), nullptr);
    EXPECT_FALSE(IsActive(*m_instance, handle.Scene()));

    // Loads that others start count against the scene's.
    for (int i = 0; i < 5; ++i)
        manager.BindAsync(TextureProduct::StaticType(), AddTexture());
    ASSERT_EQ(manager.PendingCount(), 6u);
    // The manager counts pending loads for everyone. One of the scene's and five others make 6
    // against a baseline of 4, which would put progress below zero, so it is held at 0. Progress
    // can therefore fall during a load.
    EXPECT_EQ(handle.Progress(), 0.0f);

    manager.WaitAll();
    EXPECT_EQ(handle.Progress(), 1.0f);
    EXPECT_TRUE(handle.IsComplete());
    EXPECT_EQ(m_instance->ActivateLoadedScene(handle), handle.Scene());
    EXPECT_TRUE(IsActive(*m_instance, handle.Scene()));
    // Activating did not make the scene current; that takes an adoption.
    EXPECT_EQ(m_instance->GetScene(), nullptr);
}

TEST_F(SceneLoadTest, IdsWithoutALoadAnswerOneTrueAndFalse)
{
    // An unknown number answers like a finished load, so a script that polls one does not wait
    // forever.
    EXPECT_EQ(m_instance->ScriptLoadProgress(7), 1.0f);
    EXPECT_TRUE(m_instance->ScriptLoadComplete(7));
    EXPECT_FALSE(m_instance->ScriptLoadFailed(7));
}

TEST_F(SceneLoadTest, AScriptLoadBecomesCurrentAtTheNextPumpAndThePreviousSceneGoes)
{
    resource::ResourceManager& manager = MakeManager(2);
    Scene* first = m_instance->LoadScene(AddScene("first", 1), manager);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(IsActive(*m_instance, first));
    EXPECT_EQ(m_instance->GetScene(), nullptr);
    m_instance->AdoptLoadedScene(first);
    EXPECT_EQ(m_instance->GetScene(), first);
    EXPECT_EQ(first->Run(), m_instance.get());

    ASSERT_TRUE(m_instance->LoadSceneForScript(AddScene("second", 2), manager));
    // Ids start at 1.
    i32 const id = 1;
    Scene* second = Newest(*m_instance);
    ASSERT_NE(second, first);
    // Until the pump, the old scene stays current and the new one inactive, so the script that
    // asked for the load does not lose its scene in the middle of a call.
    EXPECT_EQ(m_instance->GetScene(), first);
    EXPECT_FALSE(IsActive(*m_instance, second));
    EXPECT_FALSE(m_instance->ScriptLoadComplete(id));

    // No wait on the manager comes before this, so the resources were in place once
    // LoadSceneForScript returned, and the switch is what was left to do.
    m_instance->PumpScriptLoads();
    EXPECT_EQ(m_instance->GetScene(), second);
    EXPECT_EQ(m_instance->Scenes().CurrentScene(), second);
    EXPECT_TRUE(IsActive(*m_instance, second));
    EXPECT_TRUE(m_instance->ScriptLoadComplete(id));
    // The old scene has been destroyed, so the pointer serves as an address here and must not be
    // followed.
    EXPECT_FALSE(m_instance->Scenes().Owns(first));
}

TEST_F(SceneLoadTest, AnUnreadableSceneGivesAFailedLoadThatIsNeverAdopted)
{
    resource::ResourceManager& manager = MakeManager(2);
    SceneLoadHandle handle = m_instance->LoadSceneAsync(AddBrokenScene("broken"), manager);
    EXPECT_TRUE(handle.Failed());
    EXPECT_EQ(handle.Scene(), nullptr);
    EXPECT_EQ(m_instance->Scenes().SceneCount(), 0u);

    i32 const id = m_instance->TrackScriptLoad(handle);
    // A failed load counts as complete with progress 1.0, so a script has to ask ScriptLoadFailed
    // to tell it from a success.
    EXPECT_TRUE(m_instance->ScriptLoadComplete(id));
    EXPECT_TRUE(m_instance->ScriptLoadFailed(id));
    EXPECT_EQ(m_instance->ScriptLoadProgress(id), 1.0f);
    m_instance->PumpScriptLoads();
    EXPECT_EQ(m_instance->GetScene(), nullptr);
    // The pump keeps the record of the failure, so a script can still ask about it in later
    // frames.
    EXPECT_TRUE(m_instance->ScriptLoadFailed(id));

    EXPECT_EQ(m_instance->LoadScene(AddBrokenScene("broken too"), manager), nullptr);
    EXPECT_FALSE(m_instance->LoadSceneForScript(AddBrokenScene("broken three"), manager));
    EXPECT_EQ(m_instance->Scenes().SceneCount(), 0u);
    EXPECT_TRUE(m_instance->ScriptLoadFailed(id));
}

TEST_F(SceneLoadTest, AnAsyncLoadOnWorkersIsAdoptedOnceItsResourcesArrived)
{
    resource::ResourceManager& manager = MakeManager(2);
    SceneLoadHandle const handle = m_instance->LoadSceneAsync(AddScene("streamed", 3), manager);
    Scene* scene = handle.Scene();
    i32 const id = m_instance->TrackScriptLoad(handle);
    // The limit on frames turns a load that does not finish into a failed check instead of a hang.
    for (int frame = 0; frame < 100000 && m_instance->GetScene() == nullptr; ++frame)
    {
        // Adoption is tried before the manager is pumped, so a scene whose last resource arrives
        // in one pass becomes current in the next.
        m_instance->PumpScriptLoads();
        manager.Pump(0.002);
    }
    EXPECT_EQ(m_instance->GetScene(), scene);
    EXPECT_TRUE(m_instance->ScriptLoadComplete(id));
    EXPECT_FALSE(m_instance->ScriptLoadFailed(id));
    EXPECT_EQ(m_textures.finalizes.load(), 3);
}

TEST_F(SceneLoadTest, AdoptingTheCurrentSceneAgainKeepsIt)
{
    resource::ResourceManager& manager = MakeManager(0);
    Scene* scene = m_instance->LoadScene(AddScene("only", 0), manager);
    m_instance->AdoptLoadedScene(scene);
    // Adopting normally destroys the scene that was current. Here both are the same, and
    // destroying it would leave the instance with a dangling scene. Null is ignored as well.
    m_instance->AdoptLoadedScene(scene);
    m_instance->AdoptLoadedScene(nullptr);
    EXPECT_EQ(m_instance->GetScene(), scene);
    EXPECT_TRUE(m_instance->Scenes().Owns(scene));
}

TEST_F(SceneLoadTest, OfTwoLoadsCompletingTogetherTheLaterEndsCurrent)
{
    resource::ResourceManager& manager = MakeManager(0);
    std::vector<Scene*> adopted;
    // The policy is called with each adopted scene, so the list records the order of adoption.
    m_instance->SetSceneActivationPolicy([&](Scene* scene) { adopted.push_back(scene); });
    SceneLoadHandle const loadA = m_instance->LoadSceneAsync(AddScene("a", 1), manager);
    SceneLoadHandle const loadB = m_instance->LoadSceneAsync(AddScene("b", 1), manager);
    Scene* sceneA = loadA.Scene();
    Scene* sceneB = loadB.Scene();
    i32 const a = m_instance->TrackScriptLoad(loadA);
    i32 const b = m_instance->TrackScriptLoad(loadB);
    m_instance->PumpScriptLoads();
    EXPECT_TRUE(adopted.empty());

    manager.WaitAll();
    m_instance->PumpScriptLoads();
    // One pump adopts both: "a" becomes current first, then "b" replaces it and "a" is destroyed.
    EXPECT_EQ(adopted, (std::vector<Scene*>{sceneA, sceneB}));
    EXPECT_EQ(m_instance->GetScene(), sceneB);
    EXPECT_FALSE(m_instance->Scenes().Owns(sceneA));
    EXPECT_TRUE(m_instance->ScriptLoadComplete(a) && m_instance->ScriptLoadComplete(b));
    EXPECT_FALSE(m_instance->ScriptLoadFailed(a) || m_instance->ScriptLoadFailed(b));
}

TEST_F(SceneLoadTest, APolicyThatStartsAndEndsLoadsDuringAPumpLeavesTheWalkSound)
{
    resource::ResourceManager& manager = MakeManager(0);
    foundation::content::Instance& late = AddScene("late", 0);
    foundation::content::Instance& broken = AddBrokenScene("broken");
    bool started = false;
    m_instance->SetSceneActivationPolicy(
        [&](Scene*)
        {
            // The policy runs again for the scenes adopted later in the same pump, among them
            // "late", which it started itself. Without this guard those runs would start further
            // loads.
            if (started)
                return;
            started = true;
            // A failed load (id 3) and a complete one (id 4), both tracked
            // behind the walk.
            m_instance->TrackScriptLoad(m_instance->LoadSceneAsync(broken, manager));
            ASSERT_TRUE(m_instance->LoadSceneForScript(late, manager));
        });
    ASSERT_TRUE(m_instance->LoadSceneForScript(AddScene("first", 0), manager));
    ASSERT_TRUE(m_instance->LoadSceneForScript(AddScene("second", 0), manager));

    // The walk begins with numbers 1 and 2. Adopting "first" makes the policy append 3 and 4 while
    // the walk is under way, so it must cope with a list that grows. This one pump also reaches 4,
    // which leaves "late" current and the earlier scenes destroyed.
    m_instance->PumpScriptLoads();
    ASSERT_NE(m_instance->GetScene(), nullptr);
    EXPECT_EQ(foundation::testing::Text(m_instance->GetScene()->Name()), "late");
    for (i32 adopted : {1, 2, 4})
        EXPECT_TRUE(m_instance->ScriptLoadComplete(adopted) && !m_instance->ScriptLoadFailed(adopted)) << adopted;
    EXPECT_TRUE(m_instance->ScriptLoadFailed(3));
    EXPECT_EQ(m_instance->Scenes().SceneCount(), 1u);
}

TEST_F(SceneLoadTest, DestroyingTheCurrentSceneDropsItsLoadsAndClearingResetsTheTimeScale)
{
    resource::ResourceManager& manager = MakeManager(0);
    SceneLoadHandle handle = m_instance->LoadSceneAsync(AddScene("pending", 2), manager);
    i32 const pending = m_instance->TrackScriptLoad(handle);
    // Adopting by hand does not wait for resources, so the scene is current while its tracked load
    // is still incomplete.
    m_instance->AdoptLoadedScene(handle.Scene());
    ASSERT_TRUE(m_instance->SceneReady());
    ASSERT_FALSE(m_instance->ScriptLoadComplete(pending));

    m_instance->DestroyScene(handle.Scene());
    EXPECT_EQ(m_instance->GetScene(), nullptr);
    EXPECT_FALSE(m_instance->SceneReady());
    // The load went with its scene, and its number now answers like an unknown one, so a script
    // waiting on it is released.
    EXPECT_TRUE(m_instance->ScriptLoadComplete(pending));

    i32 const failed = m_instance->TrackScriptLoad(m_instance->LoadSceneAsync(AddBrokenScene("broken"), manager));
    // Null destroys nothing and leaves the record of the failed load alone.
    m_instance->DestroyScene(nullptr);
    EXPECT_TRUE(m_instance->ScriptLoadFailed(failed));
    m_instance->Scenes().SetTimeScale(0.25f);
    m_instance->ClearScenes();
    // Clearing drops the tracked loads too, even a failed one that has no scene, so its number no
    // longer reports a failure.
    EXPECT_FALSE(m_instance->ScriptLoadFailed(failed));
    EXPECT_EQ(m_instance->Scenes().TimeScale(), 1.0f);
    EXPECT_EQ(m_instance->Scenes().SceneCount(), 0u);
}

} // namespace
