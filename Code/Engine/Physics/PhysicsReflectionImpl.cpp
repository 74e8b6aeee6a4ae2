/*
 * Runs the registrations of the physics types in one guarded pass, enums before the components
 * that use them.
 */
#include "Engine/Physics/PhysicsReflection.h"

#include "Engine/Physics/CharacterComponent.h"
#include "Engine/Physics/JointComponent.h"
#include "Engine/Physics/PhysicsSceneSettings.h"
#include "Engine/Physics/RigidBodyComponent.h"

namespace engine::physics
{

void RegisterPhysicsComponentReflection()
{
    static bool const once = []
    {
        RttiRegisterEnum_MotionKind();
        RttiRegisterEnum_PhysicsLayer();
        RttiRegisterEnum_ShapeKind();
        // The joint component's registration asks for this enum too; the guard inside it turns the
        // repeat into a no-op.
        RttiRegisterEnum_JointKind();
        RttiRegisterValue_RigidBodyComponent();
        RttiRegisterValue_ColliderComponent();
        RttiRegisterValue_JointComponent();
        RttiRegisterValue_CharacterComponent();
        RttiRegisterValue_PhysicsSceneSettings();
        return true;
    }();
    (void)once;
}

} // namespace engine::physics
