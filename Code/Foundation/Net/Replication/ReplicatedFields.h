#pragma once
// The reflected fields a component replicates ("net.replicated" on the
// property) and their bit encoding: the state blob of one component is its
// replicated fields in property order, with no tags and no count.
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/Reflection/Instance.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Net/WireStream.h"

namespace foundation::net
{

bool IsFieldTypeSupported(core::TypeInfo const* type);
bool IsReplicated(core::PropertyInfo const& property);
// Served from a process-wide cache; the span lives as long as the process.
core::Span<core::PropertyInfo const* const> ReplicatedProperties(core::TypeInfo const& type);

// False, with nothing written, for an empty or unsupported value.
bool WriteFieldValue(BitWriter& writer, core::Variant const& value);
// False, with nothing read and `out` untouched, for an unsupported type; a
// reader that ran dry still gives true (the caller checks the reader).
bool ReadFieldValue(BitReader& reader, core::TypeInfo const* type, core::Variant& out);

// The number of fields written.
core::usize WriteReplicatedState(BitWriter& writer, core::Instance const& object);
// The number of fields read: the index of the first field that failed.
core::usize ReadReplicatedState(BitReader& reader, core::Instance const& object);

// FNV-1a-32 of a component id text: keys baselines and interpolation timelines.
core::u32 ComponentHash(core::BasicStringView<char8_t> componentId) noexcept;

} // namespace foundation::net
