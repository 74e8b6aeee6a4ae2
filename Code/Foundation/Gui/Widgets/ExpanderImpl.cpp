// The expander, its header and the disclosure triangle.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Input/Event.h"
#include "Foundation/Gui/Nodes/Actions.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Widgets/Expander.h"
#include "Foundation/Vg/Context.h"
#include "Foundation/Vg/Path.h"

namespace foundation::gui
{

namespace
{
// Seconds of a full reveal.
constexpr f32 kRevealSeconds = 0.18f;
} // namespace

// Draws the disclosure triangle and runs the expander behind it. A header click or drag hover
// leads to SetOpen, which updates the state, builds pending content, closes others of the same
// name, then snaps the wrapper or starts a slide before reporting. During a slide m_open is the
// goal and m_reveal the progress towards it, from 0 to 1. RevealStep reads m_open on each tick, so
// a toggle halfway reverses the running slide instead of starting another.
void DrawDisclosure(DrawContext& ctx, Rect const& rect, bool open, bool rightToLeft, core::Color color)
{
    // Scales with the shorter side up to a cap: a 12 by 12 box gives 4.8, cut to 4, while 8 by 8
    // gives 3.2.
    f32 const s = core::Min(0.4f * core::Min(rect.width, rect.height), 4.0f);
    f32 const cx = rect.x + rect.width / 2.0f;
    f32 const cy = rect.y + rect.height / 2.0f;
    vg::PathBuilder builder;
    if (open)
    {
        builder.MoveTo(cx - s, cy - s / 2.0f);
        builder.LineTo(cx + s, cy - s / 2.0f);
        builder.LineTo(cx, cy + 0.75f * s);
    }
    else
    {
        // A negative d mirrors the shape. With s at 4 the base lies 2 left of centre and the tip 3
        // right of it; right-to-left swaps the sides.
        f32 const d = rightToLeft ? -s : s;
        builder.MoveTo(cx - 0.5f * d, cy - s);
        builder.LineTo(cx + 0.75f * d, cy);
        builder.LineTo(cx - 0.5f * d, cy + s);
    }
    builder.Close();
    ctx.VG().FillPath(builder.ToPath(), color, static_cast<vg::FillRule>(0), true);
}

// ---- ExpanderHeader ----

ExpanderHeader::ExpanderHeader()
{
    SetTag(u8"expanderheader");
    {
        StyleWriteScope const scope(*this);
        SetTextAlignment(TextHAlign::Start, TextVAlign::Middle);
    }
    MakeIndicator();
}

ExpanderHeader::~ExpanderHeader() = default;

core::TypeInfo const& ExpanderHeader::StaticType()
{
    static core::TypeData const data = []
    {
        // No creator: only its expander makes a header.
        core::TypeBuilder<ExpanderHeader> builder("ExpanderHeader", "rtti::gui", &ButtonBase::StaticType());
        return builder.Build();
    }();
    return data.info;
}

void ExpanderHeader::SetOpenShown(bool open)
{
    m_openShown = open;
    if (Node* indicator = GetIndicatorPart())
        indicator->Invalidate();
}

bool ExpanderHeader::OnDragHoverOpen(core::Float2 point)
{
    (void)point;
    // The click below toggles, so without this test hovering over an open header would close it.
    if (m_openShown)
        return false;
    ActivateAsClick();
    return true;
}

void ExpanderHeader::CollectStyleParts(core::Array<core::String>& parts) const
{
    parts.PushBack(core::String(u8"chevron"));
}

void ExpanderHeader::DrawIndicator(DrawContext& ctx, Rect const& rect) const
{
    PartStyle const& chevron = GetPartStyle(u8"chevron");
    // Without a background set for the part, a pale default is used; the part's opacity scales the
    // alpha in both cases.
    core::Color color = chevron.backgroundSet ? chevron.box.background : core::Color(0.8f, 0.84f, 0.9f, 1.0f);
    color.a *= chevron.opacity;
    DrawDisclosure(ctx, rect, m_openShown, IsRightToLeft(), color);
}

// ---- Expander ----

Expander::Expander()
{
    SetTag(u8"expander");
    m_header = core::MakeRef<ExpanderHeader>(MemoryAllocator());
    m_header->SetOnClick([this] { SetOpen(!m_open); });
    AddChild(m_header.Get());
    m_wrapper = core::MakeRef<Panel>(MemoryAllocator());
    // During a slide the wrapper is shorter than its content, and clipping hides the rest.
    m_wrapper->SetClipChildren(true);
    m_wrapper->SetDisplayed(false);
    AddChild(m_wrapper.Get());
    m_content = core::MakeRef<Panel>(MemoryAllocator());
    m_content->SetTag(u8"expandercontent");
    LayoutStyle layout = m_content->GetLayoutStyle();
    // Keeps the content at full height inside the shorter wrapper. RevealStep multiplies that
    // height by the progress, so a shrinking content would spoil its own target.
    layout.flexShrink = 0.0f;
    m_content->SetLayoutStyle(layout);
    m_wrapper->AddChild(m_content.Get());
}

Expander::~Expander()
{
    // Callbacks go first, so whatever they captured is released while the header and panels are
    // still held.
    m_onToggled = nullptr;
    m_contentFactory = nullptr;
    m_content = nullptr;
    m_wrapper = nullptr;
    m_header = nullptr;
}

core::TypeInfo const& Expander::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<Expander> builder("Expander", "rtti::gui", &UIWidget::StaticType());
        builder.Attribute("accessRole", core::String(u8"group"));
        builder.creator = core::TypeBuilder<Expander>::Creator();
        builder.AccessorProperty<&Expander::GetTitleString, &Expander::SetTitleString>("title")
            .PropAttribute("access", core::String(u8"name"))
            .PropAttribute("css", core::String(u8"title"));
        builder.AccessorProperty<&Expander::IsOpen, &Expander::SetOpen>("open")
            .PropAttribute("access", core::String(u8"expanded"))
            .PropAttribute("css", core::String(u8"open"))
            .PropAttribute("twoWay", true);
        builder.AccessorProperty<&Expander::GetName, &Expander::SetName>("name").PropAttribute("css", core::String(u8"name"));
        builder.AccessorProperty<&Expander::IsAnimated, &Expander::SetAnimated>("animate")
            .PropAttribute("css", core::String(u8"animate"));
        builder.Method<&Expander::Toggle>("toggle");
        builder.Method<&ElementCast<Expander>, Expander, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

void Expander::SetTitle(core::StringView title)
{
    m_header->SetText(title);
}

core::StringView Expander::GetTitle() const
{
    return m_header->GetText();
}

bool Expander::IsOpen() const
{
    // Internal code reads m_open directly and so does not subscribe an observer by accident.
    m_openObservable.Track();
    return m_open;
}

void Expander::SetName(core::String const& name)
{
    if (&name != &m_name)
        m_name = name;
}

void Expander::SetContentFactory(core::Function<void(Node&)> factory)
{
    // Setting a factory while already open does not run it; it waits for the next change from
    // closed to open.
    m_contentFactory = std::move(factory);
}

void Expander::SetOnToggled(core::Function<void(bool)> onToggled)
{
    m_onToggled = std::move(onToggled);
}

u32 Expander::GetWidgetStates() const
{
    return m_open ? WidgetState::Checked : 0u;
}

void Expander::SetOpen(bool open)
{
    if (open == m_open)
        return;
    // The factory, callback and listeners run below may release this expander.
    core::RefPtr<Node> const pin = PinWhileLive();
    // Set before the notification, so observers that read IsOpen see the new state.
    m_open = open;
    m_openObservable.Notify();
    m_header->SetOpenShown(open);
    MarkStyleStateDirty(StyleState::Checked);
    if (open)
    {
        if (m_contentFactory)
        {
            // Moved out and cleared before the call, so the factory runs once and may install a
            // successor that is not wiped afterwards.
            core::Function<void(Node&)> factory = std::move(m_contentFactory);
            m_contentFactory = nullptr;
            factory(*m_content);
        }
        // An empty name means no group; otherwise all unnamed expanders would close one another.
        if (!m_name.IsEmpty())
        {
            Node* root = this;
            while (root->GetParent() != nullptr)
                root = root->GetParent();
            CloseNamed(*root);
        }
    }
    if (m_animated && GetActionManager() != nullptr)
    {
        Animate();
    }
    else
    {
        // Also settles a slide still running after animation was turned off: its next step finds
        // m_reveal at the end and finishes.
        m_reveal = open ? 1.0f : 0.0f;
        LayoutStyle layout = m_wrapper->GetLayoutStyle();
        // Drops any fixed height a slide left behind.
        layout.height = LayoutLength();
        m_wrapper->SetLayoutStyle(layout);
        m_wrapper->SetDisplayed(open);
    }
    // For an animated change this reports at the start of the slide, not at its end.
    if (m_onToggled)
        m_onToggled(open);
    SendEvent(ToggleEvent(this, open, static_cast<PopupCloseReason>(0)));
}

void Expander::CloseNamed(Node& node)
{
    for (u64 i = 0; i < node.ChildCount(); ++i)
    {
        Node* child = node.GetChildAt(i);
        if (child == nullptr)
            continue;
        // Closing runs callbacks that may remove the child, which must survive until its own
        // children have been searched.
        core::RefPtr<Node> const hold(child);
        if (child != this && core::IsSameOrDerivedFrom(&child->GetType(), Expander::StaticType()))
        {
            Expander* other = static_cast<Expander*>(child);
            // Closing never calls CloseNamed, so this does not start another walk of the tree.
            if (other->m_open && other->m_name == m_name)
                other->SetOpen(false);
        }
        CloseNamed(*child);
    }
}

void Expander::Animate()
{
    m_wrapper->SetDisplayed(true);
    // The running action already follows the new m_open; a second one would advance m_reveal twice
    // per tick.
    if (m_animating)
        return;
    // The action names this expander as its target: the manager drops it
    // once the expander is gone, so the captured pointer never dangles.
    auto action = core::MakeRef<TickAction>(RefCounted::MemoryAllocator(),
        [this](core::Duration elapsed) { return RevealStep(elapsed); });
    if (!action)
        return;
    m_animating = true;
    RunAction(std::move(action));
}

bool Expander::RevealStep(core::Duration elapsed)
{
    // Elapsed time is in nanoseconds: 18,000,000 is 0.018 seconds, a step of 0.1, so ten such
    // ticks complete a slide.
    f32 const step = static_cast<f32>(static_cast<f64>(elapsed) / 1e9) / kRevealSeconds;
    m_reveal = m_open ? core::Min(m_reveal + step, 1.0f) : core::Max(m_reveal - step, 0.0f);
    // Read on every step, so content that changes size during the slide is followed.
    f32 const h = m_content->GetSize().y;
    bool const done = (m_open && m_reveal >= 1.0f) || (!m_open && m_reveal <= 0.0f);
    LayoutStyle layout = m_wrapper->GetLayoutStyle();
    if (done && m_open)
    {
        // Once fully open the fixed height is removed, letting the wrapper follow later changes in
        // its content.
        layout.height = LayoutLength();
    }
    else
    {
        // Eases both ends of the slide. At a reveal of 0.25 this gives 0.15625, so content 200
        // high shows 31.25 points.
        f32 const eased = m_reveal * m_reveal * (3.0f - 2.0f * m_reveal);
        layout.height = LayoutLength::Points(h * eased);
    }
    m_wrapper->SetLayoutStyle(layout);
    if (!done)
        return true;
    // Hidden only after the closing slide ends, as hiding it earlier would cut the slide short.
    if (!m_open)
        m_wrapper->SetDisplayed(false);
    m_animating = false;
    return false;
}

} // namespace foundation::gui
