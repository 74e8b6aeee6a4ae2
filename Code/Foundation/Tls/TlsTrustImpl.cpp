/*
 * Finds root certificates by trying files in order and returning the bytes of the first that reads
 * and is not empty, with the system search being the same walk over a fixed table.
 */
#include "Foundation/Tls/TlsTrust.h"

#include "Foundation/Core/IO/FileHelpers.h"

namespace foundation::net
{

namespace
{

char const* const kBundles[] = {
    "/etc/ssl/certs/ca-certificates.crt",
    "/etc/pki/tls/certs/ca-bundle.crt",
    "/etc/ssl/ca-bundle.pem",
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",
    "/etc/ssl/cert.pem",
};

} // namespace

TlsRoots LoadSystemRoots(core::BasicString<char8_t>* note)
{
    return LoadRootBundle({kBundles, sizeof(kBundles) / sizeof(kBundles[0])}, note);
}

TlsRoots LoadRootBundle(core::Span<char const* const> paths, core::BasicString<char8_t>* note)
{
    TlsRoots roots;
    for (char const* path : paths)
    {
        core::BasicStringView<char8_t> const name(reinterpret_cast<char8_t const*>(path));
        auto file = core::ReadFile(name, core::DefaultAllocator());
        if (!file.HasValue() || file.Value().IsEmpty())
            continue;
        // The bytes go in unchecked, so a non-empty file of other content also ends the search.
        roots.pem.Append(reinterpret_cast<char8_t const*>(file.Value().Data()), file.Value().Size());
        if (note != nullptr)
            *note = core::BasicString<char8_t>(name);
        return roots;
    }
    // The message spells out the first entry of kBundles, so the two must change together.
    if (note != nullptr)
        *note = core::BasicString<char8_t>(
            core::BasicStringView<char8_t>(u8"no bundle at /etc/ssl/certs/ca-certificates.crt or the other usual paths"));
    return roots;
}

} // namespace foundation::net
