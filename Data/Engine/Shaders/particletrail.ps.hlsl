// The trail's texel times its vertex colour.
Texture2D TrailTexture : register(t0, space1);
SamplerState TrailSampler : register(s0, space1);

struct TrailVaryings
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
    float4 color : TEXCOORD1;
};

float4 main(TrailVaryings input) : SV_Target0
{
    return TrailTexture.Sample(TrailSampler, input.uv) * input.color;
}
