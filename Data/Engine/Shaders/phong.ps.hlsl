// variants: ALPHA_TEST GBUFFER DITHER
// Blinn-Phong shading: Lambert diffuse and a normalised specular lobe of the
// material's shininess for the lights of the pixel's cluster, plus ambient and
// emission.
#include "mesh/records.hlsli"
#include "mesh/view.hlsli"
#include "mesh/forward_stages.hlsli"

struct PhongMaterial
{
    float4 BaseColor;
    float4 SpecularColor;
    float4 EmissiveColor;
    float Shininess;
    float NormalScale;
    float AlphaCutoff;
    float phongPad0;
};

ConstantBuffer<PhongMaterial> Material : register(b0, space2);
Texture2D AlbedoMap : register(t0, space2);
Texture2D SpecularMap : register(t1, space2);
Texture2D NormalMap : register(t2, space2);
Texture2D EmissiveMap : register(t3, space2);
SamplerState MainSampler : register(s0, space2);

ForwardTargets main(ForwardVaryings input)
{
    float4 albedo = Material.BaseColor * AlbedoMap.Sample(MainSampler, input.uv) * input.color;
    ForwardClip(input, albedo.a, Material.AlphaCutoff);
    float3 specularColor = Material.SpecularColor.rgb * SpecularMap.Sample(MainSampler, input.uv).rgb;
    float3 n = MappedNormal(input, NormalMap.Sample(MainSampler, input.uv).xyz * 2.0 - 1.0, Material.NormalScale);
    float3 v = normalize(View.cameraPosition - input.worldPosition);
    float viewDepth = -mul(View.view, float4(input.worldPosition, 1.0)).z;
    float shininess = max(Material.Shininess, 1.0);

    float3 lit = View.ambient * albedo.rgb;
    PixelLightList lights = PixelLights(input.position.xy, viewDepth);
    for (uint k = 0; k < lights.count; ++k)
    {
        uint i = PixelLight(lights, k);
        if (i >= uint(View.lightCount))
            continue;
        float3 l;
        float3 radiance = ViewLight(i, input.worldPosition, n, viewDepth, l);
        float nl = saturate(dot(n, l));
        float3 h = normalize(v + l);
        float specular = nl > 0.0 ? pow(saturate(dot(n, h)), shininess) * (shininess + 8.0) / 25.1327412 : 0.0;
        lit += radiance * nl * (albedo.rgb / 3.14159265 + specularColor * specular);
    }
    lit += Material.EmissiveColor.rgb * Material.EmissiveColor.a * EmissiveMap.Sample(MainSampler, input.uv).rgb;
    return ForwardOutput(input, lit, albedo.a, n, float2(0.0, 1.0 / sqrt(shininess)), float4(albedo.rgb, 0.0));
}
