#include "Foundation/Animation/Skeleton.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"

namespace foundation::animation
{

core::TypeInfo const& Skeleton::StaticType()
{
    static core::TypeInfo const info =
        core::MakeTypeInfo<Skeleton>("Skeleton", "rtti::animation", &core::Object::StaticType(), 0);
    return info;
}

Skeleton::Skeleton(int boneCount)
{
    ClearForReload(boneCount);
}

int Skeleton::FindBone(StringView name) const
{
    // Short names stay in the string's inline storage.
    String const key(name);
    i32 const* const found = m_nameToIndex.Find(key);
    return found != nullptr ? *found : -1;
}

void Skeleton::ClearForReload(int boneCount)
{
    m_bones.Clear();
    m_rootBones.Clear();
    m_hierarchicalOrder.Clear();
    m_nameToIndex.Clear();
    m_reached.Clear();
    m_name.Clear();
    if (boneCount < 1)
        return;
    m_bones.Resize(usize(boneCount));
    for (int i = 0; i < boneCount; ++i)
        m_bones[usize(i)].index = i;
}

void Skeleton::BuildNameMap()
{
    m_nameToIndex.Clear();
    for (Bone const& bone : m_bones)
        if (!bone.name.IsEmpty())
            m_nameToIndex.InsertOrAssign(bone.name, bone.index);
}

void Skeleton::FindRootBones()
{
    m_rootBones.Clear();
    for (Bone const& bone : m_bones)
        if (bone.parent < 0)
            m_rootBones.PushBack(bone.index);
}

void Skeleton::BuildChildIndices()
{
    int const count = BoneCount();
    Array<i32> childCounts;
    childCounts.Resize(usize(count), 0);
    for (Bone const& bone : m_bones)
        if (bone.parent >= 0 && bone.parent < count)
            ++childCounts[usize(bone.parent)];
    for (int i = 0; i < count; ++i)
    {
        m_bones[usize(i)].children.Clear();
        m_bones[usize(i)].children.Reserve(usize(childCounts[usize(i)]));
    }
    for (Bone const& bone : m_bones)
        if (bone.parent >= 0 && bone.parent < count)
            m_bones[usize(bone.parent)].children.PushBack(bone.index);
    BuildHierarchicalOrder();
}

void Skeleton::BuildHierarchicalOrder()
{
    int const count = BoneCount();
    m_hierarchicalOrder.Clear();
    m_hierarchicalOrder.Reserve(usize(count));
    m_reached.Clear();
    m_reached.Resize(usize(count), 0);
    // The order itself is the queue: entries are taken front to back while
    // children are appended at its end. A bone is taken once, so children
    // lists edited into a cycle still end the walk.
    for (i32 const root : m_rootBones)
    {
        if (InBounds(root) && m_reached[usize(root)] == 0)
        {
            m_reached[usize(root)] = 1;
            m_hierarchicalOrder.PushBack(root);
        }
    }
    for (usize next = 0; next < m_hierarchicalOrder.Size(); ++next)
    {
        for (i32 const child : m_bones[usize(m_hierarchicalOrder[next])].children)
        {
            if (InBounds(child) && m_reached[usize(child)] == 0)
            {
                m_reached[usize(child)] = 1;
                m_hierarchicalOrder.PushBack(child);
            }
        }
    }
    for (int i = 0; i < count && m_hierarchicalOrder.Size() < usize(count); ++i)
        if (m_reached[usize(i)] == 0)
            m_hierarchicalOrder.PushBack(i);
}

void Skeleton::ComputeWorldPoses(Span<Transform const> localPoses, Span<Float4x4> modelOut) const
{
    if (m_hierarchicalOrder.IsEmpty())
    {
        for (int i = 0; i < BoneCount(); ++i)
            ComputeBoneWorldPose(i, localPoses, modelOut);
        return;
    }
    for (i32 const bone : m_hierarchicalOrder)
        ComputeBoneWorldPose(bone, localPoses, modelOut);
}

void Skeleton::ComputeInverseBindPoses()
{
    m_modelScratch.Resize(m_bones.Size());
    ComputeWorldPoses({}, {m_modelScratch.Data(), m_modelScratch.Size()});
    for (usize i = 0; i < m_bones.Size(); ++i)
        m_bones[i].inverseBind = core::Inverse(m_modelScratch[i]);
}

void Skeleton::ComputeSkinningMatrices(Span<Transform const> localPoses, Span<Float4x4> skinningOut)
{
    m_modelScratch.Resize(m_bones.Size());
    ComputeWorldPoses(localPoses, {m_modelScratch.Data(), m_modelScratch.Size()});
    usize const count = skinningOut.Size() < m_bones.Size() ? skinningOut.Size() : m_bones.Size();
    for (usize j = 0; j < count; ++j)
        skinningOut[j] = m_bones[j].inverseBind * m_modelScratch[j];
}

} // namespace foundation::animation
