#pragma once
// Builds Texture products from TextureResource and RenderTextureResource
// records: the texel bytes are read on a task-pool worker, the GPU objects
// made and filled on the main thread. The texture feature's resource module.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Resource/ResourceFactory.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Texture/Resource/Texture.h"
#include "Foundation/Texture/Resource/TextureResource.h"

namespace foundation::texture
{

// What the decode stage hands the finalize stage.
class DecodedTexture final : public core::Object
{
public:
    // "DecodedTexture" in "rtti::texture", based on Object; never registered.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    core::RefPtr<core::ISerializable> record;
    // Empty for render textures.
    core::Array<u8> pixels;
    // The asset's path, for the log.
    core::String name;
};

class TextureFactory final : public resource::IResourceFactory
{
public:
    TextureFactory(core::IAllocator& allocator, rhi::Device& device) : m_allocator(&allocator), m_device(&device) {}

    core::TypeInfo const& ProductType() const override { return Texture::StaticType(); }
    core::TypeInfo const& CookedType() const override { return TextureResource::StaticType(); }
    core::RefPtr<core::Object> Create(resource::ResourceManager& manager, content::Instance& instance) override;
    bool SupportsAsync() const override { return true; }
    // No GPU call: the record and its texel bytes.
    core::RefPtr<core::Object> DecodeStage(content::Instance& instance) override;
    core::RefPtr<core::Object> FinalizeStage(resource::ResourceManager& manager,
                                             core::RefPtr<core::Object> decoded) override;

    // A cleared render target with a linear, clamping sampler; empty outside
    // 1..4096 texels each way or in a format other than RGBA8UnormSrgb and
    // RGBA16Float.
    core::RefPtr<core::Object> BuildRenderTexture(RenderTextureResource const& record);
    // Empty unless the device can make and sample such a texture (sizes and
    // layers within its limits, mips within the chain, a format with a size);
    // texel bytes that cover only the first levels fill only those.
    core::RefPtr<core::Object> BuildTexture(TextureResource const& record, core::Array<u8> const& pixels);
    // The asset's "data" stream; empty when it is missing, empty or reads short.
    core::Array<u8> ReadCookedPixels(content::Instance& instance);

    static rhi::FilterMode ToFilterMode(TextureFilter filter) noexcept;
    static rhi::AddressMode ToAddressMode(TextureWrap wrap) noexcept;
    // The record's maximum anisotropy held to 1..16, NaN as 1.
    static core::u16 ToMaxAnisotropy(f32 anisotropy) noexcept;
    // Whether BuildTexture would make a texture of the record on `device`.
    static bool CanBuild(TextureResource const& record, rhi::Device& device);
    // Why it would not (empty when it would).
    static core::String Refusal(TextureResource const& record, rhi::Device& device);

private:
    // BuildTexture and BuildRenderTexture, with one Warning naming the asset
    // `name` when the record is refused.
    core::RefPtr<core::Object> BuildNamed(TextureResource const& record, core::Array<u8> const& pixels,
                                          core::StringView name);
    core::RefPtr<core::Object> BuildNamedRenderTexture(RenderTextureResource const& record, core::StringView name);

    core::IAllocator* m_allocator;
    rhi::Device* m_device;
};

// RenderTextureResource for index 0, null after it.
core::TypeInfo const* TextureAlsoCooked(core::u64 index);

// TextureResource and RenderTextureResource in the global type registry and
// serializable registry; DecodedTexture's type is built but not registered.
void RegisterTextureResource();

// One descriptor: TextureFactory for Texture from TextureResource (and
// RenderTextureResource), made only where an rhi::Device is a service.
extern resource::ResourceFactoryDesc const kTextureResourceFactories[1];
// "texture", registering with RegisterTextureResource.
extern resource::ResourceModule const kTextureResourceModule;

} // namespace foundation::texture
