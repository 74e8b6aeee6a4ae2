/*
 * Stores compiled shader code with its lookup tables and converts the whole pack to and from one
 * binary stream. Add puts code into m_entries and its position into m_index under a combined key,
 * which Find then looks up; masks and entry points have maps of their own, keyed by name hash and
 * stage. Write and Read must handle the same sections in the same order: magic, version, names,
 * masks, entry points, variants, effects. Read bounds each count and code size by the bytes left
 * in the stream before allocating for it, and checks each effect before keeping it.
 */
#include "Foundation/Shaders/Pack.h"

#include "Foundation/Core/IO/BinaryIO.h"
#include "Foundation/Core/IO/Stream.h"

#include <cstring>

namespace foundation::shaders
{

namespace
{

// Smallest size of one record of each kind, used to bound counts. A string counts as 4 bytes here:
// a name is 8 for the hash plus 4, an effect four u32 fields plus 4, a property 48 bytes of fields
// plus 4. A variant is 8 + 4 * 4 = 24 without its code.
constexpr u64 kNameRecordSize = 12;
constexpr u64 kMaskRecordSize = 12;
constexpr u64 kEntryPointRecordSize = 12;
constexpr u64 kVariantRecordSize = 24;
constexpr u64 kEffectRecordSize = 20;
constexpr u64 kPropertyRecordSize = 52;

// Writes the value's bytes as they lie in memory, so the file has the writing machine's byte
// order. Callers name T to fix the width on disk: Put<u32> stores the one-byte property type in 4
// bytes.
template <typename T>
void Put(core::BinaryWriter& writer, T value)
{
    writer.WriteBytes(&value, sizeof(value));
}

template <typename T>
T Get(core::BinaryReader& reader)
{
    // Zeroed first, so a read that stores nothing yields 0 and a count read that way starts no
    // loop.
    T value{};
    reader.ReadBytes(&value, sizeof(value));
    return value;
}

// Bytes after the position; 0 when the size or position is unknown or past the end.
u64 BytesLeft(core::IStream const& stream, i64 size)
{
    i64 const position = stream.Tell();
    if (size < 0 || position < 0 || position >= size)
        return 0;
    return static_cast<u64>(size - position);
}

// Dividing avoids any overflow of count * recordSize. With 100 bytes left and 24-byte records, 100
// / 24 = 4, so a count of 4 fits and 5 does not. A count of 0 fits even at the end, but a stream
// of unknown size refuses every other count.
bool CountFits(core::IStream const& stream, i64 size, u32 count, u64 recordSize)
{
    return BytesLeft(stream, size) / recordSize >= count;
}

// The order and widths here are what ReadProperty decodes by fixed offsets: type at 0, defaults at
// 4 to 19, range at 20 to 31, then line, offset, size and binding up to 48.
void WriteProperty(core::BinaryWriter& writer, ShaderProperty const& property)
{
    writer.WriteString(property.name);
    Put<u32>(writer, property.type);
    for (f32 component : property.defaultValue)
        Put<f32>(writer, component);
    Put<u32>(writer, property.hasRange != 0 ? 1u : 0u);
    Put<f32>(writer, property.rangeMin);
    Put<f32>(writer, property.rangeMax);
    Put<u32>(writer, property.line);
    Put<u32>(writer, property.offset);
    Put<u32>(writer, property.size);
    Put<u32>(writer, property.binding);
}

// The fixed fields after a property's name, read in one go.
constexpr usize kPropertyFieldsSize = 48;

// Copies instead of casting the pointer, since a field in a byte buffer need not be aligned for T.
template <typename T>
T Decode(u8 const* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

// Reports no failure itself: Read tests reader.IsOk() before it keeps the effect.
void ReadProperty(core::BinaryReader& reader, ShaderProperty& property)
{
    reader.ReadString(property.name);
    u8 fields[kPropertyFieldsSize];
    reader.ReadBytes(fields, sizeof(fields));
    property.type = static_cast<u8>(Decode<u32>(fields));
    for (usize i = 0; i < 4; ++i)
        property.defaultValue[i] = Decode<f32>(fields + 4 + 4 * i);
    property.hasRange = Decode<u32>(fields + 20) != 0 ? 1 : 0;
    property.rangeMin = Decode<f32>(fields + 24);
    property.rangeMax = Decode<f32>(fields + 28);
    property.line = Decode<u32>(fields + 32);
    property.offset = Decode<u32>(fields + 36);
    property.size = Decode<u32>(fields + 40);
    property.binding = Decode<u32>(fields + 44);
}

// Materials allocate an effect's block from `dataSize` and write each uniform
// at its offset, so a block they could not hold or a property outside it is
// refused here.
bool EffectIsUsable(ShaderEffect const& effect)
{
    // A size of 0 passes, and so does exactly 65536. The multiple of 16 matches the rows that the
    // effect parser rounds its blocks up to.
    if (effect.dataSize > CookedShaderPack::kMaxEffectDataSize || effect.dataSize % 16 != 0)
        return false;
    for (ShaderProperty const& property : effect.properties)
    {
        // Must come before kTypes is indexed with the type below.
        if (property.type >= kPropertyTypeCount)
            return false;
        // Textures and samplers take no bytes of the block, so their offset and size do not
        // matter.
        if (!detail::IsUniformType(property.type))
            continue;
        u64 const typeSize = u64(detail::kTypes[property.type].components) * 4;
        // The larger of the stated size and the type's own counts, so a stated size that is too
        // small cannot hide an overrun. A float3 at offset 8 with size 0 still needs 8 + 12 = 20
        // bytes and is refused in a 16-byte block.
        u64 const extent = property.size > typeSize ? property.size : typeSize;
        // Summed in 64 bits, because an offset near the u32 limit would wrap to a small number.
        if (u64(property.offset) + extent > effect.dataSize)
            return false;
    }
    return true;
}

} // namespace

// The allocator is kept by pointer for later copies of names and code, so it must outlive the
// pack. The effect library is not given it.
CookedShaderPack::CookedShaderPack(core::IAllocator& allocator)
    : m_allocator(&allocator), m_entries(allocator), m_index(allocator), m_names(allocator),
      m_declaredMasks(allocator), m_entryPoints(allocator)
{
}

// Copies the code, so the caller's span may go away afterwards. The flags are stored as given;
// reducing them to the declared mask is up to the caller.
void CookedShaderPack::Add(StringView name, ShaderStage stage, ShaderFlags flags, CookedShaderFormat format,
                           core::Span<u8 const> code)
{
    u64 const nameHash = ShaderNameHash(name);
    if (m_names.Find(nameHash) == nullptr)
        m_names.InsertOrAssign(nameHash, String(name, *m_allocator));
    core::Array<u8> bytes(*m_allocator);
    bytes.Resize(code.Size());
    if (code.Size() != 0)
        std::memcpy(bytes.Data(), code.Data(), code.Size());
    Entry entry{nameHash, stage, flags, format, std::move(bytes)};
    u64 const key = CombineKey(nameHash, stage, flags, format);
    if (u64 const* position = m_index.Find(key))
    {
        // Keeping the position leaves every other index entry valid.
        m_entries[static_cast<usize>(*position)] = std::move(entry);
        return;
    }
    // Has to run before PushBack, while the size is still the new entry's position.
    m_index.InsertOrAssign(key, m_entries.Size());
    m_entries.PushBack(std::move(entry));
}

// Replaces an earlier mask for the same name and stage. The name is not recorded, so CollectNames
// does not list it on this account.
void CookedShaderPack::AddDeclaredMask(StringView name, ShaderStage stage, ShaderFlags flags)
{
    m_declaredMasks.InsertOrAssign(MaskKey(ShaderNameHash(name), stage), flags);
}

void CookedShaderPack::AddEntryPoint(StringView name, ShaderStage stage, StringView entryPoint)
{
    m_entryPoints.InsertOrAssign(MaskKey(ShaderNameHash(name), stage), String(entryPoint, *m_allocator));
}

bool CookedShaderPack::AddEffect(ShaderEffect effect, String& error)
{
    return m_effects.Add(std::move(effect), error);
}

core::ErrorCode CookedShaderPack::Write(core::IStream& stream) const
{
    // Checked for all entries before the first byte goes out, since the code size is stored as a
    // u32.
    for (Entry const& entry : m_entries)
        if (entry.code.Size() > 0xFFFFFFFFull)
            return core::ErrorCode::InvalidArgument;

    core::BinaryWriter writer(stream);
    writer.WriteBytes(kMagic, sizeof(kMagic));
    // Read refuses any other version, so a change to the layout needs a new kVersion, or older
    // files would be read by the wrong layout.
    Put<u32>(writer, kVersion);
    Put<u32>(writer, static_cast<u32>(m_names.Size()));
    for (auto const& name : m_names)
    {
        Put<u64>(writer, name.key);
        writer.WriteString(name.value);
    }
    Put<u32>(writer, static_cast<u32>(m_declaredMasks.Size()));
    for (auto const& mask : m_declaredMasks)
    {
        Put<u64>(writer, mask.key);
        Put<u32>(writer, mask.value);
    }
    Put<u32>(writer, static_cast<u32>(m_entryPoints.Size()));
    for (auto const& entryPoint : m_entryPoints)
    {
        Put<u64>(writer, entryPoint.key);
        writer.WriteString(entryPoint.value);
    }
    Put<u32>(writer, static_cast<u32>(m_entries.Size()));
    for (Entry const& entry : m_entries)
    {
        Put<u64>(writer, entry.nameHash);
        Put<u32>(writer, static_cast<u32>(entry.stage));
        Put<u32>(writer, entry.flags);
        Put<u32>(writer, static_cast<u32>(entry.format));
        Put<u32>(writer, static_cast<u32>(entry.code.Size()));
        writer.WriteBytes(entry.code.Data(), entry.code.Size());
    }
    core::Span<ShaderEffect const> const effects = m_effects.All();
    Put<u32>(writer, static_cast<u32>(effects.Size()));
    for (ShaderEffect const& effect : effects)
    {
        writer.WriteString(effect.name);
        Put<u32>(writer, effect.flag);
        Put<u32>(writer, effect.gate);
        Put<u32>(writer, effect.dataSize);
        Put<u32>(writer, static_cast<u32>(effect.properties.Size()));
        for (ShaderProperty const& property : effect.properties)
            WriteProperty(writer, property);
    }
    // Failures are looked at only here, so a stream may hold part of a pack when this returns
    // Internal.
    return writer.IsOk() ? core::ErrorCode::Ok : core::ErrorCode::Internal;
}

// The entries and the index go together, as the index holds positions in the entries.
void CookedShaderPack::Empty()
{
    m_entries.Clear();
    m_index.Clear();
    m_names.Clear();
    m_declaredMasks.Clear();
    m_entryPoints.Clear();
    m_effects.Clear();
}

core::ErrorCode CookedShaderPack::Read(core::IStream& stream)
{
    // Runs before the header is checked, so even a stream with the wrong magic leaves the pack
    // empty.
    Empty();
    core::BinaryReader reader(stream);
    u8 magic[4] = {};
    reader.ReadBytes(magic, sizeof(magic));
    u32 const version = Get<u32>(reader);
    if (!reader.IsOk() || std::memcmp(magic, kMagic, sizeof(kMagic)) != 0 || version != kVersion)
        return core::ErrorCode::InvalidArgument;

    i64 const size = stream.Size();
    u32 const nameCount = Get<u32>(reader);
    if (!CountFits(stream, size, nameCount, kNameRecordSize))
        return core::ErrorCode::InvalidArgument;
    for (u32 i = 0; i < nameCount && reader.IsOk(); ++i)
    {
        u64 const hash = Get<u64>(reader);
        String name(*m_allocator);
        reader.ReadString(name);
        m_names.InsertOrAssign(hash, std::move(name));
    }

    u32 const maskCount = Get<u32>(reader);
    if (!CountFits(stream, size, maskCount, kMaskRecordSize))
        return core::ErrorCode::InvalidArgument;
    for (u32 i = 0; i < maskCount && reader.IsOk(); ++i)
    {
        u64 const key = Get<u64>(reader);
        ShaderFlags const flags = Get<u32>(reader);
        m_declaredMasks.InsertOrAssign(key, flags);
    }

    u32 const entryPointCount = Get<u32>(reader);
    if (!CountFits(stream, size, entryPointCount, kEntryPointRecordSize))
        return core::ErrorCode::InvalidArgument;
    for (u32 i = 0; i < entryPointCount && reader.IsOk(); ++i)
    {
        u64 const key = Get<u64>(reader);
        String entryPoint(*m_allocator);
        reader.ReadString(entryPoint);
        m_entryPoints.InsertOrAssign(key, std::move(entryPoint));
    }

    u32 const variantCount = Get<u32>(reader);
    if (!CountFits(stream, size, variantCount, kVariantRecordSize))
        return core::ErrorCode::InvalidArgument;
    // The count is already limited to the bytes left divided by 24, which also bounds this
    // allocation.
    m_entries.Reserve(reader.IsOk() ? variantCount : 0);
    for (u32 i = 0; i < variantCount && reader.IsOk(); ++i)
    {
        u8 header[kVariantRecordSize];
        reader.ReadBytes(header, sizeof(header));
        Entry entry{};
        entry.nameHash = Decode<u64>(header);
        entry.stage = static_cast<ShaderStage>(Decode<u32>(header + 8));
        entry.flags = Decode<u32>(header + 12);
        entry.format = static_cast<CookedShaderFormat>(Decode<u32>(header + 16));
        u32 const codeSize = Decode<u32>(header + 20);
        // Tested before Resize, so a damaged size cannot ask for more memory than the stream has
        // bytes left.
        if (!reader.IsOk() || codeSize > BytesLeft(stream, size))
            return core::ErrorCode::InvalidArgument;
        entry.code = core::Array<u8>(*m_allocator);
        entry.code.Resize(codeSize);
        if (!reader.ReadBytes(entry.code.Data(), codeSize))
            break;
        // For a repeated key the index moves to the later entry while the earlier one stays in
        // m_entries, unlike in Add.
        m_index.InsertOrAssign(CombineKey(entry.nameHash, entry.stage, entry.flags, entry.format),
                               m_entries.Size());
        m_entries.PushBack(std::move(entry));
    }
    // The loops above merely stop on a failed read, and a code cut short breaks out of its loop;
    // both become Internal here, before any effect is read.
    if (!reader.IsOk())
        return core::ErrorCode::Internal;

    u32 const effectCount = Get<u32>(reader);
    if (!CountFits(stream, size, effectCount, kEffectRecordSize))
        return core::ErrorCode::InvalidArgument;
    for (u32 i = 0; i < effectCount && reader.IsOk(); ++i)
    {
        ShaderEffect effect;
        reader.ReadString(effect.name);
        effect.flag = Get<u32>(reader);
        effect.gate = Get<u32>(reader);
        effect.dataSize = Get<u32>(reader);
        u32 const propertyCount = Get<u32>(reader);
        // A short read must be ruled out first, as the property count means nothing after one. The
        // count is then bounded before Reserve uses it.
        if (!reader.IsOk() || !CountFits(stream, size, propertyCount, kPropertyRecordSize))
            return core::ErrorCode::InvalidArgument;
        effect.properties.Reserve(propertyCount);
        for (u32 p = 0; p < propertyCount && reader.IsOk(); ++p)
            ReadProperty(reader, effect.properties.EmplaceBack());
        if (!reader.IsOk() || !EffectIsUsable(effect))
            return core::ErrorCode::InvalidArgument;
        String error;
        // The library's message is dropped and only the code returned; effects added before this
        // one stay.
        if (!m_effects.Add(std::move(effect), error))
            return core::ErrorCode::InvalidArgument;
    }
    // A short read inside the loop has already returned InvalidArgument, so Internal here means
    // the effect count itself could not be read.
    return reader.IsOk() ? core::ErrorCode::Ok : core::ErrorCode::Internal;
}

// The flags must match exactly: nothing is masked here, so callers reduce them with DeclaredMask
// first. Null means no such variant, while a variant with empty code gives a pointer to an empty
// array. The pointer leads into m_entries, so do not keep it across Add or Read.
core::Array<u8> const* CookedShaderPack::Find(u64 nameHash, ShaderStage stage, ShaderFlags flags,
                                              CookedShaderFormat format) const noexcept
{
    u64 const* position = m_index.Find(CombineKey(nameHash, stage, flags, format));
    return position != nullptr ? &m_entries[static_cast<usize>(*position)].code : nullptr;
}

core::Array<u8> const* CookedShaderPack::Find(StringView name, ShaderStage stage, ShaderFlags flags,
                                              CookedShaderFormat format) const noexcept
{
    return Find(ShaderNameHash(name), stage, flags, format);
}

// A stage declared with a mask of 0 gives the same result as an unknown one.
ShaderFlags CookedShaderPack::DeclaredMask(u64 nameHash, ShaderStage stage) const noexcept
{
    ShaderFlags const* mask = m_declaredMasks.Find(MaskKey(nameHash, stage));
    return mask != nullptr ? *mask : 0;
}

// The view refers to the string held in the map, so copy it before changing the pack.
StringView CookedShaderPack::EntryPoint(u64 nameHash, ShaderStage stage) const noexcept
{
    String const* entryPoint = m_entryPoints.Find(MaskKey(nameHash, stage));
    return entryPoint != nullptr ? entryPoint->View() : StringView();
}

// Appends without clearing `names`, in the map's order, which is not the order of adding.
void CookedShaderPack::CollectNames(core::Array<String>& names) const
{
    for (auto const& name : m_names)
        names.PushBack(name.value);
}

} // namespace foundation::shaders
