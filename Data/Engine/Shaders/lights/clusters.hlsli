// The clustered light lists as "cluster_build" writes them and the forward
// shaders read them. The view is cut into tiles of tileSize pixels and each
// tile into `slices` depth slices, logarithmic in view depth:
// ln(depth) * sliceScale + sliceBias runs from 0 at nearZ to `slices` at farZ.
// Cluster c of tile (x, y) in slice s is c = (s * tilesY + y) * tilesX + x;
// its record holds the first index (c * kClusterCapacity) and the count, and
// its indices (positions in the view's light list) ascend.
#ifndef LIGHTS_CLUSTERS_HLSLI
#define LIGHTS_CLUSTERS_HLSLI

static const uint kClusterCapacity = 64;

// The 176-byte "cluster.params" block.
struct ClusterParams
{
    uint tilesX;
    uint tilesY;
    uint slices;
    uint tileSize;
    float nearZ;
    float farZ;
    float sliceScale;
    float sliceBias;
    uint lightCount;
    uint firstLight;
    uint orthographic;
    uint zero;
    float4x4 view;
    float4x4 inverseProjection;
    uint viewportWidth;
    uint viewportHeight;
};

struct ClusterRecord
{
    uint first;
    uint count;
};

uint ClusterIndex(uint tileX, uint tileY, uint slice, uint tilesX, uint tilesY)
{
    return (slice * tilesY + tileY) * tilesX + tileX;
}

// The view depth at which slice `slice` starts (slice + 1 gives its end).
float ClusterSliceDepth(uint slice, float sliceScale, float sliceBias)
{
    return exp((float(slice) - sliceBias) / sliceScale);
}

// The slice holding view depth `depth`; depths before the near or past the
// far plane fall into the first or last slice.
uint ClusterSlice(float depth, float sliceScale, float sliceBias, uint slices)
{
    float s = floor(log(max(depth, 1e-6)) * sliceScale + sliceBias);
    return uint(clamp(s, 0.0, float(slices - 1)));
}

#endif
