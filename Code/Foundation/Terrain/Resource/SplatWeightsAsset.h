#pragma once
// A splat-weights asset: the record (texel grid size) with the side streams
// "indices" and "pixels" (four bytes per texel each), and the factory that
// builds the SplatWeights at once or on a task-pool worker.
#include "Foundation/Core/Serialization/ISerializable.h"
#include "Foundation/Resource/ResourceFactory.h"
#include "Foundation/Terrain/SplatWeights.h"

#include <cstddef>

namespace foundation::content
{
class Instance;
}

namespace foundation::terrain
{

// "SplatWeightsSource" in "rtti::terrain", based on ISerializable, data version 1.
class SplatWeightsSource : public core::ISerializable
{
public:
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
    // "width", "height".
    void Serialize(core::ISerializer& serializer) override;

    static void FromWeights(SplatWeights const& weights, SplatWeightsSource& out);
    static core::Span<std::byte const> WeightBlob(SplatWeights const& weights);
    static core::Span<std::byte const> IndexBlob(SplatWeights const& weights);

    // Never null: empty splat weights unless the grid has texels and both
    // planes are exactly width × height × 4 bytes.
    core::RefPtr<SplatWeights> Build(core::Span<std::byte const> indices, core::Span<std::byte const> weights,
                                     core::IAllocator& allocator) const;

    i32 width = 0;
    i32 height = 0;
};

class SplatWeightsFactory final : public resource::IResourceFactory
{
public:
    explicit SplatWeightsFactory(core::IAllocator& allocator) : m_allocator(allocator) {}

    core::TypeInfo const& ProductType() const override { return SplatWeights::StaticType(); }
    core::TypeInfo const& CookedType() const override { return SplatWeightsSource::StaticType(); }
    core::RefPtr<core::Object> Create(resource::ResourceManager& manager, content::Instance& instance) override;
    bool SupportsAsync() const override { return true; }
    core::RefPtr<core::Object> DecodeStage(content::Instance& instance) override;
    core::RefPtr<core::Object> FinalizeStage(resource::ResourceManager& manager,
                                             core::RefPtr<core::Object> decoded) override;

    // The named side stream; empty when missing or when it reads short.
    static core::Array<u8> ReadBlob(content::Instance& instance, core::StringView name);
    // Null for a missing or foreign record; bad streams give empty weights.
    core::RefPtr<core::Object> BuildFrom(content::Instance& instance) const;

private:
    core::IAllocator& m_allocator;
};

} // namespace foundation::terrain
