/*
 * Converts between model-space matrices and the local rotations that the solvers edit. Matrices
 * hold their axes in the first three rows and the translation in the fourth, so vectors multiply
 * from the left.
 */
#include "Foundation/Animation/IkHelpers.h"

namespace foundation::animation::ik
{

Quaternion ParentModelRotation(Skeleton const& skeleton, ModelPoseCache const& cache, int bone)
{
    if (!skeleton.InBounds(bone))
        return Quaternion::Identity;
    return RotationOf(ParentModel(skeleton, cache, bone));
}

void TurnInModel(Skeleton const& skeleton, Span<Transform> pose, ModelPoseCache const& cache, int bone,
                 Quaternion q)
{
    Quaternion const p = ParentModelRotation(skeleton, cache, bone);
    Transform& local = pose[usize(bone)];
    // With parent rotation p, the new model rotation is p * inverse(p) * q * p * local, which
    // reduces to q applied to the old one.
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
    // For a unit `v` the smallest component is at most about 0.577, so the remainder is at least
    // about 0.816 long and can be normalised.
    return core::Normalized(axis - v * core::Dot(v, axis));
}

} // namespace foundation::animation::ik
