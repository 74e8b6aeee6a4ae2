/*
 * Turns the names of script handlers into event-bus subscriptions and routes the payloads to one
 * sink. Bind comes first, EnsureFor can then be repeated for class after class, and Clear takes
 * all subscriptions back. The callables on the bus point to this object, so it must stay where it
 * is while subscribed.
 */
#include "Engine/Script/ScriptEventSubscriptions.h"

#include "Engine/Script/ReservedHandlers.h"
#include "Foundation/Messaging/EventBus.h"
#include "Foundation/Script/Resource/ScriptClass.h"

#include <utility>

namespace engine::script
{

namespace core = foundation::core;

ScriptEventSubscriptions::~ScriptEventSubscriptions()
{
    // The bus would otherwise keep callables that point here.
    Clear();
}

void ScriptEventSubscriptions::Bind(foundation::messaging::EventBus* bus, Sink sink)
{
    // Ids mean something only to the bus that gave them, so call Clear before binding a different
    // bus.
    m_bus = bus;
    m_sink = std::move(sink);
}

void ScriptEventSubscriptions::EnsureFor(foundation::script::ScriptClass const& scriptClass)
{
    EnsureFor(scriptClass.Handlers());
}

void ScriptEventSubscriptions::EnsureFor(core::Span<core::BasicString<char8_t> const> handlerNames)
{
    // Without a bus nothing is recorded either, so the same handlers can be passed again after
    // Bind.
    if (m_bus == nullptr)
        return;
    for (core::BasicString<char8_t> const& handler : handlerNames)
    {
        core::BasicStringView<char8_t> const name = handler.View();
        if (IsReservedHandler(name))
            continue;
        // The length test comes first because name[2] is read. onHit gives the event Hit, while
        // on, onhit and on2 are skipped.
        if (name.Size() < 3 || name[0] != u8'o' || name[1] != u8'n' || name[2] < u8'A' || name[2] > u8'Z')
            continue;
        core::BasicStringView<char8_t> const event = name.SubStr(2, name.Size() - 2);
        core::StringHash const key(event);
        if (AlreadySubscribed(key))
            continue;
        // The callable owns a copy of the event name, since the view points into the caller's
        // string. It reads m_sink when the event arrives, so a sink bound later is used by older
        // subscriptions too.
        core::u32 const id = m_bus->Subscribe(key,
                                              [this, event = core::BasicString<char8_t>(event)](
                                                  core::Variant const& payload)
                                              {
                                                  if (m_sink)
                                                      m_sink(event.View(), payload);
                                              });
        m_keys.PushBack(key);
        m_ids.PushBack(id);
    }
}

bool ScriptEventSubscriptions::AlreadySubscribed(core::StringHash key) const noexcept
{
    for (core::StringHash const& known : m_keys)
        if (known == key)
            return true;
    return false;
}

void ScriptEventSubscriptions::Clear()
{
    if (m_bus != nullptr)
        for (core::u32 id : m_ids)
            m_bus->Unsubscribe(id);
    m_keys.Clear();
    m_ids.Clear();
}

} // namespace engine::script
