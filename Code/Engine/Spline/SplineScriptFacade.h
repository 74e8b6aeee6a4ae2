#pragma once
// How scripts reach the splines of one scene: the scene's read-only property
// "splines" yields a SceneSplines, which samples an entity's curve by
// parameter, by distance or nearest a world point, in world space. It holds
// a weak reference to its scene: one kept past its scene answers with the
// empty hit.
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Scene/SceneTable.h"
#include "Foundation/Script.Facades/Entity.h"
#include "Foundation/Script.Facades/SceneFacades.h"

namespace engine::spline
{

namespace core = foundation::core;

struct SplineComponent;

struct SplineHit
{
    bool valid = false;
    float t = 0.0f;
    float distance = 0.0f;
    core::Float3 position;
    core::Float3 tangent;
};

class SceneSplines
{
public:
    constexpr SceneSplines() = default;
    explicit SceneSplines(foundation::scene::WeakSceneRef scene) noexcept : m_scene(scene) {}

    // The getter of the scene property "splines".
    static SceneSplines ForScene(foundation::script::Scene const& scene);

    float length(foundation::script::Entity entity) const;
    core::i32 pointCount(foundation::script::Entity entity) const;
    bool isClosed(foundation::script::Entity entity) const;
    // t is reported as given; the distance is clamped to the curve.
    SplineHit sampleAt(foundation::script::Entity entity, float t) const;
    SplineHit sampleAtDistance(foundation::script::Entity entity, float distance) const;
    SplineHit closestPoint(foundation::script::Entity entity, float x, float y, float z) const;
    SplineHit closestPoint(foundation::script::Entity entity, core::Float3 world) const;

    // Native: null unless the entity belongs to this facade's scene and has
    // a spline there.
    SplineComponent* Component(foundation::script::Entity entity) const;
    foundation::scene::WeakSceneRef SceneRef() const noexcept { return m_scene; }

private:
    foundation::scene::WeakSceneRef m_scene;
};

void RttiRegisterValue_SplineHit();
void RttiRegisterValue_SceneSplines();

// Once per process: the component reflection, SplineHit,
// PathFollowComponent and SceneSplines as script root types, and the scene
// property "splines".
void RegisterSplineScriptFacade();

} // namespace engine::spline
