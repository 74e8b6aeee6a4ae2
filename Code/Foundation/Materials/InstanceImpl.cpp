/*
 * Keeps one set of changed values on top of a shared Material: private copies of the uniform block
 * and the effect blocks, filled from the material's defaults on construction, plus maps of texture
 * and sampler overrides. A write resolves a name to a property, checks kind and range, copies the
 * bytes and raises a dirty flag, which tells the sink once. The last uniform written is remembered
 * with its address, so that a repeat skips the look-up. Resets copy defaults back or remove an
 * override. Indices of groups and properties must keep matching the material's.
 */
#include "Foundation/Materials/Instance.h"

#include <cstring>

namespace foundation::materials
{

namespace
{

// The end may touch the block's end: offset 12 with size 4 fits 16 bytes, size 8 does not, as it
// ends at 20.
bool Fits(u64 offset, u64 size, usize blockSize) noexcept
{
    return offset + size <= blockSize;
}

} // namespace

MaterialInstance::MaterialInstance(Material* material, core::IAllocator& allocator)
    : m_material(material), m_largeBlock(allocator), m_effectData(allocator), m_textureOverrides(allocator),
      m_samplerOverrides(allocator)
{
    if (material == nullptr)
        return;
    if (u32 const size = material->UniformDataSize(); size != 0)
    {
        // Sized before Block() is used below, since a block over kInlineBlock bytes needs this
        // storage.
        if (size > kInlineBlock)
            m_largeBlock.Resize(size, u8(0));
        m_blockSize = size;
        core::Span<u8 const> const defaults = material->DefaultUniformData();
        // The default block can be shorter than UniformDataSize, because Material::AddProperty
        // raises the size without growing the bytes; copying `size` bytes could then read past the
        // defaults.
        usize const count = defaults.Size() < size ? defaults.Size() : size;
        if (count != 0)
            std::memcpy(Block(), defaults.Data(), count);
    }
    m_effectData.Reserve(material->EffectGroupCount());
    // An empty group still gets its entry, so that index i here stays group i of the material.
    for (MaterialEffectGroup const& group : material->EffectGroups())
    {
        core::Array<u8>& copy = m_effectData.EmplaceBack(allocator);
        copy.Resize(group.data.Size());
        if (!group.data.IsEmpty())
            std::memcpy(copy.Data(), group.data.Data(), group.data.Size());
    }
}

MaterialInstance::~MaterialInstance()
{
    // The sink is told while the members are still alive; they are destroyed only after this body.
    if (m_sink != nullptr)
        m_sink->ReleaseInstance(this);
}

void MaterialInstance::Notify()
{
    if (!m_inDirtyList && m_sink != nullptr)
        m_sink->MarkInstanceDirty(this);
}

void MaterialInstance::MarkUniformDirty()
{
    if (m_uniformDirty)
        return;
    // Raised before the call, so the sink already sees the flag while it handles the instance, and
    // later writes return above while it stays up.
    m_uniformDirty = true;
    Notify();
}

void MaterialInstance::MarkBindGroupDirty()
{
    if (m_bindGroupDirty)
        return;
    m_bindGroupDirty = true;
    Notify();
}

// After a uniform write to property `index`.
[[gnu::always_inline]] inline void MaterialInstance::Written(usize index)
{
    // Set even when the dirty flag is already up: the first write to a second property must still
    // count as an override.
    m_overrides.Set(index);
    if (m_uniformDirty)
        return;
    m_uniformDirty = true;
    if (!m_inDirtyList && m_sink != nullptr)
        m_sink->MarkInstanceDirty(this);
}

void MaterialInstance::WriteUniform(StringView name, void const* data, usize size)
{
    // The usual write repeats the last name with a size that fits: it reads
    // only the instance's first line and calls nothing before the sink.
    if (Kept(name, size)) [[likely]]
    {
        // m_lastTarget points into Block(), so it holds only while the block stays in place. The
        // override bit was set by Written when the name was remembered.
        if (size == 4)
            std::memcpy(m_lastTarget, data, 4);
        else if (size == 16)
            std::memcpy(m_lastTarget, data, 16);
        else if (size == 8)
            std::memcpy(m_lastTarget, data, 8);
        else if (size != 0)
            std::memcpy(m_lastTarget, data, size);
        if (!m_uniformDirty)
            MarkUniformDirty();
        return;
    }
    WriteUniformByName(name, data, size);
}

void MaterialInstance::WriteUniformByName(StringView name, void const* data, usize size)
{
    if (m_material == nullptr)
        return;
    // With groups present a dotted name may mean an effect property, and a name over 16 bytes is
    // never remembered, so both leave the short path.
    if (m_material->EffectGroupCount() != 0 || name.Size() > 16) [[unlikely]]
        return WriteUniformByAnyName(name, data, size);
    usize const index = m_material->GetPropertyIndex(name);
    if (!WriteProperty(index, data, size))
        return;
    // Kept before the sink hears: a reset it makes then forgets the name.
    Remember(name, index);
    Written(index);
}

void MaterialInstance::WriteUniformByAnyName(StringView name, void const* data, usize size)
{
    // A true result ends the write even if the bytes were refused, so the same text is not then
    // tried as a property name.
    if (WriteEffectUniform(name, data, size))
        return;
    usize const index = m_material->GetPropertyIndex(name);
    if (!WriteProperty(index, data, size))
        return;
    Remember(name, index);
    Written(index);
}

// Stores where the next write of this name goes. An early return leaves the previous entry in
// place, which still holds for its own name.
void MaterialInstance::Remember(StringView name, usize index) noexcept
{
    // m_lastIndex is a u8, and two words cannot identify a name of more than 16 bytes.
    if (index >= kNoLastName || name.Size() > 16)
        return;
    MaterialPropertyDef const& property = m_material->Properties().Data()[index];
    // A fit of size 0 proves that the offset is not past the block, so the subtraction below
    // cannot wrap.
    if (!property.IsUniform() || !Fits(property.offset, 0, m_blockSize))
        return;
    if (name.Size() != 0 && std::memchr(name.Data(), '.', name.Size()) != nullptr)
        return;
    u64 const space = m_blockSize - property.offset;
    u64 const largest = property.size < space ? property.size : space;
    shaders::ShaderNameWords const words = shaders::NameWords(name);
    m_lastFirst = words.first;
    m_lastLast = words.last;
    m_lastSize = u8(name.Size());
    m_lastIndex = u8(index);
    m_lastTarget = Block() + property.offset;
    // One more than the largest write, so that a property of size 0 gives 1 and not 0. For 16
    // bytes at offset 48 of a 64-byte block it is 17; from 254 bytes up it stays at 0xFF to fit
    // the byte.
    m_lastRoom = u8(largest < 0xFF ? largest + 1 : 0xFF);
}

// A setter's size is copied by moves the compiler can see, with no call, so
// that the usual write keeps no frame; other sizes take their own path.
template <bool anySize>
[[gnu::always_inline]] inline bool MaterialInstance::WriteSized(usize index, void const* data, usize size)
{
    if (index == kNoIndex)
        return false;
    MaterialPropertyDef const& property = m_material->Properties().Data()[index];
    // A size below the property's is accepted and changes only its leading bytes.
    if (!property.IsUniform() || size > property.size || !Fits(property.offset, size, m_blockSize))
        return false;
    u8* const target = Block() + property.offset;
    // With anySize false the size must be 4, 8 or 16, as WriteProperty ensures: the last branch
    // copies 8 bytes without looking.
    if constexpr (anySize)
    {
        if (size != 0)
            std::memcpy(target, data, size);
    }
    else if (size == 4)
        std::memcpy(target, data, 4);
    else if (size == 16)
        std::memcpy(target, data, 16);
    else
        std::memcpy(target, data, 8);
    return true;
}

[[gnu::noinline]] bool MaterialInstance::WriteAnySize(usize index, void const* data, usize size)
{
    return WriteSized<true>(index, data, size);
}

[[gnu::always_inline]] inline bool MaterialInstance::WriteProperty(usize index, void const* data, usize size)
{
    if (size != 4 && size != 8 && size != 16) [[unlikely]]
        return WriteAnySize(index, data, size);
    return WriteSized<false>(index, data, size);
}

bool MaterialInstance::WriteEffectUniform(StringView name, void const* data, usize size)
{
    if (m_material->EffectGroupCount() == 0)
        return false;
    // Only a dotted name can address an effect property.
    usize group = kNoIndex;
    MaterialPropertyDef const* const effectProperty =
        name.Size() != 0 && std::memchr(name.Data(), '.', name.Size()) != nullptr
            ? m_material->FindEffectProperty(name, &group)
            : nullptr;
    if (effectProperty == nullptr)
        return false;
    // The name did resolve, so a refused write still returns true. m_effectData can be shorter
    // than the material's list when groups were added after construction.
    if (group >= m_effectData.Size() || size > effectProperty->size ||
        !Fits(effectProperty->offset, size, m_effectData[group].Size()))
        return true;
    if (size != 0)
        std::memcpy(m_effectData[group].Data() + effectProperty->offset, data, size);
    // Effect blocks share the uniform flag but set no override bit.
    MarkUniformDirty();
    return true;
}

// Serves SetTexture and SetSampler; a name of the wrong kind is ignored. A null value is stored as
// well, and GetTexture or GetSampler then returns null rather than the material's default.
template <class Resource>
void MaterialInstance::Override(StringView name, bool texture, core::HashMap<u64, Resource*>& overrides,
                                Resource* value)
{
    usize const index = m_material != nullptr ? m_material->GetPropertyIndex(name) : kNoIndex;
    if (index == kNoIndex)
        return;
    MaterialPropertyDef const& property = m_material->GetProperty(index);
    if (texture ? !property.IsTexture() : !property.IsSampler())
        return;
    overrides.InsertOrAssign(index, value);
    m_overrides.Set(index);
    MarkBindGroupDirty();
}

void MaterialInstance::SetTexture(StringView name, rhi::TextureView* view)
{
    Override(name, true, m_textureOverrides, view);
}

void MaterialInstance::SetSampler(StringView name, rhi::Sampler* sampler)
{
    Override(name, false, m_samplerOverrides, sampler);
}

rhi::TextureView* MaterialInstance::GetTexture(usize index) const noexcept
{
    // The bit spares a hash look-up for a property that was never overridden.
    if (m_overrides.IsSet(index))
        if (rhi::TextureView* const* view = m_textureOverrides.Find(index))
            return *view;
    return m_material != nullptr ? m_material->GetDefaultTexture(index) : nullptr;
}

rhi::Sampler* MaterialInstance::GetSampler(usize index) const noexcept
{
    if (m_overrides.IsSet(index))
        if (rhi::Sampler* const* sampler = m_samplerOverrides.Find(index))
            return *sampler;
    return m_material != nullptr ? m_material->GetDefaultSampler(index) : nullptr;
}

core::Span<u8 const> MaterialInstance::UniformData() const noexcept
{
    // m_blockSize is fixed at construction; an instance made without a block reads the material's
    // current defaults instead.
    if (m_blockSize != 0)
        return core::Span<u8 const>(Block(), m_blockSize);
    if (m_material == nullptr)
        return core::Span<u8 const>();
    return m_material->DefaultUniformData();
}

core::Span<u8 const> MaterialInstance::EffectData(usize group) const noexcept
{
    if (group < m_effectData.Size())
        return core::Span<u8 const>(m_effectData[group]);
    // A group added to the material after construction has no copy here, so its defaults are
    // returned.
    if (m_material != nullptr && group < m_material->EffectGroupCount())
        return core::Span<u8 const>(m_material->GetEffectGroup(group).data);
    return core::Span<u8 const>();
}

void MaterialInstance::ResetEffects()
{
    if (m_effectData.IsEmpty() || m_material == nullptr)
        return;
    bool restored = false;
    // The material's groups may have changed since the copies were made, hence the smaller count
    // here and the size check in the loop.
    usize const count =
        m_effectData.Size() < m_material->EffectGroupCount() ? m_effectData.Size() : m_material->EffectGroupCount();
    for (usize i = 0; i < count; ++i)
    {
        core::Array<u8> const& defaults = m_material->GetEffectGroup(i).data;
        core::Array<u8>& copy = m_effectData[i];
        if (defaults.IsEmpty() || defaults.Size() != copy.Size())
            continue;
        std::memcpy(copy.Data(), defaults.Data(), copy.Size());
        restored = true;
    }
    if (restored)
        MarkUniformDirty();
}

void MaterialInstance::ResetProperty(StringView name)
{
    if (m_material == nullptr)
        return;
    usize group = kNoIndex;
    // Effect names are tried first, as in writes, so that a reset reaches the property a write of
    // the same name changed.
    if (MaterialPropertyDef const* effectProperty = m_material->FindEffectProperty(name, &group))
    {
        if (group >= m_effectData.Size())
            return;
        core::Array<u8> const& defaults = m_material->GetEffectGroup(group).data;
        core::Array<u8>& copy = m_effectData[group];
        // Both blocks are checked, as the copy reads one and writes the other at the same offset.
        if (!Fits(effectProperty->offset, effectProperty->size, copy.Size()) ||
            !Fits(effectProperty->offset, effectProperty->size, defaults.Size()))
            return;
        if (effectProperty->size != 0)
            std::memcpy(copy.Data() + effectProperty->offset, defaults.Data() + effectProperty->offset,
                        effectProperty->size);
        MarkUniformDirty();
        return;
    }
    usize const index = m_material->GetPropertyIndex(name);
    if (index == kNoIndex)
        return;
    MaterialPropertyDef const& property = m_material->GetProperty(index);
    if (property.IsTexture())
    {
        m_textureOverrides.Remove(index);
        MarkBindGroupDirty();
    }
    else if (property.IsSampler())
    {
        m_samplerOverrides.Remove(index);
        MarkBindGroupDirty();
    }
    else if (Fits(property.offset, property.size, m_blockSize))
    {
        core::Span<u8 const> const defaults = m_material->DefaultUniformData();
        if (Fits(property.offset, property.size, defaults.Size()) && property.size != 0)
            std::memcpy(Block() + property.offset, defaults.Data() + property.offset, property.size);
        MarkUniformDirty();
    }
    // Cleared for textures and samplers too, so that GetTexture and GetSampler go straight to the
    // material.
    m_overrides.Clear(index);
    // A kept name writes without setting its bit.
    if (index == m_lastIndex)
        Forget();
}

} // namespace foundation::materials
