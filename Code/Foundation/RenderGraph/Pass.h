#pragma once
// One declared pass: what it reads and writes, its attachments, its
// dependencies, the culling and ordering results, and its callbacks.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/RenderGraph/Callbacks.h"
#include "Foundation/RenderGraph/Types.h"

namespace foundation::rendergraph
{

// Allocated with the graph's allocator, appended to the graph's pass list and
// configured through PassBuilder; the graph destroys it at the next frame.
struct RenderGraphPass
{
    RenderGraphPass(core::IAllocator& allocator, StringView name_, RGPassType type_);

    // Also the GPU debug label and the profiler scope name.
    core::BasicString<char8_t> name;
    RGPassType type;
    // Beside the type, so that compilation reads the five bytes as one word.
    bool neverCull = false;
    bool hasSideEffects = false;
    bool hasDepthTarget = false;
    bool depthReadOnly = false;
    // In declaration order.
    core::Array<RGResourceAccess> accesses;
    // By slot.
    core::Array<RGColorTarget> colorTargets;
    RGHandle depthTarget;
    rhi::LoadOp depthLoad = rhi::LoadOp::Clear;
    rhi::StoreOp depthStore = rhi::StoreOp::Store;
    float clearDepth = 0.0f;
    rhi::LoadOp stencilLoad = rhi::LoadOp::DontCare;
    rhi::StoreOp stencilStore = rhi::StoreOp::Discard;
    u32 clearStencil = 0;
    RGSubresourceRange depthRange;
    // Passes that run first: DependsOn's, then those compilation derives.
    core::Array<PassHandle> dependencies;
    bool hasViewport = false;
    i32 viewportX = 0;
    i32 viewportY = 0;
    u32 viewportWidth = 0;
    u32 viewportHeight = 0;
    bool culled = false;
    EnableCondition enableIf;
    // Position in the execution order; -1 until sorted.
    i32 orderIndex = -1;
    RenderExecute execute;
    BundleExecute bundleExecute;
    ComputeExecute computeExecute;
    CopyExecute copyExecute;

    // Appends the declared reads, then a texture read of each colour target
    // loaded with Load, then a depth read of a depth target that is loaded or
    // read-only.
    void GetInputs(core::Array<RGResourceAccess>& out) const;
    // Appends the declared writes, then a colour write of each colour target
    // stored with Store, then a depth write of a stored, writable depth target.
    void GetOutputs(core::Array<RGResourceAccess>& out) const;
    bool ShouldSurviveCulling() const noexcept { return neverCull || hasSideEffects; }
};

} // namespace foundation::rendergraph
