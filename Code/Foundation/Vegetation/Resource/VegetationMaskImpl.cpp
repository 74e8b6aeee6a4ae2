/*
 * Keeps painted densities as one byte array, plane after plane and row by row, and rebuilds such a
 * mask from a stored record and its "densities" stream. Create and DecodeStage both lead to
 * BuildFrom, which checks the record's type, reads the stream and hands the bytes to
 * VegetationMaskSource::Build. A bad size or stream is logged and becomes an empty mask, while a
 * wrong record gives null. The tables at the end tie the two types and the factory into the
 * resource module.
 */
#include "Foundation/Content/Instance.h"
#include "Foundation/Content/StreamBytes.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/KeyedFields.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Vegetation/Resource/VegetationMask.h"

#include <atomic>
#include <cstring>

namespace foundation::vegetation
{

core::TypeInfo const& VegetationMask::StaticType()
{
    // Built on the first call and kept, so each call returns the same address; the language makes
    // that first call thread-safe.
    static core::TypeInfo const info =
        core::MakeTypeInfo<VegetationMask>("VegetationMask", "rtti::vegetation", &core::Object::StaticType(), 0);
    return info;
}

u64 VegetationMask::NextUid()
{
    static std::atomic<u64> counter{0};
    // fetch_add returns the value before the add, so the first id is 1. Relaxed order is enough
    // because the ids need to be unique but publish no other data.
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The sides are stored as given, even when negative, and IsEmpty covers that case. The plane count
// is clamped before the body uses it: 4 x 3 with 2 planes gives 24 zero bytes.
VegetationMask::VegetationMask(i32 width, i32 height, u32 planes)
    : m_uid(NextUid()), m_width(width), m_height(height),
      m_planeCount(planes == 0 ? 1 : (planes < kMaxMaskPlanes ? planes : kMaxMaskPlanes))
{
    if (!IsEmpty())
        m_densities.Resize(static_cast<core::usize>(PlaneBytes() * m_planeCount), u8(0));
}

core::Span<u8> VegetationMask::Plane(u32 plane)
{
    if (plane >= m_planeCount || IsEmpty())
        return {};
    // Planes lie back to back: in a 4 x 3 mask plane 1 starts at byte 12 and is 12 bytes long.
    return {m_densities.Data() + plane * PlaneBytes(), static_cast<core::usize>(PlaneBytes())};
}

core::Span<u8 const> VegetationMask::Plane(u32 plane) const
{
    if (plane >= m_planeCount || IsEmpty())
        return {};
    return {m_densities.Data() + plane * PlaneBytes(), static_cast<core::usize>(PlaneBytes())};
}

// Also false for every texel of an empty mask, since no x is both at least 0 and below a width of
// 0 or less; the same goes for y.
bool VegetationMask::Holds(u32 plane, i32 x, i32 y) const
{
    return plane < m_planeCount && x >= 0 && y >= 0 && x < m_width && y < m_height;
}

// The offset counts whole rows first: in a 4 x 3 mask, plane 1 at x 2, y 1 is (1 * 3 + 1) * 4 + 2
// = 18. SetDensity uses the same formula and the two must agree.
u8 VegetationMask::DensityAt(u32 plane, i32 x, i32 y) const
{
    // In 64 bits, as PlaneBytes: a large grid's offsets pass 2^31.
    return Holds(plane, x, y) ? m_densities[(u64(plane) * u64(m_height) + u64(y)) * u64(m_width) + u64(x)] : u8(0);
}

void VegetationMask::SetDensity(u32 plane, i32 x, i32 y, u8 value)
{
    if (Holds(plane, x, y))
        m_densities[(u64(plane) * u64(m_height) + u64(y)) * u64(m_width) + u64(x)] = value;
}

float VegetationMask::ShareAt(u32 plane, float u, float v) const
{
    if (plane >= m_planeCount || IsEmpty())
        return 0.0f;
    // NaN fails both comparisons and stays NaN, which the range check refuses.
    u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
    v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    if (!(u == u) || !(v == v))
        return 0.0f;
    // Adding 0.5 before the cast rounds to the nearest texel: width 5 and u 0.6 give 2.4, then
    // 2.9, so column 2.
    i32 const x = static_cast<i32>(u * float(m_width - 1) + 0.5f);
    i32 const y = static_cast<i32>(v * float(m_height - 1) + 0.5f);
    // A float cannot hold every integer above 2^24, so on a huge grid the rounded index can land
    // one past the last texel; this check keeps the read inside the array.
    if (!Holds(plane, x, y))
        return 0.0f;
    return float(DensityAt(plane, x, y)) / 255.0f;
}

core::TypeInfo const& VegetationMaskSource::StaticType()
{
    static core::TypeInfo const info = core::MakeTypeInfo<VegetationMaskSource>(
        "VegetationMaskSource", "rtti::vegetation", &core::ISerializable::StaticType(), 1);
    return info;
}

// The texels are not part of the record: DensityBlob supplies them for the side stream, and Build
// needs both halves.
void VegetationMaskSource::Serialize(core::ISerializer& serializer)
{
    using namespace core::fields;
    ScalarField(serializer, "width", width);
    ScalarField(serializer, "height", height);
    ScalarField(serializer, "planeCount", planeCount);
}

void VegetationMaskSource::FromMask(VegetationMask const& mask, VegetationMaskSource& out)
{
    out.width = mask.Width();
    out.height = mask.Height();
    out.planeCount = mask.PlaneCount();
}

// A view into the mask's own bytes, not a copy, so the mask must outlive it.
core::Span<std::byte const> VegetationMaskSource::DensityBlob(VegetationMask const& mask)
{
    core::Span<u8 const> const bytes = mask.Densities();
    return {reinterpret_cast<std::byte const*>(bytes.Data()), bytes.Size()};
}

core::RefPtr<VegetationMask> VegetationMaskSource::Build(core::Span<std::byte const> data,
                                                         core::IAllocator& allocator) const
{
    // In 64 bits: sizes whose product wraps in 32 must not pass with a short stream.
    bool const sized = width >= 1 && height >= 1 && planeCount >= 1 && planeCount <= kMaxMaskPlanes;
    if (!sized || u64(data.Size()) != u64(width) * u64(height) * u64(planeCount))
        return core::MakeRef<VegetationMask>(allocator, 0, 0, 1u);
    core::RefPtr<VegetationMask> mask = core::MakeRef<VegetationMask>(allocator, width, height, planeCount);
    // The size test above makes source and destination equally long, and planeCount is already in
    // 1..16, so the constructor's clamp cannot change it.
    std::memcpy(mask->Densities().Data(), data.Data(), data.Size());
    return mask;
}

core::RefPtr<core::Object> VegetationMaskFactory::BuildFrom(content::Instance& instance) const
{
    core::RefPtr<core::ISerializable> const record = instance.ReadObject();
    // This test has to come before the static_cast below, which checks nothing itself.
    if (record == nullptr || !core::IsSameOrDerivedFrom(&record->GetType(), VegetationMaskSource::StaticType()))
        return {};
    auto const& source = static_cast<VegetationMaskSource const&>(*record);
    // Build makes an empty mask of these; nothing then grows on it.
    bool const sized = source.width >= 1 && source.height >= 1 && source.planeCount >= 1 &&
                       source.planeCount <= kMaxMaskPlanes;
    // Zero for a bad size keeps negative sides from turning into huge unsigned numbers.
    u64 const bytes = sized ? u64(source.width) * u64(source.height) * u64(source.planeCount) : 0;
    // Only a stream of exactly the record's texels is read, so a damaged one
    // far longer than memory is never allocated.
    u64 length = 0;
    core::Array<u8> const densities = content::ReadStreamBytesOfSize(instance, u8"densities", bytes, &length);
    if (!sized)
        core::Logf(core::LogLevel::Warning, u8"Vegetation",
                   u8"vegetation mask '{}': its size {} x {} with {} planes is not 1 or more a side and 1 to {} "
                   u8"planes; it is built empty",
                   instance.Path(), source.width, source.height, source.planeCount, kMaxMaskPlanes);
    else if (densities.Size() != bytes)
        core::Logf(core::LogLevel::Warning, u8"Vegetation",
                   u8"vegetation mask '{}': its densities are {} bytes where {} x {} texels in {} planes take {}; it "
                   u8"is built empty",
                   instance.Path(), length, source.width, source.height, source.planeCount, bytes);
    // Both warned cases still come here; Build repeats the size check and returns the empty mask,
    // so the caller gets an object rather than null.
    return core::RefPtr<core::Object>(
        source.Build({reinterpret_cast<std::byte const*>(densities.Data()), densities.Size()}, m_allocator));
}

core::RefPtr<core::Object> VegetationMaskFactory::Create(resource::ResourceManager&, content::Instance& instance)
{
    return BuildFrom(instance);
}

// The whole build happens in this stage, without the resource manager, which leaves FinalizeStage
// nothing to do but pass the result on, null included.
core::RefPtr<core::Object> VegetationMaskFactory::DecodeStage(content::Instance& instance)
{
    return BuildFrom(instance);
}

core::RefPtr<core::Object> VegetationMaskFactory::FinalizeStage(resource::ResourceManager&,
                                                                core::RefPtr<core::Object> decoded)
{
    return decoded;
}

void RegisterVegetationMaskResourceTypes()
{
    core::TypeRegistry& types = core::GlobalTypeRegistry();
    types.Register(VegetationMask::StaticType(), core::kRuntimeTypeDomain);
    types.Register(VegetationMaskSource::StaticType(), core::kRuntimeTypeDomain);
    // The record is what gets stored, so it goes into the serializable registry too; the mask
    // itself is registered as a type alone.
    core::RegisterSerializable<VegetationMaskSource>(core::GlobalSerializableRegistry());
}

resource::ResourceFactoryDesc const kVegetationResourceFactories[1] = {
    resource::FactoryWithAllocator<VegetationMask, VegetationMaskSource, VegetationMaskFactory>(),
};

// The 10 is the length of "vegetation" and the 1 the number of factories; both must follow any
// change to the name or the table.
resource::ResourceModule const kVegetationResourceModule{
    core::StringView(u8"vegetation", 10), &RegisterVegetationMaskResourceTypes, {kVegetationResourceFactories, 1}};

} // namespace foundation::vegetation
