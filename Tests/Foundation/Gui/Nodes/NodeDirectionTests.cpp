// Direction, mirroring, language and automatic translation along the tree.
#include "Foundation/Gui/NodeTestSupport.h"
#include "Foundation/Gui/Nodes/Reactive.h"
#include "Foundation/Gui/Widgets/Panel.h"

namespace foundation::gui::testing
{
namespace
{

// A probe that counts its notifications and lets a test choose the context side. Since the checks
// sit inside the hook, each test that builds its tree from these nodes also verifies the values
// handed down, even when it just compares counts.
class DirectionNode : public Node
{
public:
    void OnDirectionChange(bool rightToLeft, bool automatic) override
    {
        // The comparison below needs the tree and the new direction to be in place before the hook
        // runs; a notification sent too early would disagree with the walk.
        ++directionChanges;
        // What the notification hands down is what a walk up finds.
        EXPECT_EQ(rightToLeft, IsRightToLeft());
        EXPECT_EQ(automatic, IsDirectionAuto());
    }
    // Changing the field sends no notification. A test that wants the tree told calls
    // DirectionChanged itself.
    bool ContextRightToLeft() const override { return contextRtl; }
    int directionChanges = 0;
    bool contextRtl = false;
};

// The node still inherits when it is attached, so attaching already notifies it once. Tests that
// count changes in such a tree take a baseline afterwards.
core::RefPtr<DirectionNode> AddDirectionNode(Node& parent)
{
    core::RefPtr<DirectionNode> node = core::MakeRef<DirectionNode>(core::DefaultAllocator());
    parent.AddChild(node.Get());
    return node;
}

TEST(NodeDirection, NamesAreExactAndCaseSensitive)
{
    struct Row
    {
        char8_t const* name;
        LayoutDirection expected;
    };
    Row const rows[] = {{u8"ltr", LayoutDirection::Ltr},     {u8"rtl", LayoutDirection::Rtl},
                        {u8"auto", LayoutDirection::Auto},   {u8"RTL", LayoutDirection::Inherit},
                        {u8"inherit", LayoutDirection::Inherit}, {u8" ltr", LayoutDirection::Inherit}};
    for (Row const& row : rows)
    {
        core::RefPtr<Node> node = core::MakeRef<Node>(core::DefaultAllocator());
        // Starting from Ltr shows that an unknown name resets the node to Inherit instead of
        // leaving the earlier direction in place.
        node->SetLayoutDirection(LayoutDirection::Ltr);
        node->SetDirectionName(core::StringView(row.name));
        // The cast is needed for readable output, as standard streams do not print char8_t text.
        EXPECT_EQ(node->GetLayoutDirection(), row.expected) << reinterpret_cast<char const*>(row.name);
    }
    core::RefPtr<Node> node = core::MakeRef<Node>(core::DefaultAllocator());
    node->SetDirectionName(u8"auto");
    EXPECT_TRUE(node->GetDirectionName() == core::StringView(u8"auto"));
    // A value outside the enumeration reads back as inherit. The node was on auto just before, so
    // a leftover name would be noticed.
    node->SetLayoutDirection(static_cast<LayoutDirection>(7));
    EXPECT_TRUE(node->GetDirectionName() == core::StringView(u8"inherit"));
}

TEST(NodeDirection, AutoUnderRtlFollowsTheParentForStepsAndMirroring)
{
    core::RefPtr<DirectionNode> root = core::MakeRef<DirectionNode>(core::DefaultAllocator());
    root->SetLayoutDirection(LayoutDirection::Rtl);
    core::RefPtr<DirectionNode> child = AddDirectionNode(*root);
    child->SetLayoutDirection(LayoutDirection::Auto);
    child->SetMirrorOnRtl(true);
    EXPECT_TRUE(child->IsDirectionAuto());
    EXPECT_FALSE(root->IsDirectionAuto());
    EXPECT_TRUE(child->IsMirrored());
    // The step is logical: 1 is forward and -1 is back. Under a right-to-left parent the left key
    // moves forward, and a vertical key gives 0 on either side.
    EXPECT_EQ(child->InlineStep(KeyCode::Left), 1);
    EXPECT_EQ(child->InlineStep(KeyCode::Right), -1);
    EXPECT_EQ(child->InlineStep(KeyCode::Up), 0);
    // The steps follow the parent's new direction at once, while the mirrored state is read after
    // RefreshMirror has brought it up to date.
    root->SetLayoutDirection(LayoutDirection::Ltr);
    EXPECT_EQ(child->InlineStep(KeyCode::Left), -1);
    EXPECT_EQ(child->InlineStep(KeyCode::Up), 0);
    child->RefreshMirror();
    EXPECT_FALSE(child->IsMirrored());
    // With the option off, refreshing under a right-to-left parent must leave the node unmirrored,
    // so the direction alone does not cause mirroring.
    child->SetMirrorOnRtl(false);
    root->SetLayoutDirection(LayoutDirection::Rtl);
    child->RefreshMirror();
    EXPECT_FALSE(child->IsMirrored());
}

TEST(NodeDirection, RtlContextWithoutDirectionsStepsLeftForward)
{
    core::RefPtr<DirectionNode> root = core::MakeRef<DirectionNode>(core::DefaultAllocator());
    // No node in this chain sets a direction, so the leaf's answer comes from the root's context,
    // two levels up.
    root->contextRtl = true;
    core::RefPtr<DirectionNode> child = AddDirectionNode(*root);
    core::RefPtr<DirectionNode> leaf = AddDirectionNode(*child);
    EXPECT_EQ(leaf->InlineStep(KeyCode::Left), 1);
    EXPECT_FALSE(leaf->IsDirectionAuto());
    // Just the field changes and nobody is told, yet the next step is reversed. The side is
    // therefore looked up at the time of the call.
    root->contextRtl = false;
    EXPECT_EQ(leaf->InlineStep(KeyCode::Left), -1);
}

TEST(NodeDirection, SettingTheCurrentValuePinsWithoutWork)
{
    core::RefPtr<DirectionNode> root = core::MakeRef<DirectionNode>(core::DefaultAllocator());
    // A new node may start out dirty. Laying it out and clearing the style flag first makes the
    // later checks measure the setter alone.
    root->UpdateLayout();
    root->ClearStyleDirty();
    EXPECT_FALSE(root->IsStylePinned(61));
    // Inherit is already the value, so there is no layout, style or notification work, but the
    // property still becomes pinned as explicitly set.
    root->SetLayoutDirection(LayoutDirection::Inherit);
    EXPECT_TRUE(root->IsStylePinned(61));
    EXPECT_FALSE(root->IsLayoutDirty());
    EXPECT_FALSE(root->IsStyleDirty());
    EXPECT_EQ(root->directionChanges, 0);
    root->SetLayoutDirection(LayoutDirection::Rtl);
    EXPECT_TRUE(root->IsLayoutDirty());
    EXPECT_TRUE(root->IsStyleDirty());
    EXPECT_EQ(root->directionChanges, 1);
}

TEST(NodeDirection, ExplicitChildSubtreesAreNotTold)
{
    core::RefPtr<DirectionNode> root = core::MakeRef<DirectionNode>(core::DefaultAllocator());
    core::RefPtr<DirectionNode> fixed = AddDirectionNode(*root);
    fixed->SetLayoutDirection(LayoutDirection::Ltr);
    core::RefPtr<DirectionNode> underFixed = AddDirectionNode(*fixed);
    core::RefPtr<DirectionNode> follower = AddDirectionNode(*root);
    follower->SetLayoutDirection(LayoutDirection::Auto);
    core::RefPtr<DirectionNode> underFollower = AddDirectionNode(*follower);
    // Building the tree has already produced notifications, so the counts are compared with these
    // baselines and not with zero.
    int const fixedBefore = fixed->directionChanges;
    int const underFixedBefore = underFixed->directionChanges;
    int const followerBefore = follower->directionChanges;
    int const underFollowerBefore = underFollower->directionChanges;
    root->SetLayoutDirection(LayoutDirection::Rtl);
    EXPECT_EQ(root->directionChanges, 1);
    EXPECT_EQ(fixed->directionChanges, fixedBefore);
    EXPECT_EQ(underFixed->directionChanges, underFixedBefore);
    EXPECT_EQ(follower->directionChanges, followerBefore + 1);
    EXPECT_EQ(underFollower->directionChanges, underFollowerBefore + 1);
    // Calling this directly notifies again although no direction has changed, which takes the
    // follower's subtree to two. The explicit child still shields everything under it.
    root->DirectionChanged();
    EXPECT_EQ(underFixed->directionChanges, underFixedBefore);
    EXPECT_EQ(underFollower->directionChanges, underFollowerBefore + 2);
}

// A root that counts how often a walk up the tree reached it.
class CountingRoot : public Node
{
public:
    bool ContextRightToLeft() const override
    {
        // The counter is mutable because the overridden query is const. Returning true gives the
        // whole tree a right-to-left context that the test can recognise further down.
        ++walksToTheTop;
        return true;
    }
    mutable int walksToTheTop = 0;
};

// Markup builds its trees from the leaves up, so every level attaches the
// whole subtree below it: a walk to the top per node told made a document
// nested to the parser's limit take seconds.
TEST(NodeDirection, AttachingASubtreeWalksUpOnceAndTellsEveryFollower)
{
    core::RefPtr<CountingRoot> root = core::MakeRef<CountingRoot>(core::DefaultAllocator());
    std::vector<core::RefPtr<Panel>> chain;
    for (int i = 0; i < 200; ++i)
    {
        chain.push_back(core::MakeRef<Panel>(core::DefaultAllocator()));
        if (i > 0)
            chain[i - 1]->AddChild(chain[i].Get());
    }
    chain[100]->SetLayoutDirection(LayoutDirection::Auto);
    // The count is cleared so that it covers just the attachment of the finished chain. With 200
    // panels, a walk for each one told would far exceed the limit of two.
    root->walksToTheTop = 0;
    root->AddChild(chain[0].Get());
    EXPECT_LE(root->walksToTheTop, 2);
    // The context's right-to-left side reached the whole chain, and the
    // auto below the middle reached the nodes under it.
    EXPECT_EQ(chain[0]->TextDirectionFor().mode, 2);
    // The node just above the auto one still has the plain inherited side, and the mode changes
    // exactly at 100. The last node shows that auto passes on the right-to-left side as its
    // context.
    EXPECT_EQ(chain[99]->TextDirectionFor().mode, 2);
    EXPECT_EQ(chain[100]->TextDirectionFor().mode, 0);
    EXPECT_TRUE(chain[199]->TextDirectionFor().rtlContext);
}

// Every direction under every direction, told by a set direction, a context
// change and a move: each hook checks its answer against the walk up.
TEST(NodeDirection, HandedDownSidesMatchTheWalkUpInAMixedTree)
{
    LayoutDirection const kinds[] = {LayoutDirection::Inherit, LayoutDirection::Auto, LayoutDirection::Ltr,
                                     LayoutDirection::Rtl};
    core::RefPtr<DirectionNode> root = core::MakeRef<DirectionNode>(core::DefaultAllocator());
    root->contextRtl = true;
    std::vector<core::RefPtr<DirectionNode>> nodes;
    for (LayoutDirection outer : kinds)
    {
        core::RefPtr<DirectionNode> middle = AddDirectionNode(*root);
        middle->SetLayoutDirection(outer);
        for (LayoutDirection inner : kinds)
        {
            core::RefPtr<DirectionNode> child = AddDirectionNode(*middle);
            child->SetLayoutDirection(inner);
            // The innermost node inherits, so it sees the combined effect of the two levels above
            // it. Four by four directions give sixteen such nodes, and the four middle ones bring
            // the list to twenty.
            nodes.push_back(AddDirectionNode(*child));
        }
        nodes.push_back(middle);
    }
    // The first node has inheriting parents all the way to the root, so no explicit direction
    // keeps the changes from reaching it.
    int const before = nodes[0]->directionChanges;
    for (LayoutDirection kind : kinds)
        root->SetLayoutDirection(kind);
    root->DirectionChanged();
    EXPECT_GT(nodes[0]->directionChanges, before);
    core::RefPtr<DirectionNode> other = core::MakeRef<DirectionNode>(core::DefaultAllocator());
    other->SetLayoutDirection(LayoutDirection::Auto);
    // Adding a node that already has a parent moves it. The innermost nodes come before their
    // middle node in the list, so they leave one at a time, and each middle node then moves with
    // what remains below it.
    for (core::RefPtr<DirectionNode> const& node : nodes)
        other->AddChild(node.Get());
}

TEST(NodeDirection, MovingAFollowerTellsIt)
{
    core::RefPtr<DirectionNode> a = core::MakeRef<DirectionNode>(core::DefaultAllocator());
    core::RefPtr<DirectionNode> b = core::MakeRef<DirectionNode>(core::DefaultAllocator());
    core::RefPtr<DirectionNode> follower = core::MakeRef<DirectionNode>(core::DefaultAllocator());
    core::RefPtr<DirectionNode> fixed = core::MakeRef<DirectionNode>(core::DefaultAllocator());
    fixed->SetLayoutDirection(LayoutDirection::Rtl);
    int const fixedBefore = fixed->directionChanges;
    a->AddChild(follower.Get());
    a->AddChild(fixed.Get());
    EXPECT_EQ(follower->directionChanges, 1);
    // The follower moves without being removed first, and may be told more than once on the way.
    // Hence the lower bound and the fresh baseline before the removal.
    b->AddChild(follower.Get());
    EXPECT_GE(follower->directionChanges, 2);
    int const moved = follower->directionChanges;
    b->RemoveChild(follower.Get());
    // No direction is set on either parent and the context is the same throughout, so this
    // notification comes from the detachment and not from a changed side.
    EXPECT_EQ(follower->directionChanges, moved + 1);
    EXPECT_EQ(fixed->directionChanges, fixedBefore);
}

TEST(NodeDirection, AutoTranslationTakesTheNearestModeAndReRunsBindings)
{
    core::RefPtr<Node> far = core::MakeRef<Node>(core::DefaultAllocator());
    core::RefPtr<Node> near = core::MakeRef<Node>(core::DefaultAllocator());
    core::RefPtr<Node> leaf = core::MakeRef<Node>(core::DefaultAllocator());
    far->AddChild(near.Get());
    near->AddChild(leaf.Get());
    EXPECT_TRUE(leaf->IsAutoTranslating());
    far->SetAutoTranslateName(u8"off");
    near->SetAutoTranslateName(u8"always");
    EXPECT_TRUE(near->GetAutoTranslateName() == core::StringView(u8"always"));
    // The scheduler and the flag are declared before the effect, which refers to both, so they
    // outlive it.
    EffectScheduler scheduler;
    bool seen = false;
    // The effect runs once on construction, and reading the mode inside it subscribes it to
    // changes along the chain. Later runs wait for Drain.
    Effect effect([&] { seen = leaf->IsAutoTranslating(); }, [&]() -> EffectScheduler* { return &scheduler; });
    EXPECT_TRUE(seen);
    // Names are case-sensitive, so this one resets the node to Inherit. The leaf then finds the
    // outer node's off, and the effect's second run sees false.
    near->SetAutoTranslateName(u8"Always");
    EXPECT_EQ(near->GetAutoTranslate(), Node::AutoTranslate::Inherit);
    scheduler.Drain();
    EXPECT_EQ(effect.RunCount(), 2u);
    EXPECT_FALSE(seen);
    // The mode is already Inherit, so nothing is queued and the run count stays at 2.
    near->SetAutoTranslate(Node::AutoTranslate::Inherit);
    scheduler.Drain();
    EXPECT_EQ(effect.RunCount(), 2u);
}

TEST(NodeDirection, LanguageAndTranslationKeys)
{
    core::RefPtr<Node> root = core::MakeRef<Node>(core::DefaultAllocator());
    core::RefPtr<Node> child = core::MakeRef<Node>(core::DefaultAllocator());
    root->AddChild(child.Get());
    EXPECT_TRUE(child->Language().IsEmpty());
    // Clearing the flag first ties the dirty state checked below to the language change.
    root->ClearStyleDirty();
    root->SetLang(core::String(u8"fr"));
    EXPECT_TRUE(root->IsStyleDirty());
    EXPECT_TRUE(child->Language() == core::String(u8"fr"));
    EXPECT_EQ(child->TranslationKey(u8"text"), nullptr);
}

} // namespace
} // namespace foundation::gui::testing
