// The 44-byte vector vertex: device pixels through the frame's projection.
#include "vg/common.hlsli"

struct VGVertexInput
{
    [[vk::location(0)]] float2 position : POSITION0;
    [[vk::location(1)]] float2 uv : TEXCOORD0;
    [[vk::location(2)]] float4 color : COLOR0;
    [[vk::location(3)]] float coverage : TEXCOORD1;
    [[vk::location(4)]] float2 params : TEXCOORD2;
};

VGVaryings main(VGVertexInput input)
{
    VGVaryings output;
    output.position = mul(Frame.projection, float4(input.position, 0.0, 1.0));
    output.uv = input.uv;
    output.color = VGAuthoredColor(input.color);
    output.coverage = input.coverage;
    output.params = input.params;
    return output;
}
