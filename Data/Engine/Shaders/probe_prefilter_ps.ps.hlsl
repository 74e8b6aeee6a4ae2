// One face of one prefiltered mip: the probe's mip-0 cube convolved with
// the GGX lobe of the mip's roughness (taking the view and reflection
// directions equal to the normal), from 64 importance-sampled directions.
#include "ibl/cube.hlsli"
#include "post/fullscreen.hlsli"

struct PrefilterConstants
{
    uint face;
    float roughness;
    uint2 pad;
};
[[vk::push_constant]] ConstantBuffer<PrefilterConstants> Push;
TextureCubeArray<float4> Source : register(t0, space0);
SamplerState LinearClamp : register(s0, space0);

float4 main(FullscreenVaryings input) : SV_Target0
{
    float3 n = normalize(FaceDirection(Push.face, input.uv));
    float3 helper = abs(n.z) < 0.999 ? float3(0, 0, 1) : float3(1, 0, 0);
    float3 tangent = normalize(cross(helper, n));
    float3 bitangent = cross(n, tangent);
    float a = Push.roughness * Push.roughness;
    float3 sum = 0.0;
    float weight = 0.0;
    const uint kSamples = 64;
    for (uint i = 0; i < kSamples; ++i)
    {
        float2 xi = Hammersley(i, kSamples);
        float phi = 6.2831853 * xi.x;
        float cosTheta = sqrt((1.0 - xi.y) / (1.0 + (a * a - 1.0) * xi.y));
        float sinTheta = sqrt(1.0 - cosTheta * cosTheta);
        float3 h = tangent * (cos(phi) * sinTheta) + bitangent * (sin(phi) * sinTheta) + n * cosTheta;
        float3 l = 2.0 * dot(n, h) * h - n;
        float nl = dot(n, l);
        if (nl > 0.0)
        {
            sum += Source.SampleLevel(LinearClamp, float4(l, 0.0), 0).rgb * nl;
            weight += nl;
        }
    }
    return float4(sum / max(weight, 1e-4), 1.0);
}
