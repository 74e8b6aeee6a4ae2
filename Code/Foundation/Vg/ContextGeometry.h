#pragma once
// Tests on rectangles and corner radii that the context's drawing files share.
#include "Foundation/Vg/Context.h"

namespace foundation::vg::detail
{

inline bool HasArea(Rectangle r) noexcept
{
    return r.width > 0.0f && r.height > 0.0f;
}

inline bool AllZero(CornerRadii radii) noexcept
{
    return radii.topLeft == 0.0f && radii.topRight == 0.0f && radii.bottomRight == 0.0f && radii.bottomLeft == 0.0f;
}

} // namespace foundation::vg::detail
