// Indirect light gathered along `rays` cosine-distributed directions over
// each pixel's surface (normal rebuilt from depth, in view space), marched
// in `steps` up to traceParam1 view units: where a ray passes behind the
// depth image by less than traceParam3, the quarter-resolution colour
// there is gathered, weakened with distance by traceParam2. Alpha is the
// share of rays that hit something.
#include "post/fullscreen.hlsli"
#include "screen/depth.hlsli"
#include "screen/project.hlsli"

struct TraceConstants
{
    float4x4 inverseProjection;
    float4 viewport;
    float2 projectionOffset;
    float projectionScaleX;
    float projectionScaleY;
    float thickness;
    float falloff;
    int steps;
    int rays;
    float flipY;
    uint frame;
    float maxDistance;
    uint pad;
};
[[vk::push_constant]] ConstantBuffer<TraceConstants> Push;
Texture2D<float4> Quarter : register(t0, space0);
Texture2D<float> Depth : register(t1, space0);
Texture2D<float4> Normals : register(t2, space0);
SamplerState PointClamp : register(s0, space0);
SamplerState LinearClamp : register(s1, space0);

float3 PositionAt(float2 uv)
{
    return ViewPosition(Push.inverseProjection, uv, Depth.SampleLevel(PointClamp, uv, 0));
}

float4 main(FullscreenVaryings input) : SV_Target0
{
    float2 uv = input.uv;
    float depth = Depth.SampleLevel(PointClamp, uv, 0);
    if (depth <= 0.0)
        return float4(0, 0, 0, 0);
    uint width, height;
    Depth.GetDimensions(width, height);
    float2 texel = 1.0 / float2(width, height);
    float3 origin = ViewPosition(Push.inverseProjection, uv, depth);
    float3 normal = normalize(cross(PositionAt(uv + float2(0, texel.y)) - origin, PositionAt(uv + float2(texel.x, 0)) - origin));
    bool orthographic = IsOrthographicInverse(Push.inverseProjection);
    float3 helper = abs(normal.y) < 0.99 ? float3(0, 1, 0) : float3(1, 0, 0);
    float3 tangent = normalize(cross(helper, normal));
    float3 bitangent = cross(normal, tangent);
    float2 scale = float2(Push.projectionScaleX, Push.projectionScaleY);
    float3 gathered = 0.0;
    float hits = 0.0;
    float seed = Noise(input.position.xy, Push.frame);
    for (int r = 0; r < Push.rays; ++r)
    {
        float u = frac(seed + float(r) * 0.618034);
        float phi = (float(r) + seed) * 6.2831853 / float(Push.rays) + seed * 2.0;
        float3 local = float3(cos(phi) * sqrt(u), sin(phi) * sqrt(u), sqrt(1.0 - u));
        float3 direction = tangent * local.x + bitangent * local.y + normal * local.z;
        for (int s = 1; s <= Push.steps; ++s)
        {
            float distance = Push.maxDistance * float(s) / float(Push.steps);
            float3 p = origin + direction * distance;
            if (!orthographic && p.z >= -1e-4)
                break;
            float2 hitUv = ProjectToUv(p, scale, Push.projectionOffset, orthographic);
            if (any(hitUv < 0.0) || any(hitUv > 1.0))
                break;
            float sceneDepth = Depth.SampleLevel(PointClamp, hitUv, 0);
            if (sceneDepth <= 0.0)
                continue;
            float behind = ViewPosition(Push.inverseProjection, hitUv, sceneDepth).z - p.z;
            if (behind > 0.0 && behind < Push.thickness)
            {
                float weight = 1.0 / (1.0 + (distance / Push.falloff) * (distance / Push.falloff));
                gathered += Quarter.SampleLevel(LinearClamp, hitUv, 0).rgb * weight;
                hits += 1.0;
                break;
            }
        }
    }
    return float4(gathered / float(Push.rays), hits / float(Push.rays));
}
