// The bone hierarchy: look-ups, roots, children and the evaluation order,
// also for bad parents and cycles, and model and skinning matrices.
#include "AnimationRigs.h"

#include <gtest/gtest.h>

namespace foundation::animation
{
namespace
{

using rigs::BuildSkeleton;
using rigs::Ints;

TEST(Skeleton, BoneCountsBelowOneGiveAnEmptySkeletonThatWritesNothing)
{
    for (int count : {0, -3})
    {
        Skeleton skeleton(count);
        EXPECT_EQ(skeleton.BoneCount(), 0);
        EXPECT_EQ(skeleton.FindBone(u8"x"), -1);
        Float4x4 out[2] = {};
        // A marker value: the output has room for two matrices, but with no bones neither may be
        // touched.
        out[0].m[0] = 7.0f;
        skeleton.ComputeSkinningMatrices({}, {out, 2});
        EXPECT_EQ(out[0].m[0], 7.0f);
    }
    Skeleton three(3);
    // Bones get their index at construction, before any hierarchy is set up.
    EXPECT_EQ(three.Bones()[2].index, 2);
    EXPECT_EQ(three.GetBone(3), nullptr);
    EXPECT_EQ(three.GetBone(-1), nullptr);
    EXPECT_FALSE(three.InBounds(3));
    // No bone here was given a name, and still an empty name matches none of them.
    EXPECT_EQ(three.FindBone(u8""), -1);
}

TEST(Skeleton, ALaterBoneOfTheSameNameWinsAndEmptyNamesAreNotFound)
{
    // Bones 0 and 2 share a name and the higher index is found. Look-up is case-sensitive, and
    // bone 3's empty name cannot be looked up.
    core::RefPtr<Skeleton> const skeleton = BuildSkeleton({-1, 0, 0, 0}, {}, {"a", "b", "a", ""});
    EXPECT_EQ(skeleton->FindBone(u8"a"), 2);
    EXPECT_EQ(skeleton->FindBone(u8"b"), 1);
    EXPECT_EQ(skeleton->FindBone(u8"A"), -1);
    EXPECT_EQ(skeleton->FindBone(u8""), -1);
}

TEST(Skeleton, RootsChildrenAndOrderFollowTheParentsAndPlaceUnreachableBonesLast)
{
    struct Case
    {
        std::vector<int> parents;
        std::vector<int> roots;
        std::vector<int> order;
    };
    // The walk goes breadth first from the roots: in the first case bone 2 comes before bone 3,
    // the child of bone 1. A parent of 5 in a two-bone skeleton does not make bone 1 a root; like
    // bones in a cycle or their own parent, it is appended after the walk in index order. In the
    // last case the roots 0 and 3 come first, then the chain 2, 1, 4.
    Case const cases[] = {
        {{-1, 0, 0, 1}, {0}, {0, 1, 2, 3}},
        {{1, -1}, {1}, {1, 0}},
        {{-1, 5}, {0}, {0, 1}},
        {{1, 0, -1}, {2}, {2, 0, 1}},
        {{0, -1}, {1}, {1, 0}},
        {{-1, 2, 0, -1, 1}, {0, 3}, {0, 3, 2, 1, 4}},
    };
    for (Case const& c : cases)
    {
        core::RefPtr<Skeleton> const skeleton = BuildSkeleton(c.parents);
        EXPECT_EQ(Ints(skeleton->RootBones()), c.roots);
        EXPECT_EQ(Ints(skeleton->HierarchicalOrder()), c.order);
    }
    core::RefPtr<Skeleton> const tree = BuildSkeleton({-1, 0, 0, 1});
    EXPECT_EQ(Ints({tree->Bones()[0].children.Data(), tree->Bones()[0].children.Size()}), (std::vector<int>{1, 2}));
    core::RefPtr<Skeleton> const self = BuildSkeleton({0, -1});
    // A bone that is its own parent is listed as its own child, but it is no root, so the walk
    // never enters that loop.
    EXPECT_EQ(Ints({self->Bones()[0].children.Data(), self->Bones()[0].children.Size()}), (std::vector<int>{0}));
}

TEST(Skeleton, BonesOutsideTheWalkArePosedAgainstTheirRootParent)
{
    // Bones 0 and 1 are each other's parent; bone 3 has no bone 9.
    core::RefPtr<Skeleton> const skeleton =
        BuildSkeleton({1, 0, -1, 9}, {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}, {4, 0, 0}});
    // Element 13 is the y translation. Bone 2 is left out because it is a real root, so its result
    // must stay at y = 0.
    for (int bone : {0, 1, 3})
        skeleton->Bones()[usize(bone)].rootParent.m[13] = 10.0f;
    Float4x4 model[4];
    // Stale entries must not leak into the cycle's bones.
    for (Float4x4& m : model)
        m.m[12] = 1000.0f;
    // The empty pose span means the bind pose. Bone 0 gives (1, 0, 0) plus its root parent's y =
    // 10; using bone 1's stale matrix as its parent would show up as x near 1000.
    skeleton->ComputeWorldPoses({}, {model, 4});
    EXPECT_TRUE(rigs::Near(rigs::TranslationOf(model[0]), {1, 10, 0}));
    EXPECT_TRUE(rigs::Near(rigs::TranslationOf(model[1]), {0, 12, 0}));
    EXPECT_TRUE(rigs::Near(rigs::TranslationOf(model[2]), {0, 0, 3}));
    EXPECT_TRUE(rigs::Near(rigs::TranslationOf(model[3]), {4, 10, 0}));
}

TEST(Skeleton, AParentAfterItsChildIsComputedFirst)
{
    // Bone 0 hangs under bone 1. Going by index would read model[1] before it is written; parent
    // first gives (5, 0, 0) + (0, 1, 0).
    core::RefPtr<Skeleton> const skeleton = BuildSkeleton({1, -1}, {{0, 1, 0}, {5, 0, 0}});
    Float4x4 model[2];
    skeleton->ComputeWorldPoses({}, {model, 2});
    EXPECT_TRUE(rigs::Near(rigs::TranslationOf(model[0]), {5, 1, 0}));
}

TEST(Skeleton, SkinningMatricesAreTheModelMatricesOrIdentityInTheBindPose)
{
    core::RefPtr<Skeleton> const skeleton = BuildSkeleton({-1, 0, 1}, {{0, 1, 0}, {0, 2, 0}, {1, 0, 0}});
    skeleton->Bones()[1].localBind.rotation = Quaternion::FromAxisAngle(Float3::UnitZ, 0.7f);
    // The inverse bind matrices must be computed again after a change to localBind, or they would
    // still undo the unrotated bind pose and the products would not be the identity.
    skeleton->ComputeInverseBindPoses();
    std::vector<Transform> pose = rigs::BindPose(*skeleton);
    Float4x4 skinning[3];
    skeleton->ComputeSkinningMatrices({pose.data(), pose.size()}, {skinning, 3});
    for (Float4x4 const& m : skinning)
        EXPECT_TRUE(rigs::NearMatrix(m, Float4x4::Identity()));

    Float4x4 model[3];
    skeleton->ComputeWorldPoses({pose.data(), pose.size()}, {model, 3});
    for (Bone& bone : skeleton->Bones())
        bone.inverseBind = Float4x4::Identity();
    // With the inverse bind matrices set to identity, nothing is left in the product but the model
    // matrix.
    skeleton->ComputeSkinningMatrices({pose.data(), pose.size()}, {skinning, 3});
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(rigs::NearMatrix(skinning[i], model[i]));
}

// A rig authored in centimetres comes with its root scaled by 0.01 (or
// less), so its bones' bind matrices are far from singular: in the bind pose
// every skinning matrix is the identity, and a bind-space point on a bone
// follows that bone when the root moves.
TEST(Skeleton, ARigKeptInCentimetresSkinsTheBindPoseToTheIdentity)
{
    for (float const unit : {1.0f, 0.01f, 0.005f})
    {
        SCOPED_TRACE(::testing::Message() << "root scale " << unit);
        // Offsets are divided by the unit that the root scale multiplies back in: at 0.01 bone 1
        // sits at 50 locally and 0.5 in model space, so all three rigs have the same size there.
        core::RefPtr<Skeleton> const skeleton = BuildSkeleton(
            {-1, 0, 1}, {{0, 1, 0}, Float3{0, 0.5f, 0} * (1.0f / unit), Float3{0.3f, 0, 0} * (1.0f / unit)});
        // The scale enters the determinant cubed, 1.25e-7 at 0.005, so an inverse that gives up
        // below a fixed small determinant could fail on a valid rig.
        skeleton->Bones()[0].localBind.scale = Float3::One * unit;
        skeleton->Bones()[1].localBind.rotation = Quaternion::FromAxisAngle(Float3::UnitZ, 0.7f);
        skeleton->ComputeInverseBindPoses();
        std::vector<Transform> pose = rigs::BindPose(*skeleton);
        Float4x4 skinning[3];
        skeleton->ComputeSkinningMatrices({pose.data(), pose.size()}, {skinning, 3});
        for (Float4x4 const& m : skinning)
            EXPECT_TRUE(rigs::NearMatrix(m, Float4x4::Identity(), 1e-4f));

        // Bone 2 in bind space: 0.5 above the root, then 0.3 along x turned by 0.7 about z.
        Float3 const tip{0.3f * core::Cos(0.7f), 1.5f + 0.3f * core::Sin(0.7f), 0.0f};
        // The root moves from (0, 1, 0) by (2, 0, 1) without turning, so every bound point must
        // shift by just that.
        pose[0].position = {2, 1, 1};
        skeleton->ComputeSkinningMatrices({pose.data(), pose.size()}, {skinning, 3});
        EXPECT_TRUE(rigs::Near(core::TransformPoint(tip, skinning[2]), tip + Float3{2, 0, 1}, 1e-4f));
    }
}

TEST(Skeleton, ShortSpansPoseTheRestInTheBindPoseAndReceiveOnlyTheirLength)
{
    core::RefPtr<Skeleton> const skeleton = BuildSkeleton({-1, 0, 1}, {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}});
    Transform const moved{{3, 0, 0}, Quaternion::Identity, Float3::One};
    Float4x4 skinning[3];
    // Marks the matrix just past the two-entry output span, to show that the third bone is not
    // written.
    skinning[2].m[0] = 42.0f;
    // The pose covers bone 0 only, so bone 1 keeps its bind offset: it lands at (3, 1, 0), and
    // taking away its bind position (0, 2, 0) leaves (3, -1, 0).
    skeleton->ComputeSkinningMatrices({&moved, 1}, {skinning, 2});
    // Bone 1 rides on bone 0's move from (0, 1, 0); bone 2 was not written.
    EXPECT_TRUE(rigs::Near(rigs::TranslationOf(skinning[1]), {3, -1, 0}));
    EXPECT_EQ(skinning[2].m[0], 42.0f);
}

TEST(Skeleton, ClearForReloadStartsAFreshLoad)
{
    core::RefPtr<Skeleton> const skeleton = BuildSkeleton({-1, 0}, {}, {"root", "tip"});
    skeleton->Name() = String(u8"old");
    // The new count differs from the old two bones, so the bone array must be replaced and not
    // merely reset.
    skeleton->ClearForReload(3);
    EXPECT_EQ(skeleton->BoneCount(), 3);
    EXPECT_TRUE(skeleton->Name().IsEmpty());
    // A leftover name table would still return 0 here, which is a valid index among the new bones.
    EXPECT_EQ(skeleton->FindBone(u8"root"), -1);
    // Order and roots stay empty although three bones exist with parent -1: they are not derived
    // by the clear itself.
    EXPECT_TRUE(skeleton->HierarchicalOrder().IsEmpty());
    EXPECT_TRUE(skeleton->RootBones().IsEmpty());
    EXPECT_EQ(skeleton->Bones()[2].index, 2);
    EXPECT_EQ(skeleton->Bones()[2].parent, -1);
}

} // namespace
} // namespace foundation::animation
