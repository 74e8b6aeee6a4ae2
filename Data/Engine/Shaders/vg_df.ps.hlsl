// Distance-field glyphs: the median of the three channels is the signed
// distance in units of the field's range (0.5 on the outline). params.x grows
// the shape (outline, glow), params.y softens its edge (glow, shadow), both in
// the same units.
#include "vg/common.hlsli"

float VGMedian(float3 v)
{
    return max(min(v.r, v.g), min(max(v.r, v.g), v.b));
}

float4 main(VGVaryings input) : SV_Target0
{
    float4 texel = VGTexture.Sample(VGSampler, input.uv);
    float median = VGMedian(texel.rgb);
    float distance = median - 0.5 + input.params.x;
    float2 atlas = float2(Frame.atlasWidth, Frame.atlasHeight);
    float2 unitRange = Frame.distanceFieldRange / max(atlas, 1.0);
    float2 screenTexels = 1.0 / max(fwidth(input.uv), 1e-6);
    float pixelsPerUnit = max(0.5 * dot(unitRange, screenTexels), 1.0);
    float softness = max(input.params.y * pixelsPerUnit, 1.0);
    float alpha = saturate(distance * pixelsPerUnit / softness + 0.5);
    // Where the field has run out it says nothing: a grown edge (reach up to
    // 0.49) would otherwise leave a faint fill over the whole quad.
    alpha = median > 0.5 / 255.0 ? alpha : 0.0;
    float4 c = input.color;
    c.a *= alpha * saturate(input.coverage);
    return VGPremultiply(c);
}
