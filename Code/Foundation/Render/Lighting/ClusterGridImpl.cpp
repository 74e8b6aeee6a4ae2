/*
 * Computes the slicing of the view volume and sorts lights into its clusters on the host. Both
 * directions rest on slice = log(depth) * sliceScale + sliceBias: MakeClusterGrid derives the two
 * factors, and BinClusterLights reads them from its parameters and inverts the formula for the
 * slice bounds. Binning first gives the lights a view-space centre and a slice interval, then
 * builds a box per cluster from four corner rays and tests the light spheres against it. Results
 * go to the caller's spans.
 */
#include "Foundation/Render/Lighting/ClusterGrid.h"

#include <cmath>

namespace foundation::render
{

using core::Float3;

ClusterGrid MakeClusterGrid(u32 viewportWidth, u32 viewportHeight, f32 cameraNear, f32 cameraFar) noexcept
{
    ClusterGrid grid;
    // Rounds up so that a partial tile counts: 1080 rows give 68 tiles, the last covering 8
    // pixels.
    grid.tilesX = (viewportWidth + kClusterTileSize - 1) / kClusterTileSize;
    grid.tilesY = (viewportHeight + kClusterTileSize - 1) / kClusterTileSize;
    // NaN planes fall to the bounds as well.
    grid.nearZ = cameraNear > 0.01f ? cameraNear : 0.01f;
    // The gap of at least 1 keeps the logarithm below away from 0, and so the division by it
    // finite, for ordinary planes.
    grid.farZ = cameraFar > grid.nearZ + 1.0f ? cameraFar : grid.nearZ + 1.0f;
    grid.sliceScale = f32(kClusterSlices) / std::log(grid.farZ / grid.nearZ);
    // Puts the near plane at slice 0 and the far plane at 24. Planes 0.1 and 1000 span four
    // decades, so a decade takes 6 slices, the bias is 6 and depth 1 falls at slice 6.
    grid.sliceBias = -std::log(grid.nearZ) * grid.sliceScale;
    return grid;
}

namespace
{

// Two view-space points that fix the line through a tile corner. AtDepth uses just the line, so
// which two depths they come from does not matter.
struct CornerRay
{
    Float3 a;
    Float3 b;
};

Float3 Unproject(Float4x4 const& inverseProjection, f32 x, f32 y, f32 z) noexcept
{
    f32 const v[4] = {x, y, z, 1.0f};
    f32 r[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Row vector times matrix: k runs over the rows, c over the columns. The other order would
    // apply the transpose.
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k)
            r[c] += v[k] * inverseProjection(k, c);
    f32 const w = r[3] != 0.0f ? r[3] : 1.0f;
    return Float3{r[0] / w, r[1] / w, r[2] / w};
}

// The point of the corner's line at view depth `depth` (view z = -depth).
Float3 AtDepth(CornerRay const& ray, f32 depth) noexcept
{
    f32 const dz = ray.b.z - ray.a.z;
    // Not clamped, so depths outside the two points are extrapolated: z values -1 and -2 with
    // depth 5 give t = 4 and z = -5. A line of constant z falls back to point a.
    f32 const t = dz != 0.0f ? (-depth - ray.a.z) / dz : 0.0f;
    return Float3{ray.a.x + t * (ray.b.x - ray.a.x), ray.a.y + t * (ray.b.y - ray.a.y), -depth};
}

// The ray through a tile corner: the viewport's pixel rows run downwards, its
// clip-space y upwards.
CornerRay TileCorner(ClusterParams const& params, u32 cornerX, u32 cornerY) noexcept
{
    // Dividing by the true viewport size lets the last tile reach past the edge: at height 1080,
    // corner row 68 is pixel 1088 and y is about -1.015. The tile grid's size stands in when the
    // viewport size is 0.
    f32 const width = params.viewportWidth > 0 ? f32(params.viewportWidth) : f32(params.tilesX * params.tileSize);
    f32 const height = params.viewportHeight > 0 ? f32(params.viewportHeight) : f32(params.tilesY * params.tileSize);
    f32 const x = f32(cornerX * params.tileSize) / width * 2.0f - 1.0f;
    f32 const y = 1.0f - f32(cornerY * params.tileSize) / height * 2.0f;
    return CornerRay{Unproject(params.inverseProjection, x, y, 1.0f), Unproject(params.inverseProjection, x, y, 0.5f)};
}

// Zero inside the interval, so three of these squared and summed give the squared distance from a
// point to the nearest point of a box.
f32 AxisDistance(f32 value, f32 low, f32 high) noexcept
{
    return value < low ? low - value : (value > high ? value - high : 0.0f);
}

} // namespace

void BinClusterLights(ClusterParams const& params, Span<GpuLight const> lights, Span<ClusterRecord> records,
                      Span<u32> indices) noexcept
{
    u32 const tilesX = params.tilesX;
    u32 const tilesY = params.tilesY;
    u64 const clusters = u64(tilesX) * tilesY * kClusterSlices;
    // Spans that are too small leave the output untouched.
    if (records.Size() < clusters || indices.Size() < clusters * kClusterIndexCapacity)
        return;
    u32 lightCount = params.lightCount < lights.Size() ? params.lightCount : u32(lights.Size());
    // The arrays below hold 256 lights; those after that are ignored.
    lightCount = lightCount < kClusterMaxLights ? lightCount : kClusterMaxLights;
    // Light positions in view space once, not once per cluster, with the
    // slices each sphere's depth interval can reach (one slice of margin, so
    // rounding never drops a light the box test would keep).
    Float3 centres[kClusterMaxLights];
    u8 firstSlice[kClusterMaxLights];
    u8 lastSlice[kClusterMaxLights];
    for (u32 i = 0; i < lightCount; ++i)
    {
        centres[i] = core::TransformPoint(lights[i].position, params.view);
        firstSlice[i] = 0;
        lastSlice[i] = kClusterSlices - 1;
        if (lights[i].type == u32(LightType::Directional))
            continue;
        // Depth is -z in view space. With planes 0.1 and 1000, a light at depth 10 with range 5
        // covers depths 5 to 15, which with the margin gives slices 9 to 14. The logarithm needs a
        // positive depth, so a sphere reaching behind the camera starts at slice 0.
        f32 const nearest = -centres[i].z - lights[i].range;
        f32 const farthest = -centres[i].z + lights[i].range;
        f32 const low = nearest > 0.0f ? std::log(nearest) * params.sliceScale + params.sliceBias - 1.0f : -1.0f;
        f32 const high = farthest > 0.0f ? std::log(farthest) * params.sliceScale + params.sliceBias + 1.0f : -1.0f;
        // NaN and out-of-range bounds keep every slice.
        if (low > 0.0f && low < f32(kClusterSlices))
            firstSlice[i] = u8(low);
        // A sphere wholly behind the camera or beyond the last slice gets the interval 24 to 0,
        // which contains no slice.
        if (high < 0.0f || low >= f32(kClusterSlices))
            firstSlice[i] = kClusterSlices, lastSlice[i] = 0;
        else if (high < f32(kClusterSlices))
            lastSlice[i] = u8(high);
    }

    f32 depths[kClusterSlices + 1];
    // The inverse of the slice formula, with one entry more than there are slices so that the last
    // has a far bound too. With scale and bias 6, slice 6 starts at depth 1.
    for (u32 slice = 0; slice <= kClusterSlices; ++slice)
        depths[slice] = std::exp((f32(slice) - params.sliceBias) / params.sliceScale);
    for (u32 ty = 0; ty < tilesY; ++ty)
        for (u32 tx = 0; tx < tilesX; ++tx)
        {
            // The rays do not depend on depth, so one set serves the tile's 24 slices.
            CornerRay const corners[4] = {TileCorner(params, tx, ty), TileCorner(params, tx + 1, ty),
                                          TileCorner(params, tx, ty + 1), TileCorner(params, tx + 1, ty + 1)};
            for (u32 slice = 0; slice < kClusterSlices; ++slice)
            {
                f32 const nearDepth = depths[slice];
                f32 const farDepth = depths[slice + 1];
                // Depths are known and x and y start inside out, so the first corner point sets
                // them. The box encloses the cluster and is usually larger, so a light may be
                // listed that touches just the box.
                Float3 low{1e30f, 1e30f, -farDepth};
                Float3 high{-1e30f, -1e30f, -nearDepth};
                for (CornerRay const& corner : corners)
                    for (f32 depth : {nearDepth, farDepth})
                    {
                        Float3 const p = AtDepth(corner, depth);
                        low.x = p.x < low.x ? p.x : low.x;
                        low.y = p.y < low.y ? p.y : low.y;
                        high.x = p.x > high.x ? p.x : high.x;
                        high.y = p.y > high.y ? p.y : high.y;
                    }
                // With 120 x 68 tiles, tile (2, 0) of slice 1 is cluster 68 * 120 + 2 = 8162, and
                // its indices start at 522368.
                u32 const cluster = (slice * tilesY + ty) * tilesX + tx;
                u32 const first = cluster * kClusterIndexCapacity;
                u32 count = 0;
                // Lights are taken in ascending order until 64 are found, so in a crowded cluster
                // the lower indices win.
                for (u32 i = 0; i < lightCount && count < kClusterIndexCapacity; ++i)
                {
                    bool touches = lights[i].type == u32(LightType::Directional);
                    if (!touches && slice >= firstSlice[i] && slice <= lastSlice[i])
                    {
                        Float3 const c = centres[i];
                        f32 const dx = AxisDistance(c.x, low.x, high.x);
                        f32 const dy = AxisDistance(c.y, low.y, high.y);
                        f32 const dz = AxisDistance(c.z, low.z, high.z);
                        // Squares avoid a root, and an exact touch counts: distances 3, 4 and 0
                        // with range 5 give 25 <= 25.
                        touches = dx * dx + dy * dy + dz * dz <= lights[i].range * lights[i].range;
                    }
                    if (touches)
                        indices[first + count++] = i;
                }
                // Written for empty clusters too, so no old count survives; index entries past the
                // count keep their previous contents.
                records[cluster] = ClusterRecord{first, count};
            }
        }
}

} // namespace foundation::render
