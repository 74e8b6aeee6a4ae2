// The audio script surface from real script back ends: an AngelScript and a
// Luau function start and stop an entity's audio source through
// `scene.audio` and read whether it plays, and play the Starter sample's
// "Audio/Click" through the Audio facade.
#include "Engine/Audio/AudioScriptFacade.h"
#include "Engine/Audio/AudioSubsystem.h"
#include "Foundation/Audio/Resource/AudioClipFactory.h"
#include "Foundation/Content/ContentDatabase.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Script.AngelScript/AngelScriptManager.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Foundation/Script.Facades/ScriptRuntimeBinding.h"
#include "Foundation/Script.Luau/LuauScript.h"
#include "Foundation/Script/ScriptServices.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Support/AudioScene.h"
#include "Support/CookedAssets.h"
#include "Support/Script/TestScriptBackend.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace engine::audio::testing
{
namespace
{

namespace fscript = foundation::script;
using core::Variant;

// Runs the same tests once per script back end. Each parameter pairs a manager factory with source
// text defining the same four functions, so the C++ side calls them by name and compares numbers
// without knowing the language. SetUp goes from type registration through the scene, the script
// manager and the services to loading the source, and later steps rely on earlier ones. Two audio
// outputs are involved: scene.audio acts on the engine given to the scene, while the Audio facade
// reaches a separate AudioSubsystem through the script services.
struct AudioBackend
{
    // Used as the test name suffix, so it may hold only characters GoogleTest accepts there:
    // letters, digits and underscores.
    std::string name;
    // A factory and not a manager, because parameters are shared by the tests while each test
    // needs a manager of its own.
    std::function<core::RefPtr<fscript::IScriptManager>()> make;
    // "play", "stop" and "playing" (1 or 0) over (Scene s, Entity e), and
    // "click" (1 when Audio/Click started) over the same.
    std::string source;
};

class SceneAudioScripts : public ::testing::TestWithParam<AudioBackend>
{
protected:
    void SetUp() override
    {
        // The script Scene type has to exist before the audio registration, since extending it
        // with the "audio" property is refused otherwise.
        fscript::RegisterScriptFacadeReflection();
        RegisterAudioScriptFacade();
        scene = MakeAudioScene();
        ManagerOf<AudioSceneSystem>(*scene).SetEngine(&engine);
        speaker = scene->CreateEntity(u8"Speaker");
        AudioSourceComponent& source = ManagerOf<AudioSourceComponentManager>(*scene).Add(speaker);
        source.clip.SetDirect(ToneClip(0.5f));
        source.loop = true;
        scene->Start();

        manager = GetParam().make();
        // The manager learns just the types that are in the registry at this moment, so both
        // facade registrations must come before this loop.
        for (core::TypeInfo const* type : core::GlobalTypeRegistry().All())
            manager->RegisterType(*type);
        manager->FinalizeTypes();
        context = manager->CreateContext();
        ASSERT_TRUE(context);
        // Installed before Load so that a compile error is recorded too and LastError can show it
        // in the failed assertion.
        context->SetErrorHandler(&errors);
        faudio::kAudioResourceModule.RegisterTypes();
        // Without the variable the path is relative to the working directory, so the sample
        // content is then found only when running from the source root.
        char const* root = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
        std::string const folder = std::string(root != nullptr ? root : ".") + "/Samples/Starter/Content";
        files = std::make_unique<foundation::vfs::NativeFileSystem>(foundation::testing::View(folder),
                                                                    core::DefaultAllocator());
        // The database reads through *files, which is declared before the loader and therefore
        // outlives it.
        loader = std::make_unique<foundation::testing::AssetLoader>(
            std::make_unique<foundation::content::ContentDatabase>(
                core::DefaultAllocator(), *files, foundation::xml::XmlSerializerFactory(), u8".xasset"),
            std::initializer_list<foundation::resource::ResourceModule const*>{&faudio::kAudioResourceModule},
            resourceServices);
        audio.OnInit();
        binding.subsystem = &audio;
        // The lambda looks up the loader when it is called, so it is valid only until TearDown
        // resets the loader.
        runtime.resources = [this]() -> foundation::resource::ResourceManager* { return &loader->manager; };
        services.Add(binding);
        services.Add(runtime);
        // The bindings are added first, and the resolver is in place before the source is loaded
        // or any function is called.
        context->SetServiceResolver(services.Resolver());
        std::string const& text = GetParam().source;
        // Reinterprets the source bytes as char8_t with an explicit length, as the string view
        // expects.
        core::String const code(core::StringView(reinterpret_cast<char8_t const*>(text.data()), text.size()));
        ASSERT_EQ(context->Load(code.View(), u8"audio", {}), core::ErrorCode::Ok) << LastError();
    }
    void TearDown() override
    {
        // The context goes before the manager that created it. It was also given the address of
        // errors, a member declared later and so destroyed earlier, which is why it cannot wait
        // for the destructor. Audio and the loader follow once no script can call into them.
        context = nullptr;
        manager = nullptr;
        audio.OnShutdown();
        loader.reset();
    }

    std::string LastError() const { return errors.errors.empty() ? "" : errors.errors.back().text; }

    // Passes the scene and the speaker to whichever function is named, so all four share one
    // signature even where the script ignores the arguments. A script error fails the test without
    // stopping it and yields an empty Variant, which Number then reports as not a number.
    Variant Call(char8_t const* function)
    {
        Variant args[] = {Variant::From(fscript::Scene{fscene::WeakSceneRef(scene.get())}),
                          Variant::From(fscript::Entity(scene.get(), speaker))};
        core::Result<Variant, core::ErrorCode> result = context->Call(function, core::Span<Variant>(args, 2));
        EXPECT_TRUE(result.HasValue()) << LastError();
        return result.HasValue() ? result.Value() : Variant();
    }

    double Playing() { return Number(u8"playing"); }

    // The AngelScript functions return float and Luau numbers are doubles, so both are accepted
    // and widened to double. The results 0 and 1 are exact in either type, which allows comparing
    // with ==.
    double Number(char8_t const* function)
    {
        Variant const value = Call(function);
        if (value.Is<float>())
            return *static_cast<float const*>(value.Data());
        if (value.Is<double>())
            return *static_cast<double const*>(value.Data());
        ADD_FAILURE() << "not a number";
        // Matches neither 0 nor 1, so the caller's comparison fails as well.
        return -1.0;
    }

    // Declared before the scene so that it is destroyed after it, as the scene's audio system
    // keeps its address.
    faudio::AudioEngine engine{core::DefaultAllocator(), HeadlessAudio()};
    std::unique_ptr<Scene> scene;
    EntityHandle speaker;
    core::RefPtr<fscript::IScriptManager> manager;
    core::RefPtr<fscript::IScriptContext> context;
    fscript::testing::RecordingErrorHandler errors;
    AudioSubsystem audio{HeadlessAudio()};
    std::unique_ptr<foundation::vfs::NativeFileSystem> files;
    foundation::resource::ResourceServiceTable resourceServices;
    std::unique_ptr<foundation::testing::AssetLoader> loader;
    AudioScriptBinding binding;
    fscript::ScriptRuntimeBinding runtime;
    fscript::ScriptServices services;
};

TEST_P(SceneAudioScripts, SceneAudioPlaysAndStopsTheEntitysSource)
{
    EXPECT_EQ(Playing(), 0.0);
    Call(u8"play");
    // Asks the engine directly, so the script's own answer is not the only evidence that play
    // reached the source.
    EXPECT_TRUE(engine.IsPlaying(ManagerOf<AudioSourceComponentManager>(*scene).Get(speaker)->voice));
    EXPECT_EQ(Playing(), 1.0);
    Call(u8"stop");
    EXPECT_EQ(Playing(), 0.0);
}

TEST_P(SceneAudioScripts, TheAudioFacadePlaysTheSamplesClickByPath)
{
    EXPECT_EQ(Number(u8"click"), 1.0);
    // Catches errors that were reported to the handler even though the call returned 1.
    EXPECT_TRUE(errors.errors.empty()) << LastError();
}

// Both sources turn the bool into 1 or 0, by a conditional in AngelScript and by "and 1 or 0" in
// Luau, which works because 1 counts as true. Luau uses a colon for methods on s.audio, which
// passes the object itself, and a dot for Audio.playOneShotPath, which has no object to pass.
INSTANTIATE_TEST_SUITE_P(
    Backends, SceneAudioScripts,
    ::testing::Values(AudioBackend{"AngelScript",
                                   [] { return fscript::angelscript::CreateScriptManager(core::DefaultAllocator()); },
                                   "void play(Scene s, Entity e) { s.audio.play(e); }\n"
                                   "void stop(Scene s, Entity e) { s.audio.stop(e); }\n"
                                   "float playing(Scene s, Entity e) { return s.audio.isPlaying(e) ? 1 : 0; }\n"
                                   "float click(Scene s, Entity e) { return Audio::playOneShotPath(\"Audio/Click\") ? "
                                   "1 : 0; }\n"},
                      AudioBackend{"Luau", [] { return fscript::CreateLuauScriptManager(core::DefaultAllocator()); },
                                   "function play(s, e) s.audio:play(e) end\n"
                                   "function stop(s, e) s.audio:stop(e) end\n"
                                   "function playing(s, e) return s.audio:isPlaying(e) and 1 or 0 end\n"
                                   "function click(s, e) return Audio.playOneShotPath(\"Audio/Click\") and 1 or 0 "
                                   "end\n"}),
    [](::testing::TestParamInfo<AudioBackend> const& info) { return info.param.name; });

} // namespace
} // namespace engine::audio::testing
