/*
 * Puts the reverb into the miniaudio node graph as a node with one input and one output. Creation
 * readies the reverb state before the node is initialised, and destruction takes the node out
 * before freeing that state.
 */
#include "Foundation/Audio/Detail/AudioEngineState.h"

#include <cstring>

namespace foundation::audio
{

namespace
{

void ReverbNodeProcess(ma_node* base, float const** inputs, ma_uint32* inputFrames, float** outputs,
                       ma_uint32* outputFrames)
{
    // Needs the node base to sit at the very start of ReverbNode.
    auto* const node = reinterpret_cast<ReverbNode*>(base);
    // With 512 frames in and room for 480, 480 are processed and reported both ways.
    ma_uint32 const frames = *inputFrames < *outputFrames ? *inputFrames : *outputFrames;
    // Other channel counts pass through unchanged.
    if (node->channels == 2 && node->state != nullptr)
        node->state->ProcessStereo(inputs[0], outputs[0], frames);
    else
        std::memcpy(outputs[0], inputs[0], static_cast<usize>(frames) * node->channels * sizeof(float));
    *inputFrames = frames;
    *outputFrames = frames;
}

// Run even while the input is silent, so that the tail rings out.
ma_node_vtable g_reverbNodeVtable = {&ReverbNodeProcess, nullptr, 1, 1, MA_NODE_FLAG_CONTINUOUS_PROCESSING};

} // namespace

ReverbNode* CreateReverbNode(core::IAllocator& allocator, ma_engine& engine, AudioReverbParams const& params)
{
    // Value-initialised: the library's node base starts zeroed.
    auto* const node = allocator.New<ReverbNode>();
    if (node == nullptr)
        return nullptr;
    node->channels = ma_engine_get_channels(&engine);
    node->state = allocator.New<FreeverbState>();
    if (node->state == nullptr)
    {
        allocator.Free(node);
        return nullptr;
    }
    node->state->Initialize(ma_engine_get_sample_rate(&engine));
    node->state->SetParams(params);
    // The config keeps pointers to this local, so it must outlive the ma_node_init call.
    ma_uint32 const channels = node->channels;
    ma_node_config config = ma_node_config_init();
    config.vtable = &g_reverbNodeVtable;
    config.pInputChannels = &channels;
    config.pOutputChannels = &channels;
    if (ma_node_init(ma_engine_get_node_graph(&engine), &config, nullptr, &node->base) != MA_SUCCESS)
    {
        allocator.Delete(node->state);
        allocator.Delete(node);
        return nullptr;
    }
    return node;
}

void DestroyReverbNode(core::IAllocator& allocator, ReverbNode* node)
{
    if (node == nullptr)
        return;
    // Detaches the node first, so the graph no longer calls into the state freed next.
    ma_node_uninit(&node->base, nullptr);
    allocator.Delete(node->state);
    allocator.Delete(node);
}

} // namespace foundation::audio
