/*
 * Fills one frame slot's buffers and turns them into draws. BeginFrame empties the slot, Prepare
 * copies a batch behind the ones already there and returns a slice of offsets, and Render hands
 * that slice to DrawCommands. Commands, textures and prepared layers of the frame's batches sit in
 * shared lists that BeginFrame clears, so a slice is good only until the next BeginFrame. Prepare
 * does not enlarge a buffer: a batch that does not fit yields an invalid slice, which Render
 * ignores, and GrowFrameBuffers makes the room when the slot next begins.
 */
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Vg/Renderer/Renderer.h"

#include <cstring>

namespace foundation::vg::renderer
{

// The GPU must be done with this slot's previous frame before the call, because the slot's buffers
// are written again from offset zero and may be replaced.
void VGRenderer::BeginFrame(int frame)
{
    if (!m_initialized)
        return;
    ReleaseUploads(false);
    ++m_frameNumber;
    // Runs from the back so that RemoveAt cannot make the loop miss an entry. An entry retired
    // with framesLeft 3 counts down to 2 and then 1, and is destroyed in the third call, when the
    // value before the decrement is 1.
    for (usize i = m_retiredTextures.Size(); i-- > 0;)
    {
        RetiredTexture& retired = m_retiredTextures[i];
        i32 const before = retired.framesLeft--;
        if (before <= 1)
        {
            if (retired.entry.Get() != nullptr)
                DisposeCachedTexture(*retired.entry);
            m_retiredTextures.RemoveAt(i);
        }
    }
    RetireIdleTextures();
    usize const f = usize(frame);
    m_vertexCursor[f] = 0;
    m_indexCursor[f] = 0;
    m_uniformCursor[f] = 0;
    // Growth belongs here, after the cursors are reset and before the first Prepare, since the new
    // buffers do not take over the contents of the old ones.
    GrowFrameBuffers(frame);
    m_frameTextures.Clear();
    m_frameCommands.Clear();
    m_preparedLayers.Clear();
    ReleaseLayerTargets(frame);
}

void VGRenderer::WriteUniformBlock(int frame, u32 slot, f32 originX, f32 originY, u32 width, u32 height,
                                   VGBatch const& batch)
{
    // Sixteen floats of projection and four of settings make the 80 bytes of kUniformBlockSize.
    // Blocks still start kUniformSlotSize apart, so slot 3 begins at byte 768.
    f32 block[20];
    OrthoOffCenter(originX, originY, width, height, block);
    block[16] = batch.m_distanceFieldRange;
    block[17] = batch.m_atlasWidth;
    block[18] = batch.m_atlasHeight;
    block[19] = m_config.blendSpace == VGBlendSpace::Encoded ? 1.0f : 0.0f;
    WriteBuffer(m_uniformBuffers[usize(frame)], u64(slot) * kUniformSlotSize, block, sizeof(block));
}

VGRenderSlice VGRenderer::Prepare(VGBatch& batch, int frame, u32 width, u32 height)
{
    if (!m_initialized)
        return {};
    // Evictions come before the early returns, so a batch with nothing to draw still drops its
    // images from the cache.
    for (image::ImageData const* image : batch.m_evictedImages)
        EvictCachedTexture(image);
    // Box vertices are drawn without indices, so they are enough by themselves; ordinary vertices
    // count only together with indices.
    if (batch.m_commands.IsEmpty() ||
        (batch.m_boxVertices.IsEmpty() && (batch.m_vertices.IsEmpty() || batch.m_indices.IsEmpty())))
        return {};
    // A zero-sized target has no projection and no valid viewport.
    if (width == 0 || height == 0)
        return {};
    usize const f = usize(frame);
    // The vertex and index cursors are byte offsets, while the uniform cursor counts slots. They
    // move only at the end of a successful Prepare, so a rejected batch takes no space.
    u32 const vertexCursor = m_vertexCursor[f];
    u32 const indexCursor = m_indexCursor[f];
    u32 const uniformCursor = m_uniformCursor[f];
    if (uniformCursor >= kUniformSlots)
    {
        LogUniformSlotsExhausted();
        return {};
    }
    u64 const vertexBytes = u64(batch.m_vertices.Size()) * 44;
    // Box vertices follow the ordinary ones in the same buffer. Both strides, 44 and 136, are
    // multiples of four, which keeps each range aligned for its floats.
    u64 const vertexEnd = vertexCursor + vertexBytes + u64(batch.m_boxVertices.Size()) * 136;
    u64 const indexEnd = indexCursor + u64(batch.m_indices.Size()) * 4;
    if (vertexEnd > u64(m_frameCapacity[f]) * 44 || indexEnd > u64(m_frameCapacity[f]) * 12)
    {
        // Capacity is counted in ordinary vertices, each with room for three indices. With empty
        // cursors, 100 vertices and 2 boxes vertices end at byte 4672, giving 4672 / 44 + 1 = 107,
        // and 1000 indices give 1002 / 3 = 334, so 334 is needed.
        u64 const byVertices = vertexEnd / 44 + 1;
        u64 const byIndices = (indexEnd / 4 + 2) / 3;
        u64 const needed = byVertices > byIndices ? byVertices : byIndices;
        if (needed <= kVertexCapacityCeiling)
        {
            // Doubling from 131072 reaches the ceiling exactly after four steps; a need of 300000
            // stops at 524288. Only the wanted capacity changes here. This batch is still dropped,
            // and each slot catches up in its own next BeginFrame.
            u64 capacity = m_vertexCapacity;
            while (capacity < needed && capacity < kVertexCapacityCeiling)
                capacity *= 2;
            if (capacity > m_vertexCapacity)
                m_vertexCapacity = u32(capacity);
        }
        else if (!m_warnedCapacity)
        {
            m_warnedCapacity = true;
            core::Logf(core::LogLevel::Warning, u8"VG",
                       u8"UI draw list needs {} vertices, past the {} ceiling - the surface will not fully render this frame",
                       needed, u64(kVertexCapacityCeiling));
        }
        return {};
    }

    i32 const textureBase = i32(m_frameTextures.Size());
    i32 const commandBase = i32(m_frameCommands.Size());
    usize const layerBase = m_preparedLayers.Size();
    // VGRenderVertex is VGVertex field for field, so the vertices go up in one
    // copy; the layers then set the texture coordinates of composite vertices
    // in place.
    rhi::Buffer* const vertexBuffer = m_vertexBuffers[f];
    // The buffer stays mapped until PrepareLayers has returned, because that call writes texture
    // coordinates through the uploaded pointer.
    u8* const mapped = vertexBuffer != nullptr ? static_cast<u8*>(vertexBuffer->Map()) : nullptr;
    VGRenderVertex* uploaded = nullptr;
    if (mapped != nullptr)
    {
        uploaded = reinterpret_cast<VGRenderVertex*>(mapped + vertexCursor);
        if (vertexBytes > 0)
            std::memcpy(uploaded, batch.m_vertices.Data(), vertexBytes);
        if (!batch.m_boxVertices.IsEmpty())
            std::memcpy(mapped + vertexCursor + vertexBytes, batch.m_boxVertices.Data(),
                        u64(batch.m_boxVertices.Size()) * 136);
    }
    // The batch keeps uniformCursor for its own block, so its layers take slots from the next one
    // on. The result is the first slot left free.
    u32 const nextSlot = PrepareLayers(batch, frame, width, height, uniformCursor + 1, uploaded);
    if (mapped != nullptr)
        vertexBuffer->Unmap();
    WriteBuffer(m_indexBuffers[f], indexCursor, batch.m_indices.Data(), u64(batch.m_indices.Size()) * 4);

    for (image::ImageData const* image : batch.m_textures)
    {
        // A null image is pushed too. Leaving it out would shift the later entries, and the
        // rebased texture numbers of the commands would point at the wrong image.
        m_frameTextures.PushBack(image);
        if (CachedTexture* entry = image != nullptr ? GetOrCreateCachedTexture(image) : nullptr)
            entry->lastUsedFrame = m_frameNumber;
    }
    // Commands are copied by value and their batch-relative numbers moved to the shared lists:
    // with 5 textures already there, texture 2 becomes 7. Negative numbers mean none and stay as
    // they are.
    for (VGCommand command : batch.m_commands)
    {
        if (command.texture >= 0)
            command.texture += textureBase;
        if (command.layer >= 0)
            command.layer += i32(layerBase);
        if (command.compositeLayer >= 0)
            command.compositeLayer += i32(layerBase);
        m_frameCommands.PushBack(command);
    }

    WriteUniformBlock(frame, uniformCursor, 0.0f, 0.0f, width, height, batch);
    WriteLayerBlocks(batch, frame, layerBase);

    // Groups for the Pad spread are prepared ahead of the pass; DrawCommands asks for the other
    // spreads as commands need them.
    for (usize slot = usize(textureBase); slot < m_frameTextures.Size(); ++slot)
        UpdateTextureBindGroup(int(slot), frame, VGGradientSpread::Pad);

    // The casts cannot lose bits: even at the capacity ceiling the vertex buffer is 2097152 x 44 =
    // 92274688 bytes.
    m_vertexCursor[f] = u32(vertexEnd);
    m_indexCursor[f] = u32(indexEnd);
    m_uniformCursor[f] = nextSlot;

    VGRenderSlice slice;
    slice.vertexOffset = vertexCursor;
    slice.boxVertexOffset = u32(vertexCursor + vertexBytes);
    slice.indexOffset = indexCursor;
    slice.uniformOffset = uniformCursor * kUniformSlotSize;
    slice.firstCommand = commandBase;
    slice.commandCount = i32(batch.m_commands.Size());
    slice.firstLayer = i32(layerBase);
    slice.layerCount = i32(m_preparedLayers.Size() - layerBase);
    slice.valid = true;
    return slice;
}

void VGRenderer::Render(rhi::RenderPassEncoder& pass, u32 width, u32 height, int frame, VGRenderSlice const& slice)
{
    Render(pass, 0, 0, width, height, frame, slice);
}

void VGRenderer::Render(rhi::RenderPassEncoder& pass, int x, int y, u32 width, u32 height, int frame,
                        VGRenderSlice const& slice)
{
    // Cleared before the checks, so after an ignored slice the statistics read zero instead of
    // showing the previous call.
    m_renderStats = {};
    if (!m_initialized || !slice.valid || slice.commandCount <= 0 || width == 0 || height == 0)
        return;
    DrawCommands(pass, frame, slice, -1, x, y, width, height, slice.uniformOffset, 0.0f, 0.0f, m_renderStats);
}

// Replays the slice's commands that belong to one layer, with -1 for the target itself. It
// remembers what the pass has bound and sends only changes, so each local below must stay in step
// with the pass call it stands for.
void VGRenderer::DrawCommands(rhi::RenderPassEncoder& pass, int frame, VGRenderSlice const& slice, int layer, int x,
                              int y, u32 width, u32 height, u32 uniformOffset, f32 originX, f32 originY,
                              RenderStats& stats)
{
    usize const f = usize(frame);
    pass.SetViewport(f32(x), f32(y), f32(width), f32(height), 0.0f, 1.0f);
    rhi::RenderPipeline* current = m_plainPipeline;
    pass.SetPipeline(current);
    pass.SetVertexBuffer(0, m_vertexBuffers[f], slice.vertexOffset);
    pass.SetIndexBuffer(m_indexBuffers[f], rhi::IndexFormat::Uint32, slice.indexOffset);
    bool const stencilRefs = m_coverPipeline != nullptr || m_clipWritePipeline != nullptr;
    u32 reference = 0;
    if (m_coverPipeline != nullptr)
        pass.SetStencilReference(0);
    bool referenceSet = m_coverPipeline != nullptr;
    // The value -2 means that no usable group is known to be bound, which makes the next command
    // without a composite group bind its own.
    i32 boundTexture = -2;
    VGGradientSpread boundSpread = VGGradientSpread::Pad;
    bool boxRange = false;
    u32 const offsets[1] = {uniformOffset};
    // No key sets the bits above 49, so all ones cannot match and the first command looks up its
    // pipeline.
    u64 lastKey = ~0ull;
    rhi::RenderPipeline* lastPipeline = nullptr;
    i32 scissor[4] = {-1, -1, -1, -1};
    auto const setScissor = [&](i32 sx, i32 sy, u32 sw, u32 sh)
    {
        if (scissor[0] == sx && scissor[1] == sy && scissor[2] == i32(sw) && scissor[3] == i32(sh))
            return;
        pass.SetScissor(sx, sy, sw, sh);
        scissor[0] = sx;
        scissor[1] = sy;
        scissor[2] = i32(sw);
        scissor[3] = i32(sh);
    };

    for (i32 index = slice.firstCommand; index < slice.firstCommand + slice.commandCount; ++index)
    {
        VGCommand const& command = m_frameCommands[usize(index)];
        if (command.count == 0 || command.layer != layer)
            continue;
        rhi::BindGroup* compositeGroup = nullptr;
        bool const composite = command.drawMode == VGDrawMode::Composite && command.compositeLayer >= 0;
        if (composite)
        {
            // A composite samples a layer's finished target. If the layer received no target, or
            // its blurred one is missing, the command is counted as skipped and the rest go on.
            if (usize(command.compositeLayer) >= m_preparedLayers.Size())
            {
                ++stats.skipped;
                continue;
            }
            PreparedLayer const& prepared = m_preparedLayers[usize(command.compositeLayer)];
            i32 const target = command.compositeBlurred ? prepared.blurredTarget : prepared.target;
            if (target < 0 || usize(target) >= m_layerTargets.Size() ||
                m_layerTargets[usize(target)].bindGroup == nullptr)
            {
                ++stats.skipped;
                continue;
            }
            compositeGroup = m_layerTargets[usize(target)].bindGroup;
        }
        // Runs of commands with the same state ask for the pipeline once.
        u64 const key = u64(command.fillPhase) | u64(command.drawMode) << 8 | u64(u32(command.blendMode)) << 16 |
                        u64(command.clipMode == 2) << 48 | u64(command.fillRule != FillRule::EvenOdd) << 49;
        // The key must cover every command field PipelineFor reads: fill phase, draw mode, blend
        // mode, stencil clipping and fill rule. A field missing here would let a command reuse the
        // wrong pipeline. A null result is remembered as well, so a run of equal commands does not
        // retry a failed creation.
        if (key != lastKey)
        {
            lastPipeline = PipelineFor(command);
            lastKey = key;
        }
        rhi::RenderPipeline* pipeline = lastPipeline;
        if (pipeline == nullptr)
        {
            ++stats.skipped;
            continue;
        }
        if (pipeline != current)
        {
            pass.SetPipeline(pipeline);
            current = pipeline;
            boundTexture = -2;
        }
        if (stencilRefs)
        {
            // Bit 0x80 of the stencil marks the clip and the low seven bits hold winding. Clipped
            // draws compare against 0x80 and ClipResolve writes it; with 0, ClipClear wipes the
            // value and an unclipped cover looks for nonzero winding.
            u32 const wanted = command.clipMode == 2 || command.fillPhase == VGFillPhase::ClipResolve ? 0x80u : 0u;
            if (!referenceSet || wanted != reference)
            {
                pass.SetStencilReference(wanted);
                reference = wanted;
                referenceSet = true;
            }
        }
        if (compositeGroup != nullptr)
        {
            pass.SetBindGroup(0, compositeGroup, {offsets, 1});
            boundTexture = -2;
        }
        else if (command.texture != boundTexture || command.spread != boundSpread)
        {
            if (rhi::BindGroup* group = GetBindGroupForTexture(command.texture, frame, command.spread))
                pass.SetBindGroup(0, group, {offsets, 1});
            boundTexture = command.texture;
            boundSpread = command.spread;
        }
        // Mode 1 clips by rectangle alone. Mode 2 clips by stencil and uses the rectangle only
        // when the command asks for both.
        if (command.clipMode == 1 || (command.clipMode == 2 && command.scissorWithStencil))
        {
            // The clip is in target pixels, so a layer's origin is taken off first: a clip at x
            // 120 in a layer starting at 100 becomes 20. ComputeScissor then adds the viewport
            // position.
            core::Rectangle moved = command.clipRect;
            moved.x -= originX;
            moved.y -= originY;
            core::Rectangle const s = ComputeScissor(moved, x, y, width, height);
            setScissor(i32(s.x), i32(s.y), u32(s.width), u32(s.height));
        }
        else
        {
            setScissor(x, y, width, height);
        }
        bool const box = command.drawMode == VGDrawMode::Box;
        if (box != boxRange)
        {
            // The two vertex kinds differ in stride, so each is bound at the start of its own
            // range. That keeps command.first and the indices relative to the batch.
            pass.SetVertexBuffer(0, m_vertexBuffers[f], box ? slice.boxVertexOffset : slice.vertexOffset);
            boxRange = box;
        }
        if (box)
            pass.Draw(command.count, 1, command.first, 0);
        else
            pass.DrawIndexed(command.count, 1, command.first, 0, 0);
        ++stats.draws;
    }
}

} // namespace foundation::vg::renderer
