/*
 * Registers the scene settings type with reflection, publishing gravity, collision steps and debug
 * drawing as properties shown under "Physics".
 */
#include "Engine/Physics/PhysicsSceneSettings.h"

#include "Engine/Physics/PhysicsReflection.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"

namespace engine::physics
{

namespace core = foundation::core;

void RttiRegisterValue_PhysicsSceneSettings()
{
    // The static initialiser runs the lambda on the first call only, so later calls do nothing.
    static bool const once = []
    {
        core::RegisterCoreTypes();
        core::TypeBuilder<PhysicsSceneSettings> builder("PhysicsSceneSettings", kReflectionNamespace);
        builder.Attribute("displayName", core::String(u8"Physics"));
        builder.Property<&PhysicsSceneSettings::gravity>("gravity")
            .Property<&PhysicsSceneSettings::collisionSteps>("collisionSteps")
            .Property<&PhysicsSceneSettings::debugDraw>("debugDraw");
        // Static, so the built data outlives the lambda that fills the record from it.
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<PhysicsSceneSettings>(data.info);
        return true;
    }();
    (void)once;
}

} // namespace engine::physics
