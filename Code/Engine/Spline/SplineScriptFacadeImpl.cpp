/*
 * Answers the scripts' spline queries, looking the component up afresh at each call instead of
 * keeping a pointer. The queries go through Component, which checks the scene and the entity; the
 * sampling ones then reduce their input to a curve parameter and let HitAt build the result in
 * world space. A failed lookup gives 0, false or an empty hit. Lengths and distances are measured
 * on the curve in its local space, so the entity's scale does not change them.
 */
#include "Engine/Spline/SplineScriptFacade.h"

#include "Engine/Spline/SplineComponents.h"
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Scene/Scene.h"

namespace engine::spline
{

namespace fscript = foundation::script;
using core::Float3;
using foundation::scene::Scene;

namespace
{

SplineHit HitAt(Scene const& scene, foundation::scene::EntityHandle entity, SplineComponent const& spline, float t)
{
    core::Float4x4 const world = scene.GetWorldMatrix(entity);
    foundation::spline::SplineCurve const& curve = spline.curve;
    SplineHit hit;
    hit.valid = true;
    hit.t = t;
    hit.distance = curve.TToDistance(t);
    hit.position = core::TransformPoint(curve.Evaluate(t), world);
    Float3 const local = curve.Tangent(t);
    // Applies only the upper 3x3 part, since translation must not shift a direction. Local x
    // weighs e[0] to e[2], y e[4] to e[6], z e[8] to e[10]. With a scale of 2 along x, the tangent
    // (1, 0, 0) becomes (2, 0, 0) and is normalized back to (1, 0, 0).
    float const* const e = world.m;
    hit.tangent = core::Normalized({local.x * e[0] + local.y * e[4] + local.z * e[8],
                                    local.x * e[1] + local.y * e[5] + local.z * e[9],
                                    local.x * e[2] + local.y * e[6] + local.z * e[10]});
    return hit;
}

} // namespace

SceneSplines SceneSplines::ForScene(fscript::Scene const& scene)
{
    return SceneSplines(scene.SceneRef());
}

SplineComponent* SceneSplines::Component(fscript::Entity entity) const
{
    Scene* scene = m_scene.Get();
    // A handle means something only within its own scene; without this comparison one from another
    // scene could pick an unrelated entity here.
    if (scene == nullptr || entity.SceneRef().Get() != scene)
        return nullptr;
    SplineComponentManager* splines = scene->GetSystem<SplineComponentManager>();
    return splines != nullptr ? splines->Get(entity.Handle()) : nullptr;
}

float SceneSplines::length(fscript::Entity entity) const
{
    SplineComponent const* spline = Component(entity);
    return spline != nullptr ? spline->curve.Length() : 0.0f;
}

core::i32 SceneSplines::pointCount(fscript::Entity entity) const
{
    SplineComponent const* spline = Component(entity);
    return spline != nullptr ? static_cast<core::i32>(spline->PointCount()) : 0;
}

bool SceneSplines::isClosed(fscript::Entity entity) const
{
    SplineComponent const* spline = Component(entity);
    return spline != nullptr && spline->IsClosed();
}

SplineHit SceneSplines::sampleAt(fscript::Entity entity, float t) const
{
    SplineComponent const* spline = Component(entity);
    // The scene needs no second null check: Component returns a spline only after the same weak
    // reference has resolved.
    return spline != nullptr ? HitAt(*m_scene.Get(), entity.Handle(), *spline, t) : SplineHit{};
}

SplineHit SceneSplines::sampleAtDistance(fscript::Entity entity, float distance) const
{
    SplineComponent const* spline = Component(entity);
    if (spline == nullptr)
        return {};
    // The hit's distance is worked back from this t, not copied from the argument.
    return HitAt(*m_scene.Get(), entity.Handle(), *spline, spline->curve.DistanceToT(distance));
}

SplineHit SceneSplines::closestPoint(fscript::Entity entity, float x, float y, float z) const
{
    return closestPoint(entity, Float3{x, y, z});
}

// Takes the world point into the spline's local space, where the curve's points live, and keeps
// only the parameter found there; HitAt then evaluates the curve at it and maps the result back.
SplineHit SceneSplines::closestPoint(fscript::Entity entity, Float3 world) const
{
    SplineComponent const* spline = Component(entity);
    if (spline == nullptr)
        return {};
    Scene const& scene = *m_scene.Get();
    // At any scale: a spline kept in centimetres is far from singular.
    Float3 const local = core::TransformPoint(world, core::InverseAtAnyScale(scene.GetWorldMatrix(entity.Handle())));
    return HitAt(scene, entity.Handle(), *spline, spline->curve.ClosestPoint(local).t);
}

} // namespace engine::spline
