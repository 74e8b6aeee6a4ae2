#pragma once
// A painted density map where procedural vegetation may grow: up to 16
// planes of bytes over one texel grid, its stored record with the side
// stream "densities", the factory that builds it at once or on a task-pool
// worker, and the "vegetation" resource module.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/RTTI/Object.h"
#include "Foundation/Core/Serialization/ISerializable.h"
#include "Foundation/Resource/ResourceFactory.h"

#include <cstddef>

namespace foundation::vegetation
{

using core::i32;
using core::u32;
using core::u64;
using core::u8;

inline constexpr u32 kMaxMaskPlanes = 16;

// "VegetationMask" in "rtti::vegetation", based on Object, data version 0.
class VegetationMask final : public core::Object
{
public:
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // Process-wide, from 1.
    static u64 NextUid();

    // Planes 0 reads 1, more than 16 read 16; no bytes unless both sides are positive.
    VegetationMask(i32 width, i32 height, u32 planes);

    u64 Uid() const { return m_uid; }
    i32 Width() const { return m_width; }
    i32 Height() const { return m_height; }
    u32 PlaneCount() const { return m_planeCount; }
    u64 Version() const { return m_version; }
    // Painters bump after a stroke; SetDensity does not.
    void BumpVersion() { ++m_version; }
    bool IsEmpty() const { return m_width <= 0 || m_height <= 0; }
    u64 PlaneBytes() const { return IsEmpty() ? 0 : u64(m_width) * u64(m_height); }

    core::Span<u8> Densities() { return {m_densities.Data(), m_densities.Size()}; }
    core::Span<u8 const> Densities() const { return {m_densities.Data(), m_densities.Size()}; }
    // Empty past the plane count or on an empty mask.
    core::Span<u8> Plane(u32 plane);
    core::Span<u8 const> Plane(u32 plane) const;
    // Outside the grid or the planes: 0, and writes change nothing.
    u8 DensityAt(u32 plane, i32 x, i32 y) const;
    void SetDensity(u32 plane, i32 x, i32 y, u8 value);
    // The nearest texel's share in 0..1 at a normalised position, u along
    // rows and v down columns, both clamped; NaN reads 0.
    float ShareAt(u32 plane, float u, float v) const;

private:
    bool Holds(u32 plane, i32 x, i32 y) const;

    u64 m_uid = 0;
    i32 m_width = 0;
    i32 m_height = 0;
    u32 m_planeCount = 1;
    u64 m_version = 1;
    core::Array<u8> m_densities;
};

// An inclusive texel rectangle painters accumulate; starts empty so the
// first Add yields that one texel.
struct MaskRegion
{
    i32 minX = 2147483647;
    i32 minY = 2147483647;
    i32 maxX = -2147483647 - 1;
    i32 maxY = -2147483647 - 1;

    bool IsEmpty() const { return minX > maxX || minY > maxY; }
    i32 Width() const { return IsEmpty() ? 0 : maxX - minX + 1; }
    i32 Height() const { return IsEmpty() ? 0 : maxY - minY + 1; }
    void Add(i32 x, i32 y)
    {
        minX = x < minX ? x : minX;
        minY = y < minY ? y : minY;
        maxX = x > maxX ? x : maxX;
        maxY = y > maxY ? y : maxY;
    }
};

// "VegetationMaskSource" in "rtti::vegetation", based on ISerializable, data version 1.
class VegetationMaskSource : public core::ISerializable
{
public:
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
    // "width", "height", "planeCount".
    void Serialize(core::ISerializer& serializer) override;

    static void FromMask(VegetationMask const& mask, VegetationMaskSource& out);
    static core::Span<std::byte const> DensityBlob(VegetationMask const& mask);

    // Never null: an empty mask unless both sides are at least 1, 1..16
    // planes and exactly width x height x planes bytes.
    core::RefPtr<VegetationMask> Build(core::Span<std::byte const> data, core::IAllocator& allocator) const;

    i32 width = 0;
    i32 height = 0;
    u32 planeCount = 1;
};

class VegetationMaskFactory final : public resource::IResourceFactory
{
public:
    explicit VegetationMaskFactory(core::IAllocator& allocator) : m_allocator(allocator) {}

    core::TypeInfo const& ProductType() const override { return VegetationMask::StaticType(); }
    core::TypeInfo const& CookedType() const override { return VegetationMaskSource::StaticType(); }
    core::RefPtr<core::Object> Create(resource::ResourceManager& manager, content::Instance& instance) override;
    bool SupportsAsync() const override { return true; }
    core::RefPtr<core::Object> DecodeStage(content::Instance& instance) override;
    core::RefPtr<core::Object> FinalizeStage(resource::ResourceManager& manager,
                                             core::RefPtr<core::Object> decoded) override;

    // Null for a missing or foreign record; a bad stream gives an empty mask.
    core::RefPtr<core::Object> BuildFrom(content::Instance& instance) const;

private:
    core::IAllocator& m_allocator;
};

void RegisterVegetationMaskResourceTypes();
extern resource::ResourceFactoryDesc const kVegetationResourceFactories[1];
// "vegetation".
extern resource::ResourceModule const kVegetationResourceModule;

} // namespace foundation::vegetation
