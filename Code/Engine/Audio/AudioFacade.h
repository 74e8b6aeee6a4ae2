#pragma once
// The script class Audio: static methods through which game scripts play
// sounds and music and steer buses and voices. Each call finds the audio
// subsystem and the calling run through the current script context, so it
// always acts on the run that is calling; without one every method gives its
// failure value (the invalid handle, false, 1) and changes nothing.
#include "Foundation/Audio/AudioEngine.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/RTTI/Object.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::resource
{
class ResourceManager;
}

namespace engine::audio
{

namespace core = foundation::core;

class AudioSubsystem;
struct AudioScriptBinding;

class Audio final : public core::Object
{
public:
    using String = core::BasicString<char8_t>;
    using Bus = foundation::audio::AudioBus;
    using Voice = foundation::audio::VoiceHandle;

    // "Audio" in "rtti::engine::audio".
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // Native: null when no script context is current or it lacks the link.
    static AudioScriptBinding* ResolveBinding();
    static foundation::audio::AudioEngine* Resolve();
    // The calling run's group, made on first use; 0 outside a run.
    static core::u64 CurrentRunGroup();
    // Both set, and true, only when the subsystem and the run's resources
    // are reachable.
    static bool ResolvePlayback(AudioSubsystem*& subsystem, foundation::resource::ResourceManager*& resources);
    // "master", "effects", "music" or "ui" in any ASCII case, exactly; `bus`
    // is left alone on no match.
    static bool BusFromName(core::BasicStringView<char8_t> name, Bus& bus);

    static Voice playOneShot(core::Guid clip);
    static Voice playOneShot(core::Guid clip, Bus bus);
    static Voice playOneShot(core::Guid clip, Bus bus, float volume);
    static Voice playOneShot(core::Guid clip, Bus bus, float volume, float pitch);
    static Voice playOneShot3D(core::Guid clip, core::Float3 position);
    static Voice playCue(core::Guid cue);
    static Voice playCue(core::Guid cue, Bus bus);
    static Voice playCue3D(core::Guid cue, core::Float3 position);
    static Voice playMusic(core::Guid clip);
    static Voice playMusic(core::Guid clip, float crossFadeSeconds);
    static Voice playMusic(core::Guid clip, float crossFadeSeconds, float volume);

    // Volumes are held to [0, 4]; a volume that is not a number changes
    // nothing, so it never reaches the bus or the saved settings.
    static void setBusVolume(Bus bus, float volume);
    static float busVolume(Bus bus);
    // A fixed bus's name, else the run's own setting of that name, else
    // (outside a run) the custom bus of exactly that name.
    static void setNamedBusVolume(String bus, float volume);
    static float namedBusVolume(String bus);
    static void setBusMuted(String bus, bool muted);
    static bool busMuted(String bus);

    static void stopMusic(float fadeSeconds);
    static Voice musicVoice();

    static bool isVoicePlaying(Voice voice);
    static void stopVoice(Voice voice);
    static void stopVoice(Voice voice, float fadeSeconds);
    static void setVoicePaused(Voice voice, bool paused);
    static void setVoiceVolume(Voice voice, float volume);
    static void setVoiceVolume(Voice voice, float volume, float seconds);
    static void setVoicePitch(Voice voice, float pitch);
    static void setVoicePitch(Voice voice, float pitch, float seconds);

    // True only when a voice started.
    static bool playOneShotPath(String path);
    static bool playOneShot3DPath(String path, float x, float y, float z);
    static bool playCuePath(String path);
    static bool playMusicPath(String path, float crossFadeSeconds);
};

} // namespace engine::audio
