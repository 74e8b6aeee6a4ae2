// Applying bus layouts: the custom bus tree with its repairs and warnings,
// buses kept or dropped across applies with their voices and run children,
// effect chains and their parameter bounds, and the named-bus operations.
#include "Foundation/Audio/AudioTestClips.h"
#include "Foundation/Audio/Detail/AudioEngineState.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

namespace foundation::audio
{
namespace
{

using foundation::testing::LogCapture;
using testing::Headless;
using testing::kNaN;
using testing::MemoryClip;
using testing::Params;
using testing::ToneBytes;

// The cast only changes the pointer type, so tests can pass plain char literals where the engine
// takes char8_t text. The literals must therefore hold valid UTF-8, which plain ASCII names do.
core::StringView View(char const* text)
{
    return core::StringView(reinterpret_cast<char8_t const*>(text));
}

// Effects are appended in list order. Tests rely on this when they read a bus's effects by index
// after an apply.
AudioNamedBus Named(char const* name, char const* parent = "", float volume = 1.0f,
                    std::initializer_list<AudioBusEffectDesc> effects = {})
{
    AudioNamedBus bus;
    bus.name = core::String(View(name));
    bus.parent = core::String(View(parent));
    bus.settings.volume = volume;
    for (AudioBusEffectDesc const& effect : effects)
        bus.settings.effects.PushBack(effect);
    return bus;
}

// Fills only the custom buses, so the fixed buses keep their default settings. List order is part
// of the input: it decides the index a bus gets and which bus of a cycle is repaired.
AudioBusLayout LayoutOf(std::initializer_list<AudioNamedBus> buses)
{
    AudioBusLayout layout;
    for (AudioNamedBus const& bus : buses)
        layout.customBuses.PushBack(bus);
    return layout;
}

// The kind is stored as a u8, so a test can also write a value for which this helper has no enum
// name, as AudioBusEffectDesc{9} does below. Fields other than the kind keep their defaults.
AudioBusEffectDesc Effect(AudioBusEffectKind kind)
{
    AudioBusEffectDesc effect;
    effect.kind = static_cast<u8>(kind);
    return effect;
}

// Copies the engine's name into a std::string so that gtest can compare and print it. The index
// must be below NamedBusCount().
std::string BusName(AudioEngine& engine, usize index)
{
    core::StringView const name = engine.Implementation()->customBuses[index]->name.View();
    return std::string(reinterpret_cast<char const*>(name.Data()), name.Size());
}

TEST(AudioBusLayoutApply, RepairsTheTreeWithOneWarningEach)
{
    // Both lists are compared whole and in order, so an extra warning fails a row just as a
    // missing one does.
    struct Row
    {
        char const* what;
        AudioBusLayout layout;
        std::vector<std::string> buses;
        std::vector<std::string> warnings;
    };
    // Custom names are compared with each other by exact case, so "Sfx" and "sfx" both stay, but
    // with the fixed buses without regard to case, so "MUSIC" and "Ui" go. The unnamed bus is
    // dropped without a warning. In the cycle only A is repaired, because that already breaks the
    // loop for B and C.
    Row const rows[] = {
        {"duplicates", LayoutOf({Named("Sfx"), Named("Sfx"), Named("sfx"), Named("")}), {"Sfx", "sfx"},
         {"bus layout: duplicate custom bus 'Sfx' ignored"}},
        {"shadows", LayoutOf({Named("MUSIC"), Named("Ui"), Named("Voice")}), {"Voice"},
         {"bus layout: custom bus 'MUSIC' shadows a fixed bus - ignored",
          "bus layout: custom bus 'Ui' shadows a fixed bus - ignored"}},
        {"self and unknown parents", LayoutOf({Named("A", "A"), Named("B", "Nowhere")}), {"A", "B"},
         {"bus layout: custom bus 'A' has unknown parent 'A' - parented to Master",
          "bus layout: custom bus 'B' has unknown parent 'Nowhere' - parented to Master"}},
        {"a cycle of three", LayoutOf({Named("A", "B"), Named("B", "C"), Named("C", "A")}), {"A", "B", "C"},
         {"bus layout: custom bus 'A' is part of a parent CYCLE - parented to Master"}},
    };
    for (Row const& row : rows)
    {
        // Each row gets its own log and engine, so neither warnings nor buses carry over from the
        // row before.
        LogCapture log;
        AudioEngine engine(core::DefaultAllocator(), Headless());
        engine.ApplyBusLayout(row.layout);
        // This has to be an ASSERT: the loop below indexes the engine's buses by the expected
        // count.
        ASSERT_EQ(engine.NamedBusCount(), row.buses.size()) << row.what;
        for (usize index = 0; index < row.buses.size(); ++index)
            EXPECT_EQ(BusName(engine, index), row.buses[index]) << row.what;
        EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Audio"), row.warnings) << row.what;
    }
}

TEST(AudioBusLayoutApply, ParentsResolveToFixedAndCustomBuses)
{
    AudioEngine engine(core::DefaultAllocator(), Headless());
    // The cycle A to B to C to A is cut at A. A then hangs from Master, C from A and B from C, so
    // two of the three links survive. "mUsIc" shows that fixed parents are found in any case.
    engine.ApplyBusLayout(LayoutOf({Named("A", "B"), Named("B", "C"), Named("C", "A"), Named("Steps", "mUsIc"),
                                    Named("Near", "Steps")}));
    AudioEngine::Impl& impl = *engine.Implementation();
    struct Row
    {
        char const* name;
        u8 fixed;
        char const* custom;
    };
    // A bus with a custom parent has 0 as its fixed parent and the custom parent's index beside
    // it. A bus with a fixed parent has -1 as that index, so Steps under Music reads as 2 and -1.
    for (Row const row : {Row{"A", 0, nullptr}, Row{"B", 0, "C"}, Row{"C", 0, "A"}, Row{"Steps", 2, nullptr},
                          Row{"Near", 0, "Steps"}})
    {
        // The cast would turn a negative result into a huge index, so a row may only name a bus
        // that the layout keeps.
        CustomBusData const& bus = *impl.customBuses[static_cast<usize>(impl.FindCustomBus(View(row.name)))];
        EXPECT_EQ(bus.parentBus, row.fixed) << row.name;
        EXPECT_EQ(bus.parentIndex, row.custom == nullptr ? -1 : impl.FindCustomBus(View(row.custom))) << row.name;
    }
}

TEST(AudioBusLayoutApply, AppliesAgainKeepingBusesVoicesAndRunChildren)
{
    std::vector<std::byte> const tone = ToneBytes({"wav", 1.0, 48000, 1});
    AUDIO_REQUIRE_TONE(tone);
    LogCapture log;
    AudioEngine engine(core::DefaultAllocator(), Headless());
    AudioEngine::Impl& impl = *engine.Implementation();
    AudioBusLayout const layout = LayoutOf({Named("Steps", "Music", 0.5f, {Effect(AudioBusEffectKind::Reverb)}),
                                            Named("Voice")});
    engine.ApplyBusLayout(layout);
    // Raw pointers to the bus, and below to its run child, are kept so that the second apply can
    // be checked for identity. Equal settings alone would not show that the objects survived.
    CustomBusData* const steps = impl.customBuses[0];
    u64 const run = engine.CreateRunGroup();
    AudioPlayParams params = Params();
    params.busName = core::String(u8"Steps");
    params.runGroup = run;
    VoiceHandle const voice = engine.Play(MemoryClip(tone, 1, 48000), params);
    ASSERT_TRUE(engine.IsPlaying(voice));
    ASSERT_EQ(steps->runChildren.Size(), 1u);
    ma_sound_group* const child = *steps->runChildren.Find(run);

    // Moves volume and mute away from the layout, so the next apply has something to restore: 0.9
    // must return to 0.5, and the mute must be lifted.
    engine.SetNamedBusVolume(u8"Steps", 0.9f);
    engine.SetNamedBusMuted(u8"Steps", true);
    engine.ApplyBusLayout(layout);
    EXPECT_EQ(impl.customBuses[0], steps);
    EXPECT_EQ(*steps->runChildren.Find(run), child);
    EXPECT_TRUE(engine.IsPlaying(voice));
    EXPECT_EQ(engine.NamedBusVolume(u8"Steps"), 0.5f);
    EXPECT_FALSE(engine.NamedBusMuted(u8"Steps"));
    EXPECT_EQ(engine.NamedBusEffectCount(u8"Steps"), 1u);
    // Covers both applies: a valid layout logs nothing, whether it is new or repeated.
    EXPECT_TRUE(log.lines.empty());

    // Without the bus its voice goes back to its fixed bus and plays on.
    engine.ApplyBusLayout(LayoutOf({Named("Voice")}));
    // From here on the bus is gone, so steps and child must not be read any more.
    EXPECT_FALSE(engine.HasNamedBus(u8"Steps"));
    EXPECT_TRUE(engine.IsPlaying(voice));
    VoiceStatus status;
    ASSERT_TRUE(engine.GetVoiceStatus(voice, status));
    EXPECT_TRUE(status.busName.IsEmpty());
    // The step of 0.05 s is far shorter than the one-second tone, so the voice cannot have reached
    // its end when it is checked again.
    engine.Update(0.05f);
    EXPECT_TRUE(engine.IsPlaying(voice));
    // Starting from zero means that silence leaves it at zero and only a positive sample can raise
    // it.
    float loudest = 0.0f;
    for (float sample : impl.scratch)
        loudest = sample > loudest ? sample : loudest;
    EXPECT_GT(loudest, 0.0f) << "the voice must still reach the output";
}

TEST(AudioBusLayoutApply, EffectNumbersAreBounded)
{
    AudioEngine engine(core::DefaultAllocator(), Headless());
    AudioEngine::Impl& impl = *engine.Implementation();
    auto lowPass = [](float hz) {
        AudioBusEffectDesc effect = Effect(AudioBusEffectKind::LowPass);
        effect.frequencyHz = hz;
        return effect;
    };
    auto delay = [](float seconds, float decay) {
        AudioBusEffectDesc effect = Effect(AudioBusEffectKind::Delay);
        effect.delaySeconds = seconds;
        effect.delayDecay = decay;
        return effect;
    };
    // The tests below find Filters at index 0 and Delays at index 1, so this order must stay.
    engine.ApplyBusLayout(LayoutOf({Named("Filters", "", 1.0f, {lowPass(0.0f), lowPass(kNaN), lowPass(1e9f)}),
                                    Named("Delays", "", 1.0f,
                                          {delay(0.0f, 1.5f), delay(kNaN, kNaN), delay(1e12f, 0.5f), delay(0.5f, -2.0f)}),
                                    Named("Mixed", "", 1.0f,
                                          {Effect(AudioBusEffectKind::None), Effect(AudioBusEffectKind::LowPass),
                                           AudioBusEffectDesc{9}, Effect(AudioBusEffectKind::Reverb)})}));

    // A filter's coefficients are those of a filter made at the bounded cutoff.
    auto coefficientsAt = [&](double cutoff) {
        // The reference uses two channels, 48000 Hz and order 2. An order of 2 gives exactly one
        // second-order section, which is why pLPF2[0] is the one to read.
        ma_lpf_node reference;
        ma_lpf_node_config const config = ma_lpf_node_config_init(2, 48000, cutoff, 2);
        EXPECT_EQ(ma_lpf_node_init(ma_engine_get_node_graph(&impl.engine), &config, nullptr, &reference), MA_SUCCESS);
        // Read before the uninit call, which releases the memory that pLPF2 points into.
        float const b0 = reference.lpf.pLPF2[0].bq.b0.f32;
        ma_lpf_node_uninit(&reference, nullptr);
        return b0;
    };
    CustomBusData const& filters = *impl.customBuses[0];
    ASSERT_EQ(filters.effects.Size(), 3u);
    // Cutoffs of 0 and NaN are both raised to 10 Hz, and 1e9 is lowered to 20000 Hz.
    float const expected[3] = {coefficientsAt(10.0), coefficientsAt(10.0), coefficientsAt(20000.0)};
    for (usize i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<ma_lpf_node*>(filters.effects[i].node)->lpf.pLPF2[0].bq.b0.f32, expected[i]) << i;

    CustomBusData const& delays = *impl.customBuses[1];
    ASSERT_EQ(delays.effects.Size(), 3u) << "a delay beyond 32 bits of frames is left out";
    struct Row
    {
        ma_uint32 frames;
        float decay;
    };
    // At 48000 Hz a delay of 0 s or NaN becomes 48 frames, which is 1 ms, and 0.5 s becomes 24000.
    // Decay 1.5 is cut to 0.99, while NaN and -2 become 0. The 1e12 s delay is skipped, so the
    // last row belongs to the fourth effect in the list.
    Row const rows[] = {{48, 0.99f}, {48, 0.0f}, {24000, 0.0f}};
    for (usize i = 0; i < 3; ++i)
    {
        auto const* node = static_cast<ma_delay_node const*>(delays.effects[i].node);
        EXPECT_EQ(node->delay.config.delayInFrames, rows[i].frames) << i;
        EXPECT_FLOAT_EQ(node->delay.config.decay, rows[i].decay) << i;
    }

    // The None entry and the unknown kind 9 are left out, so only the low-pass and the reverb
    // count.
    EXPECT_EQ(engine.NamedBusEffectCount(u8"Mixed"), 2u);
    EXPECT_EQ(engine.NamedBusEffectCount(u8"Nothing"), 0u);
    EXPECT_EQ(engine.BusEffectCount(AudioBus(4)), 0u);
    EXPECT_EQ(engine.NamedBusVolume(u8"Nothing"), 0.0f);
    EXPECT_FALSE(engine.NamedBusMuted(u8"Nothing"));
    EXPECT_FALSE(engine.HasNamedBus(u8""));
}

TEST(AudioBusLayoutApply, FixedBusesTakeTheirSettingsAndChains)
{
    AudioEngine engine(core::DefaultAllocator(), Headless());
    AudioBusLayout layout;
    // The array index is the AudioBus value: the checks below read 0 as Master, 1 as Effects, 2 as
    // Music and 3 as UI.
    layout.buses[2].volume = 0.25f;
    layout.buses[3].muted = true;
    layout.buses[1].effects.PushBack(Effect(AudioBusEffectKind::HighPass));
    layout.buses[1].effects.PushBack(Effect(AudioBusEffectKind::Delay));
    layout.buses[0].effects.PushBack(Effect(AudioBusEffectKind::Reverb));
    engine.ApplyBusLayout(layout);
    EXPECT_EQ(engine.BusVolume(AudioBus::Music), 0.25f);
    EXPECT_TRUE(engine.BusMuted(AudioBus::UI));
    EXPECT_EQ(engine.BusEffectCount(AudioBus::Effects), 2u);
    EXPECT_EQ(engine.BusEffectCount(AudioBus::Master), 1u);
    // The second apply has to remove a chain that the layout no longer lists, and not merely add
    // to the old one.
    layout.buses[1].effects.Clear();
    layout.buses[2].volume = kNaN;
    engine.ApplyBusLayout(layout);
    EXPECT_EQ(engine.BusEffectCount(AudioBus::Effects), 0u);
    EXPECT_EQ(engine.BusVolume(AudioBus::Music), 0.25f) << "a NaN volume changes nothing";

    // An engine that did not start ignores layouts.
    class Refusing final : public core::IAllocator
    {
    public:
        void* Allocate(usize size, usize alignment) override
        {
            // Serves the first request and refuses every later one, since the counter also goes up
            // on refusals.
            return m_given++ == 0 ? core::DefaultAllocator().Allocate(size, alignment) : nullptr;
        }
        void Free(void* pointer) override { core::DefaultAllocator().Free(pointer); }

    private:
        usize m_given = 0;
    } refusing;
    // The allocator is declared before the engine, so it is destroyed after it and can still take
    // back the block it gave.
    AudioEngine disabled(refusing, Headless());
    disabled.ApplyBusLayout(LayoutOf({Named("Steps")}));
    EXPECT_EQ(disabled.NamedBusCount(), 0u);
}

} // namespace
} // namespace foundation::audio
