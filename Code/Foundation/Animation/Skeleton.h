#pragma once
// The bone hierarchy animated characters are posed on; shared by every
// player that animates it, immutable after loading.
#include "Foundation/Animation/AnimationTypes.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/RTTI/Object.h"

namespace foundation::animation
{

struct Bone
{
    String name;
    i32 index = 0;
    // Negative for a root.
    i32 parent = -1;
    Transform localBind;
    Float4x4 inverseBind = Float4x4::Identity();
    // Stands in for the parent's model matrix of a bone without a usable parent.
    Float4x4 rootParent = Float4x4::Identity();
    // Ascending; built by BuildChildIndices.
    Array<i32> children;
};

class Skeleton final : public core::Object
{
public:
    Skeleton() = default;
    // A count below 1 gives no bones.
    explicit Skeleton(int boneCount);

    // "Skeleton" in "rtti::animation", based on Object.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    int BoneCount() const noexcept { return int(m_bones.Size()); }
    Array<Bone>& Bones() noexcept { return m_bones; }
    Array<Bone> const& Bones() const noexcept { return m_bones; }
    String& Name() noexcept { return m_name; }
    String const& Name() const noexcept { return m_name; }
    Span<i32 const> RootBones() const noexcept { return {m_rootBones.Data(), m_rootBones.Size()}; }
    Span<i32 const> HierarchicalOrder() const noexcept
    {
        return {m_hierarchicalOrder.Data(), m_hierarchicalOrder.Size()};
    }

    bool InBounds(int bone) const noexcept { return bone >= 0 && bone < BoneCount(); }
    Bone* GetBone(int bone) noexcept { return InBounds(bone) ? &m_bones[usize(bone)] : nullptr; }
    Bone const* GetBone(int bone) const noexcept { return InBounds(bone) ? &m_bones[usize(bone)] : nullptr; }
    // The last bone of that exact name; -1 when none (or before BuildNameMap).
    int FindBone(StringView name) const;

    // Frees everything and makes `boneCount` default bones for a new load.
    void ClearForReload(int boneCount);

    // A loader runs these three in order; the last also builds the order.
    void BuildNameMap();
    void FindRootBones();
    void BuildChildIndices();
    // Breadth-first from the roots, then every bone not reached (bad parent,
    // parent cycle) in ascending index order.
    void BuildHierarchicalOrder();

    // Local matrix times the parent's entry of `modelOut`. A bone the
    // hierarchy walk did not reach is posed against its rootParent, so a
    // parent cycle never reads a matrix this call has not computed.
    // The bone's pose composes with its parent's entry (see below).
    bool ComposesWithParent(int bone) const noexcept
    {
        Bone const* const b = GetBone(bone);
        return b != nullptr && b->parent >= 0 && b->parent < BoneCount() &&
               (m_reached.Size() != m_bones.Size() || m_reached[usize(bone)] != 0);
    }
    // A bone the walk from the roots reached and its descendants through the
    // parent fields as one run of a depth-first order, each entry with the
    // parent it composes with (-1: the rootParent); built with the order.
    // Empty for a bone not reached, and for every bone when a parent comes
    // after its child in the order or a bone outside the walk hangs below
    // one inside it: the subtree rebuilds then walk the whole order.
    struct SubtreeEntry
    {
        i32 bone;
        i32 parent;
    };
    Span<SubtreeEntry const> Subtree(int bone) const noexcept
    {
        if (!InBounds(bone) || m_subtreeEnd.Size() != m_bones.Size() || m_subtreeBegin[usize(bone)] < 0)
            return {};
        i32 const begin = m_subtreeBegin[usize(bone)];
        return {m_depthFirst.Data() + begin, usize(m_subtreeEnd[usize(bone)] - begin)};
    }
    // Per bone 1 when the walk from the roots reached it; null before the
    // order is built, when every bone counts as reached.
    u8 const* ReachedOrNull() const noexcept
    {
        return m_reached.Size() == m_bones.Size() ? m_reached.Data() : nullptr;
    }
    // Inline: the pose caches' subtree rebuilds call it per bone.
    void ComputeBoneWorldPose(int bone, Span<Transform const> localPoses, Span<Float4x4> modelOut) const
    {
        if (bone < 0 || usize(bone) >= modelOut.Size() || bone >= BoneCount())
            return;
        Bone const& b = m_bones[usize(bone)];
        Transform const& local = usize(bone) < localPoses.Size() ? localPoses[usize(bone)] : b.localBind;
        int const parent = b.parent;
        // Before the order is built every in-range parent counts; afterwards
        // only a bone reached from a root has a computed parent.
        bool const reached = m_reached.Size() != m_bones.Size() || m_reached[usize(bone)] != 0;
        bool const useParent = reached && parent >= 0 && usize(parent) < modelOut.Size() && parent < BoneCount();
        modelOut[usize(bone)] = Compose(local, useParent ? modelOut[usize(parent)] : b.rootParent);
    }
    // local.ToMatrix() * parent, the same sums in the same order without the
    // terms of the local matrix's zero column and unit corner: the walks'
    // inner step. A scale of exactly one skips its products: one times a
    // computed (never signalling) value is that value, so the bits match.
    static Float4x4 Compose(Transform const& local, Float4x4 const& parent)
    {
        Float4x4 result;
        ComposeRows(local, RowsOf(parent)).StoreTo(result);
        return result;
    }
    // A matrix's four rows in lanes.
    struct Rows
    {
        core::detail::FloatLanes4 r0, r1, r2, r3;

        void StoreTo(Float4x4& m) const noexcept
        {
            core::detail::StoreLanes(m.m, r0);
            core::detail::StoreLanes(m.m + 4, r1);
            core::detail::StoreLanes(m.m + 8, r2);
            core::detail::StoreLanes(m.m + 12, r3);
        }
    };
    static Rows RowsOf(Float4x4 const& m) noexcept
    {
        return {core::detail::LoadLanes(m.m), core::detail::LoadLanes(m.m + 4), core::detail::LoadLanes(m.m + 8),
                core::detail::LoadLanes(m.m + 12)};
    }
    // Compose on rows in lanes, so that a walk can hand a bone's matrix to
    // its child without storing and loading it again.
    static Rows ComposeRows(Transform const& local, Rows const& parent)
    {
        core::u64 scaleXY;
        u32 scaleZ;
        __builtin_memcpy(&scaleXY, &local.scale.x, sizeof(scaleXY));
        __builtin_memcpy(&scaleZ, &local.scale.z, sizeof(scaleZ));
        if (scaleXY == 0x3f8000003f800000ull && scaleZ == 0x3f800000u) [[likely]]
            return ComposeUnscaled(local, parent);
        return ComposeScaled<true>(local, parent);
    }
    // Bones beyond `localPoses` take their bind pose.
    void ComputeWorldPoses(Span<Transform const> localPoses, Span<Float4x4> modelOut) const;
    void ComputeInverseBindPoses();
    // Inverse bind times model, for the first min(bones, output) bones. Uses
    // the skeleton's scratch: calls on one skeleton must not overlap.
    void ComputeSkinningMatrices(Span<Transform const> localPoses, Span<Float4x4> skinningOut);

private:
    // ComposeScaled<false> with the rotation's nine terms formed three lanes
    // at a time: the same products, sums and doublings of the same operands,
    // so the same bits, in a few vector operations instead of some thirty.
    static Rows ComposeUnscaled(Transform const& local, Rows const& parent)
    {
        using Lanes = core::detail::FloatLanes4;
        Lanes q;
        __builtin_memcpy(&q, &local.rotation, sizeof(q));
        Lanes const squares = q * q;
        // 1 - 2 (y y + z z), 1 - 2 (x x + z z), 1 - 2 (x x + y y).
        Lanes const diagonal = 1.0f - 2.0f * (__builtin_shufflevector(squares, squares, 1, 0, 0, 3) +
                                              __builtin_shufflevector(squares, squares, 2, 2, 1, 3));
        // x y, x z, y z against w z, w y, w x.
        Lanes const products = __builtin_shufflevector(q, q, 0, 0, 1, 3) * __builtin_shufflevector(q, q, 1, 2, 2, 3);
        Lanes const byW = __builtin_shufflevector(q, q, 3, 3, 3, 3) * __builtin_shufflevector(q, q, 2, 1, 0, 3);
        Lanes const plus = 2.0f * (products + byW);
        Lanes const minus = 2.0f * (products - byW);
        Lanes const p0 = parent.r0;
        Lanes const p1 = parent.r1;
        Lanes const p2 = parent.r2;
        Lanes const p3 = parent.r3;
        return {__builtin_shufflevector(diagonal, diagonal, 0, 0, 0, 0) * p0 +
                    __builtin_shufflevector(plus, plus, 0, 0, 0, 0) * p1 +
                    __builtin_shufflevector(minus, minus, 1, 1, 1, 1) * p2,
                __builtin_shufflevector(minus, minus, 0, 0, 0, 0) * p0 +
                    __builtin_shufflevector(diagonal, diagonal, 1, 1, 1, 1) * p1 +
                    __builtin_shufflevector(plus, plus, 2, 2, 2, 2) * p2,
                __builtin_shufflevector(plus, plus, 1, 1, 1, 1) * p0 +
                    __builtin_shufflevector(minus, minus, 2, 2, 2, 2) * p1 +
                    __builtin_shufflevector(diagonal, diagonal, 2, 2, 2, 2) * p2,
                local.position.x * p0 + local.position.y * p1 + local.position.z * p2 + p3};
    }

    template <bool kScaled>
    static Rows ComposeScaled(Transform const& local, Rows const& parent)
    {
        using Lanes = core::detail::FloatLanes4;
        float const x = local.rotation.x, y = local.rotation.y, z = local.rotation.z, w = local.rotation.w;
        auto const scaled = [](float scale, float term) { return kScaled ? scale * term : term; };
        float const sx = local.scale.x, sy = local.scale.y, sz = local.scale.z;
        Lanes const p0 = parent.r0;
        Lanes const p1 = parent.r1;
        Lanes const p2 = parent.r2;
        Lanes const p3 = parent.r3;
        return {scaled(sx, 1.0f - 2.0f * (y * y + z * z)) * p0 + scaled(sx, 2.0f * (x * y + w * z)) * p1 +
                    scaled(sx, 2.0f * (x * z - w * y)) * p2,
                scaled(sy, 2.0f * (x * y - w * z)) * p0 + scaled(sy, 1.0f - 2.0f * (x * x + z * z)) * p1 +
                    scaled(sy, 2.0f * (y * z + w * x)) * p2,
                scaled(sz, 2.0f * (x * z + w * y)) * p0 + scaled(sz, 2.0f * (y * z - w * x)) * p1 +
                    scaled(sz, 1.0f - 2.0f * (x * x + y * y)) * p2,
                local.position.x * p0 + local.position.y * p1 + local.position.z * p2 + p3};
    }

    String m_name;
    Array<Bone> m_bones;
    Array<i32> m_rootBones;
    Array<i32> m_hierarchicalOrder;
    core::HashMap<String, i32> m_nameToIndex;
    Array<Float4x4> m_modelScratch;
    // Per bone: 1 when the walk from the roots reached it. Empty until built.
    Array<u8> m_reached;
    // Subtree runs: empty until built or when the hierarchy does not allow
    // them; a bone's begin is -1 when it was not reached.
    void BuildSubtrees();
    Array<SubtreeEntry> m_depthFirst;
    Array<i32> m_subtreeBegin;
    Array<i32> m_subtreeEnd;
};

} // namespace foundation::animation
