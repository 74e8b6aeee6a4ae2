// libFuzzer target of audio assets: the input is a selector byte (bit 0: XML
// envelope, else binary; bit 1: play the clip in 3-D; bits 2 and 3: 1 reads
// the envelope as a sound cue, 2 as a bus layout, 3 as the record of each
// audio scene component in both forms, otherwise as a clip), a u32
// length, an envelope of that length holding the record, and the bytes of the
// asset's "data" stream. A cue builds with its variants (their clips do not
// bind here); a layout that builds is applied to a headless engine and then
// replaced by an empty one, which must leave no custom bus. The data bytes
// go through the clip tools, and for a clip record the factory builds from
// it synchronously and in two stages, the bytes are decoded whole at their
// own channel count and as one channel, and the clip, when built, plays on
// a headless engine (decoded, kept compressed or streamed through the file
// bridge) for a few updates. Beyond "no crash, no sanitizer report" it checks that both builds
// agree, that decoded sample counts match their frames, and that the engine
// lets go of every voice and registration once the clip is gone; WAV, FLAC,
// MP3 and Ogg Vorbis data all decode and play. A component record that
// reads is written, read into another entity and written again the same.
#include "../Support/CookedAssetFiles.h"
#include "Foundation/Audio/AudioClipTools.h"
#include "Foundation/Audio/Detail/AudioEngineState.h"
#include "Foundation/Audio/Resource/AudioBusLayoutResource.h"
#include "Foundation/Audio/Resource/AudioClipFactory.h"
#include "Foundation/Audio/Resource/AudioClipSource.h"
#include "Engine/Audio/AudioComponents.h"
#include "Engine/Audio/AudioReflection.h"
#include "Foundation/Audio/Resource/SoundCue.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Resource/ResourceManager.h"

#include <cstring>

namespace
{

using namespace foundation;
using fuzzing::Require;

fuzzing::Registries& TheRegistries()
{
    return fuzzing::RegistriesOf<audio::AudioClipSource, audio::SoundCueSource, audio::AudioBusLayoutSource>();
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

// The clip tools over the same bytes: whole frames, peaks in range, and a
// decode written as WAV decodes back to the same samples.
void CheckTools(core::Span<std::byte const> bytes, unsigned buckets)
{
    audio::AudioClipMetadata probed;
    bool const known = audio::ProbeAudioClipMetadata(bytes, probed);
    Require(known == (probed.channels != 0 && probed.sampleRate != 0));
    for (unsigned channels : {0u, 1u})
    {
        core::Array<short> samples;
        audio::AudioClipMetadata decoded;
        bool const any = audio::DecodeAudioClipToPcm16(bytes, channels, samples, decoded);
        Require(any == (decoded.frameCount > 0));
        Require(samples.Size() == decoded.frameCount * decoded.channels);
        if (!any || decoded.sampleRate == 0 || decoded.channels > 0xFFFF)
            continue;
        Require(channels == 0 || decoded.channels == channels);
        core::Array<std::byte> wav;
        Require(audio::EncodeWavFromPcm16(core::Span<short const>(samples.Data(), samples.Size()), decoded.channels,
                                          decoded.sampleRate, wav));
        core::Array<short> again;
        audio::AudioClipMetadata reread;
        Require(audio::DecodeAudioClipToPcm16(core::Span<std::byte const>(wav.Data(), wav.Size()), 0, again, reread));
        Require(reread.channels == decoded.channels && reread.sampleRate == decoded.sampleRate);
        Require(again.Size() == samples.Size() &&
                std::memcmp(again.Data(), samples.Data(), samples.Size() * sizeof(short)) == 0);
    }
    core::Array<float> peaks;
    if (!audio::BuildWaveformPeaks(bytes, buckets, peaks))
    {
        Require(peaks.Size() == 0);
        return;
    }
    Require(peaks.Size() == buckets);
    for (float const peak : peaks)
        Require(peak >= 0.0f && peak <= 1.0f);
}

void CheckCue(resource::ResourceManager& manager, core::Object const* built)
{
    if (built == nullptr)
        return;
    Require(core::IsSameOrDerivedFrom(&built->GetType(), audio::SoundCue::StaticType()));
    for (audio::SoundCueVariant const& variant : static_cast<audio::SoundCue const*>(built)->variants)
        Require(!variant.clip);
    (void)manager;
}

void CheckLayout(audio::AudioEngine& engine, core::Object const* built)
{
    if (built == nullptr)
        return;
    Require(core::IsSameOrDerivedFrom(&built->GetType(), audio::AudioBusLayoutResource::StaticType()));
    audio::AudioBusLayout const& layout = static_cast<audio::AudioBusLayoutResource const*>(built)->layout;
    engine.ApplyBusLayout(layout);
    Require(engine.NamedBusCount() <= layout.customBuses.Size());
    engine.Update(0.02f);
    engine.ApplyBusLayout(audio::AudioBusLayout{});
    Require(engine.NamedBusCount() == 0);
    for (core::u32 bus = 0; bus < 4; ++bus)
        Require(engine.BusEffectCount(static_cast<audio::AudioBus>(bus)) == 0);
}

// The entity's record as the manager writes it, in one form.
std::string WriteAudioComponent(bool xmlForm, scene::ComponentManagerBase& manager, scene::EntityHandle entity)
{
    core::MemoryStream stream(core::DefaultAllocator());
    core::UniquePtr<core::SerializerContext> context =
        (xmlForm ? xml::XmlSerializerFactory() : core::BinarySerializerFactory())(stream, core::SerializeMode::Write);
    Require(context != nullptr);
    manager.WriteComponent(*context->serializer, entity);
    Require(context->serializer->IsPayloadOk());
    context->Flush(stream);
    core::Span<std::byte const> const bytes = stream.Bytes();
    return std::string(reinterpret_cast<char const*>(bytes.Data()), bytes.Size());
}

bool ReadAudioComponent(bool xmlForm, std::string const& bytes, scene::ComponentManagerBase& manager,
                        scene::EntityHandle entity)
{
    core::MemoryStream stream(core::DefaultAllocator());
    stream.Write(bytes.data(), bytes.size());
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    core::UniquePtr<core::SerializerContext> context =
        (xmlForm ? xml::XmlSerializerFactory() : core::BinarySerializerFactory())(stream, core::SerializeMode::Read);
    if (context == nullptr)
        return false;
    manager.ReadComponent(*context->serializer, entity);
    return context->serializer->IsPayloadOk();
}

void CheckAudioComponents(std::string const& record)
{
    static bool const registered = []
    {
        engine::audio::RegisterAudioComponentReflection();
        return true;
    }();
    (void)registered;
    scene::Scene world(core::DefaultAllocator(), u8"fuzz");
    scene::ComponentManagerBase* const managers[] = {world.AddSystem<engine::audio::AudioSourceComponentManager>(),
                                                     world.AddSystem<engine::audio::AudioListenerComponentManager>(),
                                                     world.AddSystem<engine::audio::AudioReverbZoneComponentManager>()};
    for (bool const xmlForm : {false, true})
        for (scene::ComponentManagerBase* manager : managers)
        {
            scene::EntityHandle const first = world.CreateEntity(u8"read");
            if (!ReadAudioComponent(xmlForm, record, *manager, first))
                continue;
            std::string const written = WriteAudioComponent(xmlForm, *manager, first);
            scene::EntityHandle const second = world.CreateEntity(u8"again");
            Require(ReadAudioComponent(xmlForm, written, *manager, second));
            Require(WriteAudioComponent(xmlForm, *manager, second) == written);
        }
}

} // namespace

// Debian's libvorbisfile (1.3.7) loses the 8-byte serial number list of its
// header reader when some damaged chained streams fail to open; nothing the
// caller holds can free it.
extern "C" char const* __lsan_default_suppressions()
{
    return "leak:libvorbisfile.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    fuzzing::SplitInput const input(data, size);
    if (!input.valid)
        return 0;
    audio::AudioEngine& engine = TheEngine();

    core::Span<std::byte const> const bytes(reinterpret_cast<std::byte const*>(input.rest.data()), input.rest.size());
    CheckDecode(bytes, 0);
    CheckDecode(bytes, 1);
    CheckTools(bytes, 1 + static_cast<unsigned>(input.rest.size() % 97));

    bool const xml = (input.selector & 1) != 0;
    unsigned const kind = (input.selector >> 2) & 3;
    if (kind == 3)
    {
        CheckAudioComponents(input.envelope);
        return 0;
    }
    char8_t const* const typeName = kind == 1   ? u8"SoundCueSource"
                                    : kind == 2 ? u8"AudioBusLayoutSource"
                                                : u8"AudioClipSource";
    fuzzing::CookedAsset asset(TheRegistries(), xml, u8"rtti::audio", typeName);
    asset.files.files[asset.envelope] = input.envelope;
    asset.files.files["Asset.data.data"] = input.rest;
    resource::ResourceManager manager(core::DefaultAllocator(), asset.database, nullptr);
    if (kind == 1)
    {
        audio::SoundCueFactory cues(core::DefaultAllocator());
        CheckCue(manager, cues.Create(manager, *asset.instance).Get());
        return 0;
    }
    if (kind == 2)
    {
        audio::AudioBusLayoutFactory layouts(core::DefaultAllocator());
        CheckLayout(engine, layouts.Create(manager, *asset.instance).Get());
        return 0;
    }
    audio::AudioClipFactory factory(core::DefaultAllocator());
    {
        core::RefPtr<core::Object> const built = factory.Create(manager, *asset.instance);
        core::RefPtr<core::Object> const staged = factory.FinalizeStage(manager, factory.DecodeStage(*asset.instance));
        Require(bool(built) == bool(staged));
        if (!built)
            return 0;
        core::RefPtr<audio::AudioClip> const clip(static_cast<audio::AudioClip*>(built.Get()));
        Require(clip->stream ? clip->EncodedBytes().Size() == 0 : clip->EncodedBytes().Size() == input.rest.size());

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
