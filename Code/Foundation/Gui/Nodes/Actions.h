#pragma once
// The general-purpose action: a function called every frame until it says
// it is finished.
#include "Foundation/Gui/Nodes/Action.h"

namespace foundation::gui
{

class TickAction : public Action
{
public:
    explicit TickAction(core::Function<bool(core::Duration)> tick) : m_tick(std::move(tick)) { m_ticks = true; }
    TickAction(core::Function<bool(core::Duration)> tick, bool asksForFrames)
        : m_asksForFrames(asksForFrames), m_tick(std::move(tick))
    {
        m_ticks = true;
    }

    // "TickAction" in "rtti::gui".
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    void Start() override { m_done = false; }
    // Ends without the done callback.
    void Stop() override { m_done = true; }
    // Final: the manager calls these two directly, in its walk.
    void Update(core::Duration elapsed) final { Tick(elapsed); }
    bool IsDone() final { return m_done; }
    float GetCurrentProgress() override { return m_done ? 1.0f : 0.0f; }
    core::Duration GetTotalTime() override { return 0; }
    bool AsksForFrames() const override { return m_asksForFrames; }

private:
    friend class ActionManager;

    [[gnu::always_inline]] void Tick(core::Duration elapsed)
    {
        if (m_done)
            return;
        if (m_tick && m_tick(elapsed))
            return;
        m_done = true;
        FireDone();
    }

    // The flags first, in the base's tail: with the function right after
    // them, a step reads one run of bytes from the base's target on.
    bool m_done = false;
    bool m_asksForFrames = true;
    core::Function<bool(core::Duration)> m_tick;
};

} // namespace foundation::gui
