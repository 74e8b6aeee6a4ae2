#pragma once
// Callables that scripts hand to engine code, and the process-wide list of
// the callable shapes a back end declares for them.
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/RTTI/Object.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Result.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::script
{

using core::f64;
using core::i32;
using core::i64;
using core::u32;
using core::u64;
using core::u8;
using core::usize;

// A script callable that engine code may keep and call later. Reflected, so
// that it travels inside a Variant as an object reference.
class IScriptDelegate : public core::Object
{
public:
    // "IScriptDelegate" in "rtti::script", based on Object.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    virtual core::Result<core::Variant, core::ErrorCode> Invoke(core::Span<core::Variant> args) = 0;
};

// Adds a callable signature (a declaration in AngelScript syntax) unless the
// same bytes are listed already. Facades register their shapes at start-up,
// before any manager is made.
void RegisterDelegateShape(core::StringView text);
// In registration order.
core::Span<core::String const> DelegateShapes();

} // namespace foundation::script
