// An effect with a misspelt type on line 4.
effect Ripple : DITHER
{
    flaot speed = 1;
    float enabled = 1 (gate);
}
