#pragma once
// One object's private view of a shared material: its own copies of the
// uniform block and the effect blocks, texture and sampler overrides by
// property index, and two dirty flags that a sink (the material system)
// hears about once per clean-to-dirty change.
#include "Foundation/Materials/Material.h"

#include <cstring>

namespace foundation::rhi
{
class BindGroupLayout;
} // namespace foundation::rhi

namespace foundation::materials
{

// Property indices 0 to 127; larger ones are outside the set.
struct PropertyOverrideMask
{
    u64 low = 0;
    u64 high = 0;

    void Set(usize index) noexcept
    {
        if (index < 64)
            low |= u64(1) << index;
        else if (index < 128)
            high |= u64(1) << (index - 64);
    }
    void Clear(usize index) noexcept
    {
        if (index < 64)
            low &= ~(u64(1) << index);
        else if (index < 128)
            high &= ~(u64(1) << (index - 64));
    }
    bool IsSet(usize index) const noexcept
    {
        return index < 64 ? (low >> index & 1) != 0 : index < 128 && (high >> (index - 64) & 1) != 0;
    }
    void Reset() noexcept { low = high = 0; }
    bool HasAny() const noexcept { return (low | high) != 0; }
};

class MaterialInstance;

class IMaterialInstanceSink
{
public:
    virtual ~IMaterialInstanceSink() = default;
    // The instance just became dirty and is not queued yet.
    virtual void MarkInstanceDirty(MaterialInstance* instance) = 0;
    // The instance is being destroyed: drop everything kept for it.
    virtual void ReleaseInstance(MaterialInstance* instance) = 0;
};

// Aligned to a pair of cache lines: a uniform write reads only the fields of
// the first and, for a block that fits the instance, writes the second.
class alignas(128) MaterialInstance
{
public:
    // Copies the material's blocks as they are now; `material` may be null.
    explicit MaterialInstance(Material* material, core::IAllocator& allocator = core::DefaultAllocator());
    // Tells the sink first, so that it lets go of the GPU objects before the memory goes.
    ~MaterialInstance();
    // Sinks key instances by address.
    MaterialInstance(MaterialInstance const&) = delete;
    MaterialInstance& operator=(MaterialInstance const&) = delete;

    Material* GetMaterial() const noexcept { return m_material.Get(); }

    // Unknown names, wrong kinds, oversized values and ranges outside the
    // copy are ignored and mark nothing. "group.property" addresses an effect
    // property and leaves the mask alone.
    void WriteUniform(StringView name, void const* data, usize size);
    void SetFloat(StringView name, float value) { WriteKnownSize<4>(name, &value); }
    void SetFloat2(StringView name, Float2 value) { WriteKnownSize<8>(name, &value); }
    void SetFloat3(StringView name, Float3 value) { WriteKnownSize<12>(name, &value); }
    void SetFloat4(StringView name, Float4 value) { WriteKnownSize<16>(name, &value); }
    void SetColor(StringView name, Float4 value) { WriteKnownSize<16>(name, &value); }
    // A null view or sampler is an override too.
    void SetTexture(StringView name, rhi::TextureView* view);
    void SetSampler(StringView name, rhi::Sampler* sampler);
    // The override when the mask has the index, else the material's default.
    rhi::TextureView* GetTexture(usize index) const noexcept;
    rhi::Sampler* GetSampler(usize index) const noexcept;

    // The instance's block, or the material's when it has none of its own.
    core::Span<u8 const> UniformData() const noexcept;
    // The instance's copy, else the material group's block, else empty.
    core::Span<u8 const> EffectData(usize group) const noexcept;
    void ResetEffects();
    void ResetProperty(StringView name);

    bool IsUniformDirty() const noexcept { return m_uniformDirty; }
    bool IsBindGroupDirty() const noexcept { return m_bindGroupDirty; }
    // Plain clears: nobody is told.
    void ClearUniformDirty() noexcept { m_uniformDirty = false; }
    void ClearBindGroupDirty() noexcept { m_bindGroupDirty = false; }
    void MarkUniformDirty();
    void SetUniformDirty() { MarkUniformDirty(); }
    void MarkBindGroupDirty();
    void SetBindGroupDirty() { MarkBindGroupDirty(); }

    // The sink's side.
    void SetSink(IMaterialInstanceSink* sink) noexcept { m_sink = sink; }
    bool IsInDirtyList() const noexcept { return m_inDirtyList; }
    void SetInDirtyList(bool queued) noexcept { m_inDirtyList = queued; }
    rhi::BindGroupLayout* BindGroupLayout() const noexcept { return m_bindGroupLayout; }
    void SetBindGroupLayout(rhi::BindGroupLayout* layout) noexcept { m_bindGroupLayout = layout; }
    PropertyOverrideMask const& Overrides() const noexcept { return m_overrides; }

private:
    // A setter's write of the last name is answered at the call from the
    // first line alone: a literal name folds into constants there, and the
    // store needs no call and no look at the material.
    template <usize size>
    [[gnu::always_inline]] void WriteKnownSize(StringView name, void const* data)
    {
        if (Kept(name, size)) [[likely]]
        {
            std::memcpy(m_lastTarget, data, size);
            if (!m_uniformDirty)
                MarkUniformDirty();
            return;
        }
        WriteUniformByName(name, data, size);
    }
    // Whether a write of `size` bytes by `name` is the last name's, with room.
    [[gnu::always_inline]] bool Kept(StringView name, usize size) const noexcept
    {
        if (name.Size() != m_lastSize || size >= m_lastRoom)
            return false;
        shaders::ShaderNameWords const words = shaders::NameWords(name);
        return words.first == m_lastFirst && words.last == m_lastLast;
    }
    void Notify();
    // True when the name resolves to an effect property, written or not.
    bool WriteEffectUniform(StringView name, void const* data, usize size);
    void WriteUniformByAnyName(StringView name, void const* data, usize size);
    // Any write the last name cannot answer.
    [[gnu::noinline]] void WriteUniformByName(StringView name, void const* data, usize size);
    // Keeps the name and property `index`, just written, as the last, where
    // a write can be answered by them alone.
    void Remember(StringView name, usize index) noexcept;
    void Forget() noexcept { m_lastSize = kNoLastName, m_lastRoom = 0; }
    // Stores the write to material property `index` (kNoIndex: none) and
    // marks nothing; false when it stored nothing.
    bool WriteProperty(usize index, void const* data, usize size);
    template <bool anySize>
    bool WriteSized(usize index, void const* data, usize size);
    bool WriteAnySize(usize index, void const* data, usize size);
    void Written(usize index);
    u8* Block() noexcept { return m_blockSize <= kInlineBlock ? m_inlineBlock : m_largeBlock.Data(); }
    u8 const* Block() const noexcept { return m_blockSize <= kInlineBlock ? m_inlineBlock : m_largeBlock.Data(); }
    // Stores an override for a texture (or sampler) property of that name.
    template <class Resource>
    void Override(StringView name, bool texture, core::HashMap<u64, Resource*>& overrides, Resource* value);

    // What a uniform write reads and writes lies in the first 64 bytes, and
    // a block of up to 64 bytes in the next: instances are written in the
    // thousands per frame, each after the frame's preparation left it cold,
    // and the pair comes in together.
    static constexpr usize kInlineBlock = 64;
    core::RefPtr<Material> m_material;
    IMaterialInstanceSink* m_sink = nullptr;
    PropertyOverrideMask m_overrides;
    // The short name without a dot of the last uniform write that landed,
    // as its words and length, and that property's index, place in the copy
    // and room (one more than the largest size that fits it; 0: no name):
    // an owner writes the same property of an instance frame after frame,
    // and the write then reads nothing of the material. The material's
    // names and properties only grow, so the index stays the first match
    // and its definition stays as it was; without a dot the name cannot
    // address an effect property of groups the material gains later. The
    // property's mask bit is set while the name is kept (a reset that
    // clears it forgets the name), so such a write only stores and marks.
    // The copy never moves: the instance cannot be moved and the block is
    // sized once.
    static constexpr u8 kNoLastName = 0xFF;
    u64 m_lastFirst = 0;
    u64 m_lastLast = 0;
    u8* m_lastTarget = nullptr;
    bool m_uniformDirty = true;
    bool m_bindGroupDirty = true;
    bool m_inDirtyList = false;
    u8 m_lastSize = kNoLastName;
    u8 m_lastIndex = 0;
    u8 m_lastRoom = 0;
    alignas(64) u8 m_inlineBlock[kInlineBlock] = {};
    // The instance's copy of the uniform block is m_inlineBlock up to its
    // size, else m_largeBlock's bytes.
    u32 m_blockSize = 0;
    core::Array<u8> m_largeBlock;
    rhi::BindGroupLayout* m_bindGroupLayout = nullptr;
    core::Array<core::Array<u8>> m_effectData;
    core::HashMap<u64, rhi::TextureView*> m_textureOverrides;
    core::HashMap<u64, rhi::Sampler*> m_samplerOverrides;
};

} // namespace foundation::materials
