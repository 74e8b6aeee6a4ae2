// The image widget.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/ImageDrawable.h"
#include "Foundation/Gui/Widgets/Image.h"
#include "Foundation/Vg/Context.h"
#include "Foundation/Vg/Path.h"
#include "Foundation/Vg/Shapes.h"

namespace foundation::gui
{

namespace
{
// Shows a picture that is either set directly or looked up from a source name on first need.
// LoadSource does the lookup and is called from measuring, layout, drawing and the const size
// queries, so it may run many times until it succeeds. MeasureContent derives a size from the
// picture's proportions, DrawnBounds turns fit and position into a rectangle, and OnDraw clips and
// paints it. The setters record state and ask for a redraw, and those that change the picture ask
// for layout too.
constexpr f32 kUnbounded = 1e29f;

// Indexed by the numeric value of ObjectFit in both directions, so the order here must follow the
// enum.
char8_t const* const kFitNames[] = {u8"fill", u8"contain", u8"cover", u8"none", u8"scale-down"};

bool EndsWithText(core::StringView text, char8_t const* suffix)
{
    core::StringView const tail(suffix);
    // The size test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the suffix.
    return text.Size() >= tail.Size() && text.SubStr(text.Size() - tail.Size(), tail.Size()) == tail;
}

core::String AxisName(ObjectPositionAxis axis)
{
    // A nonzero offset takes precedence, and the fraction is then left out of the text.
    if (axis.offset != 0.0f)
        return core::Format(u8"{}px", axis.offset);
    return core::Format(u8"{}%", axis.fraction * 100.0f);
}
} // namespace

Image::Image()
{
    SetTag(u8"image");
}

Image::~Image() = default;

core::TypeInfo const& Image::StaticType()
{
    // Built once, on the first call; the reference returned stays valid because the data is
    // static.
    static core::TypeData const data = []
    {
        core::TypeBuilder<Image> builder("Image", "rtti::gui", &UIWidget::StaticType());
        builder.Attribute("accessRole", core::String(u8"image"));
        builder.creator = core::TypeBuilder<Image>::Creator();
        builder.AccessorProperty<&Image::GetSource, &Image::SetSource>("src").PropAttribute("css", core::String(u8"src"));
        builder.AccessorProperty<&Image::GetFitName, &Image::SetFitName>("objectFit")
            .PropAttribute("css", core::String(u8"object-fit"));
        builder.AccessorProperty<&Image::GetObjectPositionName, &Image::SetObjectPositionName>("objectPosition")
            .PropAttribute("css", core::String(u8"object-position"));
        builder.AccessorProperty<&Image::GetImageColor, &Image::SetImageColor>("imageColor")
            .PropAttribute("css", core::String(u8"image-color"));
        builder.Method<&ElementCast<Image>, Image, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

void Image::SetDrawable(core::RefPtr<Drawable> drawable)
{
    m_source = core::String();
    // Marks the lookup as done, so LoadSource returns early and does not replace the drawable
    // given here.
    m_resolved = true;
    m_drawable = std::move(drawable);
    RequestLayout();
    Invalidate();
}

void Image::SetSource(core::String const& source)
{
    // Setting the same name again keeps the loaded picture and costs no layout.
    if (m_source == source)
        return;
    m_source = source;
    m_resolved = false;
    m_drawable = nullptr;
    RequestLayout();
    Invalidate();
}

void Image::SetFit(ObjectFit fit)
{
    m_fit = fit;
    // A redraw is enough: MeasureContent does not look at the fit.
    Invalidate();
}

void Image::SetFitName(core::String const& name)
{
    core::StringView const text = core::Trim(name);
    ObjectFit fit = ObjectFit::Fill;
    // Starts at 1 because Fill is already the result when no name matches.
    for (u8 i = 1; i < 5; ++i)
    {
        if (text == core::StringView(kFitNames[i]))
            fit = static_cast<ObjectFit>(i);
    }
    SetFit(fit);
}

core::String Image::GetFitName() const
{
    u8 const index = static_cast<u8>(m_fit);
    // A value cast from outside the enum's range reads as "fill" instead of indexing past the
    // table.
    return core::String(kFitNames[index < 5 ? index : 0]);
}

void Image::SetObjectPosition(ObjectPositionAxis x, ObjectPositionAxis y)
{
    m_positionX = x;
    m_positionY = y;
    Invalidate();
}

f32 Image::ParseNumber(core::StringView text)
{
    usize begin = 0;
    usize end = text.Size();
    auto const blank = [](char8_t c) { return c == u8' ' || c == u8'\t' || c == u8'\r' || c == u8'\n'; };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    if (begin == end)
        return 0.0f;
    char const* const first = reinterpret_cast<char const*>(text.Data()) + begin;
    f64 value = 0.0;
    if (!core::detail::FloatFromChars(first, first + (end - begin), value))
        return 0.0f;
    return static_cast<f32>(value);
}

void Image::SetObjectPositionName(core::String const& text)
{
    ObjectPositionAxis x;
    ObjectPositionAxis y;
    bool xGiven = false;
    bool yGiven = false;
    core::StringView rest = core::Trim(text);
    while (!rest.IsEmpty())
    {
        usize space = 0;
        while (space < rest.Size() && rest[space] != u8' ')
            ++space;
        core::StringView const token = rest.SubStr(0, space);
        // Trimming the remainder swallows repeated spaces; when no space is left, the empty view
        // ends the loop.
        rest = space < rest.Size() ? core::Trim(rest.SubStr(space + 1, rest.Size() - space - 1)) : core::StringView();
        ObjectPositionAxis value;
        // These words name their own axis, so "top left" and "left top" give the same result.
        if (token == core::StringView(u8"left") || token == core::StringView(u8"right"))
        {
            x = ObjectPositionAxis{token == core::StringView(u8"left") ? 0.0f : 1.0f, 0.0f};
            xGiven = true;
            continue;
        }
        if (token == core::StringView(u8"top") || token == core::StringView(u8"bottom"))
        {
            y = ObjectPositionAxis{token == core::StringView(u8"top") ? 0.0f : 1.0f, 0.0f};
            yGiven = true;
            continue;
        }
        // The size tests require at least one character before the unit. A number without a unit
        // counts as pixels.
        if (token == core::StringView(u8"center"))
            value = ObjectPositionAxis{0.5f, 0.0f};
        else if (token.Size() >= 2 && EndsWithText(token, u8"%"))
            value = ObjectPositionAxis{ParseNumber(token.SubStr(0, token.Size() - 1)) / 100.0f, 0.0f};
        else if (token.Size() > 2 && EndsWithText(token, u8"px"))
            value = ObjectPositionAxis{0.0f, ParseNumber(token.SubStr(0, token.Size() - 2))};
        else
            value = ObjectPositionAxis{0.0f, ParseNumber(token)};
        // A value without an axis of its own goes to y only once x is known. "25% 10px" gives x
        // the fraction 0.25 and y the offset 10; "25%" alone leaves y at its default fraction of
        // 0.5.
        if (xGiven && !yGiven)
        {
            y = value;
            yGiven = true;
        }
        else
        {
            x = value;
            xGiven = true;
        }
    }
    SetObjectPosition(x, y);
}

core::String Image::GetObjectPositionName() const
{
    core::String const x = AxisName(m_positionX);
    core::String const y = AxisName(m_positionY);
    return core::Format(u8"{} {}", x, y);
}

void Image::SetImageColor(core::Color color)
{
    m_imageColor = color;
    Invalidate();
}

void Image::LoadSource() const
{
    if (m_resolved || m_source.IsEmpty())
        return;
    // The const queries reach this method, yet a finished lookup has to ask the widget for layout
    // and redraw.
    Image& self = const_cast<Image&>(*this);
    IResourceProvider* const provider = self.GetResourceProvider();
    // Returning with m_resolved still false means the lookup is tried again on the next call.
    if (provider == nullptr)
        return;
    m_drawable = PictureDrawable(*provider, m_source, RefCounted::MemoryAllocator());
    // A null result also counts as unresolved, so a picture that becomes available later is found
    // by a later measure, layout or draw.
    m_resolved = m_drawable.Get() != nullptr;
    if (m_resolved)
    {
        // The size may have been measured as zero until now. This happens once for each source,
        // since m_resolved stops the next call at the top.
        self.RequestLayout();
        self.Invalidate();
    }
}

core::Optional<core::Float2> Image::IntrinsicSize() const
{
    LoadSource();
    if (!m_drawable)
        return {};
    return m_drawable->IntrinsicSize();
}

core::Float2 Image::MeasureContent(core::Float2 available)
{
    core::Optional<core::Float2> const size = IntrinsicSize();
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes;
    // the divisions below need both sides positive.
    if (!size || !(size->x > 0.0f) || !(size->y > 0.0f))
        return core::Float2(0.0f, 0.0f);
    f32 const iw = size->x;
    f32 const ih = size->y;
    LayoutStyle const& layout = GetLayoutStyle();
    bool const widthFixed = available.x < kUnbounded && layout.width.unit != LayoutUnit::Auto;
    bool const heightFixed = available.y < kUnbounded && layout.height.unit != LayoutUnit::Auto;
    // One fixed side sets the other by the picture's proportions: a 200 by 100 picture given a
    // width of 50 gets a height of 25. With both sides fixed, or neither, the picture's own size
    // is returned.
    if (widthFixed && !heightFixed)
        return core::Float2(available.x, available.x * ih / iw);
    if (heightFixed && !widthFixed)
        return core::Float2(available.y * iw / ih, available.y);
    return core::Float2(iw, ih);
}

void Image::OnLayout()
{
    LoadSource();
    UIWidget::OnLayout();
}

Rect Image::DrawnBounds() const
{
    Rect const content = GetContentBounds();
    // Must come before the test of m_drawable, because this call may be the one that loads it.
    core::Optional<core::Float2> const size = IntrinsicSize();
    if (!m_drawable || m_fit == ObjectFit::Fill || !size || !(size->x > 0.0f) || !(size->y > 0.0f))
        return content;
    // For a 200 by 50 picture in a 100 by 100 box, sx is 0.5 and sy is 2. Contain then draws 100
    // by 25, Cover 400 by 100, and ScaleDown matches Contain but never enlarges.
    f32 const sx = content.width / size->x;
    f32 const sy = content.height / size->y;
    f32 s = 1.0f;
    switch (m_fit)
    {
    case ObjectFit::Contain: s = core::Min(sx, sy); break;
    case ObjectFit::Cover: s = core::Max(sx, sy); break;
    case ObjectFit::ScaleDown: s = core::Min(core::Min(sx, sy), 1.0f); break;
    case ObjectFit::None:
    case ObjectFit::Fill: break;
    }
    f32 const w = size->x * s;
    f32 const h = size->y * s;
    // The free space is negative when the picture is larger than the box, which still centres it:
    // at fraction 0.5 a width of 400 in a box of 100 starts 150 to the left of the content.
    return Rect(content.x + m_positionX.fraction * (content.width - w) + m_positionX.offset,
                content.y + m_positionY.fraction * (content.height - h) + m_positionY.offset, w, h);
}

void Image::OnDraw(DrawContext& ctx, Rect const& rect)
{
    (void)rect;
    LoadSource();
    if (!m_drawable)
        return;
    Rect const content = GetContentBounds();
    Rect const drawn = DrawnBounds();
    // The content clip is pushed only when the picture leaves the box, as it can with Cover, None
    // or an offset.
    bool const clip = drawn.x < content.x || drawn.y < content.y ||
                      drawn.x + drawn.width > content.x + content.width ||
                      drawn.y + drawn.height > content.y + content.height;
    vg::CornerRadii const radii = GetBox().radii;
    bool const rounded =
        radii.topLeft != 0.0f || radii.topRight != 0.0f || radii.bottomRight != 0.0f || radii.bottomLeft != 0.0f;
    if (rounded)
    {
        vg::PathBuilder builder;
        // The radii belong to the widget's outer box, so the path follows the local bounds and not
        // the content box.
        vg::ShapeBuilder::BuildRoundedRect(GetLocalBounds(), radii, builder);
        ctx.VG().PushClipPath(builder.ToPath());
    }
    if (clip)
        ctx.PushClip(content);
    core::Color const c = m_imageColor;
    if (c.r == 1.0f && c.g == 1.0f && c.b == 1.0f && c.a == 1.0f)
        m_drawable->Draw(ctx, drawn);
    else
        m_drawable->DrawTinted(ctx, drawn, c);
    // Clips are popped in the reverse order of the pushes, under the same two conditions.
    if (clip)
        ctx.PopClip();
    if (rounded)
        ctx.VG().PopClipPath();
}

} // namespace foundation::gui
