// One environment face from an equirectangular image: longitude across u
// (turned by the sky's yaw), latitude down v from the zenith.
#include "ibl/ibl.hlsli"

Texture2D<float4> Source : register(t0, space0);
SamplerState Sampler : register(s0, space0);

float4 main(FullscreenVaryings input) : SV_Target0
{
    float3 d = Yaw(normalize(FaceDirection(Push.face, input.uv)), Push.rotation);
    float2 uv = float2(atan2(d.x, -d.z) / (2.0 * kPi) + 0.5, acos(clamp(d.y, -1.0, 1.0)) / kPi);
    return float4(Source.SampleLevel(Sampler, uv, 0.0).rgb * Push.intensity, 1.0);
}
