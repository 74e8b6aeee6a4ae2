// The scene audio system's frame: 1,000 spatial sources of which 200 play,
// 4 listeners and 8 reverb zones on a headless engine, beside a floor that
// reads the same world matrices and hands the 200 voices their positions
// and velocities straight to the engine, then sets the same scene reverb.
#include "Engine/Audio/AudioReflection.h"
#include "Engine/Audio/AudioSceneSystem.h"
#include "Foundation/Audio/AudioClipTools.h"
#include "Foundation/Scene/Scene.h"
#include "PeerRatio.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{

using namespace foundation;
using engine::audio::AudioSourceComponentManager;
using scene::EntityHandle;

constexpr int kSources = 1000;
// Divides kSources evenly: with a stride of 1000 / 200 = 5, sources 0, 5, 10 and so on up to 995
// play.
constexpr int kPlaying = 200;
constexpr int kListeners = 4;
constexpr int kZones = 8;
constexpr float kFrame = 1.0f / 60.0f;

core::RefPtr<audio::AudioClip> BenchTone()
{
    std::vector<short> samples(4800);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<short>(8000.0 * std::sin(0.0576 * static_cast<double>(i)));
    core::Array<std::byte> wav;
    audio::EncodeWavFromPcm16(core::Span<short const>(samples.data(), samples.size()), 1, 48000, wav);
    core::RefPtr<audio::AudioClip> clip = core::MakeRef<audio::AudioClip>(core::DefaultAllocator());
    clip->channels = 1;
    clip->sampleRate = 48000;
    // The cast moves the encoded bytes into the clip; wav is not used afterwards.
    clip->encodedBytes = static_cast<core::Array<std::byte>&&>(wav);
    return clip;
}

struct AudioWorld
{
    // The engine is handed to the scene system before any source plays. The world is then started
    // and its transforms brought up to date, so that Play and the floor's first matrix reads find
    // the final positions.
    AudioWorld() : engine(core::DefaultAllocator(), Settings()), world(core::DefaultAllocator(), u8"bench")
    {
        engine::audio::RegisterAudioComponentReflection();
        sources = world.AddSystem<AudioSourceComponentManager>();
        auto* listeners = world.AddSystem<engine::audio::AudioListenerComponentManager>();
        auto* zones = world.AddSystem<engine::audio::AudioReverbZoneComponentManager>();
        system = world.AddSystem<engine::audio::AudioSceneSystem>();
        system->SetEngine(&engine);
        core::RefPtr<audio::AudioClip> const clip = BenchTone();
        for (int i = 0; i < kSources; ++i)
        {
            EntityHandle const entity = world.CreateEntity(u8"source");
            // A grid of 40 columns and 25 rows, one unit apart: source 45 stands at (5, 0, 1).
            world.SetLocalPosition(entity, {static_cast<float>(i % 40), 0.0f, static_cast<float>(i / 40)});
            engine::audio::AudioSourceComponent& source = sources->Add(entity);
            source.clip.SetDirect(clip);
            // The clip lasts only 0.1 seconds; without looping the voices would run out during the
            // measurement.
            source.loop = true;
            sourceEntities.push_back(entity);
        }
        for (int i = 0; i < kListeners; ++i)
        {
            EntityHandle const entity = world.CreateEntity(u8"listener");
            world.SetLocalPosition(entity, {static_cast<float>(10 * i), 1.0f, 5.0f});
            listeners->Add(entity);
            listenerEntities.push_back(entity);
        }
        for (int i = 0; i < kZones; ++i)
        {
            EntityHandle const entity = world.CreateEntity(u8"zone");
            world.SetLocalPosition(entity, {static_cast<float>(5 * i), 0.0f, 5.0f});
            zones->Add(entity).radius = 6.0f;
            zoneEntities.push_back(entity);
        }
        world.Start();
        world.UpdateTransforms();
        for (int i = 0; i < kPlaying; ++i)
            voices.push_back(system->Play(sourceEntities[static_cast<std::size_t>(i * (kSources / kPlaying))]));
    }

    static audio::AudioEngineSettings Settings()
    {
        audio::AudioEngineSettings settings;
        settings.headless = true;
        // Leaves room above the 200 playing sources, so none has to compete for a voice.
        settings.voiceCount = 256;
        settings.listenerCount = kListeners;
        return settings;
    }

    // Declared before world and so destroyed after it: the scene system in the world keeps a
    // pointer to this engine.
    audio::AudioEngine engine;
    scene::Scene world;
    AudioSourceComponentManager* sources = nullptr;
    engine::audio::AudioSceneSystem* system = nullptr;
    std::vector<EntityHandle> sourceEntities;
    std::vector<EntityHandle> listenerEntities;
    std::vector<EntityHandle> zoneEntities;
    std::vector<audio::VoiceHandle> voices;
};

void SceneAudioUpdate_Quoravel(benchmark::State& state)
{
    auto audioWorld = std::make_unique<AudioWorld>();
    for (auto _ : state)
        audioWorld->system->OnUpdate(scene::ScenePhase{6}, kFrame);
    // Counts all 1,000 sources, playing or not. The floor uses the same count although it moves
    // only 200 voices, so the two rates can be compared.
    state.SetItemsProcessed(state.iterations() * kSources);
}
BENCHMARK(SceneAudioUpdate_Quoravel)->Name("SceneAudioUpdate/Quoravel");

void SceneAudioUpdate_Floor(benchmark::State& state)
{
    auto audioWorld = std::make_unique<AudioWorld>();
    // Filled with the real positions before the loop. Starting from zero would give the first
    // frame a false velocity: a source 39 units out would seem to move at 39 × 60 = 2,340 units a
    // second.
    std::vector<core::Float3> last(audioWorld->voices.size());
    for (std::size_t i = 0; i < last.size(); ++i)
    {
        core::Float4x4 const world =
            audioWorld->world.GetWorldMatrix(audioWorld->sourceEntities[i * (kSources / kPlaying)]);
        last[i] = {world.m[12], world.m[13], world.m[14]};
    }
    core::u64 const group = audioWorld->system->SceneGroup();
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < audioWorld->voices.size(); ++i)
        {
            core::Float4x4 const world =
                audioWorld->world.GetWorldMatrix(audioWorld->sourceEntities[i * (kSources / kPlaying)]);
            core::Float3 const position{world.m[12], world.m[13], world.m[14]};
            // Velocity is the change of position over one frame. Nothing moves here, so it comes
            // out as zero, but the subtraction and division are still paid for.
            audioWorld->engine.SetVoicePosition(audioWorld->voices[i], position, (position - last[i]) / kFrame);
            last[i] = position;
        }
        // Starts above any real squared distance, so with no zone in range the reverb value below
        // stays 0.
        float nearest = 1e30f;
        for (EntityHandle listener : audioWorld->listenerEntities)
            benchmark::DoNotOptimize(audioWorld->world.GetWorldMatrix(listener));
        core::Float4x4 const heard = audioWorld->world.GetWorldMatrix(audioWorld->listenerEntities[0]);
        for (EntityHandle zone : audioWorld->zoneEntities)
        {
            core::Float4x4 const world = audioWorld->world.GetWorldMatrix(zone);
            float const dx = world.m[12] - heard.m[12];
            float const dz = world.m[14] - heard.m[14];
            // Squared distance on the ground plane, with height left out. Listener 0 stands at (0,
            // 1, 5) and zone 0 at (0, 0, 5), which gives 0; zone 1, five units along x, gives 25.
            nearest = std::fmin(nearest, dx * dx + dz * dz);
        }
        // 36 is the square of the zones' radius of 6, which saves a square root; a new radius has
        // to be squared here as well.
        audioWorld->engine.SetSceneReverb(group, {0.6f, 0.4f, nearest < 36.0f ? 0.5f : 0.0f, -1.0f});
    }
    state.SetItemsProcessed(state.iterations() * kSources);
}
BENCHMARK(SceneAudioUpdate_Floor)->Name("SceneAudioUpdate/Floor");

} // namespace

int main(int argc, char** argv)
{
    quoravel::bench::PeerRatioOptions options;
    options.repetitions = 5;
    options.threadCpuTime = true;
    return quoravel::bench::RunWithPeerRatios(argc, argv, options);
}
