// What both occlusion estimators share: the depth image and a view-space
// normal rebuilt from it. The normal image is bound too, but the forward
// pass writes world-space normals and the constants carry no view matrix,
// so the estimators take the normal in the positions' own space instead.
#include "post/fullscreen.hlsli"
#include "screen/depth.hlsli"

Texture2D<float> Depth : register(t0, space0);
Texture2D<float4> Normals : register(t1, space0);
SamplerState PointClamp : register(s0, space0);

float3 PositionAt(float4x4 inverseProjection, float2 uv)
{
    return ViewPosition(inverseProjection, uv, Depth.SampleLevel(PointClamp, uv, 0));
}

float3 ViewNormal(float4x4 inverseProjection, float2 uv, float2 texel, float3 centre)
{
    float3 right = PositionAt(inverseProjection, uv + float2(texel.x, 0)) - centre;
    float3 left = centre - PositionAt(inverseProjection, uv - float2(texel.x, 0));
    float3 down = PositionAt(inverseProjection, uv + float2(0, texel.y)) - centre;
    float3 up = centre - PositionAt(inverseProjection, uv - float2(0, texel.y));
    // The shorter difference on each axis keeps edges from bending the normal.
    float3 dx = abs(right.z) < abs(left.z) ? right : left;
    float3 dy = abs(down.z) < abs(up.z) ? down : up;
    return normalize(cross(dy, dx));
}

// Reversed depth: 0 is the far plane, where nothing was drawn.
bool IsBackground(float depth)
{
    return depth <= 0.0;
}
