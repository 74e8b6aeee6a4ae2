// The 136-byte analytic box vertex: the six corners of a box share all but
// position and local; colours go to the blend space once per vertex.
#include "vg/common.hlsli"

struct VGBoxInput
{
    [[vk::location(0)]] float2 position : POSITION0;
    [[vk::location(1)]] float2 local : TEXCOORD0;
    [[vk::location(2)]] float2 halfSize : TEXCOORD1;
    [[vk::location(3)]] float4 radii : TEXCOORD2;
    [[vk::location(4)]] float4 borders : TEXCOORD3;
    [[vk::location(5)]] float4 fill : COLOR0;
    [[vk::location(6)]] float4 top : COLOR1;
    [[vk::location(7)]] float4 right : COLOR2;
    [[vk::location(8)]] float4 bottom : COLOR3;
    [[vk::location(9)]] float4 left : COLOR4;
};

struct VGBoxVaryings
{
    float4 position : SV_Position;
    [[vk::location(0)]] float2 local : TEXCOORD0;
    [[vk::location(1)]] nointerpolation float2 halfSize : TEXCOORD1;
    [[vk::location(2)]] nointerpolation float4 radii : TEXCOORD2;
    [[vk::location(3)]] nointerpolation float4 borders : TEXCOORD3;
    [[vk::location(4)]] nointerpolation float4 fill : COLOR0;
    [[vk::location(5)]] nointerpolation float4 top : COLOR1;
    [[vk::location(6)]] nointerpolation float4 right : COLOR2;
    [[vk::location(7)]] nointerpolation float4 bottom : COLOR3;
    [[vk::location(8)]] nointerpolation float4 left : COLOR4;
};

VGBoxVaryings main(VGBoxInput input)
{
    VGBoxVaryings output;
    output.position = mul(Frame.projection, float4(input.position, 0.0, 1.0));
    output.local = input.local;
    output.halfSize = input.halfSize;
    output.radii = input.radii;
    output.borders = input.borders;
    output.fill = VGAuthoredColor(input.fill);
    output.top = VGAuthoredColor(input.top);
    output.right = VGAuthoredColor(input.right);
    output.bottom = VGAuthoredColor(input.bottom);
    output.left = VGAuthoredColor(input.left);
    return output;
}
