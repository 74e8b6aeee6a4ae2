#pragma once
// Which root certificates a TLS client trusts.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Text/String.h"

#include <cstddef>

namespace foundation::net
{

struct TlsTrust
{
    enum class Mode : core::u8
    {
        // The system's CA bundle.
        System = 0,
        // The roots held in pem and der.
        FromPem = 1,
        // No verification of the server's certificate and no server name needed.
        InsecureForTests = 2,
    };

    Mode mode = Mode::System;
    core::BasicString<char8_t> pem;
    core::Array<core::Array<std::byte>> der;

    static TlsTrust System() { return TlsTrust{}; }
};

} // namespace foundation::net
