// The values scripts see beside elements: events, tweens and their
// timelines, list models and toast requests, driven through reflection.
#include "Foundation/Core/Reflection/Invocation.h"
#include "Foundation/Gui/Items/ListModel.h"
#include "Foundation/Gui/Markup/GuiEvent.h"
#include "Foundation/Gui/NodeTestSupport.h"
#include "Foundation/Gui/Style/TweenGroup.h"
#include "Foundation/Gui/Windows/ToastRequest.h"
#include "Foundation/Script/ScriptDelegate.h"

namespace foundation::gui::testing
{
namespace
{

// Exercises events, tweens, tween groups, list models and toast requests mostly the way a script
// would reach them: a method or property is found by name in the type info and called with
// Variants. CallValue bundles lookup and invocation for objects that report their own type, while
// value types held in a Variant are addressed through an Instance. Small delegates and a model
// client record callbacks, so the tests can check how often something fired as well as the final
// state. Time is never waited for; animations advance only by the durations passed to Update.
core::MethodInfo const* ValueMethod(core::TypeInfo const& type, char const* name)
{
    for (core::TypeInfo const* t = &type; t != nullptr; t = t->base)
        for (u32 i = 0; i < t->methodCount; ++i)
            if (std::string(t->methods[i].name) == name)
                return &t->methods[i];
    return nullptr;
}

// Looks only at the type's own table and does not follow base types as ValueMethod does. Null
// means there is no such property.
core::PropertyInfo const* ValueProperty(core::TypeInfo const& type, char const* name)
{
    for (u32 i = 0; i < type.propertyCount; ++i)
        if (std::string(type.properties[i].name) == name)
            return &type.properties[i];
    return nullptr;
}

// The arguments are taken by value because invoke wants a span of mutable Variants; callers can
// pass a braced list or a const vector, and the copies live until the call returns. Lookup uses
// the type the object itself reports.
template <class T>
core::Result<core::Variant, core::ErrorCode> CallValue(T& object, char const* name, std::vector<core::Variant> args)
{
    core::MethodInfo const* method = ValueMethod(object.GetType(), name);
    // A fatal assertion cannot be used in a function that returns a value, so the miss is recorded
    // here and then turned into an ordinary NotFound error.
    EXPECT_NE(method, nullptr) << name;
    if (method == nullptr)
        return core::ErrorCode::NotFound;
    return method->invoke(core::Instance(&object, &object.GetType()),
                          core::Span<core::Variant>(args.data(), args.size()));
}

class CountingDelegate final : public script::IScriptDelegate
{
public:
    core::Result<core::Variant, core::ErrorCode> Invoke(core::Span<core::Variant> args) override
    {
        // Stores the argument count of each call, so the vector's length is the number of calls.
        calls.push_back(args.Size());
        return core::Variant();
    }
    std::vector<usize> calls;
};

// Durations count in billionths of a second, so a quarter of this is 250000000 and fractions can
// be written as integer divisions.
constexpr core::Duration kOneSecond = 1000000000;

TEST(ScriptGuiEvents, ANewEventHasItsDefaultsAndRefusesOtherTypes)
{
    RttiRegisterValue_GuiEvent();
    core::TypeInfo const& type = *core::Variant::From(GuiEvent{}).Type();
    ASSERT_EQ(type.constructorCount, 1u);
    EXPECT_EQ(type.constructors[0].paramCount, 0u);
    // The event type has one constructor, without parameters, and an empty span matches it.
    auto made = type.constructors[0].invoke(core::Span<core::Variant>());
    ASSERT_TRUE(made.HasValue());
    ASSERT_TRUE(made.Value().Is<GuiEvent>());
    // This refers to the event stored inside made, so made has to outlive it. Setting through self
    // changes that same event.
    GuiEvent& event = *static_cast<GuiEvent*>(made.Value().Data());
    EXPECT_EQ(event.index, -1);
    EXPECT_EQ(event.scale, 1.0f);
    EXPECT_EQ(event.scaleDelta, 1.0f);
    // One sum covers four fields that are expected to start at zero.
    EXPECT_EQ(event.x + event.rotation + event.elapsed + event.deltaY, 0.0f);

    core::Instance const self(&event, &type);
    struct Case
    {
        char const* property;
        core::Variant value;
        bool accepted;
    };
    // Reflected fields take only their exact type: i32 2 and f64 2.0 are refused for the f32
    // scale, and f32 3.0 for the i32 index. The refused rows come first, so the values checked at
    // the end stem from the last two.
    Case const cases[] = {
        {"scale", core::Variant::From<i32>(2), false},   {"scale", core::Variant::From<f64>(2.0), false},
        {"index", core::Variant::From<f32>(3.0f), false}, {"text", core::Variant::From<i32>(1), false},
        {"scale", core::Variant::From<f32>(2.0f), true},  {"index", core::Variant::From<i32>(4), true},
    };
    for (Case const& c : cases)
    {
        core::PropertyInfo const* property = ValueProperty(type, c.property);
        ASSERT_NE(property, nullptr);
        // A status of 0 means that the value was accepted.
        EXPECT_EQ(property->set(self, c.value) == 0, c.accepted) << c.property;
    }
    EXPECT_EQ(event.scale, 2.0f);
    EXPECT_EQ(event.index, 4);
}

TEST(ScriptGuiEvents, ToggleTextsNameTheReason)
{
    auto node = MakeTestNode();
    struct Case
    {
        bool open;
        PopupCloseReason reason;
        char const* text;
    };
    Case const cases[] = {
        {true, PopupCloseReason::Back, "open"},
        {false, PopupCloseReason::Back, "escape"},
        {false, PopupCloseReason::Outside, "outside-press"},
        {false, PopupCloseReason::Replaced, "replaced"},
        {false, PopupCloseReason::Removed, "owner-removed"},
        {false, PopupCloseReason::Explicit, "code"},
        {false, static_cast<PopupCloseReason>(77), "code"},
    };
    for (Case const& c : cases)
    {
        ToggleEvent const event(node.Get(), c.open, c.reason);
        EXPECT_EQ(Text(ScriptEventOf(event, View("toggle"), *node).text.View()), c.text);
    }
}

TEST(ScriptTweens, ChainedSettersClampAndReturnTheTween)
{
    auto tween = core::MakeRef<Tween>(core::DefaultAllocator(), String(u8"x"), String(u8"10"), 1.0f, Easing());
    // Comparing object pointers shows that the setter returned this very tween, which is what
    // makes chaining work. A failed assertion leaves only the lambda, and the test goes on.
    auto same = [&](core::Result<core::Variant, core::ErrorCode> const& result) {
        ASSERT_TRUE(result.HasValue());
        EXPECT_EQ(result.Value().AsObject(), tween.Get());
    };
    same(CallValue(*tween, "ease", {core::Variant::From(core::StringView(u8"ease-in"))}));
    EXPECT_EQ(tween->GetEasing().m_x1, 0.42f);
    // An unknown name is not an error. It replaces the earlier ease-in with the curve (0.25, 0.1,
    // 0.25, 1.0), so the first control value goes from 0.42 to 0.25.
    same(CallValue(*tween, "ease", {core::Variant::From(core::StringView(u8"eas-out"))}));
    Easing const fallback = tween->GetEasing();
    EXPECT_EQ(fallback.m_kind, 1);
    EXPECT_EQ(fallback.m_x1, 0.25f);
    EXPECT_EQ(fallback.m_y1, 0.1f);
    EXPECT_EQ(fallback.m_x2, 0.25f);
    EXPECT_EQ(fallback.m_y2, 1.0f);
    // Out-of-range numbers are clamped, not refused: stiffness -5 and damping -1 become 0, while
    // mass 0 becomes 0.0001 and so stays positive.
    same(CallValue(*tween, "spring",
                   {core::Variant::From<f32>(-5.0f), core::Variant::From<f32>(-1.0f), core::Variant::From<f32>(0.0f)}));
    EXPECT_TRUE(tween->IsSpring());
    EXPECT_EQ(tween->GetStiffness(), 0.0f);
    EXPECT_EQ(tween->GetDamping(), 0.0f);
    EXPECT_EQ(tween->GetMass(), 0.0001f);
    same(CallValue(*tween, "delay", {core::Variant::From<f32>(-2.0f)}));
    EXPECT_EQ(tween->GetDelay(), 0.0f);
    same(CallValue(*tween, "from", {core::Variant::From(core::StringView(u8"3"))}));
    EXPECT_TRUE(tween->HasFrom());
    // Clamping applies only to well-formed calls. A missing argument, or an f64 where an f32 is
    // declared, is still refused.
    EXPECT_EQ(CallValue(*tween, "spring", {core::Variant::From<f32>(1.0f)}).Error(), core::ErrorCode::InvalidArgument);
    EXPECT_EQ(CallValue(*tween, "delay", {core::Variant::From<f64>(1.0)}).Error(), core::ErrorCode::InvalidArgument);
}

TEST(ScriptTweens, TimedCyclesPingPongAndFinishOnce)
{
    auto tween = core::MakeRef<Tween>(core::DefaultAllocator(), String(u8"x"), String(u8"1"), 1.0f, Easing());
    auto finished = core::MakeRef<CountingDelegate>(core::DefaultAllocator());
    tween->RepeatScript(2);
    tween->PingPongScript(true);
    tween->DelayScript(0.5f);
    tween->OnFinishedScript(finished);
    // Two completion callbacks are attached, the script delegate and this native one, and each
    // must fire exactly once.
    int done = 0;
    tween->SetOnDone([&](Action&) { ++done; });
    tween->Start();
    // Two cycles of one second plus the half-second delay make 2.5 s.
    EXPECT_EQ(tween->GetTotalTime(), 2 * kOneSecond + kOneSecond / 2);
    struct Step
    {
        core::Duration dt;
        f32 progress;
        bool finished;
    };
    // Steps add up. After 0.25 s the delay still runs; at 0.75 s the first cycle is 0.25 in; at
    // 1.75 s the second is 0.25 in and, running backwards, shows 0.75; at 2.75 s the tween is
    // over.
    Step const steps[] = {
        {kOneSecond / 4, 0.0f, false},      // still in the delay
        {kOneSecond / 2, 0.25f, false},     // first cycle forwards
        {kOneSecond, 0.75f, false},         // second cycle runs backwards
        {kOneSecond, 0.0f, true},           // past the end: back at the start, overrun 0.25 s
        {kOneSecond, 0.0f, true},
    };
    for (Step const& step : steps)
    {
        tween->Update(step.dt);
        EXPECT_NEAR(tween->GetCurrentProgress(), step.progress, 1e-5f);
        EXPECT_EQ(tween->IsFinished(), step.finished);
    }
    // The overrun is 2.75 - 2.5 = 0.25 s. The extra step after the end did not add to it.
    EXPECT_NEAR(static_cast<f64>(tween->GetOverrun()) / 1e9, 0.25, 1e-5);
    // The expected vector holds one element of value 0, meaning one call without arguments, not an
    // empty list.
    EXPECT_EQ(finished->calls, std::vector<usize>{0u});
    EXPECT_EQ(done, 1);
}

TEST(ScriptTweens, ASpringSettlesAndACancelledTweenStaysSilent)
{
    // The zero duration does not end the animation at once; after Spring, the motion itself
    // decides when it is finished.
    auto spring = core::MakeRef<Tween>(core::DefaultAllocator(), String(u8"x"), String(u8"1"), 0.0f, Easing());
    // Critical damping for this stiffness and mass is 2 * sqrt(170), about 26.08. With 26 the
    // spring is so close to it that any overshoot is too small to show in an f32 near 1, which is
    // why the peak may be compared with exactly 1.
    spring->Spring(170.0f, 26.0f, 1.0f);
    spring->Start();
    f32 peak = 0.0f;
    // The frame limit, just under ten seconds of animation, keeps the loop from running forever if
    // the spring never settles.
    for (int frame = 0; frame < 600 && !spring->IsFinished(); ++frame)
    {
        spring->Update(kOneSecond / 60);
        peak = std::max(peak, spring->GetCurrentProgress());
    }
    EXPECT_TRUE(spring->IsFinished());
    // The comparison is exact because a settled spring reports its end value and not just
    // something near it.
    EXPECT_EQ(spring->GetCurrentProgress(), 1.0f);
    EXPECT_LE(peak, 1.0f);

    auto cancelled = core::MakeRef<Tween>(core::DefaultAllocator(), String(u8"x"), String(u8"1"), 1.0f, Easing());
    auto finished = core::MakeRef<CountingDelegate>(core::DefaultAllocator());
    cancelled->OnFinishedScript(finished);
    cancelled->Start();
    cancelled->Update(kOneSecond / 2);
    ASSERT_TRUE(CallValue(*cancelled, "cancel", {}).HasValue());
    // This step would have completed the tween. After cancel it changes nothing: progress stays at
    // 0.5 and the finish delegate is not called, although the tween counts as finished.
    cancelled->Update(kOneSecond);
    EXPECT_TRUE(cancelled->IsFinished());
    EXPECT_NEAR(cancelled->GetCurrentProgress(), 0.5f, 1e-5f);
    EXPECT_TRUE(finished->calls.empty());
}

// Time carries through a timeline: each finished step's overrun reaches the
// next step in the same frame.
TEST(ScriptTweenGroups, OverrunCarriesThroughSequencesAndParallels)
{
    RttiRegisterValue_GuiEvent();
    core::TypeInfo const& sequenceType = TweenSequence::StaticType();
    ASSERT_EQ(sequenceType.constructorCount, 1u);
    auto made = sequenceType.constructors[0].invoke(core::Span<core::Variant>());
    ASSERT_TRUE(made.HasValue());
    // Takes its own reference to the object the reflected constructor made.
    core::RefPtr<TweenGroup> sequence(made.Value().AsObject<TweenGroup>());
    ASSERT_TRUE(sequence);
    auto tween = core::MakeRef<Tween>(core::DefaultAllocator(), String(u8"x"), String(u8"1"), 1.0f, Easing());
    auto call = core::MakeRef<CountingDelegate>(core::DefaultAllocator());
    auto finished = core::MakeRef<CountingDelegate>(core::DefaultAllocator());
    // Adding an empty Variant succeeds and returns the group for chaining, but creates no step.
    auto result = CallValue(*sequence, "add", {core::Variant()});
    ASSERT_TRUE(result.HasValue());
    EXPECT_EQ(result.Value().AsObject(), sequence.Get());
    EXPECT_EQ(sequence->StepCount(), 0u);
    CallValue(*sequence, "add", {core::Variant::From(tween)});
    CallValue(*sequence, "wait", {core::Variant::From<f32>(0.5f)});
    CallValue(*sequence, "call", {core::Variant::From(core::RefPtr<script::IScriptDelegate>(call))});
    CallValue(*sequence, "onFinished", {core::Variant::From(core::RefPtr<script::IScriptDelegate>(finished))});
    // A group cannot contain itself. The refused call leaves the step count at 3: the tween, the
    // wait and the call. The onFinished delegate is not a step.
    EXPECT_EQ(CallValue(*sequence, "add", {core::Variant::From(core::RefPtr<TweenGroup>(sequence))}).Error(),
              core::ErrorCode::InvalidArgument);
    ASSERT_EQ(sequence->StepCount(), 3u);
    sequence->Start();
    // One update covers all steps: the tween uses 1 s, the wait 0.5 s and the call no time, which
    // leaves 0.5 s of the 2 s as overrun.
    sequence->Update(2 * kOneSecond);
    EXPECT_TRUE(sequence->IsFinished());
    EXPECT_EQ(call->calls.size(), 1u);
    EXPECT_EQ(finished->calls.size(), 1u);
    EXPECT_NEAR(static_cast<f64>(sequence->GetOverrun()) / 1e9, 0.5, 1e-5);

    auto parallel = core::MakeRef<TweenParallel>(core::DefaultAllocator());
    // Both waits run side by side, so a pass lasts as long as the longer one, 1 s, and two passes
    // are needed.
    parallel->Wait(1.0f).Wait(0.25f).Repeat(2);
    parallel->Start();
    parallel->Update(kOneSecond / 2);
    EXPECT_FALSE(parallel->IsFinished());
    // The first pass ends at 1 s with the shorter wait's overrun carried on.
    parallel->Update(kOneSecond);
    EXPECT_FALSE(parallel->IsFinished());
    // By now 0.5 + 1 + 2 = 3.5 s have gone in, more than two passes of one second can use.
    parallel->Update(2 * kOneSecond);
    EXPECT_TRUE(parallel->IsFinished());
}

// Turns each notification into a short string such as "insert 0 1", the kind followed by first row
// and count, so a test can compare what was heard with plain text. The parent index is ignored,
// and a reset carries no range.
class RecordingClient final : public IModelClient
{
public:
    void OnModelReset() override { heard.push_back("reset"); }
    void OnRowsInserted(ModelIndex const&, int first, int count) override { Note("insert", first, count); }
    void OnRowsRemoved(ModelIndex const&, int first, int count) override { Note("remove", first, count); }
    void OnRowsChanged(ModelIndex const&, int first, int count) override { Note("change", first, count); }
    void Note(char const* what, int first, int count)
    {
        heard.push_back(std::string(what) + " " + std::to_string(first) + " " + std::to_string(count));
    }
    std::vector<std::string> heard;
};

// Reads the list back through Count and Get, so the comparison sees what a caller would and not
// the model's storage.
std::vector<std::string> Rows(ListModel& list)
{
    std::vector<std::string> rows;
    for (i32 i = 0; i < list.Count(); ++i)
        rows.push_back(Text(list.Get(i).View()));
    return rows;
}

TEST(ScriptListModels, IndexesClampOrAreIgnoredAndClientsHearEveryChange)
{
    auto list = core::MakeRef<ListModel>(core::DefaultAllocator());
    RecordingClient client;
    // The model gets a plain pointer to a local, so the client is taken off again at the end,
    // before it goes out of scope.
    list->Model()->AddClient(&client);
    struct Case
    {
        char const* method;
        std::vector<core::Variant> args;
        std::vector<std::string> rows;
        char const* heard;
    };
    auto text = [](char const* t) { return core::Variant::From(core::String(reinterpret_cast<char8_t const*>(t))); };
    auto number = [](i32 n) { return core::Variant::From<i32>(n); };
    // The cases build on one another: each rows entry is the full list after that call. A null
    // heard means that no notification is expected.
    std::vector<Case> const cases = {
        {"add", {text("a")}, {"a"}, "insert 0 1"},
        {"add", {text("b")}, {"a", "b"}, "insert 1 1"},
        {"insert", {number(-5), text("first")}, {"first", "a", "b"}, "insert 0 1"},
        {"insert", {number(100), text("last")}, {"first", "a", "b", "last"}, "insert 3 1"},
        {"remove", {number(-1)}, {"first", "a", "b", "last"}, nullptr},
        {"remove", {number(4)}, {"first", "a", "b", "last"}, nullptr},
        {"remove", {number(0)}, {"a", "b", "last"}, "remove 0 1"},
        {"set", {number(1), text("b")}, {"a", "b", "last"}, "change 1 1"},
        {"set", {number(-1), text("x")}, {"a", "b", "last"}, nullptr},
        {"remove", {number(2)}, {"a", "b"}, "remove 2 1"},
        {"clear", {}, {}, "reset"},
    };
    for (Case const& c : cases)
    {
        // Cleared for each case, so a missing or surplus notification is tied to the call that
        // caused it.
        client.heard.clear();
        ASSERT_TRUE(CallValue(*list, c.method, c.args).HasValue()) << c.method;
        EXPECT_EQ(Rows(*list), c.rows) << c.method;
        EXPECT_EQ(client.heard, c.heard ? std::vector<std::string>{c.heard} : std::vector<std::string>{}) << c.method;
    }
    list->Add(u8"one");
    list->Add(u8"two");
    // The list has two rows, so 2 is the first index past the end. A read out of range succeeds
    // with an empty string instead of an error.
    for (i32 index : {2, -1, 10})
    {
        auto got = CallValue(*list, "get", {number(index)});
        ASSERT_TRUE(got.HasValue());
        EXPECT_EQ(Text(static_cast<core::String const*>(got.Value().Data())->View()), "");
    }
    EXPECT_EQ(*static_cast<i32 const*>(CallValue(*list, "count", {}).Value().Data()), 2);
    list->Model()->RemoveClient(&client);
}

TEST(ScriptToasts, RequestsReflectTheirFieldsAndCollectActions)
{
    RttiRegisterValue_ToastRequest();
    core::Variant value = core::Variant::From(ToastRequest{});
    core::TypeInfo const& type = *value.Type();
    EXPECT_STREQ(type.name, "ToastRequest");
    ASSERT_EQ(type.propertyCount, 9u);
    EXPECT_STREQ(type.properties[5].name, "severity");
    EXPECT_EQ(core::TypeOf<ToastSeverity>().enumValueCount, 4u);
    // The request lives inside value, so changes made through self can be read here directly.
    // Value has to stay alive as long as both are used.
    ToastRequest& request = *static_cast<ToastRequest*>(value.Data());
    // A new request starts with the duration -1, not 0.
    EXPECT_EQ(request.Duration, -1.0f);
    core::Instance const self(&request, &type);
    EXPECT_EQ(ValueProperty(type, "severity")->set(self, core::Variant::From(ToastSeverity::Warning)), 0);
    EXPECT_EQ(request.Severity, ToastSeverity::Warning);
    // The third string ends up as the action's CommandName, so the order of the arguments matters.
    std::vector<core::Variant> args = {core::Variant::From(core::String(u8"ok")),
                                       core::Variant::From(core::String(u8"OK")),
                                       core::Variant::From(core::String(u8"app.ok"))};
    ASSERT_TRUE(ValueMethod(type, "addAction")
                    ->invoke(self, core::Span<core::Variant>(args.data(), args.size()))
                    .HasValue());
    ASSERT_EQ(request.Actions.Size(), 1u);
    EXPECT_EQ(Text(request.Actions[0].CommandName.View()), "app.ok");
}

} // namespace
} // namespace foundation::gui::testing
