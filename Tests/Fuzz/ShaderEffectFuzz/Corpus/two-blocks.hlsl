effect A : WIND
{
    float a = 1 [0, 2];
    float3 b = (1, 2, 3);
    Color c = (1, 0.5, 0.25);
    float on (gate);
}
effect B : HOLES { float2 x = (+1e2, -.5); int n (gate);
}
};
