#pragma once
// The one-line text edit (horizontal scrolling, password masking) and the
// multi-line one (wrapping, vertical scrolling, line moves from the shown
// layout).
#include "Foundation/Gui/Widgets/TextEditBase.h"

namespace foundation::gui
{

class TextField : public TextEditBase
{
public:
    TextField();
    ~TextField() override;

    // "TextField" in "rtti::gui", base TextEditBase; created by markup and scripts.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    void SetPassword(bool password);
    bool IsPassword() const { return m_password; }
    f32 GetScrollX() const { return m_scrollX; }
    // The visible text width: the caret's width is kept free.
    static f32 View(Rect const& editBounds);
    // Where a text narrower than the view starts within the free width.
    f32 Slack(TextLayout const& layout, f32 free) const;
    // The visible window's left edge in layout coordinates.
    f32 ScrollFromLeft(TextLayout const& layout, f32 view) const;
    bool RunsRightToLeft(TextLayout const& layout) const;

    core::Float2 MeasureContent(core::Float2 available) override;
    f32 BaselineAt(core::Float2 size) const override;
    TextLayout const& EditLayout() const override;
    core::Float2 TextOrigin(Rect editBounds) const override;
    void KeepCaretInView() override;
    bool IsMasked() const override { return m_password; }

private:
    f32 m_scrollX = 0.0f;
    bool m_password = false;
};

class TextArea : public TextEditBase
{
public:
    TextArea();
    ~TextArea() override;

    // "TextArea" in "rtti::gui", base TextEditBase; created by markup and scripts.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // Below 2 gives one row.
    void SetRows(int rows);
    int GetRows() const { return m_rows; }
    f32 GetScrollY() const { return m_scrollY; }
    // The text wrapped at the width; one line's height when empty.
    core::Float2 MeasureText(f32 width) const;

    core::Float2 MeasureContent(core::Float2 available) override;
    f32 BaselineAt(core::Float2 size) const override;
    void OnMouseWheel(WheelEvent const& event) override;
    TextLayout const& EditLayout() const override;
    core::Float2 TextOrigin(Rect editBounds) const override;
    void KeepCaretInView() override;

private:
    // Answers the model's line questions in model offsets.
    class ShownLines final : public ITextLines
    {
    public:
        explicit ShownLines(TextArea& area) : m_area(area) {}
        TextRange LineAt(u64 offset) const override;
        u64 OffsetByLines(u64 offset, int lines, float& goalX) const override;
        int LinesPerPage() const override;

    private:
        TextArea& m_area;
    };

    f32 LineHeight() const;

    ShownLines m_shownLines{*this};
    int m_rows = 3;
    f32 m_scrollY = 0.0f;
};

} // namespace foundation::gui
