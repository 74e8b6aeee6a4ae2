#pragma once
// The engine's own loading screen: a dark full-screen panel with the logo (when
// its SVG parses), a progress bar and the word "Loading". Only the tree is
// built here; the player pushes it as an overlay and moves the bar.
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::gui
{
class ProgressBar;
class UIWidget;
} // namespace foundation::gui

namespace engine::gui
{

struct DefaultLoadingScreen
{
    foundation::core::RefPtr<foundation::gui::UIWidget> root;
    // Owned by the tree through the root.
    foundation::gui::ProgressBar* progress = nullptr;
};

DefaultLoadingScreen BuildDefaultLoadingScreen(foundation::core::IAllocator& allocator,
                                               foundation::core::BasicStringView<char8_t> logo);

// The engine logo, an SVG of view box 0 0 931 200.
foundation::core::BasicStringView<char8_t> EngineLogoSvg();

} // namespace engine::gui
