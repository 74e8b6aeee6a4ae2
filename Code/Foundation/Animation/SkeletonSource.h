#pragma once
// The cooked skeleton record and its conversion to and from a Skeleton.
#include "Foundation/Animation/Skeleton.h"
#include "Foundation/Core/Serialization/ISerializable.h"

namespace foundation::animation
{

class SkeletonSource final : public core::ISerializable
{
public:
    // "SkeletonSource" in "rtti::animation", based on ISerializable.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // All seven keys, always, in field order.
    void Serialize(core::ISerializer& serializer) override;

    static void FromSkeleton(Skeleton const& skeleton, SkeletonSource& out);
    // Never fails: short arrays leave bind-pose defaults, parents are stored
    // as given and inverse binds are taken, not recomputed.
    void FillSkeleton(Skeleton& skeleton) const;

    String name;
    Array<String> boneNames;
    // Its length is the bone count.
    Array<i32> parentIndices;
    Array<Float3> translations;
    Array<Quaternion> rotations;
    Array<Float3> scales;
    Array<Float4x4> inverseBindPoses;
};

} // namespace foundation::animation
