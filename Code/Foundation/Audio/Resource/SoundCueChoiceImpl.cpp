/*
 * Picks the next variant of a cue by its mode and then draws pitch and volume. Playable variants
 * are first gathered as indices with their summed weight, and each mode chooses from that list.
 * The result is an index into the cue's own list, not into the gathered one.
 */
#include "Foundation/Audio/Resource/SoundCueChoice.h"

namespace foundation::audio
{

namespace
{

constexpr core::u32 kMaxChoiceVariants = 64;

float Lower(float a, float b)
{
    return b < a ? b : a;
}

float Upper(float a, float b)
{
    return b < a ? a : b;
}

} // namespace

SoundCueChoice ResolveSoundCue(SoundCue const& cue, core::Random& rng, core::i32 last, core::u32& sequence)
{
    core::u32 eligible[kMaxChoiceVariants];
    core::u32 count = 0;
    float total = 0.0f;
    core::usize const considered = cue.variants.Size() < kMaxChoiceVariants ? cue.variants.Size() : kMaxChoiceVariants;
    for (core::usize i = 0; i < considered; ++i)
    {
        SoundCueVariant const& variant = cue.variants[i];
        // A NaN weight fails this test too and so never reaches the sum.
        if (variant.clip != nullptr && variant.weight > 0.0f)
        {
            eligible[count++] = static_cast<core::u32>(i);
            total += variant.weight;
        }
    }
    SoundCueChoice choice;
    if (count == 0)
        return choice;

    if (cue.mode == 2)
    {
        // With variants 0 and 2 eligible, a sequence of 3 gives 3 % 2 = 1 and so variant 2.
        choice.variant = static_cast<core::i32>(eligible[sequence < count ? sequence : sequence % count]);
        ++sequence;
    }
    else if (last < 0 || cue.mode != 0 || count == 1)
    {
        float r = rng.NextFloat(0.0f, total);
        // Stands if rounding lets r outlast the walk. With weights 1, 2, 1 and r = 2.5, the first
        // leaves 1.5 and the second is chosen as 2 > 1.5.
        choice.variant = static_cast<core::i32>(eligible[count - 1]);
        for (core::u32 i = 0; i < count; ++i)
        {
            float const weight = cue.variants[eligible[i]].weight;
            if (weight > r)
            {
                choice.variant = static_cast<core::i32>(eligible[i]);
                break;
            }
            r -= weight;
        }
    }
    else
    {
        // If the last variant is no longer eligible, nothing is taken off and the whole list takes
        // part.
        for (core::u32 i = 0; i < count; ++i)
            if (static_cast<core::i32>(eligible[i]) == last)
                total -= cue.variants[eligible[i]].weight;
        float r = rng.NextFloat(0.0f, total);
        core::i32 lastWalked = -1;
        for (core::u32 i = 0; i < count; ++i)
        {
            if (static_cast<core::i32>(eligible[i]) == last)
                continue;
            float const weight = cue.variants[eligible[i]].weight;
            lastWalked = static_cast<core::i32>(eligible[i]);
            if (weight > r)
            {
                choice.variant = lastWalked;
                break;
            }
            r -= weight;
        }
        // At least two variants are eligible here, so the walk has passed one other than the last.
        if (choice.variant < 0)
            choice.variant = lastWalked;
    }

    // Ordering the bounds lets a range stored the wrong way round still work.
    choice.pitch = rng.NextFloat(Lower(cue.pitchMin, cue.pitchMax), Upper(cue.pitchMin, cue.pitchMax));
    choice.volume = rng.NextFloat(Lower(cue.volumeMin, cue.volumeMax), Upper(cue.volumeMin, cue.volumeMax));
    return choice;
}

} // namespace foundation::audio
