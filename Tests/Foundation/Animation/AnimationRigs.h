/*
 * Turns plain lists of parents, offsets and keys into engine objects, and engine results back into
 * values a test can compare. A test gets a finished skeleton from BuildSkeleton, directly or
 * through BuildChain, and fills the tracks of an empty clip with AddKeys. BindPose then supplies a
 * pose with one entry per bone, and SpanOf lends it to calls that write in place. The comparisons
 * return an AssertionResult, so a failing EXPECT_TRUE prints the differing values. The helpers
 * share no state.
 */
#pragma once
// Small skeletons and clips the animation tests pose, and comparisons of
// the math types within a tolerance.
#include "Foundation/Animation/AnimationClip.h"
#include "Foundation/Animation/Skeleton.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace foundation::animation::rigs
{

// Bone i has parent parents[i] and bind translation offsets[i] (when given),
// built and with inverse binds computed.
inline core::RefPtr<Skeleton> BuildSkeleton(std::vector<int> const& parents, std::vector<Float3> const& offsets = {},
                                            std::vector<std::string> const& names = {})
{
    core::RefPtr<Skeleton> skeleton = core::MakeRef<Skeleton>(core::DefaultAllocator());
    // Sizes the bone array first, as the loop indexes it directly.
    skeleton->ClearForReload(int(parents.size()));
    for (usize i = 0; i < parents.size(); ++i)
    {
        Bone& bone = skeleton->Bones()[i];
        bone.parent = parents[i];
        // Offsets and names may be shorter than parents; bones past their end keep the values they
        // already had.
        if (i < offsets.size())
            bone.localBind.position = offsets[i];
        if (i < names.size())
            bone.name = String(StringView(reinterpret_cast<char8_t const*>(names[i].data()), names[i].size()));
    }
    // These four steps derive data from the names, parents and binds set above, so they come after
    // the loop. A test that changes a bind later must call ComputeInverseBindPoses again.
    skeleton->BuildNameMap();
    skeleton->FindRootBones();
    skeleton->BuildChildIndices();
    skeleton->ComputeInverseBindPoses();
    return skeleton;
}

// A chain of `count` bones, each `length` along +Y from its parent.
inline core::RefPtr<Skeleton> BuildChain(int count, float length = 1.0f)
{
    std::vector<int> parents;
    std::vector<Float3> offsets;
    for (int i = 0; i < count; ++i)
    {
        // Bone 0 gets parent -1 and is the root. With count 3 and length 1 the parents are -1, 0,
        // 1 and the bones stand at heights 0, 1 and 2.
        parents.push_back(i - 1);
        offsets.push_back(i == 0 ? Float3::Zero : Float3{0.0f, length, 0.0f});
    }
    return BuildSkeleton(parents, offsets);
}

template <typename T>
Array<T> ArrayOf(std::initializer_list<T> values)
{
    Array<T> result;
    for (T const& value : values)
        result.PushBack(value);
    return result;
}

template <typename T>
std::vector<T> VectorOf(Array<T> const& values)
{
    return std::vector<T>(values.begin(), values.end());
}

inline std::string TextOf(String const& text)
{
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

inline std::vector<int> Ints(Span<i32 const> values)
{
    return std::vector<int>(values.begin(), values.end());
}

inline std::vector<Transform> BindPose(Skeleton const& skeleton)
{
    std::vector<Transform> pose;
    for (Bone const& bone : skeleton.Bones())
        pose.push_back(bone.localBind);
    return pose;
}

// The span views the vector's own storage, so it is valid only until the vector is resized or
// destroyed.
inline Span<Transform> SpanOf(std::vector<Transform>& pose)
{
    return {pose.data(), pose.size()};
}

// Keys are appended in the order given and are not sorted; tangents are left as they are.
template <typename T>
void AddKeys(AnimationTrack<T>& track, std::initializer_list<std::pair<float, T>> keys)
{
    for (auto const& [time, value] : keys)
    {
        Keyframe<T>& key = track.keyframes.EmplaceBack();
        key.time = time;
        key.value = value;
    }
}

// The duration is taken as given, not from keys, so a test can make it disagree with the tracks.
inline core::RefPtr<AnimationClip> MakeClip(float duration, bool looping)
{
    core::RefPtr<AnimationClip> clip = core::MakeRef<AnimationClip>(core::DefaultAllocator());
    clip->duration = duration;
    clip->isLooping = looping;
    return clip;
}

// Each axis is checked separately, and a NaN fails because it is not <= the tolerance.
inline ::testing::AssertionResult Near(Float3 a, Float3 b, float tolerance = 1e-5f)
{
    if (core::Abs(a.x - b.x) <= tolerance && core::Abs(a.y - b.y) <= tolerance && core::Abs(a.z - b.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                         << ", " << b.z << ")";
}

// The same rotation: q and -q count as equal.
inline ::testing::AssertionResult SameRotation(Quaternion a, Quaternion b, float tolerance = 1e-5f)
{
    // A negative dot product means the two lie in opposite hemispheres. For b = -a it is -1, so b
    // is negated back and the difference is zero.
    float const d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    float const s = d < 0.0f ? -1.0f : 1.0f;
    if (core::Abs(a.x - s * b.x) <= tolerance && core::Abs(a.y - s * b.y) <= tolerance &&
        core::Abs(a.z - s * b.z) <= tolerance && core::Abs(a.w - s * b.w) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x
                                         << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}

inline ::testing::AssertionResult NearMatrix(Float4x4 const& a, Float4x4 const& b, float tolerance = 1e-5f)
{
    // The negated <= makes a NaN element count as a mismatch, which a plain > would let pass.
    for (int i = 0; i < 16; ++i)
        if (!(core::Abs(a.m[i] - b.m[i]) <= tolerance))
            return ::testing::AssertionFailure() << "element " << i << ": " << a.m[i] << " vs " << b.m[i];
    return ::testing::AssertionSuccess();
}

// Translation sits in elements 12 to 14, as for a row vector multiplied from the left.
inline Float3 TranslationOf(Float4x4 const& m)
{
    return {m.m[12], m.m[13], m.m[14]};
}

} // namespace foundation::animation::rigs
