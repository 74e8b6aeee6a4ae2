// libFuzzer target of audio clips: the input is a selector byte (bit 0: XML
// envelope, else binary; bit 1: play the clip in 3-D), a u32 length, an
// envelope of that length holding a clip record, and the bytes of the
// asset's "data" stream. The clip factory builds from it synchronously and
// in two stages, the bytes are decoded whole at their own channel count and
// as one channel, and the clip, when built, plays on a headless engine
// (decoded, kept compressed or streamed through the file bridge) for a few
// updates. Beyond "no crash, no sanitizer report" it checks that both builds
// agree, that decoded sample counts match their frames, and that the engine
// lets go of every voice and registration once the clip is gone. Data holding
// an Ogg page is only built, not decoded (see below).
#include "../Support/CookedAssetFiles.h"
#include "Foundation/Audio/Detail/AudioEngineState.h"
#include "Foundation/Audio/Resource/AudioClipFactory.h"
#include "Foundation/Audio/Resource/AudioClipSource.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Resource/ResourceManager.h"

namespace
{

using namespace foundation;
using fuzzing::Require;

fuzzing::Registries& TheRegistries()
{
    return fuzzing::RegistriesOf<audio::AudioClipSource>();
}

audio::AudioEngine& TheEngine()
{
    static audio::AudioEngine* const engine = []
    {
        core::GlobalLogger().SetMinLevel(core::LogLevel::Off);
        audio::AudioEngineSettings settings;
        settings.headless = true;
        settings.voiceCount = 4;
        settings.streamingVoiceCount = 2;
        return new audio::AudioEngine(core::DefaultAllocator(), settings);
    }();
    return *engine;
}

// Bytes of outside input decode to whole frames or to nothing.
void CheckDecode(core::Span<std::byte const> bytes, core::u32 channels)
{
    core::Array<float> samples;
    core::u32 outChannels = 0;
    core::u64 frames = 0;
    bool const decoded = audio::AudioEngine::Impl::DecodeToF32(bytes, channels, samples, outChannels, frames);
    Require(decoded == (frames > 0));
    if (!decoded)
        return;
    Require(outChannels != 0 && (channels == 0 || outChannels == channels));
    Require(samples.Size() == frames * outChannels);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    fuzzing::SplitInput const input(data, size);
    if (!input.valid)
        return 0;
    audio::AudioEngine& engine = TheEngine();

    // Debian's stb_vorbis crashes in its own clean-up when a malformed Ogg
    // stream makes an allocation size overflow; Vorbis data is decoded and
    // played only by the tests, from well-formed files.
    bool const decodable = input.rest.find("OggS") == std::string::npos;
    core::Span<std::byte const> const bytes(reinterpret_cast<std::byte const*>(input.rest.data()), input.rest.size());
    if (decodable)
    {
        CheckDecode(bytes, 0);
        CheckDecode(bytes, 1);
    }

    bool const xml = (input.selector & 1) != 0;
    fuzzing::CookedAsset asset(TheRegistries(), xml, u8"rtti::audio", u8"AudioClipSource");
    asset.files.files[asset.envelope] = input.envelope;
    asset.files.files["Asset.data.data"] = input.rest;
    resource::ResourceManager manager(core::DefaultAllocator(), asset.database, nullptr);
    audio::AudioClipFactory factory(core::DefaultAllocator());
    {
        core::RefPtr<core::Object> const built = factory.Create(manager, *asset.instance);
        core::RefPtr<core::Object> const staged = factory.FinalizeStage(manager, factory.DecodeStage(*asset.instance));
        Require(bool(built) == bool(staged));
        if (!built)
            return 0;
        core::RefPtr<audio::AudioClip> const clip(static_cast<audio::AudioClip*>(built.Get()));
        Require(clip->stream ? clip->EncodedBytes().Size() == 0 : clip->EncodedBytes().Size() == input.rest.size());
        if (!decodable)
            return 0;

        audio::AudioPlayParams params;
        params.spatial = (input.selector & 2) != 0;
        params.dedupe = false;
        audio::VoiceHandle const voice = engine.Play(clip, params);
        Require(!voice.IsValid() || engine.IsValidHandle(voice));
        for (int frame = 0; frame < 3; ++frame)
            engine.Update(0.02f);
        engine.StopAll();
    }
    // The clip is gone: once its voice ends nothing of it stays.
    engine.Update(0.02f);
    engine.Update(0.02f);
    audio::AudioEngine::Impl const& impl = *engine.Implementation();
    Require(engine.ActiveVoiceCount() == 0);
    Require(impl.clipRegistry.Size() == 0 && impl.streamedClips.Size() == 0);
    return 0;
}
