// The view's displayable image: exposure (fixed, or key / adapted brightness
// within the limits), bloom added, the tone curve (AgX in its polynomial
// fit, or a clamp), the grading strip, and the sRGB encoding for targets
// that store encoded values. Mode 2 copies an LDR image with the content
// rotation. Rotation and flip move the sampled position, not the output.
#include "post/fullscreen.hlsli"
#include "post/color.hlsli"

struct TonemapConstants
{
    float exposure;
    float bloomIntensity;
    float2 uvScale;
    float2 uvOffset;
    float fifth;
    float showAuxiliary;
    float mode;
    float flip;
    float autoExposure;
    float autoKey;
    float autoMinimum;
    float autoMaximum;
    float gradingIntensity;
    float gradingSize;
    float encodeSrgb;
    float rotation;
    uint2 zero;
};
[[vk::push_constant]] ConstantBuffer<TonemapConstants> Push;
Texture2D HdrColor : register(t0, space0);
Texture2D Bloom : register(t1, space0);
Texture2D Auxiliary : register(t2, space0);
Texture2D Adapted : register(t3, space0);
Texture2D Grading : register(t4, space0);
SamplerState LinearClamp : register(s0, space0);

float3 AgxContrast(float3 x)
{
    float3 x2 = x * x;
    float3 x4 = x2 * x2;
    return 15.5 * x4 * x2 - 40.14 * x4 * x + 31.96 * x4 - 6.868 * x2 * x + 0.4298 * x2 + 0.1191 * x - 0.00232;
}

// Into the curve's log space, the contrast fit, and back to linear light.
float3 Agx(float3 color)
{
    const float3x3 inset = float3x3(0.842479062253094, 0.0423282422610123, 0.0423756549057051,
                                    0.0784335999999992, 0.878468636469772, 0.0784336,
                                    0.0792237451477643, 0.0791661274605434, 0.879142973793104);
    const float3x3 outset = float3x3(1.19687900512017, -0.0528968517574562, -0.0529716355144438,
                                     -0.0980208811401368, 1.15190312990417, -0.0980434501171241,
                                     -0.0990297440797205, -0.0989611768448433, 1.15107367264116);
    const float minEv = -12.47393;
    const float maxEv = 4.026069;
    float3 v = mul(max(color, 1e-10), inset);
    v = (clamp(log2(v), minEv, maxEv) - minEv) / (maxEv - minEv);
    v = AgxContrast(v);
    v = mul(v, outset);
    return pow(saturate(v), 2.2);
}

// A strip of size slices, each size x size, blue selecting the slice.
float3 Grade(float3 color)
{
    float size = Push.gradingSize;
    float3 c = saturate(color) * (size - 1.0);
    float slice = floor(c.b);
    float t = c.b - slice;
    float2 texel = float2(c.r + 0.5, c.g + 0.5);
    float2 stripSize = float2(size * size, size);
    float3 a = Grading.SampleLevel(LinearClamp, (texel + float2(slice * size, 0.0)) / stripSize, 0).rgb;
    float3 b = Grading.SampleLevel(LinearClamp, (texel + float2(min(slice + 1.0, size - 1.0) * size, 0.0)) / stripSize, 0).rgb;
    return lerp(color, lerp(a, b, t), Push.gradingIntensity);
}

float2 Rotate(float2 uv)
{
    uint turns = uint(Push.rotation + 0.5) & 3;
    if (turns == 1)
        return float2(uv.y, 1.0 - uv.x);
    if (turns == 2)
        return 1.0 - uv;
    if (turns == 3)
        return float2(1.0 - uv.y, uv.x);
    return uv;
}

float4 main(FullscreenVaryings input) : SV_Target0
{
    float2 local = Rotate(input.uv);
    if (Push.flip > 0.5)
        local.y = 1.0 - local.y;
    float2 uv = local * Push.uvScale + Push.uvOffset;
    if (Push.mode > 1.5)
    {
        float4 ldr = HdrColor.SampleLevel(LinearClamp, uv, 0);
        float3 shown = Push.encodeSrgb > 0.5 ? LinearToSrgb(ldr.rgb) : ldr.rgb;
        return float4(shown, 1.0);
    }
    float exposure = Push.exposure;
    if (Push.autoExposure > 0.5)
    {
        float adapted = max(Adapted.Load(int3(0, 0, 0)).r, 1e-4);
        exposure = clamp(Push.autoKey / adapted, Push.autoMinimum, Push.autoMaximum);
    }
    float3 color = HdrColor.SampleLevel(LinearClamp, uv, 0).rgb * exposure;
    color += Bloom.SampleLevel(LinearClamp, uv, 0).rgb * Push.bloomIntensity;
    if (Push.showAuxiliary > 0.5)
        color = Auxiliary.SampleLevel(LinearClamp, uv, 0).rrr;
    color = Push.mode > 0.5 ? Agx(color) : saturate(color);
    if (Push.gradingSize >= 2.0)
        color = Grade(color);
    if (Push.encodeSrgb > 0.5)
        color = LinearToSrgb(color);
    return float4(color, 1.0);
}
