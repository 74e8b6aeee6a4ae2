// Run and scene groups: the group tree voices attach to, run gains per bus
// and per named bus, the mute ramp, pause, stop and destruction, and scene
// reverb inserts.
#include "Foundation/Audio/AudioTestClips.h"
#include "Foundation/Audio/Detail/AudioEngineState.h"

#include <gtest/gtest.h>
#include <vector>

namespace foundation::audio
{
namespace
{

using testing::Headless;
using testing::MemoryClip;
using testing::Params;
using testing::Pump;
using testing::ToneBytes;

// Shares one clip of a second's tone. Each test builds its engine as a local, so the engine is
// gone before the fixture lets go of the clip.
class AudioGroups : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::vector<std::byte> const tone = ToneBytes({"wav", 1.0, 48000, 1});
        AUDIO_REQUIRE_TONE(tone);
        m_clip = MemoryClip(tone, 1, 48000);
    }

    // Plays the shared clip into the given groups, where 0 stands for no scene or no run. A null
    // bus name leaves the voice on the fixed bus.
    VoiceHandle PlayIn(AudioEngine& engine, u64 scene, u64 run, AudioBus bus, bool paused = false,
                       char const* busName = nullptr)
    {
        AudioPlayParams params = Params(bus);
        params.sceneGroup = scene;
        params.runGroup = run;
        // The tests start the same clip several times in a row and need a separate voice for each.
        params.dedupe = false;
        params.startPaused = paused;
        if (busName != nullptr)
            params.busName = core::String(core::StringView(reinterpret_cast<char8_t const*>(busName)));
        return engine.Play(m_clip, params);
    }

    // The group a voice's sound feeds.
    static ma_node* ParentOf(AudioEngine& engine, VoiceHandle voice)
    {
        // Indexes the slot without checking the generation, so the voice must still be live.
        ma_sound* const sound = engine.Implementation()->slots[voice.slot].sound;
        // Reads the library's node graph directly: a sound begins with its node base, which makes
        // the cast valid, and the input node of output bus 0 is what the sound is attached to.
        return static_cast<ma_node_base*>(static_cast<ma_node*>(sound))->pOutputBuses[0].pInputNode;
    }

    core::RefPtr<AudioClip> m_clip;
};

TEST_F(AudioGroups, VoicesHangUnderSceneRunAndFixedGroups)
{
    AudioEngine engine(core::DefaultAllocator(), Headless());
    AudioEngine::Impl& impl = *engine.Implementation();
    u64 const run = engine.CreateRunGroup();
    u64 const scene = engine.CreateSceneGroup(run);
    ASSERT_NE(run, 0u);
    ASSERT_NE(scene, 0u);
    // Run 0 is passed on purpose: the voice has to take its run from the scene, as the slot's
    // runGroup shows below.
    VoiceHandle const voice = PlayIn(engine, scene, 0, AudioBus::Music);
    SceneGroupData const& sceneData = *impl.FindScene(scene);
    RunGroupData& runData = *impl.FindRun(run);
    // Index 2 is Music. The scene and the run both need a group for it by now, since the play had
    // to attach through both.
    ASSERT_TRUE(sceneData.groupCreated[2] && runData.groupCreated[2]);
    EXPECT_EQ(ParentOf(engine, voice), &sceneData.groups[2]);
    EXPECT_EQ(impl.slots[voice.slot].runGroup, run);
    // The const_cast is there because the library's node type is a plain void; the node is only
    // read.
    EXPECT_EQ(static_cast<ma_node_base*>(static_cast<ma_node*>(const_cast<ma_sound_group*>(&sceneData.groups[2])))
                  ->pOutputBuses[0]
                  .pInputNode,
              &runData.groups[2]);

    engine.SetRunBusVolume(run, AudioBus::Master, 0.8f);
    engine.SetRunGroupVolume(run, 0.5f);
    engine.SetRunBusVolume(run, AudioBus::Music, 0.5f);
    // The run's Music group carries the run's own volume and its Master gain as well: 0.8 x 0.5 x
    // 0.5 = 0.2.
    EXPECT_FLOAT_EQ(ma_sound_group_get_volume(&runData.groups[2]), 0.2f);

    // Bus 9 in a scene plays on the scene's Effects group.
    VoiceHandle const stray = PlayIn(engine, scene, 0, AudioBus(9));
    EXPECT_EQ(ParentOf(engine, stray), &impl.FindScene(scene)->groups[1]);

    // A scene of an unknown run hangs under the fixed groups directly.
    u64 const orphan = engine.CreateSceneGroup(999);
    // The unknown id is not kept: the scene records run 0 and is still usable.
    EXPECT_EQ(impl.FindScene(orphan)->runGroup, 0u);
    VoiceHandle const lone = PlayIn(engine, orphan, 0, AudioBus::UI);
    // With no run in between, the scene's UI group, index 3, feeds the fixed UI group.
    EXPECT_EQ(static_cast<ma_node_base*>(static_cast<ma_node*>(&impl.FindScene(orphan)->groups[3]))
                  ->pOutputBuses[0]
                  .pInputNode,
              &impl.buses[3].group);
    EXPECT_TRUE(engine.IsPlaying(lone));
}

TEST_F(AudioGroups, RunGainsSettersAndDefaults)
{
    AudioEngine engine(core::DefaultAllocator(), Headless());
    u64 const run = engine.CreateRunGroup();
    // Gains that were never set read as 1 and unmuted, also for a bus name the run has not heard
    // of.
    EXPECT_EQ(engine.RunBusVolume(run, AudioBus::Music), 1.0f);
    EXPECT_EQ(engine.RunNamedBusVolume(run, u8"Never"), 1.0f);
    EXPECT_FALSE(engine.RunNamedBusMuted(run, u8"Never"));
    engine.SetRunBusVolume(run, AudioBus::UI, -2.0f);
    EXPECT_EQ(engine.RunBusVolume(run, AudioBus::UI), 0.0f);
    engine.SetRunBusVolume(run, AudioBus::UI, testing::kNaN);
    EXPECT_EQ(engine.RunBusVolume(run, AudioBus::UI), 0.0f);
    // An unknown bus is ignored and reads as the neutral 1 here, whereas the engine-wide BusVolume
    // answers 0 for one.
    engine.SetRunBusVolume(run, AudioBus(6), 0.3f);
    EXPECT_EQ(engine.RunBusVolume(run, AudioBus(6)), 1.0f);
    // No layout defines this bus. The run keeps the gain by name, so it can be set before such a
    // bus exists.
    engine.SetRunNamedBusVolume(run, u8"Steps", 0.5f);
    EXPECT_EQ(engine.RunNamedBusVolume(run, u8"Steps"), 0.5f);
    engine.SetRunBusMuted(run, AudioBus::Effects, true);
    EXPECT_TRUE(engine.RunBusMuted(run, AudioBus::Effects));
    // Unknown runs and 0.
    for (u64 unknown : {u64(0), u64(77)})
    {
        engine.SetRunGroupVolume(unknown, 0.1f);
        engine.SetRunGroupPaused(unknown, true);
        EXPECT_FALSE(engine.IsRunGroupPaused(unknown));
        EXPECT_EQ(engine.RunBusVolume(unknown, AudioBus::Music), 1.0f);
        EXPECT_EQ(engine.SceneReverbWet(unknown), 0.0f);
    }
}

TEST_F(AudioGroups, NamedBusGainsOfARunMultiplyAlongTheTree)
{
    AudioEngine engine(core::DefaultAllocator(), Headless());
    AudioEngine::Impl& impl = *engine.Implementation();
    AudioBusLayout layout;
    AudioNamedBus steps;
    steps.name = core::String(u8"Steps");
    steps.parent = core::String(u8"Music");
    layout.customBuses.PushBack(steps);
    engine.ApplyBusLayout(layout);
    u64 const run = engine.CreateRunGroup();
    engine.SetRunNamedBusVolume(run, u8"Steps", 0.5f);
    engine.SetRunBusVolume(run, AudioBus::Music, 0.5f);
    engine.SetRunGroupVolume(run, 0.8f);
    // Both a fixed bus and a name are given, and the name wins: the voice lands on the child of
    // Steps, not on Effects.
    VoiceHandle const voice = PlayIn(engine, 0, run, AudioBus::Effects, false, "Steps");
    ASSERT_TRUE(engine.IsPlaying(voice));
    // A custom bus keeps one child group per run, found by the run's id, so one run's gains leave
    // other runs on that bus alone.
    ma_sound_group* const child = *impl.customBuses[0]->runChildren.Find(run);
    EXPECT_EQ(ParentOf(engine, voice), child);
    // Steps 0.5 times its parent Music 0.5, times the run's 0.8, makes 0.2. The child holds the
    // whole product of the run's gains.
    EXPECT_FLOAT_EQ(ma_sound_group_get_volume(child), 0.25f * 0.8f);
    engine.SetRunNamedBusMuted(run, u8"Steps", true);
    EXPECT_EQ(ma_sound_group_get_volume(child), 0.0f);
}

TEST_F(AudioGroups, MutingARunRampsOverATenthOfASecond)
{
    AudioEngine engine(core::DefaultAllocator(), Headless());
    u64 const run = engine.CreateRunGroup();
    RunGroupData const& data = *engine.Implementation()->FindRun(run);
    engine.SetRunGroupMuted(run, true);
    EXPECT_TRUE(engine.IsRunGroupMuted(run));
    // The flag flips at once, but the gain moves only with the updates: 0.05 s of the 0.1 s ramp
    // takes it from 1 to 0.5.
    EXPECT_EQ(data.muteGain, 1.0f);
    engine.Update(0.05f);
    EXPECT_FLOAT_EQ(data.muteGain, 0.5f);
    engine.Update(0.05f);
    EXPECT_FLOAT_EQ(data.muteGain, 0.0f);
    // One step past the end: the gain must stop at 0 and not swing below it.
    engine.Update(0.05f);
    EXPECT_FLOAT_EQ(data.muteGain, 0.0f);
    engine.SetRunGroupMuted(run, false);
    engine.Update(0.05f);
    EXPECT_FLOAT_EQ(data.muteGain, 0.5f);
    engine.Update(0.05f);
    EXPECT_FLOAT_EQ(data.muteGain, 1.0f);
}

TEST_F(AudioGroups, PausingARunHoldsItsScenesAndLaterGroupsStartStopped)
{
    AudioEngine engine(core::DefaultAllocator(), Headless());
    AudioEngine::Impl& impl = *engine.Implementation();
    u64 const run = engine.CreateRunGroup();
    u64 const scene = engine.CreateSceneGroup(run);
    VoiceHandle const voice = PlayIn(engine, scene, 0, AudioBus::Effects);
    Pump(engine, 0.1);
    engine.SetRunGroupPaused(run, true);
    EXPECT_TRUE(engine.IsRunGroupPaused(run));
    // A pause ends in a short fade during which the cursor still moves. This lets it run out, or
    // the exact comparison below would fail.
    Pump(engine, 0.05);
    VoiceStatus before;
    ASSERT_TRUE(engine.GetVoiceStatus(voice, before));
    Pump(engine, 0.5);
    VoiceStatus after;
    ASSERT_TRUE(engine.GetVoiceStatus(voice, after));
    EXPECT_EQ(after.cursorSeconds, before.cursorSeconds) << "the run's groups hold its scenes' voices";
    // First used while paused: made stopped.
    PlayIn(engine, scene, 0, AudioBus::UI);
    // Index 3 is UI, which the run had not used before the pause. A group that started running
    // here would let the new voice sound in a paused run.
    EXPECT_FALSE(ma_sound_is_playing(&impl.FindRun(run)->groups[3]));
    engine.SetRunGroupPaused(run, false);
    Pump(engine, 0.1);
    ASSERT_TRUE(engine.GetVoiceStatus(voice, after));
    EXPECT_GT(after.cursorSeconds, before.cursorSeconds);
    EXPECT_TRUE(ma_sound_is_playing(&impl.FindRun(run)->groups[3]));
}

TEST_F(AudioGroups, StoppingAPausedRunResumesItFadesPlayersAndFreesPaused)
{
    AudioEngine engine(core::DefaultAllocator(), Headless());
    u64 const run = engine.CreateRunGroup();
    VoiceHandle const playing = PlayIn(engine, 0, run, AudioBus::Effects);
    VoiceHandle const paused = PlayIn(engine, 0, run, AudioBus::Effects, true);
    VoiceHandle const other = PlayIn(engine, 0, 0, AudioBus::Effects);
    engine.SetRunGroupPaused(run, true);
    // The run has to be resumed for the stop, because voices under halted groups are not mixed and
    // their fade would not move on. A voice that is itself paused has nothing to fade and is freed
    // at once.
    engine.StopRunGroup(run, 0.2f);
    EXPECT_FALSE(engine.IsRunGroupPaused(run));
    EXPECT_FALSE(engine.IsValidHandle(paused));
    VoiceStatus status;
    ASSERT_TRUE(engine.GetVoiceStatus(playing, status));
    EXPECT_TRUE(status.stopping);
    // 0.15 s lies inside the 0.2 s fade; the next 0.1 s brings the total to 0.25 s, past its end.
    Pump(engine, 0.15);
    EXPECT_TRUE(engine.IsValidHandle(playing)) << "fading over 0.2 s";
    Pump(engine, 0.1);
    EXPECT_FALSE(engine.IsValidHandle(playing));
    // The voice outside the run plays on untouched.
    EXPECT_TRUE(engine.IsPlaying(other));
}

TEST_F(AudioGroups, StoppingAndDestroyingScenesAndRuns)
{
    AudioEngine engine(core::DefaultAllocator(), Headless());
    AudioEngine::Impl& impl = *engine.Implementation();
    u64 const run = engine.CreateRunGroup();
    u64 const first = engine.CreateSceneGroup(run);
    u64 const second = engine.CreateSceneGroup(run);
    VoiceHandle const a = PlayIn(engine, first, 0, AudioBus::Effects);
    VoiceHandle const b = PlayIn(engine, second, 0, AudioBus::Music, true);
    engine.SetSceneGroupPaused(second, true);
    EXPECT_TRUE(engine.IsSceneGroupPaused(second));
    // The voice was started paused, so it is freed right here without an update.
    engine.StopSceneGroup(second);
    EXPECT_FALSE(engine.IsValidHandle(b));
    // Stopping ends a scene's voices but keeps the scene, which can take new ones.
    VoiceHandle const c = PlayIn(engine, second, 0, AudioBus::Music);
    // Destroying the run takes its scenes and their voices along at once, with no fade and no
    // update needed.
    engine.DestroyRunGroup(run);
    EXPECT_FALSE(engine.IsValidHandle(a));
    EXPECT_FALSE(engine.IsValidHandle(c));
    EXPECT_EQ(impl.sceneGroups.Size(), 0u);
    EXPECT_EQ(impl.runGroups.Size(), 0u);
    // Each pooled sound is back on the free list; a shortfall would mean that a destroyed voice
    // kept its sound.
    EXPECT_EQ(impl.freeSounds.Size(), impl.soundPool.Size());
}

TEST_F(AudioGroups, SceneReverbIsInsertedOnceAndKept)
{
    AudioEngine engine(core::DefaultAllocator(), Headless());
    AudioEngine::Impl& impl = *engine.Implementation();
    u64 const run = engine.CreateRunGroup();
    u64 const scene = engine.CreateSceneGroup(run);
    // The third value is the wet level. At 0 no reverb is made, so a scene that never asks for one
    // pays nothing.
    engine.SetSceneReverb(scene, {0.5f, 0.5f, 0.0f, -1.0f});
    EXPECT_EQ(impl.FindScene(scene)->reverb, nullptr);
    EXPECT_EQ(engine.SceneReverbWet(scene), 0.0f);
    engine.SetSceneReverb(scene, {0.5f, 0.5f, 0.3f, -1.0f});
    ReverbNode* const node = impl.FindScene(scene)->reverb;
    ASSERT_NE(node, nullptr);
    EXPECT_FLOAT_EQ(engine.SceneReverbWet(scene), 0.3f);
    EXPECT_FLOAT_EQ(node->state->Wet(), 0.3f);
    // Back at 0 the node stays in place and is the same one as before: going dry changes its
    // level, not the graph.
    engine.SetSceneReverb(scene, {0.5f, 0.5f, 0.0f, -1.0f});
    EXPECT_EQ(impl.FindScene(scene)->reverb, node);
    EXPECT_EQ(engine.SceneReverbWet(scene), 0.0f);
    engine.SetSceneReverb(scene, {0.5f, 0.5f, testing::kNaN, -1.0f});
    EXPECT_EQ(engine.SceneReverbWet(scene), 0.0f);

    // A send goes to the scene's shared send reverb through a splitter.
    AudioPlayParams params = Params();
    params.sceneGroup = scene;
    // Above the range on purpose: the status below shows it held to 1.
    params.reverbSend = 1.5f;
    params.dedupe = false;
    VoiceHandle const sent = engine.Play(m_clip, params);
    VoiceStatus status;
    ASSERT_TRUE(engine.GetVoiceStatus(sent, status));
    EXPECT_EQ(status.reverbSend, 1.0f);
    EXPECT_NE(impl.FindScene(scene)->sendReverb, nullptr);
    struct Row
    {
        float level;
        float stored;
    };
    // The order of the rows matters: NaN is refused, so its row expects the 0.25 that the row
    // before it stored. 1.5 and -2 are clamped to the ends.
    for (Row const row : {Row{0.25f, 0.25f}, Row{testing::kNaN, 0.25f}, Row{1.5f, 1.0f}, Row{-2.0f, 0.0f}})
    {
        engine.SetVoiceReverbSend(sent, row.level);
        ASSERT_TRUE(engine.GetVoiceStatus(sent, status));
        EXPECT_EQ(status.reverbSend, row.stored) << row.level;
    }
    // A voice played without a send has no splitter: setting one does nothing.
    params.reverbSend = 0.0f;
    VoiceHandle const dry = engine.Play(m_clip, params);
    engine.SetVoiceReverbSend(dry, 0.5f);
    ASSERT_TRUE(engine.GetVoiceStatus(dry, status));
    EXPECT_EQ(status.reverbSend, 0.0f);
    // Guards the next line, which reads through the pointer.
    ASSERT_NE(impl.Resolve(dry), nullptr);
    EXPECT_EQ(impl.Resolve(dry)->sendSplitter, nullptr);
    engine.Update(0.05f);
    // Destroyed while the voice still feeds the send reverb; the voice has to go with the scene,
    // since its splitter leads into a node the scene owns.
    engine.DestroySceneGroup(scene);
    EXPECT_FALSE(engine.IsValidHandle(sent));
}

} // namespace
} // namespace foundation::audio
