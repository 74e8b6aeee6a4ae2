// Debug colours are given as they are to be shown.
struct DebugVaryings
{
    float4 position : SV_Position;
    [[vk::location(0)]] float4 color : COLOR0;
};

float4 main(DebugVaryings input) : SV_Target0
{
    return input.color;
}
