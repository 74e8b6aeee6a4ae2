/*
 * Reads a terrain record, binds the assets it names and loads the palette arrays stored beside it.
 * Create drives this: it checks the record, binds the base and palette layers, then has
 * ReadPalette pull the streams through a callback that notes which ones opened. That list lets the
 * warning step tell a damaged stream from an absent one. The byte-count functions are shared by
 * reading and validation, so a stream is measured against its header by the same rule as the
 * finished palette. At the end stand the type registration and the factory table for the module.
 */
#include "Foundation/Terrain/Resource/TerrainAsset.h"

#include "Foundation/Content/Instance.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/KeyedFields.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Resource/ResourceManager.h"

#include <cstring>
#include <limits>

namespace foundation::terrain
{

namespace
{

void GuidField(core::ISerializer& serializer, char const* key, core::Guid& id)
{
    // The serializer takes the name and the value in separate calls, so the key must come directly
    // before its value.
    serializer.Key(key);
    serializer.GuidValue(id);
}

template <class T>
void ArrayField(core::ISerializer& serializer, char const* key, core::Array<T>& values)
{
    serializer.Key(key);
    core::Serialize(serializer, values);
}

// Stands for a byte count too large for u64. The size functions return it instead of wrapping, and
// IsValid refuses it.
constexpr u64 kSaturated = std::numeric_limits<u64>::max();

template <class T>
void BindTo(resource::Ref<T>& reference, core::Guid const& id, resource::ResourceManager& manager)
{
    // The id has to be set before Bind, which is given only the manager. Default ids take the same
    // path; nothing is filtered here.
    reference.SetGuid(id);
    reference.Bind(manager);
}

} // namespace

core::TypeInfo const& TerrainSource::StaticType()
{
    static core::TypeInfo const info =
        core::MakeTypeInfo<TerrainSource>("TerrainSource", "rtti::terrain", &core::ISerializable::StaticType(), 5);
    return info;
}

void TerrainSource::Serialize(core::ISerializer& serializer)
{
    using core::fields::ScalarField;
    // The keys do not follow the order of the members in the class: base and palette entries are
    // interleaved. Regrouping these calls would change the key sequence of the record.
    GuidField(serializer, "heightfieldId", heightfieldId);
    GuidField(serializer, "weightsId", weightsId);
    GuidField(serializer, "baseAlbedoId", baseAlbedoId);
    ScalarField(serializer, "baseTileScale", baseTileScale);
    ArrayField(serializer, "paletteAlbedoIds", paletteAlbedoIds);
    ArrayField(serializer, "paletteTileScales", paletteTileScales);
    GuidField(serializer, "baseNormalId", baseNormalId);
    GuidField(serializer, "baseOrmId", baseOrmId);
    ArrayField(serializer, "paletteNormalIds", paletteNormalIds);
    ArrayField(serializer, "paletteOrmIds", paletteOrmIds);
    GuidField(serializer, "baseHeightId", baseHeightId);
    ArrayField(serializer, "paletteHeightIds", paletteHeightIds);
    ScalarField(serializer, "heightBlendContrast", heightBlendContrast);
    ArrayField(serializer, "paletteMaskIds", paletteMaskIds);
    ScalarField(serializer, "castShadows", castShadows);
}

core::TypeInfo const& TerrainPaletteData::StaticType()
{
    static core::TypeInfo const info =
        core::MakeTypeInfo<TerrainPaletteData>("TerrainPaletteData", "rtti::terrain", &core::Object::StaticType(), 0);
    return info;
}

// The uid is drawn once per object, from the same source the splat weights use, and has no setter.
TerrainPaletteData::TerrainPaletteData() : m_uid(SplatWeights::NextUid()) {}

// With size 4 and 3 mips the levels are 4, 2 and 1 texels wide: 16 + 4 + 1 = 21 texels, so 84
// bytes. With 5 mips two more single texels follow, giving 92. Zero mips give 0.
u64 TerrainPaletteData::SliceBytes(u32 size, u32 mipCount)
{
    // Header values come from files: shifting by 32 or more is undefined and
    // a loop over billions of levels hangs, so every level from the first
    // one-texel level on is added at once.
    u64 texels = 0;
    u32 level = 0;
    for (; level < mipCount && level < 32; ++level)
    {
        // A side that shifts down to 0 counts as 1. Size 0 therefore still yields one texel per
        // level, and has to be rejected elsewhere.
        u64 const side = (size >> level) > 0 ? u64(size >> level) : 1;
        // Leaves level at the first one-texel level without adding it; the line after the loop
        // counts it with the rest. A 32-bit size gets here by level 31 at the latest.
        if (side == 1)
            break;
        texels += side * side; // at most (2^32 − 1)² · 4/3, below 2^65: checked below
        // Testing after each level keeps the running sum below 2^62 when the next square is added,
        // so the addition cannot wrap. Size 2^31 already stops at level 0: its 2^62 texels would
        // take 2^64 bytes, one more than u64 holds.
        if (texels > kSaturated / 4)
            return kSaturated;
    }
    // Adds 0 when the loop ran through all levels. The level never exceeds mipCount, so the
    // subtraction cannot go below zero.
    texels += u64(mipCount - level);
    return texels > kSaturated / 4 ? kSaturated : texels * 4;
}

namespace
{

// A free function on plain numbers, so that ReadArrayFrom can check a header before any palette
// object exists.
u64 ArrayBytesOf(u32 size, u32 mipCount, u32 layerCount)
{
    if (mipCount == 0)
        return 0;
    u64 const slice = TerrainPaletteData::SliceBytes(size, mipCount);
    // Dividing first finds the overflow without causing it, and the test for zero layers guards
    // that division. Three layers of 84 bytes give 252.
    if (layerCount != 0 && slice > kSaturated / layerCount)
        return kSaturated;
    return slice * layerCount;
}

} // namespace

u64 TerrainPaletteData::ArrayBytes() const
{
    return ArrayBytesOf(size, mipCount, layerCount);
}

bool TerrainPaletteData::IsValid() const
{
    // A saturated count is never the length of a real plane.
    u64 const bytes = ArrayBytes();
    // The zero tests are needed beside the length: with no layers the expected length is 0, which
    // an empty albedo would match. Only albedo decides validity; the other planes are optional and
    // are measured by HasPlane.
    return size != 0 && mipCount != 0 && layerCount != 0 && bytes != kSaturated && u64(albedo.Size()) == bytes;
}

core::TypeInfo const& TerrainResource::StaticType()
{
    static core::TypeInfo const info =
        core::MakeTypeInfo<TerrainResource>("TerrainResource", "rtti::terrain", &core::Object::StaticType(), 0);
    return info;
}

bool TerrainFactory::ReadArrayStream(content::Instance& instance, core::StringView name, u32* header,
                                     core::Array<u8>& data)
{
    core::UniquePtr<core::IStream> stream = instance.ReadData(name);
    return stream && ReadArrayFrom(*stream, header, data);
}

// Expects the stream at its start and room for three values in header. After a false result
// neither output may be relied on: the header can be filled already, and a short read leaves data
// at full length.
bool TerrainFactory::ReadArrayFrom(core::IStream& stream, u32* header, core::Array<u8>& data)
{
    core::i64 const size = stream.Size();
    // Thirteen is the 12-byte header plus at least one byte of texels. A negative size fails here
    // too, before the unsigned cast further down.
    if (size < 13)
        return false;
    u8 bytes[12];
    if (stream.Read(bytes, sizeof bytes) != sizeof bytes)
        return false;
    // Built byte by byte, so the result does not depend on the byte order of the machine: 00 04 00
    // 00 reads as 1024.
    for (int i = 0; i < 3; ++i)
        header[i] = u32(bytes[i * 4]) | u32(bytes[i * 4 + 1]) << 8 | u32(bytes[i * 4 + 2]) << 16 |
                    u32(bytes[i * 4 + 3]) << 24;
    data.Clear();
    // Texels of any other length are no array of the header's size: a
    // damaged stream far longer than memory is never allocated.
    if (u64(size - 12) != ArrayBytesOf(header[0], header[1], header[2]))
        return false;
    data.Resize(usize(size - 12), u8(0));
    return stream.Read(data.Data(), data.Size()) == data.Size();
}

core::RefPtr<TerrainPaletteData> TerrainFactory::ReadPalette(
    core::Function<core::UniquePtr<core::IStream>(core::StringView)> const& open, core::IAllocator& allocator)
{
    // A name that opens no stream and a stream that does not read both come back as false, so the
    // callers below treat them alike.
    auto const read = [&](char8_t const* name, u32* header, core::Array<u8>& data)
    {
        core::UniquePtr<core::IStream> stream = open(core::StringView(name));
        return stream && ReadArrayFrom(*stream, header, data);
    };
    u32 header[3] = {};
    core::Array<u8> albedo;
    // Albedo is read first because its header sets the shape that every other plane must match.
    // Without it there is no palette at all.
    if (!read(u8"palette", header, albedo))
        return {};
    core::RefPtr<TerrainPaletteData> palette = core::MakeRef<TerrainPaletteData>(allocator);
    palette->size = header[0];
    palette->mipCount = header[1];
    palette->layerCount = header[2];
    // Moved, not copied, as the arrays can be large. It must precede the IsValid call, which
    // measures the albedo held by the palette.
    palette->albedo = static_cast<core::Array<u8>&&>(albedo);
    // The length already fits the header, but a size of 0 can still get this far: the header 0, 1,
    // 1 with 4 bytes of data reads without error and is refused here.
    if (!palette->IsValid())
        return {};
    struct Plane
    {
        char8_t const* name;
        core::Array<u8>* plane;
    };
    // The pointers lead straight to the members of the palette, so a plane that passes is moved
    // into its place and one that fails leaves its member empty.
    Plane const planes[] = {
        {u8"paletteNormal", &palette->normal},
        {u8"paletteOrm", &palette->orm},
        {u8"paletteHeight", &palette->height},
        {u8"paletteMask", &palette->mask},
    };
    for (Plane const& plane : planes)
    {
        // Fresh for each plane, so nothing from a failed read carries over to the next.
        u32 planeHeader[3] = {};
        core::Array<u8> data;
        if (!read(plane.name, planeHeader, data))
            continue;
        // Equal length alone is not enough: size 2 with 1 mip and 2 layers takes 32 bytes, and so
        // does size 1 with 1 mip and 8 layers.
        if (planeHeader[0] != header[0] || planeHeader[1] != header[1] || planeHeader[2] != header[2] ||
            u64(data.Size()) != palette->ArrayBytes())
            continue;
        *plane.plane = static_cast<core::Array<u8>&&>(data);
    }
    return palette;
}

namespace
{

// A palette stream that is there but does not read, and planes that do not
// match it, are left out: said, so the terrain's missing look is explained.
void WarnOfDroppedPalette(content::Instance const& instance, core::Array<core::String> const& opened,
                          TerrainPaletteData const* palette)
{
    auto const present = [&opened](core::StringView name)
    {
        for (core::String const& entry : opened)
            if (entry.View() == name)
                return true;
        return false;
    };
    if (palette == nullptr)
    {
        // A terrain that has no palette stream is a normal case and gets no message.
        if (present(u8"palette"))
            core::Logf(core::LogLevel::Warning, u8"Terrain",
                       u8"terrain '{}': its palette stream does not read as a layered texture of whole mips; the "
                       u8"terrain is drawn without its palette",
                       instance.Path());
        // Must leave here, since the table below takes addresses inside the palette.
        return;
    }
    struct Plane
    {
        core::StringView name;
        core::Array<u8> const* plane;
    };
    Plane const planes[] = {{u8"paletteNormal", &palette->normal},
                            {u8"paletteOrm", &palette->orm},
                            {u8"paletteHeight", &palette->height},
                            {u8"paletteMask", &palette->mask}};
    for (Plane const& plane : planes)
        if (plane.plane->IsEmpty() && present(plane.name))
            core::Logf(core::LogLevel::Warning, u8"Terrain",
                       u8"terrain '{}': its {} stream does not match its palette of {} x {}, {} mips and {} layers; it "
                       u8"is left out",
                       instance.Path(), plane.name, palette->size, palette->size, palette->mipCount,
                       palette->layerCount);
}

} // namespace

// Only a missing or foreign record makes this fail. A lost palette is warned about and leaves the
// terrain usable with a null palette.
core::RefPtr<core::Object> TerrainFactory::Create(resource::ResourceManager& manager, content::Instance& instance)
{
    core::RefPtr<core::ISerializable> const record = instance.ReadObject();
    if (record == nullptr || !core::IsSameOrDerivedFrom(&record->GetType(), TerrainSource::StaticType()))
        return {};
    auto const& source = static_cast<TerrainSource const&>(*record);
    core::RefPtr<TerrainResource> terrain = core::MakeRef<TerrainResource>(m_allocator);
    terrain->castShadows = source.castShadows;
    terrain->heightBlendContrast = source.heightBlendContrast;
    BindTo(terrain->heightfield, source.heightfieldId, manager);
    BindTo(terrain->weights, source.weightsId, manager);

    terrain->base.tileScale = source.baseTileScale;
    BindTo(terrain->base.albedo, source.baseAlbedoId, manager);
    BindTo(terrain->base.normal, source.baseNormalId, manager);
    BindTo(terrain->base.orm, source.baseOrmId, manager);
    BindTo(terrain->base.height, source.baseHeightId, manager);

    // Past the end of a list this gives a default Guid, which is then bound like any other id.
    auto const entry = [](core::Array<core::Guid> const& ids, usize i) {
        return i < ids.Size() ? ids[i] : core::Guid{};
    };
    // The albedo list alone sets the number of layers. With 3 albedo ids and 1 normal id, layers 1
    // and 2 get the default normal id; surplus entries in the other lists are ignored.
    for (usize i = 0; i < source.paletteAlbedoIds.Size(); ++i)
    {
        TerrainResource::Layer layer;
        layer.tileScale = i < source.paletteTileScales.Size() ? source.paletteTileScales[i] : 1.0f;
        BindTo(layer.albedo, source.paletteAlbedoIds[i], manager);
        BindTo(layer.normal, entry(source.paletteNormalIds, i), manager);
        BindTo(layer.orm, entry(source.paletteOrmIds, i), manager);
        BindTo(layer.height, entry(source.paletteHeightIds, i), manager);
        BindTo(layer.mask, entry(source.paletteMaskIds, i), manager);
        terrain->layers.PushBack(static_cast<TerrainResource::Layer&&>(layer));
    }

    // The streams that exist, to tell a damaged palette from none.
    core::Array<core::String> opened;
    // The callback captures locals by reference, which holds because ReadPalette uses it only
    // during this call.
    terrain->palette = ReadPalette(
        [&instance, &opened](core::StringView name)
        {
            core::UniquePtr<core::IStream> stream = instance.ReadData(name);
            // Noted as soon as it opens, before a byte is read, so a stream that later fails to
            // read still counts as present.
            if (stream)
                opened.PushBack(core::String(name));
            return stream;
        },
        m_allocator);
    // Has to follow ReadPalette, which fills the list through the callback. The palette may be
    // null here.
    WarnOfDroppedPalette(instance, opened, terrain->palette.Get());
    return core::RefPtr<core::Object>(terrain);
}

void RegisterTerrainResourceModuleTypes()
{
    // The two source records are entered twice, as types and as serializables. The resource, the
    // palette data and the splat weights are products and need only the type entry.
    core::TypeRegistry& types = core::GlobalTypeRegistry();
    types.Register(TerrainResource::StaticType(), core::kRuntimeTypeDomain);
    types.Register(TerrainPaletteData::StaticType(), core::kRuntimeTypeDomain);
    types.Register(TerrainSource::StaticType(), core::kRuntimeTypeDomain);
    core::RegisterSerializable<TerrainSource>(core::GlobalSerializableRegistry());
    types.Register(SplatWeights::StaticType(), core::kRuntimeTypeDomain);
    types.Register(SplatWeightsSource::StaticType(), core::kRuntimeTypeDomain);
    core::RegisterSerializable<SplatWeightsSource>(core::GlobalSerializableRegistry());
}

// Each entry ties a product type to its record type and to the factory that turns one into the
// other.
resource::ResourceFactoryDesc const kTerrainResourceFactories[2] = {
    resource::FactoryWithAllocator<TerrainResource, TerrainSource, TerrainFactory>(),
    resource::FactoryWithAllocator<SplatWeights, SplatWeightsSource, SplatWeightsFactory>(),
};

// The 7 is the length of the name and the 2 the number of factories; both are written by hand and
// must change along with what they count. The module points at the table above and does not copy
// it here.
resource::ResourceModule const kTerrainResourceModule{
    core::StringView(u8"terrain", 7), &RegisterTerrainResourceModuleTypes, {kTerrainResourceFactories, 2}};

} // namespace foundation::terrain
