#pragma once
// The event-bus subscriptions of a script class's event handlers: a handler
// "on" + Name listens to the event Name and hands each payload to the sink.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Core/Text/StringHash.h"

namespace foundation::messaging
{
class EventBus;
}

namespace foundation::script
{
class ScriptClass;
}

namespace engine::script
{

class ScriptEventSubscriptions
{
public:
    using Sink = foundation::core::Function<void(foundation::core::BasicStringView<char8_t> eventName,
                                                 foundation::core::Variant const& payload)>;

    ScriptEventSubscriptions() = default;
    // The bus must outlive the subscriptions.
    ~ScriptEventSubscriptions();
    ScriptEventSubscriptions(ScriptEventSubscriptions const&) = delete;
    ScriptEventSubscriptions& operator=(ScriptEventSubscriptions const&) = delete;

    // Replaces the sink held before; subscriptions already made stay.
    void Bind(foundation::messaging::EventBus* bus, Sink sink);
    void EnsureFor(foundation::script::ScriptClass const& scriptClass);
    // One subscription per event: reserved handlers, names that are not "on"
    // followed by an upper-case ASCII letter and events already subscribed
    // are skipped.
    void EnsureFor(foundation::core::Span<foundation::core::BasicString<char8_t> const> handlerNames);
    bool AlreadySubscribed(foundation::core::StringHash key) const noexcept;
    // The bus and the sink stay.
    void Clear();

private:
    foundation::messaging::EventBus* m_bus = nullptr;
    Sink m_sink;
    foundation::core::Array<foundation::core::StringHash> m_keys;
    foundation::core::Array<foundation::core::u32> m_ids;
};

} // namespace engine::script
