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

} // namespace foundation::image
