// Reflected types as Luau scripts see them: class tables, enum tables,
// methods, properties, containers and operators.
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script.Facades/Entity.h"
#include "Foundation/Script/ScriptCallScope.h"
#include "Support/LuauWorldFixture.h"

#include <lua.hpp>
#include <memory>
#include <string>
#include <string_view>

namespace foundation::script::testing
{
namespace
{

using core::Variant;

// Gives scripts three globals to work on: rig, wheel and e, an entity in a small scene. Tests pass
// a Lua function body to Run and compare the text it gives back, while rig stays reachable from
// C++ to check what the script did to it.
class LuauBinding : public LuauWorldFixture
{
protected:
    LuauBinding()
    {
        rig = core::MakeRef<Rig>(core::DefaultAllocator());
        // Script indexes start at 0, so "first" is labels_at(0) and "second" is labels_at(1). The
        // container cases and the generation test count on exactly these two.
        rig->labels.PushBack(Label{core::String(u8"first")});
        rig->labels.PushBack(Label{core::String(u8"second")});
        rig->samples.PushBack(0.5f);
        context->SetGlobal(u8"rig", Variant::From(rig));
        context->SetGlobal(u8"wheel", Variant::From(core::MakeRef<Wheel>(core::DefaultAllocator())));

        world = std::make_unique<scene::Scene>(core::DefaultAllocator(), u8"binding");
        world->AddSystem<GearManager>();
        // The Entity is built from a plain pointer to the scene, so the scene has to outlive the
        // context that holds this global.
        context->SetGlobal(u8"e", Variant::From(Entity(world.get(), world->CreateEntity(u8"geared"))));
    }

    ~LuauBinding() override
    {
        // Members of this class are destroyed before those of the base. Without this line the
        // world would be gone while the context still held e, so the context is released first and
        // the world after it.
        context = nullptr;
        world.reset();
    }

    // What a function with `body` returns, as tostring shows it.
    std::string Run(std::string const& body)
    {
        // The body "return rig:scale(2)" becomes "function probe() return tostring((function()
        // return rig:scale(2) end)()) end". tostring raises an error when it gets no argument at
        // all, so a body must return something; those run for their effect end in "return 0".
        std::string const source = "function probe() return tostring((function() " + body + " end)()) end";
        // A failure comes back as text in parentheses instead of stopping the test, so a mismatch
        // prints the last script error beside the expected value. Each call loads a new probe over
        // the old one, but the context stays: changes to globals and to rig carry over to the next
        // call.
        if (context->Load(View(source), u8"case", {}) != core::ErrorCode::Ok)
            return "(did not load: " + (errors.errors.empty() ? std::string() : errors.errors.back().text) + ")";
        core::Result<Variant, core::ErrorCode> result = context->Call(u8"probe", {});
        if (!result.HasValue())
            return "(failed: " + (errors.errors.empty() ? std::string() : errors.errors.back().text) + ")";
        return TextOf(result.Value());
    }

    core::RefPtr<Rig> rig;
    std::unique_ptr<scene::Scene> world;
};

TEST_F(LuauBinding, EdgeCasesGiveWhatTheBindingPromises)
{
    std::string const longName(LongPropertyName());
    // A bound container name keeps 150 bytes of the property name and then adds its suffix. The
    // cases call the cut name with _count and expect nil for the uncut one.
    std::string const cut = longName.substr(0, 150);
    // One script body and the text that Run must give for it. The label is printed when the two
    // differ.
    struct Case
    {
        char const* label;
        // A std::string, as some bodies are put together at run time from the long property name
        // or from kToneReflectedName.
        std::string body;
        // Compared as text, so number formatting matters. For mix(2.9, 0.1, 0.1) the int becomes
        // 2, the float 0.1 widens to about 0.10000000149 and the double stays 0.1, which prints as
        // 2.2000000014901.
        char const* expected;
    };
    // The cases share one rig and run in order, so moving or dropping one can break those after
    // it. labels starts as first, second; the refused calls leave it so, move(0, 1) makes it
    // second, first, removeAt(0) leaves first, and add appends a label with empty text, which is
    // why that case reads just "2". The three successful parts_add calls fill indexes 0 to 2, and
    // later cases read parts_at(2), the one added as 'Axle'.
    Case const cases[] = {
        // Families are chosen by argument count; the derived method wins at
        // equal counts, both stay callable at different counts.
        {"family of one", "return rig:scale(2)", "3"},
        {"family of two", "return rig:scale(2, 3)", "9"},
        {"family of three", "return try(rig.scale, rig, 1, 2, 3)", "no overload of this method takes that many arguments"},
        {"derived wins", "return wheel:describe()", "wheel"},
        {"base by count", "return wheel:weigh(3)", "6"},
        {"derived by count", "return wheel:weigh(3, 1)", "7"},
        {"static family", "return Rig.make():scale(1)", "7"},
        // Numbers for an int parameter: truncated toward zero, NaN as 0,
        // the ends held.
        {"int truncates", "return rig:whole(2.9) .. ' ' .. rig:whole(-2.9)", "2 -2"},
        {"int ends and NaN", "return rig:whole(1e300) .. ' ' .. rig:whole(-1e300) .. ' ' .. rig:whole(0/0)",
         "2147483647 -2147483648 0"},
        // Only a number for each parameter is converted as a number.
        {"a numeric string for an int", "return try(rig.whole, rig, '5')", "'whole' failed"},
        {"an int parameter without its argument", "return try(rig.whole, rig)", "'whole' failed"},
        {"an int parameter given two", "return try(rig.whole, rig, 4, 5)", "'whole' failed"},
        {"an int after a dot", "return try(rig.whole, 4)", "method called without a bound self (use ':')"},
        // Value types are copies, object properties live handles.
        {"value copy", "local c = rig.tint c.r = 1 return rig.tint.r", "0"},
        {"value written back", "local c = rig.tint c.g = 0.5 rig.tint = c return rig.tint.g", "0.5"},
        {"handle writes through", "local l = rig.label l.text = 'new' return rig.label.text", "new"},
        {"handle sees later changes", "local l = rig.label rig.label.text = 'later' return l.text", "later"},
        // Containers.
        {"container reads nil", "return rig.labels", "nil"},
        {"count", "return rig:labels_count()", "2"},
        {"at", "return rig:labels_at(1).text", "second"},
        {"at -1", "return rig:labels_at(-1)", "nil"},
        {"at count", "return rig:labels_at(rig:labels_count())", "nil"},
        {"at NaN", "return rig:labels_at(0/0)", "nil"},
        {"at fraction", "return rig:labels_at(0.5)", "nil"},
        {"at huge", "return rig:labels_at(2^64)", "nil"},
        {"removeAt fraction", "rig:labels_removeAt(0.5) return rig:labels_count()", "2"},
        {"removeAt out of range", "rig:labels_removeAt(2^64) rig:labels_removeAt(-1) rig:labels_removeAt(2) return rig:labels_count()",
         "2"},
        {"move refused", "rig:labels_move(0/0, 1) rig:labels_move(0, 1e20) rig:labels_move(0, 1.5) rig:labels_move(0, 2) return rig:labels_at(0).text",
         "first"},
        {"move", "rig:labels_move(0, 1) return rig:labels_at(0).text", "second"},
        {"removeAt", "rig:labels_removeAt(0) return rig:labels_at(0).text .. rig:labels_count()", "first1"},
        {"add gives the new last", "return rig:labels_add().text .. rig:labels_count()", "2"},
        {"add by display name", "return rig:parts_add('Big wheel'):describe()", "wheel"},
        {"display name before type name", "return rig:parts_add('Wheel'):describe()", "axle"},
        {"add by type name", "return rig:parts_add('Axle'):describe()", "axle"},
        // A name is a member first, then the type's own property, then a
        // base's.
        {"a derived property hides the base's", "return rig:parts_at(2).mass", "5"},
        {"a method hides a property", "return type(rig:parts_at(2).describe)", "function"},
        {"a base's property", "return wheel.mass .. ' ' .. wheel.radius", "2 0.5"},
        {"one name on two types", "local a = rig:parts_at(2).mass return wheel.mass .. ' ' .. rig:parts_at(2).mass .. ' ' .. a",
         "2 5 5"},
        {"add unknown", "return rig:parts_add('Nope')", "nil"},
        {"add without a name", "return rig:parts_add()", "nil"},
        {"dot container call", "return try(rig.labels_count)", "container op called without a bound self (use ':')"},
        {"150 bytes and the suffix", "return rig:" + cut + "_count()", "1"},
        {"the whole name is not bound", "return rig." + longName + "_count", "nil"},
        // Operators.
        {"float right operand", "return (Knot.new(1, 2) * 2.5).y", "5"},
        {"add", "return (Knot.new(1, 2) + Knot.new(3, 4)).x", "4"},
        {"negate", "return (-Knot.new(1, 2)).y", "-2"},
        {"equal", "return Knot.new(1, 2) == Knot.new(1, 2)", "true"},
        {"exact types only", "return try(function() return Knot.new(1, 2) + TwistedKnot.new() end)",
         "no operator of this type takes that right operand"},
        {"number on the left", "return try(function() return 2 * Knot.new(1, 2) end)",
         "the left operand of this operator is not the type that defines it"},
        // Enums, constructors and the failure table.
        {"enum under its script name", "return Tone.High", "5"},
        {"enum not under its reflected name", std::string("return ") + kToneReflectedName, "nil"},
        {"constructor by count", "return Rig.new(4).speed", "4"},
        {"no constructor of that count", "return try(Rig.new, 1, 2, 3)", "no matching reflected constructor"},
        {"dot method call", "return try(rig.noteContext)", "method called without a bound self (use ':')"},
        {"dot call of a family", "return try(rig.scale, 2)", "no overload of this method takes that many arguments"},
        {"another type's value", "return try(wheel.weigh, rig, 2)", "method called on a value of another type"},
        {"invoker failure", "return try(rig.scale, rig, 'x')", "'scale' failed"},
        {"more arguments than kept in place", "return try(rig.noteContext, rig, 1, 2, 3, 4, 5, 6, 7, 8, 9, 'ten')",
         "'noteContext' failed"},
        {"a constructor's many arguments", "return try(Rig.new, 1, 2, 3, 4, 5, 6, 7, 8, 9)",
         "no matching reflected constructor"},
        {"family member failure", "return try(rig.scale, rig, 'x', 'y')", "'scaleBoth' failed"},
        {"unknown property", "return try(function() rig.nope = 1 end)", "no such reflected property"},
        {"unknown property reads nil", "return rig.nope", "nil"},
        {"read-only", "return try(function() rig.title = 'x' end)", "property is read-only"},
        {"read-only reads", "return rig.title", "rig"},
        {"wrong kind", "return try(function() rig.speed = 'fast' end)", "property 'speed' takes number, not string"},
        {"wrong reflected kind", "return try(function() rig.speed = Knot.new(1, 2) end)",
         "property 'speed' takes number, not Knot"},
        // A component no longer on its entity.
        {"component", "return Gear.addTo(e):spin()", "24"},
        {"removed component", "local g = Gear.of(e) Gear.removeFrom(e) return try(g.spin, g) .. '|' .. tostring(g:isValid())",
         "the object is gone (destroyed, or a component no longer on its entity)|false"},
        {"removed component's property", "local g = Gear.addTo(e) Gear.removeFrom(e) return try(function() return g.teeth end)",
         "the object is gone (destroyed, or a component no longer on its entity)"},
        {"removed component's assignment",
         "local g = Gear.addTo(e) Gear.removeFrom(e) return try(function() g.teeth = 1 end)",
         "the object is gone (destroyed, or a component no longer on its entity)"},
        {"isValid of a live value", "return rig:isValid()", "true"},
        // The property read last is remembered per type: other keys of the
        // same length, number keys, methods and a value gone since.
        {"another property of the same length", "local s = rig.speed return rig.title .. tostring(rig.speed == s)",
         "rigtrue"},
        {"a number key after a property", "local s = rig.speed return tostring(rig[1])", "nil"},
        {"a method after a property", "local s = rig.speed return rig:scale(2)", "3"},
        {"a property read again once its value is gone",
         "local g = Gear.addTo(e) local t = g.teeth Gear.removeFrom(e) return try(function() return g.teeth end)",
         "the object is gone (destroyed, or a component no longer on its entity)"},
        // So is the method found last: one name on two types, a name that is
        // another type's property or nothing, other keys after it.
        {"a method of one name on two types",
         "local a = rig:parts_at(2) return wheel:describe() .. a:describe() .. wheel:describe()",
         "wheelaxlewheel"},
        {"a method's name on a type with a property of it",
         "local a = rig:parts_at(2) local d = wheel:describe() return type(a.describe) .. type(rig.describe)",
         "functionnil"},
        {"another method after a method", "return tostring(wheel.weigh ~= wheel.describe) .. wheel:weigh(3)", "true6"},
        {"a property after a method", "local d = wheel:describe() return wheel.radius .. d", "0.5wheel"},
        {"a method on a value of another type after it",
         "local d = wheel:describe() return try(wheel.describe, rig) .. try(wheel.describe, 1)",
         "method called on a value of another typemethod called without a bound self (use ':')"},
        // Plain values cross as themselves: ints truncated, floats rounded,
        // booleans as booleans, nothing for a void result.
        {"int, float and double arguments", "return Dial.new():mix(2.9, 0.1, 0.1)", "2.2000000014901"},
        {"an int argument's ends", "local d = Dial.new() return d:mix(-1e300, 0, 0) .. ' ' .. d:mix(0/0, 0.5, 0)",
         "-2147483648 0.5"},
        {"a bool result", "local d = Dial.new() return tostring(d:above(0.05)) .. ' ' .. tostring(d:above(0.5))",
         "true false"},
        {"a void result", "local d = Dial.new() return select('#', d:reset()) .. ' ' .. d.level", "0 0"},
        {"plain properties", "local d = Dial.new() return d.turns .. ' ' .. d.level .. ' ' .. d.trim .. ' ' .. tostring(d.armed)",
         "-3 0.1 0.10000000149012 true"},
        {"a numeric string for a plain parameter", "local d = Dial.new() return try(d.mix, d, 1, '2', 3)", "'mix' failed"},
        {"a plain method on another type", "return try(Dial.new().above, rig, 1)",
         "method called on a value of another type"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch. When a container case fails, look at the
    // first failure, since later ones may only follow from it.
    for (Case const& item : cases)
        EXPECT_EQ(Run(item.body), item.expected) << item.label;
    EXPECT_EQ(rig->labels.Size(), 2u) << "one removed, one added";
    // 'Big wheel', 'Wheel' and 'Axle' each added a part; 'Nope' and the call without a name did
    // not.
    EXPECT_EQ(rig->parts.Size(), 3u) << "unknown names add nothing";
}

// A method's invoker or a property's getter replaced after the type was
// bound answers from then on: what the binding kept beside it is not used.
TEST_F(LuauBinding, AnInvokerOrGetterReplacedAfterBindingAnswers)
{
    // Uses the method and the getter once before they are replaced, so the type is bound and
    // whatever the binding keeps for them is already in place.
    EXPECT_EQ(Run("local d = Dial.new() return tostring(d:above(0.05)) .. ' ' .. d.level"), "true 0.1");
    core::TypeInfo const& dial = Dial::StaticType();
    core::MethodInfo* above = nullptr;
    // Finds the record by name, because its position in the table may change. The table is exposed
    // as const, hence the cast to write to it.
    for (core::u32 i = 0; i < dial.methodCount; ++i)
        if (std::string_view(dial.methods[i].name) == "above")
            above = const_cast<core::MethodInfo*>(&dial.methods[i]);
    core::PropertyInfo* level = nullptr;
    for (core::u32 i = 0; i < dial.propertyCount; ++i)
        if (std::string_view(dial.properties[i].name) == "level")
            level = const_cast<core::PropertyInfo*>(&dial.properties[i]);
    // Both checks must come before restore is set up, as that reads through the two pointers.
    ASSERT_NE(above, nullptr);
    ASSERT_NE(level, nullptr);
    // The records are the type's own: put back whatever the checks find.
    struct Restore
    {
        core::MethodInfo* method;
        core::MethodInvokeFunction invoke;
        core::PropertyInfo* property;
        core::PropertyGetFunction get;
        // Runs when the test's scope ends, also when a check has failed. Left in place, the
        // replacements would answer for Dial in later tests of the same process.
        ~Restore()
        {
            method->invoke = invoke;
            property->get = get;
        }
    } const restore{above, above->invoke, level, level->get};
    // Replaced only after restore has saved the old functions; the other way round it would put
    // the replacements back. The new answers, false and 7.5, differ from the earlier true and 0.1,
    // so an answer from the old functions cannot pass.
    above->invoke = [](core::Instance const&, core::Span<Variant>) -> core::Result<Variant, core::ErrorCode>
    { return Variant::From(false); };
    level->get = [](core::Instance const&) { return Variant::From(7.5); };
    EXPECT_EQ(Run("local d = Dial.new() return tostring(d:above(0.05)) .. ' ' .. d.level"), "false 7.5");
}

// A value's block is remembered as a reflected value until the value goes:
// the collector may give the block to anything after that.
TEST_F(LuauBinding, AReflectedValueIsForgottenWhenItIsCollected)
{
    // whole(2) gives 2 and speed is 4, so the sum is 6. r is a local of the body, so nothing in
    // the script refers to the Rig once probe has returned.
    EXPECT_EQ(Run("local r = Rig.new(4) return r:whole(2) + r.speed"), "6");
    // Shows that the value was remembered at all; without this the null checks after the
    // collection would prove nothing.
    EXPECT_NE(context->Lookups().payloadBlock, nullptr);
    manager->CollectGarbage();
    EXPECT_EQ(context->Lookups().payloadBlock, nullptr);
    EXPECT_EQ(context->Lookups().payload, nullptr);
    // With nothing remembered, the next call has to recognize its self from the start, here the
    // global rig.
    EXPECT_EQ(Run("return rig:whole(2)"), "2");
}

// The collector calls a finalizer on the stack of the thread it runs on; with
// no memory to grow that stack the finalizer never runs, and the block is
// freed all the same: the block remembered as a reflected value is
// forgotten then.
int CollectWithoutRoom(lua_State* thread)
{
    // Runs under lua_pcall with two arguments: the number of stack slots to fill and the manager
    // as light userdata.
    int const depth = static_cast<int>(lua_tointeger(thread, 1));
    // The pointer went through void*, which adjusts nothing, so the caller has to push it as an
    // IScriptManager pointer.
    auto& manager = *static_cast<IScriptManager*>(lua_touserdata(thread, 2));
    // Room for the nils is reserved while memory can still be had; after the budget is cut this
    // could fail.
    lua_checkstack(thread, depth + 5);
    // The nils use up stack, so depth decides how many free slots the collector finds. The caller
    // tries one depth after another until a finalizer no longer fits.
    for (int i = 0; i < depth; ++i)
        lua_pushnil(thread);
    ScriptBudget budget = manager.Budget();
    // With a limit of one byte the state is already over its budget, so the stack cannot grow
    // during the collection. Freeing blocks needs no new memory and goes on. The caller sets the
    // old budget again.
    budget.memoryBytes = 1;
    manager.SetBudget(budget);
    lua_gc(thread, LUA_GCCOLLECT, 0);
    return 0;
}

TEST_F(LuauBinding, AValueFreedWithoutItsFinalizerIsForgotten)
{
    // Saved once and set again after each attempt, because CollectWithoutRoom returns with the
    // limit still at one byte.
    ScriptBudget const budget = manager->Budget();
    int skipped = 0;
    // Which depth leaves too little room depends on how the VM sizes its stacks, so the loop
    // searches from 0 to 199 and stops at the first that works.
    for (int depth = 0; depth < 200 && skipped == 0; ++depth)
    {
        // A new Rig for each attempt, with one reference here and one held by the script's value.
        // The count later tells whether the finalizer gave the second one back.
        core::RefPtr<Rig> held = core::MakeRef<Rig>(core::DefaultAllocator(), 4.0f);
        context->SetGlobal(u8"held", Variant::From(held));
        // The body clears the global after its call, so the value is garbage, yet its block is
        // still the one remembered as the last reflected value.
        ASSERT_EQ(Run("local w = held:whole(2) held = nil return w"), "2");
        // Kept as an address to compare with; the block itself may be freed below and must not be
        // read.
        void const* block = context->Lookups().payloadBlock;
        ASSERT_NE(block, nullptr);
        lua_State* state = context->State();
        // The new thread sits on the main state's stack, which keeps it from being collected while
        // it runs the collection. The lua_pop below lets it go.
        lua_State* thread = lua_newthread(state);
        lua_pushcfunction(thread, &CollectWithoutRoom);
        lua_pushinteger(thread, depth);
        lua_pushlightuserdata(thread, manager.Get());
        // The call is protected, so running out of memory inside it comes back as a status and
        // does not leave the test. An error message left on the thread is cleared by lua_settop.
        lua_pcall(thread, 2, 0, 0);
        // Has to come before anything else that allocates in the VM, such as the next Run.
        manager->SetBudget(budget);
        lua_settop(thread, 0);
        lua_pop(state, 1);
        // A second collection, now with the normal budget, finishes what the first could not, so
        // the reference count below is final.
        manager->CollectGarbage();
        // A count of 1 means the finalizer ran and released the script's reference; this depth
        // left enough room, so try the next.
        if (held->RefCount() == 1)
            continue;
        // The reference the unfinalized value held went with its block.
        ++skipped;
        // Gives back by hand the reference that the skipped finalizer would have released. held
        // keeps its own, so the Rig stays alive until the end of this round.
        held->Release();
        EXPECT_NE(context->Lookups().payloadBlock, block) << depth;
        // A vector is a plain Luau value and not a reflected one, so it must be refused as self
        // even now. The 3 after the message comes from rig:whole(3), which shows that real values
        // are still recognized.
        EXPECT_EQ(Run("return try(rig.whole, vector.create(1, 2, 3)) .. rig:whole(3)"),
                  "method called without a bound self (use ':')3");
    }
    // If no depth skipped the finalizer, the checks inside the loop never ran, and the test must
    // not pass on that.
    EXPECT_GT(skipped, 0) << "the collector called every finalizer";
}

TEST_F(LuauBinding, ContainerMutationsMoveTheGeneration)
{
    // The checks use differences from this value, as the counter is not tied to this test and need
    // not start at 0.
    core::u64 const before = core::ReflectionMutationGenerationRef();
    EXPECT_EQ(Run("rig:labels_add() return 0"), "0");
    EXPECT_EQ(core::ReflectionMutationGenerationRef(), before + 1);
    // labels has three entries after the add, so index 7 and target 9 are both out of range and
    // the calls are refused.
    EXPECT_EQ(Run("rig:labels_removeAt(7) rig:labels_move(0, 9) return 0"), "0");
    EXPECT_EQ(core::ReflectionMutationGenerationRef(), before + 1) << "refused indexes change nothing";
    EXPECT_EQ(Run("rig:labels_move(0, 1) rig:labels_removeAt(0) return 0"), "0");
    // One step for the add, one for the move and one for the removal: three accepted changes in
    // all.
    EXPECT_EQ(core::ReflectionMutationGenerationRef(), before + 3);
}

TEST_F(LuauBinding, EngineCodeCalledFromScriptsFindsTheCallingContext)
{
    // Cleared before each call, so a pointer left by an earlier call cannot satisfy the check that
    // follows.
    SeenContext() = nullptr;
    EXPECT_EQ(Run("rig:noteContext() return 0"), "0");
    EXPECT_EQ(SeenContext(), context.Get());
    SeenContext() = nullptr;
    EXPECT_EQ(Run("Rig.make() return 0"), "0");
    EXPECT_EQ(SeenContext(), context.Get()) << "static methods too";
    // The slot is set for the length of a call from a script; back in C++ after Run it must be
    // null again, or engine code would take this context for its caller.
    EXPECT_EQ(detail::CurrentScriptContextSlot(), nullptr) << "and only while they run";
}

} // namespace
} // namespace foundation::script::testing
