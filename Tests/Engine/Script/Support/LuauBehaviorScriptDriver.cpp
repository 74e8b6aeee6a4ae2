// The behaviour suites' classes written in Luau: each class is a table whose
// "new" takes the owner, with its handlers as methods; declared properties
// are fields the engine assigns.
#include "LuauBehaviorScriptDriver.h"

#include "Foundation/Script.Luau/LuauScript.h"

#include <map>

namespace foundation::script::testing
{

namespace
{

// One preamble per class: the table, its metatable and `new`.
std::string ClassHead(std::string const& name, std::string const& fields)
{
    // For Target, which has no extra fields, new returns setmetatable({owner = owner}, Target).
    // The fields are pasted straight after "owner = owner", so they must start with a comma:
    // Mover's give {owner = owner, speed = 1, failStart = false}. __index points to the class
    // table itself, so handlers added to it by the text that follows are found on its instances.
    return name + " = {}\n" + name + ".__index = " + name + "\n" + "function " + name +
           ".new(owner) return setmetatable({owner = owner" + fields + "}, " + name + ") end\n";
}

// The classes report the same Probe lines as their AngelScript counterparts, so one expectation
// can serve both languages. Level does without ClassHead because its new takes a scene, reports
// the scene's name and keeps no owner.
std::map<std::string, std::string> const& LuauSources()
{
    // Adder's added field is not in its constructor table, so self.added is nil until it is
    // assigned from outside.
    static std::map<std::string, std::string> const sources = {
        {"Mover", ClassHead("Mover", ", speed = 1, failStart = false") + R"(
function Mover:onEnable() Probe.note("Mover.onEnable") end
function Mover:onStart()
  if self.failStart then error("Mover refused to start") end
  Probe.number("Mover.onStart", self.speed)
end
function Mover:onUpdate(dt) Probe.number("Mover.onUpdate", dt) end
function Mover:onDisable() Probe.note("Mover.onDisable") end
function Mover:onDestroy() Probe.note("Mover.onDestroy") end
)"},
        {"Target", ClassHead("Target", "") + R"(
function Target:onHit() Probe.note("Target.onHit") end
function Target:onhit() Probe.note("Target.onhit") end
function Target:onScore(points) Probe.number("Target.onScore", points) end
)"},
        {"Sender", ClassHead("Sender", "") + R"(
function Sender:onStart() self.owner:send("ping") end
function Sender:onPing()
  Probe.note("Sender.onPing")
  self.owner:send("ping")
end
)"},
        {"Toucher", ClassHead("Toucher", "") + R"(
function Toucher:onContactBegin(other, point, normal, impulse)
  Probe.entity("Toucher.onContactBegin", other)
  Probe.vector("point", point)
  Probe.vector("normal", normal)
  Probe.number("impulse", impulse)
end
function Toucher:onTriggerEnter(other) Probe.entity("Toucher.onTriggerEnter", other) end
)"},
        {"Adder", ClassHead("Adder", "") + R"(
function Adder:onStart()
  local added = self.owner.scene.scripts:addBehavior(self.owner, self.added)
  Probe.number("Adder.added", added and 1 or 0)
end
)"},
        {"Waiter", ClassHead("Waiter", "") + R"(
function Waiter:onStart()
  startCoroutine(function()
    Probe.note("Waiter.first")
    waitSeconds(0.25)
    Probe.note("Waiter.later")
  end, self)
end
function Waiter:onDestroy() Probe.note("Waiter.onDestroy") end
)"},
        {"Level", R"(
Level = {}
Level.__index = Level
function Level.new(scene)
  Probe.note("Level.scene " .. scene:name())
  return setmetatable({failStart = false}, Level)
end
function Level:onStart()
  if self.failStart then error("Level refused to start") end
  Probe.note("Level.onStart")
end
function Level:onUpdate(dt) Probe.number("Level.onUpdate", dt) end
function Level:onFixedUpdate(dt) Probe.number("Level.onFixedUpdate", dt) end
function Level:onStop() Probe.note("Level.onStop") end
function Level:onGameOver() Probe.note("Level.onGameOver") end
)"},
    };
    return sources;
}

class LuauBehaviorScriptDriver final : public IBehaviorScriptDriver
{
public:
    ScriptBackendDesc Backend() override
    {
        ScriptBackendDesc desc;
        desc.language = core::String(u8"luau");
        desc.displayName = core::String(u8"Luau");
        desc.extensions.PushBack(core::String(u8"luau"));
        // Makes a new manager from whichever allocator the caller passes; nothing of the driver is
        // captured.
        desc.factory = [](core::IAllocator& allocator) { return CreateLuauScriptManager(allocator); };
        return desc;
    }

    std::string Source(std::string const& className) override
    {
        auto const found = LuauSources().find(className);
        // Returns a copy of the text, or an empty string when the name is not in the map, so a
        // misspelt class name is not reported here.
        return found != LuauSources().end() ? found->second : std::string();
    }
};

} // namespace

BehaviorBackend LuauBehaviorBackend()
{
    // Callers see just the interface and own the driver they get; a second call gives a separate
    // one.
    return {"Luau", [] { return std::unique_ptr<IBehaviorScriptDriver>(new LuauBehaviorScriptDriver()); }};
}

} // namespace foundation::script::testing
