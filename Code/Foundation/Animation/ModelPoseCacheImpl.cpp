#include "Foundation/Animation/ModelPoseCache.h"

namespace foundation::animation
{

void ModelPoseCache::Build(Skeleton const& skeleton, Span<Transform const> localPoses)
{
    m_model.Resize(usize(skeleton.BoneCount()));
    skeleton.ComputeWorldPoses(localPoses, {m_model.Data(), m_model.Size()});
    ++m_fullBuilds;
}

void ModelPoseCache::RebuildByWalk(Skeleton const& skeleton, Span<Transform const> localPoses, int bone)
{
    int const count = skeleton.BoneCount();
    Transform const* const poses = localPoses.Data();
    usize const poseCount = localPoses.Size();
    u8 const* const reached = skeleton.ReachedOrNull();
    Bone const* const bones = skeleton.Bones().Data();
    Float4x4* const model = m_model.Data();
    if (m_dirty.Size() != usize(count) || ++m_stamp == 0)
    {
        m_dirty.Clear();
        m_dirty.Resize(usize(count), 0);
        m_stamp = 1;
    }
    u32* const dirty = m_dirty.Data();
    u32 const stamp = m_stamp;
    dirty[bone] = stamp;
    // ComputeBoneWorldPose's choices made once for the walk: the cache holds
    // one matrix per bone, and a bone is composed only under a parent in range.
    // kCovered: every bone has a pose and a reach flag, so the visit tests
    // neither.
    auto const visit = [&]<bool kCovered>(int i) {
        Bone const& b = bones[i];
        int const parent = b.parent;
        bool const parentInRange = parent >= 0 && parent < count;
        if (i != bone && !(parentInRange && dirty[parent] == stamp))
            return;
        dirty[i] = stamp;
        Transform const& local = kCovered || usize(i) < poseCount ? poses[i] : b.localBind;
        bool const useParent = parentInRange && (kCovered ? reached[i] != 0 : reached == nullptr || reached[i] != 0);
        model[i] = Skeleton::Compose(local, useParent ? model[parent] : b.rootParent);
    };
    Span<i32 const> const order = skeleton.HierarchicalOrder();
    if (order.IsEmpty())
    {
        for (int i = 0; i < count; ++i)
            visit.operator()<false>(i);
        return;
    }
    if (reached != nullptr && poseCount >= usize(count))
    {
        for (i32 const i : order)
            visit.operator()<true>(i);
        return;
    }
    for (i32 const i : order)
        visit.operator()<false>(i);
}

} // namespace foundation::animation
