#pragma once
// The state of one scene load: the loaded scene, and the resource manager
// whose pending loads tell how far its resources have come.
#include "Foundation/Core/Base.h"

namespace foundation::resource
{
class ResourceManager;
}

namespace foundation::scene
{
class Scene;
}

namespace engine::runtime
{

struct SceneLoadHandle
{
    // Owned by the instance's scene manager; null when the load failed.
    foundation::scene::Scene* scene = nullptr;
    // Null for loads that are complete from the start.
    foundation::resource::ResourceManager* manager = nullptr;
    // The manager's pending loads right after the scene was bound.
    foundation::core::u64 initialPending = 0;
    bool failed = false;

    bool Failed() const noexcept { return failed; }
    foundation::scene::Scene* Scene() const noexcept { return scene; }
    bool IsComplete() const noexcept;
    // In [0, 1]; 1 when failed or complete.
    float Progress() const noexcept;
};

} // namespace engine::runtime
