#include "Foundation/Http/HttpScriptBinding.h"

#include <utility>

namespace foundation::http
{

void HttpScriptBinding::SetFactory(core::Function<core::UniquePtr<IHttpClient>()> factory)
{
    m_factory = std::move(factory);
}

IHttpClient* HttpScriptBinding::Client()
{
    if (!m_client && m_factory)
        m_client = m_factory();
    return m_client.Get();
}

void HttpScriptBinding::Pump()
{
    if (m_client)
        m_client->Pump();
}

void HttpScriptBinding::Reset()
{
    m_client.Reset();
}

core::u64 HttpScriptBinding::Pending() const
{
    return m_client ? m_client->Pending() : 0;
}

} // namespace foundation::http
