#include "Foundation/Animation/ModelPoseCache.h"

namespace foundation::animation
{

void ModelPoseCache::Build(Skeleton const& skeleton, Span<Transform const> localPoses)
{
    m_model.Resize(usize(skeleton.BoneCount()));
    skeleton.ComputeWorldPoses(localPoses, {m_model.Data(), m_model.Size()});
    ++m_fullBuilds;
}

void ModelPoseCache::RebuildFrom(Skeleton const& skeleton, Span<Transform const> localPoses, int bone)
{
    int const count = skeleton.BoneCount();
    if (!skeleton.InBounds(bone) || m_model.Size() != usize(count))
        return;
    if (m_dirty.Size() != usize(count) || ++m_stamp == 0)
    {
        m_dirty.Clear();
        m_dirty.Resize(usize(count), 0);
        m_stamp = 1;
    }
    u32* const dirty = m_dirty.Data();
    u32 const stamp = m_stamp;
    Bone const* const bones = skeleton.Bones().Data();
    dirty[bone] = stamp;
    Span<Float4x4> const model{m_model.Data(), m_model.Size()};
    auto const visit = [&](int i) {
        int const parent = bones[i].parent;
        if (i == bone || (parent >= 0 && parent < count && dirty[parent] == stamp))
        {
            dirty[i] = stamp;
            skeleton.ComputeBoneWorldPose(i, localPoses, model);
        }
    };
    Span<i32 const> const order = skeleton.HierarchicalOrder();
    if (order.IsEmpty())
    {
        for (int i = 0; i < count; ++i)
            visit(i);
        return;
    }
    for (i32 const i : order)
        visit(i);
}

} // namespace foundation::animation
