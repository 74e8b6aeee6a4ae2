// Screen text, rectangles and lines: viewport pixels (y down) with texture
// coordinates into the font atlas and packed RGBA8 colours.
struct ScreenVaryings
{
    float4 position : SV_Position;
    [[vk::location(0)]] float2 uv : TEXCOORD0;
    [[vk::location(1)]] float4 color : COLOR0;
};
