// The child list, its cached positions, removal and element handles.
#include "Foundation/Gui/NodeTestSupport.h"

#include <gtest/gtest.h>

namespace foundation::gui
{
namespace
{

using testing::MakeTestNode;
using testing::TestNode;

// Checks the ownership and order of children, and the handles and rarely used state tied to a
// node. Nodes write their notifications into a shared log, which is cleared before a step so that
// its entries show the exact order of that step. Parents hold counted references to their
// children, so the tests follow what survives when a parent, a child or a local reference goes
// away. The later tests compare a node's readable state as a list of strings, taken before and
// after one write.
TEST(NodeTree, AddChildMovesRefusesAndKeepsOrder)
{
    // The log is declared before the nodes and so is destroyed after them. They keep its address
    // and may still write to it until then.
    std::vector<std::string> log;
    auto a = MakeTestNode("a", &log);
    auto b = MakeTestNode("b", &log);
    auto c = MakeTestNode("c", &log);
    auto d = MakeTestNode("d", &log);
    a->AddChild(c.Get());
    a->AddChild(d.Get());

    // Moving c to b: a loses it with its notifications before b gains it.
    log.clear();
    b->AddChild(c.Get());
    // c is told twice, once for losing a and once for gaining b. In both halves the child hears of
    // it before the parent whose list changed.
    std::vector<std::string> const moved = {"parent c", "children a", "parent c", "children b"};
    EXPECT_EQ(log, moved);
    EXPECT_EQ(c->GetParent(), b.Get());
    EXPECT_EQ(a->ChildCount(), 1u);

    // Re-adding, the node itself, an ancestor and null change nothing.
    b->AddChild(d.Get());
    // Taken after d was added, so the refused calls below must leave this number as it is. A
    // changed generation would tell users of the child list to refresh for nothing.
    u32 const generation = b->ChildrenGeneration();
    log.clear();
    struct Row
    {
        Node* child;
        char const* what;
    };
    auto grandchild = MakeTestNode("g", &log);
    c->AddChild(grandchild.Get());
    log.clear();
    Row const refused[] = {{c.Get(), "current child"}, {b.Get(), "itself"}, {nullptr, "null"}};
    for (Row const& row : refused)
    {
        // A refused call still returns the parent, so chained calls go on working.
        EXPECT_EQ(b->AddChild(row.child), b.Get()) << row.what;
        EXPECT_EQ(b->ChildrenGeneration(), generation) << row.what;
    }
    // b is the grandparent of this node, so accepting it would close a cycle, and a walk up the
    // parents would not end.
    EXPECT_EQ(grandchild->AddChild(b.Get()), grandchild.Get());
    EXPECT_EQ(b->GetParent(), nullptr);
    EXPECT_TRUE(log.empty());
    // c was added again after d, yet stays first. Adding a current child does not move it to the
    // end.
    EXPECT_EQ(b->GetChildIndex(c.Get()), 0u);
    EXPECT_EQ(b->GetChildIndex(d.Get()), 1u);
}

TEST(NodeTree, PositionsAndMoves)
{
    auto parent = MakeTestNode();
    core::RefPtr<TestNode> kids[4];
    for (int i = 0; i < 3; ++i)
    {
        kids[i] = MakeTestNode(std::to_string(i));
        parent->AddChild(kids[i].Get());
    }
    kids[3] = MakeTestNode("3");
    // An index past the end is clamped, so with three children 99 appends.
    parent->AddChildAt(kids[3].Get(), 99);
    EXPECT_EQ(parent->GetLastChild(), kids[3].Get());

    parent->AddChildAt(kids[3].Get(), 1); // already a child: only moves
    // The order is already 0, 3, 1, 2 after the line above. Setting the same index again must not
    // shift the neighbours.
    parent->SetChildIndex(kids[3].Get(), 1);
    EXPECT_EQ(parent->GetChildIndex(kids[3].Get()), 1u);
    EXPECT_EQ(parent->GetChildIndex(kids[1].Get()), 2u);

    auto stranger = MakeTestNode();
    u32 const generation = parent->ChildrenGeneration();
    // A node that is not a child is ignored: the generation stays and its index reads as the
    // largest u64, the value for not found.
    parent->SetChildIndex(stranger.Get(), 0);
    EXPECT_EQ(parent->ChildrenGeneration(), generation);
    EXPECT_EQ(parent->GetChildIndex(stranger.Get()), u64(-1));
    EXPECT_FALSE(parent->HasChild(nullptr));

    // Front means the end of the list, which hit testing treats as the top. The order becomes 3,
    // 1, 2, 0, and ToBack restores 0, 3, 1, 2.
    kids[0]->ToFront();
    EXPECT_EQ(parent->GetLastChild(), kids[0].Get());
    kids[0]->ToBack();
    EXPECT_EQ(parent->GetFirstChild(), kids[0].Get());

    EXPECT_EQ(kids[0]->GetPrevSibling(), nullptr);
    EXPECT_EQ(parent->GetLastChild()->GetNextSibling(), nullptr);
    EXPECT_EQ(kids[0]->GetNextSibling(), kids[3].Get());
    EXPECT_EQ(kids[1]->GetPrevSibling(), kids[3].Get());
    // The root has no parent and therefore no sibling list to look into, so both directions give
    // null.
    EXPECT_EQ(parent->GetNextSibling(), nullptr);
    EXPECT_EQ(parent->GetPrevSibling(), nullptr);
    // With four children the last valid index is 3; one past it gives null.
    EXPECT_EQ(parent->GetChildAt(4), nullptr);
    EXPECT_TRUE(parent->IsAncestorOrSelf(*kids[2]));
    EXPECT_FALSE(kids[2]->IsAncestorOrSelf(*parent));
    EXPECT_EQ(kids[2]->GetRootNode(), parent.Get());
}

TEST(NodeTree, RemovalOrderAndLifetimes)
{
    std::vector<std::string> log;
    auto parent = MakeTestNode("p", &log);
    // The temporary reference ends with the statement, so from then on the parent's reference
    // alone keeps the child alive.
    for (char const* name : {"a", "b", "c"})
        parent->AddChild(MakeTestNode(name, &log).Get());
    log.clear();
    parent->RemoveAllChildren();
    // Children go from the last to the first, so the earlier ones keep their positions during the
    // loop. Each child is told before the parent.
    std::vector<std::string> const order = {"parent c", "children p", "parent b", "children p", "parent a",
                                            "children p"};
    EXPECT_EQ(log, order);

    // A released parent leaves its referenced children as parentless roots.
    auto child = MakeTestNode();
    {
        auto doomed = MakeTestNode();
        doomed->AddChild(child.Get());
        // One reference is the local one, the other belongs to the parent.
        EXPECT_EQ(child->RefCount(), 2u);
    }
    // The child outlives its parent, so its parent pointer must have been cleared; otherwise it
    // would point to freed memory.
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_EQ(child->RefCount(), 1u);

    // Outside a scene root Close removes at once.
    auto holder = MakeTestNode();
    holder->AddChild(child.Get());
    child->Close();
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_EQ(holder->ChildCount(), 0u);
}

TEST(NodeTree, ElementHandles)
{
    auto table = core::MakeRef<ElementTable>(core::DefaultAllocator());
    auto root = MakeTestNode();
    EXPECT_EQ(root->TakeElementRef().table, nullptr); // no table: no handle
    // The table is set on the root alone. A node added below it gets handles from the same table.
    root->table = table.Get();

    Node::ElementRef first;
    {
        auto a = MakeTestNode();
        root->AddChild(a.Get());
        first = a->TakeElementRef();
        // Slots start at 1, and slot 0 never resolves, as the misses below show.
        EXPECT_EQ(first.slot, 1u);
        EXPECT_EQ(first.generation, 1u);
        // Asking twice gives the same slot, so one node does not use up several.
        EXPECT_EQ(a->TakeElementRef().slot, first.slot);
        EXPECT_EQ(table->Resolve(first.slot, first.generation), a.Get());
        a->RemoveFromParent();
        // Detached, the handle still resolves while the node lives.
        EXPECT_EQ(table->Resolve(first.slot, first.generation), a.Get());
    }
    // The last reference went with the block. The node's end frees the slot, and the old handle
    // finds nothing.
    EXPECT_EQ(table->Resolve(first.slot, first.generation), nullptr);

    auto b = MakeTestNode();
    root->AddChild(b.Get());
    Node::ElementRef const second = b->TakeElementRef();
    EXPECT_EQ(second.slot, first.slot); // the freed slot is reused
    // The slot is the same as before, but its generation went from 1 to 2. This is what keeps the
    // old handle from resolving to the new node.
    EXPECT_EQ(second.generation, 2u);
    EXPECT_EQ(table->Resolve(first.slot, first.generation), nullptr);
    EXPECT_EQ(table->Resolve(second.slot, second.generation), b.Get());

    struct Row
    {
        u32 slot;
        u32 generation;
    };
    // These are slot 0 with two generations, a slot not yet handed out, and the live slot with a
    // generation it has not reached. A slot number alone is not enough to resolve.
    Row const misses[] = {{0, 0}, {0, 1}, {7, 1}, {second.slot, 3}};
    for (Row const& row : misses)
    {
        EXPECT_EQ(table->Resolve(row.slot, row.generation), nullptr) << row.slot << "/" << row.generation;
    }
    EXPECT_EQ(table->Generation(0), 0u);
    EXPECT_EQ(table->Generation(9), 0u);

    table->Close();
    EXPECT_TRUE(table->IsClosed());
    EXPECT_EQ(table->Resolve(second.slot, second.generation), nullptr);
    table->Free(second.slot);
    auto c = MakeTestNode();
    // Slot 1 was freed just before, so an open table would have returned it again, as it did for
    // b. After closing, numbering goes on with 2.
    EXPECT_EQ(table->Take(*c), 2u); // a freed slot of a closed table is not handed out
    // This slot was taken from the table directly and not through the node's handle, so the test
    // gives it back itself.
    table->Free(2);
}

TEST(NodeTree, IdentityAndType)
{
    auto a = MakeTestNode();
    auto b = MakeTestNode();
    // Serials grow in the order of creation, so a later node compares greater.
    EXPECT_GT(b->Serial(), a->Serial());
    // Wrapping the name in a string compares the characters; two char pointers would be compared
    // by address.
    EXPECT_EQ(std::string(Node::StaticType().name), "Node");
    EXPECT_EQ(std::string(Node::StaticType().typeNamespace), "rtti::gui");
    EXPECT_EQ(Node::StaticType().base, &core::Object::StaticType());
    EXPECT_EQ(testing::Text(a->DebugName().View()), "Node");
}

} // namespace
} // namespace foundation::gui

namespace foundation::gui
{
namespace
{

// What a node reads of the state it keeps in its block allocated on first
// write, one entry per getter.
std::vector<std::string> RareState(Node& node)
{
    std::vector<std::string> state;
    auto add = [&state](char const* name, std::string value) { state.push_back(std::string(name) + "=" + value); };
    add("dropTypes", testing::Text(node.GetDropTypes()));
    // The type and command names asked for here must match those the cases below write, or the
    // write would not show in the list.
    add("takesDrop", node.TakesDropType(u8"files") ? "yes" : "no");
    add("defaultFocus", testing::Text(node.GetDefaultFocusId()));
    for (u8 i = 0; i < 6; ++i)
        add("nav", testing::Text(node.GetNavOverride(static_cast<Node::NavOverride>(i))));
    add("keyContext", testing::Text(node.GetKeyContext()));
    add("lang", testing::Text(node.GetLang()));
    // Language also looks at the ancestors, while GetLang above reads the node's own text.
    add("language", testing::Text(node.Language()));
    add("transforms", std::to_string(node.GetStyleTransforms().Size()));
    add("overlay", std::to_string(node.GetOverlayOpacity()));
    add("translated", std::to_string(node.TranslatedProperties().Size()));
    add("handlesCommand", node.HandlesCommand(u8"save") ? "yes" : "no");
    // No case below writes a listener or a remembered focus. These entries show that other writes
    // leave them alone.
    add("listener", node.HasListener(EventType::MouseDown) ? "yes" : "no");
    add("unstyled", node.HasUnstyledValues() ? "yes" : "no");
    add("remembered", node.GetRememberedFocus() != nullptr ? "yes" : "no");
    DragRequest request;
    // This runs the node's drag source if it has one, and the callback in the cases answers true.
    // The query and end callbacks have no entry of their own.
    add("dragStarts", node.HandleDragRequested(request) ? "yes" : "no");
    return state;
}

TEST(NodeTree, RareStateReadsBackAndStaysWithItsNode)
{
    struct Case
    {
        char const* what;
        // The lambdas in the table capture nothing, so they convert to a plain function pointer.
        void (*write)(Node&);
    };
    Case const cases[] = {
        {"drop types", [](Node& n) { n.SetDropTypes(core::String(u8"text files")); }},
        {"default focus", [](Node& n) { n.SetDefaultFocusId(u8"ok"); }},
        {"nav override", [](Node& n) { n.SetNavOverride(Node::NavOverride::Left, u8"back"); }},
        {"last nav override", [](Node& n) { n.SetNavOverride(Node::NavOverride::Previous, u8"none"); }},
        {"key context", [](Node& n) { n.SetKeyContext(u8"editor"); }},
        {"lang", [](Node& n) { n.SetLang(core::String(u8"fr")); }},
        {"transform",
         [](Node& n) {
             core::Array<TransformFunction> functions;
             // One default function is enough, because the list records the number of transforms,
             // which goes from 0 to 1.
             functions.PushBack(TransformFunction{});
             n.SetStyleTransform(std::move(functions), LengthValue{0.0f, LengthUnit::Px, {}},
                                 LengthValue{0.0f, LengthUnit::Px, {}}, false);
         }},
        {"overlay scroll bars", [](Node& n) { n.ShowOverlayScrollbars(); }},
        {"command handler", [](Node& n) { n.OnCommand(u8"save", [](CommandEvent&) {}); }},
        {"unstyled values", [](Node& n) { n.CaptureUnstyledValues(); }},
        {"drag callbacks",
         [](Node& n) {
             n.SetDragSource([](DragRequest&) { return true; });
             n.SetOnDragQuery([](DropQuery&) {});
             n.SetOnDragEnd([](DragResult const&) {});
         }},
    };
    // The baseline holds for the whole loop, as it contains no names or other values that differ
    // between fresh nodes.
    std::vector<std::string> const fresh = RareState(*MakeTestNode("fresh"));
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto parent = MakeTestNode("parent");
        auto written = MakeTestNode("written");
        auto untouched = MakeTestNode("untouched");
        parent->AddChild(written.Get());
        parent->AddChild(untouched.Get());
        // Reads alone allocate nothing and change nothing.
        EXPECT_EQ(RareState(*written), fresh);
        c.write(*written);
        std::vector<std::string> const after = RareState(*written);
        // A case whose write changes no entry fails here, so a new case also needs a getter in the
        // list above.
        EXPECT_NE(after, fresh);
        // The same write on a node that had its block already reads the same.
        auto again = MakeTestNode("again");
        again->SetKeyContext(u8"");
        c.write(*again);
        EXPECT_EQ(RareState(*again), after);
        // Neither a sibling, nor the parent, nor a node made afterwards sees it.
        EXPECT_EQ(RareState(*untouched), fresh);
        EXPECT_EQ(RareState(*parent), fresh);
        EXPECT_EQ(RareState(*MakeTestNode("later")), fresh);
        // Removed from the tree, the node keeps what it wrote; it is freed
        // with the node (the sanitized build reports a leak otherwise).
        written->RemoveFromParent();
        EXPECT_EQ(RareState(*written), after);
    }

    // Each of the texts reads back exactly what was written, the others empty.
    auto node = MakeTestNode("navigated");
    // Entry i gets i + 1 copies of its own letter: "a", "bb", up to "ffffff". Both length and
    // letter differ, so swapped or cut texts show up. The view points into a temporary string, so
    // the node must have copied the text for the second loop to find it.
    for (u8 i = 0; i < 6; ++i)
        node->SetNavOverride(static_cast<Node::NavOverride>(i), testing::View(std::string(1 + i, 'a' + i)));
    for (u8 i = 0; i < 6; ++i)
        EXPECT_EQ(testing::Text(node->GetNavOverride(static_cast<Node::NavOverride>(i))), std::string(1 + i, 'a' + i));
    EXPECT_TRUE(node->GetDefaultFocusId().IsEmpty());
    // The types are separated by runs of spaces or tabs. Whole words are compared, so "file" does
    // not match "files".
    node->SetDropTypes(core::String(u8"a  files\tb"));
    EXPECT_TRUE(node->TakesDropType(u8"files"));
    EXPECT_FALSE(node->TakesDropType(u8"file"));

    // The language the children inherit is the one the nearest ancestor wrote.
    auto root = MakeTestNode("root");
    auto mid = MakeTestNode("mid");
    auto leaf = MakeTestNode("leaf");
    root->AddChild(mid.Get());
    mid->AddChild(leaf.Get());
    root->SetLang(core::String(u8"de"));
    EXPECT_EQ(testing::Text(leaf->Language()), "de");
    mid->SetLang(core::String(u8"it"));
    // Mid is closer to the leaf than the root, so its value wins over "de". The language was
    // already read once, so an inherited value kept from then would be wrong here.
    EXPECT_EQ(testing::Text(leaf->Language()), "it");
    // Inheriting does not write into the leaf; its own text stays empty.
    EXPECT_TRUE(leaf->GetLang().IsEmpty());

    // A command handler removed reads as gone; removing it again, or from a
    // node that never had one, finds nothing.
    u32 const id = node->OnCommand(u8"save", [](CommandEvent&) {});
    EXPECT_TRUE(node->HandlesCommand(u8"save"));
    EXPECT_TRUE(node->RemoveCommandHandler(id));
    EXPECT_FALSE(node->HandlesCommand(u8"save"));
    EXPECT_FALSE(node->RemoveCommandHandler(id));
    // The id was given out by another node, and the leaf has no handlers to search.
    EXPECT_FALSE(leaf->RemoveCommandHandler(id));
}

} // namespace
} // namespace foundation::gui
