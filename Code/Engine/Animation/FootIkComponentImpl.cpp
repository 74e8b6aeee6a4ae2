/*
 * Saves and loads the foot IK settings, checks them against a skeleton and passes them to the
 * solver through the IkModifier in the component's runtime. Resolve does the work that depends on
 * the skeleton: it looks up bones, checks that they form legs and resets the solver's foot state.
 * Fill does the work of a step: it copies the tunable values, converts units and picks the scene
 * system that answers ray queries. Fill relies on the legs that Resolve stored. The registration
 * functions at the end describe the same fields for reflection.
 */
#include "Engine/Animation/FootIkComponent.h"

#include "Engine/Animation/AnimationReflection.h"
#include "Engine/Animation/IkShared.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/KeyedFields.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/SceneSystem.h"
#include "Foundation/Script.Facades/ComponentAccess.h"

namespace foundation::core
{

namespace
{

// Used for both reading and writing, so the two directions cannot drift apart in field names or
// order.
void FootLegFields(ISerializer& serializer, engine::animation::FootIkLegBones& leg)
{
    engine::animation::detail::TextField(serializer, "startBone", leg.startBone);
    engine::animation::detail::TextField(serializer, "midBone", leg.midBone);
    engine::animation::detail::TextField(serializer, "endBone", leg.endBone);
    fields::ObjectField(serializer, "hingeAxis", leg.hingeAxis);
}

} // namespace

// Writes or reads the list of legs. Reading replaces what the array held. If a leg fails to load,
// it is dropped along with the rest, while those read before it are kept.
void Serialize(ISerializer& serializer, Array<engine::animation::FootIkLegBones>& legs)
{
    bool const reading = serializer.Mode() == SerializeMode::Read;
    u32 count = static_cast<u32>(legs.Size());
    serializer.BeginArray(count);
    if (!reading)
    {
        for (engine::animation::FootIkLegBones& leg : legs)
            FootLegFields(serializer, leg);
    }
    else
    {
        legs.Clear();
        // A count from a payload that has already failed means nothing, so no elements are read
        // and the list stays empty. EndArray is still reached, to match BeginArray.
        if (!serializer.IsPayloadOk())
            count = 0;
        // The count comes from the file: grow as elements arrive.
        legs.Reserve(count < detail::kArrayReserveLimit ? count : detail::kArrayReserveLimit);
        for (u32 i = 0; i < count; ++i)
        {
            engine::animation::FootIkLegBones leg;
            FootLegFields(serializer, leg);
            // Checked before the leg is added, so a half-read one does not get into the list.
            if (!serializer.IsPayloadOk())
                break;
            legs.PushBack(static_cast<engine::animation::FootIkLegBones&&>(leg));
        }
    }
    serializer.EndArray();
}

} // namespace foundation::core

namespace engine::animation
{

namespace core = foundation::core;
namespace fanim = foundation::animation;
namespace scene = foundation::scene;

// Stores the authored fields under their own names. The runtime member is left out, since Resolve
// and Fill rebuild what it needs.
void Serialize(core::ISerializer& serializer, FootIkComponent& component)
{
    namespace fields = core::fields;
    serializer.Key("legs");
    core::Serialize(serializer, component.legs);
    detail::TextField(serializer, "pelvisBone", component.pelvisBone);
    fields::ScalarField(serializer, "rayUp", component.rayUp);
    fields::ScalarField(serializer, "rayDown", component.rayDown);
    fields::ScalarField(serializer, "groupMask", component.groupMask);
    fields::ScalarField(serializer, "pelvisDropMax", component.pelvisDropMax);
    fields::ScalarField(serializer, "maxTilt", component.maxTilt);
    fields::ScalarField(serializer, "liftHeight", component.liftHeight);
    fields::ScalarField(serializer, "groundHeight", component.groundHeight);
    fields::ScalarField(serializer, "raiseRate", component.raiseRate);
    fields::ScalarField(serializer, "lowerRate", component.lowerRate);
    fields::ScalarField(serializer, "weight", component.weight);
    fields::ScalarField(serializer, "fadeSeconds", component.fadeSeconds);
    fields::ScalarField(serializer, "active", component.active);
    fields::ScalarField(serializer, "order", component.order);
    fields::ScalarField(serializer, "debugDraw", component.debugDraw);
}

FootIkComponentManager::FootIkComponentManager()
    : IkComponentManagerBase(core::BasicStringView<char8_t>(u8"foot_ik"))
{
}

FootIkComponentManager::~FootIkComponentManager() = default;

// Looks up the bones and checks the legs, stopping at the first problem with a message that names
// it. The modifier is changed along the way: if the second leg fails, the first is already in it,
// so its contents count only when Running is returned.
IkStatus FootIkComponentManager::Resolve(FootIkComponent& component, fanim::Skeleton const& skeleton,
                                         core::BasicString<char8_t>& message)
{
    core::usize const count = component.legs.Size();
    // Checked before anything is written to the modifier, so a bad count leaves that untouched.
    if (count == 0 || count > fanim::kMaxFootIkLegs)
    {
        message = core::Format(u8"foot IK takes 1 to {} legs, it lists {}", fanim::kMaxFootIkLegs, count);
        return IkStatus::BadChain;
    }
    IkModifier& modifier = *component.runtime.modifier;
    modifier.kind = IkSolverKind::Foot;
    modifier.legs.Clear();
    for (FootIkLegBones const& leg : component.legs)
    {
        // Index 0 is the thigh, 1 the shin and 2 the foot, in the same order as the names. The
        // tests below depend on this.
        int bones[3] = {};
        core::BasicString<char8_t> const* names[3] = {&leg.startBone, &leg.midBone, &leg.endBone};
        for (int i = 0; i < 3; ++i)
        {
            bones[i] = skeleton.FindBone(names[i]->View());
            if (bones[i] < 0)
            {
                message = detail::MissingBoneText(names[i]->View());
                return IkStatus::MissingBone;
            }
        }
        // The shin need not be a direct child of the thigh; bones may lie between them.
        bool const shinBelowThigh = fanim::ik::IsBelow(skeleton, bones[1], bones[0]);
        // The foot may hang below the shin, or be a separate bone outside the thigh's branch, as
        // in rigs that keep feet apart from the legs. What is refused is a foot that is below the
        // thigh but not below the shin.
        bool const footPlaced =
            fanim::ik::IsBelow(skeleton, bones[2], bones[1]) || !fanim::ik::IsBelow(skeleton, bones[2], bones[0]);
        // Needed on its own: if the thigh hangs below the foot, the foot is not below the thigh
        // and so passes the previous test. Turning the thigh would then be circular, as the foot
        // carries it.
        bool const thighBelowFoot = fanim::ik::IsBelow(skeleton, bones[0], bones[2]);
        if (!shinBelowThigh || !footPlaced || thighBelowFoot)
        {
            message = core::Format(u8"'{}', '{}', '{}' are not a leg (the shin below the thigh, the foot below the "
                                   u8"shin or apart from the leg)",
                                   leg.startBone.View(), leg.midBone.View(), leg.endBone.View());
            return IkStatus::BadChain;
        }
        // Legs are added in the component's order, which lets Fill match them by position.
        modifier.legs.PushBack(fanim::FootIkLeg{bones[0], bones[1], bones[2], leg.hingeAxis});
    }
    // -1 stands for no pelvis. An empty name is allowed and keeps that value, while a name the
    // skeleton does not have is an error.
    modifier.pelvis = -1;
    if (!component.pelvisBone.IsEmpty())
    {
        modifier.pelvis = skeleton.FindBone(component.pelvisBone.View());
        if (modifier.pelvis < 0)
        {
            message = detail::MissingBoneText(component.pelvisBone.View());
            return IkStatus::MissingBone;
        }
    }
    // The state belongs to the bones resolved before, so the solver starts afresh with the new
    // ones.
    modifier.footState = fanim::FootIkState{};
    return IkStatus::Running;
}

// Copies the settings on each call, so edits to them take effect without resolving again. Entity
// and world matrix are not needed here. It returns true in every case, even if no ray source is
// found.
bool FootIkComponentManager::Fill(FootIkComponent& component, scene::EntityHandle entity,
                                  core::Float4x4 const& world, float dt)
{
    (void)entity;
    (void)world;
    IkModifier& modifier = *component.runtime.modifier;
    // Bounded by both lists, because the component's legs may have been edited since Resolve and
    // the two sizes can differ.
    for (core::usize i = 0; i < modifier.legs.Size() && i < component.legs.Size(); ++i)
        modifier.legs[i].hingeAxis = component.legs[i].hingeAxis;
    fanim::FootIkSettings& foot = modifier.foot;
    foot.pelvisDropMax = component.pelvisDropMax;
    // The component keeps degrees and the solver gets radians: the default of 30 becomes about
    // 0.524. The value is not clamped here.
    foot.maxTilt = component.maxTilt * 0.017453292f;
    foot.liftHeight = component.liftHeight;
    foot.groundHeight = component.groundHeight;
    foot.raiseRate = component.raiseRate;
    foot.lowerRate = component.lowerRate;
    // Taken from the runtime and not from component.weight, which is the authored value.
    foot.weight = component.runtime.weight;
    // Negative lengths become 0, so the probe cannot start below the foot or end above it. A NaN
    // fails the comparison and becomes 0 as well.
    modifier.rayUp = component.rayUp > 0.0f ? component.rayUp : 0.0f;
    modifier.rayDown = component.rayDown > 0.0f ? component.rayDown : 0.0f;
    modifier.groupMask = component.groupMask;
    // Kept with the modifier because the solver gets its time step from there.
    modifier.stepSeconds = dt;
    // Marks that the ground has yet to be probed for this step.
    modifier.probePending = true;
    // Cleared first, so that a scene with no ray query system leaves null here and not a pointer
    // from an earlier call.
    modifier.rays = nullptr;
    // The first system in the scene's order that offers ray queries is used, and the others are
    // not asked.
    for (scene::SceneSystem* system : m_scene->OrderedSystems())
        if (scene::ISceneRayQuery* rays = system->AsRayQuery())
        {
            modifier.rays = rays;
            break;
        }
    return true;
}

// Describes one leg for reflection. The body runs on the first call only, so it can be called from
// RttiRegisterValue_FootIkComponent and from elsewhere.
void RttiRegisterValue_FootIkLegBones()
{
    static bool const once = []
    {
        using detail::AttributeText;
        using L = FootIkLegBones;
        core::RegisterCoreTypes();
        static core::TypeData data =
            core::TypeBuilder<L>("FootIkLegBones", detail::kReflectionNamespace)
                .Property<&L::startBone>("startBone")
                .PropAttribute("boneName", true)
                .PropAttribute("description", AttributeText("The thigh."))
                .Property<&L::midBone>("midBone")
                .PropAttribute("boneName", true)
                .PropAttribute("description", AttributeText("The shin (the knee bends)."))
                .Property<&L::endBone>("endBone")
                .PropAttribute("boneName", true)
                .PropAttribute("description", AttributeText("The foot."))
                .Property<&L::hingeAxis>("hingeAxis")
                .PropAttribute("description", AttributeText("The knee's axis in the thigh's space, for a straight leg "
                                                            "with a straight bind pose."))
                .Build();
        core::FillInternedRecord<L>(data.info);
        return true;
    }();
    (void)once;
}

// Describes the component's authored fields for reflection; the runtime member is not exposed. The
// ranges given are attributes of the properties and do not limit the values that Fill reads.
void RttiRegisterValue_FootIkComponent()
{
    static bool const once = []
    {
        using detail::AttributeText;
        using C = FootIkComponent;
        core::RegisterCoreTypes();
        // The legs property is an array of this type, so its description is registered before the
        // component's own is built.
        RttiRegisterValue_FootIkLegBones();
        core::TypeBuilder<C> builder("FootIkComponent", detail::kReflectionNamespace);
        builder.byReference = true;
        builder.Attribute("displayName", AttributeText("Foot IK"))
            .Attribute("category", AttributeText("Animation"))
            .Attribute("description", AttributeText("Plants the character's feet on the ground under them, angled to "
                                                    "its slope, and lowers the pelvis so they reach."));
        foundation::script::AddComponentAccess(builder);
        builder.Property<&C::legs>("legs")
            .PropAttribute("description", AttributeText("Up to four legs, each thigh, shin, foot."))
            .Property<&C::pelvisBone>("pelvisBone")
            .PropAttribute("boneName", true)
            .PropAttribute("description", AttributeText("Lowers so the lower foot can reach (empty: it stays)."))
            .Property<&C::rayUp>("rayUp")
            .PropAttribute("description", AttributeText("The ground probe starts this far above the foot."))
            .Property<&C::rayDown>("rayDown")
            .PropAttribute("description", AttributeText("And looks this far below it."))
            .Property<&C::groupMask>("groupMask")
            .PropAttribute("description", AttributeText("The collision groups that count as ground."))
            .Property<&C::pelvisDropMax>("pelvisDropMax")
            .Property<&C::maxTilt>("maxTilt")
            .PropAttribute("range", detail::Range(0.0f, 90.0f, 1.0f))
            .PropAttribute("description", AttributeText("Degrees a foot turns to its ground's slope."))
            .Property<&C::liftHeight>("liftHeight")
            .PropAttribute("description", AttributeText("A foot animated higher than this is swinging and left alone."))
            .Property<&C::groundHeight>("groundHeight")
            .PropAttribute("description",
                           AttributeText("The animation's ground along up: 0 when the model's origin is at its feet."))
            .Property<&C::raiseRate>("raiseRate")
            .Property<&C::lowerRate>("lowerRate")
            .Property<&C::weight>("weight")
            .PropAttribute("range", detail::Range(0.0f, 1.0f, 0.01f))
            .Property<&C::fadeSeconds>("fadeSeconds")
            .PropAttribute("range", detail::Range(0.0f, 4.0f, 0.05f))
            .Property<&C::active>("active")
            .Property<&C::order>("order")
            .Property<&C::debugDraw>("debugDraw");
        // Static, because the builder is gone when this function returns and the data has to stay.
        // The record is filled from it just after.
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<C>(data.info);
        return true;
    }();
    (void)once;
}

} // namespace engine::animation
