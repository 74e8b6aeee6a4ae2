#include "Foundation/Net/Manager/Net.h"

namespace foundation::net
{

void Net::InstallScriptRpcHandler(NetworkManager& manager, core::BasicStringView<char8_t> name,
                                  core::RefPtr<script::IScriptDelegate> handler)
{
    (void)manager, (void)name, (void)handler;
}

void Net::InstallPlayerHandlers(NetworkManager& manager, NetScriptBinding const& binding)
{
    (void)manager, (void)binding;
}

} // namespace foundation::net
