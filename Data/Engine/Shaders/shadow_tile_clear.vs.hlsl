// Resets the depth of the viewport it is drawn in (one atlas tile) to 0, the
// far plane of reversed depth: one full-viewport triangle, no pixel stage.
float4 main(uint vertex : SV_VertexID) : SV_Position
{
    float2 uv = float2((vertex << 1) & 2, vertex & 2);
    return float4(uv * 2.0 - 1.0, 0.0, 1.0);
}
