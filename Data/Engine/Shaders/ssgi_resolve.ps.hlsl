// The gathered light blended with the view's history (reprojected by
// velocity, kept resolveParam1 of the way while the pixel moves less than
// resolveParam3 pixels), with the sky's irradiance (nine spherical-harmonic
// coefficients, at the world normal) or the ambient colour standing in,
// resolveParam2 of it, where rays found nothing. While denoising, the
// resolve writes only the accumulation; otherwise the result lights the
// albedo over the scene colour (debug mode 1: the light alone) with only
// what the forward pass's ambient term (the ambient colour and the sky's
// irradiance) did not already give: the gathered light beyond that term's
// share of the rays that found something.
#include "post/fullscreen.hlsli"
#include "screen/depth.hlsli"

struct ResolveConstants
{
    float4 viewport;
    float2 texelSize;
    float historyBlend;
    float historyWeight;
    float skyShare;
    float motionLimit;
    uint denoise;
    uint debugMode;
    uint accumulateOnly;
    float intensity;
    uint2 pad0;
    float4 inverseView0;
    float4 inverseView1;
    float4 inverseView2;
    float3 ambient;
    float skyIntensity;
};
[[vk::push_constant]] ConstantBuffer<ResolveConstants> Push;
Texture2D<float4> Light : register(t0, space0);
Texture2D<float4> History : register(t1, space0);
Texture2D<float4> Velocity : register(t2, space0);
Texture2D<float4> Color : register(t3, space0);
Texture2D<float4> Albedo : register(t4, space0);
Texture2D<float4> Normals : register(t5, space0);
StructuredBuffer<float4> Irradiance : register(t6, space0);
SamplerState PointClamp : register(s0, space0);
SamplerState LinearClamp : register(s1, space0);

float3 SkyIrradiance(float3 n)
{
    float3 r = Irradiance[0].rgb * 0.886227;
    r += Irradiance[1].rgb * (1.023328 * n.y) + Irradiance[2].rgb * (1.023328 * n.z) +
         Irradiance[3].rgb * (1.023328 * n.x);
    r += Irradiance[4].rgb * (0.858086 * n.x * n.y) + Irradiance[5].rgb * (0.858086 * n.y * n.z) +
         Irradiance[6].rgb * (0.247708 * (3.0 * n.z * n.z - 1.0)) + Irradiance[7].rgb * (0.858086 * n.x * n.z) +
         Irradiance[8].rgb * (0.429043 * (n.x * n.x - n.y * n.y));
    return max(r, 0.0);
}

struct ResolveTargets
{
    float4 result : SV_Target0;
    float4 history : SV_Target1;
};

ResolveTargets main(FullscreenVaryings input)
{
    float2 uv = input.uv;
    float4 light = Light.SampleLevel(PointClamp, uv, 0);
    float2 motion = Velocity.SampleLevel(PointClamp, uv, 0).xy;
    float2 previousUv = uv - float2(motion.x, -motion.y);
    float pixels = length(float2(motion.x, -motion.y) / Push.texelSize);
    float keep = Push.historyWeight * Push.historyBlend * saturate(1.0 - pixels / max(Push.motionLimit, 1e-4));
    if (any(previousUv < 0.0) || any(previousUv > 1.0))
        keep = 0.0;
    // Selected, not blended by 0: an image never written may hold NaNs.
    float4 accumulated = keep > 0.0 ? lerp(light, History.SampleLevel(LinearClamp, previousUv, 0), keep) : light;

    ResolveTargets output;
    output.history = accumulated;
    if (Push.accumulateOnly != 0)
    {
        output.result = accumulated;
        return output;
    }
    float3 n = DecodeNormal(Normals.SampleLevel(PointClamp, uv, 0).xy);
    float3 fallback = Push.skyIntensity > 0.0 ? SkyIrradiance(n) * Push.skyIntensity : Push.ambient;
    float3 indirect = (accumulated.rgb + fallback * Push.skyShare * (1.0 - saturate(accumulated.a))) * Push.intensity;
    float4 scene = Color.SampleLevel(PointClamp, uv, 0);
    float3 albedo = Albedo.SampleLevel(PointClamp, uv, 0).rgb;
    float3 given = Push.ambient + (Push.skyIntensity > 0.0 ? SkyIrradiance(n) * Push.skyIntensity : 0.0);
    float3 added = max(accumulated.rgb - given * saturate(accumulated.a), 0.0) * Push.intensity;
    output.result = Push.debugMode == 1 ? float4(indirect, 1.0) : float4(scene.rgb + added * albedo, scene.a);
    return output;
}
