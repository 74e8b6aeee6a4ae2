/*
 * Checks how script handler names become event bus subscriptions. A name made of "on" and an
 * upper-case letter subscribes to the event named by the rest, so onScore listens for Score,
 * unless the name is reserved. Binding supplies the bus and the sink and must come before
 * EnsureFor, which adds only subscriptions not yet held. Published events stay queued until the
 * bus is drained, and then reach the sink with their name and payload.
 */
#include "Engine/Script/ScriptEventSubscriptions.h"

#include "Foundation/Messaging/EventBus.h"
#include "Support/StdText.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace
{

namespace core = foundation::core;
using engine::script::ScriptEventSubscriptions;
using foundation::messaging::EventBus;

void EnsureFor(ScriptEventSubscriptions& subscriptions, std::vector<char const*> const& handlers)
{
    core::Array<core::String> names;
    for (char const* name : handlers)
        names.PushBack(core::String(reinterpret_cast<char8_t const*>(name)));
    subscriptions.EnsureFor(names);
}

class ScriptEventSubscriptionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_subscriptions.Bind(&m_bus, [this](core::StringView event, core::Variant const& payload)
                             { m_delivered.emplace_back(foundation::testing::Text(event), payload.IsEmpty()); });
    }

    void Publish(char const* event, core::Variant payload = core::Variant())
    {
        m_bus.Publish(core::StringHash(event), std::move(payload));
        m_bus.Drain();
    }

    EventBus m_bus;
    // Declared after the bus, so it is destroyed first, while the bus it is bound to still exists.
    ScriptEventSubscriptions m_subscriptions;
    // Event names and whether the payload was empty.
    std::vector<std::pair<std::string, bool>> m_delivered;
};

TEST_F(ScriptEventSubscriptionsTest, OnlyOnAndAnUpperCaseLetterOutsideTheReservedNamesSubscribe)
{
    // Ten names give three subscriptions: onGameOver, listed twice, onGameOverNow and onX. The
    // names onUpdate, onStart and onTriggerExit are reserved; on, onfoo and update don't fit the
    // pattern.
    EnsureFor(m_subscriptions, {"onGameOver", "onGameOverNow", "onUpdate", "onStart", "onTriggerExit", "on", "onfoo",
                                "update", "onX", "onGameOver"});
    EXPECT_EQ(m_bus.SubscriberCount(), 3u);
    EXPECT_TRUE(m_subscriptions.AlreadySubscribed(core::StringHash("GameOver")));
    EXPECT_TRUE(m_subscriptions.AlreadySubscribed(core::StringHash("GameOverNow")));
    EXPECT_TRUE(m_subscriptions.AlreadySubscribed(core::StringHash("X")));
    EXPECT_FALSE(m_subscriptions.AlreadySubscribed(core::StringHash("Update")));

    // Asking again subscribes nothing new.
    EnsureFor(m_subscriptions, {"onX"});
    EXPECT_EQ(m_bus.SubscriberCount(), 3u);
}

TEST_F(ScriptEventSubscriptionsTest, PayloadsReachTheSinkUnderTheEventName)
{
    EnsureFor(m_subscriptions, {"onGameOver", "onScore"});
    Publish("GameOver");
    Publish("Score", core::Variant::From<int>(7));
    // No handler asks for Other, so it never reaches the sink.
    Publish("Other");
    EXPECT_EQ(m_delivered, (std::vector<std::pair<std::string, bool>>{{"GameOver", true}, {"Score", false}}));
}

TEST_F(ScriptEventSubscriptionsTest, ClearingUnsubscribesEverythingAndLeavesTheBinding)
{
    EnsureFor(m_subscriptions, {"onGameOver"});
    m_subscriptions.Clear();
    EXPECT_EQ(m_bus.SubscriberCount(), 0u);
    Publish("GameOver");
    EXPECT_TRUE(m_delivered.empty());

    // No second Bind is needed, because Clear drops the subscriptions but keeps the bus and the
    // sink.
    EnsureFor(m_subscriptions, {"onGameOver"});
    Publish("GameOver");
    EXPECT_EQ(m_delivered.size(), 1u);
}

TEST(ScriptEventSubscriptionsUnboundTest, WithoutABusNothingIsSubscribed)
{
    ScriptEventSubscriptions subscriptions;
    EnsureFor(subscriptions, {"onGameOver"});
    EXPECT_FALSE(subscriptions.AlreadySubscribed(core::StringHash("GameOver")));
}

} // namespace
