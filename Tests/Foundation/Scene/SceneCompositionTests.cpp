/*
 * Tests how scene modules are ordered and installed, how process-wide contributions reach live
 * scenes, how a registry tells observers and drives managers, and how reflection reads and writes
 * the id of an EntityRef. Most results are observed as text: installers append to a global list,
 * observers to a log owned by the test, and recording systems to a journal. These keep growing
 * until cleared, so a test clears them between the steps it wants to tell apart. The contribution
 * tests share one global object, so their fixture attaches callbacks before a test and undoes its
 * registration afterwards.
 */
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/Reflection/Instance.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Scene/Entity.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/SceneComposition.h"
#include "Foundation/Scene/SceneManager.h"
#include "Support/LogCapture.h"
#include "Support/RecordingSystems.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace foundation::scene
{
namespace
{

using testing::Journal;

// Installers are plain function pointers that receive nothing but the scene, so they report
// through this global. Clear it before an Instantiate whose order is to be compared.
std::vector<std::string> g_installed;

void InstallM1(Scene&)
{
    g_installed.push_back("m1");
}
void InstallM2(Scene&)
{
    g_installed.push_back("m2");
}
void InstallM3(Scene&)
{
    g_installed.push_back("m3");
}

std::vector<std::string> Order(SceneComposition const& composition)
{
    std::vector<std::string> ids;
    for (SceneModule const& module : composition.Modules())
        ids.push_back(foundation::testing::Text(module.Id()));
    return ids;
}

TEST(SceneCompositionTest, ReadyModulesKeepInputOrder)
{
    // m3 comes first because the dependency array of m1 needs its address. The dependencies are
    // passed as pointer and count, and the array has to outlive the Build call.
    SceneModule const m3(u8"m3", &InstallM3, nullptr, {});
    SceneModule const* const needsM3[] = {&m3};
    SceneModule const m1(u8"m1", &InstallM1, nullptr, {needsM3, 1});
    SceneModule const m2(u8"m2", &InstallM2, nullptr, {});
    SceneModule const* const input[] = {&m1, &m2, &m3};
    SceneComposition const composition = SceneComposition::Build({input, 3});
    // m1 is first in the input but waits for m3. m2 and m3 have nothing to wait for and keep their
    // input order, so the result is m2, m3, m1.
    EXPECT_EQ(Order(composition), (std::vector<std::string>{"m2", "m3", "m1"}));

    g_installed.clear();
    Scene scene(core::DefaultAllocator(), u8"s");
    composition.Instantiate(scene);
    EXPECT_EQ(g_installed, (std::vector<std::string>{"m2", "m3", "m1"}));
    // The composed modules report no dependencies, although m1 was declared with one: the order of
    // the list now carries that information.
    for (SceneModule const& module : composition.Modules())
        EXPECT_TRUE(module.DependsOn().IsEmpty());

    // A dependency that was not given is ignored.
    SceneModule const* const withoutM3[] = {&m1, &m2};
    // m1 still names m3, but m3 is not in the input, so nothing holds m1 back and it stays ahead
    // of m2.
    EXPECT_EQ(Order(SceneComposition::Build({withoutM3, 2})), (std::vector<std::string>{"m1", "m2"}));
    EXPECT_EQ(SceneComposition::Build({}).ModuleCount(), 0u);
}

TEST(SceneCompositionTest, CycleIsLoggedAndBrokenAtTheFirstRemainingModule)
{
    // Two const modules that need each other cannot both be named at construction, so the slots
    // start as null and are filled once both exist. Build sees the cycle because a module refers
    // to its array and does not copy the entries.
    SceneModule const* dependencyOfM1[1] = {};
    SceneModule const* dependencyOfM2[1] = {};
    SceneModule const m1(u8"m1", nullptr, nullptr, {dependencyOfM1, 1});
    SceneModule const m2(u8"m2", nullptr, nullptr, {dependencyOfM2, 1});
    dependencyOfM1[0] = &m2;
    dependencyOfM2[0] = &m1;
    SceneModule const* const input[] = {&m1, &m2};
    // The capture has to exist before Build, since that is when the error is logged.
    foundation::testing::LogCapture log;
    SceneComposition const composition = SceneComposition::Build({input, 2});
    EXPECT_EQ(Order(composition), (std::vector<std::string>{"m1", "m2"}));
    // Exactly one message is expected. Once m1 has been emitted out of order, the dependency of m2
    // is met and m2 follows normally.
    EXPECT_EQ(log.Messages(core::LogLevel::Error, "Scene"),
              (std::vector<std::string>{
                  "scene-module dependency CYCLE - emitting 'm1' out of order; fix the dependsOn declarations"}));
}

// AddSystem is called without arguments for this system, so it needs a default constructor and
// brings its own journal, shared by its instances. Being a separate type gives it a type id of its
// own, which serves as the contribution key.
class ContributedSystem final : public testing::RecordingSystem
{
public:
    ContributedSystem() : RecordingSystem(SharedJournal(), "contributed") {}

private:
    static testing::Journal& SharedJournal()
    {
        static testing::Journal journal;
        return journal;
    }
};

void InstallContributed(Scene& scene)
{
    scene.AddSystem<ContributedSystem>();
}

// Receives what the three callbacks of the fixture report: the scenes to walk, the number of
// install hook calls and the keys of observed registrations. It reaches them as their user
// pointer.
struct LiveScenes
{
    std::vector<Scene*> scenes;
    int hooks = 0;
    std::vector<u64> added;
};

class SceneContributionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The callbacks are captureless lambdas, so their state travels in the user pointer. The
        // sink is handed a second callback with its own user pointer and has to call it once for
        // each live scene.
        contributions.SetLiveSceneSink(
            [](void* user, SceneModuleContributions::SceneCallback callback, void* callbackUser)
            {
                for (Scene* scene : static_cast<LiveScenes*>(user)->scenes)
                    callback(callbackUser, *scene);
            },
            &live);
        contributions.SetLiveInstallHook([](void* user, Scene&) { ++static_cast<LiveScenes*>(user)->hooks; }, &live);
        contributions.SetRegistrationObserver(
            [](void* user, u64 key) { static_cast<LiveScenes*>(user)->added.push_back(key); }, &live);
    }
    void TearDown() override
    {
        // The contribution lives in a global object and would otherwise carry over into later
        // tests. The callbacks hold a pointer to the live member, which ends with the fixture, so
        // they are detached as well.
        contributions.Remove(key);
        contributions.SetLiveSceneSink(nullptr, nullptr);
        contributions.SetLiveInstallHook(nullptr, nullptr);
        contributions.SetRegistrationObserver(nullptr, nullptr);
    }

    SceneModuleContributions& contributions = SceneModuleContributions::Global();
    LiveScenes live;
    // The key is the type id of the system that InstallContributed adds. Remove is given nothing
    // else, and the test expects it to take that system out of the live scenes.
    u64 const key = core::TypeOf<ContributedSystem>().id;
};

TEST_F(SceneContributionsTest, ContributionReachesEveryLiveSceneAndLeavesThemAgain)
{
    Scene a(core::DefaultAllocator(), u8"a");
    Scene b(core::DefaultAllocator(), u8"b");
    live.scenes = {&a, &b};
    // Adding installs into both live scenes at once. The install hook runs once per scene, giving
    // 2, while the registration observer runs once per contribution, giving a single key.
    contributions.Add({u8"contributed", &InstallContributed, nullptr, key});
    EXPECT_NE(a.GetSystem<ContributedSystem>(), nullptr);
    EXPECT_NE(b.GetSystem<ContributedSystem>(), nullptr);
    EXPECT_EQ(live.hooks, 2);
    EXPECT_EQ(live.added, (std::vector<u64>{key}));

    // Three additions are refused: a key already registered, the key 0, and a null installer.
    // Neither the count nor the observer list moves. The count is that of the global object, so it
    // is 1 only while nothing else is registered there.
    contributions.Add({u8"again", &InstallContributed, nullptr, key});
    contributions.Add({u8"nokey", &InstallContributed, nullptr, 0});
    contributions.Add({u8"noinstall", nullptr, nullptr, 99});
    EXPECT_EQ(contributions.Count(), 1u);
    EXPECT_EQ(live.added.size(), 1u);

    // A scene composed now gets it through the composition.
    Scene c(core::DefaultAllocator(), u8"c");
    // Scene c is not in the live list, so the sink cannot reach it. Even a composition without
    // modules installs the registered contributions.
    SceneComposition::Build({}).Instantiate(c);
    EXPECT_NE(c.GetSystem<ContributedSystem>(), nullptr);

    contributions.Remove(key);
    EXPECT_EQ(a.GetSystem<ContributedSystem>(), nullptr);
    EXPECT_EQ(b.GetSystem<ContributedSystem>(), nullptr);
    EXPECT_FALSE(contributions.Contains(key));
}

// Writes its name and the stage to a log shared with other observers, so one vector shows who was
// told and in which order. The log is held by reference and must outlive the observer.
class OrderedObserver final : public ISceneObserver
{
public:
    OrderedObserver(std::vector<std::string>& log, std::string name, int order)
        : m_log(log), m_name(std::move(name)), m_order(order)
    {
    }
    void OnComposing(Scene&) override { m_log.push_back(m_name + ".composing"); }
    void OnSystemsReady(Scene&) override { m_log.push_back(m_name + ".ready"); }
    void OnDestroying(Scene&) override { m_log.push_back(m_name + ".destroying"); }
    int Order() const override { return m_order; }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
    int m_order;
};

TEST(SceneRegistryTest, ObserversAreToldInOrderAndRemovedFromEveryStage)
{
    std::vector<std::string> log;
    OrderedObserver first(log, "ten", 10);
    OrderedObserver zero(log, "zero", 0);
    OrderedObserver second(log, "ten2", 10);
    SceneRegistry registry;
    // Registered with orders 10, 0 and 10. The lower value is told first and equal values keep
    // their registration order, hence zero, ten, ten2.
    for (OrderedObserver* observer : {&first, &zero, &second})
        registry.AddObserver(observer, SceneLifecycleStage{1});
    // A repeated registration for the same stage adds no second call, while stages 0 and 2 are
    // registrations of their own. A null observer is ignored.
    registry.AddObserver(&first, SceneLifecycleStage{1});
    registry.AddObserver(&first, SceneLifecycleStage{0});
    registry.AddObserver(&first, SceneLifecycleStage{2});
    registry.AddObserver(nullptr, SceneLifecycleStage{0});
    Scene scene(core::DefaultAllocator(), u8"s");
    registry.Notify(SceneLifecycleStage{1}, scene);
    EXPECT_EQ(log, (std::vector<std::string>{"zero.ready", "ten.ready", "ten2.ready"}));
    log.clear();
    // A stage number with no observers is accepted and tells nobody.
    registry.Notify(SceneLifecycleStage{7}, scene);
    EXPECT_TRUE(log.empty());
    // Removal takes no stage and covers them all. Stages 0 and 2 had only this observer, so the
    // two notifications that follow leave the log empty before stage 1 runs.
    registry.RemoveObserver(&first);
    registry.Notify(SceneLifecycleStage{0}, scene);
    registry.Notify(SceneLifecycleStage{2}, scene);
    registry.Notify(SceneLifecycleStage{1}, scene);
    EXPECT_EQ(log, (std::vector<std::string>{"zero.ready", "ten2.ready"}));
}

// Logs like OrderedObserver, then runs what it was given once it is ready.
class ActingObserver final : public ISceneObserver
{
public:
    ActingObserver(std::vector<std::string>& log, std::string name, int order)
        : m_log(log), m_name(std::move(name)), m_order(order)
    {
    }
    void OnSystemsReady(Scene&) override
    {
        m_log.push_back(m_name + ".ready");
        // Calling an empty std::function throws, and only the observer named zero is given one.
        if (act)
            act();
    }
    int Order() const override { return m_order; }
    std::function<void()> act;

private:
    std::vector<std::string>& m_log;
    std::string m_name;
    int m_order;
};

TEST(SceneRegistryTest, AnObserverRemovedWhileOthersAreToldIsNotToldAfterwards)
{
    // zero, ten and ten2 in order; zero acts when told. One removed before
    // its turn is not told (and may be gone); one added is told next time.
    struct Case
    {
        char const* what;
        bool removeTen;
        bool destroyTen;
        bool removeSelf;
        bool addLate;
        // The expected log of the notification during which zero acts, followed by that of the
        // next one, where the change has settled.
        std::vector<std::string> first;
        std::vector<std::string> second;
    };
    Case const cases[] = {
        {"removes a later one", true, false, false, false, {"zero.ready", "ten2.ready"}, {"zero.ready", "ten2.ready"}},
        {"removes and destroys a later one", true, true, false, false, {"zero.ready", "ten2.ready"},
         {"zero.ready", "ten2.ready"}},
        {"removes itself", false, false, true, false, {"zero.ready", "ten.ready", "ten2.ready"},
         {"ten.ready", "ten2.ready"}},
        {"adds one", false, false, false, true, {"zero.ready", "ten.ready", "ten2.ready"},
         {"zero.ready", "late.ready", "ten.ready", "ten2.ready"}},
    };
    for (Case const& row : cases)
    {
        std::vector<std::string> log;
        ActingObserver zero(log, "zero", 0);
        // Held on the heap so that a row can destroy it in the middle of a notification.
        auto ten = std::make_unique<ActingObserver>(log, "ten", 10);
        ActingObserver ten2(log, "ten2", 10);
        // Order 5 places it between zero and the two observers with order 10, which is where the
        // second notification has to show it.
        ActingObserver late(log, "late", 5);
        SceneRegistry registry;
        for (ActingObserver* observer : {&zero, ten.get(), &ten2})
            registry.AddObserver(observer, SceneLifecycleStage{1});
        zero.act = [&]
        {
            if (row.removeTen && ten)
            {
                // Unregister before destroying: the registry was given a raw pointer and does not
                // own the observer.
                registry.RemoveObserver(ten.get());
                if (row.destroyTen)
                    ten.reset();
            }
            if (row.removeSelf)
                registry.RemoveObserver(&zero);
            if (row.addLate)
                registry.AddObserver(&late, SceneLifecycleStage{1});
            zero.act = nullptr;
        };
        Scene scene(core::DefaultAllocator(), u8"s");
        registry.Notify(SceneLifecycleStage{1}, scene);
        EXPECT_EQ(log, row.first) << row.what;
        log.clear();
        registry.Notify(SceneLifecycleStage{1}, scene);
        EXPECT_EQ(log, row.second) << row.what;
    }
}

TEST(SceneRegistryTest, ManagersAreDrivenInRegistrationOrderOnce)
{
    SceneRegistry registry;
    SceneManager a(core::DefaultAllocator());
    SceneManager b(core::DefaultAllocator());
    Journal journal;
    a.CreateScene(u8"a", true)->AddSystem<testing::RecordingSystem>(journal, "a");
    b.CreateScene(u8"b", true)->AddSystem<testing::RecordingSystem>(journal, "b");
    // b is registered before a, so registration order differs from creation order. The repeated b
    // and the null pointer do not count, leaving 2 managers.
    registry.RegisterManager(&b);
    registry.RegisterManager(&a);
    registry.RegisterManager(&b);
    registry.RegisterManager(nullptr);
    EXPECT_EQ(registry.ManagerCount(), 2u);
    // Drops what was recorded during setup, so that front() is the first entry written by the
    // update.
    journal.clear();
    registry.Update(FrameTime(0, 1, 1, 1, 0));
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.front(), "b.phase1");
    // If the second registration of b had counted, its phases would have run after those of a and
    // the last entry would be from b.
    EXPECT_EQ(journal.back(), "a.phase6");
    registry.UnregisterManager(&b);
    journal.clear();
    registry.Update(FrameTime(0, 1, 1, 1, 0));
    EXPECT_EQ(journal.front(), "a.phase1");
}

TEST(EntityRefReflection, IdAcceptsOnlyAGuid)
{
    RegisterEntityRefReflection();
    core::TypeInfo const& type = core::TypeOf<EntityRef>();
    ASSERT_STREQ(type.name, "EntityRef");
    EXPECT_STREQ(type.typeNamespace, "rtti::scene");
    // Fatal on failure, because the first property is read right after.
    ASSERT_EQ(type.propertyCount, 1u);
    core::PropertyInfo const& id = type.properties[0];
    EXPECT_STREQ(id.name, "id");
    EXPECT_EQ(id.type, &core::TypeOf<core::Guid>());
    EXPECT_EQ(id.flags, core::PropertyFlags::None);

    EntityRef reference(core::Guid(1, 2));
    // The instance wraps the address of the reference, so a set through it changes that very
    // object, even though the instance itself is const.
    core::Instance const self(&reference, &type);
    core::Variant const got = id.get(self);
    ASSERT_TRUE(got.Is<core::Guid>());
    EXPECT_EQ(*static_cast<core::Guid const*>(got.Data()), core::Guid(1, 2));
    // The text has the form of a GUID, yet it is not converted: the setter wants the exact type,
    // reports InvalidArgument and leaves the old id in place.
    core::Status const refused =
        id.set(self, core::Variant::From(core::BasicString<char8_t>(u8"00000000-0000-0000-0000-000000000003")));
    EXPECT_EQ(refused, static_cast<core::Status>(core::ErrorCode::InvalidArgument));
    EXPECT_EQ(reference.Id(), core::Guid(1, 2));
    EXPECT_EQ(id.set(self, core::Variant::From(core::Guid(3, 4))), 0);
    EXPECT_EQ(reference.Id(), core::Guid(3, 4));
    // Held by copy.
    core::Variant const copy = core::Variant::From(reference);
    reference.SetId(core::Guid());
    EXPECT_EQ(static_cast<EntityRef const*>(copy.Data())->Id(), core::Guid(3, 4));
}

} // namespace
} // namespace foundation::scene
