// The engine's start-up (on a device, headless, failed), the per-frame
// update and its clamp, master and fixed bus volumes and mutes, and suspend
// and resume.
#include "Foundation/Audio/AudioTestClips.h"
#include "Foundation/Audio/Detail/AudioEngineState.h"
#include "Support/LogCapture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace foundation::audio
{
namespace
{

using foundation::testing::LogCapture;
using testing::Headless;
using testing::kInfinity;
using testing::kNaN;
using testing::MemoryClip;
using testing::Params;
using testing::Pump;
using testing::ToneBytes;

// Compared with the logged message as a whole, so a change to the engine's wording must be made
// here too.
constexpr char kNoDevice[] = "no playback device available - running headless (Null mode: voices advance silently, "
                             "handles stay valid)";

// Hands out the engine's own record, then refuses everything, so that the
// library cannot start.
class RefusingAllocator final : public core::IAllocator
{
public:
    void* Allocate(usize size, usize alignment) override
    {
        // The post-increment lets the first call see 0 and get real memory; the second sees 1 and
        // gets null, as do those after it. Refused calls are counted too.
        if (m_given++ > 0)
            return nullptr;
        return core::DefaultAllocator().Allocate(size, alignment);
    }
    // Blocks handed out came from the default allocator, so they go back to the same one.
    void Free(void* pointer) override { core::DefaultAllocator().Free(pointer); }

private:
    usize m_given = 0;
};

TEST(AudioEngineStart, WithoutADeviceRunsHeadlessAndPlaysAgainstTheUpdateClock)
{
    std::vector<std::byte> const tone = ToneBytes({"wav", 2.0, 48000, 1});
    AUDIO_REQUIRE_TONE(tone);
    // Stands before the engine because the warning is logged during construction; a capture made
    // later would miss it.
    LogCapture log;
    AudioEngineSettings settings;
    AudioEngine engine(core::DefaultAllocator(), settings);
    if (!engine.IsHeadless())
        GTEST_SKIP() << "this machine has a playback device; the headless fallback is not taken";
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Audio"), std::vector<std::string>{kNoDevice});
    EXPECT_EQ(engine.ListenerCount(), 1u);

    VoiceHandle const voice = engine.Play(MemoryClip(tone, 1, 48000), Params());
    ASSERT_TRUE(engine.IsValidHandle(voice));
    // Four steps of 0.25 s pump 1.0 s of the two-second tone. A larger step would not get there
    // faster, as one update counts for at most 0.25 s.
    for (int frame = 0; frame < 4; ++frame)
        engine.Update(0.25f);
    EXPECT_TRUE(engine.IsPlaying(voice));
    // Three more steps make 1.75 s, still short of the clip's end.
    for (int frame = 0; frame < 3; ++frame)
        engine.Update(0.25f);
    EXPECT_TRUE(engine.IsValidHandle(voice)) << "released before its two seconds were pumped";
    // These two reach 2.0 s and then 2.25 s, so the voice has played out and its handle has gone
    // stale.
    engine.Update(0.25f);
    engine.Update(0.25f);
    EXPECT_FALSE(engine.IsValidHandle(voice)) << "still held after the pumped time passed two seconds";
}

TEST(AudioEngineStart, AFailedStartDisablesEverything)
{
    LogCapture log;
    RefusingAllocator allocator;
    AudioEngine engine(allocator, Headless());
    EXPECT_EQ(log.Messages(core::LogLevel::Error, "Audio"),
              std::vector<std::string>{"audio engine failed to initialize - audio disabled"});
    EXPECT_TRUE(engine.IsHeadless());
    // A started engine has at least one listener, so 0 marks the failed start. The run group id 0
    // below likewise means that no group was made.
    EXPECT_EQ(engine.ListenerCount(), 0u);
    EXPECT_EQ(engine.CreateRunGroup(), 0u);
    core::RefPtr<AudioClip> const clip = MemoryClip(std::vector<std::byte>(64, std::byte{1}), 1, 48000);
    EXPECT_FALSE(engine.Play(clip, Params()).IsValid());
    engine.Update(0.1f);
    // The update of 0.1 s is dropped whole: the clock does not advance without a running library.
    EXPECT_EQ(engine.Implementation()->clock, 0.0);
    // Volumes are still stored.
    engine.SetBusVolume(AudioBus::UI, 0.5f);
    EXPECT_EQ(engine.BusVolume(AudioBus::UI), 0.5f);
    engine.Suspend();
    EXPECT_TRUE(engine.IsSuspended());
}

TEST(AudioEngineStart, ListenerCountIsClampedAndRunGroupsCount)
{
    struct Row
    {
        u32 asked;
        u32 expected;
    };
    // The count is held to the range 1 to 4: asking for 0 gives 1, and asking for 9 gives 4.
    for (Row const row : {Row{0, 1}, Row{1, 1}, Row{3, 3}, Row{4, 4}, Row{9, 4}})
    {
        AudioEngineSettings settings = Headless();
        settings.listenerCount = row.asked;
        AudioEngine engine(core::DefaultAllocator(), settings);
        EXPECT_EQ(engine.ListenerCount(), row.expected) << row.asked;
        // Ids start at 1 in each new engine, which leaves 0 free to mean no group.
        EXPECT_EQ(engine.CreateRunGroup(), 1u);
        EXPECT_EQ(engine.CreateRunGroup(), 2u);
    }
}

TEST(AudioEngineUpdate, FrameTimeIsClampedToAQuarterSecond)
{
    std::vector<std::byte> const tone = ToneBytes({"wav", 2.0, 48000, 1});
    AUDIO_REQUIRE_TONE(tone);
    AudioEngine engine(core::DefaultAllocator(), Headless());
    VoiceHandle const voice = engine.Play(MemoryClip(tone, 1, 48000), Params());
    VoiceStatus status;

    // A negative frame time counts as zero: neither the clock nor the voice's cursor may run
    // backwards.
    engine.Update(-1.0f);
    EXPECT_EQ(engine.Implementation()->clock, 0.0);
    ASSERT_TRUE(engine.GetVoiceStatus(voice, status));
    EXPECT_EQ(status.cursorSeconds, 0.0f);

    // Ten seconds count as 0.25 s, so a long stall does not skip a voice far ahead. The clock
    // reads exactly that, as the negative step before it added nothing.
    engine.Update(10.0f);
    EXPECT_DOUBLE_EQ(engine.Implementation()->clock, 0.25);
    ASSERT_TRUE(engine.GetVoiceStatus(voice, status));
    EXPECT_NEAR(status.cursorSeconds, 0.25f, 0.001f);

    // Comparisons with NaN are false, so a plain clamp may let it through, and one NaN added to
    // the clock would stay there for good.
    engine.Update(kNaN);
    EXPECT_DOUBLE_EQ(engine.Implementation()->clock, 0.25);
}

TEST(AudioEngineUpdate, HeadlessRateFollowsTheSettings)
{
    struct Row
    {
        u32 asked;
        u32 mixing;
    };
    // A rate of 0 asks for the default, 48000 Hz; other rates are taken as they are.
    for (Row const row : {Row{0, 48000}, Row{22050, 22050}, Row{44100, 44100}})
    {
        AudioEngineSettings settings = Headless();
        settings.sampleRate = row.asked;
        AudioEngine engine(core::DefaultAllocator(), settings);
        EXPECT_EQ(engine.Implementation()->SampleRate(), row.mixing);
        EXPECT_EQ(engine.Implementation()->Channels(), 2u);
    }
}

TEST(AudioEngineBuses, VolumesAndMutesAreStoredAndReachTheGroups)
{
    AudioEngine engine(core::DefaultAllocator(), Headless());
    AudioEngine::Impl& impl = *engine.Implementation();
    // Reads the gain from the library's own group, so that what the engine stores and what the mix
    // hears are checked apart.
    auto groupVolume = [&](AudioBus bus) { return ma_sound_group_get_volume(&impl.buses[static_cast<int>(bus)].group); };

    engine.SetBusVolume(AudioBus::Music, -3.0f);
    EXPECT_EQ(engine.BusVolume(AudioBus::Music), 0.0f);
    EXPECT_EQ(groupVolume(AudioBus::Music), 0.0f);

    // Bus 7 lies past the four fixed buses. Setting it does nothing and it reads as volume 0,
    // unmuted; the loop below checks that no neighbour was changed. Music is left out there
    // because it was just set to 0.
    engine.SetBusVolume(AudioBus(7), 0.5f);
    engine.SetBusMuted(AudioBus(7), true);
    EXPECT_EQ(engine.BusVolume(AudioBus(7)), 0.0f);
    EXPECT_FALSE(engine.BusMuted(AudioBus(7)));
    for (AudioBus bus : {AudioBus::Master, AudioBus::Effects, AudioBus::UI})
    {
        EXPECT_EQ(engine.BusVolume(bus), 1.0f);
        EXPECT_FALSE(engine.BusMuted(bus));
    }

    engine.SetBusMuted(AudioBus::Effects, true);
    // Set while muted, the volume is stored but kept from the group, which stays at 0 until the
    // unmute hands it the 0.6.
    engine.SetBusVolume(AudioBus::Effects, 0.6f);
    EXPECT_EQ(groupVolume(AudioBus::Effects), 0.0f) << "a muted bus must stay silent";
    EXPECT_EQ(engine.BusVolume(AudioBus::Effects), 0.6f);
    engine.SetBusMuted(AudioBus::Effects, false);
    EXPECT_EQ(groupVolume(AudioBus::Effects), 0.6f);

    // A non-finite volume would reach the mix and the saved settings.
    for (float bad : {kNaN, kInfinity, -kInfinity})
    {
        // Set anew before each bad value. Negative infinity must leave 0.4 standing too, and is
        // not clamped to 0 as the finite -3 was.
        engine.SetBusVolume(AudioBus::UI, 0.4f);
        engine.SetBusVolume(AudioBus::UI, bad);
        EXPECT_EQ(engine.BusVolume(AudioBus::UI), 0.4f);
        EXPECT_EQ(groupVolume(AudioBus::UI), 0.4f);
        engine.SetMasterVolume(0.7f);
        engine.SetMasterVolume(bad);
        EXPECT_EQ(engine.MasterVolume(), 0.7f);
        EXPECT_EQ(ma_engine_get_volume(&impl.engine), 0.7f);
    }
    engine.SetMasterVolume(-2.0f);
    EXPECT_EQ(engine.MasterVolume(), 0.0f);
}

TEST(AudioEngineBuses, GroupsFormTheFixedTree)
{
    AudioEngine engine(core::DefaultAllocator(), Headless());
    AudioEngine::Impl& impl = *engine.Implementation();
    for (FixedBusGroup const& bus : impl.buses)
        ASSERT_TRUE(bus.created);
    EXPECT_EQ(ma_node_get_output_bus_count(&impl.buses[0].group), 1u);
    // The route of a voice: bus values of 4 and more play on Effects.
    EXPECT_EQ(impl.GroupFor(0, 0, AudioBus::Music), &impl.buses[2].group);
    // Routing differs from the volume setters here: they ignore an unknown bus, while a voice sent
    // to one still gets a group, index 1.
    EXPECT_EQ(impl.GroupFor(0, 0, AudioBus(9)), &impl.buses[1].group);
}

TEST(AudioEngineSuspend, SuspendAndResumeOnlyFlip)
{
    AudioEngine engine(core::DefaultAllocator(), Headless());
    engine.Resume();
    EXPECT_FALSE(engine.IsSuspended());
    engine.Suspend();
    // A second suspend adds no depth: the one resume below undoes both.
    engine.Suspend();
    EXPECT_TRUE(engine.IsSuspended());
    engine.Resume();
    EXPECT_FALSE(engine.IsSuspended());
    // Headless, the mix goes on while suspended.
    engine.Suspend();
    engine.Update(0.1f);
    // The tolerance covers the step being a float: 0.1f is not quite the double 0.1.
    EXPECT_NEAR(engine.Implementation()->clock, 0.1, 1e-6);
}

TEST(AudioEngineTime, SecondsBecomeWholeLibraryMilliseconds)
{
    struct Row
    {
        float seconds;
        u64 milliseconds;
    };
    // Rounds to the nearest millisecond: 0.0004 s is 0.4 ms and gives 0, 0.0005 s gives 1. Since
    // 0.01f lies just below 0.01, cutting off the fraction could give 9. Negative times and NaN
    // become 0, and huge or infinite ones stop at the cap.
    for (Row const row : {Row{0.01f, 10}, Row{0.03f, 30}, Row{0.0004f, 0}, Row{0.0005f, 1}, Row{2.0f, 2000},
                          Row{-1.0f, 0}, Row{kNaN, 0}, Row{kInfinity, kMaxLibraryMilliseconds},
                          Row{1e30f, kMaxLibraryMilliseconds}})
        EXPECT_EQ(MillisecondsOf(row.seconds), row.milliseconds) << row.seconds;
}

TEST(VoiceHandleValue, ValidityAndEqualityAreBySlotAndGeneration)
{
    struct Row
    {
        VoiceHandle handle;
        bool valid;
    };
    // Validity rests on the slot alone: 0xFFFFFFFF is the empty mark whatever the generation,
    // while slot 0 with generation 0 is a proper handle. It says nothing of whether a voice still
    // plays; the engine's IsValidHandle answers that.
    for (Row const row : {Row{VoiceHandle{}, false}, Row{VoiceHandle{0xFFFFFFFFu, 7}, false}, Row{VoiceHandle{0, 0}, true},
                          Row{VoiceHandle{0xFFFFFFFEu, 3}, true}})
        EXPECT_EQ(row.handle.IsValid(), row.valid) << row.handle.slot << "/" << row.handle.generation;
    EXPECT_EQ(VoiceHandle{}, (VoiceHandle{0xFFFFFFFFu, 0}));
    EXPECT_EQ((VoiceHandle{4, 2}), (VoiceHandle{4, 2}));
    // Same slot, other generation: the two must differ, or a stale handle could pass for a later
    // voice in that slot.
    EXPECT_NE((VoiceHandle{4, 2}), (VoiceHandle{4, 3}));
    EXPECT_NE((VoiceHandle{4, 2}), (VoiceHandle{5, 2}));
}

} // namespace
} // namespace foundation::audio
