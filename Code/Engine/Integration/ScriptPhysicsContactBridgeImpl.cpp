/*
 * Translates each physics contact into a script contact while the bridge is installed, passing
 * both entities and the contact's geometry on unchanged. Install leaves the previous subsystem
 * before it registers again, so installing twice on the same one doesn't register the listener
 * twice.
 */
#include "Engine/Integration/ScriptPhysicsContactBridge.h"

#include "Engine/Physics/PhysicsSubsystem.h"

namespace engine::integration
{

using engine::script::ScriptContactKind;

ScriptContactKind ToScriptContactKind(foundation::physics::ContactKind kind)
{
    auto const value = static_cast<foundation::core::u8>(kind);
    // The cast relies on both enums numbering their first four kinds alike: 3 passes through as 3,
    // while 4 becomes ContactBegin. A new kind on either side has to be matched here.
    return value < 4 ? static_cast<ScriptContactKind>(value) : ScriptContactKind::ContactBegin;
}

void ScriptPhysicsContactBridge::Listener::OnContact(engine::physics::EntityContact const& contact)
{
    if (m_scripts == nullptr)
        return;
    m_scripts->DeliverContact(contact.scene, contact.entityA, contact.entityB, ToScriptContactKind(contact.kind),
                              contact.point, contact.normal, contact.impulse);
}

void ScriptPhysicsContactBridge::Install(engine::physics::PhysicsSubsystem& physics,
                                         engine::script::ScriptSubsystem& scripts)
{
    if (m_physics != nullptr)
        m_physics->UnregisterContactListener(&m_listener);
    m_physics = &physics;
    m_listener.m_scripts = &scripts;
    physics.RegisterContactListener(&m_listener);
}

void ScriptPhysicsContactBridge::Uninstall()
{
    if (m_physics != nullptr)
    {
        m_physics->UnregisterContactListener(&m_listener);
        m_physics = nullptr;
    }
    m_listener.m_scripts = nullptr;
}

} // namespace engine::integration
