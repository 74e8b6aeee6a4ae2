// One environment face from a cube texture, turned by the sky's yaw.
#include "ibl/ibl.hlsli"

TextureCube<float4> Source : register(t0, space0);
SamplerState Sampler : register(s0, space0);

float4 main(FullscreenVaryings input) : SV_Target0
{
    float3 d = Yaw(normalize(FaceDirection(Push.face, input.uv)), Push.rotation);
    return float4(Source.SampleLevel(Sampler, d, 0.0).rgb * Push.intensity, 1.0);
}
