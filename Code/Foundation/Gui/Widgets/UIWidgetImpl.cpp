// The styled element bases: inline declarations, identity, classes and the
// position among widget siblings.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Fonts/Interfaces.h"
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Style/StyleSelector.h"
#include "Foundation/Gui/Widgets/UIWidget.h"
#include "Foundation/Gui/Windows/Menu.h"

namespace foundation::gui
{

namespace
{
// Codes 9 to 13 are tab, line feed, vertical tab, form feed and carriage return. Nothing outside
// ASCII separates names, so a no-break space stays part of a class name.
bool IsClassBlank(char8_t c)
{
    return c == u8' ' || (c >= 9 && c <= 13);
}

// Calls f with each word as a view into text, not a copy, so text has to stay valid until the last
// call returns. For "  a b " f gets "a", then "b".
template <class F>
void EachClassWord(core::StringView text, F&& f)
{
    usize i = 0;
    while (i < text.Size())
    {
        while (i < text.Size() && IsClassBlank(text[i]))
            ++i;
        usize const start = i;
        while (i < text.Size() && !IsClassBlank(text[i]))
            ++i;
        // Trailing blanks bring the scan to the end with start equal to i. The check keeps that
        // empty word from reaching f.
        if (i > start)
            f(text.SubStr(start, i - start));
    }
}
} // namespace

// The data is built once, on the first call, and asking for Node's type inside the initialiser
// means the base is described before this type is.
core::TypeInfo const& UINode::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<UINode> builder("UINode", "rtti::gui", &Node::StaticType());
        builder.Method<&ElementCast<UINode>, UINode, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

UINode::UINode()
{
    static_assert(alignof(TextStyle) <= 16);
    // The tail has the size of the TextStyle that CaptureUnstyledText constructs in place at
    // UnstyledTail() and that the destructor ends by hand.
    m_unstyledTail = static_cast<u16>(sizeof(TextStyle));
}

UINode::~UINode()
{
    // The block itself is the node's to free; a shared one's text goes with
    // its last holder.
    if (m_unstyledText != nullptr && m_unstyled->holders == 1)
        m_unstyledText->~TextStyle();
}

namespace
{
// The same text; a string compared with itself needs no byte compare.
bool SameText(core::String const& a, core::String const& b)
{
    core::StringView const x = a.View();
    core::StringView const y = b.View();
    return x.Size() == y.Size() && (x.Data() == y.Data() || x == y);
}

// Every field equal but the colour.
bool SameButColour(UINode::TextStyle const& a, UINode::TextStyle const& b)
{
    // A field added to TextStyle has to be compared here too. Otherwise a change to that field
    // alone would look equal, and ChangeTextStyle would drop it.
    return a.Font == b.Font && a.Size == b.Size && a.AlignH == b.AlignH && a.AlignV == b.AlignV &&
           a.WhiteSpace == b.WhiteSpace && a.LineHeight == b.LineHeight &&
           a.LineHeightRelative == b.LineHeightRelative && a.LetterSpacing == b.LetterSpacing &&
           a.BreakWords == b.BreakWords && a.Selection.weight == b.Selection.weight &&
           a.Selection.italic == b.Selection.italic && SameText(a.Family, b.Family) &&
           SameText(a.Selection.families, b.Selection.families);
}

// Exact comparison per channel. A NaN channel is unequal even to itself, and SameColour(c, c) is
// used in this file as the test for that.
bool SameColour(core::Color a, core::Color b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// No float field is NaN: the style then compares equal to itself, so a
// field found equal can be left unwritten.
bool ComparesToItself(UINode::TextStyle const& style)
{
    return SameColour(style.Color, style.Color) && style.Size == style.Size && style.LineHeight == style.LineHeight &&
           style.LetterSpacing == style.LetterSpacing;
}
} // namespace

bool UINode::TextStyle::operator==(TextStyle const& o) const
{
    // The numbers first, the strings last: most unequal styles differ in a number.
    return SameColour(Color, o.Color) && SameButColour(*this, o);
}

// The common end of most text setters: they copy the style, change their fields and pass the copy
// here. An equal style has no effect at all. Going from size 14 to 16 lays out and repaints, while
// a change from red to blue only repaints. A colour with a NaN channel counts as a sizing change.
void UINode::ChangeTextStyle(TextStyle const& style)
{
    if (style == m_textStyle)
        return;
    // A new colour sizes nothing: only the other fields lay out again.
    bool const sizes = !(SameColour(style.Color, style.Color) && SameButColour(m_textStyle, style));
    // Stored only after sizes was worked out, since that compares the old style with the new one.
    m_textStyle = style;
    TextStyleChanged(sizes);
}

// Expects m_textStyle to hold the new values already. sizes asks for a layout on top of the
// repaint, and copyToText decides whether OnTextStyleChange hears of the change.
void UINode::TextStyleChanged(bool sizes, bool copyToText)
{
    // A write made while styles are being applied must not mark the style dirty again, or applying
    // a style would itself ask for another restyle.
    if (!IsStyleWriting())
        MarkStyleDirty(true);
    if (copyToText)
        OnTextStyleChange();
    if (sizes)
        RequestLayout();
    Invalidate();
}

// Gives target this node's font, family, selection and size, and its colour when alsoColor is set.
// The target keeps its own alignment, white space, line height, letter spacing and word breaking.
void UINode::ShareTextStyle(UINode& target, bool alsoColor) const
{
    // The scope has to outlive every write below, on the short path as well as the full one, so
    // that they all count as style writes on the target.
    StyleWriteScope const scope(target);
    TextStyle const& now = target.m_textStyle;
    // The font already shared: at most the colour changes, written alone.
    if (now.Font == m_textStyle.Font && now.Size == m_textStyle.Size && ComparesToItself(now) &&
        now.Selection.weight == m_textStyle.Selection.weight && now.Selection.italic == m_textStyle.Selection.italic &&
        SameText(now.Family, m_textStyle.Family) && SameText(now.Selection.families, m_textStyle.Selection.families))
    {
        // With the font fields already equal, nothing is left to do unless the colour is wanted
        // and differs.
        if (!alsoColor || SameColour(now.Color, m_textStyle.Color))
            return;
        core::Color const colour = m_textStyle.Color;
        target.m_textStyle.Color = colour;
        // An ordinary colour equals itself, so this passes false and only repaints. A NaN channel
        // passes true, the same answer ChangeTextStyle would give.
        target.TextStyleChanged(!SameColour(colour, colour));
        return;
    }
    // Starts from the target's own style, so the fields not copied below keep their values.
    TextStyle style = target.GetTextStyle();
    style.Font = m_textStyle.Font;
    style.Family = m_textStyle.Family;
    style.Selection = m_textStyle.Selection;
    style.Size = m_textStyle.Size;
    if (alsoColor)
        style.Color = m_textStyle.Color;
    target.ChangeTextStyle(style);
}

namespace
{
// The text slots of the style slot table.
constexpr StyleSlot kColorSlot = 53;
constexpr StyleSlot kFontFamilySlot = 54;
constexpr StyleSlot kFontSizeSlot = 55;
constexpr StyleSlot kTextAlignSlot = 56;
constexpr StyleSlot kVerticalAlignSlot = 57;
constexpr StyleSlot kWhiteSpaceSlot = 58;
constexpr StyleSlot kLineHeightSlot = 59;
constexpr StyleSlot kLetterSpacingSlot = 60;
// The numbers skip 61 here. They are positions in the style slot table and cannot be worked out by
// counting on from the constant above.
constexpr StyleSlot kFontWeightSlot = 62;
constexpr StyleSlot kFontStyleSlot = 63;
constexpr StyleSlot kOverflowWrapSlot = 64;
} // namespace

// The setters call this before they compare values, so setting a value that is already in place
// still pins its slot.
void UINode::PinTextSlots(std::initializer_list<StyleSlot> slots)
{
    // Node::PinStyle ignores pins inside a style write.
    PinStyle(StyleSlotSet::Of(slots));
}

void UINode::SetTextColor(core::Color color)
{
    PinTextSlots({kColorSlot});
    TextStyle style = m_textStyle;
    style.Color = color;
    ChangeTextStyle(style);
}

// Family and size are read from the font's face, and the list of selection families is emptied.
// Weight and italic in the selection stay as they were, and their slots are not pinned here.
void UINode::SetFont(fonts::CachedFont* font)
{
    PinTextSlots({kFontFamilySlot, kFontSizeSlot});
    TextStyle style = m_textStyle;
    style.Font = font;
    // Either the cached font or its face may be null. Without a face the family is empty and the
    // size 0, even when the font pointer itself is kept.
    fonts::IFont const* const face = font != nullptr ? font->font : nullptr;
    style.Family = face != nullptr ? core::String(face->FamilyName()) : core::String();
    style.Selection.families = core::String();
    style.Size = face != nullptr ? face->PixelHeight() : 0.0f;
    ChangeTextStyle(style);
}

void UINode::SetTextAlignment(TextHAlign horizontal, TextVAlign vertical)
{
    StoreTextAlignment(horizontal, vertical, true);
}

// Pins and stores just as SetTextAlignment does, but leaves out the OnTextStyleChange call.
void UINode::SetInitialTextAlignment(TextHAlign horizontal, TextVAlign vertical)
{
    StoreTextAlignment(horizontal, vertical, false);
}

void UINode::StoreTextAlignment(TextHAlign horizontal, TextVAlign vertical, bool copyToText)
{
    PinTextSlots({kTextAlignSlot, kVerticalAlignSlot});
    // ChangeTextStyle's steps in place, with no copy of the style: every
    // widget constructor with text comes here, and parts are given their
    // alignment again on every restyle of their owner. A change of alignment
    // always lays out again.
    if (m_textStyle.AlignH == horizontal && m_textStyle.AlignV == vertical && ComparesToItself(m_textStyle))
        return;
    m_textStyle.AlignH = horizontal;
    m_textStyle.AlignV = vertical;
    // Pins and the equality check are done by now. The first argument is fixed at true because
    // alignment moves text, while copyToText is what separates the two public callers.
    TextStyleChanged(true, copyToText);
}

void UINode::SetWhiteSpace(TextWhiteSpace whiteSpace)
{
    PinTextSlots({kWhiteSpaceSlot});
    TextStyle style = m_textStyle;
    style.WhiteSpace = whiteSpace;
    ChangeTextStyle(style);
}

void UINode::SetLineHeight(f32 value, bool relative)
{
    PinTextSlots({kLineHeightSlot});
    TextStyle style = m_textStyle;
    // Negative values become 0, and so does NaN, because NaN > 0 is false. For example -2 is
    // stored as 0 and 1.5 as 1.5.
    style.LineHeight = value > 0.0f ? value : 0.0f;
    style.LineHeightRelative = relative;
    ChangeTextStyle(style);
}

void UINode::SetLetterSpacing(f32 spacing)
{
    PinTextSlots({kLetterSpacingSlot});
    TextStyle style = m_textStyle;
    // Stored without a clamp, so negative spacing is kept.
    style.LetterSpacing = spacing;
    ChangeTextStyle(style);
}

void UINode::SetBreakWords(bool breakWords)
{
    PinTextSlots({kOverflowWrapSlot});
    TextStyle style = m_textStyle;
    style.BreakWords = breakWords;
    ChangeTextStyle(style);
}

void UINode::SetFontWeight(u16 weight)
{
    PinTextSlots({kFontWeightSlot});
    TextStyle style = m_textStyle;
    // Keeps the weight within 1 to 1000: 0 becomes 1, 400 stays 400 and 1500 becomes 1000.
    style.Selection.weight = weight == 0 ? u16(1) : (weight > 1000 ? u16(1000) : weight);
    ChangeTextStyle(style);
}

void UINode::SetFontItalic(bool italic)
{
    PinTextSlots({kFontStyleSlot});
    TextStyle style = m_textStyle;
    style.Selection.italic = italic;
    ChangeTextStyle(style);
}

namespace
{
// Mode 0 is automatic, 1 left to right and 2 right to left. Only the automatic mode carries
// rightToLeft along as its context. A fixed mode sets the context to false, so two equal fixed
// directions also compare equal in OnDirectionChange.
ParagraphDirection TextDirectionOf(bool rightToLeft, bool automatic)
{
    ParagraphDirection direction;
    if (automatic)
    {
        direction.mode = 0;
        direction.rtlContext = rightToLeft;
    }
    else
    {
        direction.mode = rightToLeft ? 2 : 1;
        direction.rtlContext = false;
    }
    return direction;
}
} // namespace

ParagraphDirection UINode::TextDirectionFor() const
{
    return TextDirectionOf(IsRightToLeft(), IsDirectionAuto());
}

// Compares the resolved direction, not the raw flags. Under automatic direction a flip of
// rightToLeft still counts, since it changes rtlContext while the mode stays 0. Unlike a text
// style change, this does not mark the style dirty.
void UINode::OnDirectionChange(bool rightToLeft, bool automatic)
{
    ParagraphDirection const direction = TextDirectionOf(rightToLeft, automatic);
    if (direction.mode == m_direction.mode && direction.rtlContext == m_direction.rtlContext)
        return;
    m_direction = direction;
    OnTextStyleChange();
    RequestLayout();
    Invalidate();
}

// The black at 45 percent opacity goes to Draw beside the part's own style. Draw is called even
// when no "backdrop" part was set, because GetPartStyle then returns its empty style.
void UINode::DrawBackdrop(DrawContext& ctx, Rect const& rect) const
{
    NodeBox dim;
    dim.background = core::Color(0.0f, 0.0f, 0.0f, 0.45f);
    GetPartStyle(u8"backdrop").Draw(ctx, rect, dim);
}

// Replaces the entry with this name or appends one, which keeps names unique in m_partStyles.
// Appending may move the entries, so a reference from GetPartStyle should not be held across this
// call.
void UINode::SetPartStyle(core::StringView part, PartStyle const& style)
{
    PartStyle* slot = nullptr;
    for (NamedPartStyle& entry : m_partStyles)
    {
        if (entry.name.View() == part)
            slot = &entry.style;
    }
    if (slot == nullptr)
    {
        m_partStyles.PushBack(NamedPartStyle{core::String(part), style});
        slot = &m_partStyles[m_partStyles.Size() - 1].style;
    }
    else
        *slot = style;
    // Told after the store, so a handler that asks GetPartStyle for this part reads the new style.
    // It is called even when the new style equals the old one.
    OnPartStyleChange(part);
    Invalidate();
}

// Does not return null: a part that was never set gives the address of the shared empty style, so
// a null check cannot tell whether the part exists.
PartStyle const* UINode::FindPartStyle(core::StringView part) const
{
    return &GetPartStyle(part);
}

PartStyle const& UINode::GetPartStyle(core::StringView part) const
{
    // Static, so the returned reference stays valid after the call, and shared by all nodes.
    static PartStyle const unstyled;
    for (NamedPartStyle const& entry : m_partStyles)
    {
        if (entry.name.View() == part)
            return entry.style;
    }
    return unstyled;
}

// Copies the text style the first time only. Later calls return that first copy even if
// m_textStyle has changed since, so the call has to come before styles alter the text.
UINode::TextStyle const& UINode::CaptureUnstyledText()
{
    if (m_unstyledText == nullptr)
        m_unstyledText = core::Construct<TextStyle>(UnstyledTail(), m_textStyle);
    return *m_unstyledText;
}

void UINode::CaptureUnstyledShareably()
{
    CaptureUnstyledValues();
    CaptureUnstyledText();
    // Set last, once both values and text are captured, so the block is not marked shareable while
    // half filled.
    m_unstyled->shareable = true;
}

// The pointer goes into m_motion, so it holds only until a motion is added or removed.
MotionValue* UINode::FindMotion(core::StringView property)
{
    for (MotionValue& motion : m_motion)
    {
        if (motion.m_name.View() == property)
            return &motion;
    }
    return nullptr;
}

// Keeps one motion per property name: an existing one is overwritten in its place, a new one goes
// to the end.
MotionValue& UINode::SetMotion(MotionValue motion)
{
    MarkStyleMotionDirty();
    // The name is looked up before motion is moved from, as the view points into motion itself.
    if (MotionValue* existing = FindMotion(motion.m_name.View()))
    {
        *existing = std::move(motion);
        return *existing;
    }
    m_motion.PushBack(std::move(motion));
    return m_motion[m_motion.Size() - 1];
}

bool UINode::RemoveMotion(core::StringView property)
{
    for (usize i = 0; i < m_motion.Size(); ++i)
    {
        if (m_motion[i].m_name.View() != property)
            continue;
        // Removing the first match is enough, since SetMotion does not add a second entry under
        // the same name. A name that is not found marks nothing dirty.
        m_motion.RemoveAt(i);
        MarkStyleMotionDirty();
        return true;
    }
    return false;
}

// Overwriting keeps the declaration's place in the list, and a new name goes to the end. With "a:
// 1; b: 2", setting a to 3 gives "a: 3; b: 2". Setting an equal value causes no restyle.
void UINode::SetInlineStyle(core::StringView name, core::StringView value)
{
    for (InlineStyleDeclaration& declaration : m_inlineStyle)
    {
        if (core::StringView(declaration.Name) != name)
            continue;
        if (core::StringView(declaration.Value) == value)
            return;
        declaration.Value = core::String(value);
        MarkStyleDirty(false);
        return;
    }
    m_inlineStyle.PushBack(InlineStyleDeclaration{core::String(name), core::String(value)});
    MarkStyleDirty(false);
}

void UINode::RemoveInlineStyle(core::StringView name)
{
    for (usize i = 0; i < m_inlineStyle.Size(); ++i)
    {
        if (core::StringView(m_inlineStyle[i].Name) == name)
        {
            m_inlineStyle.RemoveAt(i);
            MarkStyleDirty(false);
            return;
        }
    }
}

core::TypeInfo const& UIWidget::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<UIWidget> builder("UIWidget", "rtti::gui", &UINode::StaticType());
        // The id is the one property here without a "css" attribute. For the others it holds the
        // hyphenated spelling, as with ariaLabelledBy and "aria-labelledby".
        builder.AccessorProperty<&UIWidget::GetId, &UIWidget::SetId>("id");
        builder.AccessorProperty<&UIWidget::GetTooltipText, &UIWidget::SetTooltip>("tooltip")
            .PropAttribute("css", core::String(u8"tooltip"))
            .PropAttribute("translatable", true);
        builder.AccessorProperty<&UIWidget::IsTooltipInteractive, &UIWidget::SetTooltipInteractive>("tooltipInteractive")
            .PropAttribute("css", core::String(u8"tooltip-interactive"));
        builder.AccessorProperty<&UIWidget::GetAccessRoleName, &UIWidget::SetAccessRoleName>("role")
            .PropAttribute("css", core::String(u8"role"));
        builder.AccessorProperty<&UIWidget::GetAccessLabel, &UIWidget::SetAccessLabel>("ariaLabel")
            .PropAttribute("css", core::String(u8"aria-label"))
            .PropAttribute("translatable", true);
        builder.AccessorProperty<&UIWidget::GetAccessLabelledBy, &UIWidget::SetAccessLabelledBy>("ariaLabelledBy")
            .PropAttribute("css", core::String(u8"aria-labelledby"));
        builder.AccessorProperty<&UIWidget::GetAccessDescribedBy, &UIWidget::SetAccessDescribedBy>("ariaDescribedBy")
            .PropAttribute("css", core::String(u8"aria-describedby"));
        builder.AccessorProperty<&UIWidget::GetAccessControls, &UIWidget::SetAccessControls>("ariaControls")
            .PropAttribute("css", core::String(u8"aria-controls"));
        builder.AccessorProperty<&UIWidget::IsAccessHidden, &UIWidget::SetAccessHidden>("ariaHidden")
            .PropAttribute("css", core::String(u8"aria-hidden"));
        builder.AccessorProperty<&UIWidget::GetContextMenuId, &UIWidget::SetContextMenuId>("contextMenu")
            .PropAttribute("css", core::String(u8"context-menu"));
        builder.AccessorProperty<&UIWidget::GetDragType, &UIWidget::SetDragType>("dragType")
            .PropAttribute("css", core::String(u8"drag-type"));
        builder.AccessorProperty<&UIWidget::GetDragValue, &UIWidget::SetDragValue>("dragValue")
            .PropAttribute("css", core::String(u8"drag-value"));
        builder.AccessorProperty<&UIWidget::GetDragLabel, &UIWidget::SetDragLabel>("dragLabel")
            .PropAttribute("css", core::String(u8"drag-label"));
        // Bound to the name accessors rather than to GetDragMode, so reflection reads and writes
        // text instead of the enum.
        builder.AccessorProperty<&UIWidget::GetDragModeName, &UIWidget::SetDragModeName>("drag")
            .PropAttribute("css", core::String(u8"drag"));
        builder.AccessorProperty<&UIWidget::GetDropReason, &UIWidget::SetDropReason>("dropReason")
            .PropAttribute("css", core::String(u8"drop-reason"));
        builder.Method<&UIWidget::AddClass>("addClass");
        builder.Method<&UIWidget::RemoveClass>("removeClass");
        builder.Method<&UIWidget::HasClass>("hasClass");
        builder.Method<&UIWidget::ToggleClass>("toggleClass");
        builder.Method<&ElementCast<UIWidget>, UIWidget, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

UIWidget::~UIWidget() = default;

// Allocates on any write, even of an empty text. The block is not replaced afterwards, so the
// reference stays valid as long as the widget does.
UIWidget::RareTexts& UIWidget::WriteTexts()
{
    if (!m_texts)
        m_texts = core::MakeUnique<RareTexts>(core::DefaultAllocator());
    return *m_texts;
}

// One empty set serves every widget that has no block of its own. It is const, so writes have to
// go through WriteTexts.
UIWidget::RareTexts const& UIWidget::NoTexts()
{
    static RareTexts const none{};
    return none;
}

core::String UIWidget::DebugName() const
{
    core::String name = UINode::DebugName();
    if (!m_id.IsEmpty())
    {
        // The 2 is the length of " #" and must follow the literal. An id of "ok" adds " #ok".
        name.Append(u8" #", 2);
        name.Append(m_id.Data(), m_id.Size());
    }
    return name;
}

// Does not compare with the old tag, so setting the same tag again still restyles and repaints.
void UIWidget::SetTag(core::StringView tag)
{
    m_tag.Assign(tag); // no temporary; a view of its own text is kept
    detail::NoteMatchInputChange();
    MarkStyleDirty(true);
    Invalidate();
}

void UIWidget::SetId(core::StringView id)
{
    m_id.Assign(id);
    // Tag and class changes do not raise this count; a change of id does.
    ++SceneChangeCount();
    detail::NoteMatchInputChange();
    MarkStyleDirty(true);
    Invalidate();
}

// While m_oneClass is set, the only name is in m_firstClass and the list is empty; otherwise the
// list holds them all. Adding "a" fills m_firstClass, and adding "b" makes the list "a", "b".
// Removing "b" leaves "a" in the list, with m_oneClass still false.
void UIWidget::AddClass(core::StringView name)
{
    if (name.IsEmpty() || HasClass(name))
        return;
    if (m_oneClass)
    {
        // The second: both go to the list, in order.
        m_classes.Reserve(2);
        m_classes.PushBack(std::move(m_firstClass));
        // Emptied explicitly, so the unused slot holds no text whatever the move left in it.
        m_firstClass.Clear();
        m_oneClass = false;
        m_classes.PushBack(core::String(name));
    }
    else if (m_classes.IsEmpty())
    {
        // Reached only with no class at all, either on a new widget or after the list was emptied,
        // so the lone slot can be taken again.
        m_firstClass.Assign(name);
        m_oneClass = true;
    }
    else
    {
        m_classes.PushBack(core::String(name));
    }
    detail::NoteMatchInputChange();
    MarkStyleDirty(true);
    Invalidate();
}

void UIWidget::RemoveClass(core::StringView name)
{
    if (m_oneClass)
    {
        if (core::StringView(m_firstClass) == name)
        {
            m_firstClass.Clear();
            m_oneClass = false;
            detail::NoteMatchInputChange();
            MarkStyleDirty(true);
            Invalidate();
        }
        // With a lone class the list is empty, so there is nothing further to search.
        return;
    }
    for (usize i = 0; i < m_classes.Size(); ++i)
    {
        if (core::StringView(m_classes[i]) == name)
        {
            // One removal is enough because AddClass refuses duplicates. A single name left over
            // stays in the list and is not moved back to m_firstClass.
            m_classes.RemoveAt(i);
            detail::NoteMatchInputChange();
            MarkStyleDirty(true);
            Invalidate();
            return;
        }
    }
}

// An empty name does nothing: AddClass never stores one, so HasClass does not find it, and
// AddClass then refuses it.
void UIWidget::ToggleClass(core::StringView name)
{
    if (HasClass(name))
        RemoveClass(name);
    else
        AddClass(name);
}

bool UIWidget::HasClass(core::StringView name) const
{
    for (core::String const& c : Classes())
    {
        if (core::StringView(c) == name)
            return true;
    }
    return false;
}

void UIWidget::AddClasses(core::StringView text)
{
    // Each word takes the full path through AddClass, so "a b a" adds a and b once each and marks
    // the style dirty twice.
    EachClassWord(text, [this](core::StringView word) { AddClass(word); });
}

void UIWidget::RemoveClasses(core::StringView text)
{
    EachClassWord(text, [this](core::StringView word) { RemoveClass(word); });
}

// Const, yet it writes the mutable position fields of all widget siblings. For children widget,
// plain node, widget, the answers are 1 of 2 and 2 of 2. A node without a parent is 1 of 1.
void UIWidget::PositionAmongWidgets(int& position, int& count) const
{
    Node* const parent = GetParent();
    if (parent == nullptr)
    {
        position = 1;
        count = 1;
        return;
    }
    i32 const generation = static_cast<i32>(parent->ChildrenGeneration());
    // Both parts of the key are needed: after a move, the new parent may happen to have the same
    // generation number as the old one. The stored parent is only compared, never followed, so it
    // may outlive the node it points to.
    if (m_positionParent != parent || m_positionGeneration != generation)
    {
        // All siblings at once, so a pass over n children costs n, not n².
        core::TypeInfo const& widgetType = StaticType();
        // Counted in a pass of its own, because each sibling stores the total along with its
        // position.
        i32 total = 0;
        for (u64 i = 0; i < parent->ChildCount(); ++i)
        {
            if (core::IsSameOrDerivedFrom(&parent->GetChildAt(i)->GetType(), widgetType))
                ++total;
        }
        i32 at = 0;
        for (u64 i = 0; i < parent->ChildCount(); ++i)
        {
            Node* child = parent->GetChildAt(i);
            if (!core::IsSameOrDerivedFrom(&child->GetType(), widgetType))
                continue;
            UIWidget* sibling = static_cast<UIWidget*>(child);
            sibling->m_position = ++at;
            sibling->m_positionCount = total;
            sibling->m_positionParent = parent;
            sibling->m_positionGeneration = generation;
        }
    }
    // This widget is among the parent's children, so the pass above has filled its own fields too.
    position = m_position;
    count = m_positionCount;
}

// Like the other accessibility setters, marks the access data dirty without comparing, so an
// unchanged value is reported as well.
void UIWidget::SetAccessLabel(core::String const& label)
{
    WriteTexts().accessLabel = label;
    MarkAccessDirty();
}

void UIWidget::SetAccessHidden(bool hidden)
{
    // Kept outside the rare texts, so hiding an element allocates nothing.
    m_accessHidden = hidden;
    MarkAccessDirty();
}

void UIWidget::SetAccessRoleName(core::String const& role)
{
    WriteTexts().accessRole = role;
    MarkAccessDirty();
}

void UIWidget::SetAccessLabelledBy(core::String const& ids)
{
    WriteTexts().accessLabelledBy = ids;
    MarkAccessDirty();
}

void UIWidget::SetAccessDescribedBy(core::String const& ids)
{
    WriteTexts().accessDescribedBy = ids;
    MarkAccessDirty();
}

void UIWidget::SetAccessControls(core::String const& ids)
{
    WriteTexts().accessControls = ids;
    MarkAccessDirty();
}

void UIWidget::SetDragModeName(core::String const& name)
{
    // " block " is taken as Block, while any text that is not exactly one of the two names after
    // trimming, the empty one included, gives Auto.
    core::StringView const text = core::Trim(name);
    if (text == core::StringView(u8"none"))
        m_dragMode = DragMode::None;
    else if (text == core::StringView(u8"block"))
        m_dragMode = DragMode::Block;
    else
        m_dragMode = DragMode::Auto;
}

// Returns the normalised name, not the text that was set: " none " comes back as "none", and an
// unknown word as "auto".
core::String UIWidget::GetDragModeName() const
{
    switch (m_dragMode)
    {
    case DragMode::None: return core::String(u8"none");
    case DragMode::Block: return core::String(u8"block");
    case DragMode::Auto: break;
    }
    return core::String(u8"auto");
}

void UIWidget::SetContextMenuId(core::String const& id)
{
    // Setting the same id again keeps the menu already found. It also spares a widget without
    // texts the allocation when the id set is empty.
    if (ReadTexts().contextMenuId == id)
        return;
    WriteTexts().contextMenuId = id;
    m_contextMenu = nullptr;
}

bool UIWidget::OpenContextMenu(MouseEvent const& event)
{
    core::TypeInfo const& menuType = Menu::StaticType();
    // The type is checked before the static_cast below relies on it, for a kept menu as well as
    // for one just found.
    if (!m_contextMenu || !core::IsSameOrDerivedFrom(&m_contextMenu->GetType(), menuType))
    {
        m_contextMenu = nullptr;
        if (ReadTexts().contextMenuId.IsEmpty())
            return false;
        Node* const root = GetRootNode();
        UIWidget* const found = root != nullptr ? FindWidgetById(*root, ReadTexts().contextMenuId) : nullptr;
        // Only the first widget with this id is considered. If it is no Menu the call fails,
        // without looking for a later widget of the same id. A failure is not remembered, so the
        // next call searches again.
        if (found == nullptr || !core::IsSameOrDerivedFrom(&found->GetType(), menuType))
            return false;
        // The counted reference keeps the menu alive between openings, even if it is taken out of
        // the tree.
        m_contextMenu = core::RefPtr<Node>(found);
    }
    // Mouse positions already are in root space.
    static_cast<Menu&>(*m_contextMenu).Open(*this, event.m_position);
    return true;
}

void UIWidget::OnContextMenu(MouseEvent const& event)
{
    // The event is stopped only when a menu really opened; otherwise it is left as it came.
    if (!ReadTexts().contextMenuId.IsEmpty() && OpenContextMenu(event))
        event.m_stopped = true;
}

bool UIWidget::OwnsPressDrag(core::Float2 point) const
{
    // Block answers true for every point without asking the base. None gets no special treatment
    // here and takes the base's answer, as Auto does.
    return m_dragMode == DragMode::Block || UINode::OwnsPressDrag(point);
}

void UIWidget::OnDragQuery(DropQuery& query)
{
    UINode::OnDragQuery(query);
    // The base goes first, and the drop reason applies only if the query still has no effect, was
    // not refused and carries a payload.
    if (query.m_effect != DropEffect::None || query.m_refused || query.m_payload == nullptr)
        return;
    if (!ReadTexts().dropReason.IsEmpty() && TakesDropType(query.m_payload->type))
    {
        // Accepts with no effect: the type is one this widget takes, but the drop does nothing,
        // and the hint tells why.
        query.Accept(DropEffect::None);
        query.m_hint = ReadTexts().dropReason;
    }
}

// The comparison is exact, so an empty id matches the first widget that has none. Only except
// itself is passed over; its descendants are still searched.
UIWidget* FindWidgetById(Node& root, core::StringView id, Node const* except)
{
    // Pre-order without recursion: deep trees from markup or scripts stay off the stack.
    core::TypeInfo const& widgetType = UIWidget::StaticType();
    Node* node = &root;
    while (node != nullptr)
    {
        if (node != except && core::IsSameOrDerivedFrom(&node->GetType(), widgetType) &&
            static_cast<UIWidget*>(node)->GetId() == id)
            return static_cast<UIWidget*>(node);
        if (node->ChildCount() > 0)
        {
            node = node->GetChildAt(0);
            continue;
        }
        // Climbs from a node without children until an ancestor below root, or the node itself,
        // has a next sibling. For root(A(B), C) the walk visits root, A, B, then climbs from B to
        // A and goes on to C.
        while (node != nullptr && node != &root)
        {
            Node* const parent = node->GetParent();
            u64 const next = parent != nullptr ? parent->GetChildIndex(node) + 1 : 0;
            if (parent != nullptr && next < parent->ChildCount())
            {
                node = parent->GetChildAt(next);
                break;
            }
            node = parent;
        }
        // Back at root, everything below it has been visited. A root without children also ends
        // here, as the climb does not start, and siblings of root are never reached.
        if (node == &root)
            break;
    }
    return nullptr;
}

MarkupChildHost::MarkupChildHost(core::Function<void(Node&)> onChildren) : m_onChildren(std::move(onChildren))
{
    // Keeps children from showing during the time between their arrival and the callback taking
    // them.
    SetDisplayed(false);
}

MarkupChildHost::~MarkupChildHost() = default;

core::TypeInfo const& MarkupChildHost::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<MarkupChildHost> builder("MarkupChildHost", "rtti::gui", &UIWidget::StaticType());
        return builder.Build();
    }();
    return data.info;
}

// With two children waiting, the callback takes out the first, which calls this again and returns
// at once because m_handing is set; the second goes the same way. Children the callback leaves
// behind are offered again at the next change.
void MarkupChildHost::OnChildrenChanged()
{
    if (m_handing || !m_onChildren || ChildCount() == 0)
        return;
    m_handing = true;
    m_onChildren(*this);
    // Written after the callback returns, so the callback must not destroy this host. Without the
    // reset, children that arrive later would never be handed over.
    m_handing = false;
}

} // namespace foundation::gui
