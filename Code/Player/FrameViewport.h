#pragma once
// Where the scenes of a frame are drawn: the safe viewport inside the frame,
// and for each scene either the whole target or a viewport fitted to the
// game's render resolution, orientation and the swap chain's pre-rotation,
// with the fit the game's pointer input is mapped through.
#include "Foundation/Core/Math/ContentFit.h"

namespace engine::runtime
{

namespace core = foundation::core;

struct SafeViewport
{
    core::Rectangle rect;
    // The safe area leaves part of the frame out.
    bool inset = false;
};

// Per axis: the origin is the safe area's, held inside the frame (0 when
// negative); the extent is the safe area's held to what is left of the frame,
// and 1 when the safe area's is below 1.
SafeViewport ComputeSafeViewport(core::Float2 frameSize, core::Rectangle safeArea);

struct SceneViewPlan
{
    // The whole target, no fit.
    bool direct = true;
    // The game's orientation disagrees with the viewport's shape.
    bool turn = false;
    core::Float2 logicalSize;
    core::FitMode fit = core::FitMode::Stretch;
    core::u32 quarterTurns = 0;
    // The safe viewport, the logical size, the fit and the quarter turns:
    // what the fitted input source maps pointer positions through.
    core::ContentFit inputFit;
    // Fitted drawing: the viewport mapped into back-buffer space, with the
    // pre-rotation added to the turns.
    core::ContentFit drawFit;
    core::i32 viewportX = 0;
    core::i32 viewportY = 0;
    core::u32 viewportWidth = 0;
    core::u32 viewportHeight = 0;
};

// `frameSize` is the frame's draw size (width and height exchanged for one
// or three quarter turns of pre-rotation); a render size with a zero side
// counts as none.
SceneViewPlan PlanSceneView(core::Rectangle safe, core::Float2 frameSize, core::u32 renderWidth, core::u32 renderHeight,
                            core::FitMode fit, core::ScreenOrientation orientation, bool inset, core::u32 preRotation);

// `rect` in content space turned into back-buffer space by the
// pre-rotation, for a frame of content-space size `frameSize`.
core::Rectangle MapByPreRotation(core::Rectangle rect, core::Float2 frameSize, core::u32 preRotation);

} // namespace engine::runtime
