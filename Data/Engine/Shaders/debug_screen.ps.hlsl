// The atlas holds coverage; the solid cell makes rectangles and lines.
#include "debug/screen.hlsli"

Texture2D<float> Font : register(t0, space0);
SamplerState FontSampler : register(s0, space0);

float4 main(ScreenVaryings input) : SV_Target0
{
    float coverage = Font.Sample(FontSampler, input.uv);
    return float4(input.color.rgb, input.color.a * coverage);
}
