#pragma once
// Model-space matrices of one local pose, with subtree updates after a bone
// changes; the inverse-kinematics solvers read and refresh it.
#include "Foundation/Animation/Skeleton.h"

namespace foundation::animation
{

class ModelPoseCache
{
public:
    explicit ModelPoseCache(core::IAllocator& allocator = core::DefaultAllocator())
        : m_model(allocator), m_dirty(allocator)
    {
    }

    // Every bone, in the skeleton's hierarchical order.
    void Build(Skeleton const& skeleton, Span<Transform const> localPoses);
    // `bone` and its descendants; nothing for a bad bone or a cache not built
    // for this skeleton's bone count. Inline: the solvers rebuild right after
    // each turn, and a run's composes then follow the turn directly instead
    // of behind a call through the library's symbol table and its setup.
    void RebuildFrom(Skeleton const& skeleton, Span<Transform const> localPoses, int bone)
    {
        int const count = skeleton.BoneCount();
        if (!skeleton.InBounds(bone) || m_model.Size() != usize(count))
            return;
        // The marked bones are the run of the bone's subtree: compose those
        // alone, without visiting the rest of the order or marking anything.
        Span<Skeleton::SubtreeEntry const> const subtree = skeleton.Subtree(bone);
        if (subtree.IsEmpty() || skeleton.ReachedOrNull() == nullptr || localPoses.Size() < usize(count))
        {
            RebuildByWalk(skeleton, localPoses, bone);
            return;
        }
        Transform const* const poses = localPoses.Data();
        Bone const* const bones = skeleton.Bones().Data();
        Float4x4* const model = m_model.Data();
        // A run mostly composes a bone right after its parent: the parent's
        // rows then come from that compose, in registers, rather than back
        // from the matrix it has just stored.
        Skeleton::Rows last{};
        i32 lastBone = -1;
        for (Skeleton::SubtreeEntry const& entry : subtree)
        {
            Skeleton::Rows const parent =
                entry.parent >= 0 && entry.parent == lastBone
                    ? last
                    : Skeleton::RowsOf(entry.parent >= 0 ? model[entry.parent] : bones[entry.bone].rootParent);
            last = Skeleton::ComposeRows(poses[entry.bone], parent);
            last.StoreTo(model[entry.bone]);
            lastBone = entry.bone;
        }
    }
    // `bone` alone, against its parent's entry: its descendants stay as they
    // were until a rebuild covers them. Nothing for a cache not built.
    void RebuildBone(Skeleton const& skeleton, Span<Transform const> localPoses, int bone)
    {
        if (m_model.Size() == usize(skeleton.BoneCount()))
            skeleton.ComputeBoneWorldPose(bone, localPoses, {m_model.Data(), m_model.Size()});
    }

    Span<Float4x4 const> Model() const noexcept { return {m_model.Data(), m_model.Size()}; }
    Float4x4 const& At(int bone) const noexcept { return m_model[usize(bone)]; }
    int FullBuilds() const noexcept { return m_fullBuilds; }

private:
    // RebuildFrom without a subtree run: the hierarchical order, marking the
    // bones below `bone` as it goes.
    void RebuildByWalk(Skeleton const& skeleton, Span<Transform const> localPoses, int bone);

    Array<Float4x4> m_model;
    // A bone is dirty in a rebuild when its stamp equals m_stamp, so a rebuild
    // never clears the whole array.
    Array<u32> m_dirty;
    u32 m_stamp = 0;
    i32 m_fullBuilds = 0;
};

} // namespace foundation::animation
