// One environment mip from the one above it: a target texel's centre lies on
// the corner its four source texels share, so one bilinear tap is their box
// average.
#include "ibl/ibl.hlsli"

TextureCube<float4> Source : register(t0, space0);
SamplerState LinearClamp : register(s0, space0);

float4 main(FullscreenVaryings input) : SV_Target0
{
    float3 d = FaceDirection(Push.face, input.uv);
    return float4(Source.SampleLevel(LinearClamp, d, 0.0).rgb, 1.0);
}
