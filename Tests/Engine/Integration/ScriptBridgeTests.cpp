// The bridges from physics contacts and animation one-shots to the script
// handlers of entities' behaviours, dispatched as the physics and animation
// subsystems dispatch them to their listeners.
#include "Engine/Animation/AnimationDomain.h"
#include "Engine/Animation/AnimationSubsystem.h"
#include "Engine/Animation/SkeletalAnimationComponent.h"
#include "Engine/Render/MeshComponent.h"
#include "Engine/Integration/ScriptAnimationBridge.h"
#include "Engine/Integration/ScriptPhysicsContactBridge.h"
#include "Engine/Physics/PhysicsSubsystem.h"
#include "Engine/Physics/RigidBodyComponent.h"
#include "Foundation/Script.Facades/Entity.h"
#include "Engine/Script/Support/ScriptWorld.h"
#include "Foundation/Script/BackendRegistry.h"
#include "Support/Script/TestScriptBackend.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace engine::integration
{
namespace
{

namespace core = foundation::core;
namespace fscript = foundation::script;
using engine::script::ScriptContactKind;
using engine::script::testing::ClassRecord;
using engine::script::testing::MakeClass;
using engine::script::testing::ScriptWorld;
using foundation::physics::ContactKind;
using foundation::scene::EntityHandle;

// Kinds 0 to 3 each have their own script kind; any other value falls back to a begin.
TEST(ScriptContactKindTest, KindsBeyondTheTableBeginAContact)
{
    struct Case
    {
        core::u8 kind;
        ScriptContactKind expected;
    };
    // 4 is the first value past the table and 255 the largest a byte holds, so both ends of the
    // fallback range are covered.
    Case const cases[] = {
        {0, ScriptContactKind::ContactBegin}, {1, ScriptContactKind::ContactEnd},
        {2, ScriptContactKind::TriggerEnter}, {3, ScriptContactKind::TriggerExit},
        {4, ScriptContactKind::ContactBegin}, {255, ScriptContactKind::ContactBegin},
    };
    for (Case const& row : cases)
        EXPECT_EQ(ToScriptContactKind(static_cast<ContactKind>(row.kind)), row.expected) << int(row.kind);
}

// Two entities carry the same Watcher class, whose handlers append a line to `m_seen`. An event
// goes from a subsystem's listeners through the bridge into a queue, and the handlers run when the
// world's next frame makes its script pass. That is why a test first dispatches and then calls
// `Drained`.
class ScriptBridgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The descriptor holds the catalog's address, so handlers added to the catalog later, even
        // in the middle of a test, are still found.
        fscript::ScriptBackendRegistry::Get().Register(fscript::testing::TestScriptBackendDesc({&m_catalog, 0}));
        fscript::testing::TestScriptClass& watcher = m_catalog.classes["Watcher"];
        // Each line is the handler's name and its argument count, such as "onContactBegin/4". The
        // captured name points to a string literal and stays valid after the loop.
        for (char const* handler : {"onContactBegin", "onContactEnd", "onTriggerEnter", "onAnimationFinished"})
            watcher.handlers[handler] = [this, handler](fscript::testing::TestScriptCall& call,
                                                        core::Span<core::Variant> args)
            {
                std::string line = std::string(handler) + "/" + std::to_string(args.Size());
                (void)call;
                // The argument's type is checked before its data is read as a Guid. Only the high
                // half is compared, so Guid(7, 1) and Guid(7, 3) both give "clip 7".
                if (handler == std::string("onAnimationFinished") && args.Size() == 1 && args[0].Is<core::Guid>())
                    line += static_cast<core::Guid const*>(args[0].Data())->high == 7 ? " clip 7" : " other clip";
                m_seen.push_back(line);
                return core::Result<core::Variant, core::ErrorCode>(core::Variant());
            };
        m_world = std::make_unique<ScriptWorld>();
        m_scene = &m_world->CreateScene(u8"Main");
        auto const watcherClass = MakeClass(ClassRecord(
            "test", "Watcher", {"onContactBegin", "onContactEnd", "onTriggerEnter", "onAnimationFinished"}));
        // Both entities share one class, so the recorded lines show how many behaviours heard an
        // event, not which.
        m_a = m_world->Spawn(*m_scene, u8"a", {watcherClass});
        m_b = m_world->Spawn(*m_scene, u8"b", {watcherClass});
        // Start and one frame run here, so every test begins with behaviours that are already
        // live.
        m_scene->Start();
        m_world->Frame(0.016f);
    }
    // The world goes first, while the catalog and `m_seen`, which its behaviours use, still exist.
    // Left to member order, `m_seen` would be destroyed before it.
    void TearDown() override { m_world.reset(); }

    // As the physics scene system does after a step.
    void Dispatch(engine::physics::PhysicsSubsystem& physics, core::u8 kind)
    {
        engine::physics::EntityContact contact;
        // The cast also allows numbers without an enumerator, which a test uses for the fallback.
        contact.kind = static_cast<ContactKind>(kind);
        contact.scene = m_scene;
        contact.entityA = m_a;
        contact.entityB = m_b;
        contact.point = core::Float3{1.0f, 2.0f, 3.0f};
        contact.normal = core::Float3{0.0f, 1.0f, 0.0f};
        contact.impulse = 4.0f;
        // Goes through the subsystem's own list, so a bridge that is not installed receives
        // nothing.
        for (engine::physics::IContactListener* listener : physics.ContactListeners())
            listener->OnContact(contact);
    }
    // Runs one frame, in which the queued handlers are called, and hands over the lines they
    // wrote. The explicit clear is needed because a moved-from vector has no specified content.
    std::vector<std::string> Drained()
    {
        m_world->Frame(0.016f);
        std::vector<std::string> seen = std::move(m_seen);
        m_seen.clear();
        return seen;
    }

    // Declared before the world, so it outlives it: the backend reads classes and handlers from
    // here.
    fscript::testing::TestScriptCatalog m_catalog;
    std::unique_ptr<ScriptWorld> m_world;
    foundation::scene::Scene* m_scene = nullptr;
    EntityHandle m_a;
    EntityHandle m_b;
    std::vector<std::string> m_seen;
};

TEST_F(ScriptBridgeTest, ContactsReachBothEntitiesHandlersByKind)
{
    engine::physics::PhysicsSubsystem physics;
    ScriptPhysicsContactBridge bridge;
    bridge.Install(physics, *m_world->scripts);
    EXPECT_TRUE(bridge.Installed());
    Dispatch(physics, 0);
    // One line for each side of the contact. A contact handler gets four arguments, a trigger
    // handler only one.
    EXPECT_EQ(Drained(), (std::vector<std::string>{"onContactBegin/4", "onContactBegin/4"}));
    Dispatch(physics, 2);
    EXPECT_EQ(Drained(), (std::vector<std::string>{"onTriggerEnter/1", "onTriggerEnter/1"}));
    // 9 is no known kind and is delivered as a begin.
    Dispatch(physics, 9);
    EXPECT_EQ(Drained(), (std::vector<std::string>{"onContactBegin/4", "onContactBegin/4"}));
}

TEST_F(ScriptBridgeTest, InstallingTwiceLeavesOneListenerOnTheSecondSubsystem)
{
    engine::physics::PhysicsSubsystem first;
    engine::physics::PhysicsSubsystem second;
    // Declared after both subsystems, so it is destroyed while they still exist and can take its
    // listener out of them.
    ScriptPhysicsContactBridge bridge;
    bridge.Install(first, *m_world->scripts);
    // Installing again on the same subsystem must not add a second listener, or every contact
    // would be handled twice.
    bridge.Install(first, *m_world->scripts);
    EXPECT_EQ(first.ContactListeners().Size(), 1u);
    // Moving to another subsystem removes the listener from the previous one first.
    bridge.Install(second, *m_world->scripts);
    EXPECT_EQ(first.ContactListeners().Size(), 0u);
    EXPECT_EQ(second.ContactListeners().Size(), 1u);

    engine::animation::AnimationSubsystem animation;
    engine::animation::AnimationSubsystem other;
    ScriptAnimationBridge animationBridge;
    animationBridge.Install(animation, *m_world->scripts);
    animationBridge.Install(other, *m_world->scripts);
    EXPECT_TRUE(animation.Listeners().IsEmpty());
    EXPECT_EQ(other.Listeners().Size(), 1u);
}

TEST_F(ScriptBridgeTest, AfterUninstallNothingIsRegisteredAndEventsAreIgnored)
{
    engine::physics::PhysicsSubsystem physics;
    engine::animation::AnimationSubsystem animation;
    {
        // The inner block ends the bridges' lives before the subsystems', which lets the last
        // check see what destruction does.
        ScriptPhysicsContactBridge bridge;
        ScriptAnimationBridge animationBridge;
        bridge.Install(physics, *m_world->scripts);
        animationBridge.Install(animation, *m_world->scripts);
        // Fetched while installed, because the lists are empty afterwards. The bridges are still
        // alive when these pointers are used below.
        engine::physics::IContactListener* const contactListener = physics.ContactListeners()[0];
        engine::animation::IAnimationListener* const animationListener = animation.Listeners()[0];
        bridge.Uninstall();
        animationBridge.Uninstall();
        // A second uninstall has to do nothing.
        bridge.Uninstall();
        EXPECT_FALSE(bridge.Installed());
        EXPECT_FALSE(animationBridge.Installed());
        EXPECT_TRUE(physics.ContactListeners().IsEmpty());
        EXPECT_TRUE(animation.Listeners().IsEmpty());

        // A listener that still got an event after it was taken away.
        engine::physics::EntityContact contact;
        contact.scene = m_scene;
        contact.entityA = m_a;
        contact.entityB = m_b;
        contactListener->OnContact(contact);
        animationListener->OnOneShotEnded({m_scene, m_a, core::Guid(7, 1)});
        EXPECT_TRUE(Drained().empty());

        // Installed once more after an uninstall, and left that way on purpose: leaving the block
        // has to remove the listener.
        bridge.Install(physics, *m_world->scripts);
    }
    EXPECT_TRUE(physics.ContactListeners().IsEmpty()) << "destroying a bridge uninstalls it";
}

TEST_F(ScriptBridgeTest, AnEndedOneShotCallsOnAnimationFinishedWithItsClip)
{
    engine::animation::AnimationSubsystem animation;
    ScriptAnimationBridge bridge;
    bridge.Install(animation, *m_world->scripts);
    // The event names only `m_b`, and the single line below shows that the behaviour on `m_a` was
    // not called.
    for (engine::animation::IAnimationListener* listener : animation.Listeners())
        listener->OnOneShotEnded({m_scene, m_b, core::Guid(7, 1)});
    EXPECT_EQ(Drained(), std::vector<std::string>{"onAnimationFinished/1 clip 7"});
}

// A contact is queued for both sides and handled in the next script pass;
// a side destroyed in between, or before the contact was even dispatched,
// hears nothing, the living side still hears it, and an entity spawned into
// the destroyed one's slot is not taken for it.
TEST_F(ScriptBridgeTest, AContactReachesOnlyTheSideThatStillLivesWhenItsHandlersRun)
{
    // The flags choose when the second entity dies relative to the dispatch, whether the
    // destruction is immediate or requested, whether a new entity takes its slot, and whether the
    // first entity dies too.
    struct Case
    {
        char const* label;
        bool beforeDispatch;
        bool immediate;
        bool spawnIntoTheSlot;
        bool destroyBoth;
    };
    Case const cases[] = {
        {"destroyed after the dispatch", false, false, false, false},
        {"destroyed at once after the dispatch", false, true, false, false},
        {"destroyed before the dispatch", true, true, false, false},
        {"slot taken by a new entity", false, true, true, false},
        {"both destroyed", false, false, false, true},
    };
    // Writes a word of its own, so a contact delivered to the entity in the reused slot shows up
    // in the comparison.
    fscript::testing::TestScriptClass& latecomer = m_catalog.classes["Latecomer"];
    latecomer.handlers["onContactBegin"] = [this](fscript::testing::TestScriptCall&, core::Span<core::Variant>)
    {
        m_seen.push_back("latecomer");
        return core::Result<core::Variant, core::ErrorCode>(core::Variant());
    };
    auto const watcherClass = MakeClass(ClassRecord("test", "Watcher", {"onContactBegin"}));
    auto const latecomerClass = MakeClass(ClassRecord("test", "Latecomer", {"onContactBegin"}));
    engine::physics::PhysicsSubsystem physics;
    ScriptPhysicsContactBridge bridge;
    bridge.Install(physics, *m_world->scripts);
    for (Case const& c : cases)
    {
        // Each case leaves at least one entity destroyed, so whatever is missing is spawned anew
        // before the next one.
        if (!m_scene->IsValid(m_a))
            m_a = m_world->Spawn(*m_scene, u8"a", {watcherClass});
        if (!m_scene->IsValid(m_b))
            m_b = m_world->Spawn(*m_scene, u8"b", {watcherClass});
        // Gives new behaviours a frame to come alive and throws away lines from before the case.
        Drained();
        // Keeps the old handle for the slot comparison at the end of the case.
        EntityHandle const doomed = m_b;
        auto destroy = [&](EntityHandle entity)
        {
            if (c.immediate)
                m_scene->DestroyEntityImmediate(entity);
            else
                m_scene->DestroyEntity(entity);
        };
        // Here the contact is dispatched with the handle of an entity that is already gone, so the
        // bridge itself meets an invalid side.
        if (c.beforeDispatch)
            destroy(doomed);
        Dispatch(physics, 0);
        if (!c.beforeDispatch)
            destroy(doomed);
        if (c.destroyBoth)
            destroy(m_a);
        EntityHandle spawned;
        // Spawned after the dispatch and before the script pass, while the contact is still
        // queued.
        if (c.spawnIntoTheSlot)
            spawned = m_world->Spawn(*m_scene, u8"c", {latecomerClass});
        // With one side alive exactly one line is expected, still with four arguments although the
        // other entity no longer exists.
        std::vector<std::string> const expected =
            c.destroyBoth ? std::vector<std::string>{} : std::vector<std::string>{"onContactBegin/4"};
        EXPECT_EQ(Drained(), expected) << c.label;
        // Checked after the frame that `Drained` ran, by which time a requested destruction has
        // also been carried out.
        EXPECT_FALSE(m_scene->IsValid(doomed)) << c.label;
        if (c.spawnIntoTheSlot)
        {
            // Without reuse of the index the case would pass for the wrong reason. Only the rest
            // of the handle tells the new entity from the old one.
            EXPECT_EQ(spawned.index, doomed.index) << c.label << ": the slot was not reused, the case shows nothing";
            // Removes the latecomer, so the next case starts without it.
            m_scene->DestroyEntityImmediate(spawned);
        }
    }
    bridge.Uninstall();
}

// An ended one-shot is queued for the entity and handled in the next script
// pass: an entity destroyed in between, or one whose slot a new entity took,
// hears nothing, and the new entity is not taken for it.
TEST_F(ScriptBridgeTest, AnOneShotThatEndsForADestroyedEntityReachesNoBehaviour)
{
    fscript::testing::TestScriptClass& latecomer = m_catalog.classes["Latecomer"];
    latecomer.handlers["onAnimationFinished"] = [this](fscript::testing::TestScriptCall&, core::Span<core::Variant>)
    {
        m_seen.push_back("latecomer");
        return core::Result<core::Variant, core::ErrorCode>(core::Variant());
    };
    auto const latecomerClass = MakeClass(ClassRecord("test", "Latecomer", {"onAnimationFinished"}));
    engine::animation::AnimationSubsystem animation;
    ScriptAnimationBridge bridge;
    bridge.Install(animation, *m_world->scripts);
    // The first pass leaves the slot empty, the second fills it before the queued event is
    // handled.
    for (bool spawnIntoTheSlot : {false, true})
    {
        EntityHandle const doomed = m_world->Spawn(
            *m_scene, u8"doomed", {MakeClass(ClassRecord("test", "Watcher", {"onAnimationFinished"}))});
        // One frame lets the new behaviour come alive; otherwise its silence below could merely
        // mean that it had not started.
        Drained();
        for (engine::animation::IAnimationListener* listener : animation.Listeners())
            listener->OnOneShotEnded({m_scene, doomed, core::Guid(7, 1)});
        // The event is already queued at this point, so the entity has to be checked again when
        // the handlers run.
        m_scene->DestroyEntityImmediate(doomed);
        EntityHandle spawned;
        if (spawnIntoTheSlot)
            spawned = m_world->Spawn(*m_scene, u8"c", {latecomerClass});
        EXPECT_TRUE(Drained().empty()) << (spawnIntoTheSlot ? "slot taken" : "destroyed");
        if (spawnIntoTheSlot)
        {
            EXPECT_EQ(spawned.index, doomed.index) << "the slot was not reused, the case shows nothing";
            m_scene->DestroyEntityImmediate(spawned);
        }
    }
    // The living entity still hears its own.
    for (engine::animation::IAnimationListener* listener : animation.Listeners())
        listener->OnOneShotEnded({m_scene, m_a, core::Guid(7, 1)});
    // Proves that the bridge still works, so the silence above came from the destroyed entities.
    EXPECT_EQ(Drained(), std::vector<std::string>{"onAnimationFinished/1 clip 7"});
    bridge.Uninstall();
}

// The whole way: a one-shot requested in a skeletal animator's record ends
// in a scene update and is told to the bridge in that frame; the scene's
// script system runs the queued handler once, in its next pass.
TEST_F(ScriptBridgeTest, AOneShotRequestedOnAnAnimatorReachesTheBehaviourOnceAfterTheFrameItEnds)
{
    namespace anim = engine::animation;
    namespace fanim = foundation::animation;
    // The animated entity gets its mesh component first; the animation managers join the scene
    // after it.
    m_scene->AddSystem<engine::render::MeshComponentManager>()->Add(m_a);
    anim::AddAnimationSceneManagers(*m_scene);
    anim::AnimationSubsystem* animation = m_world->subsystems.AddSubsystem<anim::AnimationSubsystem>();
    // Called by hand because the scene was already created and started in `SetUp`, before this
    // subsystem existed.
    animation->OnSystemsReady(*m_scene);
    ScriptAnimationBridge bridge;
    bridge.Install(*animation, *m_world->scripts);

    core::RefPtr<fanim::Skeleton> skeleton = core::MakeRef<fanim::Skeleton>(core::DefaultAllocator());
    // The skeleton is put together in code. The lookup tables are built after the clear, from the
    // bones it leaves.
    skeleton->ClearForReload(1);
    skeleton->BuildNameMap();
    skeleton->FindRootBones();
    skeleton->BuildChildIndices();
    skeleton->ComputeInverseBindPoses();
    core::RefPtr<fanim::AnimationClip> clip = core::MakeRef<fanim::AnimationClip>(core::DefaultAllocator());
    // Shorter than the 0.016 s frame that `Drained` runs, so the one-shot starts and ends within a
    // single update.
    clip->duration = 0.01f;
    clip->isLooping = false;
    anim::SkeletalAnimationComponent& animator =
        m_scene->GetSystem<anim::SkeletalAnimationComponentManager>()->Add(m_a);
    animator.skeleton.SetDirect(skeleton);
    // The Guid is what the handler receives, and its high half gives "clip 7" in the line. The
    // clip object itself is set directly, so no asset has to be loaded.
    animator.oneShot.clip.SetGuid(core::Guid(7, 3));
    animator.oneShot.clip.SetDirect(clip);
    animator.oneShot.settings = {1.0f, 0.0f, 0.0f, 0};
    // Only a request: the animation system takes it up in its next update.
    animator.oneShot.pending = true;

    // In this first frame the one-shot ends after the script pass has gone by, so nothing is heard
    // yet. `playing` being false shows that it is over and the handler merely waits.
    EXPECT_TRUE(Drained().empty());
    EXPECT_FALSE(animator.oneShot.playing);
    EXPECT_EQ(Drained(), std::vector<std::string>{"onAnimationFinished/1 clip 7"});
    // A further frame stays silent: the ended one-shot is not reported again.
    EXPECT_TRUE(Drained().empty());
    bridge.Uninstall();
}


// A one-shot of 0.5 s played at 60 frames a second ends at frame 30: the
// behaviour hears it once, in that frame or the next, and never again while
// nothing plays. With two repeats it ends once, at 1.5 s; replayed from the
// handler itself, it ends once more half a second later.
TEST_F(ScriptBridgeTest, AOneShotEndsOnceAtItsPlayedLength)
{
    namespace anim = engine::animation;
    namespace fanim = foundation::animation;
    // `endFrames` holds the earliest frame in which each end may be heard, so its length is also
    // the number of ends expected.
    struct Case
    {
        char const* label;
        core::i32 loops;
        bool replayOnce;
        std::vector<int> endFrames;
    };
    m_scene->AddSystem<engine::render::MeshComponentManager>()->Add(m_a);
    anim::AddAnimationSceneManagers(*m_scene);
    anim::AnimationSubsystem* animation = m_world->subsystems.AddSubsystem<anim::AnimationSubsystem>();
    animation->OnSystemsReady(*m_scene);
    ScriptAnimationBridge bridge;
    bridge.Install(*animation, *m_world->scripts);

    core::RefPtr<fanim::Skeleton> skeleton = core::MakeRef<fanim::Skeleton>(core::DefaultAllocator());
    skeleton->ClearForReload(1);
    skeleton->BuildNameMap();
    skeleton->FindRootBones();
    skeleton->BuildChildIndices();
    skeleton->ComputeInverseBindPoses();
    core::RefPtr<fanim::AnimationClip> clip = core::MakeRef<fanim::AnimationClip>(core::DefaultAllocator());
    // At 60 frames a second this is 30 frames for one play.
    clip->duration = 0.5f;
    clip->isLooping = false;
    anim::SkeletalAnimationComponent& animator =
        m_scene->GetSystem<anim::SkeletalAnimationComponentManager>()->Add(m_a);
    animator.skeleton.SetDirect(skeleton);
    animator.oneShot.clip.SetGuid(core::Guid(7, 3));
    animator.oneShot.clip.SetDirect(clip);

    float const dt = 1.0f / 60.0f;
    // `loops` counts repeats after the first play: two repeats make three plays, 3 * 0.5 = 1.5 s,
    // or 90 frames. The replay starts near frame 30 and ends near frame 60.
    for (Case const& c : {Case{"once", 0, false, {30}}, Case{"two repeats", 2, false, {90}},
                          Case{"replayed from its handler", 0, true, {30, 60}}})
    {
        // The handler reads this through a reference to stamp each end, so the frame loop below
        // has to use this variable and not one of its own.
        int frame = 0;
        bool replay = c.replayOnce;
        std::vector<int> ends;
        // Replaces the fixture's handler. It refers to locals of this iteration, so the next case
        // installs a fresh one before it runs any frame.
        m_catalog.classes["Watcher"].handlers["onAnimationFinished"] =
            [&](fscript::testing::TestScriptCall&, core::Span<core::Variant>)
        {
            ends.push_back(frame);
            // The flag is cleared before the new request; otherwise each end would ask for another
            // play and the ends would not stop.
            if (replay)
            {
                replay = false;
                animator.oneShot.pending = true;
            }
            return core::Result<core::Variant, core::ErrorCode>(core::Variant());
        };
        // The clip, its Guid and the component stay the same over all cases; only the repeats and
        // the request are set anew.
        animator.oneShot.settings = {1.0f, 0.0f, 0.0f, c.loops};
        animator.oneShot.pending = true;
        // 150 frames are 2.5 s, a full second beyond the latest expected end at 1.5 s, so a
        // repeated report would be caught.
        for (frame = 1; frame <= 150; ++frame)
            m_world->Frame(dt);
        // Ends the test on a wrong count, since the loop below indexes both vectors with the same
        // number.
        ASSERT_EQ(ends.size(), c.endFrames.size()) << c.label;
        for (std::size_t i = 0; i < ends.size(); ++i)
        {
            EXPECT_GE(ends[i], c.endFrames[i]) << c.label << " end " << i;
            // An end is never heard early and at most two frames late, which leaves room for the
            // queued script pass: an end due in frame 30 may arrive in 30, 31 or 32.
            EXPECT_LE(ends[i], c.endFrames[i] + 2) << c.label << " end " << i;
        }
    }
    bridge.Uninstall();
}

// A ball of radius 0.5 dropped from 2 m above a plane, stepped at 60 Hz by
// the physics system, with behaviours on both: the touch is at
// t = sqrt(2h/g) and each side hears its begin once, however long the ball
// rests. A ball whose behaviour destroys it in its own begin handler leaves
// the ground's handler and later frames sound.
TEST(ScriptPhysicsContactPath, ADroppedBallTouchesThePlaneOnceAtTheFreeFallTime)
{
    namespace physics = engine::physics;
    struct Case
    {
        char const* label;
        bool destroyItself;
    };
    for (Case const c : {Case{"rests", false}, Case{"destroys itself", true}})
    {
        // Each case has its own catalog and world, so the ball destroyed in one cannot affect the
        // other. The catalog is declared first because the world's behaviours read from it.
        fscript::testing::TestScriptCatalog catalog;
        fscript::ScriptBackendRegistry::Get().Register(fscript::testing::TestScriptBackendDesc({&catalog, 0}));
        auto world = std::make_unique<ScriptWorld>();
        foundation::scene::Scene& scene = world->CreateScene(u8"Drop");
        physics::AddPhysicsSceneManagers(scene);
        float const step = 1.0f / 60.0f;
        // The fixed step equals the frame time passed to `Frame`, so frames can be converted to
        // simulated time as frame * step.
        scene.SetFixedTiming(step, 8);
        physics::PhysicsSubsystem* subsystem = world->subsystems.AddSubsystem<physics::PhysicsSubsystem>();
        subsystem->OnSystemsReady(scene);
        ScriptPhysicsContactBridge bridge;
        bridge.Install(*subsystem, *world->scripts);

        int frame = 0;
        // The handlers capture both handles by reference and read them only when a contact
        // arrives, long after they have been filled in below.
        EntityHandle ball;
        EntityHandle ground;
        std::vector<std::string> seen;
        std::vector<int> beginFrames;
        for (char const* handler : {"onContactBegin", "onContactEnd"})
            catalog.classes["Watcher"].handlers[handler] =
                [&, handler](fscript::testing::TestScriptCall& call, core::Span<core::Variant> args)
            {
                // Every later step relies on the first argument being the other entity, so
                // anything else fails the call.
                if (args.Size() == 0 || !args[0].Is<fscript::Entity>())
                    return core::Result<core::Variant, core::ErrorCode>(call.Fail("no other entity"));
                EntityHandle const other = static_cast<fscript::Entity const*>(args[0].Data())->Handle();
                // The handler is told who was touched, not who it is: if the other one is the
                // ball, the ground is hearing the contact.
                std::string const self = other == ball ? "ground" : "ball";
                seen.push_back(self + " " + handler);
                if (std::string(handler) == "onContactBegin")
                    beginFrames.push_back(frame);
                if (c.destroyItself && self == "ball")
                {
                    // The ball removes itself through the script entity's own `destroy`, the way
                    // script code would, while the ground's handler for the same contact may still
                    // be waiting.
                    core::Variant me = core::Variant::From<fscript::Entity>(fscript::Entity(&scene, ball));
                    if (!call.CallMethod(me, "destroy", {}).HasValue())
                        return core::Result<core::Variant, core::ErrorCode>(call.Fail("destroy failed"));
                }
                return core::Result<core::Variant, core::ErrorCode>(core::Variant());
            };
        auto const watcher = MakeClass(ClassRecord("test", "Watcher", {"onContactBegin", "onContactEnd"}));

        float const height = 2.0f;
        float const radius = 0.5f;
        ground = world->Spawn(scene, u8"ground", {watcher});
        physics::RigidBodyComponent& plane = scene.GetSystem<physics::RigidBodyComponentManager>()->Add(ground);
        plane.motion = physics::MotionKind::Static;
        plane.layer = physics::PhysicsLayer::Static;
        plane.shape = foundation::physics::ShapeKind::Plane;
        plane.planeHalfExtent = 50.0f;
        ball = world->Spawn(scene, u8"ball", {watcher});
        core::Transform placed = scene.GetLocalTransform(ball);
        // The position is the ball's centre. Adding the radius puts its lowest point exactly 2 m
        // above the plane at y = 0.
        placed.position = core::Float3{0.0f, height + radius, 0.0f};
        scene.SetLocalTransform(ball, placed);
        physics::RigidBodyComponent& body = scene.GetSystem<physics::RigidBodyComponentManager>()->Add(ball);
        body.shape = foundation::physics::ShapeKind::Sphere;
        body.radius = radius;
        // Started only after both bodies are fully described.
        scene.Start();

        // 120 frames are 2 s, about three times the fall, so a resting ball has time to show
        // repeated begins.
        for (frame = 1; frame <= 120; ++frame)
            world->Frame(step);

        // Reference: free fall from rest, g = 9.81.
        float const touch = std::sqrt(2.0f * height / 9.81f);
        // Two begins in total, one for each side. It also guards the two index accesses that
        // follow.
        ASSERT_EQ(beginFrames.size(), 2u) << c.label;
        EXPECT_EQ(beginFrames[0], beginFrames[1]) << c.label << ": both sides hear the same contact";
        // sqrt(4 / 9.81) is about 0.639 s, or 38.3 steps. With a tolerance of two steps, frames 37
        // to 40 are accepted.
        EXPECT_NEAR(static_cast<float>(beginFrames[0]) * step, touch, 2.0f * step) << c.label;
        if (c.destroyItself)
        {
            EXPECT_FALSE(scene.IsValid(ball)) << c.label;
            // The ground has to survive the ball's destruction inside a handler of their shared
            // contact.
            EXPECT_TRUE(scene.IsValid(ground)) << c.label;
        }
        else
        {
            // The pair's order is the physics world's; each side once.
            std::sort(seen.begin(), seen.end());
            // The full list also rules out an "onContactEnd" while the ball is at rest.
            EXPECT_EQ(seen, (std::vector<std::string>{"ball onContactBegin", "ground onContactBegin"})) << c.label;
        }
        // The world owns the subsystem, so the bridge is taken out before the world goes.
        bridge.Uninstall();
        // Destroyed here explicitly, while `seen` and `beginFrames`, which the handlers refer to,
        // still exist; both are declared after the world and would otherwise go first.
        world.reset();
    }
}

// A ball of radius 0.25 falling from rest through a static trigger box of
// half extent 0.5 whose top is 2 m below the ball's lowest point: it enters
// when it has fallen 2 m and leaves when it has fallen 3.5 m, and each side
// hears the enter and then the exit, once each. A body (not a character)
// leaving a sensor ends its contact: the exit is "onContactEnd".
TEST(ScriptPhysicsContactPath, ABallFallingThroughATriggerEntersAndLeavesOnceAtTheFreeFallTimes)
{
    namespace physics = engine::physics;
    fscript::testing::TestScriptCatalog catalog;
    fscript::ScriptBackendRegistry::Get().Register(fscript::testing::TestScriptBackendDesc({&catalog, 0}));
    auto world = std::make_unique<ScriptWorld>();
    foundation::scene::Scene& scene = world->CreateScene(u8"Fall");
    physics::AddPhysicsSceneManagers(scene);
    float const step = 1.0f / 60.0f;
    scene.SetFixedTiming(step, 8);
    physics::PhysicsSubsystem* subsystem = world->subsystems.AddSubsystem<physics::PhysicsSubsystem>();
    subsystem->OnSystemsReady(scene);
    ScriptPhysicsContactBridge bridge;
    bridge.Install(*subsystem, *world->scripts);

    int frame = 0;
    EntityHandle ball;
    // Each entry keeps the frame it was heard in, so that order and time can be checked together.
    struct Heard
    {
        std::string line;
        int frame;
    };
    std::vector<Heard> heard;
    for (char const* handler : {"onTriggerEnter", "onContactEnd"})
        catalog.classes["Watcher"].handlers[handler] =
            [&, handler](fscript::testing::TestScriptCall&, core::Span<core::Variant> args)
        {
            // Entering a trigger passes only the other entity, while the end of a contact comes
            // with four arguments.
            EXPECT_EQ(args.Size(), std::string(handler) == "onTriggerEnter" ? 1u : 4u) << handler;
            if (args.Size() >= 1 && args[0].Is<fscript::Entity>())
            {
                // As the argument is the other entity, a value different from the ball means that
                // the ball itself is the hearer.
                bool const byBall = static_cast<fscript::Entity const*>(args[0].Data())->Handle() != ball;
                heard.push_back({std::string(byBall ? "ball " : "box ") + handler, frame});
            }
            return core::Result<core::Variant, core::ErrorCode>(core::Variant());
        };
    auto const watcher = MakeClass(ClassRecord("test", "Watcher", {"onTriggerEnter", "onContactEnd"}));

    EntityHandle const box = world->Spawn(scene, u8"box", {watcher});
    physics::RigidBodyComponent& sensor = scene.GetSystem<physics::RigidBodyComponentManager>()->Add(box);
    sensor.motion = physics::MotionKind::Static;
    // A sensor reports the ball but does not hold it up, so the fall goes on through the box.
    sensor.isTrigger = true;
    ball = world->Spawn(scene, u8"ball", {watcher});
    core::Transform placed = scene.GetLocalTransform(ball);
    // The box's top at 0.5, plus the 2 m gap, plus the radius of 0.25, puts the centre at 2.75.
    placed.position = core::Float3{0.0f, 0.5f + 2.0f + 0.25f, 0.0f};
    scene.SetLocalTransform(ball, placed);
    physics::RigidBodyComponent& body = scene.GetSystem<physics::RigidBodyComponentManager>()->Add(ball);
    body.shape = foundation::physics::ShapeKind::Sphere;
    body.radius = 0.25f;
    // Damping would slow the fall and shift both times away from the free-fall formula used below.
    body.linearDamping = 0.0f;
    scene.Start();
    // 90 frames are 1.5 s, well past the exit at about 0.84 s.
    for (frame = 1; frame <= 90; ++frame)
        world->Frame(step);

    // The ball touches the top after 2 m. To leave, it also has to pass the box's height of 1 m
    // and its own diameter of 0.5 m, 3.5 m in all. The times are about 0.639 s and 0.845 s.
    float const enter = std::sqrt(2.0f * 2.0f / 9.81f);
    float const leave = std::sqrt(2.0f * 3.5f / 9.81f);
    ASSERT_EQ(heard.size(), 4u);
    // The first two entries have to be the enters and the last two the exits. Within a pair either
    // side may come first, so each pair is sorted before it is compared.
    std::vector<std::string> enters = {heard[0].line, heard[1].line};
    std::vector<std::string> exits = {heard[2].line, heard[3].line};
    std::sort(enters.begin(), enters.end());
    std::sort(exits.begin(), exits.end());
    EXPECT_EQ(enters, (std::vector<std::string>{"ball onTriggerEnter", "box onTriggerEnter"}));
    EXPECT_EQ(exits, (std::vector<std::string>{"ball onContactEnd", "box onContactEnd"}));
    EXPECT_NEAR(static_cast<float>(heard[0].frame) * step, enter, 2.0f * step);
    // The world ends a pair once its manifold has lost its points, which
    // trails the separation by up to two steps; never before it.
    EXPECT_GE(static_cast<float>(heard[2].frame) * step, leave);
    // The exit is due at step 50.7, so with the lower bound above frames 51 to 53 are accepted.
    EXPECT_LE(static_cast<float>(heard[2].frame) * step, leave + 3.0f * step);
    // Both sides of one event are handled in the same script pass.
    EXPECT_EQ(heard[0].frame, heard[1].frame);
    EXPECT_EQ(heard[2].frame, heard[3].frame);
    bridge.Uninstall();
}

} // namespace
} // namespace engine::integration
