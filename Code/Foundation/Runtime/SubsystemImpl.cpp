/*
 * Guards OnInit and OnShutdown with one flag, so a repeated Init or unmatched Shutdown does
 * nothing.
 */
#include "Foundation/Runtime/Subsystem.h"

namespace foundation::runtime
{

void Subsystem::Init()
{
    if (m_initialized)
        return;
    OnInit();
    m_initialized = true;
}

void Subsystem::Shutdown()
{
    if (!m_initialized)
        return;
    OnShutdown();
    m_initialized = false;
}

} // namespace foundation::runtime
