// What the character component records for the physics scene system, the
// character motion its manager offers, and the ids each manager hands back
// when a component goes away.
#include "Support/PhysicsScene.h"

#include <gtest/gtest.h>

namespace engine::physics::testing
{
namespace
{

using core::Float3;

// Each row runs one request on a fresh default component and then looks at its fields alone. No
// scene, manager or world exists in this test, so whatever a request does has to be visible in the
// component itself.
TEST(CharacterComponent, RequestsWriteTheirFields)
{
    struct Case
    {
        char const* what;
        // Plain function pointers, so the lambdas in the table cannot capture; everything they use
        // comes in through the argument.
        void (*request)(CharacterComponent&);
        bool (*check)(CharacterComponent const&);
    };
    Case const cases[] = {
        {"move walks on the ground plane and stops driving",
         [](CharacterComponent& c)
         {
             // Driving is switched on first, because it is off by default and the check for it
             // being off would otherwise prove nothing. The second argument of move lands in z:
             // move(3, -4) gives {3, 0, -4}.
             c.drive(1, 1, 1);
             c.move(3, -4);
         },
         [](CharacterComponent const& c) { return c.moveVelocity == Float3{3, 0, -4} && !c.driving; }},
        {"drive with three numbers",
         [](CharacterComponent& c) { c.drive(1, 2, 3); },
         [](CharacterComponent const& c) { return c.driveVelocity == Float3{1, 2, 3} && c.driving; }},
        {"drive with a vector",
         [](CharacterComponent& c) { c.drive(Float3{-1, 0.5f, 2}); },
         [](CharacterComponent const& c) { return c.driveVelocity == Float3{-1, 0.5f, 2} && c.driving; }},
        {"jump sets the speed only, the last call winning",
         [](CharacterComponent& c)
         {
             // The second speed replaces the first: the result is 6, not 11. The launch flag has
             // to stay off, which keeps a jump apart from a launch.
             c.jump(5);
             c.jump(6);
         },
         [](CharacterComponent const& c) { return c.jumpSpeed == 6.0f && !c.launchPending; }},
        {"launch",
         [](CharacterComponent& c) { c.launch(8); },
         [](CharacterComponent const& c) { return c.launchSpeed == 8.0f && c.launchPending && c.jumpSpeed == 0.0f; }},
        {"setPosition with three numbers, the last target winning",
         [](CharacterComponent& c)
         {
             // Targets are not queued or added up; {0, 10, 0} overwrites {1, 1, 1} whole.
             c.setPosition(1, 1, 1);
             c.setPosition(0, 10, 0);
         },
         [](CharacterComponent const& c) { return c.teleportTarget == Float3{0, 10, 0} && c.teleportPending; }},
        {"setPosition with a vector keeps drive mode",
         [](CharacterComponent& c)
         {
             // Unlike move, a teleport must leave the driving flag as it found it.
             c.drive(1, 0, 0);
             c.setPosition(Float3{4, 5, 6});
         },
         [](CharacterComponent const& c)
         { return c.teleportTarget == Float3{4, 5, 6} && c.teleportPending && c.driving; }},
    };
    for (Case const& item : cases)
    {
        // Built anew for each row, so a flag set by one request cannot satisfy the check of the
        // next.
        CharacterComponent character;
        item.request(character);
        EXPECT_TRUE(item.check(character)) << item.what;
        EXPECT_FALSE(character.character.IsValid()) << item.what << ": no world touched";
    }
}

TEST(CharacterComponent, ReportsReadTheLastStep)
{
    CharacterComponent character;
    EXPECT_FALSE(character.grounded()) << "in the air until its first step";
    // The starting value has to be one that does not count as grounded. Zero would report a
    // character on the ground before it had been stepped.
    EXPECT_EQ(character.groundState, 3);
    EXPECT_EQ(character.currentGroundNormal(), (Float3{0, 1, 0}));
    EXPECT_EQ(character.radius, 0.35f);
    EXPECT_EQ(character.halfHeight, 0.55f);

    struct Case
    {
        core::u8 state;
        bool grounded;
    };
    // Only state 0 is grounded. States 1 and 2 are tried as well, so a test for "anything but 3"
    // would fail here.
    for (Case const item : {Case{0, true}, Case{1, false}, Case{2, false}, Case{3, false}})
    {
        character.groundState = item.state;
        EXPECT_EQ(character.grounded(), item.grounded) << int(item.state);
    }
    // The two positions differ in every axis, so an accessor that read the previous one, or a
    // blend of both, would not return 1, 2, 3.
    character.currentPosition = {1, 2, 3};
    character.previousPosition = {9, 9, 9};
    character.velocity = {0.5f, 0, 0};
    EXPECT_EQ(character.positionX(), 1.0f);
    EXPECT_EQ(character.positionY(), 2.0f);
    EXPECT_EQ(character.positionZ(), 3.0f);
    EXPECT_EQ(character.currentVelocity(), (Float3{0.5f, 0, 0}));
}

TEST(CharacterComponentManager, MovesCharactersItHas)
{
    std::unique_ptr<Scene> scene = MakePhysicsScene();
    auto& characters = ManagerOf<CharacterComponentManager>(*scene);
    fscene::ISceneCharacterMotion* motion = characters.AsCharacterMotion();
    // The interface is the manager itself, not a separate object. The cast gives the address of
    // that base within the manager, which is what the returned pointer has to equal.
    ASSERT_EQ(motion, static_cast<fscene::ISceneCharacterMotion*>(&characters));
    EntityHandle const walker = scene->CreateEntity(u8"walker");
    EntityHandle const other = scene->CreateEntity(u8"other");
    characters.Add(walker).drive(1, 1, 1);

    EXPECT_TRUE(motion->HasCharacter(walker)) << "with or without a physics character";
    EXPECT_FALSE(motion->HasCharacter(other));
    // The height is dropped as in move: {1, 9, 2} is stored as {1, 0, 2}, and the drive mode set
    // above ends.
    motion->MoveCharacter(walker, {1, 9, 2});
    // Moving an entity without a character does nothing; it must not create the component on the
    // way.
    motion->MoveCharacter(other, {5, 5, 5});
    EXPECT_EQ(characters.Get(walker)->moveVelocity, (Float3{1, 0, 2}));
    EXPECT_FALSE(characters.Get(walker)->driving);
    EXPECT_FALSE(characters.HasComponent(other)) << "nothing added";
}

// Each manager once per case: the ids it hands to its releaser.
TEST(PhysicsReleasers, ARemovedComponentHandsItsIdOverOnce)
{
    struct Case
    {
        char const* what;
        bool releaser;
        bool valid;
        std::vector<core::u32> expected;
    };
    Case const cases[] = {
        {"a built object", true, true, {7}},
        {"nothing built", true, false, {}},
        {"no releaser", false, true, {}},
    };
    for (Case const& item : cases)
    {
        // Declared before the scene and so destroyed after it, since the managers in the scene
        // hold a pointer to it.
        CountingReleaser releaser;
        std::unique_ptr<Scene> scene = MakePhysicsScene();
        auto& bodies = ManagerOf<RigidBodyComponentManager>(*scene);
        auto& characters = ManagerOf<CharacterComponentManager>(*scene);
        auto& joints = ManagerOf<JointComponentManager>(*scene);
        if (item.releaser)
        {
            bodies.SetReleaser(&releaser);
            characters.SetReleaser(&releaser);
            joints.SetReleaser(&releaser);
        }
        EntityHandle const entity = scene->CreateEntity(u8"e");
        // One id serves all three managers because the releaser keeps a separate list for each
        // kind.
        core::u32 const id = item.valid ? 7u : foundation::physics::kInvalidPhysicsId;
        bodies.Add(entity).body.value = id;
        characters.Add(entity).character.value = id;
        joints.Add(entity).joint.value = id;

        // One by one, through the scene, then again.
        EXPECT_TRUE(scene->RemoveComponent(bodies, entity)) << item.what;
        EXPECT_TRUE(scene->RemoveComponent(characters, entity)) << item.what;
        EXPECT_TRUE(scene->RemoveComponent(joints, entity)) << item.what;
        // The components are already gone, so the results of these calls are not checked. A second
        // handover would show below as {7, 7} instead of {7}.
        scene->RemoveComponent(bodies, entity);
        scene->RemoveComponent(characters, entity);
        scene->RemoveComponent(joints, entity);
        EXPECT_EQ(releaser.bodies, item.expected) << item.what;
        EXPECT_EQ(releaser.characters, item.expected) << item.what;
        EXPECT_EQ(releaser.joints, item.expected) << item.what;
    }
}

TEST(PhysicsReleasers, DestroyingTheEntityReleasesWhatItHad)
{
    CountingReleaser releaser;
    std::unique_ptr<Scene> scene = MakePhysicsScene();
    auto& bodies = ManagerOf<RigidBodyComponentManager>(*scene);
    auto& characters = ManagerOf<CharacterComponentManager>(*scene);
    auto& joints = ManagerOf<JointComponentManager>(*scene);
    bodies.SetReleaser(&releaser);
    characters.SetReleaser(&releaser);
    joints.SetReleaser(&releaser);
    // Three different ids, so an id handed over through the wrong manager would show up in the
    // wrong list.
    EntityHandle const entity = scene->CreateEntity(u8"e");
    bodies.Add(entity).body.value = 3;
    characters.Add(entity).character.value = 4;
    joints.Add(entity).joint.value = 5;
    EntityHandle const bystander = scene->CreateEntity(u8"bystander");
    bodies.Add(bystander).body.value = 9;

    scene->DestroyEntityImmediate(entity);
    EXPECT_EQ(releaser.bodies, std::vector<core::u32>{3});
    EXPECT_EQ(releaser.characters, std::vector<core::u32>{4});
    EXPECT_EQ(releaser.joints, std::vector<core::u32>{5});
    EXPECT_EQ(bodies.Get(bystander)->body.value, 9u) << "the component moved into the hole keeps its body";

    // Destroying the managers releases nothing: the scene system owns what is left.
    releaser.bodies.clear();
    // The bystander still holds body 9 at this point, so an empty list means its id was held back,
    // not that there was nothing to release.
    scene.reset();
    EXPECT_TRUE(releaser.bodies.empty());
}

} // namespace
} // namespace engine::physics::testing
