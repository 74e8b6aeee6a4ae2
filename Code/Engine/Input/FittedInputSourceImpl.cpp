/*
 * Wraps another input source and puts two views, one for the mouse and one for touch, in front of
 * its devices. Each view call fetches the inner device anew through the source, then runs
 * positions and movements through the source's fit, which the owner keeps current. A changed fit
 * or a device that comes or goes thus takes effect at the next call, and the views hold no input
 * state of their own. The wrapped source must outlive this one, as only a pointer to it is kept.
 */
#include "Engine/Input/FittedInputSource.h"

namespace engine::input
{

using core::Float2;

// FittedInputSource --------------------------------------------------------------------------

FittedInputSource::FittedInputSource(foundation::input::IInputSourceProvider& inner)
    : m_inner(&inner), m_mouse(*this), m_touch(*this)
{
    // The views received *this before this body ran; they only store the address, so nothing reads
    // the fit before it is set here.
    m_fit.origin = Float2();
    m_fit.targetSize = Float2();
    m_fit.contentSize = Float2();
    m_fit.mode = core::FitMode::Stretch;
    m_fit.rotation = core::ContentRotation::Rotate0;
}

shell::IMouse* FittedInputSource::Mouse()
{
    // Null is passed on so that a caller's test for a missing mouse still works; otherwise the
    // same view is returned each time.
    return m_inner->Mouse() != nullptr ? &m_mouse : nullptr;
}

shell::ITouch* FittedInputSource::Touch()
{
    return m_inner->Touch() != nullptr ? &m_touch : nullptr;
}

// FittedMouse --------------------------------------------------------------------------------

shell::IMouse* FittedMouse::Inner() const
{
    return m_source->Inner().Mouse();
}

float FittedMouse::X() const
{
    // Both coordinates go in even though one comes out: under a quarter turn the content x depends
    // on the pointer's y.
    shell::IMouse* inner = Inner();
    return inner != nullptr ? m_source->ToContent(Float2{inner->X(), inner->Y()}).x : 0.0f;
}

float FittedMouse::Y() const
{
    shell::IMouse* inner = Inner();
    return inner != nullptr ? m_source->ToContent(Float2{inner->X(), inner->Y()}).y : 0.0f;
}

float FittedMouse::GlobalX() const
{
    // Global positions are handed on unmapped; they do not belong to the window area that the fit
    // describes.
    shell::IMouse* inner = Inner();
    return inner != nullptr ? inner->GlobalX() : 0.0f;
}

float FittedMouse::GlobalY() const
{
    shell::IMouse* inner = Inner();
    return inner != nullptr ? inner->GlobalY() : 0.0f;
}

float FittedMouse::DeltaX() const
{
    shell::IMouse* inner = Inner();
    // A movement goes through the delta mapping, because the position mapping would add the offset
    // of the fitted rectangle to it.
    return inner != nullptr ? m_source->Fit().ToContentDelta(Float2{inner->DeltaX(), inner->DeltaY()}).x : 0.0f;
}

float FittedMouse::DeltaY() const
{
    shell::IMouse* inner = Inner();
    return inner != nullptr ? m_source->Fit().ToContentDelta(Float2{inner->DeltaX(), inner->DeltaY()}).y : 0.0f;
}

float FittedMouse::ScrollX() const
{
    // Scroll amounts are not positions, so the fit does not touch them.
    shell::IMouse* inner = Inner();
    return inner != nullptr ? inner->ScrollX() : 0.0f;
}

float FittedMouse::ScrollY() const
{
    shell::IMouse* inner = Inner();
    return inner != nullptr ? inner->ScrollY() : 0.0f;
}

bool FittedMouse::IsButtonDown(shell::MouseButton button) const
{
    shell::IMouse* inner = Inner();
    return inner != nullptr && inner->IsButtonDown(button);
}

bool FittedMouse::IsButtonPressed(shell::MouseButton button) const
{
    shell::IMouse* inner = Inner();
    return inner != nullptr && inner->IsButtonPressed(button);
}

bool FittedMouse::IsButtonReleased(shell::MouseButton button) const
{
    shell::IMouse* inner = Inner();
    return inner != nullptr && inner->IsButtonReleased(button);
}

bool FittedMouse::RelativeMode() const
{
    shell::IMouse* inner = Inner();
    return inner != nullptr && inner->RelativeMode();
}

void FittedMouse::SetRelativeMode(bool on)
{
    // Without a mouse the request is dropped, not remembered: a mouse that appears later does not
    // receive it. The other setters act alike.
    if (shell::IMouse* inner = Inner())
        inner->SetRelativeMode(on);
}

bool FittedMouse::CursorVisible() const
{
    shell::IMouse* inner = Inner();
    return inner != nullptr && inner->CursorVisible();
}

void FittedMouse::SetCursorVisible(bool visible)
{
    if (shell::IMouse* inner = Inner())
        inner->SetCursorVisible(visible);
}

void FittedMouse::SetCursor(shell::CursorType type)
{
    if (shell::IMouse* inner = Inner())
        inner->SetCursor(type);
}

void FittedMouse::SetGlobalCapture(bool on)
{
    if (shell::IMouse* inner = Inner())
        inner->SetGlobalCapture(on);
}

// FittedTouch --------------------------------------------------------------------------------

shell::ITouch* FittedTouch::Inner() const
{
    return m_source->Inner().Touch();
}

// The count is not filtered by the fit, so touches in the margins are included and indices match
// those of the inner source.
core::i32 FittedTouch::TouchCount() const
{
    shell::ITouch* inner = Inner();
    return inner != nullptr ? inner->TouchCount() : 0;
}

bool FittedTouch::GetTouchPoint(core::i32 index, shell::TouchPoint& point) const
{
    shell::ITouch* inner = Inner();
    if (inner == nullptr)
        return false;
    // Read into a local first, so the caller's point stays untouched when the call fails.
    shell::TouchPoint raw;
    // Full pressure stands unless the inner source writes its own value.
    raw.pressure = 1.0f;
    if (!inner->GetTouchPoint(index, raw))
        return false;
    // Copies the remaining fields as they are; only the positions are replaced below.
    point = raw;
    Float2 const content = m_source->ToContent(Float2{raw.windowX, raw.windowY});
    point.windowX = content.x;
    point.windowY = content.y;
    // Under Crop the visible part of the content, the whole content otherwise.
    core::Rectangle const visible = m_source->Fit().SrcRect();
    // With the visible part starting at 100 and 800 wide, content x 500 gives 0.5 and content x 60
    // gives -0.05, so a touch in a margin falls outside 0 to 1. When the width is zero, as before
    // the fit is written, the inner source's own normalised value stays and no division by zero
    // occurs.
    if (visible.width > 0.0f)
        point.x = (content.x - visible.x) / visible.width;
    if (visible.height > 0.0f)
        point.y = (content.y - visible.y) / visible.height;
    return true;
}

} // namespace engine::input
