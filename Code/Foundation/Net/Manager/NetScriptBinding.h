#pragma once
// The run service behind the script class Net: the controller it hosts and
// joins through.
namespace foundation::net
{

class INetworkController;

struct NetScriptBinding
{
    // Set by its owner when the binding is handed out.
    INetworkController* controller = nullptr;
};

} // namespace foundation::net
