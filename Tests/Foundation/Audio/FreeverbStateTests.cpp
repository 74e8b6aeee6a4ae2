// The reverb's parameter mapping, its tunings at several rates, its impulse
// response and pass-through, and the reverb node in a headless engine.
#include "Foundation/Audio/AudioTestClips.h"
#include "Foundation/Audio/Detail/AudioEngineState.h"
#include "Foundation/Audio/FreeverbState.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace foundation::audio
{
namespace
{

using testing::kInfinity;
using testing::kNaN;

// Room size and damping are clamped to 0..1 and mapped linearly: feedback is 0.7 + 0.28 × room
// size and damp is 0.4 × damping, so 0.5 and 0.5 give 0.84 and 0.2. Wet is clamped as it is. A
// negative dry level means "whatever wet leaves": wet 1/3 with dry -1 gives 2/3.
TEST(FreeverbParams, MapToFeedbackDampWetAndDry)
{
    struct Row
    {
        AudioReverbParams params;
        float feedback, damp, wet, dry;
    };
    // The dry column follows the wet one where dry is not given. In the all-NaN row wet falls to
    // 0, so dry becomes 1 - 0 = 1; in the last row dry is minus infinity and wet 0.5, so dry is
    // 0.5.
    Row const rows[] = {
        {{0.5f, 0.5f, 1.0f / 3.0f, -1.0f}, 0.84f, 0.2f, 1.0f / 3.0f, 2.0f / 3.0f},
        {{2.0f, -1.0f, 5.0f, 3.0f}, 0.98f, 0.0f, 1.0f, 1.0f},
        {{-0.5f, 2.0f, -1.0f, 0.25f}, 0.7f, 0.4f, 0.0f, 0.25f},
        // Non-finite values take the lower bound; infinities are bounded.
        {{kNaN, kNaN, kNaN, kNaN}, 0.7f, 0.0f, 0.0f, 1.0f},
        {{kInfinity, kInfinity, kInfinity, kInfinity}, 0.98f, 0.4f, 1.0f, 1.0f},
        {{-kInfinity, 0.5f, 0.5f, -kInfinity}, 0.7f, 0.2f, 0.5f, 0.5f},
    };
    for (Row const& row : rows)
    {
        FreeverbState state;
        state.SetParams(row.params);
        EXPECT_FLOAT_EQ(state.Feedback(), row.feedback) << row.params.roomSize;
        EXPECT_FLOAT_EQ(state.Damp(), row.damp) << row.params.damping;
        EXPECT_FLOAT_EQ(state.Wet(), row.wet) << row.params.wetLevel;
        EXPECT_FLOAT_EQ(state.Dry(), row.dry) << row.params.dryLevel;
    }
    // A state that has seen neither SetParams nor Initialize already holds usable parameters: 0.84
    // is the feedback of room size 0.5, and dry 0.6 is 1 - wet 0.4.
    FreeverbState fresh;
    EXPECT_FALSE(fresh.IsInitialized());
    EXPECT_FLOAT_EQ(fresh.Feedback(), 0.84f);
    EXPECT_FLOAT_EQ(fresh.Wet(), 0.4f);
    EXPECT_FLOAT_EQ(fresh.Dry(), 0.6f);
}

// Comb lengths are tuned for 44100 Hz, scaled by rate / 44100 and cut to whole samples: 1116 ×
// 48000 / 44100 = 1214.7 becomes 1214.
TEST(FreeverbTunings, ScaleWithTheRateAndKeepTheirFloors)
{
    FreeverbState state;
    state.Initialize(48000);
    EXPECT_TRUE(state.IsInitialized());
    u32 const left48k[8] = {1214, 1293, 1389, 1475, 1547, 1622, 1694, 1760};
    for (u32 k = 0; k < 8; ++k)
    {
        EXPECT_EQ(state.combs[0][k].buffer.Size(), left48k[k]) << k;
        // The right channel's spread of 23 samples is added before scaling, so the first right
        // comb is 1139 × 1.0884 = 1239 samples, not 1214 + 23.
        EXPECT_EQ(state.combs[1][k].buffer.Size(),
                  static_cast<usize>(static_cast<float>(FreeverbState::kCombTunings[k] + 23) * (48000.0f / 44100.0f)));
    }
    // Initialize may be called again on the same state; the buffers then take the lengths of the
    // new rate.
    state.Initialize(8000);
    EXPECT_EQ(state.allpasses[0][3].buffer.Size(), 40u);
    // At 100 Hz the first comb would shrink to 1116 / 441 = 2 samples, so the floor of 4 takes
    // over.
    state.Initialize(100);
    for (u32 channel = 0; channel < 2; ++channel)
    {
        for (auto const& comb : state.combs[channel])
            EXPECT_GE(comb.buffer.Size(), 4u);
        for (auto const& allpass : state.allpasses[channel])
            EXPECT_GE(allpass.buffer.Size(), 2u);
    }
}

TEST(FreeverbProcess, AnImpulseRingsFromTheShortestComb)
{
    FreeverbState state;
    state.Initialize(44100);
    // All wet and no dry: a dry share would put the impulse itself into frame 0 and hide when the
    // first echo comes.
    state.SetParams({0.5f, 0.5f, 1.0f, 0.0f});
    constexpr u32 kFrames = 1400;
    std::vector<float> input(kFrames * 2, 0.0f);
    input[0] = 1.0f;
    input[1] = 1.0f;
    // The 7.0 fill makes a frame that ProcessStereo fails to write show up as non-zero.
    std::vector<float> output(kFrames * 2, 7.0f);
    state.ProcessStereo(input.data(), output.data(), kFrames);
    for (u32 frame = 0; frame < 1116; ++frame)
        ASSERT_EQ(output[frame * 2], 0.0f) << frame;
    EXPECT_NE(output[1116 * 2], 0.0f);
    // At 44100 Hz the lengths are unscaled, so the right channel stays silent 23 frames longer and
    // first sounds at frame 1139.
    for (u32 frame = 0; frame < 1116 + 23; ++frame)
        ASSERT_EQ(output[frame * 2 + 1], 0.0f) << frame;
    EXPECT_NE(output[(1116 + 23) * 2 + 1], 0.0f);
}

TEST(FreeverbProcess, DryOnlyPassesTheInputExactlyAndNaNParamsStayFinite)
{
    FreeverbState state;
    state.Initialize(48000);
    state.SetParams({0.9f, 0.1f, 0.0f, 1.0f});
    std::vector<float> input(512 * 2);
    for (usize i = 0; i < input.size(); ++i)
        input[i] = std::sin(static_cast<float>(i) * 0.01f);
    std::vector<float> output(input.size());
    state.ProcessStereo(input.data(), output.data(), 512);
    // Exact equality: with wet 0 and dry 1 the combs still run, but must add nothing to the
    // output.
    EXPECT_EQ(output, input);

    state.SetParams({kNaN, kNaN, kNaN, kNaN});
    // 20 blocks of 512 are 10240 frames, several rounds of the longest comb, so a NaN that got
    // into the feedback would come back round and be seen.
    for (int block = 0; block < 20; ++block)
    {
        state.ProcessStereo(input.data(), output.data(), 512);
        for (float sample : output)
            ASSERT_TRUE(std::isfinite(sample));
    }
}

TEST(ReverbNode, ProcessesStereoAndPassesOtherLayoutsThrough)
{
    AudioEngine engine(core::DefaultAllocator(), testing::Headless());
    AudioEngine::Impl& impl = *engine.Implementation();
    ReverbNode* const node = CreateReverbNode(core::DefaultAllocator(), impl.engine, {0.5f, 0.5f, 0.0f, 1.0f});
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->channels, 2u);
    ASSERT_NE(node->state, nullptr);
    EXPECT_TRUE(node->state->IsInitialized());
    EXPECT_EQ(node->state->combs[0][0].buffer.Size(), 1214u);
    EXPECT_EQ(ma_node_get_input_channels(&node->base, 0), 2u);

    // Another channel count passes the input through, whatever the state says.
    node->channels = 1;
    // Fully wet parameters would give silence in these first frames, so an output equal to the
    // input proves that the reverb was bypassed.
    node->state->SetParams({0.5f, 0.5f, 1.0f, 0.0f});
    float input[4] = {0.25f, -0.5f, 0.75f, 1.0f};
    float output[4] = {};
    float const* inputs[1] = {input};
    float* outputs[1] = {output};
    // With four frames in and room for three out, the smaller count wins and is written back to
    // both; output[3] must keep its zero.
    ma_uint32 inFrames = 4;
    ma_uint32 outFrames = 3;
    ma_node_vtable const* const vtable = static_cast<ma_node_base*>(&node->base)->vtable;
    vtable->onProcess(&node->base, inputs, &inFrames, outputs, &outFrames);
    EXPECT_EQ(inFrames, 3u);
    EXPECT_EQ(outFrames, 3u);
    EXPECT_EQ(output[0], 0.25f);
    EXPECT_EQ(output[2], 0.75f);
    EXPECT_EQ(output[3], 0.0f);
    // This flag makes miniaudio keep calling the node when its input has run dry, so the tail can
    // ring out.
    EXPECT_NE(vtable->flags & MA_NODE_FLAG_CONTINUOUS_PROCESSING, 0u);
    // The node gets back the channel count it was created with, and is destroyed while the engine
    // whose graph it belongs to still exists.
    node->channels = 2;
    DestroyReverbNode(core::DefaultAllocator(), node);
}

} // namespace
} // namespace foundation::audio
