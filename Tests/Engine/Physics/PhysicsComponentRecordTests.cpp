// The stored records of the four physics components: their keys and kinds
// in order, every stored field through both serializer forms with the
// runtime fields left at their defaults, the one data version each reader
// takes, the resource handles a read keeps or drops, and out-of-range enum
// bytes loading as stored.
#include "Support/EmptyResources.h"
#include "Support/PhysicsScene.h"
#include "Support/RecordedKeys.h"

#include <gtest/gtest.h>

namespace engine::physics::testing
{
namespace
{

using core::Guid;
using foundation::testing::RecordedKeys;

// Spells out the five entries a nested vector leaves in the recorder: for "halfExtents" they are
// "halfExtents{", "x:f32", "y:f32", "z:f32" and "}". The text has to match the recorder's own
// format exactly, as the lists are compared as strings.
std::vector<std::string> Vector3(char const* key)
{
    return {std::string(key) + "{", "x:f32", "y:f32", "z:f32", "}"};
}

// Flattens the groups in the order given, so an expected list can mix plain keys with the entries
// of Vector3 and still compare as one sequence.
std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (std::vector<std::string> const& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The key lists are compared in order, so swapping two fields fails just as renaming or retyping
// one does. A change to a stored record has to be made in its row here too, together with the
// version if that changes.
TEST(PhysicsComponentRecords, KeysAndKindsInTheirStoredOrder)
{
    std::unique_ptr<Scene> scene = MakePhysicsScene();
    EntityHandle const entity = scene->CreateEntity(u8"all");
    ManagerOf<RigidBodyComponentManager>(*scene).Add(entity);
    ManagerOf<ColliderComponentManager>(*scene).Add(entity);
    ManagerOf<CharacterComponentManager>(*scene).Add(entity);
    ManagerOf<JointComponentManager>(*scene).Add(entity);
    struct Case
    {
        char const* what;
        // The base class pointer lets one loop check all four managers through the interface they
        // share.
        fscene::ComponentManagerBase* manager;
        char const* id;
        core::u32 version;
        std::vector<std::string> keys;
    };
    Case const cases[] = {
        {"rigid body", &ManagerOf<RigidBodyComponentManager>(*scene), "physics.RigidBody", 3,
         Joined({{"motion:u8", "layer:u8", "shape:u8"},
                 Vector3("halfExtents"),
                 {"radius:f32", "halfHeight:f32", "planeHalfExtent:f32", "friction:f32", "restitution:f32",
                  "linearDamping:f32", "angularDamping:f32", "isTrigger:bool", "collisionGroup:u8",
                  "collisionShape:guid", "material:guid", "heightfield:guid", "continuousCollision:bool",
                  "mass:f32"}})},
        {"collider", &ManagerOf<ColliderComponentManager>(*scene), "physics.Collider", 2,
         Joined({{"shape:u8"},
                 Vector3("halfExtents"),
                 {"radius:f32", "halfHeight:f32", "planeHalfExtent:f32", "collisionShape:guid", "heightfield:guid"}})},
        {"character", &ManagerOf<CharacterComponentManager>(*scene), "physics.Character", 1,
         {"radius:f32", "halfHeight:f32", "maxSlopeDegrees:f32", "mass:f32", "maxStrength:f32", "stepUp:f32",
          "stepDown:f32"}},
        {"joint", &ManagerOf<JointComponentManager>(*scene), "physics.Joint", 1,
         Joined({{"kind:u8", "targetEntity:guid"},
                 Vector3("localAnchor"),
                 Vector3("localAxis"),
                 {"limitMin:f32", "limitMax:f32", "minDistance:f32", "maxDistance:f32", "motorEnabled:bool",
                  "motorTargetVelocity:f32", "motorLimit:f32"}})},
    };
    for (Case const& item : cases)
    {
        SCOPED_TRACE(item.what);
        EXPECT_EQ(foundation::testing::Text(item.manager->SerializationTypeId()), item.id);
        EXPECT_EQ(item.manager->ComponentType()->dataVersion, item.version);
        foundation::testing::KeyRecorder recorder;
        item.manager->WriteComponent(recorder, entity);
        // Stops the test here if nothing was written, because the next line reads the first entry.
        ASSERT_FALSE(recorder.entries.empty());
        // The version table comes before the fields and holds a single type. The vectors nested in
        // a record add no version entry of their own.
        EXPECT_EQ(recorder.entries[0], "dataVersions[1") << "one entry";
        EXPECT_EQ(recorder.Fields(), item.keys);
        // An entity without the component must write no keys at all, rather than a record full of
        // defaults.
        EXPECT_TRUE(RecordedKeys(*item.manager, scene->CreateEntity(u8"bare")).empty())
            << "nothing for an entity without one";
    }
}

// Carries only the serializer form as its parameter. Each TEST_P on it runs once per form listed
// in the instantiation at the end.
class PhysicsComponentForms : public ::testing::TestWithParam<Form>
{
};

// Fills one component of each kind, writes it, reads it into an empty entity of another scene and
// compares. A skipped field comes back at its default, so a new stored field needs a value here
// that differs from its default, or the loss would go unnoticed.
TEST_P(PhysicsComponentForms, StoredFieldsRoundTripAndRuntimeFieldsStartOver)
{
    std::unique_ptr<Scene> scene = MakePhysicsScene();
    EntityHandle const entity = scene->CreateEntity(u8"e");

    RigidBodyComponent& body = ManagerOf<RigidBodyComponentManager>(*scene).Add(entity);
    body.motion = MotionKind::Kinematic;
    body.layer = PhysicsLayer::Trigger;
    body.shape = ShapeKind::Capsule;
    body.halfExtents = {1, 2, 3};
    body.radius = 0.25f;
    body.halfHeight = 1.5f;
    body.planeHalfExtent = 40;
    body.friction = 0.9f;
    body.restitution = 0.3f;
    body.linearDamping = 0.2f;
    body.angularDamping = 0.4f;
    body.isTrigger = true;
    body.continuousCollision = true;
    body.mass = 12;
    body.collisionGroup = 17;
    // The three handles get different GUIDs, so reading one into the place of another would be
    // caught.
    body.collisionShape.SetGuid(Guid(4, 1));
    body.material.SetGuid(Guid(4, 2));
    body.heightfield.SetGuid(Guid(4, 3));
    // From here on the fields are runtime state. They are moved off their defaults on purpose:
    // finding the defaults after the read then shows that they were not stored.
    body.body.value = 9;
    body.bodyMotion = MotionKind::Dynamic;
    body.pendingImpulse = {1, 1, 1};
    body.hasPendingVelocity = true;
    body.active = true;
    body.currentPosition = {5, 5, 5};

    ColliderComponent& collider = ManagerOf<ColliderComponentManager>(*scene).Add(entity);
    collider.shape = ShapeKind::Heightfield;
    collider.halfExtents = {4, 5, 6};
    collider.radius = 2;
    collider.halfHeight = 3;
    collider.planeHalfExtent = 7;
    collider.collisionShape.SetGuid(Guid(4, 4));
    collider.heightfield.SetGuid(Guid(4, 5));

    CharacterComponent& character = ManagerOf<CharacterComponentManager>(*scene).Add(entity);
    character.radius = 0.5f;
    character.halfHeight = 0.75f;
    character.maxSlopeDegrees = 30;
    character.mass = 80;
    character.maxStrength = 250;
    character.stepUp = 0.2f;
    character.stepDown = 0.3f;
    // These three leave requests waiting on the component. They must not survive a load, or the
    // loaded character would start with a jump, a drive and a teleport nobody asked of it.
    character.jump(4);
    character.drive(1, 2, 3);
    character.setPosition(7, 8, 9);
    character.character.value = 3;
    // State 0 counts as grounded, so the loaded character reporting that it is not grounded proves
    // the state was left behind.
    character.groundState = 0;
    character.groundNormal = {1, 0, 0};

    JointComponent& joint = ManagerOf<JointComponentManager>(*scene).Add(entity);
    joint.kind = JointKind::Slider;
    // The target is stored as a GUID. No entity is created for it here, so the reference has to
    // come back by its id alone.
    joint.targetEntity = fscene::EntityRef(Guid(8, 1));
    joint.localAnchor = {0.5f, 1, 1.5f};
    joint.localAxis = {1, 0, 0};
    joint.limitMin = -2;
    joint.limitMax = 2;
    joint.minDistance = 0.5f;
    joint.maxDistance = 4;
    joint.motorEnabled = true;
    joint.motorTargetVelocity = 3;
    joint.motorLimit = 50;
    joint.joint.value = 6;
    joint.active = true;

    // A second scene, whose entity has no components yet. The read has to add each one itself, and
    // no value can be left over from the component that was written.
    std::unique_ptr<Scene> read = MakePhysicsScene();
    EntityHandle const again = read->CreateEntity(u8"again");
    // Both arrays list the managers in the same order; the loop pairs writer and reader by index,
    // so an entry added to one must go in the same place in the other.
    fscene::ComponentManagerBase* const managers[] = {
        &ManagerOf<RigidBodyComponentManager>(*scene), &ManagerOf<ColliderComponentManager>(*scene),
        &ManagerOf<CharacterComponentManager>(*scene), &ManagerOf<JointComponentManager>(*scene)};
    fscene::ComponentManagerBase* const readers[] = {
        &ManagerOf<RigidBodyComponentManager>(*read), &ManagerOf<ColliderComponentManager>(*read),
        &ManagerOf<CharacterComponentManager>(*read), &ManagerOf<JointComponentManager>(*read)};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ReadComponentBytes(GetParam(), WriteComponentBytes(GetParam(), *managers[i], entity), *readers[i],
                                     again),
                  core::ErrorCode::Ok)
            << i;

    RigidBodyComponent const& b = *ManagerOf<RigidBodyComponentManager>(*read).Get(again);
    EXPECT_EQ(b.motion, MotionKind::Kinematic);
    EXPECT_EQ(b.layer, PhysicsLayer::Trigger);
    EXPECT_EQ(b.shape, ShapeKind::Capsule);
    // One axis is enough to notice a mix-up here: with {1, 2, 3} written, z would read 1 or 2 if
    // it had been swapped with another.
    EXPECT_EQ(b.halfExtents.z, 3.0f);
    EXPECT_EQ(b.radius, 0.25f);
    EXPECT_EQ(b.halfHeight, 1.5f);
    EXPECT_EQ(b.planeHalfExtent, 40.0f);
    // Compared exactly in both forms. 0.9f has no exact decimal of one digit behind it, so the XML
    // text has to carry enough precision to give back the very same float.
    EXPECT_EQ(b.friction, 0.9f);
    EXPECT_EQ(b.restitution, 0.3f);
    EXPECT_EQ(b.linearDamping, 0.2f);
    EXPECT_EQ(b.angularDamping, 0.4f);
    EXPECT_TRUE(b.isTrigger);
    EXPECT_TRUE(b.continuousCollision);
    EXPECT_EQ(b.mass, 12.0f);
    EXPECT_EQ(b.collisionGroup, 17);
    EXPECT_EQ(b.collisionShape.GetGuid(), Guid(4, 1));
    EXPECT_EQ(b.material.GetGuid(), Guid(4, 2));
    EXPECT_EQ(b.heightfield.GetGuid(), Guid(4, 3));
    // The body id 9 written above is gone: a loaded component has no body until one is built for
    // it.
    EXPECT_FALSE(b.body.IsValid());
    // The motion the body was built with is runtime state and returns to Static, while the stored
    // motion next to it stays Kinematic.
    EXPECT_EQ(b.bodyMotion, MotionKind::Static);
    EXPECT_EQ(b.pendingImpulse.x, 0.0f);
    EXPECT_FALSE(b.hasPendingVelocity);
    EXPECT_FALSE(b.active);
    EXPECT_EQ(b.currentPosition.y, 0.0f);

    ColliderComponent const& c = *ManagerOf<ColliderComponentManager>(*read).Get(again);
    EXPECT_EQ(c.shape, ShapeKind::Heightfield);
    EXPECT_EQ(c.halfExtents.x, 4.0f);
    EXPECT_EQ(c.radius, 2.0f);
    EXPECT_EQ(c.halfHeight, 3.0f);
    EXPECT_EQ(c.planeHalfExtent, 7.0f);
    EXPECT_EQ(c.collisionShape.GetGuid(), Guid(4, 4));
    EXPECT_EQ(c.heightfield.GetGuid(), Guid(4, 5));

    CharacterComponent const& h = *ManagerOf<CharacterComponentManager>(*read).Get(again);
    EXPECT_EQ(h.radius, 0.5f);
    EXPECT_EQ(h.halfHeight, 0.75f);
    EXPECT_EQ(h.maxSlopeDegrees, 30.0f);
    EXPECT_EQ(h.mass, 80.0f);
    EXPECT_EQ(h.maxStrength, 250.0f);
    EXPECT_EQ(h.stepUp, 0.2f);
    EXPECT_EQ(h.stepDown, 0.3f);
    // The waiting jump of 4 is gone, as are the drive and the teleport checked next.
    EXPECT_EQ(h.jumpSpeed, 0.0f);
    EXPECT_FALSE(h.driving);
    EXPECT_FALSE(h.teleportPending);
    EXPECT_FALSE(h.character.IsValid());
    EXPECT_FALSE(h.grounded());
    // Back to pointing straight up, although {1, 0, 0} was set before the write.
    EXPECT_EQ(h.groundNormal.y, 1.0f);

    JointComponent const& j = *ManagerOf<JointComponentManager>(*read).Get(again);
    EXPECT_EQ(j.kind, JointKind::Slider);
    EXPECT_EQ(j.targetEntity.Id(), Guid(8, 1));
    EXPECT_EQ(j.localAnchor.z, 1.5f);
    EXPECT_EQ(j.localAxis.x, 1.0f);
    EXPECT_EQ(j.localAxis.y, 0.0f);
    EXPECT_EQ(j.limitMin, -2.0f);
    EXPECT_EQ(j.limitMax, 2.0f);
    EXPECT_EQ(j.minDistance, 0.5f);
    EXPECT_EQ(j.maxDistance, 4.0f);
    EXPECT_TRUE(j.motorEnabled);
    EXPECT_EQ(j.motorTargetVelocity, 3.0f);
    EXPECT_EQ(j.motorLimit, 50.0f);
    // As with the body and the character, the id and the active flag do not travel with the
    // record.
    EXPECT_FALSE(j.joint.IsValid());
    EXPECT_FALSE(j.active);
}

// Writes the same fields under version numbers 0 to 4 and expects one of them to load. Older
// numbers are refused just like newer ones, so there is no upgrade path for an old record: the
// rigid body reader takes 3 and turns down 2.
TEST_P(PhysicsComponentForms, ReadersTakeOnlyTheirOneVersion)
{
    std::unique_ptr<Scene> scene = MakePhysicsScene();
    EntityHandle const entity = scene->CreateEntity(u8"e");
    auto& bodies = ManagerOf<RigidBodyComponentManager>(*scene);
    auto& colliders = ManagerOf<ColliderComponentManager>(*scene);
    auto& characters = ManagerOf<CharacterComponentManager>(*scene);
    auto& joints = ManagerOf<JointComponentManager>(*scene);
    bodies.Add(entity);
    colliders.Add(entity);
    characters.Add(entity);
    joints.Add(entity);
    struct Case
    {
        char const* what;
        fscene::ComponentManagerBase* manager;
        // Writes the bare fields without a version, so that the loop below can put a version of
        // its choice in front of them.
        RecordBody fields;
        core::u32 accepted;
    };
    // Each lambda looks its component up again on every call instead of keeping a reference, as
    // the loop reads records back into the same entity between the calls. The fields have the
    // current layout each time, so a refusal can only come from the number.
    Case const cases[] = {
        {"rigid body", &bodies, [&](core::ISerializer& s) { Serialize(s, *bodies.Get(entity)); }, 3},
        {"collider", &colliders, [&](core::ISerializer& s) { Serialize(s, *colliders.Get(entity)); }, 2},
        {"character", &characters, [&](core::ISerializer& s) { Serialize(s, *characters.Get(entity)); }, 1},
        {"joint", &joints, [&](core::ISerializer& s) { Serialize(s, *joints.Get(entity)); }, 1},
    };
    // The range goes past every accepted version on both sides: 0 lies below the lowest, which is
    // 1, and 4 above the highest, which is 3. It has to grow when a version reaches 4.
    for (Case const& item : cases)
        for (core::u32 version = 0; version <= 4; ++version)
        {
            core::TypeInfo const& stored = TypeAtVersion(*item.manager->ComponentType(), version);
            std::string const bytes = WriteBytes(GetParam(),
                                                 [&](core::ISerializer& serializer)
                                                 {
                                                     // Opens the version scope that the pop below closes;
                                                     // the fields have to be written between the two.
                                                     core::BeginVersionedPayload(serializer, stored);
                                                     item.fields(serializer);
                                                     serializer.PopVersionScope();
                                                 });
            // For the collider, version 2 gives Ok while 0, 1, 3 and 4 give NotSupported.
            EXPECT_EQ(ReadComponentBytes(GetParam(), bytes, *item.manager, entity),
                      version == item.accepted ? core::ErrorCode::Ok : core::ErrorCode::NotSupported)
                << item.what << " version " << version;
        }
}

// Reads over a component that is already there and bound. A handle whose GUID stays the same keeps
// its binding, while one that gets a new GUID loses it, so loading a record again does not unbind
// what has not changed.
TEST_P(PhysicsComponentForms, AnUnchangedGuidKeepsItsHandleAndAnotherUnbinds)
{
    // Comes before the scene so that it is destroyed after the components whose handles were bound
    // through it.
    foundation::testing::EmptyResources resources;
    std::unique_ptr<Scene> scene = MakePhysicsScene();
    auto& bodies = ManagerOf<RigidBodyComponentManager>(*scene);
    EntityHandle const entity = scene->CreateEntity(u8"held");
    EntityHandle const other = scene->CreateEntity(u8"other");
    bodies.Add(entity);
    bodies.Add(other);
    // Both entities name the same shape, (6, 1), but different materials, (6, 2) and (6, 3).
    // Reading the record of one into the other therefore changes exactly one of these two GUIDs.
    bodies.Get(entity)->collisionShape.SetGuid(Guid(6, 1));
    bodies.Get(entity)->material.SetGuid(Guid(6, 2));
    bodies.Get(other)->collisionShape.SetGuid(Guid(6, 1));
    bodies.Get(other)->material.SetGuid(Guid(6, 3));
    bodies.ResolveResources(resources.Manager());
    // Without a binding to begin with, the checks for a kept or lost one below would say nothing,
    // so the test stops here.
    ASSERT_TRUE(bodies.Get(entity)->collisionShape.IsBound());
    ASSERT_TRUE(bodies.Get(entity)->material.IsBound());

    // Its own record again: every GUID unchanged.
    ASSERT_EQ(ReadComponentBytes(GetParam(), WriteComponentBytes(GetParam(), bodies, entity), bodies, entity),
              core::ErrorCode::Ok);
    EXPECT_TRUE(bodies.Get(entity)->collisionShape.IsBound());
    EXPECT_TRUE(bodies.Get(entity)->material.IsBound());

    // The other's record: the same shape, another material.
    ASSERT_EQ(ReadComponentBytes(GetParam(), WriteComponentBytes(GetParam(), bodies, other), bodies, entity),
              core::ErrorCode::Ok);
    RigidBodyComponent const& after = *bodies.Get(entity);
    EXPECT_TRUE(after.collisionShape.IsBound());
    EXPECT_FALSE(after.material.IsBound()) << "unbound until the next resolve";
    // The new GUID is taken over even though nothing is bound to it yet; the next resolve works
    // from it.
    EXPECT_EQ(after.material.GetGuid(), Guid(6, 3));
}

// The readers do no range check on enum bytes: they neither fail nor replace a value without a
// name. Code that switches on these enums can therefore meet such values in a loaded component and
// has to cope with them.
TEST_P(PhysicsComponentForms, EnumBytesOutOfRangeLoadAsStored)
{
    std::unique_ptr<Scene> scene = MakePhysicsScene();
    EntityHandle const entity = scene->CreateEntity(u8"odd");
    auto& bodies = ManagerOf<RigidBodyComponentManager>(*scene);
    auto& colliders = ManagerOf<ColliderComponentManager>(*scene);
    auto& joints = ManagerOf<JointComponentManager>(*scene);
    RigidBodyComponent& body = bodies.Add(entity);
    body.shape = static_cast<ShapeKind>(9);
    // 200 is far from any small enumerator yet still fits the single byte the record has for it.
    body.motion = static_cast<MotionKind>(200);
    colliders.Add(entity).shape = static_cast<ShapeKind>(9);
    joints.Add(entity).kind = static_cast<JointKind>(7);

    std::unique_ptr<Scene> read = MakePhysicsScene();
    EntityHandle const again = read->CreateEntity(u8"again");
    // A failed read would leave no component to look at, so each of the three reads has to succeed
    // before the checks below follow the pointers.
    ASSERT_EQ(ReadComponentBytes(GetParam(), WriteComponentBytes(GetParam(), bodies, entity),
                                 ManagerOf<RigidBodyComponentManager>(*read), again),
              core::ErrorCode::Ok);
    ASSERT_EQ(ReadComponentBytes(GetParam(), WriteComponentBytes(GetParam(), colliders, entity),
                                 ManagerOf<ColliderComponentManager>(*read), again),
              core::ErrorCode::Ok);
    ASSERT_EQ(ReadComponentBytes(GetParam(), WriteComponentBytes(GetParam(), joints, entity),
                                 ManagerOf<JointComponentManager>(*read), again),
              core::ErrorCode::Ok);
    // Cast to int so that a failure prints the number; a byte could be printed as a character.
    EXPECT_EQ(static_cast<int>(ManagerOf<RigidBodyComponentManager>(*read).Get(again)->shape), 9);
    EXPECT_EQ(static_cast<int>(ManagerOf<RigidBodyComponentManager>(*read).Get(again)->motion), 200);
    EXPECT_EQ(static_cast<int>(ManagerOf<ColliderComponentManager>(*read).Get(again)->shape), 9);
    EXPECT_EQ(static_cast<int>(ManagerOf<JointComponentManager>(*read).Get(again)->kind), 7);
}

// Covers the two steps that bind resources: collecting the GUIDs still unbound, then resolving
// them. Components marked as leaving are passed over by the collecting but stay in place until
// they are removed.
TEST(PhysicsComponentReferences, CollectedInReflectedOrderOnceAndBoundWithoutLeavingComponents)
{
    foundation::testing::EmptyResources resources;
    std::unique_ptr<Scene> scene = MakePhysicsScene();
    auto& bodies = ManagerOf<RigidBodyComponentManager>(*scene);
    auto& colliders = ManagerOf<ColliderComponentManager>(*scene);
    // Managers can be found by the reflected type of their component alone, and the lookup has to
    // return the very instance that the typed access gives.
    EXPECT_EQ(scene->FindManagerByComponentType(core::TypeOf<RigidBodyComponent>()), &bodies);
    EXPECT_EQ(scene->FindManagerByComponentType(core::TypeOf<ColliderComponent>()), &colliders);

    EntityHandle const first = scene->CreateEntity(u8"first");
    EntityHandle const second = scene->CreateEntity(u8"second");
    EntityHandle const leaving = scene->CreateEntity(u8"leaving");
    for (EntityHandle entity : {first, second, leaving})
        bodies.Add(entity);
    // Set in the reverse of the expected order, with GUID numbers that rise in the expected one.
    // The list can then only come out sorted if it follows the reflected fields and not the order
    // of these calls.
    bodies.Get(first)->material.SetGuid(Guid(2, 3));
    bodies.Get(first)->collisionShape.SetGuid(Guid(2, 2));
    bodies.Get(first)->heightfield.SetGuid(Guid(2, 1));
    // The same shape as on the first entity, to show that a GUID used twice is listed once.
    bodies.Get(second)->collisionShape.SetGuid(Guid(2, 2));
    bodies.Get(second)->material.SetGuid(Guid(2, 4));
    // No other component uses (2, 9), so its absence from the list shows that the leaving
    // component was skipped.
    bodies.Get(leaving)->collisionShape.SetGuid(Guid(2, 9));
    ColliderComponent& collider = colliders.Add(first);
    collider.heightfield.SetGuid(Guid(3, 2));
    collider.collisionShape.SetGuid(Guid(3, 1));
    ASSERT_TRUE(bodies.MarkLeaving(leaving));

    core::Array<Guid> found;
    // Both calls append to one array. The first body gives (2, 1), (2, 2) and (2, 3); the second
    // adds only (2, 4), as its shape is already there and its heightfield is nil; the collider
    // then adds (3, 1) and (3, 2).
    bodies.CollectUnboundReferences(found);
    colliders.CollectUnboundReferences(found);
    // Copied into a standard vector so that it can be compared with the expected list in one go.
    std::vector<Guid> const listed(found.begin(), found.end());
    EXPECT_EQ(listed, (std::vector<Guid>{Guid(2, 1), Guid(2, 2), Guid(2, 3), Guid(2, 4), Guid(3, 1), Guid(3, 2)}))
        << "heightfield, collisionShape, material; collider: collisionShape, heightfield";

    bodies.ResolveResources(resources.Manager());
    EXPECT_TRUE(bodies.Get(first)->heightfield.IsBound());
    EXPECT_TRUE(bodies.Get(second)->material.IsBound());
    EXPECT_FALSE(bodies.Get(second)->heightfield.IsBound()) << "a nil GUID stays unbound";
    // Marking did not take the component away; this call does, and it still works on one that is
    // leaving.
    bodies.RemoveComponent(leaving);
    EXPECT_FALSE(bodies.HasComponent(leaving));
}

// Runs every test of the fixture for XML and for binary. The name function puts the form into the
// test name, so a failure shows at once which of the two broke.
INSTANTIATE_TEST_SUITE_P(Forms, PhysicsComponentForms, ::testing::Values(Form::Xml, Form::Binary),
                         [](::testing::TestParamInfo<Form> const& info) { return FormName(info.param); });

} // namespace
} // namespace engine::physics::testing
