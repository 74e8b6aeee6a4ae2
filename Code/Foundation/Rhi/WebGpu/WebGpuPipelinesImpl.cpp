/*
 * Turns the engine's shader and pipeline descriptions into WebGPU descriptors and creates the
 * native objects from them. Shader modules come first, since both pipeline kinds take their native
 * handles from a module and a layout, and the pipelines also keep the layout's push-constant
 * emulation data for the encoders. Initialize returns 0 on success, 1 when the native create call
 * yields null, 2 when a required module, layout or entry point is missing, and 6 for input this
 * backend does not support. The descriptors point into local variables and arrays, which must stay
 * in place until the create call returns.
 */
#include "Foundation/Rhi/WebGpu/WebGpuPipelines.h"

#include <cstring>

namespace foundation::rhi::webgpu
{
namespace
{

// Relies on the engine enum listing its factors in WebGPU's order. WebGPU keeps 0 for undefined,
// so values shift up by one: 4 becomes 5. A value past the last factor falls back to One.
// Reordering the engine enum would silently change blending.
WGPUBlendFactor ToWgpuBlendFactor(BlendFactor factor) noexcept
{
    u32 const value = u32(factor) > u32(BlendFactor::OneMinusConstant) ? u32(BlendFactor::One) : u32(factor);
    return value + 1;
}

// Same shift by one as the blend factors, with Add as the fallback for values out of range.
WGPUBlendOperation ToWgpuBlendOperation(BlendOperation operation) noexcept
{
    return (u32(operation) > u32(BlendOperation::Max) ? u32(BlendOperation::Add) : u32(operation)) + 1;
}

// Same shift by one, with Keep as the fallback, so an unknown operation leaves the stencil value
// alone.
WGPUStencilOperation ToWgpuStencilOperation(StencilOperation operation) noexcept
{
    return (u32(operation) > u32(StencilOperation::DecrementWrap) ? u32(StencilOperation::Keep) : u32(operation)) + 1;
}

WGPUStencilFaceState ToWgpuStencilFace(StencilFaceState const& face) noexcept
{
    WGPUStencilFaceState out{};
    out.compare = ToWgpuCompare(face.compare);
    out.failOp = ToWgpuStencilOperation(face.failOp);
    out.depthFailOp = ToWgpuStencilOperation(face.depthFailOp);
    out.passOp = ToWgpuStencilOperation(face.passOp);
    return out;
}

// Also depends on matching enum order; values past Sint32x4 become Float32.
WGPUVertexFormat ToWgpuVertexFormat(VertexFormat format) noexcept
{
    u32 const value = u32(format) > u32(VertexFormat::Sint32x4) ? u32(VertexFormat::Float32) : u32(format);
    return value + 1;
}

WGPUPrimitiveTopology ToWgpuTopology(PrimitiveTopology topology) noexcept
{
    switch (topology)
    {
    case PrimitiveTopology::PointList:
        return WGPUPrimitiveTopology_PointList;
    case PrimitiveTopology::LineList:
        return WGPUPrimitiveTopology_LineList;
    case PrimitiveTopology::LineStrip:
        return WGPUPrimitiveTopology_LineStrip;
    case PrimitiveTopology::TriangleStrip:
        return WGPUPrimitiveTopology_TriangleStrip;
    // Triangle lists and unknown values both end up here.
    default:
        return WGPUPrimitiveTopology_TriangleList;
    }
}

} // namespace

// Shared by the vertex, fragment and compute stages. With no given name and a null module the
// result is empty, which the pipelines report as error 2.
StringView StageEntryPoint(StringView given, ShaderModule const* module) noexcept
{
    if (!given.IsEmpty())
        return given;
    return module != nullptr ? module->EntryPoint() : StringView();
}

// Detects the source language from the first four bytes: the SPIR-V magic number selects SPIR-V,
// and anything else, including code shorter than four bytes, is handed over as WGSL text.
int WebGpuShaderModule::Initialize(WebGpuApi const* api, WGPUDevice device, ShaderModuleDesc const& desc)
{
    m_api = api;
    WGPUShaderSourceSPIRV spirv{};
    WGPUShaderSourceWGSL wgsl{};
    WGPUShaderModuleDescriptor descriptor{};
    descriptor.label = ToWgpuString(desc.label);
    u32 magic = 0;
    // Copied with memcpy because the byte span need not be aligned for a 32-bit read. The size
    // test keeps the copy inside the span.
    if (desc.code.Size() >= 4)
        std::memcpy(&magic, desc.code.Data(), 4);
    if (desc.code.Size() >= 4 && magic == kSpirVMagic)
    {
        // Not every WebGPU implementation takes SPIR-V; browsers accept only WGSL. This returns
        // before anything is created.
        if (!api->spirvSourceAccepted)
            return 6;
        spirv.chain.sType = WGPUSType(WGPUSType_ShaderSourceSPIRV);
        // Counted in 32-bit words, not bytes: 1024 bytes give 256.
        spirv.codeSize = u32(desc.code.Size() / 4);
        spirv.code = reinterpret_cast<uint32_t const*>(desc.code.Data());
        descriptor.nextInChain = &spirv.chain;
    }
    else
    {
        wgsl.chain.sType = WGPUSType(WGPUSType_ShaderSourceWGSL);
        // The length is passed explicitly, so the text needs no terminating zero.
        wgsl.code = WGPUStringView{reinterpret_cast<char const*>(desc.code.Data()), desc.code.Size()};
        descriptor.nextInChain = &wgsl.chain;
    }
    // The descriptor chains to one of the two local source structs, which is why both are declared
    // outside the branches.
    m_handle = m_api->wgpuDeviceCreateShaderModule(device, &descriptor);
    return m_handle != nullptr ? 0 : 1;
}

void WebGpuShaderModule::Release()
{
    if (m_handle != nullptr)
        m_api->wgpuShaderModuleRelease(m_handle);
    m_handle = nullptr;
}

int WebGpuRenderPipeline::Initialize(WebGpuApi const* api, WGPUDevice device, RenderPipelineDesc const& desc)
{
    m_api = api;
    if (desc.layout == nullptr || desc.vertexModule == nullptr)
        return 2;
    // WebGPU has no wireframe or point fill mode, so such a pipeline is refused rather than drawn
    // solid.
    if (desc.primitive.fillMode != FillMode::Solid)
        return 6;
    auto const* layout = static_cast<WebGpuPipelineLayout const*>(desc.layout);
    // Kept in the pipeline so that an encoder's SetPipeline can give it to the push-constant
    // emulator.
    m_pushConstants = layout->EmulationInfo();

    StringView const vertexEntry = StageEntryPoint(desc.vertexEntryPoint, desc.vertexModule);
    if (vertexEntry.IsEmpty())
        return 2;

    core::IAllocator& scratch = core::DefaultAllocator();
    core::Array<WGPUVertexBufferLayout> buffers(scratch);
    // First pass over the layouts, only to learn the total number of attributes for the Reserve
    // below.
    usize attributeCount = 0;
    for (VertexBufferLayout const& buffer : desc.vertexBuffers)
        attributeCount += buffer.attributes.Size();
    core::Array<WGPUVertexAttribute> attributes(scratch);
    // The buffer layouts store pointers into this array, so it must not reallocate while it is
    // being filled. The reserve covers the exact total.
    attributes.Reserve(attributeCount);
    for (VertexBufferLayout const& buffer : desc.vertexBuffers)
    {
        WGPUVertexBufferLayout out{};
        out.arrayStride = buffer.arrayStride;
        out.stepMode =
            buffer.stepMode == VertexStepMode::Instance ? WGPUVertexStepMode_Instance : WGPUVertexStepMode_Vertex;
        out.attributeCount = buffer.attributes.Size();
        // Points at the slot where this buffer's first attribute is about to go. With buffers of 2
        // and 3 attributes, the first starts at element 0 and the second at element 2 of a shared
        // array of 5.
        out.attributes = attributes.Data() + attributes.Size();
        for (VertexAttribute const& attribute : buffer.attributes)
        {
            WGPUVertexAttribute made{};
            made.format = ToWgpuVertexFormat(attribute.format);
            made.offset = attribute.offset;
            made.shaderLocation = attribute.shaderLocation;
            attributes.PushBack(made);
        }
        buffers.PushBack(out);
    }

    WGPURenderPipelineDescriptor descriptor{};
    descriptor.label = ToWgpuString(desc.label);
    descriptor.layout = layout->Handle();
    descriptor.vertex.module = static_cast<WebGpuShaderModule*>(desc.vertexModule)->Handle();
    descriptor.vertex.entryPoint = ToWgpuString(vertexEntry);
    descriptor.vertex.bufferCount = buffers.Size();
    // Read only after the loop, so this array may grow freely while it is filled, unlike the
    // attributes.
    descriptor.vertex.buffers = buffers.Data();

    PrimitiveState const& primitive = desc.primitive;
    descriptor.primitive.topology = ToWgpuTopology(primitive.topology);
    // WebGPU allows a strip index format only with strip topologies; list topologies must leave it
    // undefined.
    bool const strip =
        primitive.topology == PrimitiveTopology::LineStrip || primitive.topology == PrimitiveTopology::TriangleStrip;
    descriptor.primitive.stripIndexFormat = strip ? WGPUIndexFormat_Uint32 : WGPUIndexFormat_Undefined;
    descriptor.primitive.frontFace =
        primitive.frontFace == FrontFace::CounterClockwise ? WGPUFrontFace_CCW : WGPUFrontFace_CW;
    descriptor.primitive.cullMode = primitive.cullMode == CullMode::Front  ? WGPUCullMode_Front
                                    : primitive.cullMode == CullMode::Back ? WGPUCullMode_Back
                                                                           : WGPUCullMode_None;
    // The meaning is inverted: WebGPU asks whether depth is unclipped. Turning clipping off needs
    // the device's depth-clip-control feature.
    descriptor.primitive.unclippedDepth = primitive.depthClip ? 0 : 1;

    // Declared outside the branch because the descriptor keeps its address until the create call.
    // Without a depth-stencil state the pointer stays null and the pipeline has none.
    WGPUDepthStencilState depthStencil{};
    if (desc.depthStencil.HasValue())
    {
        DepthStencilState const& state = *desc.depthStencil;
        depthStencil.format = ToWgpuTextureFormat(state.format);
        depthStencil.depthWriteEnabled = state.depthWriteEnabled ? WGPUOptionalBool_True : WGPUOptionalBool_False;
        // WebGPU has no separate switch for the depth test, so a disabled test becomes a
        // comparison that passes every time. Depth writes still follow their own flag.
        depthStencil.depthCompare =
            state.depthTestEnabled ? ToWgpuCompare(state.depthCompare) : WGPUCompareFunction_Always;
        depthStencil.stencilFront = ToWgpuStencilFace(state.stencilFront);
        depthStencil.stencilBack = ToWgpuStencilFace(state.stencilBack);
        depthStencil.stencilReadMask = state.stencilEnabled ? state.stencilReadMask : 0;
        // WebGPU has no stencil enable flag either; a zero write mask keeps the stencil contents
        // unchanged.
        depthStencil.stencilWriteMask = state.stencilEnabled ? state.stencilWriteMask : 0;
        depthStencil.depthBias = state.depthBias;
        depthStencil.depthBiasSlopeScale = state.depthBiasSlopeScale;
        depthStencil.depthBiasClamp = state.depthBiasClamp;
        descriptor.depthStencil = &depthStencil;
    }

    descriptor.multisample.count = desc.sampleCount;
    descriptor.multisample.mask = desc.sampleMask;
    descriptor.multisample.alphaToCoverageEnabled = desc.alphaToCoverage ? 1 : 0;

    // These three live at function scope for the same reason as the depth-stencil state: the
    // descriptor reaches them through pointers. With no fragment state the pipeline is
    // vertex-only, as used for depth passes.
    WGPUFragmentState fragment{};
    core::Array<WGPUColorTargetState> targets(scratch);
    core::Array<WGPUBlendState> blends(scratch);
    if (desc.fragment.HasValue())
    {
        FragmentState const& state = *desc.fragment;
        if (state.fragmentModule == nullptr)
            return 2;
        StringView const fragmentEntry = StageEntryPoint(state.fragmentEntryPoint, state.fragmentModule);
        if (fragmentEntry.IsEmpty())
            return 2;
        // Targets point at elements of blends, so the array must not move. There is at most one
        // blend state per target, so this reserve is enough.
        blends.Reserve(state.colorTargets.Size());
        for (ColorTargetState const& target : state.colorTargets)
        {
            WGPUColorTargetState out{};
            out.format = ToWgpuTextureFormat(target.format);
            // Keeps the four channel bits, red, green, blue and alpha, and drops anything above
            // them.
            out.writeMask = u32(target.writeMask) & 0xF;
            // A target without a blend state keeps a null blend pointer, which makes WebGPU
            // overwrite the target instead of blending.
            if (target.blend.HasValue())
            {
                BlendState const& blend = *target.blend;
                WGPUBlendState made{};
                made.color = {ToWgpuBlendOperation(blend.color.operation), ToWgpuBlendFactor(blend.color.srcFactor),
                              ToWgpuBlendFactor(blend.color.dstFactor)};
                made.alpha = {ToWgpuBlendOperation(blend.alpha.operation), ToWgpuBlendFactor(blend.alpha.srcFactor),
                              ToWgpuBlendFactor(blend.alpha.dstFactor)};
                blends.PushBack(made);
                out.blend = &blends.Back();
            }
            targets.PushBack(out);
        }
        fragment.module = static_cast<WebGpuShaderModule*>(state.fragmentModule)->Handle();
        fragment.entryPoint = ToWgpuString(fragmentEntry);
        fragment.targetCount = targets.Size();
        // Taken after the loop, when targets has stopped growing.
        fragment.targets = targets.Data();
        descriptor.fragment = &fragment;
    }

    m_handle = m_api->wgpuDeviceCreateRenderPipeline(device, &descriptor);
    return m_handle != nullptr ? 0 : 1;
}

void WebGpuRenderPipeline::Release()
{
    if (m_handle != nullptr)
        m_api->wgpuRenderPipelineRelease(m_handle);
    m_handle = nullptr;
}

// The compute counterpart of the render pipeline: the same checks, entry point fallback and result
// codes, with a single stage and no fixed-function state.
int WebGpuComputePipeline::Initialize(WebGpuApi const* api, WGPUDevice device, ComputePipelineDesc const& desc)
{
    m_api = api;
    if (desc.layout == nullptr || desc.module == nullptr)
        return 2;
    StringView const entry = StageEntryPoint(desc.entryPoint, desc.module);
    if (entry.IsEmpty())
        return 2;
    auto const* layout = static_cast<WebGpuPipelineLayout const*>(desc.layout);
    // Stored only after the checks have passed; the compute encoder reads it when the pipeline is
    // set.
    m_pushConstants = layout->EmulationInfo();
    WGPUComputePipelineDescriptor descriptor{};
    descriptor.label = ToWgpuString(desc.label);
    descriptor.layout = layout->Handle();
    descriptor.compute.module = static_cast<WebGpuShaderModule*>(desc.module)->Handle();
    descriptor.compute.entryPoint = ToWgpuString(entry);
    m_handle = m_api->wgpuDeviceCreateComputePipeline(device, &descriptor);
    return m_handle != nullptr ? 0 : 1;
}

// Safe to repeat, as the cleared handle makes a second call do nothing.
void WebGpuComputePipeline::Release()
{
    if (m_handle != nullptr)
        m_api->wgpuComputePipelineRelease(m_handle);
    m_handle = nullptr;
}

} // namespace foundation::rhi::webgpu
