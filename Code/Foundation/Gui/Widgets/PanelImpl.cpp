// The panel, separator and spacer.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Widgets/Panel.h"

namespace foundation::gui
{

namespace
{
// `extra` adds the type's own attributes and properties before the cast.
template <class T, class Extra>
core::TypeInfo const& LayoutWidgetType(char const* name, Extra extra)
{
    // Each widget type gets its own instantiation and so its own static, built on the first call;
    // later calls return the same data and never run `extra` again. The lambda runs at once, so
    // capturing `extra` by reference is enough.
    static core::TypeData const data = [name, &extra]
    {
        core::TypeBuilder<T> builder(name, "rtti::gui", &UIWidget::StaticType());
        builder.creator = core::TypeBuilder<T>::Creator();
        extra(builder);
        builder.template Method<&ElementCast<T>, T, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

// Row and row-reverse lay out along x; anything else, or no parent, along y.
bool ParentIsRow(Node const& node)
{
    Node const* parent = node.GetParent();
    if (parent == nullptr)
        return false;
    // The direction is read from the parent on each call and not cached, so a separator or spacer
    // moved to another container measures for the new axis.
    Direction const direction = parent->GetLayoutStyle().flexDirection;
    return direction == Direction::Row || direction == Direction::RowReverse;
}
} // namespace

Panel::Panel()
{
    SetTag(u8"panel");
}

Panel::~Panel() = default;

core::TypeInfo const& Panel::StaticType()
{
    return LayoutWidgetType<Panel>("Panel", [](core::TypeBuilder<Panel>&) {});
}

Separator::Separator()
{
    SetTag(u8"separator");
    SetHitTestVisible(false);
    StyleWriteScope const scope(*this);
    // The whole layout style is read, changed and written back, so the fields not named here keep
    // their values.
    LayoutStyle layout = GetLayoutStyle();
    // Without shrinking, the line keeps its thickness when the container runs short of room. The
    // stretch below supplies its length, for which MeasureContent reports 0.
    layout.flexShrink = 0.0f;
    layout.alignSelf = Align::Stretch;
    SetLayoutStyle(layout);
}

Separator::~Separator() = default;

core::TypeInfo const& Separator::StaticType()
{
    return LayoutWidgetType<Separator>("Separator", [](core::TypeBuilder<Separator>& builder) {
        builder.Attribute("accessRole", core::String(u8"separator"));
        builder.AccessorProperty<&Separator::GetThickness, &Separator::SetThickness>("thickness")
            .PropAttribute("css", core::String(u8"thickness"));
    });
}

void Separator::SetThickness(f32 thickness)
{
    m_thickness = core::Max(thickness, 0.0f);
    RequestLayout();
}

bool Separator::IsVertical() const
{
    return ParentIsRow(*this);
}

core::Float2 Separator::MeasureContent(core::Float2 available)
{
    (void)available;
    // With thickness 2 this gives (2, 0) in a row and (0, 2) in a column.
    return ParentIsRow(*this) ? core::Float2(m_thickness, 0.0f) : core::Float2(0.0f, m_thickness);
}

void Separator::OnDraw(DrawContext& ctx, Rect const& rect)
{
    (void)rect;
    NodeBox const& box = GetBox();
    // A visible background or any layer replaces the built-in line, so the two are never painted
    // over each other. A background with alpha 0 and no layers counts as none.
    if (box.background.a > 0.0f || !box.layers.IsEmpty())
        return;
    NodeBox line;
    line.background = m_color;
    line.DrawUnder(ctx, GetContentBounds(), false);
}

Spacer::Spacer()
{
    SetTag(u8"spacer");
    SetHitTestVisible(false);
    StyleWriteScope const scope(*this);
    // The space is still 0 here, so a new spacer stretches until SetSpace gives it a length.
    ApplySize();
}

Spacer::~Spacer() = default;

core::TypeInfo const& Spacer::StaticType()
{
    return LayoutWidgetType<Spacer>("Spacer", [](core::TypeBuilder<Spacer>& builder) {
        builder.AccessorProperty<&Spacer::GetSpace, &Spacer::SetSpace>("size").PropAttribute("css", core::String(u8"size"));
    });
}

void Spacer::SetSpace(f32 space)
{
    m_space = core::Max(space, 0.0f);
    // ApplySize opens no scope of its own; the constructor and this method each hold one around
    // the call.
    StyleWriteScope const scope(*this);
    ApplySize();
}

void Spacer::ApplySize()
{
    LayoutStyle layout = GetLayoutStyle();
    // Space 0 gives grow 1 and shrink 1, a gap that takes its share of the free room. Space 24
    // gives 0 and 0, so the gap stays at the 24 that MeasureContent reports.
    f32 const factor = m_space <= 0.0f ? 1.0f : 0.0f;
    layout.flexGrow = factor;
    layout.flexShrink = factor;
    SetLayoutStyle(layout);
    RequestLayout();
}

core::Float2 Spacer::MeasureContent(core::Float2 available)
{
    (void)available;
    return ParentIsRow(*this) ? core::Float2(m_space, 0.0f) : core::Float2(0.0f, m_space);
}

} // namespace foundation::gui
