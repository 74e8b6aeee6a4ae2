// Anti-aliased grid lines from the distance to the nearest cell border in
// screen-space derivatives.
#include "debug/grid.hlsli"

float4 main(GridVaryings input) : SV_Target0
{
    float cell = max(Push.plane.cellSize, 1e-4);
    float2 coordinate = input.planePosition / cell;
    float2 derivative = max(fwidth(coordinate), 1e-6);
    float2 distance = abs(frac(coordinate - 0.5) - 0.5) / derivative;
    float coverage = 1.0 - saturate(min(distance.x, distance.y) - max(Push.plane.lineWidth, 1.0) * 0.5 + 0.5);
    float edge = 1.0 - saturate(length(input.planePosition) / max(Push.plane.halfExtent, 1e-4));
    return float4(Push.plane.color.rgb, Push.plane.color.a * coverage * edge);
}
