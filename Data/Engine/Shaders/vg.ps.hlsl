// Vertex colour times the texel, alpha times the fringe coverage.
#include "vg/common.hlsli"

float4 main(VGVaryings input) : SV_Target0
{
    VGConsumeParams(input);
    float4 c = input.color * VGTexel(VGTexture.Sample(VGSampler, input.uv));
    c.a *= saturate(input.coverage);
    return VGPremultiply(c);
}
