/*
 * Groups drawing into layers that have targets of their own, and keeps the stack of opacities.
 * PushLayer sets the outer state aside and opens a layer, and commands made from then on carry its
 * index. PopLayer measures what was drawn, brings the outer state back and draws the layer as one
 * quad into its parent. When layers are disabled or full, a push only multiplies the opacity, and
 * its stack entry has a negative index so that the matching pop undoes just that. Pushes and pops
 * must nest.
 */
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Vg/Context.h"
#include "Foundation/Vg/ContextGeometry.h"

#include <initializer_list>

namespace foundation::vg
{

namespace
{

using detail::HasArea;
// These phases only shape the stencil, so LayerContentBounds leaves their geometry out.
bool IsStencilPhase(VGFillPhase phase) noexcept
{
    return phase == VGFillPhase::StencilWrite || phase == VGFillPhase::ClipResolve || phase == VGFillPhase::ClipClear;
}

// Within 0 to 1; NaN counts as 0, as CSS takes a calculation that comes
// out NaN, and never reaches the vertices or the layers.
f32 OpacityFactor(f32 opacity) noexcept
{
    return opacity > 0.0f ? core::Min(opacity, 1.0f) : 0.0f;
}

} // namespace

// The state holds the product of the open factors, so 0.5 inside 0.5 draws at 0.25. The old value
// is saved instead of divided back out, because a factor of 0 could not be undone by division.
void VGContext::PushOpacity(f32 opacity)
{
    m_opacityStack.PushBack(m_state.opacity);
    m_state.opacity = OpacityFactor(opacity) * m_state.opacity;
}

void VGContext::PopOpacity()
{
    if (m_opacityStack.IsEmpty())
    {
        m_state.opacity = 1.0f;
        return;
    }
    m_state.opacity = m_opacityStack.Back();
    m_opacityStack.PopBack();
}

// Clear does not reset the flag, so content that goes over the limit in every frame is logged
// once.
void VGContext::LogLayersFull()
{
    if (m_layersFullWarned)
        return;
    m_layersFullWarned = true;
    core::Logf(core::LogLevel::Warning, u8"VG", u8"layers full ({} per batch), drawing past them without their effects",
               u32(MaxLayers));
}

// Popped layers stay in the batch and backdrop blurs add theirs to the same array, so the limit is
// on the total in a batch, not on nesting depth.
bool VGContext::HasLayerRoom()
{
    if (m_batch.m_layers.Size() < usize(MaxLayers))
        return true;
    LogLayersFull();
    return false;
}

bool VGContext::IsOpenLayer(i32 index) const noexcept
{
    for (LayerSave const& save : m_layerStack)
        if (save.layerIndex == index)
            return true;
    return false;
}

void VGContext::PushLayer(f32 opacity, VGBlendMode mode, f32 blur, f32 factor0, f32 factor1)
{
    ++m_unrepeatable;
    if (m_layersEnabled && HasLayerRoom())
    {
        // Pending indices belong to the parent layer and the outer clip, so they become a command
        // before either changes.
        FlushCurrentCommand();
        LayerSave save;
        save.state = m_state;
        save.clipPaths = m_clipPaths;
        save.clipRectSaves = std::move(m_clipRectSaves);
        save.clipPathRectSaves = std::move(m_clipPathRectSaves);
        save.opacityStack = std::move(m_opacityStack);
        // A moved-from array is not assumed to be empty, so each one is cleared before the layer
        // starts using it.
        m_clipRectSaves.Clear();
        m_clipPathRectSaves.Clear();
        m_opacityStack.Clear();
        // Taken after the flush, so it is the index of the layer's first command and later scans
        // can start there.
        save.commandStart = i32(m_batch.m_commands.Size());

        // A layer has a target of its own: nothing is clipped inside it and
        // its opacity is applied once, when it is composited.
        m_clipPaths.Clear();
        m_state.clipRect = {};
        m_state.hasClipRect = false;
        m_state.clipMode = 0;
        m_state.opacity = 1.0f;

        VGLayer layer;
        layer.parent = m_currentLayer;
        // Holds only this layer's own factor; PopLayer multiplies in the outer opacity once that
        // has been restored.
        layer.opacity = OpacityFactor(opacity);
        layer.blendMode = mode;
        layer.blur = core::Clamp(blur, 0.0f, 32.0f);
        layer.backdropBlur = 0.0f;
        layer.factor0 = core::Max(factor0, 0.0f);
        layer.factor1 = core::Max(factor1, 0.0f);
        save.layerIndex = i32(m_batch.m_layers.Size());
        m_batch.m_layers.PushBack(layer);
        m_currentLayer = save.layerIndex;
        m_layerStack.PushBack(std::move(save));
        return;
    }
    m_opacityStack.PushBack(m_state.opacity);
    m_state.opacity *= OpacityFactor(opacity);
    // Keeps pushes and pops paired; PopLayer sees that the entry has no layer and pops the opacity
    // saved just above.
    m_layerStack.PushBack(LayerSave{});
}

void VGContext::PopLayer()
{
    if (m_layerStack.IsEmpty())
        return;
    if (m_layerStack.Back().layerIndex < 0)
    {
        m_layerStack.PopBack();
        PopOpacity();
        return;
    }
    // Must happen while m_currentLayer still names this layer, so that its last indices are tagged
    // with it.
    FlushCurrentCommand();
    LayerSave save = std::move(m_layerStack.Back());
    m_layerStack.PopBack();
    i32 const index = save.layerIndex;
    Rectangle bounds = LayerContentBounds(index, save.commandStart);
    VGLayer& layer = m_batch.m_layers[usize(index)];
    if (HasArea(bounds))
    {
        // Blurring spreads content past its edges, so the bounds grow to make room. A blur of 2.5
        // gives a margin of 8 on each side and adds 16 to the width and height.
        f32 const margin = core::Ceil(3.0f * layer.blur);
        bounds = {bounds.x - margin, bounds.y - margin, bounds.width + 2.0f * margin, bounds.height + 2.0f * margin};
    }
    layer.bounds = bounds;

    // The outer state and parent layer are restored before EmitComposite, whose command must carry
    // the outer clip and belong to the parent.
    m_state = save.state;
    m_clipPaths = std::move(save.clipPaths);
    m_clipRectSaves = std::move(save.clipRectSaves);
    m_clipPathRectSaves = std::move(save.clipPathRectSaves);
    m_opacityStack = std::move(save.opacityStack);
    m_currentLayer = layer.parent;
    if (HasArea(bounds))
        EmitComposite(index, layer.opacity * m_state.opacity, layer.blendMode, true);
}

// Vertices are already in device space, and so is the result. Clips are not taken into account, so
// the bounds can be larger than what shows. A layer without content gives an empty rectangle.
Rectangle VGContext::LayerContentBounds(i32 layer, i32 firstCommand) const
{
    bool any = false;
    Float2 low{core::kFloatMax, core::kFloatMax};
    Float2 high{-core::kFloatMax, -core::kFloatMax};
    auto const include = [&](Float2 p)
    {
        low = {core::Min(low.x, p.x), core::Min(low.y, p.y)};
        high = {core::Max(high.x, p.x), core::Max(high.y, p.y)};
        any = true;
    };
    for (usize c = usize(firstCommand < 0 ? 0 : firstCommand); c < m_batch.m_commands.Size(); ++c)
    {
        VGCommand const& command = m_batch.m_commands[c];
        // Content of nested layers is skipped here, but the quad that composited a nested layer is
        // a command of this layer and stands in for it.
        if (command.layer != layer || IsStencilPhase(command.fillPhase))
            continue;
        // Box commands count directly in m_boxVertices; the other modes go through the index
        // array.
        if (command.drawMode == VGDrawMode::Box)
        {
            for (u32 i = command.first; i < command.first + command.count && i < m_batch.m_boxVertices.Size(); ++i)
                include(m_batch.m_boxVertices[i].position);
            continue;
        }
        for (u32 i = command.first; i < command.first + command.count && i < m_batch.m_indices.Size(); ++i)
        {
            u32 const vertex = m_batch.m_indices[i];
            if (vertex < m_batch.m_vertices.Size())
                include(m_batch.m_vertices[vertex].position);
        }
    }
    if (!any)
        return {};
    // Rounded outward with one more pixel on each side: content from 10.2 to 20.7 gives 9 to 22.
    f32 const x0 = core::Floor(low.x) - 1.0f;
    f32 const y0 = core::Floor(low.y) - 1.0f;
    f32 const x1 = core::Ceil(high.x) + 1.0f;
    f32 const y1 = core::Ceil(high.y) + 1.0f;
    return {x0, y0, x1 - x0, y1 - y0};
}

// The layer's bounds must be set, and pending indices flushed, before the call: m_commandStart
// jumps past the quad at the end. The bounds are in device space, so the vertices are not
// transformed.
void VGContext::EmitComposite(i32 layer, f32 opacity, VGBlendMode mode, bool clipped)
{
    VGLayer const& target = m_batch.m_layers[usize(layer)];
    Rectangle const b = target.bounds;
    // Stored as distances from 1, so that factors of 1 give zeros; factors of 0.8 and 1.5 give 0.2
    // and 0.5.
    Float2 const params{1.0f - target.factor0, target.factor1 - 1.0f};
    Color const color{1.0f, 1.0f, 1.0f, opacity};
    u32 const base = u32(m_batch.m_vertices.Size());
    u32 const startIndex = u32(m_batch.m_indices.Size());
    m_batch.m_vertices.PushBack({{b.x, b.y}, {0.0f, 0.0f}, color, 1.0f, params});
    m_batch.m_vertices.PushBack({{b.x + b.width, b.y}, {1.0f, 0.0f}, color, 1.0f, params});
    m_batch.m_vertices.PushBack({{b.x + b.width, b.y + b.height}, {1.0f, 1.0f}, color, 1.0f, params});
    m_batch.m_vertices.PushBack({{b.x, b.y + b.height}, {0.0f, 1.0f}, color, 1.0f, params});
    for (u32 const index : {0u, 1u, 2u, 0u, 2u, 3u})
        m_batch.m_indices.PushBack(base + index);
    VGCommand command = MakeCommand(startIndex, 6);
    if (!clipped)
    {
        command.clipRect = {};
        command.clipMode = 0;
        command.scissorWithStencil = false;
        command.stencilRef = 0;
    }
    command.blendMode = mode;
    command.drawMode = VGDrawMode::Composite;
    command.spread = VGGradientSpread::Pad;
    command.compositeLayer = layer;
    m_batch.m_commands.PushBack(command);
    m_commandStart = u32(m_batch.m_indices.Size());
}

} // namespace foundation::vg
