#pragma once
// Where the time of the chosen frames went: sorted by name, the call tree as
// a foldable outline; sorted by any other column, one row per scope name
// summed over its paths. A filter keeps matching names and their callers.
#include "Foundation/Profiler/Gui/ProfilerWidget.h"
#include "Foundation/Profiler/Gui/ScopeTree.h"

namespace foundation::profiler::gui
{

enum class ScopeColumn : u8
{
    Name = 0,
    Calls = 1,
    Total = 2,
    Self = 3,
    Mean = 4,
    Max = 5,
    Frame = 6,
};

class ScopeTable : public ProfilerWidget
{
public:
    static char8_t const* const kHeadings[7];

    struct Row
    {
        // -1 in the flat table.
        i32 node = -1;
        u32 name = 0;
        bool gpu = false;
        bool root = false;
        core::String label;
        u32 depth = 0;
        bool foldable = false;
        bool open = false;
        u64 calls = 0;
        u64 total = 0;
        u64 self = 0;
        u64 max = 0;
    };

    ScopeTable();
    ~ScopeTable() override;

    // "ScopeTable" in "rtti::profiler::gui", base ProfilerWidget.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    ScopeColumn SortColumn() const { return m_sortColumn; }
    bool SortsDescending() const { return m_descending; }
    void SortBy(ScopeColumn column, bool descending);
    void SetFilter(core::StringView text);
    core::StringView Filter() const { return m_filter.View(); }
    void SetOpen(Row const& row, bool open);

    void Refresh() const;
    ScopeTree const& Tree() const;
    core::Span<Row const> Rows() const;
    i32 RowAt(float y) const;
    ScopeColumn ColumnAt(float x) const;
    core::String CellText(Row const& row, ScopeColumn column) const;
    foundation::gui::Rect CellBounds(ScopeColumn column, float y, float height) const;
    void Dirty();
    // A column's heading as drawn, with the sort arrow on the sort column
    // (never on Name).
    core::String HeadingText(ScopeColumn column) const;
    float Scroll() const { return m_scroll; }

    void OnDraw(foundation::gui::DrawContext& context, foundation::gui::Rect const& rect) override;
    void OnMouseLeave(foundation::gui::MouseEvent const& event) override;
    void OnMouseMove(foundation::gui::MouseEvent const& event) override;
    void OnMouseDown(foundation::gui::MouseEvent const& event) override;
    void OnMouseWheel(foundation::gui::WheelEvent const& event) override;
    void CollectStyleParts(core::Array<core::String>& parts) const override;
    void OnProfileSourceChanged() override;
    void OnProfileFramesChanged() override;
    void OnProfileChoiceChanged() override;

    static char8_t ToLower(char8_t c) { return c >= u8'A' && c <= u8'Z' ? static_cast<char8_t>(c + 32) : c; }
    static double Value(Row const& row, ScopeColumn column);

private:
    void AddTreeRows(u32 node, IProfileSource const& source) const;
    void AddFlatRows(IProfileSource const& source) const;
    // For every node, whether it or anything below it is listed; one pass
    // from the last node back, children coming after their parents.
    void MarkShown(IProfileSource const& source) const;
    bool IsOpen(ScopeNode const& node) const;
    bool Matches(core::StringView text) const;
    static void DrawArrow(foundation::gui::DrawContext& context, core::Float2 centre, bool closed, core::Color color);

    ScopeColumn m_sortColumn = ScopeColumn::Name;
    bool m_descending = true;
    core::String m_filter;
    core::Array<u64> m_toggled;
    float m_scroll = 0.0f;
    i32 m_hoverRow = -1;
    mutable ScopeTree m_tree;
    mutable core::Array<Row> m_rows;
    mutable MarkedSpan m_span;
    mutable bool m_treeDirty = true;
    mutable bool m_rowsDirty = true;
    mutable core::Array<u8> m_shown;
};

} // namespace foundation::profiler::gui
