/*
 * Gives scripts their networking calls by forwarding static methods to the network manager of the
 * script context being called. Session control goes through the binding's controller, while state
 * queries, remote calls and spawns go through the manager that the controller currently holds.
 * Remote calls are written as a form byte plus an optional value, and the installed handlers
 * decode that same layout on the receiving side. Script handlers are kept in the binding as well
 * as on the manager, so they outlast a single session. Without a binding or manager the calls do
 * nothing or return a neutral value.
 */
#include "Foundation/Net/Manager/Net.h"

#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Net/Manager/NetRpcPayload.h"
#include "Foundation/Net/Manager/NetScriptBinding.h"
#include "Foundation/Net/Manager/NetworkController.h"
#include "Foundation/Net/Manager/NetworkManager.h"
#include "Foundation/Net/Replication/NetworkComponents.h"
#include "Foundation/Net/WireStream.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Foundation/Script.Facades/SceneFacades.h"
#include "Foundation/Script/ScriptCallScope.h"

#include <bit>
#include <utility>

namespace foundation::net
{

namespace
{

using View = core::BasicStringView<char8_t>;


// Keeps the low 16 bits, so a number outside 0 to 65535 wraps: 70000 becomes 4464 and -1 becomes
// 65535.
u16 PortOf(int port)
{
    return static_cast<u16>(static_cast<core::u32>(port) & 0xFFFFu);
}

void WriteNone(BitWriter& writer)
{
    writer.WriteU8(kNetRpcFormNone);
}

// The remote call goes to the server from a client and to every client
// from a server.
bool CallEveryone(View name, RpcTable::ArgumentWriter const& write)
{
    NetworkManager* manager = Net::Manager();
    if (manager == nullptr)
        return false;
    NetSession& session = manager->Session();
    // A client has one target, the server; other clients hear of the call only if a handler on the
    // server passes it on.
    if (session.IsClient())
        return RpcTable::Call(session, session.ServerPeer(), name, write, Reliability::ReliableOrdered);
    if (session.IsServer())
        return RpcTable::CallAll(session, name, write, Reliability::ReliableOrdered);
    return false;
}

// Server only. Player 0 is the server itself and negative numbers mean no player, so both are
// refused before the cast to an unsigned peer id.
bool CallOne(int player, View name, RpcTable::ArgumentWriter const& write)
{
    NetworkManager* manager = Net::Manager();
    if (manager == nullptr || player <= 0 || !manager->Session().IsServer())
        return false;
    u32 const peer = static_cast<u32>(player);
    // The id is looked up among the current peers, so a call to a player who has left answers
    // false and sends nothing.
    for (NetPeer const& connected : manager->Session().Peers())
        if (connected.id == peer)
            return RpcTable::Call(manager->Session(), peer, name, write, Reliability::ReliableOrdered);
    return false;
}

// Sends the double's exact bit pattern, which ReadScriptRpcArguments turns back with the same
// bit_cast: 1.0 travels as 0x3FF0000000000000. The value is captured by copy, so the writer
// depends on nothing else.
RpcTable::ArgumentWriter NumberWriter(double value)
{
    return [value](BitWriter& writer)
    {
        writer.WriteU8(kNetRpcFormNumber);
        writer.WriteU64(std::bit_cast<u64>(value));
    };
}

// The writer borrows `text` and must not outlive it. rpcText and rpcTextTo pass their own by-value
// parameter, which lives until they return.
RpcTable::ArgumentWriter TextWriter(Net::String const& text)
{
    return [&text](BitWriter& writer)
    {
        writer.WriteU8(kNetRpcFormText);
        // The count is in UTF-8 bytes, not characters: "é" is sent as 2. It has to come before the
        // bytes because the reader sizes its buffer from it.
        writer.WriteVarU32(static_cast<u32>(text.Size()));
        writer.WriteBytes(core::Span<std::byte const>(reinterpret_cast<std::byte const*>(text.Data()), text.Size()));
    };
}

// 0 on a server, the welcomed peer id on a client, -1 otherwise.
int LocalPlayerOf(NetworkManager const* manager)
{
    if (manager == nullptr)
        return -1;
    // The const_cast is needed only because Session() has no const overload; the session is just
    // read here.
    NetSession const& session = const_cast<NetworkManager*>(manager)->Session();
    if (session.IsServer())
        return 0;
    // Peer id 0 means the server has not welcomed this client yet. Returning it would make the
    // client look like the server, so it falls through to -1.
    if (session.IsClient() && session.LocalPeer() != 0)
        return static_cast<int>(session.LocalPeer());
    return -1;
}

} // namespace

core::TypeInfo const& Net::StaticType()
{
    // The whole TypeData is kept static, not just its info, because the returned reference points
    // into it.
    static core::TypeData const data = []
    {
        core::TypeBuilder<Net> builder("Net", "rtti::net", &core::Object::StaticType());
        // The first string is the name scripts call; the strings after it name the parameters and
        // must follow their order in the declaration.
        builder.Method<&Net::isServer>("isServer")
            .Method<&Net::isClient>("isClient")
            .Method<&Net::peerCount>("peerCount")
            .Method<&Net::networkTick>("networkTick")
            .Method<&Net::networkTimeMs>("networkTimeMs")
            .Method<&Net::canHost>("canHost")
            .Method<&Net::startServer>("startServer")
            .Method<&Net::startDedicatedServer>("startDedicatedServer")
            .Method<&Net::connect>("connect")
            .Method<&Net::disconnect>("disconnect")
            .Method<&Net::waitForReady>("waitForReady", "wait")
            .Method<&Net::ready>("ready")
            .Method<&Net::rpc>("rpc")
            .Method<&Net::rpcNumber>("rpcNumber")
            .Method<&Net::rpcText>("rpcText")
            .Method<&Net::on>("on", "name", "handler")
            .Method<&Net::spawn>("spawn", "prefab", "x", "y", "z")
            .Method<&Net::spawnFor>("spawnFor", "player", "prefab", "x", "y", "z")
            .Method<&Net::rpcTo>("rpcTo", "player", "name")
            .Method<&Net::rpcNumberTo>("rpcNumberTo", "player", "name", "value")
            .Method<&Net::rpcTextTo>("rpcTextTo", "player", "name", "text")
            .Method<&Net::localPlayer>("localPlayer")
            .Method<&Net::isMine>("isMine", "entity")
            .Method<&Net::onJoin>("onJoin", "handler")
            .Method<&Net::onLeave>("onLeave", "handler");
        builder.Constructor<>();
        return builder.Build();
    }();
    return data.info;
}

// Looked up on each call, so two script contexts with different bindings stay apart. The pointer
// is meant for the current call and is not kept.
NetScriptBinding* Net::Binding()
{
    script::IScriptContext* context = script::detail::CurrentScriptContextSlot();
    return context != nullptr ? context->FindService<NetScriptBinding>() : nullptr;
}

// The result can change from one call to the next, as starting, joining or stopping a session
// replaces what the controller holds.
NetworkManager* Net::Manager()
{
    NetScriptBinding* binding = Binding();
    if (binding == nullptr || binding->controller == nullptr)
        return nullptr;
    return binding->controller->NetEndpoint();
}

bool Net::isServer()
{
    NetworkManager* manager = Manager();
    return manager != nullptr && manager->Session().IsServer();
}

bool Net::isClient()
{
    NetworkManager* manager = Manager();
    return manager != nullptr && manager->Session().IsClient();
}

int Net::peerCount()
{
    NetworkManager* manager = Manager();
    return manager != nullptr ? static_cast<int>(manager->Session().PeerCount()) : 0;
}

// 0.0 is also the answer without a manager, so a script that must tell the two apart asks isServer
// or isClient.
double Net::networkTick()
{
    NetworkManager* manager = Manager();
    return manager != nullptr ? static_cast<double>(manager->Session().NetworkTick()) : 0.0;
}

double Net::networkTimeMs()
{
    NetworkManager* manager = Manager();
    return manager != nullptr ? manager->Session().NetworkTimeMs() : 0.0;
}

bool Net::canHost()
{
    return true;
}

// Asks the controller directly instead of going through Manager(), since there is no manager
// before the first session. `false` asks for a server that is not dedicated.
bool Net::startServer(int port)
{
    NetScriptBinding* binding = Binding();
    return binding != nullptr && binding->controller != nullptr && binding->controller->StartServer(PortOf(port), false);
}

bool Net::startDedicatedServer(int port)
{
    NetScriptBinding* binding = Binding();
    return binding != nullptr && binding->controller != nullptr && binding->controller->StartServer(PortOf(port), true);
}

bool Net::connect(String address, int port)
{
    NetScriptBinding* binding = Binding();
    return binding != nullptr && binding->controller != nullptr &&
           binding->controller->Connect(address.View(), PortOf(port));
}

void Net::disconnect()
{
    NetScriptBinding* binding = Binding();
    if (binding != nullptr && binding->controller != nullptr)
        binding->controller->StopNetworking();
}

// The setting is stored on the manager and not in the binding, so it has to be made again for each
// session, after the server has started.
void Net::waitForReady(bool wait)
{
    if (NetworkManager* manager = Manager())
        manager->SetWaitForReady(wait);
}

void Net::ready()
{
    if (NetworkManager* manager = Manager())
        manager->SendReady();
}

bool Net::rpc(String name)
{
    return CallEveryone(name.View(), WriteNone);
}

bool Net::rpcNumber(String name, double value)
{
    return CallEveryone(name.View(), NumberWriter(value));
}

bool Net::rpcText(String name, String text)
{
    return CallEveryone(name.View(), TextWriter(text));
}

bool Net::rpcTo(int player, String name)
{
    return CallOne(player, name.View(), WriteNone);
}

bool Net::rpcNumberTo(int player, String name, double value)
{
    return CallOne(player, name.View(), NumberWriter(value));
}

bool Net::rpcTextTo(int player, String name, String text)
{
    return CallOne(player, name.View(), TextWriter(text));
}

// Keeps one handler per name. A null handler is ignored, so this call can replace a handler but
// not remove it.
void Net::on(String name, Handler handler)
{
    NetScriptBinding* binding = Binding();
    if (binding == nullptr || !handler)
        return;
    bool found = false;
    for (NetScriptBinding::ScriptRpcHandler& entry : binding->rpcHandlers)
    {
        if (entry.name == name.View())
        {
            entry.handler = handler;
            found = true;
        }
    }
    if (!found)
        binding->rpcHandlers.PushBack(NetScriptBinding::ScriptRpcHandler{name, handler});
    // With a session running the handler takes effect at once; otherwise the binding's entry is
    // what a later endpoint is given.
    if (NetworkManager* manager = Manager())
        InstallScriptRpcHandler(*manager, name.View(), handler);
}

// Unlike `on`, this accepts a null handler, which clears the current one. Both player handlers are
// installed again because the manager holds them as a single function.
void Net::onJoin(Handler handler)
{
    NetScriptBinding* binding = Binding();
    if (binding == nullptr)
        return;
    binding->joinHandler = std::move(handler);
    if (NetworkManager* manager = Manager())
        InstallPlayerHandlers(*manager, *binding);
}

void Net::onLeave(Handler handler)
{
    NetScriptBinding* binding = Binding();
    if (binding == nullptr)
        return;
    binding->leaveHandler = std::move(handler);
    if (NetworkManager* manager = Manager())
        InstallPlayerHandlers(*manager, *binding);
}

// Owner 0 is the server, so isMine answers true for the entity there and false on the clients.
script::Entity Net::spawn(core::Guid prefab, float x, float y, float z)
{
    return spawnFor(0, prefab, x, y, z);
}

// Only a server with a replicated scene can spawn; otherwise the returned entity is empty. A
// `player` of 0 or below gives the entity to the server.
script::Entity Net::spawnFor(int player, core::Guid prefab, float x, float y, float z)
{
    NetworkManager* manager = Manager();
    if (manager == nullptr || !manager->Session().IsServer() || manager->ReplicatedScene() == nullptr)
        return script::Entity();
    scene::Scene& scene = *manager->ReplicatedScene();
    script::Entity const entity = script::Scene(scene::WeakSceneRef(&scene)).spawn(prefab, x, y, z);
    if (!entity.Live())
        return script::Entity();
    // Comes after the spawn because it needs the live entity's handle. The prefab's id and the
    // owner are handed to replication together with it.
    manager->Replication().AssignNetworkId(scene, entity.Handle(), prefab,
                                           player > 0 ? static_cast<u32>(player) : 0u);
    return entity;
}

int Net::localPlayer()
{
    return LocalPlayerOf(Manager());
}

// Compares the entity's recorded owner with the local player: owner 3 is true on the client
// welcomed as peer 3 and false elsewhere. An entity without a network component belongs to nobody.
bool Net::isMine(script::Entity entity)
{
    if (!entity.Live())
        return false;
    scene::Scene* scene = entity.SceneRef().Get();
    NetworkComponentManager* components = scene != nullptr ? scene->GetSystem<NetworkComponentManager>() : nullptr;
    NetworkComponent const* component = components != nullptr ? components->Get(entity.Handle()) : nullptr;
    int const local = LocalPlayerOf(Manager());
    // The test for `local >= 0` must stand before the cast, which would turn -1 into 4294967295
    // and compare it as a real peer id.
    return component != nullptr && local >= 0 && static_cast<u32>(local) == component->owner;
}

// The stored function holds a raw pointer to the manager's session. That works because it is kept
// in the remote call table of the same manager and goes away with it.
void Net::InstallScriptRpcHandler(NetworkManager& manager, View name, core::RefPtr<script::IScriptDelegate> handler)
{
    NetSession* session = &manager.Session();
    manager.Rpc().On(name,
                     [session, handler = std::move(handler)](u32 peer, BitReader& reader)
                     {
                         // The role is read when a call arrives, not at installation, so handlers
                         // can be installed before the session starts. Scripts see the server as
                         // sender 0, matching localPlayer.
                         int const sender = session->IsClient() ? 0 : static_cast<int>(peer);
                         core::Variant args[2];
                         core::usize count = 0;
                         // A payload that cannot be read drops the call here, before the script
                         // sees partly filled arguments.
                         if (!handler || !ReadScriptRpcArguments(reader, sender, args, count))
                             return;
                         (void)handler->Invoke(core::Span<core::Variant>(args, count));
                     });
}

// Copies both handlers out of the binding, so a later change there has no effect until this is
// called again; onJoin and onLeave do so after each change.
void Net::InstallPlayerHandlers(NetworkManager& manager, NetScriptBinding const& binding)
{
    manager.SetPlayerEvents(
        [join = binding.joinHandler, leave = binding.leaveHandler](bool joined, u32 player)
        {
            // The local reference keeps the delegate alive through Invoke, even if the script
            // calls onJoin or onLeave and so replaces this function while it runs.
            core::RefPtr<script::IScriptDelegate> const handler = joined ? join : leave;
            if (!handler)
                return;
            core::Variant args[1] = {core::Variant::From(static_cast<int>(player))};
            (void)handler->Invoke(core::Span<core::Variant>(args, 1));
        });
}

// The static's initializer runs on the first call only, so later calls register nothing twice.
void RegisterNetScriptFacade()
{
    static bool const once = []
    {
        core::GlobalTypeRegistry().Register(Net::StaticType(), core::kRuntimeTypeDomain);
        script::RegisterDelegateShape(kNetHandlerShape);
        script::RegisterDelegateShape(kNetNumberHandlerShape);
        script::RegisterDelegateShape(kNetTextHandlerShape);
        script::RegisterExtraFacadeName(u8"Net");
        return true;
    }();
    (void)once;
}

} // namespace foundation::net
