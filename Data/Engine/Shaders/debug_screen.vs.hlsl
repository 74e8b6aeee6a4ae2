#include "debug/screen.hlsli"

struct ScreenConstants
{
    // 1 / viewport width, 1 / viewport height, 0, 0.
    float4 reciprocalViewport;
};
[[vk::push_constant]] ConstantBuffer<ScreenConstants> Push;

struct ScreenVertexInput
{
    [[vk::location(0)]] float3 position : POSITION;
    [[vk::location(1)]] float2 uv : TEXCOORD0;
    [[vk::location(2)]] float4 color : COLOR0;
};

ScreenVaryings main(ScreenVertexInput input)
{
    ScreenVaryings output;
    float2 ndc = input.position.xy * Push.reciprocalViewport.xy * 2.0 - 1.0;
    output.position = float4(ndc.x, -ndc.y, input.position.z, 1.0);
    output.uv = input.uv;
    output.color = input.color;
    return output;
}
