// The child list, its cached positions, removal and element handles.
#include "Foundation/Gui/NodeTestSupport.h"

#include <gtest/gtest.h>

namespace foundation::gui
{
namespace
{

using testing::MakeTestNode;
using testing::TestNode;

TEST(NodeTree, AddChildMovesRefusesAndKeepsOrder)
{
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
    std::vector<std::string> const moved = {"parent c", "children a", "parent c", "children b"};
    EXPECT_EQ(log, moved);
    EXPECT_EQ(c->GetParent(), b.Get());
    EXPECT_EQ(a->ChildCount(), 1u);

    // Re-adding, the node itself, an ancestor and null change nothing.
    b->AddChild(d.Get());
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
        EXPECT_EQ(b->AddChild(row.child), b.Get()) << row.what;
        EXPECT_EQ(b->ChildrenGeneration(), generation) << row.what;
    }
    EXPECT_EQ(grandchild->AddChild(b.Get()), grandchild.Get());
    EXPECT_EQ(b->GetParent(), nullptr);
    EXPECT_TRUE(log.empty());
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
    parent->AddChildAt(kids[3].Get(), 99);
    EXPECT_EQ(parent->GetLastChild(), kids[3].Get());

    parent->AddChildAt(kids[3].Get(), 1); // already a child: only moves
    parent->SetChildIndex(kids[3].Get(), 1);
    EXPECT_EQ(parent->GetChildIndex(kids[3].Get()), 1u);
    EXPECT_EQ(parent->GetChildIndex(kids[1].Get()), 2u);

    auto stranger = MakeTestNode();
    u32 const generation = parent->ChildrenGeneration();
    parent->SetChildIndex(stranger.Get(), 0);
    EXPECT_EQ(parent->ChildrenGeneration(), generation);
    EXPECT_EQ(parent->GetChildIndex(stranger.Get()), u64(-1));
    EXPECT_FALSE(parent->HasChild(nullptr));

    kids[0]->ToFront();
    EXPECT_EQ(parent->GetLastChild(), kids[0].Get());
    kids[0]->ToBack();
    EXPECT_EQ(parent->GetFirstChild(), kids[0].Get());

    EXPECT_EQ(kids[0]->GetPrevSibling(), nullptr);
    EXPECT_EQ(parent->GetLastChild()->GetNextSibling(), nullptr);
    EXPECT_EQ(kids[0]->GetNextSibling(), kids[3].Get());
    EXPECT_EQ(kids[1]->GetPrevSibling(), kids[3].Get());
    EXPECT_EQ(parent->GetNextSibling(), nullptr);
    EXPECT_EQ(parent->GetPrevSibling(), nullptr);
    EXPECT_EQ(parent->GetChildAt(4), nullptr);
    EXPECT_TRUE(parent->IsAncestorOrSelf(*kids[2]));
    EXPECT_FALSE(kids[2]->IsAncestorOrSelf(*parent));
    EXPECT_EQ(kids[2]->GetRootNode(), parent.Get());
}

TEST(NodeTree, RemovalOrderAndLifetimes)
{
    std::vector<std::string> log;
    auto parent = MakeTestNode("p", &log);
    for (char const* name : {"a", "b", "c"})
        parent->AddChild(MakeTestNode(name, &log).Get());
    log.clear();
    parent->RemoveAllChildren();
    std::vector<std::string> const order = {"parent c", "children p", "parent b", "children p", "parent a",
                                            "children p"};
    EXPECT_EQ(log, order);

    // A released parent leaves its referenced children as parentless roots.
    auto child = MakeTestNode();
    {
        auto doomed = MakeTestNode();
        doomed->AddChild(child.Get());
        EXPECT_EQ(child->RefCount(), 2u);
    }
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
    root->table = table.Get();

    Node::ElementRef first;
    {
        auto a = MakeTestNode();
        root->AddChild(a.Get());
        first = a->TakeElementRef();
        EXPECT_EQ(first.slot, 1u);
        EXPECT_EQ(first.generation, 1u);
        EXPECT_EQ(a->TakeElementRef().slot, first.slot);
        EXPECT_EQ(table->Resolve(first.slot, first.generation), a.Get());
        a->RemoveFromParent();
        // Detached, the handle still resolves while the node lives.
        EXPECT_EQ(table->Resolve(first.slot, first.generation), a.Get());
    }
    EXPECT_EQ(table->Resolve(first.slot, first.generation), nullptr);

    auto b = MakeTestNode();
    root->AddChild(b.Get());
    Node::ElementRef const second = b->TakeElementRef();
    EXPECT_EQ(second.slot, first.slot); // the freed slot is reused
    EXPECT_EQ(second.generation, 2u);
    EXPECT_EQ(table->Resolve(first.slot, first.generation), nullptr);
    EXPECT_EQ(table->Resolve(second.slot, second.generation), b.Get());

    struct Row
    {
        u32 slot;
        u32 generation;
    };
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
    EXPECT_EQ(table->Take(*c), 2u); // a freed slot of a closed table is not handed out
    table->Free(2);
}

TEST(NodeTree, IdentityAndType)
{
    auto a = MakeTestNode();
    auto b = MakeTestNode();
    EXPECT_GT(b->Serial(), a->Serial());
    EXPECT_EQ(std::string(Node::StaticType().name), "Node");
    EXPECT_EQ(std::string(Node::StaticType().typeNamespace), "rtti::gui");
    EXPECT_EQ(Node::StaticType().base, &core::Object::StaticType());
    EXPECT_EQ(testing::Text(a->DebugName().View()), "Node");
}

} // namespace
} // namespace foundation::gui
