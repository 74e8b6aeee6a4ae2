/*
 * Edits, serializes, binds and reflects the data of a mesh component. The property setters keep a
 * flat list of overrides, found by linear search on slot and name, and advance a revision counter
 * when they touch it. The material setters replace the slot list as a whole and leave overrides
 * and counter alone. Binding is a separate pass over the mesh reference and the slot references.
 */
#include "Engine/Render/MeshComponent.h"

#include "Engine/Render/RenderReflection.h"
#include "Engine/Render/RenderSerialization.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/PropertyAccess.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Script.Facades/ComponentAccess.h"

namespace engine::render
{

using foundation::materials::Material;
using foundation::render::MaterialPropertyOverride;
using MaterialRef = foundation::resource::Ref<Material>;

namespace
{

// Equal slots and names of the same bytes; an empty name matches only an
// empty one.
bool Names(MaterialPropertyOverride const& entry, u32 slot, core::BasicStringView<char8_t> name)
{
    return entry.slot == slot && entry.name.View() == name;
}

// Wraps a material already in hand as a slot reference, so both material setters fill their slots
// the same way.
MaterialRef DirectSlot(core::RefPtr<Material> const& material)
{
    MaterialRef slot;
    slot.SetDirect(material);
    return slot;
}

} // namespace

void MeshComponent::SetMaterialProperty(u32 slot, core::BasicStringView<char8_t> name, core::Float4 value, u32 size)
{
    // Advanced before the search, so replacing and appending both count, even when the new value
    // equals the old one.
    ++overrideRevision;
    for (MaterialPropertyOverride& entry : propertyOverrides)
    {
        if (Names(entry, slot, name))
        {
            entry.value = value;
            // The size is kept as the entry's kind, so setting the same name again with another
            // size changes the kind along with the value.
            entry.kind = size;
            return;
        }
    }
    // Reached only when no entry matched, which keeps each slot and name pair to one entry.
    // Setting "tint" on slot 0 twice and on slot 1 once leaves two entries.
    MaterialPropertyOverride& added = propertyOverrides.EmplaceBack();
    added.slot = slot;
    added.kind = size;
    added.value = value;
    added.name = core::BasicString<char8_t>(name);
}

bool MeshComponent::ClearMaterialProperty(u32 slot, core::BasicStringView<char8_t> name)
{
    for (core::usize i = 0; i < propertyOverrides.Size(); ++i)
    {
        if (Names(propertyOverrides[i], slot, name))
        {
            // Returning at the first match is enough, as the setter adds no second entry for a
            // pair, and the shifted indices are not used again. A miss leaves the revision as it
            // was.
            propertyOverrides.RemoveAt(i);
            ++overrideRevision;
            return true;
        }
    }
    return false;
}

void MeshComponent::SetMaterial(core::RefPtr<Material> const& material)
{
    // The old slots go first, so exactly one remains, at index 0, however many there were. A null
    // material still takes that slot.
    materials.Clear();
    materials.PushBack(DirectSlot(material));
}

void MeshComponent::SetMaterials(core::Array<core::RefPtr<Material>> const& given)
{
    // An empty array leaves no slots. A null element keeps its place, so the materials after it
    // stay at their own indices.
    materials.Clear();
    materials.Reserve(given.Size());
    for (core::RefPtr<Material> const& material : given)
        materials.PushBack(DirectSlot(material));
}

void Serialize(core::ISerializer& serializer, MeshComponent& component)
{
    // Property overrides and their revision do not pass through here, so this function neither
    // saves nor restores them.
    detail::RefField(serializer, "mesh", component.mesh);
    detail::RefArrayField(serializer, "materials", component.materials);
    detail::ObjectField(serializer, "color", component.color);
    detail::ScalarField(serializer, "visible", component.visible);
    detail::ScalarField(serializer, "fade", component.fade);
    detail::ScalarField(serializer, "lodBias", component.lodBias);
    detail::ScalarField(serializer, "forceLod", component.forceLod);
}

void BindComponentResources(MeshComponent& component, foundation::resource::ResourceManager& manager)
{
    component.mesh.Bind(manager);
    for (MaterialRef& slot : component.materials)
        slot.Bind(manager);
}

void RttiRegisterValue_MeshComponent()
{
    // The initialiser of a local static runs once, even with concurrent first calls; later calls
    // find it done and return.
    static bool const once = []
    {
        using detail::AttributeText;
        core::RegisterCoreTypes();
        // The materials property is an array of these references, so the array type is registered
        // before the builder describes it.
        core::RegisterArrayType<MaterialRef>();
        core::TypeBuilder<MeshComponent> builder("MeshComponent", detail::kReflectionNamespace);
        builder.dataVersion = 5;
        builder.byReference = true;
        builder.Attribute("displayName", AttributeText("Mesh"))
            .Attribute("category", AttributeText("Rendering"))
            .Attribute("description", AttributeText("Draws a mesh with its materials at the entity's transform."));
        foundation::script::AddComponentAccess(builder);
        builder.Property<&MeshComponent::mesh>("mesh")
            .Property<&MeshComponent::color>("color")
            .Property<&MeshComponent::visible>("visible")
            .Property<&MeshComponent::fade>("fade")
            .PropAttribute("range", detail::Range(0.0f, 1.0f, 0.01f))
            .PropAttribute("description", AttributeText("Fades the mesh out with a dither, 0 = solid, 1 = gone (a "
                                                        "cutaway). Its shadow stays whole."))
            .Property<&MeshComponent::lodBias>("lodBias")
            .PropAttribute("displayName", AttributeText("LOD Bias"))
            .PropAttribute("description", AttributeText("Positive selects coarser LODs sooner (each unit halves the "
                                                        "effective screen coverage); negative holds detail longer."))
            .Property<&MeshComponent::forceLod>("forceLod")
            .PropAttribute("displayName", AttributeText("Force LOD"))
            .PropAttribute("description", AttributeText("Pin one LOD level (0 = finest). -1 = automatic selection."))
            .Nested<&MeshComponent::materials>("materials")
            .PropAttribute("description",
                           AttributeText("Material slots, indexed by the mesh's submesh material index. Slot 0 also "
                                         "covers single-material meshes and any submesh whose index has no slot."));
        // Static, so the type information handed on below outlives this lambda.
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<MeshComponent>(data.info);
        return true;
    }();
    (void)once;
}

} // namespace engine::render
