#pragma once
// Makes a Material in code, one chained call per setting or property. Uniforms
// are packed as constant buffers pack them: a value never straddles a 16-byte
// row. Every property, of any kind, takes the next binding number.
#include "Foundation/Materials/Material.h"

namespace foundation::materials
{

class MaterialBuilder
{
public:
    // The material is made on the default allocator.
    explicit MaterialBuilder(StringView name);

    MaterialBuilder& Shader(StringView name);
    MaterialBuilder& Flags(ShaderFlags flags);
    MaterialBuilder& VertexLayout(VertexLayoutType layout);
    MaterialBuilder& Blend(BlendMode mode);
    MaterialBuilder& Depth(DepthMode mode);
    MaterialBuilder& Cull(CullModeConfig mode);
    MaterialBuilder& DoubleSided();
    // Alpha blending, depth read-only.
    MaterialBuilder& Transparent();
    // Additive blending, depth read-only.
    MaterialBuilder& Additive();

    // Typed uniforms, each with its default written.
    MaterialBuilder& Float(StringView name, float value);
    MaterialBuilder& Float2(StringView name, core::Float2 value);
    MaterialBuilder& Float3(StringView name, core::Float3 value);
    MaterialBuilder& Float4(StringView name, core::Float4 value);
    // Four floats in sRGB.
    MaterialBuilder& Color(StringView name, core::Float4 value);
    // Colour and intensity.
    MaterialBuilder& ColorHdr(StringView name, core::Float4 value);
    // Placed like the typed ones; no default, and the block grows only at
    // the next typed uniform or at Build.
    void AddUniform(StringView name, MaterialPropertyType type, u32 size);

    // A non-null view (sampler) becomes the property's default.
    MaterialBuilder& Texture(StringView name, rhi::TextureView* view);
    MaterialBuilder& TextureCube(StringView name, rhi::TextureView* view);
    MaterialBuilder& Sampler(StringView name, rhi::Sampler* sampler);
    MaterialBuilder& Effect(shaders::ShaderEffect const& effect);

    // Hands the material over; the builder is empty afterwards.
    core::RefPtr<Material> Build();

private:
    // Places a uniform at the cursor and adds it.
    void Place(StringView name, MaterialPropertyType type, u32 size);
    // Allocates the block and writes a typed uniform's default.
    MaterialBuilder& Typed(StringView name, MaterialPropertyType type, void const* value, u32 size);
    void AddResource(StringView name, MaterialPropertyType type);
    // Applies one change to the pipeline configuration.
    template <class Change>
    MaterialBuilder& Configure(Change change);

    core::RefPtr<Material> m_material;
    u32 m_uniformCursor = 0;
    u32 m_nextBinding = 0;
};

} // namespace foundation::materials
