// Reflection rays marched through the depth image in view space: from each
// pixel along the view direction mirrored about its surface (the normal
// rebuilt from depth, as the normal image is in world space), with steps
// that start at traceParam2 and grow by a quarter each, until the ray
// passes behind the depth image by less than traceParam1 (a hit) or leaves
// the view. What is written is the change a hit makes to the pixel, with
// a confidence in alpha that fades with roughness (nothing above
// traceParam3), at the viewport's edges (traceParam4) and by the
// intensity: the hit's colour through the surface's specular response (the
// split sum's fitted curve) in place of the environment's reflection that
// the forward pass lit the pixel with (its share of the pixel's light is
// the albedo image's alpha).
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
    float intensity;
    float firstStep;
    float roughnessCutoff;
    int maxSteps;
    float flipY;
    uint sharedParam;
    float edgeFade;
};
[[vk::push_constant]] ConstantBuffer<TraceConstants> Push;
Texture2D<float4> Color : register(t0, space0);
Texture2D<float> Depth : register(t1, space0);
Texture2D<float4> Normals : register(t2, space0);
Texture2D<float4> Material : register(t3, space0);
Texture2D<float4> Albedo : register(t4, space0);
SamplerState PointClamp : register(s0, space0);
SamplerState LinearClamp : register(s1, space0);

float3 PositionAt(float2 uv)
{
    return ViewPosition(Push.inverseProjection, uv, Depth.SampleLevel(PointClamp, uv, 0));
}

// The share of light a surface reflects toward the eye from the mirrored
// direction: f0 times the split sum's scale plus its bias.
float3 SpecularResponse(float3 albedo, float metallic, float roughness, float nv)
{
    float3 f0 = lerp(float3(0.04, 0.04, 0.04), albedo, metallic);
    float4 r = roughness * float4(-1.0, -0.0275, -0.572, 0.022) + float4(1.0, 0.0425, 1.04, -0.04);
    float a = min(r.x * r.x, exp2(-9.28 * nv)) * r.x + r.y;
    float2 scaleBias = float2(-1.04, 1.04) * a + r.zw;
    return f0 * scaleBias.x + scaleBias.y;
}

float4 main(FullscreenVaryings input) : SV_Target0
{
    float2 uv = input.uv;
    float depth = Depth.SampleLevel(PointClamp, uv, 0);
    float2 metallicRoughness = Material.SampleLevel(PointClamp, uv, 0).xy;
    float roughness = metallicRoughness.y;
    if (depth <= 0.0 || roughness >= Push.roughnessCutoff)
        return float4(0, 0, 0, 0);
    uint width, height;
    Depth.GetDimensions(width, height);
    float2 texel = 1.0 / float2(width, height);
    float3 origin = ViewPosition(Push.inverseProjection, uv, depth);
    float3 dx = PositionAt(uv + float2(texel.x, 0)) - origin;
    float3 dy = PositionAt(uv + float2(0, texel.y)) - origin;
    float3 normal = normalize(cross(dy, dx));
    bool orthographic = IsOrthographicInverse(Push.inverseProjection);
    float3 view = orthographic ? float3(0, 0, -1) : normalize(origin);
    float3 ray = reflect(view, normal);
    float2 scale = float2(Push.projectionScaleX, Push.projectionScaleY);
    float step = Push.firstStep;
    float travelled = 0.0;
    for (int i = 0; i < Push.maxSteps; ++i)
    {
        travelled += step;
        step *= 1.25;
        float3 p = origin + ray * travelled;
        if (!orthographic && p.z >= -1e-4)
            break;
        float2 hitUv = ProjectToUv(p, scale, Push.projectionOffset, orthographic);
        float2 local = (hitUv - Push.viewport.xy) / Push.viewport.zw;
        if (any(local < 0.0) || any(local > 1.0))
            break;
        float sceneDepth = Depth.SampleLevel(PointClamp, hitUv, 0);
        if (sceneDepth <= 0.0)
            continue;
        float behind = ViewPosition(Push.inverseProjection, hitUv, sceneDepth).z - p.z;
        if (behind > 0.0 && behind < Push.thickness)
        {
            float2 edge = min(local, 1.0 - local) * 2.0;
            float fade = Push.edgeFade > 0.0 ? saturate(min(edge.x, edge.y) / Push.edgeFade) : 1.0;
            float rough = 1.0 - roughness / Push.roughnessCutoff;
            float3 colour = Color.SampleLevel(LinearClamp, hitUv, 0).rgb;
            float4 albedo = Albedo.SampleLevel(PointClamp, uv, 0);
            float nv = saturate(dot(normal, -view));
            float3 response = SpecularResponse(albedo.rgb, metallicRoughness.x, roughness, nv);
            float3 environment = Color.SampleLevel(PointClamp, uv, 0).rgb * albedo.a;
            return float4(colour * response - environment, saturate(fade * rough * Push.intensity));
        }
    }
    return float4(0, 0, 0, 0);
}
