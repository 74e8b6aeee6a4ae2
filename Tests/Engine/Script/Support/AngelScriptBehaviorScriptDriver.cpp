// The behaviour suites' classes written in AngelScript: each class takes its
// owner in its constructor, with its handlers as methods; declared
// properties are fields the engine assigns. A handler fails by dividing by
// zero, a script exception.
#include "AngelScriptBehaviorScriptDriver.h"

#include "Foundation/Script.AngelScript/AngelScriptManager.h"
#include "Foundation/Script.AngelScript/AngelScriptScript.h"

#include <map>

namespace foundation::script::testing
{

namespace
{

// Each class reports through Probe, so a test reads from the journal what ran. Target has onHit
// and onhit, which differ only in case, so a lookup that ignores case shows up there. Sender
// answers each ping with another one, so a drain that kept delivering newly queued messages would
// not end by itself.
std::map<std::string, std::string> const& AngelScriptSources()
{
    // Built on the first call and shared afterwards, so references and iterators taken from it
    // stay valid. In Mover and Level the divisor is a variable set to zero, which makes the
    // division fail when the script runs and not when it is compiled.
    static std::map<std::string, std::string> const sources = {
        {"Mover", R"(
class Mover {
    Entity owner;
    double speed = 1;
    bool failStart = false;
    Mover(Entity e) { owner = e; }
    void onEnable() { Probe::note("Mover.onEnable"); }
    void onStart() {
        if (failStart) { int zero = 0; zero = 1 / zero; }
        Probe::number("Mover.onStart", speed);
    }
    void onUpdate(float dt) { Probe::number("Mover.onUpdate", dt); }
    void onDisable() { Probe::note("Mover.onDisable"); }
    void onDestroy() { Probe::note("Mover.onDestroy"); }
}
)"},
        {"Target", R"(
class Target {
    Target(Entity e) {}
    void onHit() { Probe::note("Target.onHit"); }
    void onhit() { Probe::note("Target.onhit"); }
    void onScore(double points) { Probe::number("Target.onScore", points); }
}
)"},
        {"Sender", R"(
class Sender {
    Entity owner;
    Sender(Entity e) { owner = e; }
    void onStart() { owner.send("ping"); }
    void onPing() {
        Probe::note("Sender.onPing");
        owner.send("ping");
    }
}
)"},
        {"Toucher", R"(
class Toucher {
    Toucher(Entity e) {}
    void onContactBegin(Entity other, Float3 point, Float3 normal, double impulse) {
        Probe::entity("Toucher.onContactBegin", other);
        Probe::vector("point", point);
        Probe::vector("normal", normal);
        Probe::number("impulse", impulse);
    }
    void onTriggerEnter(Entity other) { Probe::entity("Toucher.onTriggerEnter", other); }
}
)"},
        {"Adder", R"(
class Adder {
    Entity owner;
    Guid added;
    Adder(Entity e) { owner = e; }
    void onStart() {
        bool made = owner.scene.scripts.addBehavior(owner, added);
        Probe::number("Adder.added", made ? 1 : 0);
    }
}
)"},
        {"Waiter", R"(
class Waiter {
    Waiter(Entity e) {}
    void onStart() { startCoroutine(ScriptCoroutine(this.patience)); }
    void patience() {
        Probe::note("Waiter.first");
        wait(0.25);
        Probe::note("Waiter.later");
    }
    void onDestroy() { Probe::note("Waiter.onDestroy"); }
}
)"},
        {"Level", R"(
class Level {
    bool failStart = false;
    Level(Scene scene) { Probe::note("Level.scene " + scene.name()); }
    void onStart() {
        if (failStart) { int zero = 0; zero = 1 / zero; }
        Probe::note("Level.onStart");
    }
    void onUpdate(float dt) { Probe::number("Level.onUpdate", dt); }
    void onFixedUpdate(float dt) { Probe::number("Level.onFixedUpdate", dt); }
    void onStop() { Probe::note("Level.onStop"); }
    void onGameOver() { Probe::note("Level.onGameOver"); }
}
)"},
    };
    return sources;
}

// Gives the shared suites what differs per language: the description of the back end and the class
// texts. It holds no state, so one driver can serve several managers.
class AngelScriptBehaviorScriptDriver final : public IBehaviorScriptDriver
{
public:
    ScriptBackendDesc Backend() override
    {
        ScriptBackendDesc desc;
        desc.language = core::String(u8"angelscript");
        desc.displayName = core::String(u8"AngelScript");
        desc.extensions.PushBack(core::String(u8"as"));
        // The lambda captures nothing, so the description may outlive this driver.
        desc.factory = [](core::IAllocator& allocator) { return angelscript::CreateScriptManager(allocator); };
        return desc;
    }

    std::string Source(std::string const& className) override
    {
        auto const found = AngelScriptSources().find(className);
        // An unknown class name gives an empty string, not an exception. Comparing with end() from
        // a second call is valid because both calls return the same static map.
        return found != AngelScriptSources().end() ? found->second : std::string();
    }
};

} // namespace

BehaviorBackend AngelScriptBehaviorBackend()
{
    // The driver class is local to this source file, so callers get it through a factory; each
    // call makes a new driver that the caller owns.
    return {"AngelScript",
            [] { return std::unique_ptr<IBehaviorScriptDriver>(new AngelScriptBehaviorScriptDriver()); }};
}

} // namespace foundation::script::testing
