#pragma once
// The records the mesh shaders read, byte for byte: the per-view constants of
// the forward passes and of the depth-like passes, the per-object constants,
// the per-instance data and offsets, and the per-set instance header.
// Matrices are written as the CPU holds them (row-major, row vectors); the
// shaders read them column-major, so mul(matrix, vector) transforms a point.
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Math/Float4x4.h"

#include <cstddef>
#include <cstring>

namespace foundation::render
{

using core::f32;
using core::Float2;
using core::Float3;
using core::Float4;
using core::Float4x4;
using core::u32;
using core::u64;
using core::u8;

// One per forward or transparent Resolve call, in a 1024-byte view-ring slot.
struct MeshViewConstants
{
    Float4x4 viewProjection;
    Float4x4 view;
    // Zero unless the view's shadow block is enabled.
    Float4x4 cascadeViewProjections[4];
    Float3 cameraPosition;
    f32 lightCount = 0.0f;
    u32 firstLight = 0;
    // The cluster grid's fifth and sixth parameters.
    u32 clusterParam5 = 0;
    u32 clusterParam6 = 0;
    // -1 without image-based lighting.
    f32 iblParameter = -1.0f;
    u32 clusterParams[4] = {};
    u8 clusterBlock[16] = {};
    Float3 ambient;
    f32 cascadeCount = 0.0f;
    u8 cascadeSplits[32] = {};
    f32 shadowParams23[2] = {};
    f32 cascadeBase = 0.0f;
    u32 localShadowBase = 0;
    Float4x4 prevViewProjection;
    Float2 jitter;
    Float2 prevJitter;
    u32 auxParam0 = 0;
    u32 auxParam1 = 0;
    u32 reserved0[2] = {};
    f32 shadowParam1 = 40.0f;
    // 1 when the device flips clip-space Y itself, else -1.
    f32 clipYSign = -1.0f;
    u32 reserved1[2] = {};
    u32 viewSettingFlag = 0;
    u32 reserved2[3] = {};
    // Diffuse and specular IBL intensity, time, previous time.
    f32 iblAndTimes[4] = {};
};

static_assert(sizeof(MeshViewConstants) == 656);
static_assert(offsetof(MeshViewConstants, cameraPosition) == 384 && offsetof(MeshViewConstants, lightCount) == 396 &&
              offsetof(MeshViewConstants, firstLight) == 400 && offsetof(MeshViewConstants, iblParameter) == 412 &&
              offsetof(MeshViewConstants, clusterParams) == 416 && offsetof(MeshViewConstants, clusterBlock) == 432 &&
              offsetof(MeshViewConstants, ambient) == 448 && offsetof(MeshViewConstants, cascadeCount) == 460 &&
              offsetof(MeshViewConstants, cascadeSplits) == 464 && offsetof(MeshViewConstants, shadowParams23) == 496 &&
              offsetof(MeshViewConstants, cascadeBase) == 504 && offsetof(MeshViewConstants, localShadowBase) == 508 &&
              offsetof(MeshViewConstants, prevViewProjection) == 512 && offsetof(MeshViewConstants, jitter) == 576 &&
              offsetof(MeshViewConstants, auxParam0) == 592 && offsetof(MeshViewConstants, shadowParam1) == 608 &&
              offsetof(MeshViewConstants, clipYSign) == 612 && offsetof(MeshViewConstants, viewSettingFlag) == 624 &&
              offsetof(MeshViewConstants, iblAndTimes) == 640);

// One per single draw, in a 256-byte object-ring slot. Depth-like draws store
// world twice, no previous bone base, the pick id in `pickWords` and no fade.
struct MeshObjectConstants
{
    Float4x4 world;
    Float4x4 previousWorld;
    Float4 tint;
    u32 boneBase = 0;
    u32 previousBoneBase = 0;
    // Depth-like draws: low 32 bits of (entity + 1), then the entity's high 32 bits.
    u32 pickWords[2] = {};
    f32 fade = 0.0f;
    u32 reserved[3] = {};
};

static_assert(sizeof(MeshObjectConstants) == 176);
static_assert(offsetof(MeshObjectConstants, tint) == 128 && offsetof(MeshObjectConstants, boneBase) == 144 &&
              offsetof(MeshObjectConstants, previousBoneBase) == 148 && offsetof(MeshObjectConstants, pickWords) == 152 &&
              offsetof(MeshObjectConstants, fade) == 160);

// One per instance, in a 144-byte slot of the instance ring or of a set's buffer.
struct MeshInstanceData
{
    Float4x4 world;
    Float4x4 previousWorld;
    Float4 tint;
};

static_assert(sizeof(MeshInstanceData) == 144 && offsetof(MeshInstanceData, previousWorld) == 64 &&
              offsetof(MeshInstanceData, tint) == 128);

// One instance record into ring memory, field by field from where the values
// live (no staging copy of the whole record).
inline void WriteInstanceData(void* slot, Float4x4 const& world, Float4x4 const& previousWorld, Float4 const& tint)
{
    auto* const bytes = static_cast<char*>(slot);
    std::memcpy(bytes + offsetof(MeshInstanceData, world), &world, sizeof(Float4x4));
    std::memcpy(bytes + offsetof(MeshInstanceData, previousWorld), &previousWorld, sizeof(Float4x4));
    std::memcpy(bytes + offsetof(MeshInstanceData, tint), &tint, sizeof(Float4));
}

// The same for an instance whose previous world is its world: the matrix is
// read once and stored twice (the stores could alias the source otherwise).
inline void WriteInstanceData(void* slot, Float4x4 const& world, Float4 const& tint)
{
    static_assert(sizeof(Float4x4) == 4 * sizeof(Float4));
    auto const* const from = reinterpret_cast<char const*>(&world);
    Float4 rows[4];
    for (int row = 0; row < 4; ++row)
        std::memcpy(&rows[row], from + row * sizeof(Float4), sizeof(Float4));
    auto* const bytes = static_cast<char*>(slot);
    // In address order, as the copies of the other form go.
    for (int row = 0; row < 4; ++row)
        std::memcpy(bytes + offsetof(MeshInstanceData, world) + row * sizeof(Float4), &rows[row], sizeof(Float4));
    for (int row = 0; row < 4; ++row)
        std::memcpy(bytes + offsetof(MeshInstanceData, previousWorld) + row * sizeof(Float4), &rows[row],
                    sizeof(Float4));
    std::memcpy(bytes + offsetof(MeshInstanceData, tint), &tint, sizeof(Float4));
}

// The instance-rate vertex stream (location 5). Word 0 indexes the bound
// instance storage; words 1 to 3 by pass: forward {bone base, previous bone
// base, fade bits}, depth and shadow {bone base, previous bone base, 0}, pick
// {bone base, entity high word, low word of entity + 1}.
struct MeshInstanceOffsets
{
    u32 words[4] = {};
};

static_assert(sizeof(MeshInstanceOffsets) == 16);

// One per depth-like resolve, in a 256-byte shadow-view slot. The pick form
// swaps the camera position and the time (with the has-view word zeroed).
struct MeshShadowViewConstants
{
    Float4x4 viewProjection;
    u32 words[8] = {};
};

static_assert(sizeof(MeshShadowViewConstants) == 96);

// The header of an instance set, bound as uniform 1 of the instance layout.
struct GpuInstanceSet
{
    Float2 fadeRange;
    u32 instanceCount = 1;
    u32 reserved0 = 0;
    // Low 32 bits of (entity + 1), then the entity's high 32 bits.
    u32 pickLow = 0;
    u32 pickHigh = 0;
    u32 reserved1[2] = {};
};

static_assert(sizeof(GpuInstanceSet) == 32 && offsetof(GpuInstanceSet, instanceCount) == 8 &&
              offsetof(GpuInstanceSet, pickLow) == 16 && offsetof(GpuInstanceSet, pickHigh) == 20);

// The pick words of an entity: id 0 reads as 1, so 0 stays "nothing".
inline u32 PickLowWord(u64 entity) noexcept
{
    return u32(entity + 1);
}
inline u32 PickHighWord(u64 entity) noexcept
{
    return u32(entity >> 32);
}

// The depth-like view record for either pass kind.
MeshShadowViewConstants MakeShadowViewConstants(Float4x4 const& viewProjection, Float3 cameraPosition, f32 timeSeconds,
                                                bool hasView, bool pick) noexcept;

} // namespace foundation::render
