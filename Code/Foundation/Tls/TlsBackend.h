#pragma once
// The maker of TLS sessions, shared by every HTTP client and network endpoint
// of a running game.
namespace foundation::net
{

class ITlsBackend
{
public:
    virtual ~ITlsBackend() = default;
};

} // namespace foundation::net
