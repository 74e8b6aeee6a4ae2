/*
 * Builds the stamp at compile time from the revision macro and the compiler's date and time.
 */
#include "Foundation/Runtime/BuildInfo.h"

#ifndef QUORAVEL_SOURCE_REVISION
#define QUORAVEL_SOURCE_REVISION "nogit"
#endif

namespace foundation::runtime
{

core::BasicStringView<char8_t> BuildStamp() noexcept
{
    static constexpr char kStamp[] = QUORAVEL_SOURCE_REVISION " @ " __DATE__ " " __TIME__;
    // The terminating zero is left out of the length.
    return core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(kStamp), sizeof(kStamp) - 1);
}

core::u32 BuildNumber() noexcept
{
    return 0;
}

} // namespace foundation::runtime
