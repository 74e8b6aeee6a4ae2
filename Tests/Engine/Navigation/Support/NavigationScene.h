#pragma once
// What the navigation tests share: a baked square floor as a zone resource,
// scenes with the navigation managers and scene system, zones and agents on
// entities, and stepping a started scene.
#include "Engine/Navigation/NavigationSubsystem.h"
#include "Foundation/Navigation/NavigationMeshBuilder.h"
#include "Foundation/Scene/Scene.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace engine::navigation::testing
{

namespace fnav = foundation::navigation;
namespace fscene = foundation::scene;
using fscene::EntityHandle;
using fscene::Scene;

// A flat floor from (minX, minZ) to (maxX, maxZ) at y 0, in 10.8 m tiles.
inline core::Array<core::u8> BakeFloor(float minX, float minZ, float maxX, float maxZ)
{
    core::Float3 const vertices[] = {{minX, 0, minZ}, {minX, 0, maxZ}, {maxX, 0, maxZ}, {maxX, 0, minZ}};
    core::u32 const indices[] = {0, 1, 2, 0, 2, 3};
    fnav::NavigationBakeParams params;
    params.tileSize = 36;
    core::Array<core::u8> blob;
    EXPECT_EQ(fnav::NavigationMeshBuilder::Build({vertices, 4}, {indices, 6}, params, blob), core::ErrorCode::Ok);
    return blob;
}

inline core::RefPtr<fnav::NavigationZoneResource> ZoneResource(core::Array<core::u8> const& blob)
{
    core::RefPtr<fnav::NavigationZoneResource> resource =
        core::MakeRef<fnav::NavigationZoneResource>(core::DefaultAllocator(), core::DefaultAllocator());
    if (!blob.IsEmpty())
        resource->mesh.Load({blob.Data(), blob.Size()});
    return resource;
}

// The floor from -20 to 20 on X and Z, baked once.
inline core::RefPtr<fnav::NavigationZoneResource> const& FloorResource()
{
    static core::RefPtr<fnav::NavigationZoneResource> const resource = ZoneResource(BakeFloor(-20, -20, 20, 20));
    return resource;
}

inline std::unique_ptr<Scene> MakeNavigationScene()
{
    RegisterNavigationComponentReflection();
    auto scene = std::make_unique<Scene>(core::DefaultAllocator(), u8"navigation");
    AddNavigationSceneManagers(*scene);
    return scene;
}

template <class M>
M& ManagerOf(Scene& scene)
{
    M* manager = scene.GetSystem<M>();
    if (manager == nullptr)
        std::abort();
    return *manager;
}

inline EntityHandle AddZone(Scene& scene, char8_t const* name, core::Float3 position,
                            core::RefPtr<fnav::NavigationZoneResource> resource = FloorResource(), int maxAgents = 128)
{
    EntityHandle const entity = scene.CreateEntity(name);
    scene.SetLocalPosition(entity, position);
    NavMeshZoneComponent& zone = ManagerOf<NavMeshZoneComponentManager>(scene).Add(entity);
    zone.maxAgents = maxAgents;
    if (resource)
        zone.zone.SetDirect(resource);
    return entity;
}

inline EntityHandle AddAgent(Scene& scene, char8_t const* name, core::Float3 position)
{
    EntityHandle const entity = scene.CreateEntity(name);
    scene.SetLocalPosition(entity, position);
    ManagerOf<NavAgentComponentManager>(scene).Add(entity);
    return entity;
}

inline NavAgentComponent& AgentOf(Scene& scene, EntityHandle entity)
{
    NavAgentComponent* agent = ManagerOf<NavAgentComponentManager>(scene).Get(entity);
    if (agent == nullptr)
        std::abort();
    return *agent;
}

// Scene updates of 1/30 s until `done` holds or `seconds` have passed.
template <class Done>
bool StepUntil(Scene& scene, float seconds, Done done)
{
    for (int i = 0; i < static_cast<int>(seconds * 30.0f); ++i)
    {
        scene.Update(1.0f / 30.0f);
        if (done())
            return true;
    }
    return false;
}

inline float Distance2D(core::Float3 a, core::Float3 b)
{
    return std::hypot(a.x - b.x, a.z - b.z);
}

} // namespace engine::navigation::testing
