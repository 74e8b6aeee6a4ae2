// The animation subsystem: listeners, the scenes it tracks, the order in
// which one-shot ends are told, and the poses it evaluates after the update.
#include "Engine/Animation/AnimationSubsystem.h"
#include "Support/AnimationWorld.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace engine::animation::testing
{
namespace
{

using Log = std::vector<std::pair<char, AnimationOneShotEnded>>;

TEST(AnimationSubsystem, ListenersRegisterOnceAndNullIsIgnored)
{
    AnimationSubsystem subsystem;
    Log log;
    RecordingListener a('a', &log);
    subsystem.RegisterListener(nullptr);
    subsystem.RegisterListener(&a);
    subsystem.RegisterListener(&a);
    ASSERT_EQ(subsystem.Listeners().Size(), 1u);
    subsystem.UnregisterListener(&a);
    EXPECT_EQ(subsystem.Listeners().Size(), 0u);
}

// One graph animator and one skeletal animator, each with a one-shot of
// 0.1 s that ends in the first update.
struct TwoAnimators
{
    std::unique_ptr<fscene::Scene> scene = MakeAnimationScene();
    EntityHandle graphEntity = scene->CreateEntity(u8"graph");
    EntityHandle skeletalEntity = scene->CreateEntity(u8"skeletal");

    TwoAnimators()
    {
        core::RefPtr<fanim::Skeleton> skeleton = Chain(2);
        SkeletalAnimationComponent& s = ManagerOf<SkeletalAnimationComponentManager>(*scene).Add(skeletalEntity);
        s.skeleton.SetDirect(skeleton);
        Request(s.oneShot, core::Guid(4, 2));
        AnimationGraphComponent& g = ManagerOf<AnimationGraphComponentManager>(*scene).Add(graphEntity);
        g.skeleton.SetDirect(skeleton);
        g.graph.SetDirect(OneStateGraph(Turn(1.0f)));
        Request(g.oneShot, core::Guid(4, 1));
    }
    static void Request(OneShotRuntime& oneShot, core::Guid id)
    {
        oneShot.clip.SetGuid(id);
        oneShot.clip.SetDirect(Turn(0.5f, 0.1f, false));
        oneShot.settings = {1.0f, 0.0f, 0.0f, 0};
        oneShot.pending = true;
    }
};

TEST(AnimationSubsystem, GraphEndsAreToldBeforeSkeletalOnesToEveryListenerPerRecord)
{
    TwoAnimators world;
    AnimationSubsystem subsystem;
    subsystem.OnSystemsReady(*world.scene);
    Log log;
    RecordingListener a('a', &log);
    RecordingListener b('b', &log);
    subsystem.RegisterListener(&a);
    subsystem.RegisterListener(&b);
    world.scene->Update(0.2f);
    subsystem.Update(0.2f);
    ASSERT_EQ(log.size(), 4u);
    char const order[] = {'a', 'b', 'a', 'b'};
    core::Guid const clips[] = {core::Guid(4, 1), core::Guid(4, 1), core::Guid(4, 2), core::Guid(4, 2)};
    EntityHandle const entities[] = {world.graphEntity, world.graphEntity, world.skeletalEntity,
                                     world.skeletalEntity};
    for (std::size_t i = 0; i < log.size(); ++i)
    {
        EXPECT_EQ(log[i].first, order[i]) << i;
        EXPECT_EQ(log[i].second.clip, clips[i]) << i;
        EXPECT_EQ(log[i].second.entity, entities[i]) << i;
        EXPECT_EQ(log[i].second.scene, world.scene.get()) << i;
    }
    log.clear();
    subsystem.Update(0.2f);
    EXPECT_TRUE(log.empty());
}

// Records its name, then does what it was given on its first end only.
class ActingListener final : public IAnimationListener
{
public:
    ActingListener(char name, std::string* log) : m_name(name), m_log(log) {}
    void OnOneShotEnded(AnimationOneShotEnded const&) override
    {
        m_log->push_back(m_name);
        if (m_calls++ == 0 && act)
            act();
    }
    std::function<void()> act;

private:
    char m_name;
    std::string* m_log;
    int m_calls = 0;
};

TEST(AnimationSubsystem, ListenersThatComeOrGoWhileToldKeepEveryOtherListenersTurn)
{
    // Two ends in one update, told to a, b and c in turn: a listener gone
    // before its turn is not told, every other listener still registered is
    // told each end once, and one registered meanwhile hears the next end.
    struct Case
    {
        char const* what;
        char actor;
        std::vector<char> leave;
        bool addD;
        std::string expected;
    };
    Case const cases[] = {
        {"a leaves on its first end", 'a', {'a'}, false, "abcbc"},
        {"a takes b away before its turn", 'a', {'b'}, false, "acac"},
        {"b takes itself and a away", 'b', {'a', 'b'}, false, "abcc"},
        {"a takes b and c away", 'a', {'b', 'c'}, false, "aa"},
        {"b registers d", 'b', {}, true, "abcabcd"},
    };
    for (Case const& row : cases)
    {
        TwoAnimators world;
        AnimationSubsystem subsystem;
        subsystem.OnSystemsReady(*world.scene);
        std::string log;
        std::map<char, std::unique_ptr<ActingListener>> listeners;
        for (char name : {'a', 'b', 'c', 'd'})
            listeners[name] = std::make_unique<ActingListener>(name, &log);
        for (char name : {'a', 'b', 'c'})
            subsystem.RegisterListener(listeners[name].get());
        listeners[row.actor]->act = [&]
        {
            for (char name : row.leave)
                subsystem.UnregisterListener(listeners[name].get());
            if (row.addD)
                subsystem.RegisterListener(listeners['d'].get());
        };
        world.scene->Update(0.2f);
        subsystem.Update(0.2f);
        EXPECT_EQ(log, row.expected) << row.what;
    }
}

TEST(AnimationSubsystem, AListenerThatDestroysASceneHearsNoMoreOfItsEndsAndAllOfTheNextScenes)
{
    // Two scenes of two ends each; the listener destroys the first scene on
    // its first end. Of that scene only the end being told was heard, and
    // the second scene's ends are all told after it.
    TwoAnimators first;
    TwoAnimators second;
    AnimationSubsystem subsystem;
    subsystem.OnSystemsReady(*first.scene);
    subsystem.OnSystemsReady(*second.scene);
    std::vector<fscene::Scene const*> told;
    fscene::Scene const* const secondScene = second.scene.get();
    struct Destroying final : IAnimationListener
    {
        std::function<void(AnimationOneShotEnded const&)> on;
        void OnOneShotEnded(AnimationOneShotEnded const& ended) override { on(ended); }
    } listener;
    listener.on = [&](AnimationOneShotEnded const& ended)
    {
        told.push_back(ended.scene);
        if (told.size() == 1)
        {
            subsystem.OnDestroying(*first.scene);
            first.scene.reset();
        }
    };
    subsystem.RegisterListener(&listener);
    second.scene->Update(0.2f);
    first.scene->Update(0.2f);
    fscene::Scene const* const firstScene = first.scene.get();
    subsystem.Update(0.2f);
    EXPECT_EQ(told, (std::vector<fscene::Scene const*>{firstScene, secondScene, secondScene}));
}

TEST(AnimationSubsystem, AListenerThatRunsANestedUpdateStillHearsEveryEndOnce)
{
    // Two scenes of two ends each, the second's clips told apart from the
    // first's. On its first end the listener updates the subsystem again:
    // that update tells the second scene's ends, and the first scene's other
    // end is told after it, once.
    TwoAnimators first;
    TwoAnimators second;
    auto& secondGraph = ManagerOf<AnimationGraphComponentManager>(*second.scene).Components()[0];
    auto& secondSkeletal = ManagerOf<SkeletalAnimationComponentManager>(*second.scene).Components()[0];
    TwoAnimators::Request(secondGraph.oneShot, core::Guid(5, 1));
    TwoAnimators::Request(secondSkeletal.oneShot, core::Guid(5, 2));
    AnimationSubsystem subsystem;
    subsystem.OnSystemsReady(*first.scene);
    subsystem.OnSystemsReady(*second.scene);
    std::vector<std::pair<fscene::Scene const*, core::Guid>> told;
    struct Nesting final : IAnimationListener
    {
        std::function<void(AnimationOneShotEnded const&)> on;
        void OnOneShotEnded(AnimationOneShotEnded const& ended) override { on(ended); }
    } listener;
    listener.on = [&](AnimationOneShotEnded const& ended)
    {
        told.emplace_back(ended.scene, ended.clip);
        if (told.size() == 1)
            subsystem.Update(0.2f);
    };
    subsystem.RegisterListener(&listener);
    first.scene->Update(0.2f);
    second.scene->Update(0.2f);
    subsystem.Update(0.2f);
    fscene::Scene const* const a = first.scene.get();
    fscene::Scene const* const b = second.scene.get();
    EXPECT_EQ(told, (std::vector<std::pair<fscene::Scene const*, core::Guid>>{
                        {a, core::Guid(4, 1)}, {b, core::Guid(5, 1)}, {b, core::Guid(5, 2)}, {a, core::Guid(4, 2)}}));
}

TEST(AnimationSubsystem, EndsOfADestroyedSceneOrAFrameWithoutListenersAreNeverTold)
{
    struct Case
    {
        bool destroyed;
        bool listenersLate;
    };
    for (Case row : {Case{true, false}, Case{false, true}})
    {
        TwoAnimators world;
        AnimationSubsystem subsystem;
        subsystem.OnSystemsReady(*world.scene);
        Log log;
        RecordingListener a('a', &log);
        if (!row.listenersLate)
            subsystem.RegisterListener(&a);
        world.scene->Update(0.2f);
        if (row.destroyed)
            subsystem.OnDestroying(*world.scene);
        EXPECT_EQ(subsystem.Scenes().Size(), row.destroyed ? 0u : 1u);
        subsystem.Update(0.2f);
        subsystem.RegisterListener(&a);
        subsystem.Update(0.2f);
        EXPECT_TRUE(log.empty()) << row.destroyed;
    }
}

TEST(AnimationSubsystem, PostUpdateEvaluatesPosesChangedAfterTheSceneUpdate)
{
    std::unique_ptr<fscene::Scene> scene = MakeAnimationScene();
    EntityHandle const entity = scene->CreateEntity(u8"body");
    AddMesh(*scene, entity);
    SkeletalAnimationComponent& c = ManagerOf<SkeletalAnimationComponentManager>(*scene).Add(entity);
    c.skeleton.SetDirect(Chain(3));
    c.clip.SetDirect(Turn(1.0f, 2.0f));
    AnimationSubsystem subsystem;
    subsystem.OnSystemsReady(*scene);
    scene->Update(0.1f);
    EXPECT_FALSE(c.player->NeedsEvaluation());
    std::vector<core::Float4x4> const before = PaletteOf(ManagerOf<SkeletalAnimationComponentManager>(*scene), entity);
    c.player->SetCurrentTime(1.5f);
    EXPECT_TRUE(c.player->NeedsEvaluation());
    // A query before the subsystem's pass only reads the old pose.
    EXPECT_EQ(PaletteOf(ManagerOf<SkeletalAnimationComponentManager>(*scene), entity), before);
    subsystem.PostUpdate(0.1f);
    EXPECT_FALSE(c.player->NeedsEvaluation());
    EXPECT_NE(PaletteOf(ManagerOf<SkeletalAnimationComponentManager>(*scene), entity), before);
}

} // namespace
} // namespace engine::animation::testing
