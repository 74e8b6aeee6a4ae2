#include "Foundation/Animation/IkHelpers.h"

namespace foundation::animation::ik
{

bool IsBelow(Skeleton const& skeleton, int bone, int ancestor)
{
    int current = bone;
    for (int step = 0; step <= skeleton.BoneCount(); ++step)
    {
        Bone const* const b = skeleton.GetBone(current);
        if (b == nullptr || b->parent < 0)
            return false;
        if (b->parent == ancestor)
            return true;
        current = b->parent;
    }
    return false;
}

void EnsureModel(Skeleton const& skeleton, Span<Transform> pose, ModelPoseCache& cache)
{
    if (cache.Model().Size() != usize(skeleton.BoneCount()))
        cache.Build(skeleton, pose);
}

Float4x4 const& ParentModel(Skeleton const& skeleton, ModelPoseCache const& cache, int bone)
{
    Bone const& b = skeleton.Bones()[usize(bone)];
    return b.parent >= 0 ? cache.At(b.parent) : b.rootParent;
}

Quaternion ParentModelRotation(Skeleton const& skeleton, ModelPoseCache const& cache, int bone)
{
    if (!skeleton.InBounds(bone))
        return Quaternion::Identity;
    return RotationOf(ParentModel(skeleton, cache, bone));
}

Quaternion FromTo(Float3 from, Float3 to)
{
    float const d = core::Dot(from, to);
    if (d >= 0.99999988f)
        return Quaternion::Identity;
    if (d <= -0.99999988f)
        return Quaternion::FromAxisAngle(LeastAlignedAxis(from), core::kPi);
    Float3 const c = core::Cross(from, to);
    return core::Normalized(Quaternion{c.x, c.y, c.z, 1.0f + d});
}

void TurnInModel(Skeleton const& skeleton, Span<Transform> pose, ModelPoseCache const& cache, int bone,
                 Quaternion q)
{
    Quaternion const p = ParentModelRotation(skeleton, cache, bone);
    Transform& local = pose[usize(bone)];
    local.rotation = core::Normalized(core::Inverse(p) * q * p * local.rotation);
}

Float3 PositionOf(Float4x4 const& model)
{
    return {model.m[12], model.m[13], model.m[14]};
}

Quaternion RotationOf(Float4x4 const& model)
{
    Float3 translation;
    Quaternion rotation;
    Float3 scale;
    core::Decompose(model, translation, rotation, scale);
    return rotation;
}

Float3 TransformDirection(Float3 v, Float4x4 const& m)
{
    float const* const e = m.m;
    return {v.x * e[0] + v.y * e[4] + v.z * e[8], v.x * e[1] + v.y * e[5] + v.z * e[9],
            v.x * e[2] + v.y * e[6] + v.z * e[10]};
}

Float3 Reject(Float3 v, Float3 axis)
{
    return v - axis * core::Dot(v, axis);
}

Float3 LeastAlignedAxis(Float3 v)
{
    float const ax = core::Abs(v.x), ay = core::Abs(v.y), az = core::Abs(v.z);
    Float3 const axis = (ax <= ay && ax <= az) ? Float3::UnitX : (ay <= az ? Float3::UnitY : Float3::UnitZ);
    return core::Normalized(axis - v * core::Dot(v, axis));
}

} // namespace foundation::animation::ik
