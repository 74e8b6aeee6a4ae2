/*
 * Covers the authored side of a joint: storing its settings, describing them to the reflection and
 * giving the physics joint back when the component is destroyed. No joint is made here; the handle
 * is only released and cleared. The numbers of the joint kinds tie the parts together, since the
 * stored byte and the visibility rules of the properties both depend on them.
 */
#include "Engine/Physics/JointComponent.h"

#include "Engine/Physics/PhysicsReflection.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/KeyedFields.h"

namespace engine::physics
{

void Serialize(core::ISerializer& serializer, JointComponent& component)
{
    using namespace core::fields;
    EnumField<core::u8>(serializer, "kind", component.kind);
    // The id travels through a local because one GuidValue call serves both directions: when
    // writing it carries the current id out, when reading it receives the stored one.
    core::Guid target = component.targetEntity.Id();
    serializer.Key("targetEntity");
    serializer.GuidValue(target);
    // Only a read puts the id back, so saving leaves the component's reference untouched.
    if (serializer.Mode() == core::SerializeMode::Read)
        component.targetEntity.SetId(target);
    ObjectField(serializer, "localAnchor", component.localAnchor);
    ObjectField(serializer, "localAxis", component.localAxis);
    // Both limits pass through unchecked and unsorted. The defaults 1 and -1 fail limitMin <=
    // limitMax, which is how a joint says it has no limits, so an inverted pair has to survive
    // storing.
    ScalarField(serializer, "limitMin", component.limitMin);
    ScalarField(serializer, "limitMax", component.limitMax);
    ScalarField(serializer, "minDistance", component.minDistance);
    ScalarField(serializer, "maxDistance", component.maxDistance);
    ScalarField(serializer, "motorEnabled", component.motorEnabled);
    ScalarField(serializer, "motorTargetVelocity", component.motorTargetVelocity);
    ScalarField(serializer, "motorLimit", component.motorLimit);
}

JointComponentManager::JointComponentManager() : SerializableComponentManager(u8"physics.Joint")
{
    RttiRegisterValue_JointComponent();
}

JointComponentManager::~JointComponentManager() = default;

void JointComponentManager::OnComponentDestroyed(JointComponent& component, foundation::scene::EntityHandle)
{
    // A joint that was never built has an invalid handle, and a manager without a releaser has
    // nowhere to send one; both cases skip the release.
    if (m_releaser != nullptr && component.joint.IsValid())
        m_releaser->ReleaseJoint(component.joint);
    component.joint = {};
}

void RttiRegisterEnum_JointKind()
{
    static bool const once = []
    {
        // These numbers must agree with the enum, as the stored byte is its raw value, and with
        // the "kind=" rules below, where 2,3 means Hinge or Slider and 4 means Distance.
        core::EnumBuilder<JointKind>("JointKind", kReflectionNamespace)
            .Value("Fixed", 0)
            .Value("Point", 1)
            .Value("Hinge", 2)
            .Value("Slider", 3)
            .Value("Distance", 4)
            .Build();
        return true;
    }();
    (void)once;
}

void RttiRegisterValue_JointComponent()
{
    static bool const once = []
    {
        using Self = JointComponent;
        auto text = [](char const* value) { return core::String(reinterpret_cast<char8_t const*>(value)); };
        // The types the properties use come first: the core types, then the entity reference for
        // targetEntity and the enum for kind.
        core::RegisterCoreTypes();
        foundation::scene::RegisterEntityRefReflection();
        RttiRegisterEnum_JointKind();
        core::TypeBuilder<Self> builder("JointComponent", kReflectionNamespace);
        builder.dataVersion = 1;
        builder.Attribute("displayName", text("Joint"))
            .Attribute("category", text("Physics"))
            .Attribute("description", text("Connects the entity's rigid body to another body or the world: fixed, "
                                           "point, hinge, slider or distance."));
        // Each PropAttribute belongs to the property named just before it, so the order of this
        // chain matters: the first "kind=2,3" applies to localAxis, while localAnchor has no
        // condition. The two motor values depend on motorEnabled, which itself depends on the
        // kind.
        builder.Property<&Self::kind>("kind")
            .Property<&Self::targetEntity>("targetEntity")
            .Property<&Self::localAnchor>("localAnchor")
            .Property<&Self::localAxis>("localAxis")
            .PropAttribute("visibleWhen", text("kind=2,3"))
            .Property<&Self::limitMin>("limitMin")
            .PropAttribute("visibleWhen", text("kind=2,3"))
            .Property<&Self::limitMax>("limitMax")
            .PropAttribute("visibleWhen", text("kind=2,3"))
            .Property<&Self::minDistance>("minDistance")
            .PropAttribute("visibleWhen", text("kind=4"))
            .Property<&Self::maxDistance>("maxDistance")
            .PropAttribute("visibleWhen", text("kind=4"))
            .Property<&Self::motorEnabled>("motorEnabled")
            .PropAttribute("visibleWhen", text("kind=2,3"))
            .Property<&Self::motorTargetVelocity>("motorTargetVelocity")
            .PropAttribute("visibleWhen", text("motorEnabled"))
            .Property<&Self::motorLimit>("motorLimit")
            .PropAttribute("visibleWhen", text("motorEnabled"));
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<Self>(data.info);
        return true;
    }();
    (void)once;
}

} // namespace engine::physics
