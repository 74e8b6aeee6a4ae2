/*
 * Builds what an audio test needs without a sound device or files on disk: engine settings, a
 * generated clip, and a scene that already holds the audio systems. A test usually makes its scene
 * with MakeAudioScene, fetches a manager with ManagerOf and passes that manager to the two
 * component byte functions, which run it through a serializer of the chosen form.
 * ProfiledScopeNames stands apart and reports which profiler scopes a piece of work opened. Setup
 * steps that fail abort the process, so callers need not check the results.
 */
#pragma once
// What the scene audio tests share: headless engines, tone clips written as
// WAV in memory, scenes with the three audio managers and the audio system,
// and component records in either serializer form.
#include "Engine/Audio/AudioComponents.h"
#include "Engine/Audio/AudioReflection.h"
#include "Engine/Audio/AudioSceneSystem.h"
#include "Foundation/Audio/AudioClipTools.h"
#include "Foundation/Audio/AudioEngine.h"
#include "Foundation/Scene/Scene.h"
#include "Support/RecordBytes.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine::audio::testing
{

namespace fscene = foundation::scene;
namespace faudio = foundation::audio;
using fscene::EntityHandle;
using fscene::Scene;

enum class Form
{
    Xml,
    Binary
};

inline char const* FormName(Form form)
{
    return form == Form::Xml ? "Xml" : "Binary";
}

inline faudio::AudioEngineSettings HeadlessAudio(core::u32 listeners = 1)
{
    faudio::AudioEngineSettings settings;
    settings.headless = true;
    settings.voiceCount = 16;
    settings.streamingVoiceCount = 2;
    settings.listenerCount = listeners;
    return settings;
}

// A mono 440 Hz tone at 48 kHz.
inline core::RefPtr<faudio::AudioClip> ToneClip(float seconds = 1.0f)
{
    // The product is cut to whole frames: 0.25 seconds gives 12000. The clip is mono, so one frame
    // is one sample.
    core::u32 const frames = static_cast<core::u32>(seconds * 48000.0f);
    std::vector<short> samples(frames);
    for (core::u32 i = 0; i < frames; ++i)
        samples[i] = static_cast<short>(8000.0 * std::sin(6.283185307 * 440.0 * i / 48000.0));
    core::Array<std::byte> wav;
    // The channel count and rate passed here must match the values stored on the clip below, or
    // the clip would misdescribe its own bytes.
    if (!faudio::EncodeWavFromPcm16(core::Span<short const>(samples.data(), samples.size()), 1, 48000, wav))
        std::abort();
    core::RefPtr<faudio::AudioClip> clip = core::MakeRef<faudio::AudioClip>(core::DefaultAllocator());
    clip->channels = 1;
    clip->sampleRate = 48000;
    clip->frameCount = frames;
    clip->durationSeconds = seconds;
    // The cast hands the array over as an rvalue, so wav must not be read afterwards.
    clip->encodedBytes = static_cast<core::Array<std::byte>&&>(wav);
    return clip;
}

// The three managers and then the system, the order the audio domain adds
// them in.
inline void AddAudioManagers(Scene& scene)
{
    scene.AddSystem<AudioSourceComponentManager>();
    scene.AddSystem<AudioListenerComponentManager>();
    scene.AddSystem<AudioReverbZoneComponentManager>();
    scene.AddSystem<AudioSceneSystem>();
}

inline std::unique_ptr<Scene> MakeAudioScene(char8_t const* name = u8"audio")
{
    RegisterAudioComponentReflection();
    auto scene = std::make_unique<Scene>(core::DefaultAllocator(), name);
    AddAudioManagers(*scene);
    return scene;
}

// Returns a reference, so a scene without the system ends the process here instead of giving the
// test a null to dereference.
template <class M>
M& ManagerOf(Scene& scene)
{
    M* manager = scene.GetSystem<M>();
    if (manager == nullptr)
        std::abort();
    return *manager;
}

using RecordBody = std::function<void(core::ISerializer&)>;

inline std::string WriteComponentBytes(Form form, fscene::ComponentManagerBase& manager, EntityHandle entity)
{
    return foundation::testing::WriteRecordBytes(
        form == Form::Xml, [&](core::ISerializer& serializer) { manager.WriteComponent(serializer, entity); });
}

inline core::ErrorCode ReadComponentBytes(Form form, std::string const& bytes, fscene::ComponentManagerBase& manager,
                                          EntityHandle entity)
{
    return foundation::testing::ReadRecordBytes(
        form == Form::Xml, bytes, [&](core::ISerializer& serializer) { manager.ReadComponent(serializer, entity); });
}

} // namespace engine::audio::testing

#include "Foundation/Profiler/Profiler.h"

namespace engine::audio::testing
{

// The scope names `work` records inside one armed profiler frame.
inline std::vector<std::string> ProfiledScopeNames(std::function<void()> const& work)
{
    // The profiler is one shared instance. It is armed only around the work, and the frame is
    // closed before LatestFrame is read, so the record covers this work.
    foundation::profiler::Profiler& profiler = foundation::profiler::Profiler::Get();
    profiler.Arm();
    profiler.BeginFrame();
    work();
    profiler.EndFrame();
    profiler.Disarm();
    std::vector<std::string> names;
    foundation::profiler::FrameRecord const* record = profiler.LatestFrame();
    if (record == nullptr)
        return names;
    // Names are listed thread by thread, not merged by time, and a scope entered twice appears
    // twice.
    for (foundation::profiler::ThreadFrame const& thread : record->threads)
        for (foundation::profiler::ScopeEvent const& event : thread.events)
        {
            core::BasicStringView<char8_t> const name = profiler.NameOf(event.nameId);
            names.emplace_back(reinterpret_cast<char const*>(name.Data()), name.Size());
        }
    return names;
}

} // namespace engine::audio::testing
