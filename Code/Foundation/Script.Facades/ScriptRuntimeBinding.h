#pragma once
// The per-run services that facades reach through the current script
// context: script time, the run's random generator, message dispatch to an
// entity's behaviours, the resource manager and the owning run. Every run
// host owns one and answers it as a service of its context.
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Math/Random.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Scene/Entity.h"

namespace foundation::scene
{
class Scene;
}

namespace foundation::resource
{
class ResourceManager;
}

namespace foundation::run
{
class IRun;
}

namespace foundation::script
{

struct ScriptRuntimeBinding
{
    using Dispatch = core::Function<void(scene::Scene* scene, scene::EntityHandle entity, core::StringView message,
                                         core::Span<core::Variant const> args)>;
    using Resources = core::Function<resource::ResourceManager*()>;

    // Seconds the host was advanced by since it made its script context.
    core::f64 time = 0.0;
    // The step of the last advance.
    float delta = 0.0f;
    // Starts from the PCG32 reference initializer, so every context draws the
    // same sequence until a script seeds it.
    core::Random random{core::Random::kDefaultSeed, core::Random::kDefaultSequence};
    // Hands a named message to the behaviours of one entity.
    Dispatch dispatch;
    Resources resources;
    // The run (game instance) that owns the host, or null.
    run::IRun* run = nullptr;
};

// The binding of the script context running now, or null outside a script
// call or when its host made none.
ScriptRuntimeBinding* CurrentRuntimeBinding();
// The current binding's resource manager, or null.
resource::ResourceManager* CurrentScriptResources();

} // namespace foundation::script
