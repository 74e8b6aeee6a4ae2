/*
 * Stores and reflects the two-bone IK component and turns it into input for the solver. Resolve
 * checks the three bone names against the skeleton and writes the solver kind and bone indices
 * into the modifier; Fill writes the target, pole, hinge and weight into the same modifier. The
 * modifier belongs to the component's runtime and must exist before either is called. No bone is
 * moved here.
 */
#include "Engine/Animation/TwoBoneIkComponent.h"

#include "Engine/Animation/AnimationReflection.h"
#include "Engine/Animation/IkShared.h"
#include "Foundation/Core/Math/Transform.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/KeyedFields.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script.Facades/ComponentAccess.h"

namespace engine::animation
{

namespace core = foundation::core;
namespace fanim = foundation::animation;
namespace scene = foundation::scene;

// The same twelve keys serve reading and writing. The runtime is left out, and the bone indices
// live there, so a loaded component has to go through Resolve before it can run.
void Serialize(core::ISerializer& serializer, TwoBoneIkComponent& component)
{
    namespace fields = core::fields;
    detail::TextField(serializer, "startBone", component.startBone);
    detail::TextField(serializer, "midBone", component.midBone);
    detail::TextField(serializer, "endBone", component.endBone);
    // The scene's Serialize for an entity reference takes no key, so the key is set just before
    // it. The two calls must stay together, here and for the pole.
    serializer.Key("target");
    scene::Serialize(serializer, component.target);
    fields::ScalarField(serializer, "matchRotation", component.matchRotation);
    serializer.Key("pole");
    scene::Serialize(serializer, component.pole);
    fields::ObjectField(serializer, "hingeAxis", component.hingeAxis);
    fields::ScalarField(serializer, "weight", component.weight);
    fields::ScalarField(serializer, "fadeSeconds", component.fadeSeconds);
    fields::ScalarField(serializer, "active", component.active);
    fields::ScalarField(serializer, "order", component.order);
    fields::ScalarField(serializer, "debugDraw", component.debugDraw);
}

TwoBoneIkComponentManager::TwoBoneIkComponentManager()
    : IkComponentManagerBase(core::BasicStringView<char8_t>(u8"two_bone_ik"))
{
}

TwoBoneIkComponentManager::~TwoBoneIkComponentManager() = default;

// Writes the modifier only once every check has passed, so after a failure it keeps its earlier
// kind and chain. The reason is set on failure only.
IkStatus TwoBoneIkComponentManager::Resolve(TwoBoneIkComponent& component, fanim::Skeleton const& skeleton,
                                            core::BasicString<char8_t>& reason)
{
    int bones[3] = {};
    // Same order as `bones`: start, mid, end. The chain test and the modifier both rely on it.
    core::BasicString<char8_t> const* names[3] = {&component.startBone, &component.midBone, &component.endBone};
    for (int i = 0; i < 3; ++i)
    {
        bones[i] = skeleton.FindBone(names[i]->View());
        // The search stops at the first missing bone. If the mid and end names are both wrong, the
        // reason names the mid alone.
        if (bones[i] < 0)
        {
            reason = detail::MissingBoneText(names[i]->View());
            return IkStatus::MissingBone;
        }
    }
    // Bones that all exist can still be unusable. With foot, knee and thigh given in that order,
    // the knee is not below the foot, so the status is BadChain and not MissingBone.
    if (!detail::IsTwoBoneChain(skeleton, bones[0], bones[1], bones[2]))
    {
        reason = core::Format(u8"'{}', '{}', '{}' are not a chain (the mid below the start, the end below the mid or "
                              u8"apart from the chain)",
                              component.startBone.View(), component.midBone.View(), component.endBone.View());
        return IkStatus::BadChain;
    }
    IkModifier& modifier = *component.runtime.modifier;
    modifier.kind = IkSolverKind::TwoBone;
    modifier.chain = {bones[0], bones[1], bones[2]};
    return IkStatus::Running;
}

// Returns false when there is no target to reach, before any setting is touched, so the modifier
// then still holds the values of an earlier call.
bool TwoBoneIkComponentManager::Fill(TwoBoneIkComponent& component, scene::EntityHandle entity,
                                     core::Float4x4 const& modelFromWorld, float dt)
{
    (void)dt;
    IkRuntime& runtime = component.runtime;
    core::Float4x4 target;
    if (!detail::TargetMatrix(*m_scene, component.target, runtime, entity, target))
        return false;
    fanim::TwoBoneIkSettings& settings = runtime.modifier->twoBone;
    // The runtime keeps points in world space, while the solver's settings are in model space. For
    // an unrotated, unscaled model at (10, 0, 0), a target at (12, 1, 0) is stored as such in
    // targetWorld and becomes (2, 1, 0) in the settings.
    runtime.targetWorld = fanim::ik::PositionOf(target);
    settings.target = core::TransformPoint(runtime.targetWorld, modelFromWorld);
    settings.matchRotation = component.matchRotation;
    if (component.matchRotation)
    {
        core::Float3 translation;
        core::Float3 scale;
        // The product takes the target into the world first and then into the model, so the
        // rotation is the one seen from the model. Translation and scale are dropped, as the
        // position was set above.
        core::Decompose(target * modelFromWorld, translation, settings.targetRotation, scale);
    }
    // The settings outlive the call, so a pole used earlier has to be switched off before looking
    // for one now.
    settings.usePole = false;
    // Unlike the target, a pole that is not found is no failure: the solver simply runs without
    // it.
    runtime.hasPole = detail::FindPoint(*m_scene, component.pole, runtime.poleWorld);
    if (runtime.hasPole)
    {
        settings.usePole = true;
        settings.pole = core::TransformPoint(runtime.poleWorld, modelFromWorld);
    }
    // Passed on untransformed, because the axis is given in the first bone's space and not in the
    // world's.
    settings.hingeAxis = component.hingeAxis;
    // The weight comes from the runtime, so a change to component.weight reaches the solver only
    // by way of runtime.weight.
    settings.weight = runtime.weight;
    return true;
}

void RttiRegisterValue_TwoBoneIkComponent()
{
    // The initialiser of a local static runs on the first call only, and C++ makes other threads
    // that arrive meanwhile wait for it.
    static bool const once = []
    {
        using detail::AttributeText;
        using C = TwoBoneIkComponent;
        core::RegisterCoreTypes();
        core::TypeBuilder<C> builder("TwoBoneIkComponent", detail::kReflectionNamespace);
        builder.byReference = true;
        builder.Attribute("displayName", AttributeText("Two Bone IK"))
            .Attribute("category", AttributeText("Animation"))
            .Attribute("description", AttributeText("Bends a two-bone chain so its end reaches a target, such as a "
                                                    "foot on a step or a hand on a handle."));
        foundation::script::AddComponentAccess(builder);
        // Each PropAttribute describes the Property before it, so the two must move together. The
        // ranges are descriptions: neither Serialize nor Fill clamps a value to them.
        builder.Property<&C::startBone>("startBone")
            .PropAttribute("boneName", true)
            .PropAttribute("description", AttributeText("The chain's first bone (a thigh, an upper arm)."))
            .Property<&C::midBone>("midBone")
            .PropAttribute("boneName", true)
            .PropAttribute("description", AttributeText("The joint that bends (a knee, an elbow)."))
            .Property<&C::endBone>("endBone")
            .PropAttribute("boneName", true)
            .PropAttribute("description", AttributeText("The bone that reaches the target (a foot, a hand)."))
            .Property<&C::target>("target")
            .PropAttribute("description",
                           AttributeText("The entity to reach. Empty: the point a script sets, else this entity."))
            .Property<&C::matchRotation>("matchRotation")
            .PropAttribute("description", AttributeText("The end bone takes the target's rotation as well."))
            .Property<&C::pole>("pole")
            .PropAttribute("description", AttributeText("Optional: the joint bends toward this entity."))
            .Property<&C::hingeAxis>("hingeAxis")
            .PropAttribute("description", AttributeText("The joint's axis in the first bone's space, for a chain that "
                                                        "is straight with no pole and a straight bind pose."))
            .Property<&C::weight>("weight")
            .PropAttribute("range", detail::Range(0.0f, 1.0f, 0.01f))
            .Property<&C::fadeSeconds>("fadeSeconds")
            .PropAttribute("range", detail::Range(0.0f, 4.0f, 0.05f))
            .Property<&C::active>("active")
            .Property<&C::order>("order")
            .PropAttribute("description", AttributeText("Lower runs first, across the animator's IK components."))
            .Property<&C::debugDraw>("debugDraw")
            .PropAttribute("description", AttributeText("Draw the chain and its target while the scene runs."));
        // Static, so that the type data outlives this lambda after the record has been filled from
        // it.
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<C>(data.info);
        return true;
    }();
    (void)once;
}

} // namespace engine::animation
