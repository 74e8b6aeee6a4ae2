// The vertex stage of the depth-like passes (depth prepass, shadows, pick ids).

struct MeshShadowView
{
    float4x4 viewProjection;
    // Depth and shadow passes: camera position, has-view flag; pick passes: time first.
    uint4 words0;
    uint4 words1;
};

ConstantBuffer<MeshShadowView> ShadowView : register(b0, space0);

// What the pixel stage reads, and nothing more: the texture coordinate and
// alpha of alpha-tested materials, the id of pick passes (DEPTH_PICK).
struct DepthVaryings
{
    float4 position : SV_Position;
#ifdef ALPHA_TEST
    float2 uv : TEXCOORD0;
    float alpha : TEXCOORD1;
#endif
#ifdef DEPTH_PICK
    nointerpolation uint2 pickId : TEXCOORD2;
#endif
};

DepthVaryings DepthVertex(MeshVertexInput input, bool pick)
{
    MeshDrawInstance instance = LoadDrawInstance(input, pick);
    SkinnedVertex skinned = SkinVertex(input, instance);
    float4 world = mul(instance.world, float4(skinned.position, 1.0));
    DepthVaryings output;
    output.position = mul(ShadowView.viewProjection, world);
    // Every attribute of the mesh layout is consumed, behind a reserved word that is 0.
    if (ShadowView.words1.w != 0)
        output.position.xyz += input.normal + input.tangent.xyz;
#ifdef ALPHA_TEST
    output.uv = input.uv;
    output.alpha = input.color.a * instance.tint.a;
#else
    if (ShadowView.words1.w != 0)
        output.position.xy += input.uv + input.color.xy;
#endif
#ifdef DEPTH_PICK
    output.pickId = instance.pickId;
#endif
    return output;
}

#ifdef ALPHA_TEST
// Alpha-tested materials of the built-in PBR and Phong layouts: the base
// colour first, the cut-off at byte 56.
struct MaskedMaterial
{
    float4 BaseColor;
    float4 maskedPad0;
    float4 maskedPad1;
    float maskedPad2;
    float maskedPad3;
    float AlphaCutoff;
    float maskedPad4;
};

ConstantBuffer<MaskedMaterial> Material : register(b0, space2);
Texture2D AlbedoMap : register(t0, space2);
SamplerState MainSampler : register(s0, space2);

void DepthClip(DepthVaryings input)
{
    float alpha = Material.BaseColor.a * AlbedoMap.Sample(MainSampler, input.uv).a * input.alpha;
    if (alpha < Material.AlphaCutoff)
        discard;
}
#else
void DepthClip(DepthVaryings input)
{
}
#endif
