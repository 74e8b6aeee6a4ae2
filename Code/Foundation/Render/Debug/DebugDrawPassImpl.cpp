/*
 * Turns the commands and vertices collected in up to three debug lists into two render graph
 * passes: one for lines, triangles and a grid plane in the 3D scene, one for text, rectangles and
 * lines in pixels. Initialize must succeed first, since it makes the layouts and font that both
 * passes rely on. Each Declare call gathers the lists into a shared scratch array, uploads it to a
 * buffer chosen by view and frame, finds or builds pipelines for the target formats, and adds a
 * pass that records the draws later. Pipelines that frames in flight may still use go through a
 * retire queue, which both Declare calls age. Shutdown destroys everything at once.
 */
#include "Foundation/Render/Debug/DebugDrawPass.h"
#include "Foundation/Render/Debug/DebugFont.h"
#include "Foundation/Render/Frame/FrameAge.h"
#include "Foundation/RenderGraph/PassBuilder.h"
#include "Foundation/RenderGraph/RenderGraph.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Shaders/System/ShaderSystem.h"

#include <cmath>
#include <cstring>

namespace foundation::render
{

using debug::Debug2DCommand;
using debug::DebugDraw;
using debug::DebugVertex;
using rendergraph::PassBuilder;
using rendergraph::RenderGraph;
using rendergraph::RGPassType;

namespace
{

// One 4 x 4 float matrix: 16 x 4 bytes.
constexpr u32 kGeometryPushBytes = 64;
// The same matrix followed by the grid plane's description; a static_assert in DeclareGeometry
// holds the two to this size.
constexpr u32 kGridPushBytes = 128;
// Four floats, of which the first two carry the reciprocal viewport size.
constexpr u32 kScreenPushBytes = 16;

// The centre texel of the solid cell, and the cell's corners.
constexpr f32 kSolidU = 0.96875f;
// Cell 95 sits in column 15, row 5 of the 16 x 6 atlas, so its centre is at u = 15.5 / 16 and v =
// 5.5 / 6.
constexpr f32 kSolidV = 0.9166667f;

// Appends two triangles that share the diagonal from corner 0 to corner 2. The corners must run
// round the outline in order; swapping two neighbours would give a crossed shape.
void Quad(core::Array<DebugTextVertex>& out, Float2 const (&corners)[4], Float2 const (&uvs)[4], u32 color)
{
    // Top-left, top-right, bottom-right, then top-left, bottom-right, bottom-left.
    static constexpr u32 kOrder[6] = {0, 1, 2, 0, 2, 3};
    for (u32 index : kOrder)
        out.PushBack(DebugTextVertex{Float3{corners[index].x, corners[index].y, 0.0f}, uvs[index], color});
}

// The cells of characters 32 to 126, computed once.
GlyphRect const* GlyphCells()
{
    // A function-local static is initialised on the first call, even when several threads arrive
    // together. The table inside the lambda is static too, so the returned pointer stays valid.
    static GlyphRect const* const cells = []
    {
        static GlyphRect table[kFontGlyphCount];
        for (u32 glyph = 0; glyph < kFontGlyphCount; ++glyph)
            table[glyph] = GlyphCell(u8(glyph + 32));
        return table;
    }();
    return cells;
}

// Appends six vertices per printable character, with (x, y) as the top-left corner of the first
// one. The range is not checked here: callers test it with TextInRange first.
void TextQuads(core::Array<DebugTextVertex>& out, core::Array<u8> const& chars, u32 first, u32 count, f32 x, f32 y,
               f32 scale, u32 color)
{
    GlyphRect const* const cells = GlyphCells();
    // A cell is 8 pixels wide and high at scale 1, so scale 2 moves the pen by 16 pixels per
    // character.
    f32 const advance = scale * 8.0f;
    f32 const bottom = y + advance;
    f32 pen = x;
    u8 const* text = chars.Data() + first;
    // The pen moves in the loop header, so a character skipped by the continue below still leaves
    // a blank cell and the rest of the text keeps its columns.
    for (u32 i = 0; i < count; ++i, pen += advance)
    {
        // Codes below 32 wrap to huge unsigned values, so one comparison rejects both ends: a line
        // feed gives 10 - 32 = 4294967274, and 127 gives 95, which keeps the solid cell from being
        // drawn as text.
        u32 const glyph = u32(text[i]) - 32;
        if (glyph >= kFontGlyphCount)
            continue;
        GlyphRect const& cell = cells[glyph];
        f32 const right = pen + advance;
        DebugTextVertex const topLeft{Float3{pen, y, 0.0f}, Float2{cell.u0, cell.v0}, color};
        DebugTextVertex const bottomRight{Float3{right, bottom, 0.0f}, Float2{cell.u1, cell.v1}, color};
        out.PushBack(topLeft);
        out.PushBack(DebugTextVertex{Float3{right, y, 0.0f}, Float2{cell.u1, cell.v0}, color});
        out.PushBack(bottomRight);
        out.PushBack(topLeft);
        out.PushBack(bottomRight);
        out.PushBack(DebugTextVertex{Float3{pen, bottom, 0.0f}, Float2{cell.u0, cell.v1}, color});
    }
}

// The sum is made in 64 bits because it could wrap in 32: first = 4294967295 with count = 2 would
// become 1 and pass the test.
bool TextInRange(core::Array<u8> const& chars, u32 first, u32 count)
{
    return u64(first) + count <= chars.Size();
}

} // namespace

// Appends one list's 2D commands and then its 3D labels to the output, keeping what is already
// there, so several lists can share one array. Positions come out in viewport pixels with y
// pointing down; nothing is clipped to the viewport here.
void BuildScreenQuads(DebugDraw const& draw, Float4x4 const& viewProjection, u32 viewportWidth, u32 viewportHeight,
                      core::Array<DebugTextVertex>& out)
{
    core::Array<u8> const& chars = draw.TextChars();
    // Six vertices per byte of text at most, and per rectangle and line.
    out.Reserve(out.Size() + 6 * (draw.Commands2D().Size() + chars.Size()));
    for (Debug2DCommand const& command : draw.Commands2D())
    {
        // The colour is packed once per command and shared by all of its vertices.
        u32 const color = debug::PackDebugColor(command.color);
        if (command.kind == debug::kDebug2DLine)
        {
            f32 dx = command.x1 - command.x0;
            f32 dy = command.y1 - command.y0;
            f32 const lengthSquared = dx * dx + dy * dy;
            // A line shorter than about a millionth of a pixel has no usable direction. Taking the
            // x axis avoids a division by zero, which would put NaN into the vertices.
            if (lengthSquared <= 1e-12f)
            {
                dx = 1.0f;
                dy = 0.0f;
            }
            else
            {
                f32 const length = std::sqrt(lengthSquared);
                dx /= length;
                dy /= length;
            }
            // For a line, scale is the thickness, and half of it goes to each side along the
            // normal. From (0, 0) to (10, 0) with scale 2 the normal offset is (0, 1), giving
            // corners (0, 1), (10, 1), (10, -1) and (0, -1).
            f32 const half = command.scale * 0.5f;
            f32 const nx = -dy * half;
            f32 const ny = dx * half;
            Float2 const corners[4] = {{command.x0 + nx, command.y0 + ny},
                                       {command.x1 + nx, command.y1 + ny},
                                       {command.x1 - nx, command.y1 - ny},
                                       {command.x0 - nx, command.y0 - ny}};
            // All corners share one texel, so the whole line samples full coverage whatever its
            // length or angle.
            Float2 const uvs[4] = {{kSolidU, kSolidV}, {kSolidU, kSolidV}, {kSolidU, kSolidV}, {kSolidU, kSolidV}};
            Quad(out, corners, uvs, color);
        }
        else if (command.kind == debug::kDebug2DRect)
        {
            // For a rectangle, x1 and y1 are the width and height, whereas for a line they are the
            // end point.
            Float2 const corners[4] = {{command.x0, command.y0},
                                       {command.x0 + command.x1, command.y0},
                                       {command.x0 + command.x1, command.y0 + command.y1},
                                       {command.x0, command.y0 + command.y1}};
            // The full solid cell, from 15/16 to 1 across and from 5/6 to 1 down.
            Float2 const uvs[4] = {{0.9375f, 0.8333333f}, {1.0f, 0.8333333f}, {1.0f, 1.0f}, {0.9375f, 1.0f}};
            Quad(out, corners, uvs, color);
        }
        else
        {
            // Every other kind is treated as text. A command whose characters do not all lie in
            // the list's array is dropped whole, not shortened.
            if (command.charCount == 0 || !TextInRange(chars, command.firstChar, command.charCount))
                continue;
            f32 const advance = command.scale * 8.0f;
            // A negative x aligns the text to the right edge, with -1 meaning flush. Ten
            // characters at scale 1 in a 1280 pixel viewport start at -1 + 1 + 1280 - 80 = 1200
            // and end at 1280; x = -11 leaves a 10 pixel margin.
            f32 const x = command.x0 >= 0.0f
                              ? command.x0
                              : command.x0 + 1.0f + f32(viewportWidth) - f32(command.charCount) * advance;
            TextQuads(out, chars, command.firstChar, command.charCount, x, command.y0, command.scale, color);
        }
    }
    // The position is multiplied as a row vector, so the translation is in elements 12 to 15 and
    // clip x, y and w use every fourth element from 0, 1 and 3.
    f32 const* e = viewProjection.m;
    for (debug::Debug3DTextCommand const& command : draw.TextCommands3D())
    {
        Float3 const p = command.position;
        f32 const w = p.x * e[3] + p.y * e[7] + p.z * e[11] + e[15];
        // With w at or below zero the point is not in front of the eye: dividing would mirror it
        // onto the screen or divide by zero.
        if (w <= 0.0f || command.charCount == 0 || !TextInRange(chars, command.firstChar, command.charCount))
            continue;
        // Maps -1..1 to 0..width, so a point in the middle of a 1280 pixel view lands at 640. The
        // y line below also flips the axis, so that +1 becomes row 0.
        f32 const sx = ((p.x * e[0] + p.y * e[4] + p.z * e[8] + e[12]) / w * 0.5f + 0.5f) * f32(viewportWidth);
        f32 const sy =
            (1.0f - ((p.x * e[1] + p.y * e[5] + p.z * e[9] + e[13]) / w * 0.5f + 0.5f)) * f32(viewportHeight);
        // The scale is fixed at 1, so a label keeps its pixel size at any distance. The projected
        // point is the top-left corner of its first character.
        TextQuads(out, chars, command.firstChar, command.charCount, sx, sy, 1.0f,
                  debug::PackDebugColor(command.color));
    }
}

// Packs the vertices by group first and by list second, so each group is one contiguous range and
// needs a single draw for all lists. Null lists are skipped. The output's former contents are
// replaced, and it ends up empty when there is nothing to draw.
DebugGeometryGroups GatherDebugGeometry(DebugDraw const* const (&lists)[3], core::Array<DebugVertex>& out)
{
    using Accessor = core::Array<DebugVertex> const& (DebugDraw::*)() const noexcept;
    // This order gives the group indices their meaning; the pipeline array in DeclareGeometry has
    // to follow it.
    static constexpr Accessor kGroups[4] = {&DebugDraw::LineVertices, &DebugDraw::OverlayLineVertices,
                                            &DebugDraw::TriVertices, &DebugDraw::OverlayTriVertices};
    DebugGeometryGroups groups;
    usize total = 0;
    for (Accessor group : kGroups)
        for (DebugDraw const* list : lists)
            total += list != nullptr ? (list->*group)().Size() : 0;
    // Sized once, then filled with one copy per list and group.
    out.Resize(total);
    usize at = 0;
    // With 4 and 6 line vertices from two lists, no overlay lines and 3 triangle vertices, first
    // becomes 0, 10, 10, 13 and count becomes 10, 0, 3, 0.
    for (u32 group = 0; group < 4; ++group)
    {
        groups.first[group] = u32(at);
        for (DebugDraw const* list : lists)
        {
            if (list == nullptr)
                continue;
            core::Array<DebugVertex> const& vertices = (list->*kGroups[group])();
            // An empty array may have a null data pointer, which memcpy must not receive even for
            // zero bytes.
            if (!vertices.IsEmpty())
                std::memcpy(out.Data() + at, vertices.Data(), vertices.Size() * sizeof(DebugVertex));
            at += vertices.Size();
        }
        groups.count[group] = u32(at) - groups.first[group];
    }
    return groups;
}

// Creates no GPU objects; that is left to Initialize. A frame count of zero is raised to 1 because
// the count is later used as a divisor for the frame index.
DebugDrawPass::DebugDrawPass(rhi::Device& device, shaders::ShaderSystem& shaders, u32 framesInFlight)
    : m_device(&device), m_shaders(&shaders), m_framesInFlight(framesInFlight > 0 ? framesInFlight : 1)
{
}

DebugDrawPass::~DebugDrawPass()
{
    Shutdown();
}

// Returns 0 on success and 1 at the first failure. Objects created before a failure stay in the
// members for Shutdown to release.
int DebugDrawPass::Initialize()
{
    rhi::PushConstantRange const geometryPush{rhi::ShaderStage::Vertex, 0, kGeometryPushBytes, 0};
    rhi::PipelineLayoutDesc geometry;
    geometry.pushConstantRanges = {&geometryPush, 1};
    if (m_device->CreatePipelineLayout(geometry, m_geometryLayout) != core::ErrorCode::Ok)
        return 1;
    // Both stages read the grid constants, so the push in DeclareGeometry names the same two
    // stages.
    rhi::PushConstantRange const gridPush{rhi::ShaderStage::Vertex | rhi::ShaderStage::Fragment, 0, kGridPushBytes, 0};
    rhi::PipelineLayoutDesc grid;
    grid.pushConstantRanges = {&gridPush, 1};
    if (m_device->CreatePipelineLayout(grid, m_gridLayout) != core::ErrorCode::Ok)
        return 1;
    // Texture first, then sampler: CreateFont lists its bind group entries in this same order.
    rhi::BindGroupLayoutEntry const entries[] = {
        rhi::BindGroupLayoutEntry::SampledTexture(0, rhi::ShaderStage::Fragment, rhi::TextureViewDimension::D2),
        rhi::BindGroupLayoutEntry::Sampler(0, rhi::ShaderStage::Fragment)};
    if (m_device->CreateBindGroupLayout({{entries, 2}, u8"debug.font"}, m_fontLayout) != core::ErrorCode::Ok)
        return 1;
    rhi::PushConstantRange const screenPush{rhi::ShaderStage::Vertex, 0, kScreenPushBytes, 0};
    rhi::PipelineLayoutDesc screen;
    screen.bindGroupLayouts = {&m_fontLayout, 1};
    screen.pushConstantRanges = {&screenPush, 1};
    if (m_device->CreatePipelineLayout(screen, m_screenLayout) != core::ErrorCode::Ok)
        return 1;
    rhi::SamplerDesc sampler;
    // Nearest filtering keeps the glyph pixels sharp and stops neighbouring cells from bleeding
    // into each other, as there is no padding between them.
    sampler.minFilter = rhi::FilterMode::Nearest;
    sampler.magFilter = rhi::FilterMode::Nearest;
    sampler.mipmapFilter = rhi::MipmapFilterMode::Linear;
    // The solid cell reaches u = 1 and v = 1; clamping keeps samples there from wrapping to the
    // opposite edge of the atlas.
    sampler.addressModeU = rhi::AddressMode::ClampToEdge;
    sampler.addressModeV = rhi::AddressMode::ClampToEdge;
    sampler.addressModeW = rhi::AddressMode::ClampToEdge;
    sampler.label = u8"debug.fontSampler";
    if (m_device->CreateSampler(sampler, m_fontSampler) != core::ErrorCode::Ok)
        return 1;
    // This comes last because the font's bind group refers to the layout and sampler created
    // above.
    return CreateFont() ? 0 : 1;
}

// Creates the atlas texture, its view and the bind group used by the screen pass. Returns false
// when one of these three cannot be created.
bool DebugDrawPass::CreateFont()
{
    rhi::TextureDesc desc;
    desc.format = rhi::TextureFormat::R8Unorm;
    desc.width = kFontAtlasWidth;
    desc.height = kFontAtlasHeight;
    // CopyDst is needed for the batch write below, Sampled for the draws.
    desc.usage = rhi::TextureUsage::Sampled | rhi::TextureUsage::CopyDst;
    desc.label = u8"debug.font";
    if (m_device->CreateTexture(desc, m_fontTexture) != core::ErrorCode::Ok)
        return false;
    rhi::TextureViewDesc view;
    view.format = rhi::TextureFormat::R8Unorm;
    if (m_device->CreateTextureView(m_fontTexture, view, m_fontView) != core::ErrorCode::Ok)
        return false;
    // Without a batch the atlas stays without contents; the pass still works.
    if (rhi::Queue* queue = m_device->GetQueue(rhi::QueueType::Graphics, 0))
    {
        rhi::TransferBatch* batch = nullptr;
        if (queue->CreateTransferBatch(batch) == rhi::kStatusOk && batch != nullptr)
        {
            // Static storage keeps the 6144 byte atlas off the stack.
            static u8 texels[kFontAtlasWidth * kFontAtlasHeight];
            GenerateFontAtlas(texels);
            // One byte per texel makes a row 128 bytes long, with 48 rows starting at offset 0.
            batch->WriteTexture(m_fontTexture, core::Span<u8 const>(texels, sizeof(texels)),
                                rhi::TextureDataLayout{0, kFontAtlasWidth, kFontAtlasHeight},
                                rhi::Extent3D{kFontAtlasWidth, kFontAtlasHeight, 1}, 0, 0);
            batch->Submit();
            queue->DestroyTransferBatch(batch);
        }
    }
    rhi::BindGroupEntry const entries[] = {rhi::BindGroupEntry::TextureEntry(m_fontView),
                                           rhi::BindGroupEntry::SamplerEntry(m_fontSampler)};
    rhi::BindGroupDesc group;
    group.layout = m_fontLayout;
    group.entries = {entries, 2};
    group.label = u8"debug.font";
    return m_device->CreateBindGroup(group, m_fontGroup) == core::ErrorCode::Ok;
}

// Picks the vertex buffer for one view in one frame, creating an empty entry for a high view slot
// seen for the first time. Separate frames in flight need separate buffers because the CPU writes
// one while the GPU may still read another. Returns null when the computed slot lies outside the
// fixed array, and the caller then draws nothing.
DebugDrawPass::VertexBuffer* DebugDrawPass::BufferFor(VertexBuffer (&fixed)[kBufferSlots], BufferMap& extra,
                                                      u32 viewSlot, u32 frameIndex)
{
    if (viewSlot < 8)
    {
        u32 const slot = ViewFrameSlot(viewSlot, frameIndex, m_framesInFlight);
        return slot < kBufferSlots ? &fixed[slot] : nullptr;
    }
    // Past eight views a frame would share slots; such passes get their own.
    u64 const key = u64(viewSlot) << 32 | (frameIndex % m_framesInFlight);
    // The view is in the upper 32 bits and the frame's turn in the lower: view 9 in frame 7 with
    // three frames in flight uses (9 << 32) | 1.
    if (VertexBuffer* found = extra.Find(key))
        return found;
    // The pointer leads into the map, so it should be used before another entry is inserted.
    return &extra.InsertOrAssign(key, VertexBuffer{});
}

// The read-only counterpart of BufferFor. It must compute the same slot and key, but it inserts
// nothing, so a high view slot that has not been used yields null.
DebugDrawPass::VertexBuffer const* DebugDrawPass::FindBuffer(VertexBuffer const (&fixed)[kBufferSlots],
                                                             BufferMap const& extra, u32 viewSlot,
                                                             u32 frameIndex) const noexcept
{
    if (viewSlot < 8)
    {
        u32 const slot = ViewFrameSlot(viewSlot, frameIndex, m_framesInFlight);
        return slot < kBufferSlots ? &fixed[slot] : nullptr;
    }
    return extra.Find(u64(viewSlot) << 32 | (frameIndex % m_framesInFlight));
}

// A non-null result can still hold a null buffer when nothing has been uploaded for that view and
// frame.
DebugDrawPass::VertexBuffer const* DebugDrawPass::GeometryBuffer(u32 viewSlot, u32 frameIndex) const noexcept
{
    return FindBuffer(m_geometryBuffers, m_extraGeometryBuffers, viewSlot, frameIndex);
}

DebugDrawPass::VertexBuffer const* DebugDrawPass::ScreenBuffer(u32 viewSlot, u32 frameIndex) const noexcept
{
    return FindBuffer(m_screenBuffers, m_extraScreenBuffers, viewSlot, frameIndex);
}

// Copies the data to the start of the slot's buffer, replacing the buffer first if it is missing
// or too small. Old contents need no copying because every upload rewrites all the vertices. A
// buffer that has grown is not shrunk again.
bool DebugDrawPass::Upload(VertexBuffer& slot, void const* data, u64 bytes)
{
    if (slot.buffer == nullptr || slot.capacity < bytes)
    {
        // The slot was last read framesInFlight frames ago, so its buffer is idle.
        m_device->DestroyBuffer(slot.buffer);
        // Doubling keeps slowly growing input from causing a new buffer each frame: a need of five
        // times the first size gives eight times that size.
        u64 capacity = kFirstBufferBytes;
        while (capacity < bytes)
            capacity *= 2;
        rhi::BufferDesc desc;
        desc.size = capacity;
        desc.usage = rhi::BufferUsage::Vertex;
        desc.memory = rhi::MemoryLocation::CpuToGpu;
        desc.label = u8"debug.vtx";
        if (m_device->CreateBuffer(desc, slot.buffer) != core::ErrorCode::Ok)
        {
            // Clearing the slot leaves a null buffer and no capacity, so the next upload tries to
            // create one again.
            slot = VertexBuffer{};
            return false;
        }
        slot.capacity = capacity;
    }
    if (void* mapped = slot.buffer->Map())
    {
        std::memcpy(mapped, data, bytes);
        slot.buffer->Unmap();
    }
    return true;
}

// Gives up all five pipelines of a set. Retiring is for pipelines that recorded or pending draws
// may still use; immediate destruction is for those that the GPU has finished with or has not yet
// seen.
void DebugDrawPass::ReleaseSet(PipelineSet& set, bool retire)
{
    rhi::RenderPipeline** const pipelines[] = {&set.lines, &set.overlayLines, &set.triangles, &set.overlayTriangles,
                                               &set.grid};
    for (rhi::RenderPipeline** pipeline : pipelines)
    {
        if (retire)
            m_retired.Retire(*pipeline, m_framesInFlight + 1);
        else
            m_device->DestroyRenderPipeline(*pipeline);
    }
    // The null lines pointer left by this reset is what marks a set as free in EnsurePipelines.
    set = PipelineSet{};
}

// Looks for a set with both formats and the current shader version, then for a stale set with the
// same formats, then for a free one, and finally evicts the first. Returns null when the geometry
// shaders or one of the four geometry pipelines are unavailable, leaving the set free so that a
// later call tries again.
DebugDrawPass::PipelineSet* DebugDrawPass::EnsurePipelines(rhi::TextureFormat colorFormat,
                                                           rhi::TextureFormat depthFormat, u32 frameIndex)
{
    // A reload of either shader changes the sum, so one number covers both.
    u64 const version = m_shaders->Version(u8"debug_geom") + m_shaders->Version(u8"debug_grid");
    PipelineSet* set = nullptr;
    for (PipelineSet& candidate : m_sets)
    {
        if (candidate.lines != nullptr && candidate.colorFormat == colorFormat && candidate.depthFormat == depthFormat)
        {
            if (candidate.version == version)
                return &candidate;
            set = &candidate;
            // The device was waited on after the reload.
            ReleaseSet(*set, false);
            break;
        }
    }
    if (set == nullptr)
    {
        for (PipelineSet& candidate : m_sets)
        {
            if (candidate.lines == nullptr)
            {
                set = &candidate;
                break;
            }
        }
    }
    if (set == nullptr)
    {
        // Passes declared earlier this frame, and frames in flight, may still draw with it.
        set = &m_sets[0];
        ReleaseSet(*set, true);
    }
    rhi::ShaderModule* vertex = m_shaders->GetVariant(u8"debug_geom", shaders::ShaderStage::Vertex, 0);
    rhi::ShaderModule* pixel = m_shaders->GetVariant(u8"debug_geom", shaders::ShaderStage::Fragment, 0);
    if (vertex == nullptr || pixel == nullptr)
        return nullptr;

    // Ordinary alpha blending for colour. Alpha uses a source factor of One so that coverage
    // builds up: 0.5 drawn over 0.5 gives 0.5 + 0.5 x 0.5 = 0.75.
    rhi::BlendState const blend{
        rhi::BlendComponent{rhi::BlendFactor::SrcAlpha, rhi::BlendFactor::OneMinusSrcAlpha, rhi::BlendOperation::Add},
        rhi::BlendComponent{rhi::BlendFactor::One, rhi::BlendFactor::OneMinusSrcAlpha, rhi::BlendOperation::Add}};
    rhi::ColorTargetState target;
    target.format = colorFormat;
    target.blend = blend;
    // These offsets mirror DebugVertex: three floats of position take 12 bytes, then comes the
    // colour as four bytes that the shader reads as 0..1.
    rhi::VertexAttribute const attributes[] = {{rhi::VertexFormat::Float32x3, 0, 0},
                                               {rhi::VertexFormat::Unorm8x4, 12, 1}};
    rhi::VertexBufferLayout const layout{sizeof(DebugVertex), rhi::VertexStepMode::Vertex, {attributes, 2}};
    // Depth is tested but not written, which the read-only depth target in DeclareGeometry
    // requires. Debug shapes therefore do not hide one another through depth.
    rhi::DepthStencilState depth;
    depth.format = depthFormat;
    depth.depthTestEnabled = true;
    depth.depthWriteEnabled = false;

    rhi::RenderPipelineDesc desc;
    desc.layout = m_geometryLayout;
    desc.vertexModule = vertex;
    desc.vertexBuffers = {&layout, 1};
    desc.fragment = rhi::FragmentState{pixel, {}, {&target, 1}};
    desc.label = u8"debug.geom";
    struct Variant
    {
        rhi::RenderPipeline** pipeline;
        rhi::PrimitiveTopology topology;
        rhi::CompareFunction compare;
    };
    // GreaterEqual lets a fragment pass when its depth is at least the stored one, so larger depth
    // means nearer here. The overlay variants use Always and show through the scene.
    Variant const variants[] = {
        {&set->lines, rhi::PrimitiveTopology::LineList, rhi::CompareFunction::GreaterEqual},
        {&set->overlayLines, rhi::PrimitiveTopology::LineList, rhi::CompareFunction::Always},
        {&set->triangles, rhi::PrimitiveTopology::TriangleList, rhi::CompareFunction::GreaterEqual},
        {&set->overlayTriangles, rhi::PrimitiveTopology::TriangleList, rhi::CompareFunction::Always}};
    for (Variant const& variant : variants)
    {
        desc.primitive.topology = variant.topology;
        depth.depthCompare = variant.compare;
        desc.depthStencil = depth;
        if (m_device->CreateRenderPipeline(desc, *variant.pipeline) != core::ErrorCode::Ok)
        {
            *variant.pipeline = nullptr;
            // Destroying at once is fine here, since these pipelines were made in this call and no
            // pass has used them.
            ReleaseSet(*set, false);
            return nullptr;
        }
    }
    // The grid may fail alone; it is then not drawn.
    rhi::ShaderModule* gridVertex = m_shaders->GetVariant(u8"debug_grid", shaders::ShaderStage::Vertex, 0);
    rhi::ShaderModule* gridPixel = m_shaders->GetVariant(u8"debug_grid", shaders::ShaderStage::Fragment, 0);
    if (gridVertex != nullptr && gridPixel != nullptr)
    {
        // No vertex buffer is described: the grid's six vertices come from the shader alone.
        rhi::RenderPipelineDesc grid;
        grid.layout = m_gridLayout;
        grid.vertexModule = gridVertex;
        grid.fragment = rhi::FragmentState{gridPixel, {}, {&target, 1}};
        grid.primitive.topology = rhi::PrimitiveTopology::TriangleList;
        depth.depthCompare = rhi::CompareFunction::GreaterEqual;
        grid.depthStencil = depth;
        grid.label = u8"debug.grid";
        if (m_device->CreateRenderPipeline(grid, set->grid) != core::ErrorCode::Ok)
            set->grid = nullptr;
    }
    set->colorFormat = colorFormat;
    set->depthFormat = depthFormat;
    // Stored even when the grid pipeline failed, so the grid is not attempted again for this set
    // until a shader version changes or the set is replaced.
    set->version = version;
    (void)frameIndex;
    return set;
}

// Gathers, uploads and declares within the call. The pass captures copies and GPU handles, not the
// lists, so the lists may change before the graph runs. Within a frame each view needs its own
// viewSlot: a second call with the same one would overwrite vertices that the first pass has yet
// to draw.
void DebugDrawPass::DeclareGeometry(RenderGraph& graph, RGHandle color, RGHandle depth, Float4x4 const& viewProjection,
                                    DebugDraw const* a, DebugDraw const* b, DebugDraw const* c,
                                    rhi::TextureFormat colorFormat, rhi::TextureFormat depthFormat,
                                    core::i32 viewportX, core::i32 viewportY, u32 viewportWidth, u32 viewportHeight,
                                    u32 frameIndex, u32 viewSlot)
{
    // Done before any early return, so retired pipelines keep ageing even when there is nothing to
    // draw.
    m_retired.Tick(*m_device, AgingFrame(graph));
    DebugDraw const* const lists[3] = {a, b, c};
    DebugGeometryGroups const groups = GatherDebugGeometry(lists, m_vertices);
    u32 first[4];
    u32 count[4];
    std::memcpy(first, groups.first, sizeof(first));
    std::memcpy(count, groups.count, sizeof(count));
    debug::GridPlaneDesc const* gridPlane = nullptr;
    // Runs through indices 2, 1, 0 and stops at the first plane found, so the plane of c wins over
    // that of b, and b's over a's.
    for (u32 i = 3; i-- > 0 && gridPlane == nullptr;)
    {
        if (lists[i] != nullptr)
            gridPlane = lists[i]->GridPlane();
    }
    if (m_vertices.IsEmpty() && gridPlane == nullptr)
        return;
    rhi::Buffer* buffer = nullptr;
    // A grid needs no vertices, so with only a plane present the buffer stays null and the pass
    // draws just the grid.
    if (!m_vertices.IsEmpty())
    {
        VertexBuffer* slot = BufferFor(m_geometryBuffers, m_extraGeometryBuffers, viewSlot, frameIndex);
        // The upload happens at declaration because the scratch array is refilled by the next
        // call, possibly before this pass executes.
        if (slot == nullptr || !Upload(*slot, m_vertices.Data(), m_vertices.Size() * sizeof(DebugVertex)))
            return;
        buffer = slot->buffer;
    }
    PipelineSet* set = EnsurePipelines(colorFormat, depthFormat, frameIndex);
    if (set == nullptr)
        return;
    // Indexed by the group number from GatherDebugGeometry, so the order has to match there.
    rhi::RenderPipeline* const pipelines[4] = {set->lines, set->overlayLines, set->triangles, set->overlayTriangles};
    rhi::RenderPipeline* const grid = gridPlane != nullptr ? set->grid : nullptr;
    struct GridPush
    {
        Float4x4 viewProjection;
        debug::GridPlaneDesc plane;
    } gridPush{viewProjection, gridPlane != nullptr ? *gridPlane : debug::GridPlaneDesc{}};
    static_assert(sizeof(GridPush) == kGridPushBytes);

    rendergraph::RenderGraphPass* pass = graph.AddPass(u8"debug.geom", RGPassType::Render);
    if (pass == nullptr)
        return;
    // Load keeps the image already in the colour target, which the debug shapes are blended over.
    PassBuilder(*pass)
        .SetColorTarget(0, color, rhi::LoadOp::Load, rhi::StoreOp::Store)
        .SetReadOnlyDepthTarget(depth)
        .SetViewport(viewportX, viewportY, viewportWidth, viewportHeight)
        .NeverCull()
        .SetExecute(
            [buffer, pipelines, grid, gridPush, first, count](rhi::RenderPassEncoder& encoder)
            {
                // The grid goes first so that lines and triangles blend on top of it.
                if (grid != nullptr)
                {
                    encoder.SetPipeline(grid);
                    encoder.SetPushConstants(rhi::ShaderStage::Vertex | rhi::ShaderStage::Fragment, 0,
                                             sizeof(gridPush), &gridPush);
                    encoder.Draw(6, 1, 0, 0);
                }
                if (buffer == nullptr)
                    return;
                encoder.SetVertexBuffer(0, buffer, 0);
                for (u32 group = 0; group < 4; ++group)
                {
                    if (count[group] == 0)
                        continue;
                    encoder.SetPipeline(pipelines[group]);
                    // The matrix is pushed for each group after its pipeline is set, since the
                    // grid pipeline uses a different layout. It is filled in even when there is no
                    // plane.
                    encoder.SetPushConstants(rhi::ShaderStage::Vertex, 0, kGeometryPushBytes,
                                             &gridPush.viewProjection);
                    // The group's start is passed as the first vertex, so one buffer binding
                    // serves all four groups.
                    encoder.Draw(count[group], 1, first[group], 0);
                }
            });
}

// Keeps a single pipeline rather than a set per format, so views that alternate between colour
// formats cause a rebuild at each change. Returns null when a shader is missing or creation fails,
// and the screen pass is then left out.
rhi::RenderPipeline* DebugDrawPass::EnsureScreenPipeline(rhi::TextureFormat colorFormat, u32 frameIndex)
{
    (void)frameIndex;
    u64 const version = m_shaders->Version(u8"debug_screen");
    if (m_screenPipeline != nullptr && m_screenFormat == colorFormat && m_screenVersion == version)
        return m_screenPipeline;
    rhi::ShaderModule* vertex = m_shaders->GetVariant(u8"debug_screen", shaders::ShaderStage::Vertex, 0);
    rhi::ShaderModule* pixel = m_shaders->GetVariant(u8"debug_screen", shaders::ShaderStage::Fragment, 0);
    if (vertex == nullptr || pixel == nullptr)
        return nullptr;
    // An equal format means that the shader version changed, and the old pipeline is destroyed at
    // once, as EnsurePipelines does after a reload. With a different format, passes already
    // declared may still use the old one, so it is retired.
    if (m_screenPipeline != nullptr && m_screenFormat == colorFormat)
        m_device->DestroyRenderPipeline(m_screenPipeline);
    else
        m_retired.Retire(m_screenPipeline, m_framesInFlight + 1);
    m_screenFormat = rhi::TextureFormat::Undefined;

    rhi::ColorTargetState target;
    target.format = colorFormat;
    target.blend = rhi::BlendState{
        rhi::BlendComponent{rhi::BlendFactor::SrcAlpha, rhi::BlendFactor::OneMinusSrcAlpha, rhi::BlendOperation::Add},
        rhi::BlendComponent{rhi::BlendFactor::One, rhi::BlendFactor::OneMinusSrcAlpha, rhi::BlendOperation::Add}};
    // These offsets mirror DebugTextVertex: position at 0, texture coordinates after 12 bytes,
    // packed colour after 20.
    rhi::VertexAttribute const attributes[] = {{rhi::VertexFormat::Float32x3, 0, 0},
                                               {rhi::VertexFormat::Float32x2, 12, 1},
                                               {rhi::VertexFormat::Unorm8x4, 20, 2}};
    rhi::VertexBufferLayout const layout{sizeof(DebugTextVertex), rhi::VertexStepMode::Vertex, {attributes, 3}};
    // No depth state is set, matching a pass without a depth target: screen quads cover the scene
    // and each other purely in draw order.
    rhi::RenderPipelineDesc desc;
    desc.layout = m_screenLayout;
    desc.vertexModule = vertex;
    desc.vertexBuffers = {&layout, 1};
    desc.fragment = rhi::FragmentState{pixel, {}, {&target, 1}};
    desc.primitive.topology = rhi::PrimitiveTopology::TriangleList;
    desc.label = u8"debug.screen";
    if (m_device->CreateRenderPipeline(desc, m_screenPipeline) != core::ErrorCode::Ok)
    {
        m_screenPipeline = nullptr;
        return nullptr;
    }
    m_screenFormat = colorFormat;
    m_screenVersion = version;
    return m_screenPipeline;
}

// Follows the same steps as DeclareGeometry, including the rule of one viewSlot per view and
// frame, but with its own buffers. The view projection is applied here on the CPU to place the 3D
// labels, so the shader receives pixel positions for everything.
void DebugDrawPass::DeclareScreen(RenderGraph& graph, RGHandle color, Float4x4 const& viewProjection,
                                  DebugDraw const* a, DebugDraw const* b, DebugDraw const* c,
                                  rhi::TextureFormat colorFormat, core::i32 viewportX, core::i32 viewportY,
                                  u32 viewportWidth, u32 viewportHeight, u32 frameIndex, u32 viewSlot)
{
    m_retired.Tick(*m_device, AgingFrame(graph));
    // BuildScreenQuads appends, so without this the previous call's quads would be drawn again.
    m_textVertices.Clear();
    // The list order is the layering: quads of b cover those of a, and c's cover both.
    for (DebugDraw const* list : {a, b, c})
    {
        if (list != nullptr)
            BuildScreenQuads(*list, viewProjection, viewportWidth, viewportHeight, m_textVertices);
    }
    if (m_textVertices.IsEmpty())
        return;
    VertexBuffer* slot = BufferFor(m_screenBuffers, m_extraScreenBuffers, viewSlot, frameIndex);
    if (slot == nullptr || !Upload(*slot, m_textVertices.Data(), m_textVertices.Size() * sizeof(DebugTextVertex)))
        return;
    rhi::RenderPipeline* const pipeline = EnsureScreenPipeline(colorFormat, frameIndex);
    if (pipeline == nullptr)
        return;
    rhi::Buffer* const buffer = slot->buffer;
    rhi::BindGroup* const font = m_fontGroup;
    u32 const vertexCount = u32(m_textVertices.Size());
    // Reciprocals for scaling pixel positions in the vertex shader: a width of 1280 gives
    // 0.00078125. A size of zero is treated as 1 to avoid dividing by zero.
    f32 const push[4] = {1.0f / f32(viewportWidth > 0 ? viewportWidth : 1),
                         1.0f / f32(viewportHeight > 0 ? viewportHeight : 1), 0.0f, 0.0f};
    rendergraph::RenderGraphPass* pass = graph.AddPass(u8"debug.screen", RGPassType::Render);
    if (pass == nullptr)
        return;
    struct ScreenPush
    {
        f32 values[4];
    } const screenPush{{push[0], push[1], push[2], push[3]}};
    // The callback holds plain pointers to the pipeline, buffer and font group, so these must
    // outlive the graph's execution; that is why replaced pipelines are retired.
    PassBuilder(*pass)
        .SetColorTarget(0, color, rhi::LoadOp::Load, rhi::StoreOp::Store)
        .SetViewport(viewportX, viewportY, viewportWidth, viewportHeight)
        .NeverCull()
        .SetExecute(
            [pipeline, font, buffer, vertexCount, screenPush](rhi::RenderPassEncoder& encoder)
            {
                encoder.SetPipeline(pipeline);
                encoder.SetBindGroup(0, font, {});
                encoder.SetVertexBuffer(0, buffer, 0);
                encoder.SetPushConstants(rhi::ShaderStage::Vertex, 0, kScreenPushBytes, screenPush.values);
                encoder.Draw(vertexCount, 1, 0, 0);
            });
}

// Releases objects immediately, without retiring them, so the GPU must have finished with all of
// them before the call.
void DebugDrawPass::Shutdown()
{
    if (m_device == nullptr)
        return;
    for (VertexBuffer& slot : m_geometryBuffers)
        m_device->DestroyBuffer(slot.buffer);
    for (VertexBuffer& slot : m_screenBuffers)
        m_device->DestroyBuffer(slot.buffer);
    // The buffers are destroyed before the maps are cleared, as the entries hold the pointers
    // needed to release them.
    for (auto& entry : m_extraGeometryBuffers)
        m_device->DestroyBuffer(entry.value.buffer);
    for (auto& entry : m_extraScreenBuffers)
        m_device->DestroyBuffer(entry.value.buffer);
    m_extraGeometryBuffers.Clear();
    m_extraScreenBuffers.Clear();
    for (PipelineSet& set : m_sets)
        ReleaseSet(set, false);
    m_device->DestroyRenderPipeline(m_screenPipeline);
    // Also destroys pipelines still waiting in the retire queue, whatever their remaining age.
    m_retired.DestroyAll(*m_device);
    // Users go before what they use: the bind group before its view and sampler, the view before
    // its texture, and the layouts last.
    m_device->DestroyBindGroup(m_fontGroup);
    m_device->DestroyTextureView(m_fontView);
    m_device->DestroyTexture(m_fontTexture);
    m_device->DestroySampler(m_fontSampler);
    m_device->DestroyPipelineLayout(m_geometryLayout);
    m_device->DestroyPipelineLayout(m_gridLayout);
    m_device->DestroyPipelineLayout(m_screenLayout);
    m_device->DestroyBindGroupLayout(m_fontLayout);
}

} // namespace foundation::render
