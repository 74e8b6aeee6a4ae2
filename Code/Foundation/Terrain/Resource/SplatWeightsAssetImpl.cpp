/*
 * Turns a stored grid size and two byte streams into a SplatWeights, and offers the reverse: the
 * size as a record and the two planes as byte views. Create and DecodeStage both go through
 * BuildFrom, which reads the record first because its size decides how long the streams must be.
 * Build then compares those lengths and copies the planes, or falls back to empty weights. The
 * finished object comes out of the decode step, so the finalize step only passes it on.
 */
#include "Foundation/Content/Instance.h"
#include "Foundation/Content/StreamBytes.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/KeyedFields.h"
#include "Foundation/Terrain/Resource/SplatWeightsAsset.h"

#include <cstring>

namespace foundation::terrain
{

core::TypeInfo const& SplatWeightsSource::StaticType()
{
    // A function-local static is built once, on the first call, and lives until the program ends,
    // so the returned reference can be kept.
    static core::TypeInfo const info = core::MakeTypeInfo<SplatWeightsSource>(
        "SplatWeightsSource", "rtti::terrain", &core::ISerializable::StaticType(), 1);
    return info;
}

void SplatWeightsSource::Serialize(core::ISerializer& serializer)
{
    core::fields::ScalarField(serializer, "width", width);
    core::fields::ScalarField(serializer, "height", height);
}

void SplatWeightsSource::FromWeights(SplatWeights const& weights, SplatWeightsSource& out)
{
    // Only the size goes into the record. The planes travel apart from it, as the views from
    // IndexBlob and WeightBlob.
    out.width = weights.Width();
    out.height = weights.Height();
}

core::Span<std::byte const> SplatWeightsSource::WeightBlob(SplatWeights const& weights)
{
    // A borrowed view, not a copy: it holds only while the weights live and their plane is not
    // resized. The element count serves as the byte count.
    return {reinterpret_cast<std::byte const*>(weights.Weights().Data()), weights.Weights().Size()};
}

core::Span<std::byte const> SplatWeightsSource::IndexBlob(SplatWeights const& weights)
{
    return {reinterpret_cast<std::byte const*>(weights.Indices().Data()), weights.Indices().Size()};
}

core::RefPtr<SplatWeights> SplatWeightsSource::Build(core::Span<std::byte const> indices,
                                                     core::Span<std::byte const> weights,
                                                     core::IAllocator& allocator) const
{
    // In 64 bits: a product that wraps in 32 must not pass with short planes.
    u64 const bytes = width > 0 && height > 0 ? u64(width) * u64(height) * 4 : 0;
    // Zero or negative sizes arrive here as 0 bytes. A 2 x 3 grid needs 24 bytes in each plane. A
    // 32769 x 32768 grid needs 4295098368, which 32 bits would cut down to 131072.
    if (bytes == 0 || indices.Size() != bytes || weights.Size() != bytes)
        return core::MakeRef<SplatWeights>(allocator);
    core::RefPtr<SplatWeights> built = core::MakeRef<SplatWeights>(allocator, width, height);
    // The copy lengths are those of the sources, just checked, so both planes must already have
    // been allocated at full size by the constructor that takes width and height.
    std::memcpy(built->Indices().Data(), indices.Data(), indices.Size());
    std::memcpy(built->Weights().Data(), weights.Data(), weights.Size());
    return built;
}

core::Array<u8> SplatWeightsFactory::ReadBlob(content::Instance& instance, core::StringView name)
{
    return content::ReadStreamBytes(instance, name);
}

core::RefPtr<core::Object> SplatWeightsFactory::BuildFrom(content::Instance& instance) const
{
    core::RefPtr<core::ISerializable> const record = instance.ReadObject();
    // The type is tested before the static_cast below, which checks nothing itself. A record
    // derived from SplatWeightsSource passes as well.
    if (record == nullptr || !core::IsSameOrDerivedFrom(&record->GetType(), SplatWeightsSource::StaticType()))
        return {};
    auto const& source = static_cast<SplatWeightsSource const&>(*record);
    // Build makes empty weights of planes that do not fit the size; the
    // terrain then paints its first layer alone.
    u64 const bytes = source.width > 0 && source.height > 0 ? u64(source.width) * u64(source.height) * 4 : 0;
    // These receive the stream lengths for the warning, so it can name what was found and not only
    // that it did not fit.
    u64 pixelLength = 0;
    u64 indexLength = 0;
    core::Array<u8> const pixels = content::ReadStreamBytesOfSize(instance, u8"pixels", bytes, &pixelLength);
    core::Array<u8> const indices = content::ReadStreamBytesOfSize(instance, u8"indices", bytes, &indexLength);
    // An empty size is told apart first, as comparing stream lengths with 0 would explain nothing.
    // Neither warning ends the call: Build still returns an object.
    if (bytes == 0)
        core::Logf(core::LogLevel::Warning, u8"Terrain", u8"splat weights '{}': their size {} x {} is empty; {}",
                   instance.Path(), source.width, source.height, core::StringView(u8"they are built empty"));
    else if (indexLength != bytes || pixelLength != bytes)
        core::Logf(core::LogLevel::Warning, u8"Terrain",
                   u8"splat weights '{}': their indices are {} bytes and their weights {} where {} x {} texels take "
                   u8"{} each; they are built empty",
                   instance.Path(), indexLength, pixelLength, source.width, source.height, bytes);
    // Build compares the sizes again, now of the arrays actually held, so its copies do not depend
    // on the lengths reported above.
    return core::RefPtr<core::Object>(source.Build(
        {reinterpret_cast<std::byte const*>(indices.Data()), indices.Size()},
        {reinterpret_cast<std::byte const*>(pixels.Data()), pixels.Size()}, m_allocator));
}

core::RefPtr<core::Object> SplatWeightsFactory::Create(resource::ResourceManager&, content::Instance& instance)
{
    return BuildFrom(instance);
}

core::RefPtr<core::Object> SplatWeightsFactory::DecodeStage(content::Instance& instance)
{
    // BuildFrom needs no ResourceManager, which is why the whole job fits in this stage.
    return BuildFrom(instance);
}

core::RefPtr<core::Object> SplatWeightsFactory::FinalizeStage(resource::ResourceManager&,
                                                              core::RefPtr<core::Object> decoded)
{
    return decoded;
}

} // namespace foundation::terrain
