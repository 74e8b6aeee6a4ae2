// One quadrant of a blurred rounded box. uv is the pixel relative to the
// corner circle's centre and coverage the corner radius, both in units of
// sigma, the radius negative for an inset shadow. The Gaussian-blurred box is
// taken as the normal distribution's tail over the rounded-box distance.
#include "vg/common.hlsli"

float4 main(VGVaryings input) : SV_Target0
{
    VGConsumeParams(input);
    float radius = abs(input.coverage);
    float2 q = input.uv;
    float distance = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
    float alpha = input.coverage < 0.0 ? 0.5 * VGErfc(-distance * 0.70710678) : 0.5 * VGErfc(distance * 0.70710678);
    float4 c = input.color;
    c.a *= saturate(alpha);
    return VGPremultiply(c);
}
