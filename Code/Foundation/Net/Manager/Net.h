#pragma once
// What puts a script's handlers on an endpoint: its named remote calls and
// its player join and leave handlers.
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Script/ScriptDelegate.h"

namespace foundation::net
{

class NetworkManager;
struct NetScriptBinding;

class Net
{
public:
    // This build's endpoints carry no remote calls and report no players, so
    // there is nothing to install on them yet.
    static void InstallScriptRpcHandler(NetworkManager& manager, core::BasicStringView<char8_t> name,
                                        core::RefPtr<script::IScriptDelegate> handler);
    static void InstallPlayerHandlers(NetworkManager& manager, NetScriptBinding const& binding);
};

} // namespace foundation::net
