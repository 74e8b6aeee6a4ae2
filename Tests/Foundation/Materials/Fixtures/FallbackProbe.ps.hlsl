// Writes the one texel of each of the material's four textures.
Texture2D First : register(t0, space2);
Texture2D Second : register(t1, space2);
Texture2D Third : register(t2, space2);
Texture2D Fourth : register(t3, space2);

struct FragmentOutput
{
    float4 first : SV_Target0;
    float4 second : SV_Target1;
    float4 third : SV_Target2;
    float4 fourth : SV_Target3;
};

FragmentOutput main(float4 position : SV_Position)
{
    FragmentOutput output;
    output.first = First.Load(int3(0, 0, 0));
    output.second = Second.Load(int3(0, 0, 0));
    output.third = Third.Load(int3(0, 0, 0));
    output.fourth = Fourth.Load(int3(0, 0, 0));
    return output;
}
