// The sprite's texel times its tint; the pipeline blends it (alpha or additive).
Texture2D SpriteTexture : register(t0, space1);
SamplerState SpriteSampler : register(s0, space1);

struct SpriteVaryings
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
    float4 tint : TEXCOORD1;
};

float4 main(SpriteVaryings input) : SV_Target0
{
    return SpriteTexture.Sample(SpriteSampler, input.uv) * input.tint;
}
