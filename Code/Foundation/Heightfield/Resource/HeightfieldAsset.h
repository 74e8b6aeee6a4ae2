#pragma once
// A heightfield asset: the record (grid size, world size, height range) with
// the side streams "heights" (little-endian u16 per sample) and "holes" (a
// byte per sample), the factory that builds the Heightfield at once or on a
// task-pool worker, and the "heightfield" resource module.
#include "Foundation/Core/Serialization/ISerializable.h"
#include "Foundation/Heightfield/Heightfield.h"
#include "Foundation/Resource/ResourceFactory.h"

#include <cstddef>

namespace foundation::heightfield
{

// "HeightfieldSource" in "rtti::heightfield", based on ISerializable, data version 2.
class HeightfieldSource : public core::ISerializable
{
public:
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
    // "size", "worldSize" ("x", "y"), "minY", "maxY".
    void Serialize(core::ISerializer& serializer) override;

    static void FromHeightfield(Heightfield const& heightfield, HeightfieldSource& out);
    static core::Span<std::byte const> HeightBlob(Heightfield const& heightfield);
    static core::Span<std::byte const> HoleBlob(Heightfield const& heightfield);

    // Never null: an empty heightfield unless the size is a whole number of
    // 64-cell chunks (65, 129, ...), both streams have exactly its lengths,
    // the world size is finite and above 0 and the heights are finite.
    core::RefPtr<Heightfield> Build(core::Span<std::byte const> heights, core::Span<std::byte const> holes,
                                    core::IAllocator& allocator) const;

    i32 size = 0;
    core::Float2 worldSize;
    float minY = 0.0f;
    float maxY = 0.0f;
};

class HeightfieldFactory final : public resource::IResourceFactory
{
public:
    explicit HeightfieldFactory(core::IAllocator& allocator) : m_allocator(allocator) {}

    core::TypeInfo const& ProductType() const override { return Heightfield::StaticType(); }
    core::TypeInfo const& CookedType() const override { return HeightfieldSource::StaticType(); }
    core::RefPtr<core::Object> Create(resource::ResourceManager& manager, content::Instance& instance) override;
    bool SupportsAsync() const override { return true; }
    core::RefPtr<core::Object> DecodeStage(content::Instance& instance) override;
    core::RefPtr<core::Object> FinalizeStage(resource::ResourceManager& manager,
                                             core::RefPtr<core::Object> decoded) override;

    // Null for a missing or foreign record; bad streams give an empty one.
    core::RefPtr<core::Object> BuildFrom(content::Instance& instance) const;

private:
    core::IAllocator& m_allocator;
};

// Heightfield and HeightfieldSource in the global type registry (runtime
// domain), the source also in the serializable registry.
void RegisterHeightfieldResourceTypes();
extern resource::ResourceFactoryDesc const kHeightfieldResourceFactories[1];
// "heightfield".
extern resource::ResourceModule const kHeightfieldResourceModule;

} // namespace foundation::heightfield
