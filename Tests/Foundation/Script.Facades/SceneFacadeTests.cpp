/*
 * Runs the script-side scene facades against real scenes and checks what they answer. The facades
 * hold weak references, so the tests cover them without a scene, with a living one and after it
 * has gone. One fixture owns a plain scene for look-ups, events and reflection; the other saves a
 * small authored scene as prefab bytes and spawns it into a live one. An emitted event waits on
 * the run's bus and reaches subscribers only at the drain. Reflection data is shared by the whole
 * process, so an extension made in one test can be seen by others.
 */
#include "Foundation/Messaging/EventBus.h"
#include "Foundation/Run/RunBase.h"
#include "Foundation/Scene/Resource/PrefabSpawn.h"
#include "Foundation/Scene/Resource/Support/PrefabWorld.h"
#include "Support/FacadeWorld.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace foundation::script
{
namespace
{

using core::Guid;
using core::String;
using core::Variant;

Scene FacadeOf(scene::Scene& scene)
{
    return Scene(scene::WeakSceneRef(&scene));
}

class SceneFacade : public ::testing::Test
{
protected:
    void SetUp() override { testing::RegisterFacadeTestTypes(); }

    // Declared before facade because members are initialised in order and facade's initialiser
    // dereferences this pointer. Holding it by unique_ptr lets a test end the scene early with
    // reset().
    std::unique_ptr<scene::Scene> world = std::make_unique<scene::Scene>(core::DefaultAllocator(), u8"level");
    Scene facade = FacadeOf(*world);
};

TEST_F(SceneFacade, AFacadeWithoutASceneIsNeutral)
{
    for (Scene const& empty : {Scene(), Scene(scene::WeakSceneRef(nullptr))})
    {
        EXPECT_TRUE(empty.name().IsEmpty());
        EXPECT_EQ(empty.entityCount(), 0u);
        EXPECT_FALSE(empty.find(String()).isValid());
        EXPECT_FALSE(empty.findByPath(String(u8"a")).isValid());
        EXPECT_FALSE(empty.createEntity().isValid());
        EXPECT_FALSE(empty.findEntity(Guid(1, 2)).isValid());
        EXPECT_FALSE(empty.spawn(Guid(1, 2), 0, 0, 0).isValid());
        EXPECT_FALSE(empty.prefabsHandle().spawn(Guid(1, 2), core::Float3{}).isValid());
        // These two calls return nothing to compare; they pass by coming back without a scene to
        // act on.
        empty.eventsHandle().emit(String(u8"nothing"));
        empty.destroyEntity(Entity());
    }
    EXPECT_EQ(ScenePrefabs().SceneRef().Value(), 0u);
    EXPECT_EQ(SceneEvents().SceneRef().Value(), 0u);
}

TEST_F(SceneFacade, LookupsByNamePathAndId)
{
    // Made first; its slot is freed and reused further down. With a scene present, an empty name
    // finds an entity whose name is empty.
    Entity const unnamed = facade.createEntity();
    EXPECT_TRUE(Entity::Equals(facade.find(String()), unnamed));
    Entity const a = facade.createEntity(String(u8"a"));
    Entity const b = facade.createEntity(String(u8"b"));
    b.setParent(a);
    EXPECT_TRUE(Entity::Equals(facade.find(String(u8"a")), a)) << "made at once, found at once";
    EXPECT_FALSE(facade.find(String(u8"A")).isValid());
    EXPECT_FALSE(facade.findByPath(String(u8"b")).isValid()) << "the first segment names a root";
    EXPECT_FALSE(facade.findByPath(String()).isValid());
    // An unnamed root exists at this point, yet neither an empty path nor a lone slash resolves to
    // it.
    EXPECT_FALSE(facade.findByPath(String(u8"/")).isValid());
    EXPECT_TRUE(Entity::Equals(facade.findByPath(String(u8"a/b")), b));
    EXPECT_TRUE(Entity::Equals(facade.findEntity(b.id()), b));
    EXPECT_FALSE(facade.findEntity(Guid()).isValid());
    EXPECT_EQ(facade.entityCount(), 3u);
    EXPECT_EQ(testing::Text(facade.name().View()), "level");

    // Slot order decides between equal names, however late the slot was reused.
    world->DestroyEntity(unnamed.Handle());
    Entity const later = facade.createEntity(String(u8"twin"));
    Entity const earlier = facade.createEntity(String(u8"twin"));
    // Guards the premise: if slots were handed out in another order, the look-up below would prove
    // nothing.
    ASSERT_LT(later.Handle().index, earlier.Handle().index);
    EXPECT_TRUE(Entity::Equals(facade.find(String(u8"twin")), later));
}

TEST_F(SceneFacade, DestroyOnlyTouchesItsOwnScene)
{
    scene::Scene other(core::DefaultAllocator(), u8"other");
    Entity const stranger(&other, other.CreateEntity(u8"stranger"));
    facade.destroyEntity(stranger);
    EXPECT_TRUE(stranger.isValid());
    Entity const mine = facade.createEntity(String(u8"mine"));
    facade.destroyEntity(mine);
    EXPECT_FALSE(mine.isValid());
}

TEST_F(SceneFacade, EventsAreQueuedOnTheRunsBus)
{
    // The scene has no run yet, so this is dropped and not held over for the run set below.
    facade.eventsHandle().emit(String(u8"noRun"));

    run::RunBase run(core::DefaultAllocator(), u8"game");
    world->SetRun(&run);
    std::vector<std::string> received;
    // The bus is keyed by the hash of the event name. The callback turns an i32 into its digits
    // and a missing payload into "empty"; another type shows up as "?" and fails the comparison.
    run.Events().Subscribe(core::StringHash(u8"opened"),
                           [&](Variant const& payload)
                           {
                               received.push_back(payload.Is<core::i32>()
                                                      ? std::to_string(*static_cast<core::i32 const*>(payload.Data()))
                                                      : (payload.IsEmpty() ? "empty" : "?"));
                           });
    SceneEvents const events = facade.eventsHandle();
    events.emit(String(u8"opened"));
    events.emit(String(u8"opened"), Variant::From<core::i32>(3));
    // An event with an empty name is not queued, so three emits leave two pending.
    events.emit(String(u8""), Variant::From<core::i32>(4));
    EXPECT_TRUE(received.empty()) << "nothing reaches subscribers during emit";
    EXPECT_EQ(run.Events().PendingCount(), 2u);
    run.Events().Drain();
    EXPECT_EQ(received, (std::vector<std::string>{"empty", "3"}));

    // Kept after the scene is gone, it publishes nothing.
    world->SetRun(nullptr);
    world.reset();
    // events was taken while the scene lived and outlasts it, so its weak reference has to notice
    // the loss.
    events.emit(String(u8"opened"));
    EXPECT_EQ(run.Events().PendingCount(), 0u);
}

TEST_F(SceneFacade, ReflectedMembersAndProperties)
{
    core::TypeInfo const& type = core::TypeOf<Scene>();
    EXPECT_STREQ(type.name, "Scene");
    EXPECT_STREQ(type.typeNamespace, "rtti::script");
    EXPECT_TRUE(type.triviallyCopyable);
    // The exact count and the fixed indices tie this test to the order of registration; adding a
    // method or moving one means changing them here.
    ASSERT_EQ(type.methodCount, 9u);
    EXPECT_STREQ(type.methods[0].name, "spawn");
    EXPECT_STREQ(type.methods[4].name, "createEntity");
    EXPECT_STREQ(type.methods[4].params[0].name, "name");
    // Features may have hung more properties on after these two.
    ASSERT_GE(type.propertyCount, 2u);
    EXPECT_STREQ(type.properties[0].name, "events");
    EXPECT_STREQ(type.properties[1].name, "prefabs");
    EXPECT_EQ(type.properties[0].type, &core::TypeOf<SceneEvents>());
    Variant owner = Variant::From(facade);
    core::Instance const self = core::ToInstance(owner);
    // Comparing the scene references shows that the handle read through reflection stands for the
    // same scene as the facade it came from.
    Variant const events = type.properties[0].get(self);
    ASSERT_TRUE(events.Is<SceneEvents>());
    EXPECT_EQ(static_cast<SceneEvents const*>(events.Data())->SceneRef().Value(), facade.SceneRef().Value());
    EXPECT_EQ(type.properties[1].set(self, Variant::From(ScenePrefabs())), 6);
    EXPECT_EQ(core::TypeOf<ScenePrefabs>().methodCount, 3u);
    EXPECT_EQ(core::TypeOf<SceneEvents>().methodCount, 2u);
}

// A feature's per-scene object hung on Scene, declared as the type it stands for.
struct Weather
{
    float rain = 0.25f;
};
Variant WeatherOf(Scene const& scene)
{
    static Weather weather;
    return scene.SceneRef().Get() != nullptr ? Variant::From(weather) : Variant();
}

TEST_F(SceneFacade, FeaturesExtendSceneWithReadOnlyProperties)
{
    // The second, identical call must change nothing. The count of three below is events, prefabs
    // and weather.
    ExtendScene<&WeatherOf, Weather>("weather");
    ExtendScene<&WeatherOf, Weather>("weather");
    core::TypeInfo const& type = core::TypeOf<Scene>();
    ASSERT_EQ(type.propertyCount, 3u) << "added once";
    core::PropertyInfo const& weather = type.properties[2];
    EXPECT_STREQ(weather.name, "weather");
    EXPECT_EQ(weather.type, &core::TypeOf<Weather>());
    EXPECT_EQ(weather.flags, core::PropertyFlags::ReadOnly);
    Variant owner = Variant::From(facade);
    Variant const value = weather.get(core::ToInstance(owner));
    ASSERT_TRUE(value.Is<Weather>()) << "the getter's Variant, not one around it";
    EXPECT_EQ(static_cast<Weather const*>(value.Data())->rain, 0.25f);
}

// ---- spawning through the scene's prefab spawner

class SceneFacadeSpawning : public scene::testing::PrefabWorld
{
protected:
    // The base fixture is set up first, since the rest builds on it. authored ends with this
    // method and only its bytes live on as the prefab. live is made last, when the prefab is
    // already there.
    void SetUp() override
    {
        PrefabWorld::SetUp();
        testing::RegisterFacadeTestTypes();
        scene::Scene authored(core::DefaultAllocator(), u8"crate");
        scene::testing::ComposeTestScene(authored);
        scene::EntityHandle const root = authored.CreateEntity(u8"crate");
        scene::EntityHandle const lid = authored.CreateEntity(u8"lid");
        authored.SetParent(lid, root);
        core::Transform scaled;
        // A scale other than 1 lets a test tell a kept prefab scale from a default one.
        scaled.scale = {3, 3, 3};
        authored.SetLocalTransform(root, scaled);
        AddPrefab(u8"crate", kCrate, PrefabBytes(authored, scene::SceneStreamEncoding::Binary));
        live = MakeScene();
    }
    // Undoes SetUp in reverse: the scene goes before the fixture it was made from.
    void TearDown() override
    {
        live.reset();
        PrefabWorld::TearDown();
    }

    static constexpr Guid kCrate{0xc4a7e, 1};
    std::unique_ptr<scene::Scene> live;
};

TEST_F(SceneFacadeSpawning, SpawnPlacesTheRootAndKeepsItsScale)
{
    Scene const facade = FacadeOf(*live);
    Entity const crate = facade.spawn(kCrate, 1, 2, 3);
    ASSERT_TRUE(crate.isValid());
    EXPECT_EQ(testing::Text(crate.name().View()), "crate");
    EXPECT_EQ(crate.position().y, 2.0f);
    EXPECT_EQ(crate.scale().x, 3.0f);
    EXPECT_EQ(crate.rotation().w, 1.0f);
    EXPECT_TRUE(crate.findChildByName(String(u8"lid")).isValid());

    // Already of unit length, as 0.36 + 0.64 = 1, so the y component can be compared unchanged.
    core::Quaternion const turned{0, 0.6f, 0, 0.8f};
    // The position counts in the parent's space. crate sits at z 3 with a scale of 3, so a world z
    // of 6 would read back as (6 - 3) / 3 = 1, not 6.
    Entity const second = facade.prefabsHandle().spawn(kCrate, core::Float3{4, 5, 6}, turned, crate);
    ASSERT_TRUE(second.isValid());
    EXPECT_TRUE(Entity::Equals(second.parent(), crate));
    EXPECT_EQ(second.rotation().y, 0.6f);
    EXPECT_EQ(second.position().z, 6.0f);
}

TEST_F(SceneFacadeSpawning, ParentsOfAnotherSceneOrGoneSpawnRoots)
{
    Scene const facade = FacadeOf(*live);
    scene::Scene other(core::DefaultAllocator(), u8"other");
    Entity const stranger(&other, other.CreateEntity(u8"stranger"));
    // An unusable parent does not stop the spawn: the prefab appears as a root and takes the
    // position as given.
    Entity const orphanOfStranger =
        facade.prefabsHandle().spawn(kCrate, core::Float3{7, 0, 0}, core::Quaternion::Identity, stranger);
    ASSERT_TRUE(orphanOfStranger.isValid());
    EXPECT_FALSE(orphanOfStranger.parent().isValid());
    EXPECT_EQ(orphanOfStranger.position().x, 7.0f);

    Entity const gone = facade.createEntity(String(u8"gone"));
    facade.destroyEntity(gone);
    Entity const orphan = facade.prefabsHandle().spawn(kCrate, core::Float3{}, core::Quaternion::Identity, gone);
    ASSERT_TRUE(orphan.isValid());
    EXPECT_FALSE(orphan.parent().isValid());
}

TEST_F(SceneFacadeSpawning, NothingIsSpawnedWithoutAPrefabOrASpawner)
{
    Scene const facade = FacadeOf(*live);
    // A failed spawn must leave no half-made entities behind, hence the count before and after.
    core::u32 const before = facade.entityCount();
    EXPECT_FALSE(facade.spawn(Guid(), 0, 0, 0).isValid());
    EXPECT_FALSE(facade.prefabsHandle().spawn(Guid(), core::Float3{}).isValid());
    EXPECT_FALSE(facade.spawn(Guid(0xdead, 0xbeef), 0, 0, 0).isValid()) << "a prefab that does not resolve";
    EXPECT_EQ(facade.entityCount(), before);

    // Built directly and not through MakeScene, so it has no spawner; kCrate itself does resolve
    // in the other tests.
    scene::Scene bare(core::DefaultAllocator(), u8"bare");
    EXPECT_FALSE(FacadeOf(bare).spawn(kCrate, 0, 0, 0).isValid()) << "no spawner";
    EXPECT_EQ(bare.EntityCount(), 0u);
}

} // namespace
} // namespace foundation::script
