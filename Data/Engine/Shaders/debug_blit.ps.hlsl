// Shows one texture's texels in place of the view: mode 0 the colour, 1 to 4
// one channel as grey, 5 a signed vector remapped from -1..1, 6 alpha over a
// checkerboard; values are remapped from rangeMin..rangeMax first. Mode + 16
// reads reversed depth and shows the linear distance between near and far.
#include "post/fullscreen.hlsli"

struct BlitConstants
{
    float2 scale;
    float2 offset;
    float sourceWidth;
    float sourceHeight;
    float rangeMin;
    float rangeMax;
    float depthNear;
    float depthFar;
    uint mode;
    uint zero;
};
[[vk::push_constant]] ConstantBuffer<BlitConstants> Push;
Texture2D Source : register(t0, space0);

float4 main(FullscreenVaryings input) : SV_Target0
{
    float2 uv = input.uv * Push.scale + Push.offset;
    float2 size = float2(Push.sourceWidth, Push.sourceHeight);
    int2 texel = int2(clamp(floor(uv * size), 0.0, max(size - 1.0, 0.0)));
    float4 value = Source.Load(int3(texel, 0));
    uint mode = Push.mode & 7;
    if ((Push.mode & 16) != 0)
    {
        float n = Push.depthNear;
        float f = Push.depthFar;
        float distance = n * f / max(value.r * (f - n) + n, 1e-6);
        value = (distance - n) / max(f - n, 1e-6);
        mode = 0;
    }
    float span = max(Push.rangeMax - Push.rangeMin, 1e-6);
    float4 v = (value - Push.rangeMin) / span;
    float3 shown = v.rgb;
    if (mode >= 1 && mode <= 4)
        shown = v[mode - 1].xxx;
    else if (mode == 5)
        shown = value.rgb * 0.5 + 0.5;
    else if (mode == 6)
    {
        int2 cell = texel / 8;
        float checker = ((cell.x + cell.y) & 1) != 0 ? 0.6 : 0.4;
        shown = lerp(checker.xxx, v.rgb, saturate(v.a));
    }
    return float4(saturate(shown), 1.0);
}
