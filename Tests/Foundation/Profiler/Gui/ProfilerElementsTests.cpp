/*
 * Registers the profiler's views as GUI elements and checks, through both direct creation and the
 * markup loader, which tags give which type. The registry behind ElementTypes is reached by static
 * calls, so what one test registers or removes is still in effect for the next. That is why the
 * tests call RegisterProfilerElements themselves, and why the second one puts the original holder
 * of its tag back before it ends.
 */
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Gui/Markup/ElementTypes.h"
#include "Foundation/Gui/Nodes/DataModel.h"
#include "Foundation/Gui/Markup/Markup.h"
#include "Foundation/Profiler/Gui/CounterPlot.h"
#include "Foundation/Profiler/Gui/FrameStrip.h"
#include "Foundation/Profiler/Gui/ProfilerElements.h"
#include "Foundation/Profiler/Gui/ProfilerOverlay.h"
#include "Foundation/Profiler/Gui/ProfileTimeline.h"
#include "Foundation/Profiler/Gui/ScopeDetail.h"
#include "Foundation/Profiler/Gui/ScopeTable.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace foundation::profiler::gui::testing
{
namespace
{

// Claims the scope detail's tag for another type.
class ProfilerTagImpostor : public foundation::gui::Node
{
public:
    // The function-local static builds the description on first use and hands out the same address
    // from then on. Types are compared by address in these tests, so a copy would not count as the
    // same type.
    static core::TypeInfo const& StaticType()
    {
        static core::TypeData const data = []
        {
            // The name given here, not the C++ class name, is what the refusal message in the log
            // quotes.
            core::TypeBuilder<ProfilerTagImpostor> builder("ProfilerTestImpostor", "rtti::test", &foundation::gui::Node::StaticType());
            builder.creator = core::TypeBuilder<ProfilerTagImpostor>::Creator();
            // The "element" attribute carries the tag, so this one line makes the type compete
            // with ScopeDetail.
            builder.Attribute("element", core::String(u8"ScopeDetail"));
            return builder.Build();
        }();
        return data.info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }
};

TEST(ProfilerElements, TheViewsAreElementsOnceAndTheOverlayIsNot)
{
    RegisterProfilerElements();
    RegisterProfilerElements();
    // Counts entries by type address. Had the second registration added another entry, the count
    // would be 2 although a lookup by tag would look the same.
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
    // The tag used for creation is in mixed case, while the widget reports its own tag in lower
    // case.
    EXPECT_EQ(static_cast<FrameStrip&>(*made).GetTag(), core::StringView(u8"framestrip"));
    EXPECT_FALSE(all.Create(u8"ProfilerOverlay", core::DefaultAllocator()));

    foundation::gui::MarkupLoader loader(all, core::DefaultAllocator(), nullptr, nullptr, foundation::gui::LengthContext{});
    core::RefPtr<foundation::gui::Node> plot = loader.LoadFromString(u8"<CounterPlot/>");
    ASSERT_TRUE(plot);
    EXPECT_EQ(&plot->GetType(), &CounterPlot::StaticType());
    EXPECT_FALSE(loader.LoadFromString(u8"<ProfilerOverlay/>"));

    struct Case
    {
        char8_t const* tag;
        core::TypeInfo const* type;
        // The lower-case tag the created widget reports.
        char8_t const* own;
    };
    for (Case const c : {Case{u8"ProfileTimeline", &ProfileTimeline::StaticType(), u8"profiletimeline"},
                         Case{u8"ScopeTable", &ScopeTable::StaticType(), u8"scopetable"},
                         Case{u8"ScopeDetail", &ScopeDetail::StaticType(), u8"scopedetail"}})
    {
        core::String markup;
        core::FormatToV(markup, u8"<{}/>", core::StringView(c.tag));
        core::RefPtr<foundation::gui::Node> node = loader.LoadFromString(markup.View());
        ASSERT_TRUE(node) << reinterpret_cast<char const*>(c.tag);
        EXPECT_EQ(&node->GetType(), c.type);
        EXPECT_EQ(static_cast<foundation::gui::UIWidget&>(*node).GetTag(), core::StringView(c.own));
        EXPECT_EQ(c.type->base, &ProfilerWidget::StaticType());
    }
}

TEST(ProfilerElements, ATagHeldByAnotherTypeKeepsItsHolder)
{
    RegisterProfilerElements();
    // The tag has to be free first, or the impostor itself would be refused.
    foundation::gui::ElementTypes::Unregister(ScopeDetail::StaticType());
    ASSERT_TRUE(foundation::gui::ElementTypes::Register(ProfilerTagImpostor::StaticType()));
    {
        // The capture lives only in this block, so the exact comparison sees just the one refused
        // registration.
        foundation::testing::LogCapture log;
        EXPECT_FALSE(foundation::gui::ElementTypes::Register(ScopeDetail::StaticType()));
        EXPECT_EQ(log.Messages(core::LogLevel::Error, "GUI"),
                  std::vector<std::string>{"the element tag 'ScopeDetail' is taken by another type (ProfilerTestImpostor); not registered"});
    }
    EXPECT_EQ(foundation::gui::ElementTypes::Find(u8"ScopeDetail"), &ProfilerTagImpostor::StaticType());
    // The order matters: ScopeDetail can take its tag again only after the impostor has given it
    // up. Leaving this out would leave the impostor in place for tests that run later in the
    // process.
    foundation::gui::ElementTypes::Unregister(ProfilerTagImpostor::StaticType());
    EXPECT_TRUE(foundation::gui::ElementTypes::Register(ScopeDetail::StaticType()));
}

} // namespace
} // namespace foundation::profiler::gui::testing
