/*
 * Gives scripts static calls for one-shots, cues, music, buses and voices, and registers them for
 * reflection. No call keeps state here: each looks up the binding in the current script context
 * anew and ends quietly, with a default result, when a link in that chain is missing. Play calls
 * go through ResolvePlayback, which also needs the run's resource manager, and hand the asset to
 * the subsystem, while bus and voice calls reach the engine through Resolve. The number from
 * CurrentRunGroup ties plays, music and bus settings to one run; for the bus calls, 0 means the
 * engine's own buses.
 */
#include "Engine/Audio/AudioFacade.h"
#include "Engine/Audio/AudioReflection.h"
#include "Engine/Audio/AudioSubsystem.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Script.Facades/ScriptRuntimeBinding.h"
#include "Foundation/Script/ScriptCallScope.h"

#include <algorithm>
#include <cmath>

namespace engine::audio
{

namespace fscript = foundation::script;
using foundation::audio::AudioEngine;
using foundation::audio::AudioPlayParams;
using foundation::resource::ResourceManager;

namespace
{

// Held to [0, 4]; false for a volume that is not a number or infinite, which
// would otherwise reach the bus and, through the saved settings, the next
// launch.
bool UsableVolume(float volume, float& clamped)
{
    // Tested ahead of the clamp because comparisons with NaN are false, so clamping would let a
    // NaN through unchanged.
    if (!std::isfinite(volume))
        return false;
    // -0.5 becomes 0, 6 becomes 4 and 0.7 stays. `clamped` is written only here, so after a false
    // result it still holds the caller's value.
    clamped = std::clamp(volume, 0.0f, 4.0f);
    return true;
}

// Settings for the 3D calls: Effects bus, volume and pitch unscaled. Position and the spatial flag
// are left alone because PlayOneShot3D and PlayCueOneShot3D write both into their own copy.
AudioPlayParams ParamsAt(core::u64 group)
{
    AudioPlayParams params;
    params.bus = Audio::Bus::Effects;
    params.volume = 1.0f;
    params.pitch = 1.0f;
    params.runGroup = group;
    return params;
}

} // namespace

// Builds the type record on the first call and returns that same record afterwards. The language
// runs the initialiser of a local static once, even when several threads arrive together.
core::TypeInfo const& Audio::StaticType()
{
    static core::TypeData const data = []
    {
        using V = Voice;
        using G = core::Guid;
        core::TypeBuilder<Audio> builder("Audio", kReflectionNamespace, &core::Object::StaticType());
        // The casts are needed because the address of an overloaded name is ambiguous without a
        // target type. Overloads share one script name and differ in parameter count, so
        // playOneShot(clip, bus) and playOneShot(clip, bus, volume) are separate entries. The
        // strings after the method name are the parameter names in order. An overload added to the
        // class is not picked up by the existing entries; it needs its own.
        builder.Method<static_cast<V (*)(G)>(&Audio::playOneShot)>("playOneShot", "clip")
            .Method<static_cast<V (*)(G, Bus)>(&Audio::playOneShot)>("playOneShot", "clip", "bus")
            .Method<static_cast<V (*)(G, Bus, float)>(&Audio::playOneShot)>("playOneShot", "clip", "bus", "volume")
            .Method<static_cast<V (*)(G, Bus, float, float)>(&Audio::playOneShot)>("playOneShot", "clip", "bus",
                                                                                   "volume", "pitch")
            .Method<&Audio::playOneShot3D>("playOneShot3D", "clip", "position")
            .Method<static_cast<V (*)(G)>(&Audio::playCue)>("playCue", "cue")
            .Method<static_cast<V (*)(G, Bus)>(&Audio::playCue)>("playCue", "cue", "bus")
            .Method<&Audio::playCue3D>("playCue3D", "cue", "position")
            .Method<static_cast<V (*)(G)>(&Audio::playMusic)>("playMusic", "clip")
            .Method<static_cast<V (*)(G, float)>(&Audio::playMusic)>("playMusic", "clip", "crossFadeSeconds")
            .Method<static_cast<V (*)(G, float, float)>(&Audio::playMusic)>("playMusic", "clip", "crossFadeSeconds",
                                                                            "volume")
            .Method<&Audio::setBusVolume>("setBusVolume", "bus", "volume")
            .Method<&Audio::busVolume>("busVolume", "bus")
            .Method<&Audio::setNamedBusVolume>("setNamedBusVolume", "bus", "volume")
            .Method<&Audio::namedBusVolume>("namedBusVolume", "bus")
            .Method<&Audio::setBusMuted>("setBusMuted")
            .Method<&Audio::busMuted>("busMuted")
            .Method<&Audio::stopMusic>("stopMusic")
            .Method<&Audio::musicVoice>("musicVoice")
            .Method<&Audio::isVoicePlaying>("isVoicePlaying", "voice")
            .Method<static_cast<void (*)(V)>(&Audio::stopVoice)>("stopVoice", "voice")
            .Method<static_cast<void (*)(V, float)>(&Audio::stopVoice)>("stopVoice", "voice", "fadeSeconds")
            .Method<&Audio::setVoicePaused>("setVoicePaused", "voice", "paused")
            .Method<static_cast<void (*)(V, float)>(&Audio::setVoiceVolume)>("setVoiceVolume", "voice", "volume")
            .Method<static_cast<void (*)(V, float, float)>(&Audio::setVoiceVolume)>("setVoiceVolume", "voice", "volume",
                                                                                    "seconds")
            .Method<static_cast<void (*)(V, float)>(&Audio::setVoicePitch)>("setVoicePitch", "voice", "pitch")
            .Method<static_cast<void (*)(V, float, float)>(&Audio::setVoicePitch)>("setVoicePitch", "voice", "pitch",
                                                                                   "seconds")
            .Method<&Audio::playOneShotPath>("playOneShotPath")
            .Method<&Audio::playOneShot3DPath>("playOneShot3DPath")
            .Method<&Audio::playCuePath>("playCuePath")
            .Method<&Audio::playMusicPath>("playMusicPath");
        builder.Constructor<>();
        return builder.Build();
    }();
    return data.info;
}

// Start of each lookup in this facade. The result is null when no script context is current, so
// callers test it before they use it.
AudioScriptBinding* Audio::ResolveBinding()
{
    fscript::IScriptContext* context = fscript::detail::CurrentScriptContextSlot();
    return context != nullptr ? context->FindService<AudioScriptBinding>() : nullptr;
}

// Walks from binding to subsystem to engine and gives null as soon as one is missing. Engine() is
// passed on untested, so callers have to check the result even when a binding exists.
AudioEngine* Audio::Resolve()
{
    AudioScriptBinding* binding = ResolveBinding();
    return binding != nullptr && binding->subsystem != nullptr ? binding->subsystem->Engine() : nullptr;
}

// The number that ties sounds and bus settings to the current script run. It is 0 without a
// binding or subsystem. Without a runtime binding the subsystem is still asked, with a null run,
// and its answer decides.
core::u64 Audio::CurrentRunGroup()
{
    AudioScriptBinding* binding = ResolveBinding();
    if (binding == nullptr || binding->subsystem == nullptr)
        return 0;
    fscript::ScriptRuntimeBinding* runtime = fscript::CurrentRuntimeBinding();
    return binding->subsystem->RunGroupFor(runtime != nullptr ? runtime->run : nullptr);
}

// Collects what a play call needs: the subsystem, and the resource manager that turns an id or
// path into an asset. It is stricter than Resolve about the script side, since it also wants a
// runtime binding, but it does not look at the engine; the subsystem's play methods do that
// themselves.
bool Audio::ResolvePlayback(AudioSubsystem*& subsystem, ResourceManager*& resources)
{
    AudioScriptBinding* binding = ResolveBinding();
    fscript::ScriptRuntimeBinding* runtime = fscript::CurrentRuntimeBinding();
    // `resources` is a callable that can be empty, so it is tested before the call below, and the
    // pointer it returns is tested again.
    if (binding == nullptr || binding->subsystem == nullptr || runtime == nullptr || !runtime->resources)
        return false;
    ResourceManager* found = runtime->resources();
    if (found == nullptr)
        return false;
    // Both outputs are written together after the last check, so a false result leaves the
    // caller's pointers as they were.
    subsystem = binding->subsystem;
    resources = found;
    return true;
}

// Maps the four fixed bus names to their enum values, ignoring ASCII case. On a miss it returns
// false and leaves `bus` alone, which tells callers to treat the text as the name of a named bus.
bool Audio::BusFromName(core::BasicStringView<char8_t> name, Bus& bus)
{
    struct Named
    {
        char const* text;
        Bus bus;
    };
    // Only the input is folded to lower case, so an entry with a capital letter here could never
    // match.
    static constexpr Named kNames[] = {
        {"master", Bus::Master}, {"effects", Bus::Effects}, {"music", Bus::Music}, {"ui", Bus::UI}};
    for (Named const& named : kNames)
    {
        // Comparing lengths first rules out prefixes such as "mus" and keeps name[i] in range in
        // the loop below.
        core::usize const length = std::char_traits<char>::length(named.text);
        if (name.Size() != length)
            continue;
        bool same = true;
        for (core::usize i = 0; i < length && same; ++i)
        {
            // "Music" matches "music": 'M' is 12 past 'A', and 12 past 'a' is 'm'. Characters
            // outside A to Z are compared as they are.
            char8_t c = name[i];
            if (c >= u8'A' && c <= u8'Z')
                c = static_cast<char8_t>(c - u8'A' + u8'a');
            same = c == static_cast<char8_t>(named.text[i]);
        }
        if (same)
        {
            bus = named.bus;
            return true;
        }
    }
    return false;
}

// --- playing ----------------------------------------------------------------

Audio::Voice Audio::playOneShot(core::Guid clip)
{
    return playOneShot(clip, Bus::Effects, 1.0f, 1.0f);
}

Audio::Voice Audio::playOneShot(core::Guid clip, Bus bus)
{
    return playOneShot(clip, bus, 1.0f, 1.0f);
}

Audio::Voice Audio::playOneShot(core::Guid clip, Bus bus, float volume)
{
    return playOneShot(clip, bus, volume, 1.0f);
}

// The shorter overloads end up here with Effects, 1 and 1 filled in. An id that is nil, unknown or
// of another type yields no clip, and the script gets a default voice instead of an error.
Audio::Voice Audio::playOneShot(core::Guid clip, Bus bus, float volume, float pitch)
{
    AudioSubsystem* subsystem = nullptr;
    ResourceManager* resources = nullptr;
    if (!ResolvePlayback(subsystem, resources))
        return {};
    core::RefPtr<foundation::audio::AudioClip> const found = subsystem->ClipById(*resources, clip);
    if (!found)
        return {};
    return subsystem->PlayOneShot(found, bus, volume, pitch, CurrentRunGroup());
}

Audio::Voice Audio::playOneShot3D(core::Guid clip, core::Float3 position)
{
    AudioSubsystem* subsystem = nullptr;
    ResourceManager* resources = nullptr;
    if (!ResolvePlayback(subsystem, resources))
        return {};
    core::RefPtr<foundation::audio::AudioClip> const found = subsystem->ClipById(*resources, clip);
    if (!found)
        return {};
    return subsystem->PlayOneShot3D(found, position, ParamsAt(CurrentRunGroup()));
}

Audio::Voice Audio::playCue(core::Guid cue)
{
    return playCue(cue, Bus::Effects);
}

// Takes no volume or pitch because the cue's own choice supplies them in PlayCueResolved.
Audio::Voice Audio::playCue(core::Guid cue, Bus bus)
{
    AudioSubsystem* subsystem = nullptr;
    ResourceManager* resources = nullptr;
    if (!ResolvePlayback(subsystem, resources))
        return {};
    core::RefPtr<foundation::audio::SoundCue> const found = subsystem->CueById(*resources, cue);
    if (!found)
        return {};
    return subsystem->PlayCueOneShot(found, bus, CurrentRunGroup());
}

Audio::Voice Audio::playCue3D(core::Guid cue, core::Float3 position)
{
    AudioSubsystem* subsystem = nullptr;
    ResourceManager* resources = nullptr;
    if (!ResolvePlayback(subsystem, resources))
        return {};
    core::RefPtr<foundation::audio::SoundCue> const found = subsystem->CueById(*resources, cue);
    if (!found)
        return {};
    return subsystem->PlayCueOneShot3D(found, position, ParamsAt(CurrentRunGroup()));
}

Audio::Voice Audio::playMusic(core::Guid clip)
{
    return playMusic(clip, 1.0f, 1.0f);
}

Audio::Voice Audio::playMusic(core::Guid clip, float crossFadeSeconds)
{
    return playMusic(clip, crossFadeSeconds, 1.0f);
}

// The target of both shorter overloads, which fill in a one second fade and volume 1.
Audio::Voice Audio::playMusic(core::Guid clip, float crossFadeSeconds, float volume)
{
    AudioSubsystem* subsystem = nullptr;
    ResourceManager* resources = nullptr;
    if (!ResolvePlayback(subsystem, resources))
        return {};
    core::RefPtr<foundation::audio::AudioClip> const found = subsystem->ClipById(*resources, clip);
    if (!found)
        return {};
    // A negative fade becomes 0, so -2 switches at once. A NaN also ends as 0, because std::max
    // keeps its first argument when the comparison is false.
    return subsystem->PlayMusic(found, std::max(0.0f, crossFadeSeconds), volume, CurrentRunGroup());
}

// --- by content path --------------------------------------------------------

bool Audio::playOneShotPath(String path)
{
    AudioSubsystem* subsystem = nullptr;
    ResourceManager* resources = nullptr;
    if (!ResolvePlayback(subsystem, resources))
        return false;
    // The path calls report only whether a voice started. The record type found at the path
    // decides what plays, so a path to a cue works here too, and playCuePath likewise accepts a
    // clip.
    return subsystem->PlayOneShotByPath(*resources, path.View(), Bus::Effects, CurrentRunGroup()).IsValid();
}

bool Audio::playOneShot3DPath(String path, float x, float y, float z)
{
    AudioSubsystem* subsystem = nullptr;
    ResourceManager* resources = nullptr;
    if (!ResolvePlayback(subsystem, resources))
        return false;
    return subsystem->PlayOneShot3DByPath(*resources, path.View(), core::Float3(x, y, z), CurrentRunGroup()).IsValid();
}

bool Audio::playCuePath(String path)
{
    AudioSubsystem* subsystem = nullptr;
    ResourceManager* resources = nullptr;
    if (!ResolvePlayback(subsystem, resources))
        return false;
    return subsystem->PlayCueByPath(*resources, path.View(), Bus::Effects, CurrentRunGroup()).IsValid();
}

bool Audio::playMusicPath(String path, float crossFadeSeconds)
{
    AudioSubsystem* subsystem = nullptr;
    ResourceManager* resources = nullptr;
    if (!ResolvePlayback(subsystem, resources))
        return false;
    return subsystem->PlayMusicByPath(*resources, path.View(), std::max(0.0f, crossFadeSeconds), CurrentRunGroup())
        .IsValid();
}

// --- buses ------------------------------------------------------------------

void Audio::setBusVolume(Bus bus, float volume)
{
    AudioEngine* engine = Resolve();
    float clamped = 0.0f;
    if (engine == nullptr || !UsableVolume(volume, clamped))
        return;
    // Inside a run the volume is stored for that run's group; with group 0 it changes the engine's
    // bus itself. busVolume makes the same choice, so a script reads back the value from where it
    // wrote it.
    if (core::u64 const group = CurrentRunGroup(); group != 0)
        engine->SetRunBusVolume(group, bus, clamped);
    else
        engine->SetBusVolume(bus, clamped);
}

float Audio::busVolume(Bus bus)
{
    AudioEngine* engine = Resolve();
    if (engine == nullptr)
        return 1.0f;
    core::u64 const group = CurrentRunGroup();
    return group != 0 ? engine->RunBusVolume(group, bus) : engine->BusVolume(bus);
}

void Audio::setNamedBusVolume(String bus, float volume)
{
    AudioEngine* engine = Resolve();
    float clamped = 0.0f;
    if (engine == nullptr || !UsableVolume(volume, clamped))
        return;
    Bus fixed = Bus::Master;
    // Fixed names are tried first so that "Music" and Bus::Music reach the same bus rather than a
    // second, named one. setBusVolume clamps again, which changes nothing for a value already
    // within 0 to 4.
    if (BusFromName(bus.View(), fixed))
    {
        setBusVolume(fixed, clamped);
        return;
    }
    if (core::u64 const group = CurrentRunGroup(); group != 0)
        engine->SetRunNamedBusVolume(group, bus.View(), clamped);
    else
        engine->SetNamedBusVolume(bus.View(), clamped);
}

float Audio::namedBusVolume(String bus)
{
    AudioEngine* engine = Resolve();
    if (engine == nullptr)
        return 1.0f;
    Bus fixed = Bus::Master;
    if (BusFromName(bus.View(), fixed))
        return busVolume(fixed);
    if (core::u64 const group = CurrentRunGroup(); group != 0)
        return engine->RunNamedBusVolume(group, bus.View());
    // Outside a run an unknown name reads as full volume, the same answer as without an engine.
    return engine->HasNamedBus(bus.View()) ? engine->NamedBusVolume(bus.View()) : 1.0f;
}

// Chooses among four engine calls by two questions: is the name a fixed bus, and is a run group
// active. busMuted has to branch the same way, or it would read a different flag from the one set
// here.
void Audio::setBusMuted(String bus, bool muted)
{
    AudioEngine* engine = Resolve();
    if (engine == nullptr)
        return;
    core::u64 const group = CurrentRunGroup();
    Bus fixed = Bus::Master;
    if (BusFromName(bus.View(), fixed))
    {
        if (group != 0)
            engine->SetRunBusMuted(group, fixed, muted);
        else
            engine->SetBusMuted(fixed, muted);
    }
    else if (group != 0)
    {
        engine->SetRunNamedBusMuted(group, bus.View(), muted);
    }
    else
    {
        engine->SetNamedBusMuted(bus.View(), muted);
    }
}

bool Audio::busMuted(String bus)
{
    AudioEngine* engine = Resolve();
    if (engine == nullptr)
        return false;
    core::u64 const group = CurrentRunGroup();
    Bus fixed = Bus::Master;
    if (BusFromName(bus.View(), fixed))
        return group != 0 ? engine->RunBusMuted(group, fixed) : engine->BusMuted(fixed);
    return group != 0 ? engine->RunNamedBusMuted(group, bus.View()) : engine->NamedBusMuted(bus.View());
}

// --- music and voices -------------------------------------------------------

void Audio::stopMusic(float fadeSeconds)
{
    if (Resolve() != nullptr)
        ResolveBinding()->subsystem->StopMusic(fadeSeconds, CurrentRunGroup());
}

Audio::Voice Audio::musicVoice()
{
    AudioEngine* engine = Resolve();
    // Asks for the music of the current run's group, so the voice returned belongs to the same
    // group that playMusic and stopMusic use.
    return engine != nullptr ? engine->MusicVoice(CurrentRunGroup()) : Voice{};
}

bool Audio::isVoicePlaying(Voice voice)
{
    AudioEngine* engine = Resolve();
    return engine != nullptr && engine->IsPlaying(voice);
}

void Audio::stopVoice(Voice voice)
{
    stopVoice(voice, 0.0f);
}

void Audio::stopVoice(Voice voice, float fadeSeconds)
{
    // Without an engine the voice calls do nothing. The handle is passed on as given, so it is the
    // engine that deals with a voice that has already ended.
    if (AudioEngine* engine = Resolve())
        engine->Stop(voice, fadeSeconds);
}

void Audio::setVoicePaused(Voice voice, bool paused)
{
    if (AudioEngine* engine = Resolve())
        engine->SetPaused(voice, paused);
}

void Audio::setVoiceVolume(Voice voice, float volume)
{
    setVoiceVolume(voice, volume, 0.0f);
}

void Audio::setVoiceVolume(Voice voice, float volume, float seconds)
{
    if (AudioEngine* engine = Resolve())
        engine->SetVoiceVolume(voice, volume, seconds);
}

void Audio::setVoicePitch(Voice voice, float pitch)
{
    setVoicePitch(voice, pitch, 0.0f);
}

void Audio::setVoicePitch(Voice voice, float pitch, float seconds)
{
    if (AudioEngine* engine = Resolve())
        engine->SetVoicePitch(voice, pitch, seconds);
}

} // namespace engine::audio
