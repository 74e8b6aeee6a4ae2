#pragma once
// The engine's reverb: per stereo channel eight damped feedback combs in
// parallel, then four all-passes in series, tuned at 44100 Hz and scaled to
// the mixing rate. The mixing thread processes while the main thread may set
// the parameters.
#include "Foundation/Core/Containers/Array.h"

#include <atomic>

namespace foundation::audio
{

using core::u32;

// A negative dryLevel means one minus the wet level.
struct AudioReverbParams
{
    float roomSize = 0.5f;
    float damping = 0.5f;
    float wetLevel = 0.33f;
    float dryLevel = -1.0f;
};

class FreeverbState
{
public:
    static constexpr u32 kCombCount = 8;
    static constexpr u32 kAllpassCount = 4;
    static constexpr u32 kCombTunings[kCombCount] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static constexpr u32 kAllpassTunings[kAllpassCount] = {556, 441, 341, 225};
    // Added to every length of the right channel.
    static constexpr u32 kStereoSpread = 23;

    struct Comb
    {
        core::Array<float> buffer;
        u32 index = 0;
        float filterStore = 0.0f;
    };

    struct Allpass
    {
        core::Array<float> buffer;
        u32 index = 0;
    };

    FreeverbState() = default;
    ~FreeverbState() = default;
    FreeverbState(FreeverbState const&) = delete;
    FreeverbState& operator=(FreeverbState const&) = delete;

    // Sizes and clears every buffer; before the state joins a mix only.
    void Initialize(u32 sampleRate);
    bool IsInitialized() const noexcept { return m_initialized; }

    // A non-finite value takes its lower bound: room, damping and wet 0,
    // dry -1 (one minus the wet level).
    void SetParams(AudioReverbParams const& params);
    float Wet() const noexcept { return m_wet.load(std::memory_order_relaxed); }
    float Dry() const noexcept { return m_dry.load(std::memory_order_relaxed); }
    float Feedback() const noexcept { return m_feedback.load(std::memory_order_relaxed); }
    float Damp() const noexcept { return m_damp.load(std::memory_order_relaxed); }

    // Interleaved stereo; input and output are separate buffers.
    void ProcessStereo(float const* input, float* output, u32 frames);

    // One step of a comb with the current damp and feedback.
    float CombProcess(Comb& comb, float input);
    static float AllpassProcess(Allpass& allpass, float input);
    // One comb step with the parameters given, as ProcessStereo runs it.
    static float CombStep(Comb& comb, float input, float damp, float feedback) noexcept
    {
        float* const buffer = comb.buffer.Data();
        float const output = buffer[comb.index];
        comb.filterStore = Undenormal(output * (1.0f - damp) + comb.filterStore * damp);
        buffer[comb.index] = Undenormal(input + comb.filterStore * feedback);
        if (++comb.index >= comb.buffer.Size())
            comb.index = 0;
        return output;
    }
    static float Undenormal(float value) noexcept { return value < 1e-18f && value > -1e-18f ? 0.0f : value; }

    // Left channel first.
    Comb combs[2][kCombCount];
    Allpass allpasses[2][kAllpassCount];

private:
    // Read once per sample by the mixing thread.
    std::atomic<float> m_feedback{0.84f};
    std::atomic<float> m_damp{0.2f};
    std::atomic<float> m_wet{0.4f};
    std::atomic<float> m_dry{0.6f};
    bool m_initialized = false;
};

} // namespace foundation::audio
