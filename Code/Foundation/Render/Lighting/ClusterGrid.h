#pragma once
// The clustered light grid shared by the cluster system, "cluster_build" and
// the shaders that read the lists: 16 x 16-pixel tiles, 24 depth slices spaced
// logarithmically between the clamped near and far planes, the parameter block
// the build reads, and the per-cluster record. Cluster c of tile (x, y) in
// slice s is c = (s * tilesY + y) * tilesX + x; its light indices sit at
// c * 64 onwards, ascending. BinClusterLights does on the host what
// "cluster_build" does on the GPU.
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Render/Frame/RenderData.h"

#include <cstddef>

namespace foundation::render
{

using core::Float4x4;
using core::Span;

inline constexpr u32 kClusterTileSize = 16;
inline constexpr u32 kClusterSlices = 24;
inline constexpr u32 kClusterMaxLights = 256;
inline constexpr u32 kClusterIndexCapacity = 64;

// The uniform block "cluster.params"; a format shared with "cluster_build".
struct ClusterParams
{
    static constexpr u32 kByteSize = 176;

    u32 tilesX = 0;
    u32 tilesY = 0;
    u32 slices = kClusterSlices;
    u32 tileSize = kClusterTileSize;
    f32 nearZ = 0.0f;
    f32 farZ = 0.0f;
    f32 sliceScale = 0.0f;
    f32 sliceBias = 0.0f;
    u32 lightCount = 0;
    u32 firstLight = 0;
    u32 orthographic = 0;
    u32 zero = 0;
    Float4x4 view = Float4x4::Identity();
    Float4x4 inverseProjection = Float4x4::Identity();
    // Written past the 176 bytes: the tiles map to the projection through the
    // viewport's own size, which need not be a multiple of the tile size.
    u32 viewportWidth = 0;
    u32 viewportHeight = 0;
};

static_assert(offsetof(ClusterParams, lightCount) == 32 && offsetof(ClusterParams, view) == 48 &&
              offsetof(ClusterParams, inverseProjection) == 112 &&
              offsetof(ClusterParams, viewportWidth) == ClusterParams::kByteSize && sizeof(ClusterParams) == 184);

// One cluster's list: light indices first .. first + count - 1 of the index buffer.
struct ClusterRecord
{
    u32 first = 0;
    u32 count = 0;
};

static_assert(sizeof(ClusterRecord) == 8);

struct ClusterGrid
{
    u32 tilesX = 0;
    u32 tilesY = 0;
    f32 nearZ = 0.0f;
    f32 farZ = 0.0f;
    f32 sliceScale = 0.0f;
    f32 sliceBias = 0.0f;

    u32 Clusters() const noexcept { return tilesX * tilesY * kClusterSlices; }
};

// Tiles of a viewport and slicing of the camera's planes: near at least 0.01,
// far at least near + 1.
ClusterGrid MakeClusterGrid(u32 viewportWidth, u32 viewportHeight, f32 cameraNear, f32 cameraFar) noexcept;

// Every light of `lights` (at most params.lightCount) whose range touches a
// cluster, up to 64 per cluster; directional lights touch all. `records` holds
// the grid's cluster count, `indices` 64 entries per cluster.
void BinClusterLights(ClusterParams const& params, Span<GpuLight const> lights, Span<ClusterRecord> records,
                      Span<u32> indices) noexcept;

} // namespace foundation::render
