#include "Foundation/Gui/ElementTypes.h"
#include "Foundation/Gui/DataModel.h"
#include "Foundation/Gui/Markup.h"
#include "Foundation/Profiler/Gui/CounterPlot.h"
#include "Foundation/Profiler/Gui/FrameStrip.h"
#include "Foundation/Profiler/Gui/ProfilerElements.h"
#include "Foundation/Profiler/Gui/ProfilerOverlay.h"

#include <gtest/gtest.h>

namespace foundation::profiler::gui::testing
{
namespace
{

TEST(ProfilerElements, TheViewsAreElementsOnceAndTheOverlayIsNot)
{
    RegisterProfilerElements();
    RegisterProfilerElements();
    int strips = 0;
    foundation::gui::ElementTypes::ForEach(
        [&](core::StringView tag, core::TypeInfo const& type)
        {
            (void)tag;
            strips += &type == &FrameStrip::StaticType() ? 1 : 0;
        });
    EXPECT_EQ(strips, 1);
    EXPECT_EQ(foundation::gui::ElementTypes::Find(u8"FrameStrip"), &FrameStrip::StaticType());
    EXPECT_EQ(foundation::gui::ElementTypes::Find(u8"CounterPlot"), &CounterPlot::StaticType());
    EXPECT_EQ(foundation::gui::ElementTypes::Find(u8"ProfilerOverlay"), nullptr);

    foundation::gui::ElementSet const all = foundation::gui::ElementSet::All();
    core::RefPtr<foundation::gui::Node> made = all.Create(u8"FrameStrip", core::DefaultAllocator());
    ASSERT_TRUE(made);
    EXPECT_EQ(&made->GetType(), &FrameStrip::StaticType());
    EXPECT_EQ(static_cast<FrameStrip&>(*made).GetTag(), core::StringView(u8"framestrip"));
    EXPECT_FALSE(all.Create(u8"ProfilerOverlay", core::DefaultAllocator()));

    foundation::gui::MarkupLoader loader(all, core::DefaultAllocator(), nullptr, nullptr, foundation::gui::LengthContext{});
    core::RefPtr<foundation::gui::Node> plot = loader.LoadFromString(u8"<CounterPlot/>");
    ASSERT_TRUE(plot);
    EXPECT_EQ(&plot->GetType(), &CounterPlot::StaticType());
    EXPECT_FALSE(loader.LoadFromString(u8"<ProfilerOverlay/>"));
}

} // namespace
} // namespace foundation::profiler::gui::testing
