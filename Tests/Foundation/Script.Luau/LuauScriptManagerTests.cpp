/*
 * Checks what the Luau manager provides around its contexts: backend registration, the lists of
 * contexts and types, and the limits on time, memory and garbage collection. Limits are set on the
 * manager as a whole ScriptBudget, so tests copy the current one, change a field and set it again.
 * The contexts already made follow the new values. Time limits are tested with loops and waits
 * inside calls; memory limits by placing the cap a known distance above MemoryInUse and then
 * crossing it.
 */
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Reflection/PropertyAccess.h"
#include "Support/LuauContextFixture.h"

#include <lua.hpp>

#include <chrono>
#include <string>
#include <thread>

namespace foundation::script::testing
{
namespace
{

using core::ErrorCode;
using core::Variant;

TEST(LuauBackendRegistration, RegistersLuauWithItsExtensionAndAFactory)
{
    // Registration has to come first, as the look-ups below read the shared registry.
    RegisterLuauScriptBackend();
    ScriptBackendDesc const* desc = ScriptBackendRegistry::Get().FindByLanguage(u8"luau");
    ASSERT_NE(desc, nullptr);
    // Both look-ups must lead to the same entry, not to two equal ones.
    EXPECT_EQ(desc, ScriptBackendRegistry::Get().FindByExtension(u8"luau"));
    EXPECT_EQ(Text(desc->displayName.View()), "Luau");
    ASSERT_EQ(desc->extensions.Size(), 1u);
    EXPECT_EQ(Text(desc->extensions[0].View()), "luau");

    core::RefPtr<IScriptManager> manager = desc->factory(core::DefaultAllocator());
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->Capabilities(), 27u);
    ScriptBudget const budget = manager->Budget();
    EXPECT_EQ(budget.callSeconds, 5.0);
    // 536870912 bytes are 512 * 1024 * 1024, or 512 MiB. Later tests set this number again to lift
    // a lowered cap.
    EXPECT_EQ(budget.memoryBytes, 536870912u);
    EXPECT_EQ(budget.gcStepSeconds, 0.0005);
    EXPECT_TRUE(manager->CreateBlob());
}

TEST(LuauManager, TracksItsLiveContextsInCreationOrder)
{
    core::RefPtr<IScriptManager> base = CreateLuauScriptManager(core::DefaultAllocator());
    auto& manager = static_cast<LuauScriptManager&>(*base);
    core::RefPtr<IScriptContext> first = manager.CreateContext();
    core::RefPtr<IScriptContext> second = manager.CreateContext();
    ASSERT_EQ(manager.Contexts().Size(), 2u);
    EXPECT_EQ(manager.Contexts()[0], first.Get());
    EXPECT_EQ(manager.Contexts()[1], second.Get());
    // The manager's list does not keep a context alive: dropping the last reference destroys it,
    // and its entry disappears while the others keep their order.
    first = nullptr;
    ASSERT_EQ(manager.Contexts().Size(), 1u);
    EXPECT_EQ(manager.Contexts()[0], second.Get());
}

TEST(LuauManager, RegistersEachTypeOnce)
{
    core::RefPtr<IScriptManager> base = CreateLuauScriptManager(core::DefaultAllocator());
    auto& manager = static_cast<LuauScriptManager&>(*base);
    manager.RegisterType(core::TypeOf<core::Float3>());
    manager.RegisterType(core::TypeOf<int>());
    // Registering Float3 a second time neither adds an entry nor moves the first one.
    manager.RegisterType(core::TypeOf<core::Float3>());
    ASSERT_EQ(manager.RegisteredTypes().Size(), 2u);
    EXPECT_EQ(manager.RegisteredTypes()[0], &core::TypeOf<core::Float3>());
}

// A VM that cannot even hold its libraries is never handed out.
TEST(LuauManager, GivesNoContextWhenTheCapCannotHoldTheLibraries)
{
    core::RefPtr<IScriptManager> manager = CreateLuauScriptManager(core::DefaultAllocator());
    ScriptBudget budget = manager->Budget();
    budget.memoryBytes = 4096;
    manager->SetBudget(budget);
    EXPECT_FALSE(manager->CreateContext());
    // The failed attempt leaves the manager usable: with the cap back up, it hands out a context
    // again.
    budget.memoryBytes = 536870912;
    manager->SetBudget(budget);
    EXPECT_TRUE(manager->CreateContext());
}

using LuauBudget = LuauContextFixture;

TEST_F(LuauBudget, StopsARunawayCallAtTheDefaultLimitAndTheContextRunsOn)
{
    Define("function spin()\n  while true do end\nend\nfunction answer() return 42 end");
    auto const stopped = Call("spin");
    ASSERT_FALSE(stopped.HasValue());
    EXPECT_EQ(stopped.Error(), ErrorCode::Unknown);
    ASSERT_EQ(errors.errors.size(), 1u);
    EXPECT_EQ(errors.errors[0].kind, ScriptErrorKind::Runtime);
    EXPECT_EQ(errors.errors[0].section, "spin");
    EXPECT_EQ(errors.errors[0].text, "test:2: script call stopped: ran past its 5.0 s budget");
    EXPECT_EQ(errors.errors[0].line, 2);

    auto const next = Call("answer");
    ASSERT_TRUE(next.HasValue());
    EXPECT_EQ(NumberOf(next.Value()), 42.0);
}

TEST_F(LuauBudget, ShowsTheLimitWithOneDecimalAndStopsAgainOnTheNextOverrun)
{
    Define("function spin()\n  local n = 0\n  while true do n = n + 1 end\nend");
    struct Case
    {
        double seconds;
        char const* shown;
    };
    // 0.25 is an exact tie in binary and is shown as 0.2. 0.3 is stored slightly below its decimal
    // value and still shows as 0.3, so the number is rounded and not cut off.
    for (Case const& c : {Case{0.5, "0.5"}, Case{0.25, "0.2"}, Case{0.3, "0.3"}})
    {
        errors.errors.clear();
        SetBudgetSeconds(c.seconds);
        EXPECT_FALSE(Call("spin").HasValue());
        ASSERT_EQ(errors.errors.size(), 1u);
        EXPECT_EQ(errors.errors[0].text,
                  std::string("test:3: script call stopped: ran past its ") + c.shown + " s budget");
    }
}

// Engine functions of the nested-call test: one that calls back into script
// code of the same context, and one that waits on the wall clock (the
// budget's clock) without spending the CPU time os.clock counts.
int CallInner(lua_State* state)
{
    // The context travels as a light userdata in the closure's first upvalue, put there when the
    // function is installed.
    auto* context = static_cast<LuauScriptContext*>(lua_touserdata(state, lua_upvalueindex(1)));
    auto const result = context->Call(u8"inner", {});
    // A failed inner call becomes false and is not raised again, so the outer script runs on and
    // has to be stopped by its own check.
    lua_pushboolean(state, result.HasValue() ? 1 : 0);
    return 1;
}

int Wait(lua_State* state)
{
    // The argument is in seconds, and fractions are allowed.
    std::this_thread::sleep_for(std::chrono::duration<double>(lua_tonumber(state, 1)));
    return 0;
}

TEST_F(LuauBudget, NestedCallsShareTheOuterCallsClock)
{
    // Creating closures and setting globals can raise Lua errors, for instance when memory runs
    // out. Run through RunProtected, such an error comes back as a status other than 0.
    auto install = [&](lua_State* state)
    {
        lua_pushlightuserdata(state, context.Get());
        // Takes the pointer off the stack and binds it as upvalue 1, where CallInner looks for it.
        lua_pushcclosure(state, &CallInner, 1);
        lua_setfield(state, LUA_GLOBALSINDEX, "callInner");
        lua_pushcfunction(state, &Wait);
        lua_setfield(state, LUA_GLOBALSINDEX, "wait");
    };
    ASSERT_EQ(context->RunProtected(install), 0);
    // Each half stays under the limit on its own; together they pass it. The
    // loops give the budget check its instructions after each wait.
    Define("function inner()\n"
           "  wait(0.3)\n"
           "  for i = 1, 100000 do end\n"
           "  return true\n"
           "end\n"
           "function outer()\n"
           "  wait(0.3)\n"
           "  local ok = callInner()\n"
           "  for i = 1, 100000 do end\n"
           "  return ok\n"
           "end\n");
    SetBudgetSeconds(0.5);
    // Alone, inner waits 0.3 s of its 0.5 s and passes. This also shows that the failure below
    // comes from the nesting.
    ASSERT_TRUE(Call("inner").HasValue());
    ASSERT_TRUE(errors.errors.empty());

    EXPECT_FALSE(Call("outer").HasValue());
    ASSERT_EQ(errors.errors.size(), 2u);
    EXPECT_EQ(errors.errors[0].section, "inner");
    EXPECT_EQ(errors.errors[0].text, "test:3: script call stopped: ran past its 0.5 s budget");
    EXPECT_EQ(errors.errors[1].section, "outer");
    EXPECT_EQ(errors.errors[1].text, "test:9: script call stopped: ran past its 0.5 s budget");
}

// The clock starts with the call: time spent in engine code before the
// script's first budget check counts, and only the time since the start.
TEST_F(LuauBudget, CountsEngineTimeBeforeTheFirstCheckFromTheCallsStart)
{
    auto install = [&](lua_State* state)
    {
        lua_pushcfunction(state, &Wait);
        lua_setfield(state, LUA_GLOBALSINDEX, "wait");
    };
    ASSERT_EQ(context->RunProtected(install), 0);
    Define("function late(seconds)\n  wait(seconds)\n  for i = 1, 100000 do end\n  return true\nend\n");
    SetBudgetSeconds(0.3);
    struct Case
    {
        double waitSeconds;
        bool stopped;
    };
    // The short wait stands between two long ones. If the clock ran on from the stopped call
    // before it, 0.45 + 0.1 s would pass the 0.3 s limit and the middle case would fail as well.
    for (Case const& c : {Case{0.45, true}, Case{0.1, false}, Case{0.45, true}})
    {
        errors.errors.clear();
        auto const result = Call("late", {Variant::From(c.waitSeconds)});
        EXPECT_EQ(result.HasValue(), !c.stopped) << c.waitSeconds;
        ASSERT_EQ(errors.errors.size(), c.stopped ? 1u : 0u) << c.waitSeconds;
        if (c.stopped)
        {
            EXPECT_EQ(errors.errors[0].text, "test:3: script call stopped: ran past its 0.3 s budget");
        }
    }
}

using LuauMemory = LuauContextFixture;

TEST_F(LuauMemory, GrowthToExactlyTheCapSucceedsAndOneByteMoreFails)
{
    void* userData = nullptr;
    // Fetches the allocator the VM really uses, with its user data, so the test can call it
    // directly with chosen sizes.
    lua_Alloc const allocate = lua_getallocf(context->State(), &userData);
    ASSERT_EQ(allocate, &LuauScriptContext::Allocate);
    ASSERT_EQ(userData, context.Get());

    ScriptBudget budget = manager->Budget();
    // The cap lies 1000 bytes above the present use. No script runs from here to the end of the
    // test, so the count moves only through the calls below.
    budget.memoryBytes = context->MemoryInUse() + 1000;
    manager->SetBudget(budget);
    u64 const before = context->MemoryInUse();
    // With a null block the old size does not describe any memory. The 7 must be left out of the
    // sum: the count grows by 1000, not by 993.
    void* block = allocate(userData, nullptr, 7, 1000);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(context->MemoryInUse(), before + 1000);
    EXPECT_EQ(allocate(userData, nullptr, 7, 1), nullptr);
    // When growing fails, the old block stays valid and counted, as Lua's allocator contract
    // demands; it is used again below.
    EXPECT_EQ(allocate(userData, block, 1000, 1001), nullptr);
    EXPECT_EQ(context->MemoryInUse(), before + 1000);
    // Shrinking is always allowed and subtracts.
    block = allocate(userData, block, 1000, 400);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(context->MemoryInUse(), before + 400);
    // A new size of 0 frees the block, and null is the proper answer here, not a failure.
    EXPECT_EQ(allocate(userData, block, 400, 0), nullptr);
    EXPECT_EQ(context->MemoryInUse(), before);
}

TEST_F(LuauMemory, AScriptPastTheCapFailsAndTheContextKeepsItsData)
{
    Define("kept = {1, 2, 3}\n"
           "function grow() local s = string.rep('x', 8 * 1024 * 1024) return #s end\n"
           "function count() return #kept end");
    ScriptBudget budget = manager->Budget();
    // Room for 1 MiB more, while grow asks for a string of 8 MiB.
    budget.memoryBytes = context->MemoryInUse() + 1024 * 1024;
    manager->SetBudget(budget);
    EXPECT_FALSE(Call("grow").HasValue());
    ASSERT_EQ(errors.errors.size(), 1u);
    EXPECT_EQ(errors.errors[0].kind, ScriptErrorKind::Runtime);
    EXPECT_NE(errors.errors[0].text.find("not enough memory"), std::string::npos) << errors.errors[0].text;
    auto const kept = Call("count");
    ASSERT_TRUE(kept.HasValue());
    EXPECT_EQ(NumberOf(kept.Value()), 3.0);

    // The same function succeeds once the cap is lifted, so the earlier failure did no lasting
    // harm to the context.
    budget.memoryBytes = 536870912;
    manager->SetBudget(budget);
    auto const grown = Call("grow");
    ASSERT_TRUE(grown.HasValue());
    EXPECT_EQ(NumberOf(grown.Value()), 8.0 * 1024 * 1024);
}

TEST_F(LuauMemory, ArgumentsPastTheCapFailTheCallInsteadOfTheProcess)
{
    Define("function take(s) return #s end");
    // This string is built in engine memory and does not count towards the VM's use. It reaches
    // the cap only when the call copies it in as an argument, before take has run.
    core::String big;
    for (int i = 0; i < 2 * 1024 * 1024; ++i)
        big.PushBack(u8'x');
    ScriptBudget budget = manager->Budget();
    budget.memoryBytes = context->MemoryInUse() + 64 * 1024;
    manager->SetBudget(budget);
    EXPECT_EQ(Call("take", {Variant::From(big)}).Error(), ErrorCode::Unknown);
    ASSERT_EQ(errors.errors.size(), 1u);
    EXPECT_NE(errors.errors[0].text.find("not enough memory"), std::string::npos);
}

// The push runs out of memory half-way through the table, with the copy of
// the container alive in the frame the error unwinds: that copy is destroyed
// on the way (the leak checker of the sanitizer build would report it).
TEST_F(LuauMemory, AContainerPastTheCapFailsTheAssignmentAndLeaksNothing)
{
    core::RegisterArrayType<core::String>();
    core::Array<core::String> names;
    // Lua stores equal strings once, so the table outgrows the cap and not the text: 20000 slots
    // of eight bytes need about 160000 bytes, and only 65536 are free.
    for (int i = 0; i < 20000; ++i)
        names.PushBack(core::String(u8"a name long enough to live on the heap"));
    ScriptBudget budget = manager->Budget();
    budget.memoryBytes = context->MemoryInUse() + 64 * 1024;
    manager->SetBudget(budget);
    context->SetGlobal(u8"names", Variant::From(names));
    ASSERT_EQ(errors.errors.size(), 1u);
    EXPECT_EQ(errors.errors[0].section, "names");
    EXPECT_NE(errors.errors[0].text.find("not enough memory"), std::string::npos);
    // The cap goes up before the read, so an empty answer means that the assignment stored nothing
    // and not that reading ran out of memory.
    budget.memoryBytes = 536870912;
    manager->SetBudget(budget);
    EXPECT_TRUE(context->GetGlobal(u8"names").IsEmpty());
}

TEST_F(LuauMemory, StepsCollectGarbageOfEveryContextWithinSlicesAndLeaveIdleCollectorsAlone)
{
    core::RefPtr<LuauScriptContext> second = MakeContext();
    char const* const garbage = "function litter()\n"
                                "  for i = 1, 20000 do local t = {i, i + 1, tostring(i)} end\n"
                                "end";
    ASSERT_EQ(second->Load(View(garbage), u8"test", {}), ErrorCode::Ok);
    Define(garbage);
    // A full collection gives both contexts a clean starting size to measure against.
    manager->CollectGarbage();
    LuauScriptContext* const contexts[] = {context.Get(), second.Get()};
    u64 clean[2] = {};
    for (int i = 0; i < 2; ++i)
        clean[i] = contexts[i]->MemoryInUse();

    // Idle collectors: no step runs, so nothing changes.
    manager->StepGarbage(0.01);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(contexts[i]->MemoryInUse(), clean[i]);

    // Garbage piled up past the collector's pause while it could not run.
    u64 littered[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        // With the collector stopped, the tables that litter makes stay in memory as garbage until
        // the steps below.
        lua_gc(contexts[i]->State(), LUA_GCSTOP, 0);
        ASSERT_TRUE(contexts[i]->Call(u8"litter", {}).HasValue());
        lua_gc(contexts[i]->State(), LUA_GCRESTART, 0);
        littered[i] = contexts[i]->MemoryInUse();
        // If the litter more than triples the use, the live data is less than a third of it. The
        // goal below, half of the littered size, can then be reached by freeing garbage alone.
        ASSERT_GT(littered[i], clean[i] * 3);
    }
    // Zero-length slices: each context still gets a step per call.
    auto const pending = [&] { return contexts[0]->MemoryInUse() > littered[0] / 2 || contexts[1]->MemoryInUse() > littered[1] / 2; };
    // The count is bounded, so a collector that makes no progress ends in the failed check below
    // and not in an endless loop.
    for (int i = 0; i < 100000 && pending(); ++i)
        manager->StepGarbage(0.0);
    for (int i = 0; i < 2; ++i)
        EXPECT_LT(contexts[i]->MemoryInUse(), littered[i] / 2);
}

} // namespace
} // namespace foundation::script::testing
