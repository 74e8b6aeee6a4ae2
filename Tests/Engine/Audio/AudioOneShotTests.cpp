// The audio subsystem's one-shots over a headless engine and content in a
// temporary project: clips merged within the dedupe window and cues never,
// plays by content path and by id with their once-per-path reasons, and
// music by path from a cue's variant; and the scene facade's setClip binding
// through the calling run's resources.
#include "Engine/Audio/AudioScriptFacade.h"
#include "Engine/Audio/AudioSubsystem.h"
#include "Support/AudioContent.h"
#include "Support/LogCapture.h"
#include "Support/Script/FacadeCallDriver.h"
#include "Foundation/Script.Facades/ScriptRuntimeBinding.h"
#include "Foundation/Script/ScriptCallScope.h"
#include "Foundation/Script/ScriptServices.h"

#include <gtest/gtest.h>

namespace engine::audio::testing
{
namespace
{

using foundation::testing::Form;

// Builds a cue with one variant per weight, each with a clip of its own, so the tests choose only
// the weights and the mode.
core::RefPtr<faudio::SoundCue> CueOf(std::initializer_list<float> weights, core::u8 mode)
{
    core::RefPtr<faudio::SoundCue> cue = core::MakeRef<faudio::SoundCue>(core::DefaultAllocator());
    cue->mode = mode;
    for (float weight : weights)
        cue->variants.PushBack(faudio::SoundCueVariant{ToneClip(0.25f), weight});
    return cue;
}

// Adds nothing to the fixture, but gives these tests a suite name of their own, which the
// instantiation at the end needs.
class AudioOneShotTest : public AudioContentTest
{
};

// Passes 0 as the run group throughout, so the voices belong to no run. Update is not called
// between the plays, so repeated ones fall within the same frame.
TEST_P(AudioOneShotTest, AClipTwiceInAFrameIsOneVoiceAndACueTwiceIsTwo)
{
    core::RefPtr<faudio::AudioClip> const clip = ToneClip(0.25f);
    VoiceHandle const first = audio.PlayOneShot(clip, AudioBus::UI, 0.5f, 1.0f, 0);
    ASSERT_TRUE(first.IsValid());
    // The repeated play is merged and returns the handle of the voice already started, so the
    // caller gets a valid handle both times.
    EXPECT_EQ(audio.PlayOneShot(clip, AudioBus::UI, 0.5f, 1.0f, 0), first);
    core::RefPtr<faudio::SoundCue> const cue = CueOf({1.0f}, 1);
    // The cue has a single variant, so both plays use the same clip and still must start two
    // voices.
    VoiceHandle const a = audio.PlayCueOneShot(cue, AudioBus::Effects, 0);
    VoiceHandle const b = audio.PlayCueOneShot(cue, AudioBus::Effects, 0);
    ASSERT_TRUE(a.IsValid());
    ASSERT_TRUE(b.IsValid());
    EXPECT_NE(a, b);

    // With every weight at 0 there is no variant to pick. That gives an invalid handle, just like
    // a null cue, and as checked at the end neither logs a warning.
    core::RefPtr<faudio::SoundCue> const silent = CueOf({0.0f, 0.0f}, 0);
    EXPECT_FALSE(audio.PlayCueOneShot(silent, AudioBus::Effects, 0).IsValid());
    EXPECT_FALSE(audio.PlayCueOneShot(nullptr, AudioBus::Effects, 0).IsValid());

    faudio::VoiceStatus status;
    // The default play parameters say nothing of a position, so the spatial flag and the y of 2
    // come from the 3D call itself.
    ASSERT_TRUE(audio.Engine()->GetVoiceStatus(audio.PlayCueOneShot3D(cue, {1, 2, 3}, faudio::AudioPlayParams{}), status));
    EXPECT_TRUE(status.spatial);
    EXPECT_EQ(status.position.y, 2.0f);
    EXPECT_TRUE(AudioWarnings().empty()) << "cues that play nothing say nothing";
}

// Covers the three reasons for which a path can fail: nothing there, a clip that doesn't load, and
// content of another type.
TEST_P(AudioOneShotTest, PathsPlayTheirClipOrCueAndWarnOncePerPath)
{
    AuthorProject();
    foundation::resource::ResourceManager& resources = loader->manager;
    EXPECT_FALSE(audio.PlayOneShotByPath(resources, u8"Audio/Missing", AudioBus::Effects, 0).IsValid());
    // The same path once more: it fails again, but must not add a second line to the warnings.
    EXPECT_FALSE(audio.PlayOneShotByPath(resources, u8"Audio/Missing", AudioBus::Effects, 0).IsValid());
    EXPECT_TRUE(audio.PlayOneShotByPath(resources, u8"Assets/Click", AudioBus::UI, 0).IsValid());
    VoiceHandle const cued = audio.PlayCueByPath(resources, u8"Assets/Steps", AudioBus::Effects, 0);
    faudio::VoiceStatus status;
    ASSERT_TRUE(audio.Engine()->GetVoiceStatus(cued, status));
    // These values come from the cue's own ranges, as the call passes neither pitch nor volume.
    // The music play below uses the same cue as a contrast.
    EXPECT_EQ(status.pitch, 2.0f);
    EXPECT_EQ(status.volume, 0.5f);
    EXPECT_FALSE(audio.PlayOneShot3DByPath(resources, u8"Assets/Broken", {1, 0, 0}, 0).IsValid());
    EXPECT_FALSE(audio.PlayCueByPath(resources, u8"Assets/Layout", AudioBus::Effects, 0).IsValid());
    // Only the path decides whether a warning was already given, not the reason, so this one is
    // dropped.
    audio.WarnPathOnce(u8"Assets/Layout", u8"another reason");
    // Five failures leave three lines: the second one for the missing path and the second reason
    // for the layout are left out.
    EXPECT_EQ(AudioWarnings(),
              (std::vector<std::string>{
                  "script audio play 'Audio/Missing': no content at this path - call ignored (warned once per path)",
                  "script audio play 'Assets/Broken': audio clip failed to load (uncooked?) - call ignored (warned "
                  "once per path)",
                  "script audio play 'Assets/Layout': not an audio clip or sound cue - call ignored (warned once per "
                  "path)"}));

    // A cue is accepted where music is played by path. Pitch and volume stay at 1 here, against 2
    // and 0.5 for the one-shot of the same cue.
    VoiceHandle const music = audio.PlayMusicByPath(resources, u8"Assets/Steps", 0.0f, 0);
    ASSERT_TRUE(audio.Engine()->GetVoiceStatus(music, status));
    EXPECT_EQ(audio.Engine()->MusicVoice(0), music);
    EXPECT_EQ(status.bus, AudioBus::Music);
    EXPECT_EQ(status.pitch, 1.0f) << "the cue's ranges do not apply to music";
    EXPECT_EQ(status.volume, 1.0f);
}

// The lookups by id return null on failure and log the text of the id in the place of a path.
TEST_P(AudioOneShotTest, IdsNameTheirTypeOrWarnWithTheIdText)
{
    AuthorProject();
    foundation::resource::ResourceManager& resources = loader->manager;
    // The zero id is refused without a word: the warnings compared below hold no line for it.
    EXPECT_FALSE(audio.IsAudioOfType(resources, core::Guid{}, u8"AudioClipSource"));
    EXPECT_NE(audio.ClipById(resources, kClipId), nullptr);
    EXPECT_NE(audio.CueById(resources, kCueId), nullptr);
    // The id exists but names a cue, so the reason is the type. The id on the next line names
    // nothing at all and gets a reason of its own.
    EXPECT_EQ(audio.ClipById(resources, kCueId), nullptr);
    EXPECT_EQ(audio.CueById(resources, core::Guid(0xBEEF, 7)), nullptr);
    EXPECT_EQ(AudioWarnings(),
              (std::vector<std::string>{"script audio play '00000000-0000-00a0-0000-000000000002': not of the type "
                                        "this call plays - call ignored (warned once per path)",
                                        "script audio play '00000000-0000-beef-0000-000000000007': no content with "
                                        "this id - call ignored (warned once per path)"}));
}

// The same setClip is called within a script call and after it, since only the first can reach
// resources to bind the clip.
TEST_P(AudioOneShotTest, SetClipFromARunsScriptBindsTheIdAndTheZeroIdLeavesNoClip)
{
    AuthorProject();
    std::unique_ptr<Scene> scene = MakeAudioScene();
    EntityHandle const speaker = scene->CreateEntity(u8"Speaker");
    // The reference is used until the end of the test, so no other source is added to this
    // manager, which could move the component.
    AudioSourceComponent& source = ManagerOf<AudioSourceComponentManager>(*scene).Add(speaker);
    SceneAudio const facade(fscene::WeakSceneRef(scene.get()));
    foundation::script::Entity const entity(scene.get(), speaker);

    auto driver = foundation::script::testing::TestFacadeBackend().make();
    core::RefPtr<foundation::script::IScriptManager> manager = driver->CreateManager(core::DefaultAllocator());
    manager->FinalizeTypes();
    core::RefPtr<foundation::script::IScriptContext> context = manager->CreateContext();
    ASSERT_TRUE(context);
    foundation::script::ScriptRuntimeBinding binding;
    binding.resources = [this]() -> foundation::resource::ResourceManager* { return &loader->manager; };
    foundation::script::ScriptServices services;
    // Only the runtime binding is added, without the audio one: setClip needs the resources and no
    // audio subsystem.
    services.Add(binding);
    context->SetServiceResolver(services.Resolver());
    {
        // The block ends the script call at its closing brace, so that the last setClip runs
        // outside of it.
        foundation::script::ScriptCallScope scope(context.Get());
        facade.setClip(entity, kClipId);
        EXPECT_TRUE(source.clip.IsBound()) << "the run's resources bind the id";
        // Runs while the resources are still within reach, so the missing clip is due to the zero
        // id alone.
        facade.setClip(entity, core::Guid());
        EXPECT_TRUE(source.clip.GetGuid().IsNil());
        EXPECT_FALSE(source.clip.IsBound());
        EXPECT_EQ(source.clip.Get(), nullptr) << "the zero id leaves no clip";
    }
    facade.setClip(entity, kClipId);
    // The id is stored even without resources, but nothing is bound to it.
    EXPECT_EQ(source.clip.GetGuid(), kClipId);
    EXPECT_FALSE(source.clip.IsBound()) << "outside a script call only the id changes";
    // Released by hand because binding and services are declared later and so would be destroyed
    // first, while the context still held their resolver.
    context = nullptr;
    manager = nullptr;
}

// Runs each test with the content in XML and in binary form, with FormName giving the name of each
// variant.
INSTANTIATE_TEST_SUITE_P(Forms, AudioOneShotTest, ::testing::Values(Form::Xml, Form::Binary),
                         foundation::testing::FormName);

} // namespace
} // namespace engine::audio::testing
