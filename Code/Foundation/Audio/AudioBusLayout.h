#pragma once
// A project's mix: settings of the four fixed buses and a tree of named
// custom buses, each with a volume, a mute and a chain of effects. Names and
// parents are interpreted only when the engine applies the layout.
#include "Foundation/Audio/FreeverbState.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::audio
{

using core::u8;

enum class AudioBusEffectKind : u8
{
    None = 0,
    LowPass = 1,
    HighPass = 2,
    Delay = 3,
    Reverb = 4,
};

// Other kind values add no node.
struct AudioBusEffectDesc
{
    u8 kind = 0;
    // Filters; at least 10.
    float frequencyHz = 1000.0f;
    // Delay; at least 0.001 s, decay within [0, 0.99].
    float delaySeconds = 0.25f;
    float delayDecay = 0.3f;
    // Reverb.
    float roomSize = 0.6f;
    float damping = 0.4f;
    float wetLevel = 0.4f;
};

struct AudioBusSettings
{
    float volume = 1.0f;
    bool muted = false;
    core::Array<AudioBusEffectDesc> effects;
};

struct AudioNamedBus
{
    core::String name;
    // A fixed bus name, another custom bus's name, or empty for Master.
    core::String parent;
    AudioBusSettings settings;
};

struct AudioBusLayout
{
    // Master, Effects, Music, UI.
    AudioBusSettings buses[4];
    core::Array<AudioNamedBus> customBuses;
};

} // namespace foundation::audio
