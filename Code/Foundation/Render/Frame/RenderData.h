#pragma once
// The plain records an extracted scene holds: the draw-record header, the
// mesh and multi-mesh records, lights in the layout the light shaders read,
// shadow casters, the directional shadow, shadow settings, the sky snapshot,
// decals and reflection probes, and the interface of extra record producers.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Math/Float4x4.h"

#include <cstddef>

namespace foundation::geometry
{
class StaticMesh;
} // namespace foundation::geometry

namespace foundation::materials
{
class Material;
} // namespace foundation::materials

namespace foundation::rhi
{
class TextureView;
} // namespace foundation::rhi

namespace foundation::render
{

using core::f32;
using core::Float2;
using core::Float3;
using core::Float4;
using core::Float4x4;
using core::i32;
using core::u16;
using core::u32;
using core::u64;
using core::u8;

class ExtractedScene;
// One per-slot material override of a mesh component (MaterialPropertyOverride.h);
// the mesh renderer applies them.
struct MaterialPropertyOverride;

// The header every draw record starts with. Records are trivially
// destructible and never destroyed one by one: they live in frame arenas.
struct RenderData
{
    u16 category = 0;
    u16 rendererId = 0;
    // 1 in MeshRenderData and its extensions; checked before mesh fields are read.
    u8 isMesh = 0;
    Float3 boundsCenter;
    f32 boundsRadius = 0.0f;
    // The producer's batch key; only the low 24 bits enter draw keys.
    u32 sortKey = 0;
    // Opaque and masked records with it set cast shadows.
    u8 castsShadows = 1;
};

struct alignas(8) MeshRenderData : RenderData
{
    MeshRenderData() noexcept { isMesh = 1; }

    // Equal slot counts with pairwise identical materials (two counts of 0 agree).
    bool SameSubmeshMaterials(MeshRenderData const& other) const noexcept;

    // What the per-frame walks over the records compare comes first, on the
    // header's cache line or the next (the two flags fill its tail).
    // Set in multi-mesh records; an instanced batch joins only equal values.
    bool multiMesh = false;
    // The record was duplicated for further categories of its slots; each
    // copy draws only the submeshes of its own category.
    bool splitByCategory = false;
    Float4x4 const* skinMatrices = nullptr;
    // Not owned: the resource keeps it alive for the frame.
    geometry::StaticMesh* mesh = nullptr;
    // Slot 0.
    materials::Material* material = nullptr;
    u32 skinMatrixCount = 0;
    u32 materialCount = 0;
    // 0..1, dithered fade-out; 1 is gone.
    f32 fade = 0.0f;
    u32 overrideCount = 0;
    // Every slot, only when there are two or more.
    materials::Material* const* materials = nullptr;
    u64 entity = 0;
    Float4x4 world = Float4x4::Identity();
    // Linear light; alpha as authored.
    Float4 color{1.0f, 1.0f, 1.0f, 1.0f};
    MaterialPropertyOverride const* overrides = nullptr;
    // Only while the scene simulates.
    Float4x4 const* prevSkinMatrices = nullptr;
    u32 overrideRevision = 0;
    f32 lodBias = 0.0f;
    // -1: chosen by screen coverage.
    i32 forceLod = -1;
};

// Many instances of one mesh in one record (instanced components, vegetation,
// mesh particles). world, fade, the overrides and the plain skinning fields
// of the base are not read.
struct alignas(8) MultiMeshRenderData : MeshRenderData
{
    MultiMeshRenderData() noexcept { multiMesh = true; }

    // Identifies the set across frames.
    u64 setKey = 0;
    // At least max(instanceCount, instanceCapacity) entries each.
    Float4x4 const* instances = nullptr;
    // Null: every instance takes the record's colour.
    Float4 const* colors = nullptr;
    u32 instanceCount = 0;
    // The set is sized for the larger of this and instanceCount.
    u32 instanceCapacity = 0;
    Float2 fadeRange;
    // Changes whenever the instance data changes.
    u32 revision = 0;
    // Baked poses for instanced skinning: poseCount x bonesPerPose matrices.
    Float4x4 const* palette = nullptr;
    Float4x4 const* prevPalette = nullptr;
    u32 poseCount = 0;
    u32 bonesPerPose = 0;
    // 0 hashed, 1 by instance index, 2 from `variations`, 3 none.
    u8 variationMode = 0;
    i32 const* variations = nullptr;
    i32 const* phases = nullptr;
    // Pose groups.
    u32 variationCount = 0;
};

// Appends records of other kinds (terrain, vegetation, particles) to a scene.
class IRenderDataProvider
{
public:
    virtual ~IRenderDataProvider() = default;
    virtual void ExtractRenderData(ExtractedScene& scene) = 0;
};

enum class LightType : u32
{
    Directional = 0,
    Point = 1,
    Spot = 2,
};

// 64 bytes, the layout the light shaders read.
struct GpuLight
{
    Float3 position;
    f32 range = 0.0f;
    // Linear.
    Float3 color;
    f32 intensity = 0.0f;
    // Normalised forward axis.
    Float3 direction;
    // A LightType value.
    u32 type = 0;
    f32 cosInner = 0.0f;
    f32 cosOuter = 0.0f;
    // -1 without a shadow; 0 for the directional light that owns the scene's
    // shadow; for a local caster the index of its first local shadow record.
    f32 shadowIndex = -1.0f;
    // 1 full, 0 none.
    f32 shadowStrength = 1.0f;
};

static_assert(sizeof(GpuLight) == 64);
static_assert(offsetof(GpuLight, range) == 12 && offsetof(GpuLight, color) == 16 &&
              offsetof(GpuLight, intensity) == 28 && offsetof(GpuLight, direction) == 32 &&
              offsetof(GpuLight, type) == 44 && offsetof(GpuLight, cosInner) == 48 &&
              offsetof(GpuLight, cosOuter) == 52 && offsetof(GpuLight, shadowIndex) == 56 &&
              offsetof(GpuLight, shadowStrength) == 60);

struct LocalShadowCaster
{
    // 1 point, 2 spot.
    u32 type = 1;
    Float3 position;
    Float3 direction;
    f32 range = 0.0f;
    f32 outerAngle = 0.0f;
    // "shadowUpdate" 1 ("Static"); 0 is "Realtime".
    bool isStatic = false;
    // In shadow texels.
    f32 normalBias = 0.0f;
    f32 depthBias = 0.0f;
};

struct DirectionalShadow
{
    Float3 direction{0.0f, -1.0f, 0.0f};
    bool enabled = false;
    f32 normalBias = 0.02f;
    f32 depthBias = 0.0009f;
    f32 strength = 1.0f;
};

struct SceneShadowSettings
{
    f32 shadowDistance = 300.0f;
    f32 shadowCascadeSplit = 0.5f;
    f32 shadowFadeDistance = 40.0f;
};

// The environment's sky values; colours are linear.
struct SkySnapshot
{
    u32 skyMode = 0;
    f32 skyIntensity = 1.0f;
    f32 skyBackgroundIntensity = 1.0f;
    f32 skyRotation = 0.0f;
    rhi::TextureView* skyTexture = nullptr;
    u64 skyTextureUid = 0;
    bool skyTextureIsCube = false;
    Float3 skyHorizon{0.6f, 0.7f, 0.85f};
    Float3 skyZenith{0.15f, 0.3f, 0.65f};
    Float3 skyGround{0.3f, 0.28f, 0.25f};
    f32 sunIntensity = 1.0f;
    f32 sunAngularSize = 0.5f;
    f32 turbidity = 3.0f;
    f32 iblDiffuseIntensity = 1.0f;
    f32 iblSpecularIntensity = 1.0f;
};

struct DecalInstance
{
    // The unit decal box scaled by the component's size and placed by the entity.
    Float4x4 transform = Float4x4::Identity();
    // Linear; alpha as authored.
    Float4 color{1.0f, 1.0f, 1.0f, 1.0f};
    f32 fadeStart = 0.0f;
    f32 fadeEnd = 0.0f;
    // Not owned.
    rhi::TextureView* texture = nullptr;
};

enum class ProbeUpdateMode : u32
{
    Static = 0,
    Realtime = 1,
    Manual = 2,
};

struct ReflectionProbe
{
    // Stable across frames: hashed from the scene serial and the entity.
    u64 id = 0;
    Float3 position;
    Float3 halfExtents;
    f32 blendDistance = 0.0f;
    f32 intensity = 0.0f;
    u32 priority = 0;
    ProbeUpdateMode update = ProbeUpdateMode::Static;
    bool parallax = false;
    // A change asks for a new capture.
    u32 captureCount = 0;
};

} // namespace foundation::render
