#pragma once
// The identity of this build, as profile captures record it.
#include "Foundation/Core/Text/String.h"

namespace foundation::runtime
{

// The source revision ("nogit" outside version control), " @ ", and the
// build date and time.
core::BasicStringView<char8_t> BuildStamp() noexcept;
// 0 for a local build.
core::u32 BuildNumber() noexcept;

} // namespace foundation::runtime
