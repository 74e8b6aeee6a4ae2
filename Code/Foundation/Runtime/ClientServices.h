#pragma once
// What an application hands to its plugins through the plugin host.
namespace foundation::vfs
{
class IFileSystem;
}

namespace foundation::runtime
{

class IApplicationHost;

struct ClientServices
{
    IApplicationHost* host = nullptr;
    vfs::IFileSystem* fileSystem = nullptr;
};

} // namespace foundation::runtime
