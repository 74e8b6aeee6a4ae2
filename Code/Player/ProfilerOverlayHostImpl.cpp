/*
 * Puts one overlay on a GUI and takes it off again, pairing each push with an arm of the profiler
 * and each removal with a disarm. The pointer to the GUI in use is the whole shown state: Show
 * sets it, Hide clears it, and both return early when there is nothing to change, so the pairs
 * stay balanced.
 */
#include "Player/ProfilerOverlayHost.h"

#include "Engine/Gui/GuiSubsystem.h"
#include "Foundation/Profiler/Gui/ProfilerOverlay.h"
#include "Foundation/Profiler/ProfileSource.h"

namespace engine::runtime
{

namespace core = foundation::core;
namespace profiler = foundation::profiler;

ProfilerOverlayHost::ProfilerOverlayHost(core::IAllocator& allocator, profiler::Profiler& profiler)
    : m_allocator(allocator), m_profiler(profiler)
{
}

ProfilerOverlayHost::~ProfilerOverlayHost()
{
    // Hide needs the overlay alive to remove it from the GUI, so it runs before the releases,
    // which go in reverse order of building.
    Hide();
    m_overlay = nullptr;
    m_focus = nullptr;
    m_source.Reset();
}

void ProfilerOverlayHost::Show(engine::gui::GuiSubsystem& gui)
{
    // A second show, even on another GUI, neither pushes nor arms again, so one Hide undoes it.
    if (m_shownOn != nullptr)
        return;
    if (!m_overlay)
    {
        m_source = core::MakeUnique<profiler::LiveProfileSource>(m_allocator, m_profiler);
        m_focus = core::MakeRef<profiler::gui::ProfileFocus>(m_allocator, m_allocator);
        m_overlay = core::MakeRef<profiler::gui::ProfilerOverlay>(m_allocator);
        m_overlay->SetProfileFocus(m_focus);
        m_focus->SetSource(m_source.Get());
    }
    gui.PushOverlay(*m_overlay);
    m_profiler.Arm();
    m_shownOn = &gui;
    m_overlay->Refresh();
}

void ProfilerOverlayHost::Hide()
{
    if (m_shownOn == nullptr)
        return;
    m_shownOn->RemoveOverlay(*m_overlay);
    m_profiler.Disarm();
    m_shownOn = nullptr;
}

void ProfilerOverlayHost::Toggle(engine::gui::GuiSubsystem& gui)
{
    if (m_shownOn != nullptr)
        Hide();
    else
        Show(gui);
}

void ProfilerOverlayHost::Refresh()
{
    if (m_shownOn != nullptr)
        m_overlay->Refresh();
}

profiler::gui::ProfilerOverlay* ProfilerOverlayHost::Overlay() const
{
    return m_overlay.Get();
}

} // namespace engine::runtime
