#pragma once
// Content with GPU work of its own that sits on a GUI node (a scene view, a
// video): the window host binds it to the window its node is shown in,
// places it over the node and has it record its work each frame.
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Math/Rectangle.h"

namespace foundation::rhi
{
class CommandEncoder;
class Device;
} // namespace foundation::rhi

namespace foundation::shell
{
class IInputManager;
class InputSurface;
} // namespace foundation::shell

namespace foundation::vg::renderer
{
class VGRenderer;
}

namespace foundation::gui
{

class Node;

class IHostedContent
{
public:
    virtual ~IHostedContent() = default;

    // The GUI node the content sits on.
    virtual Node* Anchor() = 0;
    // Binds to a window and its renderer; a null renderer and window 0 unbind.
    virtual void Attach(rhi::Device* device, vg::renderer::VGRenderer* renderer, shell::IInputManager* input,
                        core::u32 windowId) = 0;
    // The anchor in window pixels and in window units, and the window size in units.
    virtual void Place(core::Rectangle pixels, core::Rectangle units, core::Float2 windowUnits) = 0;
    virtual void Record(rhi::CommandEncoder& encoder, core::u32 frameSlot) = 0;
    // Null without input of its own.
    virtual shell::InputSurface* Surface() = 0;
};

} // namespace foundation::gui
