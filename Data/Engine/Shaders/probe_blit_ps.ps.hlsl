// One captured probe face copied into mip 0 of the prefiltered array. The
// faces are drawn by right-handed cameras, whose right is a cube face's left,
// so each row is mirrored.
#include "post/fullscreen.hlsli"

Texture2DArray<float4> Face : register(t0, space0);
SamplerState LinearClamp : register(s0, space0);

float4 main(FullscreenVaryings input) : SV_Target0
{
    return Face.SampleLevel(LinearClamp, float3(1.0 - input.uv.x, input.uv.y, 0.0), 0);
}
