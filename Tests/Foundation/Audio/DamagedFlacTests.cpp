// Damaged FLAC against the sanitizers: sox's FLAC tone with random bytes
// flipped decodes to whatever it still holds, or fails, without undefined
// behaviour in the decoder (UBSan stops the test at the first report).
#include "Foundation/Audio/AudioClipTools.h"
#include "Foundation/Audio/AudioTestClips.h"
#include "Foundation/Audio/Detail/AudioEngineState.h"

#include <gtest/gtest.h>
#include <random>

namespace foundation::audio
{
namespace
{

TEST(DamagedFlac, FlippedBytesDecodeOrFailCleanly)
{
    std::vector<std::byte> const good = testing::ToneBytes({"flac", 0.2, 48000, 2});
    AUDIO_REQUIRE_TONE(good);
    std::mt19937 random(1234);
    int decoded = 0;
    for (int trial = 0; trial < 400; ++trial)
    {
        std::vector<std::byte> bytes = good;
        for (int flip = 0; flip < 16; ++flip)
            bytes[random() % bytes.size()] ^= static_cast<std::byte>(1u << (random() % 8));
        core::Array<float> samples;
        u32 channels = 0;
        u64 frames = 0;
        if (AudioEngine::Impl::DecodeToF32(core::Span<std::byte const>(bytes.data(), bytes.size()), 0, samples,
                                           channels, frames))
        {
            ++decoded;
            EXPECT_EQ(samples.Size(), frames * channels) << trial;
        }
    }
    EXPECT_GT(decoded, 0) << "flips this sparse leave most files readable";
}

} // namespace
} // namespace foundation::audio
