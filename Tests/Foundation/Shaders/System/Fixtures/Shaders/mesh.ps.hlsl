// variants: ALPHA_TEST
#include "common/math.hlsli"

float4 main(float4 position : SV_Position, float4 color : COLOR0) : SV_Target0
{
#ifdef ALPHA_TEST
    if (color.a < 0.5)
        discard;
#endif
    return float4(color.rgb, Saturate(color.a));
}
