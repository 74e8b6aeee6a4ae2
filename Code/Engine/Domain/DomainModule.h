#pragma once
// What one game feature contributes to the engine, as one constant record:
// the scene systems and component managers it adds to every scene, the
// reflection of its components, its script facades and its resource modules.
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::resource
{
struct ResourceModule;
}

namespace foundation::scene
{
class Scene;
}

namespace engine
{

struct DomainModule
{
    foundation::core::BasicStringView<char8_t> name;
    // Domains whose scene managers must be added before this one's.
    foundation::core::Span<DomainModule const* const> dependsOn;
    void (*addSceneManagers)(foundation::scene::Scene& scene) = nullptr;
    void (*registerComponentReflection)() = nullptr;
    void (*registerScriptFacades)() = nullptr;
    foundation::core::Span<foundation::resource::ResourceModule const* const> resources;

    // Only such domains become scene modules.
    bool HasScene() const noexcept;
};

} // namespace engine
