#pragma once
// What the extraction tests share: entities placed in a render scene,
// materials of a chosen blend mode, textures that stand for GPU textures
// without a device, and a scene system that hands out skinning palettes.
#include "Foundation/Core/Math/Transform.h"
#include "Foundation/Materials/Material.h"
#include "Foundation/Scene/SceneCapabilities.h"
#include "Foundation/Scene/SceneSystem.h"
#include "Foundation/Texture/Resource/Texture.h"
#include "RenderWorld.h"

#include <cstdint>
#include <functional>

namespace engine::render::testing
{

inline fscene::EntityHandle PlacedEntity(fscene::Scene& scene, core::Transform const& transform = {})
{
    fscene::EntityHandle const entity = scene.CreateEntity(u8"e");
    scene.SetLocalTransform(entity, transform);
    scene.UpdateTransforms();
    return entity;
}

inline core::RefPtr<foundation::materials::Material> MaterialOf(foundation::materials::BlendMode blend,
                                                                char8_t const* depthProgram = u8"")
{
    auto material = core::MakeRef<foundation::materials::Material>(core::DefaultAllocator());
    foundation::materials::PipelineConfig config = material->Pipeline();
    config.blend = blend;
    material->SetPipeline(config);
    material->SetDepthProgram(depthProgram);
    return material;
}

// GPU objects no device made: addresses that are only compared.
inline foundation::rhi::TextureView* FakeView(std::uintptr_t tag)
{
    return reinterpret_cast<foundation::rhi::TextureView*>(tag * 16);
}

inline core::RefPtr<foundation::texture::Texture> FakeTexture(core::u32 width, core::u32 height,
                                                              bool withGpuTexture = true, bool cube = false)
{
    auto texture = core::MakeRef<foundation::texture::Texture>(core::DefaultAllocator());
    texture->Adopt(nullptr, withGpuTexture ? reinterpret_cast<foundation::rhi::Texture*>(std::uintptr_t(64)) : nullptr,
                   FakeView(5), nullptr, width, height, foundation::rhi::TextureFormat::RGBA8Unorm, cube);
    return texture;
}

// Palettes for the entities it was told about; each ask runs `onAsk` first.
class PaletteSource final : public fscene::SceneSystem, public fscene::ISkinningPaletteSource
{
public:
    fscene::ISkinningPaletteSource* AsSkinningPaletteSource() override { return this; }
    bool SkinningPaletteOf(fscene::EntityHandle entity, fscene::SkinningPalette& palette) override
    {
        if (onAsk)
            onAsk();
        if (!(entity == skinned) && !(skins && skins(entity)))
            return false;
        palette = this->palette;
        return true;
    }

    fscene::EntityHandle skinned;
    // Further entities it gives the palette to.
    std::function<bool(fscene::EntityHandle)> skins;
    fscene::SkinningPalette palette;
    std::function<void()> onAsk;
};

} // namespace engine::render::testing
