// Effects, their scheduler, property bindings and the mutation queue.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Nodes/DataModel.h"
#include "Foundation/Gui/Nodes/MutationQueue.h"
#include "Foundation/Gui/Nodes/Node.h"
#include "Foundation/Gui/Nodes/Reactive.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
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

} // namespace
} // namespace foundation::gui
