#pragma once
// Which variant of a sound cue plays next, with its pitch and volume
// multipliers. Callers keep the last variant and the sequence counter per
// cue and pass their own generator, so equal seeds give equal choices.
#include "Foundation/Audio/Resource/SoundCue.h"
#include "Foundation/Core/Math/Random.h"

namespace foundation::audio
{

struct SoundCueChoice
{
    // -1 when no variant can play.
    core::i32 variant = -1;
    float pitch = 1.0f;
    float volume = 1.0f;
};

// Only the first 64 variants with a clip and a weight above 0 take part.
// Draws nothing for an unplayable cue, two numbers (pitch, volume) for a
// sequential one (mode 2) and three (choice, pitch, volume) otherwise. Mode 0
// avoids `last` while another variant is eligible.
SoundCueChoice ResolveSoundCue(SoundCue const& cue, core::Random& rng, core::i32 last, core::u32& sequence);

} // namespace foundation::audio
