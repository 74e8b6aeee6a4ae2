// Render and mesh pipelines: one vkCreateGraphicsPipelines call each, over
// the state both kinds share.
#include "Foundation/Core/Text/String.h"
#include "Foundation/Rhi/Vulkan/VkFormats.h"
#include "Foundation/Rhi/Vulkan/VkPipelines.h"

namespace foundation::rhi::vk
{

namespace
{
// Capacities of the stack arrays in VkRenderPipelineImpl::init, which returns 1 when a description
// exceeds either.
constexpr u32 kMaxVertexBuffers = 32;
constexpr u32 kMaxVertexAttributes = 32;

// Stage names live as long as the create call.
struct Stages
{
    // Three slots cover the largest case, task, mesh and fragment. Only the first count entries
    // are filled.
    VkPipelineShaderStageCreateInfo infos[3];
    core::BasicString<char8_t> names[3];
    u32 count = 0;

    // Does not check for a full array, so a caller may add at most three stages. The module must
    // be non-null and belong to this back end, since the cast is unchecked.
    void add(VkShaderStageFlagBits stage, ShaderModule* module, StringView name)
    {
        names[count] = core::BasicString<char8_t>(name);
        VkPipelineShaderStageCreateInfo& info = infos[count];
        info = VkPipelineShaderStageCreateInfo{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
        info.stage = stage;
        info.module = static_cast<VkShaderModuleImpl*>(module)->handle();
        // Points into this object's own names array, so the name has to be stored first, and a
        // Stages is passed on by reference: a copy's pName would still point into the original.
        info.pName = reinterpret_cast<char const*>(names[count].Data());
        ++count;
    }
};

// An empty name in a description means the module's own.
StringView EntryName(StringView given, ShaderModule* module) noexcept
{
    // With a null module the given name comes back as it is, even when empty, so callers test the
    // result's size.
    return given.Size() != 0 || module == nullptr ? given : module->EntryPoint();
}

// What render and mesh pipelines describe alike.
struct SharedState
{
    PipelineLayout* layout = nullptr;
    Span<ColorTargetState const> colorTargets;
    bool fragmentStage = false;
    // Must be set before CreateGraphicsPipeline, which dereferences it without a test. Like
    // depthStencil, it points into the caller's description, which must outlive the call.
    PrimitiveState const* primitive = nullptr;
    // Null means the pipeline has no depth or stencil attachment.
    DepthStencilState const* depthStencil = nullptr;
    u32 sampleCount = 1;
    u32 sampleMask = 0xFFFFFFFFu;
    bool alphaToCoverage = false;
    // Optional; null creates the pipeline without a cache.
    PipelineCache* cache = nullptr;
};

// Fills every create-info on the stack and links them by pointer, so all of them must stay in
// scope until vkCreateGraphicsPipelines returns. Returns 0 with the pipeline in out, or 1 on
// failure.
int CreateGraphicsPipeline(VkDevice device, Stages const& stages,
                           VkPipelineVertexInputStateCreateInfo const* vertexInput,
                           VkPipelineInputAssemblyStateCreateInfo const* inputAssembly, SharedState const& shared,
                           VkPipeline& out)
{
    // The blend and format arrays below hold MaxColorAttachments entries, so this has to come
    // before they are filled.
    if (shared.colorTargets.Size() > MaxColorAttachments)
        return 1;

    VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    // Only the counts are fixed here; the rectangles themselves are dynamic state, so their
    // pointers stay null.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;

    VkPipelineRasterizationStateCreateInfo const rasterization =
        toVkRasterization(*shared.primitive, shared.depthStencil);

    // One 32-bit mask word, which covers sample counts up to 32.
    VkSampleMask const sampleMask = shared.sampleMask;
    VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    multisample.rasterizationSamples = toVkSampleCount(shared.sampleCount);
    multisample.sampleShadingEnable = VK_FALSE;
    multisample.pSampleMask = &sampleMask;
    multisample.alphaToCoverageEnable = shared.alphaToCoverage ? VK_TRUE : VK_FALSE;

    VkPipelineDepthStencilStateCreateInfo depthStencil{};
    if (shared.depthStencil != nullptr)
        depthStencil = toVkDepthStencil(*shared.depthStencil);

    // Vulkan needs one blend state per colour format named below, with a
    // fragment stage or without.
    VkPipelineColorBlendAttachmentState attachments[MaxColorAttachments];
    VkFormat colorFormats[MaxColorAttachments];
    u32 const colorCount = u32(shared.colorTargets.Size());
    for (u32 i = 0; i < colorCount; ++i)
    {
        // The blend state and the format of a target share index i, which is also its attachment
        // index when rendering.
        attachments[i] = toVkColorBlendAttachment(shared.colorTargets[i], shared.fragmentStage);
        colorFormats[i] = toVkFormat(shared.colorTargets[i].format);
    }
    VkPipelineColorBlendStateCreateInfo blend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    blend.logicOpEnable = VK_FALSE;
    blend.attachmentCount = colorCount;
    blend.pAttachments = attachments;

    // What is listed here is left out of the pipeline and must be recorded in the command buffer
    // before a draw that uses it. The count below has to match this list.
    VkDynamicState const dynamicStates[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR,
                                            VK_DYNAMIC_STATE_BLEND_CONSTANTS, VK_DYNAMIC_STATE_STENCIL_REFERENCE};
    VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    dynamic.dynamicStateCount = 4;
    dynamic.pDynamicStates = dynamicStates;

    // Stands in for a render pass: create.renderPass stays null and the attachment formats come
    // through pNext. They must match the formats of the pass the pipeline is used in.
    VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
    rendering.colorAttachmentCount = colorCount;
    rendering.pColorAttachmentFormats = colorFormats;
    // Without a depth state both formats keep their zero value, VK_FORMAT_UNDEFINED, which tells
    // Vulkan the attachment is absent.
    if (shared.depthStencil != nullptr)
    {
        rendering.depthAttachmentFormat = depthAttachmentFormat(shared.depthStencil->format);
        rendering.stencilAttachmentFormat = stencilAttachmentFormat(shared.depthStencil->format);
    }

    VkGraphicsPipelineCreateInfo create{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    create.pNext = &rendering;
    create.stageCount = stages.count;
    create.pStages = stages.infos;
    create.pVertexInputState = vertexInput;
    create.pInputAssemblyState = inputAssembly;
    create.pViewportState = &viewport;
    create.pRasterizationState = &rasterization;
    create.pMultisampleState = &multisample;
    create.pDepthStencilState = shared.depthStencil != nullptr ? &depthStencil : nullptr;
    create.pColorBlendState = &blend;
    create.pDynamicState = &dynamic;
    create.layout = static_cast<VkPipelineLayoutImpl*>(shared.layout)->handle();
    VkPipelineCache const cache =
        shared.cache != nullptr ? static_cast<VkPipelineCacheImpl*>(shared.cache)->handle() : VK_NULL_HANDLE;
    if (vkCreateGraphicsPipelines(device, cache, 1, &create, nullptr, &out) != VK_SUCCESS)
    {
        // Leaves the caller's member null after a failure instead of whatever the driver wrote.
        out = VK_NULL_HANDLE;
        return 1;
    }
    return 0;
}
} // namespace

// Returns 1 for a missing layout or vertex module, too many buffers, attributes or targets, or a
// failed create call, and 2 when an entry point name is empty.
int VkRenderPipelineImpl::init(VkDevice device, RenderPipelineDesc const& desc)
{
    if (desc.layout == nullptr)
        return 1;
    // Set before the remaining checks, so it stays set even when init fails later.
    m_layout = desc.layout;

    Stages stages;
    if (desc.vertexModule == nullptr)
        return 1;
    StringView const vertexName = EntryName(desc.vertexEntryPoint, desc.vertexModule);
    if (vertexName.Size() == 0)
        return 2;
    stages.add(VK_SHADER_STAGE_VERTEX_BIT, desc.vertexModule, vertexName);
    Span<ColorTargetState const> colorTargets;
    bool fragmentStage = false;
    if (desc.fragment.HasValue())
    {
        FragmentState const& fragment = desc.fragment.Value();
        StringView const fragmentName = EntryName(fragment.fragmentEntryPoint, fragment.fragmentModule);
        if (fragmentName.Size() == 0)
            return 2;
        if (fragment.fragmentModule != nullptr)
        {
            stages.add(VK_SHADER_STAGE_FRAGMENT_BIT, fragment.fragmentModule, fragmentName);
            fragmentStage = true;
        }
        // Colour targets are kept whether or not a fragment stage was added; fragmentStage carries
        // that difference to the blend states.
        colorTargets = fragment.colorTargets;
    }

    if (desc.vertexBuffers.Size() > kMaxVertexBuffers)
        return 1;
    VkVertexInputBindingDescription bindings[kMaxVertexBuffers];
    VkVertexInputAttributeDescription attributes[kMaxVertexAttributes];
    // Counts across all buffers, not per buffer. Two buffers with 3 and 2 attributes fill entries
    // 0 to 2 for binding 0 and 3 to 4 for binding 1, ending at 5.
    u32 attributeCount = 0;
    for (u32 slot = 0; slot < desc.vertexBuffers.Size(); ++slot)
    {
        VertexBufferLayout const& buffer = desc.vertexBuffers[slot];
        // The position in vertexBuffers becomes the binding number, so a buffer without attributes
        // still takes its slot.
        bindings[slot] = VkVertexInputBindingDescription{
            slot, buffer.arrayStride,
            buffer.stepMode == VertexStepMode::Instance ? VK_VERTEX_INPUT_RATE_INSTANCE : VK_VERTEX_INPUT_RATE_VERTEX};
        for (VertexAttribute const& attribute : buffer.attributes)
        {
            // Tested before the write: the 32nd attribute is accepted and a 33rd fails the init.
            if (attributeCount == kMaxVertexAttributes)
                return 1;
            attributes[attributeCount++] = VkVertexInputAttributeDescription{
                attribute.shaderLocation, slot, toVkVertexFormat(attribute.format), attribute.offset};
        }
    }
    VkPipelineVertexInputStateCreateInfo vertexInput{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    // With no vertex buffers both counts are 0 and the uninitialised arrays are never read.
    vertexInput.vertexBindingDescriptionCount = u32(desc.vertexBuffers.Size());
    vertexInput.pVertexBindingDescriptions = bindings;
    vertexInput.vertexAttributeDescriptionCount = attributeCount;
    vertexInput.pVertexAttributeDescriptions = attributes;

    VkPipelineInputAssemblyStateCreateInfo inputAssembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    inputAssembly.topology = toVkTopology(desc.primitive.topology);
    inputAssembly.primitiveRestartEnable = VK_FALSE;

    SharedState shared;
    shared.layout = desc.layout;
    shared.colorTargets = colorTargets;
    shared.fragmentStage = fragmentStage;
    shared.primitive = &desc.primitive;
    shared.depthStencil = desc.depthStencil.HasValue() ? &desc.depthStencil.Value() : nullptr;
    shared.sampleCount = desc.sampleCount;
    shared.sampleMask = desc.sampleMask;
    shared.alphaToCoverage = desc.alphaToCoverage;
    shared.cache = desc.cache;
    return CreateGraphicsPipeline(device, stages, &vertexInput, &inputAssembly, shared, m_pipeline);
}

// Uses the same return codes as the render pipeline: 2 for an empty mesh entry point name, 1 for
// the other failures.
int VkMeshPipelineImpl::init(VkDevice device, MeshPipelineDesc const& desc)
{
    if (desc.layout == nullptr || desc.meshModule == nullptr)
        return 1;
    m_layout = desc.layout;
    StringView const meshName = EntryName(desc.meshEntryPoint, desc.meshModule);
    if (meshName.Size() == 0)
        return 2;
    Stages stages;
    // Task and fragment stages are optional, so a pipeline has one to three stages.
    if (desc.taskModule != nullptr)
        stages.add(VK_SHADER_STAGE_TASK_BIT_EXT, desc.taskModule, EntryName(desc.taskEntryPoint, desc.taskModule));
    stages.add(VK_SHADER_STAGE_MESH_BIT_EXT, desc.meshModule, meshName);
    if (desc.fragmentModule != nullptr)
        stages.add(VK_SHADER_STAGE_FRAGMENT_BIT, desc.fragmentModule,
                   EntryName(desc.fragmentEntryPoint, desc.fragmentModule));

    SharedState shared;
    shared.layout = desc.layout;
    shared.colorTargets = desc.colorTargets;
    shared.fragmentStage = desc.fragmentModule != nullptr;
    shared.primitive = &desc.primitive;
    shared.depthStencil = desc.depthStencil.HasValue() ? &desc.depthStencil.Value() : nullptr;
    shared.sampleCount = desc.sampleCount;
    shared.sampleMask = desc.sampleMask;
    shared.alphaToCoverage = desc.alphaToCoverage;
    shared.cache = desc.cache;
    // Vulkan ignores vertex input and input assembly state when a mesh stage is present, so both
    // are null.
    return CreateGraphicsPipeline(device, stages, nullptr, nullptr, shared, m_pipeline);
}

} // namespace foundation::rhi::vk
