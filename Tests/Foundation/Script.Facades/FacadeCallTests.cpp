// Facade calls made from script code, one suite for every back end: each
// back end adds its driver to the instantiation at the end.
#include "Foundation/Core/Logging/ConsoleSink.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Script/ScriptNumbers.h"
#include "Support/FacadeWorld.h"
#include "Support/LuauFacadeCallDriver.h"
#include "Support/LogCapture.h"
#include "Support/Script/FacadeCallDriver.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <vector>

namespace foundation::script
{
namespace
{

using core::ErrorCode;
using core::Result;
using core::Variant;
using testing::FacadeBackend;
using testing::FacadeCall;

// Copies the T out, so the value outlives the temporary Result a call returns. The type must match
// exactly: a double fails Held<float>. ASSERT macros need a void function, so this one uses
// EXPECT: a failed call marks the test as failed, and the test goes on with T{}.
template <class T>
T Held(Result<Variant, ErrorCode> const& result)
{
    EXPECT_TRUE(result.HasValue());
    if (!result.HasValue())
        return T{};
    EXPECT_TRUE(result.Value().Is<T>()) << "result of another type";
    return result.Value().Is<T>() ? *static_cast<T const*>(result.Value().Data()) : T{};
}

// Runs each test once per back end with a new context and scene. Calls go through the driver,
// while binding and scene are read or changed directly to check what those calls did.
class FacadeCalls : public ::testing::TestWithParam<FacadeBackend>
{
protected:
    void SetUp() override
    {
        // The test types must be in the global registry before the loop below hands its contents
        // to the manager, and the manager's types are finalized before a context is made from it.
        testing::RegisterFacadeTestTypes();
        driver = GetParam().make();
        manager = driver->CreateManager(core::DefaultAllocator());
        for (core::TypeInfo const* type : core::GlobalTypeRegistry().All())
            manager->RegisterType(*type);
        manager->FinalizeTypes();
        context = manager->CreateContext();
        ASSERT_TRUE(context);
        context->SetErrorHandler(&errors);
        // The context has to work on this very binding, not on a copy: tests set its time, random
        // and dispatch after SetUp and expect script calls to see the new values.
        services.Add(binding);
        context->SetServiceResolver(services.Resolver());
        ASSERT_EQ(driver->Prepare(*context), ErrorCode::Ok);
        scene = std::make_unique<scene::Scene>(core::DefaultAllocator(), u8"facades");
        scene->AddSystem<testing::HealthManager>();
    }
    void TearDown() override
    {
        // Lets go in the reverse order of creation. The error handler and the services are plain
        // members, so they still exist while the context that was given them is released.
        scene.reset();
        context = nullptr;
        manager = nullptr;
        driver.reset();
    }

    Result<Variant, ErrorCode> Static(char const* type, char const* method, std::vector<Variant> args = {})
    {
        return driver->Run(*context, FacadeCall{type, method, std::move(args), Variant()});
    }
    template <class R>
    Result<Variant, ErrorCode> On(R receiver, char const* method, std::vector<Variant> args = {})
    {
        return driver->Run(*context, FacadeCall{"", method, std::move(args), Variant::From(receiver)});
    }
    Entity Make(char8_t const* name)
    {
        return Entity(scene.get(), scene->CreateEntity(name));
    }

    std::unique_ptr<testing::IFacadeCallDriver> driver;
    core::RefPtr<IScriptManager> manager;
    core::RefPtr<IScriptContext> context;
    testing::RecordingErrorHandler errors;
    ScriptRuntimeBinding binding;
    ScriptServices services;
    // The member shares its name with a namespace. Lookup before :: ignores variables, so
    // scene::Scene still names the type. Plain Scene in the tests is the script facade instead.
    std::unique_ptr<scene::Scene> scene;
};

TEST_P(FacadeCalls, EulerAnglesTurnAboutZThenXThenY)
{
    struct Case
    {
        float x, y, z;
        core::Quaternion expected;
    };
    // Sine and cosine of 45 degrees. A quaternion holds half angles, so 90 degrees about X is (h,
    // 0, 0, h), with w last.
    float const h = 0.70710677f;
    // The order Z, X, Y is the product qy * qx * qz. For (90, 90, 0) that is (0, h, 0, h) * (h, 0,
    // 0, h) = (0.5, 0.5, -0.5, 0.5), while X after Y would give z = +0.5. The two cases with one
    // axis cannot tell the orders apart.
    Case const cases[] = {
        {90, 0, 0, {h, 0, 0, h}},
        {0, 90, 0, {0, h, 0, h}},
        {90, 90, 0, {0.5f, 0.5f, -0.5f, 0.5f}},
        {90, 0, 90, {0.5f, -0.5f, 0.5f, 0.5f}},
    };
    Entity const entity = Make(u8"spinner");
    scene->SetLocalPosition(entity.Handle(), {1, 2, 3});
    for (Case const& item : cases)
    {
        ASSERT_TRUE(On(entity, "setRotationEuler", {Variant::From(item.x), Variant::From(item.y), Variant::From(item.z)})
                        .HasValue());
        core::Quaternion const turned = Held<core::Quaternion>(On(entity, "rotation"));
        EXPECT_NEAR(turned.x, item.expected.x, 1e-6f) << item.x << "," << item.y << "," << item.z;
        EXPECT_NEAR(turned.y, item.expected.y, 1e-6f);
        EXPECT_NEAR(turned.z, item.expected.z, 1e-6f);
        EXPECT_NEAR(turned.w, item.expected.w, 1e-6f);
    }
    EXPECT_EQ(Held<core::Float3>(On(entity, "position")).y, 2.0f) << "only the rotation changes";
}

// Cut at the slashes, /a//b/ gives empty, a, empty, b, empty; without the empty parts it equals
// a/b. A lone slash leaves no segment, and the call then succeeds with an invalid Entity instead
// of failing.
TEST_P(FacadeCalls, PathsSkipEmptySegments)
{
    Entity const a = Make(u8"a");
    Entity const b = Make(u8"b");
    b.setParent(a);
    Scene const facade(scene::WeakSceneRef(scene.get()));
    Entity const found = Held<Entity>(On(facade, "findByPath", {Variant::From(core::String(u8"/a//b/"))}));
    EXPECT_TRUE(Entity::Equals(found, b));
    EXPECT_TRUE(Entity::Equals(found, Held<Entity>(On(facade, "findByPath", {Variant::From(core::String(u8"a/b"))}))));
    EXPECT_FALSE(Held<Entity>(On(facade, "findByPath", {Variant::From(core::String(u8"/"))})).isValid());
}

// Both bounds are inclusive. Copying binding.random before a call lets the test replay the
// expected draws without advancing the real stream. Comparing the next draw of both afterwards
// reveals a missing or an extra draw.
TEST_P(FacadeCalls, IntRangeDrawsOnceOrNotAtAll)
{
    core::Random expected = binding.random;
    EXPECT_EQ(Held<core::i32>(Static("Random", "intRange", {Variant::From<core::i32>(5), Variant::From<core::i32>(3)})),
              5);
    core::Random after = binding.random;
    EXPECT_EQ(after.NextU32(), expected.NextU32()) << "an empty range draws nothing";

    core::i32 const low = std::numeric_limits<core::i32>::min();
    core::i32 const high = std::numeric_limits<core::i32>::max();
    expected = binding.random;
    core::i32 const full = Held<core::i32>(Static("Random", "intRange", {Variant::From(low), Variant::From(high)}));
    // The full range has 2^32 values, a count that wraps to 0 in 32 bits, so the raw draw itself
    // is the offset. The sum is unsigned because wrapping is defined there: a draw of 0x80000000
    // gives 0.
    EXPECT_EQ(full, static_cast<core::i32>(static_cast<core::u32>(low) + expected.NextU32()));
    after = binding.random;
    EXPECT_EQ(after.NextU32(), expected.NextU32()) << "the full range draws once";

    expected = binding.random;
    EXPECT_EQ(Held<core::i32>(Static("Random", "intRange", {Variant::From<core::i32>(7), Variant::From<core::i32>(7)})),
              7);
    expected.NextU32();
    after = binding.random;
    EXPECT_EQ(after.NextU32(), expected.NextU32()) << "a single value still draws";

    expected = binding.random;
    core::i32 const bit = Held<core::i32>(Static("Random", "intRange", {Variant::From<core::i32>(0), Variant::From<core::i32>(1)}));
    EXPECT_EQ(bit, static_cast<core::i32>(expected.NextU32() & 1u));
}

TEST_P(FacadeCalls, SeededDrawsRepeatThePublishedSequence)
{
    ASSERT_TRUE(Static("Random", "seed", {Variant::From<core::i64>(42)}).HasValue());
    // Seeding from script takes only the seed, so the sequence must be this fixed one. From here
    // both generators have to make the same draws in the same order, or the comparisons that
    // follow drift apart.
    core::Random reference(42, 0xda3e39cb94b95bdbull);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Held<float>(Static("Random", "value")), reference.NextFloat());
    float const ranged = Held<float>(Static("Random", "range", {Variant::From(10.0f), Variant::From(0.0f)}));
    EXPECT_EQ(ranged, reference.NextFloat(10.0f, 0.0f));
    EXPECT_EQ(Held<bool>(Static("Random", "boolean")), reference.NextBool());
    EXPECT_EQ(Held<float>(Static("Random", "range", {Variant::From(5.0f), Variant::From(5.0f)})), 5.0f);

    // A fresh binding starts every context on the same sequence.
    core::Random fresh;
    binding.random = core::Random(core::Random::kDefaultSeed, core::Random::kDefaultSequence);
    EXPECT_EQ(Held<float>(Static("Random", "value")), fresh.NextFloat());
}

// Against the stated bounds: Random.range(10, 0) lies in (0, 10], so a
// backwards range never gives its second bound, and a span wider than the
// largest float still gives a number between the bounds. The seeds make the
// first draw 1 - 2^-24 and 0.
TEST_P(FacadeCalls, RangeStaysBetweenItsBoundsOnTheExtremeDraws)
{
    constexpr core::i64 kTopDrawSeed = 7263974;
    constexpr core::i64 kZeroDrawSeed = 15621964;
    // Seeds again before each range call, so that the seed's first draw is the one the range uses.
    auto const seededRange = [&](core::i64 seed, float min, float max)
    {
        EXPECT_TRUE(Static("Random", "seed", {Variant::From(seed)}).HasValue());
        return Held<float>(Static("Random", "range", {Variant::From(min), Variant::From(max)}));
    };
    // The exact result exceeds 0.9 by only about 1.2e-8, less than half the gap between floats
    // there. Plain rounding would land on 0.9 itself, which the strict check rejects.
    float const backwards = seededRange(kTopDrawSeed, 1.1f, 0.9f);
    EXPECT_GT(backwards, 0.9f);
    EXPECT_LE(backwards, 1.1f);
    float const forwards = seededRange(kTopDrawSeed, 0.9f, 1.1f);
    EXPECT_GE(forwards, 0.9f);
    EXPECT_LT(forwards, 1.1f);
    // The span is 6e38, above the largest float of about 3.4e38, so computed in float it would be
    // infinite. Multiplied by the top draw it stays infinite; multiplied by a zero draw it becomes
    // NaN.
    float const wide = seededRange(kTopDrawSeed, -3e38f, 3e38f);
    EXPECT_TRUE(std::isfinite(wide)) << wide;
    EXPECT_LT(wide, 3e38f);
    EXPECT_GT(wide, 0.0f) << "near the top of the span";
    EXPECT_EQ(seededRange(kZeroDrawSeed, -3e38f, 3e38f), -3e38f) << "a zero draw gives min, not NaN";
}

TEST_P(FacadeCalls, TimeReadsTheRunsClock)
{
    binding.time = 12.5;
    binding.delta = 0.25f;
    EXPECT_EQ(Held<double>(Static("Time", "now")), 12.5);
    EXPECT_EQ(Held<float>(Static("Time", "delta")), 0.25f);
}

// Braces in script text are data. Were the text taken as a format string, {} would want an
// argument and {{careful}} would come out as {careful}.
TEST_P(FacadeCalls, LogWritesTheTextUnchanged)
{
    foundation::testing::LogCapture log;
    ASSERT_TRUE(Static("Log", "info", {Variant::From(core::String(u8"a {} b"))}).HasValue());
    ASSERT_TRUE(Static("Log", "warn", {Variant::From(core::String(u8"{{careful}}"))}).HasValue());
    ASSERT_TRUE(Static("Log", "error", {Variant::From(core::String(u8"broken"))}).HasValue());
    ASSERT_EQ(log.lines.size(), 3u);
    core::String line;
    core::detail::FormatLine(line, log.lines[0].level, u8"Script",
                             core::StringView(reinterpret_cast<char8_t const*>(log.lines[0].message.data()),
                                              log.lines[0].message.size()));
    EXPECT_EQ(testing::Text(line.View()), "[Info] Script: a {} b\n");
    EXPECT_EQ(log.lines[1].level, core::LogLevel::Warning);
    EXPECT_EQ(log.lines[1].message, "{{careful}}");
    EXPECT_EQ(log.lines[2].level, core::LogLevel::Error);
    EXPECT_EQ(log.lines[2].category, "Script");
}

TEST_P(FacadeCalls, SendHandsTheMessageToTheRunsDispatch)
{
    std::vector<std::string> delivered;
    // Records a delivery as text: the message, @, the entity index, then each argument after a
    // space. The message damage with 7, sent to index 3, becomes "damage@3 7"; an argument that is
    // no number shows as a question mark.
    binding.dispatch = [&](scene::Scene* target, scene::EntityHandle entity, core::StringView message,
                           core::Span<Variant const> args)
    {
        EXPECT_EQ(target, scene.get());
        std::string line = testing::Text(message) + "@" + std::to_string(entity.index);
        // A number arrives in the script language's number type.
        for (Variant const& arg : args)
        {
            bool isNumber = false;
            double const number = ScriptNumbers::Of(arg, isNumber);
            line += isNumber ? " " + std::to_string(static_cast<long long>(number)) : " ?";
        }
        delivered.push_back(line);
    };
    Entity const entity = Make(u8"target");
    ASSERT_TRUE(On(entity, "send", {Variant::From(core::String(u8"hit"))}).HasValue());
    ASSERT_TRUE(On(entity, "send", {Variant::From(core::String(u8"damage")), Variant::From<core::i32>(7)}).HasValue());
    // An empty message is accepted but does not reach the dispatch, so three calls leave two
    // entries in delivered.
    ASSERT_TRUE(On(entity, "send", {Variant::From(core::String(u8""))}).HasValue());
    std::string const index = std::to_string(entity.Handle().index);
    EXPECT_EQ(delivered, (std::vector<std::string>{"hit@" + index, "damage@" + index + " 7"}));
}

TEST_P(FacadeCalls, ComponentsThroughTheirStaticMethods)
{
    Entity const entity = Make(u8"hero");
    Variant const of = Variant::From(entity);
    Result<Variant, ErrorCode> none = Static("Health", "of", {of});
    ASSERT_TRUE(none.HasValue());
    EXPECT_TRUE(none.Value().IsEmpty());
    Result<Variant, ErrorCode> added = Static("Health", "addTo", {of});
    ASSERT_TRUE(added.HasValue());
    EXPECT_EQ(testing::HpOf(added.Value()), 100.0f);
    // Adding again succeeds and keeps the one component, so the count stays 1. Removing tells
    // whether there was something to remove: true, then false.
    EXPECT_TRUE(Static("Health", "addTo", {of}).HasValue());
    EXPECT_EQ(scene->GetSystem<testing::HealthManager>()->ComponentCount(), 1u);
    EXPECT_TRUE(Held<bool>(Static("Health", "removeFrom", {of})));
    EXPECT_FALSE(Held<bool>(Static("Health", "removeFrom", {of})));
}

// Every refused call leaves what it would have touched as it was.
TEST_P(FacadeCalls, BadArgumentsAreRefusedBeforeAnythingRuns)
{
    foundation::testing::LogCapture log;
    core::Random const before = binding.random;
    Entity const entity = Make(u8"mover");
    struct Case
    {
        char const* label;
        Result<Variant, ErrorCode> result;
    };
    // The calls run here, in order, while the list is built. The checks after the loop therefore
    // see what all of them left behind.
    std::vector<Case> cases = {
        {"intRange(text, int)",
         Static("Random", "intRange", {Variant::From(core::String(u8"5")), Variant::From<core::i32>(3)})},
        {"intRange(int)", Static("Random", "intRange", {Variant::From<core::i32>(3)})},
        {"range(float, bool)", Static("Random", "range", {Variant::From(1.0f), Variant::From(true)})},
        {"info(int)", Static("Log", "info", {Variant::From<core::i32>(5)})},
        {"info()", Static("Log", "info")},
        {"setPosition(text)", On(entity, "setPosition", {Variant::From(core::String(u8"far"))})},
        {"setPosition(x, y)", On(entity, "setPosition", {Variant::From(1.0f), Variant::From(2.0f)})},
        {"of()", Static("Health", "of")},
        {"of(entity, entity)", Static("Health", "of", {Variant::From(entity), Variant::From(entity)})},
        {"addTo(scene)", Static("Health", "addTo", {Variant::From(Scene(scene::WeakSceneRef(scene.get())))})},
    };
    // With one number type an int is the int64 the method asks for.
    if (GetParam().typedNumbers)
        cases.push_back({"seed(i32)", Static("Random", "seed", {Variant::From<core::i32>(42)})});
    for (Case const& item : cases)
    {
        ASSERT_FALSE(item.result.HasValue()) << item.label;
        EXPECT_EQ(item.result.Error(), ErrorCode::InvalidArgument) << item.label;
    }
    core::Random after = binding.random;
    core::Random unchanged = before;
    EXPECT_EQ(after.NextU32(), unchanged.NextU32());
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(scene->GetLocalTransform(entity.Handle()).position.x, 0.0f);
    EXPECT_EQ(scene->GetSystem<testing::HealthManager>()->ComponentCount(), 0u);
}

// Each back end runs the whole suite. Its name ends the test names, so it must be unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, FacadeCalls,
                         ::testing::Values(testing::TestFacadeBackend(), testing::LuauFacadeBackend()),
                         [](::testing::TestParamInfo<FacadeBackend> const& info) { return info.param.name; });

} // namespace
} // namespace foundation::script
