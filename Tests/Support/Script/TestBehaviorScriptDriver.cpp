/*
 * Implements the behaviour suite's classes as C++ handlers in a catalogue and offers them through
 * the test back end. Describe fills the catalogue once per driver; Source returns a line that
 * merely names a class, which the back end looks up in that catalogue when it loads the script.
 * Handlers report through the bound "Probe" type and keep their per-instance state in the
 * instance's property map. The back end receives a pointer to the catalogue, so the driver has to
 * outlive the managers made from its descriptor.
 */
#include "Support/Script/BehaviorScriptDriver.h"
#include "Foundation/Core/Guid.h"
#include "Support/Script/TestScriptBackend.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace foundation::script::testing
{

namespace
{

using core::Variant;
using Answer = core::Result<Variant, core::ErrorCode>;

Variant Str(std::string const& text)
{
    return Variant::From<core::String>(core::String(::foundation::testing::View(text)));
}

// A script number: whatever numeric type arrived, as a double.
Variant Number(Variant const& value)
{
    // The flag is not looked at: a value that is no number still reaches the probe as an f64.
    bool ok = false;
    return Variant::From<core::f64>(ScriptNumbers::Of(value, ok));
}

// A property that is missing or does not hold a bool reads as false. Needs an instance, so it
// cannot be used from a free function's handler.
bool Flag(TestScriptCall& call, char const* property)
{
    Variant const& value = call.Self()->Properties()[property];
    return value.Is<bool>() && *static_cast<bool const*>(value.Data());
}

// An error from the probe call is returned like any other, so a handler that ends with it fails as
// well.
Answer Probe(TestScriptCall& call, char const* method, std::vector<Variant> args)
{
    return call.CallStatic("Probe", method, std::move(args));
}

Answer Note(TestScriptCall& call, std::string const& what)
{
    return Probe(call, "note", {Str(what)});
}

// Runs the steps in order and stops at the first that failed, as a script
// stops at an error.
template <class... Steps>
Answer Sequence(Steps&&... steps)
{
    // Starts as a success so that the first step runs; with no steps the answer is an empty value.
    Answer result{Variant()};
    auto run = [&](auto& step)
    {
        // After a failure the remaining steps are still visited but no longer called, and the
        // first error is what comes back.
        if (result.HasValue())
            result = step();
    };
    (run(steps), ...);
    return result;
}

// Keeps the constructor's first argument under "self" in the property map, where SendPing and
// Adder find it later. The name is not among the declared defaults; it appears on the instance
// once the constructor has run.
TestHandler KeepOwner()
{
    return [](TestScriptCall& call, core::Span<Variant> args)
    {
        call.Self()->Properties()["self"] = args.Size() > 0 ? args[0] : Variant();
        return Answer(Variant());
    };
}

// The text is captured by value because the handler stays in the catalogue long after this call
// returns.
TestHandler Noting(std::string what)
{
    return [what](TestScriptCall& call, core::Span<Variant>) { return Note(call, what); };
}

TestHandler NumberOfFirst(std::string what)
{
    return [what](TestScriptCall& call, core::Span<Variant> args)
    { return Probe(call, "number", {Str(what), Number(args.Size() > 0 ? args[0] : Variant())}); };
}

// Needs KeepOwner to have run as the constructor, since the receiver is the stored "self".
Answer SendPing(TestScriptCall& call)
{
    Variant self = call.Self()->Properties()["self"];
    return call.CallMethod(self, "send", {Str("ping")});
}

void Describe(TestScriptCatalog& catalog)
{
    TestScriptClass& mover = catalog.classes["Mover"];
    mover.constructor = KeepOwner();
    // Declared values are defaults that each instance copies. They also make the name settable: a
    // "speed=" call on a name that is not in the instance's map is answered with NotFound.
    mover.properties["speed"] = Variant::From<core::f64>(1.0);
    mover.properties["failStart"] = Variant::From<bool>(false);
    mover.handlers["onEnable"] = Noting("Mover.onEnable");
    mover.handlers["onStart"] = [](TestScriptCall& call, core::Span<Variant>)
    {
        // Tested before the probe call, so a refused start leaves no "Mover.onStart" number
        // behind.
        if (Flag(call, "failStart"))
            return Answer(call.Fail("Mover refused to start"));
        return Probe(call, "number", {Str("Mover.onStart"), call.Self()->Properties()["speed"]});
    };
    mover.handlers["onUpdate"] = NumberOfFirst("Mover.onUpdate");
    mover.handlers["onDisable"] = Noting("Mover.onDisable");
    mover.handlers["onDestroy"] = Noting("Mover.onDestroy");

    TestScriptClass& target = catalog.classes["Target"];
    target.constructor = KeepOwner();
    target.handlers["onHit"] = Noting("Target.onHit");
    // Differs from the handler above by case alone, which shows whether a message reaches the name
    // exactly as spelled.
    target.handlers["onhit"] = Noting("Target.onhit");
    target.handlers["onScore"] = NumberOfFirst("Target.onScore");

    TestScriptClass& sender = catalog.classes["Sender"];
    sender.constructor = KeepOwner();
    sender.handlers["onStart"] = [](TestScriptCall& call, core::Span<Variant>) { return SendPing(call); };
    // The note comes first, so it is recorded before the second "ping" is sent; if the note fails
    // nothing is sent.
    sender.handlers["onPing"] = [](TestScriptCall& call, core::Span<Variant>)
    { return Sequence([&] { return Note(call, "Sender.onPing"); }, [&] { return SendPing(call); }); };

    TestScriptClass& toucher = catalog.classes["Toucher"];
    toucher.constructor = KeepOwner();
    toucher.handlers["onContactBegin"] = [](TestScriptCall& call, core::Span<Variant> args)
    {
        // The count is checked before the fixed indexes 0 to 3 are read.
        if (args.Size() != 4)
            return Answer(call.Fail("onContactBegin takes four arguments"));
        return Sequence([&] { return Probe(call, "entity", {Str("Toucher.onContactBegin"), args[0]}); },
                        [&] { return Probe(call, "vector", {Str("point"), args[1]}); },
                        [&] { return Probe(call, "vector", {Str("normal"), args[2]}); },
                        [&] { return Probe(call, "number", {Str("impulse"), Number(args[3])}); });
    };
    toucher.handlers["onTriggerEnter"] = [](TestScriptCall& call, core::Span<Variant> args)
    {
        if (args.Size() != 1)
            return Answer(call.Fail("onTriggerEnter takes one argument"));
        return Probe(call, "entity", {Str("Toucher.onTriggerEnter"), args[0]});
    };

    TestScriptClass& adder = catalog.classes["Adder"];
    adder.constructor = KeepOwner();
    // An empty Guid as default, so that the setter finds a declared property.
    adder.properties["added"] = Variant::From<core::Guid>(core::Guid());
    adder.handlers["onStart"] = [](TestScriptCall& call, core::Span<Variant>)
    {
        Variant self = call.Self()->Properties()["self"];
        // Each lookup on the way to addBehavior returns its own error unchanged, and the probe is
        // then not called.
        Answer scene = call.GetProperty(self, "scene");
        if (!scene.HasValue())
            return scene;
        Variant sceneValue = scene.Value();
        Answer scripts = call.GetProperty(sceneValue, "scripts");
        if (!scripts.HasValue())
            return scripts;
        Variant scriptsValue = scripts.Value();
        Answer added = call.CallMethod(scriptsValue, "addBehavior", {self, call.Self()->Properties()["added"]});
        if (!added.HasValue())
            return added;
        // An answer that is not a bool counts as a refusal and is reported as 0.
        bool const yes = added.Value().Is<bool>() && *static_cast<bool const*>(added.Value().Data());
        return Probe(call, "number", {Str("Adder.added"), Variant::From<core::f64>(yes ? 1.0 : 0.0)});
    };

    TestScriptClass& waiter = catalog.classes["Waiter"];
    waiter.constructor = KeepOwner();
    waiter.handlers["onStart"] = [](TestScriptCall& call, core::Span<Variant>)
    {
        // The step lambda is not mutable, so the count lives behind a pointer and survives from
        // slice to slice. A negative value means that the first slice has not run yet.
        auto remaining = std::make_shared<core::f64>(-1.0);
        call.StartCoroutine(
            [remaining](TestScriptCall& step, core::f64 deltaSeconds)
            {
                // With steps of 0.1 s the first slice notes "Waiter.first" and leaves 0.15, the
                // second leaves 0.05, and the third drops below zero, notes "Waiter.later" and
                // ends.
                if (*remaining < 0.0)
                {
                    *remaining = 0.25 - deltaSeconds;
                    // True ends the coroutine, so a failed note stops it here instead of leaving
                    // it to wait.
                    return !Note(step, "Waiter.first").HasValue();
                }
                *remaining -= deltaSeconds;
                if (*remaining > 0.0)
                    return false;
                (void)Note(step, "Waiter.later");
                return true;
            });
        // onStart succeeds at once; the coroutine gets its first slice at a later advance.
        return Answer(Variant());
    };
    waiter.handlers["onDestroy"] = Noting("Waiter.onDestroy");

    TestScriptClass& level = catalog.classes["Level"];
    level.properties["failStart"] = Variant::From<bool>(false);
    // Unlike the behaviours, Level does not store its owner; the scene is used here for its name
    // and then let go. A scene named "Arena" gives the note "Level.scene Arena".
    level.constructor = [](TestScriptCall& call, core::Span<Variant> args)
    {
        if (args.Size() != 1)
            return Answer(call.Fail("Level takes its scene"));
        Variant scene = args[0];
        Answer name = call.CallMethod(scene, "name", {});
        // Replaces whatever error the call gave with a script failure, so that the error handler
        // hears of it even when the method was not found.
        if (!name.HasValue() || !name.Value().Is<core::String>())
            return Answer(call.Fail("the scene has no name"));
        return Note(call, "Level.scene " + Text(static_cast<core::String const*>(name.Value().Data())->View()));
    };
    level.handlers["onStart"] = [](TestScriptCall& call, core::Span<Variant>)
    {
        if (Flag(call, "failStart"))
            return Answer(call.Fail("Level refused to start"));
        return Note(call, "Level.onStart");
    };
    level.handlers["onUpdate"] = NumberOfFirst("Level.onUpdate");
    level.handlers["onFixedUpdate"] = NumberOfFirst("Level.onFixedUpdate");
    level.handlers["onStop"] = Noting("Level.onStop");
    level.handlers["onGameOver"] = Noting("Level.onGameOver");
}

class TestBehaviorScriptDriver final : public IBehaviorScriptDriver
{
public:
    TestBehaviorScriptDriver() { Describe(m_catalog); }

    ScriptBackendDesc Backend() override
    {
        return TestScriptBackendDesc({&m_catalog, kScriptCapCoroutines | kScriptCapDebugger});
    }
    // No body is needed, since the handlers come from the catalogue. A name that Describe did not
    // add gives a source that fails to load.
    std::string Source(std::string const& className) override { return "class " + className + "\n"; }

private:
    TestScriptCatalog m_catalog;
};

} // namespace

// Each call of make builds a new driver with its own catalogue, so drivers share no state.
BehaviorBackend TestBehaviorBackend()
{
    return {"TestBackend", [] { return std::unique_ptr<IBehaviorScriptDriver>(new TestBehaviorScriptDriver()); }};
}

} // namespace foundation::script::testing
