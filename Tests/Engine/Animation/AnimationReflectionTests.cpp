// The reflected animation types: names, ids, attributes, versions, marks and
// property order; the entity-reference array's operations; the script
// methods; and what the enum setters take.
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Script.Facades/Entity.h"
#include "Engine/Animation/BoneAttachmentComponent.h"
#include "Engine/Animation/InstancedSkinningComponent.h"
#include "Engine/Animation/PropertyAnimatorComponent.h"
#include "Support/IkWorld.h"
#include "Support/ReflectionLines.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace engine::animation::testing
{
namespace
{

using core::Variant;
using foundation::testing::Describe;

// The first two lines stop after the arrow, and the caller adds the component's own name: "static
// of(Entity) -> " becomes "static of(Entity) -> AimIkComponent". removeFrom returns a bool
// whatever the type, so its line is complete.
std::vector<std::string> Methods()
{
    return {"static of(Entity) -> ", "static addTo(Entity) -> ", "static removeFrom(Entity) -> bool"};
}

// Compares each animator's full reflected description, line by line, with a written record. Texts,
// order and version are all part of it, so an edit to a description fails here until the record
// follows.
TEST(AnimationReflection, EveryRegisteredTypeAsRecorded)
{
    // Taken before registration: the same record shows the full type after.
    core::TypeInfo const* early = &core::TypeOf<AnimationGraphComponent>();
    // Called twice to show that registering again adds no second copy of a method or property.
    RegisterAnimationComponentReflection();
    RegisterAnimationComponentReflection();
    struct Case
    {
        core::TypeInfo const* type;
        std::vector<std::string> lines;
    };
    // The last entry is left without its description because the text differs between clip and
    // graph; each case adds its own line right after this list.
    std::vector<std::string> const root = {
        ".rootMotionTarget", "  description=What Entity mode moves: a gameplay root holding the model (empty: this entity).",
        ".rootMotion"};
    // Fills in the type name on the two open lines and leaves the third, which already ends in
    // bool.
    auto methods = [](char const* name)
    {
        std::vector<std::string> lines = Methods();
        lines[0] += name;
        lines[1] += name;
        return lines;
    };
    // Strings the parts together in the order given, which matters because the comparison is
    // ordered.
    auto joined = [](std::initializer_list<std::vector<std::string>> parts)
    {
        std::vector<std::string> all;
        for (auto const& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // The first line of a record carries the version: "v2 min1" goes with the version 1 records
    // that AnimationRecordTests still reads. An indented line belongs to the property above it.
    Case const cases[] = {
        {&core::TypeOf<SkeletalAnimationComponent>(),
         joined({{"SkeletalAnimationComponent v2 min1 older byref", "displayName=Skeletal Animation",
                  "category=Animation",
                  "description=Plays one animation clip on a skeleton and poses the entity's skinned meshes with it."},
                 methods("SkeletalAnimationComponent"),
                 {".skeleton", ".clip", ".meshEntities", "  displayName=Mesh Entities", ".speed", ".startTime",
                  ".autoPlay"},
                 root,
                 {"  description=What the clip's root motion moves: nothing, this entity, the character at or above "
                  "it, or a script's reading."}})},
        {early,
         joined({{"AnimationGraphComponent v2 min1 older byref", "displayName=Animation Graph", "category=Animation",
                  "description=Animates a skeleton through an animation graph's states and blends, posing its skinned "
                  "meshes."},
                 methods("AnimationGraphComponent"),
                 {".skeleton", ".graph", ".meshEntities", "  displayName=Mesh Entities", ".active"},
                 root,
                 {"  description=What the graph's root motion moves: nothing, this entity, the character at or above "
                  "it, or a script's reading."}})},
    };
    for (Case const& row : cases)
    {
        EXPECT_EQ(Describe(*row.type), row.lines) << row.type->name;
        EXPECT_STREQ(row.type->typeNamespace, "rtti::engine::animation");
        // The id follows from the namespace and the name, so renaming a type or moving it to
        // another namespace changes its id.
        EXPECT_EQ(row.type->id, core::ComputeTypeId("rtti::engine::animation", row.type->name));
    }
    core::TypeInfo const& mode = core::TypeOf<RootMotionMode>();
    EXPECT_STREQ(mode.name, "RootMotionMode");
    EXPECT_EQ(mode.id, core::ComputeTypeId("rtti::engine::animation", "RootMotionMode"));
    // One byte, in agreement with the "rootMotion:u8" of the stored record.
    EXPECT_EQ(mode.size, 1u);
    EXPECT_FALSE(mode.byReference);
    std::vector<std::string> names;
    for (core::u32 i = 0; i < mode.enumValueCount; ++i)
        names.push_back(std::string(mode.enumValues[i].name) + "=" + std::to_string(mode.enumValues[i].value));
    // The numbers are what a stored record holds, so a new mode must not renumber the existing
    // ones.
    EXPECT_EQ(names, (std::vector<std::string>{"Ignore=0", "Entity=1", "Character=2", "Manual=3"}));
}

// Does the same for the IK components and for the two element types their arrays hold.
TEST(AnimationReflection, TheIkTypesAsRecorded)
{
    RegisterAnimationComponentReflection();
    auto methods = [](char const* name)
    {
        std::vector<std::string> lines = Methods();
        lines[0] += name;
        lines[1] += name;
        return lines;
    };
    auto joined = [](std::initializer_list<std::vector<std::string>> parts)
    {
        std::vector<std::string> all;
        for (auto const& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // Properties that the three IK components share, in order. The list ends at the bare .order so
    // that a component with a description for it can add that line next, as TwoBoneIkComponent
    // does; the other two go straight on to .debugDraw.
    std::vector<std::string> const common = {".weight", "  range=(0, 1, 0.01, 0)", ".fadeSeconds",
                                             "  range=(0, 4, 0.05, 0)", ".active", ".order"};
    struct Case
    {
        core::TypeInfo const* type;
        std::vector<std::string> lines;
    };
    // AimIkBone and FootIkLegBones have neither the byref mark nor the three script methods: they
    // are values inside an array, not components that an entity owns. AimIkComponent alone is at
    // version 1 here.
    Case const cases[] = {
        {&core::TypeOf<TwoBoneIkComponent>(),
         joined({{"TwoBoneIkComponent v0 min0 byref", "displayName=Two Bone IK", "category=Animation",
                  "description=Bends a two-bone chain so its end reaches a target, such as a foot on a step or a hand "
                  "on a handle."},
                 methods("TwoBoneIkComponent"),
                 {".startBone", "  boneName=true", "  description=The chain's first bone (a thigh, an upper arm).",
                  ".midBone", "  boneName=true", "  description=The joint that bends (a knee, an elbow).", ".endBone",
                  "  boneName=true", "  description=The bone that reaches the target (a foot, a hand).", ".target",
                  "  description=The entity to reach. Empty: the point a script sets, else this entity.",
                  ".matchRotation", "  description=The end bone takes the target's rotation as well.", ".pole",
                  "  description=Optional: the joint bends toward this entity.", ".hingeAxis",
                  "  description=The joint's axis in the first bone's space, for a chain that is straight with no "
                  "pole and a straight bind pose."},
                 common,
                 {"  description=Lower runs first, across the animator's IK components.", ".debugDraw",
                  "  description=Draw the chain and its target while the scene runs."}})},
        {&core::TypeOf<AimIkBone>(),
         {"AimIkBone v0 min0", ".bone", "  boneName=true", ".share", "  range=(0, 1, 0.01, 0)",
          "  description=This bone's part of the turn still to go (the last: 1)."}},
        {&core::TypeOf<AimIkComponent>(),
         joined({{"AimIkComponent v1 min0 older byref", "displayName=Aim IK", "category=Animation",
                  "description=Turns a chain of bones so the last one points at a target, such as a head that "
                  "follows."},
                 methods("AimIkComponent"),
                 {".bones", "  description=Root first; the last bone aims (a spine: 0.3, 0.5, 1).", ".target",
                  "  description=The entity to aim at. Empty: the point a script sets, else this entity.", ".up",
                  "  description=Optional: the up axis leans toward this entity (else the animated up).", ".aimAxis",
                  ".upAxis", ".maxTurn", "  range=(0, 180, 1, 0)",
                  "  description=Degrees to either side of the animated direction.", ".maxTilt",
                  "  range=(0, 90, 1, 0)", "  description=Degrees above or below the animated direction.",
                  ".beyondLimits",
                  "  description=A target past the limits: Hold aims as far as they go, toward its side; Release "
                  "eases off until it comes back."},
                 common,
                 {".debugDraw"}})},
        {&core::TypeOf<FootIkLegBones>(),
         {"FootIkLegBones v0 min0", ".startBone", "  boneName=true", "  description=The thigh.", ".midBone",
          "  boneName=true", "  description=The shin (the knee bends).", ".endBone", "  boneName=true",
          "  description=The foot.", ".hingeAxis",
          "  description=The knee's axis in the thigh's space, for a straight leg with a straight bind pose."}},
        {&core::TypeOf<FootIkComponent>(),
         joined({{"FootIkComponent v0 min0 byref", "displayName=Foot IK", "category=Animation",
                  "description=Plants the character's feet on the ground under them, angled to its slope, and lowers "
                  "the pelvis so they reach."},
                 methods("FootIkComponent"),
                 {".legs", "  description=Up to four legs, each thigh, shin, foot.", ".pelvisBone", "  boneName=true",
                  "  description=Lowers so the lower foot can reach (empty: it stays).", ".rayUp",
                  "  description=The ground probe starts this far above the foot.", ".rayDown",
                  "  description=And looks this far below it.", ".groupMask",
                  "  description=The collision groups that count as ground.", ".pelvisDropMax", ".maxTilt",
                  "  range=(0, 90, 1, 0)", "  description=Degrees a foot turns to its ground's slope.", ".liftHeight",
                  "  description=A foot animated higher than this is swinging and left alone.", ".groundHeight",
                  "  description=The animation's ground along up: 0 when the model's origin is at its feet.",
                  ".raiseRate", ".lowerRate"},
                 common,
                 {".debugDraw"}})},
    };
    for (Case const& row : cases)
    {
        EXPECT_EQ(Describe(*row.type), row.lines) << row.type->name;
        // The type's own name goes into the expected id, so this holds for a renamed type only
        // when name and id change together.
        EXPECT_EQ(row.type->id, core::ComputeTypeId("rtti::engine::animation", row.type->name));
    }
    core::TypeInfo const& limits = core::TypeOf<AimBeyondLimits>();
    EXPECT_STREQ(limits.name, "AimBeyondLimits");
    EXPECT_EQ(limits.size, 1u);
    std::vector<std::string> names;
    for (core::u32 i = 0; i < limits.enumValueCount; ++i)
        names.push_back(std::string(limits.enumValues[i].name) + "=" + std::to_string(limits.enumValues[i].value));
    // Order and numbers are both fixed, because the setter and stored data work with the number
    // and not the name.
    EXPECT_EQ(names, (std::vector<std::string>{"Hold=0", "Release=1"}));
    // New chain elements and legs start as the Parts say.
    core::Array<AimIkBone> bones;
    // Inserts through the reflected container operation, without naming the element's constructor,
    // so the check covers the defaults that reflection hands out.
    core::TypeOf<core::Array<AimIkBone>>().container->insertDefault(
        core::Instance(&bones, &core::TypeOf<core::Array<AimIkBone>>()), 0);
    ASSERT_EQ(bones.Size(), 1u);
    // A share of 1 takes the whole turn still to go, so a chain with a single new bone aims fully
    // without further settings.
    EXPECT_EQ(bones[0].share, 1.0f);
    core::Array<FootIkLegBones> legs;
    core::TypeOf<core::Array<FootIkLegBones>>().container->insertDefault(
        core::Instance(&legs, &core::TypeOf<core::Array<FootIkLegBones>>()), 0);
    ASSERT_EQ(legs.Size(), 1u);
    // Zero means no hinge axis has been chosen for the new leg.
    EXPECT_EQ(legs[0].hingeAxis, core::Float3::Zero);
}

// Pins how a number becomes an enum value: it is made a 64-bit integer first, then cut to its low
// byte. A value outside the enum's names is not refused.
TEST(AnimationReflection, TheAimLimitSetterSaturatesLikeTheOtherEnums)
{
    RegisterAnimationComponentReflection();
    struct Case
    {
        Variant value;
        core::ErrorCode status;
        AimBeyondLimits expected;
    };
    // 1.9 loses its fraction and becomes 1, Release. NaN becomes 0. -1e300 saturates to the
    // smallest 64-bit integer, whose low byte is 0, so Hold. 257 is 0x101, whose low byte is 1, so
    // Release. A float is refused although a double is taken.
    Case const cases[] = {
        {Variant::From<double>(1.9), core::ErrorCode::Ok, AimBeyondLimits::Release},
        {Variant::From<double>(std::numeric_limits<double>::quiet_NaN()), core::ErrorCode::Ok, AimBeyondLimits::Hold},
        {Variant::From<double>(-1e300), core::ErrorCode::Ok, AimBeyondLimits::Hold},
        {Variant::From<core::i64>(257), core::ErrorCode::Ok, AimBeyondLimits::Release},
        {Variant::From<AimBeyondLimits>(AimBeyondLimits::Release), core::ErrorCode::Ok, AimBeyondLimits::Release},
        {Variant::From<float>(1.0f), core::ErrorCode::InvalidArgument, static_cast<AimBeyondLimits>(7)},
    };
    for (Case const& row : cases)
    {
        AimIkComponent aim;
        // 7 is no named value and no accepted row gives it, so it shows both that a refused write
        // left the field alone and that an accepted one changed it.
        aim.beyondLimits = static_cast<AimBeyondLimits>(7);
        EXPECT_EQ(foundation::testing::Write(aim, "beyondLimits", row.value), core::detail::ToStatus(row.status));
        EXPECT_EQ(aim.beyondLimits, row.expected);
    }
}

// Drives the array through its reflected operations and checks the limits of each index. Refused
// calls must leave the array as it was.
TEST(AnimationReflection, EntityRefArrayOperations)
{
    RegisterAnimationComponentReflection();
    core::ContainerInfo const* ops = core::TypeOf<core::Array<fscene::EntityRef>>().container;
    ASSERT_NE(ops, nullptr);
    // The low half of each id is its starting position, so a later order can be read off as
    // numbers.
    auto three = []
    {
        core::Array<fscene::EntityRef> refs;
        for (core::u64 i = 0; i < 3; ++i)
            refs.PushBack(fscene::EntityRef(core::Guid(1, i)));
        return refs;
    };
    // Reduces the array to those low halves, which makes the comparison a plain list.
    auto lows = [](core::Array<fscene::EntityRef> const& refs)
    {
        std::vector<core::u64> out;
        for (fscene::EntityRef const& ref : refs)
            out.push_back(ref.Id().low);
        return out;
    };
    struct Move
    {
        core::u64 from;
        core::u64 to;
        core::ErrorCode status;
        std::vector<core::u64> order;
    };
    // A move takes the element out and puts it back so that it ends at the target index. From {0,
    // 1, 2}, moving 0 to 2 leaves {1, 2} and then {1, 2, 0}. Index 3 equals the size and is
    // refused on either side.
    Move const moves[] = {{0, 2, core::ErrorCode::Ok, {1, 2, 0}},
                          {2, 0, core::ErrorCode::Ok, {2, 0, 1}},
                          {3, 0, core::ErrorCode::InvalidArgument, {0, 1, 2}},
                          {0, 3, core::ErrorCode::InvalidArgument, {0, 1, 2}}};
    for (Move const& row : moves)
    {
        // Each row starts from a new array, so the rows do not depend on one another.
        core::Array<fscene::EntityRef> refs = three();
        core::Instance const self(&refs, &core::TypeOf<core::Array<fscene::EntityRef>>());
        EXPECT_EQ(ops->move(self, row.from, row.to), core::detail::ToStatus(row.status)) << row.from << row.to;
        EXPECT_EQ(lows(refs), row.order) << row.from << " -> " << row.to;
    }
    core::Array<fscene::EntityRef> refs = three();
    core::Instance const self(&refs, &core::TypeOf<core::Array<fscene::EntityRef>>());
    // An insert may name the position just past the end, unlike a move. With three elements, 3
    // appends and 4 is refused; the refusal shows as an empty result and not as an error code.
    EXPECT_TRUE(ops->insertDefault(self, 4).IsEmpty());
    EXPECT_EQ(refs.Size(), 3u);
    EXPECT_FALSE(ops->insertDefault(self, 3).IsEmpty());
    ASSERT_EQ(refs.Size(), 4u);
    // A default entry refers to no entity until something sets it.
    EXPECT_TRUE(refs[3].IsNil());
    // The index is valid here, so the refusal comes from the value's type alone.
    EXPECT_EQ(ops->set(self, 0, Variant::From<float>(1.0f)), core::detail::ToStatus(core::ErrorCode::InvalidArgument));
    // Four elements now, so 4 is one past the last and cannot be removed.
    EXPECT_EQ(ops->removeAt(self, 4), core::detail::ToStatus(core::ErrorCode::InvalidArgument));
    // Neither the refused set nor the refused removal changed the size.
    EXPECT_EQ(ops->size(self), 4u);
}

// Puts the same values through the setters of both animators, which must agree although each type
// registers its own property.
TEST(AnimationReflection, RootMotionSettersSaturateAndRefuseOtherTypes)
{
    RegisterAnimationComponentReflection();
    struct Case
    {
        char const* what;
        Variant value;
        core::ErrorCode status;
        RootMotionMode expected;
    };
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const inf = std::numeric_limits<double>::infinity();
    // 2.7 is cut to 2, Character, and -0.9 to 0, Ignore. Minus infinity saturates to -2^63, whose
    // low byte is 0. 257 keeps its low byte, 1, Entity. The string is refused even though it
    // spells a mode's name, and its expected value is simply the one the field started with.
    Case const cases[] = {
        {"2.7", Variant::From<double>(2.7), core::ErrorCode::Ok, RootMotionMode::Character},
        {"-0.9", Variant::From<double>(-0.9), core::ErrorCode::Ok, RootMotionMode::Ignore},
        {"NaN", Variant::From<double>(nan), core::ErrorCode::Ok, RootMotionMode::Ignore},
        // Saturated to 2^63 - 1, whose low byte is 0xFF.
        {"+inf", Variant::From<double>(inf), core::ErrorCode::Ok, static_cast<RootMotionMode>(0xFF)},
        {"-inf", Variant::From<double>(-inf), core::ErrorCode::Ok, RootMotionMode::Ignore},
        {"257", Variant::From<core::i64>(257), core::ErrorCode::Ok, RootMotionMode::Entity},
        {"enum", Variant::From<RootMotionMode>(RootMotionMode::Manual), core::ErrorCode::Ok, RootMotionMode::Manual},
        {"string", Variant::From<core::String>(core::String(u8"Entity")), core::ErrorCode::InvalidArgument,
         RootMotionMode::Entity},
    };
    for (Case const& row : cases)
    {
        // New components for each row, both set to Entity first, so no row sees the result of the
        // one before.
        SkeletalAnimationComponent skeletal;
        skeletal.rootMotion = RootMotionMode::Entity;
        AnimationGraphComponent graph;
        graph.rootMotion = RootMotionMode::Entity;
        EXPECT_EQ(foundation::testing::Write(skeletal, "rootMotion", row.value), core::detail::ToStatus(row.status))
            << row.what;
        EXPECT_EQ(foundation::testing::Write(graph, "rootMotion", row.value), core::detail::ToStatus(row.status))
            << row.what;
        EXPECT_EQ(skeletal.rootMotion, row.expected) << row.what;
        EXPECT_EQ(graph.rootMotion, row.expected) << row.what;
    }
    SkeletalAnimationComponent skeletal;
    // A plain float property takes no double: the leniency towards numbers belongs to the enum
    // setters, and other properties want their own type.
    EXPECT_EQ(foundation::testing::Write(skeletal, "speed", Variant::From<double>(2.0)),
              core::detail::ToStatus(core::ErrorCode::InvalidArgument));
}

// Returns the first method of that name, which is enough for the types used here as none of the
// looked-up names is overloaded.
core::MethodInfo const& MethodOf(core::TypeInfo const& type, char const* name)
{
    for (core::u32 i = 0; i < type.methodCount; ++i)
        if (std::string(type.methods[i].name) == name)
            return type.methods[i];
    ADD_FAILURE() << name;
    // The function returns a reference and has nothing to refer to, so it ends the whole test
    // program after recording the name.
    std::abort();
}

// Takes one component type through its script life on a new entity: absent, added, added again,
// removed, removed again, then called with wrong arguments. The scene must have a manager for T,
// and T must be registered, or the method lookup aborts.
template <class T>
void CheckScriptAccess()
{
    std::unique_ptr<fscene::Scene> scene = MakeAnimationScene();
    EntityHandle const entity = scene->CreateEntity(u8"e");
    core::TypeInfo const& type = core::TypeOf<T>();
    // The three methods are static, so they are invoked on an empty Instance and find the
    // component through the entity argument.
    auto call = [&](char const* method, std::vector<Variant> args)
    {
        return MethodOf(type, method).invoke(core::Instance(), core::Span<Variant>(args.data(), args.size()));
    };
    Variant const target = Variant::From(foundation::script::Entity(scene.get(), entity));
    // Gives the address of the component behind a result, or null for an error or an empty value.
    // The address is what lets the steps below tell the same component from a new one.
    auto resolved = [](core::Result<Variant, core::ErrorCode>& result)
    {
        return result.HasValue() && !result.Value().IsEmpty() ? core::ToInstance(result.Value()).Pointer() : nullptr;
    };
    auto of = call("of", {target});
    ASSERT_TRUE(of.HasValue());
    // No component yet is an ordinary answer: the call succeeds with an empty value and reports no
    // error.
    EXPECT_TRUE(of.Value().IsEmpty());
    auto added = call("addTo", {target});
    void* const first = resolved(added);
    ASSERT_NE(first, nullptr);
    auto again = call("addTo", {target});
    // Adding twice must give back the component already there, so a script does not lose its
    // settings by calling addTo again.
    EXPECT_EQ(resolved(again), first);
    auto removed = call("removeFrom", {target});
    ASSERT_TRUE(removed.HasValue());
    // The bool says whether there was something to remove: true the first time and false the
    // second, which is still a successful call.
    EXPECT_TRUE(*static_cast<bool const*>(removed.Value().Data()));
    auto second = call("removeFrom", {target});
    ASSERT_TRUE(second.HasValue());
    EXPECT_FALSE(*static_cast<bool const*>(second.Value().Data()));

    struct Bad
    {
        char const* what;
        std::vector<Variant> args;
    };
    // Covers too few arguments, too many, and the right number with the wrong type; each must be
    // refused before any component is looked up.
    Bad const bad[] = {{"none", {}}, {"two", {target, target}}, {"float", {Variant::From<float>(1.0f)}}};
    for (Bad const& row : bad)
    {
        auto result = call("of", row.args);
        // Asserted first, because the error can only be read from a result that holds no value.
        ASSERT_FALSE(result.HasValue()) << row.what;
        EXPECT_EQ(result.Error(), core::ErrorCode::InvalidArgument) << row.what;
    }
}

TEST(AnimationReflection, OfAddToAndRemoveFromOnTheAnimatorsAndIkComponents)
{
    RegisterAnimationComponentReflection();
    // The methods take an Entity as their argument, so its type needs its own registration besides
    // the components'.
    foundation::script::RttiRegisterValue_Entity();
    CheckScriptAccess<SkeletalAnimationComponent>();
    CheckScriptAccess<AnimationGraphComponent>();
    CheckScriptAccess<TwoBoneIkComponent>();
    CheckScriptAccess<AimIkComponent>();
    CheckScriptAccess<FootIkComponent>();
    CheckScriptAccess<BoneAttachmentComponent>();
    CheckScriptAccess<InstancedSkinningComponent>();
    CheckScriptAccess<PropertyAnimatorComponent>();
}

// Records the remaining three component types, then tries the property animator's play controls
// through reflection.
TEST(AnimationReflection, TheAttachmentCrowdAndPropertyAnimatorTypesAsRecorded)
{
    RegisterAnimationComponentReflection();
    // Builds the lines that the three types have in common: version, display name, category,
    // description and the script methods.
    auto head = [](char const* name, char const* display, char const* description)
    {
        std::vector<std::string> lines = {std::string(name) + " v0 min0 byref", std::string("displayName=") + display,
                                          "category=Animation", std::string("description=") + description};
        // A line ending in a space is one still waiting for its type, so it gets the name; "static
        // removeFrom(Entity) -> bool" ends in a letter and stays.
        for (std::string line : Methods())
            lines.push_back(line.back() == ' ' ? line + name : line);
        return lines;
    };
    auto joined = [](std::vector<std::string> first, std::vector<std::string> const& rest)
    {
        first.insert(first.end(), rest.begin(), rest.end());
        return first;
    };
    struct Case
    {
        core::TypeInfo const* type;
        std::vector<std::string> lines;
    };
    // PropertyAnimatorComponent lists its seven play controls after the three static methods and
    // before its properties. The word const marks the two that only read.
    Case const cases[] = {
        {&core::TypeOf<BoneAttachmentComponent>(),
         joined(head("BoneAttachmentComponent", "Bone Attachment",
                     "Follows one bone of the animator above it while the scene runs, such as a weapon in a hand or a "
                     "hat on a head; its children ride along."),
                {".bone", "  boneName=true", "  description=The bone this entity follows."})},
        {&core::TypeOf<InstancedSkinningComponent>(),
         joined(head("InstancedSkinningComponent", "Instanced Skinning",
                     "Animates an instanced mesh crowd from a small shared pool of poses, each instance on one of its "
                     "clips."),
                {".skeleton", ".clips",
                 "  description=The clips the instances play; an instance's clip is its index here", ".poseCount",
                 "  description=Phases sampled per clip: more is a smoother spread, and costs more", ".speed",
                 ".targets", "  description=The instanced meshes it animates (none: its own)"})},
        {&core::TypeOf<PropertyAnimatorComponent>(),
         joined(head("PropertyAnimatorComponent", "Property Animator",
                     "Plays a property animation clip on the entity, animating its transform and component values."),
                {"play() -> none", "stop() -> none", "pause() -> none", "resume() -> none",
                 "const isPlaying() -> bool", "const time() -> float", "setTime(float) -> none", ".clip",
                 "  displayName=Clip", ".autoplay", "  displayName=Autoplay", ".speed", "  displayName=Speed",
                 ".loopMode", "  displayName=Loop Mode"})},
    };
    for (Case const& row : cases)
    {
        EXPECT_EQ(Describe(*row.type), row.lines) << row.type->name;
        EXPECT_EQ(row.type->id, core::ComputeTypeId("rtti::engine::animation", row.type->name));
    }
    core::TypeInfo const& mode = core::TypeOf<PropertyLoopMode>();
    std::vector<std::string> names;
    for (core::u32 i = 0; i < mode.enumValueCount; ++i)
        names.push_back(std::string(mode.enumValues[i].name) + "=" + std::to_string(mode.enumValues[i].value));
    EXPECT_EQ(names, (std::vector<std::string>{"Once=0", "Loop=1", "PingPong=2"}));
    // One byte, like the other enums, which is why the setter test below expects the low byte to
    // be kept.
    EXPECT_EQ(mode.size, 1u);

    // The play controls act through their reflected calls, with the parameter name scripts see.
    core::TypeInfo const& type = core::TypeOf<PropertyAnimatorComponent>();
    // Stands alone with no scene or entity, so the calls below can only work on the component's
    // own fields.
    PropertyAnimatorComponent animator;
    core::Instance const self(&animator, &type);
    // setTime takes a float, so the argument is made as one and not as a double.
    std::vector<Variant> seconds = {Variant::From<float>(0.75f)};
    core::MethodInfo const& setTime = MethodOf(type, "setTime");
    ASSERT_EQ(setTime.paramCount, 1u);
    EXPECT_STREQ(setTime.params[0].name, "seconds");
    ASSERT_TRUE(setTime.invoke(self, core::Span<Variant>(seconds.data(), seconds.size())).HasValue());
    EXPECT_EQ(animator.time, 0.75f);
    // Follows setTime so that there is a time to keep: resume starts playing from 0.75, where play
    // further down goes back to 0.
    ASSERT_TRUE(MethodOf(type, "resume").invoke(self, {}).HasValue());
    EXPECT_TRUE(animator.playing);
    EXPECT_EQ(animator.time, 0.75f);
    ASSERT_TRUE(MethodOf(type, "play").invoke(self, {}).HasValue());
    EXPECT_EQ(animator.time, 0.0f);
    // Moved off zero again, so that pause keeping the time and stop clearing it can be told apart.
    animator.time = 0.5f;
    ASSERT_TRUE(MethodOf(type, "pause").invoke(self, {}).HasValue());
    EXPECT_FALSE(animator.playing);
    EXPECT_EQ(animator.time, 0.5f);
    ASSERT_TRUE(MethodOf(type, "stop").invoke(self, {}).HasValue());
    // Stop goes back to the start, while pause above left the time at 0.5.
    EXPECT_EQ(animator.time, 0.0f);
}

// Shows that the loop mode setter follows the same conversion as the aim limit and root motion
// setters, so a change to one should be made to all three.
TEST(AnimationReflection, TheLoopModeSetterSaturatesLikeTheOtherEnums)
{
    RegisterAnimationComponentReflection();
    struct Case
    {
        Variant value;
        core::ErrorCode status;
        PropertyLoopMode expected;
    };
    // 2.9 is cut to 2, PingPong. NaN gives 0, and -1e300 saturates to the smallest 64-bit integer,
    // whose low byte is also 0, so both give Once. 300 is 256 + 44, so 44 is stored although no
    // mode has that number.
    Case const cases[] = {
        {Variant::From<double>(2.9), core::ErrorCode::Ok, PropertyLoopMode::PingPong},
        {Variant::From<double>(std::numeric_limits<double>::quiet_NaN()), core::ErrorCode::Ok, PropertyLoopMode::Once},
        {Variant::From<double>(-1e300), core::ErrorCode::Ok, PropertyLoopMode::Once},
        // An integer keeps its low byte, as for the other enums.
        {Variant::From<core::i64>(300), core::ErrorCode::Ok, static_cast<PropertyLoopMode>(44)},
        {Variant::From<core::i64>(1), core::ErrorCode::Ok, PropertyLoopMode::Loop},
        {Variant::From<PropertyLoopMode>(PropertyLoopMode::Loop), core::ErrorCode::Ok, PropertyLoopMode::Loop},
        {Variant::From<float>(1.0f), core::ErrorCode::InvalidArgument, static_cast<PropertyLoopMode>(7)},
    };
    for (Case const& row : cases)
    {
        PropertyAnimatorComponent animator;
        // Starts at 7, which no accepted row produces, so the refused float must leave exactly
        // this value.
        animator.loopMode = static_cast<PropertyLoopMode>(7);
        EXPECT_EQ(foundation::testing::Write(animator, "loopMode", row.value), core::detail::ToStatus(row.status));
        EXPECT_EQ(animator.loopMode, row.expected);
    }
}

} // namespace
} // namespace engine::animation::testing
