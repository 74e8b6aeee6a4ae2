/*
 * Registers the vegetation layer types, their placement enum and the terrain component with the
 * global type registry, along with the labels and descriptions attached to their properties.
 * RegisterVegetationComponentReflection is the entry point and runs the single registrations in
 * dependency order. Each struct registration fills a TypeBuilder and ends in Finish, which builds
 * the type data and registers it; the two layer types share their common properties through
 * ReflectLayerBase. Function-local statics guard the registrations, so repeated calls do nothing.
 */
#include "Engine/Vegetation/VegetationComponents.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/PropertyAccess.h"

namespace engine::vegetation
{

namespace core = foundation::core;

namespace
{

constexpr char const* kNamespace = "rtti::engine::vegetation";

// Reinterprets the bytes as UTF-8 without converting them, so the argument must be a
// null-terminated string that is already UTF-8; plain ASCII qualifies.
core::String Text(char const* value)
{
    return core::String(reinterpret_cast<char8_t const*>(value));
}

template <class T>
void Finish(core::TypeBuilder<T>& builder)
{
    // Each T has its own instantiation and so its own static, which lives until the program ends.
    // It is built on the first call only; a second builder for the same T would be ignored. The
    // record is filled before the type is registered.
    static core::TypeData data = builder.Build();
    core::FillInternedRecord<T>(data.info);
    core::GlobalTypeRegistry().Register(core::TypeOf<T>(), core::kRuntimeTypeDomain);
}

} // namespace

// Adds the properties inherited from VegetationLayerBase directly to the derived type's builder,
// so each layer type lists them as its own. It runs before a type's own properties are added,
// which puts the shared ones first.
template <class T>
void ReflectLayerBase(core::TypeBuilder<T>& builder)
{
    using Base = VegetationLayerBase;
    // The builder's type depends on T, hence the `template` keyword before each Property. A
    // PropAttribute belongs to the Property named last before it, so the order of the chain
    // matters.
    builder.template Property<&Base::name>("name")
        .PropAttribute("description", Text("The layer's label in the list."))
        .template Property<&Base::mesh>("mesh")
        .PropAttribute("description", Text("The instanced mesh: a grass card, a tuft, a rock."))
        .template Property<&Base::materials>("materials")
        .PropAttribute("description", Text("One per mesh slot, as on a mesh: one covers the whole mesh."))
        .template Property<&Base::scaleRange>("scaleRange")
        .PropAttribute("displayName", Text("Scale Range"))
        .template Property<&Base::maxSlopeDegrees>("maxSlopeDegrees")
        .PropAttribute("displayName", Text("Max Slope"))
        .PropAttribute("description", Text("Degrees from flat above which nothing grows or stands."))
        .template Property<&Base::heightRange>("heightRange")
        .PropAttribute("displayName", Text("Height Range"))
        .PropAttribute("description", Text("Terrain-local Y window the layer lives in."))
        .template Property<&Base::alignToNormal>("alignToNormal")
        .PropAttribute("displayName", Text("Align To Normal"))
        .template Property<&Base::fadeStart>("fadeStart")
        .PropAttribute("displayName", Text("Fade Start"))
        .PropAttribute("description", Text("Metres from the camera: full density inside."))
        .template Property<&Base::fadeEnd>("fadeEnd")
        .PropAttribute("displayName", Text("Fade End"))
        .PropAttribute("description", Text("Metres from the camera: nothing beyond."))
        .template Property<&Base::castShadows>("castShadows")
        .PropAttribute("displayName", Text("Cast Shadows"))
        .PropAttribute("description", Text("Off for grass (the single most expensive thing a grass layer can do); "
                                           "on for rocks and props."))
        .template Property<&Base::maxInstancesPerChunk>("maxInstancesPerChunk")
        .PropAttribute("displayName", Text("Max Per Chunk"))
        .PropAttribute("description", Text("Instances one 64 x 64 quad terrain chunk holds; a chunk that fills stops "
                                           "placing and logs once."))
        .template Property<&Base::visible>("visible")
        .template Property<&Base::collisionRadius>("collisionRadius")
        .PropAttribute("displayName", Text("Collision Radius"))
        .PropAttribute("description", Text("A solid trunk this radius round (metres, scaled with each instance); 0 "
                                           "is scenery only."))
        .template Property<&Base::collisionHeight>("collisionHeight")
        .PropAttribute("displayName", Text("Collision Height"))
        .PropAttribute("description", Text("The trunk's height from its foot to its top (metres, scaled with each "
                                           "instance)."))
        .template Property<&Base::collisionGroup>("collisionGroup")
        .PropAttribute("displayName", Text("Collision Group"))
        .PropAttribute("description", Text("The physics collision group of the trunks (0 to 31): the scene's group "
                                           "matrix decides what they stop, and a query finds them by it."));
}

// The template's body is visible only in this source file, so other files can link only against
// the instantiations made here. Another layer type used from elsewhere needs its own line.
template void ReflectLayerBase<ProceduralVegetationLayer>(core::TypeBuilder<ProceduralVegetationLayer>&);
template void ReflectLayerBase<PropVegetationLayer>(core::TypeBuilder<PropVegetationLayer>&);

void RttiRegisterEnum_VegetationPlacement()
{
    // The initialiser of a local static runs once, even when several threads arrive together, and
    // later calls skip it. The other registrations use the same pattern.
    static bool const once = []
    {
        core::EnumBuilder<VegetationPlacement> builder("VegetationPlacement", "rtti::foundation::vegetation");
        builder.Value("Uniform", 0).Value("Splat", 1).Value("Mask", 2).Value("SplatTimesMask", 4);
        builder.Build();
        return true;
    }();
    (void)once;
}

void RttiRegisterValue_ProceduralVegetationLayer()
{
    static bool const once = []
    {
        using Self = ProceduralVegetationLayer;
        core::RegisterCoreTypes();
        // The `placement` property has this enum as its type, so the enum is registered first. The
        // call costs nothing if the entry point already made it.
        RttiRegisterEnum_VegetationPlacement();
        core::TypeBuilder<Self> builder("ProceduralVegetationLayer", kNamespace);
        builder.Attribute("displayName", Text("Procedural Layer"));
        ReflectLayerBase(builder);
        builder.Property<&Self::placement>("placement")
            .PropAttribute("description",
                           Text("Where it grows: everywhere (Uniform), where a terrain splat layer is painted (Splat), "
                                "where a plane of the component's mask is painted (Mask - the default; paint it with "
                                "Paint Vegetation), or both (SplatTimesMask)."))
            .Property<&Self::splatLayer>("splatLayer")
            .PropAttribute("displayName", Text("Splat Layer"))
            .PropAttribute("description", Text("Splat placement: the terrain palette index to follow."))
            .Property<&Self::splatThreshold>("splatThreshold")
            .PropAttribute("displayName", Text("Splat Threshold"))
            .PropAttribute("description", Text("Splat placement: the painted share (0..1) below which nothing grows."))
            .Property<&Self::maskPlane>("maskPlane")
            .PropAttribute("displayName", Text("Mask Plane"))
            .PropAttribute("description", Text("Mask placement: the plane of the component's mask this layer follows "
                                               "(the Paint Vegetation brush paints it)."))
            .Property<&Self::density>("density")
            .PropAttribute("description", Text("Instances per square metre."));
        // Must stay last: Finish takes what the builder holds now, and properties added afterwards
        // would not reach the registered data.
        Finish(builder);
        return true;
    }();
    (void)once;
}

void RttiRegisterValue_PropVegetationLayer()
{
    static bool const once = []
    {
        using Self = PropVegetationLayer;
        core::RegisterCoreTypes();
        core::TypeBuilder<Self> builder("PropVegetationLayer", kNamespace);
        builder.Attribute("displayName", Text("Prop Layer"));
        // A prop layer registers the shared properties and adds none of its own.
        ReflectLayerBase(builder);
        Finish(builder);
        return true;
    }();
    (void)once;
}

// Registers the core types but not the layer types its arrays hold, so it relies on
// RegisterVegetationComponentReflection having registered those first.
void RttiRegisterValue_TerrainVegetationComponent()
{
    static bool const once = []
    {
        using Self = TerrainVegetationComponent;
        core::RegisterCoreTypes();
        core::TypeBuilder<Self> builder("TerrainVegetationComponent", kNamespace);
        builder.Attribute("displayName", Text("Terrain Vegetation"))
            .Attribute("category", Text("Terrain"))
            .Attribute("description", Text("Scatters grass, plants and props over the terrain on the same entity, by "
                                           "layer and painted mask."));
        // Set before Finish, which builds the type data from the builder. Version 4 is declared as
        // current and 1 as the oldest, so data of version 2 lies within the range.
        builder.dataVersion = 4;
        builder.minDataVersion = 1;
        builder.readsOlderVersions = true;
        builder.Property<&Self::proceduralLayers>("proceduralLayers")
            .PropAttribute("displayName", Text("Procedural Layers"))
            .PropAttribute("description", Text("Layers the scatter grows from a source: grass from a splat layer, "
                                               "flowers from a painted mask plane. Each slot edits below the list."))
            .Property<&Self::propLayers>("propLayers")
            .PropAttribute("displayName", Text("Prop Layers"))
            .PropAttribute("description", Text("Layers of placed props: rocks, stumps. Paint them with the Paint "
                                               "Props brush; each slot edits its rules below the list."))
            .Property<&Self::mask>("mask")
            .PropAttribute("description", Text("The painted vegetation mask (one density plane per procedural layer "
                                               "that uses Mask placement); paint it with the Paint Vegetation "
                                               "brush."))
            .Property<&Self::visible>("visible");
        Finish(builder);
        return true;
    }();
    (void)once;
}

void RegisterVegetationComponentReflection()
{
    // Nothing called in here may call this function again: re-entering the initialiser of a local
    // static on the same thread is undefined behaviour.
    static bool const once = []
    {
        RttiRegisterEnum_VegetationPlacement();
        RttiRegisterValue_ProceduralVegetationLayer();
        RttiRegisterValue_PropVegetationLayer();
        // The array types come after their element types and before the component, whose two layer
        // lists are properties of these array types.
        core::RegisterArrayType<ProceduralVegetationLayer>();
        core::RegisterArrayType<PropVegetationLayer>();
        RttiRegisterValue_TerrainVegetationComponent();
        return true;
    }();
    (void)once;
}

} // namespace engine::vegetation
