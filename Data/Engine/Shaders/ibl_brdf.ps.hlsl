// The split-sum lookup: u is N.V, v the roughness, and (r, g) the scale and
// bias of F0 in the GGX specular integral under uniform white light
// (Smith-Schlick visibility with k = roughness^2 / 2, Schlick Fresnel), from
// 1024 importance-sampled half vectors with the normal along +z.
#include "ibl/ibl.hlsli"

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
    // The Hammersley points' angles step evenly: their cosine and sine turn
    // by one step each sample instead of being evaluated anew.
    const float kStep = 2.0 * kPi / float(kSamples);
    float2 turn = float2(cos(kStep), sin(kStep));
    float2 around = float2(1.0, 0.0);
    float a2 = a * a;
    float viewTerm = nv * (1.0 - k) + k;
    for (uint i = 0; i < kSamples; ++i)
    {
        float xi = float(reversebits(i)) * 2.3283064365386963e-10;
        // cos^2 and sin^2 of the GGX angle share one division.
        float spread = 1.0 / (1.0 + (a2 - 1.0) * xi);
        float cosTheta = sqrt((1.0 - xi) * spread);
        float sinTheta = sqrt(xi * a2 * spread);
        // v has no y part, so the half vector's y does not enter.
        float hx = around.x * sinTheta;
        around = float2(around.x * turn.x - around.y * turn.y, around.y * turn.x + around.x * turn.y);
        float vh = v.x * hx + v.z * cosTheta;
        float nl = 2.0 * vh * cosTheta - v.z;
        if (nl > 0.0)
        {
            float nh = max(cosTheta, 1e-4);
            vh = max(vh, 0.0);
            // Smith-Schlick visibility nv nl / ((nv (1 - k) + k) (nl (1 - k) + k))
            // times vh / (nh nv), nv cancelled: one division.
            float g = nl * vh / (viewTerm * (nl * (1.0 - k) + k) * nh);
            float t = 1.0 - vh;
            float t2 = t * t;
            float fc = t2 * t2 * t;
            scale += (1.0 - fc) * g;
            bias += fc * g;
        }
    }
    return float2(scale, bias) / float(kSamples);
}
