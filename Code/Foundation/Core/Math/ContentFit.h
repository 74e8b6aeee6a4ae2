#pragma once
// How content of a fixed logical resolution (a render target, a GUI canvas) is
// shown inside a target area of a window: scaled by a FitMode and turned by a
// quarter-turn ContentRotation, with mappings both ways between window and
// content coordinates.
//
// Three frames: window coordinates; the local frame, which is the target area
// turned back by the rotation (origin at its top-left, size LocalSize()); and
// content coordinates (0 to contentSize).

#include "Foundation/Core/Base.h"
#include "Foundation/Core/Math/Rectangle.h"

namespace foundation::core
{

enum class FitMode : u32
{
    Stretch = 0,
    Letterbox = 1,
    Crop = 2,
    IntegerScale = 3,
};

// What a game asks for; callers turn a mismatch with the window's shape into a
// ContentRotation.
enum class ScreenOrientation : u32
{
    Any = 0,
    Landscape = 1,
    Portrait = 2,
};

// Quarter turns of the content inside the target, clockwise as seen on screen
// with window y pointing down.
enum class ContentRotation : u32
{
    Rotate0 = 0,
    Rotate90 = 1,
    Rotate180 = 2,
    Rotate270 = 3,
};

struct ContentFit
{
    // Where the content lands in the local frame.
    struct Placement
    {
        Rectangle dst; // the part of the local frame the content covers
        Rectangle src; // the part of the content that is shown
    };

    Float2 origin;      // top-left of the target area, window coordinates
    Float2 targetSize;  // W and H of the target as it lies in the window (not rotated)
    Float2 contentSize; // in content units
    FitMode mode = FitMode::Stretch;
    ContentRotation rotation = ContentRotation::Rotate0;

    bool SidesSwap() const { return rotation == ContentRotation::Rotate90 || rotation == ContentRotation::Rotate270; }
    Float2 LocalSize() const { return SidesSwap() ? Float2{targetSize.y, targetSize.x} : targetSize; }

    // A zero or negative local or content size makes every mode behave as Stretch.
    Placement Compute() const;
    // The covered area in window coordinates.
    Rectangle DstRect() const;
    // The shown part of the content in content coordinates.
    Rectangle SrcRect() const;
    // Content units per local unit, per axis; 0 on an axis whose divisor is 0.
    Float2 Scale() const;

    Float2 ToLocal(Float2 p) const;
    Float2 FromLocal(Float2 l) const;
    // A window-space vector turned into the local frame.
    Float2 TurnBack(Float2 v) const;

    // False, with out untouched, when p misses the shown content (the bars of
    // Letterbox and IntegerScale, or an empty target).
    bool ToContent(Float2 p, Float2& out) const;
    // Extrapolated outside the content; p itself when the covered area is empty.
    Float2 ToContentUnclamped(Float2 p) const;
    Float2 FromContent(Float2 c) const;
    // A window-space movement in content units.
    Float2 ToContentDelta(Float2 v) const;

    // No guard against a zero dst size.
    static Float2 LocalToContent(Placement const& placement, Float2 local);
};

} // namespace foundation::core
