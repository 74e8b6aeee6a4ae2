// A trail ribbon vertex: already placed in world space by extraction.
struct ParticleView
{
    float4x4 viewProjection;
    float4x4 view;
    float4 projection;
};

ConstantBuffer<ParticleView> View : register(b0, space0);

struct TrailInput
{
    [[vk::location(0)]] float3 position : POSITION;
    [[vk::location(1)]] float2 uv : TEXCOORD0;
    [[vk::location(2)]] float4 color : COLOR0;
};

struct TrailVaryings
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
    float4 color : TEXCOORD1;
};

TrailVaryings main(TrailInput input)
{
    TrailVaryings output;
    output.position = mul(View.viewProjection, float4(input.position, 1.0));
    output.uv = input.uv;
    output.color = input.color;
    return output;
}
