// Single-sample copies of the forward pass's multisampled targets. Each
// pixel takes depth, normal, velocity and material from its nearest sample
// (the largest depth, since depth is reversed), so edges never mix a
// foreground normal with a background depth; albedo is the samples' mean.
#include "post/fullscreen.hlsli"

Texture2DMS<float4> NormalSamples : register(t0, space0);
Texture2DMS<float4> VelocitySamples : register(t1, space0);
Texture2DMS<float4> MaterialSamples : register(t2, space0);
Texture2DMS<float> DepthSamples : register(t3, space0);
Texture2DMS<float4> AlbedoSamples : register(t4, space0);

struct ResolvedTargets
{
    float2 normal : SV_Target0;
    float2 velocity : SV_Target1;
    float2 material : SV_Target2;
    float4 albedo : SV_Target3;
    float depth : SV_Depth;
};

ResolvedTargets main(FullscreenVaryings input)
{
    uint width, height, samples;
    DepthSamples.GetDimensions(width, height, samples);
    int2 texel = int2(input.uv * float2(width, height));
    uint nearest = 0;
    float depth = DepthSamples.Load(texel, 0);
    float4 albedo = AlbedoSamples.Load(texel, 0);
    for (uint s = 1; s < samples; ++s)
    {
        float d = DepthSamples.Load(texel, s);
        if (d > depth)
        {
            depth = d;
            nearest = s;
        }
        albedo += AlbedoSamples.Load(texel, s);
    }
    ResolvedTargets output;
    output.normal = NormalSamples.Load(texel, nearest).xy;
    output.velocity = VelocitySamples.Load(texel, nearest).xy;
    output.material = MaterialSamples.Load(texel, nearest).xy;
    output.albedo = albedo / float(max(samples, 1u));
    output.depth = depth;
    return output;
}
