// The reflected form of the physics components: the five records (settings,
// attributes, methods, properties with their "visibleWhen"), the four
// enumerations, what the property accessors take and refuse, and the
// character's method parameters by name.
#include "Engine/Physics/PhysicsSceneSettings.h"
#include "Foundation/Script.Facades/Entity.h"
#include "Support/PhysicsScene.h"
#include "Support/ReflectionLines.h"

#include <cstring>
#include <gtest/gtest.h>

namespace engine::physics::testing
{
namespace
{

using core::ErrorCode;
using core::TypeInfo;
using core::Variant;
using foundation::testing::Describe;
using foundation::testing::Read;
using foundation::testing::Write;

// Wraps an error code in the Status type that Write returns, so expectations can compare the two
// directly.
core::Status Status(ErrorCode code)
{
    return core::detail::ToStatus(code);
}

// Concatenates the groups in order, which lets an expected record be spelled as header, access
// methods and own members. Order counts, because the result is compared element by element with
// what Describe gives.
std::vector<std::string> Join(std::vector<std::vector<std::string>> const& parts)
{
    std::vector<std::string> all;
    for (std::vector<std::string> const& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The three static methods that the rigid body and the character list between their attributes and
// their own members. Only the return type of the first two differs: for "RigidBodyComponent" the
// first line is "static of(Entity) -> RigidBodyComponent".
std::vector<std::string> Access(char const* type)
{
    return {std::string("static of(Entity) -> ") + type, std::string("static addTo(Entity) -> ") + type,
            "static removeFrom(Entity) -> bool"};
}

core::Float3 Float3Of(Variant const& value)
{
    EXPECT_TRUE(value.Is<core::Float3>());
    // The type is tested again because EXPECT_TRUE records a failure and lets the function run on.
    // Without the second test a Variant of another type would have its bytes read as a Float3.
    return value.Is<core::Float3>() ? *static_cast<core::Float3 const*>(value.Data()) : core::Float3{};
}

class PhysicsReflection : public ::testing::Test
{
protected:
    // Runs once, before the first test of the fixture, so the tests can look up TypeInfo without
    // registering anything themselves.
    static void SetUpTestSuite() { RegisterPhysicsComponentReflection(); }
};

// Compares whole lists of lines, so an added, renamed or reordered member fails here and the list
// must change with the record. A "visibleWhen" line belongs to the property above it.
TEST_F(PhysicsReflection, TheFiveRecords)
{
    struct Case
    {
        TypeInfo const& type;
        std::vector<std::string> expected;
    };
    // The numbers after "shape=" and "kind=" are the enumeration values that TheFourEnumerations
    // pins. So "shape=1,2" shows the radius for Sphere and Capsule, and "kind=2,3" shows the axis
    // for Hinge and Slider. The rigid body lists collisionShape without a condition, while the
    // collider ties it to shape 3, Cooked. Renumbering an enumeration therefore means revisiting
    // these conditions.
    Case const cases[] = {
        {core::TypeOf<RigidBodyComponent>(),
         Join({{"RigidBodyComponent v3 min0 byref", "displayName=Rigid Body", "category=Physics",
                "description=Makes the entity a physics body, static, kinematic or dynamic, with a collision shape."},
               Access("RigidBodyComponent"),
               {".motion", ".layer", ".shape", ".halfExtents", "  visibleWhen=shape=0", ".radius",
                "  visibleWhen=shape=1,2", ".halfHeight", "  visibleWhen=shape=2", ".planeHalfExtent",
                "  visibleWhen=shape=4", ".heightfield", "  visibleWhen=shape=5", ".friction", ".restitution",
                ".linearDamping", ".angularDamping", ".isTrigger", ".continuousCollision", ".mass",
                ".collisionGroup", ".collisionShape", ".material"}})},
        {core::TypeOf<ColliderComponent>(),
         {"ColliderComponent v2 min0", "displayName=Collider", "category=Physics",
          "description=Adds an extra collision shape to the nearest ancestor's rigid body.", ".shape", ".halfExtents",
          "  visibleWhen=shape=0", ".radius", "  visibleWhen=shape=1,2", ".halfHeight", "  visibleWhen=shape=2",
          ".planeHalfExtent", "  visibleWhen=shape=4", ".collisionShape", "  visibleWhen=shape=3", ".heightfield",
          "  visibleWhen=shape=5"}},
        {core::TypeOf<CharacterComponent>(),
         Join({{"CharacterComponent v1 min0 byref value", "displayName=Character", "category=Physics",
                "description=Moves the entity as a capsule character that walks slopes and steps, jumps and pushes "
                "bodies."},
               Access("CharacterComponent"),
               {"move(float, float) -> none", "drive(float, float, float) -> none", "drive(Float3) -> none",
                "jump(float) -> none", "launch(float) -> none", "setPosition(float, float, float) -> none",
                "setPosition(Float3) -> none", "const grounded() -> bool", "const positionX() -> float",
                "const positionY() -> float", "const positionZ() -> float"},
               {".radius", ".halfHeight", ".maxSlopeDegrees", ".mass", ".maxStrength", ".stepUp", ".stepDown",
                ".velocity flagged", ".groundNormal flagged"}})},
        {core::TypeOf<JointComponent>(),
         {"JointComponent v1 min0 value", "displayName=Joint", "category=Physics",
          "description=Connects the entity's rigid body to another body or the world: fixed, point, hinge, slider or "
          "distance.",
          ".kind", ".targetEntity", ".localAnchor", ".localAxis", "  visibleWhen=kind=2,3", ".limitMin",
          "  visibleWhen=kind=2,3", ".limitMax", "  visibleWhen=kind=2,3", ".minDistance", "  visibleWhen=kind=4",
          ".maxDistance", "  visibleWhen=kind=4", ".motorEnabled", "  visibleWhen=kind=2,3", ".motorTargetVelocity",
          "  visibleWhen=motorEnabled", ".motorLimit", "  visibleWhen=motorEnabled"}},
        {core::TypeOf<PhysicsSceneSettings>(),
         {"PhysicsSceneSettings v0 min0", "displayName=Physics", ".gravity", ".collisionSteps", ".debugDraw"}},
    };
    for (Case const& item : cases)
    {
        SCOPED_TRACE(item.type.name);
        // The expected lines carry the bare type name only, so the namespace needs a check of its
        // own.
        EXPECT_STREQ(item.type.typeNamespace, kReflectionNamespace);
        EXPECT_EQ(Describe(item.type), item.expected);
    }
}

// The record lines above name the properties but not their types, so a property bound to the wrong
// type would pass there and fail here.
TEST_F(PhysicsReflection, PropertiesHaveTheirFieldTypes)
{
    struct Case
    {
        TypeInfo const& owner;
        char const* property;
        TypeInfo const& type;
    };
    Case const cases[] = {
        {core::TypeOf<RigidBodyComponent>(), "motion", core::TypeOf<MotionKind>()},
        {core::TypeOf<RigidBodyComponent>(), "layer", core::TypeOf<PhysicsLayer>()},
        {core::TypeOf<RigidBodyComponent>(), "shape", core::TypeOf<ShapeKind>()},
        {core::TypeOf<RigidBodyComponent>(), "collisionGroup", core::TypeOf<core::u8>()},
        {core::TypeOf<RigidBodyComponent>(), "heightfield",
         core::TypeOf<foundation::resource::Ref<foundation::heightfield::Heightfield>>()},
        {core::TypeOf<RigidBodyComponent>(), "material",
         core::TypeOf<foundation::resource::Ref<foundation::physics::PhysicalMaterial>>()},
        {core::TypeOf<ColliderComponent>(), "collisionShape",
         core::TypeOf<foundation::resource::Ref<foundation::physics::CollisionShape>>()},
        {core::TypeOf<CharacterComponent>(), "velocity", core::TypeOf<core::Float3>()},
        {core::TypeOf<JointComponent>(), "kind", core::TypeOf<JointKind>()},
        {core::TypeOf<JointComponent>(), "targetEntity", core::TypeOf<fscene::EntityRef>()},
    };
    // Compares addresses, not names: a property must point at the very TypeInfo that TypeOf
    // returns for its type.
    for (Case const& item : cases)
        EXPECT_EQ(foundation::testing::PropertyOf(item.owner, item.property).type, &item.type)
            << item.owner.name << "." << item.property;
}

TEST_F(PhysicsReflection, TheFourEnumerations)
{
    struct Case
    {
        TypeInfo const& type;
        char const* name;
        std::vector<std::string> values;
    };
    Case const cases[] = {
        {core::TypeOf<MotionKind>(), "MotionKind", {"Static", "Kinematic", "Dynamic"}},
        {core::TypeOf<PhysicsLayer>(), "PhysicsLayer", {"Static", "Dynamic", "Kinematic", "Trigger"}},
        {core::TypeOf<ShapeKind>(), "ShapeKind", {"Box", "Sphere", "Capsule", "Cooked", "Plane", "Heightfield"}},
        {core::TypeOf<JointKind>(), "JointKind", {"Fixed", "Point", "Hinge", "Slider", "Distance"}},
    };
    for (Case const& item : cases)
    {
        SCOPED_TRACE(item.name);
        EXPECT_STREQ(item.type.name, item.name);
        EXPECT_STREQ(item.type.typeNamespace, kReflectionNamespace);
        // The one-byte size is what makes the number 259 end up as 3 in
        // EnumPropertiesTakeNumbersAndRefuseText.
        EXPECT_EQ(item.type.size, 1u);
        // Stops the test on a mismatch, since the loop below indexes the expected names by the
        // reflected count and would run past their end.
        ASSERT_EQ(item.type.enumValueCount, item.values.size());
        for (core::u32 i = 0; i < item.type.enumValueCount; ++i)
        {
            EXPECT_STREQ(item.type.enumValues[i].name, item.values[i].c_str());
            // The values must run from 0 without gaps in the listed order, so Heightfield, sixth
            // in ShapeKind, is 5.
            EXPECT_EQ(item.type.enumValues[i].value, static_cast<core::i64>(i));
        }
    }
    // The two enumerations order their names differently: Kinematic is 1 as a motion but 2 as a
    // layer, and Dynamic is 2 as a motion but 1 as a layer. Casting one to the other would swap
    // the two.
    EXPECT_EQ(static_cast<int>(PhysicsLayer::Dynamic), 1);
    EXPECT_EQ(static_cast<int>(PhysicsLayer::Kinematic), 2);
    EXPECT_EQ(static_cast<int>(MotionKind::Kinematic), 1);
}

// A number written to an enum property is cut to an integer and its low byte is stored with no
// range check, while text and bool are refused and leave the field alone.
TEST_F(PhysicsReflection, EnumPropertiesTakeNumbersAndRefuseText)
{
    RigidBodyComponent body;
    ColliderComponent collider;
    JointComponent joint;
    struct Case
    {
        char const* what;
        core::Status status;
        int stored;
    };
    // Elements of a braced list are evaluated from left to right, so in each row the Write has
    // finished before the field is read into "stored". Swapping the two members would record the
    // value from before the write.
    Case const cases[] = {
        {"motion 2.9", Write(body, "motion", Variant::From(2.9)), static_cast<int>(body.motion)},
        {"layer i64 259", Write(body, "layer", Variant::From(core::i64{259})), static_cast<int>(body.layer)},
        {"shape as a ShapeKind", Write(body, "shape", Variant::From(ShapeKind::Plane)), static_cast<int>(body.shape)},
        {"collider shape 5.5", Write(collider, "shape", Variant::From(5.5)), static_cast<int>(collider.shape)},
        {"joint kind i64 7", Write(joint, "kind", Variant::From(core::i64{7})), static_cast<int>(joint.kind)},
    };
    // 2.9 loses its fraction and gives 2; 259 is 0x103, whose low byte is 3; Plane is 4; 5.5 gives
    // 5; and 7 is kept although the last JointKind is 4.
    int const expected[] = {2, 3, 4, 5, 7};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(cases[i].status, Status(ErrorCode::Ok)) << cases[i].what;
        EXPECT_EQ(cases[i].stored, expected[i]) << cases[i].what << ": the low byte, unchecked";
    }

    // The field holds 2, which is Dynamic, after the first row. Without this reset, a write that
    // wrongly accepted the text "Dynamic" would leave the value unchanged and go unnoticed.
    body.motion = MotionKind::Kinematic;
    EXPECT_EQ(Write(body, "motion", Variant::From(core::String(u8"Dynamic"))), Status(ErrorCode::InvalidArgument));
    EXPECT_EQ(body.motion, MotionKind::Kinematic);
    // A bool is not taken as the number 1: the kind keeps the 7 stored above.
    EXPECT_EQ(Write(joint, "kind", Variant::From(true)), Status(ErrorCode::InvalidArgument));
    EXPECT_EQ(static_cast<int>(joint.kind), 7);
    // A plain float property on the same path, as a contrast to the refusals. 0.75 has an exact
    // binary form, so the comparison can be exact.
    EXPECT_EQ(Write(body, "friction", Variant::From(0.75f)), Status(ErrorCode::Ok));
    EXPECT_EQ(body.friction, 0.75f);
}

// These are the two properties marked "flagged" in the character's record. C++ code can assign the
// fields directly, but a write through reflection gives NotSupported and changes nothing.
TEST_F(PhysicsReflection, TheCharacterReportsRefuseWrites)
{
    CharacterComponent character;
    character.velocity = {1, 2, 3};
    character.groundNormal = {0, 0, 1};
    for (char const* property : {"velocity", "groundNormal"})
    {
        core::Float3 const before = Float3Of(Read(character, property));
        EXPECT_EQ(Write(character, property, Variant::From(core::Float3{9, 9, 9})), Status(ErrorCode::NotSupported))
            << property;
        EXPECT_EQ(Float3Of(Read(character, property)), before) << property;
    }
    // Comparing before with after would also hold if Read gave some constant for both, so the
    // values assigned at the top are checked as well.
    EXPECT_EQ(Float3Of(Read(character, "velocity")), (core::Float3{1, 2, 3}));
    EXPECT_EQ(Float3Of(Read(character, "groundNormal")), (core::Float3{0, 0, 1}));
}

// The records test shows parameter types only; this one pins the names and their order. Overloads
// appear as separate entries, such as drive(x, y, z) and drive(velocity).
TEST_F(PhysicsReflection, TheCharacterMethodsNameTheirParameters)
{
    TypeInfo const& type = core::TypeOf<CharacterComponent>();
    std::vector<std::string> lines;
    for (core::u32 i = 0; i < type.methodCount; ++i)
    {
        core::MethodInfo const& method = type.methods[i];
        std::string line = std::string(method.name) + "(";
        // The separator goes in front of each parameter except the first, so a method with none
        // gives a bare "()".
        for (core::u32 p = 0; p < method.paramCount; ++p)
            line += std::string(p == 0 ? "" : ", ") + method.params[p].name;
        lines.push_back(line + ")");
    }
    // Listed in registration order, static methods first. The first three are expected with empty
    // parentheses although their signatures take an Entity, because no parameter name is printed
    // for them.
    std::vector<std::string> const expected = {
        "of()",          "addTo()",           "removeFrom()",           "move(velocityX, velocityZ)",
        "drive(x, y, z)", "drive(velocity)",  "jump(speed)",            "launch(speed)",
        "setPosition(x, y, z)", "setPosition(position)", "grounded()", "positionX()",
        "positionY()",   "positionZ()"};
    EXPECT_EQ(lines, expected);
}

// Finds a method by name and invokes it with an empty instance, which is enough for a static
// method. The first match wins, so this does not pick between overloads. The argument is taken by
// value because invoke wants a span of mutable Variants, and the callers pass a const one.
core::Result<Variant, ErrorCode> CallStatic(TypeInfo const& type, char const* name, Variant argument)
{
    for (core::u32 i = 0; i < type.methodCount; ++i)
        if (std::strcmp(type.methods[i].name, name) == 0)
            return type.methods[i].invoke(core::Instance(), core::Span<Variant>(&argument, 1));
    // An ASSERT macro needs a function returning void, so the failure is recorded by hand and an
    // error is returned.
    ADD_FAILURE() << "no method " << name;
    return ErrorCode::NotFound;
}

// Reduces a call's result to the address of the component it refers to, or null if the call failed
// or returned an empty Variant. The callers only compare the address, never read through it.
void const* Held(core::Result<Variant, ErrorCode> result)
{
    if (!result.HasValue() || result.Value().IsEmpty())
        return nullptr;
    return core::ToInstance(result.Value()).Pointer();
}

// Both component types go through one sequence: nothing there, nothing to remove, add, add again,
// find, remove, and finally a wrong argument.
TEST_F(PhysicsReflection, ScriptsFindAddAndRemoveRigidBodiesAndCharacters)
{
    std::unique_ptr<Scene> scene = MakePhysicsScene();
    struct Case
    {
        TypeInfo const& type;
        // Held through the base class so that one ComponentCount call serves both managers.
        fscene::ComponentManagerBase* manager;
    };
    Case const cases[] = {
        {core::TypeOf<RigidBodyComponent>(), &ManagerOf<RigidBodyComponentManager>(*scene)},
        {core::TypeOf<CharacterComponent>(), &ManagerOf<CharacterComponentManager>(*scene)},
    };
    for (Case const& item : cases)
    {
        SCOPED_TRACE(item.type.name);
        // Each case gets a fresh entity, so the character does not share one with the rigid body
        // handled before it.
        Variant const entity = Variant::From(foundation::script::Entity(scene.get(), scene->CreateEntity(u8"e")));
        EXPECT_EQ(Held(CallStatic(item.type, "of", entity)), nullptr) << "none yet";
        // Removing what is not there succeeds as a call and answers false. The result is a
        // temporary, so the bool is read through Data() within the same expression.
        EXPECT_FALSE(*static_cast<bool const*>(CallStatic(item.type, "removeFrom", entity).Value().Data()));
        void const* added = Held(CallStatic(item.type, "addTo", entity));
        ASSERT_NE(added, nullptr);
        // A second add gives back the first address, and the count of 1 below confirms that no
        // second component was made.
        EXPECT_EQ(Held(CallStatic(item.type, "addTo", entity)), added) << "the existing one, unchanged";
        EXPECT_EQ(Held(CallStatic(item.type, "of", entity)), added) << "the live component";
        EXPECT_EQ(item.manager->ComponentCount(), 1u);
        EXPECT_TRUE(*static_cast<bool const*>(CallStatic(item.type, "removeFrom", entity).Value().Data()));
        EXPECT_EQ(item.manager->ComponentCount(), 0u);
        // An argument of the wrong type makes the call itself fail, unlike a missing component,
        // for which the address is merely null.
        EXPECT_FALSE(CallStatic(item.type, "of", Variant::From(1.5f)).HasValue()) << "not an entity";
    }
}

// Registering again, through the common function or through the ones for a single type, must
// neither move a TypeInfo nor append to it. The property and value counts would grow if a record
// were filled twice.
TEST_F(PhysicsReflection, RegistrationRunsOnce)
{
    TypeInfo const* before = &core::TypeOf<RigidBodyComponent>();
    core::u32 const properties = before->propertyCount;
    RegisterPhysicsComponentReflection();
    RttiRegisterValue_RigidBodyComponent();
    RttiRegisterEnum_JointKind();
    EXPECT_EQ(&core::TypeOf<RigidBodyComponent>(), before);
    EXPECT_EQ(core::TypeOf<RigidBodyComponent>().propertyCount, properties);
    // Fixed, Point, Hinge, Slider and Distance, still listed once each.
    EXPECT_EQ(core::TypeOf<JointKind>().enumValueCount, 5u);
}

} // namespace
} // namespace engine::physics::testing
