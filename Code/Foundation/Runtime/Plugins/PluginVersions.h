#pragma once
// The version texts of plugins, "major.minor[.patch]", and the two ways the
// plugin host compares them. Internal to the host and its manifest checks.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::runtime::detail
{

struct PluginVersion
{
    core::u32 major = 0;
    core::u32 minor = 0;
    core::u32 patch = 0;
};

// Two or three components of ASCII digits below 2^32 separated by '.'; no
// sign, blank or empty component. A missing patch is 0.
bool ParsePluginVersion(core::StringView text, PluginVersion& version);

// Whether an engine of version `host` can serve a plugin built for `needed`:
// the same major; under major 0 also the same minor; and no older release
// within that minor.
bool EngineServes(PluginVersion const& host, PluginVersion const& needed);

// `actual` is `required` or later, component by component.
bool AtLeast(PluginVersion const& actual, PluginVersion const& required);

// Lower-case ASCII letters, digits and '_', beginning with a letter.
bool IsPluginId(core::StringView id);

} // namespace foundation::runtime::detail
