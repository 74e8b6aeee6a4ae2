// What every vector shader shares: the 80-byte frame block at b0, the one
// texture and sampler, the varyings of the 44-byte vertex, and the colour
// rules. Colours arrive as authored (sRGB, straight alpha); blend space 0
// writes linear light into an sRGB target, blend space 1 the authored values
// into a UNORM view. Every pixel shader returns premultiplied colour.
struct VGFrame
{
    float4x4 projection;
    float distanceFieldRange;
    float atlasWidth;
    float atlasHeight;
    float blendSpace;
};

ConstantBuffer<VGFrame> Frame : register(b0, space0);
Texture2D VGTexture : register(t0, space0);
SamplerState VGSampler : register(s0, space0);

struct VGVaryings
{
    float4 position : SV_Position;
    [[vk::location(0)]] float2 uv : TEXCOORD0;
    [[vk::location(1)]] float4 color : TEXCOORD1;
    [[vk::location(2)]] float coverage : TEXCOORD2;
    [[vk::location(3)]] float2 params : TEXCOORD3;
};

float3 VGSrgbToLinear(float3 c)
{
    c = max(c, 0.0);
    return lerp(c / 12.92, pow((c + 0.055) / 1.055, 2.4), step(0.04045, c));
}

float3 VGLinearToSrgb(float3 c)
{
    c = saturate(c);
    return lerp(c * 12.92, 1.055 * pow(c, 1.0 / 2.4) - 0.055, step(0.0031308, c));
}

// An authored colour in the space the target blends in.
float4 VGAuthoredColor(float4 c)
{
    return Frame.blendSpace > 0.5 ? c : float4(VGSrgbToLinear(c.rgb), c.a);
}

// A sampled texel (sRGB textures decode to linear) in the blend space.
float4 VGTexel(float4 t)
{
    return Frame.blendSpace > 0.5 ? float4(VGLinearToSrgb(t.rgb), t.a) : t;
}

// Shaders that ignore params still read them, so that every vector pixel
// shader consumes all the vertex stage writes (no value reaches the test).
void VGConsumeParams(VGVaryings input)
{
    if (input.params.x < -3.0e38)
        discard;
}

float4 VGPremultiply(float4 c)
{
    return float4(c.rgb * c.a, c.a);
}

// Colour along a gradient lookup row; the sampler does the spread.
float4 VGGradientPixel(VGVaryings input, float t)
{
    VGConsumeParams(input);
    float4 ramp = VGTexel(VGTexture.Sample(VGSampler, float2(t, 0.5)));
    float4 c = input.color * ramp;
    c.a *= saturate(input.coverage);
    return VGPremultiply(c);
}

// 1 - erf through a closed-form fit (error below 2e-4).
float VGErfc(float x)
{
    float a = 0.147;
    float x2 = x * x;
    float e = sqrt(1.0 - exp(-x2 * (1.2732395 + a * x2) / (1.0 + a * x2)));
    return 1.0 - (x < 0.0 ? -e : e);
}
