/*
 * Checks how scenes made by a scene manager are put together, driven and changed while live once
 * that manager is registered with the scene subsystem. Observers and systems write to one shared
 * journal, so the order of its lines shows the order of the composition steps. Contributions go
 * into a process-wide registry, from which they reach new scenes and scenes already live. The
 * frame tests call BeginFrame before Update on the subsystem manager and read what a recording
 * system saw. Because journal, registry and recorder outlive a test, the fixture clears the first
 * in SetUp and restores the other two in TearDown.
 */
#include "Engine/Scene/SceneContributionRecorder.h"
#include "Engine/Scene/SceneSubsystem.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Runtime/SubsystemManager.h"
#include "Foundation/Scene/Resource/SceneSerialization.h"
#include "Foundation/Scene/Resource/SceneStream.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/SceneComposition.h"
#include "Foundation/Scene/SceneManager.h"
#include "Foundation/Scene/Support/RecordingSystems.h"
#include "Foundation/Scene/Support/TestComponents.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace engine::scene
{
namespace
{

namespace fs = foundation::scene;
namespace core = foundation::core;
using fs::testing::Journal;

// One journal for the whole process, so observers and systems need no pointer to it. Tests clear
// it again just before the step they examine, since earlier steps may have written to it.
Journal& Log()
{
    static Journal journal;
    return journal;
}

// Writes its name and the stage it was called for. Order decides between observers of the same
// stage: -5 is called before 5, whichever was registered first.
class JournalObserver final : public fs::ISceneObserver
{
public:
    JournalObserver(std::string name, int order) : m_name(std::move(name)), m_order(order) {}
    void OnComposing(fs::Scene&) override { Log().push_back(m_name + ".composing"); }
    void OnSystemsReady(fs::Scene&) override { Log().push_back(m_name + ".ready"); }
    void OnDestroying(fs::Scene&) override { Log().push_back(m_name + ".destroying"); }
    int Order() const override { return m_order; }

private:
    std::string m_name;
    int m_order;
};

// Its journal line marks the moment at which the module's installer runs within the composition.
class ComposedSystem final : public fs::SceneSystem
{
public:
    void OnSceneCreate(fs::Scene&) override { Log().push_back("module.system"); }
};

class ContributedSystem final : public fs::SceneSystem
{
public:
    void OnSceneCreate(fs::Scene&) override { Log().push_back("contribution.system"); }
};

// Needs no behaviour: its type id serves as a second registry key, and GetSystem tells whether the
// installer ran.
class OtherContributedSystem final : public fs::SceneSystem
{
};

void InstallModule(fs::Scene& scene)
{
    scene.AddSystem<ComposedSystem>();
}

void InstallContribution(fs::Scene& scene)
{
    scene.AddSystem<ContributedSystem>();
}

void InstallOther(fs::Scene& scene)
{
    scene.AddSystem<OtherContributedSystem>();
}

void InstallTags(fs::Scene& scene)
{
    scene.AddSystem<fs::testing::TagManager>();
}

class SceneSubsystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Log().clear();
        subsystem = subsystems.AddSubsystem<SceneSubsystem>();
        // Static, so the module description stays in place for the whole run, whereas the array of
        // pointers to it is local to SetUp.
        static fs::SceneModule const module(u8"module", &InstallModule, nullptr, {});
        fs::SceneModule const* modules[] = {&module};
        subsystem->SetComposition(fs::SceneComposition::Build({modules, 1}));
    }

    void TearDown() override
    {
        // The registry is global. A contribution left behind would be installed into the scenes of
        // the next test and change its journal. The keys are removed whether or not the test added
        // them, so Remove has to accept an absent key.
        fs::SceneModuleContributions& contributions = fs::SceneModuleContributions::Global();
        for (core::u64 key : {core::TypeOf<ContributedSystem>().id, core::TypeOf<OtherContributedSystem>().id,
                              core::TypeOf<fs::testing::TagManager>().id})
            contributions.Remove(key);
        // Also runs after tests that left the recorder unarmed or disarmed it themselves.
        GlobalSceneContributionRecorder().Disarm();
    }

    foundation::runtime::SubsystemManager subsystems{core::DefaultAllocator()};
    SceneSubsystem* subsystem = nullptr;
    // Declared last and therefore destroyed first, so the scenes are gone before the subsystem
    // manager is.
    fs::SceneManager manager{core::DefaultAllocator()};
};

TEST_F(SceneSubsystemTest, ScenesAreComposedBetweenTheObserverStages)
{
    EXPECT_EQ(subsystem->UpdateOrder(), -500);
    JournalObserver late("late", 5);
    JournalObserver early("early", -5);
    JournalObserver ready("ready", 0);
    // The late observer is registered before the early one on purpose: the journal must follow
    // Order and not the order of registration.
    subsystem->RegisterObserver(&late, fs::SceneLifecycleStage{0});
    subsystem->RegisterObserver(&early, fs::SceneLifecycleStage{0});
    subsystem->RegisterObserver(&ready, fs::SceneLifecycleStage{1});
    subsystem->RegisterObserver(&late, fs::SceneLifecycleStage{2});
    fs::SceneModuleContributions::Global().Add(
        {u8"contribution", &InstallContribution, nullptr, core::TypeOf<ContributedSystem>().id});
    subsystem->RegisterManager(&manager);
    // A null manager has to be accepted without effect.
    subsystem->RegisterManager(nullptr);
    Log().clear();
    fs::Scene* scene = manager.CreateScene(u8"level", true);
    // Stage 0 observers come first, then the modules, then the contributions, and stage 1
    // observers once the systems are in place.
    EXPECT_EQ(Log(),
              (Journal{"early.composing", "late.composing", "module.system", "contribution.system", "ready.ready"}));
    Log().clear();
    manager.DestroyScene(scene);
    // Only the late observer was registered for stage 2, so the early one stays silent here.
    EXPECT_EQ(Log(), (Journal{"late.destroying"}));
    subsystem->UnregisterObserver(&late);
    Log().clear();
    manager.CreateScene(u8"again", false);
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "late.composing"), 0);
}

TEST_F(SceneSubsystemTest, UnregisteredManagerStillComposesButIsNeitherDrivenNorLive)
{
    subsystem->RegisterManager(&manager);
    subsystem->UnregisterManager(&manager);
    Journal frames;
    fs::Scene* scene = manager.CreateScene(u8"level", true);
    // Unregistering leaves the composition of the manager's new scenes in place; it ends the frame
    // calls and the status of being live.
    EXPECT_NE(scene->GetSystem<ComposedSystem>(), nullptr);
    scene->AddSystem<fs::testing::RecordingSystem>(frames, "s");
    frames.clear();
    subsystems.BeginFrame(0.1f);
    subsystems.Update(0.1f);
    EXPECT_TRUE(frames.empty());
    fs::SceneModuleContributions::Global().Add(
        {u8"contribution", &InstallContribution, nullptr, core::TypeOf<ContributedSystem>().id});
    // Adding to the registry installs at once into live scenes, and this scene stopped counting as
    // one with its manager.
    EXPECT_EQ(scene->GetSystem<ContributedSystem>(), nullptr) << "no longer a live scene";

    // Registering again takes in a scene that already exists, so the next contribution and the
    // next frame both reach it.
    subsystem->RegisterManager(&manager);
    fs::SceneModuleContributions::Global().Add(
        {u8"other", &InstallOther, nullptr, core::TypeOf<OtherContributedSystem>().id});
    EXPECT_NE(scene->GetSystem<OtherContributedSystem>(), nullptr);
    subsystems.BeginFrame(0.1f);
    subsystems.Update(0.1f);
    EXPECT_NE(std::find(frames.begin(), frames.end(), "s.phase1"), frames.end());
}

TEST_F(SceneSubsystemTest, ZeroTimeScaleRunsPhasesWithoutSteps)
{
    subsystem->RegisterManager(&manager);
    fs::Scene* scene = manager.CreateScene(u8"level", true);
    Journal frames;
    scene->AddSystem<fs::testing::RecordingSystem>(frames, "s");
    struct DtProbe final : fs::SceneSystem
    {
        // Starts at a value no frame delivers, so a probe that was not called cannot pass for one
        // that got 0.
        float seen = -1.0f;
        void OnUpdate(fs::ScenePhase, float dt) override { seen = dt; }
    };
    DtProbe* probe = scene->AddSystem<DtProbe>();
    subsystems.SetTimeScale(0.0f);
    subsystems.SetFixedTimeStep(1.0f / 30.0f);
    frames.clear();
    subsystems.BeginFrame(0.5f);
    subsystems.Update(0.5f);
    // 0.5 s times a scale of 0 gives exactly 0. The phases still run, up to the last one checked,
    // but no time gathers for a fixed step.
    EXPECT_EQ(probe->seen, 0.0f);
    EXPECT_EQ(std::count(frames.begin(), frames.end(), "s.fixed"), 0);
    EXPECT_NE(std::find(frames.begin(), frames.end(), "s.phase6"), frames.end());
    EXPECT_EQ(scene->FixedTimeStep(), 1.0f / 30.0f) << "the manager's fixed step reaches the scenes";

    subsystems.SetTimeScale(1.0f);
    frames.clear();
    subsystems.BeginFrame(0.11f);
    subsystems.Update(0.11f);
    // 0.11 s holds three steps of 1/30 s, 0.1 s together, with about 0.01 s left over. This also
    // needs the frozen frame before to have left nothing gathered.
    EXPECT_EQ(std::count(frames.begin(), frames.end(), "s.fixed"), 3);
    EXPECT_FLOAT_EQ(probe->seen, 0.11f);
}

TEST_F(SceneSubsystemTest, ContributionInstalledIntoALiveSceneReadsItsKeptRecords)
{
    subsystem->RegisterManager(&manager);
    fs::Scene authored(core::DefaultAllocator(), u8"authored");
    fs::testing::TagManager* tags = authored.AddSystem<fs::testing::TagManager>();
    fs::EntityHandle const owner = authored.CreateEntity(u8"owner");
    tags->Add(owner).value = 44;
    core::MemoryStream memory(core::DefaultAllocator());
    {
        core::BinarySerializer writer(memory, core::SerializeMode::Write);
        fs::SerializeScene(writer, authored, fs::ScenePrefabMode::Referenced, true, fs::SceneStreamEncoding::Binary);
    }
    fs::Scene* live = manager.CreateScene(u8"live", true);
    // Writing left the position at the end of the stream, so it must be rewound before the reader
    // starts.
    memory.Seek(0, foundation::core::sys::SeekOrigin::Begin);
    core::BinarySerializer reader(memory, core::SerializeMode::Read);
    fs::SerializeScene(reader, *live, fs::ScenePrefabMode::Referenced, true, fs::SceneStreamEncoding::Binary);
    // The live scene has no system for the tag yet, so reading keeps its record aside instead of
    // dropping it.
    ASSERT_EQ(live->UnresolvedComponents().Size(), 1u);
    fs::SceneModuleContributions::Global().Add(
        {u8"tags", &InstallTags, nullptr, core::TypeOf<fs::testing::TagManager>().id});
    fs::testing::TagManager* arrived = live->GetSystem<fs::testing::TagManager>();
    ASSERT_NE(arrived, nullptr);
    // The handle belongs to the authored scene. The entity is found again through its id, which
    // the stream carried over.
    fs::testing::Tag const* tag = arrived->Get(live->FindEntity(authored.GetEntityId(owner)));
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->value, 44);
}

TEST_F(SceneSubsystemTest, RecorderRecordsArmedAdditionsAndReversesThem)
{
    subsystem->RegisterManager(&manager);
    fs::Scene* scene = manager.CreateScene(u8"level", true);
    SceneContributionRecorder& recorder = GlobalSceneContributionRecorder();
    core::Array<core::u64> marks;
    recorder.Arm(marks);
    fs::SceneModuleContributions::Global().Add(
        {u8"contribution", &InstallContribution, nullptr, core::TypeOf<ContributedSystem>().id});
    fs::SceneModuleContributions::Global().Add(
        {u8"other", &InstallOther, nullptr, core::TypeOf<OtherContributedSystem>().id});
    // What is added from here on must leave no mark, which the tags contribution checks.
    recorder.Disarm();
    fs::SceneModuleContributions::Global().Add(
        {u8"tags", &InstallTags, nullptr, core::TypeOf<fs::testing::TagManager>().id});
    ASSERT_EQ(marks.Size(), 2u);
    EXPECT_EQ(marks[0], core::TypeOf<ContributedSystem>().id);
    EXPECT_EQ(marks[1], core::TypeOf<OtherContributedSystem>().id);
    for (core::u64 mark : marks)
        recorder.Reverse(mark);
    // Reversing takes the system out of the live scene as well; the unrecorded tags contribution
    // stays installed.
    EXPECT_EQ(scene->GetSystem<ContributedSystem>(), nullptr);
    EXPECT_EQ(scene->GetSystem<OtherContributedSystem>(), nullptr);
    EXPECT_NE(scene->GetSystem<fs::testing::TagManager>(), nullptr);
    core::usize const count = fs::SceneModuleContributions::Global().Count();
    // The key is already gone, so a second reversal must leave the registry's count as it is.
    recorder.Reverse(marks[0]);
    EXPECT_EQ(fs::SceneModuleContributions::Global().Count(), count);
}

TEST_F(SceneSubsystemTest, UnregisteredSubsystemReachesNoLiveScene)
{
    subsystem->RegisterManager(&manager);
    fs::Scene* scene = manager.CreateScene(u8"level", true);
    // The scene still exists, held by its manager, but with the subsystem removed nothing passes
    // new contributions on to it.
    subsystems.RemoveByType(&core::TypeOf<SceneSubsystem>());
    fs::SceneModuleContributions::Global().Add(
        {u8"contribution", &InstallContribution, nullptr, core::TypeOf<ContributedSystem>().id});
    EXPECT_EQ(scene->GetSystem<ContributedSystem>(), nullptr);
}

} // namespace
} // namespace engine::scene
