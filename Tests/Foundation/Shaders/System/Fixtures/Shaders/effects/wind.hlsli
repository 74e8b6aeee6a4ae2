// Sways vertices along the wind; the material turns it on per object.
effect Wind : WIND
{
    float strength = 0.5 [0, 1];
    float3 direction = (1, 0, 0);
    float enabled = 1 (gate);
}

float3 ApplyWind(float3 position)
{
    return position + Wind.direction * (Wind.strength * Wind.enabled);
}
