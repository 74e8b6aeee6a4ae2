#pragma once
// The label shown under the pointer while something is dragged, with a
// badge at its right end for the drop effect the target would apply: a plus
// for copy, an arrow for link, a slashed circle for no drop, none for move.
#include "Foundation/Gui/Input/Event.h"
#include "Foundation/Gui/Widgets/Label.h"

namespace foundation::gui
{

class DragPreview : public Label
{
public:
    // Tag "dragpreview"; start-aligned, vertically centred text and padding
    // 8, 4, 24, 4 as style-level defaults (the wide right side is the badge's).
    DragPreview();
    ~DragPreview() override;

    // "DragPreview" in "rtti::gui", base Label; an inner part, never an
    // element of markup.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    DropEffect GetEffect() const { return m_effect; }
    // Redraws only when the effect changes.
    void OnDragPreviewEffect(DropEffect effect) override;
    // "effect": the badge's colour.
    void CollectStyleParts(core::Array<core::String>& parts) const override;
    void OnDraw(DrawContext& ctx, Rect const& rect) override;

private:
    DropEffect m_effect = DropEffect::Move;
};

} // namespace foundation::gui
