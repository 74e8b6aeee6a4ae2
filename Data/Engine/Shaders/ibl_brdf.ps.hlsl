// The split-sum lookup: u is N.V, v the roughness, and (r, g) the scale and
// bias of F0 in the GGX specular integral under uniform white light
// (Smith-Schlick visibility with k = roughness^2 / 2, Schlick Fresnel), from
// 1024 importance-sampled half vectors with the normal along +z.
#include "ibl/ibl.hlsli"

float VisibilityTerm(float nv, float nl, float k)
{
    return (nv / (nv * (1.0 - k) + k)) * (nl / (nl * (1.0 - k) + k));
}

float2 main(FullscreenVaryings input) : SV_Target0
{
    float nv = max(input.uv.x, 1e-4);
    float roughness = input.uv.y;
    float a = roughness * roughness;
    float k = a * 0.5;
    float3 v = float3(sqrt(1.0 - nv * nv), 0.0, nv);
    float scale = 0.0;
    float bias = 0.0;
    const uint kSamples = 1024;
    for (uint i = 0; i < kSamples; ++i)
    {
        float3 h = SampleGgx(Hammersley(i, kSamples), a);
        float vh = dot(v, h);
        float3 l = 2.0 * vh * h - v;
        float nl = l.z;
        if (nl > 0.0)
        {
            float nh = max(h.z, 1e-4);
            vh = max(vh, 0.0);
            float g = VisibilityTerm(nv, nl, k) * vh / (nh * nv);
            float fc = pow(1.0 - vh, 5.0);
            scale += (1.0 - fc) * g;
            bias += fc * g;
        }
    }
    return float2(scale, bias) / float(kSamples);
}
