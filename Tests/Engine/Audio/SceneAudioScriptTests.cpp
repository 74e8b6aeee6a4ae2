// The scene's "audio" property from real script back ends: an AngelScript
// and a Luau function start and stop an entity's audio source through
// `scene.audio` and read whether it plays.
#include "Engine/Audio/AudioScriptFacade.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Script.AngelScript/AngelScriptManager.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Foundation/Script.Luau/LuauScript.h"
#include "Support/AudioScene.h"
#include "Support/Script/TestScriptBackend.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace engine::audio::testing
{
namespace
{

namespace fscript = foundation::script;
using core::Variant;

struct AudioBackend
{
    std::string name;
    std::function<core::RefPtr<fscript::IScriptManager>()> make;
    // "play", "stop" and "playing" (1 or 0) over (Scene s, Entity e).
    std::string source;
};

class SceneAudioScripts : public ::testing::TestWithParam<AudioBackend>
{
protected:
    void SetUp() override
    {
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
        for (core::TypeInfo const* type : core::GlobalTypeRegistry().All())
            manager->RegisterType(*type);
        manager->FinalizeTypes();
        context = manager->CreateContext();
        ASSERT_TRUE(context);
        context->SetErrorHandler(&errors);
        std::string const& text = GetParam().source;
        core::String const code(core::StringView(reinterpret_cast<char8_t const*>(text.data()), text.size()));
        ASSERT_EQ(context->Load(code.View(), u8"audio", {}), core::ErrorCode::Ok) << LastError();
    }
    void TearDown() override
    {
        context = nullptr;
        manager = nullptr;
    }

    std::string LastError() const { return errors.errors.empty() ? "" : errors.errors.back().text; }

    Variant Call(char8_t const* function)
    {
        Variant args[] = {Variant::From(fscript::Scene{fscene::WeakSceneRef(scene.get())}),
                          Variant::From(fscript::Entity(scene.get(), speaker))};
        core::Result<Variant, core::ErrorCode> result = context->Call(function, core::Span<Variant>(args, 2));
        EXPECT_TRUE(result.HasValue()) << LastError();
        return result.HasValue() ? result.Value() : Variant();
    }

    double Playing()
    {
        Variant const value = Call(u8"playing");
        if (value.Is<float>())
            return *static_cast<float const*>(value.Data());
        if (value.Is<double>())
            return *static_cast<double const*>(value.Data());
        ADD_FAILURE() << "not a number";
        return -1.0;
    }

    faudio::AudioEngine engine{core::DefaultAllocator(), HeadlessAudio()};
    std::unique_ptr<Scene> scene;
    EntityHandle speaker;
    core::RefPtr<fscript::IScriptManager> manager;
    core::RefPtr<fscript::IScriptContext> context;
    fscript::testing::RecordingErrorHandler errors;
};

TEST_P(SceneAudioScripts, SceneAudioPlaysAndStopsTheEntitysSource)
{
    EXPECT_EQ(Playing(), 0.0);
    Call(u8"play");
    EXPECT_TRUE(engine.IsPlaying(ManagerOf<AudioSourceComponentManager>(*scene).Get(speaker)->voice));
    EXPECT_EQ(Playing(), 1.0);
    Call(u8"stop");
    EXPECT_EQ(Playing(), 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Backends, SceneAudioScripts,
    ::testing::Values(AudioBackend{"AngelScript",
                                   [] { return fscript::angelscript::CreateScriptManager(core::DefaultAllocator()); },
                                   "void play(Scene s, Entity e) { s.audio.play(e); }\n"
                                   "void stop(Scene s, Entity e) { s.audio.stop(e); }\n"
                                   "float playing(Scene s, Entity e) { return s.audio.isPlaying(e) ? 1 : 0; }\n"},
                      AudioBackend{"Luau", [] { return fscript::CreateLuauScriptManager(core::DefaultAllocator()); },
                                   "function play(s, e) s.audio:play(e) end\n"
                                   "function stop(s, e) s.audio:stop(e) end\n"
                                   "function playing(s, e) return s.audio:isPlaying(e) and 1 or 0 end\n"}),
    [](::testing::TestParamInfo<AudioBackend> const& info) { return info.param.name; });

} // namespace
} // namespace engine::audio::testing
