/*
 * Turns the layers of a batch into offscreen textures that later draws can sample. PrepareLayers
 * clips the layers, gives them uniform slots and points composite vertices at their textures;
 * WriteLayerBlocks then fills those slots, and RenderLayers draws the layers and blurs them where
 * asked. These steps share m_preparedLayers, where a slice finds its layers by index, and must run
 * in that order for a frame. Textures come from the m_layerTargets pool, are held for the whole
 * frame and go back through ReleaseLayerTargets.
 */
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Vg/Renderer/Renderer.h"

#include <cmath>

namespace foundation::vg::renderer
{

// Appends one prepared entry per layer and returns the next free uniform slot, which is the
// unchanged cursor when the batch has no layers. Entries of earlier batches stay in place, so a
// layer's final index is base plus its index in the batch. `uploaded` may be null, in which case
// layers are still prepared but no texture coordinates are written.
u32 VGRenderer::PrepareLayers(VGBatch& batch, int frame, u32 width, u32 height, u32 cursor,
                              VGRenderVertex* uploaded)
{
    (void)frame;
    usize const base = m_preparedLayers.Size();
    usize const n = batch.m_layers.Size();
    if (n == 0)
        return cursor;
    m_preparedLayers.Resize(base + n);
    Array<u32> order(m_allocator);
    order.Reserve(n);
    for (usize i = 0; i < n; ++i)
    {
        // Depth is the number of parent links up to a root: a root has 0, its child 1. A parent
        // index out of range ends the walk like a root, and the step limit ends it when the links
        // form a loop.
        i32 depth = 0;
        i32 parent = batch.m_layers[i].parent;
        usize steps = 0;
        while (parent >= 0 && usize(parent) < n && steps <= n)
        {
            ++depth;
            ++steps;
            parent = batch.m_layers[usize(parent)].parent;
        }
        m_preparedLayers[base + i].depth = depth;
        // Stable insertion by depth, shallowest first.
        usize at = order.Size();
        while (at > 0 && m_preparedLayers[base + order[at - 1]].depth > depth)
            --at;
        order.Insert(at, u32(i));
    }
    bool const haveBlur = m_blurPipeline != nullptr;
    // Shallowest first matters here, because each layer reads the origin, size and validity
    // already worked out for its parent.
    for (u32 const i : order)
    {
        VGLayer const& layer = batch.m_layers[i];
        PreparedLayer& prepared = m_preparedLayers[base + i];
        // Parent links in the batch are local, while m_preparedLayers is shared, so they are
        // shifted: with base 4, parent 1 becomes 5.
        prepared.parent = layer.parent >= 0 && usize(layer.parent) < n ? i32(base) + layer.parent : -1;
        Float2 parentOrigin{0.0f, 0.0f};
        Float2 parentSize{f32(width), f32(height)};
        bool parentValid = true;
        if (prepared.parent >= 0)
        {
            PreparedLayer const& p = m_preparedLayers[usize(prepared.parent)];
            parentOrigin = p.origin;
            parentSize = p.size;
            parentValid = p.valid;
        }
        core::Rectangle const b = layer.bounds;
        // The layer is the overlap of its bounds and its parent's clipped area. With a root area
        // 100 wide, bounds at x -10 and width 50 give origin 0, far edge 40 and size 40. Bounds
        // wholly outside give a negative difference, which is raised to 0 and makes the layer
        // invalid below.
        prepared.origin = {core::Max(parentOrigin.x, b.x), core::Max(parentOrigin.y, b.y)};
        f32 const farX = core::Min(parentOrigin.x + parentSize.x, b.x + b.width);
        f32 const farY = core::Min(parentOrigin.y + parentSize.y, b.y + b.height);
        prepared.size = {core::Max(0.0f, farX - prepared.origin.x), core::Max(0.0f, farY - prepared.origin.y)};
        // The conversion drops fractions, so 40.7 becomes 40 and a layer less than one pixel wide
        // or high counts as empty.
        prepared.pixelWidth = u32(prepared.size.x);
        prepared.pixelHeight = u32(prepared.size.y);
        // The texture may be larger than the content. Rounded sizes let layers of slightly
        // different size reuse the same pooled target, as the pool matches sizes exactly.
        prepared.targetWidth = RoundUpToBucket(prepared.pixelWidth);
        prepared.targetHeight = RoundUpToBucket(prepared.pixelHeight);
        // Without a blur pipeline both radii become zero, so the later steps neither reserve slots
        // nor run passes for blur.
        prepared.blur = haveBlur ? Float2{layer.blur, layer.backdropBlur} : Float2{0.0f, 0.0f};
        bool const blurred = prepared.blur.x > 0.0f || prepared.blur.y > 0.0f;
        // A plain layer takes one slot and a blurred one three: with the cursor at 5, slot 5 holds
        // the layer's block, 6 the horizontal pass, 7 the vertical pass, and the cursor moves to
        // 8.
        u32 const needed = cursor + 1 + (blurred ? 2 : 0);
        if (needed > kUniformSlots)
            LogUniformSlotsExhausted();
        prepared.valid = parentValid && prepared.pixelWidth > 0 && prepared.pixelHeight > 0 && needed <= kUniformSlots;
        // A skipped layer leaves the cursor alone, so a later one can still fit. With 16 slots and
        // the cursor at 14, a blurred layer would need 17 and is dropped, but a plain one needs 15
        // and is kept. Children of a dropped layer are dropped too, through parentValid.
        if (!prepared.valid)
            continue;
        prepared.uniformOffset = cursor * kUniformSlotSize;
        if (blurred)
            prepared.blurUniformOffset = (cursor + 1) * kUniformSlotSize;
        cursor = needed;
    }
    // Runs after all layers are placed, since a composite command may name any layer of the batch.
    for (VGCommand const& command : batch.m_commands)
    {
        if (uploaded == nullptr)
            break;
        if (command.drawMode != VGDrawMode::Composite || command.compositeLayer < 0 || usize(command.compositeLayer) >= n ||
            command.count == 0)
            continue;
        PreparedLayer const& prepared = m_preparedLayers[base + usize(command.compositeLayer)];
        if (!prepared.valid)
            continue;
        // The end is summed in 64 bits so that a large first plus count does not wrap, and the
        // walk also stops at the end of the index array.
        for (u64 k = command.first; k < u64(command.first) + command.count && k < batch.m_indices.Size(); ++k)
        {
            u32 const vertex = batch.m_indices[usize(k)];
            if (vertex >= batch.m_vertices.Size())
                continue;
            Float2 const p = batch.m_vertices[vertex].position;
            // Coordinates are divided by the texture size, not the content size, because the
            // content fills only the top left part. With origin 20 and a texture 128 wide, a
            // vertex at x 84 gets 64 / 128 = 0.5. A vertex indexed twice just gets the same value
            // again.
            uploaded[vertex].uv[0] = (p.x - prepared.origin.x) / f32(prepared.targetWidth);
            uploaded[vertex].uv[1] = (p.y - prepared.origin.y) / f32(prepared.targetHeight);
        }
    }
    return cursor;
}

// Covers the entries from `base` to the end, so it should run after PrepareLayers has added a
// batch and before another batch is added. Invalid layers own no slot and are passed over.
void VGRenderer::WriteLayerBlocks(VGBatch const& batch, int frame, usize base)
{
    for (usize i = base; i < m_preparedLayers.Size(); ++i)
    {
        PreparedLayer const& layer = m_preparedLayers[i];
        if (!layer.valid)
            continue;
        WriteUniformBlock(frame, layer.uniformOffset / kUniformSlotSize, layer.origin.x, layer.origin.y,
                          layer.pixelWidth, layer.pixelHeight, batch);
        if (!(layer.blur.x > 0.0f || layer.blur.y > 0.0f))
            continue;
        // A layer has a single pair of blur blocks, so the larger of its two radii serves both
        // kinds of blur.
        f32 const sigma = core::Max(layer.blur.x, layer.blur.y);
        // The share of the texture that holds content: 100 pixels in a 128 texel target give
        // 0.78125.
        f32 const scaleX = f32(layer.pixelWidth) / f32(layer.targetWidth);
        f32 const scaleY = f32(layer.pixelHeight) / f32(layer.targetHeight);
        // The first two values are a step of one texel along the blurred axis, which is the only
        // difference between the two blocks. The sixth is three sigma rounded up, so sigma 2.5
        // gives 8.
        f32 const horizontal[8] = {1.0f / f32(layer.targetWidth), 0.0f, scaleX, scaleY, sigma, std::ceil(3.0f * sigma),
                                   0.0f, 0.0f};
        f32 const vertical[8] = {0.0f, 1.0f / f32(layer.targetHeight), scaleX, scaleY, sigma, std::ceil(3.0f * sigma),
                                 0.0f, 0.0f};
        WriteBuffer(m_uniformBuffers[usize(frame)], layer.blurUniformOffset, horizontal, sizeof(horizontal));
        WriteBuffer(m_uniformBuffers[usize(frame)], layer.blurUniformOffset + kUniformSlotSize, vertical,
                    sizeof(vertical));
    }
}

// Records the passes for the layers of one slice. It must run outside any open render pass, as it
// begins its own, and before the pass that composites the results. Statistics restart at each
// call, even when nothing is drawn.
void VGRenderer::RenderLayers(rhi::CommandEncoder& encoder, int frame, VGRenderSlice const& slice)
{
    m_layerStats = {};
    if (!m_initialized || !slice.valid || slice.layerCount <= 0 || m_layerPipeline == nullptr)
        return;
    Array<u32> order(m_allocator);
    order.Reserve(usize(slice.layerCount));
    // Sorts deepest first, the reverse of PrepareLayers: a child's texture must be finished and
    // readable before its parent's pass samples it.
    for (i32 i = slice.firstLayer; i < slice.firstLayer + slice.layerCount; ++i)
    {
        i32 const depth = m_preparedLayers[usize(i)].depth;
        usize at = order.Size();
        while (at > 0 && m_preparedLayers[order[at - 1]].depth < depth)
            --at;
        order.Insert(at, u32(i));
    }
    for (u32 const index : order)
    {
        PreparedLayer layer = m_preparedLayers[index];
        if (!layer.valid)
            continue;
        // Targets are passed on by index, since a later acquire may grow m_layerTargets and move
        // its elements. A layer that gets no target is skipped and the rest go on.
        int const t = AcquireLayerTarget(frame, layer.targetWidth, layer.targetHeight, false);
        if (t < 0)
            continue;
        LayerTarget const target = m_layerTargets[usize(t)];
        // Undefined as the old state lets the previous contents go, which is fine because the pass
        // clears every attachment.
        encoder.TransitionTexture(target.texture, rhi::ResourceState::Undefined, rhi::ResourceState::RenderTarget);
        if (target.msaaTexture != nullptr)
            encoder.TransitionTexture(target.msaaTexture, rhi::ResourceState::Undefined,
                                      rhi::ResourceState::RenderTarget);
        if (target.stencilTexture != nullptr)
            encoder.TransitionTexture(target.stencilTexture, rhi::ResourceState::Undefined,
                                      rhi::ResourceState::DepthWrite);
        rhi::RenderPassDesc desc;
        desc.colorAttachmentCount = 1;
        rhi::RenderPassColorAttachment& color = desc.colorAttachments[0];
        // With multisampling the pass draws into the multisampled texture and resolves into the
        // one that is sampled later, so the samples themselves need not be stored. Without it the
        // pass draws into the sampled texture directly and must store it.
        color.view = target.msaaView != nullptr ? target.msaaView : target.view;
        color.resolveTarget = target.msaaView != nullptr ? target.view : nullptr;
        color.loadOp = rhi::LoadOp::Clear;
        color.storeOp = target.msaaView != nullptr ? rhi::StoreOp::Discard : rhi::StoreOp::Store;
        color.clearValue = {0.0f, 0.0f, 0.0f, 0.0f};
        if (target.stencilView != nullptr)
        {
            rhi::RenderPassDepthStencilAttachment depth;
            depth.view = target.stencilView;
            depth.depthLoadOp = rhi::LoadOp::Clear;
            depth.depthStoreOp = rhi::StoreOp::Discard;
            depth.depthClearValue = 1.0f;
            depth.stencilLoadOp = rhi::LoadOp::Clear;
            depth.stencilStoreOp = rhi::StoreOp::Discard;
            depth.stencilClearValue = 0;
            desc.depthStencilAttachment = depth;
        }
        desc.label = u8"VG layer";
        rhi::RenderPassEncoder* pass = encoder.BeginRenderPass(desc);
        if (pass == nullptr)
            continue;
        // The layer's origin and pixel size go along, so the drawing lands at the top left of the
        // target whatever its place on the page.
        DrawCommands(*pass, frame, slice, i32(index), 0, 0, layer.pixelWidth, layer.pixelHeight, layer.uniformOffset,
                     layer.origin.x, layer.origin.y, m_layerStats);
        pass->End();
        encoder.TransitionTexture(target.texture, rhi::ResourceState::RenderTarget, rhi::ResourceState::ShaderRead);
        // Blurs the content in place, with t as both source and destination. If no scratch target
        // can be had, t stays as drawn and is still used.
        if (layer.blur.x > 0.0f)
            BlurLayer(encoder, frame, layer, t, t);
        if (layer.blur.y > 0.0f)
        {
            // The backdrop result goes to a second texture, so t itself stays available. As
            // targets remain in use until the frame slot is released, a layer with both blurs
            // holds four: t, u and one scratch for each BlurLayer call.
            int const u = AcquireLayerTarget(frame, layer.targetWidth, layer.targetHeight, true);
            if (u >= 0 && BlurLayer(encoder, frame, layer, t, u))
                m_preparedLayers[index].blurredTarget = u;
        }
        m_preparedLayers[index].target = t;
        ++m_layerStats.layers;
    }
}

// Draws one blur direction from source to destination, which must be different textures because
// one is sampled while the other is written. The source has to be in the ShaderRead state and the
// destination in RenderTarget.
bool VGRenderer::RunBlurPass(rhi::CommandEncoder& encoder, LayerTarget const& source, LayerTarget const& destination,
                             PreparedLayer const& layer, u32 blockOffset)
{
    rhi::RenderPassDesc desc;
    desc.colorAttachmentCount = 1;
    desc.colorAttachments[0].view = destination.view;
    desc.colorAttachments[0].loadOp = rhi::LoadOp::Clear;
    desc.colorAttachments[0].storeOp = rhi::StoreOp::Store;
    desc.colorAttachments[0].clearValue = {0.0f, 0.0f, 0.0f, 0.0f};
    desc.label = u8"VG layer blur";
    rhi::RenderPassEncoder* pass = encoder.BeginRenderPass(desc);
    if (pass == nullptr)
        return false;
    // Only the content area is drawn; the rest of the larger texture keeps the transparent clear
    // colour.
    pass->SetViewport(0.0f, 0.0f, f32(layer.pixelWidth), f32(layer.pixelHeight), 0.0f, 1.0f);
    pass->SetScissor(0, 0, layer.pixelWidth, layer.pixelHeight);
    pass->SetPipeline(m_blurPipeline);
    // The bind group covers one block from offset 0, and this dynamic offset moves it to the slot
    // of the wanted pass.
    u32 const offsets[1] = {blockOffset};
    pass->SetBindGroup(0, source.bindGroup, {offsets, 1});
    pass->Draw(3, 1, 0, 0);
    pass->End();
    ++m_layerStats.draws;
    return true;
}

// Blurs horizontally into a scratch target, then vertically into the destination. The detour is
// what allows source and destination to be the same index.
bool VGRenderer::BlurLayer(rhi::CommandEncoder& encoder, int frame, PreparedLayer const& layer, int source,
                           int destination)
{
    if (m_blurPipeline == nullptr || source < 0 || destination < 0)
        return false;
    int const s = AcquireLayerTarget(frame, layer.targetWidth, layer.targetHeight, true);
    if (s < 0)
        return false;
    LayerTarget const scratch = m_layerTargets[usize(s)];
    LayerTarget const from = m_layerTargets[usize(source)];
    LayerTarget const to = m_layerTargets[usize(destination)];
    encoder.TransitionTexture(scratch.texture, rhi::ResourceState::Undefined, rhi::ResourceState::RenderTarget);
    bool const first = RunBlurPass(encoder, from, scratch, layer, layer.blurUniformOffset);
    encoder.TransitionTexture(scratch.texture, rhi::ResourceState::RenderTarget, rhi::ResourceState::ShaderRead);
    // When blurring in place the destination was just read by the first pass, so its known state
    // is ShaderRead. Otherwise it is freshly acquired and its old contents do not matter.
    encoder.TransitionTexture(to.texture,
                              source == destination ? rhi::ResourceState::ShaderRead : rhi::ResourceState::Undefined,
                              rhi::ResourceState::RenderTarget);
    // Runs even if the first pass failed, and the transitions around it leave the destination in
    // ShaderRead either way.
    bool const second = RunBlurPass(encoder, scratch, to, layer, layer.blurUniformOffset + kUniformSlotSize);
    encoder.TransitionTexture(to.texture, rhi::ResourceState::RenderTarget, rhi::ResourceState::ShaderRead);
    return first && second;
}

// Returns the index of a free pooled target, or makes a new one; -1 means bad input or a failed
// creation. The index holds only until ReleaseLayerTargets removes entries.
int VGRenderer::AcquireLayerTarget(int frame, u32 width, u32 height, bool scratch)
{
    if (m_device == nullptr || width == 0 || height == 0)
        return -1;
    for (usize i = 0; i < m_layerTargets.Size(); ++i)
    {
        LayerTarget& target = m_layerTargets[i];
        // The frame slot must match because the bind group refers to that slot's uniform buffer.
        // Scratch targets have no multisampled or stencil texture, so the two kinds are kept
        // apart.
        if (target.frameSlot == frame && !target.inUse && target.width == width && target.height == height &&
            target.scratch == scratch)
        {
            target.inUse = true;
            return int(i);
        }
    }
    LayerTarget target;
    target.width = width;
    target.height = height;
    target.frameSlot = frame;
    target.scratch = scratch;
    target.inUse = true;
    auto const makeTexture = [&](rhi::TextureDesc const& desc, rhi::Texture*& texture, rhi::TextureView*& view)
    {
        // The texture is stored in the target before its view is made, so a failure in between
        // still leaves it where DisposeLayerTarget finds it.
        if (m_device->CreateTexture(desc, texture) != core::ErrorCode::Ok || texture == nullptr)
            return false;
        rhi::TextureViewDesc viewDesc;
        viewDesc.format = desc.format;
        viewDesc.label = desc.label;
        return m_device->CreateTextureView(texture, viewDesc, view) == core::ErrorCode::Ok && view != nullptr;
    };
    bool ok = makeTexture(rhi::TextureDesc::RenderTarget(m_colorFormat, width, height, 1, u8"VG layer"),
                          target.texture, target.view);
    if (ok && !scratch && m_config.samples > 1)
    {
        rhi::TextureDesc msaa =
            rhi::TextureDesc::RenderTarget(m_colorFormat, width, height, m_config.samples, u8"VG layer MSAA");
        msaa.usage = rhi::TextureUsage::RenderTarget;
        ok = makeTexture(msaa, target.msaaTexture, target.msaaView);
    }
    if (ok && !scratch && m_config.stencilFormat != rhi::TextureFormat::Undefined)
    {
        // Uses the same sample count as the colour attachment, as attachments of one pass must
        // agree.
        rhi::TextureDesc stencil = rhi::TextureDesc::RenderTarget(m_config.stencilFormat, width, height,
                                                                  m_config.samples, u8"VG layer stencil");
        stencil.usage = rhi::TextureUsage::DepthStencil;
        ok = makeTexture(stencil, target.stencilTexture, target.stencilView);
    }
    if (ok)
    {
        rhi::BindGroupEntry const entries[3] = {
            rhi::BindGroupEntry::BufferEntry(m_uniformBuffers[usize(frame)], 0, kUniformBlockSize),
            rhi::BindGroupEntry::TextureEntry(target.view), rhi::BindGroupEntry::SamplerEntry(m_clampSampler)};
        rhi::BindGroupDesc desc;
        desc.layout = m_bindGroupLayout;
        desc.entries = {entries, 3};
        desc.label = u8"VG layer bind group";
        ok = m_device->CreateBindGroup(desc, target.bindGroup) == core::ErrorCode::Ok && target.bindGroup != nullptr;
    }
    if (!ok)
    {
        DisposeLayerTarget(target);
        return -1;
    }
    m_layerTargets.PushBack(target);
    return int(m_layerTargets.Size() - 1);
}

// Call once per use of a frame slot, before its new layers are recorded. Targets used last time
// become free; those that stayed idle are counted and finally destroyed.
void VGRenderer::ReleaseLayerTargets(int frame)
{
    // Walks backwards so that removing an entry does not make the loop skip one.
    for (usize i = m_layerTargets.Size(); i-- > 0;)
    {
        LayerTarget& target = m_layerTargets[i];
        if (target.frameSlot != frame)
            continue;
        if (target.inUse)
        {
            target.inUse = false;
            target.idleFrames = 0;
            continue;
        }
        // The old count is compared, so with a limit of 3 a target survives three idle calls and
        // goes on the fourth.
        if (target.idleFrames++ >= kLayerTargetIdleFrames)
        {
            DisposeLayerTarget(target);
            m_layerTargets.RemoveAt(i);
        }
    }
}

// Destroys views and the bind group before the textures they refer to, then blanks the record so
// that no stale handle remains.
void VGRenderer::DisposeLayerTarget(LayerTarget& target)
{
    if (m_device != nullptr)
    {
        m_device->DestroyBindGroup(target.bindGroup);
        m_device->DestroyTextureView(target.stencilView);
        m_device->DestroyTexture(target.stencilTexture);
        m_device->DestroyTextureView(target.msaaView);
        m_device->DestroyTexture(target.msaaTexture);
        m_device->DestroyTextureView(target.view);
        m_device->DestroyTexture(target.texture);
    }
    target = LayerTarget{};
}

// Returns 0 on success, otherwise the error code as a number. It must succeed before PrepareLayers
// runs for blur to take effect. One sample and no depth state match the attachments RunBlurPass
// uses, and the shared pipeline layout lets it bind a layer target's own bind group.
int VGRenderer::CreateBlurPipeline(rhi::ShaderModule& vertex, rhi::ShaderModule& fragment)
{
    rhi::ColorTargetState target;
    target.format = m_colorFormat;
    target.writeMask = rhi::ColorWriteMask::All;
    rhi::FragmentState fragmentState;
    fragmentState.fragmentModule = &fragment;
    fragmentState.colorTargets = {&target, 1};
    rhi::RenderPipelineDesc desc;
    desc.layout = m_pipelineLayout;
    desc.vertexModule = &vertex;
    desc.fragment = fragmentState;
    desc.primitive.topology = rhi::PrimitiveTopology::TriangleList;
    desc.sampleCount = 1;
    desc.label = u8"VG blur pipeline";
    core::ErrorCode const result = m_device->CreateRenderPipeline(desc, m_blurPipeline);
    return result == core::ErrorCode::Ok ? 0 : int(result);
}

} // namespace foundation::vg::renderer
