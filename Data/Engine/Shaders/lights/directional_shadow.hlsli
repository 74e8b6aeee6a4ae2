// The directional light's cascaded shadow, shared by every lit pixel stage
// (meshes, terrain): each fills the inputs from its own view block, so both
// select the cascade and filter the map alike. The map holds reversed depth,
// so a point is lit where its own depth (plus the bias) is at least the
// stored one; the comparison sampler filters 2 x 2 texels. 1 lit, 0 shadowed.

struct DirectionalShadowInputs
{
    float4x4 cascades[4];
    float cascadeCount;
    // Each cascade's far distance, then the world size of its texels.
    float4 splits;
    float4 texelSizes;
    // In cascade texels, then added to the point's depth.
    float normalBias;
    float depthBias;
    float cascadeBase;
    // How far before the shadows' reach they fade out.
    float fadeWidth;
};

// Clip-space point to map uv (the viewport flips y, so +y is the top row).
float2 ShadowUv(float3 ndc)
{
    return float2(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);
}

// From the cascade whose far distance covers the point, the point pushed
// along its normal by the bias in that cascade's texels; the shadow fades
// out over the fade width (at most the last cascade) before the reach.
float CascadedShadow(DirectionalShadowInputs inputs, Texture2DArray<float> map, SamplerComparisonState compare,
                     float3 worldPosition, float3 normal, float viewDepth)
{
    if (inputs.cascadeCount < 1.0)
        return 1.0;
    float splits[4] = {inputs.splits.x, inputs.splits.y, inputs.splits.z, inputs.splits.w};
    float texels[4] = {inputs.texelSizes.x, inputs.texelSizes.y, inputs.texelSizes.z, inputs.texelSizes.w};
    float reach = splits[3];
    if (viewDepth >= reach)
        return 1.0;
    uint cascade = 0;
    while (cascade < 3 && viewDepth > splits[cascade])
        ++cascade;
    float3 p = worldPosition + normal * (inputs.normalBias * texels[cascade]);
    float4 clip = mul(inputs.cascades[cascade], float4(p, 1.0));
    float3 ndc = clip.xyz / clip.w;
    float2 uv = ShadowUv(ndc);
    if (any(uv < 0.0) || any(uv > 1.0))
        return 1.0;
    float lit = map.SampleCmpLevelZero(compare, float3(uv, inputs.cascadeBase + cascade), ndc.z + inputs.depthBias);
    float width = min(inputs.fadeWidth, reach - splits[2]);
    float fade = width > 0.0 ? saturate((reach - viewDepth) / width) : 1.0;
    return lerp(1.0, lit, fade);
}
