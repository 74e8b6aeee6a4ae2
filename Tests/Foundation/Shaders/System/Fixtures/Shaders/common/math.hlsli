// Helpers without effects.
float Saturate(float value)
{
    return clamp(value, 0.0, 1.0);
}
