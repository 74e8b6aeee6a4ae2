// The scene colour darkened by the occlusion, `strength` of the way. Both
// images are read at the pixel itself, so no flip of the coordinates applies.
#include "post/fullscreen.hlsli"

struct ApplyConstants
{
    float strength;
    float flipY;
    float2 pad;
};
[[vk::push_constant]] ConstantBuffer<ApplyConstants> Push;
Texture2D<float4> Color : register(t0, space0);
Texture2D<float> Occlusion : register(t1, space0);
SamplerState PointClamp : register(s0, space0);

float4 main(FullscreenVaryings input) : SV_Target0
{
    uint width, height;
    Color.GetDimensions(width, height);
    int3 texel = int3(input.uv * float2(width, height), 0);
    float4 color = Color.Load(texel);
    float ao = Occlusion.Load(texel);
    return float4(color.rgb * lerp(1.0, ao, saturate(Push.strength)), color.a);
}
