#pragma once
// The user-settings section that remembers the render quality level the
// player chose last, and the two calls that read and record it.
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Serialization/ISerializable.h"

namespace foundation::settings
{
class Settings;
}

namespace engine::runtime
{

namespace core = foundation::core;

class RenderQualityUserSettings final : public core::ISerializable
{
public:
    // "RenderQualityUserSettings" in "rtti::engine::runtime", based on
    // ISerializable.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // One key, "level".
    void Serialize(core::ISerializer& serializer) override;

    // The null GUID when none was chosen.
    core::Guid m_level;
};

// Once per process: the type in the global type registry (default domain)
// and in the global serializable registry.
void RegisterQualityUserSettingsType();

// The section's level, or the null GUID; never adds the section.
core::Guid SavedQualityLevel(foundation::settings::Settings const& userSettings);
// Adds the section when missing. The caller saves the document.
void KeepQualityLevel(foundation::settings::Settings& userSettings, core::Guid const& level);

} // namespace engine::runtime
