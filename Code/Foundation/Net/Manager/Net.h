#pragma once
// The script class Net: hosting and joining, remote calls with no payload, a
// number or a text, handlers of remote calls and of players joining and
// leaving, networked spawns and ownership. Stateless: everything is found
// anew through the running script context's NetScriptBinding.
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/RTTI/Object.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Script.Facades/Entity.h"
#include "Foundation/Script/ScriptDelegate.h"

namespace foundation::net
{

class NetworkManager;
struct NetScriptBinding;

inline constexpr char8_t kNetHandlerShape[] = u8"void NetHandler(int sender)";
inline constexpr char8_t kNetNumberHandlerShape[] = u8"void NetNumberHandler(int sender, double value)";
inline constexpr char8_t kNetTextHandlerShape[] = u8"void NetTextHandler(int sender, const string &in text)";

class Net final : public core::Object
{
public:
    using String = core::BasicString<char8_t>;
    using Handler = core::RefPtr<script::IScriptDelegate>;

    // "Net" in "rtti::net".
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // The binding of the script context being called, or null.
    static NetScriptBinding* Binding();
    // The current manager, or null.
    static NetworkManager* Manager();

    static bool isServer();
    static bool isClient();
    static int peerCount();
    static double networkTick();
    static double networkTimeMs();
    static bool canHost();
    static bool startServer(int port);
    static bool startDedicatedServer(int port);
    static bool connect(String address, int port);
    static void disconnect();
    static void waitForReady(bool wait);
    static void ready();
    // The remote calls answer false when nothing could be queued for some
    // target: no session or target, or the transport refused the message
    // (one over its largest message, say).
    static bool rpc(String name);
    static bool rpcNumber(String name, double value);
    static bool rpcText(String name, String text);
    static void on(String name, Handler handler);
    static script::Entity spawn(core::Guid prefab, float x, float y, float z);
    static script::Entity spawnFor(int player, core::Guid prefab, float x, float y, float z);
    static bool rpcTo(int player, String name);
    static bool rpcNumberTo(int player, String name, double value);
    static bool rpcTextTo(int player, String name, String text);
    static int localPlayer();
    static bool isMine(script::Entity entity);
    static void onJoin(Handler handler);
    static void onLeave(Handler handler);

    // Puts a decoder of the three payload forms, calling `handler`, on the
    // manager's remote call `name`.
    static void InstallScriptRpcHandler(NetworkManager& manager, core::BasicStringView<char8_t> name,
                                        core::RefPtr<script::IScriptDelegate> handler);
    // The binding's join and leave handlers as they are now.
    static void InstallPlayerHandlers(NetworkManager& manager, NetScriptBinding const& binding);
};

// The type, the three handler shapes and the facade name, once per process.
void RegisterNetScriptFacade();

} // namespace foundation::net
