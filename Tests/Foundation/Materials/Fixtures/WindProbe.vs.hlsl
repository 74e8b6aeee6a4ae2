// One triangle over the whole target that hands the Wind effect's offset,
// read from the material's effect buffer in the vertex stage, to its fragments.
effect Wind : WIND
{
    float strength = 0.5 [0, 1];
    float3 direction = (1, 0, 0);
    float enabled = 1 (gate);
}

struct VertexOutput
{
    float4 position : SV_Position;
    float4 wind : TEXCOORD0;
};

VertexOutput main(uint id : SV_VertexID)
{
    float2 corner = float2((id << 1) & 2, id & 2);
    VertexOutput output;
    output.position = float4(corner * 2.0 - 1.0, 0.0, 1.0);
    output.wind = float4(Wind.direction * (Wind.strength * Wind.enabled), 1.0);
    return output;
}
