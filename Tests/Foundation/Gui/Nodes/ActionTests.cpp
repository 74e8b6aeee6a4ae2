// The action manager's frame walk and tick actions.
#include "Foundation/Gui/Nodes/ActionManager.h"
#include "Foundation/Gui/Nodes/Actions.h"
#include "Foundation/Gui/Nodes/Node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace foundation::gui
{
namespace
{

// Checks how an action manager walks its actions during one frame: which ones step, in what order,
// with how much elapsed time, and when they finish, call back and leave. The first tests drive a
// manager directly, with lambdas that record into local variables and return true to go on or
// false to finish. The later scenarios share a stage holding a root, two child nodes, a scale map
// and a text log, and compare that log and the remaining action count after each frame. One frame
// is 16'000'000 units, which the scenario logs divide by 1'000'000 and print as 16.
constexpr core::Duration kFrame = 16'000'000;

// Supplies the two things an action needs from the tree above its node: a manager to run in, and a
// table through which a target can be found dead. A child has to be added to this root before
// RunAction is called on it, or the action reaches no manager.
class ActionRoot : public Node
{
public:
    ActionRoot() : table(core::MakeRef<ElementTable>(core::DefaultAllocator())) {}
    ActionManager* GetActionManager() override { return &manager; }
    ElementTable* GetElementTable() override { return table.Get(); }

    // Declared before the manager, so it is destroyed after it; members go in reverse order.
    core::RefPtr<ElementTable> table;
    ActionManager manager;
};

// A tick action that records what it was given.
core::RefPtr<TickAction> Recording(std::vector<core::Duration>& got, bool keepGoing = true)
{
    // The vector is captured by reference and must outlive the action, while keepGoing is copied.
    // The returned value is what tells the action to go on or finish.
    return core::MakeRef<TickAction>(core::DefaultAllocator(), [&got, keepGoing](core::Duration d) {
        got.push_back(d);
        return keepGoing;
    });
}

// Zero, negative and NaN scales must all skip the step entirely, rather than step with a zero or
// odd duration; hence the empty expected lists. A scale of 0.5 turns 16'000'000 into 8'000'000.
TEST(ActionManagerUpdate, TimeScalesPauseOrStretchTheFrame)
{
    struct Row
    {
        float scale;
        std::vector<core::Duration> expected;
    };
    std::vector<Row> const rows = {
        {1.0f, {kFrame}},
        {0.5f, {kFrame / 2}},
        {0.0f, {}},
        {-1.0f, {}},
        {std::numeric_limits<float>::quiet_NaN(), {}},
    };
    for (Row const& row : rows)
    {
        // A new root for each row, so no action from an earlier scale is counted here.
        auto root = core::MakeRef<ActionRoot>(core::DefaultAllocator());
        std::vector<core::Duration> got;
        std::vector<core::Duration> free;
        // RunAction makes the root this action's target, so the scale below applies to it; the
        // next action is added straight to the manager and has no target to ask about.
        root->RunAction(Recording(got));
        root->manager.AddAction(Recording(free));
        root->manager.Update(kFrame, [&](Node&) { return row.scale; });
        EXPECT_EQ(got, row.expected) << row.scale;
        // A target-less action always gets the frame unscaled.
        EXPECT_EQ(free, std::vector<core::Duration>{kFrame}) << row.scale;
        // A paused action stays in the manager, so the count is 2 even for the rows where it did
        // not step.
        EXPECT_EQ(root->manager.Count(), 2u);
    }
}

TEST(ActionManagerUpdate, ActionsAddedDuringTheWalkRunThatFrame)
{
    ActionManager manager;
    std::vector<core::Duration> got;
    bool added = false;
    manager.AddAction(core::MakeRef<TickAction>(core::DefaultAllocator(), [&](core::Duration) {
        // Guards against adding a second recorder, so the counts below describe exactly one
        // addition.
        if (!added)
            manager.AddAction(Recording(got));
        added = true;
        // The adding action finishes in the same step, which leaves the recorder as the one action
        // counted at the end.
        return false;
    }));
    manager.Update(kFrame, nullptr);
    EXPECT_EQ(got.size(), 1u);
    EXPECT_EQ(manager.Count(), 1u);
}

TEST(ActionManagerUpdate, FinishedTicksFireDoneOnceAndLeaveAtOnce)
{
    ActionManager manager;
    std::vector<core::Duration> got;
    // With keepGoing false the action finishes on its first step.
    auto action = Recording(got, false);
    int done = 0;
    action->SetOnDone([&](Action&) { ++done; });
    manager.AddAction(action);
    manager.Update(kFrame, nullptr);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(manager.IsEmpty());
    EXPECT_TRUE(action->IsDone());
    EXPECT_FLOAT_EQ(action->GetCurrentProgress(), 1.0f);
    // Updating a finished action directly, outside the manager, must not call back a second time.
    action->Update(kFrame);
    EXPECT_EQ(done, 1);
    // Start makes it run again when re-added; Stop ends it without done.
    manager.AddAction(action);
    // Adding the action started it again, which cleared the done state left by the first run.
    EXPECT_FALSE(action->IsDone());
    action->Stop();
    // The stopped action is still in the manager until this walk finds it done and drops it; done
    // stays at 1 from the first run.
    manager.Update(kFrame, nullptr);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(manager.IsEmpty());
}

TEST(ActionManagerUpdate, ADeadTargetsActionLeavesWithoutItsDoneCallback)
{
    auto root = core::MakeRef<ActionRoot>(core::DefaultAllocator());
    auto node = core::MakeRef<Node>(core::DefaultAllocator());
    // The node must be in the tree before RunAction, which finds the manager through the root.
    root->AddChild(node.Get());
    std::vector<core::Duration> got;
    auto action = Recording(got);
    int done = 0;
    action->SetOnDone([&](Action&) { ++done; });
    node->RunAction(action);
    EXPECT_EQ(action->ResolveTarget(), node.Get());
    // The tree and the local variable each hold a reference, so both must let go before the node
    // dies.
    root->RemoveChild(node.Get());
    node = nullptr;
    // The target is looked up again on each call and now yields null instead of a dangling
    // pointer.
    EXPECT_EQ(action->ResolveTarget(), nullptr);
    root->manager.Update(kFrame, nullptr);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(root->manager.IsEmpty());

    // Without a manager the action is dropped.
    auto loose = core::MakeRef<Node>(core::DefaultAllocator());
    auto dropped = Recording(got);
    loose->RunAction(dropped);
    // The target is set even though no manager was found to take the action.
    EXPECT_EQ(dropped->GetTarget(), loose.Get());
    // One reference, the local one, shows that nothing else kept the action.
    EXPECT_EQ(dropped->RefCount(), 1u);
}

TEST(ActionManagerUpdate, TagsAndTargetRemoval)
{
    ActionManager manager;
    std::vector<core::Duration> got;
    auto tagged = Recording(got);
    tagged->SetTag(7);
    auto untagged = Recording(got);
    manager.AddAction(tagged);
    manager.AddAction(untagged);
    // An action that was given no tag answers to tag 0.
    EXPECT_EQ(manager.GetActionByTag(0), untagged.Get());
    EXPECT_EQ(manager.GetActionByTag(7), tagged.Get());
    EXPECT_EQ(manager.GetActionByTag(8), nullptr);
    auto node = core::MakeRef<Node>(core::DefaultAllocator());
    // The result says whether anything was removed; no action targets this node yet.
    EXPECT_FALSE(manager.RemoveAllActionsFromTarget(node.Get()));
    // The target is set after the action was added, so removal has to compare current targets, not
    // those at the time of adding.
    tagged->SetTarget(node.Get());
    EXPECT_TRUE(manager.RemoveAllActionsFromTarget(node.Get()));
    EXPECT_EQ(manager.Count(), 1u);
}

// Invalidates its target every update; may promise not to move it.
class StillAction final : public TickAction
{
public:
    // The target is kept as a raw pointer inside the step function, so the node must outlive the
    // action's updates.
    StillAction(Node* target, bool canMove)
        : TickAction([target](core::Duration) {
              target->Invalidate();
              return true;
          }),
          m_canMove(canMove)
    {
    }
    bool CanMoveTarget() const override { return m_canMove; }

private:
    bool m_canMove;
};

// Claims that a frame was already drawn, so that a child which was not drawn in it counts as out
// of view.
class DrawnRoot : public ActionRoot
{
public:
    u32 GetLastDrawnFrame() const override { return 5; }
};

TEST(ActionManagerUpdate, ActionsThatNeverMoveACulledTargetInvalidateQuietly)
{
    for (bool canMove : {false, true})
    {
        auto root = core::MakeRef<DrawnRoot>(core::DefaultAllocator());
        auto node = core::MakeRef<Node>(core::DefaultAllocator());
        root->AddChild(node.Get());
        // The node was not drawn in the root's last frame.
        ASSERT_TRUE(node->WasOutOfView());
        node->RunAction(core::MakeRef<StillAction>(core::DefaultAllocator(), node.Get(), canMove));
        // Adding the child and running the action may have marked the root, so the mark is cleared
        // just before the update being measured.
        root->ClearNeedsRedraw();
        root->manager.Update(kFrame, nullptr);
        EXPECT_TRUE(node->NeedsRedraw()) << canMove;
        // The node is marked in both cases, but the mark reaches the root only if the action may
        // move its target: a culled node that stays put cannot change the picture, while one that
        // moves may come into view.
        EXPECT_EQ(root->NeedsRedraw(), canMove) << canMove;
    }
}

TEST(ActionManagerUpdate, CallbacksThatRemoveActionsKeepTheWalkSound)
{
    // A done callback that removes every action of its target, this one
    // included, and one that clears the manager; each action after them
    // still gets its update exactly once when it is left.
    struct Row
    {
        char const* what;
        bool clear;
        std::vector<int> expected;
    };
    // Action 1 finishes and its callback removes 0 and 1, or everything. In the first row 2 and 3
    // still run and remain, giving a count of 2; in the second the walk ends after 1 with nothing
    // left.
    std::vector<Row> const rows = {
        {"remove from target", false, {0, 1, 2, 3}},
        {"clear", true, {0, 1}},
    };
    for (Row const& row : rows)
    {
        ActionManager manager;
        auto node = core::MakeRef<Node>(core::DefaultAllocator());
        std::vector<int> order;
        // Holds a reference to each action, so removal from the manager does not destroy them
        // here; the next test covers the case where it does.
        std::vector<core::RefPtr<TickAction>> actions;
        for (int k = 0; k < 4; ++k)
        {
            bool const finishes = k == 1;
            actions.push_back(core::MakeRef<TickAction>(core::DefaultAllocator(), [&order, k, finishes](core::Duration) {
                order.push_back(k);
                return !finishes;
            }));
        }
        // Actions 0 and 1 share the node while 2 and 3 have no target, so removal by target takes
        // one action before the walk's position and the current one.
        actions[0]->SetTarget(node.Get());
        actions[1]->SetTarget(node.Get());
        bool const clear = row.clear;
        actions[1]->SetOnDone([&manager, &node, clear](Action&) {
            if (clear)
                manager.Clear();
            else
                manager.RemoveAllActionsFromTarget(node.Get());
        });
        // Targets without an element handle resolve to their raw pointer.
        for (auto& action : actions)
            manager.AddAction(action);
        manager.Update(kFrame, nullptr);
        EXPECT_EQ(order, row.expected) << row.what;
        EXPECT_EQ(manager.Count(), clear ? 0u : 2u) << row.what;
    }
}

TEST(ActionManagerUpdate, AnActionHeldOnlyByTheManagerOutlivesItsOwnRemoval)
{
    // The manager holds the only reference; the step that drops the action
    // still finishes (it marks itself done and calls back), and the action
    // goes when its step ends, before the next one runs.
    struct Row
    {
        char const* what;
        bool clear;
    };
    Row const rows[] = {{"clear", true}, {"remove from target", false}};
    for (Row const& row : rows)
    {
        ActionManager manager;
        auto node = core::MakeRef<Node>(core::DefaultAllocator());
        int destroyed = 0;
        // Stays at -1 if the second action does not run, which tells that case apart from running
        // with a count of 0.
        int destroyedBeforeNext = -1;
        int doneCalls = 0;
        struct Counter
        {
            int* count = nullptr;
            // Runs when the last shared pointer to the counter goes. Copies of the step function
            // share one counter, so copying the function adds nothing to the count.
            ~Counter()
            {
                if (count != nullptr)
                    ++*count;
            }
        };
        auto counter = std::make_shared<Counter>();
        counter->count = &destroyed;
        bool const clear = row.clear;
        auto first = core::MakeRef<TickAction>(core::DefaultAllocator(), [&manager, &node, clear, counter](core::Duration) {
            if (clear)
                manager.Clear();
            else
                manager.RemoveAllActionsFromTarget(node.Get());
            // Reached after the manager has dropped the action; returning false still has to mark
            // it done and call back.
            return false;
        });
        first->SetTarget(node.Get());
        first->SetOnDone([&doneCalls, &destroyed](Action&) {
            ++doneCalls;
            EXPECT_EQ(destroyed, 0) << "still alive while it calls back";
        });
        // Leaves the step function as the counter's one owner, so its destruction signals that the
        // action itself has gone.
        counter.reset();
        // Moved, so no reference stays behind in the test to keep the action alive.
        manager.AddAction(std::move(first));
        // Untargeted, so removal from the node's target leaves it.
        manager.AddAction(core::MakeRef<TickAction>(core::DefaultAllocator(), [&destroyed, &destroyedBeforeNext](core::Duration) {
            destroyedBeforeNext = destroyed;
            return true;
        }));
        manager.Update(kFrame, nullptr);
        EXPECT_EQ(doneCalls, 1) << row.what;
        EXPECT_EQ(destroyed, 1) << row.what;
        // Clearing also removes the second action, so it does not run and -1 remains. Otherwise it
        // runs and must already see the first one destroyed.
        EXPECT_EQ(destroyedBeforeNext, clear ? -1 : 1) << row.what;
        EXPECT_EQ(manager.Count(), clear ? 0u : 1u) << row.what;
    }
}


// ---- Scenarios: what each frame runs, in order, against a written log ----

// Everything a scenario's actions may reach: the manager (through a root
// with an element table, so node targets are weak), nodes it can drop, and
// the time scale per node.
struct Stage
{
    Stage() : root(core::MakeRef<ActionRoot>(core::DefaultAllocator()))
    {
        for (int k = 0; k < 2; ++k)
        {
            nodes.push_back(core::MakeRef<Node>(core::DefaultAllocator()));
            root->AddChild(nodes.back().Get());
        }
    }
    ActionManager& Manager() { return root->manager; }
    // Releases both references to the node, the tree's and the stage's. The slot stays in the
    // vector as null, so the other node keeps its index.
    void DropNode(int k)
    {
        root->RemoveChild(nodes[k].Get());
        nodes[k] = nullptr;
    }
    // Logs "<name> <ms>" on each step; `finishAt` is the step (from 1) that
    // says it is finished, 0 for never; `onStep` runs before it answers.
    core::RefPtr<TickAction> Tick(std::string name, int finishAt = 0, std::function<void(int)> onStep = {})
    {
        // The step function captures the stage by pointer, so the stage must stay in place while
        // its actions run. The step count lives in the function itself and so belongs to this one
        // action.
        auto action = core::MakeRef<TickAction>(
            core::DefaultAllocator(), [this, name, finishAt, onStep, steps = 0](core::Duration d) mutable {
                ++steps;
                // Logged before onStep, so whatever onStep causes, such as a nested frame, appears
                // after this entry.
                log.push_back(name + " " + std::to_string(d / 1'000'000));
                if (onStep)
                    onStep(steps);
                // Steps count from 1, so a finishAt of 0 is not matched. With finishAt 2, step 1
                // returns true and step 2 returns false.
                return steps != finishAt;
            });
        // A scenario that sets its own done callback replaces this one and has to log the done
        // entry itself.
        action->SetOnDone([this, name](Action&) { log.push_back(name + " done"); });
        return action;
    }
    void Frame()
    {
        Manager().Update(kFrame, [this](Node& node) {
            auto const found = scales.find(&node);
            // A node without an entry runs at full speed, so a scenario lists just the nodes it
            // slows or pauses.
            return found != scales.end() ? found->second : 1.0f;
        });
    }

    core::RefPtr<ActionRoot> root;
    std::vector<core::RefPtr<Node>> nodes;
    std::map<Node const*, float> scales;
    std::vector<std::string> log;
};

// Another kind beside tick actions: finishes after two updates, and says
// when it is asked.
class TwoStepAction final : public Action
{
public:
    explicit TwoStepAction(std::vector<std::string>& log) : m_log(log) {}
    void Start() override { m_steps = 0; }
    // Jumps to the finishing count, so IsDone answers true after a stop as it does after two
    // updates.
    void Stop() override { m_steps = 2; }
    void Update(core::Duration elapsed) override
    {
        ++m_steps;
        m_log.push_back("two " + std::to_string(elapsed / 1'000'000));
    }
    bool IsDone() override
    {
        // Logging the question itself lets a scenario check when the manager asks, not just what
        // it does with the answer.
        m_log.push_back("two asked");
        return m_steps >= 2;
    }
    float GetCurrentProgress() override { return static_cast<float>(m_steps) / 2.0f; }
    core::Duration GetTotalTime() override { return 2 * kFrame; }

private:
    std::vector<std::string>& m_log;
    int m_steps = 0;
};

// Another kind whose answer to IsDone drops every action of its target,
// itself included, before it says it is done.
class LeavingAction final : public Action
{
public:
    LeavingAction(Stage& stage, Node* target) : m_stage(stage), m_target(target) {}
    void Start() override {}
    void Stop() override {}
    void Update(core::Duration elapsed) override { m_stage.log.push_back("leaving " + std::to_string(elapsed / 1'000'000)); }
    bool IsDone() override
    {
        // Drops the manager's reference to this action while its own member function is running;
        // the caller has to keep it alive until the call returns.
        m_stage.Manager().RemoveAllActionsFromTarget(m_target);
        return true;
    }
    float GetCurrentProgress() override { return 1.0f; }
    core::Duration GetTotalTime() override { return 0; }

private:
    Stage& m_stage;
    Node* m_target;
};

// A tick action that only changes a promise: its steps are still its
// function's.
class PromisingTick final : public TickAction
{
public:
    using TickAction::TickAction;
    // The override is the sole difference from a plain tick action, so a scenario can check that a
    // derived kind still finishes by its function's return value.
    bool CanMoveTarget() const override { return false; }
};

TEST(ActionManagerUpdate, ScenariosRunEachFrameAsLogged)
{
    struct Row
    {
        char const* what;
        std::function<void(Stage&)> setUp;
        // Run before each frame (from 0), if any.
        std::function<void(Stage&, int)> beforeFrame;
        // One inner list per frame, holding the exact log in order. countAfter is read with the
        // same index and needs as many entries.
        std::vector<std::vector<std::string>> frames;
        std::vector<usize> countAfter;
    };
    std::vector<Row> const rows = {
        {"finishes on its second step, done at once, gone next frame",
         [](Stage& s) {
             // On frame 1 the second step returns false, so "a done" is logged before b runs and
             // the count is already 1 after that frame.
             s.Manager().AddAction(s.Tick("a", 2));
             s.Manager().AddAction(s.Tick("b"));
         },
         {},
         {{"a 16", "b 16"}, {"a 16", "a done", "b 16"}, {"b 16"}},
         {2, 1, 1}},
        {"finishes on its first step, between two that go on",
         [](Stage& s) {
             s.Manager().AddAction(s.Tick("a"));
             s.Manager().AddAction(s.Tick("b", 1));
             s.Manager().AddAction(s.Tick("c"));
         },
         {},
         {{"a 16", "b 16", "b done", "c 16"}, {"a 16", "c 16"}},
         {2, 2}},
        {"a step removes the next action, which does not run",
         [](Stage& s) {
             // Removing b moves c into its place while a is still stepping; c must run in this
             // frame all the same.
             s.Manager().AddAction(s.Tick("a", 0, [&s](int step) {
                 if (step == 1)
                     s.Manager().RemoveAllActionsFromTarget(s.nodes[0].Get());
             }));
             s.nodes[0]->RunAction(s.Tick("b"));
             s.Manager().AddAction(s.Tick("c"));
         },
         {},
         {{"a 16", "c 16"}, {"a 16", "c 16"}},
         {2, 2}},
        {"a step removes its own action, and the walk goes on at the next",
         [](Stage& s) {
             s.nodes[0]->RunAction(s.Tick("a", 0, [&s](int) { s.Manager().RemoveAllActionsFromTarget(s.nodes[0].Get()); }));
             s.Manager().AddAction(s.Tick("b"));
             s.Manager().AddAction(s.Tick("c"));
         },
         {},
         {{"a 16", "b 16", "c 16"}, {"b 16", "c 16"}},
         {2, 2}},
        {"a step removes an earlier action, and the walk goes on at the next",
         [](Stage& s) {
             s.nodes[0]->RunAction(s.Tick("a"));
             // Removing a shifts b and c down by one. A walk that kept its old position would jump
             // over c.
             s.Manager().AddAction(s.Tick("b", 0, [&s](int step) {
                 if (step == 1)
                     s.Manager().RemoveAllActionsFromTarget(s.nodes[0].Get());
             }));
             s.Manager().AddAction(s.Tick("c"));
         },
         {},
         {{"a 16", "b 16", "c 16"}, {"b 16", "c 16"}},
         {2, 2}},
        {"a step adds an action, which runs at the end of that frame",
         [](Stage& s) {
             // The new action goes behind b and takes its first step in frame 0, so its second and
             // last falls in frame 1. The counts go 3, 2, 2.
             s.Manager().AddAction(s.Tick("a", 0, [&s](int step) {
                 if (step == 1)
                     s.Manager().AddAction(s.Tick("new", 2));
             }));
             s.Manager().AddAction(s.Tick("b"));
         },
         {},
         {{"a 16", "b 16", "new 16"}, {"a 16", "b 16", "new 16", "new done"}, {"a 16", "b 16"}},
         {3, 2, 2}},
        {"a done callback adds an action, which runs that frame",
         [](Stage& s) {
             auto first = s.Tick("a", 1);
             first->SetOnDone([&s](Action&) {
                 s.log.push_back("a done");
                 s.Manager().AddAction(s.Tick("late"));
             });
             s.Manager().AddAction(first);
             s.Manager().AddAction(s.Tick("b"));
         },
         {},
         {{"a 16", "a done", "b 16", "late 16"}, {"b 16", "late 16"}},
         {2, 2}},
        {"a target gone between frames drops its action without done",
         [](Stage& s) {
             s.nodes[0]->RunAction(s.Tick("a"));
             s.Manager().AddAction(s.Tick("b"));
         },
         [](Stage& s, int frame) {
             if (frame == 1)
                 s.DropNode(0);
         },
         {{"a 16", "b 16"}, {"b 16"}, {"b 16"}},
         {2, 1, 1}},
        {"a step destroys a later action's target within the frame",
         [](Stage& s) {
             s.Manager().AddAction(s.Tick("a", 0, [&s](int step) {
                 // Step 2 is frame 1, where b's target dies after the walk began but before it
                 // reaches b; b must leave without stepping or calling back.
                 if (step == 2)
                     s.DropNode(1);
             }));
             s.nodes[1]->RunAction(s.Tick("b"));
         },
         {},
         {{"a 16", "b 16"}, {"a 16"}, {"a 16"}},
         {2, 1, 1}},
        {"pause, half speed and full speed by the target's scale",
         [](Stage& s) {
             s.nodes[0]->RunAction(s.Tick("a"));
             s.Manager().AddAction(s.Tick("b"));
         },
         [](Stage& s, int frame) {
             // One scale per frame, indexed by frame number: 0 gives no entry for a, 0.5 gives 8
             // ms, 1 gives 16 and 0.25 gives 4. The pause leaves a in the manager.
             float const scales[] = {0.0f, 0.5f, 1.0f, 0.25f};
             s.scales[s.nodes[0].Get()] = scales[frame];
         },
         {{"b 16"}, {"a 8", "b 16"}, {"a 16", "b 16"}, {"a 4", "b 16"}},
         {2, 2, 2, 2}},
        {"stopped by an earlier step, it leaves without running or done",
         [](Stage& s) {
             auto later = s.Tick("b");
             // The function holds its own reference to b, so b can be stopped here whatever the
             // manager has done with it.
             s.Manager().AddAction(s.Tick("a", 0, [later](int step) {
                 if (step == 1)
                     later->Stop();
             }));
             s.Manager().AddAction(later);
         },
         {},
         {{"a 16"}, {"a 16"}},
         {1, 1}},
        {"a finishing step's done callback clears the manager",
         [](Stage& s) {
             auto first = s.Tick("a", 1);
             first->SetOnDone([&s](Action&) {
                 s.log.push_back("a done");
                 s.Manager().Clear();
             });
             s.Manager().AddAction(first);
             s.Manager().AddAction(s.Tick("b"));
         },
         {},
         {{"a 16", "a done"}, {}},
         {0, 0}},
        {"an action that removes itself while asked whether it is done leaves the next one in place",
         [](Stage& s) {
             // The action is already out of the list when it answers true. Removing whatever then
             // stands at its position would take b instead.
             s.nodes[0]->RunAction(core::MakeRef<LeavingAction>(core::DefaultAllocator(), s, s.nodes[0].Get()));
             s.Manager().AddAction(s.Tick("b"));
         },
         {},
         {{"leaving 16", "b 16"}, {"b 16"}},
         {1, 1}},
        {"other kinds are asked whether they are done after each step",
         [](Stage& s) {
             s.Manager().AddAction(s.Tick("a"));
             s.Manager().AddAction(core::MakeRef<TwoStepAction>(core::DefaultAllocator(), s.log));
             auto promising =
                 core::MakeRef<PromisingTick>(core::DefaultAllocator(), [&s, steps = 0](core::Duration d) mutable {
                     s.log.push_back("p " + std::to_string(d / 1'000'000));
                     // True on the first step and false on the second, so this action and the
                     // two-step one both leave in frame 1 and the count falls from 3 to 1.
                     return ++steps < 2;
                 });
             promising->SetOnDone([&s](Action&) { s.log.push_back("p done"); });
             s.nodes[0]->RunAction(promising);
         },
         {},
         {{"a 16", "two 16", "two asked", "p 16"}, {"a 16", "two 16", "two asked", "p 16", "p done"}, {"a 16"}},
         {3, 1, 1}},
        // A frame run from inside a step walks every action again, the
        // running one included: when that inner walk drops the running
        // action, its outer step still finishes on a live action.
        {"a step runs a frame inside itself, which finishes the running action",
         [](Stage& s) {
             std::string const name = "a";
             auto first = core::MakeRef<TickAction>(core::DefaultAllocator(), [&s, name, calls = 0](core::Duration d) mutable {
                 int const call = ++calls;
                 s.log.push_back(name + " " + std::to_string(d / 1'000'000));
                 // The second call, made by the inner frame, finishes here and does not open
                 // another frame, which bounds the nesting.
                 if (call != 1)
                     return false;
                 // The inner walk steps a again, logs its done, drops it and runs b. The outer
                 // walk then resumes and runs b once more, which explains the two b entries in
                 // frame 0.
                 s.Frame();
                 // Reads the captured name after the inner walk dropped the action, so the
                 // function holding it must still exist.
                 s.log.push_back(name + " back");
                 return true;
             });
             first->SetOnDone([&s](Action&) { s.log.push_back("a done"); });
             s.nodes[0]->RunAction(first);
             s.Manager().AddAction(s.Tick("b"));
         },
         {},
         {{"a 16", "a 16", "a done", "b 16", "a back", "b 16"}, {"b 16"}},
         {1, 1}},
        {"a step moves its action to a node it drops, then runs a frame inside itself",
         [](Stage& s) {
             // The step function needs its own action, which does not exist until the function has
             // been handed over, so the pointer is filled in afterwards. It is raw, so the action
             // does not keep itself alive.
             auto self = std::make_shared<Action*>(nullptr);
             auto first = s.Tick("a", 0, [&s, self](int step) {
                 if (step != 1)
                     return;
                 // The action now targets a node that dies on the next line, so the inner frame
                 // drops it without a step or a done entry while its outer step is still running.
                 s.nodes[1]->TargetAction(**self);
                 s.DropNode(1);
                 s.Frame();
                 s.log.push_back("a back");
             });
             *self = first.Get();
             s.nodes[0]->RunAction(first);
             s.Manager().AddAction(s.Tick("b"));
         },
         {},
         {{"a 16", "b 16", "a back", "b 16"}, {"b 16"}},
         {1, 1}},
    };
    for (Row const& row : rows)
    {
        // Each scenario gets its own stage, so nodes, scales and actions do not carry over between
        // rows.
        Stage stage;
        row.setUp(stage);
        for (usize frame = 0; frame < row.frames.size(); ++frame)
        {
            // Most rows leave this function empty, and calling an empty std::function throws.
            if (row.beforeFrame)
                row.beforeFrame(stage, static_cast<int>(frame));
            // Cleared after the preparation, so the log compared below holds just what this frame
            // ran.
            stage.log.clear();
            stage.Frame();
            EXPECT_EQ(stage.log, row.frames[frame]) << row.what << ", frame " << frame;
            EXPECT_EQ(stage.Manager().Count(), row.countAfter[frame]) << row.what << ", frame " << frame;
        }
    }
}

} // namespace
} // namespace foundation::gui
