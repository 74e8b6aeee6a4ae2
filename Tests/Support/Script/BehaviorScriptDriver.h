#pragma once
// What the behaviour suites (behaviours, messages, events, faults, contacts,
// level scripts) ask of a script back end: its descriptor and the source of
// each of the suite's classes in its language. The suite writes the class
// records itself, since class names, handler lists and declared properties
// are the same in every language, and runs them through the engine's script
// systems. Scripts tell the suite what they saw through its "Probe" type,
// bound like any reflected type:
//   Probe.note(string what)
//   Probe.number(string what, double value)
//   Probe.entity(string what, Entity who)      (records the entity's name)
//   Probe.vector(string what, Float3 value)
// A handler "fails" by raising a script run-time error.
//
// The classes (constructors take the owner: an Entity for behaviours, the
// Scene for Level; declared properties arrive through their setters before
// any handler runs):
//   Mover    properties speed (number, default 1), failStart (bool, false).
//            onEnable: note "Mover.onEnable"; onStart: fails when failStart,
//            else number "Mover.onStart" speed; onUpdate(float dt): number
//            "Mover.onUpdate" dt; onDisable: note "Mover.onDisable";
//            onDestroy: note "Mover.onDestroy".
//   Target   onHit(): note "Target.onHit"; onhit(): note "Target.onhit";
//            onScore(double points): number "Target.onScore" points.
//   Sender   onStart: sends its own entity the message "ping" (Entity.send);
//            onPing(): note "Sender.onPing", then sends "ping" again.
//   Toucher  onContactBegin(Entity other, Float3 point, Float3 normal,
//            double impulse): entity "Toucher.onContactBegin" other, vector
//            "point", vector "normal", number "impulse";
//            onTriggerEnter(Entity other): entity "Toucher.onTriggerEnter".
//   Adder    property added (asset Guid). onStart: number "Adder.added" 1
//            or 0 as its entity's scene.scripts.addBehavior(entity, added)
//            answers.
//   Waiter   onStart: starts a coroutine owned by the instance that notes
//            "Waiter.first", waits 0.25 s (the first slice counts its
//            frame's step) and notes "Waiter.later"; onDestroy: note
//            "Waiter.onDestroy". Its class uses coroutines.
//   Level    property failStart (bool, false). Constructor: note
//            "Level.scene " followed by the scene's name(); onStart: fails
//            when failStart, else note "Level.onStart"; onUpdate(float dt):
//            number "Level.onUpdate" dt; onFixedUpdate(float dt): number
//            "Level.onFixedUpdate" dt; onStop: note "Level.onStop";
//            onGameOver(): note "Level.onGameOver".
#include "Foundation/Script/Script.h"

#include <functional>
#include <memory>
#include <string>

namespace foundation::script::testing
{

class IBehaviorScriptDriver
{
public:
    virtual ~IBehaviorScriptDriver() = default;

    // Registered with the back-end registry before every case; its first
    // extension names the classes' source files.
    virtual ScriptBackendDesc Backend() = 0;
    // The source of one of the classes above.
    virtual std::string Source(std::string const& className) = 0;
};

struct BehaviorBackend
{
    std::string name;
    std::function<std::unique_ptr<IBehaviorScriptDriver>()> make;
};

// The tests' own back end, with coroutines and a debugger.
BehaviorBackend TestBehaviorBackend();

} // namespace foundation::script::testing
