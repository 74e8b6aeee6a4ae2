// Sprites and decals: the run-time view drawn in place of the asset texture.
#include "Support/RenderWorld.h"

#include <gtest/gtest.h>

namespace engine::render::testing
{
namespace
{

using foundation::rhi::TextureView;

// A texture whose default view is `view` (never dereferenced); no device
// owns anything of it.
core::RefPtr<foundation::texture::Texture> TextureWithView(TextureView* view)
{
    core::RefPtr<foundation::texture::Texture> texture =
        core::MakeRef<foundation::texture::Texture>(core::DefaultAllocator());
    texture->Adopt(nullptr, nullptr, view, nullptr, 4, 4, foundation::rhi::TextureFormat::RGBA8Unorm, false);
    return texture;
}

TEST(SpriteComponent, ARunTimeViewShowsInsteadOfTheAssetUntilCleared)
{
    // The addresses are made up and serve only to be told apart; the test compares pointers and
    // never reads through them.
    auto* const assetView = reinterpret_cast<TextureView*>(std::uintptr_t(0x100));
    auto* const runTime = reinterpret_cast<TextureView*>(std::uintptr_t(0x200));
    SpriteComponent sprite;
    // Binds the texture object straight away, with no GUID lookup and no resource manager.
    sprite.textureAsset.SetDirect(TextureWithView(assetView));
    EXPECT_EQ(sprite.DrawnView(), assetView);
    sprite.textureView = runTime;
    EXPECT_EQ(sprite.DrawnView(), runTime);
    // Null is what marks the run-time view as absent, so resetting the field is enough to get the
    // asset's view back.
    sprite.textureView = nullptr;
    EXPECT_EQ(sprite.DrawnView(), assetView);
}

TEST(DecalComponent, ARunTimeViewIsProjectedWhileTheAssetIsUnbound)
{
    auto* const runTime = reinterpret_cast<TextureView*>(std::uintptr_t(0x200));
    DecalComponent decal;
    // Only the GUID is set and nothing resolves it, so the asset has no view to offer. The
    // run-time view must not depend on the asset being bound.
    decal.textureAsset.SetGuid(core::Guid(6, 6));
    EXPECT_EQ(decal.DrawnView(), nullptr) << "an asset still loading draws nothing";
    decal.textureView = runTime;
    EXPECT_EQ(decal.DrawnView(), runTime);
}

TEST(SpriteComponent, ResolvingBindsTheTextureAndAReadKeepsTheRunTimeView)
{
    EmptyResources resources;
    std::unique_ptr<fscene::Scene> scene = MakeRenderScene();
    fscene::EntityHandle const entity = scene->CreateEntity(u8"s");
    SpriteComponentManager& sprites = ManagerOf<SpriteComponentManager>(*scene);
    DecalComponentManager& decals = ManagerOf<DecalComponentManager>(*scene);
    sprites.Add(entity).textureAsset.SetGuid(core::Guid(6, 1));
    decals.Add(entity).textureAsset.SetGuid(core::Guid(6, 2));
    // The two managers are resolved by different routes: the sprite through the call for a single
    // entity, the decal through the call for the whole manager.
    sprites.ResolveEntityResources(entity, resources.Manager());
    decals.ResolveResources(resources.Manager());
    EXPECT_TRUE(sprites.Get(entity)->textureAsset.IsBound());
    EXPECT_TRUE(decals.Get(entity)->textureAsset.IsBound());

    // A GUI canvas's view survives a reread of the stored fields.
    auto* const runTime = reinterpret_cast<TextureView*>(std::uintptr_t(0x200));
    sprites.Get(entity)->textureView = runTime;
    std::string const bytes = WriteRecord(
        [&](core::ISerializer& serializer) { sprites.WriteComponent(serializer, entity); }, SceneStreamEncoding::Binary);
    // The written record holds GUID (6, 1). Moving the component to (6, 9) first makes the read
    // bring in a GUID that differs from the current one, so the asset ends up unbound while the
    // run-time view set above stays.
    sprites.Get(entity)->textureAsset.SetGuid(core::Guid(6, 9));
    // The read goes into the component that already exists; a fresh one would have no run-time
    // view to keep.
    ASSERT_EQ(ReadRecord(bytes, SceneStreamEncoding::Binary,
                         [&](core::ISerializer& serializer) { sprites.ReadComponent(serializer, entity); }),
              core::ErrorCode::Ok);
    EXPECT_EQ(sprites.Get(entity)->textureView, runTime);
    EXPECT_FALSE(sprites.Get(entity)->textureAsset.IsBound()) << "another GUID drops the binding";
}

} // namespace
} // namespace engine::render::testing
