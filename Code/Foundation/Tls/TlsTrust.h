#pragma once
// Which root certificates a TLS client trusts.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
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
    static TlsTrust FromPem(core::BasicStringView<char8_t> pem)
    {
        TlsTrust trust;
        trust.mode = Mode::FromPem;
        trust.pem = core::BasicString<char8_t>(pem);
        return trust;
    }
    static TlsTrust InsecureForTests()
    {
        TlsTrust trust;
        trust.mode = Mode::InsecureForTests;
        return trust;
    }
};

struct TlsRoots
{
    core::BasicString<char8_t> pem;
    core::Array<core::Array<std::byte>> der;

    bool IsEmpty() const noexcept { return pem.Size() == 0 && der.IsEmpty(); }
};

// The system's CA bundle: the first of the usual paths that reads whole and
// is not empty, taken as it is. `note` (may be null) gets the path, or why
// there is none. Read again on every call.
TlsRoots LoadSystemRoots(core::BasicString<char8_t>* note);
// The same over other paths (in order); the note for none still names the
// system's first bundle.
TlsRoots LoadRootBundle(core::Span<char const* const> paths, core::BasicString<char8_t>* note);

} // namespace foundation::net
