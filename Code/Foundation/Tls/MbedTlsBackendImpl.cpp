#include "Foundation/Tls/MbedTlsBackend.h"

namespace foundation::net
{

core::UniquePtr<ITlsBackend> CreateMbedTlsBackend(core::IAllocator& allocator)
{
    (void)allocator;
    return core::UniquePtr<ITlsBackend>();
}

} // namespace foundation::net
