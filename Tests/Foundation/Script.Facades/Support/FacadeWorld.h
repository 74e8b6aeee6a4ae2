#pragma once
// A component type that scripts reach through `of`, `addTo` and
// `removeFrom`, its manager, and a context with the run's service record as
// a run host sets it up.
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Scene/ComponentManager.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script.Facades/ScriptFacades.h"
#include "Foundation/Script/ScriptServices.h"
#include "Support/Script/TestScriptBackend.h"

#include <functional>

namespace foundation::script::testing
{

struct Health
{
    float hp = 100.0f;
};

class HealthManager final : public scene::ComponentManager<Health>
{
};

// Runs a test's code inside the scene's update, where changes are deferred.
class UpdateHook final : public scene::SceneSystem
{
public:
    void OnUpdate(scene::ScenePhase phase, float dt) override
    {
        (void)dt;
        if (static_cast<core::u8>(phase) == 2 && onUpdate)
            onUpdate();
    }
    std::function<void()> onUpdate;
};

// Everything the facade tests bind: the core types, the built-in facades and
// Health in the global registry.
inline void RegisterFacadeTestTypes()
{
    static bool const once = []
    {
        core::RegisterCoreTypes();
        RegisterScriptFacadeReflection();
        static core::TypeData health = [] {
            core::TypeBuilder<Health> builder("Health", "rtti::scripttest");
            AddComponentAccess(builder);
            return builder.Property<&Health::hp>("hp").Build();
        }();
        core::FillInternedRecord<Health>(health.info);
        core::GlobalTypeRegistry().Register(core::TypeOf<Health>());
        return true;
    }();
    (void)once;
}

inline float HpOf(core::Variant reference)
{
    core::Instance const instance = core::ToInstance(reference);
    return instance.Pointer() != nullptr ? static_cast<Health const*>(instance.Pointer())->hp : -1.0f;
}

} // namespace foundation::script::testing
