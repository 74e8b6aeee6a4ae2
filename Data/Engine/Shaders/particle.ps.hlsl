// The particle's texel times its colour, faded where it nears the scene
// behind it over its soft distance. Depth is reversed: 1 is the near plane,
// which no scene surface holds, so a target without depth fades nothing.
struct ParticleView
{
    float4x4 viewProjection;
    float4x4 view;
    float4 projection;
};

ConstantBuffer<ParticleView> View : register(b0, space0);
Texture2D ParticleTexture : register(t0, space1);
SamplerState ParticleSampler : register(s0, space1);
Texture2D<float> SceneDepth : register(t0, space2);

struct ParticleVaryings
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
    float4 color : TEXCOORD1;
    float softDistance : TEXCOORD2;
};

// The distance in front of the camera of a device depth.
float ViewDistance(float depth)
{
    float p10 = View.projection.x;
    float p14 = View.projection.y;
    float p11 = View.projection.z;
    if (abs(p11) > 1e-6)
        return abs(p14 / (depth * p11 - p10));
    return abs(p10) > 1e-12 ? -(depth - p14) / p10 : depth;
}

float4 main(ParticleVaryings input) : SV_Target0
{
    float4 color = ParticleTexture.Sample(ParticleSampler, input.uv) * input.color;
    if (input.softDistance > 0.0)
    {
        float scene = SceneDepth.Load(int3(int2(input.position.xy), 0));
        if (scene < 1.0)
        {
            float gap = ViewDistance(scene) - ViewDistance(input.position.z);
            color.a *= saturate(gap / input.softDistance);
        }
    }
    return color;
}
