// Fast approximate anti-aliasing: pixels whose neighbourhood contrast stays
// under the edge thresholds keep their own texel; on an edge the colour is
// blended along the edge direction from up to four bilinear taps, and the
// subpixel amount says how much of that blend replaces the pixel.
#include "post/fullscreen.hlsli"
#include "post/color.hlsli"

struct FxaaConstants
{
    float2 reciprocalSize;
    float2 uvScale;
    float2 uvOffset;
    float subpixel;
    float edgeThreshold;
    float edgeThresholdMin;
    float linearOutput;
};
[[vk::push_constant]] ConstantBuffer<FxaaConstants> Push;
Texture2D Source : register(t0, space0);
SamplerState LinearClamp : register(s0, space0);

// Edges are judged in a perceptual space: linear sources are encoded first.
float Luma(float3 color)
{
    return Luminance(Push.linearOutput > 0.5 ? LinearToSrgb(color) : color);
}

float3 Tap(float2 uv)
{
    return Source.SampleLevel(LinearClamp, uv, 0).rgb;
}

float4 main(FullscreenVaryings input) : SV_Target0
{
    float2 uv = input.uv * Push.uvScale + Push.uvOffset;
    float2 size = 1.0 / Push.reciprocalSize;
    int2 texel = int2(min(floor(uv * size), size - 1.0));
    float4 centre = Source.Load(int3(texel, 0));
    float2 rcp = Push.reciprocalSize;
    float2 middle = (float2(texel) + 0.5) * rcp;
    float lumaM = Luma(centre.rgb);
    float lumaN = Luma(Tap(middle + float2(0, -1) * rcp));
    float lumaS = Luma(Tap(middle + float2(0, 1) * rcp));
    float lumaW = Luma(Tap(middle + float2(-1, 0) * rcp));
    float lumaE = Luma(Tap(middle + float2(1, 0) * rcp));
    float lumaNW = Luma(Tap(middle + float2(-1, -1) * rcp));
    float lumaNE = Luma(Tap(middle + float2(1, -1) * rcp));
    float lumaSW = Luma(Tap(middle + float2(-1, 1) * rcp));
    float lumaSE = Luma(Tap(middle + float2(1, 1) * rcp));
    float lumaMin = min(lumaM, min(min(min(lumaN, lumaS), min(lumaW, lumaE)), min(min(lumaNW, lumaNE), min(lumaSW, lumaSE))));
    float lumaMax = max(lumaM, max(max(max(lumaN, lumaS), max(lumaW, lumaE)), max(max(lumaNW, lumaNE), max(lumaSW, lumaSE))));
    if (lumaMax - lumaMin < max(Push.edgeThresholdMin, lumaMax * Push.edgeThreshold))
        return centre;

    // Across the local gradient: along the edge.
    float2 dir;
    dir.x = -((lumaNW + lumaNE + 2.0 * lumaN) - (lumaSW + lumaSE + 2.0 * lumaS));
    dir.y = (lumaNW + lumaSW + 2.0 * lumaW) - (lumaNE + lumaSE + 2.0 * lumaE);
    float reduce = max((lumaNW + lumaNE + lumaSW + lumaSE) * 0.03125, 1.0 / 128.0);
    float scale = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
    dir = clamp(dir * scale, -8.0, 8.0) * rcp;
    float3 nearTaps = 0.5 * (Tap(middle + dir * (1.0 / 3.0 - 0.5)) + Tap(middle + dir * (2.0 / 3.0 - 0.5)));
    float3 farTaps = nearTaps * 0.5 + 0.25 * (Tap(middle - dir * 0.5) + Tap(middle + dir * 0.5));
    float lumaFar = Luma(farTaps);
    float3 blended = (lumaFar < lumaMin || lumaFar > lumaMax) ? nearTaps : farTaps;
    // A whole-pixel blend at subpixel 1, half of one at 0.
    float amount = 0.5 + 0.5 * saturate(Push.subpixel);
    return float4(lerp(centre.rgb, blended, amount), centre.a);
}
