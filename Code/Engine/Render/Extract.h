#pragma once
// Once a frame, on the main thread, a scene's render components become the
// renderer's snapshot of it: mesh, sprite and decal records, the view camera
// and render-texture cameras, packed lights with the choice of shadowed ones,
// the environment and the reflection probes. The records point into the
// components' caches and arrays and are valid for the frame only.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Math/AABB.h"
#include "Foundation/Core/Math/Color.h"
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Render/Api/ViewCamera.h"
#include "Foundation/Render/Api/ViewRecords.h"
#include "Foundation/Render/Frame/RenderData.h"
#include "Foundation/Scene/Entity.h"

namespace foundation::scene
{
class Scene;
} // namespace foundation::scene

namespace foundation::materials
{
class Material;
} // namespace foundation::materials

namespace foundation::texture
{
class Texture;
} // namespace foundation::texture

namespace foundation::render
{
class ExtractedScene;
class RenderContext;
} // namespace foundation::render

namespace engine::render
{

namespace core = foundation::core;
struct MeshComponent;
struct LightComponent;

using foundation::render::ExtractedScene;
using foundation::scene::EntityHandle;
using foundation::scene::Scene;

// From this many mesh components on, extraction fans out over the job system.
inline constexpr core::u32 kParallelMeshExtraction = 256;
inline constexpr core::u32 kMaxReflectionProbes = 16;
// Per pool: lights updated every frame and static lights are counted apart.
inline constexpr core::u32 kShadowFacesPerPool = 16;

// 64-bit FNV-1a over the scene serial and then the handle, both least
// significant byte first: the same entity of the same scene in every frame.
core::u64 PersistentKey(Scene const& scene, EntityHandle entity) noexcept;
// Index in the low half, generation in the high half.
inline core::u64 PackEntity(EntityHandle entity) noexcept
{
    return core::u64(entity.index) | core::u64(entity.generation) << 32;
}
// The largest axis scale of `world` times the length of the box's extents.
float WorldBoundsRadius(core::AABB const& local, core::Float4x4 const& world) noexcept;
// The longest of the first three rows of `world`; where they are not at right
// angles, a bound on the most any direction is stretched.
float WorldAxisScale(core::Float4x4 const& world) noexcept;
// 0 without a material, 1 alpha tested (or opaque with a depth program of
// its shader's own), 2 for every blended mode.
core::u16 MaterialCategory(foundation::materials::Material const* material) noexcept;

struct MeshExtractionJobs
{
    core::u32 batchSize = 0;
    core::u32 jobCount = 0;
};
// About four batches per worker (four batches without workers).
MeshExtractionJobs PlanMeshExtraction(core::u32 componentCount, core::u32 workerCount) noexcept;

// Resets `extracted`, then extracts every mesh component into the context's
// slot lists and merges them in: serially in component order below
// kParallelMeshExtraction components or without a global job system, else
// in parallel batches, each thread writing its own slot.
void ExtractSceneInto(Scene& scene, ExtractedScene& extracted, foundation::render::RenderContext& context);
// Serial, into the scene's own arena and list, skipping components that are
// leaving; no reset.
void ExtractSceneInto(Scene& scene, ExtractedScene& extracted);
// One constructed record; refreshes the component's resolved materials.
void FillMeshRenderData(Scene& scene, MeshComponent& component, EntityHandle entity,
                        foundation::render::MeshRenderData& data);
// One multi-mesh record per visible instanced mesh with instances or
// members; instance members join the set their GUID names. The instance
// caches rebuild only when something changed (every frame with members),
// and a set's palette fields are cleared once read.
void ExtractInstancedMeshesInto(Scene& scene, ExtractedScene& extracted);
void ExtractSpritesInto(Scene& scene, ExtractedScene& extracted, core::u16 rendererId);
void ExtractDecalsInto(Scene& scene, ExtractedScene& extracted);

struct TargetCameraView
{
    // Not owned.
    foundation::texture::Texture* texture = nullptr;
    foundation::render::CameraOverride cameraOverride;
};

// The first primary camera without a render target whose entity is active;
// false, nothing written, without one. An `aspect` of 0 or less takes the
// camera's own.
bool ExtractPrimaryCamera(Scene& scene, foundation::render::ViewCamera& camera, core::Color* clearColor, float aspect);
// Replaces `out` with the render-texture cameras due in this frame.
void CollectTargetCameras(Scene& scene, core::u64 frameIndex, core::Array<TargetCameraView>& out);
// Unshadowed (shadow index -1).
foundation::render::GpuLight MakeGpuLight(LightComponent const& light, core::Float4x4 const& world);
// Every enabled light of an active entity in component order; the first
// shadowed directional light takes the scene's shadow, shadowed point and
// spot lights nearest the view origin share the face budgets.
void ExtractLightsInto(Scene& scene, ExtractedScene& extracted);
void ExtractEnvironmentInto(Scene& scene, ExtractedScene& extracted);
// At most kMaxReflectionProbes, axis-aligned around their entities.
void ExtractReflectionProbesInto(Scene& scene, ExtractedScene& extracted);
// The linear light a point receives from the ambient term and the lights
// (with `groupMask` for the shadow rays of the scene's first ray query).
core::Float3 LightAt(Scene& scene, core::Float3 position, core::u32 groupMask = 0xFFFFFFFFu);

} // namespace engine::render
