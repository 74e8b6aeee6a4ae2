// The light lists of one view's clusters, one thread per cluster (the record
// layout and slicing are in lights/clusters.hlsli). A cluster's box in view
// space spans the lines through its tile's four corners between the slice's
// two depths; a point or spot light touches it when its range sphere reaches
// the box, a directional light always. Matrices arrive row-major for row
// vectors and are read column-major, so mul(matrix, vector) transforms.
#include "lights/clusters.hlsli"

struct ClusterLight
{
    float3 position;
    float range;
    float3 color;
    float intensity;
    float3 direction;
    uint type;
    float cosInner;
    float cosOuter;
    float shadowIndex;
    float shadowStrength;
};

ConstantBuffer<ClusterParams> Params : register(b0, space0);
StructuredBuffer<ClusterLight> Lights : register(t0, space0);
RWStructuredBuffer<ClusterRecord> Records : register(u0, space0);
RWStructuredBuffer<uint> Indices : register(u1, space0);

float3 Unproject(float x, float y, float z)
{
    float4 p = mul(Params.inverseProjection, float4(x, y, z, 1.0));
    float w = p.w != 0.0 ? p.w : 1.0;
    return p.xyz / w;
}

float3 AtDepth(float3 a, float3 b, float depth)
{
    float dz = b.z - a.z;
    float t = dz != 0.0 ? (-depth - a.z) / dz : 0.0;
    return float3(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), -depth);
}

float AxisDistance(float value, float low, float high)
{
    return value < low ? low - value : (value > high ? value - high : 0.0);
}

[numthreads(64, 1, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    uint tilesX = Params.tilesX;
    uint tilesY = Params.tilesY;
    uint cluster = id.x;
    if (cluster >= tilesX * tilesY * Params.slices)
        return;
    uint tx = cluster % tilesX;
    uint ty = (cluster / tilesX) % tilesY;
    uint slice = cluster / (tilesX * tilesY);

    float width = Params.viewportWidth > 0 ? float(Params.viewportWidth) : float(tilesX * Params.tileSize);
    float height = Params.viewportHeight > 0 ? float(Params.viewportHeight) : float(tilesY * Params.tileSize);
    float nearDepth = ClusterSliceDepth(slice, Params.sliceScale, Params.sliceBias);
    float farDepth = ClusterSliceDepth(slice + 1, Params.sliceScale, Params.sliceBias);
    float3 low = float3(1e30, 1e30, -farDepth);
    float3 high = float3(-1e30, -1e30, -nearDepth);
    for (uint corner = 0; corner < 4; ++corner)
    {
        uint cx = tx + (corner & 1);
        uint cy = ty + (corner >> 1);
        float x = float(cx * Params.tileSize) / width * 2.0 - 1.0;
        float y = 1.0 - float(cy * Params.tileSize) / height * 2.0;
        float3 a = Unproject(x, y, 1.0);
        float3 b = Unproject(x, y, 0.5);
        float3 p0 = AtDepth(a, b, nearDepth);
        float3 p1 = AtDepth(a, b, farDepth);
        low.xy = min(low.xy, min(p0.xy, p1.xy));
        high.xy = max(high.xy, max(p0.xy, p1.xy));
    }

    uint first = cluster * kClusterCapacity;
    uint count = 0;
    for (uint i = 0; i < Params.lightCount && count < kClusterCapacity; ++i)
    {
        ClusterLight light = Lights[Params.firstLight + i];
        bool touches = light.type == 0;
        if (!touches)
        {
            float3 c = mul(Params.view, float4(light.position, 1.0)).xyz;
            float dx = AxisDistance(c.x, low.x, high.x);
            float dy = AxisDistance(c.y, low.y, high.y);
            float dz = AxisDistance(c.z, low.z, high.z);
            touches = dx * dx + dy * dy + dz * dz <= light.range * light.range;
        }
        if (touches)
        {
            Indices[first + count] = i;
            ++count;
        }
    }
    ClusterRecord record;
    record.first = first;
    record.count = count;
    Records[cluster] = record;
}
