/*
 * Turns image draws into textured triangles in the batch. Most draws pick the image's texture
 * slot, append vertices in local space with texture coordinates divided by the image size, then
 * run TransformVertices over what they added. The slot comes first because changing it flushes the
 * pending indices under the old one. A snapped draw works out device coordinates itself and skips
 * the transform, while a premultiplied draw writes its own Composite command instead of leaving
 * indices for a later flush.
 */
#include "Foundation/Vg/Context.h"
#include "Foundation/Vg/ContextGeometry.h"

#include <initializer_list>

namespace foundation::vg
{

namespace
{

// An image without pixels would divide texture coordinates by zero.
bool IsDrawable(image::ImageData const* image) noexcept
{
    return image != nullptr && image->Width() != 0 && image->Height() != 0;
}

using detail::HasArea;
Rectangle WholeImage(image::ImageData const& image) noexcept
{
    return {0.0f, 0.0f, f32(image.Width()), f32(image.Height())};
}

using detail::AllZero;
} // namespace

// Returns false and leaves the texture slot alone when the image is null or has no pixels.
// Repeated draws of one image keep the slot, so no flush comes between them and they can share a
// command.
bool VGContext::BindImage(image::ImageData const* image)
{
    if (!IsDrawable(image))
        return false;
    SetupForTextureDraw(GetOrAddTexture(image));
    return true;
}

// Takes src in image pixels and needs a non-zero image size. A src of {16, 0, 16, 32} in a 64 by
// 32 image gives u from 0.25 to 0.5 and v from 0 to 1. A dest without area appends nothing.
// Neither opacity nor the transform is applied here; both are the caller's part.
void VGContext::EmitTexturedQuad(Rectangle dest, Rectangle src, u32 imageWidth, u32 imageHeight, Color color)
{
    if (!HasArea(dest))
        return;
    f32 const w = f32(imageWidth);
    f32 const h = f32(imageHeight);
    f32 const u0 = src.x / w;
    f32 const v0 = src.y / h;
    f32 const u1 = (src.x + src.width) / w;
    f32 const v1 = (src.y + src.height) / h;
    // Read before the pushes, since indices count from the start of the shared vertex array, not
    // from this quad.
    u32 const base = u32(m_batch.m_vertices.Size());
    m_batch.m_vertices.PushBack({{dest.x, dest.y}, {u0, v0}, color, 1.0f, {}});
    m_batch.m_vertices.PushBack({{dest.x + dest.width, dest.y}, {u1, v0}, color, 1.0f, {}});
    m_batch.m_vertices.PushBack({{dest.x + dest.width, dest.y + dest.height}, {u1, v1}, color, 1.0f, {}});
    m_batch.m_vertices.PushBack({{dest.x, dest.y + dest.height}, {u0, v1}, color, 1.0f, {}});
    // Two triangles meet on the diagonal from corner 0 to corner 2; with base 8 the indices are 8
    // 9 10 and 8 10 11.
    for (u32 const index : {0u, 1u, 2u, 0u, 2u, 3u})
        m_batch.m_indices.PushBack(base + index);
}

void VGContext::DrawImage(image::ImageData const* image, Rectangle dest, Rectangle src, Color tint)
{
    if (!BindImage(image))
        return;
    usize const first = m_batch.m_vertices.Size();
    EmitTexturedQuad(dest, src, image->Width(), image->Height(), ApplyOpacity(tint));
    TransformVertices(first);
}

void VGContext::DrawImage(image::ImageData const* image, Float2 position)
{
    DrawImage(image, position, Color::White);
}

// One image pixel covers one local unit. The image is tested here as well because WholeImage
// dereferences it before the full overload can look at it.
void VGContext::DrawImage(image::ImageData const* image, Float2 position, Color tint)
{
    if (!IsDrawable(image))
        return;
    Rectangle const whole = WholeImage(*image);
    DrawImage(image, {position.x, position.y, whole.width, whole.height}, whole, tint);
}

void VGContext::DrawImage(image::ImageData const* image, Rectangle dest)
{
    if (!IsDrawable(image))
        return;
    DrawImage(image, dest, WholeImage(*image), Color::White);
}

// Falls back to the ordinary draw when the context does not snap.
void VGContext::DrawImageSnapped(image::ImageData const* image, Rectangle dest, Rectangle src, Color tint)
{
    if (!SnapsToPixels())
    {
        DrawImage(image, dest, src, tint);
        return;
    }
    if (!BindImage(image))
        return;
    Rectangle const d = DeviceBounds(dest);
    // The four edges are rounded, not the origin and size, so two images that share an edge still
    // share it afterwards. Edges at 0.4 and 10.6 become 0 and 11. Edges at 2.1 and 2.4 both become
    // 2, and the quad is then dropped for having no width.
    f32 const left = core::Round(d.x);
    f32 const top = core::Round(d.y);
    f32 const right = core::Round(d.x + d.width);
    f32 const bottom = core::Round(d.y + d.height);
    // Already in device pixels: not transformed again.
    EmitTexturedQuad({left, top, right - left, bottom - top}, src, image->Width(), image->Height(), ApplyOpacity(tint));
}

void VGContext::DrawImagePremultiplied(image::ImageData const* image, Rectangle dest, Rectangle src, float opacity)
{
    DrawImagePremultiplied(image, dest, src, Color{1.0f, 1.0f, 1.0f, opacity});
}

// The draw gets a Composite command of its own, joined to the previous command when nothing but
// the index range differs between them. The context's current texture slot and draw mode stay as
// they were.
void VGContext::DrawImagePremultiplied(image::ImageData const* image, Rectangle dest, Rectangle src, Color tint)
{
    if (!IsDrawable(image) || !HasArea(dest))
        return;
    float const* m = m_state.transform.m;
    f32 const sx = m[0];
    f32 const sy = m[5];
    // Snaps only when the drawn size is within one pixel of the source size on both axes. With a
    // scale of 2, a dest width of 49.8 covers 99.6 pixels, close enough to a src width of 100, and
    // is set to 50. The 1e-4 limits keep the divisions below away from zero.
    if (SnapsToPixels() && core::Abs(sx) > 1e-4f && core::Abs(sy) > 1e-4f &&
        core::Abs(dest.width * core::Abs(sx) - src.width) < 1.0f &&
        core::Abs(dest.height * core::Abs(sy) - src.height) < 1.0f)
    {
        // One source pixel per device pixel, on whole device pixels.
        Float2 const d = TransformPoint({dest.x, dest.y});
        // The rounding step is measured in device pixels, so dividing by the signed scale turns it
        // into local units. If the corner lands at 10.3 with a scale of 2, dest.x moves by -0.15
        // and the corner then lands on 10.
        dest.x += (core::Round(d.x) - d.x) / sx;
        dest.y += (core::Round(d.y) - d.y) / sy;
        dest.width = src.width / core::Abs(sx);
        dest.height = src.height / core::Abs(sy);
    }
    // Indices still pending belong to the earlier state and must become a command before this
    // quad's indices follow them.
    FlushCurrentCommand();
    u32 const start = u32(m_batch.m_indices.Size());
    usize const first = m_batch.m_vertices.Size();
    EmitTexturedQuad(dest, src, image->Width(), image->Height(), ApplyOpacity(tint));
    TransformVertices(first);
    u32 const end = u32(m_batch.m_indices.Size());
    // Moves the pending start past this quad; otherwise the next flush would cover the same
    // indices a second time.
    m_commandStart = end;
    if (end == start)
        return;

    VGCommand command = MakeCommand(start, end - start);
    command.texture = GetOrAddTexture(image);
    command.drawMode = VGDrawMode::Composite;
    command.spread = VGGradientSpread::Pad;
    // Joining needs adjoining index ranges and matching state. If the last command covers indices
    // 12 to 17 and this quad starts at 18, its count grows from 6 to 12. The test on
    // compositeLayer keeps image quads apart from layer composites.
    if (!m_batch.m_commands.IsEmpty())
    {
        VGCommand& last = m_batch.m_commands.Back();
        if (last.first + last.count == start && last.drawMode == VGDrawMode::Composite && last.compositeLayer < 0 &&
            !last.compositeBlurred && last.texture == command.texture && last.clipMode == command.clipMode &&
            last.clipRect == command.clipRect && last.scissorWithStencil == command.scissorWithStencil &&
            last.stencilRef == command.stencilRef && last.blendMode == command.blendMode && last.layer == command.layer)
        {
            last.count += end - start;
            return;
        }
    }
    m_batch.m_commands.PushBack(command);
}

// With all radii zero the shape is a plain quad, so no path is built or tessellated.
void VGContext::DrawImageRounded(image::ImageData const* image, Rectangle dest, Rectangle src, CornerRadii radii,
                                 Color tint)
{
    if (!IsDrawable(image) || !HasArea(dest))
        return;
    if (AllZero(radii))
    {
        DrawImage(image, dest, src, tint);
        return;
    }
    PathBuilder builder;
    ShapeBuilder::BuildRoundedRect(dest, radii, builder);
    FillConvexPathWithImage(builder.ToPath(), image, dest, src, tint);
}

// The path and dest must be in the same local space, because texture coordinates are worked out
// from vertex positions after tessellation. An image that cannot be bound leaves slot 0, the white
// image, and the path is filled with the flat tint.
void VGContext::FillConvexPathWithImage(Path const& path, image::ImageData const* image, Rectangle dest, Rectangle src,
                                        Color tint)
{
    bool const textured = BindImage(image);
    if (!textured)
        SetupForTextureDraw(0);
    usize const first = m_batch.m_vertices.Size();
    FillTessellator::Tessellate(path, FillRule::NonZero, ApplyOpacity(tint), true, m_batch.m_vertices,
                                m_batch.m_indices, GetScaledTolerance(), GetScaledFringe());
    if (textured)
    {
        f32 const w = f32(image->Width());
        f32 const h = f32(image->Height());
        Float2 const uvMin{src.x / w, src.y / h};
        Float2 const uvMax{(src.x + src.width) / w, (src.y + src.height) / h};
        // A src with negative width or height mirrors the image and makes uvMin larger than uvMax,
        // so the bounds are sorted before they are used for clamping.
        Float2 const low{core::Min(uvMin.x, uvMax.x), core::Min(uvMin.y, uvMax.y)};
        Float2 const high{core::Max(uvMin.x, uvMax.x), core::Max(uvMin.y, uvMax.y)};
        for (usize i = first; i < m_batch.m_vertices.Size(); ++i)
        {
            Float2 const p = m_batch.m_vertices[i].position;
            // A zero-size destination maps every point to the source origin.
            f32 const tx = dest.width != 0.0f ? (p.x - dest.x) / dest.width : 0.0f;
            f32 const ty = dest.height != 0.0f ? (p.y - dest.y) / dest.height : 0.0f;
            // Maps the position's fraction of dest onto the source range. With dest.x 10 and width
            // 100, a point at 60 gives 0.5, which lands at 0.5 in a range from 0.25 to 0.75.
            Float2 const uv{tx * (uvMax.x - uvMin.x) + uvMin.x, ty * (uvMax.y - uvMin.y) + uvMin.y};
            // The fringe outside dest repeats the border texels.
            m_batch.m_vertices[i].uv = {core::Clamp(uv.x, low.x, high.x), core::Clamp(uv.y, low.y, high.y)};
        }
    }
    // Must come after the loop above, which compares positions with the untransformed dest.
    TransformVertices(first);
}

// Corners keep their slice size, with one source pixel to one local unit, edges stretch along one
// axis and the centre along both. With left and right of 10, a 30 pixel wide source drawn 100 wide
// stretches its middle 10 pixels over 80.
void VGContext::DrawNineSlice(image::ImageData const* image, Rectangle dest, Rectangle src, NineSlice slice, Color tint)
{
    if (!BindImage(image))
        return;
    usize const first = m_batch.m_vertices.Size();
    // Applied once for all nine pieces, since EmitTexturedQuad takes the colour as it is.
    tint = ApplyOpacity(tint);
    f32 const l = slice.left;
    f32 const t = slice.top;
    f32 const r = slice.right;
    f32 const b = slice.bottom;
    // Inner edges of the destination and of the source.
    f32 const dx0 = dest.x + l;
    f32 const dy0 = dest.y + t;
    f32 const dx1 = dest.x + dest.width - r;
    f32 const dy1 = dest.y + dest.height - b;
    f32 const sx0 = src.x + l;
    f32 const sy0 = src.y + t;
    f32 const sx1 = src.x + src.width - r;
    f32 const sy1 = src.y + src.height - b;
    struct Piece
    {
        Rectangle dest;
        Rectangle src;
    };
    // Rows run from top to bottom. A piece whose width or height comes out zero or negative, such
    // as an edge with a zero slice, adds no vertices.
    Piece const pieces[9] = {
        {{dest.x, dest.y, l, t}, {src.x, src.y, l, t}},
        {{dx0, dest.y, dx1 - dx0, t}, {sx0, src.y, sx1 - sx0, t}},
        {{dx1, dest.y, r, t}, {sx1, src.y, r, t}},
        {{dest.x, dy0, l, dy1 - dy0}, {src.x, sy0, l, sy1 - sy0}},
        {{dx0, dy0, dx1 - dx0, dy1 - dy0}, {sx0, sy0, sx1 - sx0, sy1 - sy0}},
        {{dx1, dy0, r, dy1 - dy0}, {sx1, sy0, r, sy1 - sy0}},
        {{dest.x, dy1, l, b}, {src.x, sy1, l, b}},
        {{dx0, dy1, dx1 - dx0, b}, {sx0, sy1, sx1 - sx0, b}},
        {{dx1, dy1, r, b}, {sx1, sy1, r, b}},
    };
    for (Piece const& piece : pieces)
        EmitTexturedQuad(piece.dest, piece.src, image->Width(), image->Height(), tint);
    TransformVertices(first);
}

} // namespace foundation::vg
