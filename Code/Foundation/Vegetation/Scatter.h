#pragma once
// The deterministic scatter: one layer's rules turned into instance
// transforms over a terrain chunk (the same arguments always give the same
// instances in the same order) or under a painting brush's disc.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Math/AABB.h"
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Heightfield/Heightfield.h"
#include "Foundation/Terrain/TerrainChunks.h"

namespace foundation::terrain
{
class SplatWeights;
}

namespace foundation::vegetation
{

class VegetationMask;

using core::f32;
using core::i32;
using core::u32;
using core::u64;
using core::u8;

inline constexpr u64 kScatterStream = 0xda3e39cb94b95bdbull;
// The most candidates (or stamp attempts) one call plans.
inline constexpr u32 kMaxScatterCandidates = 1048576;

enum class VegetationPlacement : u8
{
    Uniform = 0,
    Splat = 1,
    Mask = 2,
    // 3 marked hand-placed layers in the oldest stored layers.
    SplatTimesMask = 4,
};

inline constexpr u32 kBaseSplatLayer = 0xFFFFFFFFu;

struct ScatterLayer
{
    u8 placement = 0;
    // kBaseSplatLayer follows the base weight.
    u32 splatLayer = 0;
    f32 splatThreshold = 0.0f;
    u32 maskPlane = 0;
    // Instances per square metre.
    f32 density = 0.0f;
    core::Float2 scaleRange{1.0f, 1.0f};
    f32 maxSlopeDegrees = 90.0f;
    core::Float2 heightRange{-1e30f, 1e30f};
    bool alignToNormal = false;
    // Drawing only: not part of the scatter hash.
    f32 fadeStart = 0.0f;
    f32 fadeEnd = 0.0f;
    bool castShadows = true;
    u32 maxInstancesPerChunk = 0;
};

struct ScatterResult
{
    // Terrain-local, in placement order.
    core::Array<core::Float4x4> instances;
    core::AABB bounds = core::AABB::Empty();
    u32 candidates = 0;
    f32 usedDensity = 0.0f;
    // The chunk filled while candidates were left.
    bool capped = false;
};

struct StampResult
{
    u32 attempts = 0;
    u32 placed = 0;
    u32 crowded = 0;
    u32 blocked = 0;
    u32 rejected = 0;
};

// FNV-1a over the fields that change placement (fades and shadows left out).
u64 LayerScatterHash(ScatterLayer const& layer);
// The layer's share in 0..1 at a terrain-local position; 0 in a hole cell or
// when the placement's source is missing.
float PlacementShareAt(ScatterLayer const& layer, heightfield::Heightfield const& heightfield,
                       terrain::SplatWeights const* weights, VegetationMask const* mask, float x, float z);
void ScatterChunk(u64 seed, terrain::TerrainChunk const& chunk, heightfield::Heightfield const& heightfield,
                  terrain::SplatWeights const* weights, VegetationMask const* mask, ScatterLayer const& layer,
                  core::AABB const& meshBounds, ScatterResult& out);
// Appends to `out`; `existing` and this call's instances keep their spacing.
StampResult ScatterStamp(u64 seed, heightfield::Heightfield const& heightfield, ScatterLayer const& layer,
                         core::AABB const& meshBounds, float centreX, float centreZ, float radius, float density,
                         float strength, float spacing, core::Span<core::Float4x4 const> existing,
                         core::Function<bool(core::Float3, float)> const& blocked, core::Array<core::Float4x4>& out);
// Removes instances on or inside the disc, the rest kept in order.
u32 EraseInstancesInDisc(core::Array<core::Float4x4>& instances, float centreX, float centreZ, float radius);
// Chunk indices the sample region touches (a border sample touches both
// sides), appended unless already in `out`.
void ChunksTouchedBy(heightfield::HeightfieldRegion const& region, i32 chunksPerSide, core::Array<u32>& out);

} // namespace foundation::vegetation
