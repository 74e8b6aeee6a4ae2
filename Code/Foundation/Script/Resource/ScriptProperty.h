#pragma once
// The properties a script class declares for editing and replication, and
// the plain value that holds a default, an override or a replicated value.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Math/Color.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::script
{

using core::f64;
using core::u64;
using core::u8;

// Stored as one byte; codes above 8 behave as None.
enum class ScriptPropertyType : u8
{
    None = 0,
    // Codes 1 and 2 are both numbers and are treated alike.
    Number = 1,
    Integer = 2,
    Boolean = 3,
    Text = 4,
    Color = 5,
    Vector = 6,
    // The Guid of an entity of the same scene.
    Entity = 7,
    // The Guid of an asset.
    Asset = 8,
};

// Every kind's field at once; only the one the kind selects is meaningful.
// A kind of None leaves the decision to the declaring property's type.
struct ScriptPropertyValue
{
    ScriptPropertyType kind = ScriptPropertyType::None;
    f64 number = 0.0;
    bool boolean = false;
    core::String text;
    core::Color color{1.0f, 1.0f, 1.0f, 1.0f};
    core::Float3 vector{0.0f, 0.0f, 0.0f};
    core::Guid guid;
};

struct ScriptPropertyDesc
{
    // The script object's setter is this name followed by "=".
    core::String name;
    // The identity overrides and replicated values refer to.
    u64 hash = 0;
    ScriptPropertyType type = ScriptPropertyType::None;
    // For tools: the type name of a referenced asset.
    core::String assetType;
    ScriptPropertyValue defaultValue;
    core::String description;
    bool replicated = false;
};

// "kind", then the one field the kind names. Reading keeps the other fields
// as they were.
void Serialize(core::ISerializer& serializer, ScriptPropertyValue& value);
// The keyed fields of one declaration, without an object around them.
void Serialize(core::ISerializer& serializer, ScriptPropertyDesc& property);

} // namespace foundation::script

namespace foundation::core::detail
{

// Declarations sit in their array as bare keyed fields.
template <>
inline constexpr bool kSerializesAsValue<script::ScriptPropertyDesc> = true;

} // namespace foundation::core::detail
