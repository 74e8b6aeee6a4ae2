#pragma once
// The script value naming one entity of one scene: a weak scene reference and
// an entity handle. It owns nothing and keeps nothing alive; every operation
// resolves both again and is harmless once either is gone.
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Math/Quaternion.h"
#include "Foundation/Core/Math/Transform.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Scene/Entity.h"
#include "Foundation/Scene/SceneTable.h"

namespace foundation::script
{

class Scene;

class Entity
{
public:
    // The null entity: no scene, the invalid handle.
    constexpr Entity() = default;
    Entity(scene::Scene* scene, scene::EntityHandle handle) noexcept : m_scene(scene), m_handle(handle) {}

    // Script surface. `Equals` compares the resolved scenes (two gone scenes
    // count as the same) and the handles.
    static bool Equals(Entity a, Entity b);
    bool isValid() const;
    bool active() const;
    void setActive(bool active);
    bool activeInHierarchy() const;
    core::String name() const;
    void setName(core::String name);
    core::Float3 position() const;
    void setPosition(float x, float y, float z);
    void setPosition(core::Float3 position);
    core::Float3 worldPosition() const;
    // Degrees about X, Y and Z; the vector turns about Z, then X, then Y.
    void setRotationEuler(float x, float y, float z);
    core::Quaternion rotation() const;
    core::Quaternion worldRotation() const;
    core::Float3 worldScale() const;
    // Stored as given, not normalised.
    void setRotation(core::Quaternion rotation);
    core::Float3 scale() const;
    void setScale(float x, float y, float z);
    void setScale(core::Float3 scale);
    core::Transform localTransform() const;
    void setLocalTransform(core::Transform transform);
    // Deferred by the scene while it updates.
    void destroy();
    core::Guid id() const;
    Entity parent() const;
    Entity firstChild() const;
    Entity nextSibling() const;
    // Direct children only.
    Entity findChildByName(core::String name) const;
    // A parent that is not valid or of another scene makes this a root.
    void setParent(Entity parent) const;
    void setParent(Entity parent, bool keepWorldTransform) const;
    // Only with a valid sibling of the same scene.
    void moveBefore(Entity sibling) const;
    void moveBefore(Entity sibling, bool keepWorldTransform) const;
    void send(core::String message) const;
    void send(core::String message, core::Variant payload) const;

    // Native members.
    scene::EntityHandle Handle() const noexcept { return m_handle; }
    scene::WeakSceneRef SceneRef() const noexcept { return m_scene; }
    // The scene reference resolves and the scene knows the handle.
    bool Live() const;
    // The Scene facade of this entity's scene reference, unchecked.
    Scene sceneHandle() const;
    // Through the current script context's `dispatch`; dropped when the
    // entity is not valid, the name is empty or no script call runs.
    void Dispatch(core::StringView message, core::Span<core::Variant const> args) const;

private:
    friend void RttiRegisterValue_Entity();

    scene::Scene* Resolved() const;
    // What position and setPosition do, inlined into their direct invokers
    // and used only there: they resolve through the scene table the record's
    // registration found.
    core::Float3 PositionNow() const;
    void SetPositionNow(core::Float3 position);

    scene::WeakSceneRef m_scene;
    scene::EntityHandle m_handle;
};

// Fills Entity's reflected record ("Entity" in "rtti::script") once.
void RttiRegisterValue_Entity();

} // namespace foundation::script
