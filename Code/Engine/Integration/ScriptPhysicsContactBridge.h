#pragma once
// Hands the contacts the physics subsystem dispatches to the script
// subsystem, which queues the contact and trigger handlers of both entities'
// behaviours. Neither side knows of the other.
#include "Engine/Physics/ContactListener.h"
#include "Engine/Script/ScriptSubsystem.h"

namespace engine::physics
{
class PhysicsSubsystem;
}

namespace engine::integration
{

// Kinds 0 to 3 keep their value; anything else is a contact that begins.
engine::script::ScriptContactKind ToScriptContactKind(foundation::physics::ContactKind kind);

class ScriptPhysicsContactBridge
{
public:
    class Listener final : public engine::physics::IContactListener
    {
    public:
        void OnContact(engine::physics::EntityContact const& contact) override;

        engine::script::ScriptSubsystem* m_scripts = nullptr;
    };

    ScriptPhysicsContactBridge() = default;
    ~ScriptPhysicsContactBridge() { Uninstall(); }
    // The physics subsystem holds a pointer to the listener.
    ScriptPhysicsContactBridge(ScriptPhysicsContactBridge const&) = delete;
    ScriptPhysicsContactBridge& operator=(ScriptPhysicsContactBridge const&) = delete;

    // A second call first leaves the subsystem of the first.
    void Install(engine::physics::PhysicsSubsystem& physics, engine::script::ScriptSubsystem& scripts);
    void Uninstall();
    bool Installed() const noexcept { return m_physics != nullptr; }

private:
    Listener m_listener;
    engine::physics::PhysicsSubsystem* m_physics = nullptr;
};

} // namespace engine::integration
