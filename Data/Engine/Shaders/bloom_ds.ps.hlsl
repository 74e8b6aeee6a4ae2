// One step down the bloom chain: a 13-tap filter over the texture read (the
// weighted 2 x 2 box pattern that keeps fireflies from flickering); the first
// step keeps only what lies above the threshold, with a quadratic soft knee.
#include "post/fullscreen.hlsli"

struct BloomConstants
{
    float2 texelSize;
    float threshold;
    float knee;
    uint applyThreshold;
    uint3 zero;
};
[[vk::push_constant]] ConstantBuffer<BloomConstants> Push;
Texture2D Source : register(t0, space0);
SamplerState LinearClamp : register(s0, space0);

float3 Prefilter(float3 color)
{
    float brightness = max(color.r, max(color.g, color.b));
    float soft = clamp(brightness - Push.threshold + Push.knee, 0.0, 2.0 * Push.knee);
    soft = soft * soft / (4.0 * Push.knee + 1e-5);
    float contribution = max(soft, brightness - Push.threshold) / max(brightness, 1e-5);
    return color * max(contribution, 0.0);
}

// An overflowed or NaN texel of the image (or the NaN that filtering makes
// of an infinity beside it) would otherwise spread down the chain and back up
// over nearly the whole glow: it counts as the largest half float, or as 0.
float Finite(float value)
{
    return isnan(value) ? 0.0 : clamp(value, -65504.0, 65504.0);
}

float3 Tap(float2 uv, float x, float y)
{
    float3 c = Source.SampleLevel(LinearClamp, uv + Push.texelSize * float2(x, y), 0).rgb;
    return float3(Finite(c.r), Finite(c.g), Finite(c.b));
}

float4 main(FullscreenVaryings input) : SV_Target0
{
    float2 uv = input.uv;
    float3 centre = Tap(uv, 0, 0);
    float3 inner = Tap(uv, -1, -1) + Tap(uv, 1, -1) + Tap(uv, -1, 1) + Tap(uv, 1, 1);
    float3 outerCorners = Tap(uv, -2, -2) + Tap(uv, 2, -2) + Tap(uv, -2, 2) + Tap(uv, 2, 2);
    float3 outerEdges = Tap(uv, 0, -2) + Tap(uv, -2, 0) + Tap(uv, 2, 0) + Tap(uv, 0, 2);
    float3 color = inner * 0.125 + centre * 0.125 + outerCorners * 0.03125 + outerEdges * 0.0625;
    if (Push.applyThreshold != 0)
        color = Prefilter(color);
    return float4(color, 1.0);
}
