#pragma once
// The run service behind the script class Http: it owns the run's HTTP
// client and makes it through its factory when first needed.
#include "Foundation/Core/Function.h"
#include "Foundation/Http/HttpClient.h"

namespace foundation::http
{

class HttpScriptBinding
{
public:
    HttpScriptBinding() = default;
    HttpScriptBinding(HttpScriptBinding const&) = delete;
    HttpScriptBinding& operator=(HttpScriptBinding const&) = delete;

    // A client already made stays.
    void SetFactory(core::Function<core::UniquePtr<IHttpClient>()> factory);
    // Made on first call; null without a factory or when it made none, and
    // the next call tries again.
    IHttpClient* Client();
    // Never makes a client.
    void Pump();
    // Pending requests die with the client and their handlers never run; the
    // factory stays for the next client.
    void Reset();
    core::u64 Pending() const;

private:
    // In this order, so that the client goes before the factory that made it.
    core::Function<core::UniquePtr<IHttpClient>()> m_factory;
    core::UniquePtr<IHttpClient> m_client;
};

// Registers the script class Http, its handler shape and its facade name,
// once per process.
void RegisterHttpScriptFacade();

} // namespace foundation::http
