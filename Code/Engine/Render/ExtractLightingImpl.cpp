/*
 * Turns a scene's active cameras, lights, environment settings and reflection probes into the
 * plain records a frame is rendered from, and also evaluates the light at a single point on the
 * CPU. The scene-level functions look up the system they need and stop early when the scene has
 * none, leaving what was already gathered. Light extraction and the point query share one walk
 * over enabled, active lights, so both see the same set. Extracting lights reads the view origin
 * from the extracted scene, so that origin has to be set beforehand for shadows to be ranked by
 * distance.
 */
#include "Engine/Render/CameraComponent.h"
#include "Engine/Render/EnvironmentSettings.h"
#include "Engine/Render/Extract.h"
#include "Engine/Render/ExtractSupport.h"
#include "Engine/Render/LightComponent.h"
#include "Engine/Render/ReflectionProbeComponent.h"
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/SceneCapabilities.h"
#include "Foundation/Texture/Resource/Texture.h"

namespace engine::render
{

using core::f32;
using core::Float3;
using core::Float4x4;
using core::u32;
using core::u64;
using foundation::render::GpuLight;
using foundation::render::LightType;

namespace
{

// Scaled by the light's shadowDepthBiasScale: a scale of 1 gives exactly this bias, a scale of 2
// gives 0.0018. Local lights go through the same formula with their own base value.
constexpr f32 kDirectionalDepthBias = 0.0009f;
constexpr f32 kLocalDepthBias = 0.0015f;

// The third row negated: the direction the entity looks along.
Float3 Forward(Float4x4 const& world) noexcept
{
    // Normalizing takes the entity's scale out, so the cone test and the shadow rays can use the
    // result as a unit vector.
    return core::Normalized(-detail::Axis(world, 2));
}

Float4x4 Projection(CameraComponent const& camera, f32 aspect)
{
    if (camera.projection == CameraProjection::Orthographic)
    {
        // The floor keeps a zero or negative height from collapsing the volume. Width follows from
        // the aspect: height 10 at aspect 1.5 gives a volume 15 wide and 10 high.
        f32 const height = camera.orthoHeight > 1e-4f ? camera.orthoHeight : 1e-4f;
        return Float4x4::OrthographicRH(aspect * height, height, camera.nearZ, camera.farZ);
    }
    return Float4x4::PerspectiveFovRH(camera.fovYRadians, aspect, camera.nearZ, camera.farZ);
}

// Shared by the primary camera and the texture cameras. The caller settles the aspect, because one
// takes it from the view and the other from the texture it draws into.
void FillViewCamera(CameraComponent const& camera, Float4x4 const& world, f32 aspect,
                    foundation::render::ViewCamera& out)
{
    // At any scale: a camera held by a character kept in centimetres is far
    // from singular.
    out.view = core::InverseAtAnyScale(world);
    out.projection = Projection(camera, aspect);
    out.position = detail::Translation(world);
    out.farDistance = camera.farZ;
}

// Converts before any intensity is applied, so that brightness scales and sums in linear space.
// Alpha is dropped.
Float3 LinearRgb(core::Color const& color) noexcept
{
    core::Color const linear = core::SrgbToLinear(color);
    return {linear.r, linear.g, linear.b};
}

bool IsLocal(LightType type) noexcept
{
    return type == LightType::Point || type == LightType::Spot;
}

// A shadow-casting point or spot light waiting for room in the shadow budget. It refers to its
// light by index into the local light array, so that array must not be reordered while candidates
// are in use.
struct ShadowCandidate
{
    u32 lightIndex = 0;
    foundation::render::LocalShadowCaster caster;
    u32 faceCount = 0;
    // How far the viewer stands outside the light's range, zero when inside. This and the distance
    // both stay zero when there is no view origin, so all candidates then tie.
    f32 beyondRange = 0.0f;
    f32 distance = 0.0f;
    bool selected = false;
};

// Calls visit with the light and its world matrix, skipping disabled lights and inactive owners.
// The visiting order matters to ExtractLightsInto, where the first directional shadow caster wins.
template <class Visit>
void ForEachLitLight(Scene& scene, LightComponentManager& manager, Visit const& visit)
{
    detail::ForEachComponent(manager,
                             [&](LightComponent& light, EntityHandle owner)
                             {
                                 if (light.enabled && scene.IsEffectivelyActive(owner))
                                     visit(light, scene.GetWorldMatrix(owner));
                             });
}

} // namespace

// Returns false and leaves both outputs untouched when no camera qualifies. An aspect of zero or
// less means the component's own aspect is used, and clearColor may be null.
bool ExtractPrimaryCamera(Scene& scene, foundation::render::ViewCamera& camera, core::Color* clearColor, f32 aspect)
{
    CameraComponentManager* manager = scene.GetSystem<CameraComponentManager>();
    if (manager == nullptr)
        return false;
    CameraComponent const* chosen = nullptr;
    EntityHandle chosenEntity;
    detail::ForEachComponent(*manager,
                             [&](CameraComponent& component, EntityHandle owner)
                             {
                                 // The null check makes the first match win; later primary cameras
                                 // are ignored. Cameras with a target are left to
                                 // CollectTargetCameras.
                                 if (chosen == nullptr && component.primary && !component.HasTarget() &&
                                     scene.IsEffectivelyActive(owner))
                                 {
                                     chosen = &component;
                                     chosenEntity = owner;
                                 }
                             });
    if (chosen == nullptr)
        return false;
    FillViewCamera(*chosen, scene.GetWorldMatrix(chosenEntity), aspect > 0.0f ? aspect : chosen->aspect, camera);
    if (clearColor != nullptr)
        *clearColor = core::SrgbToLinear(chosen->clearColor);
    return true;
}

// The output is cleared before anything else, so a scene without cameras yields an empty list and
// not last frame's entries.
void CollectTargetCameras(Scene& scene, u64 frameIndex, core::Array<TargetCameraView>& out)
{
    out.Clear();
    CameraComponentManager* manager = scene.GetSystem<CameraComponentManager>();
    if (manager == nullptr)
        return;
    detail::ForEachComponent(
        *manager,
        [&](CameraComponent& component, EntityHandle owner)
        {
            foundation::texture::Texture* texture = component.target.Get();
            if (texture == nullptr || texture->GpuTexture() == nullptr || !scene.IsEffectivelyActive(owner))
                return;
            // An interval of zero counts as 1, which also avoids a modulo by zero. With an
            // interval of 3 the camera is collected on frames 0, 3, 6 and so on.
            u64 const interval = component.targetInterval > 0 ? component.targetInterval : 1;
            if (frameIndex % interval != 0)
                return;
            TargetCameraView entry;
            entry.texture = texture;
            // A height of zero is replaced by 1 to keep the division valid. A 512 by 256 texture
            // gives an aspect of 2.
            f32 const aspect = f32(texture->Width()) / f32(texture->Height() > 0 ? texture->Height() : 1);
            FillViewCamera(component, scene.GetWorldMatrix(owner), aspect, entry.cameraOverride.camera);
            entry.cameraOverride.clearColor = core::SrgbToLinear(component.clearColor);
            out.PushBack(entry);
        });
}

GpuLight MakeGpuLight(LightComponent const& light, Float4x4 const& world)
{
    GpuLight gpu;
    gpu.position = detail::Translation(world);
    gpu.range = light.range;
    gpu.color = LinearRgb(light.color);
    gpu.intensity = light.intensity;
    gpu.direction = Forward(world);
    gpu.type = u32(light.type);
    // Cosines are stored so that a cone test can compare them with a dot product directly. A wider
    // angle has a smaller cosine, so cosInner is the larger of the two when the inner angle is the
    // narrower.
    gpu.cosInner = core::Cos(light.innerAngle);
    gpu.cosOuter = core::Cos(light.outerAngle);
    // Negative means no shadow. ExtractLightsInto overwrites it for lights that are granted one.
    gpu.shadowIndex = -1.0f;
    gpu.shadowStrength = light.shadowStrength;
    return gpu;
}

// Works in stages: gather lights and shadow candidates, rank the candidates, grant faces within
// the budget, then hand everything over. Lights are held in a local array until the end because a
// local light's shadowIndex is known only after all candidates have been ranked.
void ExtractLightsInto(Scene& scene, ExtractedScene& extracted)
{
    LightComponentManager* manager = scene.GetSystem<LightComponentManager>();
    if (manager == nullptr)
        return;
    core::Array<GpuLight> lights(scene.Allocator());
    core::Array<ShadowCandidate> candidates(scene.Allocator());
    bool directionalTaken = false;

    ForEachLitLight(scene, *manager,
                    [&](LightComponent const& light, Float4x4 const& world)
                    {
                        GpuLight gpu = MakeGpuLight(light, world);
                        // Only the first directional caster gets the shadow. Later ones are still
                        // added as lights, with shadowIndex left at -1. Index 0 here is separate
                        // from the local entries, which also start at 0, so the index has to be
                        // read together with the light type.
                        if (light.castsShadows && light.type == LightType::Directional && !directionalTaken)
                        {
                            directionalTaken = true;
                            gpu.shadowIndex = 0.0f;
                            foundation::render::DirectionalShadow shadow;
                            shadow.direction = gpu.direction;
                            shadow.enabled = true;
                            shadow.normalBias = light.shadowNormalBias;
                            shadow.depthBias = light.shadowDepthBiasScale * kDirectionalDepthBias;
                            shadow.strength = light.shadowStrength;
                            extracted.SetDirectionalShadow(shadow);
                        }
                        else if (light.castsShadows && IsLocal(light.type))
                        {
                            ShadowCandidate candidate;
                            // The light is pushed at the end of this visit, so the current size is
                            // the index it will get.
                            candidate.lightIndex = u32(lights.Size());
                            foundation::render::LocalShadowCaster& caster = candidate.caster;
                            caster.type = u32(light.type);
                            caster.position = gpu.position;
                            caster.direction = gpu.direction;
                            caster.range = light.range;
                            caster.outerAngle = light.outerAngle;
                            caster.isStatic = light.shadowUpdate == ShadowUpdateMode::Static;
                            caster.normalBias = light.shadowNormalBias;
                            caster.depthBias = light.shadowDepthBiasScale * kLocalDepthBias;
                            candidate.faceCount = light.type == LightType::Point ? 6 : 1;
                            if (extracted.HasViewOrigin())
                            {
                                candidate.distance = core::Length(gpu.position - extracted.ViewOrigin());
                                // With range 10, a viewer at distance 14 is 4 beyond, and one at
                                // distance 6 is clamped to 0.
                                f32 const beyond = candidate.distance - light.range;
                                candidate.beyondRange = beyond > 0.0f ? beyond : 0.0f;
                            }
                            candidates.PushBack(candidate);
                        }
                        lights.PushBack(gpu);
                    });

    // Lights whose range reaches the viewer first, nearest first; then by
    // how far the viewer is outside their range.
    core::Array<u32> order(scene.Allocator());
    core::Array<u32> scratch(scene.Allocator());
    for (u32 i = 0; i < candidates.Size(); ++i)
        order.PushBack(i);
    // Sorts indices and leaves the candidates in gathering order for the later pass. A light of
    // range 10 at distance 6 comes before one of range 2 at distance 5, since the viewer is inside
    // the first and 3 outside the second.
    order.Sort(
        [&](u32 a, u32 b)
        {
            ShadowCandidate const& left = candidates[a];
            ShadowCandidate const& right = candidates[b];
            if (left.beyondRange != right.beyondRange)
                return left.beyondRange < right.beyondRange;
            return left.distance < right.distance;
        },
        scratch);
    u32 realtimeFaces = 0;
    u32 staticFaces = 0;
    for (u32 index : order)
    {
        ShadowCandidate& candidate = candidates[index];
        // Static and realtime casters draw on separate budgets of equal size, so neither kind can
        // crowd out the other.
        u32& used = candidate.caster.isStatic ? staticFaces : realtimeFaces;
        // Skips instead of stopping: with 4 faces left a point light needing 6 is passed over, but
        // a spot light further down the ranking can still take 1.
        if (used + candidate.faceCount > kShadowFacesPerPool)
            continue;
        used += candidate.faceCount;
        candidate.selected = true;
    }
    // Entries count over both pools in the order the casters are added.
    u32 entry = 0;
    for (ShadowCandidate const& candidate : candidates)
    {
        if (!candidate.selected)
            continue;
        // The index must match the order of the AddLocalShadowCaster calls, and it advances by
        // faces, not by lights. A spot, a point and another spot get 0, 1 and 7.
        lights[candidate.lightIndex].shadowIndex = f32(entry);
        extracted.AddLocalShadowCaster(candidate.caster);
        entry += candidate.faceCount;
    }
    for (GpuLight const& light : lights)
        extracted.AddLight(light);
}

void ExtractEnvironmentInto(Scene& scene, ExtractedScene& extracted)
{
    EnvironmentSystem* system = scene.GetSystem<EnvironmentSystem>();
    if (system == nullptr)
        return;
    EnvironmentSettings const& settings = system->Effective();
    extracted.SetTime(system->TimeSeconds(), system->PrevTimeSeconds());
    extracted.SetAmbient(LinearRgb(settings.ambientColor) * settings.ambientIntensity);
    extracted.SetShadowSettings({settings.shadowDistance, settings.shadowCascadeSplit, settings.shadowFadeDistance});

    foundation::render::SkySnapshot sky;
    sky.skyMode = u32(settings.skyMode);
    sky.skyIntensity = settings.skyIntensity;
    sky.skyBackgroundIntensity = settings.skyBackgroundIntensity;
    sky.skyRotation = settings.skyRotation;
    foundation::texture::Texture const* texture = settings.skyTexture.Get();
    // Without a texture the view is null, the uid 0 and the cube flag false, so the three fields
    // always agree.
    sky.skyTexture = texture != nullptr ? texture->View() : nullptr;
    sky.skyTextureUid = texture != nullptr ? texture->Uid() : 0;
    sky.skyTextureIsCube = texture != nullptr && texture->IsCube();
    sky.skyHorizon = LinearRgb(settings.skyHorizon);
    sky.skyZenith = LinearRgb(settings.skyZenith);
    sky.skyGround = LinearRgb(settings.skyGround);
    sky.sunIntensity = settings.sunIntensity;
    sky.sunAngularSize = settings.sunAngularSize;
    sky.turbidity = settings.turbidity;
    sky.iblDiffuseIntensity = settings.iblDiffuseIntensity;
    sky.iblSpecularIntensity = settings.iblSpecularIntensity;
    extracted.SetSky(sky);
}

// Keeps the first kMaxReflectionProbes eligible probes in component order. Priority is passed
// along but has no say in which ones are kept.
void ExtractReflectionProbesInto(Scene& scene, ExtractedScene& extracted)
{
    ReflectionProbeComponentManager* manager = scene.GetSystem<ReflectionProbeComponentManager>();
    if (manager == nullptr)
        return;
    u32 added = 0;
    detail::ForEachComponent(*manager,
                             [&](ReflectionProbeComponent& component, EntityHandle owner)
                             {
                                 // Disabled and inactive probes return before the counter moves,
                                 // so they use up none of the limit.
                                 if (added == kMaxReflectionProbes || !component.enabled ||
                                     !scene.IsEffectivelyActive(owner))
                                     return;
                                 foundation::render::ReflectionProbe probe;
                                 probe.id = PersistentKey(scene, owner);
                                 probe.position = scene.GetWorldPosition(owner);
                                 probe.halfExtents = component.halfExtents;
                                 probe.blendDistance = component.blendDistance;
                                 probe.intensity = component.intensity;
                                 probe.priority = component.priority;
                                 probe.update = component.update;
                                 probe.parallax = component.parallax;
                                 probe.captureCount = component.captureCounter;
                                 extracted.AddReflectionProbe(probe);
                                 ++added;
                             });
}

// Sums ambient and direct light at a point. No surface normal is involved, so nothing is weighted
// by facing. Shadows come from ray casts, so they do not depend on which lights were granted
// shadow faces.
Float3 LightAt(Scene& scene, Float3 position, u32 groupMask)
{
    Float3 sum;
    if (EnvironmentSystem* environment = scene.GetSystem<EnvironmentSystem>())
    {
        EnvironmentSettings const& settings = environment->Effective();
        sum = LinearRgb(settings.ambientColor) * settings.ambientIntensity;
    }
    LightComponentManager* manager = scene.GetSystem<LightComponentManager>();
    if (manager == nullptr)
        return sum;
    foundation::scene::ISceneRayQuery* rays = nullptr;
    // Takes the first system that offers ray queries. If none does, the pointer ends as null and
    // every light counts as unblocked.
    for (foundation::scene::SceneSystem* system : scene.OrderedSystems())
        if ((rays = system->AsRayQuery()) != nullptr)
            break;

    ForEachLitLight(scene, *manager,
                    [&](LightComponent const& light, Float4x4 const& world)
                    {
                        Float3 const toLight = detail::Translation(world) - position;
                        Float3 const forward = Forward(world);
                        f32 const distance = core::Length(toLight);
                        // Keeps the divisions below valid when the point sits on the light itself.
                        f32 const reach = distance > 1e-4f ? distance : 1e-4f;
                        f32 weight = 1.0f;
                        if (IsLocal(light.type) && light.range > 0.0f)
                        {
                            // Inverse-square falloff, windowed to reach zero at the range. At
                            // distance 5 with range 10, t is 0.5, the window is 0.9375, and the
                            // weight is about 0.879 / 25, or 0.035. A range of zero or less skips
                            // this and leaves the weight at 1.
                            f32 const t = distance / light.range;
                            f32 falloff = core::Clamp(1.0f - t * t * t * t, 0.0f, 1.0f);
                            weight = falloff * falloff / (distance * distance + 1e-4f);
                        }
                        if (light.type != LightType::Point && light.type != LightType::Directional)
                        {
                            f32 const cosOuter = core::Cos(light.outerAngle);
                            // The dot product is negated because toLight runs from the point to
                            // the light, against the light's forward. The result is 1 at the inner
                            // angle and 0 at the outer: cosines of 0.9 and 0.7 with the point at
                            // 0.8 give about 0.5. The small term avoids a zero divisor when both
                            // angles are equal.
                            f32 const cone = (-core::Dot(toLight / reach, forward) - cosOuter) /
                                             (core::Cos(light.innerAngle) - cosOuter + 1e-4f);
                            weight *= core::Clamp(cone, 0.0f, 1.0f);
                        }
                        // Leaves before the ray cast, so lights out of range or outside their cone
                        // cost no query.
                        if (IsLocal(light.type) && weight <= 0.0f)
                            return;

                        f32 visibility = 1.0f;
                        if (light.castsShadows && rays != nullptr)
                        {
                            foundation::scene::SceneRayHit hit;
                            bool blocked = false;
                            // A directional light has no useful position, so its ray runs 1000
                            // units against the light's direction and blockers farther away are
                            // not seen. Other rays stop 0.05 short, so geometry right at the light
                            // does not block it; a point closer than that casts no ray.
                            if (light.type == LightType::Directional)
                                blocked = rays->CastRay(position, -forward, 1000.0f, groupMask, hit);
                            else if (distance - 0.05f > 0.0f)
                                blocked = rays->CastRay(position, toLight / reach, distance - 0.05f, groupMask, hit);
                            // A blocked light is dimmed by its shadow strength: 1 removes it, 0.25
                            // leaves three quarters.
                            if (blocked)
                                visibility = 1.0f - light.shadowStrength;
                        }
                        sum += LinearRgb(light.color) * (light.intensity * weight * visibility);
                    });
    return sum;
}

} // namespace engine::render
