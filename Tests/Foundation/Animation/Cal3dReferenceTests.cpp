// Sampling, blending and skinning against Cal3D on the same input. A Cal3D
// quaternion q turns a vector as conj(q) v q, so it stands for the engine's
// rotation conj(q): every rotation crosses over conjugated, and Cal3D's
// product local * parent then composes as the engine's parent * local.
#include "AnimationRigs.h"
#include "Foundation/Animation/AnimationStateNodes.h"
#include "Foundation/Animation/ClipSampling.h"
#include "Foundation/Animation/IkHelpers.h"

#include <cal3d/cal3d.h>
#include <cal3d/corekeyframe.h>
#include <cal3d/coretrack.h>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace foundation::animation
{
namespace
{

// Conjugating twice gives the same four components back, signs included, so a value that crosses
// over and returns through FromCal can be compared component by component.
CalQuaternion ToCal(Quaternion q)
{
    return CalQuaternion(-q.x, -q.y, -q.z, q.w);
}

Quaternion FromCal(CalQuaternion const& q)
{
    return {-q.x, -q.y, -q.z, q.w};
}

// Vectors need no change; only the rotation convention differs between the two sides.
CalVector ToCal(Float3 v)
{
    return CalVector(v.x, v.y, v.z);
}

Float3 FromCal(CalVector const& v)
{
    return {v.x, v.y, v.z};
}

// Component by component: both sides take the later key into the earlier
// one's hemisphere, so the signs must agree too.
::testing::AssertionResult SameQuaternion(Quaternion a, Quaternion b, float tolerance)
{
    if (core::Abs(a.x - b.x) <= tolerance && core::Abs(a.y - b.y) <= tolerance && core::Abs(a.z - b.z) <= tolerance &&
        core::Abs(a.w - b.w) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x
                                         << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}

// Each test creates its own generator, so the draws of one test do not depend on another having
// run. Within a test, adding or removing a draw shifts every later value.
struct Random
{
    // The fixed seed makes runs repeatable with one standard library. The engine's sequence is
    // fixed by the standard, but the distribution's mapping to floats is not.
    std::mt19937 engine{20270101};
    std::uniform_real_distribution<float> unit{-1.0f, 1.0f};

    float Next()
    {
        return unit(engine);
    }
    Float3 Vector(float scale = 1.0f)
    {
        // Braced initialisers are evaluated left to right, so x, y and z take their draws in a
        // fixed order.
        return Float3{Next(), Next(), Next()} * scale;
    }
    Quaternion Rotation(float maxAngle = 3.1f)
    {
        // The shift puts z between 0.5 and 2.5, so the axis is never close to zero length and can
        // be normalised.
        Float3 axis = Vector();
        axis.z += 1.5f;
        // The angle lies within maxAngle either way. The default 3.1 is just under pi, so w, the
        // cosine of half the angle, stays positive.
        return Quaternion::FromAxisAngle(core::Normalized(axis), maxAngle * Next());
    }
};

// A Cal3D track and an engine track holding the same keys.
struct TwinTracks
{
    CalCoreTrack cal;
    AnimationTrack<Float3> positions;
    AnimationTrack<Quaternion> rotations;

    TwinTracks()
    {
        // The Cal3D track needs create before its first key and destroy at the end, which the
        // constructor and destructor pair up.
        cal.create();
        cal.setCoreBoneId(0);
        positions.interpolation = i32(Interpolation::Linear);
        rotations.interpolation = i32(Interpolation::Linear);
    }
    ~TwinTracks()
    {
        cal.destroy();
    }
    // Writes one key to all three tracks, so they hold the same count at the same indices. Callers
    // add keys in rising time order.
    void Add(float time, Float3 position, Quaternion rotation)
    {
        CalCoreKeyframe* const frame = new CalCoreKeyframe();
        frame->create();
        frame->setTime(time);
        frame->setTranslation(ToCal(position));
        frame->setRotation(ToCal(rotation));
        // The track takes the raw pointer, so the frame is not deleted here; cleaning up is left
        // to the track's destroy.
        cal.addCoreKeyframe(frame);
        rigs::AddKeys(positions, {{time, position}});
        rigs::AddKeys(rotations, {{time, rotation}});
    }
};

TEST(Cal3dReference, LinearTracksSampleAsCal3dsTrackState)
{
    Random random;
    // Each next key is a short turn, a long turn, a turn across the far
    // hemisphere (the stored sign flipped) or a turn too small to divide by.
    enum class Step
    {
        Short,
        Long,
        Flipped,
        Tiny
    };
    // Six steps give six keys and five segments. A step picks the turn towards the next key, so
    // the turn of the last step is never stored.
    Step const steps[] = {Step::Short, Step::Long, Step::Flipped, Step::Tiny, Step::Flipped, Step::Short};
    for (int trial = 0; trial < 40; ++trial)
    {
        TwinTracks tracks;
        float time = 0.5f * random.Next();
        Quaternion rotation = random.Rotation();
        for (Step const step : steps)
        {
            tracks.Add(time, random.Vector(3.0f), rotation);
            // Keys are at least 0.05 apart, so no two share a time and none of the segments has
            // zero length.
            time += 0.05f + core::Abs(random.Next());
            Quaternion turn = step == Step::Tiny    ? random.Rotation(0.02f)
                              : step == Step::Long  ? random.Rotation(3.1f)
                                                    : random.Rotation(0.8f);
            // Normalising keeps rounding from building up over the chain of products. The dot
            // product of neighbouring keys is the turn's w, positive for turns under pi, so even a
            // long turn stays in the same hemisphere.
            rotation = core::Normalized(turn * rotation);
            // The negated value is also the start of the next turn, so only the segment leading
            // into this key crosses hemispheres, not the one after it.
            if (step == Step::Flipped)
                rotation = {-rotation.x, -rotation.y, -rotation.z, -rotation.w};
        }
        float const first = tracks.positions.keyframes[0].time;
        float const last = tracks.positions.keyframes[tracks.positions.keyframes.Size() - 1].time;
        // Every tenth sample below 60 reads a stored key time, so i = 30 reads key 3; the others
        // are spread evenly over the span. Samples 50 and 60 both fall on the last key.
        for (int i = 0; i <= 60; ++i)
        {
            // Cal3D runs its end segments on past the keys, so only the keyed
            // span is shared; key times included.
            float const t = i % 10 == 0 && i < 60 ? tracks.positions.keyframes[usize(i / 10)].time
                                                  : first + (last - first) * float(i) / 60.0f;
            CalVector translation;
            CalQuaternion calRotation;
            ASSERT_TRUE(tracks.cal.getState(t, translation, calRotation));
            EXPECT_TRUE(rigs::Near(SampleVec3(&tracks.positions, t, Float3::Zero), FromCal(translation), 2e-5f))
                << "trial " << trial << " at " << t;
            // At a key one side may hand back the stored key and the other the
            // end of the segment before it, taken into that segment's hemisphere.
            Quaternion const sampled = SampleQuat(&tracks.rotations, t, Quaternion::Identity);
            // Only at keys may the sign differ. Between keys the stricter check applies, which
            // also fails when q and -q are swapped.
            bool const atKey = i % 10 == 0 || i == 60;
            EXPECT_TRUE(atKey ? rigs::SameRotation(sampled, FromCal(calRotation), 2e-5f)
                              : SameQuaternion(sampled, FromCal(calRotation), 2e-5f))
                << "trial " << trial << " at " << t;
        }
    }
}

// A one-second clip holding bone i at (positions[i], rotations[i]).
core::RefPtr<AnimationClip> StillClip(std::vector<Float3> const& positions, std::vector<Quaternion> const& rotations)
{
    // Each track has a single key, which holds at every time, so the sampling time has no effect
    // on the result. The rotations must be at least as many as the positions, whose count drives
    // the loop.
    core::RefPtr<AnimationClip> clip = rigs::MakeClip(1.0f, true);
    for (usize i = 0; i < positions.size(); ++i)
    {
        rigs::AddKeys(*clip->GetOrCreatePositionTrack(int(i)), {{0.0f, positions[i]}});
        rigs::AddKeys(*clip->GetOrCreateRotationTrack(int(i)), {{0.0f, rotations[i]}});
    }
    return clip;
}

TEST(Cal3dReference, TwoDimensionalTreesFoldTheirEntriesAsCal3dsBoneBlend)
{
    Random random;
    constexpr int kBones = 3;
    constexpr int kEntries = 5;
    core::RefPtr<Skeleton> const skeleton = rigs::BuildChain(kBones);
    CalCoreBone coreBone("reference");
    for (int trial = 0; trial < 30; ++trial)
    {
        std::vector<std::vector<Float3>> positions(kEntries);
        std::vector<std::vector<Quaternion>> rotations(kEntries);
        // Holds a reference to every clip while the tree works with raw pointers. Declared before
        // the tree, it is destroyed after it.
        std::vector<core::RefPtr<AnimationClip>> clips;
        BlendTree2D tree;
        std::vector<core::Float2> places;
        for (int e = 0; e < kEntries; ++e)
        {
            for (int b = 0; b < kBones; ++b)
            {
                positions[usize(e)].push_back(random.Vector(2.0f));
                // Rotations stay within 1.4 of identity, half angles within 0.7, so any two
                // entries have a dot product of at least cos 1.4, about 0.17. All of them lie in
                // one hemisphere and no sign flip enters the fold.
                rotations[usize(e)].push_back(random.Rotation(1.4f));
            }
            clips.push_back(StillClip(positions[usize(e)], rotations[usize(e)]));
            // Entries spread over -2 to 2 on each axis while the blend point stays within -1 to 1,
            // so the point tends to lie among them.
            places.push_back({2.0f * random.Next(), 2.0f * random.Next()});
            tree.AddEntry(places.back(), clips.back().Get());
        }
        tree.blendValueX = random.Next();
        tree.blendValueY = random.Next();

        // Inverse-distance weights over every entry, then Cal3D's running fold
        // of the entries that take part.
        double weights[kEntries];
        double sum = 0.0;
        for (int e = 0; e < kEntries; ++e)
        {
            double const dx = double(tree.blendValueX) - places[usize(e)].x;
            double const dy = double(tree.blendValueY) - places[usize(e)].y;
            // Nearer entries weigh more. Distances 1, 2 and 4 give weights 1, 0.5 and 0.25 with
            // sum 1.75, so their shares are about 0.57, 0.29 and 0.14. Doubles keep the
            // reference's own rounding small.
            weights[e] = 1.0 / std::sqrt(dx * dx + dy * dy);
            sum += weights[e];
        }
        std::vector<Transform> out = rigs::BindPose(*skeleton);
        // The pose must already have one transform per bone; the time 0.5 is arbitrary, as the
        // clips are still.
        tree.Evaluate(*skeleton, 0.5f, rigs::SpanOf(out));
        for (int b = 0; b < kBones; ++b)
        {
            CalBone bone(&coreBone);
            bone.clearState();
            // Cal3D blends each new state in by its weight over the weight so far plus its own.
            // Shares 0.5, 0.25 and 0.25 therefore use factors 1/3 and then 1/4 after the first.
            // Rotations folded this way depend on the order, so entries run in the order they were
            // added. Shares below 0.001 are skipped, and the rest are not rescaled first.
            for (int e = 0; e < kEntries; ++e)
                if (weights[e] / sum >= 0.001)
                    bone.blendState(float(weights[e] / sum), ToCal(positions[usize(e)][usize(b)]),
                                    ToCal(rotations[usize(e)][usize(b)]));
            // The fold lands in the bone's absolute state until it is locked.
            EXPECT_TRUE(rigs::Near(out[usize(b)].position, FromCal(bone.getTranslationAbsolute()), 2e-5f))
                << "trial " << trial << " bone " << b;
            EXPECT_TRUE(rigs::SameRotation(out[usize(b)].rotation, FromCal(bone.getRotationAbsolute()), 2e-5f))
                << "trial " << trial << " bone " << b;
        }
    }
}

TEST(Cal3dReference, ModelPositionsAndSkinnedPointsMatchCal3dsSkeleton)
{
    Random random;
    constexpr int kBones = 14;
    for (int trial = 0; trial < 10; ++trial)
    {
        std::vector<int> parents;
        // A parent is drawn from the bones before it, so parents always precede children and bone
        // 1 always hangs from bone 0. The shape of the tree varies from trial to trial.
        for (int i = 0; i < kBones; ++i)
            parents.push_back(i == 0 ? -1 : int(random.engine() % unsigned(i)));
        core::RefPtr<Skeleton> const skeleton = rigs::BuildSkeleton(parents);
        // The scale stays at one because the Cal3D bones are given only a translation and a
        // rotation.
        for (Bone& bone : skeleton->Bones())
            bone.localBind = Transform{random.Vector(1.5f), random.Rotation(), Float3::One};
        // The binds were replaced after BuildSkeleton computed its inverses, so they are computed
        // again. Without this the skinning matrices would still undo the old binds.
        skeleton->ComputeInverseBindPoses();
        // The pose is drawn independently of the bind, so the skinning matrices are far from
        // identity and a mix-up of the two shows.
        std::vector<Transform> pose;
        for (int i = 0; i < kBones; ++i)
            pose.push_back(Transform{random.Vector(1.5f), random.Rotation(), Float3::One});

        cal3d::RefPtr<CalCoreSkeleton> const coreSkeleton = new CalCoreSkeleton();
        for (int i = 0; i < kBones; ++i)
        {
            CalCoreBone* const bone = new CalCoreBone("bone" + std::to_string(i));
            Transform const& bind = skeleton->Bones()[usize(i)].localBind;
            // The parent id is set before the bone is added, because addCoreBone uses it to
            // recognise roots.
            bone->setParentId(parents[usize(i)]);
            bone->setTranslation(ToCal(bind.position));
            bone->setRotation(ToCal(bind.rotation));
            bone->setCoreSkeleton(coreSkeleton.get());
            // Bones are added in index order, so Cal3D's ids equal the engine's bone indices and
            // the two can be compared by i.
            int const id = coreSkeleton->addCoreBone(bone);
            coreSkeleton->mapCoreBoneName(id, bone->getName());
            // Cal3D walks down from the roots through child ids, so a bone missing from its
            // parent's list would never be composed. The parent already exists, as its index is
            // lower.
            if (parents[usize(i)] >= 0)
                coreSkeleton->getCoreBone(parents[usize(i)])->addChildId(id);
        }
        coreSkeleton->calculateState();
        // Cal3D takes the bone space from its files: the inverse of each bone's
        // bind state, which its core skeleton has just composed.
        for (int i = 0; i < kBones; ++i)
        {
            CalCoreBone* const bone = coreSkeleton->getCoreBone(i);
            // For a unit quaternion the conjugate is the inverse, so this undoes the bone's
            // absolute bind rotation.
            CalQuaternion const toBone(-bone->getRotationAbsolute().x, -bone->getRotationAbsolute().y,
                                       -bone->getRotationAbsolute().z, bone->getRotationAbsolute().w);
            // The inverse of "rotate by R, then add T" is "rotate by R's inverse, then subtract
            // the rotated T". An unrotated bone at (1, 2, 3) thus gets the offset (-1, -2, -3).
            CalVector offset = bone->getTranslationAbsolute();
            offset *= toBone;
            bone->setRotationBoneSpace(toBone);
            bone->setTranslationBoneSpace(CalVector(-offset.x, -offset.y, -offset.z));
        }
        {
            // The instance lives in its own block, so it is gone before the core skeleton it
            // refers to is released.
            CalSkeleton calSkeleton(coreSkeleton.get());
            for (int i = 0; i < kBones; ++i)
            {
                CalBone* const bone = calSkeleton.getBone(i);
                bone->setTranslation(ToCal(pose[usize(i)].position));
                bone->setRotation(ToCal(pose[usize(i)].rotation));
            }
            // Composes the local values just set into absolute and bone-space state, so it must
            // run before anything is read back.
            calSkeleton.calculateState();

            Float4x4 models[kBones];
            Float4x4 skinning[kBones];
            skeleton->ComputeWorldPoses({pose.data(), pose.size()}, {models, kBones});
            skeleton->ComputeSkinningMatrices({pose.data(), pose.size()}, {skinning, kBones});
            // All three components are nonzero and different, so every row of the rotation part
            // affects the result.
            Float3 const point{0.4f, -1.1f, 0.7f};
            for (int i = 0; i < kBones; ++i)
            {
                CalBone* const bone = calSkeleton.getBone(i);
                // The tolerance is wider than for single bones, since rounding adds up along
                // chains of up to 14 bones.
                EXPECT_TRUE(rigs::Near(rigs::TranslationOf(models[i]), FromCal(bone->getTranslationAbsolute()), 1e-4f))
                    << "trial " << trial << " bone " << i;
                EXPECT_TRUE(rigs::SameRotation(ik::RotationOf(models[i]), FromCal(bone->getRotationAbsolute()), 1e-4f))
                    << "trial " << trial << " bone " << i;
                // A skinned point: through the bone-space rotation, then its translation.
                CalVector skinned = ToCal(point);
                skinned *= bone->getRotationBoneSpace();
                skinned += bone->getTranslationBoneSpace();
                // The point multiplies the matrix as a row vector: x, y and z scale the rows
                // starting at elements 0, 4 and 8, and the translation at 12 is added.
                Float3 const engine{
                    point.x * skinning[i].m[0] + point.y * skinning[i].m[4] + point.z * skinning[i].m[8] +
                        skinning[i].m[12],
                    point.x * skinning[i].m[1] + point.y * skinning[i].m[5] + point.z * skinning[i].m[9] +
                        skinning[i].m[13],
                    point.x * skinning[i].m[2] + point.y * skinning[i].m[6] + point.z * skinning[i].m[10] +
                        skinning[i].m[14]};
                EXPECT_TRUE(rigs::Near(engine, FromCal(skinned), 1e-4f)) << "trial " << trial << " bone " << i;
            }
        }
    }
}

} // namespace
} // namespace foundation::animation
