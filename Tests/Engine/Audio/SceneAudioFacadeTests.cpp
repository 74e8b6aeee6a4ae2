// The scene-audio script facade: the reflected SceneAudio called through its
// invokers on a headless engine, the scene property "audio" (refused before
// the script Scene type exists), and the inert facade once its scene is gone.
#include "Engine/Audio/AudioScriptFacade.h"
#include "Foundation/Core/Reflection/Instance.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Support/AudioScene.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace engine::audio::testing
{
namespace
{

namespace fscript = foundation::script;
using core::ErrorCode;
using core::Variant;

// Drives SceneAudio mostly through Call, which finds a method by name in the type info and hands
// it Variant arguments, then checks the effect on the source component and on the engine's voice.
// The fixture offers two entities, one with a looping source and one without any, so acting on a
// source and finding none are both covered. Type registration outlives a single test, so the case
// that needs an unregistered Scene type runs outside the fixture in a child process.
class SceneAudioFacadeTest : public ::testing::Test
{
protected:
    SceneAudioFacadeTest() : engine(core::DefaultAllocator(), HeadlessAudio()), scene(MakeAudioScene())
    {
        // The fixture is built anew for each test, so this may run many times in one process and
        // has to tolerate repetition.
        RegisterAudioScriptFacade();
        system = &ManagerOf<AudioSceneSystem>(*scene);
        system->SetEngine(&engine);
        sources = &ManagerOf<AudioSourceComponentManager>(*scene);
        speaker = scene->CreateEntity(u8"Speaker");
        AudioSourceComponent& source = sources->Add(speaker);
        source.clip.SetDirect(ToneClip(0.5f));
        // Looping keeps the voice from ending by itself, so a later "not playing" comes from the
        // call under test and not from the clip running out.
        source.loop = true;
        bare = scene->CreateEntity(u8"Bare");
        scene->Start();
    }

    // Calls the reflected method by name on the facade; the error when refused.
    core::Result<Variant, ErrorCode> Call(SceneAudio const& facade, char const* name, std::vector<Variant> args)
    {
        // Instance takes a mutable pointer, so the facade's const is cast away below. That holds
        // only while the invoked methods are const, which the first test checks through isConst.
        core::TypeInfo const& type = core::TypeOf<SceneAudio>();
        for (core::u32 i = 0; i < type.methodCount; ++i)
            if (std::string(type.methods[i].name) == name)
                return type.methods[i].invoke(core::Instance(const_cast<SceneAudio*>(&facade), &type),
                                              core::Span<Variant>(args.data(), args.size()));
        // An unknown name fails the test here and still returns an error, so callers need no
        // separate check for it.
        ADD_FAILURE() << "no method " << name;
        return ErrorCode::NotFound;
    }

    // False covers a refused call and a result that is not a bool as well as a silent source. A
    // test that must tell these apart checks the Result from Call itself.
    bool Playing(SceneAudio const& facade, EntityHandle entity)
    {
        auto result = Call(facade, "isPlaying", {Variant::From(fscript::Entity(scene.get(), entity))});
        return result.HasValue() && result.Value().Is<bool>() && *static_cast<bool const*>(result.Value().Data());
    }

    // The facade holds only a weak reference, so keeping one does not keep the scene alive.
    SceneAudio Facade() const { return SceneAudio(fscene::WeakSceneRef(scene.get())); }
    Variant EntityArg(EntityHandle entity) const { return Variant::From(fscript::Entity(scene.get(), entity)); }

    // Declared before the scene, because members are destroyed in reverse order and the scene's
    // audio system holds a pointer to this engine.
    faudio::AudioEngine engine;
    std::unique_ptr<Scene> scene;
    // Both manager pointers are borrowed from the scene and dangle once it is reset.
    AudioSceneSystem* system = nullptr;
    AudioSourceComponentManager* sources = nullptr;
    EntityHandle speaker;
    EntityHandle bare;
};

TEST_F(SceneAudioFacadeTest, TheSevenMethodsAreReflectedInOrderAndCheckTheirArguments)
{
    core::TypeInfo const& type = core::TypeOf<SceneAudio>();
    std::vector<std::string> names;
    for (core::u32 i = 0; i < type.methodCount; ++i)
    {
        names.push_back(type.methods[i].name);
        EXPECT_TRUE(type.methods[i].isConst) << type.methods[i].name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"play", "stop", "pause", "isPlaying", "setVolume", "setPitch",
                                               "setClip"}));
    EXPECT_EQ(type.constructorCount, 1u);

    SceneAudio const facade = Facade();
    // The literal 0.5 is a double while 0.0f is a float. The invoker compares types exactly and
    // does not narrow, so only the second argument is at fault here.
    auto wrongKind = Call(facade, "setVolume", {EntityArg(speaker), Variant::From(0.5), Variant::From(0.0f)});
    ASSERT_FALSE(wrongKind.HasValue()) << "a double is not a float";
    EXPECT_EQ(wrongKind.Error(), ErrorCode::InvalidArgument);
    auto tooFew = Call(facade, "play", {});
    ASSERT_FALSE(tooFew.HasValue());
    EXPECT_EQ(tooFew.Error(), ErrorCode::InvalidArgument);
    EXPECT_FALSE(Playing(facade, speaker)) << "a refused call plays nothing";
}

TEST_F(SceneAudioFacadeTest, PlayPauseStopAndRampsActOnTheEntitysSource)
{
    SceneAudio const facade = Facade();
    // Set before any voice exists, so the value can only land in the component. The play below
    // must then carry 0.25 over into the new voice.
    ASSERT_TRUE(Call(facade, "setVolume", {EntityArg(speaker), Variant::From(0.25f), Variant::From(0.0f)}).HasValue());
    EXPECT_FLOAT_EQ(sources->Get(speaker)->volume, 0.25f) << "kept while nothing plays";
    ASSERT_TRUE(Call(facade, "play", {EntityArg(speaker)}).HasValue());
    EXPECT_TRUE(Playing(facade, speaker));
    // Read after play, since the handle refers to the voice which that call started. The status
    // comes from the engine and not from the component, so it shows what is really applied.
    VoiceHandle const voice = sources->Get(speaker)->voice;
    faudio::VoiceStatus status;
    ASSERT_TRUE(engine.GetVoiceStatus(voice, status));
    EXPECT_FLOAT_EQ(status.volume, 0.25f) << "the stored volume is what plays";

    ASSERT_TRUE(Call(facade, "setPitch", {EntityArg(speaker), Variant::From(1.5f), Variant::From(0.0f)}).HasValue());
    EXPECT_FLOAT_EQ(sources->Get(speaker)->pitch, 1.5f);
    // A paused source reports false from isPlaying, and unpausing brings it back to true without
    // another play.
    ASSERT_TRUE(Call(facade, "pause", {EntityArg(speaker), Variant::From(true)}).HasValue());
    EXPECT_FALSE(Playing(facade, speaker));
    ASSERT_TRUE(Call(facade, "pause", {EntityArg(speaker), Variant::From(false)}).HasValue());
    EXPECT_TRUE(Playing(facade, speaker));
    ASSERT_TRUE(Call(facade, "stop", {EntityArg(speaker)}).HasValue());
    EXPECT_FALSE(Playing(facade, speaker));

    // A missing component is not an error: the call succeeds and has no effect.
    ASSERT_TRUE(Call(facade, "play", {EntityArg(bare)}).HasValue());
    EXPECT_FALSE(Playing(facade, bare)) << "no component, nothing plays";
}

TEST_F(SceneAudioFacadeTest, SetClipChangesOnlyTheClipReference)
{
    AudioSourceComponent& source = *sources->Get(speaker);
    // Starts from Cue so that a setClip which also switched the source type would be noticed.
    source.sourceType = AudioSourceType::Cue;
    core::Guid const id = core::Guid(0x1234u, 0x5678u);
    ASSERT_TRUE(Call(Facade(), "setClip", {EntityArg(speaker), Variant::From(id)}).HasValue());
    EXPECT_EQ(source.clip.GetGuid(), id);
    EXPECT_EQ(source.sourceType, AudioSourceType::Cue) << "the source still plays its cue";
    // The reference's id and its loaded clip are separate: the id is already the new one while Get
    // still returns the tone set in the constructor.
    EXPECT_NE(source.clip.Get(), nullptr) << "outside a run nothing rebinds, the old clip stays";
}

TEST_F(SceneAudioFacadeTest, AFacadeWithoutItsSceneIsInert)
{
    // A default-constructed facade has never had a scene, the other way to end up without one
    // besides losing it later.
    SceneAudio const unbound;
    EXPECT_EQ(unbound.System(), nullptr);
    unbound.play(fscript::Entity(scene.get(), speaker));
    EXPECT_FALSE(Playing(unbound, speaker));

    SceneAudio const kept = Facade();
    ASSERT_TRUE(Call(kept, "play", {EntityArg(speaker)}).HasValue());
    // Confirms the facade worked first, so that the results after the reset come from losing the
    // scene.
    ASSERT_TRUE(Playing(kept, speaker));
    // From here on system and sources dangle, so the rest of the test uses only the facade and a
    // default Entity.
    scene.reset();
    EXPECT_EQ(kept.System(), nullptr);
    fscript::Entity const gone;
    EXPECT_TRUE(Call(kept, "play", {Variant::From(gone)}).HasValue());
    EXPECT_TRUE(Call(kept, "setVolume", {Variant::From(gone), Variant::From(1.0f), Variant::From(0.0f)}).HasValue());
    EXPECT_TRUE(Call(kept, "setClip", {Variant::From(gone), Variant::From(core::Guid())}).HasValue());
    // Read without the Playing helper, which would also give false for a refused call. Here the
    // call must succeed and answer false.
    auto playing = Call(kept, "isPlaying", {Variant::From(gone)});
    ASSERT_TRUE(playing.HasValue());
    EXPECT_FALSE(*static_cast<bool const*>(playing.Value().Data()));
}

TEST_F(SceneAudioFacadeTest, TheSceneGainsOneReadOnlyAudioProperty)
{
    // The constructor has registered once already, so this is at least the second time. The loop
    // below runs on past the first match to count duplicates.
    RegisterAudioScriptFacade();
    core::TypeInfo const& sceneType = core::TypeOf<fscript::Scene>();
    core::PropertyInfo const* audio = nullptr;
    int count = 0;
    for (core::u32 i = 0; i < sceneType.propertyCount; ++i)
        if (std::string(sceneType.properties[i].name) == "audio")
        {
            audio = &sceneType.properties[i];
            ++count;
        }
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(count, 1) << "registering twice adds it once";
    fscript::Scene facade{fscene::WeakSceneRef(scene.get())};
    Variant const read = audio->get(core::Instance(&facade, &sceneType));
    ASSERT_TRUE(read.Is<SceneAudio>());
    EXPECT_EQ(static_cast<SceneAudio const*>(read.Data())->SceneRef().Value(),
              fscene::WeakSceneRef(scene.get()).Value());
    // Writes back the very value just read, so a mismatched type cannot be the reason for the
    // refusal.
    EXPECT_EQ(audio->set(core::Instance(&facade, &sceneType), read), 6);
}

// A fresh process, where no script type has been registered yet.
void ExtendBeforeTheSceneTypeChild()
{
    // The order is the test: the same extension is tried before and after the script types are
    // registered, and must fail first and succeed second. Exit code 0 means both held.
    bool const refused = !core::ExtendProperty<&SceneAudio::ForScene>("audio");
    fscript::RegisterScriptFacadeReflection();
    bool const added = core::ExtendProperty<&SceneAudio::ForScene>("audio");
    std::exit(refused && added ? 0 : 1);
}

TEST(SceneAudioProperty, BeforeTheScriptSceneTypeIsRegisteredItIsRefused)
{
    // The threadsafe style starts the test binary again for the child instead of only forking, so
    // types registered by earlier tests in this process are not carried over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExtendBeforeTheSceneTypeChild(), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace engine::audio::testing
