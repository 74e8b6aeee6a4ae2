// The physics subsystem among the runtime subsystems: scenes it tracks from
// the scene lifecycle, contact listeners (also changed from inside a
// dispatch), debug drawing into the render subsystem's scene lists, and the
// feature's domain record.
#include "Engine/Domain/DomainModule.h"
#include "Engine/Physics/PhysicsScriptFacade.h"
#include "Engine/Physics/PhysicsSubsystem.h"
#include "Engine/Render/RenderSubsystem.h"
#include "Engine/Scene/SceneSubsystem.h"
#include "Foundation/Physics/Resource/PhysicsResource.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/Null/NullBackend.h"
#include "Foundation/Render/Debug/DebugDraw.h"
#include "Foundation/Runtime/SubsystemManager.h"
#include "Foundation/Scene/SceneComposition.h"
#include "Foundation/Scene/SceneManager.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Support/PhysicsRun.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace engine::physics::testing
{
namespace
{

namespace fscene = foundation::scene;
namespace rhi = foundation::rhi;
using DebugDraw = foundation::render::debug::DebugDraw;

// The runtime subsystems of a player: scenes composed with the physics
// domain's install function, the physics subsystem, and with `withRender`
// a render subsystem over the null device.
class PhysicsPlayer
{
public:
    // The scene subsystem is added first and physics last, so the composition and the registered
    // manager are in place before Init and Ready run on physics. The render subsystem, when
    // wanted, is added before physics too.
    explicit PhysicsPlayer(bool withRender)
    {
        scenes = subsystems.AddSubsystem<engine::scene::SceneSubsystem>();
        // Static, so the module pointer handed to Build stays valid after the constructor returns;
        // the array around it is just a local.
        static fscene::SceneModule const module(u8"physics", &AddPhysicsSceneManagers, nullptr, {});
        fscene::SceneModule const* modules[] = {&module};
        scenes->SetComposition(fscene::SceneComposition::Build({modules, 1}));
        scenes->RegisterManager(&manager);
        if (withRender)
        {
            // The || runs left to right, so a device is requested only from a backend that was
            // created. Failure aborts because gtest's ASSERT macros cannot be used in a
            // constructor.
            if (rhi::null::CreateNullBackend(m_backend, core::DefaultAllocator()) != core::ErrorCode::Ok ||
                m_backend->EnumerateAdapters()[0]->CreateDevice(rhi::DeviceDesc{}, m_device) != core::ErrorCode::Ok)
                std::abort();
            // With the variable unset the data folder is ./Data, relative to the working directory
            // of the test process.
            char const* root = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
            std::string const data = std::string(root != nullptr ? root : ".") + "/Data";
            m_files = std::make_unique<foundation::vfs::NativeFileSystem>(
                core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(data.data()), data.size()),
                core::DefaultAllocator());
            render = subsystems.AddSubsystem<engine::render::RenderSubsystem>(core::DefaultAllocator(), *m_device, 2,
                                                                             *m_files);
        }
        physics = subsystems.AddSubsystem<PhysicsSubsystem>();
        physics->Init();
        physics->Ready();
    }
    // Teardown goes from users to providers: physics is shut down while its scenes still exist,
    // then the scenes go, then the subsystems, and the device is destroyed before the backend that
    // made it.
    ~PhysicsPlayer()
    {
        physics->Shutdown();
        // Taking element 0 until the count reaches zero avoids walking a list that shrinks
        // underneath. The loop relies on DestroyImmediate lowering SceneCount before it returns.
        while (manager.SceneCount() > 0)
            manager.DestroyImmediate(manager.Scenes()[0].Get());
        // Called here and not left to the member destructors: those run in reverse order of
        // declaration, so m_files would be gone before subsystems, although the render subsystem
        // was handed a reference to it.
        subsystems.Dispose();
        if (m_device != nullptr)
            m_device->Destroy();
        if (m_backend != nullptr)
            m_backend->Destroy();
    }

    fscene::Scene& NewScene(char8_t const* name)
    {
        fscene::Scene* scene = manager.CreateScene(core::BasicStringView<char8_t>(name), true);
        // The same step length that Step passes to AdvanceTime, so one advance amounts to one
        // fixed step.
        scene->SetFixedTiming(kStep, 8);
        return *scene;
    }

    foundation::runtime::SubsystemManager subsystems{core::DefaultAllocator()};
    fscene::SceneManager manager{core::DefaultAllocator()};
    engine::scene::SceneSubsystem* scenes = nullptr;
    // Stays null in a player without rendering, so a test that may run without it checks before
    // asking for debug lines.
    engine::render::RenderSubsystem* render = nullptr;
    PhysicsSubsystem* physics = nullptr;

private:
    rhi::Backend* m_backend = nullptr;
    rhi::Device* m_device = nullptr;
    std::unique_ptr<foundation::vfs::NativeFileSystem> m_files;
};

// A box resting on a plane: the first steps give a contact.
EntityHandle BoxOnGround(fscene::Scene& scene)
{
    EntityHandle const ground = scene.CreateEntity(u8"Ground");
    RigidBodyComponent& plane = scene.GetSystem<RigidBodyComponentManager>()->Add(ground);
    plane.motion = MotionKind::Static;
    plane.layer = PhysicsLayer::Static;
    plane.shape = ShapeKind::Plane;
    EntityHandle const box = scene.CreateEntity(u8"Box");
    core::Transform local;
    // A default box has half extent 0.5, so a centre at y = 0.49 puts its bottom at -0.01,
    // slightly inside the plane. It touches in the first step and need not fall there first.
    local.position = {0.0f, 0.49f, 0.0f};
    scene.SetLocalTransform(box, local);
    scene.GetSystem<RigidBodyComponentManager>()->Add(box);
    return box;
}

// Transforms are updated before the time advance, so that positions a test has just set are
// resolved when the physics step reads them.
void Step(fscene::Scene& scene, int steps)
{
    for (int i = 0; i < steps; ++i)
    {
        scene.UpdateTransforms();
        scene.AdvanceTime(kStep);
    }
}

// Neither scene is started here: creation alone must put it in Systems(), in creation order.
TEST(PhysicsSubsystem, ScenesJoinWhenTheirSystemsAreReadyAndLeaveWhenDestroyed)
{
    PhysicsPlayer player(false);
    EXPECT_EQ(player.physics->UpdateOrder(), -600);
    fscene::Scene& first = player.NewScene(u8"first");
    fscene::Scene& second = player.NewScene(u8"second");
    ASSERT_EQ(player.physics->Systems().Size(), 2u);
    EXPECT_EQ(player.physics->Systems()[0].scene, &first);
    EXPECT_EQ(player.physics->Systems()[0].system, first.GetSystem<PhysicsSceneSystem>());
    EXPECT_EQ(player.physics->Systems()[1].scene, &second);
    std::vector<fscene::SceneSystem*> order;
    for (fscene::SceneSystem* system : first.OrderedSystems())
        order.push_back(system);
    // The three managers for bodies, colliders and joints and the one for characters come before
    // PhysicsSceneSystem, which is expected last. The comparison is by pointer and position, so a
    // swapped or additional system fails it.
    std::vector<fscene::SceneSystem*> const expected = {
        first.GetSystem<RigidBodyComponentManager>(), first.GetSystem<ColliderComponentManager>(),
        first.GetSystem<JointComponentManager>(), first.GetSystem<CharacterComponentManager>(),
        first.GetSystem<PhysicsSceneSystem>()};
    EXPECT_EQ(order, expected) << "the install function's order";

    // The list is checked straight after the call, so the entry has to be gone by the time
    // DestroyScene returns.
    player.manager.DestroyScene(&first);
    ASSERT_EQ(player.physics->Systems().Size(), 1u);
    EXPECT_EQ(player.physics->Systems()[0].scene, &second);
    // Passes if no entry for the destroyed scene is left behind; an update through a stale one
    // would touch freed memory.
    player.physics->Update(0.0f);
}

TEST(PhysicsSubsystem, ListenersAreKeptOnceAndHearEveryContactInRegistrationOrderInEveryScene)
{
    PhysicsPlayer player(false);
    std::vector<std::pair<int, EntityContact>> heard;
    // Both listeners append to one shared log under different tags, which is what makes the order
    // between them visible.
    RecordingListener a(&heard, 1);
    RecordingListener b(&heard, 2);
    RecordingListener never(&heard, 3);
    player.physics->RegisterContactListener(&a);
    player.physics->RegisterContactListener(&b);
    // Repeating a listener, registering null, and unregistering a stranger or null must all leave
    // the list alone, hence two entries after six calls.
    player.physics->RegisterContactListener(&a);
    player.physics->RegisterContactListener(nullptr);
    player.physics->UnregisterContactListener(&never);
    player.physics->UnregisterContactListener(nullptr);
    ASSERT_EQ(player.physics->ContactListeners().Size(), 2u);

    fscene::Scene& one = player.NewScene(u8"one");
    fscene::Scene& two = player.NewScene(u8"two");
    BoxOnGround(one);
    BoxOnGround(two);
    one.Start();
    two.Start();
    Step(one, 3);
    Step(two, 3);
    // Two scenes with at least one contact each, heard by two listeners, give at least 2 * 2 = 4
    // entries.
    ASSERT_GE(heard.size(), 4u);
    ASSERT_EQ(heard.size() % 2, 0u);
    std::set<fscene::Scene*> scenesHeard;
    // Entries come in pairs, tag 1 then tag 2, because one event goes to all listeners before the
    // next event is sent. Sending all events to one listener first would give 1, 1, 2, 2 for two
    // events and fail here.
    for (std::size_t i = 0; i < heard.size(); i += 2)
    {
        EXPECT_EQ(heard[i].first, 1) << i;
        EXPECT_EQ(heard[i + 1].first, 2) << i;
        EXPECT_EQ(heard[i].second.scene, heard[i + 1].second.scene);
        scenesHeard.insert(heard[i].second.scene);
    }
    EXPECT_EQ(scenesHeard, (std::set<fscene::Scene*>{&one, &two}));

    player.physics->UnregisterContactListener(&a);
    ASSERT_EQ(player.physics->ContactListeners().Size(), 1u);
    EXPECT_EQ(player.physics->ContactListeners()[0], &b);
}

// Unregisters itself at its first contact and registers `next`.
class HandingOverListener final : public IContactListener
{
public:
    HandingOverListener(PhysicsSubsystem& physics, IContactListener& next) : m_physics(physics), m_next(next) {}
    // Changes the listener list while the subsystem is walking it. The dispatch must therefore
    // cope with an entry vanishing at its current position and with a new one being appended.
    void OnContact(EntityContact const&) override
    {
        ++calls;
        m_physics.UnregisterContactListener(this);
        m_physics.RegisterContactListener(&m_next);
    }
    int calls = 0;

private:
    PhysicsSubsystem& m_physics;
    IContactListener& m_next;
};

// The changing listener sits between two others, so the test shows whether its removal makes the
// dispatch skip the one behind it or call anyone twice.
TEST(PhysicsSubsystem, AListenerMayUnregisterItselfAndRegisterAnotherInsideOnContact)
{
    PhysicsPlayer player(false);
    fscene::Scene& scene = player.NewScene(u8"scene");
    // Two boxes on the ground: one step gives at least two contact events.
    BoxOnGround(scene);
    EntityHandle const other = scene.CreateEntity(u8"Other");
    core::Transform local;
    // Three units from the first box, which is one unit wide, so the boxes touch the ground but
    // not each other.
    local.position = {3.0f, 0.49f, 0.0f};
    scene.SetLocalTransform(other, local);
    scene.GetSystem<RigidBodyComponentManager>()->Add(other);

    RecordingListener before;
    RecordingListener after;
    RecordingListener next;
    auto handing = std::make_unique<HandingOverListener>(*player.physics, next);
    player.physics->RegisterContactListener(&before);
    player.physics->RegisterContactListener(handing.get());
    player.physics->RegisterContactListener(&after);
    scene.Start();
    Step(scene, 1);
    // Just one step has run, so this count can be compared directly with everything the listeners
    // have heard so far.
    std::size_t const events = scene.GetSystem<PhysicsSceneSystem>()->Events().Size();
    ASSERT_GE(events, 2u);
    handing.reset(); // destroyed once it is out of the list: ASan sees any later call
    EXPECT_EQ(before.contacts.size(), events);
    EXPECT_EQ(after.contacts.size(), events) << "the one behind the removed entry heard every event";
    // The hand-over happens during the first event, which the new listener misses: with 2 events
    // it hears 1.
    EXPECT_EQ(next.contacts.size(), events - 1) << "the new listener hears from the next event on";
    std::vector<IContactListener*> const listeners(player.physics->ContactListeners().begin(),
                                                   player.physics->ContactListeners().end());
    EXPECT_EQ(listeners, (std::vector<IContactListener*>{&before, &after, &next})) << "closed up after the dispatch";
    Step(scene, 1);
    // The second step reaches both listeners equally, so the gap of one from the first step
    // neither grows nor closes.
    EXPECT_EQ(before.contacts.size(), next.contacts.size() + 1);
}

// Lines of the scene's depth-tested list: (from, to, colour).
struct DrawnLine
{
    core::Float3 from;
    core::Float3 to;
    core::u32 color;
};

// Vertices are stored two per line, and the first one's colour stands for the whole line. Testing
// i + 1 < Size() rather than i < Size() - 1 keeps an empty list from wrapping the unsigned size,
// and ignores an unpaired last vertex.
std::vector<DrawnLine> Lines(DebugDraw const& draw)
{
    std::vector<DrawnLine> lines;
    auto const& vertices = draw.LineVertices();
    for (core::usize i = 0; i + 1 < vertices.Size(); i += 2)
        lines.push_back({vertices[i].position, vertices[i + 1].position, vertices[i].color});
    return lines;
}

// Uses the renderer's own packing with alpha 1, so expected colours do not depend on the byte
// order of the packed value.
core::u32 Packed(float r, float g, float b)
{
    return foundation::render::debug::PackDebugColor(core::Color{r, g, b, 1.0f});
}

TEST(PhysicsSubsystem, DebugDrawingNeedsARenderSubsystemAndTheSceneSetting)
{
    struct Case
    {
        char const* label;
        bool withRender;
        bool debugDraw;
        bool drawn;
    };
    for (Case const c : {Case{"render and setting", true, true, true}, Case{"setting off", true, false, false},
                         Case{"no render subsystem", false, true, false}})
    {
        PhysicsPlayer player(c.withRender);
        fscene::Scene& scene = player.NewScene(u8"scene");
        scene.GetSystem<PhysicsSceneSystem>()->Settings().debugDraw = c.debugDraw;
        EntityHandle const box = scene.CreateEntity(u8"Box");
        core::Transform local;
        local.position = {0.0f, 5.0f, 0.0f};
        scene.SetLocalTransform(box, local);
        scene.GetSystem<RigidBodyComponentManager>()->Add(box);
        scene.Start();
        Step(scene, 2);
        // Puts the box back at the origin by hand. Update must write the simulated position over
        // it, so a y above 4 afterwards, from a start at 5, proves that interpolation ran.
        scene.SetLocalTransform(box, core::Transform());
        player.physics->Update(0.0f);
        EXPECT_GT(scene.GetLocalTransform(box).position.y, 4.0f) << c.label << ": interpolation runs regardless";
        // Without a render subsystem there is no line list to look at; getting through Update and
        // the position check is the whole case.
        if (player.render == nullptr)
            continue;
        std::size_t const lines = Lines(player.render->DebugScene(scene)).size();
        EXPECT_EQ(lines, c.drawn ? 12u : 0u) << c.label << ": a box is 12 edges";
    }
}

// Seven objects produce five colours: the ball shares the awake box's colour and the floor shares
// the wall's. Collecting into a set removes the repeats, so both a missing and an unexpected
// colour fail.
TEST(PhysicsSubsystem, EachShapeIsDrawnInItsColour)
{
    PhysicsPlayer player(true);
    fscene::Scene& scene = player.NewScene(u8"scene");
    PhysicsSceneSystem& system = *scene.GetSystem<PhysicsSceneSystem>();
    system.Settings().debugDraw = true;
    // With no gravity the walker and the loose bodies stay where they were placed, so the walker
    // is still in the air after two steps.
    system.Settings().gravity = {};
    auto& bodies = *scene.GetSystem<RigidBodyComponentManager>();
    // Callers space the objects 10 or more apart along x, which keeps them from touching and
    // changing each other's state.
    auto place = [&](char8_t const* name, float x)
    {
        EntityHandle const entity = scene.CreateEntity(core::BasicStringView<char8_t>(name));
        core::Transform local;
        local.position = {x, 0.0f, 0.0f};
        scene.SetLocalTransform(entity, local);
        return entity;
    };
    RigidBodyComponent& trigger = bodies.Add(place(u8"Trigger", 0.0f));
    trigger.isTrigger = true;
    // The trigger is static as well, yet its own colour is expected, so being a trigger has to win
    // over the motion kind.
    trigger.motion = MotionKind::Static;
    bodies.Add(place(u8"Wall", 10.0f)).motion = MotionKind::Static;
    bodies.Add(place(u8"Awake", 20.0f));
    RigidBodyComponent& sphere = bodies.Add(place(u8"Ball", 30.0f));
    sphere.shape = ShapeKind::Sphere;
    EntityHandle const walker = place(u8"Walker", 40.0f);
    scene.GetSystem<CharacterComponentManager>()->Add(walker);
    // A character standing on a plane far below the others.
    EntityHandle const floor = place(u8"Floor", 100.0f);
    core::Transform low = scene.GetLocalTransform(floor);
    low.position.y = -50.0f;
    scene.SetLocalTransform(floor, low);
    RigidBodyComponent& plane = bodies.Add(floor);
    plane.motion = MotionKind::Static;
    plane.layer = PhysicsLayer::Static;
    plane.shape = ShapeKind::Plane;
    plane.planeHalfExtent = 5.0f;
    EntityHandle const stander = place(u8"Stander", 100.0f);
    core::Transform standing = scene.GetLocalTransform(stander);
    // The plane lies at y = -50, so the character's origin goes to -49.1, close enough to count as
    // standing on it.
    standing.position.y = -50.0f + 0.9f;
    scene.SetLocalTransform(stander, standing);
    scene.GetSystem<CharacterComponentManager>()->Add(stander);
    scene.Start();
    Step(scene, 2);
    // Checked before the colours, so that a wrong placement is not mistaken for a drawing error.
    ASSERT_TRUE(scene.GetSystem<CharacterComponentManager>()->Get(stander)->grounded());
    player.physics->Update(0.0f);
    std::set<core::u32> colours;
    for (DrawnLine const& line : Lines(player.render->DebugScene(scene)))
        colours.insert(line.color);
    EXPECT_EQ(colours, (std::set<core::u32>{Packed(1.0f, 0.8f, 0.2f), Packed(0.4f, 0.6f, 1.0f),
                                            Packed(0.3f, 1.0f, 0.4f), Packed(0.9f, 0.5f, 0.9f),
                                            Packed(0.2f, 0.9f, 0.9f)}))
        << "trigger, static, awake, a character in the air and one on the ground";
}

// A grid has 21 lines in each direction, so 20 gaps span twice the drawn half size: 1000 is cut to
// 25 and gives 50 / 20 = 2.5, while 5 stays and gives 10 / 20 = 0.5.
TEST(PhysicsSubsystem, APlaneIsAGridOf42LinesOfAtMostHalfSize25)
{
    struct Case
    {
        float halfExtent;
        float drawnHalf;
        float spacing;
    };
    for (Case const c : {Case{1000.0f, 25.0f, 2.5f}, Case{5.0f, 5.0f, 0.5f}})
    {
        PhysicsPlayer player(true);
        fscene::Scene& scene = player.NewScene(u8"scene");
        scene.GetSystem<PhysicsSceneSystem>()->Settings().debugDraw = true;
        EntityHandle const ground = scene.CreateEntity(u8"Ground");
        RigidBodyComponent& plane = scene.GetSystem<RigidBodyComponentManager>()->Add(ground);
        plane.motion = MotionKind::Static;
        plane.layer = PhysicsLayer::Static;
        plane.shape = ShapeKind::Plane;
        plane.planeHalfExtent = c.halfExtent;
        scene.Start();
        // Drawing needs a started scene but no simulated step.
        player.physics->Update(0.0f);
        std::vector<DrawnLine> const lines = Lines(player.render->DebugScene(scene));
        ASSERT_EQ(lines.size(), 42u) << c.halfExtent;
        std::set<float> xs;
        for (DrawnLine const& line : lines)
        {
            EXPECT_EQ(line.color, Packed(0.4f, 0.6f, 1.0f));
            EXPECT_EQ(line.from.y, 0.0f);
            // Equal x at both ends picks the lines that run along z. The others span x from one
            // edge to the other and are left out.
            if (line.from.x == line.to.x)
            {
                xs.insert(line.from.x);
                EXPECT_NEAR(line.from.z, -c.drawnHalf, 1e-4f);
                EXPECT_NEAR(line.to.z, c.drawnHalf, 1e-4f);
            }
        }
        // 21 distinct x values among 42 lines leave 21 for the other direction. The set is sorted,
        // so begin() is the left edge and its successor lies one gap further.
        ASSERT_EQ(xs.size(), 21u);
        EXPECT_NEAR(*xs.begin(), -c.drawnHalf, 1e-4f);
        EXPECT_NEAR(*std::next(xs.begin()) - *xs.begin(), c.spacing, 1e-4f);
    }
}

TEST(PhysicsSubsystem, ABodyThatFallsAsleepTurnsGrey)
{
    PhysicsPlayer player(true);
    fscene::Scene& scene = player.NewScene(u8"scene");
    scene.GetSystem<PhysicsSceneSystem>()->Settings().debugDraw = true;
    EntityHandle const box = BoxOnGround(scene);
    scene.Start();
    DebugDraw& draw = player.render->DebugScene(scene);
    // Clears the list first, so that it holds a single update's lines. The last line is taken as
    // the box's, which relies on the box being drawn after the ground it was added behind. An
    // empty list gives 0, which matches neither expected colour.
    auto boxColour = [&]
    {
        draw.Clear();
        player.physics->Update(0.0f);
        std::vector<DrawnLine> const lines = Lines(draw);
        return lines.empty() ? 0u : lines.back().color;
    };
    Step(scene, 1);
    EXPECT_EQ(boxColour(), Packed(0.3f, 1.0f, 0.4f));
    // Steps until the body sleeps, for at most 600 steps or 10 simulated seconds. The assertion
    // after the loop tells falling asleep from running out of steps.
    for (int i = 0; i < 600 && scene.GetSystem<PhysicsSceneSystem>()->World()->IsActive(
                                   scene.GetSystem<RigidBodyComponentManager>()->Get(box)->body);
         ++i)
        Step(scene, 1);
    ASSERT_FALSE(scene.GetSystem<PhysicsSceneSystem>()->World()->IsActive(
        scene.GetSystem<RigidBodyComponentManager>()->Get(box)->body));
    EXPECT_EQ(boxColour(), Packed(0.5f, 0.6f, 0.5f));
}

TEST(PhysicsSubsystem, TheDomainRecordIsOneStaticRecordNamedPhysics)
{
    engine::DomainModule const& domain = PhysicsDomain();
    // Comparing addresses shows that repeated calls return the same object and not equal copies.
    EXPECT_EQ(&domain, &PhysicsDomain());
    EXPECT_EQ(domain.name, core::BasicStringView<char8_t>(u8"physics", 7));
    EXPECT_TRUE(domain.dependsOn.IsEmpty());
    // The record has to carry the very functions that the tests' own scenes are built with, so
    // both routes set up the same systems.
    EXPECT_EQ(domain.addSceneManagers, &AddPhysicsSceneManagers);
    EXPECT_EQ(domain.registerComponentReflection, &RegisterPhysicsComponentReflection);
    EXPECT_EQ(domain.registerScriptFacades, &RegisterPhysicsScriptFacade);
    ASSERT_EQ(domain.resources.Size(), 1u);
    EXPECT_EQ(domain.resources[0], &foundation::physics::kPhysicsResourceModule);
}

} // namespace
} // namespace engine::physics::testing
