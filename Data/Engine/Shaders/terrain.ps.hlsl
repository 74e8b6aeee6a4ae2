// variants: HOLES
// Splat blending of the base layer and up to four palette layers per texel
// (weights from the splat map, optionally sharpened by the layers' heights
// and scaled by their masks), tangent-space normals on the terrain's frame,
// a sun and sky term under the sun's cascaded shadow, and the forward pass's
// five targets.
#include "terrain/terrain.hlsli"
#include "lights/directional_shadow.hlsli"

ConstantBuffer<TerrainView> View : register(b0, space0);
Texture2DArray<float> ShadowMap : register(t1, space0);
SamplerComparisonState ShadowSampler : register(s0, space0);

Texture2D<uint4> SplatIndices : register(t0, space3);
Texture2D<float4> SplatWeights : register(t1, space3);
Texture2D BaseAlbedo : register(t2, space3);
Texture2DArray PaletteAlbedo : register(t3, space3);
StructuredBuffer<float> PaletteTileScales : register(t4, space3);
Texture2D BaseNormal : register(t5, space3);
Texture2DArray PaletteNormal : register(t6, space3);
Texture2D BaseOrm : register(t7, space3);
Texture2DArray PaletteOrm : register(t8, space3);
Texture2D BaseHeight : register(t9, space3);
Texture2DArray PaletteHeight : register(t10, space3);
Texture2DArray PaletteMask : register(t11, space3);
SamplerState MaterialSampler : register(s0, space3);

struct TerrainTargets
{
    float4 color : SV_Target0;
    float2 normal : SV_Target1;
    float2 velocity : SV_Target2;
    float2 material : SV_Target3;
    float4 albedo : SV_Target4;
};

struct TerrainSurface
{
    float3 albedo;
    float3 normal;
    float3 orm;
    float height;
};

TerrainSurface BaseSurface(float2 fieldUv)
{
    float2 uv = fieldUv * View.baseTileScale;
    TerrainSurface surface;
    surface.albedo = BaseAlbedo.Sample(MaterialSampler, uv).rgb;
    surface.normal = BaseNormal.Sample(MaterialSampler, uv).xyz * 2.0 - 1.0;
    surface.orm = BaseOrm.Sample(MaterialSampler, uv).rgb;
    surface.height = BaseHeight.Sample(MaterialSampler, uv).r;
    return surface;
}

TerrainSurface PaletteSurface(float2 fieldUv, uint layer)
{
    float3 uv = float3(fieldUv * PaletteTileScales[layer], float(layer));
    TerrainSurface surface;
    surface.albedo = PaletteAlbedo.Sample(MaterialSampler, uv).rgb;
    surface.normal = PaletteNormal.Sample(MaterialSampler, uv).xyz * 2.0 - 1.0;
    surface.orm = PaletteOrm.Sample(MaterialSampler, uv).rgb;
    surface.height = PaletteHeight.Sample(MaterialSampler, uv).r;
    return surface;
}

// The view block holds the render core's directional shadow binding as it
// was copied; without shadows every value is 0 and the sun is unshadowed.
float TerrainSunShadow(float3 worldPosition, float3 normal)
{
    DirectionalShadowInputs inputs;
    for (uint c = 0; c < 4; ++c)
        inputs.cascades[c] = View.cascades[c];
    inputs.cascadeCount = View.shadowsBound;
    inputs.splits = View.shadowSplits;
    inputs.texelSizes = View.shadowTexelSizes;
    inputs.normalBias = View.shadowBiases.x;
    inputs.depthBias = View.shadowBiases.y;
    inputs.cascadeBase = View.shadowCascadeBase;
    inputs.fadeWidth = View.shadowFade;
    float viewDepth = -mul(View.view, float4(worldPosition, 1.0)).z;
    float lit = CascadedShadow(inputs, ShadowMap, ShadowSampler, worldPosition, normal, viewDepth);
    return lerp(1.0, lit, View.shadowExtra);
}

float2 TerrainEncodeNormal(float3 n)
{
    n /= abs(n.x) + abs(n.y) + abs(n.z);
    float2 folded = (1.0 - abs(n.yx)) * float2(n.x >= 0.0 ? 1.0 : -1.0, n.y >= 0.0 ? 1.0 : -1.0);
    return n.z >= 0.0 ? n.xy : folded;
}

TerrainTargets main(TerrainVaryings input)
{
    TerrainCutHoles(input);
    TerrainSurface layers[5];
    float weights[5];
    layers[0] = BaseSurface(input.fieldUv);
    weights[0] = 1.0;
    for (uint k = 1; k < 5; ++k)
    {
        layers[k] = layers[0];
        weights[k] = 0.0;
    }
    if (View.hasSplat != 0)
    {
        uint width, height;
        SplatWeights.GetDimensions(width, height);
        // The weight grid's first texel stands on the field's low edge and
        // its last on the high edge, as the samples do: the nearest texel on
        // that grid, the one the scatter reads for the same point.
        float samples = Chunk.heightRange.z;
        float2 across = saturate((input.fieldUv * samples - 0.5) / max(samples - 1.0, 1.0));
        int2 texel = clamp(int2(across * float2(int(width) - 1, int(height) - 1) + 0.5), int2(0, 0),
                           int2(width, height) - 1);
        uint4 indices = SplatIndices.Load(int3(texel, 0));
        float4 slotWeights = SplatWeights.Load(int3(texel, 0));
        float used = 0.0;
        for (uint s = 0; s < 4; ++s)
        {
            uint layer = indices[s];
            float w = slotWeights[s];
            if (w <= 0.0 || float(layer) >= View.paletteLayerCount)
                continue;
            if (View.hasMask != 0)
                w *= PaletteMask.Sample(MaterialSampler, float3(input.fieldUv, float(layer))).r;
            layers[s + 1] = PaletteSurface(input.fieldUv, layer);
            weights[s + 1] = w;
            used += slotWeights[s];
        }
        weights[0] = saturate(1.0 - used);
    }
    if (View.hasHeight != 0)
    {
        // Higher layers win where weights are close; the contrast sets how close.
        float top = 0.0;
        for (uint h = 0; h < 5; ++h)
            top = max(top, weights[h] > 0.0 ? weights[h] + layers[h].height : 0.0);
        for (uint g = 0; g < 5; ++g)
            weights[g] = weights[g] > 0.0 ? max(weights[g] + layers[g].height - top + View.heightBlendContrast, 0.0) : 0.0;
    }
    float total = 0.0;
    TerrainSurface blended;
    blended.albedo = float3(0, 0, 0);
    blended.normal = float3(0, 0, 0);
    blended.orm = float3(0, 0, 0);
    blended.height = 0.0;
    for (uint b = 0; b < 5; ++b)
    {
        blended.albedo += layers[b].albedo * weights[b];
        blended.normal += layers[b].normal * weights[b];
        blended.orm += layers[b].orm * weights[b];
        total += weights[b];
    }
    if (total > 0.0)
    {
        blended.albedo /= total;
        blended.normal /= total;
        blended.orm /= total;
    }
    else
    {
        blended = layers[0];
    }

    // Tangent space on the terrain: x along the placed x axis, y along the
    // placed z, so the maps stay on the ground as the terrain is turned; a
    // mirroring placement mirrors the texture, so the bitangent turns round.
    float3x3 axes = transpose((float3x3)View.world);
    float3 n = normalize(input.normal);
    float3 t = normalize(axes[0] - n * dot(n, axes[0]));
    float3 bitangent = cross(t, n);
    if (dot(axes[0], cross(axes[1], axes[2])) < 0.0)
        bitangent = -bitangent;
    float3 tangentNormal = blended.normal;
    if (dot(tangentNormal, tangentNormal) > 1e-6)
        n = normalize(tangentNormal.x * t - tangentNormal.y * bitangent + tangentNormal.z * n);

    float3 sun = normalize(View.sunDirection.xyz);
    float occlusion = blended.orm.r;
    // The surface normal pushes the lookup off the surface by the bias.
    float shadow = TerrainSunShadow(input.worldPosition, normalize(input.normal));
    float3 lit = blended.albedo * (0.25 * occlusion + 0.75 * saturate(dot(n, sun)) * shadow);

    TerrainTargets output;
    output.color = float4(lit, 1.0) + TerrainConsume(input, View.viewPad0);
    output.normal = TerrainEncodeNormal(n);
    float2 current = input.currentClip.xy / input.currentClip.w + View.jitters.xy;
    float2 previous = input.previousClip.xy / input.previousClip.w + View.jitters.zw;
    output.velocity = (current - previous) * 0.5;
    // Roughness and metallic, as the material target holds them.
    output.material = float2(blended.orm.g, blended.orm.b);
    output.albedo = float4(blended.albedo, 1.0);
    return output;
}
