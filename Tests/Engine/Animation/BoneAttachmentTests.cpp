// Bone attachments on a turning rig: where they land, in which order, which
// animator they find and what they say when they cannot follow.
#include "Engine/Animation/BoneAttachmentComponent.h"
#include "Foundation/Core/Math/Transform.h"
#include "Support/IkWorld.h"
#include "Support/LogCapture.h"

#include <cmath>
#include <vector>
#include <gtest/gtest.h>

namespace engine::animation::testing
{
namespace
{

using foundation::testing::LogCapture;

// The leg rig's hips turned a quarter about Z: the Knee's model position
// is then (0.5, 1, 0.05) and the Hand, on another branch, stays at (0.5, 1, 0).
struct AttachWorld
{
    IkWorld world;
    AttachWorld()
    {
        core::Transform placed;
        placed.position = {10, 0, 0};
        world.scene->SetLocalTransform(world.body, placed);
        world.Animator().clip.SetDirect(Turn(1.5707964f, 1.0f, false));
    }
    BoneAttachmentComponent& Attach(EntityHandle entity, char const* bone)
    {
        BoneAttachmentComponent& c = ManagerOf<BoneAttachmentComponentManager>(*world.scene).Add(entity);
        c.bone = U8(bone);
        return c;
    }
    BoneAttachmentComponent& Of(EntityHandle entity)
    {
        return *ManagerOf<BoneAttachmentComponentManager>(*world.scene).Get(entity);
    }
    EntityHandle Child(EntityHandle parent, char8_t const* name)
    {
        EntityHandle const child = world.scene->CreateEntity(name);
        if (!parent.IsNull())
            world.scene->SetParent(child, parent);
        return child;
    }
    core::Float3 World(EntityHandle entity)
    {
        core::Float4x4 const m = world.scene->ComposeWorldMatrix(entity);
        return {m.m[12], m.m[13], m.m[14]};
    }
};

void ExpectAt(core::Float3 got, core::Float3 want, char const* what)
{
    SCOPED_TRACE(what);
    EXPECT_NEAR(got.x, want.x, 1e-4f);
    EXPECT_NEAR(got.y, want.y, 1e-4f);
    EXPECT_NEAR(got.z, want.z, 1e-4f);
}

TEST(BoneAttachment, UpperAttachmentsMoveBeforeTheLowerOnesRidingThem)
{
    AttachWorld w;
    EntityHandle const hat = w.Child(w.world.body, u8"hat");
    EntityHandle const feather = w.Child(hat, u8"feather");
    // The lower one comes first in the manager's own order.
    w.Attach(feather, "Hand");
    w.Attach(hat, "Knee");
    // Each frame while the hat still moves, the feather lands on the hand.
    for (int frame = 0; frame < 3; ++frame)
    {
        w.world.Run(1, 0.4f);
        EXPECT_EQ(w.Of(hat).status, BoneAttachmentStatus::Following);
        ExpectAt(w.World(feather), {10.5f, 1.0f, 0.0f}, "feather on the hand, placed under the moved hat");
    }
    ExpectAt(w.World(hat), {10.5f, 1.0f, 0.05f}, "hat on the turned knee");
}

// More attachments a depth than are placed together, each with a lower
// one riding it, the first lower ones on the last upper ones: every one
// lands on its bone.
TEST(BoneAttachment, ManySiblingsAndTheOnesRidingThemLandOnTheirBones)
{
    AttachWorld w;
    struct Riding
    {
        EntityHandle upper;
        EntityHandle lower;
        bool onKnee;
    };
    std::vector<Riding> placed;
    for (int i = 0; i < 7; ++i)
    {
        Riding r{w.Child(w.world.body, u8"hat"), {}, i % 3 != 1};
        r.lower = w.Child(r.upper, u8"feather");
        placed.push_back(r);
    }
    for (auto r = placed.rbegin(); r != placed.rend(); ++r)
        w.Attach(r->lower, "Hand");
    for (Riding const& r : placed)
        w.Attach(r.upper, r.onKnee ? "Knee" : "Hand");
    for (int frame = 0; frame < 3; ++frame)
    {
        w.world.Run(1, 0.4f);
        for (Riding const& r : placed)
            ExpectAt(w.World(r.lower), {10.5f, 1.0f, 0.0f}, "feather on the hand");
    }
    for (Riding const& r : placed)
        ExpectAt(w.World(r.upper), {10.5f, 1.0f, r.onKnee ? 0.05f : 0.0f}, "hat on its bone");
}

// Right under a turned and scaled animator the local transform is the
// bone's own model transform: the knee at (0.5, 1, 0.05), turned a quarter
// about Z, and the world one that carried through the body.
TEST(BoneAttachment, UnderItsAnimatorItsLocalTransformIsTheBonesModelOne)
{
    AttachWorld w;
    core::Transform placed;
    placed.position = {10, 0, 0};
    placed.rotation = core::Quaternion::FromAxisAngle(core::Float3::UnitY, 1.5707964f);
    placed.scale = {2, 2, 2};
    w.world.scene->SetLocalTransform(w.world.body, placed);
    EntityHandle const hat = w.Child(w.world.body, u8"hat");
    w.Attach(hat, "Knee");
    w.world.Run(3, 0.4f);
    core::Transform const local = w.world.scene->GetLocalTransform(hat);
    ExpectAt(local.position, {0.5f, 1.0f, 0.05f}, "the knee in the body's space");
    ExpectAt(local.scale, {1.0f, 1.0f, 1.0f}, "no scale of its own");
    EXPECT_NEAR(std::fabs(local.rotation.z), std::sqrt(0.5f), 1e-4f);
    EXPECT_NEAR(std::fabs(local.rotation.w), std::sqrt(0.5f), 1e-4f);
    // A quarter about +Y takes (x, y, z) to (z, y, -x); then twice as far.
    ExpectAt(w.World(hat), {10.1f, 2.0f, -1.0f}, "through the turned, doubled body");
}

TEST(BoneAttachment, ASiblingSeesTheMeshThatTheOneBeforeItMoved)
{
    AttachWorld w;
    // The animator poses a mesh riding the hat, so each frame the hat moves
    // the mesh that the badge, at the same depth, is placed against.
    EntityHandle const hat = w.Child(w.world.body, u8"hat");
    EntityHandle const mesh = w.Child(hat, u8"mesh");
    EntityHandle const badge = w.Child(w.world.body, u8"badge");
    w.world.Animator().meshEntities.PushBack(fscene::EntityRef(w.world.scene->GetEntityId(mesh)));
    w.Attach(hat, "Knee");
    w.Attach(badge, "Hand");
    w.world.Run(3, 0.5f);
    for (int frame = 0; frame < 3; ++frame)
    {
        core::Float3 const before = w.World(mesh);
        w.world.Run(1, 0.5f);
        core::Float3 const after = w.World(mesh);
        EXPECT_GT(core::Length(after - before), 0.5f) << "the hat moved the mesh";
        ExpectAt(w.World(badge), core::TransformPoint(core::Float3{0.5f, 1.0f, 0.0f}, w.world.scene->ComposeWorldMatrix(mesh)),
                 "badge on the hand of the mesh where the hat left it");
    }
}

// Children of one parent share the animator found above it, but one found
// below an attachment is its own: a sibling with nothing below finds none.
TEST(BoneAttachment, SiblingsShareTheAnimatorAboveTheirParentOnly)
{
    AttachWorld w;
    EntityHandle const group = w.Child(w.world.body, u8"group");
    EntityHandle const first = w.Child(group, u8"first");
    EntityHandle const second = w.Child(group, u8"second");
    w.Attach(first, "Knee");
    w.Attach(second, "Knee");

    EntityHandle const loose = w.Child({}, u8"loose");
    EntityHandle const carrier = w.Child(loose, u8"carrier");
    EntityHandle const bare = w.Child(loose, u8"bare");
    EntityHandle const model = w.Child(carrier, u8"model");
    AddMesh(*w.world.scene, model);
    ManagerOf<SkeletalAnimationComponentManager>(*w.world.scene).Add(model).skeleton.SetDirect(w.world.skeleton);
    w.Attach(carrier, "Knee");
    w.Attach(bare, "Knee");

    w.world.Run(3, 0.4f);
    for (EntityHandle const sibling : {first, second})
    {
        EXPECT_EQ(w.Of(sibling).status, BoneAttachmentStatus::Following);
        ExpectAt(w.World(sibling), {10.5f, 1.0f, 0.05f}, "on the body's turned knee");
    }
    EXPECT_EQ(w.Of(carrier).status, BoneAttachmentStatus::Following) << "its animator lies below it";
    EXPECT_EQ(w.Of(bare).status, BoneAttachmentStatus::NoAnimator) << "nothing at, above or below it";
}

TEST(BoneAttachment, WithoutAParentItsLocalTransformIsTheWorldOne)
{
    AttachWorld w;
    // The animator is below the attachment and poses a mesh elsewhere.
    EntityHandle const rider = w.Child({}, u8"rider");
    EntityHandle const rig = w.Child(rider, u8"rig");
    auto& animators = ManagerOf<SkeletalAnimationComponentManager>(*w.world.scene);
    SkeletalAnimationComponent& animator = animators.Add(rig);
    animator.skeleton.SetDirect(w.world.skeleton);
    animator.clip.SetDirect(Turn(1.5707964f, 1.0f, false));
    animator.meshEntities.PushBack(fscene::EntityRef(w.world.scene->GetEntityId(w.world.body)));
    w.Attach(rider, "Knee");
    w.world.Run(3, 0.5f);
    ExpectAt(w.world.scene->GetLocalTransform(rider).position, {10.5f, 1.0f, 0.05f}, "local is world");
}

TEST(BoneAttachment, KeepsItsBoneUntilTheSkeletonChangesAndFollowsWhileInactive)
{
    AttachWorld w;
    EntityHandle const hat = w.Child(w.world.body, u8"hat");
    BoneAttachmentComponent& c = w.Attach(hat, "Knee");
    w.world.Run(3, 0.5f);
    c.bone = U8("Hand");
    w.world.Run(1, 0.5f);
    ExpectAt(w.World(hat), {10.5f, 1.0f, 0.05f}, "still on the knee");
    w.world.scene->SetActive(hat, false);
    core::Transform moved;
    moved.position = {20, 0, 0};
    w.world.scene->SetLocalTransform(w.world.body, moved);
    w.world.Animator().skeleton.SetDirect(LegRig());
    w.world.Run(3, 0.5f);
    ExpectAt(w.World(hat), {20.5f, 1.0f, 0.0f}, "inactive, on the hand of the new skeleton");
}

TEST(BoneAttachment, SaysWhyItIsOffOncePerChange)
{
    struct Case
    {
        char const* name;
        int setup;
        BoneAttachmentStatus status;
        char const* warning;
    };
    Case const cases[] = {
        {"alone", 0, BoneAttachmentStatus::NoAnimator, "no animator at, above or below it"},
        {"between", 1, BoneAttachmentStatus::NoAnimator, "several animators below it, none above"},
        {"lost", 2, BoneAttachmentStatus::BoneMissing, "its bone is not in the animator's skeleton"},
        {"early", 3, BoneAttachmentStatus::Waiting, nullptr},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        AttachWorld w;
        EntityHandle const entity = w.world.scene->CreateEntity(core::BasicStringView<char8_t>(
            reinterpret_cast<char8_t const*>(c.name), std::char_traits<char>::length(c.name)));
        char const* bone = "Knee";
        if (c.setup == 1)
            for (char8_t const* name : {u8"left", u8"right"})
                ManagerOf<SkeletalAnimationComponentManager>(*w.world.scene)
                    .Add(w.Child(entity, name))
                    .skeleton.SetDirect(w.world.skeleton);
        if (c.setup == 2)
        {
            w.world.scene->SetParent(entity, w.world.body);
            bone = "Nope";
        }
        if (c.setup == 3)
            ManagerOf<SkeletalAnimationComponentManager>(*w.world.scene).Add(w.Child(entity, u8"unposed"));
        w.Attach(entity, bone);
        LogCapture log;
        w.world.Run(3, 0.5f);
        EXPECT_EQ(w.Of(entity).status, c.status);
        std::vector<std::string> want;
        if (c.warning != nullptr)
            want.push_back(std::string("bone attachment on '") + c.name + "' is off: " + c.warning);
        EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Animation"), want);
    }
}

TEST(BoneAttachment, ReportsAgainAfterFollowingInBetween)
{
    AttachWorld w;
    EntityHandle const hat = w.Child(w.world.body, u8"hat");
    BoneAttachmentComponent& c = w.Attach(hat, "Nope");
    LogCapture log;
    w.world.Run(2, 0.5f);
    c.bone = U8("Knee");
    w.world.Animator().skeleton.SetDirect(LegRig());
    w.world.Run(2, 0.5f);
    EXPECT_EQ(c.status, BoneAttachmentStatus::Following);
    c.bone = U8("Nope");
    w.world.Animator().skeleton.SetDirect(LegRig());
    w.world.Run(2, 0.5f);
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Animation").size(), 2u);
}

} // namespace
} // namespace engine::animation::testing
