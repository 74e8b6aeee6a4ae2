// variants: ALPHA_TEST GBUFFER DITHER
// Physically based shading of the default material layout: GGX distribution,
// Schlick Fresnel, Smith visibility with k = (roughness + 1)^2 / 8 and a
// Lambert diffuse term, for the lights of the pixel's cluster with their
// shadows, plus the view's ambient, the surroundings (image-based lighting
// and reflection probes) and emission.
#include "mesh/records.hlsli"
#include "mesh/view.hlsli"
#include "mesh/forward_stages.hlsli"
#include "mesh/environment.hlsli"

struct PbrMaterial
{
    float4 BaseColor;
    float Metallic;
    float Roughness;
    float pbrPad0;
    float pbrPad1;
    float4 EmissiveColor;
    float OcclusionStrength;
    float NormalScale;
    float AlphaCutoff;
    float pbrPad2;
};

ConstantBuffer<PbrMaterial> Material : register(b0, space2);
Texture2D AlbedoMap : register(t0, space2);
Texture2D NormalMap : register(t1, space2);
Texture2D MetallicRoughnessMap : register(t2, space2);
Texture2D OcclusionMap : register(t3, space2);
Texture2D EmissiveMap : register(t4, space2);
SamplerState MainSampler : register(s0, space2);

static const float kPi = 3.14159265;

float3 ShadeLight(float3 radiance, float3 n, float3 v, float3 l, float3 albedo, float metallic, float roughness)
{
    float nl = saturate(dot(n, l));
    if (nl <= 0.0)
        return float3(0, 0, 0);
    float3 h = normalize(v + l);
    float nv = max(dot(n, v), 1e-4);
    float nh = saturate(dot(n, h));
    float vh = saturate(dot(v, h));
    float a = roughness * roughness;
    float a2 = a * a;
    float d = nh * nh * (a2 - 1.0) + 1.0;
    float distribution = a2 / (kPi * d * d);
    float k = (roughness + 1.0) * (roughness + 1.0) / 8.0;
    float visibility = (nv / (nv * (1.0 - k) + k)) * (nl / (nl * (1.0 - k) + k));
    float3 f0 = lerp(float3(0.04, 0.04, 0.04), albedo, metallic);
    float3 fresnel = f0 + (1.0 - f0) * pow(1.0 - vh, 5.0);
    float3 specular = distribution * visibility * fresnel / (4.0 * nv * nl);
    float3 diffuse = (1.0 - fresnel) * (1.0 - metallic) * albedo / kPi;
    return (diffuse + specular) * radiance * nl;
}

ForwardTargets main(ForwardVaryings input)
{
    float4 albedo = Material.BaseColor * AlbedoMap.Sample(MainSampler, input.uv) * input.color;
    ForwardClip(input, albedo.a, Material.AlphaCutoff);
    float4 metallicRoughness = MetallicRoughnessMap.Sample(MainSampler, input.uv);
    float metallic = saturate(Material.Metallic * metallicRoughness.b);
    float roughness = clamp(Material.Roughness * metallicRoughness.g, 0.045, 1.0);
    float occlusion = lerp(1.0, OcclusionMap.Sample(MainSampler, input.uv).r, Material.OcclusionStrength);

    float3 n = MappedNormal(input, NormalMap.Sample(MainSampler, input.uv).xyz * 2.0 - 1.0, Material.NormalScale);
    float3 v = normalize(View.cameraPosition - input.worldPosition);
    float viewDepth = -mul(View.view, float4(input.worldPosition, 1.0)).z;

    float3 environmentSpecular;
    float3 lit = (View.ambient * albedo.rgb +
                  EnvironmentLight(input.worldPosition, n, v, albedo.rgb, metallic, roughness, environmentSpecular)) *
                 occlusion;
    environmentSpecular *= occlusion;
    PixelLightList lights = PixelLights(input.position.xy, viewDepth);
    for (uint k = 0; k < lights.count; ++k)
    {
        uint i = PixelLight(lights, k);
        if (i >= uint(View.lightCount))
            continue;
        float3 l;
        float3 radiance = ViewLight(i, input.worldPosition, n, viewDepth, l);
        lit += ShadeLight(radiance, n, v, l, albedo.rgb, metallic, roughness);
    }
    lit += Material.EmissiveColor.rgb * Material.EmissiveColor.a * EmissiveMap.Sample(MainSampler, input.uv).rgb;
    // The albedo target's alpha: the share of the pixel's light that is the
    // environment's reflection, which a traced reflection replaces.
    float3 weights = float3(0.2126, 0.7152, 0.0722);
    float share = saturate(dot(environmentSpecular, weights) / max(dot(lit, weights), 1e-6));
    return ForwardOutput(input, lit, albedo.a, n, float2(metallic, roughness), float4(albedo.rgb, share));
}
