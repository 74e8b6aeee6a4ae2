#pragma once
// The bytes of an asset's side data stream, read in one call, as the cooked
// asset factories take them.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::content
{

class Instance;

// Empty when the stream does not open or holds nothing. A read that returns
// fewer bytes than the stream's size keeps the allocation but empties the
// array.
core::Array<core::u8> ReadStreamBytes(Instance const& instance, core::StringView stream);

// The same for a stream that must hold exactly `size` bytes: one of any other
// length is empty without allocating, so a damaged stream far longer than
// memory costs nothing. `length`, when given, is the stream's length when it
// does not match, else the bytes read (0 when missing or read short).
core::Array<core::u8> ReadStreamBytesOfSize(Instance const& instance, core::StringView stream, core::u64 size,
                                            core::u64* length = nullptr);

// The first `largest` bytes of a longer stream, or all of a shorter one: what
// lies past the bytes a reader can use is never allocated.
core::Array<core::u8> ReadStreamBytesUpTo(Instance const& instance, core::StringView stream, core::u64 largest);

} // namespace foundation::content
