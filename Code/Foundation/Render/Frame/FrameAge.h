#pragma once
// The one clock every cache and retired list of the passes ages by: the
// render graph's frame serial. A frame index cannot serve: with one frame in
// flight it is always 0 (a list ticked "once per index" never ages), and with
// two it steps back from 1 to 0 (an idle check "now - last use" wraps and
// evicts a group used one frame ago).
#include "Foundation/Core/Base.h"

namespace foundation::rendergraph
{
class RenderGraph;
}

namespace foundation::render
{

// Grows by one at every graph frame, whatever the frames in flight.
core::u32 AgingFrame(rendergraph::RenderGraph const& graph) noexcept;

// Whether `lastUse` lies more than `frames` frames before `now`.
constexpr bool IdleLongerThan(core::u32 now, core::u32 lastUse, core::u32 frames) noexcept
{
    return now - lastUse > frames;
}

// Tells the first call of a frame apart from the later ones of that frame
// (passes declared once per view see one frame many times).
class FrameClock
{
public:
    // True when `frame` differs from the last frame seen.
    bool Advance(core::u32 frame) noexcept
    {
        if (m_started && frame == m_now)
            return false;
        m_now = frame;
        m_started = true;
        return true;
    }
    core::u32 Now() const noexcept { return m_now; }

private:
    core::u32 m_now = 0;
    bool m_started = false;
};

} // namespace foundation::render
