/*
 * Makes each built-in material as one fixed chain of builder calls. Start sets the shader and the
 * mesh vertex layout, then the chain declares its uniforms, its textures and a sampler, and Build
 * hands the material over. CreateBuiltin picks the chain by shading and supplies default values
 * for the parameters that CreatePBR and CreatePhong leave to their callers.
 */
#include "Foundation/Materials/Builder.h"
#include "Foundation/Materials/BuiltinMaterials.h"

namespace foundation::materials
{

namespace
{

// Property order is the contract: it fixes binding numbers and block offsets.
MaterialBuilder Start(StringView name, StringView shader)
{
    MaterialBuilder builder(name);
    builder.Shader(shader).VertexLayout(VertexLayoutType::Mesh);
    return builder;
}

core::RefPtr<Material> CreateUnlit(StringView name)
{
    // The temporary from Start lives until the end of this full expression, so the references
    // returned along the chain stay valid up to Build.
    return Start(name, u8"unlit")
        .Color(u8"BaseColor", Float4(1.0f, 1.0f, 1.0f, 1.0f))
        .Texture(u8"AlbedoMap", nullptr)
        .Sampler(u8"MainSampler", nullptr)
        .Build();
}

} // namespace

core::RefPtr<Material> CreateBuiltin(BuiltinShading shading, StringView name)
{
    switch (shading)
    {
    case BuiltinShading::Phong:
        return CreatePhong(name, Float4(1.0f, 1.0f, 1.0f, 1.0f), Float4(0.0f, 0.0f, 0.0f, 1.0f), 20.0f, u8"phong");
    case BuiltinShading::Unlit:
        return CreateUnlit(name);
    default:
        return CreatePBR(name, Float4(1.0f, 1.0f, 1.0f, 1.0f), 0.0f, 0.5f, u8"forward");
    }
}

core::RefPtr<Material> CreatePBR(StringView name, Float4 baseColor, float metallic, float roughness, StringView shader)
{
    // BaseColor fills bytes 0 to 15, Metallic and Roughness lie at 16 and 20. EmissiveColor would
    // straddle a row at 24 and moves to 32, and the last three floats follow at 48, 52 and 56. The
    // seven uniforms take bindings 0 to 6, the textures 7 to 11 and the sampler 12.
    return Start(name, shader)
        .Color(u8"BaseColor", baseColor)
        .Float(u8"Metallic", metallic)
        .Float(u8"Roughness", roughness)
        .ColorHdr(u8"EmissiveColor", Float4(0.0f, 0.0f, 0.0f, 1.0f))
        .Float(u8"OcclusionStrength", 1.0f)
        .Float(u8"NormalScale", 1.0f)
        .Float(u8"AlphaCutoff", 0.5f)
        .Texture(u8"AlbedoMap", nullptr)
        .Texture(u8"NormalMap", nullptr)
        .Texture(u8"MetallicRoughnessMap", nullptr)
        .Texture(u8"OcclusionMap", nullptr)
        .Texture(u8"EmissiveMap", nullptr)
        .Sampler(u8"MainSampler", nullptr)
        .Build();
}

core::RefPtr<Material> CreatePhong(StringView name, Float4 baseColor, Float4 specularColor, float shininess,
                                   StringView shader)
{
    // The three colours fill rows 0 to 2 without a gap, and the floats follow at 48, 52 and 56.
    // Bindings are 0 to 5 for uniforms, 6 to 9 for textures and 10 for the sampler.
    return Start(name, shader)
        .Color(u8"BaseColor", baseColor)
        .Color(u8"SpecularColor", specularColor)
        .ColorHdr(u8"EmissiveColor", Float4(0.0f, 0.0f, 0.0f, 1.0f))
        .Float(u8"Shininess", shininess)
        .Float(u8"NormalScale", 1.0f)
        .Float(u8"AlphaCutoff", 0.5f)
        .Texture(u8"AlbedoMap", nullptr)
        .Texture(u8"SpecularMap", nullptr)
        .Texture(u8"NormalMap", nullptr)
        .Texture(u8"EmissiveMap", nullptr)
        .Sampler(u8"MainSampler", nullptr)
        .Build();
}

} // namespace foundation::materials
