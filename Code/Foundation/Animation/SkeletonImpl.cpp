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
    m_depthFirst.Clear();
    m_subtreeBegin.Clear();
    m_subtreeEnd.Clear();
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
    BuildSubtrees();
}

void Skeleton::BuildSubtrees()
{
    int const count = BoneCount();
    m_depthFirst.Clear();
    m_subtreeBegin.Clear();
    m_subtreeEnd.Clear();
    if (m_hierarchicalOrder.Size() != usize(count))
        return;
    // A rebuild from a bone marks, in the order, every bone whose parent
    // field names a marked bone. When every parent comes before its child in
    // the order, that is the bone's descendants through the parent fields;
    // when no bone outside the walk hangs below one inside it, all of them
    // were reached and compose with their parents.
    Array<i32> position;
    position.Resize(usize(count), 0);
    for (usize k = 0; k < m_hierarchicalOrder.Size(); ++k)
        position[usize(m_hierarchicalOrder[k])] = i32(k);
    Array<i32> firstChild;
    firstChild.Resize(usize(count) + 1, 0);
    for (int i = 0; i < count; ++i)
    {
        int const parent = m_bones[usize(i)].parent;
        if (parent < 0 || parent >= count)
            continue;
        if (position[usize(parent)] >= position[usize(i)] ||
            (m_reached[usize(i)] == 0 && m_reached[usize(parent)] != 0))
            return;
        ++firstChild[usize(parent) + 1];
    }
    // The children by parent field, ascending, as one array.
    for (int i = 0; i < count; ++i)
        firstChild[usize(i) + 1] += firstChild[usize(i)];
    Array<i32> children;
    children.Resize(usize(count), 0);
    Array<i32> filled;
    filled.Resize(usize(count), 0);
    for (int i = 0; i < count; ++i)
    {
        int const parent = m_bones[usize(i)].parent;
        if (parent >= 0 && parent < count)
            children[usize(firstChild[usize(parent)] + filled[usize(parent)]++)] = i;
    }
    m_depthFirst.Reserve(usize(count));
    m_subtreeBegin.Resize(usize(count), -1);
    m_subtreeEnd.Resize(usize(count), -1);
    // Depth first by an explicit stack of (bone, next child slot).
    Array<i32> stack;
    for (int root = 0; root < count; ++root)
    {
        int const rootParent = m_bones[usize(root)].parent;
        if (m_reached[usize(root)] == 0 || (rootParent >= 0 && rootParent < count))
            continue;
        m_subtreeBegin[usize(root)] = i32(m_depthFirst.Size());
        m_depthFirst.PushBack({root, -1});
        stack.PushBack(root);
        stack.PushBack(firstChild[usize(root)]);
        while (!stack.IsEmpty())
        {
            i32 const bone = stack[stack.Size() - 2];
            i32 const slot = stack[stack.Size() - 1];
            if (slot == firstChild[usize(bone) + 1])
            {
                m_subtreeEnd[usize(bone)] = i32(m_depthFirst.Size());
                stack.PopBack();
                stack.PopBack();
                continue;
            }
            stack[stack.Size() - 1] = slot + 1;
            i32 const child = children[usize(slot)];
            m_subtreeBegin[usize(child)] = i32(m_depthFirst.Size());
            m_depthFirst.PushBack({child, bone});
            stack.PushBack(child);
            stack.PushBack(firstChild[usize(child)]);
        }
    }
}

void Skeleton::ComputeWorldPoses(Span<Transform const> localPoses, Span<Float4x4> modelOut) const
{
    // Every bone reached and posed, every matrix in the output: the runs
    // hold each bone once, after its parent, with the parent it composes
    // with, so the per-bone choices of ComputeBoneWorldPose are made already.
    usize const count = m_bones.Size();
    if (m_depthFirst.Size() == count && count != 0 && localPoses.Size() >= count && modelOut.Size() >= count)
    {
        Transform const* const poses = localPoses.Data();
        Float4x4* const model = modelOut.Data();
        Bone const* const bones = m_bones.Data();
        for (SubtreeEntry const& entry : m_depthFirst)
            model[entry.bone] =
                Compose(poses[entry.bone], entry.parent >= 0 ? model[entry.parent] : bones[entry.bone].rootParent);
        return;
    }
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
        // At any scale: a rig authored in centimetres has its root scaled by 0.01.
        m_bones[i].inverseBind = core::InverseAtAnyScale(m_modelScratch[i]);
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
