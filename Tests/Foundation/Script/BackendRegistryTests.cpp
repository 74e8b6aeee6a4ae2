/*
 * Checks how a backend is found by language or file extension, how the slot for the running script
 * context behaves across nested calls and threads, and how a context finds engine services by
 * type. Most registry tests use a registry of their own; one goes through the process-wide
 * instance. The scope tests run two contexts over one catalog of native functions, and the
 * re-entry test loads into each context a chunk that names the function it will be called for.
 */
#include "Foundation/Core/Threading/Thread.h"
#include "Foundation/Script/BackendRegistry.h"
#include "Foundation/Script/ScriptCallScope.h"
#include "Foundation/Script/ScriptServices.h"
#include "Support/Script/TestScriptBackend.h"

#include <gtest/gtest.h>
#include <thread>

namespace foundation::script
{
namespace
{

using testing::Text;

// Leaves the factory unset, so the result serves lookups only; a test that calls the factory has
// to set one first.
ScriptBackendDesc Desc(char8_t const* language, char8_t const* display, std::initializer_list<char8_t const*> exts)
{
    ScriptBackendDesc desc;
    desc.language = core::String(language);
    desc.displayName = core::String(display);
    for (char8_t const* extension : exts)
        desc.extensions.PushBack(core::String(extension));
    return desc;
}

TEST(ScriptBackendRegistry, FindsByExactLanguageAndExtensionInRegistrationOrder)
{
    ScriptBackendRegistry registry;
    registry.Register(Desc(u8"angelscript", u8"AngelScript", {u8"as"}));
    registry.Register(Desc(u8"luau", u8"Luau", {u8"luau", u8"as"}));
    registry.Register(Desc(u8"", u8"Nameless", {}));

    ASSERT_NE(registry.FindByLanguage(u8"luau"), nullptr);
    EXPECT_EQ(Text(registry.FindByLanguage(u8"luau")->displayName.View()), "Luau");
    // The language must match exactly: neither another case nor a mere prefix finds an entry.
    EXPECT_EQ(registry.FindByLanguage(u8"Luau"), nullptr);
    EXPECT_EQ(registry.FindByLanguage(u8"lua"), nullptr);
    // An empty language is a key like any other and finds the entry registered with it.
    ASSERT_NE(registry.FindByLanguage(u8""), nullptr);
    EXPECT_EQ(Text(registry.FindByLanguage(u8"")->displayName.View()), "Nameless");

    // Both list "as": the first registered wins.
    EXPECT_EQ(registry.FindByExtension(u8"as"), &registry.All()[0]);
    // Extensions are compared as they were registered, without case folding and without a leading
    // dot.
    EXPECT_EQ(registry.FindByExtension(u8"AS"), nullptr);
    EXPECT_EQ(registry.FindByExtension(u8".as"), nullptr);
    EXPECT_EQ(registry.FindByExtension(u8"luau"), &registry.All()[1]);
}

TEST(ScriptBackendRegistry, SameLanguageReplacesInPlace)
{
    ScriptBackendRegistry registry;
    registry.Register(Desc(u8"angelscript", u8"AngelScript", {u8"as"}));
    registry.Register(Desc(u8"luau", u8"Luau", {u8"luau"}));
    ScriptBackendDesc replacement = Desc(u8"angelscript", u8"AngelScript 2", {u8"as2"});
    int made = 0;
    // Counts its calls, so the last check can tell that the factory came along with the
    // replacement. The manager it returns is null because only the call matters.
    replacement.factory = [&made](core::IAllocator&)
    {
        ++made;
        return core::RefPtr<IScriptManager>();
    };
    registry.Register(std::move(replacement));

    ASSERT_EQ(registry.All().Size(), 2u);
    // The replacement takes over slot 0, so luau stays second and the order that decides shared
    // extensions is kept.
    EXPECT_EQ(Text(registry.All()[0].displayName.View()), "AngelScript 2");
    EXPECT_EQ(Text(registry.All()[1].language.View()), "luau");
    // The old description is gone as a whole. Its extensions are not merged with the new ones, so
    // "as" finds nothing.
    EXPECT_EQ(registry.FindByExtension(u8"as"), nullptr);
    EXPECT_EQ(registry.FindByExtension(u8"as2"), &registry.All()[0]);
    registry.All()[0].factory(core::DefaultAllocator());
    EXPECT_EQ(made, 1);
}

TEST(ScriptBackendRegistry, ProcessRegistryMakesManagersThroughItsFactory)
{
    testing::TestScriptCatalog catalog;
    ScriptBackendRegistry::Get().Register(testing::TestScriptBackendDesc({&catalog, 0}));
    ScriptBackendDesc const* found = ScriptBackendRegistry::Get().FindByExtension(u8"test");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(&ScriptBackendRegistry::Get(), &ScriptBackendRegistry::Get());
    core::RefPtr<IScriptManager> manager = found->factory(core::DefaultAllocator());
    ASSERT_TRUE(manager);
    ScriptBudget const budget = manager->Budget();
    // A new manager starts with these limits: five seconds for a call, 536870912 bytes (512 * 1024
    // * 1024) and half a millisecond for a collector step.
    EXPECT_EQ(budget.callSeconds, 5.0);
    EXPECT_EQ(budget.memoryBytes, 536870912u);
    EXPECT_EQ(budget.gcStepSeconds, 0.0005);
}

class ScriptCallScopes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager = testing::MakeTestScriptManager(core::DefaultAllocator(), {&catalog, 0});
        a = manager->CreateContext();
        b = manager->CreateContext();
    }
    void TearDown() override
    {
        // Both contexts are let go before the manager that made them. The catalog, handed over by
        // pointer, is a member and outlives all three.
        a = nullptr;
        b = nullptr;
        manager = nullptr;
    }

    testing::TestScriptCatalog catalog;
    core::RefPtr<IScriptManager> manager;
    core::RefPtr<IScriptContext> a;
    core::RefPtr<IScriptContext> b;
};

TEST_F(ScriptCallScopes, NestedScopesRestoreTheOuterContext)
{
    EXPECT_EQ(detail::CurrentScriptContextSlot(), nullptr);
    {
        ScriptCallScope outer(a.Get());
        EXPECT_EQ(detail::CurrentScriptContextSlot(), a.Get());
        {
            ScriptCallScope inner(b.Get());
            EXPECT_EQ(detail::CurrentScriptContextSlot(), b.Get());
        }
        // Closing the inner scope puts back the context it found, not null.
        EXPECT_EQ(detail::CurrentScriptContextSlot(), a.Get());
    }
    EXPECT_EQ(detail::CurrentScriptContextSlot(), nullptr);
}

// A script of A that calls engine code which calls into B sees A again when
// B's call returns.
TEST_F(ScriptCallScopes, ReentryThroughTheEngineReturnsToTheCallingContext)
{
    std::vector<IScriptContext*> seen;
    catalog.functions["inner"] = [&seen](testing::TestScriptCall&, core::Span<core::Variant>)
    {
        seen.push_back(detail::CurrentScriptContextSlot());
        return core::Result<core::Variant, core::ErrorCode>(core::Variant());
    };
    catalog.functions["outer"] = [&seen, this](testing::TestScriptCall&, core::Span<core::Variant>)
    {
        seen.push_back(detail::CurrentScriptContextSlot());
        b->Call(u8"inner", {});
        // Taken after B has returned but while A's call is still running. A scope that merely
        // cleared the slot would give null here instead of the final A in the expected list.
        seen.push_back(detail::CurrentScriptContextSlot());
        return core::Result<core::Variant, core::ErrorCode>(core::Variant());
    };
    ASSERT_EQ(a->Load(u8"function outer", u8"a", {}), core::ErrorCode::Ok);
    ASSERT_EQ(b->Load(u8"function inner", u8"b", {}), core::ErrorCode::Ok);
    ASSERT_TRUE(a->Call(u8"outer", {}).HasValue());
    EXPECT_EQ(seen, (std::vector<IScriptContext*>{a.Get(), b.Get(), a.Get()}));
    EXPECT_EQ(detail::CurrentScriptContextSlot(), nullptr);
}

TEST_F(ScriptCallScopes, AScopeOnAnotherThreadLeavesThisThreadsContext)
{
    ScriptCallScope mine(a.Get());
    // Each variable starts with a value its check rejects, A where null is expected and null where
    // B is, so a thread that recorded nothing would fail the test.
    IScriptContext* seenThere = a.Get();
    IScriptContext* insideThere = nullptr;
    std::thread other(
        [&]
        {
            seenThere = detail::CurrentScriptContextSlot();
            ScriptCallScope theirs(b.Get());
            insideThere = detail::CurrentScriptContextSlot();
        });
    // Joining first makes the other thread's writes visible to the checks and ends that thread
    // while the locals it captured still exist.
    other.join();
    EXPECT_EQ(seenThere, nullptr);
    EXPECT_EQ(insideThere, b.Get());
    EXPECT_EQ(detail::CurrentScriptContextSlot(), a.Get());
}

struct Clock
{
    double now = 0.0;
};
struct Dice
{
    int sides = 6;
};

TEST(ScriptServices, FindsStoredServicesByTypeAndNothingElse)
{
    ScriptServices services;
    Clock clock;
    EXPECT_EQ(services.Find(core::TypeOf<Clock>().id), nullptr);
    services.Add(clock);
    // The address of the added object itself comes back, so the table refers to the caller's
    // object, which has to outlive its use as a service.
    EXPECT_EQ(services.Find(core::TypeOf<Clock>().id), &clock);
    EXPECT_EQ(services.Find(core::TypeOf<Dice>().id), nullptr);
    EXPECT_EQ(services.Find(12345), nullptr);

    testing::TestScriptCatalog catalog;
    core::RefPtr<IScriptManager> manager = testing::MakeTestScriptManager(core::DefaultAllocator(), {&catalog, 0});
    core::RefPtr<IScriptContext> context = manager->CreateContext();
    // Set once, while only the clock is stored. Nothing sets it again after the dice are added.
    context->SetServiceResolver(services.Resolver());
    EXPECT_EQ(context->FindService<Clock>(), &clock);
    EXPECT_EQ(context->FindService<Dice>(), nullptr);
    // The resolver reads the table as it is now.
    Dice dice;
    services.Add(dice);
    EXPECT_EQ(context->FindService<Dice>(), &dice);
}

} // namespace
} // namespace foundation::script
