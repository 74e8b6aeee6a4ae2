#pragma once
// The GUI node. So far only the style-state bits: the widget states that
// styling reads, one bit per pseudo-class of the style sheets; a node's
// forced and changed style states carry the same values.
#include "Foundation/Core/Base.h"

namespace foundation::gui
{

namespace StyleState
{

inline constexpr core::u32 Hover = 0x1;
inline constexpr core::u32 Focus = 0x2;
inline constexpr core::u32 Active = 0x4;
inline constexpr core::u32 Disabled = 0x8;
inline constexpr core::u32 FocusVisible = 0x10;
inline constexpr core::u32 Enabled = 0x20;
inline constexpr core::u32 FocusWithin = 0x40;
inline constexpr core::u32 Checked = 0x80;
inline constexpr core::u32 Indeterminate = 0x100;
inline constexpr core::u32 ReadOnly = 0x200;
inline constexpr core::u32 ReadWrite = 0x400;
inline constexpr core::u32 PlaceholderShown = 0x800;
inline constexpr core::u32 Empty = 0x1000;
inline constexpr core::u32 FirstChild = 0x2000;
inline constexpr core::u32 LastChild = 0x4000;
inline constexpr core::u32 OnlyChild = 0x8000;
inline constexpr core::u32 FirstOfType = 0x10000;
inline constexpr core::u32 LastOfType = 0x20000;
inline constexpr core::u32 Selected = 0x40000;
inline constexpr core::u32 DropTarget = 0x80000;
inline constexpr core::u32 DragSource = 0x100000;
inline constexpr core::u32 Root = 0x200000;
inline constexpr core::u32 Leaving = 0x400000;
inline constexpr core::u32 Entering = 0x800000;

// States that change while the widget stays where it is; the others follow
// from its place in the tree.
inline constexpr core::u32 DynamicMask = 0xDC0FFF;
// The states that read the widget's position among its siblings.
inline constexpr core::u32 PositionMask = 0x3E000;

} // namespace StyleState

} // namespace foundation::gui
