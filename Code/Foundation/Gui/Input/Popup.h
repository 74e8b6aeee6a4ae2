#pragma once
// Popups of a root: what they are (light-dismiss, manual, tooltip), how they
// open and where they are placed against an anchor. The dispatcher keeps
// the stack.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Gui/Nodes/Node.h"

namespace foundation::gui
{

enum class PopupKind : u8
{
    // Closed by a press outside, by "back" and by an unrelated popup.
    Auto = 0,
    // Closed only when asked.
    Manual = 1,
    // Never hit-tested; closed by any press and replaced by the next one.
    Tooltip = 2,
};

enum class PopupSide : u8
{
    Below = 0,
    Above = 1,
    // The reading end of the anchor: right in left-to-right text.
    End = 2,
    Start = 3,
};

enum class PopupAlign : u8
{
    Start = 0,
    Center = 1,
    End = 2,
};

struct PopupPlacement
{
    PopupSide side = PopupSide::Below;
    PopupAlign align = PopupAlign::Start;
    f32 gap = 0.0f;
    bool fitToSpace = true;
    f32 offset = 0.0f;
    // Lines the content, not the frame, up with the anchor.
    bool alignContent = false;
};

struct PopupOptions
{
    PopupKind kind = PopupKind::Auto;
    bool modal = false;
    bool takeFocus = false;
    Node* anchor = nullptr;
    Rect anchorRect;
    bool useAnchorRect = false;
    bool centerInRoot = false;
    PopupPlacement placement;
    bool sizeToContent = false;
    bool passThrough = false;
    bool returnHome = false;
    core::Function<void(PopupCloseReason)> onClose;
    bool animateLeave = false;
    core::Function<void()> onLeft;
};

struct PopupEntry
{
    core::RefPtr<Node> popup;
    PopupOptions options;
    core::Float2 naturalSize{0.0f, 0.0f};
    // The focus node when it opened, then its ancestors, nearest first.
    core::Array<Node::ElementRef> focusPath;
    NavScope savedNavScope = NavScope::None;
    Node::ElementRef home;
    u64 homeIndex = 0;
};

struct LeavingPopup
{
    core::RefPtr<Node> popup;
    Node::ElementRef home;
    u64 homeIndex = 0;
    bool modal = false;
    core::Function<void()> onLeft;
};

struct PlacedPopup
{
    core::Float2 position{0.0f, 0.0f};
    core::Float2 size{0.0f, 0.0f};
    PopupSide side = PopupSide::Below;
};

// Flips to the opposite side only with strictly more room there; clamps into
// the bounds, a popup larger than them sticking to their top-left.
PlacedPopup PlacePopup(Rect const& anchor, core::Float2 size, Rect const& bounds, PopupPlacement const& placement,
                       bool rightToLeft);

} // namespace foundation::gui
