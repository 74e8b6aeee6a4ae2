#pragma once
// Why a GUI root wants a frame, and what its last frame cost.
#include "Foundation/Core/Text/String.h"

namespace foundation::gui
{

struct FrameReasons
{
    bool redraw = false;
    bool layout = false;
    bool pending = false;
    bool heldDirection = false;
    bool animation = false;
    bool overlay = false;
    // The debug name of the node whose action asked first.
    core::String animationName;

    bool Any() const { return redraw || layout || pending || heldDirection || animation || overlay; }
};

struct FrameStats
{
    FrameReasons reasons;
    double styleMs = 0.0;
    core::u32 restyled = 0;
    double layoutMs = 0.0;
    core::u32 laidOut = 0;
    double drawMs = 0.0;
    core::u32 drawn = 0;
    core::u32 culled = 0;
    core::u32 vertices = 0;
    core::u32 commands = 0;
    core::u64 frame = 0;

    // One line for overlays and logs, timings in whole microseconds.
    core::String Describe() const;
};

} // namespace foundation::gui
