/*
 * Stores a terrain component by named fields and describes the same four fields to reflection. The
 * names in Serialize and in the type builder are separate literals, so a renamed or added field
 * has to be changed in both places.
 */
#include "Engine/Terrain/TerrainComponents.h"

#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/KeyedFields.h"

namespace engine::terrain
{

namespace core = foundation::core;

// One function serves reading and writing, the serializer deciding the direction. The keys are
// part of the stored data, so a renamed key no longer matches what was saved under the old one.
void Serialize(core::ISerializer& serializer, TerrainComponent& component)
{
    namespace fields = core::fields;
    fields::RefField(serializer, "terrain", component.terrain);
    fields::ScalarField(serializer, "castShadows", component.castShadows);
    fields::ScalarField(serializer, "visible", component.visible);
    fields::ScalarField(serializer, "lodBias", component.lodBias);
}

void RttiRegisterValue_TerrainComponent()
{
    static bool const once = []
    {
        using Self = TerrainComponent;
        auto const text = [](char const* value) { return core::String(reinterpret_cast<char8_t const*>(value)); };
        core::RegisterCoreTypes();
        core::TypeBuilder<Self> builder("TerrainComponent", "rtti::engine::terrain");
        builder.dataVersion = 2;
        builder.Attribute("displayName", text("Terrain"))
            .Attribute("category", text("Terrain"))
            .Attribute("description",
                       text("Draws a terrain asset, its heights and painted layers, as ground that navigation can "
                            "walk."));
        builder.Property<&Self::terrain>("terrain")
            .Property<&Self::castShadows>("castShadows")
            .Property<&Self::visible>("visible")
            .Property<&Self::lodBias>("lodBias");
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<Self>(data.info);
        // Follows FillInternedRecord so that the record TypeOf gives is complete when the registry
        // receives it.
        core::GlobalTypeRegistry().Register(core::TypeOf<Self>(), core::kRuntimeTypeDomain);
        return true;
    }();
    (void)once;
}

// Adds nothing to the function it calls; TerrainComponentManager's constructor calls that one too,
// and whichever runs first does the registration.
void RegisterTerrainComponentReflection()
{
    static bool const once = []
    {
        RttiRegisterValue_TerrainComponent();
        return true;
    }();
    (void)once;
}

} // namespace engine::terrain
