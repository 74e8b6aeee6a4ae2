/*
 * Loads, saves and reflects the aim component, and hands its settings to the aim solver through
 * the modifier held in the component's runtime. Resolve turns the bone names into skeleton indices
 * and stores them there with their shares. Fill works on the lists Resolve built, refreshing the
 * shares and adding target, axes, limits and weight. HeldOff reads back the result stored in the
 * same modifier. Registering the component also registers the enum and the bone type its
 * properties use.
 */
#include "Engine/Animation/AimIkComponent.h"

#include "Engine/Animation/AnimationReflection.h"
#include "Engine/Animation/IkShared.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/KeyedFields.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script.Facades/ComponentAccess.h"

namespace foundation::core
{

// Handles both directions, so the keys and their order must stay the same in the two loops. When
// writing, the count is the array's size; when reading, BeginArray supplies it.
void Serialize(ISerializer& serializer, Array<engine::animation::AimIkBone>& bones)
{
    bool const reading = serializer.Mode() == SerializeMode::Read;
    u32 count = static_cast<u32>(bones.Size());
    serializer.BeginArray(count);
    if (!reading)
    {
        for (engine::animation::AimIkBone& bone : bones)
        {
            engine::animation::detail::TextField(serializer, "bone", bone.bone);
            fields::ScalarField(serializer, "share", bone.share);
        }
    }
    else
    {
        // Reading replaces the list instead of adding to it. If the payload is already bad, the
        // count drops to zero and the list ends up empty.
        bones.Clear();
        if (!serializer.IsPayloadOk())
            count = 0;
        // The count comes from the file: grow as elements arrive.
        bones.Reserve(count < detail::kArrayReserveLimit ? count : detail::kArrayReserveLimit);
        // The loop trusts the payload state more than the count: with a count of 5 and a failure
        // while reading the third element, two bones remain.
        for (u32 i = 0; i < count; ++i)
        {
            engine::animation::AimIkBone bone;
            engine::animation::detail::TextField(serializer, "bone", bone.bone);
            fields::ScalarField(serializer, "share", bone.share);
            // Tested before the bone is added, so that a half-read element never enters the list.
            if (!serializer.IsPayloadOk())
                break;
            // The cast moves the bone, handing its name over instead of copying the text.
            bones.PushBack(static_cast<engine::animation::AimIkBone&&>(bone));
        }
    }
    // Also reached after a break or a zero count, so BeginArray has its matching end on all paths.
    serializer.EndArray();
}

} // namespace foundation::core

namespace engine::animation
{

namespace core = foundation::core;
namespace fanim = foundation::animation;
namespace scene = foundation::scene;

// The runtime is left out, since it is rebuilt from these fields. The bones, target and up entries
// have no field helper here, so their keys are written by hand just before the value.
void Serialize(core::ISerializer& serializer, AimIkComponent& component)
{
    namespace fields = core::fields;
    serializer.Key("bones");
    core::Serialize(serializer, component.bones);
    serializer.Key("target");
    scene::Serialize(serializer, component.target);
    serializer.Key("up");
    scene::Serialize(serializer, component.up);
    fields::ObjectField(serializer, "aimAxis", component.aimAxis);
    fields::ObjectField(serializer, "upAxis", component.upAxis);
    // Writing takes the other branch whatever the version, so saved data carries the two separate
    // limits.
    if (serializer.Mode() == core::SerializeMode::Read && serializer.Version() == 0)
    {
        float maxAngle = 60.0f;
        fields::ScalarField(serializer, "maxAngle", maxAngle);
        component.maxTurn = maxAngle;
        // Tilt stops at 90, the top of the range its property is registered with, while turn takes
        // the old angle unchanged. A stored 120 gives turn 120 and tilt 90; a stored 40 gives 40
        // for both.
        component.maxTilt = maxAngle < 90.0f ? maxAngle : 90.0f;
        // Version 0 has no such field, so the value is set outright instead of keeping what the
        // component held before.
        component.beyondLimits = AimBeyondLimits::Hold;
    }
    else
    {
        fields::ScalarField(serializer, "maxTurn", component.maxTurn);
        fields::ScalarField(serializer, "maxTilt", component.maxTilt);
        fields::EnumField<core::u8>(serializer, "beyondLimits", component.beyondLimits);
    }
    fields::ScalarField(serializer, "weight", component.weight);
    fields::ScalarField(serializer, "fadeSeconds", component.fadeSeconds);
    fields::ScalarField(serializer, "active", component.active);
    fields::ScalarField(serializer, "order", component.order);
    fields::ScalarField(serializer, "debugDraw", component.debugDraw);
}

AimIkComponentManager::AimIkComponentManager()
    : IkComponentManagerBase(core::BasicStringView<char8_t>(u8"aim_ik"))
{
}

AimIkComponentManager::~AimIkComponentManager() = default;

// Returns Running on success and leaves the reason untouched; otherwise the reason tells what is
// wrong with the chain. The runtime's modifier must exist for a bone count within the limits. A
// failure at a later bone leaves the earlier ones in the modifier's lists, so the lists are
// complete only when Running comes back.
IkStatus AimIkComponentManager::Resolve(AimIkComponent& component, fanim::Skeleton const& skeleton,
                                        core::BasicString<char8_t>& reason)
{
    core::usize const count = component.bones.Size();
    if (count == 0 || count > fanim::kMaxAimBones)
    {
        reason = core::Format(u8"an aim takes 1 to {} bones, it lists {}", fanim::kMaxAimBones, count);
        return IkStatus::BadChain;
    }
    IkModifier& modifier = *component.runtime.modifier;
    modifier.kind = IkSolverKind::Aim;
    // Both lists are appended to below, so without clearing them a second resolve would add the
    // new chain behind the old one.
    modifier.aimBones.Clear();
    modifier.aimShares.Clear();
    for (core::usize i = 0; i < count; ++i)
    {
        AimIkBone const& bone = component.bones[i];
        int const index = skeleton.FindBone(bone.bone.View());
        if (index < 0)
        {
            reason = detail::MissingBoneText(bone.bone.View());
            return IkStatus::MissingBone;
        }
        // Comparing with the bone accepted just before keeps the list running from root to tip.
        // The first bone has no predecessor and is accepted wherever it sits in the skeleton.
        if (i > 0 && !fanim::ik::IsBelow(skeleton, index, modifier.aimBones.Back()))
        {
            reason = core::Format(u8"'{}' is not below '{}'", bone.bone.View(), component.bones[i - 1].bone.View());
            return IkStatus::BadChain;
        }
        // Index and share go in together, so position i means the same bone in both lists and in
        // the component's own array. Fill depends on that.
        modifier.aimBones.PushBack(index);
        modifier.aimShares.PushBack(bone.share);
    }
    return IkStatus::Running;
}

// Returns false when no target can be found, before anything in the modifier is changed; its
// earlier values then remain. The time step plays no part.
bool AimIkComponentManager::Fill(AimIkComponent& component, scene::EntityHandle entity,
                                 core::Float4x4 const& modelFromWorld, float dt)
{
    (void)dt;
    IkRuntime& runtime = component.runtime;
    IkModifier& modifier = *runtime.modifier;
    core::Float4x4 target;
    if (!detail::TargetMatrix(*m_scene, component.target, runtime, entity, target))
        return false;
    // Copied again here so that an edited share takes effect without another resolve. Both sizes
    // bound the loop because the component's array may have changed length since the modifier's
    // list was built.
    for (core::usize i = 0; i < modifier.aimShares.Size() && i < component.bones.Size(); ++i)
        modifier.aimShares[i] = component.bones[i].share;
    runtime.targetWorld = fanim::ik::PositionOf(target);
    fanim::AimIkSettings& aim = modifier.aim;
    // The runtime keeps the world position, while the solver gets the same point in model space.
    aim.target = core::TransformPoint(runtime.targetWorld, modelFromWorld);
    aim.aimAxis = component.aimAxis;
    aim.upAxis = component.upAxis;
    // Both limits go from degrees to radians: the default 60 becomes about 1.047, and 45 about
    // 0.785.
    aim.maxTurn = component.maxTurn * 0.017453292f;
    aim.maxTilt = component.maxTilt * 0.017453292f;
    // Takes the runtime's current weight, not the weight field set on the component.
    aim.weight = runtime.weight;
    // Both flags are cleared first, so an up entity that was removed or can no longer be found
    // doesn't leave last time's point in force.
    aim.useUp = false;
    modifier.hasUpPoint = false;
    runtime.hasPole = detail::FindPoint(*m_scene, component.up, runtime.poleWorld);
    if (runtime.hasPole)
    {
        aim.useUp = true;
        modifier.hasUpPoint = true;
        modifier.upPoint = core::TransformPoint(runtime.poleWorld, modelFromWorld);
    }
    return true;
}

// True only in Release mode, and only when a stored result was solved and lay past the limits. A
// missing modifier or a modifier without a result gives false, so an aim that has not been solved
// yet is not held off.
bool AimIkComponentManager::HeldOff(AimIkComponent const& component) const
{
    IkModifier const* modifier = component.runtime.modifier.Get();
    return modifier != nullptr && component.beyondLimits == AimBeyondLimits::Release && modifier->hasResult &&
           modifier->result.solved && modifier->result.beyondLimits;
}

void RttiRegisterEnum_AimBeyondLimits()
{
    // The initialiser of a local static runs once, even when several threads arrive together;
    // later calls skip it.
    static bool const once = []
    {
        core::EnumBuilder<AimBeyondLimits> builder("AimBeyondLimits", detail::kReflectionNamespace);
        // These numbers must match the enum's own, because Serialize stores the value as one byte.
        builder.Value("Hold", 0).Value("Release", 1);
        builder.Build();
        return true;
    }();
    (void)once;
}

void RttiRegisterValue_AimIkBone()
{
    static bool const once = []
    {
        using detail::AttributeText;
        core::RegisterCoreTypes();
        // Static, so that the built description outlives the lambda that fills it.
        static core::TypeData data = core::TypeBuilder<AimIkBone>("AimIkBone", detail::kReflectionNamespace)
                                         .Property<&AimIkBone::bone>("bone")
                                         .PropAttribute("boneName", true)
                                         .Property<&AimIkBone::share>("share")
                                         .PropAttribute("range", detail::Range(0.0f, 1.0f, 0.01f))
                                         .PropAttribute("description",
                                                        AttributeText("This bone's part of the turn still to go (the "
                                                                      "last: 1)."))
                                         .Build();
        core::FillInternedRecord<AimIkBone>(data.info);
        return true;
    }();
    (void)once;
}

void RttiRegisterValue_AimIkComponent()
{
    static bool const once = []
    {
        using detail::AttributeText;
        using C = AimIkComponent;
        core::RegisterCoreTypes();
        // The enum and the bone type come before the properties that use them. Both guard
        // themselves, so an earlier registration elsewhere does no harm.
        RttiRegisterEnum_AimBeyondLimits();
        RttiRegisterValue_AimIkBone();
        core::TypeBuilder<C> builder("AimIkComponent", detail::kReflectionNamespace);
        // Goes with the version 0 branch in Serialize: raising this number calls for a matching
        // branch there for the older layout.
        builder.dataVersion = 1;
        builder.minDataVersion = 0;
        builder.readsOlderVersions = true;
        builder.byReference = true;
        builder.Attribute("displayName", AttributeText("Aim IK"))
            .Attribute("category", AttributeText("Animation"))
            .Attribute("description", AttributeText("Turns a chain of bones so the last one points at a target, such "
                                                    "as a head that follows."));
        foundation::script::AddComponentAccess(builder);
        builder.Property<&C::bones>("bones")
            .PropAttribute("description", AttributeText("Root first; the last bone aims (a spine: 0.3, 0.5, 1)."))
            .Property<&C::target>("target")
            .PropAttribute("description",
                           AttributeText("The entity to aim at. Empty: the point a script sets, else this entity."))
            .Property<&C::up>("up")
            .PropAttribute("description",
                           AttributeText("Optional: the up axis leans toward this entity (else the animated up)."))
            .Property<&C::aimAxis>("aimAxis")
            .Property<&C::upAxis>("upAxis")
            .Property<&C::maxTurn>("maxTurn")
            .PropAttribute("range", detail::Range(0.0f, 180.0f, 1.0f))
            .PropAttribute("description", AttributeText("Degrees to either side of the animated direction."))
            .Property<&C::maxTilt>("maxTilt")
            .PropAttribute("range", detail::Range(0.0f, 90.0f, 1.0f))
            .PropAttribute("description", AttributeText("Degrees above or below the animated direction."))
            .Property<&C::beyondLimits>("beyondLimits")
            .PropAttribute("description", AttributeText("A target past the limits: Hold aims as far as they go, "
                                                        "toward its side; Release eases off until it comes back."))
            .Property<&C::weight>("weight")
            .PropAttribute("range", detail::Range(0.0f, 1.0f, 0.01f))
            .Property<&C::fadeSeconds>("fadeSeconds")
            .PropAttribute("range", detail::Range(0.0f, 4.0f, 0.05f))
            .Property<&C::active>("active")
            .Property<&C::order>("order")
            .Property<&C::debugDraw>("debugDraw");
        static core::TypeData data = builder.Build();
        // Works on the finished data, so it follows Build. It finds the property by name, and the
        // text must match the one registered above.
        detail::ReplaceSetter(data, "beyondLimits", &detail::SaturatingEnumSet<C, AimBeyondLimits, &C::beyondLimits>);
        core::FillInternedRecord<C>(data.info);
        return true;
    }();
    (void)once;
}

} // namespace engine::animation
