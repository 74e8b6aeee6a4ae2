// One triangle over the whole target: uv (0, 0) at the top-left corner.
struct FullscreenVaryings
{
    float4 position : SV_Position;
    [[vk::location(0)]] float2 uv : TEXCOORD0;
};

FullscreenVaryings FullscreenVertex(uint id)
{
    FullscreenVaryings output;
    output.uv = float2((id << 1) & 2, id & 2);
    output.position = float4(output.uv.x * 2.0 - 1.0, 1.0 - output.uv.y * 2.0, 0.0, 1.0);
    return output;
}
