/*
 * Builds scenes that can hold splines and followers, and turns single components into bytes and
 * back. A test makes the scene first, since the other helpers need its managers, and then adds
 * default splines or reaches a manager by its type. The write and read helpers mirror each other
 * and must be given the same form flag.
 */
#pragma once
// What the spline tests share: scenes with the two spline managers in the
// domain's order, and component records in either serializer form.
#include "Engine/Spline/SplineComponents.h"
#include "Engine/Spline/SplineDomain.h"
#include "Foundation/Scene/Scene.h"
#include "Support/RecordBytes.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace engine::spline::testing
{

namespace fscene = foundation::scene;
using fscene::EntityHandle;
using fscene::Scene;

inline std::unique_ptr<Scene> MakeSplineScene(char8_t const* name = u8"splines")
{
    RegisterSplineComponentReflection();
    auto scene = std::make_unique<Scene>(core::DefaultAllocator(), name);
    AddSplineSceneManagers(*scene);
    return scene;
}

// A missing manager aborts the run, because a reference can't stand for "none" and a test could
// not sensibly continue.
template <class M>
M& ManagerOf(Scene& scene)
{
    M* manager = scene.GetSystem<M>();
    if (manager == nullptr)
        std::abort();
    return *manager;
}

// An entity with the default two-knot spline, initialised.
inline EntityHandle DefaultSplineEntity(Scene& scene, char8_t const* name = u8"Spline")
{
    EntityHandle const entity = scene.CreateEntity(name);
    ManagerOf<SplineComponentManager>(scene).Add(entity);
    // Initialises the component now, so tests can query the curve without updating the scene
    // first.
    ManagerOf<SplineComponentManager>(scene).InitializePendingComponents();
    return entity;
}

inline std::string WriteComponentBytes(bool xmlForm, fscene::ComponentManagerBase& manager, EntityHandle entity)
{
    return foundation::testing::WriteRecordBytes(
        xmlForm, [&](core::ISerializer& serializer) { manager.WriteComponent(serializer, entity); });
}

inline core::ErrorCode ReadComponentBytes(bool xmlForm, std::string const& bytes,
                                          fscene::ComponentManagerBase& manager, EntityHandle entity)
{
    return foundation::testing::ReadRecordBytes(
        xmlForm, bytes, [&](core::ISerializer& serializer) { manager.ReadComponent(serializer, entity); });
}

} // namespace engine::spline::testing
