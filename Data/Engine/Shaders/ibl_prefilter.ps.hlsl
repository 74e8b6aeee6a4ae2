// One face of one prefiltered mip: the environment convolved with the GGX
// lobe of the roughness (view and reflection directions taken equal to the
// normal), from 64 importance-sampled directions, each read from the mip
// whose texels cover its share of the lobe. Roughness 0 is the environment.
#include "ibl/ibl.hlsli"

TextureCube<float4> Environment : register(t0, space0);
SamplerState LinearClamp : register(s0, space0);

float4 main(FullscreenVaryings input) : SV_Target0
{
    float3 n = normalize(FaceDirection(Push.face, input.uv));
    if (Push.roughness <= 0.0)
        return float4(Environment.SampleLevel(LinearClamp, n, 0.0).rgb, 1.0);
    float3 helper = abs(n.z) < 0.999 ? float3(0.0, 0.0, 1.0) : float3(1.0, 0.0, 0.0);
    float3 tangent = normalize(cross(helper, n));
    float3 bitangent = cross(n, tangent);
    float a = Push.roughness * Push.roughness;
    uint width, height, levels;
    Environment.GetDimensions(0, width, height, levels);
    float texelAngle = 4.0 * kPi / (6.0 * float(width) * float(width));
    const uint kSamples = 64;
    float3 sum = 0.0;
    float weight = 0.0;
    for (uint i = 0; i < kSamples; ++i)
    {
        float3 hl = SampleGgx(Hammersley(i, kSamples), a);
        float3 h = tangent * hl.x + bitangent * hl.y + n * hl.z;
        float3 l = 2.0 * dot(n, h) * h - n;
        float nl = dot(n, l);
        if (nl > 0.0)
        {
            // With v = n the pdf of l is D(h) / 4.
            float nh = hl.z;
            float q = nh * nh * (a * a - 1.0) + 1.0;
            float pdf = a * a / (kPi * q * q) * 0.25;
            float sampleAngle = 1.0 / (float(kSamples) * pdf + 1e-4);
            float lod = clamp(0.5 * log2(sampleAngle / texelAngle) + 1.0, 0.0, float(levels - 1));
            sum += Environment.SampleLevel(LinearClamp, l, lod).rgb * nl;
            weight += nl;
        }
    }
    return float4(sum / max(weight, 1e-4), 1.0);
}
