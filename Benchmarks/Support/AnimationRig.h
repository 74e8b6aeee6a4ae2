/*
 * Builds one random animation twice, in the engine's classes and in Cal3D's, so that both can be
 * timed on the same bones, key times, translations and rotations. ParentOf, KeyTime and the tables
 * from Keys are the single source of those values, and both builders look a key up at bone * kKeys
 * + key. The engine builders return a new object per call, while the Cal3D side keeps one static
 * rig that its models point into. RunCalModels is the timed loop over such models.
 */
#pragma once
// The rig the animation benchmarks share: a 64-bone binary tree, clips of
// 30 keys per bone from fixed seeds, the engine's skeleton and clips over
// them, and Cal3D's core model over the same hierarchy and keys.
#include "Foundation/Animation/AnimationClip.h"
#include "Foundation/Animation/Skeleton.h"

#include <benchmark/benchmark.h>
#include <cal3d/cal3d.h>
#include <cal3d/corekeyframe.h>
#include <cal3d/coretrack.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace quoravel::bench::rig
{

using namespace foundation;
using namespace foundation::animation;

inline constexpr int kBones = 64;
// KeyTime divides by kKeys - 1, so this has to stay at two or more.
inline constexpr int kKeys = 30;
inline constexpr float kDuration = 2.0f;
// At this step 120 updates play the two-second clip through once.
inline constexpr float kStep = 1.0f / 60.0f;
inline constexpr int kPlayers = 1000;
inline constexpr int kSolves = 10000;
// Clips of different keys: two for the 1D tree, four for the 2D tree.
inline constexpr int kClips = 6;

// Numbers the tree like a binary heap: bones 1 and 2 hang from 0, bone 5 from 2, bone 63 from 31.
// A parent's index is lower than its child's, which lets both skeletons be filled in one ascending
// pass.
inline int ParentOf(int bone)
{
    return bone == 0 ? -1 : (bone - 1) / 2;
}

// One key table shared by both sides: per bone and key a translation and a
// rotation (and a scale for the engine).
struct KeyTable
{
    // The three arrays run in parallel with kBones * kKeys (1920) entries each, the keys of one
    // bone side by side: bone 2, key 5 is entry 65.
    std::vector<Float3> positions;
    std::vector<Quaternion> rotations;
    std::vector<Float3> scales;
};

// Draws everything from one generator, so adding, removing or moving a draw changes the keys that
// follow it as well.
inline KeyTable MakeKeys(unsigned seed)
{
    {
        KeyTable made;
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (int i = 0; i < kBones * kKeys; ++i)
        {
            made.positions.push_back({unit(random), 1.0f + 0.1f * unit(random), unit(random)});
            // The fixed z of 1 keeps the axis from having zero length before it is normalized.
            made.rotations.push_back(core::Normalized(
                Quaternion::FromAxisAngle(core::Normalized(Float3{unit(random), unit(random), 1.0f}), unit(random))));
            made.scales.push_back({1.0f + 0.1f * unit(random), 1.0f, 1.0f});
        }
        return made;
    }
}

inline KeyTable const& Keys(int variant = 0)
{
    // Built on the first call and kept until the program ends, so references to a table stay
    // valid. Variant v uses seed 7 + v.
    static std::vector<KeyTable> const tables = []
    {
        std::vector<KeyTable> made;
        for (int v = 0; v < kClips; ++v)
            made.push_back(MakeKeys(7u + unsigned(v)));
        return made;
    }();
    // The variant is not range-checked; it must lie in 0 to kClips - 1.
    return tables[usize(variant)];
}

inline float KeyTime(int key)
{
    // Spreads the keys evenly with one at each end: key 0 is at 0, key 1 at about 0.069 and key 29
    // at exactly kDuration.
    return kDuration * float(key) / float(kKeys - 1);
}

inline core::RefPtr<Skeleton> EngineSkeleton()
{
    core::RefPtr<Skeleton> skeleton = core::MakeRef<Skeleton>(core::DefaultAllocator());
    // The loop below writes through Bones() by index, so the bones must be there before it.
    skeleton->ClearForReload(kBones);
    for (int i = 0; i < kBones; ++i)
    {
        skeleton->Bones()[usize(i)].parent = ParentOf(i);
        skeleton->Bones()[usize(i)].localBind.position = {0.0f, 1.0f, 0.0f};
    }
    // These steps work on the finished bones, so they follow the loop that sets parents and bind
    // positions.
    skeleton->BuildNameMap();
    skeleton->FindRootBones();
    skeleton->BuildChildIndices();
    skeleton->ComputeInverseBindPoses();
    return skeleton;
}

// Variant 0 holds the keys of the cycle that CalPlayer starts, so the default arguments of the two
// sides match.
inline core::RefPtr<AnimationClip> EngineClip(int variant = 0)
{
    KeyTable const& keys = Keys(variant);
    core::RefPtr<AnimationClip> clip = core::MakeRef<AnimationClip>(core::DefaultAllocator());
    clip->duration = kDuration;
    clip->isLooping = true;
    for (int bone = 0; bone < kBones; ++bone)
    {
        AnimationTrack<Float3>* const position = clip->GetOrCreatePositionTrack(bone);
        AnimationTrack<Quaternion>* const rotation = clip->GetOrCreateRotationTrack(bone);
        AnimationTrack<Float3>* const scale = clip->GetOrCreateScaleTrack(bone);
        for (int key = 0; key < kKeys; ++key)
        {
            usize const at = usize(bone * kKeys + key);
            // Keys go in by ascending time, the order in which KeyTime yields them.
            position->keyframes.PushBack({KeyTime(key), keys.positions[at], {}, {}});
            rotation->keyframes.PushBack({KeyTime(key), keys.rotations[at], {}, {}});
            scale->keyframes.PushBack({KeyTime(key), keys.scales[at], {}, {}});
        }
    }
    return clip;
}

// Cal3D's core model over the same hierarchy and keys, with one cycle.
struct CalRig
{
    CalRig() : core("bench")
    {
        CalCoreSkeleton* const skeleton = new CalCoreSkeleton();
        for (int i = 0; i < kBones; ++i)
        {
            CalCoreBone* const bone = new CalCoreBone("bone" + std::to_string(i));
            bone->setParentId(ParentOf(i));
            bone->setTranslation(CalVector(0.0f, 1.0f, 0.0f));
            bone->setRotation(CalQuaternion(0.0f, 0.0f, 0.0f, 1.0f));
            bone->setCoreSkeleton(skeleton);
            // The skeleton starts empty, so the id equals i, and the parent is already in it when
            // the child is added to its list.
            int const id = skeleton->addCoreBone(bone);
            skeleton->mapCoreBoneName(id, bone->getName());
            if (ParentOf(i) >= 0)
                skeleton->getCoreBone(ParentOf(i))->addChildId(id);
        }
        // Adds the root only if addCoreBone has not listed it, so that it is not entered twice.
        if (skeleton->getVectorRootCoreBoneId().empty())
            skeleton->getVectorRootCoreBoneId().push_back(0);
        // Walks down from the roots through the child ids, so both lists must be complete by now.
        skeleton->calculateState();
        core.setCoreSkeleton(skeleton);

        for (int variant = 0; variant < kClips; ++variant)
            cycles.push_back(AddAnimation(Keys(variant)));
        cycle = cycles[0];
    }

    // Returns the id under which the mixer finds the animation. Scales are left out, so only the
    // engine's clips carry them.
    int AddAnimation(KeyTable const& keys)
    {
        CalCoreAnimation* const animation = new CalCoreAnimation();
        animation->setDuration(kDuration);
        for (int bone = 0; bone < kBones; ++bone)
        {
            CalCoreTrack* const track = new CalCoreTrack();
            // Remembered here because the destructor frees the tracks.
            tracks.push_back(track);
            track->create();
            track->setCoreBoneId(bone);
            for (int key = 0; key < kKeys; ++key)
            {
                usize const at = usize(bone * kKeys + key);
                CalCoreKeyframe* const frame = new CalCoreKeyframe();
                frame->create();
                frame->setTime(KeyTime(key));
                Float3 const p = keys.positions[at];
                Quaternion const q = keys.rotations[at];
                frame->setTranslation(CalVector(p.x, p.y, p.z));
                frame->setRotation(CalQuaternion(q.x, q.y, q.z, q.w));
                track->addCoreKeyframe(frame);
            }
            animation->addCoreTrack(track);
        }
        return core.addCoreAnimation(animation);
    }
    // The core animation leaves its tracks (and their keyframes) to its maker.
    ~CalRig()
    {
        for (CalCoreTrack* const track : tracks)
        {
            // Releases the keyframes, which deleting the track by itself would not be relied on to
            // do.
            track->destroy();
            delete track;
        }
    }

    CalCoreModel core;
    std::vector<CalCoreTrack*> tracks;
    std::vector<int> cycles;
    int cycle = 0;
};

inline CalRig& TheCalRig()
{
    // Shared by the models from CalPlayer, which keep a pointer to its core; they must be gone
    // before the program's statics are destroyed.
    static CalRig rig;
    return rig;
}

inline std::unique_ptr<CalModel> CalPlayer()
{
    std::unique_ptr<CalModel> model = std::make_unique<CalModel>(&TheCalRig().core);
    // Full weight with no fade-in, so the cycle counts in full from the first update.
    model->getMixer()->blendCycle(TheCalRig().cycle, 1.0f, 0.0f);
    return model;
}

// Reads what a renderer takes from Cal3D: each bone's bone-space transform.
inline float CalSkinningChecksum(CalModel& model)
{
    float sum = 0.0f;
    // Two floats per bone are enough to make the result depend on each bone.
    for (CalBone* bone : model.getSkeleton()->getVectorBone())
        sum += bone->getTranslationBoneSpace().x + bone->getRotationBoneSpace().w;
    return sum;
}

// The reference side of the player benchmarks: count models on the clip,
// their times staggered, each advanced one step per iteration.
inline void RunCalModels(benchmark::State& state, int count)
{
    std::vector<std::unique_ptr<CalModel>> models;
    for (int i = 0; i < count; ++i)
    {
        models.push_back(CalPlayer());
        // With 1000 models the offsets run from 0 to 0.999 seconds, inside the clip, so the models
        // do not all sample the same keys.
        models.back()->getMixer()->setAnimationTime(float(i) * 0.001f);
    }
    for (auto _ : state)
    {
        for (std::unique_ptr<CalModel>& model : models)
        {
            model->update(kStep);
            // Keeps the compiler from dropping the sum as unused.
            benchmark::DoNotOptimize(CalSkinningChecksum(*model));
        }
    }
}

} // namespace quoravel::bench::rig
