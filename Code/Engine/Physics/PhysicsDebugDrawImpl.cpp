/*
 * Draws wire outlines of the scene's built bodies, then of its built characters, without changing
 * either. Poses come from the physics world and not from the entities, so the picture shows where
 * the simulation has things. Sizes come from the components, and colour tells the state.
 * DrawPhysicsDebug walks the managers and picks the colour; DrawBodyShape turns one body's shape
 * into lines.
 */
#include "Engine/Physics/PhysicsSceneSystem.h"
#include "Engine/Physics/PhysicsSubsystem.h"
#include "Foundation/Core/Math/Color.h"
#include "Foundation/Core/Math/Transform.h"
#include "Foundation/Render/Debug/DebugDraw.h"
#include "Foundation/Scene/Scene.h"

#include <cmath>

namespace engine::physics
{

namespace
{

using foundation::scene::EntityHandle;
using DebugDraw = foundation::render::debug::DebugDraw;

constexpr int kSphereSegments = 24;
constexpr core::Color kTriggerColor{1.0f, 0.8f, 0.2f, 1.0f};
constexpr core::Color kStillColor{0.4f, 0.6f, 1.0f, 1.0f};
constexpr core::Color kAwakeColor{0.3f, 1.0f, 0.4f, 1.0f};
constexpr core::Color kAsleepColor{0.5f, 0.6f, 0.5f, 1.0f};
constexpr core::Color kGroundedColor{0.2f, 0.9f, 0.9f, 1.0f};
constexpr core::Color kAirborneColor{0.9f, 0.5f, 0.9f, 1.0f};

// Treats p as a row vector, with the translation in elements 12 to 14. With no rotation and a
// translation of (5, 0, 0), the point (1, 2, 3) becomes (6, 2, 3). No division by w takes place,
// so the matrix must be affine.
core::Float3 TransformPoint(core::Float4x4 const& m, core::Float3 p)
{
    return {p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12], p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13],
            p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10] + m.m[14]};
}

// A single NaN or infinity among the ten numbers is enough to fail.
bool FiniteScale(core::Float3 position, core::Quaternion rotation, core::Float3 scale)
{
    return std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z) &&
           std::isfinite(scale.x) && std::isfinite(scale.y) && std::isfinite(scale.z) && std::isfinite(rotation.x) &&
           std::isfinite(rotation.y) && std::isfinite(rotation.z) && std::isfinite(rotation.w);
}

void DrawBodyShape(foundation::scene::Scene& scene, EntityHandle entity, RigidBodyComponent const& body,
                   core::Float3 position, core::Quaternion rotation, core::Color color, DebugDraw& draw)
{
    // Unit scale: every shape but the cooked one is drawn at the component's own sizes, whatever
    // the entity's scale.
    core::Float4x4 const matrix = core::Transform(position, rotation, core::Float3::One).ToMatrix();
    switch (body.shape)
    {
    case ShapeKind::Box:
        draw.DrawTransformedBox(body.halfExtents * -1.0f, body.halfExtents, matrix, color, false);
        break;
    case ShapeKind::Sphere:
        draw.DrawWireSphere(position, body.radius, color, kSphereSegments, false);
        break;
    case ShapeKind::Capsule:
    {
        // The box encloses the whole capsule, caps included: halfHeight 0.5 and radius 0.3 give h
        // = 0.8, a box 1.6 high and 0.6 wide. The sphere at its middle shows the radius.
        float const r = body.radius;
        float const h = body.halfHeight + body.radius;
        draw.DrawWireSphere(position, r, color, kSphereSegments, false);
        draw.DrawTransformedBox({-r, -h, -r}, {r, h, r}, matrix, color, false);
        break;
    }
    case ShapeKind::Cooked:
    {
        foundation::physics::CollisionShape const* shape = body.collisionShape.Get();
        if (shape == nullptr)
            break;
        core::Float3 p;
        core::Quaternion q;
        core::Float3 scale;
        // Only the scale is used from the entity's matrix; position and rotation stay those of the
        // body. p and q merely take part in the finite check, and if that fails the outline is
        // drawn unscaled.
        core::Decompose(scene.GetWorldMatrix(entity), p, q, scale);
        core::Float4x4 const scaled =
            FiniteScale(p, q, scale) ? core::Transform(position, rotation, scale).ToMatrix() : matrix;
        core::Span<core::Float3 const> const points(shape->outline.Data(), shape->outline.Size());
        // Every three points form one triangle. Testing i + 2 drops an incomplete tail, so 7
        // points give two triangles, and avoids the unsigned wrap that Size() - 2 would have on an
        // empty outline.
        for (core::usize i = 0; i + 2 < points.Size(); i += 3)
        {
            core::Float3 const a = TransformPoint(scaled, points[i]);
            core::Float3 const b = TransformPoint(scaled, points[i + 1]);
            core::Float3 const c = TransformPoint(scaled, points[i + 2]);
            draw.DrawLine(a, b, color, false);
            draw.DrawLine(b, c, color, false);
            draw.DrawLine(c, a, color, false);
        }
        break;
    }
    case ShapeKind::Plane:
    {
        // Caps the drawn grid at 25 each way, so a plane with a half extent of 500 still shows as
        // a 50 by 50 patch around the body.
        float const e = body.planeHalfExtent < 25.0f ? body.planeHalfExtent : 25.0f;
        // Gives 21 lines in each direction, e / 10 apart: with e = 25 they lie at -25, -22.5 and
        // so on up to 25.
        for (int i = -10; i <= 10; ++i)
        {
            float const t = float(i) * e / 10.0f;
            draw.DrawLine(TransformPoint(matrix, {t, 0.0f, -e}), TransformPoint(matrix, {t, 0.0f, e}), color, false);
            draw.DrawLine(TransformPoint(matrix, {-e, 0.0f, t}), TransformPoint(matrix, {e, 0.0f, t}), color, false);
        }
        break;
    }
    case ShapeKind::Heightfield:
    {
        foundation::heightfield::Heightfield const* field = body.heightfield.Get();
        if (field == nullptr)
            break;
        // Only the bounds are drawn, centred on the body in x and z: a world size of (100, 60)
        // spans -50 to 50 and -30 to 30. The heights are not centred but run from MinY to MaxY.
        core::Float2 const w = field->WorldSize();
        draw.DrawTransformedBox({-w.x / 2.0f, field->MinY(), -w.y / 2.0f}, {w.x / 2.0f, field->MaxY(), w.y / 2.0f},
                                matrix, color, false);
        break;
    }
    }
}

} // namespace

void DrawPhysicsDebug(PhysicsSceneSystem& system, DebugDraw& draw)
{
    foundation::physics::PhysicsWorld* world = system.World();
    foundation::scene::Scene* scene = system.ScenePtr();
    if (world == nullptr || scene == nullptr)
        return;
    auto* bodies = scene->GetSystem<RigidBodyComponentManager>();
    if (bodies == nullptr)
        return;
    for (core::u32 i = 0; i < bodies->OwnerHandles().Size(); ++i)
    {
        EntityHandle const entity = bodies->OwnerHandles()[i];
        RigidBodyComponent const* body = bodies->GetAt(i, entity);
        // A component may exist before its body does; without a valid handle there is no pose to
        // ask for.
        if (body == nullptr || !body->body.IsValid())
            continue;
        core::Float3 position;
        core::Quaternion rotation;
        world->GetBodyTransform(body->body, position, rotation);
        // The order decides: a trigger keeps its colour whatever its motion, and only dynamic
        // bodies that are not triggers are split into awake and asleep.
        core::Color const color = body->isTrigger                            ? kTriggerColor
                                  : body->bodyMotion != MotionKind::Dynamic ? kStillColor
                                  : world->IsActive(body->body)             ? kAwakeColor
                                                                            : kAsleepColor;
        DrawBodyShape(*scene, entity, *body, position, rotation, color, draw);
    }
    auto* characters = scene->GetSystem<CharacterComponentManager>();
    if (characters == nullptr)
        return;
    for (core::u32 i = 0; i < characters->OwnerHandles().Size(); ++i)
    {
        EntityHandle const entity = characters->OwnerHandles()[i];
        CharacterComponent const* character = characters->GetAt(i, entity);
        if (character == nullptr || !character->character.IsValid())
            continue;
        core::Float3 const p = world->CharacterPosition(character->character);
        // Only ground state 0 counts as grounded, as in grounded(); every other value, including
        // the initial 3, gets the airborne colour.
        core::Color const color = character->groundState == 0 ? kGroundedColor : kAirborneColor;
        // The position is taken as the capsule's middle, with the cap centres halfHeight above and
        // below. At height 2 with halfHeight 0.55 and radius 0.35, the spheres sit at 2.55 and
        // 1.45 and reach from 1.1 to 2.9. No rotation is applied, so characters are drawn upright.
        draw.DrawWireSphere({p.x, p.y + character->halfHeight, p.z}, character->radius, color, kSphereSegments, false);
        draw.DrawWireSphere({p.x, p.y - character->halfHeight, p.z}, character->radius, color, kSphereSegments, false);
        draw.DrawWireBoxCenter(p, {character->radius, character->halfHeight, character->radius}, color, false);
    }
}

} // namespace engine::physics
