// 10,000 script calls of Audio.playOneShot through the reflected method
// inside a script call (binding and run resolved through the context, the
// clip found by id in the run's resources, the engine's dedupe merging every
// call after the first) beside the floor of 10,000 direct
// AudioSubsystem::PlayOneShot calls with the clip already in hand.

#include "Engine/Audio/AudioFacade.h"
#include "Engine/Audio/AudioScriptFacade.h"
#include "Engine/Audio/AudioSubsystem.h"
#include "Foundation/Audio/AudioClipTools.h"
#include "Foundation/Audio/Resource/AudioClipFactory.h"
#include "Foundation/Audio/Resource/AudioClipSource.h"
#include "Foundation/Content/ContentDatabase.h"
#include "Foundation/Resource/ResourceFactorySet.h"
#include "Foundation/Resource/ResourceManager.h"
#include "Foundation/Resource/ResourceServices.h"
#include "Foundation/Script.Facades/ScriptRuntimeBinding.h"
#include "Foundation/Script/ScriptCallScope.h"
#include "Foundation/Script/ScriptServices.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "PeerRatio.h"
#include "Support/Script/TestScriptBackend.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
using engine::audio::Audio;
using engine::audio::AudioSubsystem;

constexpr int kCalls = 10000;
// The one id behind everything here: the clip is stored under it, the script call passes it and
// the direct case binds it.
core::Guid const kClip(0xB0, 1);

// The view does not own its characters, so the string has to outlive it. The folder name passed to
// it is a member of AudioGame and does.
core::StringView View(std::string const& text)
{
    return core::StringView(reinterpret_cast<char8_t const*>(text.data()), text.size());
}

// A temporary project holding one short clip, read through its resource
// manager, and a headless audio subsystem; the script context answers both.
struct AudioGame
{
    // The clip is written to the database before the resource manager is set up over it, and the
    // script facade is registered before the script manager finalizes its types. Failures do not
    // throw here: they leave written false or context null, and the script case checks both before
    // it measures.
    AudioGame() : folder(MakeFolder()), audio(Settings())
    {
        engine::audio::RegisterAudioScriptFacade();
        audio::kAudioResourceModule.RegisterTypes();
        audio.OnInit();
        files = std::make_unique<vfs::NativeFileSystem>(View(folder), core::DefaultAllocator());
        database = std::make_unique<content::ContentDatabase>(core::DefaultAllocator(), *files,
                                                              xml::XmlSerializerFactory(), u8".xasset");
        audio::AudioClipSource record;
        record.channels = 1;
        record.sampleRate = 48000;
        // 4,800 samples at 48,000 a second last 0.1 seconds. A step of 0.0576 radians a sample is
        // a tone of about 440 cycles a second, and the peak of 8,000 fits well within a short. The
        // record's channel count and rate must agree with those given to the encoder.
        std::vector<short> samples(4800);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<short>(8000.0 * std::sin(0.0576 * static_cast<double>(i)));
        core::Array<std::byte> wav;
        audio::EncodeWavFromPcm16(core::Span<short const>(samples.data(), samples.size()), 1, 48000, wav);
        content::Instance* instance =
            database->RootGroup()->CreateGroup(u8"Audio")->CreateInstanceWithId(kClip, u8"Click", record.GetType());
        // Stops at the first failure, so written is true only if the instance exists and both its
        // record and its sound data were stored.
        written = instance != nullptr && instance->WriteObject(record) == core::ErrorCode::Ok &&
                  instance->WriteData(u8"data", core::Span<std::byte const>(wav.Data(), wav.Size()),
                                      content::StreamEncoding::Data) == core::ErrorCode::Ok;
        resources = std::make_unique<resource::ResourceManager>(core::DefaultAllocator(), *database, nullptr);
        resource::ResourceModule const* const modules[] = {&audio::kAudioResourceModule};
        factories.Create(core::Span<resource::ResourceModule const* const>(modules, 1), core::DefaultAllocator(),
                         services);
        // The factories must be registered before the clip is first asked for by its id, which
        // both cases do after this constructor.
        factories.Register(*resources);

        manager = script::testing::MakeTestScriptManager(core::DefaultAllocator(), {&catalog, 0});
        // Without a script manager the context stays null, and the script case reports an error
        // instead of a time.
        if (manager)
        {
            manager->FinalizeTypes();
            context = manager->CreateContext();
        }
        binding.subsystem = &audio;
        // The lambda captures this and the binding holds the address of audio, so the object has
        // to stay where it was built.
        runtime.resources = [this]() -> resource::ResourceManager* { return resources.get(); };
        table.Add(binding);
        table.Add(runtime);
        if (context)
            context->SetServiceResolver(table.Resolver());
    }

    ~AudioGame()
    {
        // The context is released before the manager that made it, and both while the binding,
        // runtime and service table still exist. Those three are declared later, so plain member
        // destruction would remove them first and leave the context with a resolver over dead
        // objects.
        context = nullptr;
        manager = nullptr;
        resources.reset();
        audio.OnShutdown();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    static std::string MakeFolder()
    {
        char const* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && base[0] != 0 ? base : "/tmp") + "/audio-bench-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        return mkdtemp(buffer.data()) != nullptr ? std::string(buffer.data()) : std::string("/tmp");
    }

    // Static, because it is called from the constructor's initializer list, before the members
    // exist.
    static audio::AudioEngineSettings Settings()
    {
        audio::AudioEngineSettings settings;
        settings.headless = true;
        settings.voiceCount = 64;
        return settings;
    }

    std::string folder;
    AudioSubsystem audio;
    std::unique_ptr<vfs::NativeFileSystem> files;
    std::unique_ptr<content::ContentDatabase> database;
    resource::ResourceServiceTable services;
    // Declared before resources, so the factories outlive the manager they are registered with.
    resource::ResourceFactorySet factories;
    std::unique_ptr<resource::ResourceManager> resources;
    script::testing::TestScriptCatalog catalog;
    core::RefPtr<script::IScriptManager> manager;
    core::RefPtr<script::IScriptContext> context;
    engine::audio::AudioScriptBinding binding;
    script::ScriptRuntimeBinding runtime;
    script::ScriptServices table;
    bool written = false;
};

// Picks the overload by name and parameter count, since the name alone may match several methods.
// Returns null if there is no one-parameter form; otherwise the pointer is into the type's own
// method table and is not to be freed.
core::MethodInfo const* PlayOneShotByIdOnly()
{
    core::TypeInfo const& type = Audio::StaticType();
    for (core::u32 i = 0; i < type.methodCount; ++i)
        if (std::strcmp(type.methods[i].name, "playOneShot") == 0 && type.methods[i].paramCount == 1)
            return &type.methods[i];
    return nullptr;
}

void PlayOneShot10k_Quoravel(benchmark::State& state)
{
    AudioGame game;
    core::MethodInfo const* method = PlayOneShotByIdOnly();
    if (!game.written || !game.context || method == nullptr)
    {
        state.SkipWithError("no clip, no script context or no playOneShot");
        return;
    }
    // Declared after game, so the call scope ends before the context it refers to is torn down.
    script::ScriptCallScope scope(game.context.Get());
    core::Variant argument = core::Variant::From(kClip);
    // One call before the timing starts, so finding the clip for the first time and starting its
    // voice are not measured. It also proves that the reflected path really plays something; a
    // call that merely failed fast would look like a very good result.
    core::Result<core::Variant, core::ErrorCode> first =
        method->invoke(core::Instance(), core::Span<core::Variant>(&argument, 1));
    // The order of the tests matters: the value is read only if there is one, and its data is cast
    // only once its type is known.
    if (!first.HasValue() || !first.Value().Is<audio::VoiceHandle>() ||
        !static_cast<audio::VoiceHandle const*>(first.Value().Data())->IsValid())
    {
        state.SkipWithError("the reflected call played nothing");
        return;
    }
    // One iteration is 10,000 calls. The empty instance stands where an object would go, as the
    // method is called without one.
    for (auto _ : state)
        for (int i = 0; i < kCalls; ++i)
            benchmark::DoNotOptimize(method->invoke(core::Instance(), core::Span<core::Variant>(&argument, 1)));
    // Counts calls, not iterations, so the items per second are calls per second.
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void PlayOneShot10k_Direct(benchmark::State& state)
{
    AudioGame game;
    // Looked up once, outside the loop, so the id search is left out of the floor. The reference
    // is declared after game and so is released before it.
    core::RefPtr<audio::AudioClip> const clip = game.resources->Bind<audio::AudioClip>(kClip).Get();
    // Like the script case, makes one checked call before the timing, so that the first voice is
    // already started.
    if (!clip || !game.audio.PlayOneShot(clip, audio::AudioBus::Effects, 1.0f, 1.0f, 0).IsValid())
    {
        state.SkipWithError("the clip did not load or play");
        return;
    }
    for (auto _ : state)
        for (int i = 0; i < kCalls; ++i)
            benchmark::DoNotOptimize(game.audio.PlayOneShot(clip, audio::AudioBus::Effects, 1.0f, 1.0f, 0));
    state.SetItemsProcessed(state.iterations() * kCalls);
}

} // namespace

BENCHMARK(PlayOneShot10k_Quoravel)->Name("PlayOneShot10k/Quoravel")->Unit(benchmark::kMicrosecond);
BENCHMARK(PlayOneShot10k_Direct)->Name("PlayOneShot10k/Direct")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
