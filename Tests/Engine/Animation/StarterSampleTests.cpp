// The Starter sample's animated columns: its skeleton, clips and graph load
// from their envelopes through the animation domain's modules, and Bender's
// palette half a second in is glm's product of the clip's sampled poses; in
// the Start scene Bender's top reaches the Target cube and Dancer aims at it.
#define GLM_ENABLE_EXPERIMENTAL
#include "Engine/Animation/BoneAttachmentComponent.h"
#include "Engine/Render/InstancedMeshComponent.h"
#include "Engine/Render/LightComponent.h"
#include "Foundation/Animation/AnimationGraph.h"
#include "Foundation/Animation/ClipSampling.h"
#include "Foundation/Content/ContentDatabase.h"
#include "Foundation/Resource/ResourceManager.h"
#include "Foundation/Scene/Resource/SceneAsset.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Foundation/Scene/Resource/Support/SceneFiles.h"
#include "Support/IkWorld.h"
#include "Support/CookedAssets.h"
#include "Support/StdText.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>
#include <gtest/gtest.h>

namespace engine::animation::testing
{
namespace
{

// A bad string is reported with EXPECT, since ASSERT cannot be used in a function that returns a
// value. The test then carries on with whatever the id holds.
core::Guid Id(char const* text)
{
    core::Guid id;
    EXPECT_TRUE(core::Guid::TryParse(foundation::testing::View(text), id));
    return id;
}

// The file system goes out through the parameter because the database is built on a reference to
// it. Callers declare files before the loader, so it is destroyed after the loader.
std::unique_ptr<foundation::content::ContentDatabase> SampleContent(
    std::unique_ptr<foundation::vfs::NativeFileSystem>& files)
{
    // Without the variable the path is relative to the working directory, so the tests then have
    // to be run from the source root.
    char const* root = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
    std::string const folder = std::string(root != nullptr ? root : ".") + "/Samples/Starter/Content";
    files = std::make_unique<foundation::vfs::NativeFileSystem>(foundation::testing::View(folder),
                                                                core::DefaultAllocator());
    // Types are registered for all modules of the animation domain, even when a test gives its
    // loader only the first one.
    for (foundation::resource::ResourceModule const* module : AnimationDomain().resources)
        module->RegisterTypes();
    return std::make_unique<foundation::content::ContentDatabase>(
        core::DefaultAllocator(), *files, foundation::xml::XmlSerializerFactory(), u8".xasset");
}

// Binary mode keeps the bytes unchanged on platforms that translate line ends. A file that cannot
// be opened gives an empty string and no error here, so callers check the result of reading the
// scene.
std::string StartSceneBytes()
{
    char const* root = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
    std::ifstream file(std::string(root != nullptr ? root : ".") + "/Samples/Starter/Content/Scenes/Start.scene.data",
                       std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// glm multiplies column vectors, so the rightmost factor acts first: scale, then rotation, then
// translation. The glm::quat constructor takes w before x, y and z.
glm::mat4 Local(core::Transform const& t)
{
    return glm::translate(glm::mat4(1.0f), {t.position.x, t.position.y, t.position.z}) *
           glm::mat4_cast(glm::quat(t.rotation.w, t.rotation.x, t.rotation.y, t.rotation.z)) *
           glm::scale(glm::mat4(1.0f), {t.scale.x, t.scale.y, t.scale.z});
}

// The palette is computed a second time with glm from the sampled clip, so an error in the
// engine's own matrix order or bind inverse cannot cancel itself out.
TEST(StarterSample, BendersPaletteHalfASecondInIsTheProductOfItsSampledPoses)
{
    std::unique_ptr<foundation::vfs::NativeFileSystem> files;
    // SampleContent fills files while the loader is being constructed.
    foundation::testing::AssetLoader loader(SampleContent(files), {AnimationDomain().resources[0]},
                                            foundation::resource::ResourceServiceTable());
    std::unique_ptr<fscene::Scene> scene = MakeAnimationScene();
    EntityHandle const bender = scene->CreateEntity(u8"Bender");
    AddMesh(*scene, bender);
    SkeletalAnimationComponent& c = ManagerOf<SkeletalAnimationComponentManager>(*scene).Add(bender);
    c.skeleton.SetGuid(Id("53c6161a-bfd2-4b13-b35b-0501ebf2ff32"));
    c.clip.SetGuid(Id("25c1decd-e9dc-46bf-a8ce-ef2e3c39a6fa"));
    // Has to follow the SetGuid calls, as it resolves the ids the component carries at this point;
    // Get is read only afterwards.
    fscene::ResolveSceneResources(*scene, loader.manager);
    fanim::Skeleton* skeleton = c.skeleton.Get();
    fanim::AnimationClip* clip = c.clip.Get();
    ASSERT_NE(skeleton, nullptr);
    ASSERT_NE(clip, nullptr);
    std::vector<std::string> names;
    for (fanim::Bone const& bone : skeleton->Bones())
        names.push_back(foundation::testing::Text(bone.name));
    // The order matters as well as the names: a bone's index here is also its index in the
    // palette, so Upper is matrix 3.
    EXPECT_EQ(names, (std::vector<std::string>{"Root", "Lower", "Middle", "Upper"}));
    EXPECT_EQ(clip->duration, 2.0f);
    EXPECT_TRUE(clip->isLooping);

    // A single step of 0.5 s from the start, matching the time given to SampleClip below.
    scene->Update(0.5f);
    std::vector<core::Float4x4> const palette = PaletteOf(ManagerOf<SkeletalAnimationComponentManager>(*scene), bender);
    ASSERT_EQ(palette.size(), 4u);

    std::vector<core::Transform> pose(4);
    // The pose buffer holds four transforms, one for each of the bones named above.
    fanim::SampleClip(*clip, *skeleton, 0.5f, {pose.data(), pose.size()});
    std::vector<glm::mat4> model(4), bind(4);
    // Builds model and bind matrices in one pass. This needs each parent to come before its
    // children in the bone list, because model[parent] and bind[parent] are read as already
    // finished. A negative parent marks a root, which starts from identity.
    for (std::size_t i = 0; i < 4; ++i)
    {
        int const parent = skeleton->Bones()[i].parent;
        glm::mat4 const up = parent < 0 ? glm::mat4(1.0f) : model[std::size_t(parent)];
        glm::mat4 const bindUp = parent < 0 ? glm::mat4(1.0f) : bind[std::size_t(parent)];
        model[i] = up * Local(pose[i]);
        bind[i] = bindUp * Local(skeleton->Bones()[i].localBind);
    }
    // Guards against a trivial pass: if the clip did not move the bones, both sides would be
    // identity and would agree.
    bool bent = false;
    for (std::size_t i = 0; i < 4; ++i)
    {
        // The inverse bind takes a vertex from model space into the bone's space, and the posed
        // matrix brings it back. A bone still in its bind pose therefore gives identity.
        glm::mat4 const expected = model[i] * glm::inverse(bind[i]);
        // For example, r = 3 and col = 0 compare m[12] with expected[3][0], the x translation on
        // both sides.
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 4; ++col)
            {
                // Row vectors: the engine's (r, c) is glm's column r, row c.
                EXPECT_NEAR(palette[i].m[4 * r + col], expected[r][col], 1e-5f) << "bone " << i << " " << r << col;
                // The entry counts as bent when it differs from identity by more than 0.05; one
                // such entry in the four matrices is enough.
                bent = bent || std::abs(expected[r][col] - (r == col ? 1.0f : 0.0f)) > 0.05f;
            }
    }
    EXPECT_TRUE(bent) << "the sway has bent the column half a second in";
}

// Checks what the loaded graph contains without playing it: one parameter at index 0 with a
// default of 0.5, one layer, and two clips held.
TEST(StarterSample, DancersGraphBlendsSwayAndLeanOnLean)
{
    std::unique_ptr<foundation::vfs::NativeFileSystem> files;
    foundation::testing::AssetLoader loader(SampleContent(files), {AnimationDomain().resources[0]},
                                            foundation::resource::ResourceServiceTable());
    foundation::resource::Ref<fanim::AnimationGraph> graph(Id("94225657-4ea1-49a1-93b1-f770076d7c19"));
    // The reference carries only an id until it is bound to the loader's manager, so Get is
    // checked after this.
    graph.Bind(loader.manager);
    ASSERT_NE(graph.Get(), nullptr);
    ASSERT_EQ(graph.Get()->Parameters().Size(), 1u);
    EXPECT_EQ(graph.Get()->Parameters()[0].floatValue, 0.5f);
    EXPECT_EQ(graph.Get()->FindParameter(u8"Lean"), 0);
    ASSERT_EQ(graph.Get()->Layers().Size(), 1u);
    EXPECT_EQ(graph.Get()->HeldClipCount(), 2u);
}

// Runs the whole scene for one second and compares the animated target, the two IK solvers and the
// bone attachment in world space. The order is fixed: read the scene, resolve its resources, look
// up the entities, then update.
TEST(StarterSample, InTheStartSceneBendersTopReachesTheMovingTargetWearingItsHatAndDancerAimsAtIt)
{
    std::unique_ptr<foundation::vfs::NativeFileSystem> files;
    foundation::testing::AssetLoader loader(SampleContent(files), {AnimationDomain().resources[0], AnimationDomain().resources[1]},
                                            foundation::resource::ResourceServiceTable());
    std::unique_ptr<fscene::Scene> scene = MakeAnimationScene();
    ASSERT_EQ(fscene::testing::ReadSceneBytes(StartSceneBytes(), *scene), core::ErrorCode::Ok);
    fscene::ResolveSceneResources(*scene, loader.manager);
    EntityHandle const bender = scene->FindEntityByName(u8"Bender");
    EntityHandle const dancer = scene->FindEntityByName(u8"Dancer");
    EntityHandle const target = scene->FindEntityByName(u8"Target");
    // The Target's property animator lifts it from 1.25 to 1.35 over 2 s and back.
    float const start = scene->GetLocalTransform(target).position.y;
    // Sixty steps make one second, half of the 2 s rise, so the height should be 1.25 + 0.1 / 2 =
    // 1.30. The tolerance of 0.002 is a little over two frames of movement, at about 0.0008 a
    // frame.
    for (int frame = 0; frame < 60; ++frame)
        scene->Update(1.0f / 60.0f);
    core::Float3 const lifted = scene->GetLocalTransform(target).position;
    EXPECT_EQ(start, 1.25f);
    EXPECT_NEAR(lifted.y, 1.30f, 0.002f) << "half way up a second in";
    EXPECT_EQ(lifted.x, 4.65f) << "only the height is keyed";
    EXPECT_EQ(lifted.z, 1.8f);
    // Read after the last update, so palette and target belong to the same frame; the reach check
    // below depends on that.
    std::vector<core::Float4x4> const palette = PaletteOf(ManagerOf<SkeletalAnimationComponentManager>(*scene), bender);
    ASSERT_EQ(palette.size(), 4u);
    // The Upper bone binds 1.5 up; its palette matrix carries it to the solved pose.
    core::Float3 const top =
        core::TransformPoint(core::TransformPoint({0, 1.5f, 0}, palette[3]), scene->ComposeWorldMatrix(bender));
    // Compared with the column's top in world space, since the palette alone works in Bender's
    // model space.
    core::Float3 const cube = fanim::ik::PositionOf(scene->ComposeWorldMatrix(target));
    // The chain Lower-Middle-Upper is one unit long.
    EXPECT_LE(core::Distance(top, cube), 0.001f) << top.x << " " << top.y << " " << top.z;
    // The Hat follows the Upper bone; its mesh sits 0.6 up the bone, on the column's top.
    core::Float3 const brim =
        core::TransformPoint(core::TransformPoint({0, 2.1f, 0}, palette[3]), scene->ComposeWorldMatrix(bender));
    // HatMesh is a separate entity from Hat, which carries the attachment. Its world matrix
    // therefore includes both the followed bone and the mesh's own offset: 1.5 + 0.6 = 2.1 up in
    // the bind pose.
    core::Float3 const hat = fanim::ik::PositionOf(scene->ComposeWorldMatrix(scene->FindEntityByName(u8"HatMesh")));
    EXPECT_LE(core::Distance(hat, brim), 0.001f) << hat.x << " " << hat.y << " " << hat.z;
    EXPECT_EQ(ManagerOf<BoneAttachmentComponentManager>(*scene).Get(scene->FindEntityByName(u8"Hat"))->status,
              BoneAttachmentStatus::Following);
    TwoBoneIkComponent const& leg = *ManagerOf<TwoBoneIkComponentManager>(*scene).Get(bender);
    EXPECT_TRUE(leg.debugDraw);
    // The solver's own verdict, checked beside the distance measured above so that the two must
    // agree.
    EXPECT_TRUE(leg.runtime.modifier->result.reached);
    AimIkComponent const& aim = *ManagerOf<AimIkComponentManager>(*scene).Get(dancer);
    // Running at full weight means that the aim result below is applied undiluted.
    EXPECT_EQ(aim.runtime.status, IkStatus::Running);
    EXPECT_EQ(aim.runtime.weight, 1.0f);
    EXPECT_EQ(aim.maxTurn, 60.0f);
    EXPECT_EQ(aim.maxTilt, 45.0f);
    // Solved and reached are separate flags, and both must hold here; the remaining error is
    // printed when the aim falls short.
    EXPECT_TRUE(aim.runtime.modifier->result.solved);
    EXPECT_TRUE(aim.runtime.modifier->result.reached) << aim.runtime.modifier->result.error;
}

// The Crowd's 16 columns take their poses from a pool of Sway and Lean at 8
// phases each, which the instanced skinning samples afresh every update:
// half a second later the pool, and so every column, has moved.
TEST(StarterSample, TheCrowdsPosePoolSwaysFromFrameToFrame)
{
    std::unique_ptr<foundation::vfs::NativeFileSystem> files;
    foundation::testing::AssetLoader loader(SampleContent(files), {AnimationDomain().resources[0], AnimationDomain().resources[1]},
                                            foundation::resource::ResourceServiceTable());
    std::unique_ptr<fscene::Scene> scene = MakeAnimationScene();
    // Added before the scene is read, since the Crowd's component is looked up in this manager
    // afterwards.
    scene->AddSystem<engine::render::InstancedMeshComponentManager>();
    ASSERT_EQ(fscene::testing::ReadSceneBytes(StartSceneBytes(), *scene), core::ErrorCode::Ok);
    fscene::ResolveSceneResources(*scene, loader.manager);
    EntityHandle const crowd = scene->FindEntityByName(u8"Crowd");
    engine::render::InstancedMeshComponent const* mesh =
        ManagerOf<engine::render::InstancedMeshComponentManager>(*scene).Get(crowd);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->instances.Size(), 16u);

    // Copies the current palette out as plain floats, 16 to a matrix. With no palette yet it
    // returns an empty vector, so the size checks below fail instead of a null pointer being read.
    auto pool = [&]
    {
        std::vector<float> values;
        if (mesh->skinningPalette != nullptr)
            for (core::u32 i = 0; i < mesh->skinningPoseCount * mesh->skinningBoneCount; ++i)
                values.insert(values.end(), mesh->skinningPalette[i].m, mesh->skinningPalette[i].m + 16);
        return values;
    };
    // One update comes first so that the pool has been filled before its counts and matrices are
    // read.
    scene->Update(1.0f / 60.0f);
    EXPECT_EQ(mesh->skinningPoseCount, 16u) << "two clips of eight poses";
    EXPECT_EQ(mesh->skinningPosesPerClip, 8u);
    EXPECT_EQ(mesh->skinningBoneCount, 4u);
    // Has to be a copy: the pool is read again through the same component after more updates.
    std::vector<float> const first = pool();
    // Thirty steps of 1/60 s are the half second between the two samples.
    for (int frame = 0; frame < 30; ++frame)
        scene->Update(1.0f / 60.0f);
    std::vector<float> const later = pool();
    // 16 poses of 4 bones with 16 floats each make 1024 values. Equal sizes are asserted because
    // the loop below indexes both vectors together.
    ASSERT_EQ(first.size(), 16u * 4u * 16u);
    ASSERT_EQ(later.size(), first.size());
    // Keeps the largest change of any single matrix element, so it does not matter which bone or
    // phase moved most between the samples.
    float moved = 0.0f;
    for (std::size_t i = 0; i < first.size(); ++i)
        moved = std::max(moved, std::abs(later[i] - first[i]));
    EXPECT_GT(moved, 0.02f) << "the columns sway between the two frames";
}

// The Lamp, the scene's sun, pulses between white and amber: its property
// animator ping-pongs the colour's green from 1 to 0.55 and its blue from 1
// to 0.25 over 2 s each way, and leaves red and alpha alone.
TEST(StarterSample, TheLampsColourPulsesBetweenWhiteAndAmber)
{
    std::unique_ptr<foundation::vfs::NativeFileSystem> files;
    foundation::testing::AssetLoader loader(SampleContent(files), {AnimationDomain().resources[0], AnimationDomain().resources[1]},
                                            foundation::resource::ResourceServiceTable());
    std::unique_ptr<fscene::Scene> scene = MakeAnimationScene();
    scene->AddSystem<engine::render::LightComponentManager>();
    ASSERT_EQ(fscene::testing::ReadSceneBytes(StartSceneBytes(), *scene), core::ErrorCode::Ok);
    fscene::ResolveSceneResources(*scene, loader.manager);
    // The pointer is kept through all the updates below, so each check reads the colour the
    // animator has just written.
    engine::render::LightComponent const* sun =
        ManagerOf<engine::render::LightComponentManager>(*scene).Get(scene->FindEntityByName(u8"Lamp"));
    ASSERT_NE(sun, nullptr);
    ASSERT_EQ(sun->type, foundation::render::LightType::Directional);
    // A time in seconds from the start of the scene, with the green and blue expected then. Half
    // way down, green is 1 - 0.45 / 2 = 0.775 and blue is 1 - 0.75 / 2 = 0.625.
    struct Moment
    {
        float seconds;
        float green;
        float blue;
    };
    // Half way, amber, half way back, white again, half way once more.
    Moment const moments[] = {{1.0f, 0.775f, 0.625f}, {2.0f, 0.55f, 0.25f}, {3.0f, 0.775f, 0.625f},
                              {4.0f, 1.0f, 1.0f}, {5.0f, 0.775f, 0.625f}};
    // Counts on across the moments, so each row only adds the frames still missing. The rows must
    // be in rising order of time, as the scene cannot be stepped back.
    int frames = 0;
    for (Moment const& moment : moments)
    {
        // Adding 0.5 rounds to the nearest frame instead of cutting off: 2 s gives 120.5, hence
        // 120 frames, of which 60 have already run.
        for (; frames < int(moment.seconds * 60.0f + 0.5f); ++frames)
            scene->Update(1.0f / 60.0f);
        SCOPED_TRACE(moment.seconds);
        // Red and alpha are compared exactly, because the animator must not write them at all.
        EXPECT_EQ(sun->color.r, 1.0f);
        EXPECT_NEAR(sun->color.g, moment.green, 0.005f);
        // Blue changes by 0.75 / 120 = 0.00625 a frame, more than the tolerance, so on the slopes
        // even a one-frame slip would show.
        EXPECT_NEAR(sun->color.b, moment.blue, 0.005f);
        EXPECT_EQ(sun->color.a, 1.0f);
    }
}

} // namespace
} // namespace engine::animation::testing
