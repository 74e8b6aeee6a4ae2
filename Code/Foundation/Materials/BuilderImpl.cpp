/*
 * Fills in one material that the builder holds by reference; each chained call changes it at once.
 * Uniforms go through Place, which chooses the offset and moves the cursor on, while textures and
 * samplers take only a number from the binding counter that both share. Typed uniforms also grow
 * the default block and store their value in it. Build completes the block and moves the reference
 * out, so it has to be the last call.
 */
#include "Foundation/Materials/Builder.h"

namespace foundation::materials
{

MaterialBuilder::MaterialBuilder(StringView name) : m_material(core::MakeRef<Material>(core::DefaultAllocator()))
{
    m_material->SetName(name);
}

// The configuration is copied out, changed and stored back whole, so the fields set by earlier
// calls survive: Blend after Cull keeps the cull mode.
template <class Change>
MaterialBuilder& MaterialBuilder::Configure(Change change)
{
    PipelineConfig config = m_material->Pipeline();
    change(config);
    m_material->SetPipeline(config);
    return *this;
}

MaterialBuilder& MaterialBuilder::Shader(StringView name)
{
    m_material->SetShaderName(name);
    return *this;
}

MaterialBuilder& MaterialBuilder::Flags(ShaderFlags flags)
{
    m_material->SetShaderFlags(flags);
    return *this;
}

MaterialBuilder& MaterialBuilder::VertexLayout(VertexLayoutType layout)
{
    return Configure([layout](PipelineConfig& config) { config.vertexLayout = layout; });
}

MaterialBuilder& MaterialBuilder::Blend(BlendMode mode)
{
    return Configure([mode](PipelineConfig& config) { config.blend = mode; });
}

MaterialBuilder& MaterialBuilder::Depth(DepthMode mode)
{
    return Configure([mode](PipelineConfig& config) { config.depth = mode; });
}

MaterialBuilder& MaterialBuilder::Cull(CullModeConfig mode)
{
    return Configure([mode](PipelineConfig& config) { config.cull = mode; });
}

MaterialBuilder& MaterialBuilder::DoubleSided()
{
    return Cull(CullModeConfig::None);
}

MaterialBuilder& MaterialBuilder::Transparent()
{
    return Configure(
        [](PipelineConfig& config)
        {
            // Both fields are overwritten, so the order of calls matters: a Depth call before this
            // one is lost, one after it replaces the read-only depth.
            config.blend = BlendMode::Alpha;
            config.depth = DepthMode::ReadOnly;
        });
}

MaterialBuilder& MaterialBuilder::Additive()
{
    return Configure(
        [](PipelineConfig& config)
        {
            config.blend = BlendMode::Additive;
            config.depth = DepthMode::ReadOnly;
        });
}

void MaterialBuilder::Place(StringView name, MaterialPropertyType type, u32 size)
{
    u32 offset = m_uniformCursor;
    // 64-bit: a cursor pushed near 4 GiB by AddUniform must not wrap into row 0.
    u64 const last = u64(offset) + size - 1;
    // With the cursor at 8, a 16-byte value would end at byte 23, in row 1, so it moves to 16; a
    // 4-byte value at 12 ends at 15 and stays. A size of 0 has no last byte, and at offset 0 the
    // subtraction above wraps, hence the first test.
    if (size != 0 && offset / 16 != last / 16)
        offset = Material::CbufferRowSize(offset);
    u64 const end = u64(offset) + size;
    // Saturates, since a wrapped cursor would place later uniforms over the first ones.
    m_uniformCursor = end > 0xFFFFFFFFull ? 0xFFFFFFFFu : u32(end);
    m_material->AddProperty({name, type, m_nextBinding++, offset, size});
}

MaterialBuilder& MaterialBuilder::Typed(StringView name, MaterialPropertyType type, void const* value, u32 size)
{
    // The order is needed: the block is sized from the properties added so far, and the default is
    // written by name into that block.
    Place(name, type, size);
    m_material->AllocateDefaultUniformData();
    m_material->WriteUniform(name, value, size);
    return *this;
}

MaterialBuilder& MaterialBuilder::Float(StringView name, float value)
{
    return Typed(name, MaterialPropertyType::Float, &value, 4);
}

MaterialBuilder& MaterialBuilder::Float2(StringView name, core::Float2 value)
{
    return Typed(name, MaterialPropertyType::Float2, &value, 8);
}

MaterialBuilder& MaterialBuilder::Float3(StringView name, core::Float3 value)
{
    return Typed(name, MaterialPropertyType::Float3, &value, 12);
}

MaterialBuilder& MaterialBuilder::Float4(StringView name, core::Float4 value)
{
    return Typed(name, MaterialPropertyType::Float4, &value, 16);
}

MaterialBuilder& MaterialBuilder::Color(StringView name, core::Float4 value)
{
    return Typed(name, MaterialPropertyType::Color, &value, 16);
}

MaterialBuilder& MaterialBuilder::ColorHdr(StringView name, core::Float4 value)
{
    return Typed(name, MaterialPropertyType::ColorHdr, &value, 16);
}

void MaterialBuilder::AddUniform(StringView name, MaterialPropertyType type, u32 size)
{
    Place(name, type, size);
}

void MaterialBuilder::AddResource(StringView name, MaterialPropertyType type)
{
    // Offset and size are 0 because a resource takes no room in the uniform block, and the cursor
    // stays. The binding is used up all the same: after two uniforms the first texture gets
    // binding 2.
    m_material->AddProperty({name, type, m_nextBinding++, 0, 0});
}

MaterialBuilder& MaterialBuilder::Texture(StringView name, rhi::TextureView* view)
{
    AddResource(name, MaterialPropertyType::Texture);
    // With a null view the property and its binding are still declared; just the default is left
    // out.
    if (view != nullptr)
        m_material->SetDefaultTexture(name, view);
    return *this;
}

MaterialBuilder& MaterialBuilder::TextureCube(StringView name, rhi::TextureView* view)
{
    AddResource(name, MaterialPropertyType::TextureCube);
    if (view != nullptr)
        m_material->SetDefaultTexture(name, view);
    return *this;
}

MaterialBuilder& MaterialBuilder::Sampler(StringView name, rhi::Sampler* sampler)
{
    AddResource(name, MaterialPropertyType::Sampler);
    if (sampler != nullptr)
        m_material->SetDefaultSampler(name, sampler);
    return *this;
}

MaterialBuilder& MaterialBuilder::Effect(shaders::ShaderEffect const& effect)
{
    m_material->AddEffectGroup(effect);
    return *this;
}

core::RefPtr<Material> MaterialBuilder::Build()
{
    // Covers uniforms placed by AddUniform after the last typed one, for which the block has not
    // grown yet.
    m_material->AllocateDefaultUniformData();
    // A member is not moved implicitly on return; without the move the builder would keep a second
    // reference.
    return std::move(m_material);
}

} // namespace foundation::materials
