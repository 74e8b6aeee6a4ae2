#pragma once
// A material: the shader and pipeline state a surface draws with, its named
// properties (uniforms packed in one block, textures, samplers) with their
// defaults, and the effect groups it carries, each with a block of its own.
// Shared by reference among everything that draws with it; per-object
// changes go to a MaterialInstance, GPU objects come from the MaterialSystem.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/RTTI/Object.h"
#include "Foundation/Materials/Pipeline.h"
#include "Foundation/Materials/Types.h"

namespace foundation::shaders
{
struct ShaderEffect;
} // namespace foundation::shaders

namespace foundation::rhi
{
class Sampler;
class TextureView;
} // namespace foundation::rhi

namespace foundation::materials
{

using core::Float2;
using core::Float3;
using core::Float4;
using core::i32;
using String = core::BasicString<char8_t>;

// One shader effect carried by a material. Names view the material's store.
struct MaterialEffectGroup
{
    StringView name;
    // ORed into a draw's variant flags while the group is active.
    ShaderFlags flags = 0;
    // Index within `properties` of the Float whose value above zero turns the
    // effect on; any index past the list means never on.
    u32 gate = 0xFFFFFFFFu;
    // A multiple of 16; 0: no block and no GPU buffer.
    u32 dataSize = 0;
    core::Array<MaterialPropertyDef> properties;
    // The default block, `dataSize` bytes.
    core::Array<u8> data;

    usize GetPropertyIndex(StringView name) const noexcept;
    MaterialPropertyDef const* FindProperty(StringView name) const noexcept;
    // Null when `gate` is not below the property count.
    MaterialPropertyDef const* Gate() const noexcept;
    // Judged on the default block, or on an instance's copy.
    bool IsActive() const noexcept;
    bool IsActive(core::Span<u8 const> block) const noexcept;
};

class Material : public core::Object
{
public:
    // A new uid; everything else empty. Its containers use the allocator the
    // material was made on.
    Material();
    ~Material() override;
    Material(Material const&) = delete;
    Material& operator=(Material const&) = delete;

    // "Material" in "rtti::materials", based on Object.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
    // Process-wide, atomic; the first is 1.
    static u64 NextUid() noexcept;

    u64 Uid() const noexcept { return m_uid; }
    bool IsValid() const noexcept { return !m_shaderName.IsEmpty(); }

    StringView Name() const noexcept { return m_name.View(); }
    void SetName(StringView name);
    StringView ShaderName() const noexcept { return m_shaderName.View(); }
    // Also points the pipeline's shader at the new name.
    void SetShaderName(StringView name);
    StringView DepthProgram() const noexcept { return m_depthProgram.View(); }
    void SetDepthProgram(StringView name);
    StringView PickProgram() const noexcept { return m_pickProgram.View(); }
    void SetPickProgram(StringView name);
    ShaderFlags GetShaderFlags() const noexcept { return m_shaderFlags; }
    // Also the pipeline's flags.
    void SetShaderFlags(ShaderFlags flags) noexcept;
    PipelineConfig const& Pipeline() const noexcept { return m_pipeline; }
    // Takes every setting but the shader and the flags, which stay the material's own.
    void SetPipeline(PipelineConfig const& config) noexcept;
    // The address modes of the sampler made for a sampler property without one.
    rhi::AddressMode SamplerU() const noexcept { return m_samplerU; }
    rhi::AddressMode SamplerV() const noexcept { return m_samplerV; }
    void SetSamplerAddressModes(rhi::AddressMode u, rhi::AddressMode v) noexcept;

    // Properties. Names match exactly; the first match wins.
    usize PropertyCount() const noexcept { return m_properties.Size(); }
    MaterialPropertyDef const& GetProperty(usize index) const noexcept { return m_properties[index]; }
    // Inline for names of up to 16 bytes: instances look names up on every write.
    [[gnu::always_inline]] usize GetPropertyIndex(StringView name) const noexcept
    {
        usize const size = name.Size();
        if (size > kWordName)
            return GetLongPropertyIndex(name);
        shaders::ShaderNameWords const words = shaders::NameWords(name);
        PropertyName const* const names = m_propertyNames.Data();
        for (usize i = 0, count = m_propertyNames.Size(); i < count; ++i)
            if (names[i].first == words.first && names[i].last == words.last && names[i].size == size)
                return i;
        return kNoIndex;
    }
    MaterialPropertyDef const* FindProperty(StringView name) const noexcept;
    core::Span<MaterialPropertyDef const> Properties() const noexcept
    {
        return core::Span<MaterialPropertyDef const>(m_properties);
    }
    // Taken as given, with its name copied into the store; a uniform grows
    // the block size to cover it unless it ends beyond kMaxUniformBlockSize.
    void AddProperty(MaterialPropertyDef const& def);
    // A view of a copy that lives as long as the material.
    StringView OwnName(StringView text);

    // The default uniform block.
    u32 UniformDataSize() const noexcept { return m_uniformDataSize; }
    // Grows the block (zero-filled) to UniformDataSize; never shrinks it.
    void AllocateDefaultUniformData();
    // A "group.property" name that resolves to an effect property writes
    // into that group's block. Writes larger than the property, or that do
    // not fit the current block, are ignored.
    void WriteUniform(StringView name, void const* data, usize size);
    void SetDefaultFloat(StringView name, float value) { WriteUniform(name, &value, 4); }
    void SetDefaultFloat2(StringView name, Float2 value) { WriteUniform(name, &value, 8); }
    void SetDefaultFloat3(StringView name, Float3 value) { WriteUniform(name, &value, 12); }
    void SetDefaultFloat4(StringView name, Float4 value) { WriteUniform(name, &value, 16); }
    void SetDefaultColor(StringView name, Float4 value) { WriteUniform(name, &value, 16); }
    core::Span<u8 const> DefaultUniformData() const noexcept { return core::Span<u8 const>(m_defaultUniformData); }
    // Allocates, then overwrites the start of the block with what fits.
    void SetRawDefaultUniformData(core::Span<u8 const> bytes);
    // Rounded up to a multiple of 16, in 64 bits, saturating.
    static u32 CbufferRowSize(u32 size) noexcept;

    // Defaults by property index; not owned. Ignored for a name that is not
    // a texture (respectively a sampler).
    void SetDefaultTexture(StringView name, rhi::TextureView* view);
    void SetDefaultSampler(StringView name, rhi::Sampler* sampler);
    rhi::TextureView* GetDefaultTexture(usize index) const noexcept;
    rhi::Sampler* GetDefaultSampler(usize index) const noexcept;

    // Effect groups.
    usize EffectGroupCount() const noexcept { return m_effectGroups.Size(); }
    MaterialEffectGroup const& GetEffectGroup(usize index) const noexcept { return m_effectGroups[index]; }
    core::Span<MaterialEffectGroup const> EffectGroups() const noexcept
    {
        return core::Span<MaterialEffectGroup const>(m_effectGroups);
    }
    usize FindEffectGroup(StringView name) const noexcept;
    // "group.property"; null without a dot or when either part is unknown.
    MaterialPropertyDef const* FindEffectProperty(StringView name, usize* groupIndex = nullptr) const noexcept;
    // Replaces the group of that name in place, or appends. The block is at
    // least CbufferRowSize(dataSize) and covers every property, up to
    // kMaxUniformBlockSize.
    void SetEffectGroup(StringView name, ShaderFlags flags, u32 gate, u32 dataSize,
                        core::Span<MaterialPropertyDef const> properties, core::Span<u8 const> data);
    void AddEffectGroup(shaders::ShaderEffect const& effect);
    // One group per effect whose flag `declared` shares, in the given order;
    // stored values survive where name, type and size still agree.
    void AdoptDeclaredEffects(core::Span<shaders::ShaderEffect const> effects, ShaderFlags declared);
    void ClearEffectGroups();

    // A new uid; names, settings, properties, defaults and groups copied.
    core::RefPtr<Material> Clone(core::IAllocator& allocator) const;

private:
    friend class MaterialSystem;

    // Whatever changes the properties or the groups forgets the layout hash.
    void LayoutChanged() noexcept { m_layoutHashKnown = false; }

    core::IAllocator* m_allocator;
    u64 m_uid;
    rhi::AddressMode m_samplerU = rhi::AddressMode::Repeat;
    rhi::AddressMode m_samplerV = rhi::AddressMode::Repeat;
    String m_name;
    String m_shaderName;
    String m_depthProgram;
    String m_pickProgram;
    ShaderFlags m_shaderFlags = 0;
    PipelineConfig m_pipeline;
    core::Array<MaterialPropertyDef> m_properties;
    // By property index: each name as its words and length, so that a look-up
    // by name compares words and reads the text only of a name over 16 bytes.
    static constexpr usize kWordName = 16;
    usize GetLongPropertyIndex(StringView name) const noexcept;
    struct PropertyName
    {
        u64 first = 0;
        u64 last = 0;
        usize size = 0;
    };
    core::Array<PropertyName> m_propertyNames;
    // Append-only: every name a definition or group views lives here.
    core::Array<core::UniquePtr<String>> m_nameStore;
    core::Array<MaterialEffectGroup> m_effectGroups;
    core::Array<u8> m_defaultUniformData;
    u32 m_uniformDataSize = 0;
    core::HashMap<u64, rhi::TextureView*> m_defaultTextures;
    core::HashMap<u64, rhi::Sampler*> m_defaultSamplers;
    // The material system's layout hash, kept until the layout changes.
    u64 m_layoutHash = 0;
    bool m_layoutHashKnown = false;
};

} // namespace foundation::materials
