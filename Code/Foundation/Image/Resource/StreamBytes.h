#pragma once
// The bytes of an asset's side data stream, read in one call, as the cooked
// image and texture factories take them.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::content
{
class Instance;
}

namespace foundation::image
{

// Empty when the stream does not open or holds nothing. A read that returns
// fewer bytes than the stream's size keeps the allocation but empties the
// array.
core::Array<core::u8> ReadStreamBytes(content::Instance const& instance, core::StringView stream);

// The same for a stream that must hold exactly `size` bytes: one of any other
// length is empty without allocating, so a damaged stream far longer than
// memory costs nothing.
core::Array<core::u8> ReadStreamBytesOfSize(content::Instance const& instance, core::StringView stream, core::u64 size);

// The first `largest` bytes of a longer stream, or all of a shorter one: what
// lies past the bytes a reader can use is never allocated.
core::Array<core::u8> ReadStreamBytesUpTo(content::Instance const& instance, core::StringView stream,
                                          core::u64 largest);

} // namespace foundation::image
