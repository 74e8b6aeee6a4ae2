/*
 * Shares one mouse among registered surfaces by deciding, once per Update, which of them is
 * hovered, focused, captured and pointer-locked. Update reads the input manager, settles hover
 * first, then capture, motion target and focus, because the later choices depend on the earlier
 * ones. It then pushes the result to the surfaces through ApplyGate and finally brings the mouse's
 * relative mode in line with the captured surface's wish. Surfaces are held as plain pointers, so
 * one must be removed before it is destroyed.
 */
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Shell/Surface.h"

namespace foundation::shell
{

namespace
{

// Frames a capture may be held with no button down before it is reported.
constexpr u32 kStuckCaptureFrames = 29;

// Only left, right and middle count, so the X1 and X2 buttons neither start nor hold a capture. A
// null mouse reads as no button.
bool AnyButton(IMouse const* mouse, bool (IMouse::*query)(MouseButton) const)
{
    return mouse != nullptr && ((mouse->*query)(MouseButton::Left) || (mouse->*query)(MouseButton::Right) ||
                                (mouse->*query)(MouseButton::Middle));
}

} // namespace

// Gives the cursor back if a surface still holds the lock; the input manager must then still be
// alive.
InputRouter::~InputRouter()
{
    Unlock();
}

void InputRouter::AddSurface(InputSurface* surface)
{
    // Duplicates are not filtered and RemoveSurface drops only the first match, so add a surface
    // once.
    if (surface != nullptr)
        m_surfaces.PushBack(surface);
}

void InputRouter::RemoveSurface(InputSurface* surface)
{
    for (core::usize index = 0; index < m_surfaces.Size(); ++index)
    {
        if (m_surfaces[index] == surface)
        {
            m_surfaces.RemoveAt(index);
            break;
        }
    }
    // The pane destroys the surface next: no pointer to it may stay behind.
    if (m_hovered == surface)
        m_hovered = nullptr;
    if (m_focused == surface)
        m_focused = nullptr;
    if (m_captured == surface)
        m_captured = nullptr;
    if (m_lockedBy == surface)
        Unlock();
}

void InputRouter::SetExternalCapture(bool pointer, bool focus)
{
    // Both flags persist until the next call and take effect in the next Update, where pointer
    // capture by others also ends a surface's capture and lock.
    m_externalPointerCapture = pointer;
    m_externalFocus = focus;
}

void InputRouter::Unlock()
{
    if (m_lockedBy == nullptr)
        return;
    m_lockedBy = nullptr;
    IMouse* mouse = m_input != nullptr ? m_input->Mouse() : nullptr;
    if (mouse != nullptr)
    {
        mouse->SetRelativeMode(false);
        mouse->SetCursorVisible(true);
    }
}

void InputRouter::Lock(InputSurface* surface)
{
    // When the lock passes straight from one surface to another, the mouse is already relative and
    // hidden, so only the owner changes.
    if (m_lockedBy == nullptr)
    {
        IMouse* mouse = m_input != nullptr ? m_input->Mouse() : nullptr;
        if (mouse != nullptr)
        {
            mouse->SetRelativeMode(true);
            mouse->SetCursorVisible(false);
        }
    }
    m_lockedBy = surface;
}

void InputRouter::Update()
{
    IMouse* mouse = m_input != nullptr ? m_input->Mouse() : nullptr;
    core::Float2 const position = mouse != nullptr ? core::Float2{mouse->X(), mouse->Y()} : core::Float2();
    core::Float2 const delta = mouse != nullptr ? core::Float2{mouse->DeltaX(), mouse->DeltaY()} : core::Float2();
    u32 const hoverWindow = m_input != nullptr ? m_input->HoverWindow() : 0;

    m_hovered = nullptr;
    if (!m_externalPointerCapture)
    {
        // There is no break: where surfaces overlap, the one added last wins.
        for (InputSurface* surface : m_surfaces)
        {
            if (surface->Window() == hoverWindow && surface->Fit().DstRect().Contains(position))
                m_hovered = surface;
        }
    }

    bool const anyDown = AnyButton(mouse, &IMouse::IsButtonDown);
    bool const anyPressed = AnyButton(mouse, &IMouse::IsButtonPressed);

    // The surface that took a press keeps the mouse while a button stays down.
    InputSurface* const previousCapture = m_captured;
    InputSurface* released = nullptr;
    // A click that goes down and up within one frame reads as pressed but not down; it still takes
    // the capture here and gives it up next frame.
    if (m_captured == nullptr || !anyDown || m_externalPointerCapture)
    {
        if (m_captured != nullptr && !m_externalPointerCapture)
            released = m_captured;
        m_captured = nullptr;
        if (!m_externalPointerCapture && anyPressed && m_hovered != nullptr)
            m_captured = m_hovered;
        // A drag that started outside the panes hovers nothing.
        if (m_captured == nullptr && anyDown)
            m_hovered = nullptr;
    }
    if (m_captured != previousCapture)
    {
        m_stuckFrames = 0;
        m_stuckReported = false;
    }

    if (m_captured != nullptr && !anyDown)
        ++m_stuckFrames;
    else
        m_stuckFrames = 0;
    // The count must exceed 29, so the 30th such frame in a row reports, once per capture.
    if (m_stuckFrames > kStuckCaptureFrames && !m_stuckReported)
    {
        m_stuckReported = true;
        core::Logf(core::LogLevel::Error, u8"Input",
                   u8"viewport capture STUCK: held {} frames with no mouse button down (leak - a button-up was "
                   u8"likely missed)",
                   m_stuckFrames);
    }

    InputSurface* const motionTarget =
        m_captured != nullptr ? m_captured : (released != nullptr ? released : m_hovered);

    // A press over no surface leaves the focus where it was.
    if (m_externalFocus)
        m_focused = nullptr;
    else if (m_hovered != nullptr && (m_focusFollowsHover || anyPressed))
        m_focused = m_hovered;

    for (InputSurface* surface : m_surfaces)
    {
        core::ContentFit const& fit = surface->Fit();
        // A surface in another window keeps its previous content position.
        core::Float2 contentMouse = surface->ContentMouse();
        if (surface->Window() == hoverWindow)
            fit.ToContent(position, contentMouse);
        core::Float2 const contentDelta = surface == motionTarget ? fit.ToContentDelta(delta) : core::Float2();
        // The releasing surface still sees its button-up this frame.
        surface->ApplyGate(surface == m_hovered, surface == m_focused, surface == m_captured || surface == released,
                           contentMouse, contentDelta);
    }

    InputSurface* const wantedLock = m_captured != nullptr && m_captured->WantsPointerLock() ? m_captured : nullptr;
    // Mouse modes are touched only when the owner changes, not every frame.
    if (wantedLock == m_lockedBy)
        return;
    if (wantedLock != nullptr)
        Lock(wantedLock);
    else
        Unlock();
}

} // namespace foundation::shell
