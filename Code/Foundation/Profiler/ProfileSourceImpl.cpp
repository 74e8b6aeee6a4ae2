/*
 * Supplies the live source's tick frequency from the system layer, not the profiler.
 */
#include "Foundation/Profiler/ProfileSource.h"

#include "Foundation/Core/System/System.h"

namespace foundation::profiler
{

u64 LiveProfileSource::TickFrequency() const
{
    return core::sys::GetTickFrequency();
}

} // namespace foundation::profiler
