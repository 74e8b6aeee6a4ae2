#pragma once
// The run service behind the script class Net: the controller it hosts and
// joins through, and the script's handlers, kept here so that every endpoint
// made later gets them.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Script/ScriptDelegate.h"

namespace foundation::net
{

class INetworkController;

struct NetScriptBinding
{
    struct ScriptRpcHandler
    {
        core::BasicString<char8_t> name;
        core::RefPtr<script::IScriptDelegate> handler;
    };

    // Set by its owner when the binding is handed out.
    INetworkController* controller = nullptr;
    // In registration order; a name registered again replaces its entry's handler.
    core::Array<ScriptRpcHandler> rpcHandlers;
    core::RefPtr<script::IScriptDelegate> joinHandler;
    core::RefPtr<script::IScriptDelegate> leaveHandler;
};

} // namespace foundation::net
