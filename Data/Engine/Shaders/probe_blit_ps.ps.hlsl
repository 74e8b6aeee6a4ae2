// One captured probe face copied into mip 0 of the prefiltered array.
#include "post/fullscreen.hlsli"

Texture2DArray<float4> Face : register(t0, space0);
SamplerState LinearClamp : register(s0, space0);

float4 main(FullscreenVaryings input) : SV_Target0
{
    return Face.SampleLevel(LinearClamp, float3(input.uv, 0.0), 0);
}
