/*
 * Writes the tracking helpers' two reports to the GPU log; they only log, so dropping or refusing
 * the object remains the caller's task.
 */
#include "Foundation/Rhi/Log.h"
#include "Foundation/Rhi/Validation/Tracking.h"

namespace foundation::rhi::validation
{

void ReportUntracked(char const* operation)
{
    LogWarningf("[Validation] %s: resource was not tracked (double-destroy or wrong device?)", operation);
}

void ReportForeign(char const* operation, char const* what)
{
    LogErrorf("[Validation] %s: %s is not a live object of this device (destroyed, or made elsewhere)", operation,
              what);
}

} // namespace foundation::rhi::validation
