/*
 * Turns script calls on an entity value into calls on the live scene behind it, and describes that
 * surface to reflection. Apart from Equals and sceneHandle, an operation first resolves the weak
 * scene reference and checks the handle; if that fails, a getter answers a neutral value and a
 * setter does nothing. No scene pointer is kept between calls, so a scene that goes away is
 * noticed by the next one. The position calls have a second, inlined path that reads a table
 * pointer set during registration. Messages leave through the dispatch function of the current
 * runtime binding.
 */
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script.Facades/DirectCall.h"
#include "Foundation/Script.Facades/Entity.h"
#include "Foundation/Script.Facades/SceneFacades.h"
#include "Foundation/Script.Facades/ScriptRuntimeBinding.h"
#include "Foundation/Script/ScriptCallScope.h"

#include <cmath>

namespace foundation::script
{

namespace
{

// Wraps a handle the scene answered. A null handle becomes the default Entity, without the scene,
// so that the parent of a root equals a default-constructed Entity; with the scene kept, Equals
// would see a live scene on one side and none on the other.
Entity Related(scene::Scene* scene, scene::EntityHandle handle)
{
    return handle.IsNull() ? Entity() : Entity(scene, handle);
}

// Decompose writes all three parts through references in one go; worldRotation and worldScale each
// pick one of them.
struct WorldParts
{
    core::Float3 translation;
    core::Quaternion rotation;
    core::Float3 scale;
};

// Makes no check of its own: callers pass a scene they have just resolved together with this
// handle. The matrix is fetched and split on each call, so a caller needing several parts should
// keep the result.
WorldParts DecomposeWorld(scene::Scene& scene, scene::EntityHandle handle)
{
    WorldParts parts;
    core::Decompose(scene.GetWorldMatrix(handle), parts.translation, parts.rotation, parts.scale);
    return parts;
}

} // namespace

namespace
{

// Resolved, inlined into the calls scripts make for every entity each frame.
[[gnu::always_inline]] inline scene::Scene* LiveScene(scene::WeakSceneRef const& ref, scene::EntityHandle handle)
{
    // The order matters: IsValid is a member call on the scene, so the null test must come first.
    // The pointer is good for the current call only and must not be stored.
    scene::Scene* scene = ref.Get();
    return scene != nullptr && scene->IsValid(handle) ? scene : nullptr;
}

// The process's scene table, set where the direct invokers are installed: the
// position calls resolve through it without a call and the guard of the
// table's function-local static. The table is never destroyed.
scene::SceneTable const* g_sceneTable = nullptr;

// LiveScene for the direct invokers only, which never run before the table is set.
[[gnu::always_inline]] inline scene::Scene* LiveSceneDirect(scene::WeakSceneRef const& ref, scene::EntityHandle handle)
{
    // Dereferences the table pointer unchecked, which holds because registration sets it before it
    // installs the invokers. The scene and handle tests must stay the same as in LiveScene, or
    // scripts and native callers would disagree on which entities are alive.
    scene::Scene* scene = g_sceneTable->Find(ref.Value());
    return scene != nullptr && scene->IsValid(handle) ? scene : nullptr;
}

} // namespace

scene::Scene* Entity::Resolved() const
{
    return LiveScene(m_scene, m_handle);
}

bool Entity::Live() const
{
    return Resolved() != nullptr;
}

bool Entity::Equals(Entity a, Entity b)
{
    // The handles are compared without asking whether they are valid, so two copies naming one
    // destroyed entity stay equal. If both scenes are gone, the first test compares null with null
    // and the handles alone decide.
    return a.m_scene.Get() == b.m_scene.Get() && a.m_handle == b.m_handle;
}

bool Entity::isValid() const
{
    return Live();
}

bool Entity::active() const
{
    scene::Scene* scene = Resolved();
    // False covers both an inactive entity and one that is gone; a script that must tell them
    // apart asks isValid.
    return scene != nullptr && scene->IsActive(m_handle);
}

void Entity::setActive(bool active)
{
    if (scene::Scene* scene = Resolved())
        scene->SetActive(m_handle, active);
}

bool Entity::activeInHierarchy() const
{
    scene::Scene* scene = Resolved();
    return scene != nullptr && scene->IsEffectivelyActive(m_handle);
}

core::String Entity::name() const
{
    scene::Scene* scene = Resolved();
    // An owned String is built from the scene's answer, so the script's copy does not depend on
    // the scene afterwards. Empty means either no name or no entity.
    return scene != nullptr ? core::String(scene->GetEntityName(m_handle)) : core::String();
}

void Entity::setName(core::String name)
{
    if (scene::Scene* scene = Resolved())
        scene->SetEntityName(m_handle, name.View());
}

// Replaces position in the direct invoker. LiveSceneDirect has already checked the handle, which
// is what LocalPositionOfValid relies on; calling it without that check breaks its precondition.
// The result, including Zero for a dead entity, must match position.
[[gnu::always_inline]] inline core::Float3 Entity::PositionNow() const
{
    scene::Scene* scene = LiveSceneDirect(m_scene, m_handle);
    return scene != nullptr ? scene->LocalPositionOfValid(m_handle) : core::Float3::Zero;
}

// The writing twin of PositionNow, under the same precondition. A change to what setPosition does
// has to be made here too, since the direct invoker for the vector overload runs this body
// instead.
[[gnu::always_inline]] inline void Entity::SetPositionNow(core::Float3 position)
{
    if (scene::Scene* scene = LiveSceneDirect(m_scene, m_handle))
        scene->SetLocalPositionOfValid(m_handle, position);
}

core::Float3 Entity::position() const
{
    scene::Scene* scene = LiveScene(m_scene, m_handle);
    // Zero is also a legitimate position, so it does not prove that the entity is gone.
    return scene != nullptr ? scene->GetLocalTransform(m_handle).position : core::Float3::Zero;
}

void Entity::setPosition(float x, float y, float z)
{
    setPosition(core::Float3{x, y, z});
}

void Entity::setPosition(core::Float3 position)
{
    if (scene::Scene* scene = LiveScene(m_scene, m_handle))
        scene->SetLocalPosition(m_handle, position);
}

core::Float3 Entity::worldPosition() const
{
    scene::Scene* scene = LiveScene(m_scene, m_handle);
    if (scene == nullptr)
        return core::Float3::Zero;
    core::Float4x4 const world = scene->GetWorldMatrix(m_handle);
    // Elements 12 to 14 of the world matrix hold the translation, so it can be read straight out,
    // without the decomposition that worldRotation and worldScale need.
    return {world.m[12], world.m[13], world.m[14]};
}

void Entity::setRotationEuler(float x, float y, float z)
{
    scene::Scene* scene = Resolved();
    if (scene == nullptr)
        return;
    constexpr float kDegreesToRadians = 0.017453292f;
    // A quaternion is built from half angles, hence the extra 0.5: 90 degrees becomes about 0.785
    // radians, whose sine and cosine are both about 0.7071.
    float const hx = x * kDegreesToRadians * 0.5f;
    float const hy = y * kDegreesToRadians * 0.5f;
    float const hz = z * kDegreesToRadians * 0.5f;
    float const sx = std::sin(hx);
    float const cx = std::cos(hx);
    float const sy = std::sin(hy);
    float const cy = std::cos(hy);
    float const sz = std::sin(hz);
    float const cz = std::cos(hz);
    // The whole transform is read first so that position and scale go back unchanged; only the
    // rotation is replaced.
    core::Transform transform = scene->GetLocalTransform(m_handle);
    // The expanded product qY * qX * qZ in x, y, z, w order. Its rightmost factor acts first,
    // which gives the turn order Z, X, Y; another order needs other signs. For (0, 90, 0) only sy,
    // cy and the cosines equal to 1 remain, giving about (0, 0.7071, 0, 0.7071).
    transform.rotation = core::Quaternion{sx * cy * cz + cx * sy * sz, cx * sy * cz - sx * cy * sz,
                                          cx * cy * sz - sx * sy * cz, cx * cy * cz + sx * sy * sz};
    scene->SetLocalTransform(m_handle, transform);
}

core::Quaternion Entity::rotation() const
{
    scene::Scene* scene = LiveScene(m_scene, m_handle);
    return scene != nullptr ? scene->GetLocalTransform(m_handle).rotation : core::Quaternion::Identity;
}

core::Quaternion Entity::worldRotation() const
{
    scene::Scene* scene = Resolved();
    // The rotation comes out of the combined world matrix rather than from multiplying the
    // rotations of the parents.
    return scene != nullptr ? DecomposeWorld(*scene, m_handle).rotation : core::Quaternion::Identity;
}

core::Float3 Entity::worldScale() const
{
    scene::Scene* scene = Resolved();
    // One, not Zero, is the neutral answer, so a script multiplying by the scale of a dead entity
    // leaves its value as it was. The scale getter does the same.
    return scene != nullptr ? DecomposeWorld(*scene, m_handle).scale : core::Float3::One;
}

void Entity::setRotation(core::Quaternion rotation)
{
    if (scene::Scene* scene = LiveScene(m_scene, m_handle))
    {
        // Read, change one part, write back: a transform built from scratch here would reset
        // position and scale.
        core::Transform transform = scene->GetLocalTransform(m_handle);
        transform.rotation = rotation;
        scene->SetLocalTransform(m_handle, transform);
    }
}

core::Float3 Entity::scale() const
{
    scene::Scene* scene = LiveScene(m_scene, m_handle);
    return scene != nullptr ? scene->GetLocalTransform(m_handle).scale : core::Float3::One;
}

void Entity::setScale(float x, float y, float z)
{
    setScale(core::Float3{x, y, z});
}

void Entity::setScale(core::Float3 scale)
{
    if (scene::Scene* scene = LiveScene(m_scene, m_handle))
    {
        // The same read and write back as in setRotation, here keeping position and rotation.
        core::Transform transform = scene->GetLocalTransform(m_handle);
        transform.scale = scale;
        scene->SetLocalTransform(m_handle, transform);
    }
}

core::Transform Entity::localTransform() const
{
    scene::Scene* scene = Resolved();
    return scene != nullptr ? scene->GetLocalTransform(m_handle) : core::Transform();
}

void Entity::setLocalTransform(core::Transform transform)
{
    // Replaces position, rotation and scale together, so a script changing several of them needs
    // one write to the scene instead of one per part.
    if (scene::Scene* scene = Resolved())
        scene->SetLocalTransform(m_handle, transform);
}

void Entity::destroy()
{
    // The value itself is not reset: this Entity and its copies keep their scene reference and
    // handle, and later calls find out by resolving again.
    if (scene::Scene* scene = Resolved())
        scene->DestroyEntity(m_handle);
}

core::Guid Entity::id() const
{
    scene::Scene* scene = Resolved();
    return scene != nullptr ? scene->GetEntityId(m_handle) : core::Guid();
}

Entity Entity::parent() const
{
    scene::Scene* scene = Resolved();
    // Related turns the null handle of a root into the null entity, so a script can climb until
    // isValid answers false. firstChild and nextSibling end a walk over children in the same way.
    return scene != nullptr ? Related(scene, scene->GetParent(m_handle)) : Entity();
}

Entity Entity::firstChild() const
{
    scene::Scene* scene = Resolved();
    return scene != nullptr ? Related(scene, scene->GetFirstChild(m_handle)) : Entity();
}

Entity Entity::nextSibling() const
{
    scene::Scene* scene = Resolved();
    return scene != nullptr ? Related(scene, scene->GetNextSibling(m_handle)) : Entity();
}

Entity Entity::findChildByName(core::String name) const
{
    scene::Scene* scene = Resolved();
    // Without a match the scene's null handle passes through Related, so a missing child and a
    // dead entity give the same null entity.
    return scene != nullptr ? Related(scene, scene->FindChildByName(m_handle, name.View())) : Entity();
}

void Entity::setParent(Entity parent) const
{
    // The short form does not keep the world transform.
    setParent(parent, false);
}

// Const because only the scene changes; the scene reference and handle held here stay as they are.
void Entity::setParent(Entity parent, bool keepWorldTransform) const
{
    scene::Scene* scene = Resolved();
    if (scene == nullptr)
        return;
    // One comparison covers two cases: a dead parent resolves to null and a foreign one to another
    // scene, and neither equals the non-null scene. Both become kInvalidEntity, so the entity is
    // still moved, to the root level.
    scene::EntityHandle const parentHandle = parent.Resolved() == scene ? parent.m_handle : scene::kInvalidEntity;
    scene->SetParent(m_handle, parentHandle, keepWorldTransform);
}

void Entity::moveBefore(Entity sibling) const
{
    moveBefore(sibling, false);
}

void Entity::moveBefore(Entity sibling, bool keepWorldTransform) const
{
    scene::Scene* scene = Resolved();
    // Unlike setParent, a sibling that is dead or foreign leaves the entity where it is, because
    // there is no place to insert it before.
    if (scene == nullptr || sibling.Resolved() != scene)
        return;
    scene->MoveBefore(m_handle, sibling.m_handle, keepWorldTransform);
}

void Entity::send(core::String message) const
{
    Dispatch(message.View(), {});
}

void Entity::send(core::String message, core::Variant payload) const
{
    // The span points at the by-value parameter, which lives until this call returns. A receiver
    // that wants the payload for longer has to copy it.
    Dispatch(message.View(), core::Span<core::Variant const>(&payload, 1));
}

Scene Entity::sceneHandle() const
{
    // Works even after the entity is destroyed, since only the scene reference is passed on; the
    // facade resolves it anew on each use.
    return Scene(m_scene);
}

void Entity::Dispatch(core::StringView message, core::Span<core::Variant const> args) const
{
    scene::Scene* scene = Resolved();
    if (scene == nullptr || message.IsEmpty())
        return;
    // The binding is looked up per message and may be absent, or present without a dispatch
    // function; both drop the message silently.
    ScriptRuntimeBinding* binding = CurrentRuntimeBinding();
    if (binding == nullptr || !binding->dispatch)
        return;
    binding->dispatch(scene, m_handle, message, args);
}

void RttiRegisterValue_Entity()
{
    // The initialiser of a function-local static runs once, even if several threads arrive
    // together; later calls only pass the guard.
    static bool const once = []
    {
        using Self = Entity;
        // Static so that the record outlives this call. Overloaded methods need the static_cast to
        // choose one signature, and each overload is registered separately under the shared script
        // name.
        static core::TypeData data =
            core::TypeBuilder<Entity>("Entity", "rtti::script")
                .Method<&Self::Equals>("Equals", "a", "b")
                .Operator(core::MethodOperator::Equals)
                .Method<&Self::isValid>("isValid")
                .Method<&Self::active>("active")
                .Method<&Self::setActive>("setActive")
                .Method<&Self::activeInHierarchy>("activeInHierarchy")
                .Method<&Self::name>("name")
                .Method<&Self::setName>("setName")
                .Method<&Self::position>("position")
                .Method<static_cast<void (Self::*)(float, float, float)>(&Self::setPosition)>("setPosition", "x", "y",
                                                                                              "z")
                .Method<static_cast<void (Self::*)(core::Float3)>(&Self::setPosition)>("setPosition", "position")
                .Method<&Self::worldPosition>("worldPosition")
                .Method<&Self::setRotationEuler>("setRotationEuler")
                .Method<&Self::rotation>("rotation")
                .Method<&Self::worldRotation>("worldRotation")
                .Method<&Self::worldScale>("worldScale")
                .Method<&Self::setRotation>("setRotation", "rotation")
                .Method<&Self::scale>("scale")
                .Method<static_cast<void (Self::*)(float, float, float)>(&Self::setScale)>("setScale", "x", "y", "z")
                .Method<static_cast<void (Self::*)(core::Float3)>(&Self::setScale)>("setScale", "scale")
                .Method<&Self::localTransform>("localTransform")
                .Method<&Self::setLocalTransform>("setLocalTransform", "transform")
                .Method<&Self::destroy>("destroy")
                .Method<&Self::id>("id")
                .Method<&Self::parent>("parent")
                .Method<&Self::firstChild>("firstChild")
                .Method<&Self::nextSibling>("nextSibling")
                .Method<&Self::findChildByName>("findChildByName", "name")
                .Method<static_cast<void (Self::*)(Entity) const>(&Self::setParent)>("setParent", "parent")
                .Method<static_cast<void (Self::*)(Entity, bool) const>(&Self::setParent)>("setParent", "parent",
                                                                                           "keepWorldTransform")
                .Method<static_cast<void (Self::*)(Entity) const>(&Self::moveBefore)>("moveBefore", "sibling")
                .Method<static_cast<void (Self::*)(Entity, bool) const>(&Self::moveBefore)>("moveBefore", "sibling",
                                                                                            "keepWorldTransform")
                .Method<static_cast<void (Self::*)(core::String) const>(&Self::send)>("send")
                .Method<static_cast<void (Self::*)(core::String, core::Variant) const>(&Self::send)>("send", "name",
                                                                                                     "payload")
                .Constructor<>()
                .ComputedProperty<&Self::sceneHandle>("scene")
                .Build();
        // Must precede the CallDirectly lines: PositionNow and SetPositionNow dereference this
        // pointer without a test.
        g_sceneTable = &scene::SceneTable::Get();
        // The third argument names the function to run in place of position. PositionNow is
        // private, which is why the class declares this function a friend.
        CallDirectly<&Self::position, Self, &Self::PositionNow>(data);
        // Names no replacement, so this overload goes through setPosition itself and the ordinary
        // lookup of LiveScene.
        CallDirectly<static_cast<void (Self::*)(float, float, float)>(&Self::setPosition), Self>(data);
        CallDirectly<static_cast<void (Self::*)(core::Float3)>(&Self::setPosition), Self, &Self::SetPositionNow>(data);
        CallDirectly<&Self::worldPosition, Self>(data);
        CallDirectly<&Self::rotation, Self>(data);
        CallDirectly<&Self::setRotation, Self>(data);
        CallDirectly<&Self::scale, Self>(data);
        CallDirectly<static_cast<void (Self::*)(core::Float3)>(&Self::setScale), Self>(data);
        // Comes last, after the methods and their direct invokers are in place in data.
        core::FillInternedRecord<Entity>(data.info);
        return true;
    }();
    (void)once;
}

} // namespace foundation::script
