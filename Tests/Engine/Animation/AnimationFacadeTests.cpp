// The scripts' animation facade: its reflected calls in order, what each
// does to the animators, IK and one-shots of a scene, what it does without
// one, and the Scene's "animation" property.
#include "Engine/Animation/AnimationDomain.h"
#include "Engine/Animation/SceneAnimation.h"
#include "Foundation/Core/Reflection/Instance.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Support/IkWorld.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace engine::animation::testing
{
namespace
{

namespace fscript = foundation::script;
using core::TypeInfo;
using core::Variant;

// Matches by the address of the type record, so it relies on TypeOf giving the same record for a
// type at each call. A type missing from the table comes back as "?" and its own name, which
// equals no expected line, so a changed signature shows the new type in the failure text.
std::string FacadeTypeWord(TypeInfo const* type)
{
    struct Known
    {
        TypeInfo const* type;
        char const* word;
    };
    Known const known[] = {
        {&core::TypeOf<bool>(), "bool"},
        {&core::TypeOf<core::i32>(), "int32"},
        {&core::TypeOf<float>(), "float"},
        {&core::TypeOf<core::Guid>(), "Guid"},
        {&core::TypeOf<fscript::Entity>(), "Entity"},
        {&core::TypeOf<core::BasicString<char8_t>>(), "string"},
        {&core::TypeOf<core::Float3>(), "Float3"},
    };
    // Null stands for a call that returns nothing; it is handled first because the last line reads
    // the name through the pointer.
    if (type == nullptr)
        return "none";
    for (Known const& entry : known)
        if (entry.type == type)
            return entry.word;
    return std::string("?") + type->name;
}

// Builds one line of text per reflected method and compares the whole list, so a call that is
// added, dropped, renamed, moved or given another parameter name fails here.
TEST(AnimationFacade, TheTwentyFourCallsInTableOrderWithTheirParameterNames)
{
    RegisterAnimationScriptFacade();
    // Overloads are separate entries under one name and differ in parameter count: setClip takes
    // two or three, stopOneShot one or two. The lookup in IkQueriesAndRootMotionThroughReflection
    // relies on that.
    std::vector<std::string> const expected = {
        "play(entity: Entity) -> none",
        "stop(entity: Entity) -> none",
        "pause(entity: Entity) -> none",
        "resume(entity: Entity) -> none",
        "isPlaying(entity: Entity) -> bool",
        "time(entity: Entity) -> float",
        "setTime(entity: Entity, seconds: float) -> none",
        "setClip(entity: Entity, resourceId: Guid) -> none",
        "setClip(entity: Entity, resourceId: Guid, blendSeconds: float) -> none",
        "clipLength(clip: Guid) -> float",
        "playOneShot(entity: Entity, clip: Guid) -> none",
        "playOneShot(entity: Entity, clip: Guid, speed: float, blendIn: float, blendOut: float, loops: int32) -> none",
        "stopOneShot(entity: Entity) -> none",
        "stopOneShot(entity: Entity, blendOut: float) -> none",
        "isPlayingOneShot(entity: Entity) -> bool",
        "setFloat(entity: Entity, name: string, value: float) -> none",
        "setInt(entity: Entity, name: string, value: int32) -> none",
        "setBool(entity: Entity, name: string, value: bool) -> none",
        "setTrigger(entity: Entity, name: string) -> none",
        "setIkTarget(entity: Entity, worldPosition: Float3) -> none",
        "ikReached(entity: Entity) -> bool",
        "ikError(entity: Entity) -> float",
        "rootMotionTranslation(entity: Entity) -> Float3",
        "rootMotionYaw(entity: Entity) -> float",
    };
    TypeInfo const& type = core::TypeOf<SceneAnimation>();
    std::vector<std::string> got;
    for (core::u32 i = 0; i < type.methodCount; ++i)
    {
        core::MethodInfo const& method = type.methods[i];
        std::string line = std::string(method.name) + "(";
        // The separator is left out before the first parameter. For time this gives "time(", then
        // "entity: Entity", then ") -> float".
        for (core::u32 p = 0; p < method.paramCount; ++p)
            line += std::string(p == 0 ? "" : ", ") + method.params[p].name + ": " +
                    FacadeTypeWord(method.params[p].type());
        // returnType is a function to call, and null when the method returns nothing, so it is
        // tested before the call.
        line += ") -> " + FacadeTypeWord(method.returnType != nullptr ? method.returnType() : nullptr);
        got.push_back(line);
        // The calls change components of the scene and not the facade value, so a const
        // SceneAnimation, as the tests below use, must be able to make them.
        EXPECT_TRUE(method.isConst) << method.name;
    }
    EXPECT_EQ(got, expected);
}

// The entity here is a live one with its own scene, yet the calls must go by the facade's scene,
// which is unset.
TEST(AnimationFacade, WithoutASceneEveryCallDoesNothing)
{
    SceneAnimation const none;
    IkWorld world;
    fscript::Entity const body(world.scene.get(), world.body);
    // The update comes before the calls and none follows, so the checks at the end see only what
    // the calls themselves left behind.
    world.Run(1);
    // The arguments are chosen to leave a trace if a call got through: 3 seconds in the player's
    // time, Guid(1, 2) in the clip, and a pending one-shot.
    none.play(body);
    none.stop(body);
    none.pause(body);
    none.resume(body);
    none.setTime(body, 3.0f);
    none.setClip(body, core::Guid(1, 2), 0.5f);
    none.playOneShot(body, core::Guid(1, 2), 1.0f, 0.1f, 0.1f, 2);
    none.stopOneShot(body, 0.0f);
    none.setFloat(body, U8("speed"), 1.0f);
    none.setIkTarget(body, {1, 2, 3});
    // Queries answer false or zero rather than fail, so a script can ask without first checking
    // for a scene.
    EXPECT_FALSE(none.isPlaying(body));
    EXPECT_EQ(none.time(body), 0.0f);
    EXPECT_EQ(none.clipLength(core::Guid(1, 2)), 0.0f);
    EXPECT_FALSE(none.isPlayingOneShot(body));
    EXPECT_FALSE(none.ikReached(body));
    EXPECT_EQ(none.ikError(body), 0.0f);
    EXPECT_EQ(none.rootMotionYaw(body), 0.0f);
    EXPECT_EQ(none.rootMotionTranslation(body).x, 0.0f);
    SkeletalAnimationComponent& animator = world.Animator();
    EXPECT_TRUE(animator.clip.GetGuid().IsNil());
    EXPECT_FALSE(animator.oneShot.pending);
    EXPECT_EQ(animator.player->CurrentTime(), 0.0f);
}

// Walks one animator through play, clip change and one-shot. The steps build on each other: the
// one-shot started near the end uses the pending flag set before the nil clip call.
TEST(AnimationFacade, PlaysReclipsAndStopsOneShotsOnTheSkeletalAnimator)
{
    IkWorld world;
    SceneAnimation const animation{fscene::WeakSceneRef(world.scene.get())};
    fscript::Entity const body(world.scene.get(), world.body);
    SkeletalAnimationComponent& animator = world.Animator();
    // A clip that has not resolved.
    animator.clip = foundation::resource::Ref<fanim::AnimationClip>(core::Guid(7, 7));
    world.Run(1);
    // With an id but no loaded clip, play still marks the animator as playing. isPlaying therefore
    // reports that state, not whether the player has a clip.
    animation.play(body);
    EXPECT_EQ(animator.player->CurrentClip(), nullptr) << "nothing to play";
    EXPECT_TRUE(animation.isPlaying(body)) << "yet it is playing";

    // Set to a nonzero value first, so that the zero checked below can only come from setClip
    // turning its blend of -1 into 0.
    animator.clipBlendSeconds = 0.5f;
    animation.setClip(body, core::Guid(8, 8), -1.0f);
    EXPECT_EQ(animator.clipBlendSeconds, 0.0f);
    EXPECT_EQ(animator.clip.GetGuid(), core::Guid(8, 8));
    // Both a nil id and an id that names no loaded clip give length 0, so a zero length does not
    // tell a script which of the two it has.
    EXPECT_EQ(animation.clipLength(core::Guid()), 0.0f);
    EXPECT_EQ(animation.clipLength(core::Guid(8, 9)), 0.0f);

    // Raised by hand to stand for a request still waiting to start; the nil call must neither
    // clear nor replace it.
    animator.oneShot.pending = true;
    animation.playOneShot(body, core::Guid());
    EXPECT_TRUE(animator.oneShot.pending) << "a nil clip leaves the pending request alone";

    // Hands over the clip object itself, so no resource has to be found by id. The request is
    // still pending from above, and the next update starts it.
    animator.oneShot.clip.SetDirect(Turn(2.0f, 4.0f, false));
    world.Run(1);
    ASSERT_TRUE(animation.isPlayingOneShot(body));
    // No update runs between this call and the check, so the one-shot must end inside the call: a
    // blend of -3 counts as none.
    animation.stopOneShot(body, -3.0f);
    EXPECT_FALSE(animation.isPlayingOneShot(body)) << "a negative blend ends it at once";
}

// Puts two IK components on one entity, one that reaches and one that misses, so the queries have
// to combine differing results.
TEST(AnimationFacade, IkQueriesAndRootMotionThroughReflection)
{
    RegisterAnimationScriptFacade();
    IkWorld world;
    TwoBoneIkComponent& leg = world.Leg(world.body);
    FootIkComponent& feet = world.Add<FootIkComponent>(world.body);
    feet.legs.PushBack({U8("Thigh"), U8("Knee"), U8("Foot"), {}});
    // With no fade the feet have no ramp to wait out during the few updates below.
    feet.fadeSeconds = 0.0f;
    SceneAnimation animation{fscene::WeakSceneRef(world.scene.get())};
    TypeInfo const& type = core::TypeOf<SceneAnimation>();
    // Finds a method by name and argument count, then invokes it through its reflection record
    // instead of calling the member directly. A missing or failed call records a test failure and
    // gives an empty Variant, which the callers' type checks then stop on.
    auto call = [&](char const* name, std::vector<Variant> arguments)
    {
        for (core::u32 i = 0; i < type.methodCount; ++i)
            if (std::strcmp(type.methods[i].name, name) == 0 && type.methods[i].paramCount == arguments.size())
            {
                // The span points into the arguments vector, which the lambda took by value, so it
                // stays valid for the whole call.
                auto result = type.methods[i].invoke(core::Instance(&animation, &type),
                                                     core::Span<Variant>(arguments.data(), arguments.size()));
                EXPECT_TRUE(result.HasValue()) << name;
                return result.HasValue() ? result.Value() : Variant();
            }
        ADD_FAILURE() << "no " << name;
        return Variant();
    };
    Variant const body = Variant::From(fscript::Entity(world.scene.get(), world.body));
    // A point five units up is out of the leg's reach, which gives the miss and the error above 3
    // checked below.
    call("setIkTarget", {body, Variant::From(core::Float3{0, 5, 0})});
    world.Run(3);
    // The feet find no ground and stay as animated; the leg misses.
    EXPECT_TRUE(feet.runtime.modifier->result.reached);
    EXPECT_FALSE(leg.runtime.modifier->result.reached);
    // The feet have reached and the leg has not, so false shows that one component's success does
    // not hide another's miss.
    Variant const reached = call("ikReached", {body});
    // The held type is asserted before the cast, since Data gives an untyped pointer.
    ASSERT_TRUE(reached.Is<bool>());
    EXPECT_FALSE(*static_cast<bool const*>(reached.Data()));
    Variant const error = call("ikError", {body});
    ASSERT_TRUE(error.Is<float>());
    // The leg's own error must come through, not one diluted by the feet that reached.
    EXPECT_NEAR(*static_cast<float const*>(error.Data()), leg.runtime.modifier->result.error, 1e-6f);
    EXPECT_GT(*static_cast<float const*>(error.Data()), 3.0f);

    // Written straight into the state with no update after it, so the queries must read what is
    // stored there. The two animators get different values, 0.25 and 0.75, so the answer tells
    // which one was read.
    world.Animator().rootMotionState.yaw = 0.25f;
    EXPECT_EQ(animation.rootMotionYaw(fscript::Entity(world.scene.get(), world.body)), 0.25f);
    ManagerOf<AnimationGraphComponentManager>(*world.scene).Add(world.body).rootMotionState.yaw = 0.75f;
    Variant const yaw = call("rootMotionYaw", {body});
    ASSERT_TRUE(yaw.Is<float>());
    EXPECT_EQ(*static_cast<float const*>(yaw.Data()), 0.75f) << "the graph component's comes first";
}

TEST(AnimationFacade, TheScenesAnimationPropertyReadsAndRefusesWrites)
{
    // Registered twice on purpose: the count below must still be one, and the root list must not
    // name a type twice.
    RegisterAnimationScriptFacade();
    RegisterAnimationScriptFacade();
    TypeInfo const& type = core::TypeOf<fscript::Scene>();
    core::PropertyInfo const* property = nullptr;
    int found = 0;
    for (core::u32 i = 0; i < type.propertyCount; ++i)
        if (std::strcmp(type.properties[i].name, "animation") == 0)
        {
            property = &type.properties[i];
            ++found;
        }
    // Also guards the lines below, which read through the pointer that stays null when nothing was
    // found.
    ASSERT_EQ(found, 1) << "once however often registered";
    EXPECT_EQ(property->type, &core::TypeOf<SceneAnimation>());
    IkWorld world;
    fscript::Scene value{fscene::WeakSceneRef(world.scene.get())};
    core::Instance const self(&value, &type);
    for (int read = 0; read < 2; ++read)
    {
        Variant const got = property->get(self);
        ASSERT_TRUE(got.Is<SceneAnimation>());
        EXPECT_EQ(static_cast<SceneAnimation const*>(got.Data())->SceneRef().Get(), world.scene.get());
    }
    // Writes back the very value just read, so the refusal cannot come from a wrong type.
    EXPECT_EQ(property->set(self, property->get(self)), core::detail::ToStatus(core::ErrorCode::NotSupported));
    std::vector<std::string> roots;
    for (TypeInfo const* root : fscript::ExtraScriptRootTypes())
        roots.push_back(root->name);
    std::vector<std::string> const order = {"SkeletalAnimationComponent", "AnimationGraphComponent",
                                            "InstancedSkinningComponent", "PropertyAnimatorComponent",
                                            "TwoBoneIkComponent",         "AimIkComponent",
                                            "FootIkComponent",            "BoneAttachmentComponent",
                                            "SceneAnimation"};
    // Other registered roots may stand in the list, so only the wanted names are kept, in the
    // order they were found. A name registered twice would be kept twice and fail the comparison.
    std::vector<std::string> ours;
    for (std::string const& name : roots)
        for (std::string const& wanted : order)
            if (name == wanted)
                ours.push_back(name);
    EXPECT_EQ(ours, order);
}

} // namespace
} // namespace engine::animation::testing
