// Nine spherical-harmonic coefficients of the environment's radiance (bands
// 0 to 2, in the order 1, y, z, x, xy, yz, 3z^2 - 1, xz, x^2 - y^2, with
// their usual normalisations), one 16-byte vector each (rgb, 0). One group:
// 64 threads share the 6 x 32 x 32 texels of mip 3, each weighted by the
// solid angle it spans, and the sum is scaled so the weights total 4 pi.
#include "ibl/cube.hlsli"

TextureCube<float4> Environment : register(t0, space0);
SamplerState LinearClamp : register(s0, space0);
RWStructuredBuffer<float4> Coefficients : register(u0, space0);

static const uint kThreads = 64;
static const uint kFace = 32;
groupshared float3 Partial[kThreads][9];
groupshared float PartialWeight[kThreads];

[numthreads(64, 1, 1)]
void main(uint thread : SV_GroupIndex)
{
    float3 sum[9];
    for (uint c = 0; c < 9; ++c)
        sum[c] = 0.0;
    float total = 0.0;
    const uint kTexels = 6 * kFace * kFace;
    for (uint t = thread; t < kTexels; t += kThreads)
    {
        uint face = t / (kFace * kFace);
        uint texel = t % (kFace * kFace);
        float2 uv = (float2(texel % kFace, texel / kFace) + 0.5) / float(kFace);
        float2 p = uv * 2.0 - 1.0;
        float r2 = 1.0 + dot(p, p);
        float w = 4.0 / (float(kFace * kFace) * r2 * sqrt(r2));
        float3 d = normalize(FaceDirection(face, uv));
        float3 L = Environment.SampleLevel(LinearClamp, d, 3.0).rgb * w;
        sum[0] += L * 0.282095;
        sum[1] += L * (0.488603 * d.y);
        sum[2] += L * (0.488603 * d.z);
        sum[3] += L * (0.488603 * d.x);
        sum[4] += L * (1.092548 * d.x * d.y);
        sum[5] += L * (1.092548 * d.y * d.z);
        sum[6] += L * (0.315392 * (3.0 * d.z * d.z - 1.0));
        sum[7] += L * (1.092548 * d.x * d.z);
        sum[8] += L * (0.546274 * (d.x * d.x - d.y * d.y));
        total += w;
    }
    for (uint c = 0; c < 9; ++c)
        Partial[thread][c] = sum[c];
    PartialWeight[thread] = total;
    GroupMemoryBarrierWithGroupSync();
    if (thread < 9)
    {
        float3 coefficient = 0.0;
        float weight = 0.0;
        for (uint i = 0; i < kThreads; ++i)
        {
            coefficient += Partial[i][thread];
            weight += PartialWeight[i];
        }
        Coefficients[thread] = float4(coefficient * (4.0 * 3.14159265 / weight), 0.0);
    }
}
