/*
 * Sizes the reverb's delay lines, maps user parameters to filter coefficients and mixes stereo
 * blocks. Initialize has to run before any processing, because the comb and all-pass steps index
 * their buffers before checking for a wrap. SetParams and ProcessStereo share only four relaxed
 * atomics, so a change needs no lock, but one frame may see some new values beside old ones.
 */
#include "Foundation/Audio/FreeverbState.h"

#include <cmath>

namespace foundation::audio
{

namespace
{

// Infinities are bounded by the mapping's own limits; NaN would pass them.
float FiniteOrLowerBound(float value, float bound) noexcept
{
    return std::isnan(value) ? bound : value;
}

// Callers also reset the line's index, since one left from a longer buffer could lie past the new
// end.
void SizeBuffer(core::Array<float>& buffer, u32 length)
{
    buffer.Clear();
    buffer.Resize(length);
    for (float& sample : buffer)
        sample = 0.0f;
}

} // namespace

void FreeverbState::Initialize(u32 sampleRate)
{
    float const scale = static_cast<float>(sampleRate) / 44100.0f;
    for (u32 channel = 0; channel < 2; ++channel)
    {
        u32 const spread = channel == 0 ? 0 : kStereoSpread;
        for (u32 k = 0; k < kCombCount; ++k)
        {
            // At 48000 Hz the first comb gets 1214 samples on the left (1116 * 1.0884, truncated)
            // and 1239 on the right (1139 * 1.0884). The floor of 4 keeps the buffer non-empty at
            // very low rates.
            auto length = static_cast<u32>(static_cast<float>(kCombTunings[k] + spread) * scale);
            if (length < 5)
                length = 4;
            SizeBuffer(combs[channel][k].buffer, length);
            combs[channel][k].index = 0;
            combs[channel][k].filterStore = 0.0f;
        }
        for (u32 k = 0; k < kAllpassCount; ++k)
        {
            auto length = static_cast<u32>(static_cast<float>(kAllpassTunings[k] + spread) * scale);
            if (length < 3)
                length = 2;
            SizeBuffer(allpasses[channel][k].buffer, length);
            allpasses[channel][k].index = 0;
        }
    }
    m_initialized = true;
}

void FreeverbState::SetParams(AudioReverbParams const& params)
{
    float const room = FiniteOrLowerBound(params.roomSize, 0.0f);
    float const damping = FiniteOrLowerBound(params.damping, 0.0f);
    float const wetLevel = FiniteOrLowerBound(params.wetLevel, 0.0f);
    float const dryLevel = FiniteOrLowerBound(params.dryLevel, -1.0f);
    // Maps room 0..1 to a feedback of 0.7..0.98, so 0.5 gives 0.84. Staying below 1 is what makes
    // the comb tails die away.
    m_feedback.store(room < 0.0f ? 0.7f : (room < 1.0f ? room : 1.0f) * 0.28f + 0.7f, std::memory_order_relaxed);
    m_damp.store(damping < 0.0f ? 0.0f : (damping < 1.0f ? damping : 1.0f) * 0.4f, std::memory_order_relaxed);
    float const wet = wetLevel < 0.0f ? 0.0f : (wetLevel > 1.0f ? 1.0f : wetLevel);
    m_wet.store(wet, std::memory_order_relaxed);
    // Uses the clamped wet level: wet 0.33 with dry -1 stores 0.67.
    m_dry.store(dryLevel < 0.0f ? 1.0f - wet : (dryLevel < 1.0f ? dryLevel : 1.0f), std::memory_order_relaxed);
}

float FreeverbState::CombProcess(Comb& comb, float input)
{
    return CombStep(comb, input, m_damp.load(std::memory_order_relaxed), m_feedback.load(std::memory_order_relaxed));
}

// With 0.4 stored and an input of 0.2, the buffer takes 0.4 and the result is 0.2.
float FreeverbState::AllpassProcess(Allpass& allpass, float input)
{
    float* const buffer = allpass.buffer.Data();
    float const stored = buffer[allpass.index];
    buffer[allpass.index] = Undenormal(input + stored * 0.5f);
    if (++allpass.index >= allpass.buffer.Size())
        allpass.index = 0;
    return stored - input;
}

void FreeverbState::ProcessStereo(float const* input, float* output, u32 frames)
{
    for (u32 frame = 0; frame < frames; ++frame)
    {
        float const inLeft = input[frame * 2];
        float const inRight = input[frame * 2 + 1];
        // Both channels' combs get this same mono sum; the wet sides differ only through the right
        // channel's longer delays.
        float const x = (inLeft + inRight) * 0.015f;
        // Each parameter is read once per frame.
        float const damp = m_damp.load(std::memory_order_relaxed);
        float const feedback = m_feedback.load(std::memory_order_relaxed);
        float const wet = m_wet.load(std::memory_order_relaxed) * 3.0f;
        float const dry = m_dry.load(std::memory_order_relaxed);
        float left = 0.0f;
        float right = 0.0f;
        for (u32 k = 0; k < kCombCount; ++k)
        {
            left += CombStep(combs[0][k], x, damp, feedback);
            right += CombStep(combs[1][k], x, damp, feedback);
        }
        for (u32 k = 0; k < kAllpassCount; ++k)
        {
            left = AllpassProcess(allpasses[0][k], left);
            right = AllpassProcess(allpasses[1][k], right);
        }
        output[frame * 2] = inLeft * dry + left * wet;
        output[frame * 2 + 1] = inRight * dry + right * wet;
    }
}

} // namespace foundation::audio
