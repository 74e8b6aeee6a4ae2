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
    // for this skeleton's bone count.
    void RebuildFrom(Skeleton const& skeleton, Span<Transform const> localPoses, int bone);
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
    Array<Float4x4> m_model;
    // A bone is dirty in a rebuild when its stamp equals m_stamp, so a rebuild
    // never clears the whole array.
    Array<u32> m_dirty;
    u32 m_stamp = 0;
    i32 m_fullBuilds = 0;
};

} // namespace foundation::animation
