/*
 * Hands the type records of five profiler views to ElementTypes from the initializer of a
 * function-local static, so the language runs the registrations once even if several threads make
 * the first call together.
 */
#include "Foundation/Profiler/Gui/ProfilerElements.h"

#include "Foundation/Gui/Markup/ElementTypes.h"
#include "Foundation/Profiler/Gui/CounterPlot.h"
#include "Foundation/Profiler/Gui/FrameStrip.h"
#include "Foundation/Profiler/Gui/ProfileTimeline.h"
#include "Foundation/Profiler/Gui/ScopeDetail.h"
#include "Foundation/Profiler/Gui/ScopeTable.h"

namespace foundation::profiler::gui
{

void RegisterProfilerElements()
{
    // The overlay has a creator but no tag: the player builds it in code.
    static bool const registered = []
    {
        // A view that markup should be able to name needs its own line in this block.
        foundation::gui::ElementTypes::Register(FrameStrip::StaticType());
        foundation::gui::ElementTypes::Register(CounterPlot::StaticType());
        foundation::gui::ElementTypes::Register(ProfileTimeline::StaticType());
        foundation::gui::ElementTypes::Register(ScopeTable::StaticType());
        foundation::gui::ElementTypes::Register(ScopeDetail::StaticType());
        return true;
    }();
    (void)registered;
}

} // namespace foundation::profiler::gui
