// Per-pixel conic gradient: uv is the point turned by the start angle, its
// angle in turns (0 to 1, clockwise on screen) the parameter.
#include "vg/common.hlsli"

float4 main(VGVaryings input) : SV_Target0
{
    float t = atan2(input.uv.y, input.uv.x) * 0.15915494;
    t = t < 0.0 ? t + 1.0 : t;
    return VGGradientPixel(input, t);
}
