// Samples the material system's white, flat-normal and black textures at
// their one texel and writes what it saw, in that order.
Texture2D White : register(t0);
Texture2D Normal : register(t1);
Texture2D Black : register(t2);
SamplerState Linear : register(s0);
RWStructuredBuffer<float4> Seen : register(u0);

[numthreads(1, 1, 1)]
void main()
{
    float2 centre = float2(0.5, 0.5);
    Seen[0] = White.SampleLevel(Linear, centre, 0);
    Seen[1] = Normal.SampleLevel(Linear, centre, 0);
    Seen[2] = Black.SampleLevel(Linear, centre, 0);
}
