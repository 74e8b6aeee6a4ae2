#pragma once
// The rules the environment and the post-process systems share for a record
// that may take its values from a profile: which record is effective, the
// profile GUID in use, switching the source, and taking a profile's values
// into the scene.
#include "Engine/Render/RenderProfiles.h"
#include "Foundation/Core/Guid.h"

namespace engine::render::detail
{

// The profile when the source is the profile and it is available: a direct
// object first, else the bound handle's product when it is a Profile.
template <class Profile, class Settings>
Profile* AvailableProfile(Settings const& own)
{
    return own.source == SettingsSource::Profile ? own.profile.Get() : nullptr;
}

// An unloaded profile or one of another type falls back silently.
template <class Profile, class Settings>
Settings& EffectiveOf(Settings& own)
{
    Profile* profile = AvailableProfile<Profile>(own);
    return profile != nullptr ? profile->settings : own;
}

template <class Profile, class Settings>
core::Guid ProfileInUse(Settings const& own)
{
    return AvailableProfile<Profile>(own) != nullptr ? own.profile.GetGuid() : core::Guid();
}

// Another GUID than the one held releases the old handle and direct object,
// so that the old profile does not stand in for the new one until the next
// resolve.
template <class Settings>
void UseProfile(Settings& own, core::Guid const& id)
{
    if (!(id == own.profile.GetGuid()))
    {
        own.profile.Unbind();
        own.profile.SetGuid(id);
    }
    own.source = id.IsNil() ? SettingsSource::Scene : SettingsSource::Profile;
}

// The scene takes the effective values and keeps naming the profile; with
// no profile available only the source changes.
template <class Profile, class Settings>
void CopyProfileIntoScene(Settings& own)
{
    Settings copy = EffectiveOf<Profile>(own);
    auto kept = own.profile;
    own = copy;
    own.source = SettingsSource::Scene;
    own.profile = kept;
}

} // namespace engine::render::detail
