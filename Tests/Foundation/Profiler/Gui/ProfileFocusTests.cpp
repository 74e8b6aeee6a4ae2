/*
 * Drives a ProfileFocus and a small ProfilerWidget subclass directly and checks who is told what,
 * and in which order. Clients join a focus, setters change its source, frames, name or span, and a
 * recording client turns the resulting callbacks into a string of letters that each test compares.
 * The later tests attach a widget to a focus and check that it joins, leaves and leaves again on
 * destruction, and that its colours come from part styles. Callbacks arrive before the setter
 * returns, so the tests read results straight after each call.
 */
#include "Foundation/Profiler/Gui/ProfileFocus.h"
#include "Foundation/Profiler/Gui/ProfilerWidget.h"
#include "Foundation/Gui/Nodes/NodeBox.h"

#include <gtest/gtest.h>

#include <string>

namespace foundation::profiler::gui::testing
{
namespace
{

// Writes one letter per callback: s(ource), f(rames), c(hoice).
struct RecordingClient final : IProfileFocusClient
{
    std::string calls;
    void OnProfileSourceChanged() override { calls += 's'; }
    void OnProfileFramesChanged() override { calls += 'f'; }
    void OnProfileChoiceChanged() override { calls += 'c'; }
};

// Counts the source callbacks and still forwards them, so the base class does its own work while
// the test watches.
class FocusWidget final : public ProfilerWidget
{
public:
    int sourceCalls = 0;
    void OnProfileSourceChanged() override
    {
        ++sourceCalls;
        ProfilerWidget::OnProfileSourceChanged();
    }
};

struct FocusFixture : ::testing::Test
{
    // MakeRef takes the first allocator for itself and passes the second on to the ProfileFocus
    // constructor.
    core::RefPtr<ProfileFocus> focus = core::MakeRef<ProfileFocus>(core::DefaultAllocator(), core::DefaultAllocator());
    RecordingClient client;
    void SetUp() override { focus->Join(&client); }
};

TEST_F(FocusFixture, SpansAreOrderedAndEqualBoundsMarkNothing)
{
    // The bounds come in reversed and are stored as begin 3, end 9, so readers of a span can rely
    // on begin <= end.
    focus->SetSpan(9, 3);
    EXPECT_EQ(focus->Span().begin, 3u);
    EXPECT_EQ(focus->Span().end, 9u);
    EXPECT_TRUE(focus->Span().marked);
    EXPECT_EQ(client.calls, "c");
    // Equal bounds unmark the span and reset both ends to 0 instead of keeping 5. This is still a
    // change from [3, 9], hence the second letter.
    focus->SetSpan(5, 5);
    EXPECT_FALSE(focus->Span().marked);
    EXPECT_EQ(focus->Span().begin, 0u);
    EXPECT_EQ(focus->Span().end, 0u);
    EXPECT_EQ(client.calls, "cc");
    // Already unmarked: silent.
    focus->SetSpan(5, 5);
    focus->ClearSpan();
    EXPECT_EQ(client.calls, "cc");
}

TEST_F(FocusFixture, NotificationsFollowTheTableOfChanges)
{
    struct Case
    {
        char const* what;
        void (*run)(ProfileFocus&);
        char const* calls;
    };
    // Each row gives the complete string of callbacks its calls cause. In "cfc" the span sends c,
    // the new frame sends f, and the span dropped along with the old frames sends the last c.
    // Empty ranges and unchosen names compare equal whatever their other fields hold, so those
    // rows stay silent.
    Case const cases[] = {
        {"same frames", [](ProfileFocus& f) { f.SetFrames(FrameRange{4, 6, false}); f.SetFrames(FrameRange{4, 6, false}); }, "f"},
        {"empty over empty, any bounds", [](ProfileFocus& f) { f.SetFrames(FrameRange{7, 9, true}); }, ""},
        {"frames without a span", [](ProfileFocus& f) { f.SetFrame(3); }, "f"},
        {"frames with a span", [](ProfileFocus& f) { f.SetSpan(1, 2); f.SetFrame(3); }, "cfc"},
        {"same name twice", [](ProfileFocus& f) { f.ChooseName(12, false); f.ChooseName(12, false); }, "c"},
        {"same id, other lane", [](ProfileFocus& f) { f.ChooseName(12, false); f.ChooseName(12, true); }, "cc"},
        {"clear a cleared name", [](ProfileFocus& f) { f.ClearName(); }, ""},
        {"unchosen name with fields", [](ProfileFocus& f) { f.SetName(ChosenName{5, true, false}); }, ""},
        {"source grew", [](ProfileFocus& f) { f.SourceGrew(); }, "s"},
        {"chosen", [](ProfileFocus& f) { f.Chosen(); }, "c"},
    };
    for (Case const& c : cases)
    {
        // A new client and focus for each row keep state from one row out of the next; the
        // fixture's own pair is not used here.
        RecordingClient fresh;
        core::RefPtr<ProfileFocus> local = core::MakeRef<ProfileFocus>(core::DefaultAllocator(), core::DefaultAllocator());
        local->Join(&fresh);
        c.run(*local);
        EXPECT_EQ(fresh.calls, c.calls) << c.what;
    }
}

TEST_F(FocusFixture, ChoosingFramesKeepsTheNameAndDropsTheSpan)
{
    focus->ChooseName(4, true);
    focus->SetSpan(10, 20);
    focus->SetFrames(FrameRange{1, 5, false});
    EXPECT_TRUE(focus->Name().Is(4, true));
    EXPECT_FALSE(focus->Span().marked);
    // A reversed range is stored as given.
    focus->SetFrames(FrameRange{9, 2, false});
    // Unlike SetSpan, SetFrames does not swap its bounds, so code that walks a range has to cope
    // with first > last.
    EXPECT_EQ(focus->Frames().first, 9u);
    EXPECT_EQ(focus->Frames().last, 2u);
}

TEST_F(FocusFixture, SettingTheSameSourceStillResetsEverything)
{
    focus->SetFrame(8);
    focus->ChooseName(2, false);
    focus->SetSpan(1, 4);
    client.calls.clear();
    // The source is null already, yet setting it is not treated as a no-op. Frames, name and span
    // are all cleared, and the name and span share one choice callback: "sfc", not "sfcc".
    focus->SetSource(nullptr);
    EXPECT_EQ(client.calls, "sfc");
    EXPECT_TRUE(focus->Frames().empty);
    EXPECT_FALSE(focus->Name().chosen);
    EXPECT_FALSE(focus->Span().marked);
}

// The client list allows duplicates. Two entries give two letters per pass, one Leave takes away
// one entry, and leaving without having joined changes nothing.
TEST_F(FocusFixture, ClientsJoinTwiceAndLeaveOneEntryAtATime)
{
    focus->Join(&client);
    focus->Chosen();
    EXPECT_EQ(client.calls, "cc");
    focus->Leave(&client);
    RecordingClient stranger;
    focus->Leave(&stranger);
    EXPECT_EQ(focus->ClientCount(), 1u);
    focus->Chosen();
    EXPECT_EQ(client.calls, "ccc");
}

// A client leaving from inside its callback must not make the pass read
// past the shortened list.
TEST_F(FocusFixture, AClientMayLeaveDuringAPass)
{
    struct Leaver final : IProfileFocusClient
    {
        ProfileFocus* focus = nullptr;
        int calls = 0;
        void OnProfileChoiceChanged() override
        {
            ++calls;
            focus->Leave(this);
        }
    } leaver;
    leaver.focus = focus.Get();
    // With the fixture's client gone, the leaver is the sole entry, so the list shrinks to zero
    // while the pass is still running.
    focus->Leave(&client);
    focus->Join(&leaver);
    focus->Chosen();
    EXPECT_EQ(leaver.calls, 1);
    EXPECT_EQ(focus->ClientCount(), 0u);
}

TEST(ProfilerWidgetBase, HuesComeFromTheNameBytes)
{
    EXPECT_EQ(ProfilerWidget::HueOf(u8""), 0u);
    // The bytes 97 + 98 + 99 = 294 would give 294 & 7 = 6, so the expected 2 rules out a plain
    // byte sum.
    EXPECT_EQ(ProfilerWidget::HueOf(u8"abc"), 2u);
    EXPECT_EQ(ProfilerWidget::HueOf(u8"\xff"), 255u & 7u);
}

TEST(ProfilerWidgetBase, PartColoursTakeBackgroundsAndOpacity)
{
    core::RefPtr<FocusWidget> widget = core::MakeRef<FocusWidget>(core::DefaultAllocator());
    foundation::gui::PartStyle faded;
    // Only the opacity is set, so the red, green and blue below are the built-in colour of hue 2,
    // the hue of "abc", and the style shows up in alpha alone.
    faded.opacity = 0.5f;
    widget->SetPartStyle(u8"hue-2", faded);
    core::Color const named = widget->NameColor(u8"abc");
    EXPECT_FLOAT_EQ(named.r, 0.55f);
    EXPECT_FLOAT_EQ(named.g, 0.65f);
    EXPECT_FLOAT_EQ(named.b, 0.80f);
    EXPECT_FLOAT_EQ(named.a, 0.5f);

    foundation::gui::PartStyle red;
    // A background counts once its flag is set; it then wins over the blue fallback passed to
    // PartColor. The text colour has a flag of its own.
    red.backgroundSet = true;
    red.box.background = core::Color{1.0f, 0.0f, 0.0f, 1.0f};
    red.colorSet = true;
    red.color = core::Color{0.0f, 1.0f, 0.0f, 1.0f};
    widget->SetPartStyle(u8"plot", red);
    core::Color const plot = widget->PartColor(u8"plot", core::Color{0, 0, 1, 1});
    EXPECT_EQ(plot.r, 1.0f);
    EXPECT_EQ(plot.a, 1.0f);
    EXPECT_EQ(widget->PartTextColor(u8"plot").g, 1.0f);
    // Unmentioned parts: the fallback and the widget's own text colour.
    EXPECT_EQ(widget->PartColor(u8"other", core::Color{0, 0, 1, 0.25f}).a, 0.25f);
    EXPECT_EQ(widget->PartTextColor(u8"other").r, widget->GetTextColor().r);

    core::Array<core::String> parts(core::DefaultAllocator());
    widget->CollectStyleParts(parts);
    // One part for each value HueOf can give, 0 to 7, so a style can address every name colour.
    ASSERT_EQ(parts.Size(), 8u);
    EXPECT_EQ(parts[0].View(), core::StringView(u8"hue-0"));
    EXPECT_EQ(parts[7].View(), core::StringView(u8"hue-7"));
}

TEST(ProfilerWidgetBase, FocusesAreJoinedLeftAndRejoined)
{
    core::RefPtr<ProfileFocus> focus = core::MakeRef<ProfileFocus>(core::DefaultAllocator(), core::DefaultAllocator());
    RecordingClient first;
    {
        core::RefPtr<FocusWidget> widget = core::MakeRef<FocusWidget>(core::DefaultAllocator());
        focus->Join(&first);
        // Attaching runs the widget's own source callback without a pass over the other clients:
        // the string of the first client holds a single c at the end of the test.
        widget->SetProfileFocus(focus);
        EXPECT_EQ(widget->sourceCalls, 1);
        EXPECT_EQ(focus->ClientCount(), 2u);
        // The same focus again moves the widget to the end.
        widget->SetProfileFocus(focus);
        EXPECT_EQ(focus->ClientCount(), 2u);
        EXPECT_EQ(widget->sourceCalls, 2);
        // Detaching also runs the source callback, so a widget gets the chance to drop what it
        // built from the old source.
        widget->SetProfileFocus(nullptr);
        EXPECT_EQ(widget->sourceCalls, 3);
        EXPECT_EQ(widget->Source(), nullptr);
        EXPECT_EQ(focus->ClientCount(), 1u);
        // Joined again so that the destructor at the end of this block has an entry to remove.
        widget->SetProfileFocus(focus);
    }
    // The destroyed widget left: a pass reaches only the survivor.
    EXPECT_EQ(focus->ClientCount(), 1u);
    focus->Chosen();
    EXPECT_EQ(first.calls, "c");
}

TEST(ProfilerWidgetBase, LabelsNeedAFont)
{
    core::RefPtr<FocusWidget> widget = core::MakeRef<FocusWidget>(core::DefaultAllocator());
    // No font was given to this widget; measuring text then yields zero width.
    EXPECT_EQ(widget->LabelWidth(u8"text"), 0.0f);
}

} // namespace
} // namespace foundation::profiler::gui::testing
