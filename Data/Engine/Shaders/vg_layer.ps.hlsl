// Composites a layer's image, or a premultiplied image, already in the blend
// space: the vertex colour tints it (white with the layer opacity for a
// layer); params carry (1 - factor0, factor1 - 1), factor0 scaling
// brightness and factor1 saturation, both neutral at 1.
#include "vg/common.hlsli"

float4 main(VGVaryings input) : SV_Target0
{
    float4 texel = VGTexture.Sample(VGSampler, input.uv);
    float3 rgb = texel.rgb * input.color.rgb * max(1.0 - input.params.x, 0.0);
    float luma = dot(rgb, float3(0.2126, 0.7152, 0.0722));
    rgb = max(lerp(luma.xxx, rgb, max(1.0 + input.params.y, 0.0)), 0.0);
    float opacity = input.color.a * saturate(input.coverage);
    return float4(rgb, texel.a) * opacity;
}
