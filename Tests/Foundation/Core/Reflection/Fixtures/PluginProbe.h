#pragma once
// A value type that both the tests and the reflection plugin name, and the
// entry points the plugin exports.
#include "Foundation/Core/RTTI/TypeInfo.h"

namespace foundation::core
{
class Variant;
}

namespace foundation::core::reflection_plugin
{

struct PluginProbe
{
    i32 first = 0;
    float second = 0.0f;
};

} // namespace foundation::core::reflection_plugin

// The plugin's exports, looked up by name.
using QuoravelProbeSignatureFunction = foundation::core::u64 (*)();
using QuoravelProbeRecordFunction = foundation::core::TypeInfo const* (*)();
using QuoravelProbeValueFunction = void (*)(foundation::core::Variant* out, foundation::core::i32 first);
