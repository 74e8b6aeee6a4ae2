/*
 * Exercises the event bus in two ways: small scenarios that each pin one delivery rule, and a
 * randomized comparison against a simple reference implementation. Publishing only queues;
 * handlers run inside Drain, so the scenarios subscribe, publish, drain and then check what was
 * recorded. The randomized part wraps the real bus and the reference in the same template, whose
 * handlers issue further bus requests derived from a hash of seed, subscriber id and event number.
 * Because both sides start from one seed and get the same steps, their delivery logs, counts and
 * ids must agree after every step.
 */
#include "Foundation/Messaging/EventBus.h"
#include "Support/LogCapture.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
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
    // A payload that holds no int yields -1, a value the tests here never publish, so a lost or
    // mistyped payload shows up as a mismatch rather than a bad read.
    return payload.Is<int>() ? *static_cast<int const*>(payload.ValuePointer()) : -1;
}

// Fixed 64-bit results pin the algorithm itself, not merely that equal names compare equal. The
// char8_t case shows that the character type of the name has no influence on the key.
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
    // An event without subscribers is still consumed by the drain, which is why the pending count
    // ends at zero.
    bus.Publish(StringHash("nobody"), Variant());
    bus.Drain();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(bus.PendingCount(), 0u);
}

// One event is in flight per pass, so the handler runs once per pass. After the eighth delivery
// another event is waiting; the cap discards it, leaving deliveries at 8 and the queue empty.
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
    // Nobody subscribes to this key, so the drain finishes in one pass. The total staying at one
    // warning shows that the earlier passes were not carried over.
    bus.Drain();
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Messaging").size(), 1u);
}

// The boundary just below the cap: payloads 0 to 7 take exactly eight passes. The eighth delivery
// publishes nothing, so the queue is empty when the cap would otherwise apply, and no warning is
// logged.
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
    // Captured by reference because the id is only known once the later subscription has been
    // made; the handler reads it at delivery time.
    u32 second = 0;
    bus.Subscribe(kPing,
                  [&](Variant const&)
                  {
                      calls.push_back("first");
                      bus.Unsubscribe(second);
                  });
    second = bus.Subscribe(kPing, [&](Variant const&) { calls.push_back("second"); });
    bus.Publish(kPing, Variant());
    // On this second event the first handler unsubscribes an id that is already gone, which must
    // have no effect.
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
                      // The new subscriber counts at once, although it does not receive the event
                      // being delivered. Hence late ends up with 2 but not 1.
                      EXPECT_EQ(bus.SubscriberCount(), 2u);
                  });
    bus.Publish(kPing, Variant::From(1));
    bus.Publish(kPing, Variant::From(2));
    bus.Drain();
    EXPECT_EQ(late, std::vector<int>{2});
}

// The subscription is cancelled before it has ever been eligible for an event, so it must vanish
// without a call on the second event and without lingering in the count.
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
                             // The captured counter is used again after the handler has
                             // unsubscribed itself, grown the subscriber list by twenty and asked
                             // for a settle. Its closure must therefore stay alive and in place
                             // until the call returns.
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
    // Two events are queued so that the test covers both the remaining subscriber of the current
    // event and the remaining event of the same pass.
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
    // The id 1 went to the cleared subscription. Continuing with 2 means that a stale id held by a
    // caller cannot match a newer subscriber.
    EXPECT_EQ(bus.Subscribe(kPing, [](Variant const&) {}), 2u);
}

TEST(EventBusTest, UnknownIdIsIgnored)
{
    EventBus bus;
    bus.Subscribe(kPing, [](Variant const&) {});
    // Neither value was ever issued: the only id so far is 1, and numbering does not start at 0.
    bus.Unsubscribe(42);
    bus.Unsubscribe(0);
    EXPECT_EQ(bus.SubscriberCount(), 1u);
}

} // namespace
} // namespace foundation::messaging

namespace foundation::messaging
{
namespace
{

using core::u64;
using core::Variant;

// The stated delivery rule as plain vectors: a batch per pass, subscribers
// walked in order with the count read after every call, Settle after every
// event, marks during a drain, and the pass cap.
class ModelBus
{
public:
    using Handler = std::function<void(u32 id, int seq)>;

    u32 Subscribe(u64 key, Handler handler)
    {
        u32 const id = m_nextId++;
        (m_draining ? m_added : m_subscribers).push_back({key, id, std::move(handler), false});
        return id;
    }

    void Unsubscribe(u32 id)
    {
        // A subscriber still waiting in this list is not being walked, so it can be erased
        // outright even during a drain.
        for (size_t i = 0; i < m_added.size(); ++i)
        {
            if (m_added[i].id == id)
            {
                m_added.erase(m_added.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
        }
        for (size_t i = 0; i < m_subscribers.size(); ++i)
        {
            // An entry already marked is skipped, so unsubscribing the same id twice is harmless.
            if (m_subscribers[i].id != id || m_subscribers[i].removed)
                continue;
            if (m_draining)
            {
                // Erasing here would shift later entries under the index used by Drain and skip
                // one. The mark keeps positions stable until Settle.
                m_subscribers[i].removed = true;
                m_hasRemovals = true;
            }
            else
            {
                m_subscribers.erase(m_subscribers.begin() + static_cast<std::ptrdiff_t>(i));
            }
            return;
        }
    }

    void Publish(u64 key, int seq) { m_pending.push_back({key, seq}); }

    void Drain()
    {
        // A nested call returns before touching any state, so it neither starts another pass nor
        // settles while a handler is running.
        if (m_draining)
            return;
        m_draining = true;
        u32 passes = 0;
        while (!m_pending.empty())
        {
            // Reached only with events still queued, so a chain that ends exactly on the last
            // allowed pass drops nothing.
            if (passes == EventBus::kMaxDrainPasses)
            {
                m_pending.clear();
                break;
            }
            std::vector<Event> batch;
            // Events published by handlers land in the emptied queue and wait for the next pass.
            // PendingCount therefore leaves out the batch being delivered.
            batch.swap(m_pending);
            ++passes;
            for (Event const& event : batch)
            {
                for (size_t s = 0; s < m_subscribers.size(); ++s)
                {
                    // The mark is read just before each call, so a handler that unsubscribes a
                    // later subscriber stops it within the same event.
                    if (m_subscribers[s].removed || m_subscribers[s].key != event.key)
                        continue;
                    // A copy: the handler may grow the list.
                    Handler handler = m_subscribers[s].handler;
                    handler(m_subscribers[s].id, event.seq);
                }
                // Settling between events rather than between passes lets a subscriber added
                // during event 1 receive event 2 of the same batch.
                Settle();
            }
        }
        m_draining = false;
        Settle();
    }

    void Clear()
    {
        m_pending.clear();
        m_added.clear();
        if (m_draining)
        {
            // The walked list must keep its size here. Marking every entry silences the rest of
            // the current event, and the following Settle leaves no subscribers for the rest of
            // the batch.
            for (Sub& sub : m_subscribers)
                sub.removed = true;
            m_hasRemovals = !m_subscribers.empty();
        }
        else
        {
            m_subscribers.clear();
        }
    }

    size_t SubscriberCount() const
    {
        // Counts the state as callers see it: waiting subscribers are included and marked ones
        // excluded, even in the middle of a drain.
        size_t count = m_added.size();
        for (Sub const& sub : m_subscribers)
            count += sub.removed ? 0 : 1;
        return count;
    }

    size_t PendingCount() const { return m_pending.size(); }

private:
    // Applies the deferred changes, and is called only when no handler is running. Additions go to
    // the end in subscription order, which keeps the list sorted by id.
    void Settle()
    {
        if (m_hasRemovals)
        {
            // Walking backwards means an erase shifts only entries that were already examined.
            for (size_t i = m_subscribers.size(); i-- > 0;)
                if (m_subscribers[i].removed)
                    m_subscribers.erase(m_subscribers.begin() + static_cast<std::ptrdiff_t>(i));
            m_hasRemovals = false;
        }
        for (Sub& sub : m_added)
            m_subscribers.push_back(std::move(sub));
        m_added.clear();
    }

    struct Sub
    {
        u64 key;
        u32 id;
        Handler handler;
        bool removed;
    };
    struct Event
    {
        u64 key;
        int seq;
    };
    std::vector<Sub> m_subscribers;
    std::vector<Sub> m_added;
    std::vector<Event> m_pending;
    // Clear leaves this alone, so ids are not reused.
    u32 m_nextId = 1;
    bool m_draining = false;
    bool m_hasRemovals = false;
};

// A deterministic mixer on wrapping unsigned arithmetic; equal inputs give equal choices in both
// worlds, and a failing seed can be replayed.
u64 Mix(u64 a, u64 b)
{
    u64 x = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull);
    x ^= x >> 31;
    x *= 0xD6E8FEB86659FD93ull;
    return x ^ (x >> 29);
}

// Raw hash values, since the model compares plain integers while the real bus gets them wrapped in
// StringHash again.
constexpr u64 kKeys[] = {StringHash("a").value, StringHash("b").value, StringHash("c").value};

// One world: the bus (real or model) and what the handlers saw.
template <class Bus>
struct World
{
    Bus bus;
    std::vector<std::pair<u32, int>> deliveries;
    // Ids whose removal has already returned. A delivery to one of them sets late.
    std::set<u32> unsubscribed;
    u32 lastId = 0;
    // Numbers the published events, so a delivery entry identifies both the receiver and the exact
    // event.
    int nextSeq = 0;
    u64 salt = 0;
    bool late = false;

    // What a handler does is a function of who it is and what it received, so
    // both worlds make the same requests whatever order they are called in.
    void Handle(u32 id, int seq)
    {
        if (unsubscribed.count(id) != 0)
            late = true;
        deliveries.emplace_back(id, seq);
        // Low bits pick the action and bits from 8 upwards pick its target. For example, h % 16 of
        // 0, 1 or 2 publishes, while a clear needs 8 there and a further one-in-eight match.
        u64 const h = Mix(salt ^ id, static_cast<u64>(seq));
        switch (h % 16)
        {
        case 0:
        case 1:
        case 2:
            Publish(kKeys[(h >> 8) % 3]);
            break;
        case 3:
        case 4:
            Subscribe(kKeys[(h >> 8) % 3]);
            break;
        case 5:
            // Targets an id from 1 to lastId, possibly the handler's own or one already removed.
            // The modulo is valid because a running handler implies at least one subscription, so
            // lastId is not 0.
            Unsubscribe(static_cast<u32>(1 + (h >> 8) % lastId));
            break;
        case 6:
            Unsubscribe(id);
            break;
        case 7:
            bus.Drain();
            break;
        case 8:
            if ((h >> 8) % 8 == 0)
                Clear();
            break;
        default:
            break;
        }
    }

    void Publish(u64 key);
    void Subscribe(u64 key);

    void Unsubscribe(u32 id)
    {
        bus.Unsubscribe(id);
        // Recorded only after the bus call returns, matching the promise being checked: no
        // delivery once unsubscribe has returned.
        unsubscribed.insert(id);
    }

    void Clear()
    {
        bus.Clear();
        // Ids are handed out consecutively from 1, so this range covers every subscription made so
        // far, including those added during the current drain.
        for (u32 id = 1; id <= lastId; ++id)
            unsubscribed.insert(id);
    }
};

template <>
void World<EventBus>::Publish(u64 key)
{
    bus.Publish(StringHash(key), Variant::From(nextSeq++));
}

template <>
void World<ModelBus>::Publish(u64 key)
{
    bus.Publish(key, nextSeq++);
}

template <>
void World<EventBus>::Subscribe(u64 key)
{
    // The real bus passes only the payload, and the id is unknown until Subscribe returns. The
    // shared cell is filled in afterwards, and any copy of the handler sees the same value. No
    // delivery can come earlier, because a new subscriber starts with a later event.
    auto cell = std::make_shared<u32>(0);
    lastId = bus.Subscribe(StringHash(key), [this, cell](Variant const& payload) { Handle(*cell, IntOf(payload)); });
    *cell = lastId;
}

template <>
void World<ModelBus>::Subscribe(u64 key)
{
    lastId = bus.Subscribe(key, [this](u32 id, int seq) { Handle(id, seq); });
}

// Random subscribe, unsubscribe, publish, drain and clear sequences, with
// handlers that do the same from inside the delivery, against the plain model:
// the same subscribers receive the same events in the same order, and no
// handler is called after its unsubscribe returned.
TEST(EventBusTest, RandomSequencesFollowThePlainDeliveryModel)
{
    testing::LogCapture log;
    for (u64 seed = 1; seed <= 300; ++seed)
    {
        World<EventBus> real;
        World<ModelBus> model;
        // Both worlds need the same salt, or their handlers would choose different actions.
        real.salt = model.salt = seed;
        u64 state = seed;
        for (int step = 0; step < 60; ++step)
        {
            state = Mix(state, static_cast<u64>(step));
            u64 const key = kKeys[(state >> 8) % 3];
            switch (state % 8)
            {
            case 0:
            case 1:
                real.Subscribe(key);
                model.Subscribe(key);
                break;
            case 2:
            {
                // Ranges one past the last issued id. With lastId 4 it yields 1 to 5, and 5 is the
                // unknown case; with no subscription yet it yields 1.
                auto const id = static_cast<u32>(1 + (state >> 16) % (real.lastId + 1));
                if (id > real.lastId)
                {
                    // No one holds this id yet: ignored.
                    real.bus.Unsubscribe(id);
                    model.bus.Unsubscribe(id);
                    break;
                }
                real.Unsubscribe(id);
                model.Unsubscribe(id);
                break;
            }
            case 3:
            case 4:
            case 5:
                real.Publish(key);
                model.Publish(key);
                break;
            case 6:
                real.bus.Drain();
                model.bus.Drain();
                break;
            default:
                if ((state >> 16) % 6 == 0)
                {
                    real.Clear();
                    model.Clear();
                }
                break;
            }
            // Compared after every step, so a divergence stops the test at the seed and step that
            // caused it instead of surfacing later.
            ASSERT_EQ(real.deliveries, model.deliveries) << "seed " << seed << " step " << step;
            ASSERT_EQ(real.bus.SubscriberCount(), model.bus.SubscriberCount()) << "seed " << seed << " step " << step;
            ASSERT_EQ(real.bus.PendingCount(), model.bus.PendingCount()) << "seed " << seed << " step " << step;
            ASSERT_EQ(real.lastId, model.lastId) << "seed " << seed;
        }
        EXPECT_FALSE(real.late) << "seed " << seed;
        // The model is held to the same rule, so agreement between the two cannot hide a late call
        // made by both.
        EXPECT_FALSE(model.late) << "seed " << seed;
    }
}

} // namespace
} // namespace foundation::messaging
