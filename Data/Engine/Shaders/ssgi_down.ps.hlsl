// A quarter-resolution copy of the scene colour: the mean of four bilinear
// taps, each the mean of a 2 x 2 block, covering the 4 x 4 source texels.
#include "post/fullscreen.hlsli"

struct DownConstants
{
    float2 texelSize;
    uint2 pad;
};
[[vk::push_constant]] ConstantBuffer<DownConstants> Push;
Texture2D<float4> Source : register(t0, space0);
SamplerState LinearClamp : register(s0, space0);

float4 main(FullscreenVaryings input) : SV_Target0
{
    float2 t = Push.texelSize;
    float3 sum = Source.SampleLevel(LinearClamp, input.uv + float2(-t.x, -t.y), 0).rgb;
    sum += Source.SampleLevel(LinearClamp, input.uv + float2(t.x, -t.y), 0).rgb;
    sum += Source.SampleLevel(LinearClamp, input.uv + float2(-t.x, t.y), 0).rgb;
    sum += Source.SampleLevel(LinearClamp, input.uv + float2(t.x, t.y), 0).rgb;
    return float4(sum * 0.25, 1.0);
}
