/*
 * Builds a material up property by property and group by group, and answers look-ups by name or
 * index. Adding a property copies its name into an append-only store, records a word key at the
 * same index and may raise the uniform size. The bytes follow only when AllocateDefaultUniformData
 * runs, so that call belongs between adding properties and writing their defaults. Effect groups
 * have separate blocks, and both new and replaced groups are built in SetEffectGroup. Changes to
 * properties or groups forget the layout hash. Writes that do not fit are dropped without a
 * report.
 */
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Materials/Material.h"
#include "Foundation/Shaders/Properties.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

namespace foundation::materials
{

namespace
{

std::atomic<u64> g_nextUid{1};

// Scans in order over anything whose elements have a `name` and returns the first match, so of two
// equal names the later is never found.
template <class Definitions>
usize IndexOf(Definitions const& properties, StringView name) noexcept
{
    // Names of one length often share none of their first byte: tested
    // before the comparison of the rest.
    usize const size = name.Size();
    // The code below reads the first byte, which an empty name does not have, so empty names are
    // matched here by emptiness alone.
    if (size == 0)
    {
        for (usize i = 0; i < properties.Size(); ++i)
            if (properties[i].name.IsEmpty())
                return i;
        return kNoIndex;
    }
    char8_t const first = name.Data()[0];
    for (usize i = 0; i < properties.Size(); ++i)
    {
        StringView const candidate = properties[i].name;
        // Equal lengths are established first, so no read passes the end of either name; for a
        // one-byte name memcmp gets length 0 and reports equality.
        if (candidate.Size() == size && candidate.Data()[0] == first &&
            std::memcmp(candidate.Data() + 1, name.Data() + 1, size - 1) == 0)
            return i;
    }
    return kNoIndex;
}

// Effect type codes in declaration order: float ... Sampler.
constexpr MaterialPropertyType kEffectTypes[shaders::kPropertyTypeCount] = {
    MaterialPropertyType::Float,    MaterialPropertyType::Float2,  MaterialPropertyType::Float3,
    MaterialPropertyType::Float4,   MaterialPropertyType::Int,     MaterialPropertyType::Color,
    MaterialPropertyType::ColorHdr, MaterialPropertyType::Texture, MaterialPropertyType::TextureCube,
    MaterialPropertyType::Sampler,
};

MaterialPropertyType EffectType(u8 code) noexcept
{
    // Codes past the table come only from hand-made effects; they stay plain uniforms.
    return code < shaders::kPropertyTypeCount ? kEffectTypes[code] : MaterialPropertyType::Float;
}

// Defaults come from effect text or a pack: NaN and out-of-range values must
// not reach a float-to-int conversion.
i32 SaturatedInt(f32 value) noexcept
{
    // NaN compares false with both limits below and would reach the cast.
    if (std::isnan(value))
        return 0;
    // The limit is 2^31, because 2147483647 has no exact float. An input of 3e9 gives 2147483647,
    // while 2.9 falls through and truncates to 2.
    if (value >= 2147483648.0f)
        return std::numeric_limits<i32>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<i32>::min();
    return static_cast<i32>(value);
}

// What a block may be asked to hold: at most the largest block a layout binds.
u32 BlockSize(u64 size) noexcept
{
    // Compared in 64 bits before narrowing, so that a huge size cannot wrap to a small one. Below
    // the limit sizes are rounded up, 20 to 32 for example.
    return size > kMaxUniformBlockSize ? kMaxUniformBlockSize : Material::CbufferRowSize(u32(size));
}

bool BlockFits(u64 offset, u64 size, usize blockSize) noexcept
{
    return offset + size <= blockSize;
}

} // namespace

usize MaterialEffectGroup::GetPropertyIndex(StringView name) const noexcept
{
    return IndexOf(properties, name);
}

// The pointer leads into `properties` and holds only until that array changes.
MaterialPropertyDef const* MaterialEffectGroup::FindProperty(StringView name) const noexcept
{
    usize const index = IndexOf(properties, name);
    return index == kNoIndex ? nullptr : &properties[index];
}

MaterialPropertyDef const* MaterialEffectGroup::Gate() const noexcept
{
    return gate < properties.Size() ? &properties[gate] : nullptr;
}

bool MaterialEffectGroup::IsActive() const noexcept
{
    return IsActive(core::Span<u8 const>(data));
}

bool MaterialEffectGroup::IsActive(core::Span<u8 const> block) const noexcept
{
    MaterialPropertyDef const* const gateProperty = Gate();
    // A gate that is missing, is not a Float or lies outside the block means off, so an empty
    // block is never read.
    if (gateProperty == nullptr || gateProperty->type != MaterialPropertyType::Float ||
        !BlockFits(gateProperty->offset, 4, block.Size()))
        return false;
    f32 value = 0.0f;
    // Copied out because a byte array promises no float alignment. Zero, negative values and NaN
    // all give false below.
    std::memcpy(&value, block.Data() + gateProperty->offset, sizeof(value));
    return value > 0.0f;
}

// m_allocator is declared first and therefore initialised first; the strings and containers after
// it are built on it, so that order must stay. An uncounted material uses the default allocator.
Material::Material()
    : m_allocator(IsCounted() ? &MemoryAllocator() : &core::DefaultAllocator()), m_uid(NextUid()), m_name(*m_allocator),
      m_shaderName(*m_allocator), m_depthProgram(*m_allocator), m_pickProgram(*m_allocator), m_properties(*m_allocator),
      m_propertyNames(*m_allocator), m_nameStore(*m_allocator), m_effectGroups(*m_allocator),
      m_defaultUniformData(*m_allocator), m_defaultTextures(*m_allocator), m_defaultSamplers(*m_allocator)
{
    m_pipeline.shader = m_shaderName.View();
}

Material::~Material() = default;

core::TypeInfo const& Material::StaticType()
{
    // Made on the first call, only once even if threads race for it, so callers may keep the
    // reference.
    static core::TypeInfo const info =
        core::MakeTypeInfo<Material>("Material", "rtti::materials", &core::Object::StaticType(), 0);
    return info;
}

u64 Material::NextUid() noexcept
{
    // fetch_add returns the value before the addition, and does both in one step, so two threads
    // cannot receive the same uid.
    return g_nextUid.fetch_add(1);
}

void Material::SetName(StringView name)
{
    // The new string is built before the old one is replaced, so `name` may view the current name.
    // Views taken earlier from Name() do not outlive this.
    m_name = String(name, *m_allocator);
}

void Material::SetShaderName(StringView name)
{
    m_shaderName = String(name, *m_allocator);
    // The old view ended with the old string, so the shader must be set again after each
    // replacement of the name.
    m_pipeline.shader = m_shaderName.View();
}

void Material::SetDepthProgram(StringView name)
{
    m_depthProgram = String(name, *m_allocator);
}

void Material::SetPickProgram(StringView name)
{
    m_pickProgram = String(name, *m_allocator);
}

void Material::SetShaderFlags(ShaderFlags flags) noexcept
{
    m_shaderFlags = flags;
    m_pipeline.flags = flags;
}

void Material::SetPipeline(PipelineConfig const& config) noexcept
{
    m_pipeline = config;
    // The assignment above also took the shader and flags of `config`. Clone passes its source's
    // pipeline, and without this line the clone would refer to the source's name.
    m_pipeline.shader = m_shaderName.View();
    m_pipeline.flags = m_shaderFlags;
}

void Material::SetSamplerAddressModes(rhi::AddressMode u, rhi::AddressMode v) noexcept
{
    m_samplerU = u;
    m_samplerV = v;
}

// Only for names over 16 bytes: with a shorter one, `size - 16` below would wrap.
usize Material::GetLongPropertyIndex(StringView name) const noexcept
{
    usize const size = name.Size();
    shaders::ShaderNameWords const words = shaders::NameWords(name);
    PropertyName const* const names = m_propertyNames.Data();
    // The words and the length are compared first, and only then the text between the two
    // eight-byte ends. For a 20-byte name that is the 4 bytes from offset 8.
    for (usize i = 0, count = m_propertyNames.Size(); i < count; ++i)
        if (names[i].first == words.first && names[i].last == words.last && names[i].size == size &&
            std::memcmp(m_properties[i].name.Data() + 8, name.Data() + 8, size - 16) == 0)
            return i;
    return kNoIndex;
}

MaterialPropertyDef const* Material::FindProperty(StringView name) const noexcept
{
    usize const index = GetPropertyIndex(name);
    // The pointer leads into m_properties, which a later AddProperty may move.
    return index == kNoIndex ? nullptr : &m_properties[index];
}

StringView Material::OwnName(StringView text)
{
    // The array holds pointers to separately allocated strings, so growing it moves the pointers
    // and leaves the viewed strings where they are.
    core::UniquePtr<String>& stored = m_nameStore.PushBack(core::MakeUnique<String>(*m_allocator, text, *m_allocator));
    return stored->View();
}

void Material::AddProperty(MaterialPropertyDef const& def)
{
    // Copied before the arrays grow, so `def` may be one of this material's own properties.
    MaterialPropertyDef copy = def;
    copy.name = OwnName(def.name);
    m_properties.PushBack(copy);
    shaders::ShaderNameWords const words = shaders::NameWords(copy.name);
    // Must stay in step with m_properties: GetPropertyIndex searches this array, and its result
    // indexes the other.
    m_propertyNames.PushBack(PropertyName{words.first, words.last, copy.name.Size()});
    LayoutChanged();
    u64 const end = copy.End();
    // A uniform at offset 16 with size 4 ends at 20 and raises an empty block's size to 32. One
    // that ends beyond the limit is still listed, but the block does not grow for it.
    if (copy.IsUniform() && end > m_uniformDataSize && end <= kMaxUniformBlockSize)
        m_uniformDataSize = CbufferRowSize(u32(end));
}

// Until this has run, WriteUniform measures against the shorter block and drops writes to
// properties beyond it.
void Material::AllocateDefaultUniformData()
{
    if (m_uniformDataSize == 0 || m_defaultUniformData.Size() >= m_uniformDataSize)
        return;
    m_defaultUniformData.Resize(m_uniformDataSize, u8(0));
}

void Material::WriteUniform(StringView name, void const* data, usize size)
{
    usize group = kNoIndex;
    // A name that resolves to an effect property ends here, even if the write does not fit; it is
    // not tried again as a plain property.
    if (MaterialPropertyDef const* effectProperty = FindEffectProperty(name, &group))
    {
        core::Array<u8>& block = m_effectGroups[group].data;
        if (size != 0 && size <= effectProperty->size && BlockFits(effectProperty->offset, size, block.Size()))
            std::memcpy(block.Data() + effectProperty->offset, data, size);
        return;
    }
    MaterialPropertyDef const* const property = FindProperty(name);
    if (property == nullptr || !property->IsUniform())
        return;
    // Measured against the bytes that exist, not m_uniformDataSize, which may already be larger.
    if (size != 0 && size <= property->size && BlockFits(property->offset, size, m_defaultUniformData.Size()))
        std::memcpy(m_defaultUniformData.Data() + property->offset, data, size);
}

void Material::SetRawDefaultUniformData(core::Span<u8 const> bytes)
{
    // Comes first because the count below is limited by the existing block, which is empty in a
    // new material. Bytes past the block are ignored.
    AllocateDefaultUniformData();
    usize const count = bytes.Size() < m_defaultUniformData.Size() ? bytes.Size() : m_defaultUniformData.Size();
    if (count != 0)
        std::memcpy(m_defaultUniformData.Data(), bytes.Data(), count);
}

u32 Material::CbufferRowSize(u32 size) noexcept
{
    // 16 stays 16, 17 becomes 32 and 0 stays 0. For 0xFFFFFFF1 the result is 2^32, which no longer
    // fits a u32 and is held at 0xFFFFFFF0.
    u64 const rounded = (u64(size) + 15) & ~u64(15);
    return rounded > 0xFFFFFFF0ull ? 0xFFFFFFF0u : u32(rounded);
}

void Material::SetDefaultTexture(StringView name, rhi::TextureView* view)
{
    usize const index = GetPropertyIndex(name);
    // AddProperty only appends, so an index stays the right key for its property.
    if (index != kNoIndex && m_properties[index].IsTexture())
        m_defaultTextures.InsertOrAssign(index, view);
}

void Material::SetDefaultSampler(StringView name, rhi::Sampler* sampler)
{
    usize const index = GetPropertyIndex(name);
    if (index != kNoIndex && m_properties[index].IsSampler())
        m_defaultSamplers.InsertOrAssign(index, sampler);
}

rhi::TextureView* Material::GetDefaultTexture(usize index) const noexcept
{
    rhi::TextureView* const* view = m_defaultTextures.Find(index);
    // A default stored as null and one never set look the same to the caller.
    return view != nullptr ? *view : nullptr;
}

rhi::Sampler* Material::GetDefaultSampler(usize index) const noexcept
{
    rhi::Sampler* const* sampler = m_defaultSamplers.Find(index);
    return sampler != nullptr ? *sampler : nullptr;
}

usize Material::FindEffectGroup(StringView name) const noexcept
{
    for (usize i = 0; i < m_effectGroups.Size(); ++i)
        if (m_effectGroups[i].name == name)
            return i;
    return kNoIndex;
}

MaterialPropertyDef const* Material::FindEffectProperty(StringView name, usize* groupIndex) const noexcept
{
    // Splits at the first dot: "a.b.c" looks in group "a" for a property named "b.c".
    usize dot = 0;
    while (dot < name.Size() && name.Data()[dot] != u8'.')
        ++dot;
    if (dot == name.Size())
        return nullptr;
    usize const group = FindEffectGroup(StringView(name.Data(), dot));
    if (group == kNoIndex)
        return nullptr;
    MaterialPropertyDef const* const property =
        m_effectGroups[group].FindProperty(StringView(name.Data() + dot + 1, name.Size() - dot - 1));
    // Written only on success, so a caller's starting value, such as kNoIndex, survives a miss.
    if (property != nullptr && groupIndex != nullptr)
        *groupIndex = group;
    return property;
}

void Material::SetEffectGroup(StringView name, ShaderFlags flags, u32 gate, u32 dataSize,
                              core::Span<MaterialPropertyDef const> properties, core::Span<u8 const> data)
{
    // The group is finished in this local before an existing one is touched, so the arguments may
    // view the group being replaced.
    MaterialEffectGroup group;
    group.properties = core::Array<MaterialPropertyDef>(*m_allocator);
    group.data = core::Array<u8>(*m_allocator);
    group.name = OwnName(name);
    group.flags = flags;
    group.gate = gate;
    u32 blockSize = BlockSize(dataSize);
    group.properties.Reserve(properties.Size());
    for (MaterialPropertyDef const& property : properties)
    {
        MaterialPropertyDef copy = property;
        copy.name = OwnName(property.name);
        group.properties.PushBack(copy);
        u64 const end = copy.End();
        // With a block of 16 bytes, a property at offset 16 of size 12 ends at 28 and grows it to
        // 32. A property ending beyond the limit is kept without growing the block.
        if (end <= kMaxUniformBlockSize && BlockSize(end) > blockSize)
            blockSize = BlockSize(end);
    }
    group.dataSize = blockSize;
    group.data.Resize(blockSize, u8(0));
    // Extra input is cut off; where the input is short, the rest of the block keeps its zeros.
    usize const count = data.Size() < blockSize ? data.Size() : blockSize;
    if (count != 0)
        std::memcpy(group.data.Data(), data.Data(), count);

    usize const existing = FindEffectGroup(name);
    if (existing != kNoIndex)
        m_effectGroups[existing] = std::move(group);
    else
        m_effectGroups.PushBack(std::move(group));
    LayoutChanged();
}

void Material::AddEffectGroup(shaders::ShaderEffect const& effect)
{
    core::Array<u8> block(*m_allocator);
    block.Resize(effect.dataSize < kMaxUniformBlockSize ? effect.dataSize : kMaxUniformBlockSize, u8(0));
    core::Array<MaterialPropertyDef> definitions(*m_allocator);
    definitions.Reserve(effect.properties.Size());
    for (usize i = 0; i < effect.properties.Size(); ++i)
    {
        shaders::ShaderProperty const& property = effect.properties[i];
        // The name still views the effect's text here; SetEffectGroup makes the lasting copy.
        definitions.PushBack({property.name.View(), EffectType(property.type), u32(i), property.offset, property.size});
        // The definition is already listed; only the copy of its default is skipped.
        if (property.size == 0 || !BlockFits(property.offset, property.size, block.Size()))
            continue;
        u8* const target = block.Data() + property.offset;
        if (property.type == shaders::kPropertyInt)
        {
            // Defaults are floats, so an int is converted first: copying the bits of 1.0f would
            // store 1065353216 instead of 1.
            i32 const value = SaturatedInt(property.defaultValue[0]);
            std::memcpy(target, &value, property.size < 4 ? property.size : 4);
        }
        else
        {
            // A 12-byte property takes three floats; whatever a property has beyond 16 bytes stays
            // zero.
            std::memcpy(target, property.defaultValue, property.size < 16 ? property.size : 16);
        }
    }
    SetEffectGroup(effect.name.View(), effect.flag, effect.gate, effect.dataSize,
                   core::Span<MaterialPropertyDef const>(definitions), core::Span<u8 const>(block));
}

// Rebuilds the group list from the effects. Each chosen group is built by AddEffectGroup, taken
// out of m_effectGroups again, given the old values that still match, and moved to `adopted`.
void Material::AdoptDeclaredEffects(core::Span<shaders::ShaderEffect const> effects, ShaderFlags declared)
{
    core::Array<MaterialEffectGroup> adopted(*m_allocator);
    for (shaders::ShaderEffect const& effect : effects)
    {
        if ((effect.flag & declared) == 0)
            continue;
        MaterialEffectGroup previous;
        bool hadPrevious = false;
        usize const existing = FindEffectGroup(effect.name.View());
        if (existing != kNoIndex)
        {
            // Taken out before AddEffectGroup, which would otherwise replace the group of that
            // name and lose its values.
            previous = std::move(m_effectGroups[existing]);
            m_effectGroups.RemoveAt(existing);
            hadPrevious = true;
        }
        AddEffectGroup(effect);
        usize const made = FindEffectGroup(effect.name.View());
        MaterialEffectGroup group = std::move(m_effectGroups[made]);
        m_effectGroups.RemoveAt(made);
        if (hadPrevious)
        {
            for (MaterialPropertyDef const& property : group.properties)
            {
                MaterialPropertyDef const* const old = previous.FindProperty(property.name);
                // The offset is not compared: a Float that moved from 4 to 16 keeps its value,
                // read at the old place and written at the new one. A changed type or size leaves
                // the new default.
                if (old == nullptr || old->type != property.type || old->size != property.size ||
                    !BlockFits(old->offset, old->size, previous.data.Size()) ||
                    !BlockFits(property.offset, property.size, group.data.Size()) || property.size == 0)
                    continue;
                std::memcpy(group.data.Data() + property.offset, previous.data.Data() + old->offset, property.size);
            }
        }
        adopted.PushBack(std::move(group));
    }
    // Groups still left in the old array belong to no chosen effect and go with it.
    m_effectGroups = std::move(adopted);
    LayoutChanged();
}

void Material::ClearEffectGroups()
{
    // The names stay in m_nameStore until the material is destroyed.
    m_effectGroups.Clear();
    LayoutChanged();
}

core::RefPtr<Material> Material::Clone(core::IAllocator& allocator) const
{
    core::RefPtr<Material> clone = core::MakeRef<Material>(allocator);
    if (!clone)
        return clone;
    clone->m_samplerU = m_samplerU;
    clone->m_samplerV = m_samplerV;
    // The setters copy the text into strings of the clone's own, so the clone does not depend on
    // this material's lifetime.
    clone->SetName(Name());
    clone->SetShaderName(ShaderName());
    clone->SetDepthProgram(DepthProgram());
    clone->SetPickProgram(PickProgram());
    clone->SetShaderFlags(m_shaderFlags);
    clone->SetPipeline(m_pipeline);
    // Added in the same order, so an index means the same property in both; the texture and
    // sampler maps copied below rely on that.
    for (MaterialPropertyDef const& property : m_properties)
        clone->AddProperty(property);
    // Runs after the properties have set the size and before the copy, which needs the bytes to
    // exist.
    clone->AllocateDefaultUniformData();
    usize const count = m_defaultUniformData.Size() < clone->m_defaultUniformData.Size()
                            ? m_defaultUniformData.Size()
                            : clone->m_defaultUniformData.Size();
    if (count != 0)
        std::memcpy(clone->m_defaultUniformData.Data(), m_defaultUniformData.Data(), count);
    for (MaterialEffectGroup const& group : m_effectGroups)
        clone->SetEffectGroup(group.name, group.flags, group.gate, group.dataSize,
                              core::Span<MaterialPropertyDef const>(group.properties),
                              core::Span<u8 const>(group.data));
    // Only the pointers are copied: both materials then refer to the same views and samplers,
    // which neither owns.
    for (auto const& entry : m_defaultTextures)
        clone->m_defaultTextures.InsertOrAssign(entry.key, entry.value);
    for (auto const& entry : m_defaultSamplers)
        clone->m_defaultSamplers.InsertOrAssign(entry.key, entry.value);
    return clone;
}

} // namespace foundation::materials
