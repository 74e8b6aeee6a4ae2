// Per-pixel radial gradient: uv is the point over the radius, its length the parameter.
#include "vg/common.hlsli"

float4 main(VGVaryings input) : SV_Target0
{
    return VGGradientPixel(input, length(input.uv));
}
