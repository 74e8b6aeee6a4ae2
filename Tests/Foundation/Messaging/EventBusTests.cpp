#include "Foundation/Messaging/EventBus.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::messaging
{
namespace
{

using core::Variant;

constexpr StringHash kPing("ping");
constexpr StringHash kPong("pong");

int IntOf(Variant const& payload)
{
    return payload.Is<int>() ? *static_cast<int const*>(payload.ValuePointer()) : -1;
}

TEST(StringHashTest, IsFnv1aOfTheNameBytes)
{
    EXPECT_EQ(StringHash("").value, 0xcbf29ce484222325ull);
    EXPECT_EQ(StringHash("a").value, 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(StringHash("foobar").value, 0x85944171f73967e8ull);
    EXPECT_EQ(StringHash(core::BasicStringView<char8_t>(u8"foobar")), StringHash("foobar"));
    EXPECT_FALSE(StringHash("ping") == StringHash("pong"));
}

TEST(EventBusTest, PublishingDeliversNothingUntilDrain)
{
    EventBus bus;
    std::vector<int> got;
    bus.Subscribe(kPing, [&](Variant const& payload) { got.push_back(IntOf(payload)); });
    bus.Publish(kPing, Variant::From(7));
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(bus.PendingCount(), 1u);
    bus.Drain();
    EXPECT_EQ(got, std::vector<int>{7});
    EXPECT_EQ(bus.PendingCount(), 0u);
}

TEST(EventBusTest, SubscribersOfAKeyRunInSubscriptionOrderWithIdsFromOne)
{
    EventBus bus;
    std::vector<std::string> calls;
    EXPECT_EQ(bus.Subscribe(kPing, [&](Variant const&) { calls.push_back("first"); }), 1u);
    EXPECT_EQ(bus.Subscribe(kPong, [&](Variant const&) { calls.push_back("pong"); }), 2u);
    EXPECT_EQ(bus.Subscribe(kPing, [&](Variant const&) { calls.push_back("second"); }), 3u);
    bus.Publish(kPing, Variant());
    bus.Publish(StringHash("nobody"), Variant());
    bus.Drain();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(bus.PendingCount(), 0u);
}

TEST(EventBusTest, HandlerRepublishingItsEventStopsAtThePassCapAndWarnsOnce)
{
    testing::LogCapture log;
    EventBus bus;
    int deliveries = 0;
    bus.Subscribe(kPing,
                  [&](Variant const&)
                  {
                      ++deliveries;
                      bus.Publish(kPing, Variant());
                  });
    bus.Publish(kPing, Variant());
    bus.Drain();
    EXPECT_EQ(deliveries, static_cast<int>(EventBus::kMaxDrainPasses));
    EXPECT_EQ(bus.PendingCount(), 0u);
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Messaging"),
              std::vector<std::string>{"event bus drain hit the 8 pass cap - dropping the rest (runaway emit?)"});

    // The next drain starts with a fresh pass count.
    bus.Publish(kPong, Variant());
    bus.Drain();
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Messaging").size(), 1u);
}

TEST(EventBusTest, ChainOfSevenRepublishesDeliversEverythingWithoutWarning)
{
    testing::LogCapture log;
    EventBus bus;
    std::vector<int> got;
    bus.Subscribe(kPing,
                  [&](Variant const& payload)
                  {
                      int const n = IntOf(payload);
                      got.push_back(n);
                      if (n < 7)
                          bus.Publish(kPing, Variant::From(n + 1));
                  });
    bus.Publish(kPing, Variant::From(0));
    bus.Drain();
    EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(log.Messages(core::LogLevel::Warning, "Messaging").empty());
}

TEST(EventBusTest, HandlerUnsubscribingALaterSubscriberPreventsItsCall)
{
    EventBus bus;
    std::vector<std::string> calls;
    u32 second = 0;
    bus.Subscribe(kPing,
                  [&](Variant const&)
                  {
                      calls.push_back("first");
                      bus.Unsubscribe(second);
                  });
    second = bus.Subscribe(kPing, [&](Variant const&) { calls.push_back("second"); });
    bus.Publish(kPing, Variant());
    bus.Publish(kPing, Variant());
    bus.Drain();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "first"}));
    EXPECT_EQ(bus.SubscriberCount(), 1u);
}

TEST(EventBusTest, SubscriberAddedByAHandlerReceivesTheFollowingEventsOfTheSamePass)
{
    EventBus bus;
    std::vector<int> late;
    bool added = false;
    bus.Subscribe(kPing,
                  [&](Variant const&)
                  {
                      if (added)
                          return;
                      added = true;
                      bus.Subscribe(kPing, [&](Variant const& payload) { late.push_back(IntOf(payload)); });
                      EXPECT_EQ(bus.SubscriberCount(), 2u);
                  });
    bus.Publish(kPing, Variant::From(1));
    bus.Publish(kPing, Variant::From(2));
    bus.Drain();
    EXPECT_EQ(late, std::vector<int>{2});
}

TEST(EventBusTest, UnsubscribingASubscriberAddedDuringTheDrainRemovesItAtOnce)
{
    EventBus bus;
    int lateCalls = 0;
    bus.Subscribe(kPing,
                  [&](Variant const&)
                  {
                      u32 const id = bus.Subscribe(kPing, [&](Variant const&) { ++lateCalls; });
                      bus.Unsubscribe(id);
                  });
    bus.Publish(kPing, Variant());
    bus.Publish(kPing, Variant());
    bus.Drain();
    EXPECT_EQ(lateCalls, 0);
    EXPECT_EQ(bus.SubscriberCount(), 1u);
}

TEST(EventBusTest, DrainFromAHandlerReturnsAndTheOuterDrainContinues)
{
    EventBus bus;
    std::vector<int> got;
    bus.Subscribe(kPing,
                  [&](Variant const& payload)
                  {
                      got.push_back(IntOf(payload));
                      bus.Drain();
                  });
    bus.Publish(kPing, Variant::From(1));
    bus.Publish(kPing, Variant::From(2));
    bus.Drain();
    EXPECT_EQ(got, (std::vector<int>{1, 2}));
}

TEST(EventBusTest, SettleFromAHandlerWaitsForTheEventToFinish)
{
    EventBus bus;
    int calls = 0;
    u32 self = 0;
    // Settling here would move the subscriber whose callback is running.
    self = bus.Subscribe(kPing,
                         [&](Variant const&)
                         {
                             ++calls;
                             bus.Unsubscribe(self);
                             for (int i = 0; i < 20; ++i)
                                 bus.Subscribe(kPong, [](Variant const&) {});
                             bus.Settle();
                             EXPECT_EQ(calls, 1);
                         });
    bus.Publish(kPing, Variant());
    bus.Publish(kPing, Variant());
    bus.Drain();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(bus.SubscriberCount(), 20u);
}

TEST(EventBusTest, ClearDuringADrainStopsTheDeliveryInProgress)
{
    EventBus bus;
    std::vector<std::string> calls;
    bus.Subscribe(kPing,
                  [&](Variant const&)
                  {
                      calls.push_back("clearer");
                      bus.Clear();
                  });
    bus.Subscribe(kPing, [&](Variant const&) { calls.push_back("second"); });
    bus.Publish(kPing, Variant());
    bus.Publish(kPing, Variant());
    bus.Drain();
    EXPECT_EQ(calls, std::vector<std::string>{"clearer"});
    EXPECT_EQ(bus.SubscriberCount(), 0u);
    EXPECT_EQ(bus.PendingCount(), 0u);
}

TEST(EventBusTest, ClearOutsideADrainDropsEventsAndSubscriptionsButNotTheIdCounter)
{
    EventBus bus;
    int calls = 0;
    bus.Subscribe(kPing, [&](Variant const&) { ++calls; });
    bus.Publish(kPing, Variant());
    bus.Clear();
    bus.Drain();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(bus.SubscriberCount(), 0u);
    EXPECT_EQ(bus.Subscribe(kPing, [](Variant const&) {}), 2u);
}

TEST(EventBusTest, UnknownIdIsIgnored)
{
    EventBus bus;
    bus.Subscribe(kPing, [](Variant const&) {});
    bus.Unsubscribe(42);
    bus.Unsubscribe(0);
    EXPECT_EQ(bus.SubscriberCount(), 1u);
}

} // namespace
} // namespace foundation::messaging
