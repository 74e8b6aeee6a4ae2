// The audio subsystem's one-shots of clips and cues, by object, content path
// or asset id, and music by content path.
#include "Engine/Audio/AudioSubsystem.h"

#include "Foundation/Audio/Resource/SoundCueChoice.h"
#include "Foundation/Content/IContentDatabase.h"
#include "Foundation/Content/Instance.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Resource/ResourceManager.h"

namespace engine::audio
{

namespace faudio = foundation::audio;

namespace
{

// Compared with the type name stored in the content database. A difference in spelling or case
// would make each asset of that kind count as the wrong type.
constexpr char8_t kCueRecordType[] = u8"SoundCueSource";
constexpr char8_t kClipRecordType[] = u8"AudioClipSource";

// The bound product when it is a T or derives from it.
template <class T>
core::RefPtr<T> BoundProduct(foundation::resource::ResourceManager& resources, core::Guid const& id)
{
    // Binding can fail in two ways: no handle at all, or a handle that holds no product. Both end
    // as a null product.
    core::RefPtr<foundation::resource::ResourceHandle> const handle = resources.Bind(T::StaticType(), id);
    core::Object* product = handle ? handle->Get() : nullptr;
    // The static_cast below does not check anything itself, so the type has to be proved first.
    if (product == nullptr || !core::IsSameOrDerivedFrom(&product->GetType(), T::StaticType()))
        return {};
    return core::RefPtr<T>(static_cast<T*>(product));
}

// Sets only bus and run group; volume, pitch and the rest keep the defaults of AudioPlayParams
// unless the caller overwrites them.
faudio::AudioPlayParams OneShotParams(AudioBus bus, core::u64 runGroup)
{
    faudio::AudioPlayParams params;
    params.bus = bus;
    params.runGroup = runGroup;
    return params;
}

} // namespace

VoiceHandle AudioSubsystem::PlayOneShot(core::RefPtr<faudio::AudioClip> const& clip, AudioBus bus, float volume,
                                        float pitch, core::u64 runGroup)
{
    if (!m_engine)
        return {};
    faudio::AudioPlayParams params = OneShotParams(bus, runGroup);
    params.volume = volume;
    params.pitch = pitch;
    return m_engine->Play(clip, params);
}

// Works on a copy because `params` is const. Whatever spatial flag and position the caller had set
// are replaced.
VoiceHandle AudioSubsystem::PlayOneShot3D(core::RefPtr<faudio::AudioClip> const& clip, core::Float3 position,
                                          faudio::AudioPlayParams const& params)
{
    if (!m_engine)
        return {};
    faudio::AudioPlayParams placed = params;
    placed.spatial = true;
    placed.position = position;
    return m_engine->Play(clip, placed);
}

VoiceHandle AudioSubsystem::PlayCueOneShot(core::RefPtr<faudio::SoundCue> const& cue, AudioBus bus, core::u64 runGroup)
{
    return PlayCueResolved(cue, OneShotParams(bus, runGroup));
}

// Places the sound as PlayOneShot3D does, but has no engine check of its own since PlayCueResolved
// makes it.
VoiceHandle AudioSubsystem::PlayCueOneShot3D(core::RefPtr<faudio::SoundCue> const& cue, core::Float3 position,
                                             faudio::AudioPlayParams const& params)
{
    faudio::AudioPlayParams placed = params;
    placed.spatial = true;
    placed.position = position;
    return PlayCueResolved(cue, static_cast<faudio::AudioPlayParams&&>(placed));
}

// Finds or creates the memory a cue needs between plays: the last variant and the sequence state.
// The key is the cue's address, so one-shots and music from the same cue object share it. The
// reference is used up before another cue is added to the map.
AudioSubsystem::CueOneShotState& AudioSubsystem::CueStateOf(faudio::SoundCue const* cue)
{
    if (CueOneShotState* state = m_cueStates.Find(cue))
        return *state;
    return m_cueStates.InsertOrAssign(cue, CueOneShotState{});
}

// Common end of the cue one-shots, flat and 3D, by object or by path. It picks a variant, folds
// the choice into the parameters and plays that variant's clip.
VoiceHandle AudioSubsystem::PlayCueResolved(core::RefPtr<faudio::SoundCue> const& cue, faudio::AudioPlayParams params)
{
    // Comes before CueStateOf, so a call that cannot play adds no entry and leaves the random
    // state and the variant memory untouched.
    if (!m_engine || cue == nullptr)
        return {};
    CueOneShotState& state = CueStateOf(cue.Get());
    faudio::SoundCueChoice const choice = faudio::ResolveSoundCue(*cue, m_random, state.last, state.sequence);
    // A negative variant means nothing was chosen. It must be caught before the cast to an
    // unsigned index below, where -1 would turn into a huge number.
    if (choice.variant < 0)
        return {};
    state.last = choice.variant;
    // The choice scales what the caller asked for instead of replacing it: 0.5 from the caller and
    // 0.8 from the choice give 0.4.
    params.volume *= choice.volume;
    params.pitch *= choice.pitch;
    params.dedupe = false;
    return m_engine->Play(cue->variants[static_cast<core::usize>(choice.variant)].clip, params);
}

// Keeps a script that repeats a bad call from filling the log. The key is the text alone, without
// the reason, so a path that was first missing and later fails to load is not reported again.
// IsAudioOfType passes ids as text, which share this table.
void AudioSubsystem::WarnPathOnce(core::BasicStringView<char8_t> path, core::BasicStringView<char8_t> reason)
{
    core::BasicString<char8_t> key(path);
    if (m_warnedPaths.Find(key) != nullptr)
        return;
    m_warnedPaths.InsertOrAssign(key, true);
    core::Logf(core::LogLevel::Warning, u8"Audio", u8"script audio play '{}': {} - call ignored (warned once per path)",
               path, reason);
}

// Turns a path into a clip or a cue, at most one of them set. Each failure is reported through
// WarnPathOnce and leaves both null, which the play methods below take as nothing to play.
AudioSubsystem::ResolvedAudio AudioSubsystem::ResolveContentPath(foundation::resource::ResourceManager& resources,
                                                                 core::BasicStringView<char8_t> path)
{
    ResolvedAudio resolved;
    foundation::content::Instance* instance = resources.Database().GetInstance(core::StringView(path));
    if (instance == nullptr)
    {
        WarnPathOnce(path, u8"no content at this path");
        return resolved;
    }
    core::BasicStringView<char8_t> const type = core::BasicStringView<char8_t>(instance->TypeName());
    if (type == core::BasicStringView<char8_t>(kCueRecordType))
    {
        // The path served to find the record; the product itself is bound by the record's id.
        resolved.cue = BoundProduct<faudio::SoundCue>(resources, instance->Id());
        if (resolved.cue == nullptr)
            WarnPathOnce(path, u8"sound cue failed to load (uncooked?)");
    }
    else if (type == core::BasicStringView<char8_t>(kClipRecordType))
    {
        resolved.clip = BoundProduct<faudio::AudioClip>(resources, instance->Id());
        if (resolved.clip == nullptr)
            WarnPathOnce(path, u8"audio clip failed to load (uncooked?)");
    }
    else
        WarnPathOnce(path, u8"not an audio clip or sound cue");
    return resolved;
}

// A cue goes first and gets its engine check in PlayCueResolved; a plain clip is checked here.
VoiceHandle AudioSubsystem::PlayResolvedClip(ResolvedAudio const& resolved, faudio::AudioPlayParams const& params)
{
    if (resolved.cue != nullptr)
        return PlayCueResolved(resolved.cue, params);
    if (resolved.clip == nullptr || !m_engine)
        return {};
    return m_engine->Play(resolved.clip, params);
}

VoiceHandle AudioSubsystem::PlayOneShotByPath(foundation::resource::ResourceManager& resources,
                                              core::BasicStringView<char8_t> path, AudioBus bus, core::u64 runGroup)
{
    return PlayResolvedClip(ResolveContentPath(resources, path), OneShotParams(bus, runGroup));
}

VoiceHandle AudioSubsystem::PlayOneShot3DByPath(foundation::resource::ResourceManager& resources,
                                                core::BasicStringView<char8_t> path, core::Float3 position,
                                                core::u64 runGroup)
{
    // Filled in before the asset kind is known. A cue keeps the position too, as PlayCueResolved
    // changes only volume, pitch and dedupe.
    faudio::AudioPlayParams params = OneShotParams(AudioBus::Effects, runGroup);
    params.spatial = true;
    params.position = position;
    return PlayResolvedClip(ResolveContentPath(resources, path), params);
}

VoiceHandle AudioSubsystem::PlayCueByPath(foundation::resource::ResourceManager& resources,
                                          core::BasicStringView<char8_t> path, AudioBus bus, core::u64 runGroup)
{
    ResolvedAudio const resolved = ResolveContentPath(resources, path);
    if (resolved.cue != nullptr)
        return PlayCueOneShot(resolved.cue, bus, runGroup);
    // Reached with a clip or with nothing, so a clip path still plays through the cue call.
    return PlayResolvedClip(resolved, OneShotParams(bus, runGroup));
}

VoiceHandle AudioSubsystem::PlayMusicByPath(foundation::resource::ResourceManager& resources,
                                            core::BasicStringView<char8_t> path, float fadeSeconds, core::u64 runGroup)
{
    ResolvedAudio const resolved = ResolveContentPath(resources, path);
    core::RefPtr<faudio::AudioClip> clip = resolved.clip;
    // PlayMusic takes a clip, so a cue is reduced to one variant here, using the same state as its
    // one-shots. A variant last heard as a one-shot therefore counts as the last one for music as
    // well.
    if (resolved.cue != nullptr)
    {
        CueOneShotState& state = CueStateOf(resolved.cue.Get());
        faudio::SoundCueChoice const choice =
            faudio::ResolveSoundCue(*resolved.cue, m_random, state.last, state.sequence);
        if (choice.variant < 0)
            return {};
        state.last = choice.variant;
        clip = resolved.cue->variants[static_cast<core::usize>(choice.variant)].clip;
    }
    // Covers a path that resolved to nothing as well as a chosen variant without a clip.
    if (clip == nullptr || !m_engine)
        return {};
    return m_engine->PlayMusic(clip, fadeSeconds, 1.0f, runGroup);
}

// Checks the record's type before anything is bound, so a cue id given to ClipById ends in a
// warning and no load. A nil id is refused without a warning.
bool AudioSubsystem::IsAudioOfType(foundation::resource::ResourceManager& resources, core::Guid const& id,
                                   core::BasicStringView<char8_t> typeName)
{
    if (id.IsNil())
        return false;
    // One character larger than the id text; the view made from it leaves that extra one out.
    char8_t text[core::Guid::kTextLength + 1];
    id.ToChars(text);
    core::BasicStringView<char8_t> const idText(text, core::Guid::kTextLength);
    foundation::content::Instance* instance = resources.Database().GetInstance(id);
    if (instance == nullptr)
    {
        WarnPathOnce(idText, u8"no content with this id");
        return false;
    }
    if (core::BasicStringView<char8_t>(instance->TypeName()) == typeName)
        return true;
    WarnPathOnce(idText, u8"not of the type this call plays");
    return false;
}

core::RefPtr<faudio::AudioClip> AudioSubsystem::ClipById(foundation::resource::ResourceManager& resources,
                                                         core::Guid const& id)
{
    if (!IsAudioOfType(resources, id, kClipRecordType))
        return {};
    // The type matched, but the result can still be null if the product does not load, so callers
    // test it.
    return BoundProduct<faudio::AudioClip>(resources, id);
}

core::RefPtr<faudio::SoundCue> AudioSubsystem::CueById(foundation::resource::ResourceManager& resources,
                                                       core::Guid const& id)
{
    if (!IsAudioOfType(resources, id, kCueRecordType))
        return {};
    return BoundProduct<faudio::SoundCue>(resources, id);
}

} // namespace engine::audio
