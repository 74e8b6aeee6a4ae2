/*
 * Turns the frame size, safe area and project settings into rectangles and fits, with no state
 * kept between calls. ComputeSafeViewport holds the safe area inside the frame; its rectangle and
 * inset flag then go into PlanSceneView. That plans in content space first, for input, and maps to
 * back-buffer space only when the scene cannot be drawn straight to the target.
 */
#include "Player/FrameViewport.h"

#include <algorithm>
#include <cmath>

namespace engine::runtime
{

namespace
{

// The extent depends on the origin already held in range. For a size of 1000, origin 50 and extent
// 2000 give 50 and 950; origin -20 becomes 0 without shortening the extent.
void SafeAxis(float size, float origin, float extent, float& outOrigin, float& outExtent)
{
    outOrigin = origin >= 0.0f ? std::min(size, origin) : 0.0f;
    outExtent = extent < 1.0f ? 1.0f : std::min(size - outOrigin, extent);
}

// Takes two opposite corners in either order, since a turn can swap which one is the smaller.
core::Rectangle Between(float ax, float ay, float bx, float by)
{
    return core::Rectangle(std::min(ax, bx), std::min(ay, by), std::fabs(bx - ax), std::fabs(by - ay));
}

core::ContentFit MakeFit(core::Rectangle rect, core::Float2 content, core::FitMode mode, core::u32 turns)
{
    core::ContentFit fit;
    fit.origin = {rect.x, rect.y};
    fit.targetSize = {rect.width, rect.height};
    fit.contentSize = content;
    fit.mode = mode;
    // The turns may be a sum of two rotations, so they are wrapped here: 3 + 3 = 6 becomes 2.
    fit.rotation = core::ContentRotation(turns % 4);
    return fit;
}

} // namespace

SafeViewport ComputeSafeViewport(core::Float2 frameSize, core::Rectangle safeArea)
{
    SafeViewport viewport;
    SafeAxis(frameSize.x, safeArea.x, safeArea.width, viewport.rect.x, viewport.rect.width);
    SafeAxis(frameSize.y, safeArea.y, safeArea.height, viewport.rect.y, viewport.rect.height);
    viewport.inset = viewport.rect.width < frameSize.x || viewport.rect.height < frameSize.y ||
                     viewport.rect.x > 0.0f || viewport.rect.y > 0.0f;
    return viewport;
}

// Maps two opposite corners and rebuilds the rectangle. In an 800 by 600 frame, (10, 20) sized 100
// by 50 becomes (530, 10) sized 50 by 100 for one turn, and (690, 530) with its size kept for two.
core::Rectangle MapByPreRotation(core::Rectangle rect, core::Float2 frameSize, core::u32 preRotation)
{
    float const w = frameSize.x;
    float const h = frameSize.y;
    float const x = rect.x;
    float const y = rect.y;
    switch (preRotation % 4)
    {
    case 1:
        return Between(h - y, x, h - y - rect.height, x + rect.width);
    case 2:
        return Between(w - x, h - y, w - x - rect.width, h - y - rect.height);
    case 3:
        return Between(y, w - x, y + rect.height, w - x - rect.width);
    default:
        return rect;
    }
}

SceneViewPlan PlanSceneView(core::Rectangle safe, core::Float2 frameSize, core::u32 renderWidth, core::u32 renderHeight,
                            core::FitMode fit, core::ScreenOrientation orientation, bool inset, core::u32 preRotation)
{
    SceneViewPlan plan;
    bool const hasResolution = renderWidth != 0 && renderHeight != 0;
    // The comparisons are strict, so a square viewport is not turned.
    plan.turn = (orientation == core::ScreenOrientation::Landscape && safe.height > safe.width) ||
                (orientation == core::ScreenOrientation::Portrait && safe.width > safe.height);
    // A set render size is used as given, even when turned. Without one the viewport's own size
    // serves, with its sides exchanged on a turn: 600 by 800 for a landscape game gives 800 by
    // 600.
    if (hasResolution)
        plan.logicalSize = {float(renderWidth), float(renderHeight)};
    else
        plan.logicalSize = plan.turn ? core::Float2{safe.height, safe.width} : core::Float2{safe.width, safe.height};
    plan.fit = hasResolution ? fit : core::FitMode::Stretch;
    plan.quarterTurns = plan.turn ? 3 : 0;
    plan.inputFit = MakeFit(safe, plan.logicalSize, plan.fit, plan.quarterTurns);

    // The input fit is already complete here, so pointer mapping works for direct scenes too; the
    // draw fit and viewport keep their defaults.
    plan.direct = !hasResolution && !plan.turn && !inset && preRotation % 4 == 0;
    if (plan.direct)
        return plan;
    // The two rotations can cancel: a pre-rotation of 1 plus 3 turns makes 4, which MakeFit wraps
    // to 0.
    plan.drawFit = MakeFit(MapByPreRotation(safe, frameSize, preRotation), plan.logicalSize, plan.fit,
                           preRotation + plan.quarterTurns);
    core::Rectangle const destination = plan.drawFit.DstRect();
    plan.viewportX = core::i32(destination.x);
    plan.viewportY = core::i32(destination.y);
    // Fractions are cut off, and a side below one pixel is raised to 1 so the viewport is not
    // empty.
    plan.viewportWidth = core::u32(std::max(1.0f, destination.width));
    plan.viewportHeight = core::u32(std::max(1.0f, destination.height));
    return plan;
}

} // namespace engine::runtime
