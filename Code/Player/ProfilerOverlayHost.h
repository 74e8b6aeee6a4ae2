#pragma once
// Shows the in-game profiler overlay on the game GUI's overlay layer and
// keeps the profiler armed exactly while it is shown. The overlay, its live
// source and focus are built on the first show and kept for later ones.
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RefCounted.h"

namespace foundation::profiler
{
class Profiler;
class LiveProfileSource;
namespace gui
{
class ProfileFocus;
class ProfilerOverlay;
} // namespace gui
} // namespace foundation::profiler

namespace engine::gui
{
class GuiSubsystem;
}

namespace engine::runtime
{

class ProfilerOverlayHost
{
public:
    ProfilerOverlayHost(foundation::core::IAllocator& allocator, foundation::profiler::Profiler& profiler);
    // Hides when shown: the overlay leaves the GUI and the arm is given back.
    ~ProfilerOverlayHost();
    ProfilerOverlayHost(ProfilerOverlayHost const&) = delete;
    ProfilerOverlayHost& operator=(ProfilerOverlayHost const&) = delete;

    void Show(engine::gui::GuiSubsystem& gui);
    void Hide();
    // Hides from the GUI it was shown on, whatever GUI is given.
    void Toggle(engine::gui::GuiSubsystem& gui);
    bool Shown() const { return m_shownOn != nullptr; }
    // Recomputes while shown.
    void Refresh();
    // Null before the first show.
    foundation::profiler::gui::ProfilerOverlay* Overlay() const;

private:
    foundation::core::IAllocator& m_allocator;
    foundation::profiler::Profiler& m_profiler;
    engine::gui::GuiSubsystem* m_shownOn = nullptr;
    foundation::core::UniquePtr<foundation::profiler::LiveProfileSource> m_source;
    foundation::core::RefPtr<foundation::profiler::gui::ProfileFocus> m_focus;
    foundation::core::RefPtr<foundation::profiler::gui::ProfilerOverlay> m_overlay;
};

} // namespace engine::runtime
