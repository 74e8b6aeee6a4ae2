#pragma once
// A headless audio subsystem over content in a temporary project, in either
// envelope form: a clip with a WAV tone, a cue over it, a clip without data
// and a bus layout.
#include "AudioScene.h"
#include "Engine/Audio/AudioSubsystem.h"
#include "Foundation/Audio/Resource/AudioBusLayoutResource.h"
#include "Foundation/Audio/Resource/AudioClipFactory.h"
#include "Foundation/Audio/Resource/AudioClipSource.h"
#include "Support/CookedAssets.h"
#include "Support/LogCapture.h"

#include <memory>
#include <string>
#include <vector>

namespace engine::audio::testing
{

inline std::vector<core::u8> ToneWavBytes()
{
    core::RefPtr<faudio::AudioClip> const clip = ToneClip(0.25f);
    std::vector<core::u8> bytes(clip->encodedBytes.Size());
    for (core::usize i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<core::u8>(clip->encodedBytes[i]);
    return bytes;
}

class AudioContentTest : public foundation::testing::CookedAssetTest
{
protected:
    void SetUp() override
    {
        CookedAssetTest::SetUp();
        faudio::kAudioResourceModule.RegisterTypes();
        audio.OnInit();
        ASSERT_NE(audio.Engine(), nullptr);
    }
    void TearDown() override
    {
        audio.OnShutdown();
        loader.reset();
        CookedAssetTest::TearDown();
    }

    // Assets "Assets/Click" (a clip), "Assets/Steps" (a cue over it, two
    // variants of pitch 2 and volume 0.5), "Assets/Broken" (a clip without
    // data) and "Assets/Layout" (a bus layout).
    void AuthorProject()
    {
        faudio::AudioClipSource click;
        click.channels = 1;
        click.sampleRate = 48000;
        Author(kClipId, "Click", click, {{"data", ToneWavBytes()}});
        faudio::SoundCueSource steps;
        steps.variants.PushBack({kClipId, 1.0f});
        steps.variants.PushBack({kClipId, 1.0f});
        steps.pitchMin = steps.pitchMax = 2.0f;
        steps.volumeMin = steps.volumeMax = 0.5f;
        Author(kCueId, "Steps", steps);
        faudio::AudioClipSource broken;
        broken.channels = 1;
        broken.sampleRate = 48000;
        Author(core::Guid(0xA0, 3), "Broken", broken);
        faudio::AudioBusLayoutSource layout;
        Author(core::Guid(0xA0, 4), "Layout", layout);
        loader = std::make_unique<foundation::testing::AssetLoader>(
            OpenDatabase(),
            std::initializer_list<foundation::resource::ResourceModule const*>{&faudio::kAudioResourceModule},
            m_services);
    }

    std::vector<std::string> AudioWarnings() const { return log.Messages(core::LogLevel::Warning, "Audio"); }

    static inline core::Guid const kClipId{0xA0, 1};
    static inline core::Guid const kCueId{0xA0, 2};

    AudioSubsystem audio{HeadlessAudio()};
    foundation::resource::ResourceServiceTable m_services;
    std::unique_ptr<foundation::testing::AssetLoader> loader;
    foundation::testing::LogCapture log;
};

} // namespace engine::audio::testing
