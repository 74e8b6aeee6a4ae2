/*
 * Implements the editing, saving, resource binding and type registration of the instanced mesh set
 * and its member component, and answers a set's bounds. The editing methods that change
 * `instances` also raise `instanceRevision`, so whoever kept an earlier number can tell that what
 * it derived from the instances is out of date. Bounds are not computed here: the query reads the
 * sphere that extraction left in the component, so it lags behind an edit until extraction runs
 * again. Constructing either manager registers the reflected type of its component.
 */
#include "Engine/Render/InstancedMeshComponent.h"

#include "Engine/Render/RenderReflection.h"
#include "Engine/Render/RenderSerialization.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/PropertyAccess.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script.Facades/ComponentAccess.h"

namespace engine::render
{

using foundation::materials::Material;
using foundation::render::PoseAssignment;
using MaterialRef = foundation::resource::Ref<Material>;

// A new set starts with one instance at the entity's own transform, so Count() is 1, not 0.
// Calling Add on a fresh component therefore gives two instances; use Clear first, or
// SetInstances, to be rid of the identity.
InstancedMeshComponent::InstancedMeshComponent()
{
    instances.PushBack(core::Float4x4::Identity());
}

// Replaces the whole set; an empty span leaves it without instances. `tints`, `poseIndices` and
// `instanceClips` are separate arrays and stay as they were, so a caller that changes the count
// has to bring them along.
void InstancedMeshComponent::SetInstances(core::Span<core::Float4x4 const> transforms)
{
    // The old elements go before the new ones are read, so `transforms` must not be a view of this
    // component's own `instances`.
    instances.Clear();
    instances.Reserve(transforms.Size());
    for (core::Float4x4 const& transform : transforms)
        instances.PushBack(transform);
    // One raise for the whole batch, even when the new transforms equal the old; filling the set
    // through Add raises it once per instance.
    ++instanceRevision;
}

void InstancedMeshComponent::Add(core::Float4x4 const& transform)
{
    instances.PushBack(transform);
    ++instanceRevision;
}

void InstancedMeshComponent::Reserve(u32 count)
{
    instances.Reserve(count);
}

// Leaves the cached bounds alone; EntityBounds still answers false afterwards because it tests
// Count() as well as the radius.
void InstancedMeshComponent::Clear()
{
    instances.Clear();
    ++instanceRevision;
}

// With three slots the last two are popped and slot 0 receives the material; with none, an empty
// slot is made first so that index 0 exists. The instances do not change, so the revision stays.
void InstancedMeshComponent::SetMaterial(core::RefPtr<Material> const& material)
{
    if (materials.IsEmpty())
        materials.EmplaceBack();
    while (materials.Size() > 1)
        materials.PopBack();
    materials[0].SetDirect(material);
}

// One function serves both directions, and the keys are the stored names. The palettes, caches and
// member arrays are left out because they are rewritten at run time.
void Serialize(core::ISerializer& serializer, InstancedMeshComponent& component)
{
    detail::RefField(serializer, "mesh", component.mesh);
    detail::RefArrayField(serializer, "materials", component.materials);
    detail::ArrayField(serializer, "instances", component.instances);
    detail::ObjectField(serializer, "color", component.color);
    detail::ArrayField(serializer, "tints", component.tints);
    detail::ScalarField(serializer, "visible", component.visible);
    detail::EnumField<core::u8>(serializer, "poseAssignment", component.poseAssignment);
    detail::ArrayField(serializer, "poseIndices", component.poseIndices);
    detail::ArrayField(serializer, "instanceClips", component.instanceClips);
    // Reading fills `instances` directly, past the methods that raise the revision, so it is
    // raised here. Writing leaves it alone.
    if (serializer.Mode() == core::SerializeMode::Read)
        ++component.instanceRevision;
}

// `resolvedMaterials` needs no binding: it holds plain pointers that extraction rewrites.
void BindComponentResources(InstancedMeshComponent& component, foundation::resource::ResourceManager& manager)
{
    component.mesh.Bind(manager);
    for (MaterialRef& slot : component.materials)
        slot.Bind(manager);
}

void Serialize(core::ISerializer& serializer, InstanceMemberComponent& component)
{
    // The reference is reached through Id() and SetId(), so its GUID passes through a local: when
    // writing it carries the current id out, when reading it is overwritten and then handed back.
    core::Guid target = component.instancedMesh.Id();
    serializer.Key("instancedMesh");
    serializer.GuidValue(target);
    if (serializer.Mode() == core::SerializeMode::Read)
        component.instancedMesh.SetId(target);
    detail::ScalarField(serializer, "clip", component.clip);
    detail::ObjectField(serializer, "tint", component.tint);
}

InstancedMeshComponentManager::InstancedMeshComponentManager()
    : RenderComponentManager<InstancedMeshComponent>(u8"instanced_mesh")
{
    RttiRegisterValue_InstancedMeshComponent();
}

bool InstancedMeshComponentManager::EntityBounds(foundation::scene::Scene& scene,
                                                 foundation::scene::EntityHandle entity, core::AABB& out)
{
    (void)scene;
    InstancedMeshComponent const* component = Get(entity);
    // The null test has to come first. The negated comparison also turns away a NaN radius, which
    // `boundsRadius <= 0.0f` would let through.
    if (component == nullptr || component->Count() == 0 || !(component->boundsRadius > 0.0f))
        return false;
    // The radius serves as half the edge on each axis: centre (1, 2, 3) with radius 2 gives the
    // box from (-1, 0, 1) to (3, 4, 5).
    core::Float3 const half{component->boundsRadius, component->boundsRadius, component->boundsRadius};
    out = core::AABB::FromCenterExtents(component->boundsCenter, half);
    return true;
}

InstanceMemberComponentManager::InstanceMemberComponentManager()
    : RenderComponentManager<InstanceMemberComponent>(u8"instance_member")
{
    RttiRegisterValue_InstanceMemberComponent();
}

void RttiRegisterEnum_PoseAssignment()
{
    // The initialiser of a function-local static runs once, even with several threads calling, so
    // managers and other registrations may call this freely.
    static bool const once = []
    {
        // The numbers are written out rather than taken from the enumerators, so a change to the
        // enum has to be repeated here.
        core::EnumBuilder<PoseAssignment>("PoseAssignment", detail::kReflectionNamespace)
            .Value("Hashed", 0)
            .Value("Sequential", 1)
            .Value("Explicit", 2)
            .Value("Unison", 3)
            .Build();
        return true;
    }();
    (void)once;
}

void RttiRegisterValue_InstancedMeshComponent()
{
    static bool const once = []
    {
        using detail::AttributeText;
        // The types the properties rely on, the material slot array and the pose enum among them,
        // are registered before the builder describes the component.
        core::RegisterCoreTypes();
        core::RegisterArrayType<MaterialRef>();
        RttiRegisterEnum_PoseAssignment();
        core::TypeBuilder<InstancedMeshComponent> builder("InstancedMeshComponent", detail::kReflectionNamespace);
        builder.dataVersion = 1;
        builder.byReference = true;
        builder.Attribute("displayName", AttributeText("Instanced Mesh"))
            .Attribute("category", AttributeText("Rendering"))
            .Attribute("description", AttributeText("Draws one mesh and material at many instance transforms in a "
                                                    "single draw, for scatter and crowds."));
        foundation::script::AddComponentAccess(builder);
        // A smaller set than Serialize stores: `instances`, `tints`, `poseIndices` and
        // `instanceClips` are saved but not offered as properties.
        builder.Property<&InstancedMeshComponent::mesh>("mesh")
            .Property<&InstancedMeshComponent::materials>("materials")
            .Property<&InstancedMeshComponent::color>("color")
            .Property<&InstancedMeshComponent::visible>("visible")
            .Property<&InstancedMeshComponent::poseAssignment>("poseAssignment")
            .PropAttribute("description",
                           AttributeText("How an animated instance picks its phase: Hashed (scattered), Sequential "
                                         "(by its order), Explicit (its pose index), Unison (all in step)"));
        // Static, so that the record outlives this lambda and stays valid for the rest of the
        // process.
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<InstancedMeshComponent>(data.info);
        return true;
    }();
    (void)once;
}

void RttiRegisterValue_InstanceMemberComponent()
{
    static bool const once = []
    {
        using detail::AttributeText;
        core::RegisterCoreTypes();
        // `instancedMesh` is an EntityRef, so that type's reflection comes before the property
        // that uses it.
        foundation::scene::RegisterEntityRefReflection();
        core::TypeBuilder<InstanceMemberComponent> builder("InstanceMemberComponent", detail::kReflectionNamespace);
        builder.dataVersion = 1;
        builder.byReference = true;
        builder.Attribute("displayName", AttributeText("Instance Member"))
            .Attribute("category", AttributeText("Rendering"))
            .Attribute("description", AttributeText("Draws this entity as one instance of another entity's instanced "
                                                    "mesh, wherever it moves, on one of that mesh's animation clips."));
        foundation::script::AddComponentAccess(builder);
        builder.Property<&InstanceMemberComponent::instancedMesh>("instancedMesh")
            .PropAttribute("description", AttributeText("The entity whose instanced mesh draws this one"))
            .Property<&InstanceMemberComponent::clip>("clip")
            .PropAttribute("description", AttributeText("Its clip: the index in the instanced skinning's clip list"))
            .Property<&InstanceMemberComponent::tint>("tint")
            .PropAttribute("description",
                           AttributeText("Its own tint, times the set's colour: the colour a custom shader reads"));
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<InstanceMemberComponent>(data.info);
        return true;
    }();
    (void)once;
}

} // namespace engine::render
