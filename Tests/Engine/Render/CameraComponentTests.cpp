// Cameras: what counts as a target, the component revived from the leaving
// list, and the target kept or dropped by a read.
#include "Support/RenderWorld.h"

#include <gtest/gtest.h>

namespace engine::render::testing
{
namespace
{

using core::Guid;

// One component goes through each state in turn. Every step first removes what made the previous
// check pass, so each true result can only come from the source under test.
TEST(CameraComponent, ATargetIsAGuidADirectTextureOrABoundTexture)
{
    CameraComponent camera;
    EXPECT_FALSE(camera.HasTarget());
    camera.target.SetGuid(Guid(1, 1));
    EXPECT_TRUE(camera.HasTarget()) << "even before it loads";
    // Clearing the GUID first matters: with Guid(1, 1) still set, HasTarget would be true whether
    // or not the direct texture counted.
    camera.target.SetGuid(Guid());
    camera.target.SetDirect(core::MakeRef<foundation::texture::Texture>(core::DefaultAllocator()));
    EXPECT_TRUE(camera.HasTarget()) << "a directly assigned texture with the zero GUID";
    // The GUID is already zero here, so dropping the direct texture leaves nothing to count as a
    // target.
    camera.target.Unbind();
    EXPECT_FALSE(camera.HasTarget());
}

// A leaving component is hidden from Get but still holds its values until RemoveLeaving runs. Add
// in between has to hand back that same component, which is why the call order here is the point
// of the test.
TEST(CameraComponent, AddingForALeavingEntityRevivesItsComponent)
{
    std::unique_ptr<fscene::Scene> scene = MakeRenderScene();
    CameraComponentManager& cameras = ManagerOf<CameraComponentManager>(*scene);
    fscene::EntityHandle const entity = scene->CreateEntity(u8"eye");
    // 42 differs from the default of 1000, so the later check can tell a revived camera from a new
    // one.
    cameras.Add(entity).farZ = 42;
    ASSERT_TRUE(cameras.MarkLeaving(entity));
    EXPECT_EQ(cameras.Get(entity), nullptr);
    EXPECT_EQ(cameras.Add(entity).farZ, 42.0f) << "the old values, not a fresh camera";
    EXPECT_EQ(cameras.ComponentCount(), 1u);
    // This would drop a component still on the leaving list, so a non-null Get afterwards shows
    // that Add took it off the list.
    cameras.RemoveLeaving();
    EXPECT_NE(cameras.Get(entity), nullptr) << "no longer leaving";
}

TEST(CameraComponent, RewritingTheSameTargetKeepsItsBinding)
{
    EmptyResources resources;
    std::unique_ptr<fscene::Scene> scene = MakeRenderScene();
    CameraComponentManager& cameras = ManagerOf<CameraComponentManager>(*scene);
    fscene::EntityHandle const entity = scene->CreateEntity(u8"eye");
    // The reference is kept across all the reads below, so they must fill this component in place
    // for the checks to see their effect.
    CameraComponent& camera = cameras.Add(entity);
    auto write = [&](core::ISerializer& serializer) { cameras.WriteComponent(serializer, entity); };
    auto read = [&](core::ISerializer& serializer) { cameras.ReadComponent(serializer, entity); };
    for (SceneStreamEncoding encoding : {SceneStreamEncoding::Xml, SceneStreamEncoding::Binary})
    {
        camera.target.SetGuid(Guid(2, 1));
        std::string const same = WriteRecord(write, encoding);
        camera.target.SetGuid(Guid(2, 2));
        std::string const other = WriteRecord(write, encoding);
        // Both records are captured before anything is bound. Going back to Guid(2, 1) makes the
        // first record match the bound target and the second differ from it.
        camera.target.SetGuid(Guid(2, 1));
        cameras.ResolveResources(resources.Manager());
        ASSERT_TRUE(camera.target.IsBound());
        // The matching record has to be read first, because the differing one ends the binding and
        // leaves nothing to keep.
        ASSERT_EQ(ReadRecord(same, encoding, read), core::ErrorCode::Ok);
        EXPECT_TRUE(camera.target.IsBound());
        ASSERT_EQ(ReadRecord(other, encoding, read), core::ErrorCode::Ok);
        EXPECT_FALSE(camera.target.IsBound());
        EXPECT_EQ(camera.target.GetGuid(), Guid(2, 2));
    }
}

// A binary scene reads each record apart, so the rest of the scene still
// loads; the refused record's fields, of another layout, are not taken.
TEST(CameraComponent, AStoredVersionOtherThanTwoIsRefusedAndTakesNoField)
{
    core::Guid const owner(5, 5);
    // One version on each side of the current 2, so neither older nor newer data slips through.
    for (core::u32 version : {1u, 3u})
    {
        core::TypeInfo const* old = TypeAtVersion(core::TypeOf<CameraComponent>(), version);
        for (SceneStreamEncoding encoding : {SceneStreamEncoding::Xml, SceneStreamEncoding::Binary})
        {
            CameraComponent stored;
            stored.farZ = 77;
            std::string const bytes = LegacyComponentScene(
                owner, u8"camera", old, [&](core::ISerializer& serializer) { Serialize(serializer, stored); },
                encoding);
            core::ErrorCode status = core::ErrorCode::Ok;
            std::unique_ptr<fscene::Scene> read = ReadIntoRenderScene(bytes, &status);
            // XML reports the refusal as the status of the whole read, whereas the binary read
            // succeeds and needs a look at the component itself.
            if (encoding == SceneStreamEncoding::Xml)
                EXPECT_EQ(status, core::ErrorCode::NotSupported) << version;
            else
            {
                EXPECT_EQ(status, core::ErrorCode::Ok) << version;
                CameraComponent const* camera = ManagerOf<CameraComponentManager>(*read).Get(read->FindEntity(owner));
                ASSERT_NE(camera, nullptr);
                // The record held 77. The default 1000 shows that the component was created but
                // took nothing from the refused record.
                EXPECT_EQ(camera->farZ, 1000.0f) << version;
            }
        }
    }
}

} // namespace
} // namespace engine::render::testing
