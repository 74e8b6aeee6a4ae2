// One step up the bloom chain: a 3 x 3 tent filter over the smaller level,
// added onto the larger one by the pipeline's additive blending.
#include "post/fullscreen.hlsli"

struct BloomConstants
{
    float2 texelSize;
    float scale;
    float unused;
    uint applyThreshold;
    uint3 zero;
};
[[vk::push_constant]] ConstantBuffer<BloomConstants> Push;
Texture2D Source : register(t0, space0);
SamplerState LinearClamp : register(s0, space0);

float3 Tap(float2 uv, float x, float y)
{
    return Source.SampleLevel(LinearClamp, uv + Push.texelSize * float2(x, y), 0).rgb;
}

float4 main(FullscreenVaryings input) : SV_Target0
{
    float2 uv = input.uv;
    float3 color = Tap(uv, 0, 0) * 4.0;
    color += (Tap(uv, 0, -1) + Tap(uv, -1, 0) + Tap(uv, 1, 0) + Tap(uv, 0, 1)) * 2.0;
    color += Tap(uv, -1, -1) + Tap(uv, 1, -1) + Tap(uv, -1, 1) + Tap(uv, 1, 1);
    return float4(color * (Push.scale / 16.0), 0.0);
}
