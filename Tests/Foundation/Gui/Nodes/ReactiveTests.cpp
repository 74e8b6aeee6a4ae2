// Effects, their scheduler, property bindings and the mutation queue.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Nodes/DataModel.h"
#include "Foundation/Gui/Nodes/MutationQueue.h"
#include "Foundation/Gui/Nodes/Node.h"
#include "Foundation/Gui/Nodes/Reactive.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace foundation::gui
{
namespace
{

// A root that offers the services a scene root gives its tree.
class ServiceRoot : public Node
{
public:
    EffectScheduler* GetEffectScheduler() override { return &scheduler; }
    MutationQueue* GetMutationQueue() override { return &queue; }

    EffectScheduler scheduler;
    MutationQueue queue;
};

// A node type with one reflected writable property.
class BoundNode : public Node
{
public:
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    core::i32 GetCount() const { return count; }
    void SetCount(core::i32 value)
    {
        count = value;
        ++writes;
        (void)side.Get();
    }

    core::i32 count = 0;
    int writes = 0;
    // State the setter reads, which must not become the binding's source.
    Property<int> side;
};

core::TypeInfo const& BoundNode::StaticType()
{
    static core::TypeData const data = [] {
        core::TypeBuilder<BoundNode> builder("ReactiveBoundNode", "rtti::test", &Node::StaticType());
        builder.AccessorProperty<&BoundNode::GetCount, &BoundNode::SetCount>("count").PropAttribute("twoWay", true);
        return builder.Build();
    }();
    return data.info;
}

core::RefPtr<Node> MakeNode()
{
    return core::MakeRef<Node>(core::DefaultAllocator());
}

TEST(ReactiveEffects, RunOnceAtBirthAndCutSelfWritesAfterSixteen)
{
    Property<int> value;
    int reads = 0;
    Effect quiet([&] { reads += value.Get(); }, nullptr);
    EXPECT_EQ(quiet.RunCount(), 1u);
    EXPECT_EQ(quiet.SourceCount(), 1u);
    EXPECT_EQ(value.GetObservable().ObserverCount(), 1u);

    // Always writing what it reads: the run stops after 16 evaluations.
    Property<int> counter;
    Effect loop([&] { counter.Set(counter.Get() + 1); }, nullptr);
    EXPECT_EQ(loop.RunCount(), 16u);
    EXPECT_EQ(counter.Peek(), 16);
    counter.Set(100);
    EXPECT_EQ(loop.RunCount(), 32u);

    // Outside a scheduler invalidation re-runs at once.
    value.Set(5);
    EXPECT_EQ(quiet.RunCount(), 2u);
    EXPECT_EQ(reads, 5);
}

TEST(ReactiveEffects, BoolAndTextPropertiesNotifyOnlyOnChange)
{
    Property<bool> flag;
    Property<core::String> text;
    Effect effect([&] { (void)flag.Get(); (void)text.Get(); }, nullptr);
    EXPECT_FALSE(flag.Set(false));
    EXPECT_FALSE(text.Set(core::String()));
    EXPECT_EQ(effect.RunCount(), 1u);
    EXPECT_TRUE(flag.Set(true));
    EXPECT_TRUE(text.Set(core::String(u8"a")));
    EXPECT_FALSE(text.Set(core::String(u8"a")));
    EXPECT_EQ(effect.RunCount(), 3u);
}

TEST(ReactiveEffects, ABranchNotTakenNoLongerSubscribes)
{
    Property<bool> useA(true);
    Property<int> a;
    Property<int> b;
    Effect effect([&] { (void)(useA.Get() ? a.Get() : b.Get()); }, nullptr);
    useA.Set(false);
    u32 const runs = effect.RunCount();
    a.Set(3);
    EXPECT_EQ(effect.RunCount(), runs);
    b.Set(3);
    EXPECT_EQ(effect.RunCount(), runs + 1);
    EXPECT_EQ(a.GetObservable().ObserverCount(), 0u);
}

TEST(ReactiveEffects, SourcesDestroyedInAnyOrderLeaveTheOthersTracked)
{
    // For each order of destruction among three sources: the effect keeps
    // exactly the live ones, re-runs for them alone, and never tracks twice.
    for (int first = 0; first < 3; ++first)
    {
        auto sources = std::vector<std::unique_ptr<Property<int>>>();
        for (int i = 0; i < 3; ++i)
            sources.push_back(std::make_unique<Property<int>>());
        int reads = 0;
        Effect effect(
            [&] {
                for (auto& source : sources)
                    if (source)
                    {
                        reads += source->Get();
                        reads += source->Get();
                    }
            },
            nullptr);
        EXPECT_EQ(effect.SourceCount(), 3u);
        sources[first].reset();
        EXPECT_EQ(effect.SourceCount(), 2u);
        int const other = (first + 1) % 3;
        sources[other]->Set(2);
        EXPECT_EQ(effect.RunCount(), 2u);
        EXPECT_EQ(effect.SourceCount(), 2u);
        EXPECT_EQ(sources[other]->GetObservable().ObserverCount(), 1u);
        sources[other].reset();
        int const last = (first + 2) % 3;
        EXPECT_EQ(effect.SourceCount(), 1u);
        sources[last]->Set(1);
        EXPECT_EQ(effect.RunCount(), 3u);
        EXPECT_EQ(reads, 2 * 2 + 2 * 1);
        effect.ClearSources();
        EXPECT_EQ(effect.SourceCount(), 0u);
        EXPECT_EQ(sources[last]->GetObservable().ObserverCount(), 0u);
        sources[last]->Set(5);
        EXPECT_EQ(effect.RunCount(), 3u);
    }
}

TEST(ReactiveScheduler, QueuesOnceAndSkipsDestroyedEffects)
{
    EffectScheduler scheduler;
    Property<int> value;
    auto schedule = [&] { return &scheduler; };
    Effect effect([&] { (void)value.Get(); }, schedule);
    value.Set(1);
    value.Set(2);
    EXPECT_TRUE(effect.IsQueued());
    EXPECT_EQ(effect.RunCount(), 1u);
    EXPECT_EQ(scheduler.Drain(), 1u);
    EXPECT_EQ(effect.RunCount(), 2u);
    EXPECT_FALSE(scheduler.HasPending());

    // Destroyed while queued: never run.
    int ghostRuns = 0;
    {
        Effect ghost([&] { ++ghostRuns; (void)value.Get(); }, schedule);
        value.Set(3);
        EXPECT_TRUE(ghost.IsQueued());
    }
    EXPECT_EQ(scheduler.Drain(), 1u);
    EXPECT_EQ(ghostRuns, 1);

    // Destroyed mid-pass by an effect queued before it.
    std::unique_ptr<Effect> victim;
    Effect killer([&] {
        if (value.Get() == 9)
            victim.reset();
    }, schedule);
    victim = std::make_unique<Effect>([&] { ++ghostRuns; (void)value.Get(); }, schedule);
    ghostRuns = 0;
    value.Set(9);
    EXPECT_TRUE(victim->IsQueued());
    scheduler.Drain();
    EXPECT_EQ(victim, nullptr);
    EXPECT_EQ(ghostRuns, 0);
}

// Run directly while queued, an effect leaves the queue as a destroyed one
// does: nothing points at it once it is gone, and invalidated again it queues
// at the back, in invalidation order.
TEST(ReactiveScheduler, AnEffectRunWhileQueuedLeavesTheQueue)
{
    EffectScheduler scheduler;
    Property<int> value;
    auto schedule = [&] { return &scheduler; };
    std::vector<char> order;

    // Run, then destroyed before the drain.
    {
        auto effect = std::make_unique<Effect>([&] { (void)value.Get(); }, schedule);
        value.Set(1);
        ASSERT_TRUE(effect->IsQueued());
        effect->Run();
        EXPECT_FALSE(effect->IsQueued());
        EXPECT_FALSE(scheduler.HasPending());
        effect.reset();
        EXPECT_EQ(scheduler.Drain(), 0u);
    }

    // Run and destroyed mid-pass by an effect queued before it.
    {
        std::unique_ptr<Effect> victim;
        int victimRuns = 0;
        Effect killer([&] {
            if (value.Get() == 2 && victim != nullptr)
            {
                victim->Run();
                victim.reset();
            }
        }, schedule);
        victim = std::make_unique<Effect>([&] { ++victimRuns; (void)value.Get(); }, schedule);
        value.Set(2);
        ASSERT_TRUE(victim->IsQueued());
        EXPECT_EQ(scheduler.Drain(), 1u);
        EXPECT_EQ(victim, nullptr);
        EXPECT_EQ(victimRuns, 2);
        EXPECT_FALSE(scheduler.HasPending());
    }

    // Run, then invalidated again behind another: it runs behind it.
    {
        Property<int> first;
        Property<int> second;
        Effect a([&] { order.push_back('a'); (void)first.Get(); }, schedule);
        Effect b([&] { order.push_back('b'); (void)second.Get(); }, schedule);
        order.clear();
        first.Set(1);
        second.Set(1);
        a.Run();
        first.Set(2);
        EXPECT_EQ(scheduler.Drain(), 2u);
        EXPECT_EQ(order, (std::vector<char>{'a', 'b', 'a'}));
    }
}

TEST(ReactiveScheduler, AReaderFollowsItsNewKeyAndQueuesBehindEarlierReaders)
{
    EffectScheduler scheduler;
    auto schedule = [&] { return &scheduler; };
    auto model = core::MakeRef<DataModel>(core::DefaultAllocator());
    Property<int> which;
    std::vector<char> order;
    Effect switching([&] {
        (void)model->Get(which.Get() == 0 ? u8"a" : u8"b");
        order.push_back('R');
    }, schedule);
    Effect both([&] {
        (void)model->Get(u8"a");
        (void)model->Get(u8"b");
        order.push_back('S');
    }, schedule);
    struct Step
    {
        char const* key; // null: flip the switching reader to "b"
        std::vector<char> runs;
        usize readersOfA;
        usize readersOfB;
    };
    Step const steps[] = {
        {"a", {'R', 'S'}, 2, 1},
        // Its run drops "a" and subscribes to "b" behind the reader already there.
        {nullptr, {'R'}, 1, 2},
        {"b", {'S', 'R'}, 1, 2},
        // Only the other reader re-runs, which moves it behind on "b" too.
        {"a", {'S'}, 1, 2},
        {"b", {'R', 'S'}, 1, 2},
        {"b", {'R', 'S'}, 1, 2},
    };
    int value = 0;
    for (Step const& step : steps)
    {
        order.clear();
        if (step.key == nullptr)
            which.Set(1);
        else
            model->Set(core::StringView(reinterpret_cast<char8_t const*>(step.key)), core::Variant::From<int>(++value));
        scheduler.Drain();
        EXPECT_EQ(order, step.runs);
        EXPECT_EQ(model->EntryFor(u8"a").observers->ObserverCount(), step.readersOfA);
        EXPECT_EQ(model->EntryFor(u8"b").observers->ObserverCount(), step.readersOfB);
    }
    EXPECT_EQ(switching.SourceCount(), 2u);
    EXPECT_EQ(both.SourceCount(), 2u);
}

TEST(ReactiveScheduler, CascadesStopAfterSixteenPassesAndStayPending)
{
    EffectScheduler scheduler;
    auto schedule = [&] { return &scheduler; };
    // Each effect writes the next property, so one change walks the chain a
    // pass at a time.
    std::vector<std::unique_ptr<Property<int>>> props;
    for (int i = 0; i < 20; ++i)
        props.push_back(std::make_unique<Property<int>>());
    std::vector<std::unique_ptr<Effect>> chain;
    for (int i = 0; i + 1 < 20; ++i)
    {
        Property<int>* in = props[i].get();
        Property<int>* out = props[i + 1].get();
        chain.push_back(std::make_unique<Effect>([in, out] { out->Set(in->Get()); }, schedule));
    }
    props[0]->Set(7);
    EXPECT_EQ(scheduler.Drain(), 16u);
    EXPECT_TRUE(scheduler.HasPending());
    EXPECT_EQ(props[16]->Peek(), 7);
    EXPECT_EQ(props[17]->Peek(), 0);
    EXPECT_EQ(scheduler.Drain(), 3u);
    EXPECT_EQ(props[19]->Peek(), 7);
    EXPECT_FALSE(scheduler.HasPending());
}

// A body that drains its own scheduler midway: the effects the inner drain
// runs read for themselves, and what the body reads afterwards is its own,
// as is nothing read once the outer drain is over.
TEST(ReactiveScheduler, ABodyDrainingMidwayKeepsItsLaterReads)
{
    auto model = core::MakeRef<DataModel>(core::DefaultAllocator());
    EffectScheduler scheduler;
    auto schedule = [&] { return &scheduler; };
    auto observersOf = [&](char8_t const* key) { return model->EntryFor(key).observers->ObserverCount(); };
    int inner = 0;
    Effect reader([&] { inner += static_cast<int>(!model->Get(u8"z").IsEmpty()); }, schedule);
    int value = 0;
    Effect drainer(
        [&] {
            (void)model->Get(u8"x");
            model->Set(u8"z", core::Variant::From<core::i32>(++value));
            scheduler.Drain();
            (void)model->Get(u8"y");
        },
        schedule);
    // The reader ran at its birth, on an empty key, and from the drainer's
    // drain at the drainer's birth; then each write of x or y runs the
    // drainer from a drain, whose body's inner drain runs the reader again.
    for (int round = 1; round <= 3; ++round)
    {
        SCOPED_TRACE(round);
        EXPECT_EQ(reader.RunCount(), static_cast<u32>(round + 1));
        EXPECT_EQ(inner, round);
        EXPECT_EQ(drainer.SourceCount(), 2u);
        EXPECT_EQ(reader.SourceCount(), 1u);
        EXPECT_EQ(observersOf(u8"x"), 1u);
        EXPECT_EQ(observersOf(u8"y"), 1u);
        EXPECT_EQ(observersOf(u8"z"), 1u);
        // Alternate keys: each of the drainer's reads must have subscribed it.
        model->Set(round % 2 == 1 ? u8"x" : u8"y", core::Variant::From<core::i32>(round));
        EXPECT_TRUE(drainer.IsQueued());
        EXPECT_EQ(scheduler.Drain(), 1u);
        EXPECT_EQ(drainer.RunCount(), static_cast<u32>(round + 1));
        // Read outside every effect: nobody subscribes.
        (void)model->Get(u8"w");
        EXPECT_EQ(observersOf(u8"w"), 0u);
    }
}

TEST(ReactiveNotify, AnObserverDestroyedByAnEarlierOneIsNotCalled)
{
    // Outside a scene root effects re-run inside the notification; the first
    // one destroys the second one's binding before the second one's turn.
    Property<int> value;
    auto first = MakeNode();
    auto second = MakeNode();
    int secondRuns = 0;
    Node* secondNode = second.Get();
    first->Bind([&] {
        if (value.Get() == 1)
            secondNode->ClearBindings();
    });
    second->Bind([&] {
        (void)value.Get();
        ++secondRuns;
    });
    value.Set(1);
    EXPECT_EQ(secondRuns, 1);
    EXPECT_EQ(second->BindingCount(), 0u);
    EXPECT_EQ(value.GetObservable().ObserverCount(), 1u);
}

TEST(ReactiveNotify, AReaderMadeWhereADestroyedOneLivedIsNotCalledByThatNotification)
{
    // The first reader destroys the second and makes a new reader in its
    // place, as an allocator that hands a freed block out again does. The
    // new reader ran at its birth and was no reader when the notification
    // began.
    Property<int> value;
    alignas(Effect) unsigned char place[sizeof(Effect)];
    Effect* second = nullptr;
    int newRuns = 0;
    Effect first([&] {
        if (value.Get() != 1 || newRuns != 0)
            return;
        second->~Effect();
        second = new (place) Effect([&] {
            (void)value.Get();
            ++newRuns;
        }, nullptr);
    }, nullptr);
    second = new (place) Effect([&] { (void)value.Get(); }, nullptr);
    value.Set(1);
    EXPECT_EQ(newRuns, 1);
    EXPECT_EQ(value.GetObservable().ObserverCount(), 2u);
    value.Set(2);
    EXPECT_EQ(newRuns, 2) << "a reader all the same for the next notification";
    second->~Effect();
}

TEST(ReactiveNotify, AReaderMadeWhereADestroyedOneLivedIsNotCalledByANotificationInsideAnother)
{
    // The first reader's body writes the value again, which notifies the
    // readers from a copy of the list while the outer notification walks
    // it; in that inner one the second reader replaces the third in place.
    Property<int> value;
    alignas(Effect) unsigned char place[sizeof(Effect)];
    Effect* third = nullptr;
    int newRuns = 0;
    Effect first([&] {
        if (value.Get() == 1)
            value.Set(2);
    }, nullptr);
    Effect second([&] {
        if (value.Get() != 2 || newRuns != 0)
            return;
        third->~Effect();
        third = new (place) Effect([&] {
            (void)value.Get();
            ++newRuns;
        }, nullptr);
    }, nullptr);
    third = new (place) Effect([&] { (void)value.Get(); }, nullptr);
    value.Set(1);
    EXPECT_EQ(value.Peek(), 2);
    EXPECT_EQ(newRuns, 1);
    EXPECT_EQ(value.GetObservable().ObserverCount(), 3u);
    third->~Effect();
}

TEST(ReactiveNotify, ObserversAreCalledInSubscriptionOrderAcrossRemovals)
{
    Property<int> value;
    std::vector<int> order;
    std::vector<std::unique_ptr<Effect>> effects;
    for (int k = 0; k < 6; ++k)
        effects.push_back(std::make_unique<Effect>([&order, &value, k] {
            (void)value.Get();
            order.push_back(k);
        }, nullptr));
    // Removing most of the list compacts it on the way.
    effects[0] = nullptr;
    effects[2] = nullptr;
    effects[3] = nullptr;
    effects[4] = nullptr;
    EXPECT_EQ(value.GetObservable().ObserverCount(), 2u);
    order.clear();
    value.Set(1);
    // Each re-run moves its effect to the end, so the order holds next time.
    EXPECT_EQ(order, (std::vector<int>{1, 5}));
    order.clear();
    value.Set(2);
    EXPECT_EQ(order, (std::vector<int>{1, 5}));
    effects.clear();
    EXPECT_EQ(value.GetObservable().ObserverCount(), 0u);
}

// Every run rebuilds the reader's sources from nothing: one that reads the
// same source again comes back at the end of its list, behind readers that
// came meanwhile, and is no reader of it until that read.
TEST(ReactiveNotify, ARerunReaderComesBackBehindTheOthers)
{
    enum class During
    {
        Nothing,
        SkipRead,
        AddReader,
        WriteBeforeRead,
    };
    struct Case
    {
        char const* name;
        During during;
        // The runs a write makes after each re-run of 'a', run at once and
        // drained: a write inside the re-run moves 'b' and 'c' behind 'a' when
        // they run after it.
        std::vector<char> order;
        std::vector<char> orderDrained;
        // Readers of the source while 'a' has not read it, in each round.
        std::array<usize, 2> countBeforeRead;
    };
    std::vector<Case> const cases = {
        {"read again", During::Nothing, {'b', 'c', 'a'}, {'b', 'c', 'a'}, {2, 2}},
        {"not read again", During::SkipRead, {'b', 'c'}, {'b', 'c'}, {2, 2}},
        {"a reader added before the read", During::AddReader, {'b', 'c', 'd', 'a'}, {'b', 'c', 'd', 'a'}, {2, 3}},
        {"a write before the read", During::WriteBeforeRead, {'b', 'c', 'a'}, {'a', 'b', 'c'}, {2, 2}},
    };
    for (Case const& test : cases)
    {
        for (bool scheduled : {false, true})
        {
            SCOPED_TRACE(test.name);
            SCOPED_TRACE(scheduled ? "drained" : "run at once");
            EffectScheduler scheduler;
            auto schedule = [&]() -> EffectScheduler* { return scheduled ? &scheduler : nullptr; };
            Property<int> value;
            Property<int> trigger;
            std::vector<char> order;
            bool rerunning = false;
            usize countBeforeRead = 0;
            std::unique_ptr<Effect> late;
            Effect a([&] {
                order.push_back('a');
                (void)trigger.Get();
                if (rerunning)
                {
                    countBeforeRead = value.GetObservable().ObserverCount();
                    if (test.during == During::SkipRead)
                        return;
                    if (test.during == During::AddReader)
                        late = std::make_unique<Effect>([&] { order.push_back('d'); (void)value.Get(); }, schedule);
                    if (test.during == During::WriteBeforeRead)
                        value.Set(value.Peek() + 100);
                }
                (void)value.Get();
            }, schedule);
            Effect b([&] { order.push_back('b'); (void)value.Get(); }, schedule);
            Effect c([&] { order.push_back('c'); (void)value.Get(); }, schedule);
            // Twice, so the second re-run starts from the order the first left.
            for (usize round = 0; round < 2; ++round)
            {
                SCOPED_TRACE(round == 0 ? "first round" : "second round");
                u32 const runs = a.RunCount();
                rerunning = true;
                trigger.Set(trigger.Peek() + 1);
                scheduler.Drain();
                rerunning = false;
                EXPECT_EQ(a.RunCount(), runs + 1);
                EXPECT_EQ(countBeforeRead, test.countBeforeRead[round]);
                EXPECT_EQ(a.SourceCount(), test.during == During::SkipRead ? 1u : 2u);
                EXPECT_EQ(value.GetObservable().ObserverCount(), test.order.size());
                order.clear();
                value.Set(value.Peek() + 1);
                scheduler.Drain();
                EXPECT_EQ(order, scheduled ? test.orderDrained : test.order);
            }
        }
    }
}

// Readers that leave the front of a list and come back at its end, round
// after round, fill it and have the room before them taken back, inside a
// notification (run at once) or in a drain; some skip the value now and then
// and come back through the other source. Each write calls the readers in
// the order plain lists of the two sources give.
TEST(ReactiveNotify, ReadersRejoiningRoundAfterRoundKeepThePlainListsOrder)
{
    struct Case
    {
        char const* name;
        bool scheduled;
        int readers;
        int rounds;
    };
    std::vector<Case> const cases = {
        {"few, drained", true, 5, 60},
        {"few, at once", false, 5, 60},
        {"a hundred, drained", true, 100, 24},
        {"a hundred, at once", false, 100, 24},
        {"a thousand, drained", true, 1000, 8},
        {"a thousand, at once", false, 1000, 8},
    };
    for (Case const& test : cases)
    {
        SCOPED_TRACE(test.name);
        EffectScheduler scheduler;
        Property<int> value;
        Property<int> trigger;
        int phase = 0;
        auto reads = [&](int k) { return (k * 7 + phase) % 5 != 0; };
        std::vector<int> order;
        // The plain lists: readers of each source in subscription order.
        std::vector<int> valueList;
        std::vector<int> triggerList;
        auto rerun = [&](int k) {
            std::erase(triggerList, k);
            std::erase(valueList, k);
            triggerList.push_back(k);
            if (reads(k))
                valueList.push_back(k);
        };
        std::vector<std::unique_ptr<Effect>> effects;
        for (int k = 0; k < test.readers; ++k)
        {
            effects.push_back(std::make_unique<Effect>(
                [&, k] {
                    order.push_back(k);
                    (void)trigger.Get();
                    if (reads(k))
                        (void)value.Get();
                },
                [&]() -> EffectScheduler* { return test.scheduled ? &scheduler : nullptr; }));
            rerun(k);
        }
        for (int round = 0; round < test.rounds; ++round)
        {
            SCOPED_TRACE(round);
            ++phase;
            bool const throughTrigger = round % 3 == 2;
            std::vector<int> const expected = throughTrigger ? triggerList : valueList;
            order.clear();
            if (throughTrigger)
                trigger.Set(round + 1);
            else
                value.Set(round + 1);
            scheduler.Drain();
            ASSERT_EQ(order, expected);
            for (int k : expected)
                rerun(k);
            ASSERT_EQ(value.GetObservable().ObserverCount(), valueList.size());
            ASSERT_EQ(trigger.GetObservable().ObserverCount(), triggerList.size());
        }
    }
}

TEST(ReactiveNotify, ListenersAddedAndRemovedDuringANotificationFollowTheWrittenSequence)
{
    // Effects outside a scheduler re-run inside the notification. While the
    // value is 1: the second adds a new reader (run at its birth, not by this
    // notification), the third destroys the fourth before its turn, and the
    // fifth destroys the first, whose turn has passed. The reader is made
    // before anything is freed, so that no reader can take a freed one's
    // address.
    Property<int> value;
    std::vector<int> calls;
    std::vector<std::unique_ptr<Effect>> effects(7);
    std::function<core::Function<void()>(int)> body = [&](int k) -> core::Function<void()> {
        return [&, k] {
            int const now = value.Get();
            calls.push_back(k);
            if (now != 1)
                return;
            if (k == 1 && effects[6] == nullptr)
                effects[6] = std::make_unique<Effect>(body(6), nullptr);
            if (k == 2)
                effects[3] = nullptr;
            if (k == 4)
                effects[0] = nullptr;
        };
    };
    for (int k = 0; k < 6; ++k)
        effects[k] = std::make_unique<Effect>(body(k), nullptr);
    struct Step
    {
        int value;
        std::vector<int> calls;
        usize readers;
    };
    Step const steps[] = {
        {1, {0, 1, 6, 2, 4, 5}, 5},
        // Each re-run moved its reader behind the others, the new one behind
        // the reader that made it.
        {2, {1, 6, 2, 4, 5}, 5},
        {3, {1, 6, 2, 4, 5}, 5},
    };
    for (Step const& step : steps)
    {
        calls.clear();
        value.Set(step.value);
        EXPECT_EQ(calls, step.calls) << "value " << step.value;
        EXPECT_EQ(value.GetObservable().ObserverCount(), step.readers);
    }
    effects.clear();
    EXPECT_EQ(value.GetObservable().ObserverCount(), 0u);
}

TEST(ReactiveNotify, AnObserverKeepsItsOtherSourcesWhenOneOfThemIsDestroyed)
{
    class Watcher final : public Observer
    {
    public:
        void Invalidate() override { ++invalidations; }
        int invalidations = 0;
    };
    auto a = std::make_unique<Property<int>>();
    auto b = std::make_unique<Property<int>>();
    auto c = std::make_unique<Property<int>>();
    Watcher watcher;
    core::Function<void()> read = [&] {
        (void)a->Get();
        (void)b->Get();
        (void)c->Get();
        // A second read subscribes nothing more.
        (void)a->Get();
        (void)c->Get();
    };
    watcher.Evaluate(read);
    EXPECT_EQ(watcher.SourceCount(), 3u);
    struct Step
    {
        char what; // 'a', 'b', 'c': destroy it; 'B', 'C': write it
        usize sources;
        int invalidations;
    };
    Step const steps[] = {
        {'a', 2, 0}, {'B', 2, 1}, {'C', 2, 2}, {'c', 1, 2}, {'B', 1, 3}, {'b', 0, 3},
    };
    int written = 0;
    for (Step const& step : steps)
    {
        if (step.what == 'a')
            a = nullptr;
        else if (step.what == 'b')
            b = nullptr;
        else if (step.what == 'c')
            c = nullptr;
        else
            (step.what == 'B' ? b : c)->Set(++written);
        EXPECT_EQ(watcher.SourceCount(), step.sources) << step.what;
        EXPECT_EQ(watcher.invalidations, step.invalidations) << step.what;
    }
    // Tracking starts afresh once every source is gone.
    Property<int> d;
    core::Function<void()> readD = [&] { (void)d.Get(); };
    watcher.Evaluate(readD);
    EXPECT_EQ(watcher.SourceCount(), 1u);
    d.Set(1);
    EXPECT_EQ(watcher.invalidations, 4);
    watcher.ClearSources();
    EXPECT_EQ(d.GetObservable().ObserverCount(), 0u);
}

TEST(MutationQueueDrain, MutationsQueuedByMutationsWaitOneDrain)
{
    MutationQueue queue;
    std::vector<int> order;
    queue.Enqueue([&] {
        order.push_back(1);
        queue.Enqueue([&] { order.push_back(3); });
    });
    queue.Enqueue([&] { order.push_back(2); });
    queue.Drain();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_FALSE(queue.IsEmpty());
    queue.Drain();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(MutationQueueDrain, CloseInsideATreeWaitsForTheDrain)
{
    auto root = core::MakeRef<ServiceRoot>(core::DefaultAllocator());
    auto child = MakeNode();
    root->AddChild(child.Get());
    Node* raw = child.Get();
    child = nullptr;
    raw->Close();
    EXPECT_EQ(root->ChildCount(), 1u);
    root->queue.Drain();
    EXPECT_EQ(root->ChildCount(), 0u);

    auto loose = MakeNode();
    root->AddChild(loose.Get());
    loose->RemoveFromParent();
    loose->Close();
    EXPECT_EQ(loose->GetParent(), nullptr);
}

TEST(NodeBindings, EffectsQueueInTheTreeTheyAreInAndKeysReplace)
{
    auto root = core::MakeRef<ServiceRoot>(core::DefaultAllocator());
    auto node = MakeNode();
    Property<int> value;
    Effect* effect = node->Bind([&] { (void)value.Get(); });
    value.Set(1);
    EXPECT_EQ(effect->RunCount(), 2u);
    root->AddChild(node.Get());
    value.Set(2);
    EXPECT_EQ(effect->RunCount(), 2u);
    EXPECT_TRUE(root->scheduler.HasPending());
    root->scheduler.Drain();
    EXPECT_EQ(effect->RunCount(), 3u);

    int key = 0;
    node->BindFor(&key, false, [] {});
    EXPECT_EQ(node->BindingCount(), 2u);
    node->BindFor(&key, true, [] {});
    EXPECT_EQ(node->BindingCount(), 3u);
    node->BindFor(&key, false, [] {});
    EXPECT_EQ(node->BindingCount(), 3u);
    node->ClearBindings();
    EXPECT_EQ(node->BindingCount(), 0u);
    EXPECT_EQ(value.GetObservable().ObserverCount(), 0u);
}

TEST(NodeBindings, APropertyBindingsStateLivesUntilItIsReplacedOrTheNodeGoes)
{
    // Each getter holds a guard; a guard ends exactly once, when its binding
    // is replaced or its node is destroyed, and the newest getter writes.
    struct Guard
    {
        int* ends;
        int value;
        Guard(int* e, int v) : ends(e), value(v) {}
        Guard(Guard&& other) noexcept : ends(std::exchange(other.ends, nullptr)), value(other.value) {}
        Guard(Guard const&) = delete;
        ~Guard()
        {
            if (ends != nullptr)
                ++*ends;
        }
    };
    int firstEnds = 0;
    int secondEnds = 0;
    int backEnds = 0;
    Property<int> source(4);
    core::RefPtr<Node> node = core::MakeRef<BoundNode>(core::DefaultAllocator());
    auto& bound = static_cast<BoundNode&>(*node);
    ASSERT_TRUE(node->BindProperty(u8"count", [&source, guard = Guard(&firstEnds, 10)] {
        return core::Variant::From<i32>(guard.value + source.Get());
    }));
    EXPECT_EQ(bound.count, 14);
    std::vector<int> written;
    ASSERT_TRUE(node->BindPropertyBack(u8"count", [&written, guard = Guard(&backEnds, 0)](core::Variant const& value) {
        written.push_back(*static_cast<i32 const*>(value.Data()));
    }));
    EXPECT_EQ(firstEnds, 0);
    ASSERT_TRUE(node->BindProperty(u8"count", [&source, guard = Guard(&secondEnds, 20)] {
        return core::Variant::From<i32>(guard.value + source.Get());
    }));
    EXPECT_EQ(firstEnds, 1);
    EXPECT_EQ(bound.count, 24);
    source.Set(5);
    EXPECT_EQ(bound.count, 25);
    // The count is no observable: the back binding ran once, at birth.
    EXPECT_EQ(written, (std::vector<int>{14}));
    EXPECT_EQ(node->BindingCount(), 2u);
    node.Reset();
    EXPECT_EQ(firstEnds, 1);
    EXPECT_EQ(secondEnds, 1);
    EXPECT_EQ(backEnds, 1);
    EXPECT_EQ(source.GetObservable().ObserverCount(), 0u);
}

TEST(NodeBindings, DataBindsAReflectedPropertyBothWays)
{
    auto node = core::MakeRef<BoundNode>(core::DefaultAllocator());
    auto model = core::MakeRef<DataModel>(core::DefaultAllocator());
    EXPECT_FALSE(node->BindData(u8"missing", model, u8"k"));
    EXPECT_EQ(node->BindingCount(), 0u);
    EXPECT_FALSE(node->BindProperty(u8"Count", [] { return core::Variant(); }));

    model->Set(u8"k", core::Variant::From<core::i32>(4));
    ASSERT_TRUE(node->BindData(u8"count", model, u8"k"));
    EXPECT_EQ(node->BindingCount(), 2u);
    EXPECT_EQ(node->count, 4);
    model->Set(u8"k", core::Variant::From<core::i32>(9));
    EXPECT_EQ(node->count, 9);
    // The back direction wrote the same value: nothing changed in the model.
    core::f64 number = 0.0;
    ASSERT_TRUE(detail::NumberOf(model->Peek(u8"k"), number));
    EXPECT_EQ(number, 9.0);
    // Neither an empty value nor what the setter reads moves the property.
    int const writes = node->writes;
    node->side.Set(1);
    model->Set(u8"k", core::Variant());
    EXPECT_EQ(node->writes, writes);
    EXPECT_EQ(node->count, 9);
    // Binding again replaces both directions.
    ASSERT_TRUE(node->BindData(u8"count", model, u8"k"));
    EXPECT_EQ(node->BindingCount(), 2u);
}

// ---- Against a plain model of the rules ----

// What an effect body does, written once for both sides: reads decide what it
// subscribes to, and some values make it write, destroy or create readers.
struct ScriptedWorld
{
    std::function<int(int)> read;
    std::function<void(int, int)> write;
    std::function<bool(int)> alive;
    std::function<void(int)> destroy;
    std::function<void()> create;
    std::function<int()> count;
    // Only the nesting script below uses these.
    std::function<void()> drain;
    std::function<void(int)> run;
};

constexpr int kScriptedProperties = 5;
constexpr int kScriptedEffects = 24;
constexpr int kScriptedMaxEffects = 40;

// Effects that write or create may be running while another body acts, so
// they are never destroyed.
bool MayBeDestroyed(int k)
{
    return k % 4 != 0 && !(k < kScriptedEffects && k % 9 == 2);
}

void RunScript(int k, ScriptedWorld& world, std::vector<int>& log)
{
    int const a = world.read(k % kScriptedProperties);
    log.push_back(k * 100 + a);
    if (a % 2 == 1)
        log.push_back(k * 100 + 50 + world.read((k * 3 + 1) % kScriptedProperties));
    if (k >= kScriptedEffects)
        return;
    if (k % 4 == 0 && a < 5)
        world.write((k + 2) % kScriptedProperties, a + 1);
    if (k % 6 == 1 && a == 2)
    {
        int const target = (k * 7 + 3) % world.count();
        if (target != k && MayBeDestroyed(target) && world.alive(target))
            world.destroy(target);
    }
    if (k % 9 == 2 && a == 4 && world.count() < kScriptedMaxEffects)
        world.create();
}

using Script = void (*)(int k, ScriptedWorld& world, std::vector<int>& log);

// Bodies that drain the scheduler they queue in, run other effects (or one
// running further up, or themselves) directly, and write what they read: a
// drain must never start an effect that runs, and a direct run takes an
// effect out of the queue.
void RunNestingScript(int k, ScriptedWorld& world, std::vector<int>& log)
{
    int const a = world.read(k % kScriptedProperties);
    log.push_back(k * 100 + a);
    if (a % 2 == 1)
        log.push_back(k * 100 + 50 + world.read((k * 3 + 1) % kScriptedProperties));
    if (k % 4 == 0 && a < 5)
        world.write((k + 2) % kScriptedProperties, a + 1);
    if (k % 6 == 5 && a < 3)
        world.write(k % kScriptedProperties, a + 1);
    if (k % 5 == 1 && a >= 2)
        world.drain();
    if (int const target = (k * 5 + 2) % world.count(); k % 7 == 3 && a != 1 && world.alive(target))
        world.run(target);
    if (k % 9 == 4 && a == 2)
        world.run(k);
}

// Every effect re-subscribes at the end of each list it reads, in read order;
// a change invalidates a copy of its list in order, skipping readers that left
// meanwhile; an invalidated effect queues once, or re-runs at once without a
// scheduler; a drain runs the queue in passes.
class ReactiveModel
{
public:
    struct Reader
    {
        bool alive = true;
        bool scheduled = true;
        bool queued = false;
        bool running = false;
        bool rerun = false;
        u32 runs = 0;
        std::vector<int> sources;
    };

    ReactiveModel() : values(kScriptedProperties, 0), subscribers(kScriptedProperties)
    {
        world.read = [this](int p) { return Read(p); };
        world.write = [this](int p, int v) { Write(p, v); };
        world.alive = [this](int k) { return readers[k].alive; };
        world.destroy = [this](int k) { Destroy(k); };
        world.create = [this] { Create(); };
        world.count = [this] { return static_cast<int>(readers.size()); };
        world.drain = [this] { (void)Drain(); };
        world.run = [this](int k) { RunDirectly(k); };
    }

    void Create()
    {
        int const k = static_cast<int>(readers.size());
        readers.push_back(Reader{});
        readers[k].scheduled = k % 3 != 2;
        Run(k);
    }

    void Write(int p, int v)
    {
        if (values[p] == v)
            return;
        values[p] = v;
        std::vector<int> const copy = subscribers[p];
        for (int k : copy)
        {
            if (std::find(subscribers[p].begin(), subscribers[p].end(), k) != subscribers[p].end())
                Invalidate(k);
        }
    }

    void Destroy(int k)
    {
        LeaveQueue(k);
        readers[k].alive = false;
        Clear(k);
    }

    // A run asked for from outside a drain: the effect leaves its queue first.
    void RunDirectly(int k)
    {
        LeaveQueue(k);
        Run(k);
    }

    u32 Drain()
    {
        u32 runs = 0;
        for (u32 pass = 0; pass < 16 && !pending.empty(); ++pass)
        {
            draining = pending;
            pending.clear();
            for (usize i = 0; i < draining.size(); ++i)
            {
                int const k = draining[i];
                if (k < 0 || !readers[k].queued)
                    continue;
                Run(k);
                ++runs;
            }
            draining.clear();
        }
        return runs;
    }

    ScriptedWorld world;
    std::vector<int> values;
    std::vector<std::vector<int>> subscribers;
    std::vector<Reader> readers;
    std::vector<int> pending;
    std::vector<int> draining;
    std::vector<int> log;
    Script script = RunScript;

private:
    int Read(int p)
    {
        if (current >= 0)
        {
            std::vector<int>& sources = readers[current].sources;
            if (std::find(sources.begin(), sources.end(), p) == sources.end())
            {
                sources.push_back(p);
                subscribers[p].push_back(current);
            }
        }
        return values[p];
    }

    void LeaveQueue(int k)
    {
        if (!readers[k].queued)
            return;
        auto it = std::find(pending.begin(), pending.end(), k);
        if (it != pending.end())
            pending.erase(it);
        for (int& entry : draining)
        {
            if (entry == k)
                entry = -1;
        }
    }

    void Clear(int k)
    {
        for (int p : readers[k].sources)
            subscribers[p].erase(std::find(subscribers[p].begin(), subscribers[p].end(), k));
        readers[k].sources.clear();
    }

    void Invalidate(int k)
    {
        Reader& reader = readers[k];
        if (reader.running)
            reader.rerun = true;
        else if (reader.queued)
            return;
        else if (reader.scheduled)
        {
            reader.queued = true;
            pending.push_back(k);
        }
        else
            Run(k);
    }

    void Run(int k)
    {
        readers[k].queued = false;
        if (readers[k].running)
        {
            readers[k].rerun = true;
            return;
        }
        readers[k].running = true;
        readers[k].rerun = false;
        ++readers[k].runs;
        Evaluate(k);
        for (u32 evaluations = 1; readers[k].rerun && evaluations < 16; ++evaluations)
        {
            readers[k].rerun = false;
            ++readers[k].runs;
            Evaluate(k);
        }
        readers[k].running = false;
    }

    void Evaluate(int k)
    {
        Clear(k);
        int const saved = current;
        current = k;
        script(k, world, log);
        current = saved;
    }

    int current = -1;
};

// The scheduler, the properties and every live effect as the model has them.
void ExpectTheModelsState(ReactiveModel const& model, EffectScheduler const& scheduler,
                          std::vector<std::unique_ptr<Property<int>>> const& properties,
                          std::vector<std::unique_ptr<Effect>> const& effects, u32 seed)
{
    ASSERT_EQ(effects.size(), model.readers.size());
    EXPECT_EQ(scheduler.HasPending(), !model.pending.empty());
    for (int p = 0; p < kScriptedProperties; ++p)
    {
        EXPECT_EQ(properties[p]->Peek(), model.values[p]);
        EXPECT_EQ(properties[p]->GetObservable().ObserverCount(), model.subscribers[p].size());
    }
    for (usize k = 0; k < effects.size(); ++k)
    {
        ASSERT_EQ(effects[k] != nullptr, model.readers[k].alive) << "seed " << seed << " effect " << k;
        if (effects[k] == nullptr)
            continue;
        EXPECT_EQ(effects[k]->RunCount(), model.readers[k].runs) << "seed " << seed << " effect " << k;
        EXPECT_EQ(effects[k]->IsQueued(), model.readers[k].queued) << "seed " << seed << " effect " << k;
        EXPECT_EQ(effects[k]->SourceCount(), model.readers[k].sources.size());
    }
}

TEST(ReactiveAgainstModel, SeededSequencesRunTheSameReadersInTheSameOrder)
{
    for (u32 seed = 1; seed <= 60; ++seed)
    {
        ReactiveModel model;
        EffectScheduler scheduler;
        std::vector<std::unique_ptr<Property<int>>> properties;
        for (int p = 0; p < kScriptedProperties; ++p)
            properties.push_back(std::make_unique<Property<int>>(0));
        std::vector<std::unique_ptr<Effect>> effects;
        std::vector<int> log;
        ScriptedWorld world;
        world.read = [&](int p) { return properties[p]->Get(); };
        world.write = [&](int p, int v) { properties[p]->Set(v); };
        world.alive = [&](int k) { return effects[k] != nullptr; };
        world.destroy = [&](int k) { effects[k] = nullptr; };
        world.count = [&] { return static_cast<int>(effects.size()); };
        world.create = [&] {
            int const k = static_cast<int>(effects.size());
            // The slot exists before the body first runs, so that the body
            // sees the count the model sees.
            effects.emplace_back();
            bool const scheduled = k % 3 != 2;
            effects[k] = std::make_unique<Effect>(
                [&, k] { RunScript(k, world, log); },
                [&, scheduled]() -> EffectScheduler* { return scheduled ? &scheduler : nullptr; });
        };

        u32 state = seed * 2654435761u;
        auto next = [&](u32 bound) {
            state = state * 1664525u + 1013904223u;
            return (state >> 8) % bound;
        };
        for (int k = 0; k < kScriptedEffects; ++k)
        {
            world.create();
            model.Create();
        }
        for (int step = 0; step < 200; ++step)
        {
            u32 const what = next(10);
            if (what < 6)
            {
                int const p = static_cast<int>(next(kScriptedProperties));
                int const v = static_cast<int>(next(6));
                properties[p]->Set(v);
                model.Write(p, v);
            }
            else if (what < 8)
            {
                EXPECT_EQ(scheduler.Drain(), model.Drain()) << "seed " << seed << " step " << step;
            }
            else if (what < 9)
            {
                int const k = static_cast<int>(next(static_cast<u32>(effects.size())));
                if (effects[k] != nullptr)
                {
                    effects[k] = nullptr;
                    model.Destroy(k);
                }
            }
            else if (effects.size() < kScriptedMaxEffects)
            {
                world.create();
                model.Create();
            }
            ASSERT_EQ(log, model.log) << "seed " << seed << " step " << step;
            ExpectTheModelsState(model, scheduler, properties, effects, seed);
        }
    }
}

TEST(ReactiveAgainstModel, BodiesThatDrainAndRunOthersMatchThePlainModel)
{
    for (u32 seed = 1; seed <= 60; ++seed)
    {
        ReactiveModel model;
        model.script = RunNestingScript;
        EffectScheduler scheduler;
        std::vector<std::unique_ptr<Property<int>>> properties;
        for (int p = 0; p < kScriptedProperties; ++p)
            properties.push_back(std::make_unique<Property<int>>(0));
        std::vector<std::unique_ptr<Effect>> effects;
        std::vector<int> log;
        ScriptedWorld world;
        world.read = [&](int p) { return properties[p]->Get(); };
        world.write = [&](int p, int v) { properties[p]->Set(v); };
        world.alive = [&](int k) { return effects[k] != nullptr; };
        world.count = [&] { return static_cast<int>(effects.size()); };
        world.drain = [&] { (void)scheduler.Drain(); };
        world.run = [&](int k) { effects[k]->Run(); };
        for (int k = 0; k < kScriptedEffects; ++k)
        {
            effects.emplace_back();
            bool const scheduled = k % 3 != 2;
            effects[k] = std::make_unique<Effect>(
                [&, k] { RunNestingScript(k, world, log); },
                [&, scheduled]() -> EffectScheduler* { return scheduled ? &scheduler : nullptr; });
            model.Create();
        }

        u32 state = seed * 3266489917u + 11u;
        auto next = [&](u32 bound) {
            state = state * 1664525u + 1013904223u;
            return (state >> 8) % bound;
        };
        for (int step = 0; step < 200; ++step)
        {
            u32 const what = next(10);
            if (what < 5)
            {
                int const p = static_cast<int>(next(kScriptedProperties));
                int const v = static_cast<int>(next(6));
                properties[p]->Set(v);
                model.Write(p, v);
            }
            else if (what < 8)
            {
                EXPECT_EQ(scheduler.Drain(), model.Drain()) << "seed " << seed << " step " << step;
            }
            else
            {
                // A direct run, of an effect that may be queued.
                int const k = static_cast<int>(next(kScriptedEffects));
                effects[k]->Run();
                model.world.run(k);
            }
            ASSERT_EQ(log, model.log) << "seed " << seed << " step " << step;
            ExpectTheModelsState(model, scheduler, properties, effects, seed);
        }
        // What is still queued runs as the model runs it.
        for (int round = 0; round < 64 && scheduler.HasPending(); ++round)
            EXPECT_EQ(scheduler.Drain(), model.Drain());
        ASSERT_FALSE(scheduler.HasPending());
        EXPECT_EQ(log, model.log);
    }
}

// ---- Data-model keys read through schedulers that come and go ----

// Effect k queues in scheduler k % 2 while it exists and runs at once when it
// does not; every third one never has a scheduler. Keys are created by any
// read or write; writes equal as numbers are quiet.
class SchedulersModel
{
public:
    static constexpr int kSlots = 2;

    struct Reader
    {
        bool alive = true;
        int queuedIn = -1;
        bool running = false;
        bool rerun = false;
        u32 runs = 0;
        std::vector<int> sources;
    };
    struct Key
    {
        bool exists = false;
        bool hasValue = false;
        double value = 0.0;
        std::vector<int> subscribers;
    };

    SchedulersModel() : keys(kScriptedProperties)
    {
        present.fill(true);
        world.read = [this](int p) { return Read(p); };
        world.write = [this](int p, int v) { Write(p, v); };
        world.alive = [this](int k) { return readers[k].alive; };
        world.destroy = [this](int k) { Destroy(k); };
        world.create = [this] { Create(); };
        world.count = [this] { return static_cast<int>(readers.size()); };
    }

    static int SlotOf(int k) { return k % 3 == 2 ? -1 : k % 2; }

    void Create()
    {
        readers.push_back(Reader{});
        Run(static_cast<int>(readers.size()) - 1);
    }

    void Write(int p, double v)
    {
        Key& key = keys[p];
        key.exists = true;
        if (key.hasValue && key.value == v)
            return;
        key.value = v;
        key.hasValue = true;
        std::vector<int> const copy = key.subscribers;
        for (int k : copy)
        {
            if (std::find(key.subscribers.begin(), key.subscribers.end(), k) != key.subscribers.end())
                Invalidate(k);
        }
    }

    int Read(int p)
    {
        Key& key = keys[p];
        key.exists = true;
        if (current >= 0)
        {
            std::vector<int>& sources = readers[current].sources;
            if (std::find(sources.begin(), sources.end(), p) == sources.end())
            {
                sources.push_back(p);
                key.subscribers.push_back(current);
            }
        }
        return key.hasValue ? static_cast<int>(key.value) : 0;
    }

    void Destroy(int k)
    {
        Reader& reader = readers[k];
        if (reader.queuedIn >= 0)
        {
            std::vector<int>& queue = pending[reader.queuedIn];
            auto it = std::find(queue.begin(), queue.end(), k);
            if (it != queue.end())
                queue.erase(it);
            for (int& entry : draining[reader.queuedIn])
            {
                if (entry == k)
                    entry = -1;
            }
        }
        reader.alive = false;
        Clear(k);
    }

    // What is queued there is forgotten and queues anew later.
    void DropScheduler(int slot)
    {
        for (int k : pending[slot])
            readers[k].queuedIn = -1;
        pending[slot].clear();
        present[slot] = false;
    }

    u32 Drain(int slot)
    {
        u32 runs = 0;
        for (u32 pass = 0; pass < 16 && !pending[slot].empty(); ++pass)
        {
            draining[slot] = pending[slot];
            pending[slot].clear();
            for (usize i = 0; i < draining[slot].size(); ++i)
            {
                int const k = draining[slot][i];
                if (k < 0 || readers[k].queuedIn != slot)
                    continue;
                Run(k);
                ++runs;
            }
            draining[slot].clear();
        }
        return runs;
    }

    ScriptedWorld world;
    std::vector<Key> keys;
    std::vector<Reader> readers;
    std::array<bool, kSlots> present{};
    std::array<std::vector<int>, kSlots> pending;
    std::array<std::vector<int>, kSlots> draining;
    std::vector<int> log;

private:
    void Clear(int k)
    {
        for (int p : readers[k].sources)
        {
            std::vector<int>& subscribers = keys[p].subscribers;
            subscribers.erase(std::find(subscribers.begin(), subscribers.end(), k));
        }
        readers[k].sources.clear();
    }

    void Invalidate(int k)
    {
        Reader& reader = readers[k];
        if (reader.running)
        {
            reader.rerun = true;
            return;
        }
        if (reader.queuedIn >= 0)
            return;
        int const slot = SlotOf(k);
        if (slot >= 0 && present[slot])
        {
            reader.queuedIn = slot;
            pending[slot].push_back(k);
        }
        else
        {
            Run(k);
        }
    }

    void Run(int k)
    {
        readers[k].queuedIn = -1;
        if (readers[k].running)
        {
            readers[k].rerun = true;
            return;
        }
        readers[k].running = true;
        readers[k].rerun = false;
        ++readers[k].runs;
        Evaluate(k);
        for (u32 evaluations = 1; readers[k].rerun && evaluations < 16; ++evaluations)
        {
            readers[k].rerun = false;
            ++readers[k].runs;
            Evaluate(k);
        }
        readers[k].running = false;
    }

    void Evaluate(int k)
    {
        Clear(k);
        int const saved = current;
        current = k;
        RunScript(k, world, log);
        current = saved;
    }

    int current = -1;
};

TEST(ReactiveAgainstModel, DataModelKeysThroughSchedulersThatComeAndGo)
{
    // Names of every length class the key comparison tells apart.
    core::StringView const names[kScriptedProperties] = {u8"a", u8"hp", u8"score", u8"velocity",
                                                         u8"a_key_longer_than_sixteen"};
    for (u32 seed = 1; seed <= 80; ++seed)
    {
        SchedulersModel model;
        // Declared before the effects, so that the effects go first.
        auto data = core::MakeRef<DataModel>(core::DefaultAllocator());
        std::array<std::unique_ptr<EffectScheduler>, SchedulersModel::kSlots> schedulers;
        for (auto& scheduler : schedulers)
            scheduler = std::make_unique<EffectScheduler>();
        std::vector<std::unique_ptr<Effect>> effects;
        std::vector<int> log;
        ScriptedWorld world;
        world.read = [&](int p) {
            core::f64 number = 0.0;
            detail::NumberOf(data->Get(names[p]), number);
            return static_cast<int>(number);
        };
        world.write = [&](int p, int v) { data->Set(names[p], core::Variant::From<i32>(v)); };
        world.alive = [&](int k) { return effects[k] != nullptr; };
        world.destroy = [&](int k) { effects[k] = nullptr; };
        world.count = [&] { return static_cast<int>(effects.size()); };
        world.create = [&] {
            int const k = static_cast<int>(effects.size());
            effects.emplace_back();
            int const slot = SchedulersModel::SlotOf(k);
            effects[k] = std::make_unique<Effect>([&, k] { RunScript(k, world, log); },
                                                  [&, slot]() -> EffectScheduler* {
                                                      return slot >= 0 ? schedulers[slot].get() : nullptr;
                                                  });
        };

        u32 state = seed * 2246822519u + 7u;
        auto next = [&](u32 bound) {
            state = state * 1664525u + 1013904223u;
            return (state >> 8) % bound;
        };
        for (int k = 0; k < kScriptedEffects; ++k)
        {
            world.create();
            model.Create();
        }
        for (int step = 0; step < 240; ++step)
        {
            u32 const what = next(16);
            int const p = static_cast<int>(next(kScriptedProperties));
            int const slot = static_cast<int>(next(SchedulersModel::kSlots));
            if (what < 6)
            {
                int const v = static_cast<int>(next(6));
                // A double equal to the stored whole number is no change.
                if (what == 5)
                    data->Set(names[p], core::Variant::From<core::f64>(v));
                else
                    data->Set(names[p], core::Variant::From<i32>(v));
                model.Write(p, v);
            }
            else if (what < 9)
            {
                if (schedulers[slot] != nullptr)
                {
                    EXPECT_EQ(schedulers[slot]->Drain(), model.Drain(slot)) << "seed " << seed << " step " << step;
                }
            }
            else if (what < 10)
            {
                // An untracked read creates the key and subscribes nobody.
                (void)world.read(p);
                (void)model.world.read(p);
            }
            else if (what < 11)
            {
                int const k = static_cast<int>(next(static_cast<u32>(effects.size())));
                if (effects[k] != nullptr)
                {
                    effects[k] = nullptr;
                    model.Destroy(k);
                }
            }
            else if (what < 12)
            {
                if (effects.size() < kScriptedMaxEffects)
                {
                    world.create();
                    model.Create();
                }
            }
            else if (what < 14)
            {
                if (schedulers[slot] != nullptr)
                {
                    schedulers[slot] = nullptr;
                    model.DropScheduler(slot);
                }
            }
            else if (schedulers[slot] == nullptr)
            {
                schedulers[slot] = std::make_unique<EffectScheduler>();
                model.present[slot] = true;
            }
            ASSERT_EQ(log, model.log) << "seed " << seed << " step " << step;
            ASSERT_EQ(effects.size(), model.readers.size());
            usize existing = 0;
            for (int q = 0; q < kScriptedProperties; ++q)
            {
                SchedulersModel::Key const& key = model.keys[q];
                EXPECT_EQ(data->Has(names[q]), key.hasValue) << "seed " << seed << " step " << step << " key " << q;
                if (!key.exists)
                    continue;
                ++existing;
                core::f64 number = -1.0;
                EXPECT_EQ(detail::NumberOf(data->Peek(names[q]), number), key.hasValue);
                if (key.hasValue)
                {
                    EXPECT_EQ(number, key.value);
                }
                EXPECT_EQ(data->EntryFor(names[q]).observers->ObserverCount(), key.subscribers.size())
                    << "seed " << seed << " step " << step << " key " << q;
            }
            EXPECT_EQ(data->EntryCount(), existing);
            for (int s = 0; s < SchedulersModel::kSlots; ++s)
            {
                ASSERT_EQ(schedulers[s] != nullptr, model.present[s]);
                if (schedulers[s] != nullptr)
                {
                    EXPECT_EQ(schedulers[s]->HasPending(), !model.pending[s].empty());
                }
            }
            for (usize k = 0; k < effects.size(); ++k)
            {
                ASSERT_EQ(effects[k] != nullptr, model.readers[k].alive) << "seed " << seed << " effect " << k;
                if (effects[k] == nullptr)
                    continue;
                EXPECT_EQ(effects[k]->RunCount(), model.readers[k].runs) << "seed " << seed << " effect " << k;
                EXPECT_EQ(effects[k]->IsQueued(), model.readers[k].queuedIn >= 0);
                EXPECT_EQ(effects[k]->SourceCount(), model.readers[k].sources.size());
            }
        }
    }
}

// Keyed bindings against a plain list of what the node should own: a key and
// direction bound again end the binding that held them and only that one;
// plain effects, the other direction and other keys stay. Property bindings
// key on their property, so BindFor with that key replaces them too.
TEST(NodeBindings, KeyedReplacementMatchesAPlainListOfBindings)
{
    struct Ender
    {
        std::vector<int>* ended;
        int id;
        Ender(std::vector<int>* e, int i) : ended(e), id(i) {}
        Ender(Ender&& other) noexcept : ended(std::exchange(other.ended, nullptr)), id(other.id) {}
        Ender(Ender const&) = delete;
        ~Ender()
        {
            if (ended != nullptr)
                ended->push_back(id);
        }
    };
    struct Held
    {
        int id;
        bool keyed;
        void const* key;
        bool back;
        // A property binding of the count from the source.
        bool follows = false;
    };
    core::RefPtr<Node> node = core::MakeRef<BoundNode>(core::DefaultAllocator());
    core::PropertyInfo const* const count = Node::FindReflectedProperty(node->GetType(), u8"count");
    ASSERT_NE(count, nullptr);
    int keys[3] = {};
    void const* const keyOf[4] = {&keys[0], &keys[1], &keys[2], count};

    std::vector<int> ended;
    std::vector<int> expectedEnded;
    std::vector<Held> expected;
    Property<int> source(1);
    core::u32 state = 12345u;
    auto next = [&state](core::u32 bound)
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    };
    for (int id = 0; id < 400; ++id)
    {
        SCOPED_TRACE(id);
        core::u32 const op = next(16);
        if (op == 0)
        {
            node->ClearBindings();
            for (Held const& held : expected)
                expectedEnded.push_back(held.id);
            expected.clear();
        }
        else if (op < 3)
        {
            node->Bind([guard = Ender(&ended, id)] {});
            expected.push_back({id, false, nullptr, false});
        }
        else
        {
            void const* const key = keyOf[next(4)];
            // Through the property itself now and then: its bindings sit in
            // blocks of their own kind.
            bool const viaProperty = key == count && next(2) == 0;
            bool const back = next(2) == 0;
            for (usize i = 0; i < expected.size(); ++i)
            {
                if (expected[i].keyed && expected[i].key == key && expected[i].back == back)
                {
                    expectedEnded.push_back(expected[i].id);
                    expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(i));
                    break;
                }
            }
            if (viaProperty && !back)
                ASSERT_TRUE(node->BindProperty(u8"count", [&source, guard = Ender(&ended, id)]
                                               { return core::Variant::From<core::i32>(source.Get()); }));
            else if (viaProperty)
                ASSERT_TRUE(node->BindPropertyBack(u8"count", [guard = Ender(&ended, id)](core::Variant const&) {}));
            else
                node->BindFor(key, back, [guard = Ender(&ended, id)] {});
            expected.push_back({id, true, key, back, viaProperty && !back});
        }
        ASSERT_EQ(node->BindingCount(), expected.size());
        ASSERT_EQ(ended, expectedEnded);
        // Each body runs where it was put, in the node's own room or in a
        // block of its own, whatever came and went before it.
        source.Set(id + 1000);
        if (std::any_of(expected.begin(), expected.end(), [](Held const& held) { return held.follows; }))
            ASSERT_EQ(static_cast<BoundNode&>(*node).count, id + 1000);
    }
    node = nullptr;
    for (Held const& held : expected)
        expectedEnded.push_back(held.id);
    std::vector<int> sortedEnded = ended;
    std::vector<int> sortedExpected = expectedEnded;
    std::sort(sortedEnded.begin(), sortedEnded.end());
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(sortedEnded, sortedExpected);
}

} // namespace
} // namespace foundation::gui
