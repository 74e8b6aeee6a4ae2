// Bone attachments on a turning rig: where they land, in which order, which
// animator they find and what they say when they cannot follow.
#include "Engine/Animation/BoneAttachmentComponent.h"
#include "Foundation/Core/Math/Transform.h"
#include "Support/IkWorld.h"
#include "Support/LogCapture.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>
#include <gtest/gtest.h>

namespace engine::animation::testing
{
namespace
{

using core::usize;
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

// A character kept in centimetres (its entity scaled by 0.01 or less) is far
// from singular: right under it and under a plain entity below it the
// attachment lands on the knee, carried through the turned, shrunken body.
TEST(BoneAttachment, UnderAnAnimatorKeptInCentimetresItLandsOnItsBone)
{
    for (float const s : {0.01f, 0.005f})
    {
        SCOPED_TRACE(::testing::Message() << "body scale " << s);
        AttachWorld w;
        core::Transform placed;
        placed.position = {10, 0, 0};
        placed.rotation = core::Quaternion::FromAxisAngle(core::Float3::UnitY, 1.5707964f);
        placed.scale = {s, s, s};
        w.world.scene->SetLocalTransform(w.world.body, placed);
        EntityHandle const hat = w.Child(w.world.body, u8"hat");
        EntityHandle const pin = w.Child(w.Child(w.world.body, u8"group"), u8"pin");
        w.Attach(hat, "Knee");
        w.Attach(pin, "Knee");
        w.world.Run(3, 0.4f);
        ExpectAt(w.world.scene->GetLocalTransform(hat).position, {0.5f, 1.0f, 0.05f}, "the knee in the body's space");
        // A quarter about +Y takes (x, y, z) to (z, y, -x); then s as far.
        core::Float3 const knee{10.0f + 0.05f * s, s, -0.5f * s};
        ExpectAt(w.World(hat), knee, "right under the body");
        ExpectAt(w.World(pin), knee, "under a plain entity");
        ExpectAt(w.world.scene->GetLocalTransform(pin).scale, {1.0f, 1.0f, 1.0f}, "no scale of its own");
    }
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

// Row-vector 4x4 matrices in double, translation in the last row, as the
// scene composes a child's world as local × parent world.
struct Ref
{
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

Ref operator*(Ref const& a, Ref const& b)
{
    Ref out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.m[4 * r + k] * b.m[4 * k + c];
            out.m[4 * r + c] = sum;
        }
    return out;
}

// Scale s, then a turn about a unit axis (Rodrigues, right-handed), then a move.
Ref Placed(double s, double ax, double ay, double az, double radians, double tx, double ty, double tz)
{
    double const c = std::cos(radians), n = std::sin(radians), t = 1 - c;
    // Column-vector rotation R; the row-vector form holds its transpose.
    double const rot[9] = {t * ax * ax + c,      t * ax * ay - n * az, t * ax * az + n * ay,
                           t * ax * ay + n * az, t * ay * ay + c,      t * ay * az - n * ax,
                           t * ax * az - n * ay, t * ay * az + n * ax, t * az * az + c};
    Ref out;
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            out.m[4 * r + col] = s * rot[3 * col + r];
    out.m[12] = tx, out.m[13] = ty, out.m[14] = tz;
    return out;
}

// An affine inverse: the 3x3 block by cofactors, then the move undone.
Ref Inverted(Ref const& a)
{
    double const* m = a.m;
    double const c00 = m[5] * m[10] - m[6] * m[9], c01 = m[6] * m[8] - m[4] * m[10], c02 = m[4] * m[9] - m[5] * m[8];
    double const det = m[0] * c00 + m[1] * c01 + m[2] * c02;
    Ref out;
    out.m[0] = c00 / det, out.m[1] = (m[2] * m[9] - m[1] * m[10]) / det, out.m[2] = (m[1] * m[6] - m[2] * m[5]) / det;
    out.m[4] = c01 / det, out.m[5] = (m[0] * m[10] - m[2] * m[8]) / det, out.m[6] = (m[2] * m[4] - m[0] * m[6]) / det;
    out.m[8] = c02 / det, out.m[9] = (m[1] * m[8] - m[0] * m[9]) / det, out.m[10] = (m[0] * m[5] - m[1] * m[4]) / det;
    for (int c = 0; c < 3; ++c)
        out.m[12 + c] = -(m[12] * out.m[c] + m[13] * out.m[4 + c] + m[14] * out.m[8 + c]);
    return out;
}

// The leg rig's bones in model space with the hips turned by `radians`
// about Z around their own origin (0, 1, 0); Hand and Root do not turn.
Ref BoneModel(char const* bone, double radians)
{
    struct Bind
    {
        char const* name;
        double x, y, z;
        bool turns;
    };
    static Bind const binds[] = {{"Knee", 0, 0.5, 0.05, true}, {"Foot", 0, 0.05, 0, true},
                                 {"Toe", 0, 0.05, 0.1, true},  {"Side", 0.2, 1, 0, true},
                                 {"Hand", 0.5, 1, 0, false},   {"Hips", 0, 1, 0, true}};
    for (Bind const& b : binds)
        if (std::string(b.name) == bone)
        {
            double const angle = b.turns ? radians : 0.0;
            double const c = std::cos(angle), n = std::sin(angle);
            double const dx = b.x, dy = b.y - 1;
            return Placed(1, 0, 0, 1, angle, c * dx - n * dy, 1 + n * dx + c * dy, b.z);
        }
    ADD_FAILURE() << "no bind for " << bone;
    return {};
}

Ref RefOf(core::Transform const& t)
{
    core::Float4x4 const m = t.ToMatrix();
    Ref out;
    for (int i = 0; i < 16; ++i)
        out.m[i] = m.m[i];
    return out;
}

// Attachments nested several deep under a turned, doubled body, some under
// plain entities, one inactive; between frames of a turning clip some are
// moved to other parents, lose their component, are destroyed or newly
// attached. Every world matrix is checked against the bone's model matrix
// times the body's world matrix (an attachment) or the kept local matrix
// times the parent's (anything else), worked out in double.
TEST(BoneAttachment, NestedRigsLandOnTheirBonesWhileEditedBetweenFrames)
{
    enum class Edit
    {
        None,
        Reparent,
        Detach,
        Destroy,
        Attach,
    };
    struct Node
    {
        char const* name;
        int parent; // -1: the body, -2: the second body
        char const* bone; // null: plain
        Ref local; // of a plain one
    };
    struct Change
    {
        int frame;
        Edit edit;
        int node;
        int to; // Reparent: the new parent (-1 the body, -2 the second); Attach: ignored
        char const* bone;
    };
    struct Rig
    {
        char const* name;
        std::vector<Node> nodes;
        std::vector<Change> changes;
        int inactive;
    };
    Ref const offset = Placed(1, 1, 0, 0, 0.3, 0.2, -0.1, 0.4);
    Ref const halved = Placed(0.5, 0, 1, 0, -0.9, 1, 0, 0);
    double const quarter = 1.5707963267948966;
    std::vector<Rig> const rigs = {
        {"four deep",
         {{"hat", -1, "Knee", {}}, {"feather", 0, "Hand", {}}, {"pin", 1, "Toe", {}}, {"tip", 2, "Foot", {}}},
         {},
         -1},
        {"under plain ones",
         {{"group", -1, nullptr, offset}, {"badge", 0, "Side", {}}, {"brim", 1, nullptr, halved},
          {"pin", 2, "Toe", {}}, {"loose", 3, nullptr, offset}},
         {},
         1},
        {"moved between frames",
         {{"hat", -1, "Knee", {}}, {"feather", 0, "Hand", {}}, {"group", -1, nullptr, halved}, {"pin", 1, "Toe", {}}},
         {{2, Edit::Reparent, 3, 2, nullptr}, {3, Edit::Reparent, 1, 3, nullptr}, {5, Edit::Reparent, 3, -1, nullptr}},
         0},
        {"detached, destroyed and attached between frames",
         {{"hat", -1, "Knee", {}},
          {"feather", 0, "Hand", {}},
          {"pin", 1, "Toe", {}},
          {"spare", -1, "Side", {}},
          {"late", 3, nullptr, offset}},
         {{2, Edit::Detach, 1, 0, nullptr}, {3, Edit::Destroy, 3, 0, nullptr}, {4, Edit::Attach, 1, 0, "Foot"}},
         2},
        {"two animators, their attachments interleaved",
         {{"hat", -1, "Knee", {}},
          {"cap", -2, "Knee", {}},
          {"badge", -1, "Side", {}},
          {"glove", -2, "Hand", {}},
          {"pin", 2, "Toe", {}},
          {"tag", 1, "Foot", {}}},
         {{3, Edit::Reparent, 4, 3, nullptr}},
         -1},
    };
    float const dt = 0.25f;
    for (Rig const& rig : rigs)
    {
        SCOPED_TRACE(rig.name);
        AttachWorld w;
        fscene::Scene& scene = *w.world.scene;
        auto& manager = ManagerOf<BoneAttachmentComponentManager>(scene);
        // A turned, doubled body; the clip turns the hips a quarter in a second.
        core::Transform body;
        body.position = {3, -1, 2};
        body.rotation = core::Quaternion::FromAxisAngle(core::Float3::UnitY, 0.7f);
        body.scale = {2, 2, 2};
        scene.SetLocalTransform(w.world.body, body);
        w.world.Animator().clip.SetDirect(Turn(float(quarter), 1.0f, false));
        Ref const bodyWorld = RefOf(body);
        // A second one turning its hips the other way.
        EntityHandle const second = w.Child({}, u8"second");
        AddMesh(scene, second);
        core::Transform secondBody;
        secondBody.position = {-4, 0, 1};
        scene.SetLocalTransform(second, secondBody);
        SkeletalAnimationComponent& secondAnimator = ManagerOf<SkeletalAnimationComponentManager>(scene).Add(second);
        secondAnimator.skeleton.SetDirect(w.world.skeleton);
        secondAnimator.clip.SetDirect(Turn(-float(quarter), 1.0f, false));
        Ref const secondWorld = RefOf(secondBody);
        auto const bodyOf = [&](int parent) { return parent == -1 ? w.world.body : parent == -2 ? second : EntityHandle(); };

        std::vector<EntityHandle> entities;
        std::vector<int> parents;
        std::vector<char const*> bones;
        std::vector<Ref> locals;
        std::vector<bool> alive;
        for (Node const& node : rig.nodes)
        {
            EntityHandle const parent = node.parent < 0 ? bodyOf(node.parent) : entities[usize(node.parent)];
            EntityHandle const entity = w.Child(parent, reinterpret_cast<char8_t const*>(node.name));
            if (node.bone != nullptr)
                w.Attach(entity, node.bone);
            else
            {
                core::Float4x4 local;
                for (int i = 0; i < 16; ++i)
                    local.m[i] = float(node.local.m[i]);
                scene.SetLocalTransform(entity, core::Transform::FromMatrix(local));
            }
            entities.push_back(entity);
            parents.push_back(node.parent);
            bones.push_back(node.bone);
            locals.push_back(node.local);
            alive.push_back(true);
        }
        if (rig.inactive >= 0)
            scene.SetActive(entities[usize(rig.inactive)], false);

        std::vector<Ref> worlds(rig.nodes.size());
        for (int frame = 1; frame <= 6; ++frame)
        {
            for (Change const& change : rig.changes)
            {
                if (change.frame != frame)
                    continue;
                usize const n = usize(change.node);
                if (change.edit == Edit::Reparent)
                {
                    scene.SetParent(entities[n], change.to < 0 ? bodyOf(change.to) : entities[usize(change.to)]);
                    // A plain one keeps its local transform.
                    parents[n] = change.to;
                }
                else if (change.edit == Edit::Detach)
                {
                    manager.RemoveComponent(entities[n]);
                    Ref const parentWorld = parents[n] == -1   ? bodyWorld
                                            : parents[n] == -2 ? secondWorld
                                                               : worlds[usize(parents[n])];
                    locals[n] = worlds[n] * Inverted(parentWorld);
                    bones[n] = nullptr;
                }
                else if (change.edit == Edit::Destroy)
                {
                    scene.DestroyEntity(entities[n]);
                    for (usize i = 0; i < entities.size(); ++i)
                        for (int up = int(i); up >= 0; up = parents[usize(up)])
                            if (usize(up) == n)
                                alive[i] = false;
                }
                else if (change.edit == Edit::Attach)
                {
                    w.Attach(entities[n], change.bone);
                    bones[n] = change.bone;
                }
            }
            w.world.Run(1, dt);
            // Posed at the clip time reached by this frame's step.
            double const radians = quarter * std::min(1.0, double(frame) * double(dt));
            // Parents before children: resolved in rounds.
            std::vector<bool> done(rig.nodes.size(), false);
            for (usize round = 0; round < rig.nodes.size(); ++round)
                for (usize i = 0; i < rig.nodes.size(); ++i)
                {
                    if (done[i] || (parents[i] >= 0 && !done[usize(parents[i])]))
                        continue;
                    Ref const parentWorld = parents[i] == -1   ? bodyWorld
                                            : parents[i] == -2 ? secondWorld
                                                               : worlds[usize(parents[i])];
                    // The animator is the body at the top of its chain.
                    int top = int(i);
                    while (parents[usize(top)] >= 0)
                        top = parents[usize(top)];
                    bool const onSecond = parents[usize(top)] == -2;
                    worlds[i] = bones[i] == nullptr ? locals[i] * parentWorld
                                : onSecond ? BoneModel(bones[i], -radians) * secondWorld
                                           : BoneModel(bones[i], radians) * bodyWorld;
                    done[i] = true;
                }
            for (usize i = 0; i < rig.nodes.size(); ++i)
            {
                SCOPED_TRACE(std::string(rig.nodes[i].name) + " at frame " + std::to_string(frame));
                EXPECT_EQ(scene.IsValid(entities[i]), bool(alive[i]));
                if (!alive[i])
                    continue;
                if (bones[i] != nullptr)
                {
                    EXPECT_EQ(w.Of(entities[i]).status, BoneAttachmentStatus::Following);
                }
                core::Float4x4 const got = scene.ComposeWorldMatrix(entities[i]);
                for (int e = 0; e < 16; ++e)
                    EXPECT_NEAR(got.m[e], worlds[i].m[e], 2e-5 * 8) << "element " << e;
            }
        }
    }
}

} // namespace
} // namespace engine::animation::testing
