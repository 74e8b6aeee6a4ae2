// Debug lines and triangles: world positions with packed RGBA8 colours.
struct GeometryConstants
{
    float4x4 viewProjection;
};
[[vk::push_constant]] ConstantBuffer<GeometryConstants> Push;

struct DebugVertexInput
{
    [[vk::location(0)]] float3 position : POSITION;
    [[vk::location(1)]] float4 color : COLOR0;
};

struct DebugVaryings
{
    float4 position : SV_Position;
    [[vk::location(0)]] float4 color : COLOR0;
};

DebugVaryings main(DebugVertexInput input)
{
    DebugVaryings output;
    output.position = mul(Push.viewProjection, float4(input.position, 1.0));
    output.color = input.color;
    return output;
}
