/*
 * Builds the widget tree of the built-in loading screen and supplies the SVG text of a logo that a
 * caller can hand to it. The root is a column whose children, top to bottom, are the logo, the
 * progress bar and the caption. The builder puts the tree together once and returns the root with
 * a plain pointer to the bar, through which the caller moves it later. That pointer is good only
 * while the tree holds the bar, so the root must be kept for as long as the pointer is used.
 */
#include "Engine/Gui/DefaultLoadingScreen.h"
#include "Foundation/Gui/Nodes/SvgDrawable.h"
#include "Foundation/Gui/Widgets/Image.h"
#include "Foundation/Gui/Widgets/Label.h"
#include "Foundation/Gui/Widgets/ProgressBar.h"

namespace engine::gui
{

namespace core = foundation::core;
namespace fgui = foundation::gui;

namespace
{

// A mark of four bars rising into a peak, and the name drawn as blocky
// letters, all in rectangles and paths; light grey on the dark panel.
constexpr char8_t kEngineLogo[] = u8R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 931 200">
<g fill="#4a90d9">
<path d="M20 180 L60 180 L60 110 L20 130 Z"/>
<path d="M75 180 L115 180 L115 70 L75 95 Z"/>
<path d="M130 180 L170 180 L170 30 L130 60 Z"/>
<path d="M185 180 L200 180 L200 20 L185 25 Z"/>
</g>
<g fill="#e6ebf2">
<path d="M250 40 L330 40 L350 60 L350 150 L330 170 L250 170 L230 150 L230 60 Z M260 70 L260 140 L320 140 L320 70 Z"/>
<path d="M320 150 L360 190 L380 170 L345 135 Z"/>
<path d="M370 40 L400 40 L400 140 L440 140 L440 40 L470 40 L470 170 L370 170 Z"/>
<path d="M490 40 L590 40 L590 170 L490 170 Z M520 70 L520 140 L560 140 L560 70 Z"/>
<path d="M610 40 L700 40 L710 50 L710 105 L690 115 L715 170 L682 170 L660 120 L640 120 L640 170 L610 170 Z M640 70 L640 92 L680 92 L680 70 Z"/>
<path d="M735 40 L765 40 L765 140 L820 140 L820 170 L735 170 Z"/>
<rect x="835" y="40" width="30" height="130"/>
<rect x="880" y="140" width="30" height="30"/>
</g>
</svg>
)svg";

} // namespace

core::BasicStringView<char8_t> EngineLogoSvg()
{
    // The array ends in a terminating zero, which sizeof counts; one less gives the length of the
    // SVG text alone.
    return core::BasicStringView<char8_t>(kEngineLogo, sizeof kEngineLogo - 1);
}

DefaultLoadingScreen BuildDefaultLoadingScreen(core::IAllocator& allocator, core::BasicStringView<char8_t> logo)
{
    DefaultLoadingScreen screen;
    screen.root = core::MakeRef<fgui::UIWidget>(allocator);
    fgui::UIWidget& root = *screen.root;
    root.SetId(u8"loading-screen");
    root.SetInlineStyle(u8"background-color", u8"#0a0a0c");
    fgui::LayoutStyle column = root.GetLayoutStyle();
    column.flexDirection = fgui::Direction::Column;
    column.justifyContent = fgui::Justify::Center;
    column.alignItems = fgui::Align::Center;
    column.rowGap = 14.0f;
    root.SetLayoutStyle(column);

    // An empty logo, or one that FromText turns into no drawable, only leaves the picture out: the
    // bar and the caption are still added, and progress is set either way.
    if (!logo.IsEmpty())
        if (core::RefPtr<fgui::SvgDrawable> drawable = fgui::SvgDrawable::FromText(allocator, logo))
        {
            core::RefPtr<fgui::Image> image = core::MakeRef<fgui::Image>(allocator);
            image->SetId(u8"logo");
            image->SetDrawable(drawable);
            // The logo's view box is 931 x 200: 72 high is 335.16 wide.
            fgui::LayoutStyle size = image->GetLayoutStyle();
            size.width = fgui::LayoutLength::Points(335.16f);
            size.height = fgui::LayoutLength::Points(72.0f);
            size.margin.bottom = 22.0f;
            image->SetLayoutStyle(size);
            root.AddChild(image.Get());
        }

    core::RefPtr<fgui::ProgressBar> bar = core::MakeRef<fgui::ProgressBar>(allocator);
    bar->SetId(u8"progress");
    fgui::LayoutStyle barSize = bar->GetLayoutStyle();
    barSize.width = fgui::LayoutLength::Points(320.0f);
    barSize.height = fgui::LayoutLength::Points(6.0f);
    bar->SetLayoutStyle(barSize);
    root.AddChild(bar.Get());
    // The local reference to the bar ends with this function; the child list filled by AddChild is
    // what keeps the bar alive behind this raw pointer.
    screen.progress = bar.Get();

    core::RefPtr<fgui::Label> status = core::MakeRef<fgui::Label>(allocator);
    status->SetId(u8"status");
    status->SetText(u8"Loading");
    status->SetInlineStyle(u8"font-size", u8"13px");
    status->SetInlineStyle(u8"color", u8"#9aa3b2");
    root.AddChild(status.Get());
    return screen;
}

} // namespace engine::gui
