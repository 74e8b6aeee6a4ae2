#pragma once
// A terrain asset: the record naming its heightfield, splat weights and layer
// textures, the palette texture arrays stored with it, the resource the
// factory resolves it into, and the "terrain" resource module (the terrain
// factory, then the splat-weights factory).
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Reflection/ResourceRef.h"
#include "Foundation/Core/Serialization/ISerializable.h"
#include "Foundation/Heightfield/Heightfield.h"
#include "Foundation/Resource/ResourceFactory.h"
#include "Foundation/Terrain/Resource/SplatWeightsAsset.h"
#include "Foundation/Terrain/SplatWeights.h"
#include "Foundation/Texture/Resource/Texture.h"

namespace foundation::terrain
{

// "TerrainSource" in "rtti::terrain", based on ISerializable, data version 5.
class TerrainSource : public core::ISerializable
{
public:
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
    // Fifteen keys, always all present, in one fixed order.
    void Serialize(core::ISerializer& serializer) override;

    core::Guid heightfieldId;
    core::Guid weightsId;
    core::Guid baseAlbedoId;
    core::Guid baseNormalId;
    core::Guid baseOrmId;
    core::Guid baseHeightId;
    float baseTileScale = 1.0f;
    // The palette has as many layers as albedo ids; shorter lists leave the
    // later layers without that texture (or at tile scale 1).
    core::Array<core::Guid> paletteAlbedoIds;
    core::Array<core::Guid> paletteNormalIds;
    core::Array<core::Guid> paletteOrmIds;
    core::Array<core::Guid> paletteHeightIds;
    core::Array<core::Guid> paletteMaskIds;
    core::Array<float> paletteTileScales;
    float heightBlendContrast = 0.25f;
    bool castShadows = true;
};

// The palette layers' texture arrays as stored with the asset: per plane,
// layer-major, each layer its mips from level 0 down, four bytes a texel.
class TerrainPaletteData final : public core::Object
{
public:
    // "TerrainPaletteData" in "rtti::terrain", based on Object, no properties.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // The uid comes from SplatWeights::NextUid.
    TerrainPaletteData();

    // One layer's bytes: 4 × max(1, size >> m)² over the levels m. Levels
    // from 32 on are one texel each; a sum past u64 saturates.
    static u64 SliceBytes(u32 size, u32 mipCount);
    // layerCount × SliceBytes, saturating.
    u64 ArrayBytes() const;
    bool IsValid() const;
    bool HasNormal() const { return HasPlane(normal); }
    bool HasOrm() const { return HasPlane(orm); }
    bool HasHeight() const { return HasPlane(height); }
    bool HasMask() const { return HasPlane(mask); }

    u64 Uid() const { return m_uid; }

    u32 size = 0;
    u32 mipCount = 0;
    u32 layerCount = 0;
    core::Array<u8> albedo;
    core::Array<u8> normal;
    core::Array<u8> orm;
    core::Array<u8> height;
    core::Array<u8> mask;

private:
    bool HasPlane(core::Array<u8> const& plane) const { return IsValid() && u64(plane.Size()) == ArrayBytes(); }

    u64 m_uid = 0;
};

class TerrainResource final : public core::Object
{
public:
    // "TerrainResource" in "rtti::terrain", based on Object, no properties.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    struct Layer
    {
        resource::Ref<texture::Texture> albedo;
        resource::Ref<texture::Texture> normal;
        resource::Ref<texture::Texture> orm;
        resource::Ref<texture::Texture> height;
        resource::Ref<texture::Texture> mask;
        float tileScale = 1.0f;
    };

    u32 PaletteCount() const { return u32(layers.Size()); }

    resource::Ref<heightfield::Heightfield> heightfield;
    resource::Ref<SplatWeights> weights;
    // Its mask is never set.
    Layer base;
    core::Array<Layer> layers;
    // Null when the asset has no valid palette arrays.
    core::RefPtr<TerrainPaletteData> palette;
    float heightBlendContrast = 0.25f;
    bool castShadows = true;
};

// Resolves a terrain record synchronously on the main thread, binding every
// referenced asset; missing references stay unbound or bound without product.
class TerrainFactory final : public resource::IResourceFactory
{
public:
    explicit TerrainFactory(core::IAllocator& allocator) : m_allocator(allocator) {}

    core::TypeInfo const& ProductType() const override { return TerrainResource::StaticType(); }
    core::TypeInfo const& CookedType() const override { return TerrainSource::StaticType(); }
    // Null when the record is missing or of another type.
    core::RefPtr<core::Object> Create(resource::ResourceManager& manager, content::Instance& instance) override;

    // A palette stream: a 12-byte header (size, mip count, layer count, each
    // u32 little-endian) then the texel data. False when missing, shorter
    // than 13 bytes, when the texels are not the length the header gives, or
    // when read short.
    static bool ReadArrayStream(content::Instance& instance, core::StringView name, u32* header,
                                core::Array<u8>& data);
    // The same over a stream already open.
    static bool ReadArrayFrom(core::IStream& stream, u32* header, core::Array<u8>& data);
    // The palette arrays from the streams `open` hands out by name (null when
    // missing): null unless "palette" makes valid palette data; the other
    // planes join when their header and length match it.
    static core::RefPtr<TerrainPaletteData> ReadPalette(
        core::Function<core::UniquePtr<core::IStream>(core::StringView)> const& open, core::IAllocator& allocator);

private:
    core::IAllocator& m_allocator;
};

// The types of the "terrain" module in the global type registry (runtime
// domain), its records in the serializable registry.
void RegisterTerrainResourceModuleTypes();
extern resource::ResourceFactoryDesc const kTerrainResourceFactories[2];
// "terrain".
extern resource::ResourceModule const kTerrainResourceModule;

} // namespace foundation::terrain
