/*
 * Turns a stored heightfield record and its two byte streams into a Heightfield, and a Heightfield
 * back into that record and views of its bytes. Both the direct path (Create) and the staged path
 * (DecodeStage, then FinalizeStage) run through BuildFrom, which reads the record, reads the
 * streams at the lengths the record implies, logs why a field will come out empty, and calls
 * Build. The registration function and the module tables at the end make the types and the factory
 * known to the resource system.
 */
#include "Foundation/Content/Instance.h"
#include "Foundation/Content/StreamBytes.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/KeyedFields.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Heightfield/Resource/HeightfieldAsset.h"

#include <cmath>
#include <cstring>

namespace foundation::heightfield
{

core::TypeInfo const& HeightfieldSource::StaticType()
{
    // A function-local static is built once, on the first call, even when several threads arrive
    // together, so the reference stays valid for the rest of the program.
    static core::TypeInfo const info = core::MakeTypeInfo<HeightfieldSource>(
        "HeightfieldSource", "rtti::heightfield", &core::ISerializable::StaticType(), 2);
    return info;
}

// Only the four describing values pass through here. The samples and holes travel in separate
// streams, so a record alone cannot rebuild a field. The key strings are part of the stored
// format.
void HeightfieldSource::Serialize(core::ISerializer& serializer)
{
    using namespace core::fields;
    ScalarField(serializer, "size", size);
    serializer.Key("worldSize");
    serializer.BeginObject();
    ScalarField(serializer, "x", worldSize.x);
    ScalarField(serializer, "y", worldSize.y);
    serializer.EndObject();
    ScalarField(serializer, "minY", minY);
    ScalarField(serializer, "maxY", maxY);
}

// Overwrites all four fields of the record and takes no sample data; HeightBlob and HoleBlob give
// the matching streams of the same heightfield.
void HeightfieldSource::FromHeightfield(Heightfield const& heightfield, HeightfieldSource& out)
{
    out.size = heightfield.Size();
    out.worldSize = heightfield.WorldSize();
    out.minY = heightfield.MinY();
    out.maxY = heightfield.MaxY();
}

// A view of the heightfield's own memory, not a copy: it must not outlive the heightfield. The
// bytes are in the machine's order, which is the stored order on little-endian machines only.
core::Span<std::byte const> HeightfieldSource::HeightBlob(Heightfield const& heightfield)
{
    core::Span<u16 const> const samples = heightfield.Samples();
    // The span counts samples and the result counts bytes, so 65 x 65 = 4225 samples give 8450
    // bytes.
    return {reinterpret_cast<std::byte const*>(samples.Data()), samples.Size() * sizeof(u16)};
}

// One byte per sample, so the count carries over unchanged. The view has the same lifetime limit
// as the one from HeightBlob.
core::Span<std::byte const> HeightfieldSource::HoleBlob(Heightfield const& heightfield)
{
    core::Span<u8 const> const holes = heightfield.Holes();
    return {reinterpret_cast<std::byte const*>(holes.Data()), holes.Size()};
}

core::RefPtr<Heightfield> HeightfieldSource::Build(core::Span<std::byte const> heights,
                                                   core::Span<std::byte const> holes,
                                                   core::IAllocator& allocator) const
{
    // In 64 bits: a size whose square wraps in 32 must not pass with a short stream.
    u64 const samples = size > 0 ? u64(size) * u64(size) : 0;
    // A grid without extent divides by zero in every query.
    bool const extent = std::isfinite(worldSize.x) && std::isfinite(worldSize.y) && worldSize.x > 0.0f &&
                        worldSize.y > 0.0f && std::isfinite(minY) && std::isfinite(maxY);
    // For size 65, 65 % 64 is 1 and samples is 4225, so heights must have 8450 bytes and holes
    // 4225. Size 64 or 66 fails the remainder test, and size 1 passes it but fails the lower
    // bound. The exact lengths also bound the copy below.
    if (size < 65 || size % 64 != 1 || heights.Size() != samples * 2 || holes.Size() != samples || !extent)
        return core::MakeRef<Heightfield>(allocator);
    // The field is made at its full size first, because the copy writes straight into its sample
    // storage.
    core::RefPtr<Heightfield> field = core::MakeRef<Heightfield>(allocator, size, worldSize, minY, maxY);
    // Little-endian on disk, as in memory on the machines the player runs on.
    std::memcpy(field->Samples().Data(), heights.Data(), heights.Size());
    field->SetHoles({reinterpret_cast<u8 const*>(holes.Data()), holes.Size()});
    return field;
}

namespace
{

// Why Build makes an empty field of these, said with the asset's name; a
// game would otherwise stand on flat nothing without a word.
void WarnOfEmptyField(content::Instance const& instance, HeightfieldSource const& source, u64 heights, u64 holes)
{
    // These tests repeat the ones in Build and must change together with them, or a field could
    // come out empty unexplained or be warned about and still be built.
    u64 const samples = source.size > 0 ? u64(source.size) * u64(source.size) : 0;
    bool const extent = std::isfinite(source.worldSize.x) && std::isfinite(source.worldSize.y) &&
                        source.worldSize.x > 0.0f && source.worldSize.y > 0.0f && std::isfinite(source.minY) &&
                        std::isfinite(source.maxY);
    core::StringView constexpr kCategory = u8"Heightfield";
    core::StringView constexpr kEmpty = u8"it is built empty";
    // Reports just the first reason that applies. The size comes first because the expected stream
    // lengths in the later messages are derived from it. A record that passes every test logs
    // nothing.
    if (source.size < 65 || source.size % 64 != 1)
        core::Logf(core::LogLevel::Warning, kCategory,
                   u8"heightfield '{}': its size {} is not 64 x k + 1 samples a side (65 or more); {}",
                   instance.Path(), source.size, kEmpty);
    else if (heights != samples * 2)
        core::Logf(core::LogLevel::Warning, kCategory,
                   u8"heightfield '{}': its heights are {} bytes where {} x {} samples take {}; {}", instance.Path(),
                   heights, source.size, source.size, samples * 2, kEmpty);
    else if (holes != samples)
        core::Logf(core::LogLevel::Warning, kCategory,
                   u8"heightfield '{}': its holes are {} bytes where {} x {} samples take {}; {}", instance.Path(),
                   holes, source.size, source.size, samples, kEmpty);
    else if (!extent)
        core::Logf(core::LogLevel::Warning, kCategory,
                   u8"heightfield '{}': its extent {} x {} or its heights {} to {} are not finite and positive; {}",
                   instance.Path(), source.worldSize.x, source.worldSize.y, source.minY, source.maxY, kEmpty);
}

} // namespace

// Null means there is no usable record at all, while a record with bad values or streams still
// yields an object, an empty field. It changes no member of the factory, and both loading paths
// share it.
core::RefPtr<core::Object> HeightfieldFactory::BuildFrom(content::Instance& instance) const
{
    core::RefPtr<core::ISerializable> const record = instance.ReadObject();
    // The type is checked before the static_cast below, which does no checking of its own.
    if (record == nullptr || !core::IsSameOrDerivedFrom(&record->GetType(), HeightfieldSource::StaticType()))
        return {};
    auto const& source = static_cast<HeightfieldSource const&>(*record);
    // Widened before multiplying: size 65537 passes the 64 x k + 1 test, and its square would wrap
    // to 131073 in 32 bits. A size of 0 or less expects no bytes.
    u64 const samples = source.size > 0 ? u64(source.size) * u64(source.size) : 0;
    u64 heightLength = 0;
    u64 holeLength = 0;
    core::Array<u8> const heights = content::ReadStreamBytesOfSize(instance, u8"heights", samples * 2, &heightLength);
    core::Array<u8> const holes = content::ReadStreamBytesOfSize(instance, u8"holes", samples, &holeLength);
    WarnOfEmptyField(instance, source, heightLength, holeLength);
    return core::RefPtr<core::Object>(
        source.Build({reinterpret_cast<std::byte const*>(heights.Data()), heights.Size()},
                     {reinterpret_cast<std::byte const*>(holes.Data()), holes.Size()}, m_allocator));
}

core::RefPtr<core::Object> HeightfieldFactory::Create(resource::ResourceManager&, content::Instance& instance)
{
    return BuildFrom(instance);
}

// The whole build happens in this stage, so a worker does the reading and copying and the
// finishing stage has nothing left to do.
core::RefPtr<core::Object> HeightfieldFactory::DecodeStage(content::Instance& instance)
{
    return BuildFrom(instance);
}

// Hands the decoded object on untouched, a null from DecodeStage included.
core::RefPtr<core::Object> HeightfieldFactory::FinalizeStage(resource::ResourceManager&,
                                                             core::RefPtr<core::Object> decoded)
{
    return decoded;
}

void RegisterHeightfieldResourceTypes()
{
    core::TypeRegistry& types = core::GlobalTypeRegistry();
    types.Register(Heightfield::StaticType(), core::kRuntimeTypeDomain);
    types.Register(HeightfieldSource::StaticType(), core::kRuntimeTypeDomain);
    // Just the source is registered as serializable, since it is the stored form; a Heightfield is
    // always built from it.
    core::RegisterSerializable<HeightfieldSource>(core::GlobalSerializableRegistry());
}

resource::ResourceFactoryDesc const kHeightfieldResourceFactories[1] = {
    resource::FactoryWithAllocator<Heightfield, HeightfieldSource, HeightfieldFactory>(),
};

// 11 is the length of the name and 1 the number of factories; both must follow a change to the
// literal or the table.
resource::ResourceModule const kHeightfieldResourceModule{
    core::StringView(u8"heightfield", 11), &RegisterHeightfieldResourceTypes, {kHeightfieldResourceFactories, 1}};

} // namespace foundation::heightfield
