#include "Foundation/Audio/Detail/AudioEngineState.h"

namespace foundation::audio
{

namespace
{

// Second order: a Butterworth low-pass of one biquad.
constexpr ma_uint32 kDistanceLowpassOrder = 2;

void DistanceLowpassProcess(ma_node* base, float const** inputs, ma_uint32* inputFrames, float** outputs,
                            ma_uint32* outputFrames)
{
    static_cast<void>(inputFrames);
    auto* const node = reinterpret_cast<DistanceLowpassNode*>(base);
    // Only the value is taken; the filter itself is this thread's.
    float const requested = node->requestedCutoffHz.load(std::memory_order_relaxed);
    if (requested != node->appliedCutoffHz)
    {
        ma_lpf_config const config =
            ma_lpf_config_init(ma_format_f32, node->channels, node->sampleRate, requested, kDistanceLowpassOrder);
        // A refused cutoff keeps the filter as it was and is not tried again.
        ma_lpf_reinit(&config, &node->filter);
        node->appliedCutoffHz = requested;
    }
    ma_lpf_process_pcm_frames(&node->filter, outputs[0], inputs[0], *outputFrames);
}

ma_node_vtable g_distanceLowpassVtable = {&DistanceLowpassProcess, nullptr, 1, 1, 0};

} // namespace

DistanceLowpassNode* CreateDistanceLowpassNode(core::IAllocator& allocator, ma_engine& engine,
                                               ma_allocation_callbacks const& callbacks, float cutoffHz)
{
    // Value-initialised: the library's node base starts zeroed.
    auto* const node = allocator.New<DistanceLowpassNode>();
    if (node == nullptr)
        return nullptr;
    node->channels = ma_engine_get_channels(&engine);
    node->sampleRate = ma_engine_get_sample_rate(&engine);
    node->requestedCutoffHz.store(cutoffHz, std::memory_order_relaxed);
    node->appliedCutoffHz = cutoffHz;
    ma_lpf_config const filterConfig =
        ma_lpf_config_init(ma_format_f32, node->channels, node->sampleRate, cutoffHz, kDistanceLowpassOrder);
    if (ma_lpf_init(&filterConfig, &callbacks, &node->filter) != MA_SUCCESS)
    {
        allocator.Delete(node);
        return nullptr;
    }
    ma_uint32 const channels = node->channels;
    ma_node_config config = ma_node_config_init();
    config.vtable = &g_distanceLowpassVtable;
    config.pInputChannels = &channels;
    config.pOutputChannels = &channels;
    if (ma_node_init(ma_engine_get_node_graph(&engine), &config, &callbacks, &node->base) != MA_SUCCESS)
    {
        ma_lpf_uninit(&node->filter, &callbacks);
        allocator.Delete(node);
        return nullptr;
    }
    return node;
}

void DestroyDistanceLowpassNode(core::IAllocator& allocator, ma_allocation_callbacks const& callbacks,
                                DistanceLowpassNode* node)
{
    if (node == nullptr)
        return;
    // Detached first: the mix no longer runs the filter once this returns.
    ma_node_uninit(&node->base, &callbacks);
    ma_lpf_uninit(&node->filter, &callbacks);
    allocator.Delete(node);
}

} // namespace foundation::audio
