// A rounded box with four border widths and colours, by distance to its
// outer and inner outlines. Radii run top-left, top-right, bottom-right,
// bottom-left; borders top, right, bottom, left. A border pixel takes the
// side whose edge it is nearest relative to that side's width, which splits
// the corners along the line from the outer to the inner corner.
#include "vg/common.hlsli"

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

float VGCornerRadius(float2 p, float4 radii)
{
    return p.x < 0.0 ? (p.y < 0.0 ? radii.x : radii.w) : (p.y < 0.0 ? radii.y : radii.z);
}

float VGRoundBox(float2 p, float2 halfSize, float4 radii)
{
    float r = min(VGCornerRadius(p, radii), min(halfSize.x, halfSize.y));
    float2 q = abs(p) - halfSize + r;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

float4 main(VGBoxVaryings input) : SV_Target0
{
    float2 p = input.local;
    float2 h = input.halfSize;
    float4 b = max(input.borders, 0.0);
    float pixel = max(max(fwidth(p.x), fwidth(p.y)), 1e-5);
    float outer = saturate(0.5 - VGRoundBox(p, h, input.radii) / pixel);

    float2 innerMin = float2(-h.x + b.w, -h.y + b.x);
    float2 innerMax = float2(h.x - b.y, h.y - b.z);
    float inner = 0.0;
    if (innerMax.x > innerMin.x && innerMax.y > innerMin.y)
    {
        float4 r = input.radii;
        float4 innerRadii = max(float4(r.x - max(b.w, b.x), r.y - max(b.y, b.x), r.z - max(b.y, b.z),
                                       r.w - max(b.w, b.z)), 0.0);
        float2 centre = (innerMin + innerMax) * 0.5;
        inner = saturate(0.5 - VGRoundBox(p - centre, (innerMax - innerMin) * 0.5, innerRadii) / pixel);
    }
    inner = min(inner, outer);

    float4 edge = float4(p.y + h.y, h.x - p.x, h.y - p.y, p.x + h.x);
    float4 ratio = float4(b.x > 0.0 ? edge.x / b.x : 1e30, b.y > 0.0 ? edge.y / b.y : 1e30,
                          b.z > 0.0 ? edge.z / b.z : 1e30, b.w > 0.0 ? edge.w / b.w : 1e30);
    float4 side = input.top;
    float best = ratio.x;
    if (ratio.y < best)
    {
        best = ratio.y;
        side = input.right;
    }
    if (ratio.z < best)
    {
        best = ratio.z;
        side = input.bottom;
    }
    if (ratio.w < best)
        side = input.left;

    return VGPremultiply(input.fill) * inner + VGPremultiply(side) * (outer - inner);
}
