/*
 * Carries out script calls on a scene by looking up the entity's component in the scene's mesh or
 * camera manager and writing to it directly. Every call resolves the weak scene reference afresh,
 * so no component or scene pointer is kept between calls. The mesh and material calls share one
 * lookup and one early exit, while the camera call does its own. Asset references are stored as
 * GUIDs and bound at once when the running script has a resource manager. The registration at the
 * end exposes these methods to reflection under the names scripts use.
 */
#include "Engine/Render/SceneRender.h"
#include "Engine/Render/CameraComponent.h"
#include "Engine/Render/Extract.h"
#include "Engine/Render/MeshComponent.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script.Facades/ScriptRuntimeBinding.h"
#include "Foundation/Script/ScriptCallScope.h"

namespace engine::render
{

namespace fscript = foundation::script;
using foundation::core::Float3;
using foundation::core::Float4;
using foundation::core::Guid;
using foundation::core::i32;
using foundation::core::usize;
using Text = foundation::core::BasicString<char8_t>;

namespace
{

// Sets the GUID first, because binding works from the reference's stored id. With no current
// script resource manager only the GUID is stored, and the callers still answer true, so true
// means the id was taken and not that the asset is loaded.
template <class T>
void StoreAndBind(foundation::resource::Ref<T>& reference, Guid const& id)
{
    reference.SetGuid(id);
    if (foundation::resource::ResourceManager* manager = fscript::CurrentScriptResources())
        reference.Bind(*manager);
}

} // namespace

SceneRender SceneRender::ForScene(fscript::Scene const& scene)
{
    return SceneRender(scene.SceneRef());
}

// The entity's handle is looked up in this object's scene. The three exits cover a scene that is
// gone, a scene without a mesh manager and an entity without a mesh, which callers need not tell
// apart.
MeshComponent* SceneRender::MeshOf(fscript::Entity entity) const
{
    foundation::scene::Scene* scene = m_scene.Get();
    if (scene == nullptr)
        return nullptr;
    MeshComponentManager* manager = scene->GetSystem<MeshComponentManager>();
    if (manager == nullptr)
        return nullptr;
    return manager->Get(entity.Handle());
}

bool SceneRender::setMesh(fscript::Entity entity, Guid resourceId) const
{
    MeshComponent* mesh = MeshOf(entity);
    if (mesh == nullptr)
        return false;
    StoreAndBind(mesh->mesh, resourceId);
    return true;
}

// The form without a slot writes slot 0.
bool SceneRender::setMaterial(fscript::Entity entity, Guid resourceId) const
{
    return setMaterial(entity, resourceId, 0);
}

bool SceneRender::setMaterial(fscript::Entity entity, Guid resourceId, i32 slot) const
{
    MeshComponent* mesh = MeshOf(entity);
    // The range test must come before the casts to usize below, where a negative slot would turn
    // into a huge index. The highest accepted slot is 255, which caps the array at 256 entries.
    if (mesh == nullptr || slot < 0 || slot >= kMaxMaterialSlots)
        return false;
    // Fills the gap up to the slot with empty references. With one material present and slot 2,
    // the loop runs while the size is below 3 and adds two entries; slot 1 stays empty and slot 2
    // receives the id.
    while (mesh->materials.Size() < usize(slot) + 1)
        mesh->materials.PushBack(foundation::resource::Ref<foundation::materials::Material>());
    StoreAndBind(mesh->materials[usize(slot)], resourceId);
    return true;
}

bool SceneRender::setMaterialFloat(fscript::Entity entity, i32 slot, Text name, f32 value) const
{
    MeshComponent* mesh = MeshOf(entity);
    if (mesh == nullptr || slot < 0)
        return false;
    // The value travels in the first component and the rest are zero. The last argument is the
    // value's size in bytes, 4 for one float here and 16 for the four floats in setMaterialFloat4.
    mesh->SetMaterialProperty(u32(slot), name, Float4{value, 0.0f, 0.0f, 0.0f}, 4);
    return true;
}

bool SceneRender::setMaterialFloat4(fscript::Entity entity, i32 slot, Text name, Float4 value) const
{
    MeshComponent* mesh = MeshOf(entity);
    if (mesh == nullptr || slot < 0)
        return false;
    mesh->SetMaterialProperty(u32(slot), name, value, 16);
    return true;
}

bool SceneRender::clearMaterialProperty(fscript::Entity entity, i32 slot, Text name) const
{
    MeshComponent* mesh = MeshOf(entity);
    if (mesh == nullptr || slot < 0)
        return false;
    // Unlike the setters, this passes on the mesh's own answer, so false can also come from an
    // entity that has a mesh.
    return mesh->ClearMaterialProperty(u32(slot), name);
}

bool SceneRender::setCameraTarget(fscript::Entity entity, Guid textureId) const
{
    foundation::scene::Scene* scene = m_scene.Get();
    if (scene == nullptr)
        return false;
    CameraComponentManager* manager = scene->GetSystem<CameraComponentManager>();
    if (manager == nullptr)
        return false;
    CameraComponent* camera = manager->Get(entity.Handle());
    if (camera == nullptr)
        return false;
    // The old target is released before the new id is stored, so the camera cannot go on drawing
    // into the previous texture. A nil id then skips binding and leaves the target empty.
    camera->target.Unbind();
    camera->target.SetGuid(textureId);
    if (!textureId.IsNil())
    {
        if (foundation::resource::ResourceManager* resources = fscript::CurrentScriptResources())
            camera->target.Bind(*resources);
    }
    return true;
}

Float3 SceneRender::lightAt(Float3 position) const
{
    // All 32 mask bits are set, so the mask leaves out no group.
    return lightAt(position, 0xFFFFFFFFu);
}

Float3 SceneRender::lightAt(Float3 position, u32 groupMask) const
{
    foundation::scene::Scene* scene = m_scene.Get();
    if (scene == nullptr)
        return Float3{0.0f, 0.0f, 0.0f};
    return LightAt(*scene, position, groupMask);
}

void RttiRegisterValue_SceneRender()
{
    // The initialiser of a function-local static runs once, even with concurrent first callers,
    // and later calls skip it.
    static bool const once = []
    {
        using Self = SceneRender;
        // Static, so the built type data outlives the lambda. The casts below pick one overload
        // each, since the bare name of an overloaded method is ambiguous as a template argument.
        static foundation::core::TypeData data =
            foundation::core::TypeBuilder<SceneRender>("SceneRender", "rtti::engine::render")
                .Method<&Self::setMesh>("setMesh", "entity", "resourceId")
                .Method<static_cast<bool (Self::*)(fscript::Entity, Guid) const>(&Self::setMaterial)>(
                    "setMaterial", "entity", "resourceId")
                .Method<static_cast<bool (Self::*)(fscript::Entity, Guid, i32) const>(&Self::setMaterial)>(
                    "setMaterial", "entity", "resourceId", "slot")
                .Method<&Self::setMaterialFloat>("setMaterialFloat", "entity", "slot", "name", "value")
                .Method<&Self::setMaterialFloat4>("setMaterialFloat4", "entity", "slot", "name", "value")
                .Method<&Self::clearMaterialProperty>("clearMaterialProperty", "entity", "slot", "name")
                .Method<&Self::setCameraTarget>("setCameraTarget", "entity", "textureId")
                .Method<static_cast<Float3 (Self::*)(Float3) const>(&Self::lightAt)>("lightAt", "position")
                .Method<static_cast<Float3 (Self::*)(Float3, u32) const>(&Self::lightAt)>("lightAt", "position",
                                                                                          "groupMask")
                .Constructor<>()
                .Build();
        foundation::core::FillInternedRecord<SceneRender>(data.info);
        return true;
    }();
    (void)once;
}

} // namespace engine::render
