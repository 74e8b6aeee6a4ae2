// Built apart from the tests with its template statics hidden, as a plugin
// built by someone else would be: it shares nothing with them but the core
// library.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Reflection/Fixtures/PluginProbe.h"
#include "Foundation/Core/Reflection/Variant.h"

using foundation::core::Array;
using foundation::core::TypeInfo;
using foundation::core::TypeOf;
using foundation::core::u64;
using foundation::core::Variant;
using foundation::core::reflection_plugin::PluginProbe;

extern "C" __attribute__((visibility("default"))) u64 QuoravelProbeSignature()
{
    return foundation::core::detail::kSignatureId<PluginProbe>;
}

extern "C" __attribute__((visibility("default"))) TypeInfo const* QuoravelProbeRecord()
{
    return &TypeOf<PluginProbe>();
}

extern "C" __attribute__((visibility("default"))) TypeInfo const* QuoravelProbeArrayRecord()
{
    return &TypeOf<Array<PluginProbe>>();
}

extern "C" __attribute__((visibility("default"))) void QuoravelProbeValue(Variant* out, foundation::core::i32 first)
{
    *out = Variant::From(PluginProbe{first, 0.5f});
}
