#pragma once
// The reflected records of the audio types in "rtti::engine::audio": the
// bus, attenuation and source-type enums, the voice handle scripts get from
// play calls, and the three audio components. Each function registers once
// per process.
namespace engine::audio
{

inline constexpr char const* kReflectionNamespace = "rtti::engine::audio";

// The three enums, then the source, listener and reverb zone records.
void RegisterAudioComponentReflection();

void RttiRegisterEnum_AudioBus();
void RttiRegisterEnum_AudioAttenuationModel();
void RttiRegisterEnum_AudioSourceType();
// Not part of RegisterAudioComponentReflection: the script facade adds it.
void RttiRegisterValue_VoiceHandle();
// Version 4, held by reference, with "of", "addTo" and "removeFrom".
void RttiRegisterValue_AudioSourceComponent();
// Version 1 each, value types.
void RttiRegisterValue_AudioListenerComponent();
void RttiRegisterValue_AudioReverbZoneComponent();

} // namespace engine::audio
