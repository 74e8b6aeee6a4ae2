#pragma once
// The section of the per-user settings document that keeps the volume and
// mute of the four fixed audio buses between runs.
#include "Foundation/Core/Serialization/ISerializable.h"

namespace engine::audio
{

namespace core = foundation::core;

class AudioUserSettings final : public core::ISerializable
{
public:
    static constexpr core::u32 kBusCount = 4;

    // "AudioUserSettings" in "rtti::engine::audio", based on ISerializable,
    // data version 0.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // "busCount", then "volume" and "muted" per bus in bus order, without a
    // frame around the pairs. A stored count below 4 leaves the later buses
    // as they are; pairs beyond the fourth are not read.
    void Serialize(core::ISerializer& serializer) override;

    // Indexed by bus: Master 0, Effects 1, Music 2, UI 3.
    float volumes[kBusCount] = {1.0f, 1.0f, 1.0f, 1.0f};
    bool muted[kBusCount] = {false, false, false, false};
};

// The type in the global type registry (default domain) and the global
// serializable registry, so that a stored section is made again on load.
void RegisterAudioUserSettingsType();

} // namespace engine::audio
