/*
 * Moves a vegetation component to and from its keyed record, turns its layers into the scatter's
 * input and binds their references. The same functions read and write, so one sequence of keys
 * serves both directions. Serialize for the component chooses the form by version: the single old
 * list, which is then split by kind, or the two current lists, whose common keys go through
 * SerializeLayerBase. Writing produces the current form whatever was read. Material references are
 * rebuilt from bare GUIDs, so ResolveResources has to follow a read before they can be used.
 */
#include "Engine/Vegetation/VegetationComponents.h"
#include "Foundation/Core/Serialization/KeyedFields.h"
#include "Foundation/Core/Serialization/Serializer.h"

namespace engine::vegetation
{

namespace core = foundation::core;
namespace fields = core::fields;
using foundation::materials::Material;
using foundation::resource::Ref;

namespace
{

// Tested for equality, since version 3 already stores a list of materials, whereas
// kCollisionVersion is a lower bound.
constexpr core::u32 kSingleMaterialVersion = 2;
constexpr core::u32 kLegacyListVersion = 1;
// Also stands in for the version when writing, so raising it affects both directions.
constexpr core::u32 kCollisionVersion = 4;

bool Reading(core::ISerializer& serializer)
{
    return serializer.Mode() == core::SerializeMode::Read;
}

// Goes through a temporary list of GUIDs in both modes: filled from the references before writing,
// turned back into references after reading.
void MaterialsField(core::ISerializer& serializer, core::Array<Ref<Material>>& materials)
{
    core::Array<core::Guid> ids;
    if (!Reading(serializer))
    {
        ids.Reserve(materials.Size());
        for (Ref<Material> const& material : materials)
            ids.PushBack(material.GetGuid());
    }
    serializer.Key("materials");
    core::Serialize(serializer, ids);
    if (!Reading(serializer))
        return;
    // Nil GUIDs are kept as empty references, so that later entries stay on their mesh slots.
    materials.Clear();
    materials.Reserve(ids.Size());
    for (core::Guid const& id : ids)
        materials.PushBack(Ref<Material>(id));
}

void RangeField(core::ISerializer& serializer, char const* key, core::Float2& range)
{
    serializer.Key(key);
    serializer.BeginObject();
    fields::ScalarField(serializer, "x", range.x);
    fields::ScalarField(serializer, "y", range.y);
    serializer.EndObject();
}

// Shared by the current layers and those of version 1. A key added or moved here changes how both
// forms are read.
void DrawingFields(core::ISerializer& serializer, VegetationLayerBase& layer)
{
    RangeField(serializer, "scaleRange", layer.scaleRange);
    fields::ScalarField(serializer, "maxSlopeDegrees", layer.maxSlopeDegrees);
    RangeField(serializer, "heightRange", layer.heightRange);
    fields::ScalarField(serializer, "alignToNormal", layer.alignToNormal);
    fields::ScalarField(serializer, "fadeStart", layer.fadeStart);
    fields::ScalarField(serializer, "fadeEnd", layer.fadeEnd);
    fields::ScalarField(serializer, "castShadows", layer.castShadows);
    fields::ScalarField(serializer, "maxInstancesPerChunk", layer.maxInstancesPerChunk);
    fields::ScalarField(serializer, "visible", layer.visible);
}

void InstancesField(core::ISerializer& serializer, core::Array<core::Float4x4>& instances)
{
    serializer.Key("instances");
    core::Serialize(serializer, instances);
}

// An array whose elements are flat runs of keys. Reading replaces the list
// with fresh default layers, each kept only while the payload stays sound.
template <class Layer, class Fields>
void LayerList(core::ISerializer& serializer, char const* key, core::Array<Layer>& layers, Fields const& layerFields)
{
    serializer.Key(key);
    // Goes in as the list's size; when reading, BeginArray replaces it with the stored count.
    core::u32 count = static_cast<core::u32>(layers.Size());
    serializer.BeginArray(count);
    if (!Reading(serializer))
    {
        for (Layer& layer : layers)
            layerFields(layer);
        serializer.EndArray();
        return;
    }
    layers.Clear();
    // The count of a broken payload cannot be relied on. Zero skips the loop but still reaches
    // EndArray, which closes the array.
    if (!serializer.IsPayloadOk())
        count = 0;
    for (core::u32 index = 0; index < count; ++index)
    {
        // Starting from defaults means that a key the record lacks, such as the collision keys of
        // version 3, does not take the previous element's value.
        Layer layer;
        layerFields(layer);
        // The element that failed is dropped and reading stops, while earlier ones stay: a failure
        // in the third of five leaves two layers.
        if (!serializer.IsPayloadOk())
            break;
        layers.PushBack(static_cast<Layer&&>(layer));
    }
    serializer.EndArray();
}

void ProceduralFields(core::ISerializer& serializer, ProceduralVegetationLayer& layer)
{
    SerializeLayerBase(serializer, layer);
    fields::EnumField<core::u8>(serializer, "placement", layer.placement);
    fields::ScalarField(serializer, "splatLayer", layer.splatLayer);
    fields::ScalarField(serializer, "splatThreshold", layer.splatThreshold);
    fields::ScalarField(serializer, "maskPlane", layer.maskPlane);
    fields::ScalarField(serializer, "density", layer.density);
}

void PropFields(core::ISerializer& serializer, PropVegetationLayer& layer)
{
    SerializeLayerBase(serializer, layer);
    InstancesField(serializer, layer.instances);
}

// Moves the common part alone. The fields a derived layer adds stay intact in the source, which
// lets SplitLayers read them afterwards.
void MoveBase(VegetationLayerBase& from, VegetationLayerBase& to)
{
    to = static_cast<VegetationLayerBase&&>(from);
}

} // namespace

// Leaves placement, splat, mask and density fields to the caller. Name, mesh, materials,
// visibility and collision are not passed on, so the scatter layer says nothing about them.
void VegetationLayerBase::FillScatterLayer(ScatterLayer& layer) const
{
    layer.scaleRange = scaleRange;
    layer.maxSlopeDegrees = maxSlopeDegrees;
    layer.heightRange = heightRange;
    layer.alignToNormal = alignToNormal;
    layer.fadeStart = fadeStart;
    layer.fadeEnd = fadeEnd;
    layer.castShadows = castShadows;
    layer.maxInstancesPerChunk = maxInstancesPerChunk;
}

ScatterLayer ProceduralVegetationLayer::ToScatterLayer() const
{
    ScatterLayer layer;
    FillScatterLayer(layer);
    // Handed over as the enum's number, the same numbering SplitLayers casts from for old records.
    layer.placement = static_cast<core::u8>(placement);
    layer.splatLayer = splatLayer;
    layer.splatThreshold = splatThreshold;
    layer.maskPlane = maskPlane;
    layer.density = density;
    return layer;
}

ScatterLayer PropVegetationLayer::ToScatterLayer() const
{
    ScatterLayer layer;
    FillScatterLayer(layer);
    // These are constants, so two prop layers with equal drawing fields give equal scatter layers,
    // whatever their instances.
    layer.placement = static_cast<core::u8>(VegetationPlacement::Uniform);
    layer.splatLayer = 0;
    layer.splatThreshold = 0.25f;
    layer.maskPlane = 0;
    layer.density = 0.0f;
    return layer;
}

void ReadSingleMaterial(core::ISerializer& serializer, VegetationLayerBase& layer)
{
    // When writing, this is the first material's GUID, or nil for an empty list; further materials
    // are not stored. When reading, the value is overwritten.
    core::Guid id = layer.materials.IsEmpty() ? core::Guid() : layer.materials[0].GetGuid();
    serializer.Key("material");
    serializer.GuidValue(id);
    if (!Reading(serializer))
        return;
    layer.materials.Clear();
    // A nil GUID leaves the list empty instead of adding one empty reference.
    if (!id.IsNil())
        layer.materials.PushBack(Ref<Material>(id));
}

void SerializeLayerBase(core::ISerializer& serializer, VegetationLayerBase& layer)
{
    bool const reading = Reading(serializer);
    // The serializer's version is asked for only when reading; writing takes the newest branch of
    // each choice below.
    core::u32 const version = reading ? serializer.Version() : kCollisionVersion;
    serializer.Key("name");
    serializer.Text(layer.name);
    fields::RefField(serializer, "mesh", layer.mesh);
    if (reading && version == kSingleMaterialVersion)
        ReadSingleMaterial(serializer, layer);
    else
        MaterialsField(serializer, layer.materials);
    DrawingFields(serializer, layer);
    // Versions 1 to 3 stored no trunks.
    if (!reading || version == 0 || version >= kCollisionVersion)
    {
        // Version 0 is read like the current form. For versions 2 and 3 these keys are skipped, so
        // a fresh layer keeps radius 0 and gives no capsules.
        fields::ScalarField(serializer, "collisionRadius", layer.collisionRadius);
        fields::ScalarField(serializer, "collisionHeight", layer.collisionHeight);
        fields::ScalarField(serializer, "collisionGroup", layer.collisionGroup);
    }
}

namespace legacy
{

// Has its own sequence because version 1 put the placement keys ahead of the drawing fields and
// kept instances in every layer. Collision stays at its defaults.
void Serialize(core::ISerializer& serializer, VegetationLayerV1& layer)
{
    serializer.Key("name");
    serializer.Text(layer.name);
    fields::RefField(serializer, "mesh", layer.mesh);
    ReadSingleMaterial(serializer, layer);
    fields::ScalarField(serializer, "placement", layer.placement);
    fields::ScalarField(serializer, "splatLayer", layer.splatLayer);
    fields::ScalarField(serializer, "splatThreshold", layer.splatThreshold);
    fields::ScalarField(serializer, "maskPlane", layer.maskPlane);
    fields::ScalarField(serializer, "density", layer.density);
    DrawingFields(serializer, layer);
    InstancesField(serializer, layer.instances);
}

// Uses up the old layers: their names, references and instances are moved out, so the list should
// not be read afterwards.
void SplitLayers(core::Array<VegetationLayerV1>& layers, TerrainVegetationComponent& component)
{
    component.proceduralLayers.Clear();
    component.propLayers.Clear();
    for (VegetationLayerV1& old : layers)
    {
        if (old.placement == 3)
        {
            PropVegetationLayer& prop = component.propLayers.EmplaceBack();
            MoveBase(old, prop);
            // Still filled at this point, as MoveBase does not touch what the old layer adds to
            // the base.
            prop.instances = static_cast<core::Array<core::Float4x4>&&>(old.instances);
            continue;
        }
        ProceduralVegetationLayer& procedural = component.proceduralLayers.EmplaceBack();
        MoveBase(old, procedural);
        // Values other than 3 carry over by number. Instances stored with such a layer are not
        // taken along.
        procedural.placement = static_cast<VegetationPlacement>(old.placement);
        procedural.splatLayer = old.splatLayer;
        procedural.splatThreshold = old.splatThreshold;
        procedural.maskPlane = old.maskPlane;
        procedural.density = old.density;
    }
}

} // namespace legacy

void Serialize(core::ISerializer& serializer, TerrainVegetationComponent& component)
{
    // Writing never enters this branch, so an old component is saved again as two lists.
    if (Reading(serializer) && serializer.Version() == kLegacyListVersion)
    {
        core::Array<legacy::VegetationLayerV1> layers;
        LayerList(serializer, "layers", layers,
                  [&](legacy::VegetationLayerV1& layer) { legacy::Serialize(serializer, layer); });
        legacy::SplitLayers(layers, component);
    }
    else
    {
        LayerList(serializer, "proceduralLayers", component.proceduralLayers,
                  [&](ProceduralVegetationLayer& layer) { ProceduralFields(serializer, layer); });
        LayerList(serializer, "propLayers", component.propLayers,
                  [&](PropVegetationLayer& layer) { PropFields(serializer, layer); });
    }
    // The mask and the visibility follow the layers in both forms, so they are handled once, after
    // the lists.
    fields::RefField(serializer, "mask", component.mask);
    fields::ScalarField(serializer, "visible", component.visible);
}

void ResolveResources(foundation::resource::ResourceManager& manager, TerrainVegetationComponent& component)
{
    auto const bindLayer = [&](VegetationLayerBase& layer)
    {
        // Covers each material entry as well as the mesh. A reference added to the layer base
        // needs its bind here to reach both kinds of layer.
        layer.mesh.Bind(manager);
        for (Ref<Material>& material : layer.materials)
            material.Bind(manager);
    };
    for (ProceduralVegetationLayer& layer : component.proceduralLayers)
        bindLayer(layer);
    for (PropVegetationLayer& layer : component.propLayers)
        bindLayer(layer);
    component.mask.Bind(manager);
}

void BindComponentResources(TerrainVegetationComponent& component, foundation::resource::ResourceManager& manager)
{
    // Forwards with the arguments swapped, so both entry points bind the same references in the
    // same order.
    ResolveResources(manager, component);
}

} // namespace engine::vegetation
