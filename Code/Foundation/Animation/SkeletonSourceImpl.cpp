/*
 * Flattens a skeleton's bones into parallel arrays, one entry per bone at the same position in
 * each, and rebuilds a skeleton from them. Serialize passes those arrays to the serializer under
 * string keys, so the record sits between a stored form and a live Skeleton.
 */
#include "Foundation/Animation/SkeletonSource.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Core/Serialization/ValueSerialization.h"

namespace foundation::animation
{

core::TypeInfo const& SkeletonSource::StaticType()
{
    static core::TypeInfo const info = core::MakeTypeInfo<SkeletonSource>(
        "SkeletonSource", "rtti::animation", &core::ISerializable::StaticType(), 0);
    return info;
}

void SkeletonSource::Serialize(core::ISerializer& serializer)
{
    core::SerializeKeyed(serializer, "name", name);
    core::SerializeKeyed(serializer, "boneNames", boneNames);
    core::SerializeKeyed(serializer, "parentIndices", parentIndices);
    core::SerializeKeyed(serializer, "translations", translations);
    core::SerializeKeyed(serializer, "rotations", rotations);
    core::SerializeKeyed(serializer, "scales", scales);
    core::SerializeKeyed(serializer, "inverseBindPoses", inverseBindPoses);
}

void SkeletonSource::FromSkeleton(Skeleton const& skeleton, SkeletonSource& out)
{
    out.name = skeleton.Name();
    // Emptied first because the loop appends: a reused record would otherwise keep its old bones
    // ahead of the new ones.
    out.boneNames.Clear();
    out.parentIndices.Clear();
    out.translations.Clear();
    out.rotations.Clear();
    out.scales.Clear();
    out.inverseBindPoses.Clear();
    for (Bone const& bone : skeleton.Bones())
    {
        out.boneNames.PushBack(bone.name);
        // The bone's own index is not stored; its position in the arrays stands for it.
        out.parentIndices.PushBack(bone.parent);
        out.translations.PushBack(bone.localBind.position);
        out.rotations.PushBack(bone.localBind.rotation);
        out.scales.PushBack(bone.localBind.scale);
        out.inverseBindPoses.PushBack(bone.inverseBind);
    }
}

void SkeletonSource::FillSkeleton(Skeleton& skeleton) const
{
    usize const n = parentIndices.Size();
    // Must come before the loop, which writes bones 0 to n - 1 in place.
    skeleton.ClearForReload(int(n));
    skeleton.Name() = name;
    for (usize i = 0; i < n; ++i)
    {
        Bone& bone = skeleton.Bones()[i];
        bone.index = i32(i);
        bone.parent = parentIndices[i];
        // Each array is bounded separately: with 3 parents and 2 names, bone 2 gets no name from
        // here, and with 5 names the last two are ignored.
        if (i < boneNames.Size())
            bone.name = boneNames[i];
        if (i < translations.Size())
            bone.localBind.position = translations[i];
        if (i < rotations.Size())
            bone.localBind.rotation = rotations[i];
        if (i < scales.Size())
            bone.localBind.scale = scales[i];
        if (i < inverseBindPoses.Size())
            bone.inverseBind = inverseBindPoses[i];
    }
    // These run after the loop, once names and parents are filled in.
    skeleton.BuildNameMap();
    skeleton.FindRootBones();
    skeleton.BuildChildIndices();
}

} // namespace foundation::animation
