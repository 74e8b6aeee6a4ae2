// Shrinks the surface towards its origin as the material dissolves it.
effect Dissolve : DITHER
{
    float amount = 0 [0, 1];
    float enabled = 1 (gate);
}

float3 ApplyDissolve(float3 position)
{
    return position * (1.0 - Dissolve.amount * Dissolve.enabled);
}
