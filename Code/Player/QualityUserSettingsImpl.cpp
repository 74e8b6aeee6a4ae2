/*
 * Describes a settings section holding one GUID to the type and serializable registries, and reads
 * or writes that GUID through the user settings. Reading uses Find and accepts a missing section;
 * writing uses Section, so only a write can add one.
 */
#include "Player/QualityUserSettings.h"

#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Settings/Settings.h"

namespace engine::runtime
{

core::TypeInfo const& RenderQualityUserSettings::StaticType()
{
    // Built on the first call together with the base's type info, so it does not depend on the
    // order of static initialisation.
    static core::TypeInfo const info = core::MakeTypeInfo<RenderQualityUserSettings>(
        "RenderQualityUserSettings", "rtti::engine::runtime", &core::ISerializable::StaticType(), 0);
    return info;
}

void RenderQualityUserSettings::Serialize(core::ISerializer& serializer)
{
    serializer.Key("level");
    serializer.GuidValue(m_level);
}

void RegisterQualityUserSettingsType()
{
    // The initialiser of a local static runs once, even when threads call together, so repeated
    // calls register nothing twice.
    static bool const registered = []
    {
        core::GlobalTypeRegistry().Register(RenderQualityUserSettings::StaticType(), core::kRuntimeTypeDomain);
        core::RegisterSerializable<RenderQualityUserSettings>(core::GlobalSerializableRegistry());
        return true;
    }();
    (void)registered;
}

core::Guid SavedQualityLevel(foundation::settings::Settings const& userSettings)
{
    RenderQualityUserSettings const* section = userSettings.Find<RenderQualityUserSettings>();
    return section != nullptr ? section->m_level : core::Guid();
}

void KeepQualityLevel(foundation::settings::Settings& userSettings, core::Guid const& level)
{
    userSettings.Section<RenderQualityUserSettings>().m_level = level;
}

} // namespace engine::runtime
