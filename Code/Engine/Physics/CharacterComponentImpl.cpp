/*
 * Turns calls from scripts and scene code into request fields on the component; nothing here moves
 * a capsule itself. The manager offers the same walking request by entity handle, gives a built
 * character back through the releaser when its component goes, and registers the reflected type
 * when constructed. The seven settings are named twice, in Serialize and in the reflection, and
 * the two sets of names match.
 */
#include "Engine/Physics/CharacterComponent.h"

#include "Engine/Physics/PhysicsReflection.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/KeyedFields.h"
#include "Foundation/Script.Facades/ComponentAccess.h"

namespace engine::physics
{

void CharacterComponent::move(float velocityX, float velocityZ)
{
    moveVelocity = {velocityX, 0.0f, velocityZ};
    // The later of move and drive wins: move(1, 0) after drive(0, 5, 0) leaves driving false,
    // though driveVelocity still holds (0, 5, 0).
    driving = false;
}

void CharacterComponent::drive(float x, float y, float z)
{
    drive(core::Float3{x, y, z});
}

void CharacterComponent::drive(core::Float3 velocity_)
{
    driveVelocity = velocity_;
    driving = true;
}

void CharacterComponent::jump(float speed)
{
    // Overwrites instead of adding up, so of two calls before a step only the later speed remains.
    jumpSpeed = speed;
}

void CharacterComponent::launch(float speed)
{
    launchSpeed = speed;
    // The flag keeps launch(0) apart from no launch at all, which the speed alone could not do.
    launchPending = true;
}

void CharacterComponent::setPosition(float x, float y, float z)
{
    setPosition(core::Float3{x, y, z});
}

void CharacterComponent::setPosition(core::Float3 position)
{
    // Only the request changes: positionX() and its siblings read currentPosition, so they still
    // give the old place right after this call.
    teleportTarget = position;
    teleportPending = true;
}

void Serialize(core::ISerializer& serializer, CharacterComponent& component)
{
    using core::fields::ScalarField;
    // The same calls serve reading and writing, so both directions share one set of keys and one
    // order.
    ScalarField(serializer, "radius", component.radius);
    ScalarField(serializer, "halfHeight", component.halfHeight);
    ScalarField(serializer, "maxSlopeDegrees", component.maxSlopeDegrees);
    ScalarField(serializer, "mass", component.mass);
    ScalarField(serializer, "maxStrength", component.maxStrength);
    ScalarField(serializer, "stepUp", component.stepUp);
    ScalarField(serializer, "stepDown", component.stepDown);
}

CharacterComponentManager::CharacterComponentManager() : SerializableComponentManager(u8"physics.Character")
{
    RttiRegisterValue_CharacterComponent();
}

CharacterComponentManager::~CharacterComponentManager() = default;

bool CharacterComponentManager::HasCharacter(foundation::scene::EntityHandle entity) const
{
    // True as soon as the component exists, even while its physics character is not built yet.
    return HasComponent(entity);
}

void CharacterComponentManager::MoveCharacter(foundation::scene::EntityHandle entity, core::Float3 velocity)
{
    // An entity without the component is ignored. Going through move() means this call also ends a
    // drive.
    if (CharacterComponent* component = Get(entity))
        component->move(velocity.x, velocity.z);
}

void CharacterComponentManager::OnComponentDestroyed(CharacterComponent& component, foundation::scene::EntityHandle)
{
    if (m_releaser != nullptr && component.character.IsValid())
        m_releaser->ReleaseCharacter(component.character);
    // With the handle emptied, a second pass over this component would find nothing to release.
    component.character = {};
}

void RttiRegisterValue_CharacterComponent()
{
    static bool const once = []
    {
        using Self = CharacterComponent;
        auto text = [](char const* value) { return core::String(reinterpret_cast<char8_t const*>(value)); };
        core::RegisterCoreTypes();
        core::TypeBuilder<Self> builder("CharacterComponent", kReflectionNamespace);
        builder.dataVersion = 1;
        // Scripts hold the live component: their requests must reach it.
        builder.byReference = true;
        builder.Attribute("displayName", text("Character"))
            .Attribute("category", text("Physics"))
            .Attribute("description", text("Moves the entity as a capsule character that walks slopes and steps, "
                                           "jumps and pushes bodies."));
        builder.Property<&Self::radius>("radius")
            .Property<&Self::halfHeight>("halfHeight")
            .Property<&Self::maxSlopeDegrees>("maxSlopeDegrees")
            .Property<&Self::mass>("mass")
            .Property<&Self::maxStrength>("maxStrength")
            .Property<&Self::stepUp>("stepUp")
            .Property<&Self::stepDown>("stepDown")
            .ComputedProperty<&Self::currentVelocity>("velocity")
            .ComputedProperty<&Self::currentGroundNormal>("groundNormal");
        foundation::script::AddComponentAccess(builder);
        // drive and setPosition are overloaded, so a cast must pick each one. Both forms share a
        // script name and differ in argument count: three floats or one vector.
        builder.Method<&Self::move>("move", "velocityX", "velocityZ")
            .Method<static_cast<void (Self::*)(float, float, float)>(&Self::drive)>("drive", "x", "y", "z")
            .Method<static_cast<void (Self::*)(core::Float3)>(&Self::drive)>("drive", "velocity")
            .Method<&Self::jump>("jump", "speed")
            .Method<&Self::launch>("launch", "speed")
            .Method<static_cast<void (Self::*)(float, float, float)>(&Self::setPosition)>("setPosition", "x", "y",
                                                                                              "z")
            .Method<static_cast<void (Self::*)(core::Float3)>(&Self::setPosition)>("setPosition", "position")
            .Method<&Self::grounded>("grounded")
            .Method<&Self::positionX>("positionX")
            .Method<&Self::positionY>("positionY")
            .Method<&Self::positionZ>("positionZ");
        // Static, so the type data outlives this lambda.
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<Self>(data.info);
        return true;
    }();
    (void)once;
}

} // namespace engine::physics
